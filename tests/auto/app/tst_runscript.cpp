// Runs and previews without windows: the error list read from real interpreter output, the
// asynchronous runner with its time limit, local server addresses, HTML Tidy and the
// application list.
#include "app/runscript.h"
#include "app/runtools.h"
#include "common/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

// Needs no shared set-up: each test that touches files makes its own temporary folder, which is
// removed when the test returns. The slots ending in _data supply the rows for the test of the
// same name; the others run once, partly against the installed PHP and Tidy.
class TestRunScript : public QObject
{
    Q_OBJECT
private slots:
    void errorList_data();
    void errorList();
    void jumpTarget();
    void realRunInAwkwardFolder();
    void runPastTheLimitIsEnded();
    void stopAndMissingProgram();
    void localhost_data();
    void localhost();
    void applicationArgs_data();
    void applicationArgs();
    void applicationsFile();
    void tidyVariants();
    void history();

private:
    // The tests run a real interpreter, so PHP has to be installed on the machine.
    static QString php() { return resolvePhpInterpreter(QStringLiteral("php")); }
};

void TestRunScript::errorList_data()
{
    // kinds and lines belong together by position and give the expected rows in their expected
    // order.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QList<int>>("lines");

    // The notice is printed first but expected second: the result is {12, 3}, not the order of the
    // output.
    QTest::newRow("notice then parse error: parse error first")
        << "Notice: Undefined x in /s/tessellon_output_tmp.php on line 3\n"
           "Parse error: syntax error in /s/tessellon_output_tmp.php on line 12\n"
        << QStringList{"Parse error", "Notice"} << QList<int>{12, 3};
    // The result is an empty list, although the line has the same form as the messages that are
    // listed.
    QTest::newRow("warnings are not listed")
        << "Warning: Undefined variable $x in /s/a.php on line 2\nhello\n" << QStringList{}
        << QList<int>{};
    // Two spellings in one output: tags around the kind, the path and the line number, and a plain
    // "PHP " in front of the kind. Both must come out as the bare kind. The last line also has no
    // line break at its end.
    QTest::newRow("html markup and log prefix")
        << "<br />\n<b>Fatal error</b>:  Call to undefined function f() in <b>/s/a.php</b> on "
           "line <b>5</b><br />\nPHP Notice:  x in /s/a.php on line 9"
        << QStringList{"Fatal error", "Notice"} << QList<int>{5, 9};
    QTest::newRow("uncaught exception")
        << "PHP Fatal error:  Uncaught Exception: boom in /s/a.php:4\nStack trace:\n#0 {main}\n"
           "  thrown in /s/a.php on line 4"
        << QStringList{"Fatal error"} << QList<int>{4};
    // The table names the same error twice, once as "Fatal error: Uncaught Error" and once as
    // plain "Error". Only the first may become a row, with the line number taken out of its italic
    // tags.
    QTest::newRow("debugger extension's html rows")
        << "<br />\n<font size='1'><table class='xdebug-error xe-uncaught-exception'>\n"
           "<tr><th align='left' bgcolor='#f57900' colspan=\"5\"><span style='background-color:"
           " #cc0000; color: #fce94f; font-size: x-large;'>( ! )</span> Fatal error: Uncaught "
           "Error: Interface \"A\\B\" not found in /s/tessellon_output_tmp.php on line <i>9</i>"
           "</th></tr>\n<tr><th align='left' bgcolor='#f57900' colspan=\"5\"><span style=''>"
           "( ! )</span> Error: Interface \"A\\B\" not found in /s/tessellon_output_tmp.php on "
           "line <i>9</i></th></tr>\n<tr><th align='left' bgcolor='#e9b96e' colspan='5'>Call "
           "Stack</th></tr>\n"
        << QStringList{"Fatal error"} << QList<int>{9};
    // A kind counts only where a message begins. Here "Notice:" follows another word and "Parse
    // error" stands in the middle of a sentence.
    QTest::newRow("the words alone are not a message")
        << "My Notice: nothing here\nThis text mentions Parse error on line 5\n"
        << QStringList{} << QList<int>{};
}

void TestRunScript::errorList()
{
    QFETCH(QString, output);
    QFETCH(QStringList, kinds);
    QFETCH(QList<int>, lines);
    // The interpreter knows only the temporary copy. The parser gets both paths so that it can put
    // the document's path in place of the copy's.
    const TRunErrorRows rows = parseRunErrors(output, QStringLiteral("/s/tessellon_output_tmp.php"),
                                              QStringLiteral("/s/a.php"));
    QStringList gotKinds;
    QList<int> gotLines;
    for (const TRunErrorRow &r : rows) {
        gotKinds << r.kind;
        gotLines << r.line;
        QCOMPARE(r.path, QStringLiteral("/s/a.php"));
        QVERIFY(!r.message.contains(QLatin1String("<b>")));
        // The user never opened the temporary copy, so its name must not appear in a message.
        QVERIFY(!r.message.contains(QLatin1String("tessellon_output_tmp")));
    }
    // Comparing whole lists checks the number and the order of the rows along with their content.
    QCOMPARE(gotKinds, kinds);
    QCOMPARE(gotLines, lines);
}

