#pragma once

#include <QString>

namespace tessellon {

// The message shown when the per-user data folder can neither be found nor created.
inline constexpr const char *kCannotCreateDataFolder =
    "Cannot create a folder to store the settings";

// Folder of the running program file, with a trailing '/'.
QString installFolder();

// Read-only program data ("share/tessellon/" of the install prefix, which in the build tree is
// bin/../share/tessellon/ as well), with a trailing '/'.
QString shareFolder();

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
