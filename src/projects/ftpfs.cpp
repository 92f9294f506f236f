/*
 * Presents the folders and files of an FTP or SFTP server as items of the file tree, with each
 * remote operation passing through a shared connection object. A location or settings object is
 * resolved to a live connection, and two registries keyed by path hand out the live item for a
 * path on that connection before making a new one. Item hooks wrap a client call in a step, and
 * the connection runs steps one at a time, reports to the running action and turns failure into a
 * thrown TFSError. Code after such a call therefore runs on success only. Renaming takes two
 * stages: doRename changes the server, then setName moves the live items to their new paths.
 */
#include "projects/ftpfs.h"

#include "projects/fsexecutor.h"
#include "projects/log.h"

#include <QCoreApplication>

namespace tessellon {

namespace {

// Looks texts up under the fixed context "TFSFtp", so translations must be filed under that name;
// without a match Qt returns the source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("TFSFtp", text);
}

const QString kFtpError = QStringLiteral("EFtpError");

// Guards the list in connections(); hold it for each access, because connections are looked up,
// added and dropped from different threads.
std::mutex &connectionsLock()
{
    static std::mutex lock;
    return lock;
}

// Holds weak pointers, so the list does not keep a login open: a connection lives as long as the
// items or callers that share it.
QList<std::weak_ptr<TFSFtpConnection>> &connections()
{
    static QList<std::weak_ptr<TFSFtpConnection>> list;
    return list;
}

// Guards certificateQuestion(), and is held just long enough to copy or replace the function, not
// while the question is being asked.
std::mutex &questionLock()
{
    static std::mutex lock;
    return lock;
}

TFSFtpConnection::CertificateQuestion &certificateQuestion()
{
    static TFSFtpConnection::CertificateQuestion question;
    return question;
}

std::mutex &lookupLock()
{
    static std::mutex lock;
    return lock;
}

TFSFtpFileSystem::SettingsLookup &lookup()
{
    static TFSFtpFileSystem::SettingsLookup fn;
    return fn;
}

QString cleanFolderPath(const QString &path)
{
    return TFtpClient::normalizePath(path);
}

// Registry filter: the item lives on `connection`.
TFSFileItemInstances::Filter onConnection(const TFSFtpConnection *connection)
{
    // The registries are shared by all connections and keyed by path alone, so the same path can
    // exist on two servers; this filter tells them apart. The raw pointer is only compared, and it
    // does not keep the connection alive.
    return [connection](const TFSFileBasePtr &item) {
        const TFSFtpConnectionPtr c = ftpConnectionOf(item);
        return c && c.get() == connection;
    };
}

QString displayPath(const TFSFtpConnectionPtr &c, const QString &path)
{
    // One copy of the settings supplies host, port and user, so they belong together. The password
    // is not passed on, which keeps it out of displayed paths.
    const TFtpSettings s = c->settings();
    return (s.isSftp() ? TLocation::sftp(s.host, s.effectivePort(), s.user, path)
                       : TLocation::ftp(s.host, s.effectivePort(), s.user, path))
        .toString();
}

// Gives the permission text for display, or an empty string unless it is the full ten characters
// (one type character and nine rights). For a folder, "-rwxr-xr-x" becomes "drwxr-xr-x"; with
// owner "web" and group "www" the result is "drwxr-xr-x (web www)". The owner and group are shown
// only when both are known.
QString attributeTextOf(const TFSFtpDetails &d, bool folder)
{
    if (!d.permissionsKnown || d.permissions.size() != 10)
        return QString();
    QString text = d.permissions;
    if (text.at(0) == QLatin1Char('-') && folder)
        text[0] = QLatin1Char('d');
    if (!d.owner.isEmpty() && !d.group.isEmpty())
        text = QStringLiteral("%1 (%2 %3)").arg(text, d.owner, d.group);
    return text;
}

// Changes the mode on the server first and then updates the item's stored details to match, so the
// tree shows the new rights without another listing.
class TFSActionFtpPermission : public TFSAction
{
public:
    TFSActionFtpPermission(const TFSFileBasePtr &item, int mode)
        : TFSAction(item), m_file(item), m_mode(mode)
    {
    }
    QString GetDescription() const override
    {
        // The mode is shown in octal, padded to three digits: 0644 reads "644", 04 reads "004" and
        // 04755 keeps its four digits.
        return tr("Set permission %1 to \"%2\"")
            .arg(QString::number(m_mode, 8).rightJustified(3, QLatin1Char('0')),
                 m_file->GetName());
    }

protected:
    TFSStep execute() override
    {
        const TFSFtpConnectionPtr c = ftpConnectionOf(m_file);
        if (!c)
            return TFSStep::Failure;
        const QString path = m_file->GetPath();
        // Throws when the server refuses, so the details below stay as they were after a failure.
        c->run(*this, [&](TFtpClient &client) { return client.chmod(path, m_mode); });
        const QString text =
            ftplisting::permissionText(m_file->isDirectory() ? 'd' : '-', m_mode);
        // The update is handed to the main thread; the lambda captures locals by reference, so it
        // has to finish before execute() returns.
        onMainThread([&]() {
            auto apply = [&](auto item) {
                // setDetails replaces the whole record, so the current one is read first and the
                // owner and group survive the change.
                TFSFtpDetails d = item->details();
                d.permissionsKnown = true;
                d.permissions = text;
                item->setDetails(d);
            };
            // File and folder items each have their own details and setDetails, hence the cast to
            // the concrete type before the shared lambda is applied.
            if (auto f = std::dynamic_pointer_cast<TFSFtpFileItem>(m_file))
                apply(f);
            else if (auto d = std::dynamic_pointer_cast<TFSFtpDirectoryItem>(m_file))
                apply(d);
        });
        return TFSStep::Success;
    }

private:
    TFSFileBasePtr m_file;
    int m_mode;
};

// Hooks that are not handed their action (reload, create, delete, rename) report to the
// action running them, so the queue shows their commands and replies; outside an action they
// report to a stand-in that nothing listens to. Failures arrive as TFSError either way.
struct TFSFtpQuietAction : TFSAction
{
    TFSFtpQuietAction() : TFSAction(nullptr) {}
    QString GetDescription() const override { return QString(); }
    TFSStep execute() override { return TFSStep::Success; }
};

void runForCurrentAction(const TFSFtpConnectionPtr &c,
                         const std::function<bool(TFtpClient &)> &step)
{
    if (TFSAction *running = TFSAction::current()) {
        c->run(*running, step);
        return;
    }
    TFSFtpQuietAction carrier;
    c->run(carrier, step);
}

} // namespace

