/*
 * Ties the Xdebug listener and its sessions to the main window. Menu commands check and save the
 * active document and start a PHP process; the engine connects back as a session, and the session
 * events drive the editor marks, the panels and the enabled actions. The pending launch, the
 * waiting flag and the run-to-cursor request carry a command across these asynchronous steps.
 * Breakpoints come from the documents' list and are mirrored into the sessions; with the watches
 * and evaluations they are copied to the open project as they change. setUp() creates the server
 * the rest relies on, and tearDown() ends it.
 */
#include "app/ui/debugcontroller.h"
#include "app/settings.h"
#include "app/ui/debugmarks.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentviews.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/projectcontroller.h"
#include "app/ui/previewbrowser.h"
#include "app/ui/runcontroller.h"
#include "common/atomicfile.h"
#include "debugger/ui/debuggerpanels.h"
#include "debugger/ui/evaluatetip.h"
#include "debugger/xdebugserver.h"
#include "insight/phpinterpreter.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Lines of a script's standard error kept in the event log per run; the rest is counted.
constexpr int kStderrLines = 200;

Settings *settings()
{
    return Settings::global();
}

QString settingText(const char *key)
{
    Settings *s = settings();
    return s ? s->text(QString::fromLatin1(key)).trimmed() : QString();
}

// `otherwise` applies only when there is no settings registry at all; with one, the registry's own
// value for the key is returned.
bool settingOn(const char *key, bool otherwise)
{
    Settings *s = settings();
    return s ? s->boolValue(QString::fromLatin1(key)) : otherwise;
}

// Entries are trimmed and blank ones dropped: " a ; ;b;" gives "a" and "b".
QStringList splitList(const QString &text)
{
    QStringList items;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            items.append(part.trimmed());
    }
    return items;
}

// "Select Xdebug Profiler": the new profiler files with their modification times; the first
// is selected, a double click or Enter accepts.
QString chooseProfileDialog(QWidget *parent, const QStringList &files)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmSelectProfileSession"));
    dialog.setWindowTitle(QObject::tr("Select Xdebug Profiler"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget;
    for (const QString &file : files) {
        const QFileInfo info(file);
        auto *item = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(
                QLocale().toString(info.lastModified(), QLocale::ShortFormat), info.fileName()));
        // The row shows only the date and the bare name, so the full path travels in the item's
        // user data and is what the caller gets back.
        item->setData(Qt::UserRole, file);
        list->addItem(item);
    }
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    // Cancelling gives an empty string, which offerProfiles() takes as "open nothing".
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return {};
    return list->currentItem()->data(Qt::UserRole).toString();
}

} // namespace

TDebugController::TDebugController(TMainForm *form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("DebugController"));
    // Made in the creation steps (after the documents' breakpoint list) and ended in the
    // destroy steps: ending the listener runs queued GUI-thread calls, which must happen while
    // the window is still whole, not while Qt deletes its children.
    form->createSteps().append(QStringLiteral("debugger"), [this] { setUp(); });
    // The settings go in before the listener starts, so that it opens on the configured port at
    // once instead of being restarted. The server is tested because it exists only between setUp()
    // and tearDown().
    form->settingsRestoreSteps().setAction(QStringLiteral("debugger listener"), [this] {
        applySettings();
        if (m_server && settingOn("chkxDebugServer.Checked", false))
            m_server->Start();
    });
    form->closeSteps().setAction(QStringLiteral("end debug sessions"), [this] {
        if (m_server)
            m_server->Sessions()->TerminateAll();
    });
    form->destroySteps().append(QStringLiteral("stop debugger"), [this] { tearDown(); });
    // A request that arrives before setUp() is ignored by applySettings(), as there is no server
    // yet; setUp() applies the settings itself at its end.
    if (Settings *s = settings())
        connect(s, &Settings::applyRequested, this, &TDebugController::applySettings);
}

TDebugController::~TDebugController() = default;

QAction *TDebugController::action(const QString &objectName) const
{
    return m_form->findChild<QAction *>(objectName);
}

TMainChildForm *TDebugController::activeDocument() const
{
    return m_form->workspace() ? m_form->workspace()->activeDocument() : nullptr;
}

// The order matters. Panels and marks come first because the mirror made by attachBreakpoints()
// refreshes both, and attachDocuments() needs the marks. buildMenu() creates m_run, the step
// actions and the session menu before updateActions() and the label below use them.
// attachProjects() follows the breakpoint set-up, so breakpoints copied at that point are not yet
// stored to a project.
void TDebugController::setUp()
{
    m_server = std::make_unique<TSynWebXdebugServer>();
    m_panels = new TDebuggerPanels(m_form, m_server->Sessions(), m_form->breakpoints()
                                       ? m_form->breakpoints()
                                       : &m_server->Sessions()->Breakpoints);
    m_panels->AskText = [this](const QString &title, const QString &prompt, QString *value) {
        bool ok = false;
        const QString text = DocumentPrompts::text(m_form, title, prompt, *value, &ok);
        if (ok)
            *value = text;
        return ok;
    };
    m_panels->CurrentFile = [this] {
        TMainChildForm *doc = activeDocument();
        return doc ? doc->location() : QString();
    };
    m_panels->OnEvaluateHistory = [this] { storeToProject(); };
    m_panels->OnShowLocation = [this](const QString &file, int line) {
        showLocation(file, line, false);
    };
    if (m_form->breakpoints())
        m_marks = new TXdebugSynEditManager(m_form->breakpoints(), this);
    attachBreakpoints();
    bindSessions();
    bindHint();
    buildMenu();
    attachDocuments();
    attachProjects();
    updateActions(false);
    m_run->setText(tr("Debug"));
    applySettings();
}

