#include "ftp/ftpaccounts.h"

#include "common/atomicfile.h"
#include "common/paths.h"
#include "common/secretstore.h"
#include "ftp/log.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tessellon {

namespace {

// Accounts files are flat; anything nested deeper than this is not one of ours.
constexpr int MaxDepth = 8;

// Gives the form that parseFtpBool() reads back through its integer branch, so a saved flag
// survives a round trip.
QString boolText(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

// Tries the integer first, then the two words in either case. " -1 " is trimmed and gives true,
// "0" gives false, "TRUE" gives true, while "" or "yes" gives no value and leaves the default to
// the caller.
std::optional<bool> parseFtpBool(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int number = t.toInt(&ok);
    if (ok)
        return number != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

TFtpSettings TFtpAccount::settings() const
{
    TFtpSettings s;
    s.host = host;
    bool ok = false;
    const int p = port.toInt(&ok);
    s.protocol = protocol;
    s.port = ok && p > 0 && p < 65536 ? p : 0;
    s.privateKeyFile = keyFile;
    s.user = user;
    s.password = password;
    s.passive = parseFtpBool(passive).value_or(true);
    s.security = tls ? TFtpSecurity::ExplicitTls : TFtpSecurity::None;
    s.pinnedKey = pinnedKey;
    return s;
}

QString TFtpAccount::secretAccount() const
{
    return QStringLiteral("%1/%2@%3:%4")
        .arg(protocol == TFtpProtocol::Sftp ? QLatin1String("sftp") : QLatin1String("ftp"),
             user, host.toLower(), port.trimmed());
}

QString TFtpAccountsFile::defaultPath()
{
    const QString folder = userDataFolder();
    // With no user data folder the result is empty rather than a bare file name, which would
    // resolve against the working directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName());
}

bool TFtpAccountsFile::load(const QString &path, QList<TFtpAccount> *accounts, QString *error,
                            const QByteArray &cipherKey)
{
    accounts->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool sawRoot = false;
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), text);
        accounts->clear();
        return false;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > MaxDepth)
            return fail(QStringLiteral("elements nested too deeply"));
        if (depth == 1) {
            if (xml.name() != QLatin1String("ftp"))
                return fail(QStringLiteral("the root element is not \"ftp\""));
            sawRoot = true;
            continue;
        }
        if (depth != 2 || xml.name() != QLatin1String("item"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        TFtpAccount account;
        account.name = a.value(QLatin1String("name")).toString();
        account.user = a.value(QLatin1String("username")).toString();
        account.host = a.value(QLatin1String("host")).toString();
        if (!a.hasAttribute(QLatin1String("port")) || !a.hasAttribute(QLatin1String("passive")))
            return fail(QStringLiteral("the account \"%1\" has no port or passive setting")
                            .arg(account.name));
        bool ok = false;
        const int port = a.value(QLatin1String("port")).toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a valid integer value")
                            .arg(a.value(QLatin1String("port"))));
        account.port = QString::number(port);
        const std::optional<bool> passive =
            parseFtpBool(a.value(QLatin1String("passive")).toString());
        if (!passive)
            return fail(QStringLiteral("\"%1\" is not a valid boolean value")
                            .arg(a.value(QLatin1String("passive"))));
        account.passive = boolText(*passive);
        account.remoteDir = a.value(QLatin1String("remoteDir")).toString();
        account.tls = parseFtpBool(a.value(QLatin1String("tls")).toString()).value_or(false);
        if (a.value(QLatin1String("protocol")) == QLatin1String("sftp"))
            account.protocol = TFtpProtocol::Sftp;
        account.keyFile = a.value(QLatin1String("keyFile")).toString();
        account.pinnedKey = a.value(QLatin1String("certKey")).toString();
        if (a.hasAttribute(QLatin1String("password2"))
            && !a.value(QLatin1String("password2")).isEmpty()) {
            account.password =
                secretstore::decipherHex(a.value(QLatin1String("password2")).toString(),
                                         cipherKey);
        } else if (a.hasAttribute(QLatin1String("password"))) {
            account.password = secretstore::decipherLegacyChars(
                a.value(QLatin1String("password")).toString(), cipherKey);
        } else if (secretstore::serviceAvailable()) {
            account.password = secretstore::load(account.secretAccount()).value_or(QString());
        }
        accounts->append(account);
    }
    if (xml.hasError())
        return fail(xml.errorString());
    if (!sawRoot)
        return fail(QStringLiteral("no \"ftp\" element"));
    return true;
}

