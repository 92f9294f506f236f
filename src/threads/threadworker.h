#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tessellon {

class TThreadWorker;

// One unit of background work. Derived tasks add their input and output fields. A task created
// with ownedByWorker is freed by the worker after its done callback; otherwise the creator
// frees it once the done callback has run.
class TThreadTask
{
public:
    explicit TThreadTask(bool ownedByWorker = false);
    virtual ~TThreadTask();

    TThreadWorker *Worker() const { return m_worker; }
    // Set by TThreadWorker::Cancel from any thread; the work polls it to return early.
    bool Cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    bool Failed() const { return m_failed; }
    QString ErrorMessage() const { return m_errorMessage; }
    bool OwnedByWorker() const { return m_ownedByWorker; }

    // Marks the task failed; the work may also call this instead of throwing.
    void Fail(const QString &message);

private:
    friend class TThreadWorker;
    TThreadWorker *m_worker = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_failed = false;
    QString m_errorMessage;
    const bool m_ownedByWorker;
};

// A thread that runs one task at a time: it sleeps until a task is handed over, runs
// ProcessTask, reports the outcome through OnTaskExecuted (worker thread) and OnTaskDone
// (worker thread, or the GUI thread while the worker waits when DoneInGuiThread is set), and
// then takes the next task. Callers reserve the worker with TryReserve and must then call
// AssignTask exactly once, with a task or with nullptr to give the reservation back.
//
// C++ cannot call a derived class's virtual functions from another thread before its
// constructor has finished or after its destructor has begun, so the most-derived class calls
// Start() at the end of its constructor and Shutdown() at the start of its destructor.
class TThreadWorker : public QThread
{
    Q_OBJECT
public:
    using TaskCallback = std::function<void(TThreadWorker *worker, TThreadTask *task,
                                            bool cancelled)>;

    TThreadWorker(bool doneInGuiThread, bool pumpBySynchronize, const QString &threadName);
    ~TThreadWorker() override;

    // Under the ready lock: if the worker is ready, clears Ready and returns true together
    // with the hand-over callback; otherwise false and an empty callback.
    bool TryReserve(std::function<void(TThreadTask *)> *assign = nullptr);
    // With a task: it becomes CurrentTask and the worker wakes. With nullptr: the
    // reservation is given back and the worker is ready again without waking.
    void AssignTask(TThreadTask *task);
    // Marks the current task, or else the finished task awaiting its done step, cancelled.
    void Cancel();
    bool IsReady() const;
    // Asks the thread to end: a sleeping worker wakes and leaves, a busy one leaves after the
    // current work returns. Callbacks are skipped from then on.
    void Terminate();
    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

    bool DoneInGuiThread() const { return m_doneInGuiThread; }
    bool PumpBySynchronize() const { return m_pumpBySynchronize; }
    // The full name given at creation; the operating system sees at most its first 15 bytes.
    QString ThreadName() const { return m_threadName; }
    static QByteArray osThreadName(const QString &name);

    // Assign before the first task; they are read by the worker thread without a lock.
    TaskCallback OnTaskExecuted;
    TaskCallback OnTaskDone;

protected:
    void Start();
    // Terminates and waits for the thread, running calls queued for the GUI thread meanwhile
    // when called there. Safe to call more than once.
    void Shutdown();

    virtual void ThreadStarted() {}
    virtual void TaskAssigned(TThreadTask *) {}
    virtual void ProcessTask(TThreadTask *task) = 0;
    virtual void ThreadFinishing() {}

    void run() override; // Execute

private:
    void runTask(TThreadTask *task);
    void doneStep(TThreadTask *task);
    void waitForWake();

    const bool m_doneInGuiThread;
    const bool m_pumpBySynchronize;
    const QString m_threadName;

    // Standard mutexes rather than QMutex: thread checkers see their ordering.
    mutable std::mutex m_readyLock;
    bool m_ready = true;
    std::mutex m_taskLock;
    bool m_exited = false; // the body has left; guarded by m_taskLock
    TThreadTask *m_currentTask = nullptr;
    TThreadTask *m_finishedTask = nullptr;

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCond;
    bool m_wakeSignalled = false;

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    bool m_started = false;
};

// Runs `fn` on the GUI (application) thread and waits for it; runs it directly when called on
// that thread or when there is no application object. An exception thrown by `fn` is passed
// back to the caller. Never call it while holding a lock the GUI thread may take.
void runInGuiThread(const std::function<void()> &fn);

// Runs the calls other threads have queued for the GUI thread; a no-op elsewhere.
void pumpGuiThreadCalls();

} // namespace tessellon