// Callbacks are cleared before Stop(), because ending the listener runs queued calls that would
// otherwise still reach the menu, the panels and the project. A second call returns at once, since
// the server is already gone.
void TDebugController::tearDown()
{
    if (!m_server)
        return;
    // The mirror set by attachBreakpoints() holds a raw pointer to the sessions, so it has to go
    // before m_server is reset.
    if (TXdebugBreakpointList *shared = m_form->breakpoints())
        shared->OnChange = nullptr;
    m_server->Sessions()->ClearEvents();
    m_server->OnServerStart = nullptr;
    m_server->OnServerStop = nullptr;
    m_server->OnFatalError = nullptr;
    m_server->Stop();
    // Disconnecting first keeps a killed process from reporting to scriptFinished(), which would
    // remove entries from m_scripts during this loop. Each process gets up to two seconds to end.
    for (const QPointer<QProcess> &p : std::as_const(m_scripts)) {
        if (p) {
            p->disconnect(this);
            p->kill();
            p->waitForFinished(2000);
        }
    }
    m_server.reset();
}

QString TDebugController::phpInterpreter() const
{
    // The debugger's own interpreter when one is set, else the one that runs scripts.
    QString configured = settingText("edt_php_debug.Text");
    if (configured.isEmpty())
        configured = settingText("editDebugPathPHPInterpreter.Text");
    // With both settings empty the plain name "php" is resolved. An empty result means no
    // interpreter was found, and prepareRun() refuses to start anything then.
    return resolvePhpInterpreter(configured.isEmpty() ? QStringLiteral("php") : configured);
}

QString TDebugController::profileFolder() const
{
    // Configured by the program: the data folder's "tmp"; otherwise the folder in Options.
    if (settingOn("chk_profiler_configure.Checked", true)
        || settingText("edt_xdebug_output.Text").isEmpty()) {
        const QString folder = QDir(m_form->userDataFolder()).filePath(QStringLiteral("tmp"));
        // When the folder cannot be made, the one from Options is the fallback. That one may be
        // empty or absent, which launchPending() checks before it profiles.
        if (QDir().mkpath(folder))
            return folder;
    }
    return settingText("edt_xdebug_output.Text");
}

void TDebugController::applySettings()
{
    if (!m_server)
        return;
    Settings *s = settings();
    if (!s)
        return;
    const int port = s->intValue(u"up_xdebug_listenport.Position");
    // A port outside 0 to 65535 is ignored and the current one kept. The comparison spares a
    // running listener a restart each time unrelated settings are applied.
    if (port >= 0 && port <= 65535 && port != m_server->ListenPort())
        m_server->SetListenPort(port); // restarts a listener that is running
    TXdebugSessions *sessions = m_server->Sessions();
    static const char *const kErrorKinds[] = {
        "chkxDebugBreakWarning.Checked",    "chkxDebugBreakNotice.Checked",
        "chkxDebugBreakScrict.Checked",     "chkxDebugBreakParseError.Checked",
        "chkxDebugBreakFatalError.Checked", "chkxDebugBreakCatchableError.Checked",
        "chkxDebugBreakUnknownError.Checked"};
    TXdebugBreakExceptions kinds = 0;
    // The position in kErrorKinds is the bit number: with only the second and the fourth box
    // ticked, kinds becomes 2 | 8 = 10. Reordering the table would change which errors stop the
    // script.
    for (int k = 0; k < 7; ++k) {
        if (s->boolValue(QString::fromLatin1(kErrorKinds[k])))
            kinds |= TXdebugBreakExceptions(1u << k);
    }
    sessions->Breakpoints.BreakOnExceptions = kinds; // for sessions that start from now on
    m_globalPathMap = splitList(s->text(u"edt_xdebug_pathmaps.Text"));
    applyPathMap();
    sessions->SkipPatterns = splitList(s->text(u"edt_xdebug_skipfiles.Text"));
    sessions->SkipWhenStepping = s->boolValue(u"chk_xdebug_skipstepping.Checked");
    // Either of the two gutter choices turns the toggling on; the marks exist only when the
    // documents have a breakpoint list.
    if (m_marks)
        m_marks->setGutterTogglesBreakpoints(
            s->boolValue(u"rb_gutter_breakpoint.Checked")
            || s->boolValue(u"rb_gutter_bookmark_manager.Checked"));
}

// Makes the sessions' list follow the documents' list, one way only. Without a documents' list
// nothing is mirrored, and bindSessions() hooks the sessions' own list to the panel instead.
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
        const int at = mine.IndexOf(bp.uniqueId);
        // The index test drops an addition whose id is already present, and a change or removal of
        // an id that is not. The panel, the marks and the project are brought up to date in either
        // case.
        if (action == TXdebugListEventType::xletAdded && at < 0)
            mine.Add(bp);
        else if (action == TXdebugListEventType::xletRemoved && at >= 0)
            mine.Delete(at);
        else if (action == TXdebugListEventType::xletChanged && at >= 0)
            mine.Update(at, bp);
        m_panels->breakpointsModel()->refresh();
        if (m_marks)
            m_marks->breakpointChanged(bp, action);
        storeToProject();
    };
    // Breakpoints that are already listed take the same path as later changes, so they get their
    // marks too. storeToProject() does nothing for them, because m_projects is set only later, by
    // attachProjects().
    for (int i = 0; i < shared->Count(); ++i)
        mirror(shared->Item(i), TXdebugListEventType::xletAdded);
    shared->OnChange = [mirror](TXdebugBreakpointList *, const TXdebugBreakpoint &bp,
                                TXdebugListEventType action) { mirror(bp, action); };
}

void TDebugController::attachDocuments()
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws || !m_marks)
        return;
    for (TMainChildForm *doc : ws->documents())
        m_marks->attach(doc);
    connect(ws, &TDocumentWorkspace::documentOpened, this, [this](TMainChildForm *doc) {
        m_marks->attach(doc);
        // A document opened on behalf of showLocation() arrives here. documentAt() decides whether
        // it is the requested one, so another document opened in the meantime leaves the request
        // waiting.
        if (!m_pendingShow.file.isEmpty() && m_form->workspace()->documentAt(m_pendingShow.file)
                                                 == doc) {
            const PendingShow show = m_pendingShow;
            // Copied and cleared before the move, so that nothing moveToLine() sets off can find
            // the request still pending.
            m_pendingShow = {};
            moveToLine(doc, show.line, show.executionPoint);
            if (!show.executionPoint)
                emit m_form->jumpFinished();
        }
    });
    connect(ws, &TDocumentWorkspace::openFailed, this, [this](const QString &location) {
        if (location == m_pendingShow.file) {
            // The open that would have completed the jump has failed, so the jump announced by
            // showLocation() is ended here; otherwise jumpStarting() would be left without its
            // counterpart.
            if (!m_pendingShow.executionPoint)
                emit m_form->jumpFinished();
            m_pendingShow = {};
        }
    });
    // New documents have no open event: they are followed once they come to the front.
    connect(ws, &TDocumentWorkspace::activeDocumentChanged, this, [this] {
        if (TMainChildForm *doc = activeDocument())
            m_marks->attach(doc);
    });
}

