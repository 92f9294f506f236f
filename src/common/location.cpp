#include "common/location.h"

namespace tessellon {

namespace {

// Splits "ftp://user@host:port/path" into the authority part and the remote path.
void splitFtp(const QString &location, QStringView *authority, QStringView *path)
{
    const QStringView view(location);
    const qsizetype start = 6; // after "ftp://"
    qsizetype slash = view.indexOf(QLatin1Char('/'), start);
    if (slash < 0)
        slash = view.size();
    *authority = view.mid(0, slash);
    *path = view.mid(slash);
}

} // namespace

bool sameLocation(const QString &a, const QString &b)
{
    const bool ftpA = isFtpLocation(a);
    if (ftpA != isFtpLocation(b))
        return false;
    if (!ftpA)
        return a == b;
    QStringView authA, pathA, authB, pathB;
    splitFtp(a, &authA, &pathA);
    splitFtp(b, &authB, &pathB);
    return authA.compare(authB, Qt::CaseInsensitive) == 0 && pathA == pathB;
}

} // namespace tessellon