// Returns null for anything that is not an FTP item, including a null pointer. Callers use that
// result both as a type test and to compare servers.
TFSFtpConnectionPtr ftpConnectionOf(const TFSBaseItemPtr &item)
{
    if (auto f = std::dynamic_pointer_cast<TFSFtpFileItem>(item))
        return f->connection();
    if (auto d = std::dynamic_pointer_cast<TFSFtpDirectoryItem>(item))
        return d->connection();
    return nullptr;
}

std::optional<TFSFtpDetails> ftpDetailsOf(const TFSBaseItemPtr &item)
{
    if (auto f = std::dynamic_pointer_cast<TFSFtpFileItem>(item))
        return f->details();
    if (auto d = std::dynamic_pointer_cast<TFSFtpDirectoryItem>(item))
        return d->details();
    return std::nullopt;
}

// Builds user@host:port followed by the path, which already starts with '/'. The effective port is
// used, so an FTP login with port 0 shows 21. Items of other kinds give an empty string.
QString ftpLinkCaption(const TFSBaseItemPtr &item)
{
    const TFSFtpConnectionPtr c = ftpConnectionOf(item);
    if (!c)
        return QString();
    const TFtpSettings s = c->settings();
    // The static cast relies on the test above: only FTP file and folder items have a connection,
    // and both are TFSFileBase.
    return QStringLiteral("%1@%2:%3%4")
        .arg(s.user, s.host)
        .arg(s.effectivePort())
        .arg(std::static_pointer_cast<TFSFileBase>(item)->GetPath());
}

