// tessellon-cli debug end to end: the real interpreter stops at a breakpoint and the command
// prints the break, the stack, the contexts, the locals, the evaluations and the output.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built command-line program as a child process and judges it by its exit code and by
// the text on its two output streams. A test builds its arguments from fixture paths, runCli waits
// for the process and hands back a Result, and the test searches that for expected fragments. Two
// tests drive QProcess themselves. Paths are made canonical because the same string goes into the
// --break argument and into the expected line, where a symbolic link in the folder could make the
// two differ. Tests share no state, as each run is a new process.
QString fixture(const char *name)
{
    // canonicalFilePath gives an empty string for a file that does not exist, so a misspelt
    // fixture name shows up as an empty script argument.
    return QFileInfo(QStringLiteral(TESSELLON_TEST_DIR "/fixtures/") + QLatin1String(name))
        .canonicalFilePath();
}

struct Result
{
    // Stays -1 when the process did not finish, so a check for 0 fails and err holds the reason.
    int code = -1;
    QString out, err;
};

// Blocks until the process ends or 60 seconds have passed. The two streams are kept apart, so a
// test can require that a text arrived on stderr and not merely somewhere.
Result runCli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"), args);
    Result r;
    // Generous: a debug run that never ends is the fault caught here.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to be gone, since p is destroyed on return and must not
        // still own a running child.
        p.waitForFinished();
        r.err = QStringLiteral("tessellon-cli debug did not end");
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TstCliDebug : public QObject
{
    Q_OBJECT
private slots:
    void breakpointAndEvaluations()
    {
        const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
        // Checked first so that a missing binary is reported as such and not as a wait that
        // failed.
        QVERIFY2(QFileInfo::exists(cli), "tessellon-cli is built with the tests");
        const QString script = QFileInfo(QStringLiteral(TESSELLON_TEST_DIR
                                                        "/fixtures/break9.php"))
                                   .canonicalFilePath();
        QProcess p;
        // No shell is involved, so the $, > and * in the expressions reach the program exactly as
        // written here.
        p.start(cli, {"debug", script, "--break", script + ":9", "--eval", "$count",
                      "--eval", "$obj->missing", "--eval", "$count * 2"});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + p.readAllStandardError()));
        // Each entry is searched for on its own, so their order in the output is not checked. With
        // $count at 3, the last evaluation gives 3 * 2 = 6. The null line ends in a blank because
        // the type is followed by an empty value.
        const QStringList expected = {
            "session tsln " + script,
            "break " + script + ":9",
            "    #0 greet " + script + ":9",
            "    #1 {main} " + script + ":13",
            "  contexts: Locals, Superglobals, User defined constants",
            "    $count = int 3",
            "    $greeting = string Hello",
            "  eval $count = int 3",
            "  eval $obj->missing = null ",
            "  eval $count * 2 = int 6",
            "start\n", "Hello, world!\n", "end 3\nexit code 0\n",
        };
        for (const QString &line : expected)
            QVERIFY2(out.contains(line), qPrintable(line + "\n---\n" + out));
        // The loop above would not notice a second stop. The blank after the word matters: the
        // script name break9.php also contains "break" but is not counted.
        QCOMPARE(out.count(QStringLiteral("break ")), 1);
    }

    void flows_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        // An empty string is contained in every string, so rows that pass QString() accept
        // whatever is on stderr.
        QTest::addColumn<QString>("stderrHas");
        const QString loop = fixture("loop.php");
        const QString throws = fixture("throws.php");
        QTest::newRow("uncaught exception ends the run, stderr kept")
            << QStringList{"debug", throws}
            << QStringList{"break " + throws + ":4 Fatal error: Uncaught Exception: boom",
                           "  context_get: ", "before\n", "exit code 255\n"}
            << "to stderr";
        QTest::newRow("fatal error ends the run")
            << QStringList{"debug", fixture("fatal.php")}
            << QStringList{"Uncaught Error: Call to undefined function", "exit code 255\n"}
            << "PHP Fatal error";
        // The values are running sums: 0, then 0+1=1, 1+2=3, 3+3=6, and the script ends with
        // 6+4=10. The first fragment spans a line break to pin the watch line directly above the
        // locals.
        QTest::newRow("watch re-read at each break")
            << QStringList{"debug", loop, "--break", loop + ":9", "--watch", "$total"}
            << QStringList{"watch $total = int 0\n  locals", "watch $total = int 1\n",
                           "watch $total = int 3\n", "watch $total = int 6\n", "done 10\n"}
            << QString();
        // The condition follows the line number after a question mark and does not appear in the
        // printed break line. The incomplete expression must yield an error text without failing
        // the run.
        QTest::newRow("conditional breakpoint and eval error text")
            << QStringList{"debug", loop, "--break", loop + ":9?$i == 3", "--eval", "$i +"}
            << QStringList{"break " + loop + ":9\n", "    $i = int 3",
                           "eval $i + = error: error evaluating code"}
            << QString();
        QTest::newRow("step into, then over")
            << QStringList{"debug", loop, "--break", loop + ":9?$i == 2", "--step", "2",
                           "--step-mode", "into"}
            << QStringList{"break " + loop + ":9\n", "break " + loop + ":4\n",
                           "    #0 add " + loop + ":4", "break " + loop + ":5\n"}
            << QString();
    }
    void flows()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QFETCH(QString, stderrHas);
        const Result r = runCli(args);
        // Holds for the failing scripts too, since their own exit code is only printed.
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        for (const QString &line : expected)
            QVERIFY2(r.out.contains(line), qPrintable(line + "\n---\n" + r.out));
        QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
    }

    void conditionHoldsOnce()
    {
        const QString loop = fixture("loop.php");
        const Result r = runCli({"debug", loop, "--break", loop + ":9?$i == 3"});
        QCOMPARE(r.out.count(QStringLiteral("break ")), 1);
    }

    void pathMappedBreakpoint()
    {
        // The engine runs a copy under another folder (as in a container); the breakpoint is
        // set on the local file and the break comes back as the local file.
        QTemporaryDir server;
        const QString copy = server.filePath("loop.php");
        QVERIFY(QFile::copy(fixture("loop.php"), copy));
        const QString local = QFileInfo(fixture("loop.php")).absolutePath();
        // Asked after the copy, since canonicalPath needs an existing file. The temporary folder
        // may be reached through a symbolic link, and the mapping has to begin with the path the
        // engine reports.
        const QString serverDir = QFileInfo(copy).canonicalPath();
        // The mapping is written server first, then local.
        const Result r = runCli({"debug", copy, "--break", local + "/loop.php:9?$i == 1",
                                 "--map", serverDir + "=" + local});
        QVERIFY2(r.out.contains("break " + local + "/loop.php:9\n"), qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("    #0 {main} " + local + "/loop.php:9"));
        QCOMPARE(r.out.count(QStringLiteral("break ")), 1);
    }

    void missingInterpreter()
    {
        QProcess p;
        p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
                {"debug", "x.php", "--php", "/nonexistent/php"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        // Compares the whole of stderr, so an extra message there fails as well. trimmed drops the
        // closing line break.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(),
                 QStringLiteral("The PHP interpreter could not be found. Please configure "
                                "your preferences in order to continue."));
    }
};

QTEST_GUILESS_MAIN(TstCliDebug)
#include "tst_clidebug.moc"
