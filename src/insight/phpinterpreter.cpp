/*
 * Turns the settings for each kind of PHP run into a program and an argument list; nothing is
 * started here. A configured path is first resolved to an interpreter, which the builders then
 * take as given. Each builder puts the interpreter's own options first and the script after them,
 * because PHP hands whatever follows the script name to the script.
 */
#include "insight/phpinterpreter.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tessellon {

QProcessEnvironment PhpCommand::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A variable that exists in both takes the value from extraEnvironment.
    env.insert(extraEnvironment);
    return env;
}

QString resolvePhpInterpreter(const QString &configuredPath)
{
    if (configuredPath.isEmpty())
        return {};
    const QFileInfo info(configuredPath);
    // A slash decides how the text is read: "php" is looked up on PATH, while "./php" is tested as
    // a file and made absolute against the current directory. A path that fails the test isn't
    // looked up on PATH.
    if (configuredPath.contains(QLatin1Char('/')))
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    return QStandardPaths::findExecutable(configuredPath);
}

namespace {

// When the ini file is missing, callers leave out "-c", and PHP goes by its default configuration
// search.
bool iniUsable(const QString &ini)
{
    return !ini.isEmpty() && QFileInfo(ini).isFile();
}

} // namespace

PhpCommand syntaxCheckCommand(const QString &php, const QString &ini, const QString &file)
{
    PhpCommand c{php, {QStringLiteral("-l")}, {}};
    if (iniUsable(ini))
        c.arguments << QStringLiteral("-c") << ini;
    c.arguments << file;
    return c;
}

PhpCommand checkSyntaxCommand(const QString &php, const QString &ini, bool useIni,
                              const QString &copy)
{
    PhpCommand c{php, {QStringLiteral("-l")}, {}};
    if (useIni && iniUsable(ini))
        c.arguments << QStringLiteral("-c") << ini;
    c.arguments << QStringLiteral("-f") << copy;
    return c;
}

PhpCommand previewRunCommand(const QString &php, const QString &ini, bool useIni,
                             const QString &copy, const QString &parameters)
{
    PhpCommand c{php, {}, {}};
    if (useIni && iniUsable(ini))
        c.arguments << QStringLiteral("-c") << ini;
    c.arguments << QStringLiteral("-f") << copy;
    // The question mark goes on before the split, so only the first argument carries it: "a=1 b=2"
    // becomes "?a=1" and "b=2".
    if (!parameters.isEmpty())
        c.arguments << QProcess::splitCommand(QLatin1Char('?') + parameters);
    return c;
}

PhpCommand debugCommand(const QString &php, const PhpDebugOptions &o)
{
    PhpCommand c{php, {}, {}};
    if (!o.ini.isEmpty())
        c.arguments << QStringLiteral("-c") << o.ini;
    const auto set = [&c](const QString &name, const QString &value) {
        c.arguments << QStringLiteral("-d") + name + QLatin1Char('=') + value;
    };
    QString trigger;
    switch (o.mode) {
    case PhpDebugMode::Debug:
    case PhpDebugMode::Run: {
        // Run mode ignores o.sessionKey and takes the refusing key.
        const QString key = o.mode == PhpDebugMode::Run ? QString::fromLatin1(kNoDebugSessionKey)
                                                        : o.sessionKey;
        set(QStringLiteral("xdebug.mode"), QStringLiteral("debug"));
        set(QStringLiteral("xdebug.client_host"), o.clientHost);
        set(QStringLiteral("xdebug.client_port"), QString::number(o.clientPort));
        set(QStringLiteral("xdebug.start_with_request"), QStringLiteral("trigger"));
        c.extraEnvironment.insert(QStringLiteral("XDEBUG_SESSION"), key);
        trigger = QStringLiteral("XDEBUG_SESSION_START=") + key;
        break;
    }
    case PhpDebugMode::Profile:
        set(QStringLiteral("xdebug.mode"), QStringLiteral("profile"));
        set(QStringLiteral("xdebug.output_dir"), o.profileOutputDir);
        set(QStringLiteral("xdebug.start_with_request"), QStringLiteral("trigger"));
        c.extraEnvironment.insert(QStringLiteral("XDEBUG_PROFILE"), QStringLiteral("1"));
        trigger = QStringLiteral("XDEBUG_SESSION_START&XDEBUG_PROFILE");
        break;
    }
    c.arguments << o.document;
    // With key "tsln" and arguments "a=1&b=2" the script gets one argument,
    // "XDEBUG_SESSION_START=tsln&a=1&b=2". A blank in the arguments starts another one unless it
    // is quoted; the trigger stays attached to the first.
    if (o.arguments.isEmpty())
        c.arguments << trigger;
    else
        c.arguments << QProcess::splitCommand(trigger + QLatin1Char('&') + o.arguments);
    return c;
}

PhpCommand documentationCommand(const QString &php, const QString &generator,
                                const QString &outputDir, const QString &style,
                                const QStringList &files, const QString &folder,
                                const QString &title)
{
    PhpCommand c{php, {generator, QStringLiteral("-t"), outputDir, QStringLiteral("-o"), style},
                 {}};
    // Files take precedence: the folder is used only when the list is empty. All files travel in
    // one comma-separated argument.
    if (!files.isEmpty())
        c.arguments << QStringLiteral("-f") << files.join(QLatin1Char(','));
    else
        c.arguments << QStringLiteral("-d") << folder;
    if (!title.isEmpty())
        c.arguments << QStringLiteral("-ti") << title;
    return c;
}

} // namespace tessellon
