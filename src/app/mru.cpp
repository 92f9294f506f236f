/*
 * Maintains an ordered list of recent locations in memory and moves it to and from an ini-style
 * text file. Editing calls touch m_items alone; load() replaces the list and save() writes it out,
 * so a change lasts only once save() has run. The two are tied by m_canSave: when load() can
 * neither read the file nor set it aside, later save() calls refuse until another load() resets
 * the flag.
 */
#include "app/mru.h"

#include "app/documentlocation.h"
#include "common/atomicfile.h"
#include "common/location.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QRegularExpression>

namespace tessellon {

namespace {

// Used for the written header alone; the readers below compare with a literal "[MRU]", so a new
// section name must be changed there too.
const QLatin1String kSection("MRU");

qsizetype indexOf(const QStringList &items, const QString &location)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (sameLocation(items.at(i), location))
            return i;
    }
    return -1;
}

} // namespace

void RecentFiles::add(const QString &location)
{
    const QString normalized = normalizeLocation(location);
    if (normalized.isEmpty())
        return;
    const qsizetype at = indexOf(m_items, normalized);
    if (at >= 0)
        m_items.removeAt(at);
    // An old entry is gone by now, so re-adding the fifth of 20 leaves 20 entries, while a new
    // location makes 21 and the loop drops the last.
    m_items.prepend(normalized);
    while (m_items.size() > kMaxEntries)
        m_items.removeLast();
}

void RecentFiles::remove(const QString &location)
{
    const QString normalized = normalizeLocation(location);
    qsizetype at;
    // A location that normalises to nothing is looked up as given instead of being skipped.
    while ((at = indexOf(m_items, normalized.isEmpty() ? location : normalized)) >= 0)
        m_items.removeAt(at);
}

void RecentFiles::dropMissing()
{
    m_items.removeIf([](const QString &location) {
        return !isRemoteLocation(location) && !QFileInfo(location).isFile();
    });
}

bool RecentFiles::load(const QString &path)
{
    m_items.clear();
    m_canSave = true;
    QFile file(path);
    if (!file.exists())
        return true;
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = file.readAll();
        readable = file.error() == QFileDevice::NoError;
        file.close();
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString content = decoder.decode(bytes);
    if (!readable || decoder.hasError()) {
        // Not ours to overwrite: set it aside, and if even that fails, never write over it.
        m_canSave = !setAsideDamagedFile(path).isEmpty();
        return false;
    }
    static const QRegularExpression key(QStringLiteral("^MRU(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Sorted by the key's number, not by position in the file, so MRU10 comes after MRU2; a
    // repeated number keeps its last value.
    QMap<int, QString> byNumber;
    bool inSection = false;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[MRU]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        const auto m = key.match(line.left(eq).trimmed());
        // Cut after the first "=", so a location may itself contain further ones.
        const QString value = line.mid(eq + 1);
        if (m.hasMatch() && !value.isEmpty())
            byNumber.insert(m.captured(1).toInt(), value);
    }
    for (const QString &value : std::as_const(byNumber)) {
        if (indexOf(m_items, value) < 0 && m_items.size() < kMaxEntries)
            m_items.append(value);
    }
    return true;
}

bool RecentFiles::save(const QString &path, QString *error) const
{
    if (!m_canSave) {
        if (error)
            *error = QStringLiteral("%1 could not be read and was kept as it is").arg(path);
        return false;
    }
    // Keep other sections of the file as they were; ours is rewritten whole, so keys beyond
    // the current count disappear.
    QStringList kept;
    QFile file(path);
    QByteArray old;
    if (file.open(QIODevice::ReadOnly)) {
        old = file.readAll();
        bool inSection = false;
        const QStringList lines = QString::fromUtf8(old).split(QLatin1Char('\n'));
        for (const QString &raw : lines) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inSection = line.compare(QLatin1String("[MRU]"), Qt::CaseInsensitive) == 0;
            if (!inSection && !line.isEmpty())
                kept << line;
        }
        file.close();
    }
    QString text = QLatin1Char('[') + kSection + QStringLiteral("]\r\n");
    // The location is inserted last, so a "%20" or "%1" inside it is not taken for a placeholder.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        text += QStringLiteral("MRU%1=%2\r\n").arg(i + 1).arg(m_items.at(i));
    if (!kept.isEmpty())
        text += QStringLiteral("\r\n") + kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    // The header makes the new text non-empty, so a file that does not exist yet never matches and
    // is created even for an empty list.
    if (bytes == old)
        return true; // unchanged: nothing is written
    return writeFileAtomically(path, bytes, error);
}

QString RecentFiles::menuCaption(int index, const QString &location)
{
    QChar accel;
    // Indexes 0 to 8 give "1" to "9" and letters follow: 9 is "A", and the last of 20 entries,
    // index 19, is "J".
    if (index < 9)
        accel = QChar(u'1' + index);
    else
        accel = QChar(u'A' + (index - 9));
    // "&" inside the location would become an accelerator; double it.
    QString shown = location;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(accel).arg(shown);
}

} // namespace tessellon
