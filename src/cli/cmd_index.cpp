// tessellon-cli index DIR...: loads every PHP file below the folders through the code manager
// and prints what it found, the time it took and the peak memory.
#include "cli/clicommand.h"
#include "common/procstats.h"
#include "insight/codemanager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

using namespace tessellon;

static tessellon::cli::Registrar reg({
    "index", "index DIR...  parse every PHP file below the folders, print counts and time",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        if (args.isEmpty()) {
            err << "usage: tessellon-cli index DIR...\n";
            return 2;
        }
        std::vector<CodeProjectRoot> roots;
        for (const QString &a : args) {
            if (!QFileInfo(a).isDir()) {
                err << "tessellon-cli index: not a folder: " << a << "\n";
                return 1;
            }
            roots.push_back({a, true});
        }
        QElapsedTimer timer;
        timer.start();
        CodeManager manager;
        CodeExtensionFilter filter;
        const int files = manager.loadProject(roots, filter);
        int ended = 0;
        int failed = 0;
        QEventLoop loop;
        QObject::connect(&manager, &CodeManager::fileProcessed, &loop,
                         [&](const QString &, CodeProcessState state) {
                             if (state == CodeProcessState::Failed)
                                 ++failed;
                             if (state == CodeProcessState::End && ++ended >= files)
                                 loop.quit();
                         });
        manager.startThread();
        if (files > 0)
            loop.exec();
        const qint64 ms = timer.elapsed();
        std::vector<CodeSearchRec> found;
        manager.findDeclarations(DeclClasses | DeclInterfaces, found);
        long classes = 0;
        for (const CodeSearchRec &r : found)
            classes += r.y > 0 ? 1 : 0;
        manager.findDeclarations(DeclFunctions, found);
        out << "files " << files << "\nfailed " << failed << "\nitems "
            << manager.itemCount() << "\nclasses " << classes << "\nfunctions "
            << qlonglong(found.size()) << "\nms " << ms << "\npeak_mb "
            << QString::number(double(peakResidentKb()) / 1024.0, 'f', 1) << "\n";
        return 0;
    }});
