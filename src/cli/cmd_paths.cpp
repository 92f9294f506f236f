// tessellon-cli paths: where this program file finds its data, for bug reports and for checking
// an installation.
#include "cli/clicommand.h"
#include "common/paths.h"

#include <QFileInfo>
#include <QTextStream>

using namespace tessellon;

static cli::Registrar reg({"paths", "paths  (program folder, program data, settings file)",
                           [](const QStringList &args, QTextStream &out, QTextStream &err) {
    if (!args.isEmpty()) {
        err << "paths: takes no arguments\n";
        return 2;
    }
    const QString data = shareFolder();
    out << "program\t" << installFolder() << "\n"
        << "data\t" << data << "\n"
        << "settings\t" << settingsFilePath() << "\n";
    if (!QFileInfo(data).isDir()) {
        err << "paths: the program data folder " << data << " does not exist\n";
        return 1;
    }
    return 0;
}});
