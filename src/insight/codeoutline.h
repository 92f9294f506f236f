#pragma once

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

namespace tessellon {

// The model of one file as text, one item per line, indented two spaces per level:
//   kind TAB name TAB line TAB column TAB flags TAB type TAB default [TAB block]
// kind is a word (function, parameter, variable, constant, interface, class, include, css-id,
// css-class, doc); flags a comma list of words or "-"; type the type name (a class's parent),
// default a parameter's default text; block "line:col-line:col" for scopes that were opened.
// Within a container: includes, constants, variables, functions, interfaces, classes, CSS ids,
// CSS classes, each in list order (same-name chains in order). Stable: golden files use it.
QString codeOutline(const CodeFileContainer &file);

// Start mode for a file name: style sheet for ".css", script for ".js", else markup.
WebStartMode codeStartModeFor(const QString &fileName);

} // namespace tessellon
