#include "debugger/xdebugxml.h"
#include "debugger/xdebugtypes.h"

#include <QStringDecoder>

namespace tessellon {

namespace {

QString elementName(const QDomNode &n)
{
    const QString local = n.localName();
    return local.isEmpty() ? n.nodeName() : local;
}

} // namespace

QDomDocument parseXdebugPacket(const QByteArray &body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (utf8.hasError())
        text = QString::fromLatin1(body);
    QDomDocument doc;
    // Read from text, not bytes, so the declared encoding is not applied a second time.
    if (!doc.setContent(text, true) || doc.documentElement().isNull())
        throw EXdebugError(QStringLiteral("Invalid response stream!"));
    return doc;
}

QString TXMLNodeView::text(const char *attr) const
{
    return m_e.attribute(QLatin1String(attr));
}

int TXMLNodeView::integer(const char *attr) const
{
    const QString v = m_e.attribute(QLatin1String(attr));
    bool ok = false;
    const int n = v.toInt(&ok, 10);
    if (!ok)
        throw EXdebugError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return n;
}

qint64 TXMLNodeView::integer64(const char *attr) const
{
    const QString v = m_e.attribute(QLatin1String(attr));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok, 10);
    if (!ok)
        throw EXdebugError(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return n;
}

bool TXMLNodeView::boolean(const char *attr) const
{
    bool ok = false;
    return m_e.attribute(QLatin1String(attr)).toInt(&ok) == 1 && ok;
}

QDomElement TXMLNodeView::child(const char *localName) const
{
    const QLatin1String want(localName);
    for (QDomNode n = m_e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && elementName(n) == want)
            return n.toElement();
    }
    return {};
}

QList<QDomElement> TXMLNodeView::children(const char *localName) const
{
    QList<QDomElement> out;
    const QLatin1String want(localName);
    for (QDomNode n = m_e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && elementName(n) == want)
            out.append(n.toElement());
    }
    return out;
}

QByteArray TXMLNodeView::decodedValue() const
{
    if (m_e.isNull())
        return {};
    const QDomNode first = m_e.firstChild();
    if (first.isNull() || !(first.isText() || first.isCDATASection()))
        return {};
    const QString value = first.nodeValue();
    if (text("encoding") != QLatin1String("base64"))
        return value.toUtf8();
    return decodeBase64Lenient(value.toLatin1());
}

QByteArray TXMLStreamType::Value() const
{
    try {
        return decodedValue();
    } catch (...) {
        return {};
    }
}

int TXMLErrorType::Code() const
{
    if (m_e.isNull() || !m_e.hasAttribute(QStringLiteral("code")))
        return 0;
    return integer("code");
}

} // namespace tessellon