void TestRunScript::jumpTarget()
{
    QTemporaryDir temp;
    // The file name itself contains "in ", so a parser that cuts the message at the wrong place
    // would end up with "c.php".
    const QString other = temp.filePath(QStringLiteral("in c.php"));
    QVERIFY(writeFileAtomically(other, "<?php\n"));
    const TRunErrorRow inOther{QStringLiteral("Fatal error"), 3,
                               QStringLiteral("Fatal error: x in ") + other +
                                   QStringLiteral(" on line 7"),
                               QStringLiteral("/doc.php")};
    QCOMPARE(runErrorTarget(inOther).path, other);
    QCOMPARE(runErrorTarget(inOther).line, 7);
    const TRunErrorRow missing{QStringLiteral("Notice"), 3,
                               QStringLiteral("Notice: x in /no/such.php on line 7"),
                               QStringLiteral("/doc.php")};
    QCOMPARE(runErrorTarget(missing).path, QStringLiteral("/doc.php"));
    QCOMPARE(runErrorTarget(missing).line, 3);
}

void TestRunScript::realRunInAwkwardFolder()
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("a \"quoted\" folder -f x"));
    QVERIFY(QDir().mkpath(folder));
    // This file is never written. Its path decides where the run's files go, and its name must
    // appear in the error messages.
    const QString doc = QDir(folder).filePath(QStringLiteral("x.php"));
    // With true for a saved document, both files belong beside it, and the folder given last stays
    // unused.
    const TRunPaths paths = runPaths(doc, true, QStringLiteral(".php"), temp.path());
    QCOMPARE(paths.script, QDir(folder).filePath(QStringLiteral("tessellon_output_tmp.php")));
    QCOMPARE(paths.output, QDir(folder).filePath(QStringLiteral("tessellon_output_tmp.htm")));
    QVERIFY(writeFileAtomically(paths.script, "<?php\necho 'cwd=' . basename(getcwd()) . "
                                              "' q=' . ($argv[1] ?? '');\n$u = $nope + 1;\n"
                                              "echo intdiv(1, 0);\n"));
    TScriptRunner runner;
    QSignalSpy done(&runner, &TScriptRunner::finished);
    PhpCommand command = previewRunCommand(php(), {}, false, paths.script,
                                           QStringLiteral("id=3"));
    // PHP hands everything after the script's name to the script, so its own options have to go in
    // front. They send errors to the output, where the parser looks for them, and keep a second
    // copy out of the log.
    command.arguments = QStringList{"-d", "display_errors=1", "-d", "log_errors=0"} +
                        command.arguments;
    QVERIFY(runner.start(command, paths.workingDir, paths.output));
    // start() only launches the process. The output file is read after finished has arrived.
    QVERIFY(runner.isRunning());
    QVERIFY(done.wait(20000));
    const auto result = done.at(0).at(0).value<TScriptRunner::Result>();
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    QFile out(paths.output);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(out.readAll());
    // The script prints the name of its working folder and its argument: the folder name came
    // through unchanged and "id=3" became "?id=3".
    QVERIFY2(text.contains(QStringLiteral("cwd=a \"quoted\" folder -f x q=?id=3")),
             qPrintable(text));
    const TRunErrorRows rows = parseRunErrors(text, paths.script, doc);
    // The warning is not listed; the uncaught division error is, on its line.
    QCOMPARE(int(rows.size()), 1);
    QCOMPARE(rows[0].kind, QStringLiteral("Fatal error"));
    QCOMPARE(rows[0].line, 4);
    // The script that ran was the copy, so the document's path in the message shows that the
    // replacement took place.
    QVERIFY(rows[0].message.contains(doc));
}

