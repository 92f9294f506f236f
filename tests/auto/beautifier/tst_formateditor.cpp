/*
 * Runs FormatEditor on real QsciScintilla widgets and checks the text, caret, undo history,
 * modified flag and scroll position it leaves behind. Most tests build an editor with editorWith,
 * format it in place by passing it as both source and target, and read the result back. Others
 * pass a second editor as a preview, which must leave the source alone. The last test drives the
 * progress window, first by hand and then from the formatter's OnProgress callback.
 */
#include "beautifier/ui/beautifierprogress.h"
#include "beautifier/ui/formateditor.h"

#include <QProgressBar>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

#include <memory>

using namespace tessellon;

namespace {

// An editor holding `text` (lines joined by "\n") with `mode` line breaks. A "|" in the text
// marks the caret; it is removed and the caret put there by byte position, independently of
// the code under test.
std::unique_ptr<QsciScintilla> editorWith(QString text,
                                          QsciScintilla::EolMode mode = QsciScintilla::EolUnix)
{
    // With UTF-8 on, Scintilla positions count UTF-8 bytes and not characters, which the caret
    // arithmetic below and in textFromCaret relies on.
    auto editor = std::make_unique<QsciScintilla>();
    editor->setUtf8(true);
    editor->setEolMode(mode);
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    if (caret >= 0)
        text.remove(caret, 1);
    // In Unix mode the replacement changes nothing, so a "\r\n" written in the text survives and
    // gives a document with mixed breaks. In Windows mode the text must hold bare "\n" only, or
    // "\r\n" would become "\r\r\n".
    const QString br = mode == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                                                         : QStringLiteral("\n");
    editor->setText(QString(text).replace(QLatin1Char('\n'), br));
    editor->setModified(false); // as a freshly loaded document
    // Measures the text before the caret after the same line break replacement, in bytes: "ä\n"
    // before the caret gives 3 in Unix mode and 4 in Windows mode. Without a "|" the caret is -1,
    // raised to 0, so it goes to the start.
    const qsizetype bytes =
        QString(text.left(std::max<qsizetype>(caret, 0))).replace("\n", br).toUtf8().size();
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)bytes);
    return editor;
}

// The editor's text from the caret on.
QString textFromCaret(QsciScintilla *editor)
{
    // The position is a byte offset, so the text is cut as UTF-8 and decoded afterwards. Cutting
    // the QString would go wrong after the first multi-byte character.
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return QString::fromUtf8(editor->text().toUtf8().mid(pos));
}

} // namespace

class TestFormatEditor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row.
    void caretStaysOnItsToken_data();
    void caretStaysOnItsToken();
    void oneUndoStep();
    void previewLeavesSourceAlone();
    void failureTouchesNothing_data();
    void failureTouchesNothing();
    void formattedTextIsNotReplaced();
    void lineBreaksFollowTheEditor_data();
    void lineBreaksFollowTheEditor();
    void contentLineBreaksKeepTheirKind_data();
    void contentLineBreaksKeepTheirKind();
    void caretKeepsItsScreenRow();
    void progressWindow();
};

// The second column is how the text from the caret must begin after formatting. Inside a surviving
// token the caret keeps its offset, so "$al|pha" leaves "pha = 1;". In whitespace or a removed
// comment it moves on to the next code token.
void TestFormatEditor::caretStaysOnItsToken_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expectedFromCaret");

    QTest::newRow("start of a call in an else body")
        << "<?php if($a){b();}else{|c();} ?>" << "c();\n}";
    QTest::newRow("inside a variable name") << "<?php $al|pha=1; ?>" << "pha = 1;";
    QTest::newRow("whitespace before a token") << "<?php $a=1; | $b=2; ?>" << "$b = 2;";
    QTest::newRow("inside a comment: next code token")
        << "<?php /* no|te */ $a=1; ?>" << "$a = 1;";
    QTest::newRow("inside a removed line comment, next line")
        << "<?php $a=1; // gone|\n$b=2; ?>" << "$b = 2;";
    QTest::newRow("after multi-byte characters on the line")
        << "<?php $s='äöü€';|$x=1; ?>" << "$x = 1;";
    // The emoji is two UTF-16 units but four UTF-8 bytes, so mixing up the two counts would put
    // the caret beside the "1".
    QTest::newRow("after a character outside the basic plane")
        << "<?php $s='😀';$x=|1; ?>" << "1;";
    QTest::newRow("lower-cased keyword") << "<?php IF($a) |ECHO 1; ?>" << "echo 1;";
    QTest::newRow("markup before the block") << "<p>h|i</p><?php $a=1;?>" << "i</p>";
    QTest::newRow("second line of a multi-line string")
        << "<?php $s='one\n  tw|o';$t=1; ?>" << "o';\n$t = 1;";
    QTest::newRow("after the last token") << "<?php $a=1; ?>\n|" << "";
    QTest::newRow("trailing blanks at the line end") << "<?php $a=1;   |\n$b=2; ?>" << "$b = 2;";
}

