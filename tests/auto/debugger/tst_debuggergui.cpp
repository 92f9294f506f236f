// The debugger end to end in the real main window (offscreen) with the real interpreter and
// the real debugger extension: a breakpoint set by clicking the gutter, F9, the execution
// mark, steps, the Call stack, Context variables and Watches panels, the evaluate hint and
// its "Add watch", lines inserted above a breakpoint while stopped, run to cursor, breaking
// on the first line, an exception breakpoint, a session run from another folder that takes
// the open project's path mappings, and a profiled run.
#include "debugwindow.h"

#include "app/ui/debugmarks.h"
#include "app/ui/documentviews.h"
#include "app/ui/navigationcontroller.h"
#include "app/ui/projectcontroller.h"
#include "app/ui/previewbrowser.h"
#include "debugger/ui/debuggerpanels.h"
#include "debugger/ui/evaluatetip.h"
#include "debugger/xdebugserver.h"
#include "insight/phpinterpreter.h"

#include "testfiles.h"
#include "webenginetests.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTableView>
#include <QTreeView>

using namespace tessellon;
using namespace debugtest;

namespace {

// The row named `name` below `parent`, or an invalid index.
QModelIndex child(const QAbstractItemModel *model, const QModelIndex &parent,
                  const QString &name)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == name)
            return i;
    }
    return {};
}

QString valueOf(const QModelIndex &row)
{
    return row.siblingAtColumn(TPropertyTreeModel::ValueColumn).data().toString();
}

} // namespace

class TestDebuggerGui : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void breakStepWatchAndMovedBreakpoint();
    void runToCursorStartsASession();
    void runToCursorAfterTheListenerFailed();
    void breakOnFirstLineWhenAsked();
    void exceptionBreakpointStops();
    void projectPathMappingsForARunningSession();
    void profiledRunOffersItsProfile();

private:
    TMainChildForm *openScript();
    // Waits for a break at `line` with every panel refilled for it.
    bool waitForBreak(int line);
    bool waitForEnd();
    // Presses a step key until the break is at `line` (a line can hold several steps).
    bool stepTo(int key, int line, Qt::KeyboardModifiers modifiers = {});
    void key(int key, Qt::KeyboardModifiers modifiers = {});

    Window *m_w = nullptr;
    TMainChildForm *m_doc = nullptr;
    TDebuggerPanels *m_panels = nullptr;
    TXdebugSessions *m_sessions = nullptr;
};

