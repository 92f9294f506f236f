/*
 * Collects the commands that Registrar objects add during static initialisation.
 */
#include "cli/clicommand.h"

#include <vector>

namespace tessellon::cli {

namespace {
std::vector<Command> &registry()
{
    // Created on first use, so registrars in other source files can run in any order.
    static std::vector<Command> list;
    return list;
}
} // namespace

Registrar::Registrar(Command command)
{
    registry().push_back(std::move(command));
}

const std::vector<Command> &commands()
{
    return registry();
}

} // namespace tessellon::cli
