#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

// The message shown when the per-user data folder can neither be found nor created.
inline constexpr const char *kCannotCreateDataFolder =
    "Cannot create a folder to store the settings";

// Folder of the running program file, with a trailing '/'.
QString installFolder();

// Read-only program data, with a trailing '/': findShareFolder() over the program's folder and
// the XDG data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS).
QString shareFolder();

// The program data folder for a program file in `programFolder`: "../share/tessellon/" beside
// it when that exists (an installed prefix, wherever it was moved, and the build tree, which
// has the same layout), else the first "tessellon/" folder of `dataFolders` (a program file
// copied or linked elsewhere still finds the installed data). When neither exists the place
// beside the program is returned, so messages name where the data was expected.
QString findShareFolder(const QString &programFolder, const QStringList &dataFolders);

// The application-data folder: $XDG_CONFIG_HOME or ~/.config, with a trailing '/'.
QString appDataFolder();

// The per-user data folder, appDataFolder() + "Tessellon/", created when missing. Returns an
// empty string and sets `error` to kCannotCreateDataFolder when it cannot be created.
QString userDataFolder(QString *error = nullptr);

// The settings file "tessellon.xml", which lies beside the user data folder, not in it.
QString settingsFilePath();

// Private per-user runtime folder (mode 0700) for sockets and locks: $XDG_RUNTIME_DIR when it
// is usable, else a folder under the temporary folder named after the user id.
QString privateRuntimeFolder(QString *error = nullptr);

QString versionString();

} // namespace tessellon
