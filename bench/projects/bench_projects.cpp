// Opens a project whose root folder holds FOLDERS folders and FILES files in all (one folder,
// "big", holds BIG of them) in the project panel on the offscreen platform, ROUNDS times with
// a fresh panel each, and prints per round and as the worst and the median round: the time
// until the panel shows the root folder's listing, the time until a folder of BIG files is
// expanded with all its rows in and painted, and the longest stall of the UI thread's event
// loop over both (a 2 ms timer measures the gaps). The UI thread's CPU time per phase is
// printed too: it does not depend on how busy the machine is.
//
// The tree is made in a temporary folder, or kept in $BENCH_PROJECTS_TREE when that is set
// (made there once, reused by later runs).
#include "projects/fsexecutor.h"
#include "projects/fslocal.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tessellon;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Sleeps until the next event (the stall timer wakes it every 2 ms), so the UI
        // thread's CPU time is its work, not this loop.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets every posted event (layouts, paints) run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

int makeTree(const QString &root, int folders, int files, int big)
{
    const QString stamp = root + QStringLiteral("/.bench-%1-%2-%3").arg(folders).arg(files).arg(big);
    const int perFolder = std::max(1, (files - big) / std::max(1, folders - 1));
    if (QFile::exists(stamp))
        return big + perFolder * (folders - 1);
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/big"));
    for (int i = 0; i < big; ++i)
        QFile(root + QStringLiteral("/big/f%1.php").arg(i)).open(QIODevice::WriteOnly);
    for (int d = 1; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < perFolder; ++f)
            QFile(folder + QStringLiteral("/f%1.php").arg(f)).open(QIODevice::WriteOnly);
    }
    QFile(stamp).open(QIODevice::WriteOnly);
    return big + perFolder * (folders - 1);
}

struct Round
{
    qint64 shownMs = 0;
    qint64 expandMs = 0;
    qint64 stallMs = 0;       // over both phases, panel creation included
    qint64 expandStallMs = 0; // while the large folder expands
    double shownCpuMs = 0;
    double expandCpuMs = 0;
};

Round runRound(const QString &root, int folders, int big)
{
    Round r;
    // The longest gap between ticks of a 2 ms timer is the longest stall of the event loop.
    qint64 longest = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(2);

    QElapsedTimer t;
    t.start();
    double cpu = threadCpuMs();
    last = clock.elapsed();
    auto panel = std::make_unique<TProjectPanel>();
    panel->resize(400, 800);
    auto project = TFSVirtualItem::create(QStringLiteral("Big project"));
    project->addItem(TFSLocalFileSystem::directoryItem(root));
    panel->setRoot(project, {});
    panel->show();
    TProjectTreeModel *model = panel->model();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex site = model->index(0, 0, top);
    panel->view()->expand(site);
    waitFor([&] { return model->rowCount(site) >= folders && !model->isBusy(); });
    settle();
    r.shownMs = t.elapsed();
    r.shownCpuMs = threadCpuMs() - cpu;

    QModelIndex bigIndex;
    for (int row = 0; row < model->rowCount(site); ++row) {
        if (model->data(model->index(row, 0, site)).toString() == QLatin1String("big"))
            bigIndex = model->index(row, 0, site);
    }
    panel->view()->scrollTo(bigIndex, QAbstractItemView::PositionAtTop);
    settle();
    const qint64 stallBefore = longest;
    longest = 0;
    last = clock.elapsed();
    t.restart();
    cpu = threadCpuMs();
    panel->view()->expand(bigIndex);
    waitFor([&] { return model->rowCount(bigIndex) >= big && !model->isBusy(); });
    panel->view()->scrollTo(model->index(big / 2, 0, bigIndex));
    settle();
    r.expandMs = t.elapsed();
    r.expandCpuMs = threadCpuMs() - cpu;
    r.expandStallMs = longest;
    r.stallMs = std::max(stallBefore, longest);
    ticker.stop();
    panel.reset();
    settle();
    return r;
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = argc > 1 ? atoi(argv[1]) : 5000;
    const int files = argc > 2 ? atoi(argv[2]) : 50000;
    const int big = argc > 3 ? atoi(argv[3]) : 10000;
    const int rounds = std::max(1, argc > 4 ? atoi(argv[4]) : 5);

    QTemporaryDir temp;
    const QByteArray kept = qgetenv("BENCH_PROJECTS_TREE");
    const QString root = kept.isEmpty() ? temp.filePath(QStringLiteral("site"))
                                        : QString::fromLocal8Bit(kept);
    const int total = makeTree(root, folders, files, big);
    std::printf("tree: %d folders, %d files (%d in \"big\"), %d rounds\n", folders, total, big,
                rounds);
    TFSActionExecutor::instance();

    std::vector<Round> all;
    for (int i = 0; i < rounds; ++i) {
        const Round r = runRound(root, folders, big);
        std::printf("round %d: shown %lld ms (UI CPU %.1f ms), expand %lld ms (UI CPU %.1f ms), "
                    "longest stall %lld ms (%lld ms while expanding)\n",
                    i + 1, static_cast<long long>(r.shownMs), r.shownCpuMs,
                    static_cast<long long>(r.expandMs), r.expandCpuMs,
                    static_cast<long long>(r.stallMs), static_cast<long long>(r.expandStallMs));
        all.push_back(r);
    }
    auto pick = [&](auto field) {
        std::vector<std::decay_t<decltype(all[0].*field)>> values;
        for (const Round &r : all)
            values.push_back(r.*field);
        return std::make_pair(*std::max_element(values.begin(), values.end()), median(values));
    };
    const auto shown = pick(&Round::shownMs);
    const auto expand = pick(&Round::expandMs);
    const auto stall = pick(&Round::stallMs);
    const auto expandStall = pick(&Round::expandStallMs);
    const auto shownCpu = pick(&Round::shownCpuMs);
    const auto expandCpu = pick(&Round::expandCpuMs);
    std::printf("panel shown with the root listing: worst %lld ms, median %lld ms "
                "(target <= 200 ms; UI CPU median %.1f ms)\n",
                static_cast<long long>(shown.first), static_cast<long long>(shown.second),
                shownCpu.second);
    std::printf("expand a folder of %d files:    worst %lld ms, median %lld ms "
                "(target <= 150 ms; UI CPU median %.1f ms)\n",
                big, static_cast<long long>(expand.first), static_cast<long long>(expand.second),
                expandCpu.second);
    std::printf("longest UI-thread stall:          worst %lld ms, median %lld ms "
                "(target <= 50 ms)\n",
                static_cast<long long>(stall.first), static_cast<long long>(stall.second));
    std::printf("  of which while expanding:       worst %lld ms, median %lld ms\n",
                static_cast<long long>(expandStall.first),
                static_cast<long long>(expandStall.second));
    TFSActionExecutor::shutdown();
    return 0;
}
