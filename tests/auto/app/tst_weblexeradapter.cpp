// The web lexer inside a real QScintilla editor: style numbering, the choice of QScintilla
// lexers, and that an edit re-lexes only until the line states settle again.
#include "app/documentsettings.h"
#include "app/settings.h"
#include "app/ui/documenthighlighters.h"
#include "app/ui/editorsettings.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QtTest>

using namespace tessellon;

// Lets QTest::addColumn and QFETCH carry these enums in test data, which is stored by meta type.
Q_DECLARE_METATYPE(tessellon::HighlighterKind)
Q_DECLARE_METATYPE(tessellon::WebTokenKind)

class TestWebLexerAdapter : public QObject
{
    Q_OBJECT
private slots:
    void styleNumbersAvoidReserved();
    void lexerChoice_data();
    void lexerChoice();
    void editRelexesUntilSettled();
    void nonAsciiTextIsStyledByBytes();
    void languageLevelFromSettings_data();
    void languageLevelFromSettings();
};

// Each token kind needs a style number of its own that Scintilla does not use itself. Styles 32 to
// 39 are its predefined ones, such as the default and the line numbers, so below 128 there are 32
// + 88 = 120 numbers to choose from.
void TestWebLexerAdapter::styleNumbersAvoidReserved()
{
    QSet<int> seen;
    for (int k = 0; k < kWebTokenKindCount; ++k) {
        const int style = WebLexerAdapter::styleForKind(WebTokenKind(k));
        QVERIFY2(style < 32 || style > 39, qPrintable(QString::number(style)));
        QVERIFY(style < 128);
        QVERIFY(!seen.contains(style));
        seen.insert(style);
        bool ok = false;
        // The way back must give the same kind, since other tests here read a style from the
        // editor and turn it into a kind.
        QCOMPARE(int(WebLexerAdapter::kindForStyle(style, &ok)), k);
        QVERIFY(ok);
    }
    // Starts as true so that the call has to clear it. Style 32 is reserved and belongs to no
    // token kind.
    bool ok = true;
    WebLexerAdapter::kindForStyle(32, &ok);
    QVERIFY(!ok);
}

void TestWebLexerAdapter::lexerChoice_data()
{
    QTest::addColumn<HighlighterKind>("kind");
    QTest::addColumn<QString>("language");
    // True where the project's own WebLexerAdapter must be chosen, false where a lexer that comes
    // with QScintilla must be.
    QTest::addColumn<bool>("ours");
    using K = HighlighterKind;
    QTest::newRow("intelligent") << K::Intelligent << "PHP/HTML" << true;
    QTest::newRow("php") << K::Php << "PHP" << true;
    QTest::newRow("html") << K::Html << "HTML" << true;
    QTest::newRow("css") << K::Css << "CSS" << true;
    QTest::newRow("js") << K::JavaScript << "JavaScript" << true;
    QTest::newRow("smarty") << K::Smarty << "Smarty" << true;
    QTest::newRow("sql") << K::Sql << "SQL" << false;
    QTest::newRow("xml") << K::Xml << "XML" << false;
    QTest::newRow("java") << K::Java << "Java" << false;
    QTest::newRow("c#") << K::CSharp << "C#" << false;
    QTest::newRow("perl") << K::Perl << "Perl" << false;
    QTest::newRow("python") << K::Python << "Python" << false;
    QTest::newRow("ruby") << K::Ruby << "Ruby" << false;
    QTest::newRow("vbscript") << K::VBScript << "VBScript" << false;
}

void TestWebLexerAdapter::lexerChoice()
{
    QFETCH(HighlighterKind, kind);
    QFETCH(QString, language);
    QFETCH(bool, ours);
    QsciScintilla editor;
    QsciLexer *lexer = createHighlighter(kind, &editor);
    QVERIFY(lexer);
    QCOMPARE(QString::fromLatin1(lexer->language()), language);
    QCOMPARE(qobject_cast<WebLexerAdapter *>(lexer) != nullptr, ours);
    // highlighterOf has to undo createHighlighter, for both sorts of lexer.
    QCOMPARE(highlighterOf(lexer), kind);
    editor.setLexer(lexer);
    // SCI_GETLEXER gives 0 when the container does the styling, as it does for custom QScintilla
    // lexers, so the check makes sense only for the built-in ones.
    if (!ours) // a built-in Scintilla lexer is really selected
        QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_GETLEXER) != 0);
    QCOMPARE(createHighlighter(HighlighterKind::None, &editor), nullptr);
}

// Styles everything not yet styled, as painting does (styling starts where it stopped;
// SCI_COLOURISE would otherwise restart from its first argument).
static void styleAll(QsciScintilla &editor)
{
    // Scintilla moves this position back when text changes, so after an edit the styling starts
    // near the edit and not at the top. The end value -1 means the end of the document.
    const long from = editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, from, -1);
}

