/*
 * Drives a PHP debugging session from the main window. setUp builds the server and panels, mirrors
 * the breakpoints, hooks the session callbacks and then makes the menu; tearDown unhooks them and
 * stops the server before freeing it. A run travels from runOrContinue through the server's start
 * callback to startScript, which launches the interpreter on the active document. The session that
 * then connects reports back through the callbacks set in bindSessions, which write to the event
 * log, rebuild the session menu and record the last break position in m_breakFile and m_breakLine.
 */
#include "app/ui/debugcontroller.h"
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "debugger/ui/debuggerpanels.h"
#include "debugger/xdebugserver.h"
#include "insight/phpinterpreter.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

namespace tessellon {

namespace {

// Finds a breakpoint by its unique id, because the same breakpoint can sit at different positions
// in the two lists. Returns -1 when the id is not there, which callers must test before using the
// result as an index.
int indexOfId(const TXdebugBreakpointList &list, int uniqueId)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Item(i).uniqueId == uniqueId)
            return i;
    }
    return -1;
}

} // namespace

TDebugController::TDebugController(TMainForm *form) : QObject(form), m_form(form)
{
    // Made in the creation steps (after the documents' breakpoint list) and ended in the
    // destroy steps: ending the listener runs queued GUI-thread calls, which must happen while
    // the window is still whole, not while Qt deletes its children.
    form->createSteps().append(QStringLiteral("debugger"), [this] { setUp(); });
    form->destroySteps().append(QStringLiteral("stop debugger"), [this] { tearDown(); });
}

// Defaulted here and not in the header, where the server type is only declared: destroying the
// unique_ptr needs the complete type.
TDebugController::~TDebugController() = default;

void TDebugController::setUp()
{
    // The order matters. The panels take pointers into the server's sessions, and the breakpoint
    // mirror refreshes a model owned by the panels. The session callbacks use menu actions that
    // buildMenu creates afterwards; this works because the server is not started during setUp, so
    // no session can call back yet.
    m_server = std::make_unique<TSynWebXdebugServer>();
    m_panels = new TDebuggerPanels(m_form, m_server->Sessions(),
                                   &m_server->Sessions()->Breakpoints);
    attachBreakpoints();
    bindSessions();
    buildMenu();
    updateActions(false);
}

void TDebugController::tearDown()
{
    // There is no server if setUp never ran or tearDown has already finished, and then nothing is
    // left to undo.
    if (!m_server)
        return;
    // The shared list belongs to the form and outlives the server. Its callback holds a raw
    // pointer to the sessions, so it must be removed before they are freed.
    if (TXdebugBreakpointList *shared = m_form->breakpoints())
        shared->OnChange = nullptr;
    // Callbacks are cleared before Stop, so that calls made while the listener ends no longer
    // reach the panels, the menu or startScript.
    m_server->Sessions()->ClearEvents();
    m_server->OnServerStart = nullptr;
    m_server->OnServerStop = nullptr;
    m_server->OnFatalError = nullptr;
    m_server->Stop();
    if (m_script)
        m_script->kill();
    m_server.reset();
}

QString TDebugController::phpInterpreter() const
{
    Settings *s = Settings::global();
    // A setting that is missing, empty or only spaces falls back to "php". The resolved result can
    // be empty, which runOrContinue treats as no interpreter found.
    const QString configured =
        s ? s->text(QStringLiteral("editDebugPathPHPInterpreter.Text")).trimmed() : QString();
    return resolvePhpInterpreter(configured.isEmpty() ? QStringLiteral("php") : configured);
}

