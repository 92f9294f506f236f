// Typing aids, auto-correct, web search and Ctrl+click on real documents (offscreen editors):
// keys go through the editor's own key path, so the aids run exactly as when a person types.
#include "app/autocorrectlists.h"
#include "app/documentsettings.h"
#include "app/typingaids.h"
#include "app/ui/mainchildform.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace tessellon;

// The macro specialises a template, so it has to stand at global scope with the qualified name. It
// makes the enum usable as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(tessellon::HighlighterKind)

namespace {

using B = QsciScintillaBase;

// Switches a named setting off ("phpdoc", "tags", "brackets", "brace", "paren", "bracket",
// "dquote", "squote", "autocorrect", "maintaincase", "ignorecase").
void switchOff(DocumentSettings &s, const QString &name)
{
    // The array slots are 0 brace, 1 paren, 2 bracket, 3 double quote and 4 single quote, while
    // "brackets" clears the one switch above them all. An unknown name ends in QFAIL, which
    // records a failure but returns only from this helper, so the caller runs on.
    if (name == u"phpdoc")
        s.phpDocAutoInsert = false;
    else if (name == u"tags")
        s.autoCloseTags = false;
    else if (name == u"brackets")
        s.autoCloseBracket = false;
    else if (name == u"brace")
        s.autoCloseBrackets[0] = false;
    else if (name == u"paren")
        s.autoCloseBrackets[1] = false;
    else if (name == u"bracket")
        s.autoCloseBrackets[2] = false;
    else if (name == u"dquote")
        s.autoCloseBrackets[3] = false;
    else if (name == u"squote")
        s.autoCloseBrackets[4] = false;
    else if (name == u"autocorrect")
        s.autoCorrectEnabled = false;
    else if (name == u"maintaincase")
        s.autoCorrectMaintainCase = false;
    else if (name == u"ignorecase")
        s.autoCorrectIgnoreCase = false;
    else
        QFAIL(qPrintable(QStringLiteral("unknown switch ") + name));
}

// Sets text with "|" as the caret (ASCII only, so characters and bytes agree).
void setTextWithCaret(QsciScintilla *editor, QString text)
{
    // In "<?php f|" the bar is at index 7, so the text becomes "<?php f" with the caret at 7, its
    // end. Only the first bar is taken out. Without a bar the check returns early, and the editor
    // is left untouched.
    const qsizetype caret = text.indexOf(u'|');
    QVERIFY(caret >= 0);
    text.remove(caret, 1);
    editor->setText(text);
    // Loading the text must not count as an undo step, or the undo tests could go back past the
    // initial text.
    editor->SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    editor->SendScintilla(B::SCI_GOTOPOS, long(caret));
}

// The inverse of setTextWithCaret: it puts the bar back at the caret, so a single string
// comparison checks both text and caret position. The caret is a byte offset used here as a
// character index, which holds for ASCII text only.
QString textWithCaret(QsciScintilla *editor)
{
    QString text = editor->text();
    const long caret = editor->SendScintilla(B::SCI_GETCURRENTPOS);
    text.insert(qsizetype(caret), u'|');
    return text;
}

// Types like a person: "\n" is the Enter key, everything else a character key.
void type(QsciScintilla *editor, const QString &keys)
{
    // Keys go in one at a time, so each aid has already changed the document when the next key
    // arrives. With "()" the first key inserts the pair and the second meets the closer that is
    // already there.
    for (const QChar c : keys) {
        if (c == u'\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClicks(editor, QString(c));
    }
}

// Goes to the same path that cleanup() deletes. Forms built afterwards find the new list; an open
// form needs actUpdate() to see it.
bool writeAutoCorrect(const QList<AutoCorrectEntry> &entries)
{
    return saveAutoCorrect(autoCorrectFilePath(), entries);
}

} // namespace

// QtTest runs each private slot as a test, apart from cleanup() and the _data slots, which fill
// the table for the test of the same name. Every test builds its own settings and form, so what
// can leak from one to the next is the URL opener and the auto-correct file.
class TestTypingAids : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void typing_data();
    void typing();
    void undoRemovesOnlyTheInsertedCloser_data();
    void undoRemovesOnlyTheInsertedCloser();
    void autoCorrect_data();
    void autoCorrect();
    void autoCorrectOnMouseDownAndListReload();
    void webSearch();
    void ctrlClick();
};

