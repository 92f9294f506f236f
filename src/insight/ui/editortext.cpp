#include "insight/ui/editortext.h"

#include <Qsci/qsciscintilla.h>

namespace tessellon {

QByteArray editorTextUtf8(QsciScintilla *editor)
{
    if (!editor)
        return {};
    if (!editor->isUtf8())
        return editor->text().toUtf8(); // its buffer holds Latin-1
    const auto length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (length <= 0)
        return {};
    // The pointer is valid until the next change of the text; we copy at once.
    const auto *data = static_cast<const char *>(
        editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!data)
        return {};
    return QByteArray(data, qsizetype(length));
}

} // namespace tessellon