// ---------------------------------------------------------------------------------------------
// Connections

TFSFtpConnection::TFSFtpConnection(const TFtpSettings &settings) : m_settings(settings) {}

TFSFtpConnection::~TFSFtpConnection()
{
    std::lock_guard<std::mutex> guard(connectionsLock());
    // The strong count is already zero when a destructor runs under shared_ptr, so this
    // connection's own entry counts as expired and goes too.
    connections().removeIf([](const std::weak_ptr<TFSFtpConnection> &w) { return w.expired(); });
}

// Returns the live connection for the same login or makes one. The lock covers both search and
// append, so two threads asking for the same login cannot each create a connection.
TFSFtpConnectionPtr TFSFtpConnection::get(const TFtpSettings &settings)
{
    std::lock_guard<std::mutex> guard(connectionsLock());
    for (const std::weak_ptr<TFSFtpConnection> &weak : connections()) {
        const TFSFtpConnectionPtr c = weak.lock();
        if (!c)
            continue;
        const TFtpSettings s = c->settings();
        // Ports are compared after defaults are applied, so port 0 and port 21 are the same FTP
        // login. The pinned key is left out on purpose of matching: accepting a certificate
        // changes it on a live connection, which must still be found by settings that lack the
        // pin.
        if (s.host.compare(settings.host, Qt::CaseInsensitive) == 0
            && s.effectivePort() == settings.effectivePort() && s.user == settings.user
            && s.password == settings.password && s.security == settings.security
            && s.protocol == settings.protocol && s.privateKeyFile == settings.privateKeyFile)
            return c;
    }
    TFSFtpConnectionPtr c(new TFSFtpConnection(settings));
    connections().append(c);
    return c;
}

// Returns copies, so the caller can go through them after the lock is released and even after a
// connection has ended.
QList<TFtpSettings> TFSFtpConnection::liveSettings()
{
    std::lock_guard<std::mutex> guard(connectionsLock());
    QList<TFtpSettings> out;
    for (const std::weak_ptr<TFSFtpConnection> &weak : connections()) {
        if (const TFSFtpConnectionPtr c = weak.lock())
            out << c->settings();
    }
    return out;
}

// Returns a copy under the lock because acceptCertificate can change the pinned key while other
// threads read the settings.
TFtpSettings TFSFtpConnection::settings() const
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_settings;
}

void TFSFtpConnection::setCertificateQuestion(CertificateQuestion question)
{
    std::lock_guard<std::mutex> guard(questionLock());
    certificateQuestion() = std::move(question);
}

// Asks whether to trust a key and records the answer for the life of this connection. Acceptance
// stores the pin in the settings, where run() notices it; refusal stores the key so that later
// operations fail without asking again. With no question installed, the key counts as refused.
bool TFSFtpConnection::acceptCertificate(const TFtpCertificate &certificate)
{
    const TFtpSettings current = settings();
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        if (m_refusedKeys.contains(certificate.keyPin))
            return false; // asked once already while this connection lives
    }
    CertificateQuestion question;
    {
        std::lock_guard<std::mutex> guard(questionLock());
        // Copied out so the lock is free while the user decides; a question that calls
        // setCertificateQuestion would otherwise block on its own lock.
        question = certificateQuestion();
    }
    bool accepted = false;
    // The lambda writes to a local that is read just below, so this call must not return before
    // the answer is in.
    if (question)
        TFSActionExecutor::runOnMainThread(
            [&] { accepted = question(current, certificate); });
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (accepted)
        m_settings.pinnedKey = certificate.keyPin;
    else
        m_refusedKeys << certificate.keyPin;
    return accepted;
}

