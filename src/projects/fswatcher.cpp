/*
 * Keeps a file-system watcher in step with the loaded local folders and turns its reports into
 * batched refreshes. Actions that may change the folder set start one timer, whose timeout reads
 * the folder source and adjusts the watch list. Reports from the watcher collect in the sorted
 * m_pending list until a second timer hands them over together. Construction requests no rebuild,
 * so nothing is watched until such an action, requestRebuild or rebuildNow.
 */
#include "projects/fswatcher.h"

#include "projects/fslocal.h"
#include "projects/log.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tessellon {

namespace {

QStringList loadedLocalFolders()
{
    QStringList folders;
    for (const TFSFileBasePtr &item : TFSLocalFileSystem::folderRegistry().items()) {
        if (item->GetLoadState() == TFSLoadState::Loaded)
            folders << item->GetPath();
    }
    // Sorted by path, so that rebuildNow picks its folders in a stable order when the cap cuts the
    // list short.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Actions after which the set of loaded folders may have changed.
bool changesFolders(const TFSActionPtr &action)
{
    return std::dynamic_pointer_cast<TFSActionReload>(action)
           || std::dynamic_pointer_cast<TFSActionDeleteChild>(action)
           || std::dynamic_pointer_cast<TFSActionRename>(action)
           || std::dynamic_pointer_cast<TFSActionCreateDirectory>(action)
           || std::dynamic_pointer_cast<TFSActionDragDrop>(action);
}

} // namespace

TFSLocalChangeWatcher::TFSLocalChangeWatcher(QObject *parent)
    : QObject(parent)
    , m_source(loadedLocalFolders)
{
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildDelayMs);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(kCoalesceDelayMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &TFSLocalChangeWatcher::rebuildNow);
    connect(&m_pendingTimer, &QTimer::timeout, this, &TFSLocalChangeWatcher::flushPending);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &TFSLocalChangeWatcher::onDirectoryChanged);
    m_handlerId = TFSAction::AddGlobalHandler(
        [this](const TFSActionPtr &action) {
            if (changesFolders(action))
                requestRebuild();
        },
        this);
}

TFSLocalChangeWatcher::~TFSLocalChangeWatcher()
{
    // Set first, so that reports and flushes arriving during destruction do nothing. The global
    // handler captures a raw this and has to be removed before the object is gone.
    m_destroying = true;
    TFSAction::RemoveGlobalHandler(m_handlerId);
}

void TFSLocalChangeWatcher::setFolderSource(std::function<QStringList()> source)
{
    // An empty function falls back to the default, since calling an empty std::function throws. A
    // new source is first read at the next rebuild.
    m_source = source ? std::move(source) : std::function<QStringList()>(loadedLocalFolders);
}

void TFSLocalChangeWatcher::requestRebuild()
{
    // A running timer is not restarted: a steady stream of requests would otherwise keep putting
    // the rebuild off.
    if (!m_rebuildTimer.isActive())
        m_rebuildTimer.start();
}

void TFSLocalChangeWatcher::rebuildNow()
{
    m_rebuildTimer.stop();
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &folder : m_source()) {
        if (wanted.size() >= kMaxWatchedFolders)
            break;
        if (seen.contains(folder) || !QFileInfo(folder).isDir())
            continue;
        seen.insert(folder);
        wanted << folder;
    }
    // Change the watch list by difference, so folders watched before and after never miss a
    // change in between.
    const QStringList current = m_watcher.directories();
    QStringList gone;
    for (const QString &folder : current) {
        if (!seen.contains(folder))
            gone << folder;
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    const QSet<QString> have(current.cbegin(), current.cend());
    QStringList added;
    for (const QString &folder : std::as_const(wanted)) {
        if (!have.contains(folder))
            added << folder;
    }
    if (!added.isEmpty()) {
        const QStringList failed = m_watcher.addPaths(added);
        if (!failed.isEmpty())
            qCWarning(lcProjects) << "cannot watch" << failed;
    }
}

QStringList TFSLocalChangeWatcher::watchedFolders() const
{
    return m_watcher.directories();
}

bool TFSLocalChangeWatcher::isPending() const
{
    return m_pendingTimer.isActive() || !m_pending.isEmpty();
}

void TFSLocalChangeWatcher::onDirectoryChanged(const QString &path)
{
    if (m_destroying)
        return;
    const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    // The binary search keeps m_pending sorted and free of duplicates: with "/a/" and "/c/"
    // waiting, "/b/" goes between them and a second "/a/" is dropped.
    const auto at = std::lower_bound(m_pending.begin(), m_pending.end(), folder);
    if (at == m_pending.end() || *at != folder)
        m_pending.insert(at, folder);
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

void TFSLocalChangeWatcher::flushPending()
{
    if (m_destroying)
        return;
    // Copied and cleared before the refresh, so a report that arrives meanwhile starts a new batch
    // instead of being lost.
    const QStringList folders = m_pending;
    m_pending.clear();
    if (folders.isEmpty())
        return;
    TFSLocalFileSystem::RefreshFolders(folders);
    emit refreshed(folders);
}

} // namespace tessellon
