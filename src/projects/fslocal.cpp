/*
 * Puts the local disk behind the file tree: items stand for paths, and POSIX and Qt calls list,
 * load, save, rename, create and delete them. Two registries, one for files and one for folders,
 * are keyed by path; getOrMake goes through them so that callers asking for the same path share
 * one item. A folder's doReload gathers plain records, and makeChildFromRecord turns them into
 * items without another look at the disk. doRename changes only the disk and setName only paths
 * and registry keys, so a complete rename needs both. Failed item operations throw TFSError, while
 * saveFileAtomically returns false with an error text.
 */
#include "projects/fslocal.h"

#include "common/atomicfile.h"
#include "projects/fsexecutor.h"
#include "projects/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessellon {

namespace {

// The context string is part of the key of every translation used here; changing it would leave
// the texts untranslated.
QString tr(const char *text)
{
    return QCoreApplication::translate("TFSLocal", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Guards both hooks below. Readers copy a hook under the lock and call it after releasing, so a
// slow hook blocks nobody and may itself set a hook without a deadlock.
std::mutex s_hookLock;
TFSLocalFileSystem::SlowCheck s_slowCheck;
TFSLocalFileSystem::WriteStep s_writeStep;

// The defaults mean "nothing found": mode 0 and size -1 stand for unknown values, and `exists`
// tells whether the rest may be used.
struct StatValues
{
    bool exists = false;
    bool isFolder = false;
    quint32 mode = 0;
    qint64 modifiedMs = 0;
    qint64 size = -1;
};

// Follows links first, so a link to a folder counts as a folder. A link whose target is gone fails
// stat but passes lstat, and so still exists, as a non-folder.
StatValues statPath(const QString &path)
{
    StatValues values;
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 && ::lstat(native.constData(), &st) != 0)
        return values;
    values.exists = true;
    values.isFolder = S_ISDIR(st.st_mode);
    values.mode = st.st_mode;
    // Whole seconds and nanoseconds are joined into milliseconds: 5 s and 250000000 ns give 5250.
    // The 64-bit cast comes before the multiplication to keep it from overflowing.
    values.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    values.size = qint64(st.st_size);
    return values;
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes prefix tests stop at a name boundary: "/a/bc" starts with "/a/b" but not with "/a/b/". The
// root already ends in a slash and stays "/".
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Moves `from` to `to` but never over an existing entry (atomically where the file system
// supports it, else with a check first).
bool renameNoReplace(const QString &from, const QString &to, int *error)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the kernel or the file system lacks the no-replace rename, so the
    // fallback below is tried. Any other code, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) {
        *error = errno;
        return false;
    }
    struct stat st;
    // lstat rather than stat, so that a link with a missing target also counts as an entry in the
    // way.
    if (::lstat(b.constData(), &st) == 0) {
        *error = EEXIST;
        return false;
    }
    if (::rename(a.constData(), b.constData()) == 0)
        return true;
    *error = errno;
    return false;
}

} // namespace

// Items are made only here, so that each one is registered.
struct TFSLocalAccess
{
    template<typename Item>
    static std::shared_ptr<Item> make(const QString &path, bool background)
    {
        return std::shared_ptr<Item>(new Item(path, background));
    }
};

namespace {

// Makes (or finds) an item; `known` carries values from a listing, else they are read here
// for foreground items.
// Safe on any thread: the registry finds or adds in one step, and the values are atomics.
template<typename Item>
std::shared_ptr<Item> getOrMake(TFSFileItemInstances &registry, const QString &path,
                                bool background, const StatValues *known)
{
    // Only file items have a size to set; the compile-time test lets the same lambda work for
    // folder items.
    auto apply = [](Item &item, const StatValues &values) {
        item.setAttributes(values.mode);
        item.setModifiedMs(values.modifiedMs);
        if constexpr (std::is_base_of_v<TFSFileItem, Item>)
            item.setSize(values.size);
    };
    if (TFSFileBasePtr live = registry.find(path)) {
        // The cast is unchecked. It holds because file items go only into fileRegistry and folder
        // items only into folderRegistry, so callers must pair the registry with the right Item
        // type.
        auto item = std::static_pointer_cast<Item>(live);
        if (known && known->exists)
            apply(*item, *known);
        return item;
    }
    // Three cases: listing values are used as they are, a foreground item is read from disk now,
    // and a background item without a listing stays without values so that slow storage is not
    // touched.
    StatValues values;
    if (known)
        values = *known;
    else if (!background)
        values = statPath(path);
    // Set only when the maker runs, that is, when this call created the item. It stays false if
    // another thread added the path first.
    bool made = false;
    auto item = std::static_pointer_cast<Item>(registry.findOrAdd(path, [&] {
        made = true;
        std::shared_ptr<Item> fresh = TFSLocalAccess::make<Item>(path, background);
        if (values.exists)
            apply(*fresh, values);
        return TFSFileBasePtr(fresh);
    }));
    // Another thread made it between the look-up and the add: the listing's values win.
    if (!made && known && known->exists)
        apply(*item, *known);
    return item;
}

// Names are compared whole with the type field of mountinfo, so a FUSE file system needs its
// "fuse." prefix here; a type that is not listed counts as fast.
const QSet<QString> &slowFileSystemTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("nfs"),          QStringLiteral("nfs4"),
        QStringLiteral("cifs"),         QStringLiteral("smb3"),
        QStringLiteral("smbfs"),        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),          QStringLiteral("9p"),
        QStringLiteral("ceph"),         QStringLiteral("glusterfs"),
        QStringLiteral("lustre"),       QStringLiteral("davfs"),
        QStringLiteral("sshfs"),        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),  QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.curlftpfs"), QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.smbnetfs"), QStringLiteral("fuse.davfs2"),
        QStringLiteral("iso9660"),      QStringLiteral("udf"),
    };
    return types;
}

