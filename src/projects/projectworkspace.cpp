/*
 * Turns stored workspace records into a live item tree and back, and runs the cycle of opening,
 * saving and closing one project at a time. Opening a project loads its filters and builds the
 * tree from its records; closing writes the tree and the time spent back into the document, then
 * saves it. Two shared tables, makers and describers, translate between records and items. File
 * collection is split in two: a plan is copied out of the open project first, and the plan then
 * walks the disk without touching the manager.
 */
#include "projects/projectworkspace.h"

#include "projects/fslocal.h"
#include "projects/ftpfs.h"
#include "projects/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace tessellon {

namespace {
struct FactoryTables
{
    // Keyed by the class type stored in a record; a type with no entry here yields no item.
    QHash<QString, TWorkspaceItemFactory::Maker> makers;
    // Asked in list order, and the first to return true decides the record, so the position in the
    // list matters.
    QList<TWorkspaceItemFactory::Describer> describers;
};

// The tables are filled with the built-in types on first use, whichever function asks first.
// Registered entries therefore come on top of the built-ins and cannot be overwritten by a later
// initialisation.
FactoryTables &tables()
{
    static FactoryTables t = [] {
        FactoryTables init;
        init.makers.insert(QLatin1String(wsclass::Virtual), [](const TWorkspaceItemRecord &r) {
            return TFSBaseItemPtr(TFSVirtualItem::create(r.caption));
        });
        // A file or folder record without a path cannot point at anything, so the maker returns
        // null and the record gets no item.
        init.makers.insert(QLatin1String(wsclass::LocalFile), [](const TWorkspaceItemRecord &r) {
            return r.path.isEmpty() ? TFSBaseItemPtr()
                                    : TFSBaseItemPtr(TFSLocalFileSystem::fileItem(r.path));
        });
        init.makers.insert(QLatin1String(wsclass::LocalDirectory),
                           [](const TWorkspaceItemRecord &r) {
                               return r.path.isEmpty()
                                          ? TFSBaseItemPtr()
                                          : TFSBaseItemPtr(
                                              TFSLocalFileSystem::directoryItem(r.path));
                           });
        // FTP files and folders: the connection fields, the password plain in memory (the
        // projects file keeps it in the secret store or enciphered).
        const auto ftpSettings = [](const TWorkspaceItemRecord &r) {
            TFtpSettings s;
            s.host = r.host;
            s.port = r.port;
            s.user = r.username;
            s.password = r.password;
            s.passive = r.passiveMode;
            return s;
        };
        // The settings helper is captured by value because it is local to the initialiser, while
        // the makers stay in the table long after that has returned.
        init.makers.insert(QLatin1String(wsclass::FtpFile),
                           [ftpSettings](const TWorkspaceItemRecord &r) {
                               return r.host.isEmpty() || r.path.isEmpty()
                                          ? TFSBaseItemPtr()
                                          : TFSBaseItemPtr(TFSFtpFileSystem::fileItem(
                                              ftpSettings(r), r.path));
                           });
        init.makers.insert(QLatin1String(wsclass::FtpDirectory),
                           [ftpSettings](const TWorkspaceItemRecord &r) {
                               // Only the host is required here: a folder with an empty path
                               // stands for the server's root "/". The file maker above needs both
                               // host and path.
                               return r.host.isEmpty()
                                          ? TFSBaseItemPtr()
                                          : TFSBaseItemPtr(TFSFtpFileSystem::directoryItem(
                                              ftpSettings(r),
                                              r.path.isEmpty() ? QStringLiteral("/") : r.path));
                           });
        init.describers.append([](const TFSBaseItemPtr &item, TWorkspaceItemRecord &r) {
            TFSFtpConnectionPtr connection;
            if (auto file = std::dynamic_pointer_cast<TFSFtpFileItem>(item)) {
                r.classType = QLatin1String(wsclass::FtpFile);
                r.path = file->GetPath();
                connection = file->connection();
            } else if (auto folder = std::dynamic_pointer_cast<TFSFtpDirectoryItem>(item)) {
                r.classType = QLatin1String(wsclass::FtpDirectory);
                r.path = folder->GetPath();
                connection = folder->connection();
            }
            // Still null for an item that matched neither FTP class, so returning false passes it
            // on to the next describer.
            if (!connection)
                return false;
            const TFtpSettings s = connection->settings();
            r.host = s.host;
            r.port = s.port;
            r.username = s.user;
            // Copied in the clear into the record; enciphering or the secret store comes in only
            // when the document is turned into XML.
            r.password = s.password;
            r.passiveMode = s.passive;
            return true;
        });
        init.describers.append([](const TFSBaseItemPtr &item, TWorkspaceItemRecord &r) {
            if (item->isVirtual()) {
                r.classType = QLatin1String(wsclass::Virtual);
                return true;
            }
            if (auto file = std::dynamic_pointer_cast<TFSLocalFileItem>(item)) {
                r.classType = QLatin1String(wsclass::LocalFile);
                r.path = file->GetPath();
                return true;
            }
            if (auto folder = std::dynamic_pointer_cast<TFSLocalDirectoryItem>(item)) {
                r.classType = QLatin1String(wsclass::LocalDirectory);
                r.path = folder->GetPath();
                return true;
            }
            return false;
        });
        return init;
    }();
    return t;
}
} // namespace

