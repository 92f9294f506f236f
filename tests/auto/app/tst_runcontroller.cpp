// The live check, runs, previews and Tidy in the real main window with the real interpreter,
// tidy and (when it can start) the web engine.
#include "app/runscript.h"
#include "app/settings.h"
#include "app/ui/dlgrunapplications.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentviews.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/previewbrowser.h"
#include "app/ui/runcontroller.h"
#include "app/ui/syntaxmarks.h"
#include "common/atomicfile.h"
#include "webenginetests.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

namespace {
// Milliseconds, and only an upper bound: the waits below return as soon as their condition or
// signal arrives, so a large value costs time only when a test is about to fail.
constexpr int kWait = 20000;
}

// Drives a TRunController inside a complete main window. QTest calls init() and cleanup() around
// every test and every data row, so each one gets a new window, empty folders and empty message
// lists. The hooks set in init() collect what the controller reports, and the tests read those
// lists by position.
class TestRunController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void liveCheckMarksTheLineAndClearsAfterTheFix();
    void webErrorsFillThePanel();
    void silentModeShowsResultsInTheStatusBar_data();
    void silentModeShowsResultsInTheStatusBar();
    void runsSavedAndUnsavedDocuments();
    void runPastTheLimitIsEndedAndReported();
    void externalBrowsers();
    void localhostPreview();
    void tidyReplacesTheTextAsOneEdit();
    void embeddedBrowserShowsTheOutput();
    void parametersHistoryAndApplications();

private:
    // Returns null when the document does not show up in time, so callers check the result before
    // using it.
    TMainChildForm *open(const QString &path);
    // Returns a default Result when no run finishes within kWait.
    TScriptRunner::Result runAndWait(TMainChildForm *doc, const QString &parameters = {});

    // Plain pointers because the folders and the window are rebuilt for each test: init() creates
    // them and cleanup() deletes them.
    QTemporaryDir *m_home = nullptr;
    QTemporaryDir *m_files = nullptr;
    TMainForm *m_form = nullptr;
    // Belongs to m_form's object tree and goes away with it, so it is valid only between init()
    // and the deletion of the form.
    TRunController *m_run = nullptr;
    // Message texts in the order they were raised, so value(0) is the first message of the current
    // test and value(1) the second.
    QStringList m_messages;
    QStringList m_optionPages;
};

void TestRunController::init()
{
    // The folder for the configuration is made and put into the environment before the form
    // exists, so that a configuration path looked up while the window is built leads there and not
    // to the user's own settings.
    m_home = new QTemporaryDir;
    m_files = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    m_form = new TMainForm;
    QVERIFY(m_form->create());
    m_run = m_form->findChild<TRunController *>();
    QVERIFY(m_run);
    // The same test object serves all tests, so entries from the previous one would otherwise
    // shift the positions that the tests check.
    m_messages.clear();
    m_optionPages.clear();
    // The hooks capture this and write to its members, which outlive the form that calls them. The
    // icon is dropped; only the text is compared.
    m_run->setMessageHook([this](QMessageBox::Icon, const QString &m) { m_messages << m; });
    m_run->setOptionsHook([this](const QString &page) { m_optionPages << page; });
    Settings *s = Settings::global();
    QVERIFY(s);
    s->setValue(u"chk_realtimesyntaxcheck.Checked", true);
    s->setValue(u"cb_realtimesyntaxcheck_timer.ItemIndex", 1); // 250 ms
    // The controller was built before the two values above were written, so it has to be told to
    // take them over. Tests that change the check's settings later call this again.
    m_run->applySettings();
}

void TestRunController::cleanup()
{
    // The chooser is static and would outlive the window. tidyReplacesTheTextAsOneEdit() installs
    // one, so it is reset here even if that test returned early on a failed check.
    DocumentPrompts::setFileChooser({});
    // The form goes first, while both folders still exist, because deleting a QTemporaryDir
    // removes its folder with the open documents' files in it.
    delete m_form;
    m_form = nullptr;
    delete m_files;
    delete m_home;
    m_files = m_home = nullptr;
}

TMainChildForm *TestRunController::open(const QString &path)
{
    TDocumentWorkspace *workspace = m_form->workspace();
    workspace->openLocation(path);
    // qWaitFor() keeps the event loop running, so an opening that finishes later can complete.
    // After a timeout the warning names the path and the lookup below returns null.
    if (!QTest::qWaitFor([&] { return workspace->documentAt(path) != nullptr; }, kWait))
        qWarning("not opened: %s", qPrintable(path));
    return workspace->documentAt(path);
}

