#include "beautifier/codeformat.h"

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
    void keepsQualifiedNamesWhole_data();
    void keepsQualifiedNamesWhole();
    void lineBreaksFollowTheDocument();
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
    QTest::newRow("null coalescing") << "<?php $a = $b ?? $c; ?>";
    QTest::newRow("nullsafe operator") << "<?php $a = $b?->c; ?>";
    QTest::newRow("power operator") << "<?php $a = $b ** 2; ?>";
    QTest::newRow("spaceship") << "<?php $a = $b <=> $c; ?>";
    QTest::newRow("spread") << "<?php f(...$args); ?>";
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

void TestCodeFormat::keepsQualifiedNamesWhole_data()
{
    QTest::addColumn<int>("phpVersion");
    QTest::newRow("PHP 5 level") << 5; // "\\" is an error token there
    QTest::newRow("PHP 8 level") << 8; // lexed as PHP 5 by the engine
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