// Inserting under a type that is already present replaces its maker, built-ins included. Items are
// made when a project is opened, so a maker has to be registered before that for its records to
// appear in the tree.
void TWorkspaceItemFactory::registerMaker(const QString &classType, Maker maker)
{
    tables().makers.insert(classType, std::move(maker));
}

// Appended behind the built-in describers, so it is asked only about items they decline. A virtual
// item never gets this far, because the built-in one accepts every virtual item.
void TWorkspaceItemFactory::registerDescriber(Describer describer)
{
    tables().describers.append(std::move(describer));
}

TFSBaseItemPtr TWorkspaceItemFactory::make(const TWorkspaceItemRecord &record)
{
    const auto it = tables().makers.constFind(record.classType);
    if (it == tables().makers.constEnd())
        return nullptr;
    // A maker that throws a standard exception costs only its own item: the failure is logged and
    // reported as null, and the rest of the workspace still loads.
    try {
        return (*it)(record);
    } catch (const std::exception &e) {
        qCWarning(lcProjects) << "workspace item" << record.id << "not made:" << e.what();
        return nullptr;
    }
}

std::optional<TWorkspaceItemRecord> TWorkspaceItemFactory::describe(const TFSBaseItemPtr &item)
{
    TWorkspaceItemRecord record;
    for (const Describer &describer : std::as_const(tables().describers)) {
        if (describer(item, record)) {
            // Caption and id are common to all items and are set here, after the describer, so a
            // describer needs to fill only the type and the fields special to it.
            record.caption = item->GetCaption();
            record.id = item->GetId();
            return record;
        }
    }
    return std::nullopt;
}

// Works in two passes: every child record becomes an item first, then the links are made from the
// root down. This way a folder may name children whose records come later in the list.
std::shared_ptr<TFSVirtualItem> loadWorkspaceTree(const TProjectWorkspace &workspace)
{
    auto root = TFSVirtualItem::create(workspace.root.caption);
    if (!workspace.root.id.isEmpty())
        root->setId(workspace.root.id);
    QHash<QString, TFSBaseItemPtr> made;
    for (const TWorkspaceItemRecord &record : workspace.childs) {
        // The first record with a given id wins; later duplicates and records without an id are
        // skipped, since links are resolved by id alone.
        if (record.id.isEmpty() || made.contains(record.id))
            continue;
        if (TFSBaseItemPtr item = TWorkspaceItemFactory::make(record)) {
            // The stored id replaces the item's own, so the ids written on the next save still
            // match those in the links.
            item->setId(record.id);
            made.insert(record.id, item);
        }
    }
    // Linking from the root down: each folder links only what is sound on its way, and
    // insertChild itself refuses anything that would contain its parent.
    QSet<QString> linked;
    // The path is passed by value: each branch extends its own copy, so the ids of one sibling's
    // subtree do not count as ancestors of the next sibling.
    std::function<void(const TWorkspaceItemRecord &, const TFSBaseItemPtr &, QStringList)> link =
        [&](const TWorkspaceItemRecord &record, const TFSBaseItemPtr &item, QStringList path) {
            path.append(record.id);
            for (const QString &id : workspace.linkableChildren(record, path)) {
                const TFSBaseItemPtr child = made.value(id);
                if (!child || !item->insertChild(child))
                    continue;
                const TWorkspaceItemRecord *childRecord = workspace.find(id);
                // A virtual folder linked into two parents is one shared item, so its children are
                // linked only on the first visit. A second pass would insert them into the same
                // folder again.
                if (child->isVirtual() && childRecord && !linked.contains(id)) {
                    linked.insert(id);
                    link(*childRecord, child, path);
                }
            }
        };
    link(workspace.root, root, QStringList());
    return root;
}

