/*
 * Checks the parts of program start-up inside one process, without windows. The hand-over tests
 * follow a list of file names from record to bytes and back, and later through a real local socket
 * between two instance objects; the others cover command line parsing, the ordered start steps,
 * temporary files, the last-opened list and the controller that decides when each file opens.
 * Slots ending in _data supply rows to the slot of the same name. The tests share only the private
 * runtime folder, which must be in the environment before an instance object is made; Qt Test
 * guarantees that by running initTestCase() first.
 */
#include "app/commandline.h"
#include "app/handover.h"
#include "app/signalwatcher.h"
#include "app/singleinstance.h"
#include "app/startsequence.h"
#include "app/startup.h"
#include "app/startupfiles.h"
#include "app/templist.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tessellon;

namespace {

// Turns the callback interface into a list that can be compared. The lambda fills a local by
// reference, so this relies on ReceiveParameters() making its calls before it returns.
QStringList received(const THandOverRecord &record)
{
    QStringList out;
    ReceiveParameters(record, [&](const QString &p) { out.append(p); });
    return out;
}

// Leaves a socket file behind with nobody listening, as a crashed first instance would.
bool makeStaleSocketFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must fit with a terminating zero, hence >= and not >. The zero itself comes from
    // the empty braces above, which clear the whole structure before the path is copied in.
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() is what creates the file. If socket() failed, fd is -1 and bind() fails as well, so
    // this one result covers both calls.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    // Closing a bound Unix socket does not remove its file. As listen() was not called, a later
    // connect finds the path but is refused, which is the state a takeover has to recognise.
    return bound && QFileInfo::exists(path);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void handOverRoundTrip_data();
    void handOverRoundTrip();
    void receiveParameters_data();
    void receiveParameters();
    void decodeRejectsBadRecords_data();
    void decodeRejectsBadRecords();
    void commandLine_data();
    void commandLine();

    void stepSequenceRunsInOrderAndStops();
    void tempFilesDeletedOrKept();
    void userTextFiles();
    void reopenListSplit();
    void controllerGatesHandOvers();

    void singleInstanceHandOverInProcess();
    void signalWatcherDeliversSignal();

private:
    // A member and not a local, so the folder outlasts all test slots; it is deleted together with
    // the test object.
    QTemporaryDir m_runtime;
};

