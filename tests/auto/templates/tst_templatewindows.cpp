// Snippets and templates in the real main window (offscreen): the files read at start and
// written at exit (a damaged one set aside), the panels' Load from file, inserting a snippet,
// a new document from a template, and Tab expansion with field navigation in the editor.
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/templatecontroller.h"
#include "common/paths.h"
#include "templates/ui/templatepanel.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

// Drives a real main window through its snippet and template features and checks the outcome in
// the panels' models, the editor text and the XML files. init() clears the two XML files and their
// set-aside copies from the user data folder before it builds a window, so a test doesn't inherit
// what the one before it wrote. start() and stop() build and destroy the window, and tests call
// them again midway to go through the write at exit and the next read. Pointers taken from the
// window, its panels or documents end with stop() and have to be fetched anew after start().
class TstTemplateWindows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filesWrittenAtExitAndReadBack();
    void damagedFileSetAsideAtStart();
    void failedLoadFromFileKeepsTree();
    void snippetInsertAndTemplateDocument();
    void tabExpandsAndWalksFields();
    void ctrlJCompletesShortcuts();

private:
    void start();
    void stop();
    TMainChildForm *newPhpDocument();

    TMainForm *m_form = nullptr;
    TTemplateController *m_templates = nullptr;
    QString m_data;
};

void TstTemplateWindows::init()
{
    m_data = userDataFolder();
    QFile::remove(m_data + QStringLiteral("codeSnippets.xml"));
    QFile::remove(m_data + QStringLiteral("codeTemplates.xml"));
    for (const QString &f : QDir(m_data).entryList({QStringLiteral("code*.damaged-*")}))
        QFile::remove(m_data + f);
    // An existing settings file is kept; a default-constructed one is saved only when there is
    // none.
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    start();
}

void TstTemplateWindows::cleanup()
{
    stop();
}

void TstTemplateWindows::start()
{
    m_form = new TMainForm;
    QString error;
    QVERIFY2(m_form->create(&error), qPrintable(error));
    m_templates = m_form->findChild<TTemplateController *>();
    QVERIFY(m_templates);
    // Answers each question with the default it offers, so no test waits for a user to type a
    // value.
    m_templates->setAsker([](const QString &, const QString &def) { return def; });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TstTemplateWindows::stop()
{
    // This delete stands for leaving the program: the tests look for the written XML files right
    // after it. The controller was found as a child of the form and goes with it, so its pointer
    // is only reset.
    delete m_form;
    m_form = nullptr;
    m_templates = nullptr;
}

TMainChildForm *TstTemplateWindows::newPhpDocument()
{
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Php);
    // Empties the editor, so that the exact text comparisons don't depend on what a new document
    // starts with.
    doc->EditMemo()->setText(QString());
    return doc;
}

void TstTemplateWindows::filesWrittenAtExitAndReadBack()
{
    TfrmCodeTemplates *panel = m_templates->snippetsPanel();
    // init() removed the snippet file, so finding this entry shows that a start without the file
    // still fills the tree.
    QVERIFY(panel->model()->root().findItem(QStringLiteral("foreach")));
    // Takes the place of the user's input: the callback fills in the new node, and returning true
    // accepts it.
    panel->setEditor([](TCTNodeData *d) {
        *d = {QStringLiteral("mine"), QStringLiteral("echo [[cursor]];"), false,
              QStringLiteral("PHP")};
        return true;
    });
    // With nothing selected, the place of the new item doesn't depend on what the panel had
    // selected at start.
    panel->tree()->clearSelection();
    panel->addItem();
    stop();
    QVERIFY(QFile::exists(m_data + QStringLiteral("codeSnippets.xml")));
    QVERIFY(QFile::exists(m_data + QStringLiteral("codeTemplates.xml")));
    start();
    // The search goes through a new controller, since the old panel was destroyed by stop(). The
    // entry can only have come back through the file.
    const TCTNode *mine = m_templates->snippetsPanel()->model()->root().findItem(
        QStringLiteral("mine"));
    QVERIFY(mine);
    QCOMPARE(mine->data().data, QStringLiteral("echo [[cursor]];"));
}

