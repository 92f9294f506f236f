/*
 * Keeps a list of database connections in an XML file and generates PHP code that opens and closes
 * such a connection. load decodes and parses the file, and each password comes either from the
 * secret service or from cipher text in the file. add, replace and remove change the list and then
 * call save, which has toXml place the passwords again before the file is written. The secret
 * service accounts in use are remembered between the two directions, so that accounts no longer
 * referenced can be removed. connectionCode stands apart and works only on the connection it is
 * given.
 */
#include "panels/dbconnections.h"

#include "common/atomicfile.h"
#include "common/secretstore.h"
#include "panels/log.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace tessellon {

namespace {

// Marks a password attribute as hexadecimal cipher text. Without this mark fromXml takes the value
// for the older raw-character form, so reader and writer must agree on it.
const QString kHexForm = QStringLiteral("hex");

// Forwards to the secretstore functions. The list talks only to the interface, so its constructor
// can be given another backend instead.
class DesktopSecretBackend : public TDbSecretBackend
{
public:
    bool available() override { return secretstore::serviceAvailable(); }
    bool store(const QString &account, const QString &secret, QString *error) override
    {
        return secretstore::store(account, secret, error);
    }
    std::optional<QString> load(const QString &account, QString *error) override
    {
        return secretstore::load(account, error);
    }
    bool remove(const QString &account) override { return secretstore::remove(account); }
};

// Older files hold the cipher's bytes as raw 8-bit characters, control characters among
// them, which no XML parser accepts. They are moved to the private-use area for parsing and
// moved back in the attribute values.
constexpr char16_t kControlShift = 0xE000;

// Tab, line feed and carriage return are legal in XML and stay. Any other character below 0x20 is
// shifted by 0xE000, for example 0x03 to U+E003. This has to happen before parsing, on the whole
// text.
QString shieldControls(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            c = QChar(char16_t(kControlShift + u));
    }
    return out;
}

// The inverse, applied to each attribute value after parsing: U+E003 becomes 0x03 again. The
// cipher text must be restored before it is deciphered.
QString unshieldControls(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= kControlShift && u < kControlShift + 0x20)
            c = QChar(char16_t(u - kControlShift));
    }
    return text;
}

QString decodeFile(const QByteArray &bytes)
{
    // The declared encoding decides; older files were written in an 8-bit code page.
    static const QRegularExpression decl(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // The declaration stands at the very start, so 200 bytes are enough to look at. Latin-1 can
    // decode any byte, which lets the search run before the real encoding is known.
    const auto m = decl.match(QString::fromLatin1(bytes.left(200)));
    const QString encoding = m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("utf-8");
    if (encoding == QStringLiteral("utf-8") || encoding == QStringLiteral("utf8"))
        return QString::fromUtf8(bytes);
    // Latin-1 maps each byte to the character of the same number, so raw cipher bytes come through
    // unaltered, whichever 8-bit encoding was declared.
    return QString::fromLatin1(bytes);
}

// Escapes a value for a double-quoted PHP string, where a backslash, a double quote and a dollar
// sign have a meaning of their own: pa$s"1 becomes pa\$s\"1.
QString phpString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\' || c == u'"' || c == u'$')
            out += u'\\';
        out += c;
    }
    return out;
}

// A value of a PostgreSQL connection string: quoted only when it holds a space, a quote or
// a backslash, so plain values stay as they are.
QString pgValue(const QString &value)
{
    if (!value.contains(u' ') && !value.contains(u'\'') && !value.contains(u'\\'))
        return value;
    QString quoted = value;
    // Backslashes are doubled first; in the other order the ones added before the quotes would be
    // doubled too. The value a'b becomes 'a\'b'.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

} // namespace

std::unique_ptr<TDbSecretBackend> makeDesktopSecretBackend()
{
    return std::make_unique<DesktopSecretBackend>();
}

// A null backend selects the desktop secret service, so m_secrets can be used without a check.
TDbConnectionList::TDbConnectionList(std::unique_ptr<TDbSecretBackend> secrets)
    : m_secrets(secrets ? std::move(secrets) : makeDesktopSecretBackend())
    , m_key(secretstore::defaultCipherKey())
{
}

TDbConnectionList::~TDbConnectionList() = default;

// A missing file counts as an empty list and succeeds. A file that cannot be opened or parsed is
// set aside, so that a later save does not overwrite it.
bool TDbConnectionList::load(QString *error)
{
    m_connections.clear();
    m_keyringAccounts.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (fromXml(file.readAll(), &reason)) {
        return true;
    }
    file.close();
    qCWarning(lcPanels) << "cannot read" << m_filePath << reason;
    if (error)
        *error = reason;
    m_connections.clear();
    // An empty result means the damaged file is still in place; save then refuses to write.
    if (setAsideDamagedFile(m_filePath).isEmpty())
        m_saveBlocked = true;
    return false;
}