// Without a project controller m_projects stays null; the methods that load, store and map paths
// test for that and treat it like having no open project.
void TDebugController::attachProjects()
{
    auto *projects = m_form->findChild<TProjectController *>();
    if (!projects)
        return;
    m_projects = projects->manager();
    connect(m_projects, &TProjectManager::projectOpened, this, [this] { loadFromProject(); });
    // The breakpoints stay; the project's own path mappings go with it.
    connect(m_projects, &TProjectManager::projectClosed, this, [this] { applyPathMap(); });
}

void TDebugController::applyPathMap()
{
    if (!m_server)
        return;
    // Collects the open project's pairs, leaving out those with an empty side, and layers them
    // with the global ones from Options. With no project open `own` stays empty and only the
    // global pairs remain, which is why closing a project calls this again.
    TXdebugPathMap own;
    if (const TProject *p = m_projects ? m_projects->openProject() : nullptr) {
        for (const TProjectPathMapping &m : p->debug.pathMappings) {
            if (!m.server.isEmpty() && !m.local.isEmpty())
                own.entries.append({m.server, m.local});
        }
    }
    // Live sessions take the new pairs at once; breakpoints they move are set there anew.
    m_server->Sessions()->SetPathMap(
        TXdebugPathMap::layered(own, TXdebugPathMap::fromStringList(m_globalPathMap)));
}

// Replaces the breakpoints, watches and evaluate history with those of the project just opened.
// Whatever was in the lists before is discarded.
void TDebugController::loadFromProject()
{
    const TProject *p = m_projects ? m_projects->openProject() : nullptr;
    TXdebugBreakpointList *list = m_form->breakpoints();
    if (!p || !list)
        return;
    const TProjectDebugData data = p->debug;
    // Clearing and refilling the list calls the mirror, and the mirror calls storeToProject().
    // Without this flag the first deletion would overwrite the project's stored data with a
    // half-emptied set.
    m_loadingProject = true;
    // Every deletion and addition reaches live sessions; the additions already go out with
    // the project's path mappings.
    list->Clear();
    applyPathMap();
    for (const TProjectBreakpoint &stored : data.breakpoints) {
        TXdebugBreakpoint bp;
        if (!stored.exception.isEmpty()) {
            // Only names the engine could match, each once (as the panel adds them).
            if (!TXdebugBreakpoint::isExceptionName(stored.exception)
                || list->HasException(stored.exception))
                continue;
            bp = TXdebugBreakpoint::makeException(stored.exception);
        } else if (!stored.filename.isEmpty() && stored.lineno > 0) {
            // A line breakpoint needs a file name and a line of 1 or more. An entry with neither
            // that nor an exception name is skipped, so a damaged record does not stop the rest
            // from loading.
            bp = TXdebugBreakpoint::makeLine(stored.filename, stored.lineno);
            bp.condition = stored.condition.trimmed();
        } else {
            continue;
        }
        bp.enabled = stored.enabled;
        // A hit condition means something only together with a positive count. Its text comes from
        // stored data, so it passes through validHitCondition() before it is used.
        if (stored.hitValue > 0) {
            bp.hitValue = stored.hitValue;
            bp.hitCondition = TXdebugBreakpoint::validHitCondition(stored.hitCondition);
        }
        list->Add(bp);
    }
    // Watches and evaluate fields are filled while m_loadingProject is still set, since their
    // change callbacks lead to storeToProject() as well.
    TXdebugWatchesList &watches = m_server->Sessions()->Watches;
    watches.Clear();
    for (const QString &expression : data.watches)
        watches.AddWatch(expression); // empty and repeated ones are dropped
    m_panels->setEvaluateHistory(data.evaluateHistory);
    m_panels->setEvaluateText(data.evaluate);
    m_loadingProject = false;
}

// Rebuilds the whole debug record from the current lists on each change, so deleted breakpoints
// and watches disappear from the project without being tracked one by one.
void TDebugController::storeToProject()
{
    // Kept in the open project as it changes; the projects file is written when the project
    // closes (and at exit), so typing above a breakpoint never writes a file.
    TProject *p = m_projects ? m_projects->openProject() : nullptr;
    TXdebugBreakpointList *list = m_form->breakpoints();
    if (!p || !list || m_loadingProject || !m_server)
        return;
    TProjectDebugData data;
    // The new record replaces p->debug as a whole, so the mappings must be carried over, or the
    // next breakpoint change would erase them.
    data.pathMappings = p->debug.pathMappings; // edited in the project's properties
    for (int i = 0; i < list->Count(); ++i) {
        const TXdebugBreakpoint &bp = list->Item(i);
        TProjectBreakpoint stored;
        stored.enabled = bp.enabled;
        if (bp.kind == TXdebugBreakpointKind::Line) {
            stored.filename = bp.fileName;
            stored.lineno = bp.line;
            stored.condition = bp.condition;
        } else if (bp.kind == TXdebugBreakpointKind::Exception) {
            stored.exception = bp.exceptionName;
        } else {
            // Breakpoints of other kinds are not kept; loadFromProject() can rebuild only line and
            // exception ones.
            continue;
        }
        if (bp.hitValue > 0) {
            stored.hitCondition = bp.hitCondition;
            stored.hitValue = bp.hitValue;
        }
        data.breakpoints.append(stored);
    }
    const TXdebugWatchesList &watches = m_server->Sessions()->Watches;
    for (int i = 0; i < watches.Count(); ++i)
        data.watches.append(watches.Item(i));
    data.evaluate = m_panels->evaluateText();
    data.evaluateHistory = m_panels->evaluateHistory();
    p->debug = data;
}

