// tessellon-cli debug end to end: the real interpreter stops at a breakpoint and the command
// prints the break, the stack, the contexts, the locals, the evaluations and the output.
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TstCliDebug : public QObject
{
    Q_OBJECT
private slots:
    void breakpointAndEvaluations()
    {
        const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
        QVERIFY2(QFileInfo::exists(cli), "tessellon-cli is built with the tests");
        const QString script = QFileInfo(QStringLiteral(TESSELLON_TEST_DIR
                                                        "/fixtures/break9.php"))
                                   .canonicalFilePath();
        QProcess p;
        p.start(cli, {"debug", script, "--break", script + ":9", "--eval", "$count",
                      "--eval", "$obj->missing", "--eval", "$count * 2"});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + p.readAllStandardError()));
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
            "output:\nstart\nHello, world!\nend 3\nexit code 0\n",
        };
        for (const QString &line : expected)
            QVERIFY2(out.contains(line), qPrintable(line + "\n---\n" + out));
        QCOMPARE(out.count(QStringLiteral("break ")), 1);
    }

    void missingInterpreter()
    {
        QProcess p;
        p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
                {"debug", "x.php", "--php", "/nonexistent/php"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(),
                 QStringLiteral("The PHP interpreter could not be found. Please configure "
                                "your preferences in order to continue."));
    }
};

QTEST_GUILESS_MAIN(TstCliDebug)
#include "tst_clidebug.moc"
