#pragma once

// A project's stored workspace turned into file-tree items and back, and the open project:
// open/close bookkeeping, usage times, debugger data, bookmarks, the server mapping, and the
// projects document written after each confirmed change.

#include "projects/fstree.h"
#include "projects/projectfilter.h"
#include "projects/projectsfile.h"

#include <QDateTime>
#include <QObject>

#include <atomic>

#include <functional>
#include <optional>

namespace tessellon {

// Makers of items by stored class, and describers of items back into records. The local
// classes are built in; other file systems (FTP) register theirs, so the panel and the file
// need no change for them.
class TWorkspaceItemFactory
{
public:
    using Maker = std::function<TFSBaseItemPtr(const TWorkspaceItemRecord &)>;
    // Fills classType, path and connection fields of a record; false when not its item.
    using Describer = std::function<bool(const TFSBaseItemPtr &, TWorkspaceItemRecord &)>;
    static void registerMaker(const QString &classType, Maker maker);
    static void registerDescriber(Describer describer);
    static TFSBaseItemPtr make(const TWorkspaceItemRecord &record);
    static std::optional<TWorkspaceItemRecord> describe(const TFSBaseItemPtr &item);
};

// Builds the item tree of a workspace: the root virtual item with its linked children.
// Unknown classes, items that cannot be made and links that name nothing or would close a
// cycle are skipped.
std::shared_ptr<TFSVirtualItem> loadWorkspaceTree(const TProjectWorkspace &workspace);
// Stores the tree under `root` into `workspace` (childs and links replaced; an item reachable
// twice is stored once). With no root only childs and root/items are emptied.
void saveWorkspaceTree(const TFSBaseItemPtr &root, TProjectWorkspace &workspace);

// The open project's local-server mapping, for previews.
struct TProjectServerMapping
{
    bool useLocalServer = false;
    QString serverUrl;  // what the local folder is served under
    QString localPath;
    QString port;
    // The URL of a local file under the mapped folder; empty when it is not under it.
    QString urlFor(const QString &localFile) const;
};

// Where a walk over a project's files starts: the local folders to walk and the linked files
// already accepted, with the project's filter rules. A plan holds no tree items, so its run()
// may go to a worker thread; `cancel` (when given) ends it early with what was found so far.
struct TProjectFileWalk
{
    QStringList folders;
    QStringList files;
    TProjectFilters filters;
    TFilterUsage usage = TFilterUsage::ProjectList;

    QStringList run(const std::atomic_bool *cancel = nullptr) const;
};

class TProjectManager : public QObject
{
    Q_OBJECT
public:
    explicit TProjectManager(QObject *parent = nullptr);

    // The data folder holding the projects file; the conversion of the older file runs first.
    // Returns false with `error` when the file could not be read (it was set aside).
    bool loadFrom(const QString &folder, QString *error = nullptr);
    // Writes the document atomically; called after every confirmed change and at exit.
    bool save(QString *error = nullptr);
    QString filePath() const;
    void setSecrets(const TProjectSecrets &secrets) { m_secrets = secrets; }

    TProjectsDocument &document() { return m_document; }
    const TProjectsDocument &document() const { return m_document; }
    // Replaces the document (the project list dialog's OK) keeping the open project by name
    // when it is still there; closes it otherwise. Writes the file.
    void replaceDocument(const TProjectsDocument &document);

    int openIndex() const { return m_openIndex; }
    TProject *openProject();
    bool isOpen() const { return m_openIndex >= 0; }
    bool open(int index);
    // Folds the time open into totalOpenTime, stores the tree (when given) and writes the file.
    void close();
    int addProject(const TProject &project); // appends and writes; returns the index
    bool removeProject(int index);

    // The open project's tree (built on open, stored back on close).
    std::shared_ptr<TFSVirtualItem> root() const { return m_root; }
    const TProjectFilterClass &filter() const { return m_filter; }
    // Local folders linked into the open project (for searches over the project's files).
    QStringList localRootFolders() const;
    TProjectServerMapping serverMapping() const;
    // The files of the open project's local folders (and linked local files) that the filter
    // accepts for `usage`, walking accepted folders only; symbolic links to folders are not
    // followed. nullopt when no project is open.
    std::optional<QStringList> collectFiles(TFilterUsage usage) const;
    // The same walk in two halves: the plan is taken on the UI thread (it reads the
    // workspace tree), and the plan's run() reads only the disk and its own filter, so it may
    // go to any thread. nullopt when no project is open.
    std::optional<TProjectFileWalk> fileWalk(TFilterUsage usage) const;

    // Debugger data of the open project; setting it writes the file.
    TProjectDebugData debugData() const;
    void setDebugData(const TProjectDebugData &data);
    void setBookmarks(const QString &filePath, const QList<TProjectBookmark> &marks);
    void setLastOpenedFiles(const QStringList &files);

signals:
    void projectOpened(int index);
    void projectClosed();
    void documentChanged();

private:
    TProjectsDocument m_document;
    TProjectSecrets m_secrets;
    QString m_folder;
    int m_openIndex = -1;
    QDateTime m_openedAt;
    std::shared_ptr<TFSVirtualItem> m_root;
    TProjectFilterClass m_filter;
};

} // namespace tessellon
