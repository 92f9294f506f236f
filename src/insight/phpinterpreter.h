#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tessellon {

// Every command line given to the PHP interpreter, as a program and an argument list for
// QProcess (never a string for a shell, so no path or argument can change what runs).

inline constexpr const char *kPhpInterpreterNotFound =
    "The PHP interpreter could not be found. Please configure your preferences in order to "
    "continue.";

// The session key debug runs announce; "nodebug" asks the listener to refuse the session.
inline constexpr const char *kDebugSessionKey = "tsln";
inline constexpr const char *kNoDebugSessionKey = "nodebug";

struct PhpCommand
{
    QString program;
    QStringList arguments;
    // Variables added to the caller's environment.
    QProcessEnvironment extraEnvironment;
    // The caller's environment with extraEnvironment added.
    QProcessEnvironment environment() const;
};

// The interpreter to start for a configured path: the path itself when it names an executable
// file, else the name looked up on PATH. Empty when there is none.
QString resolvePhpInterpreter(const QString &configuredPath);

// Background syntax check: php -l [-c ini] file; the ini file only when it exists.
PhpCommand syntaxCheckCommand(const QString &php, const QString &ini, const QString &file);

// The Check syntax command: php -l [-c ini] -f copy; the ini when useIni is set and it exists.
PhpCommand checkSyntaxCommand(const QString &php, const QString &ini, bool useIni,
                              const QString &copy);

// Run in the preview: php [-c ini] -f copy [?parameters]. The parameters are one text as the
// user typed it; it is split into arguments by the usual quoting rules.
PhpCommand previewRunCommand(const QString &php, const QString &ini, bool useIni,
                             const QString &copy, const QString &parameters);

enum class PhpDebugMode {
    Debug,   // stop in the debugger
    Run,     // connect with the "nodebug" key: the listener refuses and the script just runs
    Profile, // write a profile into profileOutputDir
};

struct PhpDebugOptions
{
    PhpDebugMode mode = PhpDebugMode::Debug;
    QString ini;          // "-c ini" when not empty
    QString document;     // the script
    QString arguments;    // optional, query-string style ("a=1&b=2")
    QString clientHost = QStringLiteral("127.0.0.1");
    int clientPort = 9000;
    QString profileOutputDir;
    QString sessionKey = QString::fromLatin1(kDebugSessionKey);
};

// Debug, run and profile with the debugger extension. The trigger argument
// ("XDEBUG_SESSION_START=..." plus "&" and the arguments) reaches the script as before; the
// extension itself is configured with -d settings and the XDEBUG_SESSION (or XDEBUG_PROFILE)
// environment variable, which is what starts a session with the extension's current versions.
PhpCommand debugCommand(const QString &php, const PhpDebugOptions &options);

// The documentation generator: php doc -t out -o style (-f files,... | -d folder) [-ti title].
PhpCommand documentationCommand(const QString &php, const QString &generator,
                                const QString &outputDir, const QString &style,
                                const QStringList &files, const QString &folder,
                                const QString &title);

} // namespace tessellon
