// The token cursor: creation positions, stepping across line ends, caret relations (with the
// 32-bit wrap of the end-of-line length), skipping, and the stored ranges of previous lines.

#include "insight/webtokenizer.h"

#include <QTest>

#include <climits>

using namespace tessellon;

namespace {

// Minimal source for the cursor: it owns the lines and the one lexer that its cursors work with.
// Cursors on the same Editor share that lexer, so the tests finish with one before creating the
// next. m_lexer is mutable because a const method hands out a non-const pointer to it.
class Editor : public WebTokenizerSource
{
public:
    explicit Editor(const QString &text, WebStartMode mode = StartMarkup)
    {
        // The mode is set before the text because setText uses this lexer to work out the stored
        // ranges of the lines.
        m_lexer.setStartMode(mode);
        m_lines.setText(text, m_lexer);
    }
    const WebLineList &webLines() const override { return m_lines; }
    WebLexer *webHighlighter() const override { return &m_lexer; }
    WebLineStore m_lines;
    mutable WebLexer m_lexer;
};

// Joins the remaining tokens as "line:column:kind". The loop reads before it steps, so the caller
// must already have called Next(); a cursor fresh on a first token would start the list with the
// unfilled info.
QString walk(ISynWebTokenizer &t)
{
    QStringList out;
    do {
        const TSynWebTokenizerInfo i = t.GetTokenInfo();
        out.append(QStringLiteral("%1:%2:%3").arg(i.Line).arg(i.Column)
                       .arg(QLatin1StringView(webTokenKindName(i.Kind))));
    } while (t.Next());
    return out.join(u' ');
}

} // namespace

class TestWebTokenizer : public QObject
{
    Q_OBJECT

private slots:
    void caretRelation_data();
    void caretRelation();
    void emptyAndBeyond();
    void stepsAcrossLines();
    void creationPosition_data();
    void creationPosition();
    void infoFields();
    void caretOnTokens();
    void skipping();
    void storedRangeOfPreviousLine();
    void lineStore();
};

void TestWebTokenizer::caretRelation_data()
{
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("relation");
    QTest::newRow("later line") << 0 << 3 << 2 << 5 << 1 << 0;
    QTest::newRow("earlier line") << 9 << 3 << 0 << 0 << 1 << 4;
    QTest::newRow("right of caret") << 5 << 3 << 1 << 4 << 1 << 0;
    QTest::newRow("at start") << 5 << 3 << 1 << 5 << 1 << 1;
    QTest::newRow("inside") << 5 << 3 << 1 << 6 << 1 << 2;
    QTest::newRow("right after") << 5 << 3 << 1 << 8 << 1 << 3;
    QTest::newRow("one char token, caret after") << 5 << 1 << 1 << 6 << 1 << 3;
    QTest::newRow("left of caret") << 5 << 3 << 1 << 9 << 1 << 4;
    // The end-of-line token's length 2147483647 wraps P + N for P > 0: a caret right of it
    // reads 4, a caret on its column 1.
    QTest::newRow("eol at caret") << 7 << INT_MAX << 1 << 7 << 1 << 1;
    QTest::newRow("eol left of caret") << 7 << INT_MAX << 1 << 9 << 1 << 4;
    // 0 + 2147483647 still fits, so nothing wraps here and column 9 counts as inside the token.
    QTest::newRow("eol of empty line") << 0 << INT_MAX << 1 << 9 << 1 << 2;
    QTest::newRow("largest column") << 1 << INT_MAX << 1 << INT_MAX << 1 << 4;
}

void TestWebTokenizer::caretRelation()
{
    QFETCH(int, p);
    QFETCH(int, n);
    QFETCH(int, t);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, relation);
    QCOMPARE(int(webCaretRelation(p, n, t, x, y)), relation);
}

void TestWebTokenizer::emptyAndBeyond()
{
    Editor empty(QString{});
    auto t = TSynWebTokenizer::Create(empty, 1);
    QVERIFY(t->Eof());
    QVERIFY(t->Eol());
    QVERIFY(!t->Next());
    QCOMPARE(t->GetTokenInfo().Length, 0);

    Editor two(QStringLiteral("a\nb"));
    auto beyond = TSynWebTokenizer::Create(two, TSynWebPos{1, 5});
    QVERIFY(beyond->Eof());
    QVERIFY(!beyond->Next());
    QVERIFY(!beyond->NextSkip(webKindSet({WebTokenKind::MLText})));
}

