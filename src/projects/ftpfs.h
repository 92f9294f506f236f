#pragma once

// Files and folders on FTP servers in the file-tree model. Items on the same server login
// share one connection (one FTP client, one control connection), logged in on demand; every
// operation is an action that runs on the executor thread, one at a time per connection.
// While an operation runs, the client's command and reply lines become the action's message
// and transfer byte counts its progress; a stop request aborts the transfer.

#include "common/location.h"
#include "projects/ftpclient.h"
#include "projects/fstree.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessellon {

class TFSFtpConnection;
class TFSFtpFileItem;
class TFSFtpDirectoryItem;
using TFSFtpConnectionPtr = std::shared_ptr<TFSFtpConnection>;
using TFSFtpFileItemPtr = std::shared_ptr<TFSFtpFileItem>;
using TFSFtpDirectoryItemPtr = std::shared_ptr<TFSFtpDirectoryItem>;

class TFSFtpConnection
{
public:
    ~TFSFtpConnection();
    // The live connection whose host matches without case and whose port, user name and
    // password match exactly; otherwise a new one. The passive flag is not part of it.
    static TFSFtpConnectionPtr get(const TFtpSettings &settings);
    // The settings of all live connections.
    static QList<TFtpSettings> liveSettings();

    TFtpSettings settings() const;
    bool sameServer(const TFSFtpConnection *other) const { return other == this; }

    // Runs `step` with the client, reporting to `action`; throws TFSError when it fails.
    // A TLS certificate that does not verify is put to the certificate question (on the UI
    // thread, with the connection not held); accepted, its key is pinned for this
    // connection and the step runs again.
    void run(TFSAction &action, const std::function<bool(TFtpClient &)> &step);

    // Whether to accept a server certificate that did not verify, asked on the UI thread with
    // the connection's settings. The UI installs it (and may remember the key for the
    // account); without one, such certificates are refused.
    using CertificateQuestion =
        std::function<bool(const TFtpSettings &settings, const TFtpCertificate &certificate)>;
    static void setCertificateQuestion(CertificateQuestion question);

private:
    explicit TFSFtpConnection(const TFtpSettings &settings);
    bool acceptCertificate(const TFtpCertificate &certificate);

    mutable std::mutex m_settingsLock;
    TFtpSettings m_settings;
    QStringList m_refusedKeys; // certificates the user refused while this connection lives
    std::mutex m_lock;         // held while a step uses the client
    std::unique_ptr<TFtpClient> m_client;
};

// The FTP companion of an item: connection, permissions, owner and group from the listing.
struct TFSFtpDetails
{
    bool permissionsKnown = false;
    QString permissions; // ten characters
    QString owner;
    QString group;
};

class TFSFtpFileSystem
{
public:
    // Get or make the live item for (connection of `settings`, path). Folder paths lose a
    // trailing "/"; the root folder is "/".
    static TFSFtpFileItemPtr fileItem(const TFtpSettings &settings, const QString &path);
    static TFSFtpDirectoryItemPtr directoryItem(const TFtpSettings &settings,
                                                const QString &path);
    static TFSFtpFileItemPtr fileItem(const TFSFtpConnectionPtr &c, const QString &path);
    static TFSFtpDirectoryItemPtr directoryItem(const TFSFtpConnectionPtr &c,
                                                const QString &path);

    // An "ftp://" address as a file item. A password in the address is used; without one,
    // the installed lookup fills password and passive flag (from the accounts file).
    using SettingsLookup = std::function<void(TFtpSettings &settings)>;
    static void setSettingsLookup(SettingsLookup lookup);
    static TFSFtpFileItemPtr fileItemForLocation(const QString &location);
    static TFtpSettings settingsForLocation(const TLocation &location, const QString &password);

    static TFSFileItemInstances &fileRegistry();
    static TFSFileItemInstances &folderRegistry();

    // "Set permission %.3d to \"%s\"": SITE CHMOD through the item's connection.
    static TFSActionPtr SetPermissions(const TFSFileBasePtr &item, int mode,
                                       const TFSActionHandler &handler = {},
                                       TFSRunMode mode_ = TFSRunMode::Default);
};

class TFSFtpFileItem : public TFSFileItem
{
public:
    ~TFSFtpFileItem() override;
    TFSFtpConnectionPtr connection() const { return m_connection; }
    TFSFtpDetails details() const;
    void setDetails(const TFSFtpDetails &details);

    QString GetDisplayPath() const override;
    QString parentPath() const override;
    TFSDirectoryItemPtr parentFolder() const override;
    QString attributeText() const override;
    bool Contains(const TFSBaseItemPtr &) const override { return false; }

    bool doRename(const QString &newName) override;
    void setName(const QString &newName) override;
    bool doLoad(TFSActionLoadStream &action, QByteArray &content) override;
    bool doSave(TFSActionSaveStream &action, const QByteArray &content) override;

protected:
    QString nameOfPath(const QString &path) const override;

private:
    friend class TFSFtpFileSystem;
    TFSFtpFileItem(const TFSFtpConnectionPtr &connection, const QString &path);
    TFSFtpConnectionPtr m_connection;
    mutable std::mutex m_detailsLock;
    TFSFtpDetails m_details;
};

class TFSFtpDirectoryItem : public TFSDirectoryItem
{
public:
    ~TFSFtpDirectoryItem() override;
    TFSFtpConnectionPtr connection() const { return m_connection; }
    TFSFtpDetails details() const;
    void setDetails(const TFSFtpDetails &details);

    QString GetCaption() const override;
    QString GetDisplayPath() const override;
    QString parentPath() const override;
    TFSDirectoryItemPtr parentFolder() const override;
    QString attributeText() const override;
    bool Contains(const TFSBaseItemPtr &item) const override;

    bool hasChildrenUnloaded() override { return true; }
    bool doRename(const QString &newName) override;
    void setName(const QString &newName) override;
    bool doReload(QList<TFSListingRecord> &records) override;
    TFSBaseItemPtr makeChildFromRecord(const TFSListingRecord &record) override;
    int dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item) override;
    bool isOnOtherRoot(const TFSBaseItemPtr &item) const override;
    TFSFileItemPtr doCreateFile(const QString &name) override;
    TFSDirectoryItemPtr doCreateFolder(const QString &name) override;
    bool deleteEntry(const TFSFileBasePtr &child) override;

protected:
    QString nameOfPath(const QString &path) const override;

private:
    friend class TFSFtpFileSystem;
    TFSFtpDirectoryItem(const TFSFtpConnectionPtr &connection, const QString &path);
    QString childPath(const QString &name) const;
    TFSFtpConnectionPtr m_connection;
    mutable std::mutex m_detailsLock;
    TFSFtpDetails m_details;
};

// The FTP connection of an FTP item, or none.
TFSFtpConnectionPtr ftpConnectionOf(const TFSBaseItemPtr &item);
// The listing details of an FTP item (permissions, owner, group), or none for other items.
std::optional<TFSFtpDetails> ftpDetailsOf(const TFSBaseItemPtr &item);
// What an FTP item shows where its parent is not on its server (a project's virtual folder,
// the FTP panel's top rows): "user@host:port/path". Empty for other items.
QString ftpLinkCaption(const TFSBaseItemPtr &item);

} // namespace tessellon
