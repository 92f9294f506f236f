#include "app/documentlocation.h"

#include "common/location.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tessellon {

bool parseFtpLocation(const QString &location, FtpLocationParts *parts)
{
    // One parser for addresses everywhere: the user part may be percent-encoded (a login of
    // the form user@domain), and a password in the address is dropped here.
    const TLocation parsed = TLocation::parse(location);
    if (!parsed.isFtp())
        return false;
    parts->user = parsed.user();
    parts->host = parsed.host();
    parts->port = parsed.port();
    parts->path = parsed.remotePath();
    return true;
}

QString normalizeLocation(const QString &location)
{
    if (isRemoteLocation(location)) {
        const TLocation parsed = TLocation::parse(location);
        return parsed.isRemote() ? parsed.toString() : QString();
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