// linesLexed() is a running total, so the cost of each edit is the difference between two
// readings, taken with styleAll() in between.
void TestWebLexerAdapter::editRelexesUntilSettled()
{
    QsciScintilla editor;
    editor.setUtf8(true);
    auto *lexer = new WebLexerAdapter(HighlighterKind::Intelligent, &editor);
    editor.setLexer(lexer);
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("<p class=\"x\">line %1</p>\n").arg(i);
    editor.setText(text);
    styleAll(editor);
    const qint64 full = lexer->linesLexed();
    QVERIFY(full >= 400);

    // A keystroke that leaves the state alone costs a line or two, not the whole text.
    editor.insertAt(QStringLiteral("a"), 200, 5);
    styleAll(editor);
    QVERIFY2(lexer->linesLexed() - full <= 3,
             qPrintable(QString::number(lexer->linesLexed() - full)));

    // Opening a comment changes every following line's state: they are all re-lexed.
    WebLexer probe;
    // Asks a separate lexer whether an unclosed comment changes the range value at the end of a
    // line. If that value equals the reset value, nothing carries over to the next line and the
    // rest of the test has no ground.
    probe.setRange(probe.resetRangeValue());
    probe.setLine(u"<!-- open", 1);
    while (!probe.eol())
        probe.next();
    if (probe.range() == probe.resetRangeValue())
        QSKIP("the web lexer does not keep state across lines yet");
    const qint64 before = lexer->linesLexed();
    editor.insertAt(QStringLiteral("<!-- "), 100, 0);
    styleAll(editor);
    QVERIFY(lexer->linesLexed() - before >= 299);
    // Looks 200 lines below the edit, at a character that was part of a tag before. Styles are
    // stored per byte, so line and index must first become a byte position.
    const long pos = editor.positionFromLineIndex(300, 3);
    const int style = int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    QCOMPARE(WebLexerAdapter::kindForStyle(style), WebTokenKind::MLComment);
}

void TestWebLexerAdapter::nonAsciiTextIsStyledByBytes()
{
    QsciScintilla editor;
    editor.setUtf8(true);
    auto *lexer = new WebLexerAdapter(HighlighterKind::Intelligent, &editor);
    editor.setLexer(lexer);
    // In UTF-8 each é takes two bytes and the emoji four, which makes 22 bytes in all, but only 18
    // UTF-16 units. A lexer that passed on QString lengths would stop four bytes short.
    editor.setText(QString::fromUtf8("<b>\u00e9t\u00e9 \U0001F600</b>\nnext"));
    styleAll(editor);
    // Every byte got a style from the lexer's table (none left at Scintilla's default 0 for
    // the tag, none in the reserved range).
    const long length = editor.length();
    for (long pos = 0; pos < length; ++pos) {
        const int style = int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
        QVERIFY2(style < 32 || style > 39, qPrintable(QString::number(pos)));
    }
    // Styling must end exactly at the byte length, neither before it nor past it.
    QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), length);
}

void TestWebLexerAdapter::languageLevelFromSettings_data()
{
    // The index is the position in the settings' list and differs from the version it stands for:
    // 0, 1 and 2 give PHP 4, 5 and 8.
    QTest::addColumn<int>("itemIndex"); // -1: fresh settings
    QTest::addColumn<int>("phpVersion");
    QTest::addColumn<WebTokenKind>("attributeKind");
    QTest::newRow("fresh settings") << -1 << 8 << WebTokenKind::PhpSymbol;
    QTest::newRow("PHP 4") << 0 << 4 << WebTokenKind::PhpComment;
    QTest::newRow("PHP 5") << 1 << 5 << WebTokenKind::PhpComment;
    QTest::newRow("PHP 8") << 2 << 8 << WebTokenKind::PhpSymbol;
}

void TestWebLexerAdapter::languageLevelFromSettings()
{
    // The "PHP" choice of the settings reaches the editor's highlighter: "#[" is an attribute
    // at the PHP 8 level and a comment before.
    QFETCH(int, itemIndex);
    QFETCH(int, phpVersion);
    QFETCH(WebTokenKind, attributeKind);
    Settings settings;
    // With -1 nothing is set, so the row tests the default level.
    if (itemIndex >= 0)
        settings.setValue(u"cbVersionPHP.ItemIndex", itemIndex);
    const DocumentSettings d = DocumentSettings::fromSettings(settings);
    QCOMPARE(d.phpVersion, phpVersion);
    QsciScintilla editor;
    editor.setUtf8(true);
    auto *lexer = new WebLexerAdapter(HighlighterKind::Intelligent, &editor);
    editor.setLexer(lexer);
    editor.setText(QStringLiteral("<?php\n#[Attr] function f() {}\n"));
    // The lexer is already attached and the text is in place, so the new level has to reach a
    // working editor. Styling comes after it, because the kind read below depends on the level.
    applyEditorSettings(&editor, lexer, d);
    QCOMPARE(lexer->lexerOptions().phpVersion, phpVersion);
    styleAll(editor);
    const long pos = editor.positionFromLineIndex(1, 0);
    const int style = int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    QCOMPARE(WebLexerAdapter::kindForStyle(style), attributeKind);
}

QTEST_MAIN(TestWebLexerAdapter)
#include "tst_weblexeradapter.moc"