void TstTemplateWindows::damagedFileSetAsideAtStart()
{
    // The window from init() has to go first, because its write at exit would replace the damaged
    // file if that were written earlier.
    stop();
    const QString path = m_data + QStringLiteral("codeSnippets.xml");
    // None of the three elements is closed, so the text can't be parsed as XML.
    QVERIFY(writeFile(path, "<codeTemplates><childs><node name=\"x\">"));
    start();
    QVERIFY(m_templates->snippetsPanel()->model()->root().findItem(QStringLiteral("foreach")));
    stop();
    const QStringList aside =
        QDir(m_data).entryList({QStringLiteral("codeSnippets.xml.damaged-*")});
    // Exactly one copy may exist, as init() deleted older ones. Comparing its bytes shows that the
    // damaged content was kept unchanged.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(m_data + aside.first()),
             QByteArray("<codeTemplates><childs><node name=\"x\">"));
    // The exit wrote the factory content as a new, readable file.
    TCTNode root;
    QVERIFY(LoadCodeTemplates(path, &root));
    QVERIFY(root.findItem(QStringLiteral("foreach")));
    start();
}

void TstTemplateWindows::failedLoadFromFileKeepsTree()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    QVERIFY(writeFile(bad, "<codeTemplates><childs><node></childs>"));
    TfrmCodeTemplates *panel = m_templates->templatesPanel();
    const int before = panel->model()->rowCount();
    // Guards the checks below: with an empty tree, an unchanged count and a doubled count would
    // both be 0 and prove nothing.
    QVERIFY(before > 0);
    QStringList questions, messages;
    // Agrees to the question, so that loading goes on to the bad file instead of ending at a
    // refusal.
    panel->setQuestionHandler([&](const QString &q) {
        questions << q;
        return true;
    });
    panel->setMessageHandler([&](const QString &m) { messages << m; });
    panel->setFileChooser([&](bool) { return bad; });
    panel->loadFromFile();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions.first().contains(QLatin1String("template structure")));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QLatin1String("Invalid XML file!")));
    QCOMPARE(panel->model()->rowCount(), before);

    // A good file replaces the tree; Save to file and Import round-trip it.
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    QVERIFY(panel->exportTo(good, nullptr));
    panel->setFileChooser([&](bool) { return good; });
    // rowCount() counts top-level rows only, so the imported nodes have to land there for the
    // check to hold: 3 rows would become 6, and the load that follows brings them back to 3.
    panel->tree()->clearSelection();
    panel->importToSelected();
    QCOMPARE(panel->model()->rowCount(), 2 * before);
    panel->loadFromFile();
    QCOMPARE(panel->model()->rowCount(), before);
    // Still the one message from the bad file, so neither the import nor the second load reported
    // anything.
    QCOMPARE(messages.size(), 1);
}

void TstTemplateWindows::snippetInsertAndTemplateDocument()
{
    TMainChildForm *doc = newPhpDocument();
    QsciScintilla *editor = doc->EditMemo();
    editor->setText(QStringLiteral("x = ;"));
    // Column 4 lies between the space and the semicolon, so the snippet must go in before the
    // semicolon and leave it at the end.
    editor->setCursorPosition(0, 4);
    const TCTNode *node = m_templates->snippetsPanel()->model()->root().findItem(
        QStringLiteral("if"));
    QVERIFY(node);
    TfrmCodeTemplates *panel = m_templates->snippetsPanel();
    // The action takes no argument; the selected node tells it which snippet to insert.
    panel->selectNode(node);
    panel->action(QStringLiteral("actInsert"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("x = if ($condition) {\n\t\n};"));
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 1);
    // One undo has to remove the whole snippet, so the insertion must form a single undo step.
    editor->undo();
    QCOMPARE(editor->text(), QStringLiteral("x = ;"));

    // A template makes a new document of its type with the expanded text.
    const TCTNode *page = m_templates->templatesPanel()->model()->root().findItem(
        QStringLiteral("HTML page"));
    QVERIFY(page);
    const int count = m_form->workspace()->documents().size();
    TMainChildForm *made = m_templates->newDocumentFromTemplate(page);
    QVERIFY(made);
    QCOMPARE(m_form->workspace()->documents().size(), count + 1);
    QVERIFY(made->highlighter() == HighlighterKind::Html
            || made->highlighter() == HighlighterKind::Intelligent);
    QVERIFY(made->EditMemo()->text().startsWith(QLatin1String("<!DOCTYPE html>")));
    QVERIFY(made->EditMemo()->text().contains(QLatin1String("<title>Untitled</title>")));
    // An unknown type does nothing.
    TCTNode odd(TCTNodeData{QStringLiteral("odd"), QStringLiteral("x"), false,
                            QStringLiteral("Cobol")});
    QVERIFY(!m_templates->newDocumentFromTemplate(&odd));
    QCOMPARE(m_form->workspace()->documents().size(), count + 1);
}