// Runs one step on the shared client and returns on success or throws TFSError with the client's
// error text. A step reports failure by returning false and may run twice, so it must be
// repeatable from the start. It must not call run() on the same connection, since m_lock is not
// recursive.
void TFSFtpConnection::run(TFSAction &action, const std::function<bool(TFtpClient &)> &step)
{
    for (int attempt = 0;; ++attempt) {
        QString error;
        TFtpCertificate untrusted;
        {
            // Held for the whole step, because the client serves one thread at a time; operations
            // on the same login wait for each other here.
            std::lock_guard<std::mutex> guard(m_lock);
            // The client is made on first use and replaced when the pin has changed. After a first
            // acceptance the old client still has an empty pin and the settings hold the new one,
            // so the second round builds a client that knows the key.
            if (!m_client || m_client->settings().pinnedKey != settings().pinnedKey)
                m_client = std::make_unique<TFtpClient>(settings());
            // Attached for this operation only: status lines and byte counts go to this
            // action.
            m_client->setObserver({[&action](const QString &line) { action.setMessage(line); },
                                   [&action](qint64 total, qint64 done) {
                                       // The return value is the client's signal to go on: once a
                                       // stop is requested it is false, which aborts the transfer.
                                       action.setProgress(total, done);
                                       return !action.isStopRequested();
                                   }});
            const bool ok = step(*m_client);
            // The callbacks hold a reference to this action, while the client outlives it; they
            // have to be removed before the next operation.
            m_client->setObserver({});
            if (ok)
                return;
            // The error and certificate are copied while the lock is held, since another thread's
            // step could overwrite them as soon as it is released.
            error = m_client->lastError().isEmpty() ? tr("Cannot connect to FTP!")
                                                    : m_client->lastError();
            untrusted = m_client->untrustedCertificate();
        }
        // The handshake failed before the login, so nothing was done yet: once the user has
        // accepted the certificate the step runs again from the start.
        if (attempt == 0 && untrusted.isValid() && acceptCertificate(untrusted)) {
            action.setMessage(tr("Certificate accepted; connecting again..."));
            continue;
        }
        throw TFSError(kFtpError, error);
    }
}

// ---------------------------------------------------------------------------------------------
// File system

TFSFileItemInstances &TFSFtpFileSystem::fileRegistry()
{
    static TFSFileItemInstances registry(true);
    return registry;
}

TFSFileItemInstances &TFSFtpFileSystem::folderRegistry()
{
    static TFSFileItemInstances registry(true);
    return registry;
}

TFSFtpFileItemPtr TFSFtpFileSystem::fileItem(const TFtpSettings &settings, const QString &path)
{
    return fileItem(TFSFtpConnection::get(settings), path);
}

TFSFtpDirectoryItemPtr TFSFtpFileSystem::directoryItem(const TFtpSettings &settings,
                                                       const QString &path)
{
    return directoryItem(TFSFtpConnection::get(settings), path);
}

// The path is normalized first so that different spellings of it lead to one registry key, and a
// live item is reused so that its size, details and listeners are shared by everyone who refers to
// that file.
TFSFtpFileItemPtr TFSFtpFileSystem::fileItem(const TFSFtpConnectionPtr &c, const QString &path)
{
    const QString clean = cleanFolderPath(path);
    if (TFSFileBasePtr live = fileRegistry().find(clean, onConnection(c.get())))
        return std::static_pointer_cast<TFSFtpFileItem>(live);
    TFSFtpFileItemPtr item(new TFSFtpFileItem(c, clean));
    fileRegistry().add(item);
    return item;
}

