// tessellon-cli ftp ls|get|put|mkdir|rm|rmdir|mv|chmod URL [ARG] [--active] [--tls]
//                    [--pin sha256//KEY] [--key FILE] [--timeout MS] [--verbose]
// The FTP client run headless. URL is "ftp://[user[:password]@]host[:port]/path", or the same
// with "sftp://" for a file on an SSH server; without a password in it the environment
// variable TESSELLON_FTP_PASSWORD is used (with --key FILE, an SFTP key login, it unlocks the
// key).
//   ls URL            one line per entry: type and permissions, size, UTC time, name
//   get URL [FILE]    downloads into FILE (default: the remote name in the current folder)
//   put URL FILE...   uploads FILE; a URL ending in "/" takes each FILE's name
//   mkdir|rm|rmdir URL, mv URL NEWPATH, chmod MODE URL (MODE in octal)
// --tls asks for AUTH TLS; a certificate that does not verify is refused and described, with
// the --pin value that accepts it. For SFTP the host key is checked against known_hosts or the
// --pin given, and an unknown one is described the same way.
#include "cli/clicommand.h"
#include "common/atomicfile.h"
#include "common/location.h"
#include "projects/ftpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace tessellon;

namespace {

int runFtp(const QStringList &args, QTextStream &out, QTextStream &err)
{
    TFtpSettings settings;
    bool verbose = false;
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--active")) {
            settings.passive = false;
        } else if (a == QLatin1String("--tls")) {
            settings.security = TFtpSecurity::ExplicitTls;
        } else if (a == QLatin1String("--pin") && hasValue) {
            settings.pinnedKey = args.at(++i);
        } else if (a == QLatin1String("--key") && hasValue) {
            settings.privateKeyFile = args.at(++i);
        } else if (a == QLatin1String("--timeout") && hasValue) {
            settings.stallTimeoutMs = qMax(1, args.at(++i).toInt());
            settings.connectTimeoutMs = settings.stallTimeoutMs;
        } else if (a == QLatin1String("--verbose")) {
            verbose = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "ftp: unexpected argument '" << a << "'\n";
            return 2;
        } else {
            plain << a;
        }
    }
    if (plain.size() < 2) {
        err << "ftp: usage: ftp ls|get|put|mkdir|rm|rmdir|mv|chmod URL [ARG]\n";
        return 2;
    }
    const QString verb = plain.at(0);
    int urlIndex = 1;
    int mode = 0;
    if (verb == QLatin1String("chmod")) {
        bool ok = false;
        mode = plain.at(1).toInt(&ok, 8);
        if (!ok || plain.size() < 3 || mode < 0 || mode > 07777) {
            err << "ftp: chmod needs an octal MODE and a URL\n";
            return 2;
        }
        urlIndex = 2;
    }
    QString password;
    const TLocation location = TLocation::parse(plain.at(urlIndex), &password);
    if (!location.isRemote()) {
        err << "ftp: '" << storableLocation(plain.at(urlIndex))
            << "' is not an FTP or SFTP address\n";
        return 2;
    }
    if (password.isEmpty())
        password = qEnvironmentVariable("TESSELLON_FTP_PASSWORD");
    if (location.isSftp())
        settings.protocol = TFtpProtocol::Sftp;
    settings.host = location.host();
    settings.port = location.port();
    settings.user = location.user();
    settings.password = password;
    const QString path = location.remotePath();
    const QString arg = plain.size() > urlIndex + 1 ? plain.at(urlIndex + 1) : QString();

    TFtpClient client(settings);
    if (verbose)
        client.setObserver({[&err](const QString &line) { err << line << '\n'; err.flush(); },
                            {}});
    bool ok = false;
    if (verb == QLatin1String("ls")) {
        TFtpListing listing;
        ok = client.list(path, &listing);
        if (ok) {
            for (const TFtpEntry &e : listing.entries) {
                QString type = e.permissions;
                if (type.isEmpty())
                    type = e.isFolder ? QStringLiteral("d") : QStringLiteral("-");
                out << type << '\t' << e.size << '\t'
                    << (e.modified.isValid() ? e.modified.toString(Qt::ISODate) : QString())
                    << '\t' << e.name << '\n';
            }
            if (listing.rejected)
                err << "ftp: " << listing.rejected << " entries with unsafe names skipped\n";
        }
    } else if (verb == QLatin1String("get")) {
        QByteArray content;
        ok = client.retrieve(path, &content);
        if (ok) {
            const QString target = arg.isEmpty() ? TFtpClient::nameOf(path) : arg;
            QString error;
            if (!writeFileAtomically(target, content, &error)) {
                err << "ftp: " << target << ": " << error << '\n';
                return 1;
            }
        }
    } else if (verb == QLatin1String("put")) {
        // Several files go into the folder a URL ending in "/" names, over one connection.
        const QStringList files = plain.mid(urlIndex + 1);
        if (files.isEmpty() || (files.size() > 1 && !path.endsWith(QLatin1Char('/')))) {
            err << "ftp: put needs a local FILE (several only into a folder URL ending in /)\n";
            return 2;
        }
        ok = true;
        for (const QString &local : files) {
            QFile in(local);
            if (!in.open(QIODevice::ReadOnly)) {
                err << "ftp: " << local << ": " << in.errorString() << '\n';
                return 1;
            }
            const QString target = path.endsWith(QLatin1Char('/'))
                ? TFtpClient::joinPath(path, QFileInfo(local).fileName())
                : path;
            if (!client.store(target, in.readAll())) {
                ok = false;
                break;
            }
        }
    } else if (verb == QLatin1String("mkdir")) {
        ok = client.makeFolder(path);
    } else if (verb == QLatin1String("rm")) {
        ok = client.removeFile(path);
    } else if (verb == QLatin1String("rmdir")) {
        ok = client.removeFolder(path);
    } else if (verb == QLatin1String("mv")) {
        if (arg.isEmpty()) {
            err << "ftp: mv needs a NEWPATH\n";
            return 2;
        }
        ok = client.rename(path, arg.startsWith(QLatin1Char('/'))
                                     ? arg
                                     : TFtpClient::joinPath(TFtpClient::parentOf(path), arg));
    } else if (verb == QLatin1String("chmod")) {
        ok = client.chmod(path, mode);
    } else {
        err << "ftp: unknown action '" << verb << "'\n";
        return 2;
    }
    if (!ok) {
        err << "ftp: " << client.lastError() << '\n';
        // An unknown certificate: what it is, and how to accept it.
        if (const TFtpCertificate c = client.untrustedCertificate(); c.hostKey)
            err << "ftp: " << c.subject << ' ' << c.fingerprint
                << "\nftp: to accept it, run again with --pin " << c.keyPin << '\n';
        else if (c.isValid())
            err << "ftp: subject " << c.subject << "\nftp: issuer " << c.issuer
                << "\nftp: SHA-256 of its public key " << c.fingerprint
                << "\nftp: to accept it, run again with --pin " << c.keyPin << '\n';
        return client.lastTimedOut() ? 3 : 1;
    }
    return 0;
}

cli::Registrar registrar({"ftp",
                     "ftp ls|get|put|mkdir|rm|rmdir|mv|chmod URL [FILE...|NEWPATH] [--tls] "
                     "[--pin sha256//KEY] [--key FILE] [--active] [--timeout MS]",
                     runFtp});

} // namespace