void TDebugController::buildMenu()
{
    QMenu *menu = m_form->menu(QStringLiteral("menuDebug"), tr("&Debug"));
    // Creates one menu entry and returns it, so that callers can collect it in a group. The object
    // name is what action() later searches for; an empty key leaves the entry without a shortcut.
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
    m_run = add("acDebugRun", tr("Debug"), QKeySequence(Qt::Key_F9), [this] { runOrContinue(); });
    add("acDebugXParameters", tr("Debug with Parameters..."), QKeySequence(),
        [this] { runWithParameters(); });
    add("acDebugNewSession", tr("Start new session"), QKeySequence(), [this] { newSession(); });
    add("acDebugRunWithoutDebugger", tr("Run without debugger"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9), [this] { runWithoutDebugger(); });
    menu->addSeparator();
    // The step actions go into two lists: m_stepActions follows whether the script is stopped, and
    // m_sessionActions, which takes them over below, follows whether sessions exist. "Run to
    // cursor" is in neither, because it can also start a session.
    m_stepActions << add("acDebugStepInto", tr("Step into"), QKeySequence(Qt::Key_F7),
                         [sessions] { sessions->StepInto(); });
    m_stepActions << add("acDebugStepOver", tr("Step over"), QKeySequence(Qt::Key_F8),
                         [sessions] { sessions->StepOver(); });
    m_stepActions << add("acDebugStepOut", tr("Run until return"),
                         QKeySequence(Qt::SHIFT | Qt::Key_F8),
                         [sessions] { sessions->StepOut(); });
    m_sessionActions << m_stepActions;
    add("acDebugRunToCursor", tr("Run to cursor"), QKeySequence(Qt::Key_F4),
        [this] { runToCursor(); });
    m_sessionActions << add("acDebugStop", tr("Terminate"), QKeySequence(Qt::CTRL | Qt::Key_F2),
                            [sessions] { sessions->StopActive(); });
    m_sessionActions << add("acDebugDetach", tr("Detach"), QKeySequence(),
                            [sessions] { sessions->SendCommand("detach"); });
    menu->addSeparator();
    if (TDocumentWorkspace *ws = m_form->workspace()) {
        // The toggle belongs to the workspace; the same action is shown here, so its state and
        // shortcut are shared and not set up twice.
        if (QAction *toggle = ws->action(QStringLiteral("acDebugToggleBreakpoint")))
            menu->addAction(toggle);
    }
    add("acDebugAddWatch", tr("Add watch"), QKeySequence(Qt::CTRL | Qt::Key_F5),
        [this] { addWatch(); });
    m_showPoint = add("acDebugShowExecutionPoint", tr("Show execution point"), QKeySequence(),
                      [this] { showExecutionPoint(); });
    m_showPoint->setEnabled(false);
    menu->addSeparator();
    // Alt+P stays the Project menu's mnemonic here, so the profiler has no shortcut.
    add("acDebugProfiling", tr("Profiler"), QKeySequence(), [this] { profile(); });
    add("acDebugProfilingParameter", tr("Profiler with Parameters..."), QKeySequence(),
        [this] { profileWithParameters(); });
    menu->addSeparator();
    m_sessionMenu = menu->addMenu(tr("Sessions"));
    m_sessionMenu->setObjectName(QStringLiteral("menuDebugSessions"));
    updateSessionMenu({}, 0);
    QMenu *windows = menu->addMenu(tr("Debug windows"));
    static const char *const kWindowActions[] = {
        "acDebugWinBreakpoints", "acDebugWinCallStack", "acDebugWinWatches",
        "acDebugWinEvaluate",    "acDebugWinContext",   "acDebugWinEventLog"};
    // Names are handed out in the order of docks(), so that order must match the table. A dock
    // beyond the sixth would still be listed, but without a name.
    int w = 0;
    for (QDockWidget *dock : m_panels->docks()) {
        QAction *a = dock->toggleViewAction();
        if (w < 6)
            a->setObjectName(QLatin1String(kWindowActions[w++]));
        windows->addAction(a);
    }
    menu->addSeparator();
    QAction *start = add("acDebugServerStart", tr("Start server"), QKeySequence(), [this] {
        m_server->Start();
    });
    QAction *stop = add("acDebugServerStop", tr("Stop server"), QKeySequence(),
                        [this] { m_server->Stop(); });
    QAction *restart = add("acDebugServerRestart", tr("Restart server"), QKeySequence(),
                           [this] { m_server->Restart(); });
    stop->setEnabled(false);
    restart->setEnabled(false);
    m_server->OnServerStart = [this, start, stop, restart](QObject *) {
        start->setEnabled(false);
        stop->setEnabled(true);
        restart->setEnabled(true);
        m_panels->eventLog()->add(tr("Xdebug server started"));
        // A script that startScript() held back is started here, now that the listener it has to
        // connect to is up.
        launchPending();
    };
    m_server->OnServerStop = [this, start, stop, restart](QObject *) {
        start->setEnabled(true);
        stop->setEnabled(false);
        restart->setEnabled(false);
        m_panels->eventLog()->add(tr("Xdebug server stopped"));
    };
    m_server->OnFatalError = [this](QObject *sender, const QString &message) {
        m_panels->eventLog()->add(tr("Xdebug fatal error:") + message);
        // The listener itself failed (a port in use): the script waiting for it is not
        // started, and a later command starts afresh.
        if (sender == m_server.get()) {
            m_launch = {};
            // A script that is already running may still connect, so its run-to-cursor request is
            // kept; without one the request has nothing left to wait for.
            if (!m_awaitingSession)
                m_runToCursorPending = false;
        }
    };
}

