// The web lexer: vocabulary, range states, golden token dumps, HTML/CSS validity and the
// incremental property over real code.

#include "insight/langdata.h"
#include "insight/weblexer.h"
#include "insight/webtokenizer.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <thread>

using namespace tessellon;

namespace {

struct Tok {
    WebTokenKind kind;
    int start;
    int length;
    int keyword;
    int symbol;
    int language;
    int phpState;
    int markupState;
    int cssState;
    int tag;
    int prop;
    bool operator==(const Tok &) const = default;
};

QList<Tok> lexLine(WebLexer &lexer, QStringView line, int number, quint32 *endRange = nullptr)
{
    QList<Tok> out;
    lexer.setLine(line, number);
    for (;;) {
        out.append(Tok{lexer.tokenKind(), lexer.tokenStart(), lexer.tokenLength(),
                       lexer.phpKeyword(), lexer.phpSymbol(), int(lexer.language()),
                       lexer.phpRangeState(), lexer.markupRangeState(), lexer.cssRangeState(),
                       lexer.currentTag(), lexer.currentCssProperty()});
        if (lexer.eol())
            break;
        lexer.next();
    }
    if (endRange)
        *endRange = lexer.range();
    return out;
}

// Tokens of a text (EndOfLine left out) as `Kind"text"` or `Kind[number]"text"` joined by
// spaces; lines joined by " / ".
QString compact(const QString &text, WebLexer &lexer)
{
    const QStringList lines = WebLineStore::splitLines(text);
    QStringList parts;
    lexer.resetRange();
    for (int i = 0; i < lines.size(); ++i) {
        if (i)
            parts.append(QStringLiteral("/"));
        lexer.setLine(lines.at(i), i + 1);
        while (!lexer.eol()) {
            const WebTokenKind k = lexer.tokenKind();
            QString s = QString::fromLatin1(webTokenKindName(k));
            if (k == WebTokenKind::PhpSymbol)
                s += QStringLiteral("[%1]").arg(lexer.phpSymbol());
            else if (k == WebTokenKind::PhpKey && lexer.phpKeyword() != -1)
                s += QStringLiteral("[%1]").arg(lexer.phpKeyword());
            s += webTokenDumpText(lexer.tokenText());
            parts.append(s);
            lexer.next();
        }
    }
    return parts.join(u' ');
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return decode(f.readAll());
}

QStringList phpFiles(const QStringList &roots)
{
    QStringList files;
    for (const QString &root : roots) {
        QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    files.sort();
    return files;
}

const WebTokenKindSet kUndefKinds = webKindSet({
    WebTokenKind::MLTagNameUndef, WebTokenKind::MLTagKeyUndef, WebTokenKind::MLError,
    WebTokenKind::CssSelectorUndef, WebTokenKind::CssPropUndef, WebTokenKind::CssValUndef,
    WebTokenKind::CssError, WebTokenKind::EsError, WebTokenKind::PhpError});

} // namespace

class TestWebLexer : public QObject
{
    Q_OBJECT

private slots:
    void kindNames();
    void vocabulary_data();
    void vocabulary();
    void switches_data();
    void switches();
    void symbolNumbers();
    void phpVersions();
    void php8Constructs_data();
    void php8Constructs();
    void states_data();
    void states();
    void startModes_data();
    void startModes();
    void tagAndProperty();
    void golden_data();
    void golden();
    void validMarkup_data();
    void validMarkup();
    void invalidMarkup_data();
    void invalidMarkup();
    void heredocLabelsAcrossLexers();
    void incrementalRealCode();
    void garbage();
    void tokensStreams_data();
    void tokensStreams();
    void commandLine_data();
    void commandLine();
};

void TestWebLexer::kindNames()
{
    QCOMPARE(kWebTokenKindCount, 53);
    QCOMPARE(webTokenKindName(WebTokenKind::MLWhitespace), "MLWhitespace");
    QCOMPARE(webTokenKindName(WebTokenKind::CssSelectorId), "CssSelectorId");
    QCOMPARE(webTokenKindName(WebTokenKind::PhpWhitespace), "PhpWhitespace");
    QCOMPARE(webTokenKindName(WebTokenKind::EndOfLine), "EndOfLine");
    for (int k = 0; k < kWebTokenKindCount; ++k) {
        WebTokenKind back{};
        QVERIFY(webTokenKindFromName(QString::fromLatin1(webTokenKindName(WebTokenKind(k))),
                                     &back));
        QCOMPARE(int(back), k);
    }
    QCOMPARE(webTokenKindName(WebTokenKind(53)), "");
    QCOMPARE(webKindSet({WebTokenKind::EndOfLine}), WebTokenKindSet(1) << 52);
    // The keyword table of the language data starts with the lexer's keyword numbers.
    QCOMPARE(langdata::phpIdent(PhpKwClass).name, QStringLiteral("class"));
    QCOMPARE(langdata::phpIdent(PhpKw__CLASS__).name, QStringLiteral("__CLASS__"));
    QCOMPARE(langdata::phpIdent(PhpKwPhpUserFilter).name, QStringLiteral("php_user_filter"));
    QCOMPARE(langdata::phpIdent(PhpKwXor).name, QStringLiteral("xor"));
}

void TestWebLexer::vocabulary_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asp");
    QTest::addColumn<bool>("shortTags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, int mode, const char *text, const char *expected,
                  bool asp = false, bool shortTags = true) {
        QTest::newRow(name) << mode << asp << shortTags << QString::fromUtf8(text)
                            << QString::fromUtf8(expected);
    };
    row("php open close", StartMarkup, "a<?php echo 1; ?>b",
        R"x(MLText"a" MLTag"<?" PhpKey"php" PhpWhitespace" " PhpKey[24]"echo" )x"
        R"x(PhpWhitespace" " PhpNumber"1" PhpSymbol[51]";" PhpWhitespace" " MLTag"?>" )x"
        R"x(MLText"b")x");
    row("short echo", StartMarkup, "<?=$x?>",
        R"x(MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"x" MLTag"?>")x");
    row("short tag", StartMarkup, "<? if ?>",
        R"x(MLTag"<?" PhpWhitespace" " PhpKey[45]"if" PhpWhitespace" " MLTag"?>")x");
    row("short tags off", StartMarkup, "<? if ?>", R"x(MLTag"<? if ?>")x", false, false);
    row("php tag without short tags", StartMarkup, "<?PHP if",
        R"x(MLTag"<?" PhpKey"PHP" PhpWhitespace" " PhpKey[45]"if")x", false, false);
    row("asp tags", StartMarkup, "<%= $a %>",
        R"x(MLTag"<%" PhpKey"=" PhpWhitespace" " PhpKey[-2]"$" PhpVariable"a" )x"
        R"x(PhpWhitespace" " MLTag"%>")x", true);
    row("asp tags off", StartMarkup, "<% a", R"x(MLError"<" MLText"%" MLWhitespace" " MLText"a")x");
    row("variables", StartPhp, "$a $$b ${c} $ \\",
        R"x(PhpKey[-2]"$" PhpVariable"a" PhpWhitespace" " PhpKey[-2]"$" PhpKey[-2]"$" )x"
        R"x(PhpVariable"b" PhpWhitespace" " PhpKey[-2]"$" PhpSymbol[47]"{" )x"
        R"x(PhpIdentifier"c" PhpSymbol[48]"}" PhpWhitespace" " PhpError"$" )x"
        R"x(PhpWhitespace" " PhpError"\\")x");
    row("silence", StartPhp, "@f()",
        R"x(PhpKey[-3]"@" PhpIdentifier"f" PhpSymbol[43]"(" PhpSymbol[44]")")x");
    row("names", StartPhp, "Foo FOO_2 strlen ECHO __FILE__ _x",
        R"x(PhpIdentifier"Foo" PhpWhitespace" " PhpConst"FOO_2" PhpWhitespace" " )x"
        R"x(PhpFunction"strlen" PhpWhitespace" " PhpKey[24]"ECHO" PhpWhitespace" " )x"
        R"x(PhpKey[1]"__FILE__" PhpWhitespace" " PhpIdentifier"_x")x");
    row("members", StartPhp, "$o->class A::new $o-> echo",
        R"x(PhpKey[-2]"$" PhpVariable"o" PhpSymbol[26]"->" PhpMethod"class" )x"
        R"x(PhpWhitespace" " PhpConst"A" PhpSymbol[42]"::" PhpMethod"new" PhpWhitespace" " )x"
        R"x(PhpKey[-2]"$" PhpVariable"o" PhpSymbol[26]"->" PhpWhitespace" " PhpMethod"echo")x");
    row("static property", StartPhp, "A::$b",
        R"x(PhpConst"A" PhpSymbol[42]"::" PhpKey[-2]"$" PhpVariable"b")x");
    row("numbers", StartPhp, "1 .5 1.5e-3 0x1F 1. $a.5",
        R"x(PhpNumber"1" PhpWhitespace" " PhpNumber".5" PhpWhitespace" " )x"
        R"x(PhpNumber"1.5e-3" PhpWhitespace" " PhpNumber"0x1F" PhpWhitespace" " )x"
        R"x(PhpNumber"1." PhpWhitespace" " PhpKey[-2]"$" PhpVariable"a" PhpNumber".5")x");
    row("dot operator", StartPhp, "$a.$b.'c'",
        R"x(PhpKey[-2]"$" PhpVariable"a" PhpSymbol[39]"." PhpKey[-2]"$" PhpVariable"b" )x"
        R"x(PhpSymbol[39]"." PhpString"'c'")x");
    row("strings", StartPhp, R"x('a\'b' "x$y[0]\n{$z->w}" `ls $d`)x",
        R"x(PhpString"'a\\'b'" PhpWhitespace" " PhpString"\"x" PhpStringSpecial"$y[0]" )x"
        R"x(PhpStringSpecial"\\n" PhpStringSpecial"{$z->w}" PhpString"\"" )x"
        R"x(PhpWhitespace" " PhpString"`ls " PhpStringSpecial"$d" PhpString"`")x");
    row("comments", StartMarkup, "<?php # a ?> b",
        R"x(MLTag"<?" PhpKey"php" PhpWhitespace" " PhpComment"# a " MLTag"?>" )x"
        R"x(MLWhitespace" " MLText"b")x");
    row("block comment with close tag", StartPhp, "/* ?> */ /**/",
        R"x(PhpComment"/* ?> */" PhpWhitespace" " PhpComment"/**/")x");
    row("doc comment", StartPhp, "/** Sum @param int $a {@link x} a@b */",
        R"x(PhpDocComment"/** Sum " PhpDocCommentTag"@param" PhpDocComment" int $a {" )x"
        R"x(PhpDocCommentTag"@link" PhpDocComment" x} a@b */")x");
    row("heredoc", StartPhp, "<<<EOT\n$a {$b}\nEOT;\n$c",
        R"x(PhpSymbol[19]"<<<" PhpString"EOT" / PhpStringSpecial"$a" PhpString" " )x"
        R"x(PhpStringSpecial"{$b}" / PhpString"EOT" PhpSymbol[51]";" / PhpKey[-2]"$" )x"
        R"x(PhpVariable"c")x");
    row("nowdoc", StartPhp, "<<< 'EOT'\n$a\nEOT\n",
        R"x(PhpSymbol[19]"<<<" PhpWhitespace" " PhpString"'EOT'" / PhpString"$a" / )x"
        R"x(PhpString"EOT")x");
    row("shift is no heredoc", StartPhp, "1 <<< 2",
        R"x(PhpNumber"1" PhpWhitespace" " PhpSymbol[17]"<<" PhpSymbol[15]"<" )x"
        R"x(PhpWhitespace" " PhpNumber"2")x");
    row("markup", StartMarkup, "<p class=x id='y'>a &amp; &#65; &bogus;</p>",
        R"x(MLTag"<" MLTagName"p" MLWhitespace" " MLTagKey"class" MLSymbol"=" )x"
        R"x(MLTagKeyValue"x" MLWhitespace" " MLTagKey"id" MLSymbol"=" )x"
        R"x(MLTagKeyValueQuoted"'y'" MLTag">" MLText"a" MLWhitespace" " MLEscape"&amp;" )x"
        R"x(MLWhitespace" " MLEscape"&#65;" MLWhitespace" " MLError"&bogus;" MLTag"</" )x"
        R"x(MLTagName"p" MLTag">")x");
    row("php in attribute", StartMarkup, R"x(<a href="x<?=$u?>y">)x",
        R"x(MLTag"<" MLTagName"a" MLWhitespace" " MLTagKey"href" MLSymbol"=" )x"
        R"x(MLTagKeyValueQuoted"\"x" MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"u" )x"
        R"x(MLTag"?>" MLTagKeyValueQuoted"y\"" MLTag">")x");
    row("comment and doctype", StartMarkup, "<!DOCTYPE html><!-- c -->",
        R"x(MLTag"<!DOCTYPE html>" MLComment"<!-- c -->")x");
    row("php script element", StartMarkup,
        "<script language=\"php\">echo 1;</script>x",
        R"x(MLTag"<" MLTagName"script" MLWhitespace" " MLTagKey"language" MLSymbol"=" )x"
        R"x(MLTagKeyValueQuoted"\"php\"" MLTag">" PhpKey[24]"echo" PhpWhitespace" " )x"
        R"x(PhpNumber"1" PhpSymbol[51]";" MLTag"</" MLTagName"script" MLTag">" MLText"x")x");
    row("css", StartCss, "h1.a, #b:hover { color: #fff !important; x: 0 }",
        R"x(CssSelector"h1" CssSymbol"." CssSelectorClass"a" CssSymbol"," )x"
        R"x(CssWhitespace" " CssSymbol"#" CssSelectorId"b" CssSymbol":" CssSpecial"hover" )x"
        R"x(CssWhitespace" " CssSymbol"{" CssWhitespace" " CssProp"color" CssSymbol":" )x"
        R"x(CssWhitespace" " CssValNumber"#fff" CssWhitespace" " CssSymbol"!" )x"
        R"x(CssSpecial"important" CssSymbol";" CssWhitespace" " CssPropUndef"x" )x"
        R"x(CssSymbol":" CssWhitespace" " CssValNumber"0" CssWhitespace" " CssSymbol"}")x");
    row("css values", StartCss, "p{margin:1px auto;color:rgb(1,2,3);width:bogus}",
        R"x(CssSelector"p" CssSymbol"{" CssProp"margin" CssSymbol":" CssValNumber"1px" )x"
        R"x(CssWhitespace" " CssVal"auto" CssSymbol";" CssProp"color" CssSymbol":" )x"
        R"x(CssVal"rgb(" CssValNumber"1" CssSymbol"," CssValNumber"2" CssSymbol"," )x"
        R"x(CssValNumber"3" CssSymbol")" CssSymbol";" CssProp"width" CssSymbol":" )x"
        R"x(CssValUndef"bogus" CssSymbol"}")x");
    row("css media", StartCss, "@media print { p { color: red } }",
        R"x(CssSpecial"@media" CssWhitespace" " CssSpecial"print" CssWhitespace" " )x"
        R"x(CssSymbol"{" CssWhitespace" " CssSelector"p" CssWhitespace" " CssSymbol"{" )x"
        R"x(CssWhitespace" " CssProp"color" CssSymbol":" CssWhitespace" " CssVal"red" )x"
        R"x(CssWhitespace" " CssSymbol"}" CssWhitespace" " CssSymbol"}")x");
    row("php in css", StartCss, "p{color:<?=$c?>}",
        R"x(CssSelector"p" CssSymbol"{" CssProp"color" CssSymbol":" MLTag"<?" PhpKey"=" )x"
        R"x(PhpKey[-2]"$" PhpVariable"c" MLTag"?>" CssSymbol"}")x");
    row("script", StartScript, "if (a / 2 == /x\\/[/]/g) return 'a' + 0x1f; // c",
        R"x(EsKey"if" EsWhitespace" " EsSymbol"(" EsIdentifier"a" EsWhitespace" " )x"
        R"x(EsSymbol"/" EsWhitespace" " EsNumber"2" EsWhitespace" " EsSymbol"=" EsSymbol"=" )x"
        R"x(EsWhitespace" " EsString"/x\\/[/]/g" EsSymbol")" EsWhitespace" " )x"
        R"x(EsKey"return" EsWhitespace" " EsString"'a'" EsWhitespace" " EsSymbol"+" )x"
        R"x(EsWhitespace" " EsNumber"0x1f" EsSymbol";" EsWhitespace" " EsComment"// c")x");
    row("script string with php", StartScript, "s = \"a<?=$b?>c\"; #",
        R"x(EsIdentifier"s" EsWhitespace" " EsSymbol"=" EsWhitespace" " EsString"\"a" )x"
        R"x(MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"b" MLTag"?>" EsString"c\"" )x"
        R"x(EsSymbol";" EsWhitespace" " EsError"#")x");
    row("php in css url", StartCss, "p{background:url(<?=$u?>/a.png)}",
        R"x(CssSelector"p" CssSymbol"{" CssProp"background" CssSymbol":" CssValString"url(" )x"
        R"x(MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"u" MLTag"?>" )x"
        R"x(CssValString"/a.png)" CssSymbol"}")x");
    row("php in css string", StartCss, "p{content:\"a<?=$b?>c\"}",
        R"x(CssSelector"p" CssSymbol"{" CssProp"content" CssSymbol":" CssValString"\"a" )x"
        R"x(MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"b" MLTag"?>" CssValString"c\"" )x"
        R"x(CssSymbol"}")x");
    row("php in script regex", StartScript, "r = /a<?=$b?>[/]c/g;",
        R"x(EsIdentifier"r" EsWhitespace" " EsSymbol"=" EsWhitespace" " EsString"/a" )x"
        R"x(MLTag"<?" PhpKey"=" PhpKey[-2]"$" PhpVariable"b" MLTag"?>" EsString"[/]c/g" )x"
        R"x(EsSymbol";")x");
    row("cli inline text", StartPhp, "?>text <b> <?php $a",
        R"x(MLTag"?>" PhpCliInlineText"text <b> " MLTag"<?" PhpKey"php" PhpWhitespace" " )x"
        R"x(PhpKey[-2]"$" PhpVariable"a")x");
}

