#include "threads/threadworker.h"
#include "threads/log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <deque>
#include <exception>
#include <stdexcept>

namespace tessellon {

namespace {

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

TThreadTask::TThreadTask(bool ownedByWorker)
    : m_ownedByWorker(ownedByWorker)
{
}

TThreadTask::~TThreadTask() = default;

void TThreadTask::Fail(const QString &message)
{
    m_failed = true;
    m_errorMessage = message;
}

TThreadWorker::TThreadWorker(bool doneInGuiThread, bool pumpBySynchronize,
                             const QString &threadName)
    : m_doneInGuiThread(doneInGuiThread)
    , m_pumpBySynchronize(pumpBySynchronize)
    , m_threadName(threadName)
{
    // Qt hands the object name to the operating system when the thread starts; Linux keeps
    // at most 15 bytes and refuses or cuts longer names, so cut it here at a character edge.
    setObjectName(QString::fromUtf8(osThreadName(threadName)));
}

TThreadWorker::~TThreadWorker()
{
    Shutdown();
}

QByteArray TThreadWorker::osThreadName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= 15)
        return bytes;
    int cut = 15;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

void TThreadWorker::Start()
{
    if (m_started)
        return;
    m_started = true;
    start();
}

void TThreadWorker::Shutdown()
{
    Terminate();
    if (!m_started)
        return;
    const bool pump = onGuiThread() && QCoreApplication::instance();
    while (!Finished()) {
        if (pump)
            pumpGuiThreadCalls();
        wait(QDeadlineTimer(25));
    }
    wait();
}

bool TThreadWorker::TryReserve(std::function<void(TThreadTask *)> *assign)
{
    bool reserved = false;
    {
        std::lock_guard<std::mutex> lock(m_readyLock);
        if (m_ready) {
            m_ready = false;
            reserved = true;
        }
    }
    if (assign) {
        if (reserved)
            *assign = [this](TThreadTask *task) { AssignTask(task); };
        else
            *assign = nullptr;
    }
    return reserved;
}

void TThreadWorker::AssignTask(TThreadTask *task)
{
    if (!task) {
        std::lock_guard<std::mutex> lock(m_readyLock);
        m_ready = true;
        return;
    }
    {
        // Written under the task lock: Cancel reads it from other threads.
        std::lock_guard<std::mutex> lock(m_taskLock);
        if (m_exited) {
            // The thread has already left; an owned task would otherwise never be freed.
            if (task->OwnedByWorker())
                delete task;
            return;
        }
        m_currentTask = task;
    }
    TaskAssigned(task);
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeSignalled = true;
    }
    m_wakeCond.notify_one();
}

void TThreadWorker::Cancel()
{
    std::lock_guard<std::mutex> lock(m_taskLock);
    if (m_currentTask)
        m_currentTask->m_cancelled.store(true, std::memory_order_release);
    else if (m_finishedTask)
        m_finishedTask->m_cancelled.store(true, std::memory_order_release);
}

bool TThreadWorker::IsReady() const
{
    std::lock_guard<std::mutex> lock(m_readyLock);
    return m_ready;
}

void TThreadWorker::Terminate()
{
    m_terminated.store(true, std::memory_order_release);
    requestInterruption();
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeSignalled = true;
    }
    m_wakeCond.notify_one();
}

void TThreadWorker::waitForWake()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeCond.wait(lock, [this] { return m_wakeSignalled; });
    m_wakeSignalled = false; // auto-reset
}

void TThreadWorker::runTask(TThreadTask *task)
{
    task->m_failed = false;
    task->m_errorMessage.clear();
    task->m_worker = this;
    // Any exception fails the task only; the worker lives on.
    try {
        ProcessTask(task);
    } catch (...) {
        task->Fail(messageOf(std::current_exception()));
    }
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        m_finishedTask = task;
        m_currentTask = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_readyLock);
        m_ready = true;
    }
    if (!Terminated() && OnTaskExecuted) {
        try {
            OnTaskExecuted(this, task, task->Cancelled());
        } catch (...) {
            task->Fail(messageOf(std::current_exception()));
        }
    }
    auto done = [this, task] { doneStep(task); };
    if (m_doneInGuiThread) {
        try {
            runInGuiThread(done);
        } catch (...) {
        }
    } else {
        done();
    }
}

void TThreadWorker::doneStep(TThreadTask *task)
{
    // Read before the callback: a creator that owns the task may free it as soon as the
    // callback has told it the work is done.
    const bool owned = task->OwnedByWorker();
    const bool cancelled = task->Cancelled();
    if (!owned) {
        // From here on Cancel leaves the task alone: its creator may free it at any moment.
        std::lock_guard<std::mutex> lock(m_taskLock);
        if (m_finishedTask == task)
            m_finishedTask = nullptr;
    }
    if (!Terminated() && OnTaskDone) {
        try {
            OnTaskDone(this, task, cancelled || task->Cancelled());
        } catch (...) {
            qCDebug(lcThreads) << m_threadName << "done callback failed:"
                               << messageOf(std::current_exception());
        }
    }
    std::lock_guard<std::mutex> lock(m_taskLock);
    if (m_finishedTask == task)
        m_finishedTask = nullptr;
    if (owned)
        delete task;
}

void TThreadWorker::run()
{
    try {
        ThreadStarted();
        while (!Terminated()) {
            waitForWake();
            TThreadTask *task = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_taskLock);
                task = m_currentTask;
            }
            if (!task)
                continue;
            if (Terminated())
                break;
            runTask(task);
        }
    } catch (...) {
        qCWarning(lcThreads) << m_threadName
                             << "ended by an error:" << messageOf(std::current_exception());
    }
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        if (m_currentTask && m_currentTask->OwnedByWorker())
            delete m_currentTask;
        m_currentTask = nullptr;
        m_exited = true;
    }
    try {
        ThreadFinishing();
    } catch (...) {
    }
    m_finished.store(true, std::memory_order_release);
}

namespace {

// Calls waiting for the GUI thread. They travel through this standard-mutex queue rather than
// through the posted event itself, so the hand-over is ordered by primitives that thread
// checkers understand; the posted event only says "drain the queue".
struct PendingCall
{
    const std::function<void()> *fn;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable cv;
};

std::mutex g_callsLock;
std::deque<PendingCall *> g_calls;

void drainPendingCalls()
{
    for (;;) {
        PendingCall *call;
        {
            std::lock_guard<std::mutex> lock(g_callsLock);
            if (g_calls.empty())
                return;
            call = g_calls.front();
            g_calls.pop_front();
        }
        try {
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(g_callsLock);
        call->done = true;
        call->cv.notify_all();
    }
}

} // namespace

void runInGuiThread(const std::function<void()> &fn)
{
    if (onGuiThread()) {
        fn();
        return;
    }
    PendingCall call;
    call.fn = &fn;
    {
        std::lock_guard<std::mutex> lock(g_callsLock);
        g_calls.push_back(&call);
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { drainPendingCalls(); },
                              Qt::QueuedConnection);
    {
        std::unique_lock<std::mutex> lock(g_callsLock);
        call.cv.wait(lock, [&call] { return call.done; });
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

void pumpGuiThreadCalls()
{
    if (!QCoreApplication::instance() || !onGuiThread())
        return;
    drainPendingCalls();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace tessellon