void TDebugController::bindSessions()
{
    TXdebugSessions *sessions = m_server->Sessions();
    // A new session waits for its first command, and this handler chooses it. A pending
    // run-to-cursor request comes first; otherwise the script runs, unless the user agrees to stop
    // at the first line, in which case it is left waiting.
    sessions->OnSessionStart = [this, sessions](TXdebugSessionThread *, const QString &name,
                                                const QString &file, QVariant &) {
        m_panels->eventLog()->add(tr("Session \"%1\" started: %2").arg(name, file));
        m_awaitingSession = false;
        if (m_runToCursorPending) {
            m_runToCursorPending = false;
            sessions->RunToCursor(m_runToCursorFile, m_runToCursorLine);
            return;
        }
        // The engine reports its own name for the file; breakpoints are kept by local path, so the
        // name is translated before the two are compared.
        const QString path = sessions->LocalPath(file);
        bool hasBreakpoint = false;
        const TXdebugBreakpointList &list = sessions->Breakpoints;
        for (int i = 0; i < list.Count() && !hasBreakpoint; ++i)
            hasBreakpoint = list.Item(i).kind == TXdebugBreakpointKind::Line
                && list.Item(i).fileName == path;
        if (settingOn("chkxDebugBreakFirstLine.Checked", false) && !hasBreakpoint
            && !path.isEmpty()) {
            if (DocumentPrompts::ask(m_form, QMessageBox::Question,
                                     tr("Do you want to break on first line?"),
                                     QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes) {
                // Shown as a break location; nothing is sent, a step starts the script.
                m_breakFile = path;
                // m_stopped is not set here: no real break has happened, so hovering does not
                // evaluate expressions until OnBreak reports one.
                m_breakLine = 1;
                m_showPoint->setEnabled(true);
                showLocation(path, 1, true);
                return;
            }
        }
        sessions->Run();
    };
    sessions->OnSessions = [this](TXdebugSessions *, const QList<TXdebugSessionItem> &items,
                                  int activeId) {
        // The mark may belong to a session that has ended or is no longer the active one. It is
        // removed whenever the list is reported, and a break or "Show execution point" draws it
        // again.
        if (m_marks)
            m_marks->RemoveRunMark();
        updateSessionMenu(items, activeId);
    };
    // Records where the script stopped, enables the stepping commands and brings the window and
    // the line to the front. The position is remembered so that showExecutionPoint() can return to
    // it after the user has moved elsewhere.
    sessions->OnBreak = [this](const QVariant &, const QString &file, int line,
                               const QString &type, const QString &message) {
        m_panels->eventLog()->add(tr("Script break in file %1 at line %2").arg(file).arg(line));
        m_breakFile = file;
        m_breakLine = line;
        m_stopped = true;
        setSteppingEnabled(true);
        m_showPoint->setEnabled(true);
        m_form->raise();
        m_form->activateWindow();
        showLocation(file, line, true);
        // An empty type is a plain stop. Otherwise the message box comes last, because it waits
        // for an answer and the user should see the line behind it.
        if (!type.isEmpty()) {
            m_panels->eventLog()->add(QStringLiteral("%1: %2").arg(type, message));
            DocumentPrompts::ask(m_form, QMessageBox::Warning,
                                 type + QStringLiteral("\n\n") + message, QMessageBox::Ok);
        }
    };
    // The remembered file and line are left as they are, but the action that shows them is
    // disabled until the next break. The hint goes because its values may no longer hold once the
    // script runs.
    sessions->OnContinue = [this](const QVariant &) {
        m_stopped = false;
        setSteppingEnabled(false);
        m_showPoint->setEnabled(false);
        m_panels->evaluateTip()->hideAndClear();
    };
    sessions->OnViewError = [this](const QVariant &, const QString &command,
                                   const QString &error) {
        m_panels->eventLog()->add(QStringLiteral("%1: %2").arg(command, error));
    };
    // With the documents' list the panel shows that one, and its mirror refreshes the panel
    // once per change; without it the panel shows the sessions' own list.
    if (!m_form->breakpoints()) {
        sessions->OnBreakpoints = [this](TXdebugBreakpointList *, const TXdebugBreakpoint &,
                                         TXdebugListEventType) {
            m_panels->breakpointsModel()->refresh();
        };
    }
    sessions->OnSessionEnd = [this](TXdebugSessionThread *, const QString &name) {
        m_panels->eventLog()->add(tr("Session \"%1\" finished").arg(name));
    };
    // The script's output, once the session has ended (the last Xdebug_MaxOutput bytes).
    sessions->OnStdout = [this](const QVariant &, const QByteArray &, const QByteArray &all,
                                bool ended) {
        if (ended && !all.isEmpty() && settingOn("chkxDebugShowOutput.Checked", false))
            showOutput(all);
    };
    // The watch list changed (or is about to be read again at a break).
    const auto watches = sessions->OnWatches;
    // A handler that is already installed is wrapped, not replaced, and is called first. An empty
    // expression reports the list itself, while a filled one brings the result of a single watch
    // and needs no storing.
    sessions->OnWatches = [this, watches](const QVariant &userData, const QString &expression,
                                          const IXMLPropertyType *p, const QString &error) {
        if (watches)
            watches(userData, expression, p, error);
        if (expression.isEmpty())
            storeToProject();
    };
}

void TDebugController::bindHint()
{
    if (!m_marks)
        return;
    TXdebugSessions *sessions = m_server->Sessions();
    TfrmXdebugEvaluateTip *tip = m_panels->evaluateTip();
    // Only a stopped script answers evaluations.
    m_marks->HoverActive = [this, sessions] { return m_stopped && sessions->SessionCount() > 0; };
    m_marks->OnHover = [tip](TMainChildForm *, const QString &expression, const QPoint &at) {
        tip->evaluateAt(expression, at);
    };
    // Another program in front takes the hint away.
    connect(qApp, &QGuiApplication::applicationStateChanged, tip, [tip](Qt::ApplicationState st) {
        if (st != Qt::ApplicationActive)
            tip->hideAndClear();
    });
    m_marks->OnHoverEnd = [tip](bool byRest) {
        // A rest elsewhere keeps the hint while the mouse is over it (to open its rows).
        if (byRest && tip->isVisible() && tip->geometry().contains(QCursor::pos()))
            return;
        tip->hideAndClear();
    };
}

// Stepping needs both a stopped script and a live session. updateActions() sets the same actions
// by the presence of sessions alone, so the later of the two calls decides.
void TDebugController::setSteppingEnabled(bool on)
{
    const bool sessions = m_server->Sessions()->SessionCount() > 0;
    for (QAction *a : std::as_const(m_stepActions))
        a->setEnabled(on && sessions);
}

// The label is "Debug" until the first session, "Continue" while sessions exist and "Run" after
// the last one. The test for "Debug" keeps the initial label when an empty list is reported at
// set-up.
void TDebugController::updateActions(bool haveSessions)
{
    for (QAction *a : std::as_const(m_sessionActions))
        a->setEnabled(haveSessions);
    // "Continue" while sessions exist, "Run" again when the last one has gone.
    if (haveSessions)
        m_run->setText(tr("Continue"));
    else if (m_run->text() != tr("Debug"))
        m_run->setText(tr("Run"));
    m_run->setToolTip(m_run->text());
    if (!haveSessions) {
        m_stopped = false;
        m_showPoint->setEnabled(false);
        m_panels->evaluateTip()->hideAndClear();
    }
}

// Rebuilds the Sessions submenu from the reported list and, through updateActions(), switches the
// commands that depend on having a session.
void TDebugController::updateSessionMenu(const QList<TXdebugSessionItem> &items, int activeId)
{
    m_sessionMenu->clear();
    // clear() deletes the entries but not the group that held them.
    delete m_sessionGroup;
    m_sessionGroup = nullptr;
    // The panels are shown while sessions exist.
    const bool had = m_sessionActions.first()->isEnabled();
    // `had` must be read before updateActions() sets the actions anew. During buildMenu() they are
    // freshly made and therefore enabled, so the first call, with no sessions, hides the strip.
    if (had != !items.isEmpty())
        m_panels->showStrip(!items.isEmpty());
    updateActions(!items.isEmpty());
    if (items.isEmpty()) {
        m_sessionMenu->addAction(tr("(No active session found)"))->setEnabled(false);
        return;
    }
    // The group is exclusive by default, so one session at a time carries the tick.
    m_sessionGroup = new QActionGroup(m_sessionMenu);
    for (const TXdebugSessionItem &item : items) {
        QAction *a = m_sessionMenu->addAction(
            QStringLiteral("%1 [%2]").arg(item.name, statusName(item.status)));
        a->setCheckable(true);
        a->setChecked(item.id == activeId);
        m_sessionGroup->addAction(a);
        // Only the id is captured: `item` refers to a list that will be gone by the time the entry
        // is clicked, and the session itself may have ended by then.
        const int id = item.id;
        connect(a, &QAction::triggered, this,
                [this, id] { m_server->Sessions()->ActivateSession(id); });
    }
}

// Checks that an interpreter is found and that the active document is a local file on disk, asking
// the user to save where needed. *document is set only on success; on false the caller must not
// start anything.
bool TDebugController::prepareRun(TMainChildForm **document)
{
    if (phpInterpreter().isEmpty()) {
        DocumentPrompts::error(m_form, QString::fromLatin1(kPhpInterpreterNotFound));
        if (auto *options = m_form->findChild<TSettingsController *>())
            options->openOptions(QStringLiteral("debugger"));
        return false;
    }
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return false;
    if (doc->isFtp()) {
        DocumentPrompts::error(m_form, tr("In order to start debugging the file") + u' '
                                           + doc->location() + u' '
                                           + tr("it must be saved local on your computer."));
        return false;
    }
    if (doc->hasFile() && QFileInfo::exists(doc->location())) {
        if (doc->isModified()) {
            const auto answer = DocumentPrompts::ask(
                m_form, QMessageBox::Warning,
                tr("The file") + u' ' + doc->location() + u' '
                    + tr("has been modified, do you want to save the changes and continue the "
                         "debugging?"),
                QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::Ignore);
            // "Ignore" passes both tests, so the script runs as it was last saved, without the
            // changes in the editor.
            if (answer == QMessageBox::Cancel)
                return false;
            if (answer == QMessageBox::Yes && !doc->saveAndWait())
                return false;
        }
    } else {
        // Reached by a document that was never saved and also by one whose file has vanished from
        // disk. After saving, the file is looked up again, because the interpreter is given a path
        // and needs something to read there.
        const auto answer = DocumentPrompts::ask(
            m_form, QMessageBox::Question,
            tr("In order to start debugging the file") + u' ' + doc->location() + u' '
                + tr("must be saved, do you want to save the file now?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes || !doc->saveAndWait() || !doc->hasFile()
            || !QFileInfo::exists(doc->location()))
            return false;
    }
    *document = doc;
    return true;
}

void TDebugController::runOrContinue()
{
    // A live session (also one a browser started) continues whatever document is in front.
    if (m_server->Sessions()->SessionCount() > 0) {
        m_server->Sessions()->Run();
        return;
    }
    newSession();
}

// Arguments are asked for only when a script is to be started; a live session simply continues.
// Cancelling the question starts nothing, and without a run controller the script gets no
// arguments.
void TDebugController::runWithParameters()
{
    if (m_server->Sessions()->SessionCount() > 0) {
        m_server->Sessions()->Run();
        return;
    }
    auto *run = m_form->findChild<TRunController *>();
    QString arguments;
    if (run && !run->askArguments(&arguments))
        return;
    newSession(arguments);
}

void TDebugController::newSession(const QString &arguments)
{
    startScript(PhpDebugMode::Debug, arguments);
}

void TDebugController::runWithoutDebugger()
{
    startScript(PhpDebugMode::Run, QString());
}

void TDebugController::profile(const QString &arguments)
{
    startScript(PhpDebugMode::Profile, arguments);
}

void TDebugController::profileWithParameters()
{
    auto *run = m_form->findChild<TRunController *>();
    QString arguments;
    if (run && !run->askArguments(&arguments))
        return;
    profile(arguments);
}

// Sends the request straight to a live session. Without one it is remembered together with a
// script start, and OnSessionStart carries it out when the engine connects.
void TDebugController::runToCursor()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    int line = 0, col = 0;
    doc->EditMemo()->getCursorPosition(&line, &col);
    TXdebugSessions *sessions = m_server->Sessions();
    if (sessions->SessionCount() > 0) {
        sessions->RunToCursor(doc->location(), line + 1);
        return;
    }
    // When a script is already on its way, a second command only moves the target; starting
    // another script would give two sessions for one request.
    const bool starting = m_awaitingSession || m_launch.pending;
    m_runToCursorFile = doc->location();
    m_runToCursorLine = line + 1;
    // Set before newSession(), so that the request is in place however soon the session arrives.
    // If prepareRun() refuses or the user cancels, the test below withdraws it; otherwise the next
    // unrelated session would run to this line.
    m_runToCursorPending = true;
    if (!starting)
        newSession();
    if (!m_awaitingSession && !m_launch.pending)
        m_runToCursorPending = false; // nothing was started
}

void TDebugController::startScript(PhpDebugMode mode, const QString &arguments)
{
    TMainChildForm *doc = nullptr;
    if (!prepareRun(&doc))
        return;
    // There is room for one request: a newer command replaces an earlier one that still waits for
    // the listener.
    m_launch = {true, mode, arguments, doc->location()};
    // Debugging needs the listener; a plain or profiled run does not wait for it.
    if (mode != PhpDebugMode::Debug || m_server->Listening())
        launchPending();
    else
        m_server->Start(); // the script starts once the listener is up
}

// Turns the stored request into a PHP process. It is called directly by startScript() when nothing
// has to be waited for, and by OnServerStart otherwise; with no request stored it does nothing, so
// starting the listener by hand launches no script.
void TDebugController::launchPending()
{
    if (!m_launch.pending)
        return;
    // Taken out and cleared first, so that the request is used once, even if the listener starts
    // again while a message box below is open.
    const Launch launch = m_launch;
    m_launch = {};
    PhpDebugOptions o;
    o.mode = launch.mode;
    o.document = launch.document;
    o.arguments = launch.arguments;
    // The bound port is the one really open and can differ from the configured one; the latter
    // serves when nothing is bound, as in a plain run without the listener.
    o.clientPort = m_server->BoundPort() > 0 ? m_server->BoundPort() : m_server->ListenPort();
    o.ini = settingText("edt_php_configuration.Text");
    // The debugger's own ini file wins; the other setting is used only when the first is empty and
    // its box is ticked. A path that does not exist is cleared, as if none had been set.
    if (o.ini.isEmpty() && settingOn("chkDebugUsePHP.Checked", false))
        o.ini = settingText("editDebugPathIni.Text");
    if (!o.ini.isEmpty() && !QFileInfo::exists(o.ini))
        o.ini.clear();
    if (launch.mode == PhpDebugMode::Profile) {
        o.profileOutputDir = profileFolder();
        if (o.profileOutputDir.isEmpty() || !QFileInfo(o.profileOutputDir).isDir()) {
            DocumentPrompts::error(m_form, tr("The profiler output folder %1 does not exist.")
                                               .arg(o.profileOutputDir));
            return;
        }
        // The names present before the run. offerProfiles() treats a file as new when its name is
        // not among them.
        m_profileSnapshot = QDir(o.profileOutputDir).entryList(QDir::Files);
    }
    const PhpCommand c = debugCommand(phpInterpreter(), o);
    auto *p = new QProcess(this);
    m_scripts.append(p);
    p->setProcessEnvironment(c.environment());
    p->setWorkingDirectory(QFileInfo(o.document).absolutePath());
    // The script's output reaches the IDE through the engine; what it writes to standard
    // error goes to the event log, the first lines of each run.
    p->setStandardOutputFile(QProcess::nullDevice());
    // Counts non-blank lines for this one process and is shared by the two handlers below, so
    // parallel runs do not use up each other's limit. With 250 lines, 200 are logged and the
    // finish handler reports the other 50.
    auto lines = std::make_shared<int>(0);
    connect(p, &QProcess::readyReadStandardError, this, [this, p, lines] {
        for (const QByteArray &line : p->readAllStandardError().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            if (++*lines <= kStderrLines)
                m_panels->eventLog()->add(QString::fromUtf8(line.trimmed()));
        }
    });
    const PhpDebugMode mode = launch.mode;
    connect(p, &QProcess::finished, this, [this, p, mode, lines] {
        if (*lines > kStderrLines)
            m_panels->eventLog()->add(
                tr("(%1 more lines of standard error not shown)").arg(*lines - kStderrLines));
        scriptFinished(p, mode);
    });
    // QProcess emits finished() only for a process that did start, so a failed start has to be
    // cleaned up here. Other errors are left alone: a crash, for instance, is followed by
    // finished(), and scriptFinished() would run twice.
    connect(p, &QProcess::errorOccurred, this, [this, p, mode](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        m_panels->eventLog()->add(tr("The PHP interpreter could not be started: %1")
                                      .arg(p->errorString()));
        scriptFinished(p, mode);
    });
    // Set before start(), because a failed start can be reported from within that call;
    // scriptFinished() then clears the flag, and setting it afterwards would leave it on.
    if (mode == PhpDebugMode::Debug)
        m_awaitingSession = true;
    p->start(c.program, c.arguments);
}

void TDebugController::scriptFinished(QProcess *process, PhpDebugMode mode)
{
    m_scripts.removeAll(process);
    // Deletion is deferred because this runs inside one of the process's own signals.
    process->deleteLater();
    // A debug script that ended with no session open will not bring one any more. The waiting flag
    // and the run-to-cursor request end with it, or a session started later, by a browser for
    // example, would take the request over.
    if (mode == PhpDebugMode::Debug && m_server->Sessions()->SessionCount() == 0) {
        m_awaitingSession = false;
        m_runToCursorPending = false;
    }
    if (mode == PhpDebugMode::Profile)
        // After the current event, like the session-end step it stands for.
        QTimer::singleShot(0, this, [this] { offerProfiles(); });
}

// Compares the output folder with the snapshot taken before the run, lets the user choose among
// the new files and opens the choice in the configured viewer.
void TDebugController::offerProfiles()
{
    const QString folder = profileFolder();
    // A set: the folder keeps every earlier profile, so both lists can be long.
    const QSet<QString> before(m_profileSnapshot.cbegin(), m_profileSnapshot.cend());
    m_profileSnapshot.clear();
    QStringList fresh;
    const QDir dir(folder);
    // QDir::Time lists the newest file first, so the row preselected in the dialog is the latest
    // profile.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Time)) {
        if (!before.contains(name))
            fresh.append(dir.filePath(name));
    }
    if (fresh.isEmpty()) {
        m_panels->eventLog()->add(tr("The profiler wrote no file into %1").arg(folder));
        return;
    }
    const QString chosen =
        ChooseProfile ? ChooseProfile(fresh) : chooseProfileDialog(m_form, fresh);
    if (chosen.isEmpty())
        return;
    const QString viewer = settingText("edt_xdebug_viewer.Text");
    // The interpreter lookup also serves to find the viewer. An empty setting is not passed on, so
    // it ends in the message below.
    const QString program = viewer.isEmpty() ? QString() : resolvePhpInterpreter(viewer);
    if (program.isEmpty()) {
        DocumentPrompts::ask(
            m_form, QMessageBox::Warning,
            tr("The profile viewer was not found!") + QStringLiteral("\n\n")
                + tr("Profiles are cachegrind files and have to be opened by a cachegrind "
                     "viewer such as KCachegrind; set it in Options, Debugger, Profiler."),
            QMessageBox::Ok);
        return;
    }
    // A detached process does not belong to this program, so the viewer stays open after the
    // program exits.
    const bool started = LaunchViewer ? LaunchViewer(program, {chosen}, folder)
                                      : QProcess::startDetached(program, {chosen}, folder);
    if (!started)
        m_panels->eventLog()->add(tr("The profile viewer %1 could not be started").arg(program));
}

