/*
 * Runs queued actions one after another on a worker thread and passes work back to the UI thread.
 * queue() lists an action and wakes workerLoop, which runs the first Waiting one and removes it if
 * run() returned Done; otherwise it stays listed. Work for the UI thread goes into tasks, and a
 * write to an eventfd makes drain() run it there. Where two locks are needed, queueLock comes
 * before an action's m_lock, and syncLock is not held together with either. After shutdown(),
 * instance() returns null for good.
 */
#include "projects/fsexecutor.h"

#include "projects/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessellon {

// Defined in fstree.cpp: the listeners told when an action enters or leaves the queue.
TFSActionHandlers &fsQueueHandlers();

namespace {

std::mutex s_instanceLock;
TFSActionExecutor *s_instance = nullptr;
// Keeps instance() from starting a second worker once shutdown() has run.
bool s_everShutDown = false;
// Atomic so that it can be read without s_instanceLock, which guards s_everShutDown.
std::atomic<bool> s_shuttingDown{false};
std::thread::id s_mainThreadId;
// Set after s_mainThreadId is written, so a thread that reads true here also sees the finished id.
std::atomic<bool> s_haveMainThread{false};

// One piece of work on its way to the UI thread, with its flags guarded by syncLock. started
// separates a task that shutdown may abandon from one whose function is already executing and must
// be waited for.
struct HandOff
{
    std::function<void()> fn;
    bool blocking = false;
    bool started = false;
    bool done = false;
};

} // namespace

struct TFSActionExecutor::Private
{
    // Queue
    mutable std::mutex queueLock;
    std::condition_variable wake;
    // Makes the worker ignore spurious wake-ups: queue() and shutdown() set it, and the worker
    // clears it just before it sleeps. Guarded by queueLock.
    bool signalled = false;
    bool terminated = false;
    // Picking an action to run does not take it out of this list; running is a second reference to
    // it.
    QList<TFSActionPtr> queue;
    TFSActionPtr running;
    std::thread worker;

    // Hand-off to the UI thread. An eventfd wakes a socket notifier on the UI thread; the
    // work itself passes through `tasks` under `syncLock`, so every hand-over of data is
    // ordered by a plain mutex.
    int eventFd = -1;
    QSocketNotifier *notifier = nullptr;
    std::mutex syncLock;
    std::condition_variable syncDone;
    std::deque<std::shared_ptr<HandOff>> tasks;
    // Set by shutdown() under syncLock. From then on no task is accepted and none is started.
    bool cancelled = false;

    void drain();
    void enqueueHandOff(const std::shared_ptr<HandOff> &task);
};

bool TFSActionExecutor::isMainThread()
{
    if (!s_haveMainThread.load())
        return true; // no executor yet: everything runs on the calling thread
    return std::this_thread::get_id() == s_mainThreadId;
}

bool TFSActionExecutor::isShuttingDown()
{
    return s_shuttingDown.load();
}

TFSActionExecutor *TFSActionExecutor::instance()
{
    std::lock_guard<std::mutex> guard(s_instanceLock);
    if (s_instance || s_everShutDown)
        return s_instance;
    QCoreApplication *app = QCoreApplication::instance();
    // A call from the wrong thread records nothing, so a later one from the UI thread can still
    // create the executor.
    if (!app || QThread::currentThread() != app->thread()) {
        qCWarning(lcProjects) << "the action executor must be created on the UI thread";
        return nullptr;
    }
    s_mainThreadId = std::this_thread::get_id();
    s_haveMainThread.store(true);
    s_instance = new TFSActionExecutor();
    qAddPostRoutine(&TFSActionExecutor::shutdown);
    return s_instance;
}

TFSActionExecutor::TFSActionExecutor()
    : d(new Private)
{
    // Non-blocking, so the read in drain() returns even when the counter is zero; close-on-exec
    // keeps the descriptor out of child programs.
    d->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->notifier = new QSocketNotifier(d->eventFd, QSocketNotifier::Read);
    Private *p = d;
    QObject::connect(d->notifier, &QSocketNotifier::activated, d->notifier,
                     [p]() { p->drain(); });
    // Started last because the worker uses d and what was set up in it above.
    d->worker = std::thread([this]() {
        pthread_setname_np(pthread_self(), "TFSItemManager");
        workerLoop();
    });
}

TFSActionExecutor::~TFSActionExecutor()
{
    // The notifier goes before its descriptor is closed, since it watches that descriptor. The
    // worker must have been joined by now, as destroying a joinable std::thread ends the program.
    delete d->notifier;
    if (d->eventFd >= 0)
        ::close(d->eventFd);
    delete d;
}

