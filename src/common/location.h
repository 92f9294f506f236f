#pragma once

#include <QString>

#include <optional>

namespace tessellon {

// A document location is a local absolute path, an "ftp://user@host:port/path" address, an
// "sftp://user@host:port/path" address (a file on an SSH server), or the default name of a
// document never saved.
inline bool isFtpLocation(const QString &location)
{
    return location.startsWith(QLatin1String("ftp://"));
}
inline bool isSftpLocation(const QString &location)
{
    return location.startsWith(QLatin1String("sftp://"));
}
// A file on a server (FTP or SFTP), reached through the FTP file system rather than the disk.
inline bool isRemoteLocation(const QString &location)
{
    return isFtpLocation(location) || isSftpLocation(location);
}

// Local paths compare case-sensitively (Linux file systems are case-sensitive). For server
// locations the scheme, user and host part compares without case; the remote path does not.
bool sameLocation(const QString &a, const QString &b);

// A location parsed once where it enters the program: a local path, or a file or folder on an
// FTP or SFTP server (host, port, user, remote path). A password given in an address is handed
// back apart and never kept here, so the text form (recent files, titles, logs) never carries
// it.
class TLocation
{
public:
    enum Kind { Empty, Local, Ftp, Sftp };

    TLocation() = default;
    static TLocation local(const QString &path);
    // Host compared and kept in lower case; port 0 becomes 21 (FTP) or 22 (SFTP).
    static TLocation ftp(const QString &host, int port, const QString &user, const QString &path);
    static TLocation sftp(const QString &host, int port, const QString &user,
                          const QString &path);
    // Parses "ftp://[user[:password]@]host[:port]/path" or the same with "sftp://" (user and
    // password percent-encoded; an older unencoded "user@domain@host" is read with the last
    // '@' ending the user part), or takes any other text as a local path. `password` receives
    // the address's password. Returns an Empty location for an address that does not parse.
    static TLocation parse(const QString &text, QString *password = nullptr);

    Kind kind() const { return m_kind; }
    bool isFtp() const { return m_kind == Ftp; }
    bool isSftp() const { return m_kind == Sftp; }
    // On a server: FTP or SFTP.
    bool isRemote() const { return m_kind == Ftp || m_kind == Sftp; }
    bool isLocal() const { return m_kind == Local; }
    bool isEmpty() const { return m_kind == Empty; }
    QString localPath() const { return m_kind == Local ? m_path : QString(); }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString remotePath() const { return isRemote() ? m_path : QString(); }

    // "ftp://user@host:port/path" (or "sftp://...") with the user percent-encoded and no
    // password; a local location's path as it stands.
    QString toString() const;
    bool operator==(const TLocation &other) const;
    bool operator!=(const TLocation &other) const { return !(*this == other); }

private:
    Kind m_kind = Empty;
    QString m_path;
    QString m_host;
    int m_port = 0;
    QString m_user;
};

// The form a location is stored in (recent files, last-opened files): server addresses without
// their password, host in lower case and the port filled in; other texts unchanged.
QString storableLocation(const QString &location);

} // namespace tessellon
