// The listener and debug sessions against the real interpreter with the real debugger
// extension, and against a hostile fake engine on a real socket.
#include "debugger/xdebugserver.h"
#include "debugger/xdebugtypes.h"
#include "insight/phpinterpreter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <utility>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tessellon;

namespace {

// What break9.php prints on a full run. The CLI tests compare it exactly; with php-cgi it is only
// the tail, because that interpreter writes headers in front of it.
const QByteArray kOutput = "start\nHello, world!\nend 3\n";

QString fixture(const char *name = "break9.php")
{
    return QFileInfo(QStringLiteral(TESSELLON_TEST_DIR "/fixtures/") + QLatin1String(name))
        .canonicalFilePath();
}

// Runs the GUI thread's queued calls until `cond` holds. The cap only keeps a broken build
// from hanging; nothing is asserted about time.
bool pumpUntil(const std::function<bool()> &cond)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the first pump, so one that already holds returns at once. It
    // runs on the calling thread between batches of events, so it can read Harness fields that the
    // handlers fill without a lock.
    while (!cond()) {
        if (t.elapsed() > 60000)
            return false;
        // Handles pending events for at most 5 ms, then the short sleep keeps the loop from
        // spinning while another thread or process does the work.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Records every event of the listener and its registry as a line of text.
struct Harness
{
    // Declared before `sessions`, whose initializer calls into it; members are initialized in
    // declaration order, so swapping the two would use an unconstructed server.
    TSynWebXdebugServer server;
    TXdebugSessions *sessions = server.Sessions();
    QStringList events;
    // Fatal messages are kept apart from `events`, so a test that compares the event list exactly
    // has to check this list as well.
    QStringList fatal;
    int starts = 0, stops = 0;
    bool autoRun = true;
    QList<TXdebugSessionItem> lastSessions;
    int lastActive = 0;
    QStringList stack, contextNames;
    // Filled from context 0 and never cleared: a variable missing from a later break keeps its
    // earlier value here, and one that is still present is overwritten.
    QMap<QString, QString> locals;
    QMap<int, QString> evaluations; // reported id -> type and value
    QMap<int, QByteArray> outputs;  // session id -> all output at the end
    QList<int> ended;               // session ids in the order they ended
    // Counts each reported context, whatever its number. The PHP scripts here yield three per
    // break (locals, superglobals, constants), so the tests take 3 as the sign that a break's
    // views are complete.
    int contexts = 0;
    // One entry per watch result, as "expression=value" or "expression=error:message"; the entries
    // accumulate over all breaks in the order they arrive.
    QStringList watchValues;
    QMap<int, IXMLPropertyType> properties; // FetchProperty answers by id
    // The same context 0 properties as `locals`, kept as whole objects so that a test can look at
    // child counts, truncation and full names.
    QMap<QString, IXMLPropertyType> localProps;

    Harness()
    {
        // Port 0 lets the system pick a free port, so tests don't collide with a debugger already
        // running. The port actually in use is read back through BoundPort().
        server.SetListenPort(0);
        server.OnFatalError = [this](QObject *, const QString &m) { fatal << m; };
        server.OnServerStart = [this](QObject *) { ++starts; events << "ServerStart"; };
        server.OnServerStop = [this](QObject *) { ++stops; events << "ServerStop"; };
        // The accept flag is left untouched, so the tests see the decision made without a
        // handler's help: "tsln" goes on to a session and "nodebug" doesn't.
        sessions->OnCanAccept = [this](TXdebugSessionThread *, const QString &name, bool &) {
            events << "CanAccept:" + name;
        };
        sessions->OnSessionStart = [this](TXdebugSessionThread *s, const QString &,
                                          const QString &, QVariant &userData) {
            // What is stored here comes back as the first argument of the later events; OnStdout
            // relies on that to file the output under its session id.
            userData = s->SessionId();
            events << "SessionStart";
            // Run this very session: with two engines starting at once the active one may
            // already be the other, and a queued run could be dropped by its break.
            if (autoRun)
                s->Queue(new TXdebugRequest("run"), false);
        };
        // Each call replaces the previous list, so `lastSessions` shows only the newest state. A
        // test that waits for a state must poll it through pumpUntil.
        sessions->OnSessions = [this](TXdebugSessions *, const QList<TXdebugSessionItem> &l,
                                      int active) {
            lastSessions = l;
            lastActive = active;
            events << "Sessions";
        };
        // Gives texts such as "Break:/tmp/x.php:4", which the tests match whole or filter by the
        // "Break:" prefix.
        sessions->OnBreak = [this](const QVariant &, const QString &file, int line,
                                   const QString &, const QString &) {
            events << QStringLiteral("Break:%1:%2").arg(file).arg(line);
        };
        sessions->OnCallStack = [this](const QVariant &, const IXMLResponseStackType &s) {
            stack.clear();
            for (int i = 0; i < s.Count(); ++i)
                stack << s.Item(i).Where();
            events << "CallStack";
        };
        sessions->OnContextNames = [this](const QVariant &,
                                          const IXMLResponseContextNamesType &n) {
            contextNames.clear();
            for (int i = 0; i < n.Count(); ++i)
                contextNames << n.Item(i).Name();
            events << "ContextNames";
        };
        sessions->OnContext = [this](const QVariant &, const IXMLResponseContextType &c) {
            // Only context 0, the locals, is stored. The other contexts still count and leave an
            // event, since the tests use those to tell when a break has been reported in full.
            if (c.Context() == 0) {
                for (const IXMLPropertyType &p : c.Items()) {
                    locals[p.Name()] = p.Value();
                    localProps[p.Name()] = p;
                }
            }
            ++contexts;
            events << "Context";
        };
        sessions->OnWatches = [this](const QVariant &, const QString &expression,
                                     const IXMLPropertyType *p, const QString &error) {
            // An empty expression carries no result: it marks the start of a refresh and is logged
            // under another name, so `watchValues` holds only real results.
            if (expression.isEmpty()) {
                events << "WatchesRefresh";
                return;
            }
            events << "Watch";
            watchValues << expression + "=" + (p ? p->Value() : "error:" + error);
        };
        sessions->OnEvaluate = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                      const QString &error) {
            // A null property means failure. An int 3 becomes "int:3", a PHP null becomes "null:"
            // with nothing after the colon, and a failure becomes "error:" plus the message.
            evaluations[id] = p ? p->Type() + ":" + p->Value() : "error:" + error;
        };
        sessions->OnProperty = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                      const QString &) {
            // Failed fetches leave no entry, so a test waiting for a number of properties runs
            // into the pumpUntil cap instead of passing on an error.
            if (p)
                properties.insert(id, *p);
        };
        sessions->OnViewError = [this](const QVariant &, const QString &command,
                                       const QString &) { events << "Refused:" + command; };
        sessions->OnStdout = [this](const QVariant &userData, const QByteArray &,
                                    const QByteArray &all, bool isEnd) {
            // Intermediate chunks are ignored; only the final call, which carries the accumulated
            // output, is stored and logged.
            if (isEnd) {
                outputs[userData.toInt()] = all;
                events << "StdoutEnded";
            }
        };
        sessions->OnContinue = [this](const QVariant &) { events << "Continue"; };
        sessions->OnSessionEnd = [this](TXdebugSessionThread *s, const QString &) {
            ended << s->SessionId();
            events << "SessionEnd";
        };
    }