// Mount points in mountinfo escape space, tab, newline and backslash as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    // Collects bytes and decodes them only at the end, so multi-byte characters in a name stay
    // whole.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash. In "/mnt/my\040disk" the digits 040 are
        // octal for 32, a space, and the index skips past them. A backslash without valid octal
        // digits is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

struct MountEntry
{
    QString mountPoint;
    QString type;
    QString device; // major:minor
};

// Finds the mount that holds `path` by taking the longest mount point that covers it: for
// "/mnt/data/a", "/mnt/data" beats "/". The path must be absolute and normalized, because the
// comparison is purely textual.
std::optional<MountEntry> mountOf(const QString &path, const QByteArray &mountInfo)
{
    std::optional<MountEntry> best;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A variable number of optional fields precedes the lone "-", so the type is found
        // relative to it. In "36 35 98:0 / /mnt/data rw - ext4 ..." the dash is field 6, the type
        // field 7, the device field 2 and the mount point field 4. Lines too short for this are
        // skipped.
        const int dash = int(fields.indexOf(QByteArray("-")));
        if (fields.size() < 5 || dash < 6 || dash + 1 >= fields.size())
            continue;
        const QString mountPoint = unescapeMountField(fields.at(4));
        // The root needs its own test, since adding a slash to it would give "//", which no
        // normalized path starts with.
        const bool covers = mountPoint == QLatin1String("/") || path == mountPoint
                            || path.startsWith(mountPoint + QLatin1Char('/'));
        if (!covers)
            continue;
        // The last matching line wins among equal mount points (the one mounted on top).
        if (!best || mountPoint.size() >= best->mountPoint.size())
            best = MountEntry{mountPoint, QString::fromLatin1(fields.at(dash + 1)),
                              QString::fromLatin1(fields.at(2))};
    }
    return best;
}

bool isRemovableDevice(const QString &device)
{
    const QString base = QStringLiteral("/sys/dev/block/") + device;
    // A whole disk has the flag in its own directory, while a partition's directory lies inside
    // that of its disk, hence the second candidate. The first file that opens decides; with
    // neither, the device counts as fixed.
    for (const QString &candidate :
         {base + QStringLiteral("/removable"), base + QStringLiteral("/../removable")}) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}