TFSFtpDirectoryItemPtr TFSFtpFileSystem::directoryItem(const TFSFtpConnectionPtr &c,
                                                       const QString &path)
{
    const QString clean = cleanFolderPath(path);
    if (TFSFileBasePtr live = folderRegistry().find(clean, onConnection(c.get())))
        return std::static_pointer_cast<TFSFtpDirectoryItem>(live);
    TFSFtpDirectoryItemPtr item(new TFSFtpDirectoryItem(c, clean));
    folderRegistry().add(item);
    return item;
}

void TFSFtpFileSystem::setSettingsLookup(SettingsLookup fn)
{
    std::lock_guard<std::mutex> guard(lookupLock());
    lookup() = std::move(fn);
}

// Completes an address into a login. A password passed in is used as it stands; otherwise the
// installed lookup may fill in the settings, and if they still hold neither password nor key file,
// a live login with the same host, user, protocol and port is used.
TFtpSettings TFSFtpFileSystem::settingsForLocation(const TLocation &location,
                                                   const QString &password)
{
    TFtpSettings s;
    s.protocol = location.isSftp() ? TFtpProtocol::Sftp : TFtpProtocol::Ftp;
    s.host = location.host();
    s.port = location.port();
    s.user = location.user();
    s.password = password;
    s.passive = true;
    if (password.isEmpty()) {
        SettingsLookup fn;
        {
            std::lock_guard<std::mutex> guard(lookupLock());
            // Copied under the lock and called outside it, so the lookup may take its time or use
            // setSettingsLookup itself.
            fn = lookup();
        }
        if (fn)
            fn(s);
    }
    if (s.password.isEmpty() && s.privateKeyFile.isEmpty()) {
        // A login the user gave this session (a dialog's settings) serves its addresses too.
        for (const TFtpSettings &live : TFSFtpConnection::liveSettings()) {
            if (live.host.compare(s.host, Qt::CaseInsensitive) == 0 && live.user == s.user
                && live.protocol == s.protocol && live.effectivePort() == s.effectivePort()
                && (!live.password.isEmpty() || !live.privateKeyFile.isEmpty())) {
                // Takes over the whole record, including security and pinned key. The first match
                // wins, and TFSFtpConnection::get then finds that same connection, as all the
                // fields it compares are equal.
                s = live;
                break;
            }
        }
    }
    return s;
}

TFSFtpFileItemPtr TFSFtpFileSystem::fileItemForLocation(const QString &location)
{
    QString password;
    const TLocation parsed = TLocation::parse(location, &password);
    // A path shorter than two characters is empty or just "/", which names no file; "/a" is the
    // shortest that passes.
    if (!parsed.isRemote() || parsed.remotePath().size() < 2)
        return nullptr;
    return fileItem(settingsForLocation(parsed, password), parsed.remotePath());
}

TFSActionPtr TFSFtpFileSystem::SetPermissions(const TFSFileBasePtr &item, int mode,
                                              const TFSActionHandler &handler,
                                              TFSRunMode runMode)
{
    // Keeps the nine rights plus the setuid, setgid and sticky bits and drops file type bits:
    // 0100644 becomes 0644.
    auto action = std::make_shared<TFSActionFtpPermission>(item, mode & 07777);
    // The handler is added before submitting, so it is in place even if the action runs at once.
    if (handler)
        action->AddHandler(handler);
    action->submit(runMode);
    return action;
}

// ---------------------------------------------------------------------------------------------
// Files

TFSFtpFileItem::TFSFtpFileItem(const TFSFtpConnectionPtr &connection, const QString &path)
    : TFSFileItem(path, true), m_connection(connection)
{
    // Nothing is fetched here: the item counts as loaded from the start, and its content is
    // transferred only by doLoad.
    setLoadState(TFSLoadState::Loaded);
}

TFSFtpFileItem::~TFSFtpFileItem()
{
    // Removal needs the path the item is registered under, which is why setName has to change the
    // registry key and the item's path together.
    TFSFtpFileSystem::fileRegistry().remove(this, GetPath());
}

