#pragma once

#include "templates/codetemplatetypes.h"

#include <QList>

#include <optional>

namespace tessellon {

// The places Tab visits in a snippet just expanded in the editor: the query values in text
// order, then the caret place (the first cursor variable, else the end of the snippet).
// Positions are absolute editor positions in whatever unit the caller reports edits in; they
// follow every insertion and removal so that typing into a field keeps the later ones right.
class TSnippetFields
{
public:
    struct Range {
        int start = 0;
        int end = 0;
        bool operator==(const Range &) const = default;
    };

    // `fields` are relative to `base` (where the snippet starts); `length` is the snippet's.
    // Returns the first stop, or none when the snippet has no query field (then the caret
    // goes to `caretStop()` and no session is kept).
    std::optional<Range> start(int base, int length, const QList<TemplateField> &fields);
    bool active() const { return m_active; }
    void stop() { m_active = false; }

    Range caretStop() const { return m_stops.isEmpty() ? Range{} : m_stops.last(); }
    Range snippet() const { return m_snippet; }
    Range stopAt(int index) const { return m_stops.at(index); }
    int stopCount() const { return int(m_stops.size()); }
    int current() const { return m_current; }

    // Tab and Shift+Tab. Reaching the last stop ends the session.
    std::optional<Range> next();
    std::optional<Range> previous();

    // Editor changes: `length` characters inserted or removed at `position`.
    void inserted(int position, int length);
    void removed(int position, int length);

private:
    QList<Range> m_stops;
    Range m_snippet;
    int m_current = -1;
    bool m_active = false;
};

} // namespace tessellon