void TestRunScript::runPastTheLimitIsEnded()
{
    QTemporaryDir temp;
    const QString script = temp.filePath(QStringLiteral("sleep.php"));
    const QString pidFile = temp.filePath(QStringLiteral("pid"));
    // The script stores its own process id in the file named by its argument, so that the test can
    // look for the process afterwards. The flush pushes "started" out before the long sleep.
    QVERIFY(writeFileAtomically(script, "<?php\nfile_put_contents($argv[1], getmypid());\n"
                                        "echo \"started\\n\"; flush(); sleep(60);\n"));
    TScriptRunner runner;
    QSignalSpy done(&runner, &TScriptRunner::finished);
    const PhpCommand command{php(), {QStringLiteral("-f"), script, pidFile}, {}};
    // Three seconds leave PHP time to start and write its id, yet lie far below the 60 seconds of
    // sleep.
    QVERIFY(runner.start(command, temp.path(), temp.filePath(QStringLiteral("out.htm")),
                         3000));
    // Ten seconds are more than the limit and less than the sleep, so a signal in this time means
    // the run was cut short.
    QVERIFY(done.wait(10000));
    const auto result = done.at(0).at(0).value<TScriptRunner::Result>();
    QVERIFY(result.started);
    QVERIFY(result.timedOut);
    QVERIFY(!runner.isRunning());
    // Linux keeps a folder under /proc for every live process, named after its id; that is how the
    // check below sees whether the script is still there.
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    // The process is gone, not left running.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll())));
    QFile out(temp.filePath(QStringLiteral("out.htm")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    // What the script printed before it was ended is kept in the output file.
    QCOMPARE(out.readAll(), QByteArray("started\n"));
}

void TestRunScript::stopAndMissingProgram()
{
    QTemporaryDir temp;
    TScriptRunner runner;
    QSignalSpy done(&runner, &TScriptRunner::finished);
    QVERIFY(runner.start({php(), {QStringLiteral("-r"), QStringLiteral("sleep(60);")}, {}},
                         temp.path(), temp.filePath(QStringLiteral("o"))));
    // One runner handles one script at a time. The second start is refused, and the first run goes
    // on undisturbed, as its result below shows.
    QVERIFY(!runner.start({php(), {}, {}}, temp.path(), temp.filePath(QStringLiteral("p"))));
    // A short pause so that stop() meets a process that has come up.
    QTest::qWait(100);
    runner.stop();
    QVERIFY(done.wait(10000));
    QVERIFY(done.at(0).at(0).value<TScriptRunner::Result>().stopped);

    // The same runner can be used again after a run has ended. A missing program does not make
    // start() fail; the failure arrives through finished, like every other result.
    QVERIFY(runner.start({QStringLiteral("/no/such/php"), {}, {}}, temp.path(),
                         temp.filePath(QStringLiteral("o"))));
    QVERIFY(done.wait(10000));
    // Index 1, because the stopped run was the first emission.
    const auto failed = done.at(1).at(0).value<TScriptRunner::Result>();
    QVERIFY(!failed.started);
    QVERIFY(!failed.error.isEmpty());
}

void TestRunScript::localhost_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("port");
    // An empty address means that the file lies outside the server's root.
    QTest::addColumn<QString>("address");

    // The root ends in a slash here and has none in the other rows; both spellings have to work.
    QTest::newRow("third preview on port 8080")
        << localhostCopyPath(QStringLiteral("/srv/htdocs/site/index.php"), 3)
        << "/srv/htdocs/" << "8080" << "http://localhost:8080/site/index.php_tsln_tmp3.php";
    // Without a port there is no colon in the address either, and the blank in the file name
    // becomes %20.
    QTest::newRow("no port") << "/srv/htdocs/a b.php" << "/srv/htdocs" << ""
                             << "http://localhost/a%20b.php";
    // "/srv/htdocs2" begins with the characters of "/srv/htdocs", so comparing text alone is not
    // enough: the root must end at a folder boundary.
    QTest::newRow("root as a mere substring is outside")
        << "/srv/htdocs2/a.php" << "/srv/htdocs" << "80" << "";
    // The root's text occurs in this path, but not at its beginning.
    QTest::newRow("root inside the path is outside")
        << "/home/x/srv/htdocs/a.php" << "/srv/htdocs" << "80" << "";
    QTest::newRow("case matters") << "/srv/HTDOCS/a.php" << "/srv/htdocs" << "80" << "";
}

void TestRunScript::localhost()
{
    QFETCH(QString, file);
    QFETCH(QString, root);
    QFETCH(QString, port);
    QFETCH(QString, address);
    QCOMPARE(localhostAddress(file, {root, QStringLiteral("http://localhost/"), port}), address);
}

void TestRunScript::applicationArgs_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("args");

    // Without an active file the whole "-$activefile" is left out; no lone dash and no empty
    // argument may remain.
    QTest::newRow("no saved document") << "-$activefile -x" << "" << QStringList{"-x"};
    // The placeholder is found in any letter case. The path has to be put in after the parameters
    // were split, or its blanks and quotes would break it into pieces.
    QTest::newRow("path with spaces and quotes stays one argument")
        << "-$ACTIVEFILE --flag" << "/a b/\"c\" d.php"
        << QStringList{"/a b/\"c\" d.php", "--flag"};
    // Double quotes hold a parameter with blanks together and are removed themselves.
    QTest::newRow("quoted parameters") << "--title \"My Site\" -$activefile" << "/p.php"
                                       << QStringList{"--title", "My Site", "/p.php"};
}