void TestWebLexer::vocabulary()
{
    QFETCH(int, mode);
    QFETCH(bool, asp);
    QFETCH(bool, shortTags);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    WebLexerOptions o;
    o.phpVersion = 5; // the PHP 8 level has its own table (php8Constructs)
    o.phpAspTags = asp;
    o.phpShortTags = shortTags;
    WebLexer lexer(o);
    lexer.setStartMode(WebStartMode(mode));
    QCOMPARE(compact(text, lexer), expected);
}

void TestWebLexer::switches_data()
{
    // Which embedding switch is off, the text, and the kinds (EndOfLine left out).
    QTest::addColumn<QString>("off");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kinds");
    QTest::newRow("style as text") << "css" << int(StartMarkup) << "<style>p{}</style>"
                                   << "MLTag MLTagName MLTag MLText MLTag MLTagName MLTag";
    QTest::newRow("script as text") << "script" << int(StartMarkup) << "<script>x</script>"
                                    << "MLTag MLTagName MLTag MLText MLTag MLTagName MLTag";
    QTest::newRow("no php in markup") << "phpMarkup" << int(StartMarkup) << "a<?php b ?>"
                                      << "MLText MLTag";
    QTest::newRow("no php in css") << "phpCss" << int(StartCss) << "p{<?=1?>}"
                                   << "CssSelector CssSymbol CssError CssError CssError "
                                      "CssError CssError CssError CssSymbol";
    QTest::newRow("no php in script") << "phpScript" << int(StartScript) << "<?=1?>"
                                      << "EsSymbol EsSymbol EsSymbol EsNumber EsSymbol EsSymbol";
    QTest::newRow("plain php ignores switches") << "phpMarkup" << int(StartPhp) << "?>a<?=1"
                                                << "MLTag PhpCliInlineText MLTag PhpKey "
                                                   "PhpNumber";
}

