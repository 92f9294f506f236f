// tessellon-cli index [--workers N] DIR...: loads every PHP file below the folders through the
// code manager and prints what it found, the wall-clock and processor time it took and the
// peak memory. The manager parses on one worker per processor unless --workers says otherwise.
#include "cli/clicommand.h"
#include "common/procstats.h"
#include "insight/codemanager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <ctime>

using namespace tessellon;

// Measures one complete load of the given folders and prints the result as lines of a name and a
// value. The arguments become a list of roots, a CodeManager loads them in a single blocking call,
// and its index is then queried for classes and functions. The clocks are read between load and
// queries, so the times cover parsing alone. Files that failed are counted in the output but don't
// change the exit code.
static tessellon::cli::Registrar reg({
    "index", "index [--workers N] DIR...  parse every PHP file below the folders, print counts"
             " and time",
    [](const QStringList &arguments, QTextStream &out, QTextStream &err) {
        QStringList args = arguments;
        // Zero means that no count was asked for and leaves the manager's own choice in place. The
        // option is recognised only in front of the folders; further back it would be taken for a
        // folder name.
        int workers = 0;
        if (args.size() >= 2 && args.first() == QLatin1String("--workers")) {
            bool ok = false;
            workers = args.at(1).toInt(&ok);
            if (!ok || workers < 1) {
                err << "tessellon-cli index: --workers needs a positive number\n";
                return 2;
            }
            args = args.mid(2);
        }
        if (args.isEmpty()) {
            err << "usage: tessellon-cli index [--workers N] DIR...\n";
            return 2;
        }
        std::vector<CodeProjectRoot> roots;
        for (const QString &a : args) {
            // Every folder is checked before the load starts, so one wrong name ends the run with
            // nothing parsed.
            if (!QFileInfo(a).isDir()) {
                err << "tessellon-cli index: not a folder: " << a << "\n";
                return 1;
            }
            roots.push_back({a, true});
        }
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpuStart = std::clock();
        CodeManager manager;
        if (workers > 0)
            manager.setWorkerCount(workers);
        const auto [files, failed] = manager.loadProjectAndWait(roots, CodeExtensionFilter());
        const qint64 ms = timer.elapsed();
        // Dividing as double keeps fractions. Where clock() counts the processor time of the whole
        // process, this can exceed the elapsed time: four workers busy for 500 ms come to about
        // 2000.
        const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
        std::vector<CodeSearchRec> found;
        manager.findDeclarations(DeclClasses | DeclInterfaces, found);
        long classes = 0;
        // Interfaces are part of this count too, but only records with y above 0 are counted, so
        // the figure can be smaller than the number of records found.
        for (const CodeSearchRec &r : found)
            classes += r.y > 0 ? 1 : 0;
        // The vector still holds the class records here, so the function count below relies on
        // this call replacing them.
        manager.findDeclarations(DeclFunctions, found);
        out << "files " << files << "\nfailed " << failed << "\nitems "
            << manager.itemCount() << "\nclasses " << classes << "\nfunctions "
            << qlonglong(found.size()) << "\nworkers " << manager.workerCount() << "\nms "
            << ms << "\ncpu_ms " << QString::number(cpuMs, 'f', 0) << "\npeak_mb "
            << QString::number(double(peakResidentKb()) / 1024.0, 'f', 1) << "\n";
        return 0;
    }});
