// The debugger in the real main window without a script running (offscreen): gutter clicks,
// breakpoint marks, breakpoints that follow their lines while the text is edited, the
// execution-line mark and location jumps, the hover expression, the Breakpoints panel's
// commands, the breakpoints (with conditions and exception ones) and watches kept with the
// open project, and the project's path mappings from its properties to the sessions.
#include "debugwindow.h"

#include "app/ui/debugmarks.h"
#include "app/ui/editorbookmarks.h"
#include "app/ui/editormarkers.h"
#include "app/ui/projectcontroller.h"
#include "debugger/ui/debuggerpanels.h"
#include "debugger/xdebugserver.h"

#include "testfiles.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QTableView>

using namespace tessellon;
using namespace debugtest;
namespace mk = editormarkers;

namespace {

// Ten numbered lines.
QByteArray tenLines()
{
    // Every line ends in a newline, so the editor counts an eleventh, empty line after "line10".
    QByteArray text;
    for (int i = 1; i <= 10; ++i)
        text += "line" + QByteArray::number(i) + "\n";
    return text;
}

} // namespace

class TestDebugMarks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gutterClickTogglesBreakpoints();
    void marksShowEachState();
    void breakpointsFollowEdits_data();
    void breakpointsFollowEdits();
    void saveTrimKeepsLinesAndReloadPutsThemBack();
    void executionMarkAndJumps();
    void hoverExpression_data();
    void hoverExpression();
    void breakpointPanelCommands();
    void projectKeepsBreakpointsAndWatches();
    void projectKeepsConditionsAndExceptions();
    void pathMappingsChecked_data();
    void pathMappingsChecked();
    void projectPathMappingsReachTheSessions();
    void settingsReachTheSessions();

private:
    // The 1-based lines of the file's breakpoints in the documents' list, and the same in
    // the sessions' list (both must agree).
    QList<int> lines(const QString &file) const;
    // Returns null when the file cannot be written, so callers check the result before using it.
    TMainChildForm *openTen();

    // Owned by the test: made in init() and deleted in cleanup(). The two pointers below are
    // borrowed from it and are good only as long as it lives.
    Window *m_w = nullptr;
    TXdebugBreakpointList *m_list = nullptr;
    TXdebugSynEditManager *m_marks = nullptr;
};

// Qt Test calls this before each test function and again for each data row, so no breakpoint or
// open document carries over from one row to the next.
void TestDebugMarks::init()
{
    m_w = new Window;
    // No listener: nothing here talks to an engine.
    QVERIFY(m_w->make({{QStringLiteral("chkxDebugServer.Checked"), false}}));
    m_list = m_w->form->breakpoints();
    m_marks = m_w->debug->marks();
    QVERIFY(m_list && m_marks);
}

// Deleting the window ends the life of what m_list and m_marks point to; init() sets them anew
// before the next test.
void TestDebugMarks::cleanup()
{
    delete m_w;
    m_w = nullptr;
}

// Gathers the file's lines from both lists and sorts them, since the lists keep their own order
// and the tests compare plain ascending lists. When the two differ, say {3} against {}, the result
// is {-1}, which matches no expected value, so the calling comparison fails and the warning tells
// why.
QList<int> TestDebugMarks::lines(const QString &file) const
{
    QList<int> mine, theirs;
    for (int i = 0; i < m_list->Count(); ++i) {
        if (m_list->Item(i).fileName == file)
            mine << m_list->Item(i).line;
    }
    const TXdebugBreakpointList &sessions = m_w->debug->server()->Sessions()->Breakpoints;
    for (int i = 0; i < sessions.Count(); ++i) {
        if (sessions.Item(i).fileName == file)
            theirs << sessions.Item(i).line;
    }
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    if (mine != theirs)
        qWarning() << "sessions' list differs:" << mine << theirs;
    return mine == theirs ? mine : QList<int>{-1};
}

TMainChildForm *TestDebugMarks::openTen()
{
    const QString path = m_w->dir.filePath(QStringLiteral("ten.php"));
    if (!writeFile(path, tenLines()))
        return nullptr;
    return m_w->open(path);
}

