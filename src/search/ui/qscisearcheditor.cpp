/*
 * Lets the search engine read, select and edit a QsciScintilla by translating positions in both
 * directions. toIndex and toColumn do the translation, and the methods that exchange columns with
 * the editor apply it. m_editor becomes null when the editor is destroyed; methods that test it
 * then do nothing or return empty values, while selection, toIndex and toColumn need a live
 * editor.
 */
#include "search/ui/qscisearcheditor.h"

#include <Qsci/qsciscintilla.h>

namespace tessellon {

QsciSearchEditor::QsciSearchEditor(QsciScintilla *editor)
    : m_editor(editor)
{
}

int QsciSearchEditor::lineCount() const
{
    return m_editor ? m_editor->lines() : 0;
}

QString QsciSearchEditor::lineText(int line) const
{
    if (!m_editor)
        return {};
    QString text = m_editor->text(line);
    // A loop, because a line can end in two characters, as "\r\n" does.
    while (text.endsWith(u'\n') || text.endsWith(u'\r') || text.endsWith(QChar(0x2028)))
        text.chop(1);
    return text;
}

// The index is the UTF-8 length of the text before the column: in "éa" column 2 is index 3.
// Outside UTF-8 mode the two counts are taken as equal.
int QsciSearchEditor::toIndex(int line, int column) const
{
    if (!m_editor->isUtf8())
        return column;
    return int(lineText(line).left(column).toUtf8().size());
}

// The reverse of toIndex: the first index bytes are decoded and their UTF-16 units counted, so
// index 2 in "éa" is column 1.
int QsciSearchEditor::toColumn(int line, int index) const
{
    if (!m_editor->isUtf8())
        return index;
    return int(QString::fromUtf8(lineText(line).toUtf8().left(index)).size());
}

TextPosition QsciSearchEditor::caret() const
{
    int line = 0, index = 0;
    if (m_editor)
        m_editor->getCursorPosition(&line, &index);
    return TextPosition{line, m_editor ? toColumn(line, index) : 0};
}

bool QsciSearchEditor::hasSelection() const
{
    return m_editor && m_editor->hasSelectedText();
}

void QsciSearchEditor::selection(TextPosition *from, TextPosition *to) const
{
    int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
    m_editor->getSelection(&l1, &i1, &l2, &i2);
    // Negative lines mean that nothing is selected; both ends then fall on the caret.
    if (l1 < 0) {
        *from = *to = caret();
        return;
    }
    *from = TextPosition{l1, toColumn(l1, i1)};
    *to = TextPosition{l2, toColumn(l2, i2)};
}

void QsciSearchEditor::select(TextPosition from, TextPosition to, bool caretAtEnd)
{
    if (!m_editor)
        return;
    const int i1 = toIndex(from.line, from.column);
    const int i2 = toIndex(to.line, to.column);
    // setSelection leaves the caret at its second position, so swapping the ends puts it at from.
    if (caretAtEnd)
        m_editor->setSelection(from.line, i1, to.line, i2);
    else
        m_editor->setSelection(to.line, i2, from.line, i1);
    m_editor->ensureLineVisible(caretAtEnd ? to.line : from.line);
}

void QsciSearchEditor::replace(TextPosition from, TextPosition to, const QString &text)
{
    if (!m_editor)
        return;
    m_editor->setSelection(from.line, toIndex(from.line, from.column), to.line,
                           toIndex(to.line, to.column));
    m_editor->replaceSelectedText(text);
}

void QsciSearchEditor::beginUndoAction()
{
    if (m_editor)
        m_editor->beginUndoAction();
}

void QsciSearchEditor::endUndoAction()
{
    if (m_editor)
        m_editor->endUndoAction();
}

void QsciSearchEditor::setResultMarks(const QList<int> &lines)
{
    if (!m_editor)
        return;
    m_editor->markerDefine(QsciScintilla::RightArrow, kResultMarker);
    // Old marks go first, so an empty list just clears them.
    m_editor->markerDeleteAll(kResultMarker);
    for (int line : lines)
        m_editor->markerAdd(line, kResultMarker);
}

} // namespace tessellon
