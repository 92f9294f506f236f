#pragma once

#include <QString>

namespace tessellon {

// The canonical form of a location before it is looked up or stored:
// - "ftp://" addresses become "ftp://user@host:port/path" with the port filled in (21 when
//   missing) and any password removed, so that no secret reaches recent files or titles;
//   "sftp://" addresses likewise (port 22 when missing);
// - local paths become absolute, cleaned paths (compared case-sensitively elsewhere).
// An FTP address that cannot be parsed gives an empty string.
QString normalizeLocation(const QString &location);

// The FTP parts of a normalised FTP location; false when it is not one.
struct FtpLocationParts {
    QString user;
    QString host;
    int port = 21;
    QString path;
};
bool parseFtpLocation(const QString &location, FtpLocationParts *parts);

// A location shortened to about `maxChars` characters by cutting the middle of its folder
// part ("/home/ann/…/site/index.php"): the file name is never cut.
QString elideLocation(const QString &location, int maxChars);

} // namespace tessellon
