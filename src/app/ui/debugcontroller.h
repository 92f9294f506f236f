#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QProcess;

namespace tessellon {

class TDebuggerPanels;
class TMainChildForm;
class TMainForm;
class TProjectManager;
class TSynWebXdebugServer;
class TXdebugSynEditManager;
struct TXdebugSessionItem;
enum class PhpDebugMode;

// Binds the debugger to the main window: the "Debug" menu (run or continue, steps, run to
// cursor, stop, breakpoints, watches, profiling, the listener, the session list), the six
// debugger panels and the evaluate hint, the editors' breakpoint and execution-line marks,
// scripts started under the debugger, the debugger settings and the open project's
// breakpoints, watches, evaluate box and path mappings. The breakpoint list the documents
// edit is mirrored into the sessions' list, so every change reaches every live session at
// once.
class TDebugController : public QObject
{
    Q_OBJECT
public:
    explicit TDebugController(TMainForm *form);
    ~TDebugController() override;

    TSynWebXdebugServer *server() const { return m_server.get(); }
    TDebuggerPanels *panels() const { return m_panels; }
    TXdebugSynEditManager *marks() const { return m_marks; }
    QAction *action(const QString &objectName) const;

    // The commands (also the menu's).
    void runOrContinue();
    void runWithParameters();
    void newSession(const QString &arguments = QString());
    void runWithoutDebugger();
    void runToCursor();
    void addWatch();
    void showExecutionPoint();
    void profile(const QString &arguments = QString());
    void profileWithParameters();

    // Re-reads the debugger settings (port, error kinds, path mappings, skip patterns,
    // gutter clicks). Run after the restore and after Options.
    void applySettings();

    // Shows a file and line: the open document is brought to the front, or the file is
    // opened; as the execution point the line gets the execution-line mark, otherwise it is
    // selected. Moves that are not the execution point are recorded in the jump history.
    void showLocation(const QString &file, int line, bool executionPoint);
    QString lastBreakFile() const { return m_breakFile; }
    int lastBreakLine() const { return m_breakLine; }
    // The file the last session's output was shown from (in the document's Run view).
    QString lastOutputFile() const { return m_outputShown; }

    // Hooks for tests: the profile chosen among the new profiler files (empty: none), and how
    // the profile viewer is started.
    std::function<QString(const QStringList &files)> ChooseProfile;
    std::function<bool(const QString &program, const QStringList &args,
                       const QString &folder)> LaunchViewer;

private:
    void setUp();
    void tearDown();
    void attachBreakpoints();
    void attachDocuments();
    void attachProjects();
    void buildMenu();
    void bindSessions();
    void bindHint();
    bool prepareRun(TMainChildForm **document);
    void startScript(PhpDebugMode mode, const QString &arguments);
    void launchPending();
    void scriptFinished(QProcess *process, PhpDebugMode mode);
    void offerProfiles();
    void showOutput(const QByteArray &output);
    void updateSessionMenu(const QList<TXdebugSessionItem> &items, int activeId);
    void updateActions(bool haveSessions);
    void setSteppingEnabled(bool on);
    void moveToLine(TMainChildForm *document, int line, bool executionPoint);
    void loadFromProject();
    void storeToProject();
    // The open project's path mappings ahead of the global setting's, to every session.
    void applyPathMap();
    QString phpInterpreter() const;
    QString profileFolder() const;
    TMainChildForm *activeDocument() const;

    TMainForm *m_form;
    std::unique_ptr<TSynWebXdebugServer> m_server;
    TDebuggerPanels *m_panels = nullptr;
    TXdebugSynEditManager *m_marks = nullptr;
    TProjectManager *m_projects = nullptr;
    QMenu *m_sessionMenu = nullptr;
    QActionGroup *m_sessionGroup = nullptr; // the session entries, one checked
    QAction *m_run = nullptr;
    QList<QAction *> m_sessionActions; // enabled only while sessions exist
    QList<QAction *> m_stepActions;    // disabled while the script runs
    QAction *m_showPoint = nullptr;
    QString m_breakFile;
    int m_breakLine = 0;
    // A script to start once the listener is up.
    struct Launch
    {
        bool pending = false;
        PhpDebugMode mode;
        QString arguments;
        QString document;
    } m_launch;
    bool m_awaitingSession = false; // a debug script was started, its session not yet seen
    bool m_stopped = false;         // the active session stands at a break
    bool m_runToCursorPending = false;
    QString m_runToCursorFile;
    int m_runToCursorLine = 0;
    QStringList m_profileSnapshot; // the profiler folder's files before a profiled run
    bool m_loadingProject = false;
    QStringList m_globalPathMap; // the setting's "SERVER=LOCAL" pairs
    // A location to show once its document has opened.
    struct PendingShow
    {
        QString file;
        int line = 0;
        bool executionPoint = false;
    } m_pendingShow;
    QList<QPointer<QProcess>> m_scripts;
    QString m_outputShown;
};

} // namespace tessellon
