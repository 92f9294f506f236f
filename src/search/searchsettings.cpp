/*
 * Converts SearchSettings to and from XML and guards the file it is stored in. load parses into a
 * temporary object and takes it over only when parsing succeeds; an existing file that is too
 * large, unreadable or malformed is set aside. The outcome is kept in m_saveAllowed, which save
 * consults before it writes, so load should come first. toXml and fromXml share element names and
 * enum numbers, so a change to one needs the same change in the other.
 */
#include "search/searchsettings.h"

#include "common/atomicfile.h"
#include "search/log.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tessellon {

namespace {

// 16 << 20 is 16,777,216 bytes. load checks the size before readAll, so that a huge file is not
// pulled into memory.
constexpr qint64 kMaxFileSize = 16 << 20;

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Case and surrounding blanks do not matter, so " YES " is true. Other text, the empty string
// included, yields the fallback, for which fromXml passes the field's present value.
bool parseBool(const QString &text, bool fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    return fallback;
}

// Only a whole number from 0 to max is cast to the enum. With max 5, "3" becomes E(3), while "7",
// "-1" and "abc" give the fallback. The form uses these values as array indexes, so max must stay
// the enum's last value.
template <typename E>
E parseEnum(const QString &text, int max, E fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= max ? E(v) : fallback;
}

} // namespace

void addToHistory(QStringList &history, const QString &text, int limit)
{
    if (text.isEmpty())
        return;
    // Removing before prepending keeps the text from appearing twice and older entries from being
    // pushed out needlessly: with limit 3, adding c to [a, b, c] gives [c, a, b], whereas adding d
    // gives [d, a, b].
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > limit)
        history.removeLast();
}

QByteArray SearchSettings::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("searchEngine"));
    w.writeTextElement(QStringLiteral("searchMethod"), QString::number(int(method)));
    w.writeTextElement(QStringLiteral("searchScope"), QString::number(int(scope)));
    w.writeTextElement(QStringLiteral("searchText"), searchText);
    w.writeTextElement(QStringLiteral("replaceText"), replaceText);
    // fromXml looks for this exact spelling; changing it would leave the flag in existing files
    // unread.
    w.writeTextElement(QStringLiteral("caseSensitivy"), boolText(caseSensitive));
    w.writeTextElement(QStringLiteral("wholeWordsOnly"), boolText(wholeWordsOnly));
    w.writeTextElement(QStringLiteral("searchBackward"), boolText(searchBackward));
    w.writeTextElement(QStringLiteral("markResults"), boolText(markResults));
    w.writeTextElement(QStringLiteral("includeSubDir"), boolText(includeSubDir));
    w.writeTextElement(QStringLiteral("directoryPath"), directoryPath);
    w.writeTextElement(QStringLiteral("directoryMasks"), directoryMasks);
    const auto list = [&w](const char *name, const QStringList &items) {
        w.writeStartElement(QLatin1String(name));
        for (const QString &item : items)
            w.writeTextElement(QStringLiteral("item"), item);
        w.writeEndElement();
    };
    list("searchTextHistory", searchTextHistory);
    list("replaceTextHistory", replaceTextHistory);
    list("directoryPathHistory", directoryPathHistory);
    list("directoryMasksHistory", directoryMasksHistory);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Fields are assigned as their elements arrive, so a parse error halfway leaves the earlier ones
// changed; load avoids this by parsing into a separate object. Absent elements keep their values,
// and unknown ones are read past.
bool SearchSettings::fromXml(const QByteArray &xml, QString *error)
{
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QLatin1String("searchEngine")) {
        if (error)
            *error = r.hasError() ? r.errorString() : QStringLiteral("no searchEngine element");
        return false;
    }
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        QStringList *history = nullptr;
        if (name == QLatin1String("searchTextHistory"))
            history = &searchTextHistory;
        else if (name == QLatin1String("replaceTextHistory"))
            history = &replaceTextHistory;
        else if (name == QLatin1String("directoryPathHistory"))
            history = &directoryPathHistory;
        else if (name == QLatin1String("directoryMasksHistory"))
            history = &directoryMasksHistory;
        if (history) {
            history->clear();
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("item"))
                    history->append(r.readElementText(QXmlStreamReader::SkipChildElements));
                else
                    r.skipCurrentElement();
            }
            continue;
        }
        // Value elements hold text only; anything nested is skipped, so depth stays bounded.
        const QString text = r.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == QLatin1String("searchMethod"))
            method = parseEnum(text, 2, method);
        else if (name == QLatin1String("searchScope"))
            scope = parseEnum(text, 5, scope);
        else if (name == QLatin1String("searchText"))
            searchText = text;
        else if (name == QLatin1String("replaceText"))
            replaceText = text;
        else if (name == QLatin1String("caseSensitivy"))
            caseSensitive = parseBool(text, caseSensitive);
        else if (name == QLatin1String("wholeWordsOnly"))
            wholeWordsOnly = parseBool(text, wholeWordsOnly);
        else if (name == QLatin1String("searchBackward"))
            searchBackward = parseBool(text, searchBackward);
        else if (name == QLatin1String("markResults"))
            markResults = parseBool(text, markResults);
        else if (name == QLatin1String("includeSubDir"))
            includeSubDir = parseBool(text, includeSubDir);
        else if (name == QLatin1String("directoryPath"))
            directoryPath = text;
        else if (name == QLatin1String("directoryMasks"))
            directoryMasks = text;
    }
    // readNextStartElement returns false both at the closing tag and on malformed XML, so the end
    // of the loop alone does not prove success.
    if (r.hasError()) {
        if (error)
            *error = r.errorString();
        return false;
    }
    return true;
}

SearchSettings::LoadResult SearchSettings::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return LoadResult::Missing;
    QString why;
    if (f.size() > kMaxFileSize) {
        why = QStringLiteral("file too large");
    } else if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
    } else {
        // This object starts from the defaults, so an element the file lacks ends up as its
        // default and not as the value held before the load.
        SearchSettings loaded;
        if (loaded.fromXml(f.readAll(), &why)) {
            *this = loaded;
            m_saveAllowed = true;
            return LoadResult::Loaded;
        }
    }
    // Closed before the file is set aside, because some platforms refuse to move an open file.
    f.close();
    qCWarning(lcSearch) << "cannot read" << path << ":" << why;
    if (error)
        *error = why;
    // An empty result means that the file could not be moved; save then refuses until a later load
    // succeeds or sets the file aside.
    m_saveAllowed = !setAsideDamagedFile(path).isEmpty();
    return LoadResult::Damaged;
}

bool SearchSettings::save(const QString &path, QString *error) const
{
    if (!m_saveAllowed) {
        if (error)
            *error = QStringLiteral("a damaged settings file is kept in place");
        return false;
    }
    return writeFileAtomically(path, toXml(), error);
}

} // namespace tessellon