void TestWebLexer::switches()
{
    QFETCH(QString, off);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, kinds);
    WebLexerOptions o;
    o.cssInMarkup = off != QLatin1StringView("css");
    o.scriptInMarkup = off != QLatin1StringView("script");
    o.phpInMarkup = off != QLatin1StringView("phpMarkup");
    o.phpInCss = off != QLatin1StringView("phpCss");
    o.phpInScript = off != QLatin1StringView("phpScript");
    WebLexer lexer(o);
    lexer.setStartMode(WebStartMode(mode));
    lexer.resetRange();
    QStringList got;
    for (const Tok &t : lexLine(lexer, text, 1)) {
        if (t.kind != WebTokenKind::EndOfLine)
            got.append(QString::fromLatin1(webTokenKindName(t.kind)));
    }
    QCOMPARE(got.join(u' '), kinds);
}

void TestWebLexer::symbolNumbers()
{
    // Every symbol on its own, separated by blanks, comes out as its own number.
    QStringList texts;
    QList<int> expected;
    for (int s = 0; s < PhpSymCount; ++s) {
        if (s != PhpSymHeredoc) {
            texts.append(QString::fromLatin1(webPhpSymbolText(s)));
            expected.append(s);
        }
    }
    // "<<<" is the heredoc start only before a label.
    texts.append(QStringLiteral("<<<A\nA;"));
    expected << PhpSymHeredoc << PhpSymSemicolon;
    const QStringList lines = WebLineStore::splitLines(texts.join(u' '));
    WebLexer lexer;
    lexer.setStartMode(StartPhp);
    lexer.resetRange();
    QList<int> seen;
    for (int i = 0; i < lines.size(); ++i) {
        lexer.setLine(lines.at(i), i + 1);
        for (; !lexer.eol(); lexer.next()) {
            if (lexer.tokenKind() == WebTokenKind::PhpSymbol) {
                QCOMPARE(lexer.tokenText(),
                         QString::fromLatin1(webPhpSymbolText(lexer.phpSymbol())));
                seen.append(lexer.phpSymbol());
            }
        }
    }
    QCOMPARE(seen, expected);
}