TFSFtpDetails TFSFtpFileItem::details() const
{
    std::lock_guard<std::mutex> guard(m_detailsLock);
    return m_details;
}

void TFSFtpFileItem::setDetails(const TFSFtpDetails &details)
{
    std::lock_guard<std::mutex> guard(m_detailsLock);
    m_details = details;
}

QString TFSFtpFileItem::nameOfPath(const QString &path) const
{
    return TFtpClient::nameOf(path);
}

QString TFSFtpFileItem::GetDisplayPath() const
{
    return displayPath(m_connection, GetPath());
}

QString TFSFtpFileItem::parentPath() const
{
    return TFtpClient::parentOf(GetPath());
}

TFSDirectoryItemPtr TFSFtpFileItem::parentFolder() const
{
    return TFSFtpFileSystem::directoryItem(m_connection, parentPath());
}

QString TFSFtpFileItem::attributeText() const
{
    return attributeTextOf(details(), false);
}

// Renames on the server only; the item keeps its old path until setName. The name check excludes
// '/', so a rename cannot move the file to another folder: "/www/a.txt" with "b.txt" gives
// "/www/b.txt".
bool TFSFtpFileItem::doRename(const QString &newName)
{
    const QString problem = ftplisting::checkName(newName);
    if (!problem.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), problem);
    const QString from = GetPath();
    const QString to = TFtpClient::joinPath(parentPath(), newName);
    runForCurrentAction(m_connection, [&](TFtpClient &c) { return c.rename(from, to); });
    return true;
}

void TFSFtpFileItem::setName(const QString &newName)
{
    const QString oldPath = GetPath();
    const QString newPath = TFtpClient::joinPath(parentPath(), newName);
    const TFSFileBase *self = this;
    // The filter picks this very item, because a file with the same path on another connection
    // sits in the same registry and must keep its key.
    TFSFtpFileSystem::fileRegistry().rekey(
        oldPath, newPath, QChar(0),
        [self](const TFSFileBasePtr &item) { return item.get() == self; });
    setPath(newPath);
}

bool TFSFtpFileItem::doLoad(TFSActionLoadStream &action, QByteArray &content)
{
    const QString path = GetPath();
    const qint64 size = GetSize();
    // A size that is not known, such as a negative one, is reported as a total of 0.
    action.setProgress(size > 0 ? size : 0, 0);
    m_connection->run(action, [&](TFtpClient &c) { return c.retrieve(path, &content); });
    // Uses the number of bytes received, which can differ from the listed size if the file has
    // changed since.
    action.setProgress(content.size(), content.size());
    return true;
}

