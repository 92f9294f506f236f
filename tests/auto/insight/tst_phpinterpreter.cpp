// The interpreter command lines against the real php and php-cgi: syntax check, preview run
// with parameters, profiling, and arguments that a shell would have misread.
#include "insight/phpinterpreter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// Program and arguments go to QProcess as a list with no shell between, so blanks, quotes and
// "$(x)" arrive unchanged. Returns all output as one text, and the exit code if asked for.
QByteArray run(const PhpCommand &c, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(c.environment());
    // Messages may go to either channel. Merged, they are found whatever the display settings of
    // the interpreter are.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(c.program, c.arguments);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAll();
}

// The file is closed on return, so its content is on disk before an interpreter starts. A failed
// QVERIFY leaves only this helper, not the test that called it.
void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TstPhpInterpreter : public QObject
{
    Q_OBJECT
private slots:
    // A bare name is looked up and comes back as a full path, while a full path is kept. An empty
    // result is the sign for not found.
    void resolve()
    {
        QCOMPARE(resolvePhpInterpreter("php"), QStringLiteral("/usr/bin/php"));
        QCOMPARE(resolvePhpInterpreter("/usr/bin/php-cgi"), QStringLiteral("/usr/bin/php-cgi"));
        QVERIFY(resolvePhpInterpreter("/nonexistent/php").isEmpty());
        QVERIFY(resolvePhpInterpreter("").isEmpty());
    }

    void syntaxCheck_data()
    {
        QTest::addColumn<QString>("php");
        QTest::addColumn<bool>("withIni");
        QTest::newRow("php") << "/usr/bin/php" << false;
        QTest::newRow("php with ini") << "/usr/bin/php" << true;
        QTest::newRow("php-cgi") << "/usr/bin/php-cgi" << false;
    }
    void syntaxCheck()
    {
        QFETCH(QString, php);
        QFETCH(bool, withIni);
        QTemporaryDir dir;
        // A name with blanks and shell characters reaches the interpreter as one argument.
        const QString file = dir.filePath("bad file; $(x) 'q'.php");
        write(file, "<?php\necho 1\necho 2;\n");
        QString ini;
        if (withIni) {
            ini = dir.filePath("my php.ini");
            write(ini, "display_errors=1\n");
        }
        const QByteArray out = run(syntaxCheckCommand(php, ini, file));
        QVERIFY2(out.contains("on line 3"), out.constData());
        QVERIFY(out.contains(QFileInfo(file).fileName().toUtf8()));
        // This builder takes the use of the ini file as a separate flag, so the path alone does
        // not decide. It must report the same error as the direct command.
        const QByteArray viaCheck = run(checkSyntaxCommand(php, ini, withIni, file));
        QVERIFY2(viaCheck.contains("on line 3"), viaCheck.constData());
    }

    void previewRunWithParameters()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("args.php");
        write(file, "<?php echo implode('|', array_slice($argv, 1));");
        int code = -1;
        // The parameter text is split at blanks outside quotes and the first piece gets a "?" in
        // front. The script drops its own name and joins the rest with "|", giving "?a=1&b=2|c d".
        const QByteArray out = run(previewRunCommand("/usr/bin/php", QString(), false, file,
                                                     "a=1&b=2 \"c d\""), &code);
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("?a=1&b=2|c d"));
    }

    void profile()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath("p.php");
        write(script, "<?php function f() { return 1; } f(); echo 'done';");
        PhpDebugOptions o;
        o.mode = PhpDebugMode::Profile;
        o.document = script;
        o.profileOutputDir = dir.path();
        int code = -1;
        // Profiling needs Xdebug in the interpreter. Its output file goes to the fresh folder, so
        // exactly one profile must be there afterwards.
        const QByteArray out = run(debugCommand("/usr/bin/php", o), &code);
        QCOMPARE(code, 0);
        QVERIFY2(out.endsWith("done"), out.constData());
        const QStringList profiles = QDir(dir.path()).entryList({"cachegrind.out.*"});
        QCOMPARE(profiles.size(), 1);
    }

    // Nothing is started here: only the built command is compared, so the paths need not exist.
    void debugArguments()
    {
        PhpDebugOptions o;
        o.document = "/w/my page.php";
        o.clientPort = 9123;
        o.ini = "/etc/my.ini";
        o.arguments = "x=1&y=2";
        const PhpCommand c = debugCommand("php-cgi", o);
        // Interpreter options have to stand before the script, as PHP hands whatever follows it to
        // the script. The session trigger is put before the user's parameters and joined to them
        // with "&".
        QCOMPARE(c.arguments, QStringList({"-c", "/etc/my.ini", "-dxdebug.mode=debug",
                                           "-dxdebug.client_host=127.0.0.1",
                                           "-dxdebug.client_port=9123",
                                           "-dxdebug.start_with_request=trigger",
                                           "/w/my page.php",
                                           "XDEBUG_SESSION_START=tsln&x=1&y=2"}));
        QCOMPARE(c.extraEnvironment.value("XDEBUG_SESSION"), QStringLiteral("tsln"));
        o.mode = PhpDebugMode::Run;
        o.arguments.clear();
        const PhpCommand r = debugCommand("php", o);
        QCOMPARE(r.extraEnvironment.value("XDEBUG_SESSION"), QStringLiteral("nodebug"));
        // With the arguments cleared, no "&" may be left at the end.
        QCOMPARE(r.arguments.last(), QStringLiteral("XDEBUG_SESSION_START=nodebug"));
    }
};

QTEST_GUILESS_MAIN(TstPhpInterpreter)
#include "tst_phpinterpreter.moc"
