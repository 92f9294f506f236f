#pragma once

#include <QColor>
#include <QString>

class QsciScintilla;

namespace tessellon {

// The syntax error mark of an editor: a squiggle under the line, a mark in the gutter, the line
// background in the error colour, and the message as the tooltip over the line. One mark per
// editor; line 0 removes it.
void setSyntaxErrorMark(QsciScintilla *editor, int line, const QString &message,
                        const QColor &colour = QColor(255, 192, 192), bool gutterOnly = false);
// The marked line (1-based; 0: none) and its message, read back from the editor itself.
int syntaxErrorMarkLine(QsciScintilla *editor);
QString syntaxErrorMarkMessage(QsciScintilla *editor);
// Whether the squiggle covers the position.
bool syntaxErrorSquiggleAt(QsciScintilla *editor, int position);

} // namespace tessellon
