#pragma once

#include <QList>
#include <QString>

namespace tessellon {

// Typed-shortcut completion (Ctrl+J): the shortcut before the caret becomes its entry's text.
struct TAutoCompleteItem {
    QString shortcut;
    QString text; // lines joined by '\n'; the first '|' marks the caret
};

// Where the token before `caret` starts in `line` (0-based): the walk goes left over
// characters above the blank that are not one of "()[]{}.", and stops at a '<', which then
// belongs to the token. Equals `caret` when there is no token.
int autoCompleteTokenStart(const QString &line, int caret);

// The entry for a token, searched from the last entry to the first: one whose shortcut equals
// the token (without regard to case) wins at once; otherwise the only one that starts with
// it. -1 when there is none, or several start with it.
int matchAutoComplete(const QList<TAutoCompleteItem> &items, const QString &token);

struct TAutoCompleteExpansion {
    QString text;
    int caret = -1; // offset of the removed '|' in `text`; -1 when there was none
};

// The text that replaces the token: lines after the first are indented by `tokenColumn`
// blanks (0-based column of the token), the first '|' is taken out as the caret place and a
// final line break is dropped.
TAutoCompleteExpansion expandAutoComplete(const QString &text, int tokenColumn);

} // namespace tessellon