    bool listen()
    {
        // Comparing with the count from before Start() lets this work again on a harness that has
        // started earlier. If Start() is refused the result is false at once; if the bind fails
        // later, no start event comes and the cap ends the wait.
        const int before = starts;
        return server.Start() && pumpUntil([&] { return starts > before; });
    }

    // Call this only after listen(), because the bound port is read here and handed to the
    // interpreter. The caller must keep the returned process for the whole test: destroying a
    // running QProcess kills it.
    std::unique_ptr<QProcess> startPhp(const QString &program, PhpDebugMode mode,
                                       const QString &document = fixture())
    {
        PhpDebugOptions o;
        o.mode = mode;
        o.document = document;
        o.clientPort = server.BoundPort();
        const PhpCommand c = debugCommand(program, o);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(c.environment());
        // Returns without waiting for the program. If it can't be started, the state falls back to
        // NotRunning, which finished() reports, so waits that also test finished() end early.
        p->start(c.program, c.arguments);
        return p;
    }

    // Matches whole entries only: counting "Context" doesn't include "ContextNames".
    int count(const QString &e) const { return int(events.count(e)); }
};

// Also true for a process that crashed or never started, so tests check the exit code or the
// session results separately. QProcess updates its state from the event loop, hence the use inside
// pumpUntil.
bool finished(QProcess &p)
{
    return p.state() == QProcess::NotRunning;
}

// `expected` appears in `events` in this order, possibly with other events between.
bool inOrder(const QStringList &events, const QStringList &expected)
{
    // `at` is the next expected entry still to be found. With events A, X, B and expected A, B it
    // goes 0, 1, 1, 2 and the result is true. An entry listed twice in `expected` needs two
    // separate events.
    int at = 0;
    for (const QString &e : events) {
        if (at < expected.size() && e == expected.at(at))
            ++at;
    }
    return at == expected.size();
}

// A fake engine on a real TCP connection: sends what it is given, then collects what the
// listener sends back until the connection closes.
struct FakeEngine
{
    std::thread thread;
    // Written by the engine thread without a lock, so it may be read only after join() or finish()
    // has returned.
    QByteArray received;

    FakeEngine(int port, QByteArray toSend, bool closeAtOnce)
    {
        // Port and bytes are captured by value, so temporaries passed by the caller may go away
        // while the thread runs. `this` is captured too, so the object must stay where it was
        // built.
        thread = std::thread([this, port, toSend, closeAtOnce] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                ::send(fd, toSend.constData(), size_t(toSend.size()), MSG_NOSIGNAL);
                // With `closeAtOnce` the socket closes right after the send, which gives the
                // listener an end of stream instead of a peer that waits for an answer.
                if (!closeAtOnce) {
                    char buf[4096];
                    pollfd p{fd, POLLIN, 0};
                    // The 30 seconds limit each silent wait, not the whole exchange. The loop ends
                    // on silence, on a read error, or on the 0 that recv returns when the listener
                    // closes the connection.
                    while (::poll(&p, 1, 30000) > 0) {
                        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
                        if (r <= 0)
                            break;
                        received.append(buf, int(r));
                    }
                }
            }
            ::close(fd);
        });
    }
    // A std::thread destroyed while still joinable terminates the program, so the join also has to
    // happen when a failed QVERIFY leaves the test early.
    ~FakeEngine() { join(); }
    void join()
    {
        // The check lets the destructor run after an explicit join; joining a thread twice would
        // throw.
        if (thread.joinable())
            thread.join();
    }
    bool done() const { return !const_cast<std::thread &>(thread).joinable(); }
};

// Builds the engine-to-listener framing: decimal body length, a NUL, the body, a NUL. The length
// leaves out the final NUL, so packet("<init") is "5", NUL, "<init", NUL.
QByteArray packet(const QByteArray &body)
{
    return QByteArray::number(body.size()) + '\0' + body + '\0';
}

// A scripted engine that answers every command the listener sends with `answer`.
struct RespondingEngine
{
    std::thread thread;
    // Guards `commands` while the engine thread is appending to it. Once the thread is joined, the
    // tests read the list directly.
    std::mutex lock;
    QList<QByteArray> commands;