void TFSActionExecutor::shutdown()
{
    // The pointer is taken and cleared under the lock, so a second call finds null and returns.
    // The lock is released before the join, because the worker needs it to hand work over.
    TFSActionExecutor *executor = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        executor = s_instance;
        s_instance = nullptr;
        s_everShutDown = true;
    }
    if (!executor)
        return;
    s_shuttingDown.store(true);
    Private *d = executor->d;
    // A copy to walk over while dequeueLocked shrinks d->queue. It also keeps the actions alive
    // until the worker has ended.
    QList<TFSActionPtr> released;
    {
        std::lock_guard<std::mutex> guard(d->queueLock);
        released = d->queue;
        for (const TFSActionPtr &action : std::as_const(released)) {
            bool tell = false;
            executor->dequeueLocked(action, tell); // the running one is only marked
        }
        d->queue.clear();
        d->terminated = true;
        d->signalled = true;
    }
    d->wake.notify_all();
    {
        std::lock_guard<std::mutex> guard(d->syncLock);
        // Releases a worker that waits for a task not yet started. Without this the join below
        // would wait for the worker while the worker waits for this thread.
        d->cancelled = true;
        d->tasks.clear();
    }
    d->syncDone.notify_all();
    if (d->worker.joinable())
        d->worker.join();
    d->running.reset();
    released.clear();
    delete executor;
}

void TFSActionExecutor::workerLoop()
{
    Private *p = d;
    std::mutex &queueLock = p->queueLock;
    auto &queue = p->queue;
    auto &running = p->running;
    auto &terminated = p->terminated;
    auto &signalled = p->signalled;
    auto &wake = p->wake;
    for (;;) {
        TFSActionPtr next;
        {
            std::unique_lock<std::mutex> lock(queueLock);
            for (;;) {
                if (terminated)
                    return;
                // Actions in other states may stand ahead of a Waiting one and are passed over:
                // with Failed, Stopped, Waiting in the list, the third is taken.
                for (const TFSActionPtr &action : std::as_const(queue)) {
                    if (action->GetState() == TFSActionState::Waiting) {
                        next = action;
                        break;
                    }
                }
                if (next)
                    break;
                signalled = false;
                wake.wait(lock, [&]() { return signalled || terminated; });
            }
            running = next;
        }
        // Called without queueLock, so other threads can queue, stop and dequeue while the action
        // runs.
        const TFSActionState state = next->run();
        bool tell = false;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            running.reset();
            // With another result the action stays in the list, where queue() can set a Failed or
            // Stopped one back to Waiting.
            if (state == TFSActionState::Done && !terminated)
                dequeueLocked(next, tell);
        }
        // The queue's reference may have been the last but one; drop ours here on the worker
        // only after the UI thread no longer needs it (listeners hold their own).
        if (tell && !s_shuttingDown.load()) {
            TFSActionPtr told = next;
            TFSActionExecutor::postToMainThread([told]() { fsQueueHandlers().tell(told); });
        }
    }
}

// Runs on the UI thread when the eventfd becomes readable. One read resets the counter however
// many writes it has gathered, so three posts may cause a single activation; the loop therefore
// runs until tasks is empty. A write that comes after the read triggers the notifier again.
void TFSActionExecutor::Private::drain()
{
    quint64 value = 0;
    [[maybe_unused]] ssize_t n = ::read(eventFd, &value, sizeof value);
    for (;;) {
        std::shared_ptr<HandOff> task;
        {
            std::lock_guard<std::mutex> guard(syncLock);
            if (cancelled || tasks.empty())
                break;
            task = tasks.front();
            tasks.pop_front();
            task->started = true;
        }
        // fn is called without syncLock, so it may itself hand over further work.
        try {
            task->fn();
        } catch (...) {
            // A failing step must not take the UI thread down; the action keeps its state.
        }
        {
            std::lock_guard<std::mutex> guard(syncLock);
            task->done = true;
            task->fn = nullptr; // drop captured references on the UI thread
        }
        syncDone.notify_all();
    }
}

// The task is stored before the eventfd is written, so drain() finds it when it wakes. A blocking
// task must not come from the UI thread, which would then wait for itself; runOnMainThread rules
// that out by calling inline there.
void TFSActionExecutor::Private::enqueueHandOff(const std::shared_ptr<HandOff> &task)
{
    {
        std::lock_guard<std::mutex> guard(syncLock);
        if (cancelled)
            return;
        tasks.push_back(task);
    }
    const quint64 one = 1;
    [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
    if (!task->blocking)
        return;
    std::unique_lock<std::mutex> lock(syncLock);
    // Cancellation frees the caller if the task has not started. Once it has, fn may be using the
    // caller's data, so the wait lasts until done.
    syncDone.wait(lock, [&]() { return task->done || (cancelled && !task->started); });
}

void TFSActionExecutor::runOnMainThread(const std::function<void()> &fn)
{
    if (isMainThread()) {
        try {
            fn();
        } catch (...) {
        }
        return;
    }
    if (s_shuttingDown.load())
        return;
    TFSActionExecutor *executor = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        executor = s_instance;
    }
    if (!executor)
        return;
    auto task = std::make_shared<HandOff>();
    task->fn = fn;
    task->blocking = true;
    // The worker thread is the only other caller and shutdown joins it before deleting the
    // executor, so `executor` stays valid while we wait.
    executor->d->enqueueHandOff(task);
}

