// Reads, decodes and parses every .php/.inc file below the folders given, one after another
// on this thread, the way the code manager's worker does for closed files (bodies freed), and
// keeps every model. Prints: files, items, wall-clock and processor milliseconds, and peak
// resident memory in MB. Processor time is the figure to compare on a busy machine.
#include "common/procstats.h"
#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeparser.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace tessellon;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList folders = app.arguments().mid(1);
    if (folders.isEmpty())
        folders << QStringLiteral("/usr/share/php");
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.php"), QStringLiteral("*.inc")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    CodeItemManager manager;
    CodeParser parser(&manager);
    parser.setDeclarationsOnly(true);
    std::vector<std::unique_ptr<CodeFileContainer>> models;
    models.reserve(size_t(files.size()));
    for (const QString &path : std::as_const(files)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto container = std::make_unique<CodeFileContainer>(&manager);
        const QString text = codeDecodeFileBytes(f.readAll());
        parser.parse(codeSplitLineViews(text), container.get());
        container->freeBodies();
        models.push_back(std::move(container));
    }
    const qint64 ms = timer.elapsed();
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    std::printf("files %lld items %lld ms %lld cpu_ms %.0f peak_mb %.1f\n",
                qlonglong(models.size()), qlonglong(manager.itemCount()), qlonglong(ms), cpuMs,
                double(peakResidentKb()) / 1024.0);
    models.clear();
    return 0;
}
