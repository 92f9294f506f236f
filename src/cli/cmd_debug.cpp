// tessellon-cli debug: runs a script under the real interpreter and debugger extension,
// stops at the given breakpoints and prints what the debugger panels would show.
#include "cli/clicommand.h"
#include "debugger/xdebugserver.h"
#include "debugger/xdebugtypes.h"
#include "insight/phpinterpreter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

using namespace tessellon;

namespace {

// Holds the state of one debug run, shared by the callbacks that runDebug installs. Once the
// server listens, the interpreter is started and connects back as a debug session. Each break asks
// for the stack, contexts, watches and evaluations, and the script is resumed when the last
// awaited reply has been printed. The event loop ends when the process and its session are both
// over. The callbacks capture this object by reference, so it has to live until the loop has
// returned and the server is stopped.
struct DebugRun
{
    QTextStream &out;
    QTextStream &err;
    QStringList evals;
    QStringList watches;
    int stepsLeft = 0;
    QByteArray stepCommand = "step_over";
    TSynWebXdebugServer server;
    QProcess php;
    QEventLoop loop;
    // Maps the id returned by Evaluate to its expression, since the reply brings back only the id.
    // It is refilled at each break.
    QHash<int, QString> evalIds;
    int outstanding = 0; // replies still awaited at the current break
    int breaks = 0;
    bool sessionStarted = false;
    bool sessionEnded = false;
    bool phpFinished = false;
    bool failed = false;
    bool atLineStart = true; // whether our standard output ends with a line break

    DebugRun(QTextStream &o, QTextStream &e) : out(o), err(e) {}