void TestWebTokenizer::stepsAcrossLines()
{
    // Each line's EndOfLine token comes once, after its last token and before the next line.
    Editor e(QStringLiteral("<p>\n\nx"));
    auto t = TSynWebTokenizer::Create(e, 1);
    QCOMPARE(t->GetTokenInfo().Kind, WebTokenKind(0)); // nothing captured before Next
    QVERIFY(t->Next());
    // The cursor starts on the first token and Next() leaves it, so "<" at column 1 is not in the
    // list. End-of-line tokens sit one column past the last character: 4 after "<p>", 1 on the
    // empty line.
    QCOMPARE(walk(*t), QStringLiteral("1:2:MLTagName 1:3:MLTag 1:4:EndOfLine 2:1:EndOfLine "
                                      "3:1:MLText 3:2:EndOfLine"));
    QVERIFY(t->Eof());
    // Both infos stay as they were at the end.
    QCOMPARE(t->GetTokenInfo().Kind, WebTokenKind::EndOfLine);
    QCOMPARE(t->GetPrevTokenInfo().Kind, WebTokenKind::MLText);
    // A failed step must not shift the current token into the previous one, or EndOfLine would
    // replace MLText here.
    QVERIFY(!t->Next());
    QCOMPARE(t->GetPrevTokenInfo().Kind, WebTokenKind::MLText);
}

void TestWebTokenizer::creationPosition_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected"); // the current token after creation
    // "<?php $abc = 1;" : tokens at 1 "<?", 3 "php", 6 " ", 7 "$", 8 "abc", 11 " ", 12 "=" ...
    QTest::newRow("first token: nothing captured") << 2 << 1 << "0:0:MLWhitespace";
    QTest::newRow("inside php") << 4 << 1 << "1:3:PhpKey";
    QTest::newRow("on variable name") << 9 << 1 << "1:8:PhpVariable";
    // A position that touches two tokens belongs to the left one: "abc" covers 8 to 10, so 11
    // still gives it although the blank starts there.
    QTest::newRow("right after a token") << 11 << 1 << "1:8:PhpVariable";
    QTest::newRow("past the line end") << 40 << 1 << "1:16:EndOfLine";
    // Kind 0 prints as MLWhitespace, so the zero line and column are what show an unfilled info.
    QTest::newRow("second line, first token") << 3 << 2 << "0:0:MLWhitespace";
    QTest::newRow("second line") << 7 << 2 << "2:6:PhpSymbol";
}

void TestWebTokenizer::creationPosition()
{
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(QString, expected);
    Editor e(QStringLiteral("<?php $abc = 1;\n'xyz';"));
    auto t = TSynWebTokenizer::Create(e, TSynWebPos{column, line});
    const TSynWebTokenizerInfo i = t->GetTokenInfo();
    QCOMPARE(QStringLiteral("%1:%2:%3").arg(i.Line).arg(i.Column)
                 .arg(QLatin1StringView(webTokenKindName(i.Kind))), expected);
    QVERIFY(!t->Eof());
}

void TestWebTokenizer::infoFields()
{
    Editor e(QStringLiteral("<?php $a->b(1); ?>"));
    {
        Editor f(QStringLiteral("<?php strlen"));
        // Column 8 is inside "strlen", which starts at 7. The info keeps -1 for a function name;
        // its number has to be read from the lexer while that still stands on the token.
        auto u = TSynWebTokenizer::Create(f, TSynWebPos{8, 1});
        QCOMPARE(u->GetTokenInfo().Kind, WebTokenKind::PhpFunction);
        QCOMPARE(u->GetTokenInfo().PhpKeyword, -1);
        QCOMPARE(u->GetHighlighter()->phpKeyword(),
                 u->GetHighlighter()->phpIdentifierNumber(u"strlen"));
    }
    auto t = TSynWebTokenizer::Create(e, 1);
    QList<TSynWebTokenizerInfo> infos;
    // The list starts at the second token, "php", as the first Next() steps off "<?". That makes
    // index 2 the "$", 4 the arrow at column 9 and 5 the method name.
    while (t->Next())
        infos.append(t->GetTokenInfo());
    QCOMPARE(infos.at(0).Kind, WebTokenKind::PhpKey);
    QCOMPARE(infos.at(0).Text, QStringLiteral("php"));
    QCOMPARE(infos.at(2).PhpKeyword, int(PhpKwVariableSign));
    QCOMPARE(infos.at(2).PhpSymbol, -1);
    QCOMPARE(infos.at(4).PhpSymbol, int(PhpSymArrow));
    QCOMPARE(infos.at(4).PhpKeyword, -1);
    QCOMPARE(infos.at(4).Length, 2);
    QCOMPARE(infos.at(4).Column, 9);
    QCOMPARE(infos.at(5).Kind, WebTokenKind::PhpMethod);
    QCOMPARE(infos.last().Kind, WebTokenKind::EndOfLine);
    QCOMPARE(infos.last().Length, kWebEolTokenLength);
    QCOMPARE(infos.last().Text, QString());
    QCOMPARE(t->GetHighlighter(), e.webHighlighter());
}

