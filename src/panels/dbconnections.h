#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessellon {

// One entry of the database connection list; the password is plain text while the program
// runs and is kept in the desktop's secret service (or enciphered) in the file.
struct TDbConnection
{
    QString name;
    QString server;
    QString userName;
    QString password;
    QString database;
    QString port;
    bool operator==(const TDbConnection &) const = default;
};

// Where stored passwords go. The default one uses the desktop's secret service; tests put in
// their own.
class TDbSecretBackend
{
public:
    virtual ~TDbSecretBackend() = default;
    virtual bool available() = 0;
    virtual bool store(const QString &account, const QString &secret, QString *error) = 0;
    virtual std::optional<QString> load(const QString &account, QString *error) = 0;
    virtual bool remove(const QString &account) = 0;
};
std::unique_ptr<TDbSecretBackend> makeDesktopSecretBackend();

// The connections file "database.xml": root `db`, one `item` per connection with the
// attributes name, server, username, password, db and port. A password kept in the secret
// service leaves `password` empty and names its account in `passwordkeyring`; a password
// kept in the file is enciphered and written in hexadecimal with `passwordform="hex"`; an
// item with neither attribute holds the older 8-bit cipher form, which is still read.
class TDbConnectionList
{
public:
    explicit TDbConnectionList(std::unique_ptr<TDbSecretBackend> secrets = {});
    ~TDbConnectionList();

    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    // The cipher key of the file form (the setting "PasswordCipherKey").
    void setCipherKey(const QByteArray &key) { m_key = key; }

    const QList<TDbConnection> &connections() const { return m_connections; }
    void setConnections(const QList<TDbConnection> &list) { m_connections = list; }

    // Reads the file; a missing file gives an empty list. A file that cannot be parsed is set
    // aside (and saving is refused when that fails) so it is never overwritten.
    bool load(QString *error = nullptr);
    // Writes the file atomically with mode 0600 and the passwords to the secret service.
    bool save(QString *error = nullptr);
    QByteArray toXml(QString *error = nullptr);
    bool fromXml(const QByteArray &xml, QString *error = nullptr);

    // Each change writes the file.
    bool add(const TDbConnection &connection, QString *error = nullptr);
    bool replace(int index, const TDbConnection &connection, QString *error = nullptr);
    bool remove(QList<int> indexes, QString *error = nullptr);

private:
    std::unique_ptr<TDbSecretBackend> m_secrets;
    QList<TDbConnection> m_connections;
    QString m_filePath;
    QByteArray m_key;
    QStringList m_keyringAccounts; // accounts written by the last load or save
    // Entries whose secret could not be read (service locked or gone): by name, the account
    // that still holds it, so that saving does not drop the password.
    QHash<QString, QString> m_unreadAccounts;
    bool m_saveBlocked = false;
};

// The code the "Create database connection code" entries insert: `before` goes in front of
// the selection (or the caret), `after` behind it. `kind` is "MySQL", "PostgreSQL" or a DBX
// module constant ("DBX_MYSQL", ...). Values are written into PHP double-quoted strings with
// '\', '"' and '$' escaped, so a password holding them still connects.
struct TConnectionCode
{
    QString before;
    QString after;
};
QStringList dbxModules();
TConnectionCode connectionCode(const QString &kind, const TDbConnection &connection);

} // namespace tessellon
