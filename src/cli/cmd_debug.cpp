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

struct DebugRun
{
    QTextStream &out;
    QTextStream &err;
    QStringList evals;
    TSynWebXdebugServer server;
    QProcess php;
    QEventLoop loop;
    QHash<int, QString> evalIds;
    int outstanding = 0; // replies still awaited at the current break
    int breaks = 0;
    bool sessionStarted = false;
    bool sessionEnded = false;
    bool phpFinished = false;
    bool failed = false;
    QByteArray output;

    DebugRun(QTextStream &o, QTextStream &e) : out(o), err(e) {}

    void maybeQuit()
    {
        if (phpFinished && (sessionEnded || !sessionStarted))
            loop.quit();
    }
    void replyArrived()
    {
        if (--outstanding == 0)
            server.Sessions()->Run();
    }
};

QString propertyText(const IXMLPropertyType &p)
{
    QString text = p.Type();
    if (!p.Classname().isEmpty())
        text += QLatin1Char(' ') + p.Classname();
    if (!p.Children())
        text += QStringLiteral(" ") + p.Value();
    else
        text += QStringLiteral(" (%1 members)").arg(p.Numchildren());
    return text;
}

int runDebug(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString script, phpPath = QStringLiteral("php");
    QList<QPair<QString, int>> breaks;
    QStringList evals;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--break") && hasValue) {
            const QString spec = args.at(++i);
            const int colon = spec.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int line = colon > 0 ? spec.mid(colon + 1).toInt(&ok) : 0;
            if (!ok || line <= 0) {
                err << "debug: --break needs FILE:LINE, got '" << spec << "'\n";
                return 2;
            }
            breaks.append({QFileInfo(spec.left(colon)).absoluteFilePath(), line});
        } else if (a == QLatin1String("--eval") && hasValue) {
            evals << args.at(++i);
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
        err << "usage: tessellon-cli debug SCRIPT [--break FILE:LINE]... [--eval EXPR]...\n";
        return 2;
    }
    const QString php = resolvePhpInterpreter(phpPath);
    if (php.isEmpty()) {
        err << kPhpInterpreterNotFound << "\n";
        return 1;
    }

    DebugRun run(out, err);
    run.evals = evals;
    TXdebugSessions *sessions = run.server.Sessions();
    for (const auto &b : breaks)
        sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(b.first, b.second));

    run.server.SetListenPort(0); // any free port; the interpreter is told which
    run.server.OnFatalError = [&](QObject *, const QString &message) {
        run.err << "Xdebug fatal error:" << message << "\n";
        run.failed = true;
    };
    run.server.OnServerStart = [&](QObject *) {
        PhpDebugOptions o;
        o.document = script;
        o.clientPort = run.server.BoundPort();
        const PhpCommand c = debugCommand(php, o);
        run.php.setProcessEnvironment(c.environment());
        run.php.setWorkingDirectory(QFileInfo(script).absolutePath());
        run.php.start(c.program, c.arguments);
    };
    QObject::connect(&run.php, &QProcess::finished, [&](int, QProcess::ExitStatus) {
        run.phpFinished = true;
        run.maybeQuit();
    });
    QObject::connect(&run.php, &QProcess::errorOccurred, [&](QProcess::ProcessError e) {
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
        run.out << "session " << name << " " << FileUriToPath(file) << "\n";
        sessions->Run();
    };
    sessions->OnBreak = [&](const QVariant &, const QString &file, int line,
                            const QString &excType, const QString &excMessage) {
        ++run.breaks;
        run.out << "break " << file << ":" << line;
        if (!excType.isEmpty())
            run.out << " " << excType << ": " << excMessage;
        run.out << "\n";
        run.outstanding = 2 + int(run.evals.size()); // stack, context names, evaluations
        run.evalIds.clear();
        for (const QString &e : std::as_const(run.evals))
            run.evalIds.insert(sessions->Evaluate(e, true), e);
    };
    sessions->OnCallStack = [&](const QVariant &, const IXMLResponseStackType &stack) {
        run.out << "  stack:\n";
        for (int i = 0; i < stack.Count(); ++i) {
            const TXMLStackType frame = stack.Item(i);
            run.out << "    #" << frame.Level() << " " << frame.Where() << " "
                    << FileUriToPath(frame.Filename()) << ":" << frame.Lineno() << "\n";
        }
        run.replyArrived();
    };
    sessions->OnContextNames = [&](const QVariant &, const IXMLResponseContextNamesType &n) {
        QStringList names;
        for (int i = 0; i < n.Count(); ++i)
            names << n.Item(i).Name();
        run.out << "  contexts: " << names.join(QStringLiteral(", ")) << "\n";
        run.outstanding += n.Count();
        run.replyArrived();
    };
    sessions->OnContext = [&](const QVariant &, const IXMLResponseContextType &context) {
        if (context.Context() == 0) { // the local scope
            run.out << "  locals:\n";
            for (int i = 0; i < context.Count(); ++i) {
                const IXMLPropertyType p = context.Item(i);
                run.out << "    " << p.Name() << " = " << propertyText(p) << "\n";
            }
        }
        run.replyArrived();
    };
    sessions->OnEvaluate = [&](const QVariant &, int id, const IXMLPropertyType *property) {
        run.out << "  eval " << run.evalIds.value(id) << " = "
                << (property ? propertyText(*property) : QStringLiteral("(no value)")) << "\n";
        run.replyArrived();
    };
    sessions->OnStdout = [&](const QVariant &, const QByteArray &, const QByteArray &all,
                             bool ended) {
        if (ended)
            run.output = all;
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
    if (!run.sessionStarted) {
        err << "debug: no debug session came from the interpreter\n";
        err << run.php.readAllStandardError();
        out << run.php.readAllStandardOutput();
        return 1;
    }
    out << "output:\n" << QString::fromUtf8(run.output);
    if (!run.output.endsWith('\n') && !run.output.isEmpty())
        out << "\n";
    out << "exit code " << run.php.exitCode() << "\n";
    return run.failed ? 1 : 0;
}

static tessellon::cli::Registrar reg({
    "debug",
    "debug SCRIPT [--break FILE:LINE]... [--eval EXPR]... [--php PATH]",
    runDebug,
});

} // namespace
