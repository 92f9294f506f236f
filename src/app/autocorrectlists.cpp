/*
 * Reads and writes the user's auto-correct pairs as tab-separated text and the auto-complete
 * entries as XML. Both loaders empty the caller's list first, so a failed load never leaves old
 * entries behind, and both savers build the whole content in memory before handing it to
 * writeFileAtomically(). For auto-complete, the load result decides what follows: anything but
 * Loaded makes loadOrCreateAutoComplete() fall back to the factory list and write it as the user's
 * file.
 */
#include "app/autocorrectlists.h"

#include "app/log.h"
#include "common/atomicfile.h"
#include "common/paths.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace tessellon {

bool loadAutoCorrect(const QString &path, QList<AutoCorrectEntry> *entries)
{
    entries->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // Splitting at LF and dropping a trailing CR accepts both kinds of line break. The empty piece
    // after the last break has no tab and is skipped below.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The last tab separates, so "a\tb\tc" gives "a\tb" and "c". A tab at position 0 would
        // mean an empty original, so that line is dropped too; an empty correction is kept.
        const qsizetype tab = line.lastIndexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        entries->append({line.left(tab), line.mid(tab + 1)});
    }
    return true;
}

bool saveAutoCorrect(const QString &path, const QList<AutoCorrectEntry> &entries, QString *error)
{
    QString text;
    for (const AutoCorrectEntry &e : entries) {
        // The loader would drop such a line anyway, as its tab would stand at position 0.
        if (e.original.isEmpty())
            continue;
        // A tab or line break inside a pair would split it differently when read back.
        QString original = e.original;
        // The replacements work on copies, so the caller's entries keep their tabs and line
        // breaks.
        QString correction = e.correction;
        for (QString *s : {&original, &correction}) {
            s->replace(QLatin1Char('\t'), QLatin1Char(' '));
            s->replace(QLatin1Char('\r'), QLatin1Char(' '));
            s->replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        text += original + QLatin1Char('\t') + correction + QLatin1String("\r\n");
    }
    return writeFileAtomically(path, text.toUtf8(), error);
}

ListLoad loadAutoComplete(const QString &path, QList<AutoCompleteEntry> *entries)
{
    entries->clear();
    QFile file(path);
    if (!file.exists())
        return ListLoad::Missing;
    QDomDocument doc;
    // The order matters: the file must be open before it is parsed, and a failed parse leaves no
    // root element to check.
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)
        || doc.documentElement().tagName() != QLatin1String("autocomplete")) {
        // Closed first, so that the file is no longer held open when it is set aside.
        file.close();
        qCWarning(lcApp) << "auto-complete list" << path << "is damaged; set aside";
        setAsideDamagedFile(path);
        return ListLoad::Damaged;
    }
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("item")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("item"))) {
        const QString name = e.attribute(QStringLiteral("name"));
        if (!name.isEmpty())
            entries->append({name, e.attribute(QStringLiteral("result"))});
    }
    return ListLoad::Loaded;
}

bool saveAutoComplete(const QString &path, const QList<AutoCompleteEntry> &entries,
                      QString *error)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("autocomplete"));
    for (const AutoCompleteEntry &e : entries) {
        w.writeStartElement(QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("name"), e.name);
        // The writer escapes line breaks in attribute values as character references; written raw,
        // they would come back from an XML parser as spaces.
        w.writeAttribute(QStringLiteral("result"), e.result);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return writeFileAtomically(path, out, error);
}

QList<AutoCompleteEntry> loadOrCreateAutoComplete(const QString &userFile,
                                                  const QString &factoryFile)
{
    QList<AutoCompleteEntry> entries;
    // A list that loads but has no entries is returned as it is, so a user who removed everything
    // does not get the factory entries back.
    if (loadAutoComplete(userFile, &entries) == ListLoad::Loaded)
        return entries;
    QList<AutoCompleteEntry> factory;
    if (loadAutoComplete(factoryFile, &factory) != ListLoad::Loaded) {
        qCWarning(lcApp) << "factory auto-complete list missing:" << factoryFile;
        return entries;
    }
    QString error;
    // A failed write is only logged; the factory entries still serve this session, and the next
    // start tries again.
    if (!saveAutoComplete(userFile, factory, &error))
        qCWarning(lcApp) << "cannot write" << userFile << error;
    return factory;
}

QString factoryAutoCompletePath()
{
    // The relative path is appended without a separator, so shareFolder() has to end with one.
    return shareFolder() + QStringLiteral("Data/libraries/autocomplete_org.xml");
}

QString autoCorrectFilePath()
{
    return userDataFolder() + QStringLiteral("AutoCorrect.dat");
}

QString autoCompleteFilePath()
{
    return userDataFolder() + QStringLiteral("autocomplete.xml");
}

} // namespace tessellon