// Collects everything in local lists and assigns the members only at the end, so a parse error
// leaves the previous list untouched. A password that cannot be fetched is no parse error: the
// connection is kept with an empty password.
bool TDbConnectionList::fromXml(const QByteArray &bytes, QString *error)
{
    QXmlStreamReader xml(shieldControls(decodeFile(bytes)));
    QList<TDbConnection> list;
    QStringList accounts;
    QHash<QString, QString> unread;
    int depth = 0;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth > 16) {
                xml.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            // The root is at depth 1 and connections are at depth 2. Deeper elements are only
            // counted, so that the depth is right again after their end tags.
            if (depth == 1) {
                sawRoot = true;
                continue;
            }
            if (depth != 2)
                continue;
            // Every child of the root is one connection, whatever its name.
            const QXmlStreamAttributes a = xml.attributes();
            auto text = [&](const char *name) {
                return unshieldControls(a.value(QLatin1String(name)).toString());
            };
            TDbConnection c;
            c.name = text("name");
            c.server = text("server");
            c.userName = text("username");
            c.database = text("db");
            c.port = text("port");
            const QString stored = text("password");
            const QString account = text("passwordkeyring");
            // An account name takes precedence over the password attribute, which toXml leaves
            // empty in that case.
            if (!account.isEmpty()) {
                QString why;
                if (auto secret = m_secrets->load(account, &why)) {
                    c.password = *secret;
                } else {
                    qCWarning(lcPanels) << "no stored password for" << account << why;
                    // Remembered by connection name so that toXml can write the same account back
                    // instead of dropping the reference.
                    unread.insert(c.name, account);
                }
                // Listed even when the secret could not be read, because toXml compares this list
                // with the accounts still in use.
                accounts << account;
            } else if (text("passwordform") == kHexForm) {
                c.password = secretstore::decipherHex(stored, m_key);
            } else {
                c.password = secretstore::decipherLegacyChars(stored, m_key);
            }
            list << c;
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A root without children is valid and gives an empty list; input with no element at all is
    // rejected.
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("no root element");
        return false;
    }
    m_connections = list;
    m_keyringAccounts = accounts;
    m_unreadAccounts = unread;
    return true;
}

// Not a pure conversion: it also stores passwords in the secret service, removes accounts that are
// no longer used and updates m_keyringAccounts. A refused password sets error but does not stop
// the output, since that password is enciphered into the XML instead.
QByteArray TDbConnectionList::toXml(QString *error)
{
    const bool useKeyring = m_secrets->available();
    QStringList accounts;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("db"));
    for (const TDbConnection &c : std::as_const(m_connections)) {
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("name"), c.name);
        xml.writeAttribute(QStringLiteral("server"), c.server);
        xml.writeAttribute(QStringLiteral("username"), c.userName);
        QString account;
        bool inKeyring = false;
        const QString unread = m_unreadAccounts.value(c.name);
        // Applies only while the password is still empty. Once the user has entered a new one, the
        // entry takes the normal path below and is stored. An account already claimed by an
        // earlier entry is not used twice.
        if (c.password.isEmpty() && !unread.isEmpty() && !accounts.contains(unread)) {
            // The secret service did not answer at load: its entry stays as it is.
            account = unread;
            inKeyring = true;
        } else if (useKeyring && !c.password.isEmpty()) {
            // One account per entry, also when two entries share a name.
            account = QStringLiteral("db/") + c.name;
            // With two connections named main, the first gets db/main; the second finds that taken
            // and gets db/main#2.
            for (int n = 2; accounts.contains(account); ++n)
                account = QStringLiteral("db/%1#%2").arg(c.name).arg(n);
            QString why;
            inKeyring = m_secrets->store(account, c.password, &why);
            if (!inKeyring) {
                qCWarning(lcPanels) << "secret service refused" << account << why;
                if (error)
                    *error = why;
            }
        }
        // Exactly one place holds a non-empty password: the secret service, with this attribute
        // left empty, or this attribute as hexadecimal cipher text.
        xml.writeAttribute(QStringLiteral("password"),
                           inKeyring ? QString() : secretstore::encipherHex(c.password, m_key));
        xml.writeAttribute(QStringLiteral("db"), c.database);
        xml.writeAttribute(QStringLiteral("port"), c.port);
        if (inKeyring) {
            xml.writeAttribute(QStringLiteral("passwordkeyring"), account);
            accounts << account;
        } else if (!c.password.isEmpty()) {
            xml.writeAttribute(QStringLiteral("passwordform"), kHexForm);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Passwords of entries that are gone (removed or renamed) leave the secret service.
    for (const QString &old : std::as_const(m_keyringAccounts)) {
        if (!accounts.contains(old))
            m_secrets->remove(old);
    }
    m_keyringAccounts = accounts;
    return out;
}