    // Can be called while the engine is still running, which lets a test wait until a given
    // command has reached the engine.
    bool sent(const QByteArray &prefix)
    {
        std::lock_guard<std::mutex> l(lock);
        return std::any_of(commands.cbegin(), commands.cend(),
                           [&](const QByteArray &c) { return c.startsWith(prefix); });
    }

    // `answer` runs on the engine thread, so whatever it captures by reference must outlive the
    // engine and must not be touched elsewhere before the join. An empty result means that no
    // reply is sent.
    RespondingEngine(int port, QByteArray init,
                     std::function<QByteArray(const QByteArray &name, int id)> answer)
    {
        thread = std::thread([this, port, init, answer] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                ::send(fd, init.constData(), size_t(init.size()), MSG_NOSIGNAL);
                // TCP keeps no message boundaries: one read may hold half a command or several.
                // Bytes stay here until a NUL completes a command, and the inner loop then takes
                // out each complete one.
                QByteArray pending;
                char buf[4096];
                pollfd p{fd, POLLIN, 0};
                while (::poll(&p, 1, 30000) > 0) {
                    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
                    if (r <= 0)
                        break;
                    pending.append(buf, int(r));
                    int nul;
                    while ((nul = pending.indexOf('\0')) >= 0) {
                        const QByteArray command = pending.left(nul);
                        pending.remove(0, nul + 1);
                        {
                            // The lock covers only the append; it is released before the answer is
                            // computed and sent, so sent() on the test thread isn't held up by
                            // socket work.
                            std::lock_guard<std::mutex> l(lock);
                            commands << command;
                        }
                        const QList<QByteArray> words = command.split(' ');
                        // Commands look like "feature_set -i 1 -n ...", so word 0 is the name and
                        // word 2 the transaction id. value() yields an empty entry when a word is
                        // missing, which turns into id 0 instead of an out-of-range access.
                        const int id = words.value(2).toInt();
                        const QByteArray reply = answer(words.value(0), id);
                        if (!reply.isEmpty())
                            ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                    }
                }
            }
            ::close(fd);
        });
    }
    ~RespondingEngine() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

// `rest` continues an unfinished start tag, so the caller must close it: either attributes ending
// in "/>", or ">" followed by children and "</response>". The id has to be the one from the
// command, or the session drops the reply.
QByteArray reply(const QByteArray &command, int id, const QByteArray &rest)
{
    return packet("<response xmlns=\"urn:debugger_protocol_v1\" xmlns:xdebug=\""
                  "https://xdebug.org/dbgp/xdebug\" command=\"" + command
                  + "\" transaction_id=\"" + QByteArray::number(id) + "\" " + rest);
}

// The `idekey` is the name that OnCanAccept reports, so it decides whether the connection becomes
// a session. It goes into the XML unescaped and must not contain quotes or markup.
QByteArray initPacket(const QByteArray &idekey)
{
    return packet("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<init "
                  "xmlns=\"urn:debugger_protocol_v1\" fileuri=\"file:///tmp/x.php\" "
                  "language=\"PHP\" protocol_version=\"1.0\" appid=\"4242\" idekey=\""
                  + idekey + "\"><engine version=\"3.2.0\"><![CDATA[Xdebug]]></engine></init>");
}

// Joins the engine thread while running the GUI-thread calls the session makes meanwhile.
void finish(FakeEngine &engine)
{
    std::atomic<bool> joined{false};
    // Joining on this thread would stop the event loop, and the session could then wait for a
    // queued call while the engine waits for the session. The helper thread takes the blocking
    // join and the atomic flag reports when it is over.
    std::thread waiter([&] { engine.join(); joined = true; });
    pumpUntil([&] { return joined.load(); });
    // Needed even if the pump gave up, because the helper refers to locals of this function.
    // Afterwards the engine's fields can be read without a lock.
    waiter.join();
}

} // namespace

class TstXdebugSession : public QObject
{
    Q_OBJECT
private slots:
    void breakAtLine9_data()
    {
        QTest::addColumn<QString>("php");
        QTest::newRow("php-cli") << "/usr/bin/php";
        QTest::newRow("php-cgi") << "/usr/bin/php-cgi";
    }
    void breakAtLine9()
    {
        QFETCH(QString, php);
        Harness h;
        // Added before the listener starts, so the breakpoint is already in the registry when the
        // engine connects and the automatic run can stop on it.
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(fixture(), 9));
        h.autoRun = true;
        QVERIFY(h.listen());
        auto proc = h.startPhp(php, PhpDebugMode::Debug);
        // Waiting for the process as well means a script that runs through without stopping fails
        // at the next line instead of using up the whole time limit.
        QVERIFY(pumpUntil([&] { return h.contexts == 3 || finished(*proc); }));
        QCOMPARE(h.contexts, 3);

        const QString brk = QStringLiteral("Break:%1:9").arg(fixture());
        QVERIFY2(inOrder(h.events, {"CanAccept:tsln", "Sessions", "SessionStart", "Sessions",
                                    "Continue", "WatchesRefresh", "Sessions", brk, "CallStack",
                                    "ContextNames", "Context", "Context", "Context"}),
                 qPrintable(h.events.join(' ')));
        // The break is reported right after the session list, its views right after it.
        const int at = h.events.indexOf(brk);
        // Takes everything from the entry before the break to the end of the log, so this
        // comparison also fails on an extra or repeated event, which inOrder() would let through.
        QCOMPARE(h.events.mid(at - 1), QStringList({"Sessions", brk, "CallStack", "ContextNames",
                                                   "Context", "Context", "Context"}));
        QCOMPARE(h.count(brk), 1);
        QCOMPARE(h.stack, QStringList({"greet", "{main}"}));
        QCOMPARE(h.contextNames,
                 QStringList({"Locals", "Superglobals", "User defined constants"}));
        QCOMPARE(h.locals.value("$greeting"), QStringLiteral("Hello"));
        QCOMPARE(h.locals.value("$count"), QStringLiteral("3"));
        QCOMPARE(h.lastSessions.size(), 1);
        QCOMPARE(h.lastSessions.first().status, TXdebugStatus::Break);

