/*
 * Keeps a duplicate-free list of temporary paths and deletes the files with short blocking
 * retries, holding on to those that would not go.
 */
#include "app/templist.h"

#include "app/log.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace tessellon {

void TTempFileList::add(const QString &path)
{
    if (!path.isEmpty() && !m_files.contains(path))
        m_files.append(path);
}

void TTempFileList::remove(const QString &path)
{
    m_files.removeAll(path);
}

bool TTempFileList::deleteWithRetries(const QString &path, int tries, int pauseMs)
{
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // Queried anew on each try, since QFileInfo caches what it read; a folder is never removed
        // and uses up all tries.
        const QFileInfo info(path);
        // A dangling link does not "exist" but is still a name to remove.
        if (!info.exists() && !info.isSymLink())
            return true;
        if (info.isFile() || info.isSymLink()) {
            if (QFile::remove(path))
                return true;
        }
        // No pause follows the last try, so the defaults sleep at most 9 times 10 ms per file.
        if (attempt < tries)
            QThread::msleep(ulong(pauseMs));
    }
    return false;
}

QStringList TTempFileList::deleteAll(int tries, int pauseMs)
{
    QStringList kept;
    for (const QString &path : std::as_const(m_files)) {
        if (!deleteWithRetries(path, tries, pauseMs)) {
            qCWarning(lcApp) << "could not delete the temporary file" << path;
            kept.append(path);
        }
    }
    m_files = kept;
    return kept;
}

} // namespace tessellon
