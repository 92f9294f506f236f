#include "beautifier/codeformat.h"

#include "../testfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

Q_DECLARE_METATYPE(TCodeFormatOptions)

namespace {

// Formats `input` (lines joined by "\n") and returns the output with "\n" line breaks.
bool format(const TCodeFormatOptions &o, const QString &input, QString *output,
            QString *error = nullptr)
{
    TSynWebCodeFormat f;
    f.setOptions(o);
    return f.Format(input.split(QLatin1Char('\n')), output, error, QStringLiteral("\n"));
}

TCodeFormatOptions defaults()
{
    return TCodeFormatOptions();
}

} // namespace

class TestCodeFormat : public QObject
{
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void refuses_data();
    void refuses();
    void errorNamesLineAndConstruct();
    void keepsWhatPhpRuns_data();
    void keepsWhatPhpRuns();
    void keepsQualifiedNamesWhole_data();
    void keepsQualifiedNamesWhole();
    void lineBreaksFollowTheDocument();
    void nestingStaysLinear();
    void progressIsReported();
};

void TestCodeFormat::formats_data()
{
    QTest::addColumn<TCodeFormatOptions>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const TCodeFormatOptions d = defaults();
    TCodeFormatOptions sameLineBrace = d;
    sameLineBrace.AddNewLineBeforeBrace = false;
    TCodeFormatOptions noPeriodSpace = d;
    noPeriodSpace.SpaceAroundPeriod = false;
    TCodeFormatOptions removeComments = d;
    removeComments.RemoveComments = true;
    removeComments.RemoveDocComments = true;
    const TCodeFormatOptions psr12 = psr12CodeFormatOptions();

    QTest::newRow("if else, braces on own lines")
        << d << "<?php if($a){b();}else{c();} ?>"
        << "<?php\n\nif ($a)\n{\n    b();\n} else\n{\n    c();\n}\n\n?>";
    QTest::newRow("if else, one true brace")
        << sameLineBrace << "<?php if($a){b();}else{c();} ?>"
        << "<?php\n\nif ($a) {\n    b();\n} else {\n    c();\n}\n\n?>";
    QTest::newRow("function brace on its own line with one true brace")
        << sameLineBrace << "<?php function f(){return 1;} ?>"
        << "<?php\n\nfunction f()\n{\n    return 1;\n}\n\n?>";
    QTest::newRow("for header on one line")
        << d << "<?php for($i=0;$i<3;$i++) echo $i; ?>"
        << "<?php\n\nfor ($i = 0; $i < 3; $i++)\n    echo $i;\n\n?>";
    QTest::newRow("empty parameter list")
        << d << "<?php function f(){} ?>"
        << "<?php\n\nfunction f()\n{\n}\n\n?>";
    QTest::newRow("line comment stays after code")
        << d << "<?php\n$a = 1; // one\n$b = 2;\n?>"
        << "<?php\n\n$a = 1; // one\n$b = 2;\n\n?>";
    QTest::newRow("three blank lines become two")
        << d << "<?php\n$a = 1;\n\n\n\n$b = 2;\n?>"
        << "<?php\n\n$a = 1;\n\n\n$b = 2;\n\n?>";
    QTest::newRow("array call") << d << "<?php $x = array (1,2); ?>"
                                << "<?php\n\n$x = array(1, 2);\n\n?>";
    QTest::newRow("markup copied unchanged")
        << d << "<html>\n  <b>x</b>\n<?php echo 1; ?>\n</html>"
        << "<html>\n  <b>x</b>\n<?php\n\necho 1;\n\n?>\n</html>";
    QTest::newRow("continue 2 keeps its space")
        << d << "<?php while(1){while(1){continue 2;}} ?>"
        << "<?php\n\nwhile (1)\n{\n    while (1)\n    {\n        continue 2;\n    }\n}\n\n?>";
    QTest::newRow("minus minus stays apart")
        << d << "<?php $y = - -$x; ?>" << "<?php\n\n$y = - -$x;\n\n?>";
    QTest::newRow("number dot number without period spaces")
        << noPeriodSpace << "<?php $s = 1 . 2; ?>" << "<?php\n\n$s = 1 . 2;\n\n?>";
    QTest::newRow("heredoc body untouched")
        << d << "<?php\nif ($a) {\n$s = <<<EOT\n   keep   \n\tthis\nEOT;\n}\n?>"
        << "<?php\n\nif ($a)\n{\n    $s = <<<EOT\n   keep   \n\tthis\nEOT;\n}\n\n?>";
    QTest::newRow("multi-line string untouched")
        << d << "<?php\n$s = 'a\n    b  \nc';\n?>" << "<?php\n\n$s = 'a\n    b  \nc';\n\n?>";
    QTest::newRow("stray closing braces are harmless")
        << d << "<?php } } ?>\n<p>footer</p>" << "<?php\n\n}\n}\n\n?>\n<p>footer</p>";
    QTest::newRow("attribute kept when comments are removed")
        << removeComments << "<?php\n#[Pure]\nfunction f() {} // gone\n?>"
        << "<?php\n\n#[Pure]\nfunction f()\n{\n}\n\n?>";
    QTest::newRow("keywords lower-cased, names kept")
        << d << "<?php IF ($a) THROW NEW Exception(String::X); ?>"
        << "<?php\n\nif ($a)\n    throw new Exception(String::X);\n\n?>";
    QTest::newRow("doc comment gets stars")
        << d << "<?php\n/**\n   first\n   * second\n */\nfunction f() {}\n?>"
        << "<?php\n\n/**\n * first\n * second\n */\nfunction f()\n{\n}\n\n?>";
    // A plain block pushed while a construct is open once read the construct through a
    // pointer the push had moved (found by the fuzz target).
    QTest::newRow("plain block inside a braced body")
        << d << "<?php if($a){{b();}} ?>"
        << "<?php\n\nif ($a)\n{\n    {\n        b();\n    }\n}\n\n?>";
    QTest::newRow("PHP 7 and 8 operators")
        << d << "<?php $a=$b??$c; $a??=1; $x=$b?->c; $p=$b**2; $s=$b<=>$c; f(...$args); ?>"
        << "<?php\n\n$a = $b ?? $c;\n$a ??= 1;\n$x = $b?->c;\n$p = $b ** 2;\n$s = $b <=> $c;\n"
           "f(...$args);\n\n?>";
    QTest::newRow("names that are keywords elsewhere keep their case")
        << d << "<?php class A { const DEFAULT = 1; const NEW = 2; }\n"
                "f(Print: 5, self::NEW);\nuse Foo\\List, Bar\\Array\\Baz; ?>"
        << "<?php\n\nclass A\n{\n    const DEFAULT = 1;\n    const NEW = 2;\n}\n"
           "f(Print: 5, self::NEW);\nuse Foo\\List, Bar\\Array\\Baz;\n\n?>";
    QTest::newRow("casts without inner blanks")
        << d << "<?php $a = ( array ) $b + (int)$c - ( string )-$d; ?>"
        << "<?php\n\n$a = (array)$b + (int)$c - (string)-$d;\n\n?>";
    QTest::newRow("numbers with separators, binary heredoc")
        << d << "<?php $a = 1_000 + 0o17;\n$b = B<<<EOT\nx\nEOT;\n"
        << "<?php\n\n$a = 1_000 + 0o17;\n$b = B<<<EOT\nx\nEOT;\n";
    QTest::newRow("attribute, enum, match arms")
        << d << "<?php\n#[Attr(1)]\nenum E: string { case A = 'a'; }\n"
                "$r = match($x) { 1, 2 => 'a', default => 'b' };\n"
        << "<?php\n\n#[Attr(1)]\nenum E : string\n{\n    case A = 'a';\n}\n"
           "$r = match ($x) {\n    1, 2 => 'a',\n    default => 'b'\n};\n";
    QTest::newRow("closure inside a call")
        << d << "<?php $x = array_map(function ($a) use ($b) { $c = 1; return $a + $c; }, $l);\n"
        << "<?php\n\n$x = array_map(function ($a) use ($b)\n{\n    $c = 1;\n    return $a + $c;\n"
           "}, $l);\n";
    QTest::newRow("removed comments leave no extra blank lines")
        << removeComments << "<?php\n/** doc */\n\n$a = 1;\n// one\n\n\n$b = 2; # two\n"
        << "<?php\n\n$a = 1;\n\n\n$b = 2;\n";
    QTest::newRow("PSR-12: braces, return types, nullable, tight declare")
        << psr12
        << "<?php\ndeclare(strict_types = 1);\n\nclass A extends B\n{\n"
           "    public function f(? int $a, string ...$b) : ?static {\n"
           "        if($a){ return null;\n} else { return $this;\n}\n    }\n}\n"
        << "<?php\ndeclare(strict_types=1);\n\nclass A extends B\n{\n"
           "    public function f(?int $a, string ...$b): ?static\n    {\n"
           "        if ($a) {\n            return null;\n        } else {\n"
           "            return $this;\n        }\n    }\n}\n";
    QTest::newRow("PSR-12: the source's breaks inside statements stay")
        << psr12
        << "<?php\n\n$x = foo(\n    $a,\n    [\n        'k' => 1,\n    ]\n);\n"
           "$y = $this->a()\n    ->b(function ($v) {\n        return $v;\n    });\n"
           "try { a();\n} catch (E $e) { b();\n} finally { c();\n}\n"
           "if ($a) { b(); }\n"
        << "<?php\n\n$x = foo(\n    $a,\n    [\n        'k' => 1,\n    ]\n);\n"
           "$y = $this->a()\n    ->b(function ($v) {\n        return $v;\n    });\n"
           "try {\n    a();\n} catch (E $e) {\n    b();\n} finally {\n    c();\n}\n"
           "if ($a) { b(); }\n";
    // Layouts the PSR-12 profile keeps as they are. A closure body is indented from the line
    // the closure starts on, also when that line is aligned deeper than its brackets ask; the
    // chain goes on at the statement's alignment. A case label over several lines goes on from
    // its own line.
    const std::pair<const char *, const char *> psr12Kept[] = {
        {"PSR-12: closures inside kept continuation lines",
         "<?php\n"
         "return collect($this->dirs())\n"
         "            ->reject(function ($d) {\n"
         "                return ! is_dir($d);\n"
         "            })\n"
         "            ->reduce(function ($a, $d) {\n"
         "                return f($a, $d);\n"
         "            }, []);\n"
         "$u = $this->table()\n"
         "    ->where(function ($q) {\n"
         "        return $q;\n"
         "    })->update([\n"
         "        'owner' => 1,\n"
         "    ]);\n"},
        {"PSR-12: comments, casts and tight operators as the source has them",
         "<?php\n"
         "declare(strict_types=1);\n"
         "\n"
         "/*\n"
         "    Copyright (c) 2005 Someone\n"
         "\n"
         "    This file is free.\n"
         " */\n"
         "$ok = f($a) &&\n"
         "    (int) $b['x'] >= 1;\n"
         "$except = [\n"
         "    //\n"
         "];\n"
         "$flags = [\n"
         "    /*\n"
         "     * distinct\n"
         "     */\n"
         "    'distinct' => false,\n"
         "];\n"
         "[$a,,, $d] = $list;\n"
         "$r =& $x;// glued\n"
         "$m = ~$n;\n"
         "if (\n"
         "    $a\n"
         "    && ($b\n"
         "    || $c)\n"
         ") {\n"
         "    g();\n"
         "}\n"},
        {"PSR-12: case label over several lines",
         "<?php\n"
         "switch ($t) {\n"
         "    case T_CLASS:\n"
         "    case PHP_VERSION_ID < 80100\n"
         "        ? T_CLASS\n"
         "        : T_ENUM:\n"
         "        f();\n"
         "}\n"},
    };
    for (const auto &[name, text] : psr12Kept)
        QTest::newRow(name) << psr12 << QString::fromUtf8(text) << QString::fromUtf8(text);
    // Each formats again to itself: a template's blocks (no blank trails the open tag), an
    // attribute whose comment on its line is removed.
    QTest::newRow("PSR-12: blocks inside markup")
        << psr12 << "<p><?php if ($a) { ?>x<?php } ?></p>\n" << "<p><?php if ($a) {\n"
           "?>x<?php\n"
           "}\n"
           "?></p>\n";
    TCodeFormatOptions psr12NoComments = psr12;
    psr12NoComments.RemoveComments = true;
    QTest::newRow("PSR-12: attribute with a removed comment after it")
        << psr12NoComments << "<?php\n"
           "class A\n"
           "{\n"
           "    #[\\ReturnTypeWillChange] // phpcs:ignore\n"
           "    public function f()\n"
           "    {\n"
           "    }\n"
           "}\n"
        << "<?php\n"
           "class A\n"
           "{\n"
           "    #[\\ReturnTypeWillChange]\n"
           "    public function f()\n"
           "    {\n"
           "    }\n"
           "}\n";
    QTest::newRow("comments after and before a brace-less body")
        << d << "<?php\n"
           "if ($a)\n"
           "    b();\n"
           "/* next\n"
           "\n"
           "   more */\n"
           "c();\n"
           "if ($a)\n"
           "    // why\n"
           "    b();\n"
           "else\n"
           "    c();\n"
        << "<?php\n"
           "\n"
           "if ($a)\n"
           "    b();\n"
           "/* next\n"
           "\n"
           "more */\n"
           "c();\n"
           "if ($a)\n"
           "    // why\n"
           "    b();\n"
           "else\n"
           "    c();\n";
    // Pulling the "{" up behind the comment would comment it out.
    QTest::newRow("line comment before a brace keeps its line break")
        << sameLineBrace << "<?php\nif ($a) // note\n{\n    b();\n} // done\nelse {\n    c();\n}\n"
        << "<?php\n\nif ($a) // note\n{\n    b();\n} // done\nelse {\n    c();\n}\n";
    // The lexer reads a name that opens a line glued to ":" as a goto label: a wrapped ternary
    // keeps a blank there when the name is a built-in function or a keyword.
    TCodeFormatOptions tightTernary = d;
    tightTernary.SpaceAroundColon = tightTernary.SpaceAroundQuestionMark = false;
    tightTernary.WordwrapStart = 10;
    tightTernary.WordwrapAfter = 40;
    QTest::newRow("wrapped ternary before a function-named constant")
        << tightTernary
        << "<?php\n$rs = f($c, $sql, $COUNTRECS ? MYSQLI_STORE_RESULT : MYSQLI_USE_RESULT);\n"
           "$l = $a ? __LINE__ : 0;\n"
        << "<?php\n\n$rs = f($c, $sql, $COUNTRECS?\n    MYSQLI_STORE_RESULT :MYSQLI_USE_RESULT);\n"
           "$l = $a?__line__:0;\n";
    QTest::newRow("goto label named like a built-in function")
        << d << "<?php\nend:\n$i++;\nif ($i < 3) goto end;\n"
        << "<?php\n\nend:\n$i++;\nif ($i < 3)\n    goto end;\n";
    QTest::newRow("switch cases")
        << d << "<?php switch($a){case 1: b(); break; default: c();} ?>"
        << "<?php\n\nswitch ($a)\n{\n    case 1:\n        b();\n        break;\n"
           "    default:\n        c();\n}\n\n?>";
}

