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

} // namespace tessellon