    // Called when the process finishes, when it fails to start and when the session ends, because
    // these may come in either order. A finished process whose session started but has not ended
    // keeps the loop running, so late replies are still printed. Without a session the end of the
    // process is enough.
    void maybeQuit()
    {
        if (phpFinished && (sessionEnded || !sessionStarted))
            loop.quit();
    }
    // Every view request of a break is answered once, by a value or by an error, so this
    // always reaches zero and the script always goes on.
    void replyArrived()
    {
        // With one watch and one evaluation a break starts at 2 + 2 = 4. The stack brings it to 3;
        // context names listing two contexts make it 3 + 2 - 1 = 4; the two contexts, the watch
        // and the evaluation then bring it to 0. One reply counted twice would resume the script
        // too early, and one missed would leave it stopped.
        if (--outstanding != 0)
            return;
        // The count covers the whole run, not one break: with --step 2 the first two breaks end in
        // a step and later ones run on to the next breakpoint.
        if (stepsLeft > 0) {
            --stepsLeft;
            server.Sessions()->SendCommand(stepCommand);
        } else {
            server.Sessions()->Run();
        }
    }
};

// Builds a one-line summary: the type, the class name if there is one, then the value, or the
// member count when the property has children. An integer reads like "int 5" and an array of three
// like "array (3 members)"; the members themselves are not listed.
QString propertyText(const IXMLPropertyType &p)
{
    QString text = p.Type();
    if (!p.Classname().isEmpty())
        text += QLatin1Char(' ') + p.Classname();
    if (!p.Children())
        text += QStringLiteral(" ") + p.DisplayValue();
    else
        text += QStringLiteral(" (%1 members)").arg(p.Numchildren());
    return text;
}

// Parses the arguments, prepares sessions, breakpoints and callbacks, then blocks in the event
// loop until the run is over. Returns 2 for bad arguments and 1 when the interpreter, the listener
// or the session fails. The script's own exit code is printed, not returned.
int runDebug(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString script, phpPath = QStringLiteral("php");
    struct BreakSpec
    {
        QString file;
        int line;
        QString condition;
    };
    QList<BreakSpec> breaks;
    QStringList evals, watches;
    TXdebugPathMap pathMap;
    int steps = 0;
    QByteArray stepCommand = "step_over";
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--break") && hasValue) {
            QString spec = args.at(++i);
            // FILE:LINE, optionally followed by "?CONDITION" (a PHP expression).
            QString condition;
            // The last colon is used so that a drive letter such as "C:" stays part of the file
            // name. For "a.php:12?$i>3" the colon is at 5 and the question mark at 8, which leaves
            // "a.php:12" as the place and "$i>3" as the condition.
            const int colonAt = int(spec.lastIndexOf(QLatin1Char(':')));
            const int question = int(spec.indexOf(QLatin1Char('?'), colonAt + 1));
            if (colonAt > 0 && question > colonAt) {
                condition = spec.mid(question + 1);
                spec.truncate(question);
            }
            const int colon = int(spec.lastIndexOf(QLatin1Char(':')));
            bool ok = false;
            // A missing colon, or one at the very start, leaves ok false, so an empty file name is
            // refused together with text that is not a number. Lines count from 1, hence 0 is
            // refused too.
            const int line = colon > 0 ? spec.mid(colon + 1).toInt(&ok) : 0;
            if (!ok || line <= 0) {
                err << "debug: --break needs FILE:LINE, got '" << spec << "'\n";
                return 2;
            }
            breaks.append({QFileInfo(spec.left(colon)).absoluteFilePath(), line, condition});
        } else if (a == QLatin1String("--eval") && hasValue) {
            evals << args.at(++i);
        } else if (a == QLatin1String("--watch") && hasValue) {
            watches << args.at(++i);
        } else if (a == QLatin1String("--step") && hasValue) {
            bool ok = false;
            steps = args.at(++i).toInt(&ok);
            if (!ok || steps < 0) {
                err << "debug: --step needs a count, got '" << args.at(i) << "'\n";
                return 2;
            }
        } else if (a == QLatin1String("--step-mode") && hasValue) {
            const QString mode = args.at(++i);
            if (mode != QLatin1String("over") && mode != QLatin1String("into")
                && mode != QLatin1String("out")) {
                err << "debug: --step-mode is over, into or out, got '" << mode << "'\n";
                return 2;
            }
            // Forms the debugger command from the checked mode: "into" becomes "step_into". The
            // check above keeps other text from being sent as a command.
            stepCommand = "step_" + mode.toLatin1();
        } else if (a == QLatin1String("--map") && hasValue) {
            TXdebugPathMap::Entry e;
            if (!TXdebugPathMap::parse(args.at(++i), e)) {
                err << "debug: --map needs SERVER=LOCAL with absolute paths, got '"
                    << args.at(i) << "'\n";
                return 2;
            }
            pathMap.entries.append(e);
        } else if (a == QLatin1String("--php") && hasValue) {
            phpPath = args.at(++i);
        } else if (script.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            script = QFileInfo(a).absoluteFilePath();
        } else {
            err << "debug: unexpected argument '" << a << "'\n";
            return 2;
        }
    }
    if (script.isEmpty()) {
        err << "usage: tessellon-cli debug SCRIPT [--break FILE[:LINE][?COND]]... "
               "[--eval EXPR]... [--watch EXPR]... [--step N] [--step-mode over|into|out] "
               "[--map SERVER=LOCAL]... [--php PATH]\n";
        return 2;
    }
    const QString php = resolvePhpInterpreter(phpPath);
    if (php.isEmpty()) {
        err << kPhpInterpreterNotFound << "\n";
        return 1;
    }

    DebugRun run(out, err);
    run.evals = evals;
    run.watches = watches;
    run.stepsLeft = steps;
    run.stepCommand = stepCommand;
    TXdebugSessions *sessions = run.server.Sessions();
    sessions->PathMap = pathMap;
    for (const auto &b : breaks) {
        TXdebugBreakpoint bp = TXdebugBreakpoint::makeLine(b.file, b.line);
        bp.condition = b.condition;
        sessions->Breakpoints.Add(bp);
    }
    // The sessions object evaluates these at each break, while run.watches only supplies their
    // number for the reply count. Both lists therefore have to hold the same expressions.
    for (const QString &w : watches)
        sessions->Watches.AddWatch(w);

    run.server.SetListenPort(0); // any free port; the interpreter is told which
    run.server.OnFatalError = [&](QObject *, const QString &message) {
        run.err << "Xdebug fatal error:" << message << "\n";
        run.failed = true;
    };
    // The interpreter is started from here because the port is known only once the server is
    // listening. Started earlier, it would be told a port that is not yet bound and could not
    // connect.
    run.server.OnServerStart = [&](QObject *) {
        PhpDebugOptions o;
        o.document = script;
        o.clientPort = run.server.BoundPort();
        const PhpCommand c = debugCommand(php, o);
        run.php.setProcessEnvironment(c.environment());
        run.php.setWorkingDirectory(QFileInfo(script).absolutePath());
        run.php.start(c.program, c.arguments);
    };
    // The script's own output and errors pass through as they arrive: nothing piles up in
    // memory and standard error is not lost.
    QObject::connect(&run.php, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray bytes = run.php.readAllStandardOutput();
        // Returning on an empty read keeps atLineStart as the last real output left it; endsWith
        // on empty bytes would set it to false.
        if (bytes.isEmpty())
            return;
        run.out << QString::fromUtf8(bytes);
        run.out.flush();
        run.atLineStart = bytes.endsWith('\n');
    });
    QObject::connect(&run.php, &QProcess::readyReadStandardError, [&] {
        run.err << QString::fromUtf8(run.php.readAllStandardError());
        run.err.flush();
    });
    QObject::connect(&run.php, &QProcess::finished, [&](int, QProcess::ExitStatus) {
        run.phpFinished = true;
        run.maybeQuit();
    });
    QObject::connect(&run.php, &QProcess::errorOccurred, [&](QProcess::ProcessError e) {
        // QProcess does not emit finished when the program cannot be started, so this case has to
        // mark the process as over itself, or the loop would wait forever. Other process errors
        // are left to the finished signal.
        if (e == QProcess::FailedToStart) {
            run.err << kPhpInterpreterNotFound << "\n";
            run.failed = true;
            run.phpFinished = true;
            run.maybeQuit();
        }
    });
    sessions->OnSessionStart = [&](TXdebugSessionThread *, const QString &name,
                                   const QString &file, QVariant &) {
        run.sessionStarted = true;
        run.out << "session " << name << " " << sessions->LocalPath(file) << "\n";
        // The session begins stopped; this lets the script run on to its first breakpoint.
        sessions->Run();
    };
    sessions->OnBreak = [&](const QVariant &, const QString &file, int line,
                            const QString &excType, const QString &excMessage) {
        ++run.breaks;
        run.out << "break " << file << ":" << line;
        if (!excType.isEmpty())
            run.out << " " << excType << ": " << excMessage;
        run.out << "\n";
        // stack, context names, watches, evaluations
        run.outstanding = 2 + int(run.watches.size() + run.evals.size());
        // Ids of the previous break are dropped before new ones are stored. Each id is stored
        // after Evaluate returns, so a reply finds its expression only if it is delivered later
        // than that call.
        run.evalIds.clear();
        for (const QString &e : std::as_const(run.evals))
            run.evalIds.insert(sessions->Evaluate(e), e);
    };
    // A failed request counts as its reply; otherwise the script would stay stopped after the
    // error.
    sessions->OnViewError = [&](const QVariant &, const QString &command, const QString &e) {
        run.out << "  " << command << ": " << e << "\n";
        run.replyArrived();
    };
    sessions->OnWatches = [&](const QVariant &, const QString &expression,
                              const IXMLPropertyType *property, const QString &error) {
        // The notice answers no counted request, so it must not reach replyArrived, which would
        // use up the place of a real reply.
        if (expression.isEmpty())
            return; // the refresh notice itself
        run.out << "  watch " << expression << " = "
                << (property ? propertyText(*property) : QStringLiteral("error: ") + error)
                << "\n";
        run.replyArrived();
    };
    sessions->OnCallStack = [&](const QVariant &, const IXMLResponseStackType &stack) {
        run.out << "  stack:\n";
        for (int i = 0; i < stack.Count(); ++i) {
            const TXMLStackType frame = stack.Item(i);
            run.out << "    #" << frame.Level() << " " << frame.Where() << " "
                    << sessions->LocalPath(frame.Filename()) << ":" << frame.Lineno() << "\n";
        }
        run.replyArrived();
    };
    sessions->OnContextNames = [&](const QVariant &, const IXMLResponseContextNamesType &n) {
        QStringList names;
        for (int i = 0; i < n.Count(); ++i)
            names << n.Item(i).Name();
        run.out << "  contexts: " << names.join(QStringLiteral(", ")) << "\n";
        // Each listed context brings a reply of its own. They are added before this reply is taken
        // off, so the count cannot touch zero in between even if the names arrive last.
        run.outstanding += n.Count();
        run.replyArrived();
    };
    sessions->OnContext = [&](const QVariant &, const IXMLResponseContextType &context) {
        // Replies for other contexts print nothing but still count, since the context names reply
        // added one for each of them.
        if (context.Context() == 0) { // the local scope
            run.out << "  locals:\n";
            for (const IXMLPropertyType &p : context.Items())
                run.out << "    " << p.Name() << " = " << propertyText(p) << "\n";
        }
        run.replyArrived();
    };
    sessions->OnEvaluate = [&](const QVariant &, int id, const IXMLPropertyType *property,
                               const QString &error) {
        run.out << "  eval " << run.evalIds.value(id) << " = "
                << (property ? propertyText(*property) : QStringLiteral("error: ") + error)
                << "\n";
        run.replyArrived();
    };
    sessions->OnSessionEnd = [&](TXdebugSessionThread *, const QString &) {
        run.sessionEnded = true;
        run.maybeQuit();
    };

    if (!run.server.Start()) {
        err << "debug: the listener could not be started\n";
        return 1;
    }
    run.loop.exec();
    run.server.Stop();
    // A script that ran to its end without connecting also lands here. Whatever the read handlers
    // have not yet passed on is printed, as it may explain why no session came.
    if (!run.sessionStarted) {
        err << "debug: no debug session came from the interpreter\n";
        err << run.php.readAllStandardError();
        out << run.php.readAllStandardOutput();
        return 1;
    }
    // Picks up output that arrived without its read signal being handled before the loop ended,
    // and updates atLineStart so that "exit code" begins on a line of its own.
    const QByteArray rest = run.php.readAllStandardOutput();
    if (!rest.isEmpty()) {
        out << QString::fromUtf8(rest);
        run.atLineStart = rest.endsWith('\n');
    }
    err << QString::fromUtf8(run.php.readAllStandardError());
    out << (run.atLineStart ? "" : "\n") << "exit code " << run.php.exitCode() << "\n";
    return run.failed ? 1 : 0;
}

static tessellon::cli::Registrar reg({
    "debug",
    "debug SCRIPT [--break FILE:LINE[?COND]]... [--eval EXPR]... [--watch EXPR]... "
    "[--step N] [--step-mode over|into|out] [--map SERVER=LOCAL]... [--php PATH]",
    runDebug,
});

} // namespace
