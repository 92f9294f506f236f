// tessellon-cli format end to end on real files in a temporary folder: one file to standard
// output, folders with --check and --write, the real interpreter with --verify-php.
#include "../testfiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// exitCode stays -1 unless the program finishes, and no test here expects -1, so a run that never
// ended cannot pass for a result.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Puts "format" in front of the arguments, so callers pass only the options and paths of that
// subcommand.
Run cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
            QStringList{QStringLiteral("format")} + args);
    Run r;
    // False also when the program could not be started, not just after the two minutes. Leaving
    // here destroys the QProcess, which kills a child that is still running.
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

const QByteArray kMessy = "<?php\nif($a){b();}\n";
const QByteArray kTidy = "<?php\n\nif ($a)\n{\n    b();\n}\n";

} // namespace

class TestFormatCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneFileToStandardOutput();
    void checkListsAndWriteRewrites();
    void refusedFileIsNamedWithItsPlace();
    void verifyWithTheInterpreter();
    void psr12Profile();
};

// Qt Test calls this slot before the others and skips them if it fails, so an absent program gives
// one clear message.
void TestFormatCli::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli")),
             "tessellon-cli is built with the tests");
}

void TestFormatCli::oneFileToStandardOutput()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.php"));
    QVERIFY(writeFile(file, kMessy));
    const Run r = cli({file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, kTidy);
    QCOMPARE(readFile(file), kMessy); // untouched without --write
    // Many files need --write or --check.
    QCOMPARE(cli({dir.path()}).exitCode, 2);
}

void TestFormatCli::checkListsAndWriteRewrites()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString messy = dir.filePath(QStringLiteral("sub/messy.php"));
    const QString tidy = dir.filePath(QStringLiteral("tidy.php"));
    // Holds the same messy text as messy.php, so a run that ignored the file name would list or
    // rewrite it.
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(messy, kMessy));
    QVERIFY(writeFile(tidy, kTidy));
    QVERIFY(writeFile(other, kMessy));

    Run r = cli({QStringLiteral("--check"), dir.path()});
    QCOMPARE(r.exitCode, 1);
    // The exact comparison also proves that tidy.php and notes.txt are not listed. messy.php lies
    // in "sub", so the folder walk has to be recursive.
    QCOMPARE(r.out, messy.toUtf8() + '\n');
    QCOMPARE(readFile(messy), kMessy);

    r = cli({QStringLiteral("--write"), dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(readFile(messy), kTidy);
    QCOMPARE(readFile(tidy), kTidy);
    QCOMPARE(readFile(other), kMessy); // not a PHP file

    // A second check finds nothing left to do, so what --write produced counts as formatted.
    r = cli({QStringLiteral("--check"), dir.path()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
}

void TestFormatCli::refusedFileIsNamedWithItsPlace()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.php"));
    const QByteArray text = "<p>x</p>\n<?php\n  while ($a) {\n";
    QVERIFY(writeFile(bad, text));
    const Run r = cli({QStringLiteral("--write"), bad});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(bad.toUtf8() + ": error: Formatting failed! line 3, column 3: "),
             r.err.constData());
    QVERIFY2(r.err.contains("\"while\""), r.err.constData());
    QCOMPARE(readFile(bad), text);
}

void TestFormatCli::verifyWithTheInterpreter()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v.php"));
    const QByteArray text = "<?php\nnamespace A\\List;\nclass B { const NEW = 1; }\n"
                            "$x = fn($y) => $y ?? B::NEW;\necho (int) $x(2);\n";
    QVERIFY(writeFile(file, text));
    const Run r = cli({QStringLiteral("--verify-php"), QStringLiteral("--write"), file});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Without a real change, running the file below would prove nothing about the formatter.
    QVERIFY(readFile(file) != text);
    QProcess php;
    php.start(QStringLiteral("php"), {QStringLiteral("-n"), file});
    QVERIFY(php.waitForFinished(30000));
    QCOMPARE(php.readAllStandardOutput(), QByteArray("2"));
}

void TestFormatCli::psr12Profile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.php"));
    // Unlike the default layout in kTidy, this profile keeps the brace on the line of the "if". It
    // also drops the blanks inside the call's parentheses and puts one after the cast.
    QVERIFY(writeFile(file, "<?php\n\nif($a){\n    b( (int)$c );\n}\n"));
    const Run r = cli({QStringLiteral("--profile"), QStringLiteral("PSR-12"), file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("<?php\n\nif ($a) {\n    b((int) $c);\n}\n"));
}

QTEST_GUILESS_MAIN(TestFormatCli)
#include "tst_formatcli.moc"
