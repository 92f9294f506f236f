#pragma once

// Watches the loaded local folders and reloads them when something changes on disk. Changes
// are coalesced: the first report starts a 5000 ms timer, and when it fires every folder
// reported meanwhile is refreshed at once. The watch list is rebuilt 2000 ms after a request
// (and automatically after actions that load, create, rename or delete folders).

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tessellon {

class TFSLocalChangeWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRebuildDelayMs = 2000;
    static constexpr int kCoalesceDelayMs = 5000;
    // inotify watches one folder each (not subtrees), so the cap is far above what a few
    // expanded project trees need while staying well inside the per-user watch limit.
    static constexpr int kMaxWatchedFolders = 4096;

    explicit TFSLocalChangeWatcher(QObject *parent = nullptr);
    ~TFSLocalChangeWatcher() override;

    // The folders to watch; by default every live, loaded local folder item.
    void setFolderSource(std::function<QStringList()> source);
    void requestRebuild();
    void rebuildNow();
    QStringList watchedFolders() const;
    // True while reported changes wait for the coalescing timer.
    bool isPending() const;

signals:
    // Emitted after the pending folders (each with a trailing '/') were refreshed.
    void refreshed(const QStringList &folders);

private:
    void onDirectoryChanged(const QString &path);
    void flushPending();

    QFileSystemWatcher m_watcher;
    QTimer m_rebuildTimer;
    QTimer m_pendingTimer;
    QStringList m_pending;
    std::function<QStringList()> m_source;
    int m_handlerId = 0;
    bool m_destroying = false;
};

} // namespace tessellon