void TFSActionExecutor::postToMainThread(const std::function<void()> &fn)
{
    if (s_shuttingDown.load())
        return;
    TFSActionExecutor *executor = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        executor = s_instance;
    }
    if (!executor) {
        // Before an executor exists isMainThread() is true on any thread, so fn runs at once on
        // the caller's thread instead of later.
        if (isMainThread()) {
            try {
                fn();
            } catch (...) {
            }
        }
        return;
    }
    auto task = std::make_shared<HandOff>();
    task->fn = fn;
    executor->d->enqueueHandOff(task);
}

// Returns a copy, so the caller can walk it without the lock while the queue changes.
QList<TFSActionPtr> TFSActionExecutor::queuedActions() const
{
    std::lock_guard<std::mutex> guard(d->queueLock);
    return d->queue;
}

// Locks the action's m_lock itself, so the caller must have released it; that is why dequeue()
// checks m_queued in an inner scope.
bool TFSActionExecutor::dequeueLocked(const TFSActionPtr &action, bool &tell)
{
    std::lock_guard<std::mutex> guard(action->m_lock);
    if (action->m_state == TFSActionState::Running) {
        action->m_removeWhenFinished = true;
        return false;
    }
    // queue() and dequeue() both turn away an action whose m_queued is false.
    action->m_queued = false;
    if (action->m_inQueue) {
        action->m_inQueue = false;
        d->queue.removeOne(action);
        tell = true;
    }
    return true;
}

// Also restarts an action: Failed and Stopped go back to Waiting, while Running and Done are
// refused. A Failed one first loses its errors and then falls through to the Stopped case. The
// result is true as well for an action that was already waiting in the list.
bool TFSActionExecutor::queue(const TFSActionPtr &action, bool atFront)
{
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(d->queueLock);
        if (d->terminated)
            return false;
        std::lock_guard<std::mutex> actionGuard(action->m_lock);
        if (!action->m_queued)
            return false;
        switch (action->m_state) {
        case TFSActionState::Running:
        case TFSActionState::Done:
            return false;
        case TFSActionState::Failed:
            action->clearErrorFields();
            action->resetFailedSubActions();
            [[fallthrough]];
        case TFSActionState::Stopped:
            action->m_told = false;
            action->m_state = TFSActionState::Waiting;
            break;
        case TFSActionState::Waiting:
            break;
        }
        // Clears requests left from an earlier round, so that an old stop or removal does not hit
        // the new run.
        action->m_stopRequested = false;
        action->m_removeWhenFinished = false;
        if (!action->m_inQueue) {
            if (atFront)
                d->queue.prepend(action);
            else
                d->queue.append(action);
            action->m_inQueue = true;
            tell = true;
        } else if (atFront) {
            // Already listed, so just its place changes and the listeners are not told again.
            d->queue.removeOne(action);
            d->queue.prepend(action);
        }
        d->signalled = true;
    }
    d->wake.notify_all();
    // The listeners are told after both locks are released, because one that calls back into the
    // executor would otherwise lock the same mutex twice.
    if (tell) {
        if (isMainThread())
            fsQueueHandlers().tell(action);
        else
            postToMainThread([action]() { fsQueueHandlers().tell(action); });
    }
    return true;
}

// A Waiting action becomes Stopped at once and keeps its place in the list. A Running one is
// merely asked through m_stopRequested, so true means that the request was taken, not that the
// action has ended.
bool TFSActionExecutor::stop(const TFSActionPtr &action)
{
    std::lock_guard<std::mutex> guard(d->queueLock);
    std::lock_guard<std::mutex> actionGuard(action->m_lock);
    if (action->m_state == TFSActionState::Waiting) {
        action->m_state = TFSActionState::Stopped;
        return true;
    }
    if (action->m_state == TFSActionState::Running) {
        action->m_stopRequested = true;
        return true;
    }
    return false;
}

bool TFSActionExecutor::dequeue(const TFSActionPtr &action)
{
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(d->queueLock);
        {
            std::lock_guard<std::mutex> actionGuard(action->m_lock);
            if (!action->m_queued)
                return false;
        }
        // The result is ignored on purpose: a running action is just marked for removal, yet
        // dequeue() still reports true for it.
        dequeueLocked(action, tell);
    }
    if (tell && !s_shuttingDown.load()) {
        if (isMainThread())
            fsQueueHandlers().tell(action);
        else
            postToMainThread([action]() { fsQueueHandlers().tell(action); });
    }
    return true;
}

TFSActionPtr TFSActionExecutor::runningAction() const
{
    std::lock_guard<std::mutex> guard(d->queueLock);
    return d->running;
}

} // namespace tessellon