void TestStartup::initTestCase()
{
    // A private runtime folder of our own: the lock and socket of these tests live there.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestStartup::handOverRoundTrip_data()
{
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QString>("text");

    // With one name the text is the name itself, without a line break after it. That is why a name
    // containing CR LF, as in the next row, can travel whole: a count of 1 means nothing is split.
    QTest::newRow("one name with spaces, whole")
        << QStringList{"/tmp/my file.php"} << 1u << "/tmp/my file.php";
    QTest::newRow("one name with a line break stays whole")
        << QStringList{"/tmp/a\r\nb.php"} << 1u << "/tmp/a\r\nb.php";
    QTest::newRow("two names, each followed by CR LF")
        << QStringList{"/a.php", "/b c.php"} << 2u << "/a.php\r\n/b c.php\r\n";
    // From two names on, every name gets its own CR LF, so an empty one shows as two breaks in a
    // row: "/a", CR LF, CR LF, "/c", CR LF. Dropping empty lines on arrival would lose it and
    // return two names for a count of 3.
    QTest::newRow("empty name in the middle survives")
        << QStringList{"/a", "", "/c"} << 3u << "/a\r\n\r\n/c\r\n";
    QTest::newRow("non-ASCII name") << QStringList{"/tmp/Übersicht ä.php"} << 1u
                                    << "/tmp/Übersicht ä.php";
    QTest::newRow("ftp location") << QStringList{"ftp://u@h:21/x.php", "/y"} << 2u
                                  << "ftp://u@h:21/x.php\r\n/y\r\n";
}

void TestStartup::handOverRoundTrip()
{
    QFETCH(QStringList, parameters);
    QFETCH(quint32, count);
    QFETCH(QString, text);

    const THandOverRecord record = makeHandOverRecord(parameters);
    QCOMPARE(record.count, count);
    QCOMPARE(record.text, text);

    // Through the wire format, delivered in two pieces as a socket may.
    const QByteArray wire = encodeHandOver(record);
    THandOverRecord decoded;
    // Half a record must give Incomplete and not Invalid, otherwise a receiver would drop a sender
    // whose bytes merely arrive in pieces.
    QCOMPARE(decodeHandOver(wire.left(wire.size() / 2), &decoded),
             HandOverDecode::Incomplete);
    qsizetype consumed = 0;
    // Bytes after the record must neither spoil it nor be counted: consumed has to equal the
    // record's own length, so that a caller can tell where the record ends.
    QCOMPARE(decodeHandOver(wire + "trailing", &decoded, &consumed), HandOverDecode::Complete);
    QCOMPARE(consumed, wire.size());
    QCOMPARE(decoded, record);
    QCOMPARE(received(decoded), parameters);
}

void TestStartup::receiveParameters_data()
{
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The count, not the text, chooses the reading. "a CR LF b" is one name with a count of 1 and
    // two names with a count of 2, as the rows below show.
    QTest::newRow("count 1: whole text") << 1u << "a\r\nb" << QStringList{"a\r\nb"};
    QTest::newRow("count 1: empty text is one empty name") << 1u << "" << QStringList{""};
    QTest::newRow("CR LF lines") << 2u << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("no trailing break") << 2u << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("LF and CR also end lines") << 3u << "a\nb\rc" << QStringList{"a", "b", "c"};
    // The text splits into "a", "", "b" and an empty rest after the last break. The empty line
    // between breaks is a name; the rest is only the end of the last line and is left out.
    QTest::newRow("empty line kept, empty tail dropped")
        << 3u << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
    QTest::newRow("count 0: nothing") << 0u << "" << QStringList{};
}

void TestStartup::receiveParameters()
{
    QFETCH(quint32, count);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(received(THandOverRecord{count, text}), expected);
}

void TestStartup::decodeRejectsBadRecords_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("expected");

    const QByteArray good = encodeHandOver(THandOverRecord{1, QStringLiteral("/a.php")});
    QByteArray noTerminator = good;
    noTerminator[noTerminator.size() - 1] = 'x';
    QByteArray embeddedZero = good;
    // The header takes 12 bytes: four letters, four for the count, four for the size. The text
    // starts at index 12, so index 13 lies inside it, before the terminating zero.
    embeddedZero[13] = '\0';
    QTest::newRow("other protocol") << QByteArray("GET / HTTP/1.0\r\n\r\n")
                                    << int(HandOverDecode::Invalid);
    // The announced size is 0x7fffffff, while only the header is present. It must be refused from
    // the header alone; answering Incomplete would keep the receiver waiting for about 2 GB. The
    // explicit length 12 is needed because the literal contains zero bytes.
    QTest::newRow("oversized text announced")
        << QByteArray("TSLN\0\0\0\1\x7f\xff\xff\xff", 12) << int(HandOverDecode::Invalid);
    // The size includes the terminating zero, so even an empty text has size 1 and a size of 0
    // cannot belong to a proper record.
    QTest::newRow("zero size") << QByteArray("TSLN\0\0\0\1\0\0\0\0", 12)
                               << int(HandOverDecode::Invalid);
    QTest::newRow("no terminating zero") << noTerminator << int(HandOverDecode::Invalid);
    QTest::newRow("zero inside the text") << embeddedZero << int(HandOverDecode::Invalid);
    QTest::newRow("nothing yet") << QByteArray() << int(HandOverDecode::Incomplete);
    QTest::newRow("half a header") << good.left(6) << int(HandOverDecode::Incomplete);
}