void TstTemplateWindows::tabExpandsAndWalksFields()
{
    TMainChildForm *doc = newPhpDocument();
    QsciScintilla *editor = doc->EditMemo();
    m_form->workspace()->activate(doc);
    editor->setFocus();
    // The leading tab is an indent that the expansion has to carry over: the body line ends up
    // with two tabs, this one and the snippet's own, and the closing brace with one.
    editor->setText(QStringLiteral("\t"));
    editor->setCursorPosition(0, 1);
    QTest::keyClicks(editor, QStringLiteral("foreach"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->text(), QStringLiteral("\tforeach ($items as $item) {\n\t\t\n\t}"));
    // The first field is selected after the expansion, so the next typed text replaces it.
    QCOMPARE(editor->selectedText(), QStringLiteral("$items"));
    QTest::keyClicks(editor, QStringLiteral("$list"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->selectedText(), QStringLiteral("$item"));
    // Going back must select the typed text. It is 5 characters long where the original was 6, so
    // the field's range has to follow the edit.
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(editor->selectedText(), QStringLiteral("$list"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::keyClicks(editor, QStringLiteral("$v"));
    // No named field is left after the second one, so this Tab goes to the final cursor position,
    // behind the two tabs of the body line.
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(!editor->hasSelectedText());
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 2);
    QCOMPARE(editor->text(), QStringLiteral("\tforeach ($list as $v) {\n\t\t\n\t}"));
    // The session is over: Tab indents again, and an unknown name is left alone.
    QTest::keyClicks(editor, QStringLiteral("nosuchsnippet"));
    QTest::keyClick(editor, Qt::Key_Tab);
    const QString after = editor->text();
    QVERIFY(after.contains(QLatin1String("nosuchsnippet")));
    QVERIFY(!after.contains(QLatin1String("[[")));
    // The right side is the text before the last Tab. Comparing lengths only accepts an indent
    // made of a tab as well as one made of spaces.
    QVERIFY(after.size()
            > QStringLiteral("\tforeach ($list as $v) {\n\t\tnosuchsnippet\n\t}").size());
}

void TstTemplateWindows::ctrlJCompletesShortcuts()
{
    // The token typed below starts with "<", so it must pick the second entry and not the plain
    // word. The expected result has LF line ends, no "|" and no final line break, and the cursor
    // stands where the "|" was.
    m_templates->setAutoCompleteItems({{QStringLiteral("table"), QStringLiteral("table")},
                                       {QStringLiteral("<table"),
                                        QStringLiteral("<table>\r\n\t|\r\n</table>\r\n")}});
    TMainChildForm *doc = newPhpDocument();
    QsciScintilla *editor = doc->EditMemo();
    m_form->workspace()->activate(doc);
    editor->setText(QStringLiteral("<ta"));
    editor->setCursorPosition(0, 3);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("<table>\n\t\n</table>"));
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 1);
    editor->undo();
    QCOMPARE(editor->text(), QStringLiteral("<ta"));
    // No entry for the token: nothing happens.
    editor->setText(QStringLiteral("zz"));
    editor->setCursorPosition(0, 2);
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("zz"));
}

QTEST_MAIN(TstTemplateWindows)
#include "tst_templatewindows.moc"
