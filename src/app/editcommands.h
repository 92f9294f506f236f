#pragma once

#include "app/filetypes.h"

#include <QString>
#include <QStringList>

namespace tessellon {

// How a language comments out a line: a line-comment opener ("// ", "# ", "-- ", "' "), or,
// for languages without one, a block opener and closer put around the line.
struct CommentSyntax {
    QString line;
    QString blockStart;
    QString blockEnd;
};

CommentSyntax commentSyntax(HighlighterKind kind);

// Comments out every line that is not blank; the opener goes after the smallest indentation
// of those lines, so the block keeps its shape.
QStringList commentLines(const QStringList &lines, const CommentSyntax &syntax);
// Takes the comment opener (and closer) off every line that has them after its indentation;
// other lines stay as they are.
QStringList uncommentLines(const QStringList &lines, const CommentSyntax &syntax);

} // namespace tessellon