// Rebuilds the child records from the tree alone, so records with no item in the tree are gone
// afterwards. Columns and split settings are left as they are. A null root leaves a workspace
// without children but keeps the root's caption and id.
void saveWorkspaceTree(const TFSBaseItemPtr &root, TProjectWorkspace &workspace)
{
    workspace.childs.clear();
    workspace.root.items.clear();
    if (!root)
        return;
    workspace.root.classType = QLatin1String(wsclass::Virtual);
    workspace.root.caption = root->GetCaption();
    workspace.root.id = root->GetId();
    QSet<QString> written;
    std::function<void(const TFSBaseItemPtr &, int)> walk = [&](const TFSBaseItemPtr &item,
                                                               int depth) {
        if (depth > TProjectWorkspace::kMaxDepth)
            return;
        const QString id = item->GetId();
        // An item reachable through two folders gets a single record, while its id stays in the
        // child list of both.
        if (written.contains(id))
            return;
        auto record = TWorkspaceItemFactory::describe(item);
        if (!record)
            return;
        written.insert(id);
        // The position is kept rather than a reference, because the recursive walk appends to the
        // same list and may move its elements.
        const qsizetype at = workspace.childs.size();
        workspace.childs.append(*record);
        if (item->isVirtual()) {
            QStringList ids;
            for (const TFSBaseItemPtr &child : item->children()) {
                if (TWorkspaceItemFactory::describe(child)) {
                    ids.append(child->GetId());
                    walk(child, depth + 1);
                }
            }
            workspace.childs[at].items = ids;
        }
    };
    for (const TFSBaseItemPtr &child : root->children()) {
        if (TWorkspaceItemFactory::describe(child)) {
            workspace.root.items.append(child->GetId());
            walk(child, 1);
        }
    }
}

QString TProjectServerMapping::urlFor(const QString &localFile) const
{
    if (localPath.isEmpty() || serverUrl.isEmpty())
        return QString();
    const QString base = QDir::cleanPath(localPath);
    const QString file = QDir::cleanPath(localFile);
    // The slash is part of the prefix so that "/srv/site2/x.php" does not pass as a file of
    // "/srv/site".
    if (file != base && !file.startsWith(base + QLatin1Char('/')))
        return QString();
    QUrl url(serverUrl.contains(QLatin1String("://")) ? serverUrl
                                                      : QStringLiteral("http://") + serverUrl);
    bool portOk = false;
    const int p = port.trimmed().toInt(&portOk);
    // Empty, non-numeric, non-positive or 80 leaves the URL's port alone, so one written into the
    // server URL itself stays in effect.
    if (portOk && p > 0 && p != 80)
        url.setPort(p);
    QString rest = file.mid(base.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + rest);
    return url.toString(QUrl::FullyEncoded);
}

// ---------------------------------------------------------------------------------------------

TProjectManager::TProjectManager(QObject *parent)
    : QObject(parent)
{
}

QString TProjectManager::filePath() const
{
    return m_folder.isEmpty() ? QString()
                              : QDir(m_folder).filePath(QLatin1String(kProjectsFileName));
}

// The conversion has to run before the load, because it may create the very file that is read
// next. A failed conversion still lets the load go ahead, but the result is then false. The change
// signal is sent in either case.
bool TProjectManager::loadFrom(const QString &folder, QString *error)
{
    m_folder = folder;
    QString why;
    const auto result = TProjectsMigration::run(folder, &why, m_secrets);
    if (!why.isEmpty())
        qCWarning(lcProjects) << why;
    if (result == TProjectsMigration::Failed && error)
        *error = why;
    const bool ok = m_document.load(filePath(), error, m_secrets);
    emit documentChanged();
    return ok && result != TProjectsMigration::Failed;
}