void TestDebuggerGui::init()
{
    m_w = new Window;
    // The listener starts with the window, on a free port; the script is told which.
    QVERIFY(m_w->make({{QStringLiteral("chkxDebugServer.Checked"), true},
                       {QStringLiteral("up_xdebug_listenport.Position"), 0}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_w->debug->server()->Listening(), kWait);
    m_panels = m_w->debug->panels();
    m_sessions = m_w->debug->server()->Sessions();
}

void TestDebuggerGui::cleanup()
{
    delete m_w;
    m_w = nullptr;
    m_doc = nullptr;
}

TMainChildForm *TestDebuggerGui::openScript()
{
    const QString path = m_w->dir.filePath(QStringLiteral("gui.php"));
    if (!QFile::copy(QStringLiteral(TESSELLON_TEST_DIR "/fixtures/gui.php"), path))
        return nullptr;
    m_doc = m_w->open(path);
    return m_doc;
}

bool TestDebuggerGui::waitForBreak(int line)
{
    const bool ok = QTest::qWaitFor(
        [&] {
            const TCallStackModel *stack = m_panels->callStackModel();
            return m_w->debug->lastBreakLine() == line
                && m_w->debug->marks()->runMarkLine() == line
                && stack->rowCount() > 0 && stack->frame(0).line == line
                && m_panels->contextModel()->rowCount() > 0
                && m_panels->contextModel()->rowCount(m_panels->contextModel()->index(0, 0)) > 0;
        },
        kWait);
    if (!ok)
        qWarning() << "no break at" << line << "- last break" << m_w->debug->lastBreakLine()
                   << "mark" << m_w->debug->marks()->runMarkLine() << "questions"
                   << m_w->questions;
    return ok;
}

bool TestDebuggerGui::waitForEnd()
{
    return QTest::qWaitFor([&] { return m_sessions->SessionCount() == 0; }, kWait);
}

bool TestDebuggerGui::stepTo(int k, int line, Qt::KeyboardModifiers modifiers)
{
    for (int i = 0; i < 4; ++i) {
        m_panels->callStackModel()->setFrames({}); // refilled by the next break
        key(k, modifiers);
        if (!QTest::qWaitFor([&] { return m_panels->callStackModel()->rowCount() > 0; }, kWait))
            return false;
        if (m_w->debug->lastBreakLine() == line)
            return waitForBreak(line);
    }
    qWarning() << "stepped to" << m_w->debug->lastBreakLine() << "instead of" << line;
    return false;
}

void TestDebuggerGui::key(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go where the user types: the editor of the document in front.
    QsciScintilla *editor = m_w->workspace->activeDocument()->EditMemo();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key(key), modifiers);
}

void TestDebuggerGui::breakStepWatchAndMovedBreakpoint()
{
    QVERIFY(openScript());
    QsciScintilla *editor = m_doc->EditMemo();
    const QString file = m_doc->location();
    clickGutter(editor, 9);
    QCOMPARE(m_sessions->Breakpoints.Count(), 1);

    key(Qt::Key_F9);
    QVERIFY(waitForBreak(9));
    QCOMPARE(m_panels->callStackModel()->frame(0).file, file);
    QCOMPARE(m_w->workspace->activeDocument(), m_doc);
    QVERIFY(m_w->questions.isEmpty()); // the file has a breakpoint: no first-line question
    QCOMPARE(m_w->debug->action(QStringLiteral("acDebugRun"))->text(), QStringLiteral("Continue"));
    QDockWidget *contextDock = m_panels->dock(QStringLiteral("dockDebugContext"));
    QVERIFY(!contextDock->isHidden()); // the panels come with the first session, tabbed
    QCOMPARE(m_w->form->tabifiedDockWidgets(contextDock).size(), 5);

    // The 1,000 elements of $list: a first page, then the next one when the view asks.
    TPropertyTreeModel *context = m_panels->contextModel();
    const QModelIndex locals = context->index(0, 0);
    const QModelIndex list = child(context, locals, QStringLiteral("$list"));
    QVERIFY(list.isValid());
    QCOMPARE(valueOf(list), QStringLiteral("(1000)"));
    const int firstPage = context->rowCount(list);
    QVERIFY(firstPage > 0 && firstPage < 1000);
    QVERIFY(context->canFetchMore(list));
    m_panels->contextView()->expand(list);
    context->fetchMore(list);
    QTRY_VERIFY_WITH_TIMEOUT(context->rowCount(list) > firstPage, kWait);

    // A watch added with Ctrl+F5 is read at once and again at every break.
    m_w->texts = {QStringLiteral("$total")};
    key(Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(m_sessions->Watches.Count(), 1);
    key(Qt::Key_F8);
    QVERIFY(waitForBreak(10));
    // Rows opened before the step are open again once the panel is refilled.
    QTRY_VERIFY_WITH_TIMEOUT(m_panels->contextView()->isExpanded(
                                 child(context, context->index(0, 0), QStringLiteral("$list"))),
                             kWait);
    TPropertyTreeModel *watches = m_panels->watchesModel();
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(watches->index(0, 0)), QStringLiteral("0"), kWait);
    QCOMPARE(watches->index(0, TPropertyTreeModel::TypeColumn).data().toString(),
             QStringLiteral("int"));

    // Into the function: two frames; the hint shows $a under the mouse.
    QVERIFY(stepTo(Qt::Key_F8, 11)); // the loop's head may take more than one step
    key(Qt::Key_F7);
    QVERIFY(waitForBreak(4));
    QCOMPARE(m_panels->callStackModel()->rowCount(), 2);
    QCOMPARE(m_panels->callStackModel()->frame(0).function, QStringLiteral("add"));
    // A double click on the caller's row goes there, recorded in the jump history; the
    // execution mark stays where the script stands.
    auto *history = m_w->form->findChild<TNavigationController *>()->history();
    const size_t backBefore = history->backList().size();
    m_panels->dock(QStringLiteral("dockDebugCallStack"))->show();
    QTableView *stackView = m_panels->callStackView();
    QVERIFY(QTest::qWaitForWindowExposed(stackView));
    const QPoint caller = stackView->visualRect(m_panels->callStackModel()->index(1, 0)).center();
    QTest::mouseClick(stackView->viewport(), Qt::LeftButton, {}, caller);
    QTest::mouseDClick(stackView->viewport(), Qt::LeftButton, {}, caller);
    int caretLine = 0, caretColumn = 0;
    editor->getCursorPosition(&caretLine, &caretColumn);
    QCOMPARE(caretLine, 10);
    QCOMPARE(history->backList().size(), backBefore + 1);
    QCOMPARE(m_w->debug->marks()->runMarkLine(), 4);
    const long lineStart = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 3UL);
    const long at = lineStart + editor->text(3).indexOf(QStringLiteral("$a")) + 1;
    QTest::mouseMove(editor->viewport(), pointOf(editor, at));
    TfrmXdebugEvaluateTip *tip = m_panels->evaluateTip();
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), kWait);
    QCOMPARE(tip->expression(), QStringLiteral("$a"));
    QCOMPARE(valueOf(tip->model()->index(0, 0)), QStringLiteral("0"));
    // A right click on the hint's row offers "Add watch"; the watch is read at once.
    QTreeView *tipView = tip->view();
    const QPoint tipRow = tipView->visualRect(tip->model()->index(0, 0)).center();
    QTest::mouseClick(tipView->viewport(), Qt::RightButton, {}, tipRow);
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            offered << a->text();
            if (a->text() == QLatin1String("Add watch") && a->isEnabled())
                menu->setActiveAction(a);
        }
        // Enter takes the entry chosen; with none chosen it only closes the menu.
        QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, tipRow,
                                tipView->viewport()->mapToGlobal(tipRow));
    QApplication::sendEvent(tipView->viewport(), &menuEvent);
    QVERIFY2(offered.contains(QStringLiteral("Add watch")), qPrintable(offered.join(", ")));
    QCOMPARE(m_sessions->Watches.Count(), 2);
    QCOMPARE(m_sessions->Watches.Item(1), QStringLiteral("$a"));
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(watches->index(1, 0)), QStringLiteral("0"), kWait);
    QVERIFY(m_w->activate());
    // A key in the editor puts it away.
    key(Qt::Key_Right);
    QVERIFY(!tip->isVisible());

    // Out again, then a breakpoint further down moved by lines typed above it while stopped:
    // the engine stops at its new line.
    key(Qt::Key_F8, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_panels->callStackModel()->rowCount(), 1, kWait);
    clickGutter(editor, 9); // off again: the loop would stop there
    clickGutter(editor, 16);
    editor->setCursorPosition(1, 0);
    editor->insert(QStringLiteral("// one\n"));
    QCOMPARE(m_sessions->Breakpoints.Count(), 1);
    QCOMPARE(m_sessions->Breakpoints.Item(0).line, 17);
    key(Qt::Key_F9);
    QVERIFY(waitForBreak(17));
    // The session menu is rebuilt at every change of state: one entry and one group of
    // entries, however many runs and breaks came before.
    auto *sessionMenu = m_w->form->findChild<QMenu *>(QStringLiteral("menuDebugSessions"));
    QVERIFY(sessionMenu);
    const auto groups = [sessionMenu] {
        return sessionMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly).size();
    };
    QCOMPARE(sessionMenu->actions().size(), 1);
    QCOMPARE(groups(), 1);

    key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd());
    QCOMPARE(groups(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->debug->marks()->runMarkLine(), 0, kWait);
    QVERIFY(!m_w->debug->action(QStringLiteral("acDebugStepOver"))->isEnabled());
    QCOMPARE(m_w->debug->action(QStringLiteral("acDebugRun"))->text(), QStringLiteral("Run"));
    QVERIFY(contextDock->isHidden()); // the panels go with the last session
}

