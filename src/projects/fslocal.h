#pragma once

// The local file system in the file-tree model: one live item per path (two registries, files
// and folders, paths compared case-sensitively), items on slow storage (network and removable
// file systems) run their actions in the background, and saves are atomic.

#include "projects/fstree.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

namespace tessellon {

class TFSLocalFileItem;
class TFSLocalDirectoryItem;
struct TFSLocalAccess;
using TFSLocalFileItemPtr = std::shared_ptr<TFSLocalFileItem>;
using TFSLocalDirectoryItemPtr = std::shared_ptr<TFSLocalDirectoryItem>;

class TFSLocalFileSystem
{
public:
    // Get or make the live item for a path. Relative paths are made absolute; "." and ".."
    // parts and trailing separators are removed.
    static TFSLocalFileItemPtr fileItem(const QString &path);
    static TFSLocalDirectoryItemPtr directoryItem(const QString &path);

    // Reloads the live folders in or under the given changed folders (see the change watcher).
    static void RefreshFolders(const QStringList &changedFolders);

    static TFSFileItemInstances &fileRegistry();
    static TFSFileItemInstances &folderRegistry();

    // Path functions ('/' separated, folders without a trailing '/', the root is "/").
    static QString normalizePath(const QString &path);
    static QString nameOf(const QString &path);
    // The text up to and including the last '/'.
    static QString folderOf(const QString &path);
    // The containing folder's path, or empty for the root.
    static QString parentPathOf(const QString &path);
    static QString extensionOf(const QString &path);
    static QString attributeText(quint32 mode, const QString &name);

    // Whether a path lies on slow storage. The check is replaceable for tests.
    using SlowCheck = std::function<bool(const QString &path)>;
    static void setSlowCheck(SlowCheck check); // empty restores the default
    static bool isSlowPath(const QString &path);
    // The default check's core: the file-system type of the mount holding `path`, looked up in
    // a /proc/self/mountinfo text, is a network or removable-media type.
    static bool isSlowByMountInfo(const QString &path, const QByteArray &mountInfo);

    // The step that writes a file's new content into the temporary file of an atomic save.
    // Replaceable for tests (to fail part-way); empty restores the default.
    using WriteStep = std::function<bool(QIODevice &out, const QByteArray &data)>;
    static void setWriteStep(WriteStep step);
    // Saves through a temporary file in the same folder renamed over the target; permissions
    // of an existing file are kept; any failure leaves the old content as it was.
    static bool saveFileAtomically(const QString &path, const QByteArray &data, QString *error);
};

class TFSLocalFileItem : public TFSFileItem
{
public:
    ~TFSLocalFileItem() override;
    QString parentPath() const override;
    TFSDirectoryItemPtr parentFolder() const override;
    bool isSymbolicLink() const override;
    QString attributeText() const override;
    bool Contains(const TFSBaseItemPtr &) const override { return false; }

    bool doRename(const QString &newName) override;
    void setName(const QString &newName) override;
    bool doLoad(TFSActionLoadStream &action, QByteArray &content) override;
    bool doSave(TFSActionSaveStream &action, const QByteArray &content) override;

protected:
    QString nameOfPath(const QString &path) const override;

private:
    friend class TFSLocalFileSystem;
    friend struct TFSLocalAccess;
    TFSLocalFileItem(const QString &path, bool background);
};

class TFSLocalDirectoryItem : public TFSDirectoryItem
{
public:
    ~TFSLocalDirectoryItem() override;
    QString parentPath() const override;
    TFSDirectoryItemPtr parentFolder() const override;
    bool isSymbolicLink() const override;
    bool isLoopingLink() const override;
    QString attributeText() const override;
    bool Contains(const TFSBaseItemPtr &item) const override;

    bool hasChildrenUnloaded() override;
    bool doRename(const QString &newName) override;
    void setName(const QString &newName) override;
    bool doReload(QList<TFSListingRecord> &records) override;
    TFSBaseItemPtr makeChildFromRecord(const TFSListingRecord &record) override;
    bool makesChildrenOffMainThread() const override { return true; }
    int dropEffects(const TFSBaseItemPtr &sourceParent, const TFSBaseItemPtr &item) override;
    bool isOnOtherRoot(const TFSBaseItemPtr &item) const override;
    TFSFileItemPtr doCreateFile(const QString &name) override;
    TFSDirectoryItemPtr doCreateFolder(const QString &name) override;
    bool deleteEntry(const TFSFileBasePtr &child) override;

protected:
    QString nameOfPath(const QString &path) const override;

private:
    friend class TFSLocalFileSystem;
    friend struct TFSLocalAccess;
    TFSLocalDirectoryItem(const QString &path, bool background);
    QString childPath(const QString &name) const;
};

} // namespace tessellon
