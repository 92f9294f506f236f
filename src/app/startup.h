#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace tessellon {

// Delays of the start-up timers, in milliseconds. Nothing waits by default: each timer
// fires on the first pass of the event loop after it was started, so files named on the
// command line open as soon as the window is shown, after the start-up option's files.
struct TStartupTimings
{
    int paramReady = 0;        // tParamReady: from then on hand-overs open (earlier ones wait)
    int openParam = 0;         // TimerOpenParam: opens handed-over names (pFiles)
    int openOwnParameters = 0; // tOpenParam: opens this start's own names
    int upstart = 0;           // TimerOnUpstart: applies the start-up document option
};

// The first instance's side of files named on command lines: its own names (kept in
// MemoOpenParameter until tOpenParam opens them) and names handed over by later starts
// (pFiles, accepted only once the window is ready). Opening itself is the main window's job;
// this class only says what to open and when, through openRequested().
class TStartupController : public QObject
{
    Q_OBJECT
public:
    explicit TStartupController(const TStartupTimings &timings = TStartupTimings(),
                                QObject *parent = nullptr);

    // The main window's creation: keeps this start's own names and starts tParamReady.
    void processParameters(const QStringList &parameters);
    void startParamReady();
    // The end of the settings restore: starts TimerOnUpstart, which reopens the files of
    // "LastOpenedFiles.txt" in `userDataFolder` and then starts tOpenParam.
    void startUpstart(const QString &userDataFolder);

    // The handler of one handed-over name: queued, and opened once the window is ready.
    void OnParameter(const QString &parameter);

    bool isReady() const { return m_ready; }
    QStringList memoOpenParameter() const { return m_memoOpenParameter; }
    QStringList pendingFiles() const { return m_files; }

signals:
    void openRequested(const QString &location);
    // Some files of "LastOpenedFiles.txt" are gone; `message` is the one warning to show.
    void reopenFailed(const QStringList &missing, const QString &message);
    void becameReady();

private:
    void openPendingFiles();
    void openOwnParameters();
    void applyUpstartOption();

    QStringList m_memoOpenParameter;
    QStringList m_files;
    QString m_userDataFolder;
    bool m_ready = false;
    QTimer m_paramReady;
    QTimer m_openParam;
    QTimer m_openOwnParameters;
    QTimer m_upstart;
};

// Test hook: when TESSELLON_RECORD_OPENS names a file, every location the program opens is
// added to it as one line, so a test can watch from outside the process what was opened.
class TOpenRecorder
{
public:
    TOpenRecorder();
    bool isActive() const { return !m_path.isEmpty(); }
    void record(const QString &location);

private:
    QString m_path;
    QStringList m_lines;
};

} // namespace tessellon
