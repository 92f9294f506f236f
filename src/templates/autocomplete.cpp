/*
 * Finds the shortcut before the caret, picks its entry and prepares the replacement text, in three
 * independent functions whose results the caller passes from one to the next and applies to the
 * editor.
 */
#include "templates/autocomplete.h"

#include <QStringList>

namespace tessellon {

int autoCompleteTokenStart(const QString &line, int caret)
{
    static const QString endOfToken = QStringLiteral("()[]{}.");
    int start = std::clamp(caret, 0, int(line.size()));
    while (start > 0) {
        const QChar c = line.at(start - 1);
        if (c.unicode() <= ' ' || endOfToken.contains(c))
            break;
        --start;
        // With "x <di" and caret 5 the walk passes "i" and "d", takes the '<' and returns 2.
        if (start > 0 && line.at(start - 1) == u'<') {
            --start;
            break;
        }
    }
    return start;
}

int matchAutoComplete(const QList<TAutoCompleteItem> &items, const QString &token)
{
    if (token.isEmpty())
        return -1;
    int prefixMatch = -1;
    int prefixCount = 0;
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const QString &shortcut = items.at(i).shortcut;
        if (shortcut.compare(token, Qt::CaseInsensitive) == 0)
            return i;
        if (shortcut.startsWith(token, Qt::CaseInsensitive)) {
            prefixMatch = i;
            ++prefixCount;
        }
    }
    // With entries "for" and "foreach", "for" finds its own entry, while "fo" fits both and gives
    // -1.
    return prefixCount == 1 ? prefixMatch : -1;
}

TAutoCompleteExpansion expandAutoComplete(const QString &text, int tokenColumn)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normalized.endsWith(u'\n'))
        normalized.chop(1);
    QStringList lines = normalized.split(u'\n');
    if (tokenColumn > 0 && lines.size() > 1) {
        const QString indent(tokenColumn, u' ');
        for (int i = 1; i < lines.size(); ++i)
            lines[i].prepend(indent);
    }
    TAutoCompleteExpansion out;
    out.text = lines.join(u'\n');
    // Searched after indenting, so the caret counts the added blanks: "a\n|b" at column 2 gives
    // caret 4.
    const qsizetype bar = out.text.indexOf(u'|');
    if (bar >= 0) {
        out.text.remove(bar, 1);
        out.caret = int(bar);
    }
    return out;
}

} // namespace tessellon