void TestRunScript::applicationArgs()
{
    QFETCH(QString, parameters);
    QFETCH(QString, active);
    QFETCH(QStringList, args);
    QCOMPARE(applicationArguments(parameters, active), args);
}

void TestRunScript::applicationsFile()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("applications.xml"));
    TApplicationItems items;
    // A list that was never saved is not an error: loading succeeds with no items.
    QVERIFY(loadApplications(path, &items)); // missing: empty
    QVERIFY(items.empty());
    // The first name is made of characters that have a meaning in XML and must survive saving and
    // loading. The second item has empty parameters.
    items = {{QStringLiteral("Editor <&>"), QStringLiteral("/usr/bin/x y"),
              QStringLiteral("-$activefile")},
             {QStringLiteral("B"), QStringLiteral("/bin/b"), QString()}};
    QVERIFY(saveApplications(path, items));
    TApplicationItems back;
    QVERIFY(loadApplications(path, &back));
    // The empty parameters have to come back empty. The file must therefore tell an empty value
    // from a missing one, since a missing one gets the default below.
    QCOMPARE(back, items);
    // An item without parameters gets the default.
    QVERIFY(writeFileAtomically(path, "<application><item name=\"n\" application=\"/a\"/>"
                                      "</application>"));
    QVERIFY(loadApplications(path, &back));
    QCOMPARE(back.at(0).parameters, QStringLiteral("-$activefile"));
    QVERIFY(writeFileAtomically(path, "<application><item"));
    QString error;
    // A file cut off in the middle is reported as a failure with a text, unlike a missing file.
    QVERIFY(!loadApplications(path, &back, &error));
    QVERIFY(!error.isEmpty());
}

void TestRunScript::tidyVariants()
{
    const QStringList xml = tidyConfigLines(TidyVariant::Xml);
    // The lines are checked by position: the shared ones come first, the variant's own start at
    // index 6, and further shared ones follow to the end.
    QCOMPARE(xml.at(5), QStringLiteral("wrap: 0"));
    QCOMPARE(xml.mid(6, 3), (QStringList{"output-xml: yes", "add-xml-space: no",
                                         "add-xml-decl: yes"}));
    QCOMPARE(xml.constLast(), QStringLiteral("fix-backslash: yes"));
    // The default variant has exactly one line fewer than the XHTML one.
    QCOMPARE(tidyConfigLines(TidyVariant::Default).size() + 1,
             tidyConfigLines(TidyVariant::Xhtml).size());

    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    // A missing program fails the test instead of skipping it, so Tidy must be installed wherever
    // this runs.
    QVERIFY2(!tidy.isEmpty(), "tidy is needed (tools/install-deps.sh installs it)");
    QTemporaryDir temp;
    // Lines are passed without their line breaks and come back the same way, so they are joined
    // before the text is searched.
    const QStringList page = {
        "<html><head><title>t</title>",
        "<script language=\"javascript\" type=\"text/javascript\">var a;</script>",
        "</head><body><P>one<p>two</body></html>"};
    const TTidyResult r = runTidy(tidy, page, TidyVariant::Xhtml, temp.path());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString text = r.lines.join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("<p>one</p>")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("xmlns=\"http://www.w3.org/1999/xhtml\"")));
    // Nothing left behind in the private folder.
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    // An empty program path gives a result marked as failed.
    QVERIFY(!runTidy(QString(), page, TidyVariant::Default, temp.path()).ok);
}

void TestRunScript::history()
{
    QStringList h = {"a", "b", "c"};
    // An entry that is already there moves to the front and is not added twice: b with {a, b, c}
    // gives {b, a, c}. The function returns a new list, so h stays {a, b, c} for the next two
    // lines.
    QCOMPARE(addToHistory(h, "b"), (QStringList{"b", "a", "c"}));
    // An empty entry leaves the history as it was.
    QCOMPARE(addToHistory(h, ""), h);
    // With a limit of 3 the oldest entry is dropped: {d, a, b, c} is cut to {d, a, b}.
    QCOMPARE(addToHistory(h, "d", 3), (QStringList{"d", "a", "b"}));
}

// Creates an application object without a display. Its event loop is what delivers the runner's
// finished signals to the waiting spies.
QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
