#pragma once

// The FTP client: folder listings, whole-file reads and writes through memory buffers, and the
// commands that change a server's files (rename, delete, make and remove folders, chmod). It
// sits on a transport (IFtpTransport) that carries one request at a time over one control
// connection; the libcurl transport keeps that connection open between requests. The same
// client speaks SFTP (files on an SSH server) when the settings say so.
//
// Every name and path is checked before anything is sent: a CR, LF or NUL never reaches the
// control connection, and a single name never holds '/' or is "." or "..". FTP has no quoting
// for arguments (the argument is the rest of the command line), so names are sent as they
// stand after that check; SFTP commands quote every path. In URLs every path segment is
// percent-encoded.
//
// A client is used by one thread at a time (the file-tree executor, or the command line).

#include "projects/ftplisting.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace tessellon {

enum class TFtpSecurity : int {
    None = 0,
    ExplicitTls = 1, // AUTH TLS on the control connection, data protected too
};

enum class TFtpProtocol : int {
    Ftp = 0,
    Sftp = 1, // the SSH file transfer protocol
};

struct TFtpSettings
{
    TFtpProtocol protocol = TFtpProtocol::Ftp;
    QString host;
    int port = 0; // 0 means 21 (SFTP: 22)
    QString user;
    // The login password; with a private key file, the key's passphrase.
    QString password;
    bool passive = true;
    TFtpSecurity security = TFtpSecurity::None;
    // FTPS: accept this server certificate by the SHA-256 hash of its public key
    // ("sha256//BASE64"), for self-signed certificates the user accepted once; empty, the
    // system's CAs decide. SFTP: the server's host key by the same kind of hash; empty, the
    // user's known_hosts decides.
    QString pinnedKey;
    // SFTP: log in with this private key (its public key beside it as FILE.pub).
    QString privateKeyFile;
    int connectTimeoutMs = 15000;
    // A control reply or data transfer that stalls this long fails the request.
    int stallTimeoutMs = 30000;

    bool isSftp() const { return protocol == TFtpProtocol::Sftp; }
    int effectivePort() const { return port != 0 ? port : (isSftp() ? 22 : 21); }
};

// What happens while a request runs: status lines and transfer progress. `progress` returns
// false to abort the transfer.
struct TFtpObserver
{
    std::function<void(const QString &line)> status;
    std::function<bool(qint64 total, qint64 done)> progress;
};

// The server certificate of a TLS connection that did not verify, as seen in the handshake
// (for SFTP: the server's host key, unknown to known_hosts): what a person needs to decide
// whether to accept it, and the pin that accepts it.
struct TFtpCertificate
{
    bool hostKey = false; // an SSH host key rather than a TLS certificate
    QString subject;      // SSH: the key type
    QString issuer;
    QString keyPin;       // "sha256//BASE64" of the public key (what pinning compares)
    QString fingerprint;  // the same SHA-256 hash for people (hex; SSH: "SHA256:BASE64")
    QString problem;      // why it did not verify

    bool isValid() const { return !keyPin.isEmpty(); }
};

// One request of the transport: optional raw commands (absolute paths only), then at most one
// transfer in `folder` (listing, download of `fileName`, or upload to `fileName`).
struct TFtpRequest
{
    enum Kind { Commands, Listing, Download, Upload };
    Kind kind = Commands;
    QString folder;   // absolute server folder, "/" for the root
    QString fileName; // for Download and Upload
    QByteArray listCommand = "LIST";
    QList<QByteArray> commands;
    QByteArray upload;
    bool freshConnection = false;
};

struct TFtpResult
{
    bool ok = false;
    bool transportError = false; // the connection failed or dropped (a retry may help)
    bool timedOut = false;
    bool aborted = false;
    // TLS: the certificate did not verify (`certificate` holds it), or it no longer has the
    // key pinned for this login.
    bool untrustedCertificate = false;
    bool changedCertificate = false;
    TFtpCertificate certificate;
    int replyCode = 0;
    QString error;
    QByteArray data;
};

class IFtpTransport
{
public:
    virtual ~IFtpTransport() = default;
    virtual TFtpResult perform(const TFtpRequest &request, const TFtpObserver &observer) = 0;
    virtual void disconnect() = 0;
};

// libcurl easy handle per connection.
std::unique_ptr<IFtpTransport> makeCurlFtpTransport(const TFtpSettings &settings);

class TFtpClient
{
public:
    explicit TFtpClient(const TFtpSettings &settings);
    TFtpClient(const TFtpSettings &settings, std::unique_ptr<IFtpTransport> transport);
    ~TFtpClient();

    const TFtpSettings &settings() const { return m_settings; }
    void setObserver(const TFtpObserver &observer) { m_observer = observer; }

    // Path helpers ('/' separated, absolute; folders without a trailing '/', root "/").
    static QString normalizePath(const QString &path);
    static QString joinPath(const QString &folder, const QString &name);
    static QString parentOf(const QString &path);
    static QString nameOf(const QString &path);

    bool list(const QString &folder, TFtpListing *listing);
    bool retrieve(const QString &path, QByteArray *content);
    bool store(const QString &path, const QByteArray &content);
    bool rename(const QString &fromPath, const QString &toPath);
    bool removeFile(const QString &path);
    bool makeFolder(const QString &path);
    bool removeFolder(const QString &path);
    // "SITE CHMOD" with the mode as three or four octal digits.
    bool chmod(const QString &path, int mode);
    void disconnect();

    // The last failure's text (the server's reply or the transport's error).
    QString lastError() const { return m_lastError; }
    bool lastTimedOut() const { return m_lastTimedOut; }
    // After a failure: the server's certificate when it did not verify (invalid otherwise),
    // and whether it was refused because its key is not the one pinned.
    TFtpCertificate untrustedCertificate() const { return m_untrusted; }
    bool lastCertificateChanged() const { return m_certificateChanged; }
    // Whether the server offered machine listings (known after the first listing).
    bool usesMachineListing() const { return m_mlsd == 1; }

private:
    bool perform(TFtpRequest request, TFtpResult *result);
    bool checked(const QString &path);
    bool commands(const QList<QByteArray> &lines);
    // A path as a command argument of this protocol.
    QByteArray argument(const QString &path) const;

    TFtpSettings m_settings;
    std::unique_ptr<IFtpTransport> m_transport;
    TFtpObserver m_observer;
    QString m_lastError;
    bool m_lastTimedOut = false;
    TFtpCertificate m_untrusted;
    bool m_certificateChanged = false;
    int m_mlsd = -1; // unknown, 0 no, 1 yes
};

} // namespace tessellon
