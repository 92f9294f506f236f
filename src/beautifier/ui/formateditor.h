#pragma once

#include "beautifier/codeformat.h"

#include <QString>
#include <QStringList>

class QsciScintilla;

namespace tessellon {

// A caret in text held as lines: 0-based line and UTF-16 column.
struct TextCaret {
    int line = 0;
    int column = 0;
    bool operator==(const TextCaret &) const = default;
};

// Where a caret of `input` lands in `output`, the formatted text of `input`: on the token the
// caret was on (same offset inside it) or, from whitespace or a comment, at the start of the
// first code token after it; past the last token, at the end of the output. Both texts are
// lexed with `options`; the formatter guarantees that their code tokens match one to one, and
// should they not, the caret keeps its line and column, clipped to the output.
TextCaret mapCaretThroughFormat(const QStringList &input, const QStringList &output,
                                TextCaret caret, const WebLexerOptions &options);

// Formats the text of `source` into `target` (the same editor or another one, such as a
// preview) with `formatter`'s options. The caret of the target ends on the token that held the
// source's caret, and the caret's line keeps its row on the screen. With `undoable` the
// replacement is one undo step; otherwise the target's undo history is cleared (its old states
// would not match the new text).
// The output uses the source editor's line break mode. On failure `error` says why, the source
// editor is left untouched and a separate target receives the source's text unchanged.
// A target that already holds the result is not touched (no empty undo step, no modification).
bool FormatEditor(TSynWebCodeFormat &formatter, QsciScintilla *source, QsciScintilla *target,
                  bool undoable, QString *error = nullptr);

// The caret of an editor as line and UTF-16 column (QScintilla positions are byte offsets into
// UTF-8 or Latin-1 text), and the reverse; a column beyond the line is clipped to its end.
TextCaret editorCaret(QsciScintilla *editor);
void setEditorCaret(QsciScintilla *editor, TextCaret caret);

} // namespace tessellon