void TestWebLexer::phpVersions()
{
    // Keywords that PHP 4 does not know are plain names there.
    WebLexerOptions o;
    o.phpVersion = 4;
    WebLexer php4(o);
    php4.setStartMode(StartPhp);
    WebLexer php5;
    php5.setStartMode(StartPhp);
    QCOMPARE(compact(QStringLiteral("clone"), php5), QStringLiteral(R"x(PhpKey[16]"clone")x"));
    const bool clone4 = langdata::phpIdent(PhpKwClone).versions & langdata::PhpVersion4;
    QCOMPARE(compact(QStringLiteral("clone"), php4),
             clone4 ? QStringLiteral(R"x(PhpKey[16]"clone")x")
                    : QStringLiteral(R"x(PhpIdentifier"clone")x"));
    QCOMPARE(php5.phpIdentifierNumber(u"DEFINE"), langdata::findPhpIdent(u"define"));
    QVERIFY(php5.phpIdentifierNumber(u"define") >= PhpKwCount);
}

void TestWebLexer::php8Constructs_data()
{
    // The text (plain PHP), its tokens at the PHP 8 level and at the PHP 5 level ("" when the
    // row is about the PHP 8 level only). Keyword numbers from 4096 on are the PHP 8 block.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("level8");
    QTest::addColumn<QString>("level5");
    auto row = [](const char *name, const char *text, const char *level8,
                  const char *level5 = "") {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(level8)
                            << QString::fromUtf8(level5);
    };
    row("attribute", "#[Attr] $x",
        R"x(PhpSymbol[52]"#[" PhpIdentifier"Attr" PhpSymbol[46]"]" PhpWhitespace" " )x"
        R"x(PhpKey[-2]"$" PhpVariable"x")x",
        R"x(PhpComment"#[Attr] $x")x");
    row("attribute over lines", "#[A(1,\n  2)] fn",
        R"x(PhpSymbol[52]"#[" PhpConst"A" PhpSymbol[43]"(" PhpNumber"1" PhpSymbol[50]"," / )x"
        R"x(PhpWhitespace"  " PhpNumber"2" PhpSymbol[44]")" PhpSymbol[46]"]" PhpWhitespace" " )x"
        R"x(PhpKey[4100]"fn")x",
        R"x(PhpComment"#[A(1," / PhpWhitespace"  " PhpNumber"2" PhpSymbol[44]")" )x"
        R"x(PhpSymbol[46]"]" PhpWhitespace" " PhpIdentifier"fn")x");
    row("nullsafe and coalesce", "$a?->b ?? 1",
        R"x(PhpKey[-2]"$" PhpVariable"a" PhpSymbol[53]"?->" PhpMethod"b" PhpWhitespace" " )x"
        R"x(PhpSymbol[54]"??" PhpWhitespace" " PhpNumber"1")x",
        R"x(PhpKey[-2]"$" PhpVariable"a" PhpSymbol[0]"?" PhpSymbol[26]"->" PhpMethod"b" )x"
        R"x(PhpWhitespace" " PhpSymbol[0]"?" PhpSymbol[0]"?" PhpWhitespace" " PhpNumber"1")x");
    row("operators", "$c ?" "?= 2 ** 3 <=> ...$d **= 1",
        R"x(PhpKey[-2]"$" PhpVariable"c" PhpWhitespace" " PhpSymbol[55]"??=" PhpWhitespace" " )x"
        R"x(PhpNumber"2" PhpWhitespace" " PhpSymbol[57]"**" PhpWhitespace" " PhpNumber"3" )x"
        R"x(PhpWhitespace" " PhpSymbol[59]"<=>" PhpWhitespace" " PhpSymbol[56]"..." )x"
        R"x(PhpKey[-2]"$" PhpVariable"d" PhpWhitespace" " PhpSymbol[58]"**=" PhpWhitespace" " )x"
        R"x(PhpNumber"1")x");
    row("numbers", "1_000 0o17 0x7F_FF 1_0.5e1_0 1__0",
        R"x(PhpNumber"1_000" PhpWhitespace" " PhpNumber"0o17" PhpWhitespace" " )x"
        R"x(PhpNumber"0x7F_FF" PhpWhitespace" " PhpNumber"1_0.5e1_0" PhpWhitespace" " )x"
        R"x(PhpNumber"1" PhpIdentifier"__0")x",
        R"x(PhpNumber"1" PhpIdentifier"_000" PhpWhitespace" " PhpNumber"0" PhpIdentifier"o17" )x"
        R"x(PhpWhitespace" " PhpNumber"0x7F" PhpConst"_FF" PhpWhitespace" " PhpNumber"1" )x"
        R"x(PhpIdentifier"_0" PhpNumber".5e1" PhpIdentifier"_0" PhpWhitespace" " )x"
        R"x(PhpNumber"1" PhpIdentifier"__0")x");
    row("new keywords", "yield match fn mixed never void iterable callable",
        R"x(PhpKey[4102]"yield" PhpWhitespace" " PhpKey[4099]"match" PhpWhitespace" " )x"
        R"x(PhpKey[4100]"fn" PhpWhitespace" " PhpKey[4109]"mixed" PhpWhitespace" " )x"
        R"x(PhpKey[4110]"never" PhpWhitespace" " PhpKey[4108]"void" PhpWhitespace" " )x"
        R"x(PhpKey[4107]"iterable" PhpWhitespace" " PhpKey[4106]"callable")x",
        R"x(PhpIdentifier"yield" PhpWhitespace" " PhpIdentifier"match" PhpWhitespace" " )x"
        R"x(PhpIdentifier"fn" PhpWhitespace" " PhpIdentifier"mixed" PhpWhitespace" " )x"
        R"x(PhpIdentifier"never" PhpWhitespace" " PhpIdentifier"void" PhpWhitespace" " )x"
        R"x(PhpIdentifier"iterable" PhpWhitespace" " PhpIdentifier"callable")x");
    row("enum and readonly by context",
        "enum Suit: string {} enum(1); readonly class A {} readonly($x)",
        R"x(PhpKey[4098]"enum" PhpWhitespace" " PhpIdentifier"Suit" PhpSymbol[41]":" )x"
        R"x(PhpWhitespace" " PhpKey[70]"string" PhpWhitespace" " PhpSymbol[47]"{" )x"
        R"x(PhpSymbol[48]"}" PhpWhitespace" " PhpIdentifier"enum" PhpSymbol[43]"(" )x"
        R"x(PhpNumber"1" PhpSymbol[44]")" PhpSymbol[51]";" PhpWhitespace" " )x"
        R"x(PhpKey[4101]"readonly" PhpWhitespace" " PhpKey[15]"class" PhpWhitespace" " )x"
        R"x(PhpConst"A" PhpWhitespace" " PhpSymbol[47]"{" PhpSymbol[48]"}" PhpWhitespace" " )x"
        R"x(PhpIdentifier"readonly" PhpSymbol[43]"(" PhpKey[-2]"$" PhpVariable"x" )x"
        R"x(PhpSymbol[44]")")x");
    row("reserved words as names",
        "function list() {} const CLASS = 1; $o?->print; A::new; f(array: 1, default: 2);",
        R"x(PhpKey[43]"function" PhpWhitespace" " PhpIdentifier"list" PhpSymbol[43]"(" )x"
        R"x(PhpSymbol[44]")" PhpWhitespace" " PhpSymbol[47]"{" PhpSymbol[48]"}" )x"
        R"x(PhpWhitespace" " PhpKey[17]"const" PhpWhitespace" " PhpConst"CLASS" )x"
        R"x(PhpWhitespace" " PhpSymbol[7]"=" PhpWhitespace" " PhpNumber"1" PhpSymbol[51]";" )x"
        R"x(PhpWhitespace" " PhpKey[-2]"$" PhpVariable"o" PhpSymbol[53]"?->" )x"
        R"x(PhpMethod"print" PhpSymbol[51]";" PhpWhitespace" " PhpConst"A" )x"
        R"x(PhpSymbol[42]"::" PhpMethod"new" PhpSymbol[51]";" PhpWhitespace" " )x"
        R"x(PhpIdentifier"f" PhpSymbol[43]"(" PhpIdentifier"array" PhpSymbol[41]":" )x"
        R"x(PhpWhitespace" " PhpNumber"1" PhpSymbol[50]"," PhpWhitespace" " )x"
        R"x(PhpIdentifier"default" PhpSymbol[41]":" PhpWhitespace" " PhpNumber"2" )x"
        R"x(PhpSymbol[44]")" PhpSymbol[51]";")x");
    row("labels that stay keywords", "{ default: } $a ? true: null;",
        R"x(PhpSymbol[47]"{" PhpWhitespace" " PhpKey[20]"default" PhpSymbol[41]":" )x"
        R"x(PhpWhitespace" " PhpSymbol[48]"}" PhpWhitespace" " PhpKey[-2]"$" )x"
        R"x(PhpVariable"a" PhpWhitespace" " PhpSymbol[0]"?" PhpWhitespace" " )x"
        R"x(PhpKey[73]"true" PhpSymbol[41]":" PhpWhitespace" " PhpKey[56]"null" )x"
        R"x(PhpSymbol[51]";")x");
    row("named argument first on a line", "f(\n  array: [],\n)",
        R"x(PhpIdentifier"f" PhpSymbol[43]"(" / PhpWhitespace"  " PhpIdentifier"array" )x"
        R"x(PhpSymbol[41]":" PhpWhitespace" " PhpSymbol[45]"[" PhpSymbol[46]"]" )x"
        R"x(PhpSymbol[50]"," / PhpSymbol[44]")")x");
    row("qualified names", "\\Foo\\List\\strlen(); \\strlen(); namespace\\f(); use function A\\B;",
        R"x(PhpSymbol[60]"\\" PhpIdentifier"Foo" PhpSymbol[60]"\\" PhpIdentifier"List" )x"
        R"x(PhpSymbol[60]"\\" PhpIdentifier"strlen" PhpSymbol[43]"(" PhpSymbol[44]")" )x"
        R"x(PhpSymbol[51]";" PhpWhitespace" " PhpSymbol[60]"\\" PhpFunction"strlen" )x"
        R"x(PhpSymbol[43]"(" PhpSymbol[44]")" PhpSymbol[51]";" PhpWhitespace" " )x"
        R"x(PhpKey[4096]"namespace" PhpSymbol[60]"\\" PhpIdentifier"f" PhpSymbol[43]"(" )x"
        R"x(PhpSymbol[44]")" PhpSymbol[51]";" PhpWhitespace" " PhpKey[76]"use" )x"
        R"x(PhpWhitespace" " PhpKey[43]"function" PhpWhitespace" " PhpConst"A" )x"
        R"x(PhpSymbol[60]"\\" PhpConst"B" PhpSymbol[51]";")x");
    row("declared name on the next line", "function\n  include() {}",
        R"x(PhpKey[43]"function" / PhpWhitespace"  " PhpIdentifier"include" )x"
        R"x(PhpSymbol[43]"(" PhpSymbol[44]")" PhpWhitespace" " PhpSymbol[47]"{" )x"
        R"x(PhpSymbol[48]"}")x",
        R"x(PhpKey[43]"function" / PhpWhitespace"  " PhpKey[47]"include" )x"
        R"x(PhpSymbol[43]"(" PhpSymbol[44]")" PhpWhitespace" " PhpSymbol[47]"{" )x"
        R"x(PhpSymbol[48]"}")x");
    row("typed constant", "const int X = 1;",
        R"x(PhpKey[17]"const" PhpWhitespace" " PhpKey[50]"int" PhpWhitespace" " PhpConst"X" )x"
        R"x(PhpWhitespace" " PhpSymbol[7]"=" PhpWhitespace" " PhpNumber"1" PhpSymbol[51]";")x");
    row("flexible heredoc", "<<<EOT\n  a\n  EOT, 1",
        R"x(PhpSymbol[19]"<<<" PhpString"EOT" / PhpString"  a" / PhpString"  EOT" )x"
        R"x(PhpSymbol[50]"," PhpWhitespace" " PhpNumber"1")x",
        R"x(PhpSymbol[19]"<<<" PhpString"EOT" / PhpString"  a" / PhpString"  EOT, 1")x");
    row("longer label is no end", "<<<'EOT'\n EOTX\n EOT;",
        R"x(PhpSymbol[19]"<<<" PhpString"'EOT'" / PhpString" EOTX" / PhpString" EOT" )x"
        R"x(PhpSymbol[51]";")x");
    row("nullsafe in a string", "\"$a?->b\"",
        R"x(PhpString"\"" PhpStringSpecial"$a?->b" PhpString"\"")x",
        R"x(PhpString"\"" PhpStringSpecial"$a" PhpString"?->b\"")x");
    row("exception is a class name", "new Exception",
        R"x(PhpKey[55]"new" PhpWhitespace" " PhpIdentifier"Exception")x",
        R"x(PhpKey[55]"new" PhpWhitespace" " PhpKey[35]"Exception")x");
}