bool TFtpAccountsFile::save(const QString &path, const QList<TFtpAccount> &accounts,
                            QString *error, const QByteArray &cipherKey, bool useSecretService)
{
    const bool secretService = useSecretService && secretstore::serviceAvailable();
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("ftp"));
    for (const TFtpAccount &account : accounts) {
        bool ok = false;
        const int port = account.port.trimmed().toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a valid integer value").arg(account.port);
            return false;
        }
        QString password2;
        if (account.password.isEmpty() && secretService) {
            secretstore::remove(account.secretAccount()); // a cleared password stays cleared
        } else if (!account.password.isEmpty()) {
            QString storeError;
            if (secretService
                && secretstore::store(account.secretAccount(), account.password, &storeError)) {
                password2.clear();
            } else {
                if (secretService)
                    qCWarning(lcFtp) << "secret service refused the password:" << storeError;
                password2 = secretstore::encipherHex(account.password, cipherKey);
            }
        }
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("name"), account.name);
        xml.writeAttribute(QStringLiteral("username"), account.user);
        xml.writeAttribute(QStringLiteral("host"), account.host);
        xml.writeAttribute(QStringLiteral("password2"), password2);
        xml.writeAttribute(QStringLiteral("port"), QString::number(port));
        xml.writeAttribute(QStringLiteral("passive"),
                           boolText(parseFtpBool(account.passive).value_or(true)));
        xml.writeAttribute(QStringLiteral("remoteDir"), account.remoteDir);
        if (account.tls)
            xml.writeAttribute(QStringLiteral("tls"), boolText(true));
        if (account.protocol == TFtpProtocol::Sftp)
            xml.writeAttribute(QStringLiteral("protocol"), QStringLiteral("sftp"));
        if (!account.keyFile.isEmpty())
            xml.writeAttribute(QStringLiteral("keyFile"), account.keyFile);
        if (!account.pinnedKey.isEmpty())
            xml.writeAttribute(QStringLiteral("certKey"), account.pinnedKey);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!writeFileAtomically(path, data, error))
        return false;
    secretstore::restrictToOwner(path);
    return true;
}

bool TFtpAccountsFile::rememberCertificate(const QString &path, const TFtpSettings &settings,
                                           const QString &keyPin, const QByteArray &cipherKey,
                                           QString *error)
{
    QList<TFtpAccount> accounts;
    if (!load(path, &accounts, error, cipherKey))
        return false;
    bool changed = false;
    for (TFtpAccount &account : accounts) {
        const TFtpSettings s = account.settings();
        const bool sameLogin = s.protocol == settings.protocol && s.user == settings.user
                               && s.effectivePort() == settings.effectivePort()
                               && s.host.compare(settings.host, Qt::CaseInsensitive) == 0;
        const bool checksKeys = account.tls || account.protocol == TFtpProtocol::Sftp;
        if (checksKeys && sameLogin && account.pinnedKey != keyPin) {
            account.pinnedKey = keyPin;
            changed = true;
        }
    }
    return !changed || save(path, accounts, error, cipherKey);
}

std::optional<TFtpAccount> TFtpAccountsFile::findForAddress(const QList<TFtpAccount> &accounts,
                                                            const QString &user,
                                                            const QString &host, int port,
                                                            TFtpProtocol protocol)
{
    for (const TFtpAccount &account : accounts) {
        bool ok = false;
        const int p = account.port.toInt(&ok);
        if (account.protocol == protocol && account.user == user
            && account.host.compare(host, Qt::CaseInsensitive) == 0 && ok && p == port)
            return account;
    }
    return std::nullopt;
}

} // namespace tessellon
