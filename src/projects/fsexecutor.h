#pragma once

// The process-wide file-tree action executor: one worker thread ("TFSItemManager") that runs
// queued actions one at a time, in queue order, plus the hand-off that runs tree changes and
// listener calls on the UI thread while the worker waits.

#include "projects/fstree.h"

#include <QList>

#include <functional>

namespace tessellon {

class TFSActionExecutor
{
public:
    // Created on first use; the first call must come from the UI thread (the thread that runs
    // the Qt event loop) because the hand-off to that thread is set up there.
    static TFSActionExecutor *instance();
    // Empties the queue, ends the worker and stops telling listeners. Called at exit (also
    // registered as a Qt post routine). Safe to call more than once.
    static void shutdown();
    static bool isShuttingDown();

    // Queue operations; see TFSAction::Queue, Stop and Dequeue.
    bool queue(const TFSActionPtr &action, bool atFront);
    bool stop(const TFSActionPtr &action);
    bool dequeue(const TFSActionPtr &action);
    QList<TFSActionPtr> queuedActions() const;
    TFSActionPtr runningAction() const;

    static bool isMainThread();
    // Runs `fn` on the UI thread: inline when called there, else hands it over and waits until
    // it has run (or until shutdown cancels it). Exceptions inside `fn` are swallowed.
    static void runOnMainThread(const std::function<void()> &fn);
    // Runs `fn` on the UI thread later, without waiting.
    static void postToMainThread(const std::function<void()> &fn);

    ~TFSActionExecutor();

private:
    TFSActionExecutor();
    void workerLoop();
    // Takes a non-running action out of the queue (queue lock held); sets `tell` when the
    // queue listeners must hear of it. Returns false for a running action (only marked).
    bool dequeueLocked(const TFSActionPtr &action, bool &tell);
    struct Private;
    Private *d;
};

} // namespace tessellon