// Runs after every test and after every data row, also when a check has failed and returned early.
void TestTypingAids::cleanup()
{
    // webSearch() installs an opener that refers to one of its local variables, so it must not
    // outlive that test.
    TMainChildForm::setUrlOpener({});
    // The result is ignored because most tests write no list, and then there is nothing to remove.
    QFile::remove(autoCorrectFilePath());
}

// Each row gives the language, the text with its caret, the keys, the settings to switch off, and
// the text and caret expected afterwards. Values must be streamed in the order of the columns.
// Many rows come in pairs, one where an aid acts and one where it must hold back.
void TestTypingAids::typing_data()
{
    QTest::addColumn<HighlighterKind>("highlighter");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<QString>("expected");
    using K = HighlighterKind;
    // An empty list leaves the aids at their default settings.
    const QStringList none;

    // Documentation comments.
    QTest::newRow("phpdoc opener") << K::Php << "<?php\n/**|" << "\n" << none
                                   << "<?php\n/**\n * |";
    QTest::newRow("phpdoc continued") << K::Php << "<?php\n/**\n * a|" << "\n" << none
                                      << "<?php\n/**\n * a\n * |";
    QTest::newRow("phpdoc indented") << K::Php << "<?php\n\t/**\n\t * a|" << "\n" << none
                                     << "<?php\n\t/**\n\t * a\n\t * |";
    QTest::newRow("block comment") << K::Php << "<?php\n/* a|" << "\n" << none
                                   << "<?php\n/* a\n* |";
    QTest::newRow("line comment without star") << K::Php << "<?php\n// a|" << "\n" << none
                                               << "<?php\n// a\n|";
    QTest::newRow("after a closed comment") << K::Php << "<?php\n/** a */|" << "\n" << none
                                            << "<?php\n/** a */\n|";
    QTest::newRow("new line reads /**") << K::Php << "<?php\n/* x |/** y */" << "\n" << none
                                        << "<?php\n/* x \n|/** y */";
    QTest::newRow("phpdoc in intelligent") << K::Intelligent << "<p>\n<?php\n/**|" << "\n"
                                           << none << "<p>\n<?php\n/**\n * |";
    QTest::newRow("phpdoc off") << K::Php << "<?php\n/**|" << "\n" << QStringList{"phpdoc"}
                                << "<?php\n/**\n|";
    // The opener stands in an HTML comment, not in PHP, so Enter adds only the line break.
    QTest::newRow("phpdoc not in html") << K::Html << "<!-- /**|" << "\n" << none
                                        << "<!-- /**\n|";

    // Close tags.
    QTest::newRow("tag") << K::Html << "<div|" << ">" << none << "<div>|</div>";
    QTest::newRow("tag with attributes") << K::Html << "<a href=\"x\" class='y'|" << ">" << none
                                         << "<a href=\"x\" class='y'>|</a>";
    // The tag name is on the line above the caret, so looking at the caret's line alone would not
    // find what to close.
    QTest::newRow("tag over two lines") << K::Html << "<p\n  id=\"x\"|" << ">" << none
                                        << "<p\n  id=\"x\">|</p>";
    // Elements without content get no end tag, and the next row shows that upper case names count
    // as well.
    QTest::newRow("empty element") << K::Html << "<br|" << ">" << none << "<br>|";
    QTest::newRow("empty element upper") << K::Html << "<IMG src=\"a\"|" << ">" << none
                                         << "<IMG src=\"a\">|";
    QTest::newRow("closed with />") << K::Html << "<div /|" << ">" << none << "<div />|";
    QTest::newRow("end tag") << K::Html << "<div></div|" << ">" << none << "<div></div>|";
    QTest::newRow("declaration") << K::Html << "<!DOCTYPE html|" << ">" << none
                                 << "<!DOCTYPE html>|";
    // Inside a quoted value ">" is plain text and does not end the tag.
    QTest::newRow("inside a value") << K::Html << "<a title=\"a|\"" << ">" << none
                                    << "<a title=\"a>|\"";
    // The "<p>" before the caret is already complete, so this ">" ends no tag.
    QTest::newRow("text") << K::Html << "<p>a -|" << ">" << none << "<p>a ->|";
    QTest::newRow("xml") << K::Xml << "<item|" << ">" << none << "<item>|</item>";
    // The list of empty elements belongs to HTML. In XML "br" is a name like any other and gets
    // its end tag.
    QTest::newRow("xml has no empty names") << K::Xml << "<br|" << ">" << none
                                            << "<br>|</br>";
    QTest::newRow("xml processing instruction") << K::Xml << "<?xml version=\"1.0\"?|" << ">"
                                                << none << "<?xml version=\"1.0\"?>|";
    QTest::newRow("intelligent markup") << K::Intelligent << "<?php ?>\n<b|" << ">" << none
                                        << "<?php ?>\n<b>|</b>";
    // Here ">" is a PHP comparison, although the document also holds markup.
    QTest::newRow("intelligent php") << K::Intelligent << "<?php if ($a|" << ">" << none
                                     << "<?php if ($a>|";
    // The "?>" within the value also contains a ">", which must not be taken for the end of the
    // "<a" tag.
    QTest::newRow("php inside the tag") << K::Intelligent << "<a href=\"<?php echo $u ?>\"|"
                                        << ">" << none
                                        << "<a href=\"<?php echo $u ?>\">|</a>";
    QTest::newRow("php highlighter") << K::Php << "<div|" << ">" << none << "<div>|";
    QTest::newRow("tags off") << K::Html << "<div|" << ">" << QStringList{"tags"} << "<div>|";

    // Brackets.
    QTest::newRow("paren") << K::Php << "<?php f|" << "(" << none << "<?php f(|)";
    QTest::newRow("brace") << K::Php << "<?php if ($a) |" << "{" << none
                           << "<?php if ($a) {|}";
    QTest::newRow("bracket") << K::Php << "<?php $a|" << "[" << none << "<?php $a[|]";
    QTest::newRow("paren off") << K::Php << "<?php f|" << "(" << QStringList{"paren"}
                               << "<?php f(|";
    QTest::newRow("brace off") << K::Php << "<?php |" << "{" << QStringList{"brace"}
                               << "<?php {|";
    QTest::newRow("bracket off") << K::Php << "<?php $a|" << "[" << QStringList{"bracket"}
                                 << "<?php $a[|";
    // The main switch covers quotes as well as brackets: both keys are typed and neither gets a
    // closer.
    QTest::newRow("all off") << K::Php << "<?php f|" << "(\"" << QStringList{"brackets"}
                             << "<?php f(\"|";
    QTest::newRow("closer steps over") << K::Php << "<?php f|" << "()" << none
                                       << "<?php f()|";
    // "(" and "[" each insert a closer, giving "f(a[1|])". The typed "]" and ")" then move over
    // those two, so none is doubled.
    QTest::newRow("closers step over nested") << K::Php << "<?php f|" << "(a[1])" << none
                                              << "<?php f(a[1])|";
    // Two openers stand before the caret and a single closer after it. The typed ")" is still
    // needed, so it goes in rather than stepping over.
    QTest::newRow("closer with a partner is typed") << K::Php << "<?php f((|)" << ")" << none
                                                    << "<?php f(()|)";
    QTest::newRow("closer before other text") << K::Php << "<?php f(a|" << ")" << none
                                              << "<?php f(a)|";
    // "{" first gives "{|}". Enter between the two then moves the closer to a line of its own and
    // leaves the caret on an indented line in the middle.
    QTest::newRow("brace then enter") << K::Php << "<?php if ($a) |" << "{\n" << none
                                      << "<?php if ($a) {\n\t|\n}";
    QTest::newRow("brace steps over") << K::Php << "<?php function f() |" << "{}" << none
                                      << "<?php function f() {}|";
    // The language at the caret decides, not the document type: markup gets no closer, while the
    // script block in the next row does.
    QTest::newRow("no bracket aids in markup") << K::Html << "<p>f|" << "(" << none
                                               << "<p>f(|";
    QTest::newRow("script inside html") << K::Html << "<script>\nf|" << "(" << none
                                        << "<script>\nf(|)";
    // A document without a highlighter has no markup or comments to exclude, so brackets are
    // paired throughout.
    QTest::newRow("no highlighter") << K::None << "f|" << "(" << none << "f(|)";

    // Quotes.
    QTest::newRow("double quote") << K::Php << "<?php $a = |" << "\"" << none
                                  << "<?php $a = \"|\"";
    QTest::newRow("single quote") << K::Php << "<?php $a = |" << "'" << none
                                  << "<?php $a = '|'";
    QTest::newRow("quote inside a string") << K::Php << "<?php $a = \"ab|\";" << "'" << none
                                           << "<?php $a = \"ab'|\";";
    // The string is still open, so the quote ends it and must not bring a second one.
    QTest::newRow("quote at an open string's end") << K::Php << "<?php $a = \"ab|" << "\""
                                                   << none << "<?php $a = \"ab\"|";
    QTest::newRow("quote after a string") << K::Php << "<?php $a = 'x' . |" << "'" << none
                                          << "<?php $a = 'x' . '|'";
    // The string before the caret is already closed, so this quote opens a new one and gets its
    // own closer.
    QTest::newRow("quote right after a string") << K::Php << "<?php $a = 'x'|" << "'" << none
                                                << "<?php $a = 'x''|'";
    QTest::newRow("quote in a line comment") << K::Php << "<?php // it|" << "'" << none
                                             << "<?php // it'|";
    QTest::newRow("quote in a block comment") << K::Php << "<?php /* it| */" << "'" << none
                                              << "<?php /* it'| */";
    QTest::newRow("quote after a block comment") << K::Php << "<?php /* c */ |" << "'" << none
                                                 << "<?php /* c */ '|'";
    // A line comment ends with its line, so the quote below it is paired again, unlike the one
    // typed within a comment.
    QTest::newRow("quote on the line after a comment") << K::Php << "<?php // c\n|" << "'"
                                                       << none << "<?php // c\n'|'";
    QTest::newRow("double quote off") << K::Php << "<?php |" << "\"" << QStringList{"dquote"}
                                      << "<?php \"|";
    QTest::newRow("single quote off") << K::Php << "<?php |" << "'" << QStringList{"squote"}
                                      << "<?php '|";
    // Quotes around attribute values are left to the typist; pairing applies to code, not to tags.
    QTest::newRow("quote in a tag") << K::Html << "<a href=|" << "\"" << none
                                    << "<a href=\"|";
    QTest::newRow("quote in javascript string") << K::JavaScript << "s = \"it|\"" << "'"
                                                << none << "s = \"it'|\"";
    // A typed closer takes the place of the one the aids inserted, whatever the language.
    QTest::newRow("typed quote steps over php") << K::Php << "<?php $s = |" << "'a';" << none
                                                << "<?php $s = 'a';|";
    QTest::newRow("typed quote steps over js") << K::JavaScript << "s = |" << "\"a\";" << none
                                               << "s = \"a\";|";
    QTest::newRow("typed quote steps over sql") << K::Sql << "select |" << "'a';" << none
                                                << "select 'a';|";
    QTest::newRow("typed quote steps over python") << K::Python << "s = |" << "'a'" << none
                                                   << "s = 'a'|";
    // The two openers leave "))" after the caret. Each typed ")" passes one of them, the inner
    // first, and ";" then lands after both.
    QTest::newRow("typed paren steps over inner") << K::Php << "<?php |" << "f(g(1));" << none
                                                  << "<?php f(g(1));|";
    // "}" on a line of its own.
    QTest::newRow("brace block") << K::Php << "<?php\nif ($a) |" << "{\necho 1;\n}" << none
                                 << "<?php\nif ($a) {\n\techo 1;\n}|";
    // Each Enter after "{" puts the inserted "}" on a line below. When "}" is later typed on the
    // blank line above it, that line goes and the caret ends after the existing brace, so two
    // openers still leave just two closers.
    QTest::newRow("nested brace blocks") << K::Php << "<?php\nfunction f() |"
                                         << "{\nif ($a) {\nx();\n}\n}" << none
                                         << "<?php\nfunction f() {\n\tif ($a) {\n\t\tx();"
                                            "\n\t}\n}|";
    // No closer waits below, so the brace is inserted, and the tab before it is dropped to bring
    // it level with its "if".
    QTest::newRow("brace de-indents") << K::Php << "<?php\nif ($a) {\n\techo 1;\n\t|" << "}"
                                      << none << "<?php\nif ($a) {\n\techo 1;\n}|";
    // With text before it on the line, the brace keeps its place and the indent stays.
    QTest::newRow("brace after text is typed") << K::Php << "<?php\nif ($a) {\n\tf() |" << "}"
                                               << none << "<?php\nif ($a) {\n\tf() }|";
    // Without a highlighter no styling marks the string, yet the quote must still be seen as its
    // end and stay single.
    QTest::newRow("quote in an unstyled string") << K::None << "x = \"a|" << "\"" << none
                                                 << "x = \"a\"|";
}

