/*
 * Keeps pairs of toolbar and dock state by name in a sorted map and moves them to and from an XML
 * file, with the binary states written as Base64 text. Names are cleaned both when a layout is
 * stored and when the file is read, so the map's keys are clean and non-empty. load() replaces the
 * whole map. store() and remove() change memory only, so a caller has to follow them with save()
 * to keep the change.
 */
#include "app/layouts.h"

#include "app/log.h"
#include "common/atomicfile.h"
#include "common/paths.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

namespace tessellon {

QString DesktopLayouts::sanitizeName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Tabs and line breaks are control characters and have already become "_" here, so this only
    // collapses blanks: "a\tb" gives "a_b", while "a  b" gives "a b".
    out = out.simplified();
    if (out.size() > 64)
        out.truncate(64);
    // The cut at 64 characters can leave a blank at the end, so the name is trimmed once more.
    return out.trimmed();
}

bool DesktopLayouts::canDelete(const QString &name)
{
    return !name.isEmpty() && name != autoLayoutName() && name != defaultLayoutName();
}

DesktopLayouts::LoadResult DesktopLayouts::load(const QString &path)
{
    m_layouts.clear();
    QFile file(path);
    if (!file.exists())
        return LoadResult::Missing;
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)
        || doc.documentElement().tagName() != QLatin1String("layouts")) {
        // Closed first, so the file is no longer held open while it is set aside. The map was
        // cleared above and stays empty.
        file.close();
        qCWarning(lcApp) << "layouts file" << path << "is damaged; set aside";
        setAsideDamagedFile(path);
        return LoadResult::Damaged;
    }
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("layout")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("layout"))) {
        const QString name = sanitizeName(e.attribute(QStringLiteral("name")));
        if (name.isEmpty())
            continue;
        Layout l;
        l.toolbars = QByteArray::fromBase64(
            e.firstChildElement(QStringLiteral("toolbars")).text().toLatin1());
        l.docks = QByteArray::fromBase64(
            e.firstChildElement(QStringLiteral("docks")).text().toLatin1());
        // Names that differ in the file can clean to the same key, as "a/b" and "a\b" both give
        // "a_b"; the later element then wins.
        m_layouts.insert(name, l);
    }
    return LoadResult::Loaded;
}

bool DesktopLayouts::save(const QString &path, QString *error) const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("layouts"));
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it) {
        w.writeStartElement(QStringLiteral("layout"));
        w.writeAttribute(QStringLiteral("name"), it.key());
        w.writeTextElement(QStringLiteral("toolbars"),
                           QString::fromLatin1(it->toolbars.toBase64()));
        w.writeTextElement(QStringLiteral("docks"), QString::fromLatin1(it->docks.toBase64()));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return writeFileAtomically(path, out, error);
}

QString DesktopLayouts::store(const QString &name, const QByteArray &toolbars,
                              const QByteArray &docks)
{
    const QString clean = sanitizeName(name);
    // The automatic layout's name is accepted here, because the program saves its own state under
    // it.
    if (clean.isEmpty() || clean == defaultLayoutName())
        return QString();
    m_layouts.insert(clean, {toolbars, docks});
    return clean;
}

bool DesktopLayouts::remove(const QString &name)
{
    // The name is compared and removed exactly as given, without cleaning, so pass one that
    // names() or store() returned.
    if (!canDelete(name))
        return false;
    return m_layouts.remove(name) > 0;
}

QString DesktopLayouts::filePath()
{
    return userDataFolder() + QStringLiteral("layouts.xml");
}

} // namespace tessellon