void TestDebuggerGui::runToCursorStartsASession()
{
    QVERIFY(openScript());
    QsciScintilla *editor = m_doc->EditMemo();
    editor->setCursorPosition(12, 0); // line 13
    key(Qt::Key_F4);
    QVERIFY(waitForBreak(13));
    QVERIFY(m_w->questions.isEmpty());
    // The place was a one-time breakpoint: none is left in the list.
    QCOMPARE(m_sessions->Breakpoints.Count(), 0);
    // Again while stopped: runs on to the caret.
    editor->setCursorPosition(15, 0);
    key(Qt::Key_F4);
    QVERIFY(waitForBreak(16));
    key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd());
}

void TestDebuggerGui::runToCursorAfterTheListenerFailed()
{
    QVERIFY(openScript());
    // The listener is stopped and another program takes the port it is set to.
    TSynWebXdebugServer *server = m_w->debug->server();
    server->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(server->IsIdle() && !server->Listening(), kWait);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    Settings::global()->setValue(u"up_xdebug_listenport.Position", int(taken.serverPort()));
    Settings::global()->requestApply();
    QsciScintilla *editor = m_doc->EditMemo();
    editor->setCursorPosition(12, 0); // line 13
    key(Qt::Key_F4);
    const auto logged = [this](const QString &text) {
        const TEventLogModel *log = m_panels->eventLog();
        for (int r = 0; r < log->rowCount(); ++r) {
            if (log->index(r).data().toString().contains(text))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Xdebug fatal error:")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(server->IsIdle(), kWait);
    QCOMPARE(m_sessions->SessionCount(), 0);

    // On a free port the next Run to cursor starts the script and stops at the caret.
    Settings::global()->setValue(u"up_xdebug_listenport.Position", 0);
    Settings::global()->requestApply();
    QVERIFY(m_w->activate());
    editor->setCursorPosition(15, 0);
    key(Qt::Key_F4);
    QVERIFY(waitForBreak(16));
    key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd());
}

void TestDebuggerGui::breakOnFirstLineWhenAsked()
{
    QVERIFY(openScript());
    m_w->answers = {QMessageBox::Yes};
    key(Qt::Key_F9);
    // Shown at line 1 without a command sent; a step starts the script.
    QTRY_COMPARE_WITH_TIMEOUT(m_w->debug->marks()->runMarkLine(), 1, kWait);
    QCOMPARE(m_w->questions, QStringList{"Do you want to break on first line?"});
    key(Qt::Key_F7);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->debug->lastBreakLine() > 1, kWait);
    QVERIFY(waitForBreak(m_w->debug->lastBreakLine()));
    key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd());

    // Answered No, the script runs to its end.
    m_w->answers = {QMessageBox::No};
    key(Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->questions.size(), 2, kWait);
    QVERIFY(waitForEnd());
}

