// tessellon-cli complete end to end: a file in a temporary folder completed against the fixture
// project (names from another file and namespace), parameter hints, and bad input.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exit code stays at -1 when the program did not start or did not finish in time, so such a
// run can never match the codes 0, 1 and 2 the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program's `complete` subcommand and waits for it to end. The two output streams
// stay apart, because badInput() needs to see that an error leaves standard output empty.
Run cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
            QStringList{QStringLiteral("complete")} + args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Returns the path of the written file, or an empty string when opening fails or fewer bytes were
// written than given. The file is closed on return, so its text is on disk before another process
// reads it.
QString writeSource(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("use.php"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

const QString kProject = QStringLiteral(TESSELLON_COMPLETION_FIXTURES "/project");

} // namespace

class TestCompleteCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void completes_data();
    void completes();
    void parameterHint();
    void badInput_data();
    void badInput();
};

// Qt Test calls this before the other slots and runs none of them if it fails, so a missing
// program gives one message instead of a failure per row.
void TestCompleteCli::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli")),
             "tessellon-cli is built with the tests");
}

void TestCompleteCli::completes_data()
{
    QTest::addColumn<QByteArray>("source");
    // Line and column both count from 1, and the column is that of the caret. In "4:5" the caret
    // follows the four characters of `$i->` on the fourth line.
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    // Members of a class declared in another file of the project, through a `use` import.
    QTest::newRow("members through use")
        << QByteArray("<?php\nuse Shop\\Billing\\Invoice;\n$i = new Invoice();\n$i->\n")
        << QStringLiteral("4:5") << QStringLiteral("kind php-member")
        << QStringList{QStringLiteral("amount"), QStringLiteral("addTotal")};
    // Enum cases after "::".
    QTest::newRow("enum cases")
        << QByteArray("<?php\nuse Shop\\Billing\\Status;\nStatus::\n") << QStringLiteral("3:9")
        << QStringLiteral("kind php-static") << QStringList{QStringLiteral("Open")};
}

void TestCompleteCli::completes()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, position);
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    const QString file = writeSource(dir, source);
    QVERIFY(!file.isEmpty());
    const Run r = cli({file, position, QStringLiteral("--project"), kProject});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(kind), qPrintable(r.out.left(300)));
    // The newline in front ties the match to the start of a line. Only the beginning of the entry
    // is compared, and further entries are allowed.
    for (const QString &e : entries)
        QVERIFY2(r.out.contains(QStringLiteral("\nentry ") + e), qPrintable(e + '\n' + r.out));
}

void TestCompleteCli::parameterHint()
{
    QTemporaryDir dir;
    const QString file = writeSource(dir, "<?php\nstr_replace('a', \n");
    // `str_replace('a', ` is 17 characters long, so column 18 is just after the space, inside the
    // second argument.
    const Run r = cli({file, QStringLiteral("2:18"), QStringLiteral("--hint")});
    QCOMPARE(r.exitCode, 0);
    // The second argument is the current one (marked with stars).
    QVERIFY2(r.out.startsWith(QStringLiteral("function str_replace\nargument 2\nhint "
                                             "str_replace(array|string $search, "
                                             "*array|string $replace*")),
             qPrintable(r.out));
}

void TestCompleteCli::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    // Arguments that cannot be understood give 2, while a well-formed request for a file or
    // position that does not exist gives 1.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no position") << QStringList{QStringLiteral("x.php")} << 2
                                 << QStringLiteral("usage:");
    QTest::newRow("position not a number")
        << QStringList{QStringLiteral("x.php"), QStringLiteral("a:1")} << 2
        << QStringLiteral("usage:");
    QTest::newRow("missing file")
        << QStringList{QStringLiteral("/nonexistent/x.php"), QStringLiteral("1:1")} << 1
        << QStringLiteral("cannot read");
    QTest::newRow("outside the file") << QStringList{QStringLiteral("@"), QStringLiteral("9:1")}
                                      << 1 << QStringLiteral("outside the file");
}

void TestCompleteCli::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (args[0] == QLatin1String("@"))
        args[0] = writeSource(dir, "<?php\n");
    const Run r = cli(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCompleteCli)
#include "tst_completecli.moc"