TScriptRunner::Result TestRunController::runAndWait(TMainChildForm *doc,
                                                    const QString &parameters)
{
    // The spy has to be connected before the run starts, because it records only signals emitted
    // after its creation.
    QSignalSpy finished(m_run, &TRunController::runFinished);
    m_run->runPhp(doc, parameters);
    if (!finished.wait(kWait))
        return {};
    // The first index picks the emission, the second its argument. The Result travels inside a
    // QVariant and is unpacked here.
    return finished.at(0).at(0).value<TScriptRunner::Result>();
}

void TestRunController::liveCheckMarksTheLineAndClearsAfterTheFix()
{
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    QsciScintilla *editor = doc->EditMemo();
    // The test compares differences from this count, so checks started earlier for the new
    // document do not matter.
    const int before = m_run->checker()->checksStarted();
    editor->setText(QStringLiteral("<?php\n$a = 1;\n  $b = ;\n$c = 2;\n"));
    QTRY_COMPARE_WITH_TIMEOUT(syntaxErrorMarkLine(editor), 3, kWait);
    QVERIFY(syntaxErrorMarkMessage(editor).startsWith(QLatin1String("Parse error: ")));
    // Offsets within "  $b = ;" start here: 0 and 1 are the blanks, 2 is the dollar sign and 3 the
    // b, which must be underlined.
    const long lineStart = editor->positionFromLineIndex(2, 0);
    QVERIFY(!syntaxErrorSquiggleAt(editor, int(lineStart)));     // leading blanks left out
    QVERIFY(syntaxErrorSquiggleAt(editor, int(lineStart) + 3));
    // One change of the text leads to exactly one check, not to a series of them.
    QCOMPARE(m_run->checker()->checksStarted(), before + 1);

    // The fix typed into the line.
    editor->insertAt(QStringLiteral("2"), 2, 7);
    // Column 7 of "  $b = ;" is the semicolon, so the 2 went in just before it and the line is now
    // valid PHP.
    QCOMPARE(editor->text(2), QStringLiteral("  $b = 2;\n"));
    // The old mark stays until the check after the pause has run.
    QCOMPARE(syntaxErrorMarkLine(editor), 3);
    // The event loop runs again only from here on, which lets the delayed check start and its
    // result remove the mark.
    QTRY_COMPARE_WITH_TIMEOUT(syntaxErrorMarkLine(editor), 0, kWait);
    QVERIFY(!syntaxErrorSquiggleAt(editor, int(lineStart) + 3));

    // With marking switched off nothing is marked.
    Settings::global()->setValue(u"chk_realtimesyntaxcheck_mark.Checked", false);
    m_run->applySettings();
    // Without proof that another check was started, the missing mark below could simply mean that
    // nothing had been checked yet.
    const int started = m_run->checker()->checksStarted();
    editor->setText(QStringLiteral("<?php\n$b = ;\n"));
    QTRY_VERIFY_WITH_TIMEOUT(m_run->checker()->checksStarted() > started, kWait);
    // The counter tells of started checks, not finished ones. The absence of a mark cannot be
    // polled for, so a fixed pause gives the result time to arrive.
    QTest::qWait(1500);
    QCOMPARE(syntaxErrorMarkLine(editor), 0);
}

void TestRunController::webErrorsFillThePanel()
{
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Html);
    doc->EditMemo()->setText(QStringLiteral(
        "<html><body>\n<blink>x</blink>\n<!--TODO: tidy up-->\n<!--BUG:broken-->\n"
        "</body></html>\n"));
    // The list is filled some time after the text changes, so its cells are read only once a row
    // exists.
    QTRY_VERIFY_WITH_TIMEOUT(m_run->syntaxModel()->rowCount() > 0, kWait);
    QStandardItemModel *model = m_run->syntaxModel();
    QCOMPARE(model->item(0, 0)->text(), QStringLiteral("HTML"));
    // Both numbers count from 1. The tag stands on the second line with its bracket in column 1,
    // so the reported place is the tag name in column 2.
    QCOMPARE(model->item(0, 1)->text(), QStringLiteral("Ln 2 : Col 2"));
    QCOMPARE(model->item(0, 2)->text(), QStringLiteral("Invalid tag \"blink\""));
    m_run->jumpToSyntaxError(0);
    // Jumping selects the tag name alone, without its brackets.
    QCOMPARE(doc->EditMemo()->selectedText(), QStringLiteral("blink"));

    // A document without a web highlighter leaves the panel empty.
    m_form->workspace()->newDocumentOfKind(HighlighterKind::Sql)->EditMemo()->setText(
        QStringLiteral("select <blink>"));
    // The list still held the HTML document's rows, so reaching zero shows that it is emptied for
    // the new document, although that text contains the same tag.
    QTRY_COMPARE_WITH_TIMEOUT(m_run->syntaxModel()->rowCount(), 0, kWait);
}

