// Step latency: from the step command to the call stack and all context panels refilled,
// with a 1,000-element array in scope, through the real listener, session and models.
#include "debugger/ui/debuggermodels.h"
#include "debugger/xdebugserver.h"
#include "insight/phpinterpreter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace tessellon;

// Everything runs on this one thread's event loop: the callbacks fill the two models and raise
// counters and flags, and pumpUntil spins the loop until those show that a stop has been delivered
// in full. The callbacks must be in place before the server starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString script = QFileInfo(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                              : QStringLiteral("bench/debug/step.php"))
                               .absoluteFilePath();
    const int steps = argc > 2 ? atoi(argv[2]) : 200;
    TSynWebXdebugServer server;
    // Port 0 lets the system pick a free port; the number is read back through BoundPort once the
    // server is up.
    server.SetListenPort(0);
    TXdebugSessions *sessions = server.Sessions();
    sessions->Breakpoints.BreakOnExceptions = 0;
    sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 5));
    TPropertyTreeModel context;
    TCallStackModel stack;
    QList<int> ids;
    int contexts = 0, breaks = 0;
    bool haveStack = false, ended = false;
    sessions->OnSessionStart = [&](TXdebugSessionThread *, const QString &, const QString &,
                                   QVariant &) { sessions->Run(); };
    sessions->OnBreak = [&](const QVariant &, const QString &, int, const QString &,
                            const QString &) { ++breaks; };
    sessions->OnCallStack = [&](const QVariant &, const IXMLResponseStackType &s) {
        QList<TCallStackModel::Frame> frames;
        for (int i = 0; i < s.Count(); ++i)
            frames.append({s.Item(i).Where(), s.Item(i).Lineno(),
                           sessions->LocalPath(s.Item(i).Filename())});
        stack.setFrames(frames);
        haveStack = true;
    };
    // Context names must arrive before their contents: ids and the model's roots are filled in the
    // same order, so an id's index in ids is also its root row.
    sessions->OnContextNames = [&](const QVariant &, const IXMLResponseContextNamesType &n) {
        context.clear();
        ids.clear();
        for (int i = 0; i < n.Count(); ++i) {
            ids << n.Item(i).Id();
            context.addRoot(n.Item(i).Name(), n.Item(i).Id());
        }
    };
    sessions->OnContext = [&](const QVariant &, const IXMLResponseContextType &c) {
        const int row = int(ids.indexOf(c.Context()));
        for (const IXMLPropertyType &p : c.Items())
            context.appendUnder(row, p);
        ++contexts;
    };
    sessions->OnSessionEnd = [&](TXdebugSessionThread *, const QString &) { ended = true; };
    QProcess php;
    // PHP is launched from here because the bound port it has to connect to is known only after
    // the server has started.
    server.OnServerStart = [&](QObject *) {
        PhpDebugOptions o;
        o.document = script;
        o.clientPort = server.BoundPort();
        const PhpCommand c = debugCommand(QStringLiteral("php"), o);
        php.setProcessEnvironment(c.environment());
        php.start(c.program, c.arguments);
    };
    server.Start();
    // Handles events in slices of up to 1 ms until cond holds, the session ends or 30 s pass. The
    // result is cond itself, so an ended session or a timeout counts as failure unless cond has
    // become true.
    const auto pumpUntil = [&](const std::function<bool()> &cond) {
        QElapsedTimer guard;
        guard.start();
        while (!cond() && !ended && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return cond();
    };
    if (!pumpUntil([&] { return breaks == 1 && contexts == 3 && haveStack; })) {
        std::fprintf(stderr, "no break reached\n");
        return 1;
    }
    QList<double> ms;
    for (int k = 0; k < steps; ++k) {
        // Reset before the step, or the values left by the previous stop would satisfy the wait at
        // once and the step would measure nothing.
        contexts = 0;
        haveStack = false;
        QElapsedTimer t;
        t.start();
        sessions->StepOver();
        // A script that finishes early ends the loop here; the steps timed so far are still
        // reported.
        if (!pumpUntil([&] { return contexts == 3 && haveStack; }))
            break;
        ms << t.nsecsElapsed() / 1e6;
    }
    sessions->StopActive();
    pumpUntil([&] { return ended; });
    server.Stop();
    php.waitForFinished(5000);
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return 1;
    // The list is sorted, so the figures are picked by index: with 200 steps the median is element
    // 100, p90 element 180 and max element 199.
    std::printf("tessellon step -> stack + 3 contexts in models (1,000-element array): "
                "%d steps, median %.2f ms, p90 %.2f ms, max %.2f ms\n",
                int(ms.size()), ms.at(ms.size() / 2), ms.at(ms.size() * 9 / 10), ms.last());
    return 0;
}