void TestDebugMarks::gutterClickTogglesBreakpoints()
{
    TMainChildForm *doc = openTen();
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    // QScintilla hides a margin of width 0, so this makes sure margin 1 is on screen before any
    // click is sent.
    QVERIFY(editor->marginWidth(1) > 0);

    clickGutter(editor, 3);
    QCOMPARE(lines(doc->location()), QList<int>{3});
    QVERIFY(editor->markersAtLine(2) & (1 << mk::kBreakpoint));
    // A second click on the same line takes it away again.
    clickGutter(editor, 3);
    QCOMPARE(lines(doc->location()), QList<int>{});
    QCOMPARE(editor->markersAtLine(2) & (1 << mk::kBreakpoint), 0u);
    // The line-number margin toggles too.
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 5UL);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(editor->marginWidth(0) / 2, pointOf(editor, pos).y()));
    QCOMPARE(lines(doc->location()), QList<int>{6});

    // With the gutter set to select lines a click sets nothing.
    Settings::global()->setValue(u"rb_gutter_line.Checked", true);
    // No wait stands between this and the next click, so the setting must be in force when
    // requestApply() returns.
    Settings::global()->requestApply();
    clickGutter(editor, 8);
    QCOMPARE(lines(doc->location()), QList<int>{6});
    int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
    editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    QCOMPARE(QList<int>({fromLine, fromIndex, toLine, toIndex}), QList<int>({7, 0, 8, 0}));

    // With "Place bookmarks" a click sets the lowest free bookmark, a second one clears it.
    Settings::global()->setValue(u"rb_gutter_bookmark.Checked", true);
    Settings::global()->requestApply();
    clickGutter(editor, 4);
    clickGutter(editor, 5);
    // Reads the marks afresh on each call, so the same lambda serves before and after a click.
    auto bookmarks = [&] {
        QList<QPair<int, int>> out; // bookmark, line
        for (const TProjectBookmark &m : editorbookmarks::marks(editor))
            out.append({m.index, m.line});
        return out;
    };
    QCOMPARE(bookmarks(), (QList<QPair<int, int>>{{0, 4}, {1, 5}}));
    clickGutter(editor, 4);
    QCOMPARE(bookmarks(), (QList<QPair<int, int>>{{1, 5}}));
    QCOMPARE(lines(doc->location()), QList<int>{6});

    // F5 toggles on the caret line.
    editor->setFocus();
    editor->setCursorPosition(8, 0);
    QTest::keyClick(editor, Qt::Key_F5);
    QCOMPARE(lines(doc->location()), (QList<int>{6, 9}));
    QVERIFY(editor->markersAtLine(8) & (1 << mk::kBreakpoint));
}

void TestDebugMarks::marksShowEachState()
{
    TMainChildForm *doc = openTen();
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    const QString file = doc->location();
    m_list->ToggleBreakpoint(file, 2);
    m_list->ToggleBreakpoint(file, 4);
    m_list->ToggleBreakpoint(file, 6);
    m_list->SetEnabled(1, false);
    // This is a copy, so changing it alone does nothing; Update() puts it back into the list and
    // the mark follows.
    TXdebugBreakpoint conditional = m_list->Item(2);
    conditional.condition = QStringLiteral("$i > 3");
    m_list->Update(2, conditional);
    // Keeps only the three breakpoint bits. Comparing the result with a single bit therefore also
    // proves that neither of the other two marks is on the line.
    const auto marks = [editor](int line) {
        return editor->markersAtLine(line - 1)
            & ((1 << mk::kBreakpoint) | (1 << mk::kBreakpointDisabled)
               | (1 << mk::kBreakpointConditional));
    };
    QCOMPARE(marks(2), 1u << mk::kBreakpoint);
    QCOMPARE(marks(4), 1u << mk::kBreakpointDisabled);
    QCOMPARE(marks(6), 1u << mk::kBreakpointConditional);
    QCOMPARE(marks(5), 0u);
    // Enabling redraws the mark; deleting removes it.
    m_list->SetEnabled(1, true);
    QCOMPARE(marks(4), 1u << mk::kBreakpoint);
    m_list->Delete(0);
    QCOMPARE(marks(2), 0u);
    // A breakpoint of another file leaves this editor alone.
    m_list->ToggleBreakpoint(file + QStringLiteral(".other"), 8);
    QCOMPARE(marks(8), 0u);
}

