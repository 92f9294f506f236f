#pragma once

#include <QString>

namespace tessellon {

// A document location is a local absolute path, an "ftp://user@host:port/path" address, or the
// default name of a document never saved.
inline bool isFtpLocation(const QString &location)
{
    return location.startsWith(QLatin1String("ftp://"));
}

// Local paths compare case-sensitively (Linux file systems are case-sensitive). For FTP
// locations the scheme, user and host part compares without case; the remote path does not.
bool sameLocation(const QString &a, const QString &b);

} // namespace tessellon