void TestStartup::decodeRejectsBadRecords()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, expected);
    THandOverRecord record;
    QCOMPARE(int(decodeHandOver(wire, &record)), expected);
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QStringList>("parameters");

    QTest::newRow("no arguments") << QStringList{} << false << QStringList{};
    QTest::newRow("-debug is the switch, not a file")
        << QStringList{"-debug", "/x.php"} << true << QStringList{"/x.php"};
    QTest::newRow("--DEBUG, any case") << QStringList{"--DEBUG"} << true << QStringList{};
    // Only dashes introduce the switch. A leading slash starts an absolute path on this platform,
    // so the argument stays a file name.
    QTest::newRow("/debug is a path") << QStringList{"/debug"} << false
                                      << QStringList{"/debug"};
    // The switch has to match as a whole word. Anything longer is treated as a relative name and
    // joined to the working folder, here /work.
    QTest::newRow("-debugger is a file name")
        << QStringList{"-debugger"} << false << QStringList{"/work/-debugger"};
    // Paths are also tidied: "sub/../a b.php" becomes "/work/a b.php". This is done on the text,
    // so none of these files or folders has to exist.
    QTest::newRow("relative names made absolute, order kept")
        << QStringList{"b.php", "sub/../a b.php", "/abs/c.php"} << false
        << QStringList{"/work/b.php", "/work/a b.php", "/abs/c.php"};
    QTest::newRow("ftp location untouched")
        << QStringList{"ftp://me@host:21/x.php"} << false
        << QStringList{"ftp://me@host:21/x.php"};
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    QFETCH(QStringList, parameters);
    const TCommandLine result = parseCommandLine(arguments, QStringLiteral("/work"));
    QCOMPARE(result.debug, debug);
    QCOMPARE(result.parameters, parameters);
}

void TestStartup::stepSequenceRunsInOrderAndStops()
{
    QStringList ran;
    TStepSequence sequence(QStringLiteral("test"), {"one", "two", "three", "four"});
    // Actions are attached in the order three, one, four, while the constructor's list fixes the
    // order of running. Step "two" gets no action and is passed over. The exception thrown by
    // "three" ends the run, so "four" is not reached and its text becomes the message.
    QVERIFY(sequence.setAction("three", [&] { ran << "three"; throw TStepStop{"no space"}; }));
    QVERIFY(sequence.setAction("one", [&] { ran << "one"; }));
    QVERIFY(sequence.setAction("four", [&] { ran << "four"; }));
    // An unknown step name is refused and not appended, which the unchanged list of names on the
    // next line confirms.
    QVERIFY(!sequence.setAction("five", [] {}));
    QCOMPARE(sequence.names(), (QStringList{"one", "two", "three", "four"}));

    QString step, message;
    QVERIFY(!sequence.run(&step, &message));
    QCOMPARE(ran, (QStringList{"one", "three"}));
    QCOMPARE(step, QStringLiteral("three"));
    QCOMPARE(message, QStringLiteral("no space"));

    // An empty function takes the action away again. "three" is then skipped like "two", nothing
    // stops the sequence, and run() succeeds without the optional output arguments.
    sequence.setAction("three", {});
    ran.clear();
    QVERIFY(sequence.run());
    QCOMPARE(ran, (QStringList{"one", "four"}));
}

void TestStartup::tempFilesDeletedOrKept()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("run1.php");
    const QString gone = dir.filePath("never-made.php");
    const QString busy = dir.filePath("busy.php"); // a non-empty folder cannot be removed
    const QString link = dir.filePath("dangling.lnk");
    QVERIFY(writeFile(plain, "<?php"));
    QVERIFY(QDir().mkpath(busy + "/inner"));
    QVERIFY(QFile::link(dir.filePath("nowhere"), link));

    TTempFileList list;
    // Five paths are added but "plain" comes twice, so the list holds four.
    for (const QString &path : {plain, gone, busy, link, plain})
        list.add(path);
    QCOMPARE(list.files().size(), 4);
    // A file that was never made counts as dealt with, so only the folder is returned. It also
    // stays in the list, while finished entries leave it.
    QCOMPARE(list.deleteAll(3, 1), QStringList{busy});
    QCOMPARE(list.files(), QStringList{busy});
    QVERIFY(!QFileInfo::exists(plain));
    // QFileInfo::exists() follows links and is false for a dangling one even while the link is
    // there, so the link itself has to be asked for.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(busy).isDir());
}