void TestWebLexer::php8Constructs()
{
    QFETCH(QString, text);
    QFETCH(QString, level8);
    QFETCH(QString, level5);
    WebLexer php8;
    QCOMPARE(php8.options().phpVersion, 8); // the default level
    php8.setStartMode(StartPhp);
    QCOMPARE(compact(text, php8), level8);
    if (!level5.isEmpty()) {
        WebLexerOptions o;
        o.phpVersion = 5;
        WebLexer php5(o);
        php5.setStartMode(StartPhp);
        QCOMPARE(compact(text, php5), level5);
    }
    // Every line lexed from its stored range alone gives the same tokens.
    const QStringList lines = WebLineStore::splitLines(text);
    php8.resetRange();
    for (int i = 0; i < lines.size(); ++i) {
        const quint32 before = php8.range();
        const QList<Tok> full = lexLine(php8, lines.at(i), i + 1);
        const quint32 after = php8.range();
        WebLexer fresh;
        fresh.setRange(before);
        QCOMPARE(lexLine(fresh, lines.at(i), i + 1), full);
        QCOMPARE(fresh.range(), after);
    }
}

void TestWebLexer::states_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    // Per token, "kind@language/phpState/markupState/cssState".
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, int mode, const char *text, const char *expected) {
        QTest::newRow(name) << mode << QString::fromUtf8(text) << QString::fromUtf8(expected);
    };
    row("multi-line strings", StartPhp, "'a\nb' \"c\nd\"",
        "PhpString@3/5 EndOfLine@3/5 PhpString@3/1 PhpWhitespace@3/0 PhpString@3/4 "
        "EndOfLine@3/4 PhpString@3/1 EndOfLine@3/0");
    row("backquote and heredoc", StartPhp, "`a\nb` <<<X\nX",
        "PhpString@3/6 EndOfLine@3/6 PhpString@3/1 PhpWhitespace@3/0 PhpSymbol@3/0 "
        "PhpString@3/7 EndOfLine@3/7 PhpString@3/1 EndOfLine@3/0");
    row("comments", StartPhp, "/* a\nb */ /** c\n@d */",
        "PhpComment@3/2 EndOfLine@3/2 PhpComment@3/1 PhpWhitespace@3/0 PhpDocComment@3/3 "
        "EndOfLine@3/3 PhpDocCommentTag@3/3 PhpDocComment@3/1 EndOfLine@3/0");
    row("markup tag states", StartMarkup, "<a href\n=\n\"x\ny\">",
        "MLTag@0/0/5 MLTagName@0/0/7 MLWhitespace@0/0/7 MLTagKey@0/0/8 EndOfLine@0/0/8 "
        "MLSymbol@0/0/9 EndOfLine@0/0/9 MLTagKeyValueQuoted@0/0/10 EndOfLine@0/0/10 "
        "MLTagKeyValueQuoted@0/0/7 MLTag@0/0/0 EndOfLine@0/0/0");
    row("markup comment", StartMarkup, "<!-- a\nb -->",
        "MLComment@0/0/1 EndOfLine@0/0/1 MLComment@0/0/0 EndOfLine@0/0/0");
    row("css states", StartCss, "p {\ncolor:\nred }",
        "CssSelector@1/0/0/0 CssWhitespace@1/0/0/0 CssSymbol@1/0/0/4 EndOfLine@1/0/0/4 "
        "CssProp@1/0/0/4 CssSymbol@1/0/0/5 EndOfLine@1/0/0/5 CssVal@1/0/0/5 "
        "CssWhitespace@1/0/0/5 CssSymbol@1/0/0/0 EndOfLine@1/0/0/0");
    row("languages", StartMarkup, "<style>p{}</style><script>x</script><?php ?>",
        "MLTag@0/0/5 MLTagName@0/0/7 MLTag@0/0/0 CssSelector@1/0/0/0 CssSymbol@1/0/0/4 "
        "CssSymbol@1/0/0/0 MLTag@0/0/5 MLTagName@0/0/6 MLTag@0/0/0 MLTag@0/0/5 "
        "MLTagName@0/0/7 MLTag@0/0/0 EsIdentifier@2/0/0/0 MLTag@0/0/5 MLTagName@0/0/6 "
        "MLTag@0/0/0 MLTag@3/0/0/0 PhpKey@3/0/0/0 PhpWhitespace@3/0/0/0 MLTag@3/0/0/0 "
        "EndOfLine@0/0/0/0");
    row("php in style and script", StartMarkup, "<style><?=1?></style><script><?=1?>",
        "MLTag@0/0/5 MLTagName@0/0/7 MLTag@0/0/0 MLTag@4/0/0/0 PhpKey@4/0/0/0 "
        "PhpNumber@4/0/0/0 MLTag@4/0/0/0 MLTag@0/0/5 MLTagName@0/0/6 MLTag@0/0/0 "
        "MLTag@0/0/5 MLTagName@0/0/7 MLTag@0/0/0 MLTag@5/0/0/0 PhpKey@5/0/0/0 "
        "PhpNumber@5/0/0/0 MLTag@5/0/0/0 EndOfLine@2/0/0/0");
}

