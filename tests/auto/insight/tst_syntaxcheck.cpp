// The live syntax check: the interpreter's messages, the web check and the user items, runs
// of the real interpreter (time limit, awkward paths), the check cycle, and the command line.
#include "insight/syntaxcheck.h"
#include "insight/syntaxchecker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessellon;

// Covers the check in layers: text-only tests feed strings to the parser and the web check, later
// ones start a real PHP process, and the last runs the built command-line program. Each `_data`
// slot fills a table, and Qt Test calls the slot of the same name once per row. The two
// TSyntaxChecker tests need a running event loop: restart() arms the check, the document provider
// hands over the current text, and signal spies count what comes back.
Q_DECLARE_METATYPE(TCodeSyntaxErrorItem)

class TestSyntaxCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void phpMessages_data();
    void phpMessages();
    void userItems_data();
    void userItems();
    void webErrors();
    void realInterpreter_data();
    void realInterpreter();
    void hungInterpreterIsEnded();
    void burstOfEditsGivesOneCheck();
    void fixingClearsAndStaleResultsAreDropped();
    void commandLine();

private:
    static QStringList lines(const char *text)
    {
        return QString::fromUtf8(text).split(QLatin1Char('\n'));
    }
    bool m_havePhp = false;
};

void TestSyntaxCheck::initTestCase()
{
    m_havePhp = !resolvePhpInterpreter(QStringLiteral("php")).isEmpty();
    // A failure here makes Qt Test skip the remaining test slots, including those that only parse
    // text.
    QVERIFY2(m_havePhp, "php-cli is needed (tools/install-deps.sh installs it)");
}

void TestSyntaxCheck::phpMessages_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("plain") << "Parse error: syntax error, unexpected end in C:\\t.php on line 12"
                           << 1 << "Parse error" << 12 << "syntax error, unexpected end";
    // The second output line carries no "on line N" and must not become an item. The "PHP " log
    // prefix is not part of the expected kind.
    QTest::newRow("log prefix, two spaces")
        << "PHP Parse error:  syntax error, unexpected token \"}\" in /tmp/a b.php on line 3\n"
           "Errors parsing /tmp/a b.php"
        << 1 << "Parse error" << 3 << "syntax error, unexpected token \"}\"";
    QTest::newRow("html")
        << "<br />\n<b>Fatal error</b>:  Cannot redeclare f() in <b>/x/y.php</b> on line "
           "<b>7</b><br />"
        << 1 << "Fatal error" << 7 << "Cannot redeclare f()";
    // The message itself contains " in ", so it has to be cut at the last " in " before the path.
    // Cutting at the first would leave only "Cannot use 'x'".
    QTest::newRow("' in ' inside the message")
        << "Fatal error: Cannot use 'x' in this context in /p/q.php on line 4" << 1
        << "Fatal error" << 4 << "Cannot use 'x' in this context";
    // The two lines differ only in the log prefix and spacing, and must collapse into one item.
    QTest::newRow("same message on both channels")
        << "PHP Deprecated:  Old in /a.php on line 2\nDeprecated: Old in /a.php on line 2"
        << 1 << "Deprecated" << 2 << "Old";
    QTest::newRow("no error") << "No syntax errors detected in /tmp/x.php" << 0 << "" << 0 << "";
}

void TestSyntaxCheck::phpMessages()
{
    QFETCH(QString, output);
    QFETCH(int, count);
    const TCodeSyntaxErrorItems items = parsePhpErrorOutput(output);
    QCOMPARE(int(items.size()), count);
    // The remaining columns are only fillers in a row without errors, and items[0] would read past
    // the end of an empty list.
    if (count == 0)
        return;
    QFETCH(QString, kind);
    QFETCH(int, line);
    QFETCH(QString, message);
    QCOMPARE(items[0].kind, kind);
    QCOMPARE(items[0].line, line);
    // The interpreter's messages name a line but no column, so column 1 is expected for each of
    // them.
    QCOMPARE(items[0].column, 1);
    QCOMPARE(items[0].message, message);
}

void TestSyntaxCheck::userItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("todoPrefix");
    QTest::addColumn<QStringList>("todo");
    QTest::addColumn<QStringList>("bugs");

    QTest::newRow("php comment keeps its leading space")
        << "<?php\n// TODO: fix this\n$a = 1; //todo:later" << "TODO:"
        << QStringList{" fix this", "later"} << QStringList{};
    QTest::newRow("html comment") << "<p>\n<!--BUG:x-->\n</p>" << "TODO:" << QStringList{}
                                  << QStringList{"x"};
    // Read as a regular expression, "FIX?" would also match inside "FIXX" and turn the second line
    // into an item.
    QTest::newRow("prefix taken literally")
        << "// FIX? now\n// FIXX later" << "FIX?" << QStringList{" now"} << QStringList{};
    QTest::newRow("empty text is no item") << "// TODO:\n<!--TODO:-->" << "TODO:"
                                           << QStringList{} << QStringList{};
}

