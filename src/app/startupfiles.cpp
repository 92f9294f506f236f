/*
 * Reads and writes the per-user text files and supplies the startup helpers around them: the
 * default PHP template, the sorting of the reopen list, its warning text and the splash check.
 * load() keeps both the decoded text and the raw bytes, and saveText() compares new bytes with
 * those to decide whether to write. A failed load() also settles whether later saves are allowed,
 * so it has to run before the first save for that protection to apply.
 */
#include "app/startupfiles.h"

#include "app/log.h"
#include "common/atomicfile.h"
#include "common/location.h"
#include "common/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tessellon {

TUserTextFile::TUserTextFile(QString path)
    : m_path(std::move(path))
{
}

bool TUserTextFile::load()
{
    m_loaded = false;
    m_text.clear();
    const QFileInfo info(m_path);
    if (!info.exists())
        return false;
    QFile file(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "cannot read" << m_path << file.errorString();
        // An empty result means the file could not be moved out of the way, so saving is locked
        // and the unreadable content stays.
        m_canSave = !setAsideDamagedFile(m_path).isEmpty();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The program writes these files as UTF-8. Anything else was written by someone else:
    // decoding it would put U+FFFD into the text and the next save would make that final.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless makes a sequence cut off at the end of the bytes an error too.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        qCWarning(lcApp) << m_path << "is not UTF-8; set aside";
        m_canSave = !setAsideDamagedFile(m_path).isEmpty();
        return false;
    }
    m_text = std::move(text);
    m_bytes = bytes;
    m_loaded = true;
    return true;
}

// Cuts at CR, LF or a CR LF pair: "a\r\n\nb\n" gives "a", "" and "b", since the pair counts once
// and the final break adds no line.
QStringList TUserTextFile::splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QStringList TUserTextFile::lines() const
{
    return splitLines(m_text);
}

bool TUserTextFile::saveText(const QString &text, QString *error)
{
    if (!m_canSave) {
        if (error)
            *error = QStringLiteral("%1 could not be read and was kept as it is").arg(m_path);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // Without m_loaded, an empty text would equal the empty m_bytes of a missing file, and that
    // file would not be created.
    if (m_loaded && bytes == m_bytes)
        return true; // unchanged: nothing is written, so nothing can be lost
    if (!writeFileAtomically(m_path, bytes, error))
        return false;
    m_bytes = bytes;
    m_text = text;
    m_loaded = true;
    return true;
}

bool TUserTextFile::saveLines(const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return saveText(text, error);
}

QString builtInNewPhpTemplate()
{
    return QStringList{
        QStringLiteral("<?php"),
        QString(),
        QStringLiteral("/**"),
        QStringLiteral(" * @author [$username]"),
        QStringLiteral(" * @copyright [$year]"),
        QStringLiteral(" */"),
        QString(),
        QStringLiteral("[$cursor]"),
        QString(),
        QStringLiteral("?>"),
    }.join(QStringLiteral("\r\n"));
}

TReopenLists splitReopenList(const QStringList &locations)
{
    TReopenLists lists;
    for (const QString &location : locations) {
        if (location.trimmed().isEmpty())
            continue;
        // A remote location is accepted without a check that it exists; a local folder counts as
        // missing.
        if (isRemoteLocation(location) || QFileInfo(location).isFile())
            lists.openable.append(location);
        else
            lists.missing.append(location);
    }
    return lists;
}

QString couldNotOpenMessage(const QStringList &missing)
{
    return QString::fromLatin1(kCouldNotOpenWarning) + QStringLiteral("\r\n\r\n") +
           missing.join(QStringLiteral("\r\n"));
}

bool splashSuppressed()
{
    const QString name = QString::fromLatin1(kNoSplashFile);
    // The name is appended directly, so these folder functions must return paths ending in a
    // separator.
    return QFileInfo::exists(installFolder() + name) ||
           QFileInfo::exists(shareFolder() + name) ||
           QFileInfo::exists(appDataFolder() + QStringLiteral("Tessellon/") + name);
}

} // namespace tessellon
