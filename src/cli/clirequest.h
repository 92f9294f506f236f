#pragma once

#include "insight/codeinsight.h"
#include "insight/codemanager.h"

#include <QString>
#include <QTextStream>

namespace tessellon::cli {

// Reads FILE at the 1-based position "LINE:COL" into a completion request, the text decoded as
// the code manager decodes files and the start mode taken from the extension (.css, .js).
// Errors are printed as "tessellon-cli COMMAND: ..." (or `usage` for a malformed position);
// returns 0, or the exit code: 2 for bad arguments, 1 for a file that cannot be read or a
// position outside it.
int readRequestAt(const QString &command, const QString &file, const QString &position,
                  const QString &usage, QTextStream &err, CompletionRequest *request);

} // namespace tessellon::cli
