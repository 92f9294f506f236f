#pragma once

#include "insight/syntaxcheck.h"
#include "threads/threadworker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace tessellon {

// One check: built on the UI thread, run by TConOutputCatcher, delivered on the UI thread.
class TSynWebPhpSyntaxCheckTask : public TThreadTask
{
public:
    TSynWebPhpSyntaxCheckTask() : TThreadTask(true) {}
    ~TSynWebPhpSyntaxCheckTask() override;

    // Input.
    PhpCommand command;          // empty program: no PHP check
    int timeoutMs = 5000;
    QString tempFile;            // the copy; deleted with the task
    QByteArray text;             // the document in UTF-8; written and read on the worker
    WebLexerOptions options;
    WebStartMode mode = StartMarkup;
    bool webCheck = true;
    TSynWebSyntaxCheckSettings settings;
    quint64 generation = 0;      // the cycle the task belongs to

    // Output.
    TCapturedRun run;
    TCodeSyntaxErrorItems phpErrors;
    TWebCheckResult web;
};

// The syntax-check worker: runs the interpreter on the copy, then the web check.
class TConOutputCatcher : public TThreadWorker
{
    Q_OBJECT
public:
    TConOutputCatcher();
    ~TConOutputCatcher() override;

protected:
    void ProcessTask(TThreadTask *task) override;
};

// The live check cycle. Every change of the text or of the active document calls restart():
// the pending check is called off and the timer starts again, so a burst of edits gives one
// check, `Interval` ms after the last edit. Results of a check that a later restart overtook
// are dropped. Lives on the UI thread.
class TSyntaxChecker : public QObject
{
    Q_OBJECT
public:
    // What is checked, asked for on the UI thread when the timer fires.
    struct Document {
        bool valid = false;
        // The whole text in UTF-8, as the editor holds it: the UI thread only copies bytes;
        // the worker writes the copy for the interpreter and splits the lines itself.
        QByteArray text;
        WebLexerOptions options;
        WebStartMode mode = StartMarkup;
        bool phpCheck = true; // the document may hold PHP
        bool webCheck = true; // the document uses a web highlighter
    };
    using DocumentProvider = std::function<Document()>;

    explicit TSyntaxChecker(QObject *parent = nullptr);
    ~TSyntaxChecker() override;

    void setSettings(const TSynWebSyntaxCheckSettings &settings);
    const TSynWebSyntaxCheckSettings &settings() const { return m_settings; }
    void setDocumentProvider(DocumentProvider provider) { m_provider = std::move(provider); }

    // The text or the active document changed.
    void restart();
    // Calls off the pending check without starting a new one (no active document).
    void stop();
    bool isTimerActive() const { return m_timer.isActive(); }
    // Where the copies of the text are written: a private folder of this process.
    QString tempFolder() const { return m_tempDir.path(); }
    int checksStarted() const { return m_started; }

signals:
    void phpSyntaxChecked(const tessellon::TCodeSyntaxErrorItems &errors);
    void webSyntaxChecked(const tessellon::TCodeSyntaxErrorItems &errors);
    void userItemsChecked(const tessellon::TCodeUserItems &todo,
                          const tessellon::TCodeUserItems &bugs);
    // After the three results of one check; `ms`: time since the timer fired.
    void checkFinished(qint64 ms);

private:
    void onTimer();
    void onDone(TSynWebPhpSyntaxCheckTask *task, bool cancelled);

    TSynWebSyntaxCheckSettings m_settings;
    DocumentProvider m_provider;
    QTimer m_timer;
    QTemporaryDir m_tempDir;
    quint64 m_generation = 0;
    int m_started = 0;
    QElapsedTimer m_sinceFire;
    std::unique_ptr<TConOutputCatcher> m_worker;
};

} // namespace tessellon

Q_DECLARE_METATYPE(tessellon::TCodeSyntaxErrorItems)
Q_DECLARE_METATYPE(tessellon::TCodeUserItems)
