#pragma once

// The FTP accounts file "tessellon_ftp.xml" (root "ftp", one "item" per account, attributes
// only) and the lookup that completes an FTP address from it.
//
// Passwords go to the desktop's secret service when one runs (the file's "password2" is then
// left empty); otherwise the file keeps them in the hex cipher form and is written readable by
// its owner only. Files of earlier versions ("password2" in hex, or the older one-character
// form in "password") still read.

#include "projects/ftpclient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tessellon {

struct TFtpAccount
{
    QString name;
    QString user;
    QString host;
    QString password;              // plain, in memory only
    QString port = QStringLiteral("21");
    QString passive = QStringLiteral("-1"); // "-1" or "0"
    QString remoteDir = QStringLiteral("/");
    // Additions of this version, written only when set: FTPS, SFTP (with a key file for key
    // logins), and the accepted certificate or host key.
    bool tls = false;
    TFtpProtocol protocol = TFtpProtocol::Ftp;
    QString keyFile;
    QString pinnedKey;

    // Settings for a connection; a port text that is not a number gives the protocol's port.
    TFtpSettings settings() const;
    // The folder the FTP panel opens: "/" when empty.
    QString startFolder() const { return remoteDir.isEmpty() ? QStringLiteral("/") : remoteDir; }
    // The secret-service entry that holds this login's password.
    QString secretAccount() const;
};

class TFtpAccountsFile
{
public:
    static QString fileName() { return QStringLiteral("tessellon_ftp.xml"); }
    // The file in the user data folder.
    static QString defaultPath();

    // An absent file is no accounts (true). A damaged file, or an account without "port" or
    // "passive" or with one that is not a number, stops the reading: false with `error`.
    static bool load(const QString &path, QList<TFtpAccount> *accounts, QString *error,
                     const QByteArray &cipherKey);
    // Written atomically; a port that is not a number stops the writing (the file keeps its
    // previous content). `useSecretService` false forces the cipher form (tests).
    static bool save(const QString &path, const QList<TFtpAccount> &accounts, QString *error,
                     const QByteArray &cipherKey, bool useSecretService = true);

    // Pins `keyPin` (an accepted server certificate or SSH host key) on every TLS or SFTP
    // account with the login of `settings` (protocol, user name, host without case, port) and
    // writes the file. False with `error`
    // when the file cannot be read or written; true (nothing written) when no account has
    // that login.
    static bool rememberCertificate(const QString &path, const TFtpSettings &settings,
                                    const QString &keyPin, const QByteArray &cipherKey,
                                    QString *error = nullptr);

    // The first account of that protocol with exactly this user name and host and this port.
    static std::optional<TFtpAccount> findForAddress(const QList<TFtpAccount> &accounts,
                                                     const QString &user, const QString &host,
                                                     int port,
                                                     TFtpProtocol protocol = TFtpProtocol::Ftp);
    // "Live" -> "Live (copy of Live)".
    static QString duplicateName(const QString &name) { return name + " (copy of " + name + ")"; }
};

// Reads "-1", "0", other integers (non-zero is true) and the words true/false.
std::optional<bool> parseFtpBool(const QString &text);

} // namespace tessellon
