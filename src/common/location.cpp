/*
 * Turns location texts into a kind, host, port, user and path, and back into one text form. parse
 * cuts the address up, while local, ftp and sftp build the object and settle host case, default
 * port and leading slash, so toString and operator== can use the fields as they are. A password
 * goes only to the caller of parse, as the object has no field for it. sameLocation compares raw
 * texts without this normalising.
 */
#include "common/location.h"

#include <QUrl>

namespace tessellon {

namespace {

// Splits "ftp://user@host:port/path" (or "sftp://...") into the scheme and authority part and
// the remote path.
void splitRemote(const QString &location, QStringView *authority, QStringView *path)
{
    const QStringView view(location);
    const qsizetype start = view.indexOf(QLatin1String("://")) + 3;
    qsizetype slash = view.indexOf(QLatin1Char('/'), start);
    if (slash < 0)
        slash = view.size();
    *authority = view.mid(0, slash);
    *path = view.mid(slash);
}

} // namespace

bool sameLocation(const QString &a, const QString &b)
{
    const bool remoteA = isRemoteLocation(a);
    if (remoteA != isRemoteLocation(b))
        return false;
    if (!remoteA)
        return a == b;
    QStringView authA, pathA, authB, pathB;
    splitRemote(a, &authA, &pathA);
    splitRemote(b, &authB, &pathB);
    return authA.compare(authB, Qt::CaseInsensitive) == 0 && pathA == pathB;
}

namespace {

QString encodeUserPart(const QString &text)
{
    // Characters that would end the user part of an address are encoded, so a login like
    // "name@example.org" survives a round trip.
    return QString::fromUtf8(QUrl::toPercentEncoding(text, "!$&'()*+,;=-._~"));
}

QString decodeUserPart(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

TLocation TLocation::local(const QString &path)
{
    TLocation l;
    l.m_kind = path.isEmpty() ? Empty : Local;
    l.m_path = path;
    return l;
}

TLocation TLocation::ftp(const QString &host, int port, const QString &user, const QString &path)
{
    TLocation l;
    l.m_kind = Ftp;
    l.m_host = host.toLower();
    l.m_port = port <= 0 ? 21 : port;
    l.m_user = user;
    l.m_path = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return l;
}

TLocation TLocation::sftp(const QString &host, int port, const QString &user,
                          const QString &path)
{
    // The port is settled before the call, because ftp() would turn 0 into 21.
    TLocation l = ftp(host, port <= 0 ? 22 : port, user, path);
    l.m_kind = Sftp;
    return l;
}

TLocation TLocation::parse(const QString &text, QString *password)
{
    if (password)
        password->clear();
    if (!isRemoteLocation(text))
        return local(text);
    const bool secure = isSftpLocation(text);
    const QStringView rest = QStringView(text).mid(secure ? 7 : 6);
    qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QStringView authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash).toString();
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    QString user;
    QStringView hostPort = authority;
    if (at >= 0) {
        const QStringView userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        user = decodeUserPart(userInfo.left(colon < 0 ? userInfo.size() : colon).toString());
        if (colon >= 0 && password)
            *password = decodeUserPart(userInfo.mid(colon + 1).toString());
        hostPort = authority.mid(at + 1);
    }
    QString host = hostPort.toString();
    int port = secure ? 22 : 21;
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // A trailing ']' means a bracketed IPv6 host without a port, such as "[::1]", whose last colon
    // belongs to the address.
    if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        port = hostPort.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return TLocation();
        host = hostPort.left(colon).toString();
    }
    if (host.isEmpty())
        return TLocation();
    return secure ? sftp(host, port, user, path) : ftp(host, port, user, path);
}

QString TLocation::toString() const
{
    if (!isRemote())
        return m_path;
    // All values go in through one arg() call. Chained calls would take the "%40" of an encoded
    // user for a place marker.
    return QStringLiteral("%1://%2@%3:%4%5")
        .arg(m_kind == Sftp ? QLatin1String("sftp") : QLatin1String("ftp"),
             encodeUserPart(m_user), m_host, QString::number(m_port), m_path);
}

bool TLocation::operator==(const TLocation &other) const
{
    // The user compares with case here, unlike in sameLocation.
    return m_kind == other.m_kind && m_path == other.m_path && m_host == other.m_host
        && m_port == other.m_port && m_user == other.m_user;
}

QString storableLocation(const QString &location)
{
    if (!isRemoteLocation(location))
        return location;
    const TLocation parsed = TLocation::parse(location);
    return parsed.isRemote() ? parsed.toString() : location;
}

} // namespace tessellon