void TDebugController::attachBreakpoints()
{
    TXdebugBreakpointList *shared = m_form->breakpoints();
    if (!shared)
        return;
    TXdebugSessions *sessions = m_server->Sessions();
    // Same unique ids on both sides, so each change maps one to one.
    const auto mirror = [this, sessions](const TXdebugBreakpoint &bp,
                                         TXdebugListEventType action) {
        TXdebugBreakpointList &mine = sessions->Breakpoints;
        // The position is looked up on each change and guards each action: an id already present
        // is not added twice, and removing or updating an unknown id does nothing. If id 7 is at
        // index 2 in the shared list but index 0 here, removing it deletes index 0.
        const int at = indexOfId(mine, bp.uniqueId);
        if (action == TXdebugListEventType::xletAdded && at < 0)
            mine.Add(bp);
        else if (action == TXdebugListEventType::xletRemoved && at >= 0)
            mine.Delete(at);
        else if (action == TXdebugListEventType::xletChanged && at >= 0)
            mine.Update(at, bp);
        m_panels->breakpointsModel()->refresh();
    };
    // Breakpoints that existed before the debugger was set up are copied first, since OnChange
    // reports later changes only.
    for (int i = 0; i < shared->Count(); ++i)
        mirror(shared->Item(i), TXdebugListEventType::xletAdded);
    shared->OnChange = [mirror](TXdebugBreakpointList *, const TXdebugBreakpoint &bp,
                                TXdebugListEventType action) { mirror(bp, action); };
    // The panel was created on the sessions' list and is switched to the shared one, so it shows
    // the same list the documents edit. Without a shared list the early return leaves it on the
    // sessions' list.
    m_panels->breakpointsModel()->setList(shared);
}

void TDebugController::buildMenu()
{
    QMenu *menu = m_form->menu(QStringLiteral("menuDebug"), tr("&Debug"));
    // Creates an action, names it so it can be found by object name, and connects it with this
    // controller as context, which drops the connection when the controller is destroyed. An empty
    // key sequence leaves the action without a shortcut.
    const auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                         auto slot) {
        auto *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    TXdebugSessions *sessions = m_server->Sessions();
    m_run = add("acDebugRun", tr("Run"), QKeySequence(Qt::Key_F9), [this] { runOrContinue(); });
    m_sessionActions << add("acDebugStepInto", tr("Step into"), QKeySequence(Qt::Key_F7),
                            [sessions] { sessions->StepInto(); });
    m_sessionActions << add("acDebugStepOver", tr("Step over"), QKeySequence(Qt::Key_F8),
                            [sessions] { sessions->StepOver(); });
    m_sessionActions << add("acDebugStepOut", tr("Run until return"),
                            QKeySequence(Qt::SHIFT | Qt::Key_F8),
                            [sessions] { sessions->StepOut(); });
    m_sessionActions << add("acDebugStop", tr("Stop"), QKeySequence(Qt::CTRL | Qt::Key_F2),
                            [sessions] { sessions->StopActive(); });
    m_sessionActions << add("acDebugDetach", tr("Detach"), QKeySequence(),
                            [sessions] { sessions->SendCommand("detach"); });
    menu->addSeparator();
    add("acDebugAddWatch", tr("Add watch"), QKeySequence(Qt::CTRL | Qt::Key_F5),
        [this] { addWatch(); });
    m_showPoint = add("acDebugShowExecutionPoint", tr("Show execution point"), QKeySequence(),
                      [this] { showExecutionPoint(); });
    m_showPoint->setEnabled(false);
    menu->addSeparator();
    m_sessionMenu = menu->addMenu(tr("Sessions"));
    m_sessionMenu->setObjectName(QStringLiteral("menuDebugSessions"));
    // Shows the empty state at once. It also runs updateActions, which uses m_run,
    // m_sessionActions and m_showPoint, so those must already have been created above.
    updateSessionMenu({}, 0);
    QMenu *windows = menu->addMenu(tr("Debug windows"));
    for (QDockWidget *dock : m_panels->docks())
        windows->addAction(dock->toggleViewAction());
    menu->addSeparator();
    QAction *start = add("acDebugServerStart", tr("Start server"), QKeySequence(), [this] {
        m_server->Start();
    });
    QAction *stop = add("acDebugServerStop", tr("Stop server"), QKeySequence(),
                        [this] { m_server->Stop(); });
    stop->setEnabled(false);
    // The start and stop items change state when the server reports it, not when they are clicked,
    // so they are also right when Run started the server.
    m_server->OnServerStart = [this, start, stop](QObject *) {
        start->setEnabled(false);
        stop->setEnabled(true);
        m_panels->eventLog()->add(tr("Xdebug server started"));
        // Set when Run had to wait for the listener. A start from the menu with no run waiting
        // just listens.
        if (m_startPending)
            startScript();
    };
    m_server->OnServerStop = [this, start, stop](QObject *) {
        start->setEnabled(true);
        stop->setEnabled(false);
        m_panels->eventLog()->add(tr("Xdebug server stopped"));
    };
    m_server->OnFatalError = [this](QObject *, const QString &message) {
        m_panels->eventLog()->add(tr("Xdebug fatal error:") + message);
    };
}

