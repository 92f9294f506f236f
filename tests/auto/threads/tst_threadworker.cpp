// The worker-thread base: reservation, failure capture, where the done callback runs, task
// ownership and shutdown.
#include "threads/threadworker.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <pthread.h>
#include <stdexcept>

using namespace tessellon;

namespace {

// Standard primitives throughout, so a thread checker sees every hand-over.
class Semaphore
{
public:
    void release() { m_sem.release(); }
    void acquire() { m_sem.acquire(); }
    // Never blocks, so a waiting test can process events between tries. A blocking acquire() would
    // stop a done callback that has to run on the waiting thread.
    bool tryAcquire() { return m_sem.try_acquire(); }

private:
    // Starts at 0, so acquire() waits for a release(). One that comes early is counted and not
    // lost.
    std::counting_semaphore<> m_sem{0};
};

// Tasks can be destroyed on a worker thread or on the test's thread, hence the atomic. The value
// carries over between tests, so a test that checks it sets it to 0 first.
std::atomic<int> g_destroyed{0};
std::mutex g_freedLock;
QList<int> g_freed;

// A task that records its own destruction and tells the worker through its mode how to behave.
// Tests that create it with owned set to false delete it themselves.
class CountedTask : public TThreadTask
{
public:
    CountedTask(bool owned, int id = 0) : TThreadTask(owned), m_id(id) {}
    ~CountedTask() override
    {
        ++g_destroyed;
        std::lock_guard<std::mutex> lock(g_freedLock);
        g_freed.append(m_id);
    }
    int m_id;
    QString mode;          // "ok", "std", "other", "block"
    // Must be set when the mode is "block", because ProcessTask() uses it without a check. The
    // task doesn't own it.
    Semaphore *gate = nullptr;
    // Written on the worker thread; a test reads it only after the done callback has signalled.
    QByteArray osName;
};

// Starts its thread in the constructor body, when its own members are already initialised. It
// shuts down in its own destructor, since the thread calls the ProcessTask() override and uses the
// counter, which are gone by the time the base destructor runs.
class TestWorker : public TThreadWorker
{
public:
    TestWorker(bool doneInGui, const QString &name = QStringLiteral("TTestWorker"))
        : TThreadWorker(doneInGui, true, name)
    {
        Start();
    }
    ~TestWorker() override { Shutdown(); }
    // Raised on entry to ProcessTask(), so failing and blocked tasks count too.
    std::atomic<int> processed{0};

protected:
    void ProcessTask(TThreadTask *t) override
    {
        ++processed;
        auto *task = static_cast<CountedTask *>(t);
        // Linux limits a thread name to 15 bytes and a terminator, so 32 bytes hold it.
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        task->osName = buf;
        if (task->mode == QLatin1String("std"))
            throw std::runtime_error("disk on fire");
        // An int is not a std::exception, so the base class has to catch it separately and has no
        // text to take from it.
        if (task->mode == QLatin1String("other"))
            throw 42;
        if (task->mode == QLatin1String("block"))
            task->gate->acquire();
    }
};

// Hands a task to the worker once it is ready again.
void assignWhenReady(TThreadWorker &w, TThreadTask *task)
{
    // A reservation is refused while the worker is busy, so this tries again until it gets one.
    // Each success must be followed by a call of the returned function, or the worker stays
    // reserved.
    std::function<void(TThreadTask *)> assign;
    while (!w.TryReserve(&assign))
        QThread::yieldCurrentThread();
    assign(task);
}

} // namespace