bool TFSFtpFileItem::doSave(TFSActionSaveStream &action, const QByteArray &content)
{
    const QString path = GetPath();
    action.setProgress(content.size(), 0);
    m_connection->run(action, [&](TFtpClient &c) { return c.store(path, content); });
    action.setProgress(content.size(), content.size());
    // Reached only after a successful upload, so a failed save leaves the known size alone.
    setSize(content.size());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Folders

TFSFtpDirectoryItem::TFSFtpDirectoryItem(const TFSFtpConnectionPtr &connection,
                                         const QString &path)
    : TFSDirectoryItem(path, true), m_connection(connection)
{
}

TFSFtpDirectoryItem::~TFSFtpDirectoryItem()
{
    TFSFtpFileSystem::folderRegistry().remove(this, GetPath());
}

TFSFtpDetails TFSFtpDirectoryItem::details() const
{
    std::lock_guard<std::mutex> guard(m_detailsLock);
    return m_details;
}

void TFSFtpDirectoryItem::setDetails(const TFSFtpDetails &details)
{
    std::lock_guard<std::mutex> guard(m_detailsLock);
    m_details = details;
}

QString TFSFtpDirectoryItem::nameOfPath(const QString &path) const
{
    return TFtpClient::nameOf(path);
}

QString TFSFtpDirectoryItem::GetCaption() const
{
    // The root has no last path segment to serve as a name, so its path is shown instead.
    return GetPath() == QLatin1String("/") ? GetPath() : GetName();
}

QString TFSFtpDirectoryItem::GetDisplayPath() const
{
    return displayPath(m_connection, GetPath());
}

QString TFSFtpDirectoryItem::childPath(const QString &name) const
{
    return TFtpClient::joinPath(GetPath(), name);
}

// The empty string marks the root as having no parent; parentFolder and doRename both depend on
// it.
QString TFSFtpDirectoryItem::parentPath() const
{
    return GetPath() == QLatin1String("/") ? QString() : TFtpClient::parentOf(GetPath());
}

TFSDirectoryItemPtr TFSFtpDirectoryItem::parentFolder() const
{
    const QString parent = parentPath();
    if (parent.isEmpty())
        return nullptr;
    return TFSFtpFileSystem::directoryItem(m_connection, parent);
}

QString TFSFtpDirectoryItem::attributeText() const
{
    return attributeTextOf(details(), true);
}

// Tests by path, at any depth, on the same connection. The item itself is excluded first, since
// for the root its own path "/" would match the prefix.
bool TFSFtpDirectoryItem::Contains(const TFSBaseItemPtr &item) const
{
    auto file = std::dynamic_pointer_cast<TFSFileBase>(item);
    if (!file || file.get() == this || ftpConnectionOf(item) != m_connection)
        return false;
    // The trailing '/' stops siblings from matching: "/www" contains "/www/a" but not "/www2/a".
    // The root already ends in '/', and adding another would match nothing.
    const QString prefix = GetPath() == QLatin1String("/") ? GetPath() : GetPath() + '/';
    return file->GetPath().startsWith(prefix);
}

bool TFSFtpDirectoryItem::doRename(const QString &newName)
{
    const QString problem = ftplisting::checkName(newName);
    if (!problem.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), problem);
    if (parentPath().isEmpty())
        throw TFSError(kFtpError, tr("The root folder cannot be renamed."));
    const QString from = GetPath();
    const QString to = TFtpClient::joinPath(parentPath(), newName);
    runForCurrentAction(m_connection, [&](TFtpClient &c) { return c.rename(from, to); });
    return true;
}

// Updates paths in memory after the server has renamed the folder. With "/a" renamed to "/b", a
// live "/a/x/y.txt" becomes "/b/x/y.txt", so open items below stay attached to their files.
void TFSFtpDirectoryItem::setName(const QString &newName)
{
    const QString oldPath = GetPath();
    const QString newPath = TFtpClient::joinPath(parentPath(), newName);
    // Live items below follow the folder, on this connection only.
    for (TFSFileItemInstances *registry :
         {&TFSFtpFileSystem::folderRegistry(), &TFSFtpFileSystem::fileRegistry()}) {
        const auto moved =
            registry->rekey(oldPath, newPath, QLatin1Char('/'), onConnection(m_connection.get()));
        // Rekeying changes the registry keys, and this loop gives the items the same new paths; if
        // the two differed, later lookups and removals would miss them.
        for (const auto &entry : moved)
            entry.first->setPath(entry.second);
    }
    setPath(newPath);
}

bool TFSFtpDirectoryItem::doReload(QList<TFSListingRecord> &records)
{
    TFtpListing listing;
    const QString path = GetPath();
    // The step fills a local listing, and records are appended only once it has succeeded, so a
    // failure adds none.
    runForCurrentAction(m_connection, [&](TFtpClient &c) { return c.list(path, &listing); });
    for (const TFtpEntry &e : std::as_const(listing.entries)) {
        TFSListingRecord r;
        r.isFolder = e.isFolder;
        r.path = childPath(e.name);
        // A missing time is stored as 0, and folders get size -1 so that they are not mistaken for
        // empty files.
        r.modifiedMs = e.modified.isValid() ? e.modified.toMSecsSinceEpoch() : 0;
        r.size = e.isFolder ? -1 : e.size;
        // The key is left out when the server sent no permissions; makeChildFromRecord takes its
        // presence as the sign that they are known, so both methods must use the same key names.
        if (!e.permissions.isEmpty()) {
            r.extra.insert(QStringLiteral("permissions"), e.permissions);
            r.extra.insert(QStringLiteral("owner"), e.owner);
            r.extra.insert(QStringLiteral("group"), e.group);
        }
        records.append(r);
    }
    return true;
}

