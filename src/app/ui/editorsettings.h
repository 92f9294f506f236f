#pragma once

#include "app/documentsettings.h"

class QsciScintilla;
class QsciLexer;

namespace tessellon {

// Applies the editor settings of `settings` to one editor and its lexer: fonts, colours, the
// highlighter colours, gutter, right edge, line spacing, tabs, caret shapes, selection mode and
// the option switches. Safe to call again after every change of the settings.
void applyEditorSettings(QsciScintilla *editor, QsciLexer *lexer,
                         const DocumentSettings &settings);

// The Scintilla caret style for a caret choice (0 block, 1 half block, 2 horizontal line,
// 3 vertical line). Scintilla draws a line caret as a horizontal bar in overwrite mode.
int scintillaCaretStyle(int choice);
// The Scintilla selection mode for a choice of `cbSelectionMode` (0 column, 1 line, 2 normal).
int scintillaSelectionMode(int choice);

} // namespace tessellon
