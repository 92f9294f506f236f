#include "app/commandline.h"

#include "common/location.h"

#include <QDir>

namespace tessellon {

bool isDebugSwitch(const QString &argument)
{
    return argument.compare(QLatin1String("-debug"), Qt::CaseInsensitive) == 0 ||
           argument.compare(QLatin1String("--debug"), Qt::CaseInsensitive) == 0;
}

TCommandLine parseCommandLine(const QStringList &arguments, const QString &currentFolder)
{
    TCommandLine result;
    for (const QString &argument : arguments) {
        if (isDebugSwitch(argument)) {
            result.debug = true;
            continue;
        }
        if (argument.isEmpty() || isRemoteLocation(argument) || QDir::isAbsolutePath(argument)) {
            result.parameters.append(argument);
            continue;
        }
        result.parameters.append(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(argument)));
    }
    return result;
}

} // namespace tessellon