void TDebugController::bindSessions()
{
    TXdebugSessions *sessions = m_server->Sessions();
    sessions->OnSessionStart = [this, sessions](TXdebugSessionThread *, const QString &name,
                                                const QString &file, QVariant &) {
        m_panels->eventLog()->add(tr("Session \"%1\" started: %2").arg(name, file));
        // A new session is told to run at once, without waiting for the user to choose Continue.
        sessions->Run();
    };
    sessions->OnSessions = [this](TXdebugSessions *, const QList<TXdebugSessionItem> &items,
                                  int activeId) { updateSessionMenu(items, activeId); };
    sessions->OnBreak = [this](const QVariant &, const QString &file, int line,
                               const QString &type, const QString &message) {
        m_panels->eventLog()->add(tr("Script break in file %1 at line %2").arg(file).arg(line));
        // The type is empty for a break that carries no error or exception details; the second log
        // entry is then left out.
        if (!type.isEmpty())
            m_panels->eventLog()->add(QStringLiteral("%1: %2").arg(type, message));
        // Stored before showExecutionPoint reads it, and kept after the break so that the menu
        // action can reopen the file while the script is still paused.
        m_breakFile = file;
        m_breakLine = line;
        m_showPoint->setEnabled(true);
        showExecutionPoint();
    };
    // While the script runs there is no current position to show; the next break enables the
    // action again.
    sessions->OnContinue = [this](const QVariant &) { m_showPoint->setEnabled(false); };
    sessions->OnViewError = [this](const QVariant &, const QString &command,
                                   const QString &error) {
        m_panels->eventLog()->add(QStringLiteral("%1: %2").arg(command, error));
    };
    sessions->OnBreakpoints = [this](TXdebugBreakpointList *, const TXdebugBreakpoint &,
                                     TXdebugListEventType) {
        m_panels->breakpointsModel()->refresh();
    };
    sessions->OnSessionEnd = [this](TXdebugSessionThread *, const QString &name) {
        m_panels->eventLog()->add(tr("Session \"%1\" finished").arg(name));
    };
    m_panels->OnShowLocation = [this](const QString &file, int) {
        if (!file.isEmpty())
            m_form->openDocument(file);
    };
}

void TDebugController::updateActions(bool haveSessions)
{
    // Stepping, stopping and detaching need a session. Run stays enabled in both states and
    // changes its text instead, matching the two branches of runOrContinue.
    for (QAction *a : std::as_const(m_sessionActions))
        a->setEnabled(haveSessions);
    m_run->setText(haveSessions ? tr("Continue") : tr("Run"));
    // Only the disabling is done here: having a session is not enough to enable this action, since
    // it needs a break as well.
    if (!haveSessions)
        m_showPoint->setEnabled(false);
}

