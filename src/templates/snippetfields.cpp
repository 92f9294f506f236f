/*
 * Keeps the tab stops of an expanded snippet and moves them along with the text. start() turns
 * field offsets into absolute ranges with the caret place last, and next() and previous() walk
 * that list while the session is active. Edits must be reported through inserted() and removed(),
 * or the stored ranges no longer match the editor.
 */
#include "templates/snippetfields.h"

namespace tessellon {

std::optional<TSnippetFields::Range> TSnippetFields::start(int base, int length,
                                                           const QList<TemplateField> &fields)
{
    m_stops.clear();
    m_snippet = {base, base + length};
    std::optional<Range> caret;
    for (const TemplateField &f : fields) {
        if (f.cursor) {
            if (!caret)
                caret = Range{base + f.start, base + f.start};
        } else {
            m_stops.append({base + f.start, base + f.start + f.length});
        }
    }
    const bool hasFields = !m_stops.isEmpty();
    // Appended even without fields, so caretStop() has an answer when start() returns none.
    m_stops.append(caret.value_or(Range{base + length, base + length}));
    m_current = 0;
    m_active = hasFields;
    if (!hasFields)
        return std::nullopt;
    return m_stops.first();
}

std::optional<TSnippetFields::Range> TSnippetFields::next()
{
    if (!m_active)
        return std::nullopt;
    // With two fields the stops are 0, 1 and 2: the second Tab lands on 2, the caret place, and
    // ends the session there.
    m_current = std::min(m_current + 1, int(m_stops.size()) - 1);
    if (m_current == int(m_stops.size()) - 1)
        m_active = false;
    return m_stops.at(m_current);
}

std::optional<TSnippetFields::Range> TSnippetFields::previous()
{
    if (!m_active)
        return std::nullopt;
    m_current = std::max(m_current - 1, 0);
    return m_stops.at(m_current);
}

namespace {

void shiftForInsert(TSnippetFields::Range &r, int position, int length)
{
    // An insertion exactly at the start extends the range instead of pushing it right.
    if (position < r.start) {
        r.start += length;
        r.end += length;
    } else if (position <= r.end) {
        r.end += length; // typing into (or right after) a field makes it grow
    }
}

int afterRemoval(int at, int position, int length)
{
    // Removing 3 characters at 4: offset 3 stays, 6 lies inside the gap and becomes 4, 10 becomes
    // 7.
    if (at <= position)
        return at;
    if (at >= position + length)
        return at - length;
    return position;
}

} // namespace

void TSnippetFields::inserted(int position, int length)
{
    for (Range &r : m_stops)
        shiftForInsert(r, position, length);
    shiftForInsert(m_snippet, position, length);
}

void TSnippetFields::removed(int position, int length)
{
    for (Range &r : m_stops) {
        r.start = afterRemoval(r.start, position, length);
        r.end = afterRemoval(r.end, position, length);
    }
    m_snippet.start = afterRemoval(m_snippet.start, position, length);
    m_snippet.end = afterRemoval(m_snippet.end, position, length);
}

} // namespace tessellon