void TestSyntaxCheck::userItems()
{
    QFETCH(QString, text);
    QFETCH(QString, todoPrefix);
    QFETCH(QStringList, todo);
    QFETCH(QStringList, bugs);
    TSynWebSyntaxCheckSettings s;
    // Both prefixes get the same text, so a row need not care which of them applies to its kind of
    // comment. The prefix for bugs keeps its default, which the "BUG:" row relies on.
    s.TodoItemsPrefix1 = s.TodoItemsPrefix2 = todoPrefix;
    const TWebCheckResult r =
        webSyntaxCheck(text.split(QLatin1Char('\n')), {}, StartMarkup, s, false);
    QStringList gotTodo, gotBugs;
    for (const TCodeUserItem &i : r.todo)
        gotTodo << i.text;
    for (const TCodeUserItem &i : r.bugs)
        gotBugs << i.text;
    QCOMPARE(gotTodo, todo);
    QCOMPARE(gotBugs, bugs);
    QVERIFY(r.errors.empty());
}

void TestSyntaxCheck::webErrors()
{
    const QStringList text = lines("<html>\n<body>\n  <blink>x</blink>\n"
                                   "<style>p { colr: red; }</style>\n</body>\n</html>");
    TSynWebSyntaxCheckSettings s;
    const TWebCheckResult r = webSyntaxCheck(text, {}, StartMarkup, s);
    QVERIFY(!r.errors.empty());
    // Looks for one exact match anywhere in the list, so further errors or another order do not
    // fail the test.
    const auto has = [&](const QString &kind, int line, int column, const QString &message) {
        for (const TCodeSyntaxErrorItem &e : r.errors) {
            if (e.kind == kind && e.line == line && e.column == column && e.message == message)
                return true;
        }
        return false;
    };
    // Columns count from 1 and point at the name: two blanks and "<" put "blink" at column 4. On
    // the next line "<style>p { " takes 11 characters, so "colr" starts at 12.
    QVERIFY(has(QStringLiteral("HTML"), 3, 4, QStringLiteral("Invalid tag \"blink\"")));
    QVERIFY(has(QStringLiteral("CSS"), 4, 12, QStringLiteral("Invalid property \"colr\"")));
    // A cancelled walk stops early.
    const TWebCheckResult none = webSyntaxCheck(text, {}, StartMarkup, s, true, [] {
        return true;
    });
    QVERIFY(none.errors.empty());
}

void TestSyntaxCheck::realInterpreter_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<bool>("isError");

    QTest::newRow("parse error") << "plain" << "<?php\n$a = 1;\n$b = ;\n$c = 2;\n" << 3 << true;
    QTest::newRow("spaces and quotes in the folder")
        << "my \"odd\" folder 'x'" << "<?php\necho 1\necho 2;\n" << 3 << true;
    QTest::newRow("clean file") << "plain" << "<?php\necho 'ok';\n" << 0 << false;
    QTest::newRow("compile-time warning is no error")
        << "plain" << "<?php\ndeclare(foo=1);\necho 1;\n" << 2 << false;
}

void TestSyntaxCheck::realInterpreter()
{
    QFETCH(QString, folderName);
    QFETCH(QString, text);
    QFETCH(int, errorLine);
    QFETCH(bool, isError);
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkdir(folderName));
    TSynWebSyntaxCheckSettings s;
    // With the web check off, the result depends on the interpreter alone.
    s.SynWebSyntaxCheck = false;
    const TLintResult r = lintText(text.split(QLatin1Char('\n')), {}, StartMarkup, s,
                                   QDir(temp.path()).filePath(folderName));
    // Tells a run that found nothing from one that never took place; an empty list alone would
    // look the same for both.
    QVERIFY(r.phpChecked);
    if (errorLine == 0) {
        QVERIFY(r.php.empty());
        return;
    }
    QCOMPARE(int(r.php.size()), 1);
    QCOMPARE(r.php[0].line, errorLine);
    QCOMPARE(isPhpErrorKind(r.php[0].kind), isError);
    // The copy is gone again.
    QCOMPARE(QDir(QDir(temp.path()).filePath(folderName)).entryList(QDir::Files).size(), 0);
}

void TestSyntaxCheck::hungInterpreterIsEnded()
{
    // Sleeps for 30 seconds, far beyond the 5 second bounds below, so waiting for its natural end
    // would fail the test.
    const PhpCommand sleeper{resolvePhpInterpreter(QStringLiteral("php")),
                             {QStringLiteral("-r"), QStringLiteral("sleep(30);")},
                             {}};
    QElapsedTimer t;
    t.start();
    const TCapturedRun run = runCaptured(sleeper, 300);
    QVERIFY(run.started);
    QVERIFY(run.timedOut);
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // A cancel ends it as promptly.
    t.restart();
    // The 30000 ms limit cannot be what ends this run; the callback asks for the end after 200 ms.
    // It reads the same timer, which is why the timer is restarted first, as otherwise the first
    // call could already cancel.
    const TCapturedRun cancelled = runCaptured(sleeper, 30000, [&t] { return t.elapsed() > 200; });
    QVERIFY(cancelled.cancelled);
    QVERIFY(t.elapsed() < 5000);
    // A missing program reports that it could not start.
    const TCapturedRun missing = runCaptured({QStringLiteral("/nonexistent/php"), {}, {}}, 1000);
    QVERIFY(!missing.started);
    QVERIFY(!missing.error.isEmpty());
}

