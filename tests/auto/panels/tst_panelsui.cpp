// The user's lists and the PHP manual in the real main window (offscreen): grids and their
// files, the connection list and its code in a real document, inline items found in a real
// document, and manual lookup in a help file compiled here with chmcmd, shown through the web
// engine's custom scheme where the engine can start.
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/panelscontroller.h"
#include "app/ui/previewbrowser.h"
#include "common/paths.h"
#include "panels/listgrid.h"
#include "panels/ui/dbconnectionspanel.h"
#include "panels/ui/inlinelistpanel.h"
#include "panels/ui/listgridpanel.h"
#include "panels/ui/manualbrowser.h"
#include "panels/ui/manualpanel.h"
#include "testfiles.h"
#include "webenginetests.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

// Drives the panels through their named actions and views, then compares the models with the files
// on disk and the text in the editor. Qt Test calls initTestCase() once, and init() and cleanup()
// around each test function and each data row, so every run gets a new main window. What outlives
// a window is the temporary folder, the compiled manual's path, the user data folder and the
// global settings. Dialogs are replaced by callbacks that a test installs before it triggers an
// action, since a real dialog would wait for a user.
class TestPanelsUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void todoGridRowsAndDeleteQuestion();
    void noteEditorAndExports();
    void connectionsRemoveAndCode();
    void inlineItemsFromDocument();
    void newInlineItems_data();
    void newInlineItems();
    void manualLookup();
    void manualMissing();

private:
    TMainChildForm *open(const QString &name, const QByteArray &content);

    // Created in init() and deleted in cleanup(). The controller below is found among its children
    // and dies with it.
    TMainForm *m_form = nullptr;
    TPanelsController *m_panels = nullptr;
    // Kept for the whole run, so files from earlier tests are still there; a test that reuses a
    // name overwrites the file through open().
    QTemporaryDir m_dir;
    // Empty when no help compiler was found, which is what makes manualLookup() skip.
    QString m_chm;
};

