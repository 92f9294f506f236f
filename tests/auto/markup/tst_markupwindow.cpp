// The markup commands in the real main window (offscreen): quick tags around the selection
// with one undo step, the HTML version setting, blocks with the indent text, comments, the
// insert buffer without a document, Convert to PHP, and a tag dialog run from its action.
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/markupcontroller.h"
#include "common/paths.h"
#include "markup/ui/tagdialog.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

// Qt Test calls init() and cleanup() around every test and every data row, so each starts with a
// new main window. m_markup is found among the children of m_form and must not be used once the
// form is deleted.
class TstMarkupWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void quickTags_data();
    void quickTags();
    void commentsAndConvert();
    void bufferWithoutDocument();
    void tagDialogInserts();

private:
    QsciScintilla *editorWith(const QString &text);
    void setHtmlVersion(int version);

    TMainForm *m_form = nullptr;
    TMarkupController *m_markup = nullptr;
};

void TstMarkupWindow::init()
{
    QVERIFY(!userDataFolder().isEmpty()); // makes the per-user folders
    // Default settings are written only when no file exists; one that is already there is kept.
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_form = new TMainForm;
    QString error;
    QVERIFY2(m_form->create(&error), qPrintable(error));
    m_markup = m_form->findChild<TMarkupController *>();
    QVERIFY(m_markup);
    // The expected texts contain tabs, so the indent is fixed here.
    m_markup->setIndentText(QStringLiteral("\t"));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TstMarkupWindow::cleanup()
{
    delete m_form;
    // Cleared so that cleanup() does not delete the form a second time when a later init() stops
    // before making a new one.
    m_form = nullptr;
}

// Opens a new HTML document for each call. The editor belongs to that document, so the pointer is
// good only while it is open. setText clears the undo history, which is why a later undo() returns
// to this text.
QsciScintilla *TstMarkupWindow::editorWith(const QString &text)
{
    TMainChildForm *doc = m_form->workspace()->newDocumentOfKind(HighlighterKind::Html);
    QsciScintilla *editor = doc->EditMemo();
    editor->setText(text);
    return editor;
}

void TstMarkupWindow::setHtmlVersion(int version)
{
    // Works on a copy and sets it back whole, so the other settings keep their values.
    DocumentSettings s = m_form->workspace()->settings();
    s.htmlVersion = version;
    m_form->workspace()->setSettings(s);
}

void TstMarkupWindow::quickTags_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("selected");
    QTest::newRow("bold around word") << "acBold" << 4 << true << "a <b>word</b> b" << "word";
    QTest::newRow("bold at caret") << "acBold" << 4 << false << "a <b></b>word b" << "";
    QTest::newRow("br HTML 4.01") << "acLineBreak" << 1 << false << "a <br>word b" << "";
    QTest::newRow("br XHTML") << "acLineBreak" << 4 << false << "a <br />word b" << "";
    // A rule has no closing part, so it replaces the selected word instead of enclosing it, and
    // nothing stays selected.
    QTest::newRow("hr HTML") << "acHorizontalRule" << 0 << true << "a <hr> b" << "";
    // The commands carry "\r\n", but the text in the editor ends up with "\n".
    QTest::newRow("php block") << "acPhp" << 4 << false << "a <?php\n\t\n?>word b" << "";
    QTest::newRow("list around") << "acBulletedList" << 4 << true
                                 << "a <ul>\n\t<li>word</li>\n</ul> b" << "word";
    QTest::newRow("comment one line") << "acComment" << 4 << true << "a <!-- word --> b"
                                      << "word";
}

void TstMarkupWindow::quickTags()
{
    QFETCH(QString, action);
    QFETCH(int, version);
    QFETCH(bool, select);
    QFETCH(QString, result);
    QFETCH(QString, selected);
    setHtmlVersion(version);
    QsciScintilla *editor = editorWith(QStringLiteral("a word b"));
    if (select)
        editor->setSelection(0, 2, 0, 6);
    else
        editor->setCursorPosition(0, 2);
    QAction *a = m_markup->action(action);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(editor->text(), result);
    // After a tag is put around a word, the word alone stays selected, so a further tag would go
    // inside the first.
    QCOMPARE(editor->selectedText(), selected);
    // One undo must take back both the opening and the closing part.
    editor->undo();
    QCOMPARE(editor->text(), QStringLiteral("a word b"));
}