        // Run to the end: stop, the whole output, session end; the listener keeps going.
        h.events.clear();
        QVERIFY(h.sessions->Run() > 0);
        // The session end and the process exit reach this thread by different routes and in no
        // fixed order, so both are awaited.
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1 && finished(*proc); }));
        QCOMPARE(h.events.mid(h.events.size() - 3),
                 QStringList({"Sessions", "StdoutEnded", "SessionEnd"}));
        QVERIFY(inOrder(h.events, {"Continue", "Sessions", "StdoutEnded", "SessionEnd"}));
        // The CGI interpreter writes its headers first; the script's output follows whole.
        const QByteArray output = h.outputs.value(h.ended.first());
        QVERIFY2(output.endsWith(kOutput), output.constData());
        // The suffix "/php" matches only the CLI row, since "/usr/bin/php-cgi" ends differently.
        // There the captured output must equal the script's output, with nothing in front.
        if (php.endsWith(QLatin1String("/php")))
            QCOMPARE(output, kOutput);
        QCOMPARE(proc->exitCode(), 0);
        QVERIFY(h.fatal.isEmpty());
        QVERIFY(h.server.Listening());
        QCOMPARE(h.sessions->SessionCount(), 0);
        QCOMPARE(h.sessions->Run(), -1); // no active session: nothing is queued
    }

    void nodebugRefused()
    {
        Harness h;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(fixture(), 9));
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Run);
        QVERIFY(pumpUntil([&] { return finished(*proc); }));
        QCOMPARE(proc->exitCode(), 0);
        // With the session refused, the script runs undebugged and its output is read straight
        // from the process instead of from OnStdout.
        QCOMPARE(proc->readAllStandardOutput(), kOutput);
        // The exact list shows that the breakpoint had no effect: the name was asked about, and no
        // session start, break or output event followed.
        QCOMPARE(h.events, QStringList({"ServerStart", "CanAccept:nodebug"}));
        QVERIFY(h.fatal.isEmpty());
        // The connection's thread may wind down after PHP has exited, so the count is awaited
        // instead of compared at once.
        QVERIFY(pumpUntil([&] { return h.sessions->LiveCount() == 0; }));
    }

    void evaluate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("variable") << "$count" << "int:3";
        QTest::newRow("unknown property") << "$obj->missing" << "null:";
        QTest::newRow("expression with blanks") << "$count * 2" << "int:6";
        // The text contains " -n x", which looks like a command option; it must reach the engine
        // as part of the expression and come back unchanged in the value.
        QTest::newRow("text with quotes and hyphens") << "$obj->name . \" -n x\""
                                                      << "string:world -n x";
        QTest::newRow("error: the engine's message") << "$count +"
                                                     << "error:error evaluating code";
    }
    void evaluate()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        Harness h;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(fixture(), 9));
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug);
        QVERIFY(pumpUntil([&] { return h.contexts == 3 || finished(*proc); }));
        // The returned id is positive when the request is queued, and the same id arrives with the
        // answer. The later check on the keys therefore shows that exactly one answer came and
        // that it belongs to this request.
        const int id = h.sessions->Evaluate(expression);
        QVERIFY(id > 0);
        QVERIFY(pumpUntil([&] { return !h.evaluations.isEmpty() || finished(*proc); }));
        QCOMPARE(h.evaluations.keys(), QList<int>({id}));
        QVERIFY2(h.evaluations.value(id).startsWith(result), qPrintable(h.evaluations.value(id)));
        h.sessions->Run();
        QVERIFY(pumpUntil([&] { return finished(*proc) && h.ended.size() == 1; }));
        QVERIFY(h.fatal.isEmpty());
    }

    void twoProcesses()
    {
        Harness h;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(fixture(), 9));
        QVERIFY(h.listen());
        auto first = h.startPhp("/usr/bin/php", PhpDebugMode::Debug);
        auto second = h.startPhp("/usr/bin/php", PhpDebugMode::Debug);
        // The second break drops the first session's unsent view requests, so only the
        // states are awaited here.
        const auto bothAtBreak = [&] {
            // The size is checked first, because at(0) and at(1) require two entries and the list
            // grows as the engines connect.
            return h.lastSessions.size() == 2
                && h.lastSessions.at(0).status == TXdebugStatus::Break
                && h.lastSessions.at(1).status == TXdebugStatus::Break;
        };
        QVERIFY(pumpUntil([&] { return bothAtBreak() || finished(*first) || finished(*second); }));
        QVERIFY(bothAtBreak());
        const int a = h.lastSessions.at(0).id, b = h.lastSessions.at(1).id;
        // The session whose state changed last is the active one; commands go to it.
        const int last = h.lastActive;
        QVERIFY(last == a || last == b);
        // Which process breaks last depends on timing, so the test takes the active session from
        // the event and derives the other one instead of assuming an order.
        const int other = last == a ? b : a;
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1; }));
        QCOMPARE(h.ended.first(), last);

        // Switching re-requests the views of a stopped session and sends commands there.
        h.events.clear();
        h.sessions->ActivateSession(other);
        QCOMPARE(h.sessions->ActiveSessionId(), other);
        // The log was cleared before switching, so these entries can only come from the
        // activation. The session was already stopped, hence no new break event is expected.
        QVERIFY(pumpUntil([&] { return h.events.contains("Context"); }));
        QVERIFY(inOrder(h.events, {"Sessions", "CallStack", "ContextNames", "Context"}));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return h.ended.size() == 2; }));
        QCOMPARE(h.ended.at(1), other);
        QVERIFY(pumpUntil([&] { return finished(*first) && finished(*second); }));
        // Output is looked up by session id: each script's text must be complete and not mixed
        // with the other's, although both ran at the same time.
        QCOMPARE(h.outputs.value(a), kOutput);
        QCOMPARE(h.outputs.value(b), kOutput);
        QVERIFY(h.fatal.isEmpty());
    }

    void hostileEngine_data()
    {
        // `init` says whether a valid init packet goes ahead of `bytes`, that is, whether the
        // fault hits the handshake or a running session. An empty `error` means that the session
        // should end normally.
        QTest::addColumn<bool>("init");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closeAtOnce");
        QTest::addColumn<QString>("error");
        const QString initErr = QStringLiteral("Invalid init packet response!\r\n");
        const QString len = QStringLiteral("Invalid response packet length!");
        const QString stream = QStringLiteral("Invalid response stream!");
        // The explicit size of 4 counts the NUL. Built from the literal alone, the array would
        // stop before it, and the listener would see an unfinished length instead of a bad one.
        QTest::newRow("init: bad length") << false << QByteArray("12x\0", 4) << false << initErr;
        QTest::newRow("init: bad XML") << false << packet("<init") << false << initErr;
        QTest::newRow("init: not an init") << false << packet("<response/>") << false << initErr;
        QTest::newRow("init: early close") << false << QByteArray() << true << initErr;
        QTest::newRow("bad length") << true << QByteArray("4a\0", 3) << false << len;
        // A lone NUL ends a length field that has no digits.
        QTest::newRow("empty length") << true << QByteArray("\0", 1) << false << len;
        // Fifteen digits, more than a 32-bit int can hold; the length itself must be refused,
        // without waiting for that many bytes.
        QTest::newRow("huge length") << true << QByteArray("999999999999999\0", 16) << false
                                     << len;
        QTest::newRow("bad XML") << true << packet("<response><x></response>") << false
                                 << stream;
        QTest::newRow("bad integer") << true << packet("<response transaction_id=\"x\"/>")
                                     << false << "'x' is not a valid integer value";
        // Announces 60,000,000 bytes, delivers five and closes. The size of 14 is 8 digits, the
        // NUL and the 5 characters of "<resp".
        QTest::newRow("close inside a packet") << true << QByteArray("60000000\0<resp", 14)
                                               << true << stream;
        QTest::newRow("early close ends normally") << true << QByteArray() << true << QString();
    }
    void hostileEngine()
    {
        QFETCH(bool, init);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closeAtOnce);
        QFETCH(QString, error);
        Harness h;
        QVERIFY(h.listen());
        const int port = h.server.BoundPort();
        {
            FakeEngine engine(port, (init ? initPacket("tsln") : QByteArray()) + bytes,
                              closeAtOnce);
            finish(engine);
            // The listener may take its time to accept; wait for the outcome itself.
            QVERIFY(pumpUntil([&] {
                // A broken stream must give one fatal error and a clean early close one session
                // end. The live count must reach 0 as well, so that the session's thread is gone
                // before the next engine connects.
                const bool outcome = error.isEmpty() ? h.count("SessionEnd") == 1
                                                     : h.fatal.size() == 1;
                return outcome && h.sessions->LiveCount() == 0;
            }));
            // Checks that the last command was a detach. The search for the previous NUL starts at
            // size - 2 to step over the final one; if there is no earlier NUL, -1 + 1 gives 0 and
            // the whole buffer is the command. An engine that closed at once collected nothing to
            // check.
            if (!closeAtOnce)
                QVERIFY2(engine.received.endsWith('\0')
                             && engine.received.mid(engine.received.lastIndexOf(
                                    '\0', engine.received.size() - 2) + 1)
                                    .startsWith("detach -i "),
                         engine.received.constData());
        }
        QCOMPARE(h.fatal, error.isEmpty() ? QStringList() : QStringList({error}));
        // A failed handshake must show neither a session start nor an end; after a valid one both
        // appear exactly once, even when the stream breaks later.
        QCOMPARE(h.count("SessionEnd"), init ? 1 : 0);
        QCOMPARE(h.count("SessionStart"), init ? 1 : 0);

        // The listener survived: the next engine is heard and, asking for nodebug, refused.
        FakeEngine next(port, initPacket("NoDebug"), false);
        finish(next);
        QVERIFY(next.received.startsWith("detach -i "));
        QVERIFY(next.received.endsWith('\0'));
        // One NUL means one command: the refused engine gets the detach and none of the start
        // sequence. The mixed case in "NoDebug" shows that the refusal doesn't depend on letter
        // case.
        QCOMPARE(next.received.count('\0'), 1);
        QCOMPARE(h.count("CanAccept:NoDebug"), 1);
        QVERIFY(h.server.Listening());
        QCOMPARE(h.stops, 0);
    }

    void startupQueueAndStopping()
    {
        // Without an output handler, the start sequence is the five feature commands; a
        // Stopping status makes the session send stop.
        Harness h;
        h.sessions->OnStdout = nullptr;
        // With no exception breakpoint and no line breakpoint, nothing but the feature commands is
        // expected at the start, which the exact list below depends on.
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        h.autoRun = false;
        QVERIFY(h.listen());
        // Declared before the engine because its thread increments this by reference; locals are
        // destroyed in reverse order, so the engine joins first.
        int features = 0;
        RespondingEngine engine(h.server.BoundPort(), initPacket("tsln"),
                                [&](const QByteArray &name, int id) -> QByteArray {
            // The counter rises only for feature_set, since && skips the right side for other
            // commands. Replies one to four say starting; the fifth says stopping and triggers the
            // stop.
            if (name == "feature_set" && ++features == 5)
                return reply(name, id, "status=\"stopping\" reason=\"ok\"/>");
            if (name == "detach")
                return {};
            // The stop command gets this reply too, so the session is expected to move on to
            // detach without being told that the engine stopped.
            return reply(name, id, "status=\"starting\" reason=\"ok\"/>");
        });
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1; }));
        std::atomic<bool> joined{false};
        // The same pattern as finish(), which accepts only a FakeEngine: the join blocks on a
        // helper thread while this thread keeps serving the session's queued calls.
        std::thread waiter([&] { engine.join(); joined = true; });
        pumpUntil([&] { return joined.load(); });
        waiter.join();
        QStringList names;
        for (const QByteArray &c : std::as_const(engine.commands))
            names << QString::fromLatin1(c.left(c.indexOf(' ')));
        QCOMPARE(names, QStringList({"feature_set", "feature_set", "feature_set", "feature_set",
                                     "feature_set", "stop", "detach"}));
        QVERIFY(engine.commands.at(0).endsWith("-n multiple_sessions -v 1"));
        QVERIFY(engine.commands.at(4).endsWith("-n max_depth -v 8"));
    }

    void unknownTransactionIgnored()
    {
        // A reply to a command never sent is dropped, status and location included: only
        // the answer to the real run shows as a break.
        Harness h;
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        QVERIFY(h.listen());
        RespondingEngine engine(h.server.BoundPort(), initPacket("tsln"),
                                [](const QByteArray &name, int id) -> QByteArray {
            // Both packets go out in a single send, the stray one first. Were it accepted, a break
            // at /tmp/evil.php:99 would be logged before the real one and the count at the end
            // would be 2.
            if (name == "run")
                return reply(name, id + 100000, "status=\"break\"><xdebug:message "
                             "filename=\"file:///tmp/evil.php\" lineno=\"99\"/></response>")
                    + reply(name, id, "status=\"break\"><xdebug:message "
                            "filename=\"file:///tmp/x.php\" lineno=\"4\"/></response>");
            if (name == "stop")
                return reply(name, id, "status=\"stopped\" reason=\"ok\"/>");
            if (name == "detach")
                return {};
            return reply(name, id, "status=\"starting\" reason=\"ok\"/>");
        });
        QVERIFY(pumpUntil([&] { return h.events.contains("Break:/tmp/x.php:4"); }));
        QVERIFY(h.sessions->StopActive() > 0);
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1; }));
        std::atomic<bool> joined{false};
        std::thread waiter([&] { engine.join(); joined = true; });
        pumpUntil([&] { return joined.load(); });
        waiter.join();
        // filter() matches substrings, so this counts a break in either file and not just the
        // expected one.
        QCOMPARE(h.events.filter("Break:").size(), 1);
        QVERIFY(h.fatal.isEmpty());
    }

    void outputIsBounded()
    {
        // 3 MB of output with a 1 MB bound: the end event carries the last megabyte and says
        // how much was dropped before it.
        QTemporaryDir dir;
        const QString script = dir.filePath("out.php");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each pass writes 65,535 letters and a newline, 65,536 bytes; 48 passes make 3,145,728,
        // and END brings it to 3,145,731. Less the 1,048,576 kept, 2,097,155 bytes are dropped,
        // the number the note must show.
        f.write("<?php\nfor ($i = 0; $i < 48; $i++) echo str_repeat('a', 65535), \"\\n\";\n"
                "echo 'END';\n");
        // Closing flushes the buffered text to disk before the interpreter opens the script.
        f.close();
        Harness h;
        h.sessions->Xdebug_MaxOutput = 1024 * 1024;
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug, script);
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1; }));
        const QByteArray all = h.outputs.first();
        QVERIFY2(all.startsWith("[2097155 bytes of earlier output dropped]\n"),
                 all.left(80).constData());
        QVERIFY(all.endsWith("END"));
        // The first newline ends the note, so what follows it is the kept output, which must be
        // exactly the bound: the note is not counted in it.
        QCOMPARE(all.size() - all.indexOf('\n') - 1, 1024 * 1024);
        QVERIFY(pumpUntil([&] { return finished(*proc); }));
    }

    void watchesPagingAndMovedBreakpoint()
    {
        // One real session: a watch re-read at each break, a breakpoint moved while stopped
        // (the old line no longer stops), a 1,000-element array paged in and a 1 MB string
        // read whole on demand.
        const QString script = fixture("loop.php");
        Harness h;
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 9));
        h.sessions->Watches.AddWatch("$total");
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug, script);
        const auto breakAt = [&](int line, int count) {
            return pumpUntil([&] {
                return h.events.filter(QStringLiteral("Break:%1:%2").arg(script).arg(line))
                               .size() == count
                    && h.watchValues.size() == h.events.filter("Break:").size()
                    && h.contexts >= 3 * h.events.filter("Break:").size();
            });
        };
        QVERIFY(breakAt(9, 1));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(breakAt(9, 2));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(breakAt(9, 3));
        QCOMPARE(h.watchValues, QStringList({"$total=0", "$total=0", "$total=1"}));
        // Lines inserted above the breakpoint in the editor: it follows to line 13.
        QVERIFY(h.sessions->Breakpoints.MoveLine(script, 9, 13));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(breakAt(13, 1));
        QCOMPARE(h.events.filter(QStringLiteral("Break:%1:9").arg(script)).size(), 3);
        QCOMPARE(h.watchValues.last(), QStringLiteral("$total=10"));

        const IXMLPropertyType big = h.localProps.value("$big");
        QCOMPARE(big.Numchildren(), 1000);
        QCOMPARE(big.Count(), 256); // the first page, max_children
        const int page = h.sessions->FetchProperty(big.Fullname(), 0, 3, false);
        const int whole = h.sessions->FetchProperty("$long", 0, 0, true);
        QVERIFY(pumpUntil([&] { return h.properties.size() == 2; }));
        const QList<IXMLPropertyType> last = h.properties.value(page).Items();
        QCOMPARE(last.size(), 1000 - 3 * 256);
        QCOMPARE(last.last().Value(), QStringLiteral("1000"));
        const IXMLPropertyType longLocal = h.localProps.value("$long");
        QVERIFY(longLocal.Truncated());
        QVERIFY(longLocal.DisplayValue().endsWith("[4096 of 1048577 bytes shown]"));
        const IXMLPropertyType longWhole = h.properties.value(whole);
        QCOMPARE(longWhole.ValueBytes().size(), 1048577);
        QVERIFY(!longWhole.Truncated());
        QVERIFY(longWhole.DisplayValue().endsWith("x\\xff"));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return finished(*proc) && h.ended.size() == 1; }));
        QVERIFY(h.fatal.isEmpty());
    }

    void breakpointMovedBeforeItsIdArrives()
    {
        // A breakpoint set and moved at once (a line typed above it right after the click):
        // its first set is taken back if still queued; if it has gone out, its removal waits
        // for the engine's id, and the run queued behind it waits too. Either way the script
        // stops only at the new line.
        const QString script = fixture("loop.php");
        Harness h;
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 9));
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug, script);
        const auto breaks = [&](int line) {
            return h.events.filter(QStringLiteral("Break:%1:%2").arg(script).arg(line)).size();
        };
        QVERIFY(pumpUntil([&] { return breaks(9) == 1; }));
        h.sessions->Breakpoints.Delete(0);
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 11));
        QVERIFY(h.sessions->Breakpoints.MoveLine(script, 11, 12));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return breaks(12) == 1 || breaks(11) == 1; }));
        QCOMPARE(breaks(11), 0);
        QCOMPARE(breaks(12), 1);
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return finished(*proc) && h.ended.size() == 1; }));
        QVERIFY(h.fatal.isEmpty());
    }

    void breakpointGoneBeforeItsSetIsSent()
    {
        // A run queued while the views of a break still load, then a breakpoint set and
        // taken away again at once (two quick clicks in the gutter): its set is still queued
        // behind the run. The run must go out all the same, and the engine never stops at
        // the breakpoint that is gone.
        const QString script = fixture("loop.php");
        Harness h;
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 9));
        bool once = true;
        const auto onStack = h.sessions->OnCallStack;
        // Runs on the GUI thread while the session thread waits for it, so nothing queued
        // here can go out before all of it is queued.
        h.sessions->OnCallStack = [&](const QVariant &u, const IXMLResponseStackType &s) {
            onStack(u, s);
            if (!std::exchange(once, false))
                return;
            QVERIFY(h.sessions->Run() > 0);
            TXdebugBreakpointList &list = h.sessions->Breakpoints;
            list.Delete(list.Add(TXdebugBreakpoint::makeLine(script, 4)));
        };
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug, script);
        const auto breaks = [&](int line) {
            return h.events.filter(QStringLiteral("Break:%1:%2").arg(script).arg(line)).size();
        };
        QVERIFY(pumpUntil([&] { return breaks(9) == 2 || finished(*proc); }));
        QCOMPARE(breaks(4), 0);
        QCOMPARE(breaks(9), 2);
        h.sessions->Breakpoints.Clear();
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return finished(*proc) && h.ended.size() == 1; }));
        QVERIFY(h.fatal.isEmpty());
    }

    void pathMapChangedDuringASession()
    {
        // The script runs from a copy under another folder (as in a container). Its session
        // starts before any mapping exists, so the breakpoint on the local file goes out
        // under the local path and could never stop it; the mapping given while the session
        // waits moves the breakpoint to the server path there, and the break comes back as
        // the local file.
        QTemporaryDir dir;
        const QString server = dir.filePath("srv"), local = dir.filePath("home");
        QVERIFY(QDir().mkpath(server) && QDir().mkpath(local));
        QVERIFY(QFile::copy(fixture(), server + "/break9.php"));
        QVERIFY(QFile::copy(fixture(), local + "/break9.php"));
        Harness h;
        h.autoRun = false;
        h.sessions->Breakpoints.BreakOnExceptions = 0;
        h.sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(local + "/break9.php", 9));
        QVERIFY(h.listen());
        auto proc = h.startPhp("/usr/bin/php", PhpDebugMode::Debug, server + "/break9.php");
        QVERIFY(pumpUntil([&] { return h.events.contains("SessionStart") || finished(*proc); }));
        QVERIFY(h.events.contains("SessionStart"));
        h.sessions->SetPathMap(TXdebugPathMap::fromStringList({server + '=' + local}));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return h.contexts == 3 || finished(*proc); }));
        QVERIFY2(h.events.contains(QStringLiteral("Break:%1/break9.php:9").arg(local)),
                 qPrintable(h.events.join(' ')));
        QCOMPARE(h.stack, QStringList({"greet", "{main}"}));
        QVERIFY(h.sessions->Run() > 0);
        QVERIFY(pumpUntil([&] { return finished(*proc) && h.ended.size() == 1; }));
        QCOMPARE(h.outputs.value(h.ended.first()), kOutput);
        QVERIFY(h.fatal.isEmpty());
    }

    void refusedViewsDoNotFailTheSession()
    {
        // An engine that breaks and then refuses the stack and context requests, as the
        // real one does once a script is ending: the views stay empty, the session lives.
        Harness h;
        QVERIFY(h.listen());
        RespondingEngine engine(h.server.BoundPort(), initPacket("tsln"),
                                [](const QByteArray &name, int id) -> QByteArray {
            if (name == "run")
                return reply(name, id, "status=\"break\" reason=\"ok\"><xdebug:message "
                                       "filename=\"file:///tmp/x.php\" lineno=\"4\"/>"
                                       "</response>");
            // Only one context is offered here, unlike the three of the real interpreter, so a
            // single refused context_get covers all of them.
            if (name == "context_names")
                return reply(name, id, "><context name=\"Locals\" id=\"0\"/></response>");
            if (name == "stack_get" || name == "context_get")
                return reply(name, id, "><error code=\"5\"><message>command is not "
                                       "available</message></error></response>");
            if (name == "stop")
                return reply(name, id, "status=\"stopped\" reason=\"ok\"/>");
            if (name == "detach")
                return {};
            // Unlike the other scripted tests, this one leaves BreakOnExceptions at its default,
            // so breakpoint_set is answered with an id. Appending the transaction id keeps each
            // one distinct: transaction 7 gives "42420007".
            if (name == "breakpoint_set")
                return reply(name, id, "id=\"4242000" + QByteArray::number(id) + "\"/>");
            return reply(name, id, "status=\"starting\" reason=\"ok\"/>");
        });
        QVERIFY(pumpUntil([&] {
            // A fatal error also ends the wait, so a failing session is reported at once by the
            // next check.
            return h.events.contains("Break:/tmp/x.php:4") || !h.fatal.isEmpty();
        }));
        QVERIFY(h.fatal.isEmpty());
        // The stop must not go out before the context request has reached the engine, or the
        // refusal this test is about might never take place.
        QVERIFY(pumpUntil([&] { return engine.sent("context_get"); }));
        QVERIFY(h.sessions->StopActive() > 0);
        QVERIFY(pumpUntil([&] { return h.ended.size() == 1; }));
        std::atomic<bool> joined{false};
        std::thread waiter([&] { engine.join(); joined = true; });
        pumpUntil([&] { return joined.load(); });
        waiter.join();
        QVERIFY(h.fatal.isEmpty());
        QVERIFY(!h.events.contains("CallStack"));
        QVERIFY(h.events.contains("Refused:stack_get"));
        QVERIFY(h.events.contains("ContextNames"));
        // contains() on a string list compares whole entries, so the "ContextNames" event required
        // above doesn't count as "Context".
        QVERIFY(!h.events.contains("Context"));
        QVERIFY(engine.commands.last().startsWith("detach -i "));
    }

    void loopbackOnlyByDefault_data()
    {
        QTest::addColumn<bool>("acceptRemote");
        QTest::newRow("default: this machine only") << false;
        QTest::newRow("remote hosts allowed") << true;
    }
    void loopbackOnlyByDefault()
    {
        // A socket bound to 127.0.0.1 takes no connection addressed to 127.0.0.2, one bound
        // to every interface does; that tells the two bindings apart without a network.
        QFETCH(bool, acceptRemote);
        Harness h;
        // Set before listen(), because the address is chosen when the socket is bound.
        h.server.SetAcceptRemote(acceptRemote);
        QVERIFY(h.listen());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(h.server.BoundPort()));
        a.sin_addr.s_addr = htonl(0x7F000002);
        // The kernel completes the handshake for a listening socket, so the result doesn't depend
        // on the server having accepted yet, and no event pumping is needed here.
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        QCOMPARE(connected, acceptRemote);
    }

    void listenerEvents()
    {
        // A busy port: exactly one fatal error and one stop, no start; and the same again
        // when started a second time.
        QTcpServer blocker;
        // Holds a port chosen by the system until the test ends, so each later bind to it on the
        // same address must fail.
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
        Harness h;
        h.server.SetListenPort(blocker.serverPort());
        for (int round = 1; round <= 2; ++round) {
            // Start() returns true although the port is busy: the bind is tried afterwards and its
            // failure arrives as events.
            QVERIFY(h.server.Start());
            // Idle is awaited along with the stop, since a Start() while the previous run is still
            // winding down could be refused.
            QVERIFY(pumpUntil([&] { return h.stops == round && h.server.IsIdle(); }));
            QCOMPARE(h.fatal.size(), round);
            QCOMPARE(h.starts, 0);
        }
        QVERIFY(!h.fatal.first().isEmpty());

        // Start twice: the second is refused and changes nothing.
        Harness l;
        QVERIFY(l.listen());
        QVERIFY(!l.server.Start());
        QVERIFY(l.fatal.isEmpty());
        QCOMPARE(l.stops, 0);

        // Restart while listening: one stop, then listening again.
        l.events.clear();
        l.server.Restart();
        QVERIFY(pumpUntil([&] { return l.starts == 2; }));
        QCOMPARE(l.events, QStringList({"ServerStop", "ServerStart"}));
        QVERIFY(l.server.Listening());

        // Moving a running listener onto a busy port: no start, exactly one fatal error.
        l.events.clear();
        // No Start() or Restart() follows: changing the port of a running listener is enough to
        // make it rebind.
        l.server.SetListenPort(blocker.serverPort());
        // The total is three: one stop from the restart above, one when the running loop ends, and
        // one when the new bind fails.
        QVERIFY(pumpUntil([&] { return l.stops == 3; }));
        QCOMPARE(l.fatal.size(), 1);
        // The running loop ends (one stop), then the new bind fails (one fatal, one stop).
        QCOMPARE(l.events, QStringList({"ServerStop", "ServerStop"}));
        QCOMPARE(l.stops, 3);
        QCOMPARE(l.starts, 2);
        QVERIFY(!l.server.Listening());
    }
};

// Creates a QCoreApplication instead of a GUI one, so the test needs no display but still has the
// event loop that pumpUntil drives.
QTEST_GUILESS_MAIN(TstXdebugSession)
#include "tst_xdebugsession.moc"