void TestTypingAids::typing()
{
    QFETCH(HighlighterKind, highlighter);
    QFETCH(QString, initial);
    QFETCH(QString, keys);
    QFETCH(QStringList, off);
    QFETCH(QString, expected);

    DocumentSettings settings;
    // Keeps word corrections out of these rows, so that a changed text can come only from the aid
    // under test.
    settings.autoCorrectEnabled = false;
    // The switches are set before the form is built, so it starts with them in place.
    for (const QString &name : off)
        switchOff(settings, name);
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    doc.setHighlighter(highlighter);
    QsciScintilla *editor = doc.EditMemo();
    setTextWithCaret(editor, initial);
    type(editor, keys);
    QCOMPARE(textWithCaret(editor), expected);
}

// The last column is the text after one undo: the typed key remains and only the inserted closer
// has gone.
void TestTypingAids::undoRemovesOnlyTheInsertedCloser_data()
{
    QTest::addColumn<HighlighterKind>("highlighter");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("afterFirstUndo");
    using K = HighlighterKind;
    QTest::newRow("paren") << K::Php << "<?php f|" << "(" << "<?php f(";
    QTest::newRow("quote") << K::Php << "<?php |" << "\"" << "<?php \"";
    QTest::newRow("tag") << K::Html << "<div|" << ">" << "<div>";
}