void TstMarkupWindow::commentsAndConvert()
{
    QsciScintilla *editor = editorWith(QStringLiteral("one\ntwo\nthree\n"));
    // The selection stops before the last line break, so that break follows the closing marker.
    // Several lines put the markers on lines of their own, unlike the one-line comment in the
    // quick tag rows.
    editor->setSelection(0, 0, 2, 5);
    m_markup->action(QStringLiteral("acComment"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("<!--\none\ntwo\nthree\n-->\n"));
    editor->undo();
    QCOMPARE(editor->text(), QStringLiteral("one\ntwo\nthree\n"));

    // Two tab-indented lines selected after the first tab: both become indented statements.
    editor->setText(QStringLiteral("\t<p>\n\t</p>\n"));
    editor->setSelection(0, 1, 1, 5);
    // Action numbers are one higher than the index in phpConversions(): 3 is the echo form at
    // index 2, and 7 is the linefeed form at index 6. The first tab lies outside the selection and
    // stays in place.
    m_markup->action(QStringLiteral("acConvertToPhp3"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("\techo \"<p>\";\n\techo \"</p>\";\n"));
    // One line: around the selection, with the linefeed ending.
    editor->setText(QStringLiteral("x"));
    editor->setSelection(0, 0, 0, 1);
    m_markup->action(QStringLiteral("acConvertToPhp7"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("\"x\\n\";"));
}

void TstMarkupWindow::bufferWithoutDocument()
{
    QVERIFY(m_form->workspace()->closeAll());
    m_markup->action(QStringLiteral("acBold"))->trigger(); // nothing to do, nothing breaks
    m_markup->writeInsertBuffer(QStringLiteral("<b>kept</b>"));
    QCOMPARE(m_markup->insertBuffer(), QStringLiteral("<b>kept</b>"));
    QsciScintilla *editor = editorWith(QString());
    // With a document open the text goes straight to the editor. The text kept earlier is not
    // inserted, and the buffer is emptied.
    m_markup->writeInsertBuffer(QStringLiteral("<i>now</i>"));
    QCOMPARE(editor->text(), QStringLiteral("<i>now</i>"));
    QVERIFY(m_markup->insertBuffer().isEmpty());
}

void TstMarkupWindow::tagDialogInserts()
{
    setHtmlVersion(3);
    QsciScintilla *editor = editorWith(QStringLiteral("see here"));
    editor->setSelection(0, 4, 0, 8);
    QString seenDescription;
    // The runner stands in for showing the dialog, and its result tells whether the user accepted.
    // It refers to a local variable, so it must be replaced before this test returns, as happens
    // below.
    m_markup->setDialogRunner([&](TTagDialog &dialog) {
        seenDescription = qobject_cast<QLineEdit *>(dialog.field(QStringLiteral("description")))
                              ->text();
        // The values are given raw; escaping happens when the tag is built, turning "&b" into
        // "&amp;b" and the quotes into "&quot;".
        dialog.setValue(QStringLiteral("address"), QStringLiteral("x.php?a=1&b=\"2\""));
        dialog.setValue(QStringLiteral("title"), QStringLiteral("<t>"));
        return true;
    });
    m_markup->action(QStringLiteral("acTag_Tdlg_hyperlink"))->trigger();
    QCOMPARE(seenDescription, QStringLiteral("here"));
    QCOMPARE(editor->text(),
             QStringLiteral("see <a href=\"x.php?a=1&amp;b=&quot;2&quot;\" title=\"&lt;t&gt;\">"
                            "here</a>"));
    editor->undo();
    QCOMPARE(editor->text(), QStringLiteral("see here"));

    // Cancel writes nothing; an image follows the XHTML ending.
    m_markup->setDialogRunner([](TTagDialog &) { return false; });
    m_markup->action(QStringLiteral("acTag_Tdlg_picture"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("see here"));
    m_markup->setDialogRunner([](TTagDialog &dialog) {
        dialog.setValue(QStringLiteral("src"), QStringLiteral("a.png"));
        return true;
    });
    // Moving the cursor also drops the selection, so the image goes in front of the text and
    // replaces nothing.
    editor->setCursorPosition(0, 0);
    m_markup->action(QStringLiteral("acTag_Tdlg_picture"))->trigger();
    QCOMPARE(editor->text(), QStringLiteral("<img src=\"a.png\" />see here"));
}

// Real widgets need a QApplication, which this macro creates.
QTEST_MAIN(TstMarkupWindow)
#include "tst_markupwindow.moc"