void TestStartup::userTextFiles()
{
    QTemporaryDir dir;
    // Missing: nothing loaded, writing creates it with CR LF line ends.
    TUserTextFile list(dir.filePath(kLastOpenedFilesFile));
    QVERIFY(!list.load());
    QVERIFY(list.saveLines({"/a.php", "ftp://u@h:21/b.php"}));
    QCOMPARE(readFile(list.path()), QByteArray("/a.php\r\nftp://u@h:21/b.php\r\n"));
    QVERIFY(list.load());
    QCOMPARE(list.lines(), (QStringList{"/a.php", "ftp://u@h:21/b.php"}));
    // Saving no lines must leave no bytes, not a single line break that would load as an empty
    // name.
    QVERIFY(list.saveLines({}));
    QCOMPARE(readFile(list.path()), QByteArray());

    // Something that cannot be read as the file is set aside, never written over.
    const QString blocked = dir.filePath(kNewPhpTemplateFile);
    // A folder with content stands where the file should be: it cannot be read as text or simply
    // replaced. load() reports failure, and saveText() must first move the folder away under a
    // ".damaged-" name, with the file inside it intact.
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(writeFile(blocked + "/keep", "mine"));
    TUserTextFile file(blocked);
    QVERIFY(!file.load());
    QVERIFY(file.saveText(builtInNewPhpTemplate()));
    QCOMPARE(readFile(blocked), builtInNewPhpTemplate().toUtf8());
    const QStringList aside = QDir(dir.path()).entryList({"new_template_php.txt.damaged-*"},
                                                         QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(dir.filePath(aside.first() + "/keep")), QByteArray("mine"));
    QVERIFY(builtInNewPhpTemplate().startsWith("<?php\r\n\r\n/**\r\n * @author [$username]"));
}

void TestStartup::reopenListSplit()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("here.php");
    QVERIFY(writeFile(existing, "x"));
    const QString deleted = dir.filePath("deleted.php");
    // Five entries go in and four come out: the empty one is dropped, and the folder counts as
    // missing because it is not a file. The FTP location passes without a check on disk. Both
    // lists keep the input order.
    const TReopenLists lists = splitReopenList(
        {deleted, "ftp://me@host:21/www/a.php", "", existing, dir.path()});
    QCOMPARE(lists.openable, (QStringList{"ftp://me@host:21/www/a.php", existing}));
    QCOMPARE(lists.missing, (QStringList{deleted, dir.path()}));
    QCOMPARE(couldNotOpenMessage(lists.missing),
             "The following file(s) could not be opened:\r\n\r\n" + deleted + "\r\n" +
                 dir.path());
}

void TestStartup::controllerGatesHandOvers()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.php"), b = dir.filePath("b c.php");
    QVERIFY(writeFile(a, "a"));
    QVERIFY(writeFile(b, "b"));
    const QString gone = dir.filePath("gone.php");
    QVERIFY(writeFile(dir.filePath(kLastOpenedFilesFile),
                      (b + "\r\n" + gone + "\r\n").toUtf8()));

    // The timings are constructor arguments, so the whole start can run here with small values.
    TStartupController controller(TStartupTimings{200, 20, 30, 10});
    QSignalSpy opened(&controller, &TStartupController::openRequested);
    QSignalSpy warned(&controller, &TStartupController::reopenFailed);

    controller.processParameters({a, "  ", "/own/missing.php"});
    QCOMPARE(controller.memoOpenParameter(), (QStringList{a, "  ", "/own/missing.php"}));
    controller.startParamReady();
    // The same file is also in the last-opened list. It must open twice, once from the list and
    // once from this queue: repeated names are not filtered out.
    controller.OnParameter(b); // before ready: queued, never dropped
    QCOMPARE(controller.pendingFiles(), QStringList{b});
    controller.startUpstart(dir.path() + "/");

    // Last opened files first (with one warning), then this start's own non-blank names.
    QTRY_COMPARE(opened.size(), 3);
    QCOMPARE(warned.size(), 1);
    QCOMPARE(warned.first().at(0).toStringList(), QStringList{gone});
    QCOMPARE(opened.at(0).at(0).toString(), b);
    QCOMPARE(opened.at(1).at(0).toString(), a);
    // A missing name from this start's own command line is still requested, unlike missing names
    // from the last-opened list or from later starts. The blank name was dropped.
    QCOMPARE(opened.at(2).at(0).toString(), QStringLiteral("/own/missing.php"));
    QVERIFY(controller.memoOpenParameter().isEmpty());

    QTRY_VERIFY(controller.isReady());
    // The early hand-over opens once the window is ready.
    QTRY_COMPARE(opened.size(), 4);
    QCOMPARE(opened.at(3).at(0).toString(), b);
    opened.clear();
    for (const QString &name : {b, gone, a})
        controller.OnParameter(name);
    // Even when ready, OnParameter() only queues. The check can expect all three names because no
    // event loop has run since; "gone" is dropped when the queue is worked off.
    QCOMPARE(controller.pendingFiles(), (QStringList{b, gone, a}));
    QTRY_COMPARE(opened.size(), 2); // only names of existing files, in order
    QCOMPARE(opened.at(0).at(0).toString(), b);
    QCOMPARE(opened.at(1).at(0).toString(), a);
    QVERIFY(controller.pendingFiles().isEmpty());
}

