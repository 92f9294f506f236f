#pragma once

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tessellon {

// The model of one file as text, one item per line, indented two spaces per level:
//   kind TAB name TAB line TAB column TAB flags TAB type TAB default [TAB block]
// kind is a word (namespace, use, function, parameter, variable, constant, enum-case,
// interface, class, trait, enum, include, css-id, css-class, doc); class-likes, interfaces,
// functions and file constants show their qualified names; flags a comma list of words or
// "-"; type the class type, else the declared type (a class's parent, an enum's backing type,
// an import's target); default a parameter's default text; block "line:col-line:col" for
// scopes that were opened. Tab, CR, LF and backslash inside fields are escaped (\t, \r, \n,
// \\). Under a class-like: "implements" and "uses" lines. Within a container: namespaces,
// imports, includes, constants, variables, functions, interfaces, classes, CSS ids, CSS
// classes, each in list order (same-name chains in order). Stable: golden files use it.
QString codeOutline(const CodeFileContainer &file);
// The same, line by line (each with its "\n"), so that a deep tree is never held whole.
void codeOutline(const CodeFileContainer &file, const std::function<void(QStringView)> &sink);

// Start mode for a file name: style sheet for ".css", script for ".js", else markup.
WebStartMode codeStartModeFor(const QString &fileName);

} // namespace tessellon
