#pragma once

#include "search/searcheditor.h"

#include <QPointer>

class QsciScintilla;

namespace tessellon {

// The engine's view of a QScintilla editor. QScintilla counts columns in UTF-8 bytes; the
// engine counts UTF-16 units, so columns are converted on the way in and out.
class QsciSearchEditor : public SearchEditor
{
public:
    // The marker number used for result marks in the gutter.
    static constexpr int kResultMarker = 21;

    explicit QsciSearchEditor(QsciScintilla *editor);

    int lineCount() const override;
    QString lineText(int line) const override;
    TextPosition caret() const override;
    bool hasSelection() const override;
    void selection(TextPosition *from, TextPosition *to) const override;
    void select(TextPosition from, TextPosition to, bool caretAtEnd = true) override;
    void replace(TextPosition from, TextPosition to, const QString &text) override;
    void beginUndoAction() override;
    void endUndoAction() override;
    void setResultMarks(const QList<int> &lines) override;

    QsciScintilla *editor() const { return m_editor; }

private:
    int toIndex(int line, int column) const; // UTF-16 column -> QScintilla index
    int toColumn(int line, int index) const; // QScintilla index -> UTF-16 column

    QPointer<QsciScintilla> m_editor;
};

} // namespace tessellon
