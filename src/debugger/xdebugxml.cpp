#include "debugger/xdebugxml.h"
#include "debugger/xdebugtypes.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace tessellon {

namespace {

QString elementName(const QDomNode &n)
{
    // localName() is empty for nodes built without namespace processing; nodeName() then serves.
    const QString local = n.localName();
    return local.isEmpty() ? n.nodeName() : local;
}

} // namespace

void checkXdebugPacketDepth(const QString &text, int maxDepth)
{
    // One linear streaming pass before the tree is built: the tree builder's cost grows with
    // the square of the nesting depth, so a hostile peer could stall the session for minutes
    // with one deeply nested packet.
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // With a limit of 512, the 512th level passes and the 513th throws, even if the text
            // further on is malformed.
            if (++depth > maxDepth)
                throw EXdebugError(QStringLiteral("Invalid response stream: elements nested "
                                                  "deeper than %1 levels")
                                       .arg(maxDepth));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // A parse error also makes atEnd() true, so the loop ends the same way for broken text as for
    // a complete document.
    if (reader.hasError())
        throw EXdebugError(QStringLiteral("Invalid response stream!"));
}

QDomDocument parseXdebugPacket(const QByteArray &body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // One invalid byte switches the whole body to Latin-1, where each byte maps to a character, so
    // this conversion cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(body);
    checkXdebugPacketDepth(text, kXdebugMaxXmlDepth);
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
    // A value out of range fails just as text does: "3000000000" throws here but is read by
    // integer64(). A missing attribute arrives as an empty string and throws too.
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
    // Only a leading text or CDATA node is the value; a property whose first child is a nested
    // element gives empty bytes.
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

namespace {

QList<IXMLPropertyType> propertyChildren(const QDomElement &e)
{
    QList<IXMLPropertyType> out;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && elementName(n) == QLatin1String("property"))
            out.append(IXMLPropertyType(n.toElement()));
    }
    return out;
}

qint64 optionalInteger(const QDomElement &e, const char *attr)
{
    bool ok = false;
    const qint64 v = e.attribute(QLatin1String(attr)).toLongLong(&ok, 10);
    // Gives -1 rather than a throw, so these attributes may be absent. As a size, -1 is below any
    // byte count, so Truncated() and DisplayValue() then report nothing cut.
    return ok ? v : -1;
}

} // namespace

QList<IXMLPropertyType> IXMLPropertyType::Items() const
{
    return propertyChildren(m_e);
}

QList<IXMLPropertyType> IXMLResponseContextType::Items() const
{
    return propertyChildren(m_e);
}

qint64 IXMLPropertyType::Size() const
{
    return optionalInteger(m_e, "size");
}

int IXMLPropertyType::Page() const
{
    return int(optionalInteger(m_e, "page"));
}

int IXMLPropertyType::PageSize() const
{
    return int(optionalInteger(m_e, "pagesize"));
}

QString IXMLPropertyType::DisplayValue(bool *truncated) const
{
    const QByteArray bytes = ValueBytes();
    QString text = escapeNonUtf8(bytes);
    const qint64 size = Size();
    if (truncated)
        *truncated = size > bytes.size();
    if (size > bytes.size())
        text += QStringLiteral(" \u2026 [%1 of %2 bytes shown]").arg(bytes.size()).arg(size);
    return text;
}

int TXMLErrorType::Code() const
{
    // Testing first keeps a missing code from throwing in integer(); a code that is present but
    // not numeric still does.
    if (m_e.isNull() || !m_e.hasAttribute(QStringLiteral("code")))
        return 0;
    return integer("code");
}

} // namespace tessellon