void TestWebLexer::states()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    WebLexer lexer;
    lexer.setStartMode(WebStartMode(mode));
    lexer.resetRange();
    const QStringList lines = WebLineStore::splitLines(text);
    QStringList got;
    const QStringList want = expected.split(u' ');
    for (int i = 0; i < lines.size(); ++i) {
        for (const Tok &t : lexLine(lexer, lines.at(i), i + 1)) {
            const int fields = want.value(got.size()).count(u'/');
            QString s = QStringLiteral("%1@%2/%3")
                            .arg(QLatin1StringView(webTokenKindName(t.kind)))
                            .arg(t.language)
                            .arg(t.phpState);
            if (fields >= 2)
                s += QStringLiteral("/%1").arg(t.markupState);
            if (fields >= 3)
                s += QStringLiteral("/%1").arg(t.cssState);
            got.append(s);
        }
    }
    QCOMPARE(got.join(u' '), expected);
}

void TestWebLexer::startModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("range");
    QTest::addColumn<int>("language");
    QTest::newRow("markup") << int(StartMarkup) << 0u << int(WebLanguage::Markup);
    QTest::newRow("css") << int(StartCss) << 0x20000000u << int(WebLanguage::Css);
    QTest::newRow("script") << int(StartScript) << 0x40000000u << int(WebLanguage::Script);
    QTest::newRow("php") << int(StartPhp) << 0x60800000u << int(WebLanguage::PhpInMarkup);
}

void TestWebLexer::startModes()
{
    QFETCH(int, mode);
    QFETCH(quint32, range);
    QFETCH(int, language);
    QCOMPARE(webrange::startRange(WebStartMode(mode)), range);
    WebLexer lexer;
    lexer.setRange(range);
    QCOMPARE(lexer.range(), range);
    lexer.setLine(u"x", 1);
    QCOMPARE(int(lexer.language()), language);
}

void TestWebLexer::tagAndProperty()
{
    // Completion reads the tag being lexed and the property whose value is being lexed, also
    // on a later line.
    WebLexer lexer;
    lexer.resetRange();
    lexLine(lexer, u"<img src=\"a\"", 1);
    QCOMPARE(lexer.currentTag(), langdata::findHtmlTag(u"img"));
    const quint32 r = lexer.range();
    WebLexer other;
    other.setRange(r);
    other.setLine(u" alt=\"b\">", 2);
    QCOMPARE(other.markupRangeState(), int(MarkupTagBeforeKey));
    QCOMPARE(other.currentTag(), langdata::findHtmlTag(u"img"));
    other.next();
    QCOMPARE(other.tokenKind(), WebTokenKind::MLTagKey);

    WebLexer css;
    css.setStartMode(StartCss);
    css.resetRange();
    lexLine(css, u"p { border-style:", 1);
    QCOMPARE(css.currentCssProperty(), langdata::findCssProp(u"border-style"));
    WebLexer css2;
    css2.setRange(css.range());
    css2.setLine(u" dotted bogus", 2);
    QCOMPARE(css2.cssRangeState(), int(CssValues));
    css2.next();
    QCOMPARE(css2.tokenKind(), WebTokenKind::CssVal);
    css2.next();
    css2.next();
    QCOMPARE(css2.tokenKind(), WebTokenKind::CssValUndef);
}

