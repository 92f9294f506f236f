#pragma once

#include <QStringList>

#include <functional>

class QTextStream;

namespace tessellon::cli {

// One subcommand of tessellon-cli. `run` gets the arguments after the command name and
// returns the process exit code.
struct Command {
    const char *name;
    const char *synopsis; // one line for --help, e.g. "tokens FILE [--mode MODE]"
    std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> run;
};

// Registers a command at static-initialisation time: `static Registrar r({...});`
struct Registrar {
    explicit Registrar(Command command);
};

const std::vector<Command> &commands();

} // namespace tessellon::cli