void TestRunController::silentModeShowsResultsInTheStatusBar_data()
{
    // The test runs once per row. In both rows the result goes to the status bar; the flag decides
    // whether the line is also marked in the gutter.
    QTest::addColumn<bool>("gutter");
    QTest::newRow("status bar only") << false;
    QTest::newRow("status bar and gutter") << true;
}

void TestRunController::silentModeShowsResultsInTheStatusBar()
{
    QFETCH(bool, gutter);
    Settings *s = Settings::global();
    s->setValue(u"chk_realtimesyntaxcheck_silentmode.Checked", true);
    // The two settings are opposites here: with gutter false the first is on and the second off,
    // with gutter true the other way round.
    s->setValue(u"chk_realtimesyntaxcheck_silent.Checked", !gutter);
    s->setValue(u"chk_realtimesyntaxcheck_silent2.Checked", gutter);
    m_run->applySettings();
    QLabel *status = m_form->workspace()->syntaxPanel();
    QVERIFY(status);

    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    QsciScintilla *editor = doc->EditMemo();
    editor->setText(QStringLiteral("<?php\n$a = 1;\n  $b = ;\n?>\n<blink>x</blink>\n"));
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QLatin1String("Parse error")), kWait);
    QVERIFY2(status->text().contains(QLatin1String("(Ln 3)")), qPrintable(status->text()));
    // Nothing in the text itself, and the panel's list stays empty.
    QCOMPARE(syntaxErrorMarkLine(editor), gutter ? 3 : 0);
    // Line index 2, column 4 lies inside the faulty statement. It has no squiggle in either row,
    // even when the gutter shows a mark.
    QVERIFY(!syntaxErrorSquiggleAt(editor, int(editor->positionFromLineIndex(2, 4))));
    QCOMPARE(m_run->syntaxModel()->rowCount(), 0);

    // Fixed: the status bar says nothing any more.
    editor->setText(QStringLiteral("<?php\n$a = 1;\n"));
    QTRY_VERIFY_WITH_TIMEOUT(status->text().isEmpty(), kWait);
    QCOMPARE(syntaxErrorMarkLine(editor), 0);
}

