#pragma once

#include <QByteArray>

class QsciScintilla;

namespace tessellon {

// The editor's whole text in UTF-8: for an editor in UTF-8 mode one copy of its buffer, much
// cheaper on the UI thread than QsciScintilla::text(), which converts to UTF-16 as well.
// Workers that need the text decode it themselves.
QByteArray editorTextUtf8(QsciScintilla *editor);

} // namespace tessellon
