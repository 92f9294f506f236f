#include "app/documentlocation.h"

#include "common/location.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tessellon {

bool parseFtpLocation(const QString &location, FtpLocationParts *parts)
{
    if (!isFtpLocation(location))
        return false;
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    parts->user = url.userName(QUrl::FullyDecoded);
    parts->host = url.host();
    parts->port = url.port(21);
    if (parts->port <= 0)
        parts->port = 21;
    parts->path = url.path(QUrl::FullyDecoded);
    if (parts->path.isEmpty())
        parts->path = QStringLiteral("/");
    return true;
}

QString normalizeLocation(const QString &location)
{
    if (isFtpLocation(location)) {
        FtpLocationParts parts;
        if (!parseFtpLocation(location, &parts))
            return QString();
        return QStringLiteral("ftp://%1@%2:%3%4")
            .arg(parts.user, parts.host, QString::number(parts.port), parts.path);
    }
    if (location.isEmpty())
        return location;
    return QDir::cleanPath(QFileInfo(location).absoluteFilePath());
}

QString elideLocation(const QString &location, int maxChars)
{
    if (location.size() <= maxChars)
        return location;
    const qsizetype slash = location.lastIndexOf(u'/');
    const QString name = location.mid(slash + 1);
    const QString folder = location.left(slash + 1);
    // What the folder may keep, split between its start and its end around the ellipsis.
    const qsizetype room = maxChars - name.size() - 1;
    if (slash < 0 || room < 6)
        return QStringLiteral("\u2026/") + name;
    const qsizetype head = room / 3;
    const qsizetype tail = room - head;
    return folder.left(head) + QStringLiteral("\u2026") + folder.right(tail) + name;
}

} // namespace tessellon
