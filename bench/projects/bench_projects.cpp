// Opens a project whose root folder holds FOLDERS folders and FILES files in all (one folder,
// "big", holds BIG of them) in the project panel on the offscreen platform, and prints: the
// time until the panel shows the root folder's listing, the time to expand "big", and the
// longest stall of the UI thread's event loop meanwhile (a 5 ms timer measures the gaps).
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

#include <cstdio>

using namespace tessellon;

static bool waitFor(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = argc > 1 ? atoi(argv[1]) : 5000;
    const int files = argc > 2 ? atoi(argv[2]) : 50000;
    const int big = argc > 3 ? atoi(argv[3]) : 10000;

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QDir().mkpath(root + QStringLiteral("/big"));
    for (int i = 0; i < big; ++i)
        QFile(root + QStringLiteral("/big/f%1.php").arg(i)).open(QIODevice::WriteOnly);
    const int perFolder = std::max(1, (files - big) / std::max(1, folders - 1));
    for (int d = 1; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < perFolder; ++f)
            QFile(folder + QStringLiteral("/f%1.php").arg(f)).open(QIODevice::WriteOnly);
    }
    std::printf("tree: %d folders, %d files (%d in \"big\")\n", folders,
                big + perFolder * (folders - 1), big);
    TFSActionExecutor::instance();

    // The longest gap between ticks of a 5 ms timer is the longest stall of the event loop.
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
    ticker.start(5);

    QElapsedTimer t;
    t.start();
    last = clock.elapsed();
    TProjectPanel panel;
    panel.resize(400, 800);
    auto project = TFSVirtualItem::create(QStringLiteral("Big project"));
    auto folder = TFSLocalFileSystem::directoryItem(root);
    project->addItem(folder);
    panel.setRoot(project);
    panel.show();
    TProjectTreeModel *model = panel.model();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex site = model->index(0, 0, top);
    panel.view()->expand(site);
    waitFor([&] { return model->rowCount(site) >= folders; });
    QCoreApplication::processEvents();
    const qint64 shown = t.elapsed();

    QModelIndex bigIndex;
    for (int row = 0; row < model->rowCount(site); ++row) {
        if (model->data(model->index(row, 0, site)).toString() == QLatin1String("big"))
            bigIndex = model->index(row, 0, site);
    }
    t.restart();
    panel.view()->expand(bigIndex);
    waitFor([&] { return model->rowCount(bigIndex) >= big; });
    panel.view()->scrollTo(model->index(big / 2, 0, bigIndex));
    QCoreApplication::processEvents();
    const qint64 expanded = t.elapsed();
    const qint64 stall = longest;

    std::printf("panel shown with the root listing: %lld ms (target <= 200 ms)\n",
                static_cast<long long>(shown));
    std::printf("expand a folder of %d files:    %lld ms (target <= 150 ms)\n", big,
                static_cast<long long>(expanded));
    std::printf("longest UI-thread stall:          %lld ms (target <= 50 ms)\n",
                static_cast<long long>(stall));
    TFSActionExecutor::shutdown();
    return 0;
}