bool TProjectManager::save(QString *error)
{
    if (m_folder.isEmpty())
        return false;
    QString why;
    if (!m_document.save(filePath(), &why, m_secrets)) {
        qCWarning(lcProjects) << "projects file not written:" << why;
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// The pointer goes into the project list itself: do not keep it across anything that adds, removes
// or replaces projects.
TProject *TProjectManager::openProject()
{
    return m_openIndex >= 0 && m_openIndex < m_document.projects.size()
               ? &m_document.projects[m_openIndex]
               : nullptr;
}

// An invalid index is refused before the current project is touched. Opening the project that is
// already open closes and reopens it, with both signals.
bool TProjectManager::open(int index)
{
    if (index < 0 || index >= m_document.projects.size())
        return false;
    // Must come before the index is changed, since closing stores the time and tree into whichever
    // project the index names.
    close();
    m_openIndex = index;
    TProject &p = m_document.projects[index];
    m_openedAt = QDateTime::currentDateTime();
    // Changed in memory only; it reaches the disk with the next save, at the latest when the
    // project is closed.
    p.lastOpenTime = projecttime::fromDateTime(m_openedAt);
    m_filter.load(p.filters);
    m_root = loadWorkspaceTree(p.workspace);
    emit projectOpened(index);
    return true;
}

void TProjectManager::close()
{
    TProject *p = openProject();
    if (!p)
        return;
    // A clock set back during the session gives a negative span, which counts as zero below. A
    // stored total of 3600000 ms and 600000 ms spent give 4200000 ms.
    const qint64 spent = m_openedAt.msecsTo(QDateTime::currentDateTime());
    const auto total = projecttime::toDurationMs(p->totalOpenTime);
    // An unreadable stored total is replaced by this opening's time alone.
    p->totalOpenTime =
        projecttime::fromDurationMs((total ? *total : 0) + std::max<qint64>(0, spent));
    // The tree must be written back before it is released, and both before the save, or changes
    // made to it while open would be lost.
    if (m_root)
        saveWorkspaceTree(m_root, p->workspace);
    m_root.reset();
    m_openIndex = -1;
    m_filter.clear();
    save();
    // Sent last, so that receivers already find no open project and the file written.
    emit projectClosed();
}

// The open project is closed into the old document, so its final time and tree do not alter the
// new one. It is then reopened by name, as its index may differ; when the name is empty or no
// longer found, no project stays open.
void TProjectManager::replaceDocument(const TProjectsDocument &document)
{
    QString openName;
    if (TProject *p = openProject()) {
        openName = p->name();
        close();
    }
    m_document = document;
    save();
    emit documentChanged();
    const int index = openName.isEmpty() ? -1 : m_document.indexOfName(openName);
    if (index >= 0)
        open(index);
}

int TProjectManager::addProject(const TProject &project)
{
    m_document.projects.append(project);
    save();
    emit documentChanged();
    return int(m_document.projects.size()) - 1;
}

bool TProjectManager::removeProject(int index)
{
    if (index < 0 || index >= m_document.projects.size())
        return false;
    // Closing sets the open index to -1, so the adjustment below applies only when another project
    // is open. With project 3 open, removing project 1 makes it project 2.
    if (index == m_openIndex)
        close();
    m_document.projects.removeAt(index);
    if (m_openIndex > index)
        --m_openIndex;
    save();
    emit documentChanged();
    return true;
}

QStringList TProjectManager::localRootFolders() const
{
    QStringList folders;
    if (!m_root)
        return folders;
    // Items are tracked by identity, so a folder linked in several places is listed once.
    QSet<const TFSBaseItem *> seen;
    std::function<void(const TFSBaseItemPtr &, int)> walk = [&](const TFSBaseItemPtr &item,
                                                               int depth) {
        if (depth > TProjectWorkspace::kMaxDepth || seen.contains(item.get()))
            return;
        seen.insert(item.get());
        if (auto folder = std::dynamic_pointer_cast<TFSLocalDirectoryItem>(item)) {
            folders.append(folder->GetPath());
            // The walk stops at a local folder and returns its path only; its contents on disk are
            // not looked at.
            return;
        }
        if (item->isVirtual()) {
            for (const TFSBaseItemPtr &child : item->children())
                walk(child, depth + 1);
        }
    };
    walk(m_root, 0);
    return folders;
}

// No value means that no project is open, while an empty list means that nothing matched. The walk
// runs to its end on the calling thread, without a way to cancel it.
std::optional<QStringList> TProjectManager::collectFiles(TFilterUsage usage) const
{
    const std::optional<TProjectFileWalk> walk = fileWalk(usage);
    return walk ? std::optional<QStringList>(walk->run()) : std::nullopt;
}

// Copies the filters and paths into a plan that holds no pointer to the tree or the document, so
// it can run on another thread while the project changes or closes.
std::optional<TProjectFileWalk> TProjectManager::fileWalk(TFilterUsage usage) const
{
    if (!m_root || m_openIndex < 0 || m_openIndex >= m_document.projects.size())
        return std::nullopt;
    TProjectFileWalk plan;
    plan.filters = m_document.projects.at(m_openIndex).filters;
    plan.usage = usage;
    QSet<const TFSBaseItem *> seen;
    std::function<void(const TFSBaseItemPtr &, int)> walk = [&](const TFSBaseItemPtr &item,
                                                               int depth) {
        if (depth > TProjectWorkspace::kMaxDepth || seen.contains(item.get()))
            return;
        seen.insert(item.get());
        if (auto folder = std::dynamic_pointer_cast<TFSLocalDirectoryItem>(item))
            plan.folders.append(folder->GetPath());
        else if (auto file = std::dynamic_pointer_cast<TFSLocalFileItem>(item)) {
            // Files placed singly in the workspace are filtered here, and the run takes them over
            // without testing them again.
            if (m_filter.acceptFile(file->GetName(), usage))
                plan.files.append(file->GetPath());
        } else if (item->isVirtual()) {
            for (const TFSBaseItemPtr &child : item->children())
                walk(child, depth + 1);
        }
    };
    walk(m_root, 0);
    return plan;
}

// Walks the planned folders and adds matching files to those already in the plan. The folders of
// the plan themselves are not put to the folder filter; only the subfolders found below them are.
QStringList TProjectFileWalk::run(const std::atomic_bool *cancel) const
{
    // Compiled here, so that no regular expression is shared with the thread that made the
    // plan.
    TProjectFilterClass filter;
    filter.load(filters);
    QStringList found = files;
    QStringList pending = folders;
    QSet<QString> walked;
    while (!pending.isEmpty()) {
        // The flag is looked at once per folder, and a cancelled run returns what it has found so
        // far, so the caller must check the flag to tell a partial list. Relaxed order is enough,
        // as the flag guards no other data.
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const QString folder = pending.takeLast();
        // Workspace folders may lie inside each other. With "/srv/a" and "/srv/a/b" planned, the
        // second is walked first, then found again below the first and skipped.
        if (walked.contains(folder))
            continue;
        walked.insert(folder);
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir()) {
                // Linked folders are not followed, since a link to a parent folder would make the
                // walk endless under ever longer paths.
                if (!entry.isSymLink() && filter.acceptFolder(entry.fileName(), usage))
                    pending.append(entry.filePath());
            } else if (filter.acceptFile(entry.fileName(), usage)) {
                found.append(entry.filePath());
            }
        }
    }
    return found;
}