void TestWebLexer::golden_data()
{
    QTest::addColumn<QString>("source");
    const QDir dir(QStringLiteral(TESSELLON_TEST_DIR "/lexer"));
    const QStringList sources = dir.entryList({QStringLiteral("golden_*")}, QDir::Files);
    for (const QString &name : sources) {
        if (!name.endsWith(QLatin1StringView(".tokens")))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
}

void TestWebLexer::golden()
{
    QFETCH(QString, source);
    const QString suffix = QFileInfo(source).suffix();
    WebLexer lexer;
    lexer.setStartMode(suffix == QLatin1StringView("css") ? StartCss
                       : suffix == QLatin1StringView("js") ? StartScript : StartMarkup);
    const QString dump = webTokenDump(WebLineStore::splitLines(readFile(source)), lexer);
    const QString goldenPath = source + QStringLiteral(".tokens");
    if (qEnvironmentVariableIsSet("TESSELLON_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
    }
    const QStringList want = readFile(goldenPath).split(u'\n');
    const QStringList got = dump.split(u'\n');
    for (int i = 0; i < std::min(want.size(), got.size()); ++i) {
        if (want.at(i) != got.at(i))
            QFAIL(qPrintable(QStringLiteral("dump line %1\n  got:  %2\n  want: %3")
                                 .arg(i + 1).arg(got.at(i), want.at(i))));
    }
    QCOMPARE(got.size(), want.size());
}

void TestWebLexer::validMarkup_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("htmlVersion");
    const QString dir = QStringLiteral(TESSELLON_TEST_DIR "/lexer/");
    QTest::newRow("html 4.01 strict") << dir + "valid_html401_strict.html" << 0;
    QTest::newRow("html 4.01 transitional") << dir + "valid_html401_transitional.html" << 1;
    QTest::newRow("xhtml 1.0 strict") << dir + "valid_xhtml10_strict.html" << 3;
    QTest::newRow("xhtml 1.0 transitional") << dir + "valid_xhtml10_transitional.html" << 4;
}

void TestWebLexer::validMarkup()
{
    QFETCH(QString, file);
    QFETCH(int, htmlVersion);
    const QString text = readFile(file);
    QVERIFY2(!text.isEmpty(), qPrintable(file));
    WebLexerOptions o;
    o.htmlVersion = htmlVersion;
    WebLexer lexer(o);
    lexer.resetRange();
    const QStringList lines = WebLineStore::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        lexer.setLine(lines.at(i), i + 1);
        for (; !lexer.eol(); lexer.next()) {
            if (webKindIn(kUndefKinds, lexer.tokenKind()))
                QFAIL(qPrintable(QStringLiteral("line %1: %2 %3").arg(i + 1)
                                     .arg(QLatin1StringView(webTokenKindName(lexer.tokenKind())))
                                     .arg(lexer.tokenText())));
        }
    }
}

void TestWebLexer::invalidMarkup_data()
{
    QTest::addColumn<int>("htmlVersion");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("token");
    auto row = [](const char *name, int version, int mode, const char *text, const char *kind,
                  const char *token) {
        QTest::newRow(name) << version << mode << QString::fromUtf8(text)
                            << QString::fromLatin1(kind) << QString::fromUtf8(token);
    };
    row("unknown tag", 1, StartMarkup, "<p><blink>x</blink></p>", "MLTagNameUndef", "blink");
    row("transitional tag in strict", 0, StartMarkup, "<center>x</center>", "MLTagNameUndef",
        "center");
    row("frameset tag in transitional", 4, StartMarkup, "<frameset>", "MLTagNameUndef",
        "frameset");
    row("upper case in xhtml", 3, StartMarkup, "<P>x</p>", "MLTagNameUndef", "P");
    row("end tag of empty element", 1, StartMarkup, "<br></br>", "MLTagNameUndef", "br");
    row("unknown attribute", 1, StartMarkup, "<p colour=\"red\">", "MLTagKeyUndef", "colour");
    row("attribute of another tag", 1, StartMarkup, "<p href=\"x\">", "MLTagKeyUndef", "href");
    row("transitional attribute in strict", 0, StartMarkup, "<body bgcolor=\"red\">",
        "MLTagKeyUndef", "bgcolor");
    row("unknown entity", 1, StartMarkup, "a &nbspx; b", "MLError", "&nbspx;");
    row("apos in html", 1, StartMarkup, "&apos;", "MLError", "&apos;");
    row("stray lt", 1, StartMarkup, "a < b", "MLError", "<");
    row("unknown selector", 1, StartCss, "blink { color: red }", "CssSelectorUndef", "blink");
    row("unknown property", 1, StartCss, "p { colour: red }", "CssPropUndef", "colour");
    row("css2 property in css1", 1, StartCss, "p { position: absolute }", "CssPropUndef",
        "position");
    row("unknown value", 1, StartCss, "p { color: reddish }", "CssValUndef", "reddish");
    row("value of another property", 1, StartCss, "p { display: bold }", "CssValUndef",
        "bold");
    row("bad colour", 1, StartCss, "p { color: #12 }", "CssValUndef", "#12");
    row("unit on a colour", 1, StartCss, "p { color: 12px }", "CssValUndef", "12px");
    row("css garbage", 1, StartCss, "p { color: red; } }", "CssError", "}");
    row("script garbage", 1, StartScript, "a # b", "EsError", "#");
    row("lone dollar", 1, StartPhp, "$ = 1;", "PhpError", "$");
    row("backslash", 1, StartPhp, "\\Foo\\bar();", "PhpError", "\\");
}

void TestWebLexer::invalidMarkup()
{
    QFETCH(int, htmlVersion);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, token);
    WebLexerOptions o;
    o.phpVersion = 5; // "\\" is the namespace separator at the PHP 8 level
    o.htmlVersion = htmlVersion;
    o.cssVersion = kind == QLatin1StringView("CssPropUndef") && token == "position" ? 1 : 2;
    WebLexer lexer(o);
    lexer.setStartMode(WebStartMode(mode));
    lexer.resetRange();
    QStringList flagged;
    lexer.setLine(text, 1);
    for (; !lexer.eol(); lexer.next()) {
        if (webKindIn(kUndefKinds, lexer.tokenKind()))
            flagged.append(QString::fromLatin1(webTokenKindName(lexer.tokenKind())) + u' '
                           + lexer.tokenText().toString());
    }
    // Every flagged token is the seeded fault (an invalid element is flagged at both tags).
    QVERIFY(!flagged.isEmpty());
    for (const QString &f : flagged)
        QCOMPARE(f, kind + u' ' + token);
}

