// tessellon-cli: the headless window into Tessellon's libraries, for tests, benchmarks and
// bug reports.
#include "cli/clicommand.h"
#include "common/paths.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace tessellon;

static void printHelp(QTextStream &out)
{
    out << "Usage: tessellon-cli COMMAND [ARGS...]\n"
           "       tessellon-cli --version | --help\n\nCommands:\n";
    // A copy is sorted, so the registry keeps its own order. That order depends on how static
    // objects of different source files are initialised, which C++ leaves open.
    std::vector<cli::Command> sorted = cli::commands();
    std::sort(sorted.begin(), sorted.end(), [](const cli::Command &a, const cli::Command &b) {
        return qstrcmp(a.name, b.name) < 0;
    });
    for (const cli::Command &c : sorted)
        out << "  " << c.synopsis << "\n";
}

int main(int argc, char **argv)
{
    // Must exist before a command runs: installFolder() and the secret store's availability check
    // both ask for the application instance.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessellon"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    // Help shown for a missing command goes to stderr with code 2; help that was asked for goes to
    // stdout with code 0.
    if (args.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        out << "tessellon-cli " << versionString() << "\n";
        return 0;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printHelp(out);
        return 0;
    }
    for (const cli::Command &c : cli::commands()) {
        if (first == QLatin1String(c.name)) {
            // The command sees only what follows its name: "tokens a.php" runs "tokens" with the
            // single argument "a.php".
            const int code = c.run(args, out, err);
            out.flush();
            err.flush();
            return code;
        }
    }
    err << "tessellon-cli: unknown command '" << first << "' (see --help)\n";
    return 2;
}
