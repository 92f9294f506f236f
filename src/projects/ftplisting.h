#pragma once

// Parsing of FTP folder listings: machine listings (MLSD, RFC 3659) and the two common
// human-readable LIST styles (Unix "ls -l" and Windows/DOS). Names that could leave the folder
// being listed or break a later command ("", ".", "..", names with '/', CR, LF or NUL) are
// dropped here, so nothing downstream ever sees them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tessellon {

struct TFtpEntry
{
    QString name;
    bool isFolder = false;
    bool isLink = false;
    qint64 size = -1;     // -1 when unknown
    QDateTime modified;   // UTC; invalid when unknown
    QString permissions;  // ten characters ("drwxr-xr-x") or empty when unknown
    QString owner;
    QString group;
    QString rawLine;
};

struct TFtpListing
{
    QList<TFtpEntry> entries;
    int rejected = 0;   // entries dropped for an unsafe name
    int unparsed = 0;   // lines that matched no known style
};

namespace ftplisting {

// Why a name may not be used in a folder: empty when it is fine.
QString checkName(const QString &name);
// Why a server path may not be sent: empty when it is fine (CR, LF and NUL are refused).
QString checkPath(const QString &path);

// One machine-listing line ("fact=value;fact=value; name").
bool parseMlsdLine(const QString &line, TFtpEntry *entry);
// One Unix-style line. `now` decides the year of dates given without one.
bool parseUnixLine(const QString &line, const QDateTime &now, TFtpEntry *entry);
// One Windows/DOS-style line ("01-16-02  11:14AM  <DIR>  name").
bool parseWindowsLine(const QString &line, TFtpEntry *entry);

// A whole listing (bytes as the server sent them, UTF-8). `machine` selects MLSD parsing;
// otherwise each line is tried as Unix, then Windows style. "total N" lines are skipped.
TFtpListing parse(const QByteArray &data, bool machine,
                  const QDateTime &now = QDateTime::currentDateTimeUtc());

// The ten-character permission text of a Unix mode (type character first), and the mode of
// such a text (-1 when it is not ten characters long).
QString permissionText(char type, int mode);
int permissionMode(const QString &text);

} // namespace ftplisting

} // namespace tessellon
