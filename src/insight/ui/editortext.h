#pragma once

#include <QByteArray>

class QsciScintilla;

namespace tessellon {

// The editor's whole text as it stores it (UTF-8), in one copy of its buffer. Much cheaper
// on the UI thread than QsciScintilla::text(), which converts to UTF-16 as well: workers
// that need the text decode it themselves.
QByteArray editorTextUtf8(QsciScintilla *editor);

} // namespace tessellon