void TestRunController::runsSavedAndUnsavedDocuments()
{
    // Quotes, blanks and something that looks like a PHP option: a command put together as one
    // string would be split in the wrong places, so the path has to reach the interpreter as a
    // single argument.
    const QString folder = m_files->filePath(QStringLiteral("my \"site\" -f x"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("page one.php"));
    QVERIFY(writeFileAtomically(path, "<?php\necho 'arg=' . ($argv[1] ?? '-');\n"
                                      "echo $undefined;\n"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    // A warning only: the output is shown, no error row.
    TScriptRunner::Result r = runAndWait(doc, QStringLiteral("id=3"));
    QVERIFY(r.started);
    // A saved document runs from a copy in its own folder, with the output beside it, so relative
    // paths in the script still work.
    QCOMPARE(r.outputFile, QDir(folder).filePath(QStringLiteral("tessellon_output_tmp.htm")));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("tessellon_output_tmp.php"))));
    QFile out(r.outputFile);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The parameters arrive as one argument with a question mark put in front: "id=3" becomes
    // "?id=3".
    QVERIFY(out.readAll().startsWith("arg=?id=3"));
    QCOMPARE(m_run->errorListModel()->rowCount(), 0);
    TDocumentViews *views = TDocumentViews::of(doc);
    QCOMPARE(views->view(), TDocumentViews::Run);
    QCOMPARE(views->browser()->url(), QUrl::fromLocalFile(r.outputFile));
    // Back in the editor the run's files are gone.
    views->setView(TDocumentViews::Edit);
    QVERIFY(!QFile::exists(r.outputFile));

    // An unsaved document runs in the private folder; its error row leads to its line.
    TMainChildForm *unsaved = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    unsaved->EditMemo()->setText(QStringLiteral("<?php\n\n\nundefined_function();\n"));
    r = runAndWait(unsaved);
    QVERIFY(r.started);
    // Without a file there is no folder of its own to run in, so the output has to lie below the
    // private one.
    QVERIFY(r.outputFile.startsWith(m_run->privateFolder()));
    // Masks out reading for group and others and entering for others; none of these bits may be
    // set, since the folder holds the text of unsaved documents.
    QCOMPARE(QFileInfo(m_run->privateFolder()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(m_run->errorListModel()->rowCount(), 1);
    QCOMPARE(m_run->errorRows().at(0).kind, QStringLiteral("Fatal error"));
    QCOMPARE(m_run->errorRows().at(0).line, 4);
    // With an error the document is back in the editor.
    QCOMPARE(TDocumentViews::of(unsaved)->view(), TDocumentViews::Edit);
    m_run->jumpToError(0);
    int line = -1, col = -1;
    unsaved->EditMemo()->getCursorPosition(&line, &col);
    QCOMPARE(line, 3);
}

void TestRunController::runPastTheLimitIsEndedAndReported()
{
    // The limit must run out well before both the script's 60 seconds of sleep and kWait; then
    // only the limit can end the run within the wait below.
    m_run->setRunTimeLimit(700);
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    doc->EditMemo()->setText(QStringLiteral("<?php\necho 'a';\nsleep(60);\n"));
    // runAndWait() would return only after the end, but this test has to look at the state while
    // the script is still running.
    QSignalSpy finished(m_run, &TRunController::runFinished);
    m_run->runPhp(doc);
    // The window stays responsive and shows that the script runs.
    QVERIFY(m_run->runner()->isRunning());
    QVERIFY(TDocumentViews::of(doc)->isRunning());
    QVERIFY(TDocumentViews::of(doc)->stopAction()->isEnabled());
    QVERIFY(finished.wait(kWait));
    const auto r = finished.at(0).at(0).value<TScriptRunner::Result>();
    QVERIFY(r.timedOut);
    QVERIFY(!TDocumentViews::of(doc)->isRunning());
    QVERIFY2(m_run->outputStatus()->text().contains(QLatin1String("ended")),
             qPrintable(m_run->outputStatus()->text()));
    // Stop ends a run at once.
    m_run->setRunTimeLimit(60000);
    m_run->runPhp(doc);
    // Gives the new process time to come up, so that Stop meets a running script.
    QTest::qWait(200);
    // Limit and sleep are now both 60 seconds, longer than kWait, so only this action can end the
    // run in time.
    TDocumentViews::of(doc)->stopAction()->trigger();
    QVERIFY(finished.wait(kWait));
    // The same spy saw the first run, so the stopped one is its second entry.
    QVERIFY(finished.at(1).at(0).value<TScriptRunner::Result>().stopped);
}

void TestRunController::externalBrowsers()
{
    // The program and its arguments go into one flat list: value(0) is the program and value(1)
    // its first argument. A missing entry reads as an empty string and fails the comparison
    // instead of stopping the test.
    QStringList launched;
    m_run->setLauncher([&](const QString &program, const QStringList &args) {
        launched << program << args;
        return true;
    });
    QUrl opened;
    // The opener stands in for the desktop, so no real browser starts and the address can be
    // compared.
    m_run->setUrlOpener([&](const QUrl &url) {
        opened = url;
        return true;
    });
    const QString folder = m_files->filePath(QStringLiteral("with space"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("x.php"));
    QVERIFY(writeFileAtomically(path, "<?php echo 1;\n"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QSignalSpy finished(m_run, &TRunController::runFinished);
    // Names a program that exists on the system, since a path that does not exist ends in a
    // message, as the last case of this test shows.
    m_run->runPhp(doc, {}, true, QStringLiteral("/bin/true"));
    QVERIFY(finished.wait(kWait));
    QCOMPARE(launched.value(0), QStringLiteral("/bin/true"));
    // The browser receives a URL and not a bare path, so the blank in the folder name arrives as
    // %20.
    QVERIFY2(launched.value(1).startsWith(QLatin1String("file://")) &&
                 launched.value(1).contains(QLatin1String("with%20space/tessellon_output_tmp.htm")),
             qPrintable(launched.value(1)));
    // The desktop's default browser.
    m_run->previewHtml(doc, true, QString());
    // An empty program name leads to the opener. The preview's file has another name than the
    // output of a run, so the two do not overwrite each other.
    QCOMPARE(opened,
             QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("tessellon_tmp.htm"))));
    // A browser that is not there.
    m_run->previewHtml(doc, true, QStringLiteral("/no/such/browser"));
    // The launcher set above always reports success, so this message must come from a check of the
    // program itself.
    QCOMPARE(m_messages.value(0), QString::fromLatin1(kBrowserNotFound));
    QCOMPARE(m_optionPages.value(0), QStringLiteral("browsers"));
}

void TestRunController::localhostPreview()
{
    QUrl opened;
    m_run->setUrlOpener([&](const QUrl &url) {
        opened = url;
        return true;
    });
    const QString root = m_files->filePath(QStringLiteral("htdocs"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/site")));
    Settings *s = Settings::global();
    // These values are set without applySettings(), so the preview has to pick them up when it is
    // called.
    s->setValue(u"edt_localserverpath.Text", root);
    s->setValue(u"edt_serverpath.Text", QStringLiteral("http://localhost/"));
    s->setValue(u"edt_port.Text", QStringLiteral("8080"));
    const QString path = root + QStringLiteral("/site/index.php");
    QVERIFY(writeFileAtomically(path, "<?php echo 1;\n"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    // Each preview writes a copy with the next number and removes the one before it, so after
    // three calls only number 3 is left.
    for (int i = 0; i < 3; ++i)
        m_run->previewLocalhost(doc, true);
    // The address is put together from the server with the port after its host, then the path
    // below the root: site/index.php plus the copy's ending.
    QCOMPARE(opened.toString(),
             QStringLiteral("http://localhost:8080/site/index.php_tsln_tmp3.php"));
    QVERIFY(QFile::exists(path + QStringLiteral("_tsln_tmp3.php")));
    QVERIFY(!QFile::exists(path + QStringLiteral("_tsln_tmp2.php")));

    // A folder beside the root whose name starts with the root's is outside it.
    QVERIFY(QDir().mkpath(root + QStringLiteral("2")));
    const QString outside = root + QStringLiteral("2/a.php");
    QVERIFY(writeFileAtomically(outside, "<?php\n"));
    TMainChildForm *other = open(outside);
    QVERIFY(other);
    m_run->previewLocalhost(other);
    QVERIFY(m_messages.value(0).contains(QLatin1String("was not found in the htdocs folder.")));
    // A refused preview leaves the document in the editor.
    QCOMPARE(TDocumentViews::of(other)->view(), TDocumentViews::Edit);

    // No root folder.
    s->setValue(u"edt_localserverpath.Text", m_files->filePath(QStringLiteral("none")));
    // The same document was previewed without trouble above; only the root setting has changed, to
    // a folder that was not created.
    m_run->previewLocalhost(doc);
    QCOMPARE(m_messages.value(1), QString::fromLatin1(kLocalhostRootMissing));
    // This is the first options page asked for in this test, so the message about the file outside
    // the root opened none.
    QCOMPARE(m_optionPages.value(0), QStringLiteral("debugger"));
}

void TestRunController::tidyReplacesTheTextAsOneEdit()
{
    // An unsaved document is refused (and Save As is offered).
    DocumentPrompts::setFileChooser([](bool, const QString &, const QString &) {
        // An empty list stands for a dialog that was cancelled, so the document stays unsaved and
        // tidy() has to give up.
        return QStringList();
    });
    TMainChildForm *unsaved = m_form->workspace()->newDocumentOfKind(HighlighterKind::Html);
    QVERIFY(!m_run->tidy(unsaved, TidyVariant::Default));
    QCOMPARE(m_messages.value(0), QString::fromLatin1(kTidyMustSave));

    const QString path = m_files->filePath(QStringLiteral("page.html"));
    // Upper-case and unclosed paragraphs give Tidy something to repair, which also fills its
    // message list.
    const QString page = QStringLiteral("<html><head><title>t</title></head>"
                                        "<body><P>one<p>two</body></html>");
    QVERIFY(writeFileAtomically(path, page.toUtf8()));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QVERIFY(m_run->tidy(doc, TidyVariant::Xhtml));
    const QString tidied = doc->EditMemo()->text();
    // Lower case and a closing tag show that the text was converted, not just indented anew.
    QVERIFY2(tidied.contains(QLatin1String("<p>one</p>")), qPrintable(tidied));
    QVERIFY(tidied.contains(QLatin1String("xmlns=")));
    QVERIFY(m_run->tidyModel()->rowCount() > 0);
    // A single undo must bring back the complete page. Replacing the text in two undo steps would
    // leave a half-way state here.
    doc->EditMemo()->undo();
    QCOMPARE(doc->EditMemo()->text(), page);
}

void TestRunController::embeddedBrowserShowsTheOutput()
{
    if (!TPreviewBrowser::hasWebEngine())
        QSKIP("built without the web engine (qt6-webengine-dev missing)");
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    doc->EditMemo()->setText(QStringLiteral("<?php\necho 'Hello <b>browser</b> ' . (6 * 7);\n"));
    // The other tests work on a hidden window; this one shows it because a real page is to be
    // loaded in the browser.
    m_form->show();
    TDocumentViews *views = TDocumentViews::of(doc);
    QSignalSpy loaded(views->browser(), &TPreviewBrowser::loadFinished);
    const TScriptRunner::Result r = runAndWait(doc);
    QVERIFY(r.started);
    // The signal's argument tells whether the load succeeded. An engine that cannot start is a
    // matter of the machine, so the test is skipped, not failed.
    if (!loaded.wait(60000) || !loaded.at(0).at(0).toBool())
        QSKIP("the web engine could not start here (no page load within 60 s); "
              "the run itself was checked");
    QString text;
    // The text comes through a callback, possibly later, so the next line waits for it. The
    // variable is captured by reference and has to stay alive until then.
    views->browser()->pageText([&text](const QString &t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), kWait);
    // The missing tags show rendered text, and 42 shows that PHP computed 6 * 7 and the page is
    // not the source.
    QCOMPARE(text.trimmed(), QStringLiteral("Hello browser 42"));
}

void TestRunController::parametersHistoryAndApplications()
{
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    // Prints all arguments joined by commas, so a parameter split into several would show up in
    // the output.
    doc->EditMemo()->setText(QStringLiteral("<?php\necho implode(',', array_slice($argv, 1));\n"));
    // Takes the place of the parameters dialog: it fills in the arguments and returns whether to
    // go on. Because it agrees only when the history is empty, the finished run also proves that
    // the history started out empty.
    m_run->setParametersHook([](QStringList *history, QString *arguments) {
        *arguments = QStringLiteral("id=3");
        return history->isEmpty();
    });
    QSignalSpy finished(m_run, &TRunController::runFinished);
    m_run->runWithParameters();
    QVERIFY(finished.wait(kWait));
    QFile out(finished.at(0).at(0).value<TScriptRunner::Result>().outputFile);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("?id=3"));
    // The history keeps the text as entered, without the question mark that the script receives.
    QCOMPARE(m_run->argumentHistory(), QStringList{QStringLiteral("id=3")});
    // The history is written when the window closes.
    m_form->closeSteps().run();
    QFile history(m_form->userDataFolder() + QStringLiteral("debug_arguments.txt"));
    QVERIFY(history.open(QIODevice::ReadOnly));
    // One entry per line, each ended by a carriage return and a line feed.
    QCOMPARE(history.readAll(), QByteArray("id=3\r\n"));

    // The Application Manager writes every change and starts programs without a shell.
    const QString list = m_files->filePath(QStringLiteral("applications.xml"));
    // The dialog is never shown; its methods are called directly. The second argument is empty, so
    // there is no active file to put into the parameters.
    TDlgApplications dialog(list, QString());
    QStringList launched;
    dialog.setLauncher([&](const QString &program, const QStringList &args) {
        launched << program << args;
        return true;
    });
    QVERIFY(dialog.addItem({QStringLiteral("Lister"), QStringLiteral("/bin/ls"),
                            QStringLiteral("-$activefile -l")}));
    // Reading the file while the dialog is still open proves that addItem() saved at once and does
    // not wait for closing.
    TApplicationItems saved;
    QVERIFY(loadApplications(list, &saved));
    QCOMPARE(int(saved.size()), 1);
    // Nothing was selected by hand, so the item just added has to be the selected one.
    QVERIFY(dialog.runSelected());
    // With no active file the placeholder vanishes together with its dash, and only "-l" is passed
    // on.
    QCOMPARE(launched, (QStringList{"/bin/ls", "-l"}));
    QVERIFY(dialog.removeItem(0));
    QVERIFY(loadApplications(list, &saved));
    QVERIFY(saved.empty());
}

int main(int argc, char **argv)
{
    // The web engine needs its set-up before the application object, software rendering on
    // the offscreen platform, and no sandbox when the tests run as root.
    TPreviewBrowser::prepareApplication();
    prepareWebEngineTests();
    QApplication app(argc, argv);
    // One object runs all tests. qExec() returns zero when none failed, which becomes the exit
    // code.
    TestRunController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runcontroller.moc"