void TestTypingAids::undoRemovesOnlyTheInsertedCloser()
{
    QFETCH(HighlighterKind, highlighter);
    QFETCH(QString, initial);
    QFETCH(QString, keys);
    QFETCH(QString, afterFirstUndo);
    DocumentSettings settings;
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    doc.setHighlighter(highlighter);
    QsciScintilla *editor = doc.EditMemo();
    setTextWithCaret(editor, initial);
    type(editor, keys);
    // For "<?php f" and "(" the text goes from "f()" to "f(" and then to "f". This holds only if
    // the key and the closer are separate undo steps, as one joint step would remove both at once.
    editor->undo();
    QCOMPARE(editor->text(), afterFirstUndo);
    editor->undo();
    QCOMPARE(editor->text(), QString(initial).remove(u'|'));
}

// There is no initial text here: every row types into an empty document. A word is corrected once
// a character that ends it is typed, so "teh" alone stays as it is.
void TestTypingAids::autoCorrect_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    QTest::newRow("space") << "teh " << none << "the ";
    QTest::newRow("punctuation") << "teh." << none << "the.";
    QTest::newRow("enter") << "teh\n" << none << "the\n";
    QTest::newRow("tab") << "teh\t" << none << "the\t";
    QTest::newRow("mid-sentence") << "so teh cat " << none << "so the cat ";
    // An entry has to match the whole word; "teh" at the end of "steh" does not count.
    QTest::newRow("part of a word") << "steh " << none << "steh ";
    QTest::newRow("not yet ended") << "teh" << none << "teh";
    QTest::newRow("capitalised") << "Teh " << none << "The ";
    QTest::newRow("all capitals") << "TEH " << none << "THE ";
    // The capitals still match because case is ignored, but the replacement is taken from the list
    // as written.
    QTest::newRow("case not maintained") << "TEH " << QStringList{"maintaincase"} << "the ";
    // With case respected, "Teh" is not the entry "teh", so nothing is replaced.
    QTest::newRow("case not ignored") << "Teh " << QStringList{"ignorecase"} << "Teh ";
    QTest::newRow("exact case still matches") << "teh " << QStringList{"ignorecase"}
                                              << "the ";
    // "(c)" and its tail "c)" both match; the longer entry wins.
    QTest::newRow("entry with punctuation") << "(c) " << none << "\u00a9 ";
    QTest::newRow("shorter entry") << "c) " << none << "X ";
    QTest::newRow("disabled") << "teh " << QStringList{"autocorrect"} << "teh ";
}

