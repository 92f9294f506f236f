#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QProcess;

namespace tessellon {

class TDebuggerPanels;
class TMainForm;
class TSynWebXdebugServer;
struct TXdebugSessionItem;

// Binds the debugger to the main window: the "Debug" menu (run or continue, steps, stop,
// watches, the listener, the session list), the six debugger panels, and scripts started
// under the debugger. The breakpoint list the documents edit is mirrored into the sessions'
// list, so every change reaches every live session at once.
class TDebugController : public QObject
{
    Q_OBJECT
public:
    explicit TDebugController(TMainForm *form);
    ~TDebugController() override;

    TSynWebXdebugServer *server() const { return m_server.get(); }
    TDebuggerPanels *panels() const { return m_panels; }

    void runOrContinue();
    void addWatch();
    void showExecutionPoint();

private:
    void setUp();
    void tearDown();
    void attachBreakpoints();
    void buildMenu();
    void bindSessions();
    void startScript();
    void updateSessionMenu(const QList<TXdebugSessionItem> &items, int activeId);
    void updateActions(bool haveSessions);
    QString phpInterpreter() const;

    TMainForm *m_form;
    std::unique_ptr<TSynWebXdebugServer> m_server;
    TDebuggerPanels *m_panels = nullptr;
    QMenu *m_sessionMenu = nullptr;
    QAction *m_run = nullptr;
    QList<QAction *> m_sessionActions; // enabled only while sessions exist
    QAction *m_showPoint = nullptr;
    QString m_breakFile;
    int m_breakLine = 0;
    bool m_startPending = false; // a script was started and its session is awaited
    QPointer<QProcess> m_script;
};

} // namespace tessellon