void TestFormatEditor::caretStaysOnItsToken()
{
    QFETCH(QString, input);
    QFETCH(QString, expectedFromCaret);
    TCodeFormatOptions options;
    // The comment rows need this: their caret stands in text that the result no longer contains.
    options.RemoveComments = true;
    TSynWebCodeFormat formatter;
    formatter.setOptions(options);
    auto editor = editorWith(input);
    QString error;
    QVERIFY2(FormatEditor(formatter, editor.get(), editor.get(), true, &error), qPrintable(error));
    const QString rest = textFromCaret(editor.get());
    QVERIFY2(rest.startsWith(expectedFromCaret),
             qPrintable(QStringLiteral("text from caret: \"%1\"").arg(rest)));
    // Every string starts with an empty one, so the check above proves nothing for the row that
    // expects the caret at the very end.
    if (expectedFromCaret.isEmpty())
        QVERIFY(rest.isEmpty());
}

void TestFormatEditor::oneUndoStep()
{
    const QString original = QStringLiteral("<?php\nif($a){b();}\nfunction f(){return 1;}\n?>");
    auto editor = editorWith(original);
    // The setup must leave no undo step behind, or the counting below would be wrong.
    QVERIFY(!editor->isUndoAvailable());
    TSynWebCodeFormat formatter;
    QVERIFY(FormatEditor(formatter, editor.get(), editor.get(), true));
    const QString formatted = editor->text();
    QVERIFY(formatted != original);
    QVERIFY(editor->isModified());

    editor->undo();
    QCOMPARE(editor->text(), original);
    // One undo brought the original back and none is left, so the whole format was a single step.
    QVERIFY(!editor->isUndoAvailable());
    editor->redo();
    QCOMPARE(editor->text(), formatted);
}

void TestFormatEditor::previewLeavesSourceAlone()
{
    const QString original = QStringLiteral("<?php $a=1; ?>");
    auto source = editorWith(original);
    auto preview = editorWith(QStringLiteral("old"));
    // The preview has to be filled although it is read-only, and must be read-only again
    // afterwards.
    preview->setReadOnly(true);
    TSynWebCodeFormat formatter;
    QVERIFY(FormatEditor(formatter, source.get(), preview.get(), false));
    QCOMPARE(source->text(), original);
    QVERIFY(!source->isModified());
    QCOMPARE(preview->text(), QStringLiteral("<?php\n\n$a = 1;\n\n?>"));
    QVERIFY(!preview->isUndoAvailable());
    QVERIFY(preview->isReadOnly());
}

void TestFormatEditor::failureTouchesNothing_data()
{
    QTest::addColumn<QString>("original");
    // A PHP block that markup precedes and that never closes is refused.
    QTest::newRow("unclosed block") << "<p>a</p>\r\n<?php if ($a) {\r\n$c=2;";
}

void TestFormatEditor::failureTouchesNothing()
{
    QFETCH(QString, original);
    auto editor = editorWith(original);
    // Mixed line breaks: a failed format must not normalise them either.
    QCOMPARE(editor->text(), original);
    TSynWebCodeFormat formatter;
    QString error;
    QVERIFY(!FormatEditor(formatter, editor.get(), editor.get(), true, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(editor->text(), original);
    QVERIFY(!editor->isModified());
    QVERIFY(!editor->isUndoAvailable());

    // On failure the preview does not keep its old content: it shows the source text unformatted.
    auto preview = editorWith(QStringLiteral("old"));
    QVERIFY(!FormatEditor(formatter, editor.get(), preview.get(), false));
    QCOMPARE(preview->text(), original);
}

// The input is already in the default layout. Replacing it with equal text would still mark the
// document modified and add an undo step, so the editor must not be written to at all.
void TestFormatEditor::formattedTextIsNotReplaced()
{
    auto editor = editorWith(QStringLiteral("<?php\n\n$a = 1;\n\n?>"));
    TSynWebCodeFormat formatter;
    QVERIFY(FormatEditor(formatter, editor.get(), editor.get(), true));
    QVERIFY(!editor->isModified());
    QVERIFY(!editor->isUndoAvailable());
}

void TestFormatEditor::lineBreaksFollowTheEditor_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("LF") << int(QsciScintilla::EolUnix) << "<?php\n\n$a = 1;\n\n?>";
    QTest::newRow("CR LF") << int(QsciScintilla::EolWindows)
                           << "<?php\r\n\r\n$a = 1;\r\n\r\n?>";
}

void TestFormatEditor::lineBreaksFollowTheEditor()
{
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // The input has no line break, so each one in the result was added by formatting and must be
    // of the editor's kind.
    auto editor = editorWith(QStringLiteral("<?php $a=1; ?>"), QsciScintilla::EolMode(mode));
    TSynWebCodeFormat formatter;
    QVERIFY(FormatEditor(formatter, editor.get(), editor.get(), true));
    QCOMPARE(editor->text(), expected);
}

// Each row has "\r\n" inside a string, markup or heredoc and "\n" in the code, in an editor set to
// "\n". The second column is the piece that must come through byte for byte.
void TestFormatEditor::contentLineBreaksKeepTheirKind_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("content");
    QTest::newRow("string") << "<?php $s='a\r\nb';\n$c=2; ?>" << "'a\r\nb'";
    QTest::newRow("markup") << "<p>\r\n</p><?php $c=2; ?>" << "<p>\r\n</p>";
    QTest::newRow("heredoc") << "<?php $s=<<<EOT\r\nx\r\nEOT;\n$c=2; ?>"
                             << "<<<EOT\r\nx\r\nEOT;";
}

