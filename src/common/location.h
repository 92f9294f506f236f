#pragma once

#include <QString>

#include <optional>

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

// A location parsed once where it enters the program: a local path, or an FTP file or folder
// (host, port, user, remote path). A password given in an address is handed back apart and
// never kept here, so the text form (recent files, titles, logs) never carries it.
class TLocation
{
public:
    enum Kind { Empty, Local, Ftp };

    TLocation() = default;
    static TLocation local(const QString &path);
    // Host compared and kept in lower case; port 0 becomes 21.
    static TLocation ftp(const QString &host, int port, const QString &user, const QString &path);
    // Parses "ftp://[user[:password]@]host[:port]/path" (user and password percent-encoded;
    // an older unencoded "user@domain@host" is read with the last '@' ending the user part),
    // or takes any other text as a local path. `password` receives the address's password.
    // Returns an Empty location for an FTP address that does not parse.
    static TLocation parse(const QString &text, QString *password = nullptr);

    Kind kind() const { return m_kind; }
    bool isFtp() const { return m_kind == Ftp; }
    bool isLocal() const { return m_kind == Local; }
    bool isEmpty() const { return m_kind == Empty; }
    QString localPath() const { return m_kind == Local ? m_path : QString(); }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString remotePath() const { return m_kind == Ftp ? m_path : QString(); }

    // "ftp://user@host:port/path" with the user percent-encoded and no password; a local
    // location's path as it stands.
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

// The form a location is stored in (recent files, last-opened files): FTP addresses without
// their password, host in lower case and the port filled in; other texts unchanged.
QString storableLocation(const QString &location);

} // namespace tessellon
