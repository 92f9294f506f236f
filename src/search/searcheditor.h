#pragma once

#include <QList>
#include <QString>

namespace tessellon {

// A place in an editor: 0-based line and 0-based column in UTF-16 code units.
struct TextPosition {
    int line = 0;
    int column = 0;
    auto operator<=>(const TextPosition &) const = default;
};

// What the engine needs from an editor. The windows implement it over their editor control;
// the engine stays free of widgets.
class SearchEditor
{
public:
    virtual ~SearchEditor() = default;
    virtual int lineCount() const = 0;
    virtual QString lineText(int line) const = 0; // without its line break
    virtual TextPosition caret() const = 0;
    virtual bool hasSelection() const = 0;
    // Start and end of the selection, start first.
    virtual void selection(TextPosition *from, TextPosition *to) const = 0;
    // Selects [from, to) and puts the caret at `caretAtEnd ? to : from`.
    virtual void select(TextPosition from, TextPosition to, bool caretAtEnd = true) = 0;
    // Replaces [from, to), which lies within one line, by `text`.
    virtual void replace(TextPosition from, TextPosition to, const QString &text) = 0;
    virtual void beginUndoAction() = 0;
    virtual void endUndoAction() = 0;
    // Puts result marks on these 0-based lines (replacing earlier ones); empty clears them.
    virtual void setResultMarks(const QList<int> &lines) = 0;
};

} // namespace tessellon