// Slow means a listed file system type or a removable device. If the mount table cannot be read,
// the path counts as fast.
bool defaultSlowCheck(const QString &path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray info = file.readAll();
    if (TFSLocalFileSystem::isSlowByMountInfo(path, info))
        return true;
    const std::optional<MountEntry> mount = mountOf(path, info);
    return mount && isRemovableDevice(mount->device);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// File system

TFSFileItemInstances &TFSLocalFileSystem::fileRegistry()
{
    // Built on first use, so it does not depend on the order in which static objects of different
    // source files are initialized.
    static TFSFileItemInstances registry(true);
    return registry;
}

TFSFileItemInstances &TFSLocalFileSystem::folderRegistry()
{
    static TFSFileItemInstances registry(true);
    return registry;
}

// Gives the form used as registry key: absolute, without "." or ".." parts and without a trailing
// slash, so "/a/b/../c/" becomes "/a/c". Links are not resolved, so a link and its target remain
// separate items.
QString TFSLocalFileSystem::normalizePath(const QString &path)
{
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QString clean = QDir::cleanPath(absolute);
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// The root is its own name. Without any slash, lastIndexOf gives -1 and the whole text is
// returned.
QString TFSLocalFileSystem::nameOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Keeps the trailing slash, so a new name can be appended directly: "/a/b.txt" gives "/a/".
QString TFSLocalFileSystem::folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/a/b" gives "/a" and "/a" gives "/". The root, an empty path and a path without a slash give an
// empty string, which callers take as "no parent".
QString TFSLocalFileSystem::parentPathOf(const QString &path)
{
    if (path == QLatin1String("/") || path.isEmpty())
        return QString();
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString TFSLocalFileSystem::extensionOf(const QString &path)
{
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    // The dot must come after the last slash: "/a.b/c" has no extension. The dot is part of the
    // result, and a name such as ".profile" is returned whole.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.mid(dot) : QString();
}

QString TFSLocalFileSystem::attributeText(quint32 mode, const QString &name)
{
    QStringList words;
    // Mode 0 means the attributes were not read, as for a background item without a listing, so
    // nothing is claimed then. Only the owner's write bit counts.
    if (mode != 0 && !(mode & S_IWUSR))
        words << tr("Read only");
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String("/"))
        words << tr("Hidden");
    return words.join(QStringLiteral(", "));
}

// An empty function brings back the default check.
void TFSLocalFileSystem::setSlowCheck(SlowCheck check)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_slowCheck = std::move(check);
}

bool TFSLocalFileSystem::isSlowPath(const QString &path)
{
    // The copy is called outside the lock, because a check may read files and take time.
    SlowCheck check;
    {
        std::lock_guard<std::mutex> guard(s_hookLock);
        check = s_slowCheck;
    }
    return check ? check(path) : defaultSlowCheck(path);
}

bool TFSLocalFileSystem::isSlowByMountInfo(const QString &path, const QByteArray &mountInfo)
{
    const std::optional<MountEntry> mount = mountOf(path, mountInfo);
    return mount && slowFileSystemTypes().contains(mount->type);
}

void TFSLocalFileSystem::setWriteStep(WriteStep step)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_writeStep = std::move(step);
}