// Without a file path the list lives in memory only, and saving succeeds without writing.
bool TDbConnectionList::save(QString *error)
{
    if (m_filePath.isEmpty())
        return true;
    if (m_saveBlocked) {
        if (error)
            *error = QStringLiteral("the damaged connections file could not be set aside");
        return false;
    }
    // Kept apart from error: a password refused by the secret service is still saved in enciphered
    // form, so it does not make the save fail.
    QString secretError;
    const QByteArray xml = toXml(&secretError);
    if (!writeFileAtomically(m_filePath, xml, error))
        return false;
    // The file may hold enciphered passwords: readable by the user only.
    secretstore::restrictToOwner(m_filePath);
    return true;
}

bool TDbConnectionList::add(const TDbConnection &connection, QString *error)
{
    m_connections << connection;
    return save(error);
}

bool TDbConnectionList::replace(int index, const TDbConnection &connection, QString *error)
{
    if (index < 0 || index >= m_connections.size())
        return false;
    // An unchanged connection needs no write and no call to the secret service.
    if (m_connections[index] == connection)
        return true;
    m_connections[index] = connection;
    return save(error);
}

bool TDbConnectionList::remove(QList<int> indexes, QString *error)
{
    // Removing from the highest index down keeps the remaining indexes valid. For 1, 3, 3 the sort
    // gives 3, 3, 1, which also puts duplicates side by side as std::unique requires, and 3 and
    // then 1 are removed.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool removed = false;
    for (int i : indexes) {
        if (i >= 0 && i < m_connections.size()) {
            m_connections.removeAt(i);
            removed = true;
        }
    }
    // If every index was out of range, nothing changed and the file is left alone.
    return removed ? save(error) : true;
}

QStringList dbxModules()
{
    return {QStringLiteral("DBX_MYSQL"), QStringLiteral("DBX_ODBC"), QStringLiteral("DBX_PGSQL"),
            QStringLiteral("DBX_MSSQL"), QStringLiteral("DBX_FBSQL"),
            QStringLiteral("DBX_SYBASECT"), QStringLiteral("DBX_OCI8"),
            QStringLiteral("DBX_SQLITE")};
}

// Builds two pieces of PHP with CRLF line ends: before opens the connection and ends with the
// comment that introduces the query, after starts with the closing comment. The kind is compared
// exactly, including case.
TConnectionCode connectionCode(const QString &kind, const TDbConnection &c)
{
    const QString nl = QStringLiteral("\r\n");
    const QString head = QStringLiteral("/* Connecting, selecting database */") + nl;
    const QString query = nl + QStringLiteral("/* Performing SQL query */") + nl;
    const QString closing = nl + nl + QStringLiteral("/* Closing connection */") + nl;
    const QString server = phpString(c.server);
    const QString user = phpString(c.userName);
    const QString password = phpString(c.password);
    const QString database = phpString(c.database);
    TConnectionCode code;
    if (kind == QStringLiteral("MySQL")) {
        // The arg call with several values fills all places in one pass, so a %1 inside a password
        // is not taken for a place marker.
        code.before = head + QStringLiteral("$db_link = mysql_connect(\"%1\", \"%2\", \"%3\");")
                                 .arg(server, user, password)
                      + nl + QStringLiteral("if (!$db_link) {") + nl
                      + QStringLiteral("   die(\"Could not connect: \" . mysql_error());") + nl
                      + QStringLiteral("}") + nl
                      + QStringLiteral("mysql_select_db(\"%1\") or die(\"Could not select "
                                       "database\");")
                            .arg(database)
                      + nl + query;
        code.after = closing + QStringLiteral("mysql_close($db_link);");
    } else if (kind == QStringLiteral("PostgreSQL")) {
        const QString conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                     .arg(pgValue(c.server), pgValue(c.port),
                                          pgValue(c.database), pgValue(c.userName),
                                          pgValue(c.password));
        // Two layers of quoting, in this order: pgValue for the connection string, then phpString
        // for the PHP literal around it. The password a'b becomes 'a\'b' and then 'a\\'b', which
        // PHP reads back as 'a\'b'.
        code.before = head + QStringLiteral("$db_link = pg_connect(\"") + phpString(conninfo)
                      + QStringLiteral("\")") + nl
                      + QStringLiteral("   or die(\"Could not connect\");") + nl + query;
        code.after = closing + QStringLiteral("pg_close($db_link);");
    } else {
        // Any other kind is written unquoted as the first argument, so it has to be a PHP constant
        // such as DBX_ODBC. The port is not used here.
        code.before = head
                      + QStringLiteral("$db_link = dbx_connect(%1, \"%2\", \"%3\", \"%4\", "
                                       "\"%5\", DBX_PERSISTENT)")
                            .arg(kind, server, database, user, password)
                      + nl + QStringLiteral("   or die(\"Could not connect\");") + nl + query;
        code.after = closing + QStringLiteral("dbx_close($db_link);");
    }
    return code;
}

} // namespace tessellon