// With no open project the mapping stays empty, and urlFor on it gives an empty string.
TProjectServerMapping TProjectManager::serverMapping() const
{
    TProjectServerMapping mapping;
    if (m_openIndex < 0)
        return mapping;
    const TProjectServer &s = m_document.projects.at(m_openIndex).server;
    mapping.useLocalServer = s.useLocalServer();
    mapping.serverUrl = s.localhost;
    mapping.localPath = s.localPath;
    mapping.port = s.port;
    return mapping;
}

TProjectDebugData TProjectManager::debugData() const
{
    return m_openIndex >= 0 ? m_document.projects.at(m_openIndex).debug : TProjectDebugData();
}

// Every call writes the whole projects file; without an open project the data is dropped.
void TProjectManager::setDebugData(const TProjectDebugData &data)
{
    if (TProject *p = openProject()) {
        p->debug = data;
        save();
    }
}

void TProjectManager::setBookmarks(const QString &filePath, const QList<TProjectBookmark> &marks)
{
    if (TProject *p = openProject()) {
        p->setBookmarks(filePath, marks);
        save();
    }
}

// Unlike the two setters above, this does not save: the list is written with the next save, which
// closing the project brings about.
void TProjectManager::setLastOpenedFiles(const QStringList &files)
{
    if (TProject *p = openProject())
        p->lastOpenedFiles = files;
}

} // namespace tessellon
