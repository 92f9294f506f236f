#include "common/atomicfile.h"

#include "common/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file beside the target and renames on commit; the
    // rename is atomic on POSIX file systems, so readers see either the old or the new file.
    // Unbuffered, so a full disk fails the write itself; QSaveFile ignores a failing sync, so
    // the data is synced here and a late error (delayed allocation, network file systems)
    // cancels the rename instead of leaving a short file behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0 && errno != EINVAL) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

bool writeAllAt(int fd, const QByteArray &data, QString *error)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    if (::ftruncate(fd, data.size()) != 0 || (::fsync(fd) != 0 && errno != EINVAL)) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool hasSeveralLinks(const QString &path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool writeFileInPlace(const QString &path, const QByteArray &data, QString *error)
{
    QString message;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return fail(original.errorString());
    const QByteArray old = original.readAll();
    original.close();
    // The safety copy comes first: if it cannot be written, the file is not touched.
    const QFileInfo info(path);
    const QString backup = info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".save-backup~");
    if (!writeFileAtomically(backup, old, &message))
        return fail(message);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        QFile::remove(backup);
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (writeAllAt(fd, data, &message)) {
        ::close(fd);
        QFile::remove(backup);
        return true;
    }
    // Put the old bytes back; they fit in the blocks the file already had.
    QString restoreError;
    const bool restored = writeAllAt(fd, old, &restoreError);
    ::close(fd);
    if (restored) {
        QFile::remove(backup);
        return fail(message);
    }
    qCWarning(lcCommon) << "could not restore" << path << "- its old content is in" << backup;
    return fail(message + QStringLiteral(" (the previous content was kept in %1)").arg(backup));
}

QString setAsideDamagedFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) {
        qCWarning(lcCommon) << "could not set aside damaged file" << path;
        return QString();
    }
    qCWarning(lcCommon) << "damaged file set aside as" << target;
    return target;
}

} // namespace tessellon