// Turns a record from doReload into an item. An item already live for that path is updated in
// place rather than replaced, and details from an earlier listing are overwritten even when the
// new record has none.
TFSBaseItemPtr TFSFtpDirectoryItem::makeChildFromRecord(const TFSListingRecord &record)
{
    TFSFtpDetails d;
    d.permissionsKnown = record.extra.contains(QStringLiteral("permissions"));
    d.permissions = record.extra.value(QStringLiteral("permissions")).toString();
    d.owner = record.extra.value(QStringLiteral("owner")).toString();
    d.group = record.extra.value(QStringLiteral("group")).toString();
    if (record.isFolder) {
        auto item = TFSFtpFileSystem::directoryItem(m_connection, record.path);
        item->setModifiedMs(record.modifiedMs);
        item->setDetails(d);
        return item;
    }
    auto item = TFSFtpFileSystem::fileItem(m_connection, record.path);
    item->setModifiedMs(record.modifiedMs);
    item->setSize(record.size);
    item->setDetails(d);
    return item;
}

int TFSFtpDirectoryItem::dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &)
{
    // Dropping into the folder the items already come from is refused. Comparing pointers is
    // enough, as the registry gives one live item per folder and connection.
    if (sourceParent && sourceParent->isFileSystemItem() && sourceParent.get() != this)
        return fsdeCopy | fsdeMove;
    return fsdeNone;
}

bool TFSFtpDirectoryItem::isOnOtherRoot(const TFSBaseItemPtr &item) const
{
    // An item that is not on FTP has a null connection and so counts as being on another root.
    return ftpConnectionOf(item) != m_connection;
}

TFSFileItemPtr TFSFtpDirectoryItem::doCreateFile(const QString &name)
{
    const QString problem = ftplisting::checkName(name);
    if (!problem.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), problem);
    const QString path = childPath(name);
    // Uploading zero bytes is what creates the file, so its size is known to be 0 without a new
    // listing.
    runForCurrentAction(m_connection, [&](TFtpClient &c) { return c.store(path, QByteArray()); });
    auto item = TFSFtpFileSystem::fileItem(m_connection, path);
    item->setSize(0);
    return item;
}

TFSDirectoryItemPtr TFSFtpDirectoryItem::doCreateFolder(const QString &name)
{
    const QString problem = ftplisting::checkName(name);
    if (!problem.isEmpty())
        throw TFSError(QStringLiteral("EFSInvalidName"), problem);
    const QString path = childPath(name);
    runForCurrentAction(m_connection, [&](TFtpClient &c) { return c.makeFolder(path); });
    auto item = TFSFtpFileSystem::directoryItem(m_connection, path);
    // The registry may return an item that was already live; only one not yet loaded is marked, so
    // a load state it already has is not overwritten.
    if (item->GetLoadState() == TFSLoadState::NotLoaded)
        item->setLoadState(TFSLoadState::Loaded); // just made: empty
    return item;
}

// The path is built from this folder and the child's name, so the child must lie directly in it.
// The item's kind picks the command, and contents of a subfolder are not walked here.
bool TFSFtpDirectoryItem::deleteEntry(const TFSFileBasePtr &child)
{
    const QString path = childPath(child->GetName());
    const bool folder = child->isDirectory();
    runForCurrentAction(m_connection, [&](TFtpClient &c) {
        return folder ? c.removeFolder(path) : c.removeFile(path);
    });
    return true;
}

} // namespace tessellon