// The rule behind the expected lines is that a breakpoint stays with its text. Where that text is
// removed, it goes to the line where the removal began, and breakpoints that meet on one line
// become one.
void TestDebugMarks::breakpointsFollowEdits_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<int>>("after");
    // Edits: "key LINE COLUMN KEY" types a key at a place (1-based line, 0-based column;
    // column -1 is the line's end); "delete FROMLINE TOLINE" removes whole lines;
    // "replace-all SAME|SHORTER" replaces the whole text; "undo-insert" inserts two lines
    // above and takes them back.
    QTest::newRow("enter above") << QList<int>{3, 6} << "key 1 -1 enter" << QList<int>{4, 7};
    QTest::newRow("enter at the start of the line")
        << QList<int>{3, 6} << "key 3 0 enter" << QList<int>{4, 7};
    QTest::newRow("enter at the end of the line")
        << QList<int>{3, 6} << "key 3 -1 enter" << QList<int>{3, 7};
    QTest::newRow("enter below") << QList<int>{3, 6} << "key 8 -1 enter" << QList<int>{3, 6};
    QTest::newRow("backspace joins the line up")
        << QList<int>{3, 6} << "key 3 0 backspace" << QList<int>{2, 5};
    QTest::newRow("delete a line above") << QList<int>{3, 6} << "delete 2 2" << QList<int>{2, 5};
    QTest::newRow("delete the breakpoint's line and more")
        << QList<int>{3, 6} << "delete 2 4" << QList<int>{2, 3};
    QTest::newRow("two lines merge, one breakpoint stays")
        << QList<int>{3, 4} << "key 3 -1 delete" << QList<int>{3};
    QTest::newRow("the same text replaced") << QList<int>{3, 6, 10} << "replace-all SAME"
                                            << QList<int>{3, 6, 10};
    QTest::newRow("a shorter text replaced")
        << QList<int>{1, 3, 9} << "replace-all SHORTER" << QList<int>{1, 3, 5};
    QTest::newRow("undo") << QList<int>{3, 6} << "undo-insert" << QList<int>{3, 6};
}

// Carries out the edit described by the row, then compares both the list and the marks in the
// editor with the expected lines. The first word of the description picks the branch, the rest are
// its arguments.
void TestDebugMarks::breakpointsFollowEdits()
{
    QFETCH(QList<int>, before);
    QFETCH(QString, edit);
    QFETCH(QList<int>, after);
    TMainChildForm *doc = openTen();
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    const QString file = doc->location();
    for (int line : before)
        m_list->ToggleBreakpoint(file, line);
    const QStringList parts = edit.split(u' ');
    editor->setFocus();
    if (parts[0] == u"key") {
        const int line = parts[1].toInt() - 1;
        const int column = parts[2].toInt();
        // text(line) includes the newline, so the end of the line is one less than its size:
        // "line1\n" has 6 characters and its end is column 5.
        editor->setCursorPosition(line, column < 0 ? int(editor->text(line).size()) - 1 : column);
        const Qt::Key key = parts[3] == u"enter"      ? Qt::Key_Return
                            : parts[3] == u"backspace" ? Qt::Key_Backspace
                                                       : Qt::Key_Delete;
        QTest::keyClick(editor, key);
    } else if (parts[0] == u"delete") {
        editor->setSelection(parts[1].toInt() - 1, 0, parts[2].toInt(), 0);
        editor->removeSelectedText();
    } else if (parts[0] == u"replace-all") {
        QString text = editor->text();
        if (parts[1] == u"SHORTER") // lines 5 to 10 go
            text = text.left(text.indexOf(QStringLiteral("line5")));
        // The replacement is a removal followed by an insertion; grouping them makes one undo step
        // of the two.
        editor->beginUndoAction();
        editor->selectAll();
        editor->replaceSelectedText(text);
        editor->endUndoAction();
    } else if (parts[0] == u"undo-insert") {
        editor->setCursorPosition(0, 0);
        editor->insert(QStringLiteral("new\nnew\n"));
        // Shows that the insertion did move the breakpoints, without which the undo would prove
        // nothing. It reads the list before settle() is called.
        QCOMPARE(lines(file).value(0), before.value(0) + 2);
        editor->undo();
    }
    m_marks->settle(doc);
    QCOMPARE(lines(file), after);
    // The marks stand where the breakpoints are.
    for (int line = 1; line <= editor->lines(); ++line) {
        // Every line is looked at, including the last empty one, so a mark left behind at an old
        // place fails just as a missing one does.
        const bool marked = editor->markersAtLine(line - 1) & (1 << mk::kBreakpoint);
        QVERIFY2(marked == after.contains(line), qPrintable(QString::number(line)));
    }
}