// Writes the script's output to a file and loads it in the Run view of the active document, which
// need not be the script that produced it.
void TDebugController::showOutput(const QByteArray &output)
{
    TMainChildForm *doc = activeDocument();
    auto *run = m_form->findChild<TRunController *>();
    if (!doc || !run)
        return;
    // The header lines a CGI interpreter prints are hidden in a comment.
    QStringList lines = QString::fromUtf8(output).split(u'\n');
    // With the lines "X-Powered-By: PHP", "Content-type: text/html", "" and "<p>hi", the comment
    // opens before the first and closes after the second, so only the paragraph is displayed.
    // split() returns at least one item, so first() is valid.
    lines.first().prepend(QStringLiteral("<!-- "));
    for (QString &line : lines) {
        if (line.contains(QLatin1String("text/html")))
            line += QStringLiteral(" -->");
    }
    // The name is fixed, so each session's output replaces the one before it.
    const QString path = QDir(run->privateFolder()).filePath(QStringLiteral("debug_output.htm"));
    QString error;
    if (!writeFileAtomically(path, lines.join(u'\n').toUtf8(), &error)) {
        m_panels->eventLog()->add(tr("The output could not be shown: %1").arg(error));
        return;
    }
    TDocumentViews *views = TDocumentViews::of(doc);
    views->addTempFile(path); // deleted when the document returns to its Edit view
    views->setView(TDocumentViews::Run);
    views->browser()->load(QUrl::fromLocalFile(path));
    m_outputShown = path;
}