void TestWebTokenizer::caretOnTokens()
{
    // Caret at the start of "abc" (column 8): 1; one further: 2; after it: 3; on the
    // end-of-line token's column: 1.
    Editor e(QStringLiteral("<?php $abc;"));
    auto t = TSynWebTokenizer::Create(e, 1);
    // The caret is set before stepping, since the relation is part of the captured info. The blank
    // at 6 ends at 7, left of the caret at 8, hence 4; "$" at 7 ends at 8, hence 3.
    t->SetCaretPos(TSynWebPos{8, 1});
    QCOMPARE(t->GetCaretPos(), (TSynWebPos{8, 1}));
    QString seen;
    while (t->Next())
        seen += QString::number(t->GetTokenInfo().CaretRelation);
    // php, " ", "$" (ends at the caret), "abc", ";", EndOfLine
    QCOMPARE(seen, QStringLiteral("443100"));
    auto u = TSynWebTokenizer::Create(e, 1);
    u->SetCaretPos(TSynWebPos{9, 1});
    seen.clear();
    while (u->Next())
        seen += QString::number(u->GetTokenInfo().CaretRelation);
    QCOMPARE(seen, QStringLiteral("444200"));
    auto v = TSynWebTokenizer::Create(e, 1);
    v->SetCaretPos(TSynWebPos{12, 1});
    seen.clear();
    while (v->Next())
        seen += QString::number(v->GetTokenInfo().CaretRelation);
    // Column 12 touches two tokens: ";" ends there and reads 3, and the end-of-line token starts
    // there and reads 1.
    QCOMPARE(seen, QStringLiteral("444431"));
}

void TestWebTokenizer::skipping()
{
    Editor e(QStringLiteral("<?php  /* c */ $a\n\n  ;"));
    auto t = TSynWebTokenizer::Create(e, 1);
    const WebTokenKindSet blanks = webKindSet({WebTokenKind::PhpWhitespace,
                                               WebTokenKind::PhpComment,
                                               WebTokenKind::EndOfLine});
    QVERIFY(t->Next()); // php
    QVERIFY(!t->Skip(blanks)); // not on a blank: no move
    QVERIFY(t->NextSkip(blanks));
    QCOMPARE(t->GetTokenInfo().Kind, WebTokenKind::PhpKey);
    QCOMPARE(t->GetTokenInfo().PhpKeyword, int(PhpKwVariableSign));
    QVERIFY(t->Next());
    QVERIFY(t->NextSkip(blanks));
    QCOMPARE(t->GetTokenInfo().Text, QStringLiteral(";"));
    QCOMPARE(t->GetTokenInfo().Line, 3);
    // The previous info is the token directly before, skipped or not, so it is the two blanks and
    // not "a".
    QCOMPARE(t->GetPrevTokenInfo().Kind, WebTokenKind::PhpWhitespace);
    // Skipping to the end of the text stops there.
    QVERIFY(t->Next());
    // On the final end-of-line token the skip runs out of text. Either return value passes here as
    // long as Eof() holds.
    QVERIFY(!t->Skip(blanks) || t->Eof());
    QVERIFY(t->Eof());
}

void TestWebTokenizer::storedRangeOfPreviousLine()
{
    // A string opened on line 1 is lexed correctly on line 2 when the cursor starts there.
    Editor e(QStringLiteral("<?php $s = 'one\ntwo' . $x;"));
    auto t = TSynWebTokenizer::Create(e, 2);
    QVERIFY(t->Next());
    const TSynWebTokenizerInfo i = t->GetPrevTokenInfo();
    QCOMPARE(i.Kind, WebTokenKind(0));
    QCOMPARE(t->GetTokenInfo().Kind, WebTokenKind::PhpWhitespace);
    QCOMPARE(t->GetHighlighter()->language(), WebLanguage::PhpInMarkup);
    auto u = TSynWebTokenizer::Create(e, TSynWebPos{2, 2});
    QCOMPARE(u->GetTokenInfo().Kind, WebTokenKind(0)); // start falls in the first token
    QCOMPARE(u->GetHighlighter()->tokenKind(), WebTokenKind::PhpString);
    QCOMPARE(u->GetHighlighter()->phpRangeState(), int(PhpStateComplete));
}

void TestWebTokenizer::lineStore()
{
    // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. The break at the very end
    // adds no empty line.
    QCOMPARE(WebLineStore::splitLines(QStringLiteral("a\r\nb\rc\n\nd\n")),
             (QStringList{"a", "b", "c", "", "d"}));
    WebLexer lexer;
    WebLineStore store(QStringLiteral("<?php /*\nx\n*/ ?>"), lexer);
    QCOMPARE(webrange::phpState(store.lineRange(0)), int(PhpStateBlockComment));
    QCOMPARE(webrange::phpState(store.lineRange(1)), int(PhpStateBlockComment));
    QVERIFY(!webrange::inPhp(store.lineRange(2)));
    // Editing line 1 to close the comment re-lexes the lines that follow.
    store.lines()[1] = QStringLiteral("x */");
    // lines() can be edited in place, which leaves the stored ranges stale until relexFrom runs
    // from the changed line on.
    store.relexFrom(1, lexer);
    QCOMPARE(webrange::phpState(store.lineRange(1)), int(PhpStateDefault));
    QVERIFY(webrange::inPhp(store.lineRange(1)));
    WebLineStore fresh(store.lines().join(u'\n'), lexer);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(store.lineRange(i), fresh.lineRange(i));
}

QTEST_GUILESS_MAIN(TestWebTokenizer)
#include "tst_webtokenizer.moc"