void TestDebugMarks::saveTrimKeepsLinesAndReloadPutsThemBack()
{
    const QString path = m_w->dir.filePath(QStringLiteral("trim.php"));
    // Each line has three trailing blanks, so the trim changes every line, also those that carry
    // breakpoints.
    QVERIFY(writeFile(path, "<?php   \n$a = 1;   \n$b = 2;   \n$c = 3;   \n"));
    TMainChildForm *doc = m_w->open(path);
    QVERIFY(doc);
    m_list->ToggleBreakpoint(path, 3);
    m_list->ToggleBreakpoint(path, 4);
    // Trimming on save rewrites the whole text in the editor.
    Settings::global()->setValue(u"chk_trim_save.Checked", true);
    Settings::global()->requestApply();
    // Nothing was typed, so the document is flagged as modified by hand before saving.
    doc->EditMemo()->setModified(true);
    QVERIFY(doc->saveAndWait());
    // Proves that the trim took place; otherwise unchanged breakpoint lines would say nothing.
    QCOMPARE(readFile(path), QByteArray("<?php\n$a = 1;\n$b = 2;\n$c = 3;\n"));
    QCOMPARE(lines(path), (QList<int>{3, 4}));

    // Lines typed above move them; reloading the file without saving puts them back.
    doc->EditMemo()->setCursorPosition(1, 0);
    doc->EditMemo()->insert(QStringLiteral("// one\n// two\n"));
    QCOMPARE(lines(path), (QList<int>{5, 6}));
    // Set up before reload() so that the signal is not missed. wait() only counts a signal that
    // arrives after it is called, so the load has to finish through the event loop.
    QSignalSpy loaded(doc, &TMainChildForm::loadFinished);
    doc->reload();
    QVERIFY(loaded.wait(kWait));
    // The two typed lines are gone from the text, so the breakpoints must be back at the lines
    // they had in the saved file.
    QCOMPARE(lines(path), (QList<int>{3, 4}));
    QVERIFY(doc->EditMemo()->markersAtLine(2) & (1 << mk::kBreakpoint));
    QVERIFY(doc->EditMemo()->markersAtLine(3) & (1 << mk::kBreakpoint));
}

// The last argument of showLocation() tells the two kinds of jump apart: true sets the execution
// mark and leaves the history alone, false is a jump the user can go back from.
void TestDebugMarks::executionMarkAndJumps()
{
    const QString path = m_w->dir.filePath(QStringLiteral("notopen.php"));
    QVERIFY(writeFile(path, tenLines()));
    QSignalSpy starting(m_w->form, &TMainForm::jumpStarting);
    QSignalSpy finished(m_w->form, &TMainForm::jumpFinished);

    // The execution point opens the file and marks the line; the jump history is not told.
    m_w->debug->showLocation(path, 7, true);
    // The file is opened in the background. The document can exist before its text is loaded, so
    // the mark is waited for separately below.
    QTRY_VERIFY_WITH_TIMEOUT(m_w->workspace->documentAt(path), kWait);
    TMainChildForm *doc = m_w->workspace->documentAt(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_marks->runMarkLine(), 7, kWait);
    QsciScintilla *editor = doc->EditMemo();
    QVERIFY(editor->markersAtLine(6) & (1 << mk::kExecutionPoint));
    QVERIFY(editor->markersAtLine(6) & (1 << mk::kExecutionLine));
    int line = 0, col = 0;
    editor->getCursorPosition(&line, &col);
    QCOMPARE(line, 6);
    QCOMPARE(starting.size(), 0);
    QCOMPARE(finished.size(), 0);

    // Lines typed above carry the mark along.
    editor->setCursorPosition(0, 0);
    editor->insert(QStringLiteral("x\n"));
    // One line was inserted at the top, so 7 becomes 8.
    QCOMPARE(m_marks->runMarkLine(), 8);

    // A call-stack or breakpoint jump is recorded and selects the line.
    m_w->debug->showLocation(path, 3, false);
    // The file is already open, so this jump is complete when showLocation() returns and needs no
    // waiting.
    QCOMPARE(starting.size(), 1);
    QCOMPARE(finished.size(), 1);
    editor->getCursorPosition(&line, &col);
    QCOMPARE(line, 2);
    QCOMPARE(editor->selectedText(), QStringLiteral("line2"));

    m_marks->RemoveRunMark();
    QCOMPARE(m_marks->runMarkLine(), 0);
    QCOMPARE(editor->markersAtLine(7) & (1 << mk::kExecutionPoint), 0u);
}

void TestDebugMarks::hoverExpression_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");        // the position under the mouse
    QTest::addColumn<QString>("select"); // text selected first, or empty
    QTest::addColumn<QString>("expected");
    // Positions in this text: $total is 0 to 5, $item 9 to 13, price 16 to 20, strlen 24 to 29 and
    // $name 31 to 35.
    const QString line = QStringLiteral("$total = $item->price + strlen($name);");
    QTest::newRow("inside a variable") << line << 2 << QString() << "$total";
    QTest::newRow("on its $") << line << 0 << QString() << "$total";
    QTest::newRow("a variable before ->") << line << 11 << QString() << "$item";
    QTest::newRow("a function name") << line << 25 << QString() << "";
    // A property name alone cannot be evaluated without its object, so nothing is offered. The
    // next row uses the same position 18 with the whole expression selected and gets that.
    QTest::newRow("a property name after ->") << line << 18 << QString() << "";
    QTest::newRow("the selection") << line << 18 << "$item->price" << "$item->price";
    // Position 33 lies beyond the selection, which covers 9 to 20, so the selection is ignored and
    // the variable under the mouse is taken.
    QTest::newRow("outside the selection") << line << 33 << "$item->price" << "$name";
}