void TestCodeFormat::formats()
{
    QFETCH(TCodeFormatOptions, options);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString out;
    QString error;
    QVERIFY2(format(options, input, &out, &error), qPrintable(error));
    QCOMPARE(out, expected);
    // Formatting the result again changes nothing.
    QString again;
    QVERIFY2(format(options, out, &again, &error), qPrintable(error));
    QCOMPARE(again, out);
}

void TestCodeFormat::refuses_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("unclosed block after markup") << "<p>a</p>\n<?php if ($a) {\n$b = 1;";
    QTest::newRow("unclosed block after markup, no construct") << "<p>a</p>\n<?php $b = 1;";
}

void TestCodeFormat::refuses()
{
    QFETCH(QString, input);
    QString out;
    QString error;
    QVERIFY(!format(defaults(), input, &out, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(out, input);
}

void TestCodeFormat::errorNamesLineAndConstruct()
{
    TSynWebCodeFormat f;
    QString out;
    QString error;
    QVERIFY(!f.FormatText(QStringLiteral("<p>a</p>\n<?php\n$a = 1;\n  if ($a) {\n$b = 1;\n"), &out,
                          &error));
    QCOMPARE(f.lastError().line, 4);
    QCOMPARE(f.lastError().column, 3);
    QCOMPARE(f.lastError().construct, QStringLiteral("if"));
    QVERIFY2(error.startsWith(QStringLiteral("line 4, column 3: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("line 2")), qPrintable(error)); // the open tag
}

// Faults that only running the code shows: the formatted file must print what the original
// prints, under the real interpreter.
void TestCodeFormat::keepsWhatPhpRuns_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("U+2028 inside a string decides nothing")
        << QByteArray("<?php\n$s = 'a\xE2\x80\xA8" "b';\nif ($s) { echo bin2hex($s); }\n");
    QTest::newRow("a CR LF inside a string of an LF file")
        << QByteArray("<?php\n$s = 'a\r\nb';\n$t = <<<EOT\nc\r\nd\nEOT;\n"
                      "echo bin2hex($s . $t);\n");
    QTest::newRow("data after __halt_compiler")
        << QByteArray("<?php\n$f = fopen(__FILE__, 'r');\nfseek($f, __COMPILER_HALT_OFFSET__);\n"
                      "echo bin2hex(stream_get_contents($f));\n__halt_compiler();  if(1){ x\r\n"
                      "  ?> <?php y;\n");
    QTest::newRow("short tag block is text when short tags are off")
        << QByteArray("<? if ($a) { echo 1; } ?>\n<?php echo 2; ?>\n");
    QTest::newRow("shebang script")
        << QByteArray("#!/usr/bin/env php\n<?php\nif (1) { echo 'ok'; }\n");
    QTest::newRow("keyword-like names")
        << QByteArray("<?php\nnamespace Bar\\Array;\nclass A { const NEW = 1; const DEFAULT = 2; }\n"
                      "function f($Print) { return $Print; }\n"
                      "echo A::NEW + A::DEFAULT, f(Print: 5), \\Bar\\Array\\f(Print: 1);\n");
    QTest::newRow("goto label named like a built-in function")
        << QByteArray("<?php\n$i = 0;\nend:\n$i++;\nif ($i < 3) goto end;\necho $i;\n");
    QTest::newRow("numbers and binary heredoc")
        << QByteArray("<?php\necho 1_000 + 0o17, B<<<EOT\nx\nEOT;\n");
}

void TestCodeFormat::keepsWhatPhpRuns()
{
    QFETCH(QByteArray, source);
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.php"));
    const QString after = dir.filePath(QStringLiteral("after.php"));
    QVERIFY(writeFile(before, source));
    TSynWebCodeFormat f;
    QString out;
    QString error;
    // Latin-1 keeps every byte as it is, as the command line does for non-UTF-8 files.
    QVERIFY2(f.FormatText(QString::fromLatin1(source), &out, &error), qPrintable(error));
    QVERIFY(out != QString::fromLatin1(source)); // something was formatted
    QVERIFY(writeFile(after, out.toLatin1()));
    auto run = [](const QString &file) {
        QProcess php;
        php.start(QStringLiteral("php"), {QStringLiteral("-n"), QStringLiteral("-d"),
                                          QStringLiteral("short_open_tag=0"), file});
        php.waitForFinished(30000);
        return php.readAllStandardOutput() + "|exit " + QByteArray::number(php.exitCode());
    };
    const QByteArray expected = run(before);
    QVERIFY2(!expected.contains("error"), expected.constData());
    QCOMPARE(run(after), expected);
}

void TestCodeFormat::keepsQualifiedNamesWhole_data()
{
    QTest::addColumn<int>("phpVersion");
    QTest::newRow("PHP 5 level") << 5; // "\\" is an error token there
    QTest::newRow("PHP 8 level") << 8; // "\\" is a symbol of its own there
}

void TestCodeFormat::keepsQualifiedNamesWhole()
{
    // "A \\ B" is no longer one name in PHP 8: the separator never gets blanks, whatever
    // level the formatter is given.
    QFETCH(int, phpVersion);
    TSynWebCodeFormat f;
    f.setOptions(defaults());
    WebLexerOptions lexerOptions;
    lexerOptions.phpVersion = phpVersion;
    f.setLexerOptions(lexerOptions);
    const QString input =
        QStringLiteral("<?php namespace A\\B; use C\\D; $x=new \\E\\F(); $y=G\\h(1); ?>");
    QString out;
    QString error;
    QVERIFY2(f.Format(input.split(u'\n'), &out, &error, QStringLiteral("\n")),
             qPrintable(error));
    for (const char *name : {"namespace A\\B;", "use C\\D;", "new \\E\\F()", "G\\h(1)"})
        QVERIFY2(out.contains(QLatin1StringView(name)), qPrintable(out));
}

void TestCodeFormat::lineBreaksFollowTheDocument()
{
    TSynWebCodeFormat f;
    QString out;
    QVERIFY(f.FormatText(QStringLiteral("<?php\r\n$a=1;\r\n?>\r\n"), &out));
    QCOMPARE(out, QStringLiteral("<?php\r\n\r\n$a = 1;\r\n\r\n?>\r\n"));
    QVERIFY(f.FormatText(QStringLiteral("<?php\n$a=1;\n?>\n"), &out));
    QCOMPARE(out, QStringLiteral("<?php\n\n$a = 1;\n\n?>\n"));
}

// Indentation stops growing at 64 levels: output stays linear in the input for any nesting.
void TestCodeFormat::nestingStaysLinear()
{
    const int depth = 8000;
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("if ($a) {\n");
    text += QStringLiteral("$b = 1;\n");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("}\n");
    TSynWebCodeFormat f;
    QString out;
    QString error;
    QVERIFY2(f.FormatText(text, &out, &error), qPrintable(error));
    const QStringList lines = out.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString &l : lines)
        widest = std::max(widest, int(l.size()));
    QCOMPARE(widest, 64 * 4 + int(QStringLiteral("if ($a)").size()));
    QVERIFY(out.size() < qsizetype(lines.size()) * 300);
}

void TestCodeFormat::progressIsReported()
{
    TSynWebCodeFormat f;
    QList<int> kinds;
    f.ProgressUpdateTime = 0;
    f.OnProgress = [&](TCodeFormatCallbackType type, qint64 progress, qint64 max) {
        QVERIFY(progress <= max);
        kinds << int(type);
    };
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("$a%1 = %1;\n").arg(i);
    QString out;
    QVERIFY(f.FormatText(text, &out));
    QVERIFY(!kinds.isEmpty());
    QCOMPARE(kinds.first(), int(cfctShow));
    QCOMPARE(kinds.last(), int(cfctHide));
}

QTEST_GUILESS_MAIN(TestCodeFormat)
#include "tst_codeformat.moc"