void TestWebLexer::heredocLabelsAcrossLexers()
{
    // A range stored by one lexer resumes a heredoc in another lexer on another thread, also
    // for many different labels.
    for (int n = 0; n < 300; n += 37) {
        const QString label = QStringLiteral("LABEL_%1_XYZ").arg(n);
        WebLexer a;
        a.setStartMode(StartPhp);
        a.resetRange();
        quint32 r = 0;
        lexLine(a, QStringLiteral("$x = <<<%1").arg(label), 1, &r);
        QCOMPARE(webrange::phpState(r), int(PhpStateHeredoc));
        QList<Tok> closing;
        QList<Tok> body;
        // A plain thread: its join is visible to the thread checker, unlike QThread::wait.
        std::thread t([&] {
            WebLexer b;
            b.setRange(r);
            quint32 r2 = 0;
            body = lexLine(b, QString(label + QStringLiteral("X")), 2, &r2);
            b.setRange(r2);
            closing = lexLine(b, QString(label + u';'), 3);
        });
        t.join();
        QCOMPARE(body.first().phpState, int(PhpStateHeredoc));
        QCOMPARE(closing.first().kind, WebTokenKind::PhpString);
        QCOMPARE(closing.first().phpState, int(PhpStateComplete));
        QCOMPARE(closing.first().length, label.size());
        QCOMPARE(closing.at(1).symbol, int(PhpSymSemicolon));
    }
}

void TestWebLexer::incrementalRealCode()
{
    // For every line of the PHP code installed on the system: lexing the line from the range
    // stored for the previous line gives the same tokens and end range as the full pass, and
    // the tokens tile the line exactly.
    const QStringList files = phpFiles({QStringLiteral("/usr/share/php"),
                                        QStringLiteral("/usr/share/php-geshi")});
    if (files.isEmpty())
        QSKIP("no PHP code under /usr/share/php");
    WebLexer full;
    WebLexer single;
    qint64 lines = 0;
    for (const QString &path : files) {
        const QStringList text = WebLineStore::splitLines(readFile(path));
        full.resetRange();
        quint32 before = full.range();
        for (int i = 0; i < text.size(); ++i) {
            quint32 after = 0;
            const QList<Tok> a = lexLine(full, text.at(i), i + 1, &after);
            single.setRange(before);
            quint32 after2 = 0;
            const QList<Tok> b = lexLine(single, text.at(i), i + 1, &after2);
            if (a != b || after != after2)
                QFAIL(qPrintable(QStringLiteral("%1:%2 differs from the full pass")
                                     .arg(path).arg(i + 1)));
            int pos = 0;
            for (const Tok &t : a) {
                if (t.start != pos || (t.kind != WebTokenKind::EndOfLine && t.length <= 0))
                    QFAIL(qPrintable(QStringLiteral("%1:%2: gap or overlap at column %3")
                                         .arg(path).arg(i + 1).arg(pos + 1)));
                pos += t.length;
            }
            QCOMPARE(pos, int(text.at(i).size()));
            QCOMPARE(a.last().kind, WebTokenKind::EndOfLine);
            before = after;
            ++lines;
        }
    }
    qInfo("%lld lines in %lld files", lines, qint64(files.size()));
}

void TestWebLexer::garbage()
{
    // Arbitrary text in every start state and with every option never stalls: each token
    // takes at least one character and the range stays a fixed point of setRange/range.
    const QString alphabet = QStringLiteral("<?php%>=\"'`$@\\/*#{}()[];:.-+!&|^~,<<<EOT\n"
                                            "script style a b 0 1 \x01 \t é ?> -->");
    quint32 seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        WebLexerOptions o;
        o.phpAspTags = round & 1;
        o.phpShortTags = round & 2;
        o.htmlVersion = round % 6;
        WebLexer lexer(o);
        lexer.setRange(rnd() * 257u);
        const quint32 r = lexer.range();
        WebLexer again(o);
        again.setRange(r);
        QCOMPARE(again.range(), r);
        QString line;
        const int len = int(rnd() % 60);
        for (int i = 0; i < len; ++i)
            line += alphabet.at(int(rnd() % alphabet.size()));
        line.replace(u'\n', u' ');
        lexer.setLine(line, 1);
        int count = 0;
        while (!lexer.eol()) {
            QVERIFY(lexer.tokenLength() > 0);
            lexer.next();
            QVERIFY(++count <= line.size());
        }
        QCOMPARE(lexer.tokenStart(), int(line.size()));
    }
}

void TestWebLexer::tokensStreams_data()
{
    QTest::addColumn<QByteArray>("text");
    // 10,000 levels of markup, PHP blocks, brackets and braces.
    QByteArray deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<div><?php function f() { if (($a[\"x\"])) { ?>\n";
    for (int i = 0; i < 10000; ++i)
        deep += "<?php } } ?></div>\n";
    QTest::newRow("deep nesting") << deep;
    // One line of 10 MB.
    QByteArray line;
    line.reserve(10 << 20);
    line += "<?php ";
    while (line.size() < (10 << 20))
        line += "$abcdefgh=12345678;";
    QTest::newRow("one 10 MB line") << line;
}

void TestWebLexer::tokensStreams()
{
    // `tokens` writes its dump as it lexes: its memory stays flat however many tokens come
    // out, and every token comes out.
    QFETCH(QByteArray, text);
    const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
    if (!QFileInfo::exists(cli))
        QSKIP("tessellon-cli is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("input.php"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), text.size());
    }
    qint64 tokens = 0;
    {
        WebLexer lexer;
        lexer.resetRange();
        const QStringList lines = WebLineStore::splitLines(QString::fromLatin1(text));
        for (int i = 0; i < lines.size(); ++i) {
            lexer.setLine(lines.at(i), i + 1);
            for (++tokens; !lexer.eol(); ++tokens)
                lexer.next();
        }
    }
    QProcess p;
    p.start(cli, {QStringLiteral("tokens"), path});
    qint64 dumpLines = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(1000);
        dumpLines += p.readAllStandardOutput().count('\n');
    }
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(dumpLines, tokens);
    // The largest child so far (kilobytes on Linux): the text itself, not its dump.
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) == 0 && usage.ru_maxrss > 0)
        QVERIFY2(usage.ru_maxrss < 200 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
}

void TestWebLexer::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // golden file, or a text the output must contain
    const QString dir = QStringLiteral(TESSELLON_TEST_DIR "/lexer/");
    QTest::newRow("dump") << QStringList{"tokens", dir + "golden_mixed.php"} << 0
                          << dir + "golden_mixed.php.tokens";
    QTest::newRow("dump with mode") << QStringList{"tokens", dir + "golden_style.css", "--mode",
                                                   "css", "--php", "5", "--html", "4"}
                                    << 0 << dir + "golden_style.css.tokens";
    QTest::newRow("stats") << QStringList{"tokens", "--stats", dir} << 0
                           << QStringLiteral("files 1\n");
    QTest::newRow("bad mode") << QStringList{"tokens", dir + "golden_style.css", "--mode", "x"}
                              << 2 << QStringLiteral("unknown mode");
    QTest::newRow("bad version") << QStringList{"tokens", "x", "--php", "7"} << 2
                                 << QStringLiteral("--php takes 4, 5 or 8");
    QTest::newRow("missing file") << QStringList{"tokens", dir + "nope.php"} << 1
                                  << QStringLiteral("cannot read");
}

void TestWebLexer::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
    if (!QFileInfo::exists(cli))
        QSKIP("tessellon-cli is not built");
    QProcess p;
    p.start(cli, args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (expected.endsWith(QLatin1StringView(".tokens")))
        QCOMPARE(out, readFile(expected));
    else
        QVERIFY2(out.contains(expected), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestWebLexer)
#include "tst_weblexer.moc"