void TestDebugMarks::hoverExpression()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, select);
    QFETCH(QString, expected);
    TMainChildForm *doc = m_w->workspace->newDocument();
    QsciScintilla *editor = doc->EditMemo();
    editor->setText(text);
    if (!select.isEmpty()) {
        // indexOf() counts characters while SCI_SETSEL takes byte positions. The two agree here
        // because the text is plain ASCII: "$item->price" is found at 9 and selected up to 9 + 12
        // = 21.
        const int from = int(text.indexOf(select));
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(from),
                              long(from + select.size()));
    }
    QCOMPARE(TXdebugSynEditManager::expressionAt(editor, pointOf(editor, at)), expected);
}

void TestDebugMarks::breakpointPanelCommands()
{
    TMainChildForm *doc = openTen();
    QVERIFY(doc);
    const QString file = doc->location();
    TDebuggerPanels *panels = m_w->debug->panels();
    QTableView *view = panels->breakpointsView();
    // Finds an action by name and triggers it. A failed check inside returns from the lambda only;
    // the failure is recorded, but the test function runs on.
    const auto run = [panels](const char *name) {
        QAction *a = panels->action(QLatin1String(name));
        QVERIFY2(a, name);
        a->trigger();
    };

    // Add: the file (proposed: the active document) and the line, which must be a number.
    m_w->texts = {file, QStringLiteral("4")};
    run("acDebugBreakpointAdd");
    // m_w->texts holds the answers for the prompts in the order they are asked. "four" is no
    // number, so this command must add nothing.
    m_w->texts = {file, QStringLiteral("four")};
    run("acDebugBreakpointAdd");
    QCOMPARE(lines(file), QList<int>{4});
    QVERIFY(doc->EditMemo()->markersAtLine(3) & (1 << mk::kBreakpoint));

    // Exception breakpoints by class name; anything that is not a name adds nothing.
    m_w->texts = {QStringLiteral("RuntimeException")};
    run("acDebugBreakpointAddException");
    m_w->texts = {QStringLiteral("Runtime Exception; x")};
    run("acDebugBreakpointAddException");
    // One line breakpoint and one exception; both rejected inputs left no entry.
    QCOMPARE(m_list->Count(), 2);
    QCOMPARE(m_list->Item(1).kind, TXdebugBreakpointKind::Exception);
    QCOMPARE(m_list->Item(1).exceptionName, QStringLiteral("RuntimeException"));
    QCOMPARE(m_w->debug->server()->Sessions()->Breakpoints.Count(), 2);
    QCOMPARE(panels->breakpointsModel()->index(1, 1).data().toString(),
             QStringLiteral("Exception: RuntimeException"));

    // A condition and a hit count on the selected row; the mark shows it.
    view->selectRow(0);
    m_w->texts = {QStringLiteral("$i > 2")};
    run("acDebugBreakpointCondition");
    m_w->texts = {QStringLiteral("%  4")};
    run("acDebugBreakpointHitCount");
    // The typed "%  4" is split into the operator and the number, and the blanks between them are
    // dropped.
    QCOMPARE(m_list->Item(0).condition, QStringLiteral("$i > 2"));
    QCOMPARE(m_list->Item(0).hitCondition, QStringLiteral("%"));
    QCOMPARE(m_list->Item(0).hitValue, 4);
    QCOMPARE(m_w->debug->server()->Sessions()->Breakpoints.Item(0).condition,
             QStringLiteral("$i > 2"));
    QVERIFY(doc->EditMemo()->markersAtLine(3) & (1 << mk::kBreakpointConditional));

    // Disable all, then delete the selected rows (last first, so both go).
    run("acDebugBreakpointDisableAll");
    QVERIFY(!m_list->Item(0).enabled && !m_list->Item(1).enabled);
    // The condition is still set on this breakpoint, yet once it is disabled the disabled mark is
    // shown.
    QVERIFY(doc->EditMemo()->markersAtLine(3) & (1 << mk::kBreakpointDisabled));
    m_list->ToggleBreakpoint(file, 9);
    view->selectAll();
    view->selectionModel()->select(panels->breakpointsModel()->index(2, 0),
                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    run("acDebugBreakpointDelete");
    QCOMPARE(m_list->Count(), 1);
    QCOMPARE(m_list->Item(0).line, 9);

    // A double click on a row shows its place, as a recorded jump.
    panels->dock(QStringLiteral("dockDebugBreakpoints"))->show();
    // The mouse events and the cell's rectangle need the panel laid out on screen, so its exposure
    // is awaited first.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QSignalSpy starting(m_w->form, &TMainForm::jumpStarting);
    const QRect cell = view->visualRect(panels->breakpointsModel()->index(0, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // A single click and a double click were sent, but only one jump may be recorded: the single
    // click just selects.
    QCOMPARE(starting.size(), 1);
    int line = 0, col = 0;
    doc->EditMemo()->getCursorPosition(&line, &col);
    QCOMPARE(line, 8);
}

void TestDebugMarks::projectKeepsBreakpointsAndWatches()
{
    auto *projects = m_w->form->findChild<TProjectController *>();
    QVERIFY(projects);
    TProject project;
    project.workspace.root.caption = QStringLiteral("Debugged");
    project.debug.breakpoints = {{true, m_w->dir.filePath(QStringLiteral("a.php")), 3},
                                 {false, m_w->dir.filePath(QStringLiteral("b.php")), 7}};
    // "$x" is repeated on purpose to see that opening the project drops the second one.
    project.debug.watches = {QStringLiteral("$x"), QStringLiteral("$x"), QStringLiteral("$y")};
    project.debug.evaluate = QStringLiteral("$x + 1");
    project.debug.evaluateHistory = {QStringLiteral("$x + 1"), QStringLiteral("count($y)")};
    // Something set before the project opens is replaced by the project's own.
    m_list->ToggleBreakpoint(QStringLiteral("/before/open.php"), 1);
    const int index = projects->manager()->addProject(project);
    QVERIFY(projects->openProject(index));

    // Two, not three: the breakpoint set before opening has not been merged with the project's.
    QCOMPARE(m_list->Count(), 2);
    QCOMPARE(m_list->Item(0).line, 3);
    QVERIFY(m_list->Item(0).enabled);
    QVERIFY(!m_list->Item(1).enabled);
    QCOMPARE(m_w->debug->server()->Sessions()->Breakpoints.Count(), 2);
    const TXdebugWatchesList &watches = m_w->debug->server()->Sessions()->Watches;
    QCOMPARE(watches.Count(), 2); // the repeated one is dropped
    QCOMPARE(m_w->debug->panels()->evaluateText(), QStringLiteral("$x + 1"));
    QCOMPARE(m_w->debug->panels()->evaluateHistory(), project.debug.evaluateHistory);

    // Changes are kept with the project and written when it closes.
    m_list->ToggleBreakpoint(m_w->dir.filePath(QStringLiteral("c.php")), 12);
    // Index 0 is "$x", which leaves "$y" alone to be stored.
    m_w->debug->server()->Sessions()->Watches.Delete(0);
    projects->closeProject();
    // A second manager reads the files from disk, so the checks below see what was written and not
    // what the first manager still has in memory.
    TProjectManager reread;
    QVERIFY(reread.loadFrom(m_w->form->userDataFolder()));
    const TProjectDebugData stored = reread.document().projects.at(index).debug;
    QCOMPARE(stored.breakpoints.size(), 3);
    QCOMPARE(stored.breakpoints.at(1).enabled, false);
    QCOMPARE(stored.breakpoints.at(2).lineno, 12);
    QCOMPARE(stored.watches, QStringList{"$y"});
    QCOMPARE(stored.evaluateHistory, project.debug.evaluateHistory);
}

void TestDebugMarks::projectKeepsConditionsAndExceptions()
{
    auto *projects = m_w->form->findChild<TProjectController *>();
    TProject project;
    project.workspace.root.caption = QStringLiteral("Conditions");
    // The project is opened while still empty, so all that is set below belongs to it and has to
    // come back from it.
    const int index = projects->manager()->addProject(project);
    QVERIFY(projects->openProject(index));
    TMainChildForm *doc = openTen();
    QVERIFY(doc);
    const QString file = doc->location();
    TDebuggerPanels *panels = m_w->debug->panels();
    const auto run = [panels](const char *name) {
        panels->action(QLatin1String(name))->trigger();
    };

    // A conditional breakpoint with a hit count, a plain disabled one, an exception one.
    clickGutter(doc->EditMemo(), 3);
    clickGutter(doc->EditMemo(), 6);
    panels->breakpointsView()->selectRow(0);
    m_w->texts = {QStringLiteral("$i > 2")};
    run("acDebugBreakpointCondition");
    m_w->texts = {QStringLiteral("== 2")};
    run("acDebugBreakpointHitCount");
    panels->breakpointsView()->selectRow(1);
    run("acDebugBreakpointDisable");
    // The C++ literal stands for App\NotFound: a class name with a namespace is accepted.
    m_w->texts = {QStringLiteral("App\\NotFound")};
    run("acDebugBreakpointAddException");
    QCOMPARE(m_list->Count(), 3);

    // Closed and opened again: everything is back, also in the sessions' list.
    projects->closeProject();
    // Empties the documents' list by hand, so whatever is found after opening can only have come
    // from the project.
    m_list->Clear();
    QVERIFY(projects->openProject(index));
    QCOMPARE(m_list->Count(), 3);
    // A reference into the list, used only until the project is closed again below.
    const TXdebugBreakpoint &conditional = m_list->Item(0);
    QCOMPARE(conditional.fileName, file);
    QCOMPARE(conditional.line, 3);
    QCOMPARE(conditional.condition, QStringLiteral("$i > 2"));
    QCOMPARE(conditional.hitCondition, QStringLiteral("=="));
    QCOMPARE(conditional.hitValue, 2);
    QVERIFY(conditional.enabled);
    QVERIFY(!m_list->Item(1).enabled);
    QVERIFY(m_list->Item(1).condition.isEmpty());
    QCOMPARE(m_list->Item(1).hitValue, 0);
    QCOMPARE(m_list->Item(2).kind, TXdebugBreakpointKind::Exception);
    QCOMPARE(m_list->Item(2).exceptionName, QStringLiteral("App\\NotFound"));
    const TXdebugBreakpointList &sessions = m_w->debug->server()->Sessions()->Breakpoints;
    QCOMPARE(sessions.Count(), 3);
    QCOMPARE(sessions.Item(0).condition, QStringLiteral("$i > 2"));
    QCOMPARE(sessions.Item(2).exceptionName, QStringLiteral("App\\NotFound"));
    // The test relies on the document staying open while the project is closed and opened again;
    // its mark must be redrawn from the restored breakpoint.
    QVERIFY(doc->EditMemo()->markersAtLine(2) & (1 << mk::kBreakpointConditional));

    // A hand-edited file: an exception name that is no class name, a repeated one and an
    // unknown hit condition are not taken as they stand.
    projects->closeProject();
    // A reference, so the edits reach the manager's own data. They are made after closing, since
    // closing stores the current breakpoints there, and before opening, which reads them.
    TProjectDebugData &stored = projects->manager()->document().projects[index].debug;
    stored.breakpoints.append({true, {}, 0, {}, {}, 0, QStringLiteral("x\" -d 1")});
    stored.breakpoints.append({true, {}, 0, {}, {}, 0, QStringLiteral("App\\NotFound")});
    stored.breakpoints[0].hitCondition = QStringLiteral("<");
    QVERIFY(projects->openProject(index));
    // Three stored plus two appended, and neither appended entry is taken: one has quotes and
    // blanks in its name, the other repeats App\NotFound.
    QCOMPARE(m_list->Count(), 3);
    // The unknown operator is replaced by ">=", and the breakpoint itself is kept.
    QCOMPARE(m_list->Item(0).hitCondition, QStringLiteral(">="));
}

void TestDebugMarks::pathMappingsChecked_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("problem"); // empty: accepted
    QTest::newRow("both absolute") << "/var/www" << "/home/me/site" << "";
    // The server may run another system than this one, so a path with a drive letter counts as
    // absolute on that side.
    QTest::newRow("server on Windows") << "C:\\inetpub\\site" << "/home/me/site" << "";
    // A row left wholly blank is no error, whereas one with a single side filled in, as in the
    // next two rows, is refused.
    QTest::newRow("blank row left out") << "" << "" << "";
    QTest::newRow("no server path") << "" << "/home/me/site" << "both the server path";
    QTest::newRow("no local path") << "/var/www" << "" << "both the server path";
    QTest::newRow("relative local path") << "/var/www" << "site" << "local path must be";
    QTest::newRow("relative server path") << "www" << "/home/me/site" << "server path must be";
}

// The third column is only a fragment of the message, searched for with contains(), so the wording
// around it is free to change.
void TestDebugMarks::pathMappingsChecked()
{
    QFETCH(QString, server);
    QFETCH(QString, local);
    QFETCH(QString, problem);
    TProject project;
    project.workspace.root.caption = QStringLiteral("Mapped");
    TProjectPropertiesDialog dialog(project, m_w->form);
    // show() is used rather than exec(), so the test keeps control, can type and click, and then
    // reads result() itself.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(typeMapping(&dialog, server, local));
    clickOk(&dialog);
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("lblError"));
    if (problem.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The blank row is accepted but must not be stored as an empty mapping.
        const QList<TProjectPathMapping> expected =
            server.isEmpty() ? QList<TProjectPathMapping>{}
                             : QList<TProjectPathMapping>{{server, local}};
        QCOMPARE(dialog.project().debug.pathMappings, expected);
    } else {
        QVERIFY(dialog.isVisible()); // stays open to be mended
        QVERIFY2(error->text().contains(problem), qPrintable(error->text()));
    }
}

void TestDebugMarks::projectPathMappingsReachTheSessions()
{
    // The global pairs and the project's: the project's decide where both match.
    Settings::global()->setValue(u"edt_xdebug_pathmaps.Text",
                                 QStringLiteral("/srv=/global/srv;/data=/global/data"));
    Settings::global()->requestApply();
    auto *projects = m_w->form->findChild<TProjectController *>();
    TProject project;
    project.workspace.root.caption = QStringLiteral("Container");
    const int index = projects->manager()->addProject(project);
    QVERIFY(projects->openProject(index));
    const TXdebugSessions *sessions = m_w->debug->server()->Sessions();
    // Before the project has mappings the global pair applies. Only the prefix is exchanged: /srv
    // becomes /global/srv and /a.php is kept.
    QCOMPARE(sessions->PathMap.toLocal(QStringLiteral("/srv/a.php")),
             QStringLiteral("/global/srv/a.php"));

    // Edited in the properties (the status bar's project label opens them).
    QVERIFY(addProjectMapping(projects, QStringLiteral("/srv"), m_w->dir.filePath("site")));
    QCOMPARE(projects->manager()->openIndex(), index);
    // Both /srv pairs match now, and the project's one wins. The same pair must also work in the
    // other direction, from local to server.
    QCOMPARE(sessions->PathMap.toLocal(QStringLiteral("/srv/a.php")),
             m_w->dir.filePath("site/a.php"));
    QCOMPARE(sessions->PathMap.toServer(m_w->dir.filePath("site/a.php")),
             QStringLiteral("/srv/a.php"));
    // Only the global pairs know /data, so they must remain in use beside the project's.
    QCOMPARE(sessions->PathMap.toLocal(QStringLiteral("/data/d.php")),
             QStringLiteral("/global/data/d.php"));
    // Kept in the file.
    TProjectManager reread;
    // The project is still open here, so the mapping has been written on leaving the properties
    // and not only on closing.
    QVERIFY(reread.loadFrom(m_w->form->userDataFolder()));
    QCOMPARE(reread.document().projects.at(index).debug.pathMappings,
             (QList<TProjectPathMapping>{{"/srv", m_w->dir.filePath("site")}}));

    // Breakpoints set while the project is open keep the mappings stored with it.
    m_list->ToggleBreakpoint(m_w->dir.filePath("site/a.php"), 2);
    // Breakpoints and mappings share the project's debug data, so storing the one must not wipe
    // the other.
    QCOMPARE(projects->manager()->openProject()->debug.pathMappings.size(), 1);

    // Closing the project leaves the global pairs only.
    projects->closeProject();
    QCOMPARE(sessions->PathMap.toLocal(QStringLiteral("/srv/a.php")),
             QStringLiteral("/global/srv/a.php"));
}

void TestDebugMarks::settingsReachTheSessions()
{
    Settings *s = Settings::global();
    // Pairs are separated by semicolons and written as server=local. The middle entry has no
    // equals sign and is left out, while the valid ones on both sides of it are kept.
    s->setValue(u"edt_xdebug_pathmaps.Text",
                QStringLiteral("/srv/app=/home/me/app; not a mapping ;/opt/x=/tmp/x"));
    s->setValue(u"edt_xdebug_skipfiles.Text", QStringLiteral("vendor; lib/*.php"));
    s->setValue(u"chk_xdebug_skipstepping.Checked", true);
    s->setValue(u"chkxDebugBreakNotice.Checked", false);
    s->setValue(u"chkxDebugBreakWarning.Checked", false);
    s->setValue(u"up_xdebug_listenport.Position", 9123);
    // One request at the end covers all the values set above.
    s->requestApply();
    const TXdebugSessions *sessions = m_w->debug->server()->Sessions();
    QCOMPARE(sessions->PathMap.toStringList(),
             (QStringList{"/srv/app=/home/me/app", "/opt/x=/tmp/x"}));
    QCOMPARE(sessions->PathMap.toServer(QStringLiteral("/home/me/app/index.php")),
             QStringLiteral("/srv/app/index.php"));
    // The list is split at semicolons and the blank after the separator is removed.
    QCOMPARE(sessions->SkipPatterns, (QStringList{"vendor", "lib/*.php"}));
    QVERIFY(sessions->SkipWhenStepping);
    // The xbe values are bit numbers, so each is shifted into place before being cleared: every
    // kind stays on except the two switched off above.
    QCOMPARE(sessions->Breakpoints.BreakOnExceptions,
             TXdebugBreakExceptions(kAllBreakExceptions & ~(1 << xbeWarning) & ~(1 << xbeNotice)));
    // The port is taken over although init() has switched the listener off.
    QCOMPARE(m_w->debug->server()->ListenPort(), 9123);
}

// The test class is declared in a .cpp file, so its moc output has to be included after it, or the
// Q_OBJECT parts would be undefined when linking.
QTEST_MAIN(TestDebugMarks)
#include "tst_debugmarks.moc"