void TDebugController::updateSessionMenu(const QList<TXdebugSessionItem> &items, int activeId)
{
    // The menu is rebuilt from scratch on each change of the session list, so the old entries go
    // before the new ones are added.
    m_sessionMenu->clear();
    updateActions(!items.isEmpty());
    if (items.isEmpty()) {
        m_sessionMenu->addAction(tr("(No active session found)"))->setEnabled(false);
        return;
    }
    // The group makes the entries exclusive, so one session at a time is checked.
    auto *group = new QActionGroup(m_sessionMenu);
    for (const TXdebugSessionItem &item : items) {
        QAction *a = m_sessionMenu->addAction(
            QStringLiteral("%1 [%2]").arg(item.name, statusName(item.status)));
        a->setCheckable(true);
        a->setChecked(item.id == activeId);
        group->addAction(a);
        // The id is captured by value, because item refers to a list that may be gone by the time
        // the action is triggered.
        const int id = item.id;
        connect(a, &QAction::triggered, this,
                [this, id] { m_server->Sessions()->ActivateSession(id); });
    }
}

void TDebugController::runOrContinue()
{
    TXdebugSessions *sessions = m_server->Sessions();
    // With a session present this means Continue, so none of the checks for starting a script
    // apply.
    if (sessions->SessionCount() > 0) {
        sessions->Run();
        return;
    }
    if (phpInterpreter().isEmpty()) {
        QMessageBox::critical(m_form, tr("Debug"), QString::fromLatin1(kPhpInterpreterNotFound));
        return;
    }
    TMainChildForm *doc = m_form->workspace() ? m_form->workspace()->activeDocument() : nullptr;
    if (!doc)
        return;
    const QString location = doc->location();
    // The interpreter needs a file on the local disk. An ftp location is refused by its prefix,
    // and a document never saved is refused because no file exists at its location.
    if (location.startsWith(QLatin1String("ftp://")) || !QFileInfo::exists(location)) {
        QMessageBox::warning(m_form, tr("Debug"),
                             tr("In order to start debugging the file %1 it must be saved "
                                "local on your computer.").arg(location));
        return;
    }
    // Must be set before Start, because OnServerStart reads it to decide whether to launch the
    // script.
    m_startPending = true;
    if (m_server->Listening())
        startScript();
    else
        m_server->Start(); // the script starts once the listener is up
}

void TDebugController::startScript()
{
    // Cleared first, even if no script gets started, so that a later start of the server does not
    // launch one unasked.
    m_startPending = false;
    // The active document is read again, since the listener may have come up some time after Run
    // was chosen; with none active by then, nothing is launched.
    TMainChildForm *doc = m_form->workspace() ? m_form->workspace()->activeDocument() : nullptr;
    if (!doc)
        return;
    PhpDebugOptions o;
    o.document = doc->location();
    // The port is known once the listener is bound, which is why this method runs only after the
    // server has started.
    o.clientPort = m_server->BoundPort();
    const PhpCommand c = debugCommand(phpInterpreter(), o);
    // One script process is kept at a time: a previous one that is still running is ended before
    // m_script points to the new one.
    if (m_script && m_script->state() != QProcess::NotRunning)
        m_script->kill();
    auto *p = new QProcess(this);
    m_script = p;
    p->setProcessEnvironment(c.environment());
    // Relative paths in the script then resolve from its own folder; for /srv/site/index.php that
    // is /srv/site.
    p->setWorkingDirectory(QFileInfo(o.document).absolutePath());
    // The process object frees itself when the script ends. m_script is a QPointer and turns null
    // then, so the checks here and in tearDown never see a dangling pointer.
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(c.program, c.arguments);
}

void TDebugController::addWatch()
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_form, tr("Add watch"), tr("Property:"),
                                               QLineEdit::Normal, QString(), &ok);
    // False when the dialog was cancelled, which cannot be told from the returned text alone, as
    // that is empty too.
    if (ok)
        m_server->Sessions()->Watches.AddWatch(text.trimmed());
}

void TDebugController::showExecutionPoint()
{
    // Empty until the first break has been reported.
    if (!m_breakFile.isEmpty())
        m_form->openDocument(m_breakFile);
}

} // namespace tessellon
