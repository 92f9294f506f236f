// Step latency: from the step command to the Call stack, Context variables (three contexts)
// and Watches panels refilled and laid out, with a 1,000-element array in scope and its row
// open, through the real listener, session, models and views (offscreen by default).
#include "debugger/ui/debuggerpanels.h"
#include "debugger/xdebugserver.h"
#include "insight/phpinterpreter.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

using namespace tessellon;

// The panels are brought to a first full stop at the breakpoint, the array's row is opened, and
// only then are steps timed, one after another. The callbacks and the timed loop share the
// counters below and run on this one thread, so nothing is locked.
int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that. A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString script = QFileInfo(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                              : QStringLiteral("bench/debug/step.php"))
                               .absoluteFilePath();
    const int steps = argc > 2 ? atoi(argv[2]) : 200;
    TSynWebXdebugServer server;
    // Port 0 leaves the choice of a free port to the system, so the real number is known only once
    // the server has started and is then read from BoundPort().
    server.SetListenPort(0);
    TXdebugSessions *sessions = server.Sessions();
    sessions->Breakpoints.BreakOnExceptions = 0;
    sessions->Breakpoints.Add(TXdebugBreakpoint::makeLine(script, 5));
    sessions->Watches.AddWatch(QStringLiteral("$x"));
    QMainWindow window;
    window.resize(1200, 900);
    // The panels have to exist before the callbacks are saved and wrapped below, because the saved
    // ones are what fills the views.
    TDebuggerPanels panels(&window, sessions, &sessions->Breakpoints);
    for (QDockWidget *dock : panels.docks())
        dock->show();
    window.show();

    int contexts = 0, breaks = 0, watches = 0;
    bool haveStack = false, ended = false;
    // The panels' own handlers run first; these only count what arrived.
    const auto onStack = sessions->OnCallStack;
    sessions->OnCallStack = [&](const QVariant &u, const IXMLResponseStackType &s) {
        onStack(u, s);
        haveStack = true;
    };
    const auto onContext = sessions->OnContext;
    sessions->OnContext = [&](const QVariant &u, const IXMLResponseContextType &c) {
        onContext(u, c);
        ++contexts;
    };
    const auto onWatches = sessions->OnWatches;
    sessions->OnWatches = [&](const QVariant &u, const QString &e, const IXMLPropertyType *p,
                              const QString &error) {
        // Every call is passed on to the panels, but one with an empty expression is not counted
        // as a delivered watch.
        onWatches(u, e, p, error);
        if (!e.isEmpty())
            ++watches;
    };
    sessions->OnSessionStart = [&](TXdebugSessionThread *, const QString &, const QString &,
                                   QVariant &) { sessions->Run(); };
    sessions->OnBreak = [&](const QVariant &, const QString &, int, const QString &,
                            const QString &) { ++breaks; };
    sessions->OnSessionEnd = [&](TXdebugSessionThread *, const QString &) { ended = true; };
    QProcess php;
    // The interpreter is launched from this callback because its command needs the bound port.
    server.OnServerStart = [&](QObject *) {
        PhpDebugOptions o;
        o.document = script;
        o.clientPort = server.BoundPort();
        const PhpCommand c = debugCommand(QStringLiteral("php"), o);
        php.setProcessEnvironment(c.environment());
        php.start(c.program, c.arguments);
    };
    server.Start();
    // Handles events until the condition holds, the session ends or 30 seconds have passed. It
    // polls without waiting for events, so no sleep is added to the measured time, and the
    // condition is read once more at the end to tell success from giving up.
    const auto pumpUntil = [&](const std::function<bool()> &cond) {
        QElapsedTimer guard;
        guard.start();
        while (!cond() && !ended && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return cond();
    };
    // The counts are compared exactly, so they must start from zero for each step, and adding a
    // watch or a context to the setup means changing the numbers here.
    const auto refilled = [&] { return contexts == 3 && haveStack && watches == 1; };
    if (!pumpUntil([&] { return breaks == 1 && refilled(); })) {
        std::fprintf(stderr, "no break reached\n");
        return 1;
    }
    // The array's row is open, as a user looking at it would leave it: each step refills and
    // lays out its first page of members.
    TPropertyTreeModel *context = panels.contextModel();
    const QModelIndex locals = context->index(0, 0);
    for (int r = 0; r < context->rowCount(locals); ++r) {
        const QModelIndex row = context->index(r, 0, locals);
        if (row.data().toString() == QLatin1String("$big"))
            panels.contextView()->expand(row);
    }
    QList<double> ms;
    for (int k = 0; k < steps; ++k) {
        // Without this reset the replies to the previous step would satisfy refilled() at once and
        // the step would measure nothing.
        contexts = watches = 0;
        haveStack = false;
        QElapsedTimer t;
        t.start();
        sessions->StepOver();
        // A script that ends or a reply that stays away stops the loop, and the unfinished step is
        // not recorded. The printed number of steps can therefore be lower than the one asked for.
        if (!pumpUntil(refilled))
            break;
        // Pending layouts and paints of the views.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ms << t.nsecsElapsed() / 1e6;
    }
    const int open = context->rowCount(context->index(0, 0));
    sessions->StopActive();
    pumpUntil([&] { return ended; });
    server.Stop();
    php.waitForFinished(5000);
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return 1;
    // The samples are sorted, so a position is a percentile: with 200 of them the median is at
    // index 100 and p90 at index 180.
    std::printf("tessellon step -> call stack, 3 contexts and a watch in the panels "
                "(1,000-element array open, %d locals): %d steps, median %.2f ms, p90 %.2f ms, "
                "max %.2f ms\n",
                open, int(ms.size()), ms.at(ms.size() / 2), ms.at(ms.size() * 9 / 10), ms.last());
    return 0;
}