void TestDebuggerGui::exceptionBreakpointStops()
{
    QVERIFY(openScript());
    m_w->texts = {QStringLiteral("RuntimeException")};
    m_panels->action(QStringLiteral("acDebugBreakpointAddException"))->trigger();
    QCOMPARE(m_sessions->Breakpoints.Count(), 1);
    key(Qt::Key_F9);
    // No line breakpoint in the file: the first-line question is answered No.
    m_w->answers = {QMessageBox::No};
    QVERIFY(waitForBreak(19));
    const QString shownError = QStringLiteral("RuntimeException\n\ncaught here");
    QTRY_VERIFY_WITH_TIMEOUT(m_w->questions.contains(shownError), kWait);
    key(Qt::Key_F9);
    QVERIFY(waitForEnd());
    // The script's output is shown in the document's Run view once the session has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->debug->lastOutputFile().isEmpty(), kWait);
    QCOMPARE(TDocumentViews::of(m_doc)->view(), TDocumentViews::Run);
    const QByteArray shown = readFile(m_w->debug->lastOutputFile());
    // A CGI interpreter's header lines (when that is the one configured) stay in a comment.
    QVERIFY2(shown.startsWith("<!-- "), shown.constData());
    QVERIFY2(shown.contains("total 3"), shown.constData());
    const qsizetype close = shown.indexOf(" -->");
    QVERIFY(close < 0 || close < shown.indexOf("total 3"));
}