void TestFormatEditor::contentLineBreaksKeepTheirKind()
{
    // A document whose strings or markup hold breaks of another kind than the editor's is
    // formatted; those breaks are what the script prints and stay as they are.
    QFETCH(QString, original);
    QFETCH(QString, content);
    auto editor = editorWith(original);
    QCOMPARE(editor->text(), original);
    TSynWebCodeFormat formatter;
    QString error;
    QVERIFY2(FormatEditor(formatter, editor.get(), editor.get(), true, &error),
             qPrintable(error));
    const QString out = editor->text();
    QVERIFY2(out.contains(content), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("$c = 2;")), qPrintable(out));
    // Equal counts mean that no "\r" was lost from the content and none was added to the code
    // around it: one for the string, two for the heredoc.
    QCOMPARE(out.count(QLatin1Char('\r')), content.count(QLatin1Char('\r')));
}

void TestFormatEditor::caretKeepsItsScreenRow()
{
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 200; ++i)
        text += i == 120 ? QStringLiteral("$x=|%1;\n").arg(i) : QStringLiteral("$v=%1;\n").arg(i);
    text += QStringLiteral("?>");
    auto editor = editorWith(text);
    editor->resize(400, 300);
    editor->show();
    // The scroll position depends on the height of the shown widget, so the window must be up
    // before it is set.
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->setFirstVisibleLine(116);
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 121);
    const int rowBefore = line - editor->firstVisibleLine();
    QCOMPARE(rowBefore, 5);

    TSynWebCodeFormat formatter; // adds a blank line after the open tag: everything moves down
    QVERIFY(FormatEditor(formatter, editor.get(), editor.get(), true));
    QVERIFY(textFromCaret(editor.get()).startsWith(QStringLiteral("120;")));
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 122);
    // The caret line went from 121 to 122, so the first visible line has to go from 116 to 117 to
    // keep the caret on row 5.
    QCOMPARE(line - editor->firstVisibleLine(), rowBefore);
}

void TestFormatEditor::progressWindow()
{
    QWidget parent;
    TBeautifierProgress progress(&parent);
    QVERIFY(!progress.window());
    progress.report(cfctShow, 10, 100);
    QVERIFY(progress.window());
    QCOMPARE(progress.window()->windowTitle(), QStringLiteral("Code Beautifier"));
    QCOMPARE(progress.bar()->maximum(), 100);
    QCOMPARE(progress.bar()->value(), 10);
    progress.report(cfctProgress, 60, 100);
    QCOMPARE(progress.bar()->value(), 60);
    progress.report(cfctHide, 100, 100);
    QVERIFY(!progress.window());

    // Driven by the engine: every report goes through, and the window ends closed.
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("$v=%1;\n").arg(i);
    TSynWebCodeFormat formatter;
    formatter.ProgressUpdateTime = 0;
    int shows = 0;
    int hides = 0;
    // Captures the counters and the progress window by reference, so they must outlive the
    // FormatText call below.
    formatter.OnProgress = [&](TCodeFormatCallbackType type, qint64 done, qint64 max) {
        shows += type == cfctShow;
        hides += type == cfctHide;
        progress.report(type, done, max);
        // A failure here leaves only the lambda. It is recorded as a test failure, but the
        // formatting runs on.
        if (type != cfctHide)
            QVERIFY(progress.window());
    };
    QString out;
    QVERIFY(formatter.FormatText(text, &out));
    QCOMPARE(shows, 1);
    QCOMPARE(hides, 1);
    QVERIFY(!progress.window());
}

// These tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestFormatEditor)
#include "tst_formateditor.moc"