// `error` must not be null; it is written on failure. On the QSaveFile path the old file stays
// untouched until commit succeeds.
bool TFSLocalFileSystem::saveFileAtomically(const QString &path, const QByteArray &data,
                                            QString *error)
{
    WriteStep step;
    {
        std::lock_guard<std::mutex> guard(s_hookLock);
        step = s_writeStep;
    }
    // A file with several hard links is rewritten in place (after a safety copy): replacing
    // it would leave the other names with the old content.
    if (!step && hasSeveralLinks(path))
        return writeFileInPlace(path, data, error);
    QSaveFile file(path);
    // QSaveFile writes a temporary file beside the target, copies the existing file's
    // permissions to it and renames it over the target only on commit.
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // A step replaces the write itself and reports success on its own. Without one, a short write
    // counts as a failure, even if the file object shows no error.
    const bool written = step ? step(file, data) : file.write(data) == data.size();
    if (!written || file.error() != QFileDevice::NoError) {
        *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                      : tr("The file could not be written.");
        // Drops the temporary file's content, so the target keeps what it had.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

TFSLocalFileItemPtr TFSLocalFileSystem::fileItem(const QString &path)
{
    const QString clean = normalizePath(path);
    // The slow check runs even if the item is already live, but its result matters only for a new
    // one. With no listing values, a live item comes back without its attributes being read again.
    return getOrMake<TFSLocalFileItem>(fileRegistry(), clean, isSlowPath(clean), nullptr);
}

TFSLocalDirectoryItemPtr TFSLocalFileSystem::directoryItem(const QString &path)
{
    const QString clean = normalizePath(path);
    return getOrMake<TFSLocalDirectoryItem>(folderRegistry(), clean, isSlowPath(clean), nullptr);
}

// Reloads the live part of the tree at or below the changed folders. Paths are collected first and
// reloaded afterwards, so the reloads cannot disturb the walk over the registry.
void TFSLocalFileSystem::RefreshFolders(const QStringList &changedFolders)
{
    QStringList changed;
    for (const QString &folder : changedFolders)
        changed << withSlash(normalizePath(folder));
    // Both sides end in a slash, so a folder is under itself, while "/a/bc" is not under "/a/b".
    auto under = [&](const QString &path) {
        const QString slashed = withSlash(path);
        for (const QString &folder : std::as_const(changed)) {
            if (slashed.startsWith(folder))
                return true;
        }
        return false;
    };
    QStringList collected;
    // Siblings share a parent, so the set keeps each path to one reload, and the list keeps the
    // order in which they were found.
    QSet<QString> seen;
    auto collect = [&](const QString &path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            collected << path;
        }
    };
    for (const TFSFileBasePtr &item : folderRegistry().items()) {
        // With "/p" changed and a loaded "/p/x" alive, "/p" is collected as its parent and then
        // "/p/x" itself. A folder that is not loaded is not collected on its own account.
        const QString parent = item->parentPath();
        if (!parent.isEmpty() && under(parent))
            collect(parent);
        if (item->GetLoadState() == TFSLoadState::Loaded && under(item->GetPath()))
            collect(item->GetPath());
    }
    for (const QString &path : std::as_const(collected))
        directoryItem(path)->Reload();
}

// ---------------------------------------------------------------------------------------------
// Files

TFSLocalFileItem::TFSLocalFileItem(const QString &path, bool background)
    : TFSFileItem(path, background)
{
    setLoadState(TFSLoadState::Loaded); // a file has no children to load
}

TFSLocalFileItem::~TFSLocalFileItem()
{
    // Finds the entry by the current path, which is why setName has to move the registry key
    // together with the path.
    TFSLocalFileSystem::fileRegistry().remove(this, GetPath());
}

QString TFSLocalFileItem::nameOfPath(const QString &path) const
{
    return TFSLocalFileSystem::nameOf(path);
}

QString TFSLocalFileItem::parentPath() const
{
    return TFSLocalFileSystem::parentPathOf(GetPath());
}

// Returns the parent only if it is already live; it never creates one, so null does not mean that
// the folder is missing on disk.
TFSDirectoryItemPtr TFSLocalFileItem::parentFolder() const
{
    const QString parent = parentPath();
    if (parent.isEmpty())
        return nullptr;
    return std::static_pointer_cast<TFSDirectoryItem>(
        TFSLocalFileSystem::folderRegistry().find(parent));
}

bool TFSLocalFileItem::isSymbolicLink() const
{
    return isLink(GetPath());
}

QString TFSLocalFileItem::attributeText() const
{
    return TFSLocalFileSystem::attributeText(attributes(), GetName());
}

bool TFSLocalFileItem::doRename(const QString &newName)
{
    const QString from = GetPath();
    // `newName` is a bare name: the file stays in its folder.
    const QString to = TFSLocalFileSystem::folderOf(from) + newName;
    int error = 0;
    if (renameNoReplace(from, to, &error))
        return true;
    if (error == EEXIST)
        throw TFSError(QStringLiteral("EOSError"),
                       tr("\"%1\" already exists.").arg(newName));
    throw TFSError(QStringLiteral("EOSError"), systemError(error));
}

void TFSLocalFileItem::setName(const QString &newName)
{
    const QString oldPath = GetPath();
    const QString newPath = TFSLocalFileSystem::folderOf(oldPath) + newName;
    const TFSFileBase *self = this;
    // Only this item's own entry moves (another live item may share a prefix of its name).
    TFSLocalFileSystem::fileRegistry().rekey(
        oldPath, newPath, QChar(0),
        [self](const TFSFileBasePtr &item) { return item.get() == self; });
    setPath(newPath);
}

bool TFSLocalFileItem::doLoad(TFSActionLoadStream &action, QByteArray &content)
{
    QFile file(GetPath());
    if (!file.open(QIODevice::ReadOnly))
        throw TFSError(QStringLiteral("EOSError"), file.errorString());
    // The first call announces the expected size. After reading, the real length is used for both
    // values, since the file may have changed size or may report none.
    action.setProgress(file.size(), 0);
    content = file.readAll();
    // readAll returns only the bytes it got, so a read error has to be asked for separately.
    if (file.error() != QFileDevice::NoError)
        throw TFSError(QStringLiteral("EOSError"), file.errorString());
    action.setProgress(content.size(), content.size());
    return true;
}

bool TFSLocalFileItem::doSave(TFSActionSaveStream &action, const QByteArray &content)
{
    QString error;
    action.setProgress(content.size(), 0);
    if (!TFSLocalFileSystem::saveFileAtomically(GetPath(), content, &error))
        throw TFSError(QStringLiteral("EOSError"), error);
    action.setProgress(content.size(), content.size());
    // Saving changes the time on disk and may change the mode, so both are read back; otherwise
    // the item would still show the values from before its own save.
    const StatValues values = statPath(GetPath());
    if (values.exists) {
        setModifiedMs(values.modifiedMs);
        setAttributes(values.mode);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Folders

TFSLocalDirectoryItem::TFSLocalDirectoryItem(const QString &path, bool background)
    : TFSDirectoryItem(path, background)
{
}

TFSLocalDirectoryItem::~TFSLocalDirectoryItem()
{
    TFSLocalFileSystem::folderRegistry().remove(this, GetPath());
}

QString TFSLocalDirectoryItem::nameOfPath(const QString &path) const
{
    return TFSLocalFileSystem::nameOf(path);
}

QString TFSLocalDirectoryItem::childPath(const QString &name) const
{
    // withSlash keeps children of the root at "/x" rather than "//x".
    return withSlash(GetPath()) + name;
}

QString TFSLocalDirectoryItem::parentPath() const
{
    return TFSLocalFileSystem::parentPathOf(GetPath());
}

TFSDirectoryItemPtr TFSLocalDirectoryItem::parentFolder() const
{
    const QString parent = parentPath();
    if (parent.isEmpty())
        return nullptr;
    return std::static_pointer_cast<TFSDirectoryItem>(
        TFSLocalFileSystem::folderRegistry().find(parent));
}

bool TFSLocalDirectoryItem::isSymbolicLink() const
{
    return isLink(GetPath());
}

// True when the link leads to a folder that contains it, so that expanding it would never end. For
// "/a/b/up" pointing to "/a", the parent "/a/b/" starts with "/a/". A broken link has an empty
// canonical path and does not count.
bool TFSLocalDirectoryItem::isLoopingLink() const
{
    const QString path = GetPath();
    if (!isLink(path))
        return false;
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString parent = QFileInfo(parentPath()).canonicalFilePath();
    return !target.isEmpty() && !parent.isEmpty()
           && withSlash(parent).startsWith(withSlash(target));
}

QString TFSLocalDirectoryItem::attributeText() const
{
    return TFSLocalFileSystem::attributeText(attributes(), GetName());
}

// Compares paths only, at any depth and without touching the disk. The test for `this` matters for
// the root, whose own path starts with "/".
bool TFSLocalDirectoryItem::Contains(const TFSBaseItemPtr &item) const
{
    auto file = std::dynamic_pointer_cast<TFSFileBase>(item);
    return file && file.get() != this && file->GetPath().startsWith(withSlash(GetPath()));
}

bool TFSLocalDirectoryItem::hasChildrenUnloaded()
{
    if (IsBackground())
        return true; // never touch slow storage from here
    // Stops at the first entry other than "." and "..", so a large folder costs no more than a
    // small one.
    bool any = false;
    if (DIR *dir = ::opendir(QFile::encodeName(GetPath()).constData())) {
        while (dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                any = true;
                break;
            }
        }
        ::closedir(dir);
    }
    if (!any && GetLoadState() == TFSLoadState::NotLoaded)
        setLoadState(TFSLoadState::Loaded); // nothing to expand
    return any;
}

bool TFSLocalDirectoryItem::doRename(const QString &newName)
{
    const QString from = GetPath();
    const QString parent = parentPath();
    // The root has no parent folder in which to build a new name, so it is refused before any disk
    // call.
    if (parent.isEmpty())
        throw TFSError(QStringLiteral("EOSError"), tr("The root folder cannot be renamed."));
    const QString to = withSlash(parent) + newName;
    int error = 0;
    if (renameNoReplace(from, to, &error))
        return true;
    if (error == EEXIST)
        throw TFSError(QStringLiteral("EOSError"), tr("\"%1\" already exists.").arg(newName));
    throw TFSError(QStringLiteral("EOSError"), systemError(error));
}

void TFSLocalDirectoryItem::setName(const QString &newName)
{
    // Both paths are worked out before anything moves, because setPath changes what GetPath and
    // parentPath return.
    const QString oldPath = GetPath();
    const QString newPath = withSlash(parentPath()) + newName;
    // Everything alive below the folder follows it, so open documents keep working.
    for (TFSFileItemInstances *registry :
         {&TFSLocalFileSystem::folderRegistry(), &TFSLocalFileSystem::fileRegistry()}) {
        // Renaming "/a/b" to "/a/c" moves a live "/a/b/x.txt" to "/a/c/x.txt". Each returned pair
        // holds an item and its new path, which the item must be given to stay in step with its
        // key.
        const auto moved = registry->rekey(oldPath, newPath, QLatin1Char('/'));
        for (const auto &entry : moved)
            entry.first->setPath(entry.second);
    }
    setPath(newPath);
}

// Fills `records` in the order the disk returns them, unsorted, and makes no items.
bool TFSLocalDirectoryItem::doReload(QList<TFSListingRecord> &records)
{
    const QString path = GetPath();
    const StatValues self = statPath(path);
    if (!self.exists || !self.isFolder)
        return true; // nothing there (any more): no entries
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        throw TFSError(QStringLiteral("EOSError"), systemError(errno));
    const QString prefix = withSlash(path);
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        TFSListingRecord record;
        record.path = prefix + QFile::decodeName(entry->d_name);
        // Follows links, so a link to a folder is listed as a folder and a broken link as a file.
        const StatValues values = statPath(record.path);
        record.isFolder = values.isFolder;
        record.attributes = values.mode;
        record.modifiedMs = values.modifiedMs;
        record.size = values.isFolder ? -1 : values.size;
        records.append(record);
    }
    ::closedir(dir);
    return true;
}

TFSBaseItemPtr TFSLocalDirectoryItem::makeChildFromRecord(const TFSListingRecord &record)
{
    StatValues values;
    // Marks the values as usable. getOrMake then needs no disk access and also refreshes an item
    // that is already live.
    values.exists = true;
    values.isFolder = record.isFolder;
    values.mode = record.attributes;
    values.modifiedMs = record.modifiedMs;
    values.size = record.size;
    // Children take over the folder's background flag, which saves a look at the mount table for
    // each entry.
    if (record.isFolder)
        return getOrMake<TFSLocalDirectoryItem>(TFSLocalFileSystem::folderRegistry(),
                                                record.path, IsBackground(), &values);
    return getOrMake<TFSLocalFileItem>(TFSLocalFileSystem::fileRegistry(), record.path,
                                       IsBackground(), &values);
}

int TFSLocalDirectoryItem::dropEffects(const TFSBaseItemPtr &sourceParent,
                                       const TFSBaseItemPtr &)
{
    // Offers copy and move for items from any other file system folder. Dropping onto the folder
    // they are already in is refused.
    if (sourceParent && sourceParent->isFileSystemItem() && sourceParent.get() != this)
        return fsdeCopy | fsdeMove;
    return fsdeNone;
}

bool TFSLocalDirectoryItem::isOnOtherRoot(const TFSBaseItemPtr &item) const
{
    auto file = std::dynamic_pointer_cast<TFSFileBase>(item);
    if (!file)
        return false;
    // The device of the mounted file system plays the part of a drive or share.
    struct stat mine;
    struct stat theirs;
    // The item is examined with lstat because a link itself would be moved, not its target. If
    // either call fails, the answer is false.
    if (::stat(QFile::encodeName(GetPath()).constData(), &mine) != 0
        || ::lstat(QFile::encodeName(file->GetPath()).constData(), &theirs) != 0)
        return false;
    return mine.st_dev != theirs.st_dev;
}

TFSFileItemPtr TFSLocalDirectoryItem::doCreateFile(const QString &name)
{
    const QString path = childPath(name);
    // O_TRUNC empties a file that already has this name. The mode 0666 is narrowed by the
    // process's umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw TFSError(QStringLiteral("EOSError"), systemError(errno));
    ::close(fd);
    StatValues values = statPath(path);
    auto item = getOrMake<TFSLocalFileItem>(TFSLocalFileSystem::fileRegistry(), path,
                                            IsBackground(), &values);
    // Gives the item a size even if statPath found nothing, in which case getOrMake applies no
    // values.
    item->setSize(0);
    return item;
}

TFSDirectoryItemPtr TFSLocalDirectoryItem::doCreateFolder(const QString &name)
{
    const QString path = childPath(name);
    // mkdir fails if the name is taken, so unlike doCreateFile this never takes over an existing
    // entry.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw TFSError(QStringLiteral("EOSError"), systemError(errno));
    StatValues values = statPath(path);
    auto item = getOrMake<TFSLocalDirectoryItem>(TFSLocalFileSystem::folderRegistry(), path,
                                                 IsBackground(), &values);
    // A folder just made is empty: nothing to list.
    if (item->GetLoadState() == TFSLoadState::NotLoaded)
        item->setLoadState(TFSLoadState::Loaded);
    return item;
}

// rmdir removes only empty folders, so the content of a folder must be deleted before the folder
// itself; otherwise this throws.
bool TFSLocalDirectoryItem::deleteEntry(const TFSFileBasePtr &child)
{
    const QString path = childPath(child->GetName());
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        // A missing entry counts as success, so deleting twice, or after another program did it,
        // raises no error.
        if (errno == ENOENT)
            return true; // already gone
        throw TFSError(QStringLiteral("EOSError"), systemError(errno));
    }
    // Links are removed as links, never through the folder they point to.
    const int result = S_ISDIR(st.st_mode) ? ::rmdir(native.constData())
                                           : ::unlink(native.constData());
    if (result != 0)
        throw TFSError(QStringLiteral("EOSError"),
                       tr("Cannot delete \"%1\": %2").arg(path, systemError(errno)));
    return true;
}

} // namespace tessellon
