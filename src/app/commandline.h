#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

// The program's command line: the switch "debug" and the locations to open.
struct TCommandLine
{
    bool debug = false;
    QStringList parameters;
};

// "-debug" or "--debug", letter case ignored. "/debug" is an absolute path on this system, so
// it stays a file name.
bool isDebugSwitch(const QString &argument);

// Splits the arguments (without the program name). Relative local names are made absolute
// against `currentFolder`, so that a first instance running elsewhere opens the file the user
// meant; "ftp://" locations and empty arguments are kept as they are.
TCommandLine parseCommandLine(const QStringList &arguments, const QString &currentFolder);

} // namespace tessellon