void TestTypingAids::autoCorrect()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, off);
    QFETCH(QString, expected);
    QVERIFY(writeAutoCorrect({{"teh", "the"}, {"(c)", "\u00a9"}, {"c)", "X"}}));
    DocumentSettings settings;
    // Bracket closers are off so that the "(" in "(c)" adds nothing and only auto-correct alters
    // the text.
    settings.autoCloseBracket = false;
    for (const QString &name : off)
        switchOff(settings, name);
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    QsciScintilla *editor = doc.EditMemo();
    type(editor, keys);
    QCOMPARE(editor->text(), expected);
    // Picks the rows where a single word was corrected and a space ended it. For "teh " the first
    // undo leaves "the" and the second "teh", which is the keys without their last character. "so
    // teh cat " is left out, since more was typed after its correction.
    if (expected != keys && expected.endsWith(u' ') && !keys.chopped(1).contains(u' ')) {
        // The correction is one undo step of its own: the space, then the whole correction.
        editor->undo();
        editor->undo();
        QCOMPARE(editor->text(), keys.chopped(1));
    }
}

void TestTypingAids::autoCorrectOnMouseDownAndListReload()
{
    QVERIFY(writeAutoCorrect({{"teh", "the"}}));
    DocumentSettings settings;
    settings.autoCorrectOnMouseDown = true;
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    // The size has to be large enough for the clicks at (300, 150), which fall well away from the
    // short text.
    doc.resize(400, 200);
    QsciScintilla *editor = doc.EditMemo();
    type(editor, QStringLiteral("a teh"));
    // No ending character was typed, so the mouse press alone must trigger the correction, and no
    // space is added.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(300, 150));
    QCOMPARE(editor->text(), QStringLiteral("a the"));

    // Off: a click leaves the word alone.
    settings.autoCorrectOnMouseDown = false;
    // The form is already open, so it is told to take up the changed setting.
    doc.actUpdate();
    editor->setText(QString());
    type(editor, QStringLiteral("teh"));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(300, 150));
    QCOMPARE(editor->text(), QStringLiteral("teh"));

    // An edited list (Options writes the file) takes effect with the next update.
    QVERIFY(writeAutoCorrect({{"wrold", "world"}}));
    doc.actUpdate();
    editor->setText(QString());
    type(editor, QStringLiteral("teh wrold "));
    // "teh" now stays as typed, which shows that the reloaded list replaces the old one and is not
    // merged into it.
    QCOMPARE(editor->text(), QStringLiteral("teh world "));
}

