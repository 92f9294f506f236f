/*
 * Runs the live check as a cycle between the UI thread and one worker. A timer tick reserves the
 * worker, takes a snapshot of the document and settings into a task and hands it over; the worker
 * writes the copy, runs the interpreter and then the web check, and the finished task comes back
 * through onDone, which emits the results. A generation number, raised by each restart or stop,
 * ties a task to its cycle, so late results are recognised and dropped.
 */
#include "insight/syntaxchecker.h"

#include "common/heap.h"
#include "insight/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace tessellon {

namespace {
// Texts from this size on give their freed memory back to the system after the check.
constexpr qsizetype kReleaseHeapAfterBytes = 1024 * 1024;
} // namespace

// Covers tasks that never reach onDone; onDone clears the name after removing the file itself.
TSynWebPhpSyntaxCheckTask::~TSynWebPhpSyntaxCheckTask()
{
    if (!tempFile.isEmpty())
        QFile::remove(tempFile);
}

TConOutputCatcher::TConOutputCatcher()
    : TThreadWorker(true, false, QStringLiteral("TSyntaxCheckThread"))
{
    Start();
}

TConOutputCatcher::~TConOutputCatcher()
{
    // The thread has to end while this class is still whole: once this destructor is done, the
    // ProcessTask override no longer exists.
    Shutdown();
}

void TConOutputCatcher::ProcessTask(TThreadTask *base)
{
    auto *task = static_cast<TSynWebPhpSyntaxCheckTask *>(base);
    // Polled during the interpreter run and between lines of the web check, so either signal ends
    // both soon.
    const auto cancelled = [this, task] { return task->Cancelled() || Terminated(); };
    // Measured now because the text is emptied before the end.
    const bool big = task->text.size() >= kReleaseHeapAfterBytes;
    if (!task->command.program.isEmpty()) {
        QFile copy(task->tempFile);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || copy.write(task->text) != task->text.size() || !copy.flush()) {
            qCWarning(lcInsight) << "syntax check: cannot write a copy:" << copy.errorString();
            // An empty program skips the interpreter run below, while the web check still takes
            // place.
            task->command = {};
        }
    }
    if (!task->command.program.isEmpty()) {
        task->run = runCaptured(task->command, task->timeoutMs, cancelled);
        if (task->run.timedOut)
            qCInfo(lcInsight) << "syntax check: the interpreter was ended after"
                              << task->timeoutMs << "ms";
        else if (task->run.started && !task->run.cancelled)
            task->phpErrors = parsePhpErrorOutput(QString::fromUtf8(task->run.output));
    }
    if (!cancelled()) {
        const QString text = QString::fromUtf8(task->text);
        // The bytes are freed before the walk, so a large text is not held in two encodings; the
        // views point into the local string instead.
        task->text = QByteArray();
        task->web = webSyntaxCheck(splitLfLineViews(text), task->options, task->mode,
                                   task->settings, task->webCheck, cancelled);
    }
    task->text = QByteArray(); // only the findings go back to the UI thread
    if (big)
        releaseFreedHeap();
}

TSyntaxChecker::TSyntaxChecker(QObject *parent)
    : QObject(parent)
    , m_tempDir(QDir(QDir::tempPath()).filePath(QStringLiteral("tessellon-check-XXXXXX")))
    , m_worker(std::make_unique<TConOutputCatcher>())
{
    // Lets the signals' arguments pass through queued connections.
    qRegisterMetaType<TCodeSyntaxErrorItems>();
    qRegisterMetaType<TCodeUserItems>();
    m_timer.setSingleShot(false); // a tick that finds the worker busy tries again
    m_timer.setInterval(m_settings.Interval);
    connect(&m_timer, &QTimer::timeout, this, &TSyntaxChecker::onTimer);
    m_worker->OnTaskDone = [this](TThreadWorker *, TThreadTask *task, bool cancelled) {
        onDone(static_cast<TSynWebPhpSyntaxCheckTask *>(task), cancelled);
    };
}

TSyntaxChecker::~TSyntaxChecker()
{
    m_timer.stop();
    m_worker->Cancel();
    m_worker.reset(); // ends the thread before anything its callbacks use goes
}

void TSyntaxChecker::setSettings(const TSynWebSyntaxCheckSettings &settings)
{
    // A task already under way keeps its own copy of the old settings, though onDone decides by
    // the new ones what to emit.
    m_settings = settings;
    m_timer.setInterval(qMax(0, settings.Interval));
}

void TSyntaxChecker::restart()
{
    m_timer.stop();
    // Marks a running check as outdated even if it completes before the cancel takes effect.
    ++m_generation;
    m_worker->Cancel();
    m_timer.start();
}

void TSyntaxChecker::stop()
{
    m_timer.stop();
    ++m_generation;
    m_worker->Cancel();
}

void TSyntaxChecker::onTimer()
{
    // With both checks off no user items are collected either.
    if (!m_settings.PhpSyntaxCheck && !m_settings.SynWebSyntaxCheck) {
        m_timer.stop();
        return;
    }
    std::function<void(TThreadTask *)> assign;
    if (!m_worker->TryReserve(&assign))
        return; // still busy with a check that was called off; the next tick tries again
    // Stopped only once the worker is reserved; until then the ticks must continue.
    m_timer.stop();
    m_sinceFire.start();
    const Document doc = m_provider ? m_provider() : Document();
    if (!doc.valid) {
        // The reservation is answered on this path too, with no task.
        assign(nullptr);
        return;
    }
    auto *task = new TSynWebPhpSyntaxCheckTask;
    task->text = doc.text;
    task->options = doc.options;
    task->mode = doc.mode;
    task->webCheck = m_settings.SynWebSyntaxCheck && doc.webCheck;
    task->settings = m_settings;
    task->timeoutMs = m_settings.TimeoutMs;
    task->generation = m_generation;
    const QString php = m_settings.PhpSyntaxCheck && doc.phpCheck
        ? resolvePhpInterpreter(m_settings.PhpPath) : QString();
    if (!php.isEmpty() && m_tempDir.isValid()) {
        // A unique name in a folder only this user can enter.
        QTemporaryFile copy(QDir(m_tempDir.path()).filePath(QStringLiteral("phpXXXXXX.php")));
        // The file must outlive this local object; from here the task's tempFile is what gets it
        // deleted.
        copy.setAutoRemove(false);
        if (copy.open()) {
            // The worker writes the text into it.
            task->tempFile = copy.fileName();
            task->command = lintCommand(php, m_settings.PhpConfigPath, copy.fileName());
        }
    }
    ++m_started;
    assign(task);
}

void TSyntaxChecker::onDone(TSynWebPhpSyntaxCheckTask *task, bool cancelled)
{
    // Done before the early return, so cancelled and outdated checks leave no copy behind.
    if (task->tempFile.size()) {
        QFile::remove(task->tempFile);
        task->tempFile.clear();
    }
    // A task of generation 4 is dropped here once a restart has made the current one 5.
    if (cancelled || task->Failed() || task->generation != m_generation)
        return;
    if (m_settings.SynWebSyntaxCheck)
        emit webSyntaxChecked(task->web.errors);
    if (m_settings.PhpSyntaxCheck)
        emit phpSyntaxChecked(task->phpErrors);
    emit userItemsChecked(task->web.todo, task->web.bugs);
    emit checkFinished(m_sinceFire.elapsed());
}

} // namespace tessellon