void TDebugController::addWatch()
{
    bool ok = false;
    const QString text = DocumentPrompts::text(m_form, tr("Add watch"), tr("Property:"),
                                               QString(), &ok);
    if (ok)
        m_server->Sessions()->Watches.AddWatch(text.trimmed());
}

void TDebugController::showExecutionPoint()
{
    if (!m_breakFile.isEmpty())
        showLocation(m_breakFile, m_breakLine, true);
}

// Shows the place at once when the document is open; otherwise the request waits in m_pendingShow
// for the handlers connected in attachDocuments(). Lines count from 1, and with 0 or less the
// document only comes to the front.
void TDebugController::showLocation(const QString &file, int line, bool executionPoint)
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws || file.isEmpty())
        return;
    // The debugger's own moves to the execution point are not recorded.
    if (!executionPoint)
        emit m_form->jumpStarting();
    if (TMainChildForm *doc = ws->documentAt(file)) {
        ws->activate(doc);
        moveToLine(doc, line, executionPoint);
        // Each recorded jump needs one jumpFinished(): here for an open document, otherwise from
        // the handler that sees the document opened or the opening fail.
        if (!executionPoint)
            emit m_form->jumpFinished();
        return;
    }
    // Opening completes from the event loop; the place is shown once the document is there.
    if (!m_pendingShow.file.isEmpty() && !m_pendingShow.executionPoint)
        emit m_form->jumpFinished(); // an earlier request gives way
    // Stored before openDocument(), so the handlers find the request no matter how early they are
    // called. Only the latest request is kept.
    m_pendingShow = {file, line, executionPoint};
    m_form->openDocument(file);
}

void TDebugController::moveToLine(TMainChildForm *document, int line, bool executionPoint)
{
    QsciScintilla *editor = document->EditMemo();
    if (line > 0) {
        const int l = std::min(line, std::max(1, editor->lines())) - 1;
        editor->setCursorPosition(l, 0);
        const int visible = int(editor->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
        // Puts the line in the middle of the view: index 100 with 40 visible lines makes 80 the
        // first one, while index 5 would give -15 and is raised to 0.
        editor->setFirstVisibleLine(std::max(0, l - visible / 2));
        if (executionPoint) {
            if (m_marks)
                m_marks->ShowRunMark(document, line);
        } else {
            // A jump that is not to the execution point selects the line instead of marking it.
            // text(l) includes the line break, which is cut off so that the selection ends with
            // the line's last character.
            QString text = editor->text(l);
            while (text.endsWith(u'\n') || text.endsWith(u'\r'))
                text.chop(1);
            editor->setSelection(l, 0, l, int(text.size()));
        }
    }
    editor->setFocus();
}

} // namespace tessellon