void TestTypingAids::webSearch()
{
    DocumentSettings settings;
    settings.searchGoogle = QStringLiteral("https://search.example/?q=");
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    doc.setHighlighter(HighlighterKind::Php);
    // The opener collects addresses here, so no browser is started. It holds a reference to this
    // list, which is why cleanup() has to take it away again.
    QList<QUrl> opened;
    TMainChildForm::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QsciScintilla *editor = doc.EditMemo();
    editor->setText(QStringLiteral("<?php echo strlen($x); // a b&c=d#e"));

    // Builds a fresh menu for each call, checks its entries and triggers the one named. The checks
    // inside return only from the lambda, so a failure there also shows up in the count of opened
    // addresses that follows each call.
    auto trigger = [&](const QString &entry) {
        std::unique_ptr<QMenu> menu(doc.createContextMenu());
        auto *search = menu->findChild<QMenu *>(QStringLiteral("mnuWebSearch"));
        QVERIFY(search);
        QStringList names;
        for (QAction *a : search->actions()) {
            if (!a->isSeparator())
                names << a->text();
        }
        // The extra parentheses keep the commas of the list from being read as further macro
        // arguments. Order counts as well as content.
        QCOMPARE(names, (QStringList{"Google", "Live Search (Microsoft)", "Yahoo!", "Altavista",
                                     "Wikipedia", "Koders", "PHP (php.net)"}));
        // QScintilla's own entries stay in the menu.
        QVERIFY(menu->actions().size() > search->actions().size() / 2);
        for (QAction *a : search->actions()) {
            if (a->text() == entry)
                a->trigger();
        }
    };

    // "strlen" starts at position 11, so 14 is in its middle. With nothing selected, the whole
    // word around the caret is searched.
    editor->SendScintilla(B::SCI_GOTOPOS, 14L); // inside "strlen"
    trigger(QStringLiteral("Google"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.last().toString(QUrl::FullyEncoded),
             QStringLiteral("https://search.example/?q=strlen"));

    trigger(QStringLiteral("PHP (php.net)"));
    QCOMPARE(opened.size(), 2);
    // Only the Google address was set by this test, so for this entry just the host and the
    // searched word are checked.
    QCOMPARE(opened.last().host(), QStringLiteral("www.php.net"));
    QVERIFY(opened.last().toString(QUrl::FullyEncoded).endsWith(u"=strlen"));

    // A selection is searched as it stands, and cannot change the address around it.
    const QString text = editor->text();
    const int from = int(text.indexOf(u"a b"));
    editor->SendScintilla(B::SCI_SETSEL, long(from), long(text.size()));
    trigger(QStringLiteral("Google"));
    QCOMPARE(opened.size(), 3);
    // Unescaped, "&" would start another parameter and "#" a fragment, cutting the search short.
    // Hence %20, %26, %3D and %23 for the space, "&", "=" and "#".
    QCOMPARE(opened.last().toString(QUrl::FullyEncoded),
             QStringLiteral("https://search.example/?q=a%20b%26c%3Dd%23e"));
    QCOMPARE(QUrlQuery(opened.last()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("a b&c=d#e"));
}

void TestTypingAids::ctrlClick()
{
    DocumentSettings settings;
    TMainChildForm doc(QStringLiteral("Untitled"), &settings);
    doc.setHighlighter(HighlighterKind::Intelligent);
    doc.resize(600, 300);
    doc.show();
    // The clicks below are aimed at pixel positions of the text, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&doc));
    QsciScintilla *editor = doc.EditMemo();
    editor->setText(QStringLiteral("<a class=\"menu item\" id=top>x</a>\n"
                                   "<?php include 'lib/a.php'; my_func(); ?>\n"));
    QSignalSpy spy(&doc, &TMainChildForm::declarationRequested);

    // Turns a place in the text into viewport pixels: the first match of the needle plus an offset
    // into it. The 2 extra pixels move the point from the character's corner to its inside. Index
    // and position agree because the text is ASCII.
    auto pointOf = [&](const QString &needle, int into) {
        const long pos = editor->text().indexOf(needle) + into;
        return QPoint(int(editor->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
                      int(editor->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
    };
    auto ctrlClickAt = [&](const QString &needle, int into) {
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          pointOf(needle, into));
    };

    ctrlClickAt(QStringLiteral("my_func"), 3);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("my_func"));
    // The second argument is where the name starts, not where the click fell, which was 3
    // characters further on.
    QCOMPARE(spy.last().at(1).toInt(), int(editor->text().indexOf(u"my_func")));

    // Offset 6 is in the second word, yet the whole value is reported, with its space and its
    // quotes.
    ctrlClickAt(QStringLiteral("menu item"), 6);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("\"menu item\""));

    // An attribute value without quotes is reported bare.
    ctrlClickAt(QStringLiteral("top"), 1);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("top"));

    // The path is reported whole, past its slash and dot, in the single quotes used in the source.
    ctrlClickAt(QStringLiteral("lib/a.php"), 4);
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("'lib/a.php'"));

    // A plain click, or Ctrl+click with the setting off, asks for nothing.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      pointOf(QStringLiteral("my_func"), 2));
    // Set while the form is open and without actUpdate(), so the setting must be looked up at the
    // time of the click.
    settings.ctrlClick = false;
    ctrlClickAt(QStringLiteral("my_func"), 2);
    // One count covers both clicks: either of them sending the signal would make it 5.
    QCOMPARE(spy.size(), 4);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTypingAids)
#include "tst_typingaids.moc"
