#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

class Settings;

// Where program detection looks: the program's own folder (which may carry a PHP interpreter,
// manuals and tools beside the program) and the folders of the search path.
struct DetectEnvironment
{
    QString installFolder;  // with a trailing '/'
    QStringList pathFolders;

    // The running program's folder and $PATH.
    static DetectEnvironment current();
};

// The first executable file called `name` in `folders`, or an empty string.
QString findExecutable(const QString &name, const QStringList &folders);

// The first candidate for `key` (a program path setting such as "edtLiveSyntaxPHP.Text") that
// exists, or an empty string.
QString detectProgram(const QString &key, const DetectEnvironment &env);

// The keys program detection fills.
QStringList detectableProgramKeys();

// actDetectPrograms: gives every empty program path setting the first candidate that exists.
// A setting that already holds a value is never changed. Returns the keys that were filled.
QStringList detectPrograms(Settings &settings, const DetectEnvironment &env);

// The PHP command-line interpreter: a "PHP/php" beside the program, else "php" on the search
// path, else /usr/bin/php. Empty when none exists.
QString detectPhpInterpreter(const DetectEnvironment &env);

// The HTML Tidy program on the search path (or beside the program), empty when not found.
QString detectTidy(const DetectEnvironment &env);

} // namespace tessellon