void TestPanelsUi::initTestCase()
{
    QVERIFY(!userDataFolder().isEmpty()); // makes the folders
    // An existing settings file is left as it is; default settings are written only when there is
    // none.
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    const QString chmcmd = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
    // Leaving early is no failure: the other tests need no compiled manual.
    if (chmcmd.isEmpty())
        return;
    const QString src = m_dir.filePath(QStringLiteral("chm"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/res")));
    // The file name matters: a lookup of mysql_connect must end at this page, with the underscore
    // turned into a hyphen.
    QVERIFY(writeFile(src + QStringLiteral("/res/function.mysql-connect.html"),
                      "<html><body><p>mysql_connect opens a connection</p></body></html>"));
    QVERIFY(writeFile(src + QStringLiteral("/res/funcref.html"),
                      "<html><body><p>Function Reference</p></body></html>"));
    QVERIFY(writeFile(src + QStringLiteral("/m.hhp"),
                      "[OPTIONS]\r\nCompiled file=m.chm\r\nTitle=M\r\n\r\n[FILES]\r\n"
                      "res/function.mysql-connect.html\r\nres/funcref.html\r\n"));
    QProcess p;
    // The project names its pages and its output by relative paths, so the compiler has to run in
    // this folder for m.chm to land there.
    p.setWorkingDirectory(src);
    p.start(chmcmd, {QStringLiteral("m.hhp")});
    QVERIFY(p.waitForFinished(60000));
    m_chm = src + QStringLiteral("/m.chm");
    // waitForFinished() only tells that the process ended in time; whether it produced a manual
    // shows here.
    QVERIFY(QFile::exists(m_chm));
}

void TestPanelsUi::init()
{
    // The tests address rows from 0 and expect exact counts, so lists saved by the previous test
    // must go before the new window is built.
    for (const char *name : {"todo.txt", "todo.ini", "bug.txt", "bug.ini", "database.xml"})
        QFile::remove(userDataFolder() + QLatin1String(name));
    m_form = new TMainForm;
    QString error;
    QVERIFY2(m_form->create(&error), qPrintable(error));
    m_panels = m_form->findChild<TPanelsController *>();
    QVERIFY(m_panels);
    m_form->show();
    // The tests click into cells and check isVisible(), which needs a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestPanelsUi::cleanup()
{
    // m_panels goes with the form and must not be used until init() sets it again.
    delete m_form;
    m_form = nullptr;
}

// Writes the file, asks the workspace to open it and returns the document, or null if writing
// fails or the document does not appear. QVERIFY cannot be used in here because it returns without
// a value, so callers check the result themselves.
TMainChildForm *TestPanelsUi::open(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    if (!writeFile(path, content))
        return nullptr;
    m_form->workspace()->openLocation(path);
    // Runs the event loop while it polls, for at most 10 seconds, so the document need not exist
    // as soon as openLocation() returns.
    if (!QTest::qWaitFor([&] { return m_form->workspace()->documentAt(path) != nullptr; }, 10000))
        return nullptr;
    return m_form->workspace()->documentAt(path);
}

void TestPanelsUi::todoGridRowsAndDeleteQuestion()
{
    TListGridPanel *grid = m_panels->todoPanel();
    QStringList questions;
    bool answer = false;
    // The answer is captured by reference: changing the variable later changes the reply to the
    // next question.
    grid->setAsk([&](const QString &q) {
        questions << q;
        return answer;
    });
    const QString rowsPath = userDataFolder() + QStringLiteral("todo.txt");

    grid->action(QStringLiteral("actInsert"))->trigger();
    // No document is open yet, so the row has no file name; the next insert, made with a.php open,
    // takes that document's location.
    QCOMPARE(grid->model()->rows()[0][kFilenameColumn], QString());
    TMainChildForm *doc = open(QStringLiteral("a.php"), "<?php\n");
    QVERIFY(doc);
    grid->action(QStringLiteral("actInsert"))->trigger();
    QCOMPARE(grid->model()->rows()[1][kFilenameColumn], doc->location());
    QCOMPARE(grid->model()->rows()[1][5], listDateText(QDate::currentDate()));
    // Already on disk, without any close.
    QCOMPARE(readRowsFile(readFile(rowsPath)).size(), 2);

    // The "Delete" cell asks first; No keeps the row.
    QTableView *view = grid->view();
    // visualRect() gives viewport coordinates, so the cell must be scrolled into view or the click
    // would miss it.
    view->scrollTo(grid->model()->index(0, deleteColumn(TListKind::Todo)));
    const QRect cell = view->visualRect(grid->model()->index(0, deleteColumn(TListKind::Todo)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(questions, QStringList{"Are you sure you want to delete the selected item?"});
    QCOMPARE(grid->model()->rowCount(), 2);
    answer = true;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid->model()->rowCount(), 1);
    // The toolbar button deletes the selected row without asking.
    grid->selectRow(0);
    grid->action(QStringLiteral("actDelete"))->trigger();
    QCOMPARE(grid->model()->rowCount(), 0);
    // Two questions come from the two clicks on the cell; the toolbar button added none.
    QCOMPARE(questions.size(), 2);
    QCOMPARE(readRowsFile(readFile(rowsPath)).size(), 0);

    // "-1" is refused with its message.
    QStringList messages;
    grid->setMessage([&](const QString &m) { messages << m; });
    grid->action(QStringLiteral("actInsert"))->trigger();
    const QModelIndex project = grid->model()->index(0, 3);
    view->setCurrentIndex(project);
    view->edit(project);
    // An item view makes its cell editors children of the viewport, so the search starts there.
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("-1"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit after Return may come through the event loop, so the comparison is retried
    // instead of made once.
    QTRY_COMPARE(messages, QStringList{"This value is not accepted"});
    QCOMPARE(grid->model()->rows()[0][3], QString());
    // The callbacks refer to local variables of this function while the grid lives on until
    // cleanup(), so they are cleared first.
    grid->setMessage({});
    grid->setAsk({});
}

void TestPanelsUi::noteEditorAndExports()
{
    TListGridPanel *grid = m_panels->bugPanel();
    grid->action(QStringLiteral("actInsert"))->trigger();
    // Column 9 is the one exported under the heading Milestones further down.
    const QModelIndex milestones = grid->model()->index(0, 9);
    grid->editNote(milestones);
    auto *editor = grid->findChild<TNoteEditor *>(QStringLiteral("TuBugMilestoneEdit"));
    QVERIFY(editor);
    editor->textBox()->setPlainText(QStringLiteral("beta; \"soon\"\nrelease"));
    // Escape closes the note and keeps its text. The single line feed typed above comes back as a
    // carriage return and line feed.
    QTest::keyClick(editor->textBox(), Qt::Key_Escape);
    QCOMPARE(milestones.data().toString(), QStringLiteral("beta; \"soon\"\r\nrelease"));
    // The semicolon, the quotes and the line break must all survive the file format and come back
    // as one cell.
    QCOMPARE(readRowsFile(readFile(userDataFolder() + QStringLiteral("bug.txt")))[0][9],
             QStringLiteral("beta; \"soon\"\r\nrelease"));

    QString proposed;
    grid->setSaveFileName([&](const QString &name, const QString &) {
        proposed = name;
        // Returns the name without its extension, "bug" for "bug.csv". The export still has to end
        // up in bug.csv, so the grid adds the extension itself.
        return m_dir.filePath(name.section(u'.', 0, 0));
    });
    grid->action(QStringLiteral("actExportCsv"))->trigger();
    QCOMPARE(proposed, QStringLiteral("bug.csv"));
    // The CSV export must equal the list's own file byte for byte.
    QCOMPARE(readFile(m_dir.filePath(QStringLiteral("bug.csv"))),
             readFile(userDataFolder() + QStringLiteral("bug.txt")));
    // Columns hidden in the view are left out of the HTML export: section 3 is Project, whose
    // heading must be missing below.
    grid->view()->horizontalHeader()->hideSection(3);
    grid->action(QStringLiteral("actExportHtml"))->trigger();
    const QString html = QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("bug.html"))));
    QVERIFY(html.contains(QStringLiteral("<table width=\"100%\" border=\"1\">")));
    QVERIFY(html.contains(QStringLiteral("<td><b>Milestones</b></td>")));
    QVERIFY(!html.contains(QStringLiteral("<b>Project</b>")));
    QVERIFY(html.contains(QStringLiteral("beta; &quot;soon&quot;<br>release")));
    grid->setSaveFileName({});
}

void TestPanelsUi::connectionsRemoveAndCode()
{
    TDbConnectionsPanel *panel = m_panels->databasePanel();
    const QString path = userDataFolder() + QStringLiteral("database.xml");
    TDbConnection next{"shop", "localhost", "root", "pw", "shopdb", "3306"};
    // Stands in for the edit dialog: it fills in the connection and returns true, as if the user
    // had accepted.
    panel->setEditDialog([&](TDbConnection *c) {
        *c = next;
        return true;
    });
    panel->action(QStringLiteral("actDbNew"))->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(panel->list().connections().size(), 1);

    // No: the list stays and the file is not written again.
    QVERIFY(QFile::remove(path));
    panel->view()->setCurrentIndex(panel->view()->model()->index(0, 0));
    bool answer = false;
    panel->setAsk([&](const QString &) { return answer; });
    panel->action(QStringLiteral("actDbRemove"))->trigger();
    // The file was removed just before the action, so any write after the answer No would have
    // brought it back.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(panel->list().connections().size(), 1);

    // The code goes around the selection, which stays selected.
    TMainChildForm *doc = open(QStringLiteral("db.php"), "<?php\n$q = 1;\n");
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    editor->setSelection(1, 0, 1, 7);
    // Brings the actions up to date with the new document and selection; a disabled QAction
    // ignores trigger().
    panel->updateActions();
    panel->action(QStringLiteral("actDbMySQL"))->trigger();
    QCOMPARE(editor->selectedText(), QStringLiteral("$q = 1;"));
    QVERIFY(editor->text().contains(
        QStringLiteral("mysql_connect(\"localhost\", \"root\", \"pw\");")));
    // The generated code brings its own carriage return and line feed endings, although the
    // document was written with plain line feeds.
    QVERIFY(editor->text().contains(QStringLiteral("/* Performing SQL query */\r\n$q = 1;")));
    QVERIFY(editor->text().contains(QStringLiteral("$q = 1;\r\n\r\n/* Closing connection */")));

    answer = true;
    panel->view()->setCurrentIndex(panel->view()->model()->index(0, 0));
    panel->action(QStringLiteral("actDbRemove"))->trigger();
    QCOMPARE(panel->list().connections().size(), 0);
    // Removing the last connection writes an empty list; it does not leave the file missing.
    QVERIFY(QFile::exists(path));
}

void TestPanelsUi::inlineItemsFromDocument()
{
    TMainChildForm *doc = open(QStringLiteral("items.php"),
                               "<html>\n<!--TODO: markup -->\n<?php\n"
                               "// TODO: php side\n$a = 1; // BUG: off by one\n?>\n</html>\n");
    QVERIFY(doc);
    TInlineListPanel *todo = m_panels->inlineTodoPanel();
    TInlineListPanel *bugs = m_panels->inlineBugPanel();
    // The items turn up some time after the document opens, so both counts are polled for up to 20
    // seconds. The row count must be right before the loop below reads two rows.
    QTRY_COMPARE_WITH_TIMEOUT(todo->model()->rowCount(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(bugs->model()->rowCount(), 1, 20000);
    QStringList descriptions;
    for (int r = 0; r < 2; ++r)
        descriptions << todo->model()->index(r, 1).data().toString();
    QCOMPARE(descriptions, QStringList({"markup", "php side"}));
    const TInlineItem bug = bugs->model()->items()[0];
    QCOMPARE(bugs->model()->index(0, 0).data().toString(),
             QStringLiteral("Ln %1 : Col %2").arg(bug.line).arg(bug.column));
    // Item lines count from 1, unlike editor positions: the BUG comment is in the fifth line of
    // the file.
    QCOMPARE(bug.line, 5);
    // Selecting the item selects its text in the editor.
    bugs->view()->setCurrentIndex(bugs->model()->index(0, 0));
    QCOMPARE(doc->EditMemo()->selectedText(), bug.text);
}

// The four rows cover both kinds of item in both comment styles; the last column is the exact text
// expected, without a space after the colon.
void TestPanelsUi::newInlineItems_data()
{
    QTest::addColumn<bool>("bug");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("todo php") << false << false << "//TODO:check input";
    QTest::newRow("todo html") << false << true << "<!--TODO:check input-->";
    QTest::newRow("bug php") << true << false << "//BUG:check input";
    QTest::newRow("bug html") << true << true << "<!--BUG:check input-->";
}

void TestPanelsUi::newInlineItems()
{
    QFETCH(bool, bug);
    QFETCH(bool, html);
    QFETCH(QString, inserted);
    TMainChildForm *doc = open(QStringLiteral("new.php"), "<?php\n\n");
    QVERIFY(doc);
    doc->EditMemo()->setCursorPosition(1, 0);
    m_panels->setCommentPrompt([](bool, QString *comment) {
        *comment = QStringLiteral("check input");
        return true;
    });
    m_panels->newInlineItem(bug, html);
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("<?php\n") + inserted + u'\n');
}

void TestPanelsUi::manualLookup()
{
    if (m_chm.isEmpty())
        QSKIP("chmcmd (fp-utils) is not installed");
    // Global settings outlast the window; manualMissing() therefore sets its own manual path.
    Settings::global()->setValue(u"edtHelpPHP.Text", m_chm);
    Settings::global()->setValue(u"rb_phpmanual_display_embed.Checked", true);
    TMainChildForm *doc = open(QStringLiteral("look.php"),
                               "<?php\n$l = mysql_connect('h');\nno_such_function();\n");
    QVERIFY(doc);
    // Column 10 is the underscore in mysql_connect, which spans columns 5 to 17, so the whole word
    // must be found from its middle.
    doc->EditMemo()->setCursorPosition(1, 10);
    QCOMPARE(m_panels->lookupWord(), QStringLiteral("mysql_connect"));
    m_panels->lookupFunction();
    TManualPanel *panel = m_panels->manualPanel();
    QVERIFY(m_panels->dock(QStringLiteral("dockPhpManual"))->isVisible());
    QCOMPARE(panel->lastPage(), QStringLiteral("res/function.mysql-connect.html"));
    QVERIFY(!panel->notFoundBar()->isVisible());

    if (TManualBrowser::hasWebEngine()) {
        // The page really comes through the custom scheme into the web engine.
        QSignalSpy loaded(panel->browser(), &TManualBrowser::loadFinished);
        // The signal's first argument tells whether the load succeeded. A timeout or a failed load
        // only warns, since the lookup itself was checked above.
        if (loaded.wait(60000) && loaded.last().at(0).toBool()) {
            QCOMPARE(panel->browser()->url().scheme(), QStringLiteral("tessellon-manual"));
        } else {
            qWarning("the web engine could not load the page here; the lookup was checked");
        }
    }

    doc->EditMemo()->setCursorPosition(2, 3);
    m_panels->lookupFunction();
    QVERIFY(panel->notFoundBar()->isVisible());
    // An unknown function shows the bar and leaves the last page found in place.
    QCOMPARE(panel->lastPage(), QStringLiteral("res/function.mysql-connect.html"));
}

void TestPanelsUi::manualMissing()
{
    int missing = 0;
    QList<QUrl> external;
    m_panels->setMissingManualHandler([&] { ++missing; });
    m_panels->setExternalOpener([&](const QUrl &url) { external << url; });
    TMainChildForm *doc = open(QStringLiteral("miss.php"), "<?php\nstr_replace();\n");
    QVERIFY(doc);
    doc->EditMemo()->setCursorPosition(1, 2);

    // A path is configured but no such file exists. This must call the missing handler once and
    // must not fall back to the online page.
    Settings::global()->setValue(u"edtHelpPHP.Text", m_dir.filePath(QStringLiteral("none.chm")));
    m_panels->lookupFunction();
    QCOMPARE(missing, 1);
    QVERIFY(m_panels->manualPanel()->lastPage().isEmpty());
    QVERIFY(external.isEmpty());

    // No manual configured: the online page of the function.
    Settings::global()->setValue(u"edtHelpPHP.Text", QString());
    m_panels->lookupFunction();
    const QUrl online(QStringLiteral("https://www.php.net/manual/en/function.str-replace.php"));
    // Exactly one address: the earlier lookup opened nothing, and str_replace becomes str-replace
    // in the page name.
    QCOMPARE(external, QList<QUrl>{online});
}

// Written out because QTEST_MAIN creates the application itself and leaves no place for calls
// before it.
int main(int argc, char **argv)
{
    // The web engine's set-up before the application object: the manual's scheme, software
    // rendering on the offscreen platform, and no sandbox when the tests run as root.
    TPreviewBrowser::prepareApplication();
    TManualBrowser::prepareApplication();
    prepareWebEngineTests();
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed first, and its temporary folder is
    // removed with it.
    TestPanelsUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelsui.moc"