void TestDebuggerGui::projectPathMappingsForARunningSession()
{
    // The script runs from a copy under another folder, started from outside (as a web
    // server in a container would); the breakpoint is on the local file of the open project.
    const QString local = m_w->dir.filePath(QStringLiteral("home"));
    const QString server = m_w->dir.filePath(QStringLiteral("srv"));
    for (const QString &folder : {local, server}) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(TESSELLON_TEST_DIR "/fixtures/gui.php"),
                            folder + QStringLiteral("/gui.php")));
    }
    auto *projects = m_w->form->findChild<TProjectController *>();
    TProject project;
    project.workspace.root.caption = QStringLiteral("Container");
    const int index = projects->manager()->addProject(project);
    QVERIFY(projects->openProject(index));
    m_doc = m_w->open(local + QStringLiteral("/gui.php"));
    QVERIFY(m_doc);
    clickGutter(m_doc->EditMemo(), 9);
    QCOMPARE(m_sessions->Breakpoints.Count(), 1);

    // Its session comes before any mapping: the server file has no breakpoint, so the IDE
    // asks to break on the first line, and the session waits there.
    m_w->answers = {QMessageBox::Yes};
    PhpDebugOptions o;
    o.mode = PhpDebugMode::Debug;
    o.document = server + QStringLiteral("/gui.php");
    o.clientPort = m_w->debug->server()->BoundPort();
    const PhpCommand c = debugCommand(resolvePhpInterpreter(QStringLiteral("php")), o);
    QProcess php;
    php.setProcessEnvironment(c.environment());
    php.start(c.program, c.arguments);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->debug->lastBreakFile(), o.document, kWait);
    QCOMPARE(m_w->questions, QStringList{"Do you want to break on first line?"});

    // The mapping typed into the project's properties reaches the waiting session.
    QVERIFY(addProjectMapping(projects, server, local));
    QVERIFY(m_w->activate());
    QCOMPARE(m_sessions->Breakpoints.Count(), 1);
    key(Qt::Key_F9);
    QVERIFY(waitForBreak(9));
    // Files received come back local: the break, the call stack and the document shown.
    QCOMPARE(m_w->debug->lastBreakFile(), local + QStringLiteral("/gui.php"));
    QCOMPARE(m_panels->callStackModel()->frame(0).file, local + QStringLiteral("/gui.php"));
    QCOMPARE(m_w->workspace->activeDocument()->location(), local + QStringLiteral("/gui.php"));
    key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(waitForEnd());
    QVERIFY(php.waitForFinished(kWait));
}

void TestDebuggerGui::profiledRunOffersItsProfile()
{
    QVERIFY(openScript());
    Settings::global()->setValue(u"edt_xdebug_viewer.Text", QStringLiteral("/bin/true"));
    QStringList offered;
    QString launched;
    m_w->debug->ChooseProfile = [&](const QStringList &files) {
        offered = files;
        return files.value(0);
    };
    m_w->debug->LaunchViewer = [&](const QString &program, const QStringList &args,
                                   const QString &) {
        launched = program + u' ' + args.join(u' ');
        return true;
    };
    m_w->debug->action(QStringLiteral("acDebugProfiling"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!launched.isEmpty(), kWait);
    QCOMPARE(offered.size(), 1);
    QVERIFY2(QFileInfo(offered.first()).fileName().startsWith(QLatin1String("cachegrind.out")),
             qPrintable(offered.first()));
    QVERIFY(readFile(offered.first()).contains("fn="));
    QCOMPARE(launched, QStringLiteral("/bin/true ") + offered.first());
    QCOMPARE(m_sessions->SessionCount(), 0); // profiling opens no debug session
    QFile::remove(offered.first());
}

int main(int argc, char **argv)
{
    // The output is shown in the embedded browser: the web engine needs its set-up before the
    // application object, software rendering offscreen and no sandbox when run as root.
    TPreviewBrowser::prepareApplication();
    prepareWebEngineTests();
    QApplication app(argc, argv);
    TestDebuggerGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debuggergui.moc"