void TestSyntaxCheck::burstOfEditsGivesOneCheck()
{
    TSyntaxChecker checker;
    TSynWebSyntaxCheckSettings s;
    s.Interval = 150;
    checker.setSettings(s);
    QStringList text = lines("<?php\n$a = ;\n// TODO: x\n");
    // The text is captured by reference, so each call sees its current content rather than a copy
    // from the time of registration.
    checker.setDocumentProvider([&text] {
        TSyntaxChecker::Document d;
        d.valid = true;
        d.text = text.join(QLatin1Char('\n')).toUtf8();
        return d;
    });
    QSignalSpy php(&checker, &TSyntaxChecker::phpSyntaxChecked);
    QSignalSpy items(&checker, &TSyntaxChecker::userItemsChecked);
    // Typing faster than the interval never starts a check.
    for (int i = 0; i < 8; ++i) {
        // Each call comes about 50 ms after the last, under the 150 ms interval, and so pushes the
        // check back. The eight rounds last about 400 ms, long enough for a check to start if
        // restart() did not reset the wait.
        checker.restart();
        QTest::qWait(50);
    }
    QCOMPARE(checker.checksStarted(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(php.size(), 1, 10000);
    // The first index picks the emission, the second its first argument, which holds the error
    // list.
    const auto errors = php.at(0).at(0).value<TCodeSyntaxErrorItems>();
    QCOMPARE(int(errors.size()), 1);
    QCOMPARE(errors[0].line, 2);
    QCOMPARE(items.size(), 1);
    QCOMPARE(int(items.at(0).at(0).value<TCodeUserItems>().size()), 1);
    // No more checks without a change.
    QTest::qWait(500);
    // The 500 ms wait spans more than three intervals, so a timer that kept repeating would show
    // up as a second check.
    QCOMPARE(checker.checksStarted(), 1);
    QCOMPARE(php.size(), 1);
    // Nothing is left in the private folder.
    QCOMPARE(QDir(checker.tempFolder()).entryList(QDir::Files).size(), 0);
}

void TestSyntaxCheck::fixingClearsAndStaleResultsAreDropped()
{
    TSyntaxChecker checker;
    TSynWebSyntaxCheckSettings s;
    s.Interval = 50;
    checker.setSettings(s);
    // The unfinished condition is a parse error, so a result from this first text would be a
    // non-empty list.
    QStringList text = lines("<?php\nif (\n");
    bool changed = false;
    checker.setDocumentProvider([&] {
        TSyntaxChecker::Document d;
        d.valid = true;
        d.text = text.join(QLatin1Char('\n')).toUtf8();
        // The user types on while the first check runs: the edit is queued before the
        // worker can hand its result back, however fast the interpreter answers.
        if (!changed) {
            // Set before queuing, so only the first call schedules an edit; the call for the
            // second check would otherwise queue another and the cycle would go on.
            changed = true;
            // A zero timer fires only once control is back in the event loop, so the document
            // returned below still holds the broken text. Using the checker as context drops the
            // call if the checker is destroyed first.
            QTimer::singleShot(0, &checker, [&] {
                text = lines("<?php\necho 1;\n");
                checker.restart();
            });
        }
        return d;
    });
    QSignalSpy php(&checker, &TSyntaxChecker::phpSyntaxChecked);
    checker.restart();
    // Changed while the check runs: the old result must not arrive.
    QTRY_COMPARE_WITH_TIMEOUT(php.size(), 1, 10000);
    // An empty list can only come from the corrected text; had the first result been delivered, it
    // would be at index 0 with its error.
    QVERIFY(php.at(0).at(0).value<TCodeSyntaxErrorItems>().empty());
    // Leaves six intervals for a late or repeated result to arrive before counting again.
    QTest::qWait(300);
    QCOMPARE(php.size(), 1);
}

void TestSyntaxCheck::commandLine()
{
    QTemporaryDir temp;
    const QString bad = temp.filePath(QStringLiteral("bad file.php"));
    const QString good = temp.filePath(QStringLiteral("good.html"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?php\n// TODO: later\necho 1\necho 2;\n");
    f.close();
    QFile g(good);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("<html><body><p>ok</p></body></html>\n");
    g.close();
    const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
    QProcess p;
    p.start(cli, {QStringLiteral("lint"), bad, good, QStringLiteral("--items")});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // One faulty file is enough for exit code 1, though the other is fine; the second run, on the
    // good file alone, must give 0 and print nothing.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(out.contains(bad + QStringLiteral(":4:1: Parse error: syntax error")),
             qPrintable(out));
    QVERIFY2(out.contains(bad + QStringLiteral(":2:9: TODO:  later")), qPrintable(out));
    QVERIFY(!out.contains(good));
    p.start(cli, {QStringLiteral("lint"), good});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
}

// Creates a QCoreApplication, which is enough for the timers, signals and processes used here and
// needs no display.
QTEST_GUILESS_MAIN(TestSyntaxCheck)
#include "tst_syntaxcheck.moc"