// Each test has its own worker, whose destructor ends the thread before the next test begins.
// Callbacks are set before the first task is handed over, so the worker thread doesn't read them
// while they change.
class TstThreadWorker : public QObject
{
    Q_OBJECT
private slots:
    void secondReserveRefused()
    {
        TestWorker w(false);
        std::function<void(TThreadTask *)> first, second;
        QVERIFY(w.TryReserve(&first));
        QVERIFY(first);
        QVERIFY(!w.TryReserve(&second));
        // A refused attempt must leave the function empty, so a caller can't assign through it.
        QVERIFY(!second);
        QVERIFY(!w.IsReady());
        first(nullptr); // give the reservation back
        QVERIFY(w.IsReady());
        QVERIFY(w.TryReserve());
        // Assigning null on the worker itself also gives the reservation back, and the count of 0
        // shows that null never reaches ProcessTask().
        w.AssignTask(nullptr);
        QCOMPARE(w.processed.load(), 0);
    }

    void failingTask_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("doneInGui");
        QTest::addColumn<QString>("message");
        QTest::newRow("std::exception") << "std" << false << "disk on fire";
        QTest::newRow("std::exception, done in GUI") << "std" << true << "disk on fire";
        // A thrown int carries no text, so a fixed message is expected, while the other rows
        // expect the text of what().
        QTest::newRow("other exception") << "other" << false << "Unknown error";
    }
    void failingTask()
    {
        QFETCH(QString, mode);
        QFETCH(bool, doneInGui);
        QFETCH(QString, message);
        TestWorker w(doneInGui);
        Semaphore done;
        QString executedMsg, doneMsg;
        bool executedFailed = false, doneFailed = false;
        w.OnTaskExecuted = [&](TThreadWorker *, TThreadTask *t, bool) {
            executedFailed = t->Failed();
            executedMsg = t->ErrorMessage();
        };
        w.OnTaskDone = [&](TThreadWorker *, TThreadTask *t, bool) {
            doneFailed = t->Failed();
            doneMsg = t->ErrorMessage();
            done.release();
        };
        auto *task = new CountedTask(false);
        task->mode = mode;
        assignWhenReady(w, task);
        // With doneInGui set, the callback is delivered through this thread's event loop, so
        // events must be processed while waiting.
        while (!done.tryAcquire())
            QCoreApplication::processEvents();
        QVERIFY(executedFailed);
        QVERIFY(doneFailed);
        QCOMPARE(executedMsg, message);
        QCOMPARE(doneMsg, message);
        // The task is not owned by the worker, so it can still be examined here after its
        // callback.
        QCOMPARE(task->Worker(), &w);
        delete task;

        // The worker survived and runs the next task cleanly.
        auto *next = new CountedTask(false);
        next->mode = QStringLiteral("ok");
        assignWhenReady(w, next);
        while (!done.tryAcquire())
            QCoreApplication::processEvents();
        QVERIFY(!doneFailed);
        QVERIFY(doneMsg.isEmpty());
        QCOMPARE(w.processed.load(), 2);
        delete next;
    }

    void doneCallbackThread_data()
    {
        QTest::addColumn<bool>("doneInGui");
        QTest::newRow("GUI thread") << true;
        QTest::newRow("worker thread") << false;
    }
    void doneCallbackThread()
    {
        QFETCH(bool, doneInGui);
        TestWorker w(doneInGui);
        QThread *executedOn = nullptr, *doneOn = nullptr;
        Semaphore done;
        w.OnTaskExecuted = [&](TThreadWorker *, TThreadTask *, bool) {
            executedOn = QThread::currentThread();
        };
        w.OnTaskDone = [&](TThreadWorker *, TThreadTask *, bool) {
            doneOn = QThread::currentThread();
            done.release();
        };
        assignWhenReady(w, new CountedTask(true));
        while (!done.tryAcquire())
            QCoreApplication::processEvents();
        // The worker is itself a QThread, so currentThread() returns its address on its own
        // thread. This holds in both rows; only the done callback moves.
        QCOMPARE(executedOn, static_cast<QThread *>(&w));
        QCOMPARE(doneOn, doneInGui ? QCoreApplication::instance()->thread()
                                   : static_cast<QThread *>(&w));
    }

    void cancelMarksCurrentTask()
    {
        TestWorker w(false);
        Semaphore gate, done;
        bool cancelledSeen = false;
        w.OnTaskDone = [&](TThreadWorker *, TThreadTask *, bool cancelled) {
            cancelledSeen = cancelled;
            done.release();
        };
        auto *task = new CountedTask(true);
        // Blocking keeps the task from finishing before Cancel() is called; otherwise the callback
        // might already have reported it as not cancelled.
        task->mode = QStringLiteral("block");
        task->gate = &gate;
        assignWhenReady(w, task);
        w.Cancel();
        gate.release();
        done.acquire();
        QVERIFY(cancelledSeen);
    }

    void ownedTasksFreedOnce()
    {
        g_destroyed = 0;
        {
            std::lock_guard<std::mutex> lock(g_freedLock);
            g_freed.clear();
        }
        const int count = 10000;
        {
            TestWorker w(false);
            for (int i = 0; i < count; ++i) {
                auto *task = new CountedTask(true, i);
                // Tasks 0, 7, 14 up to 9996 throw, 1429 in all, so both the failing and the normal
                // path have to free their task.
                task->mode = i % 7 == 0 ? QStringLiteral("std") : QStringLiteral("ok");
                assignWhenReady(w, task);
            }
            // One more that is still blocked when the worker is destroyed: terminated while
            // current, it must be freed exactly once too.
            Semaphore gate;
            auto *blocked = new CountedTask(true, count);
            blocked->mode = QStringLiteral("block");
            blocked->gate = &gate;
            assignWhenReady(w, blocked);
            // Once the count reaches 10001, the blocked task has entered ProcessTask() and is the
            // current one when Terminate() is called.
            while (w.processed.load() < count + 1)
                QThread::yieldCurrentThread();
            w.Terminate();
            gate.release();
        }
        QCOMPARE(g_destroyed.load(), count + 1);
        // The total alone would miss one task freed twice and another never freed; 10001 different
        // ids rule that out. The worker has ended by now, so the list is read without the lock.
        QSet<int> ids(g_freed.cbegin(), g_freed.cend());
        QCOMPARE(ids.size(), count + 1);
    }

    void assignedButNeverRunIsFreed()
    {
        g_destroyed = 0;
        {
            TestWorker w(false);
            // Terminate first, so the worker leaves without running the task it wakes to.
            w.Terminate();
            QVERIFY(w.TryReserve());
            w.AssignTask(new CountedTask(true));
        }
        // Read after the worker is gone: 0 would mean a leak and 2 a double delete.
        QCOMPARE(g_destroyed.load(), 1);
    }

    // No task ever wakes this thread, so the shutdown has to. If it didn't, the test would hang
    // rather than fail a check.
    void idleWorkerEndsOnDestroy()
    {
        auto *w = new TestWorker(true);
        delete w; // returns only once the thread has ended
    }

    void osThreadName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("short") << "TXdebugServer" << QByteArray("TXdebugServer");
        QTest::newRow("long") << "TXdebugSessionThread" << QByteArray("TXdebugSessionT");
        // The accented letter takes bytes 15 and 16, so a cut at 15 would split it. The whole
        // letter is dropped and 14 bytes remain.
        QTest::newRow("multibyte at the cut")
            << QString::fromUtf8("TSyntaxCheckxy\xc3\xa9z") << QByteArray("TSyntaxCheckxy");
    }
    void osThreadName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        TestWorker w(false, name);
        Semaphore done;
        w.OnTaskDone = [&](TThreadWorker *, TThreadTask *, bool) { done.release(); };
        auto *task = new CountedTask(false);
        assignWhenReady(w, task);
        done.acquire();
        QCOMPARE(task->osName, expected);
        // Only the name given to the system is shortened; the worker keeps the full one.
        QCOMPARE(w.ThreadName(), name);
        delete task;
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the event loop. The "GUI thread"
// in these tests is simply the main thread.
QTEST_GUILESS_MAIN(TstThreadWorker)
#include "tst_threadworker.moc"