void TestStartup::singleInstanceHandOverInProcess()
{
    const QString id = QStringLiteral("{test-instance}");
    TSingleInstance first(id);
    QCOMPARE(first.claim(), TSingleInstance::Claim::First);
    // A socket file left by a crashed instance is taken over.
    QVERIFY(makeStaleSocketFile(first.serverPath()));
    QString error;
    QVERIFY2(first.listen(&error), qPrintable(error));

    TSingleInstance second(id);
    // Both objects live in one process, so the claim must hold between objects and not just
    // between processes.
    QCOMPARE(second.claim(), TSingleInstance::Claim::AlreadyRunning);

    QStringList got;
    connect(&first, &TSingleInstance::parameterReceived, this,
            [&](const QString &name) { got.append(name); });

    // A peer speaking something else is dropped; the server keeps serving.
    QLocalSocket garbage;
    garbage.connectToServer(first.serverPath());
    QVERIFY(garbage.waitForConnected(5000));
    // The first four bytes are not the record's opening letters, so the server can refuse at once
    // instead of waiting for more.
    garbage.write("hello there, not a record at all");
    garbage.flush();
    QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);

    // The sender blocks until acknowledged, so it runs on a thread of its own here (a plain
    // thread: its join is visible to the thread sanitizer, unlike QThread's internals).
    const QStringList names{"/x/one.php", "/x/two words.php"};
    std::atomic<bool> sent = false;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        // The result is stored before the done flag, so once the main thread sees done it reads
        // the final value of sent.
        sent = second.sendParameters(names);
        done = true;
    });
    // This wait runs the event loop in which the first instance accepts and acknowledges. Joining
    // the thread before it would block that loop and leave the sender without an answer.
    QTRY_VERIFY(done.load());
    sender.join();
    QVERIFY(sent.load());
    // Compared without waiting: by the time the sender has its acknowledgement, the names must
    // have been delivered, in order. It also shows that the garbage connection delivered none.
    QCOMPARE(got, names);

    // With nobody listening the sender gives up after its tries.
    TSingleInstance lonely(QStringLiteral("{nobody}"));
    // This instance holds the lock but does not call listen(), so connecting fails on each of the
    // three tries, 5 ms apart.
    QCOMPARE(lonely.claim(), TSingleInstance::Claim::First);
    TSingleInstance later(QStringLiteral("{nobody}"));
    TSingleInstance::SendOptions quick;
    quick.tries = 3;
    quick.pauseMs = 5;
    QVERIFY(!later.sendParameters({"/a"}, quick, &error));
    QVERIFY(!error.isEmpty());
}

void TestStartup::signalWatcherDeliversSignal()
{
    TSignalWatcher watcher({SIGTERM});
    // A guard as well as a check: without an active watcher, the SIGTERM raised below would end
    // the test program by its default action.
    QVERIFY(watcher.isActive());
    QSignalSpy spy(&watcher, &TSignalWatcher::signalReceived);
    ::raise(SIGTERM);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toInt(), int(SIGTERM));
}

// No test here needs a window, so a plain core application is enough to run the timers and
// sockets.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
