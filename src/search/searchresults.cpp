/*
 * Turns the matches a TextMatcher finds into per-file results and keeps those in a sorted list.
 * searchLines works on a list of lines and can replace in them, while searchText works on one
 * decoded text. Both append to the SearchFileResult they are given, so several calls can build up
 * one file, and both return only their own matches. SearchResultList::add then takes the filled
 * result.
 */
#include "search/searchresults.h"

#include "search/textmatcher.h"

#include <algorithm>

namespace tessellon {

bool SearchResultList::lessThan(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // The exact comparison breaks ties, so two names rank as equal only when identical: "A.txt"
    // and "a.txt" compare equal without case, then 'A' < 'a' puts "A.txt" first. The lookup by
    // name in add depends on this.
    return c != 0 ? c < 0 : a < b;
}

void SearchResultList::clear()
{
    m_files.clear();
    m_total = 0;
}

int SearchResultList::add(SearchFileResult result)
{
    if (result.lines.isEmpty())
        return -1;
    const auto it = std::lower_bound(
        m_files.begin(), m_files.end(), result.fileName,
        [](const SearchFileResult &f, const QString &name) { return lessThan(f.fileName, name); });
    // Counted before the branch because both paths add these matches, and the second one moves
    // `result` away.
    m_total += result.matchCount;
    if (it != m_files.end() && it->fileName == result.fileName) {
        // Merged lines go behind the existing ones without sorting, so line order holds only when
        // later batches carry later lines.
        it->lines += result.lines;
        it->matchCount += result.matchCount;
        return int(it - m_files.begin());
    }
    // Taken before the insertion, which invalidates `it`.
    const int index = int(it - m_files.begin());
    m_files.insert(index, std::move(result));
    return index;
}

int searchLine(const TextMatcher &matcher, QStringView line, QList<MatchSpan> &spans,
               const QString &replaceText, QString *replaced)
{
    spans.clear();
    matcher.findAll(line, spans);
    // Without a match `*replaced` keeps its old content, so callers must look at the returned
    // count before using it.
    if (spans.isEmpty() || !replaced)
        return int(spans.size());
    // Rebuild the line left to right; each span moves by what earlier replacements added.
    QString out;
    out.reserve(line.size());
    qsizetype copied = 0;
    qsizetype shift = 0;
    // Replacing "a" with "xyz" in "a b a" turns the spans (0,1) and (4,1) into (0,3) and (6,3):
    // the first replacement adds 2, which moves the second from 4 to 6. The spans must come in
    // ascending order without overlap.
    for (MatchSpan &span : spans) {
        out += line.mid(copied, span.start - copied);
        // Needs the span as it lies in the original line, so it runs before the span is
        // overwritten below.
        const QString with = matcher.replacement(line, span, replaceText);
        out += with;
        copied = span.start + span.length;
        const qsizetype newStart = span.start + shift;
        shift += with.size() - span.length;
        span = MatchSpan{newStart, with.size()};
    }
    out += line.mid(copied);
    *replaced = std::move(out);
    return int(spans.size());
}

int searchLines(const TextMatcher &matcher, QStringList &lines, int firstIndex, bool replace,
                const QString &replaceText, SearchFileResult &result)
{
    int total = 0;
    QList<MatchSpan> spans;
    QString replaced;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int n = searchLine(matcher, lines.at(i), spans, replaceText,
                                 replace ? &replaced : nullptr);
        if (n == 0)
            continue;
        if (replace)
            lines[i] = replaced;
        // Read after the replacement, so text and spans both describe the new line.
        result.lines.append(SearchLineResult{firstIndex + int(i), lines.at(i), spans});
        result.matchCount += n;
        total += n;
    }
    return total;
}

namespace {

// Counts '\n' in text[from, to).
int countBreaks(QStringView text, qsizetype from, qsizetype to)
{
    int n = 0;
    while (from < to) {
        const qsizetype at = text.indexOf(u'\n', from);
        if (at < 0 || at >= to)
            break;
        ++n;
        from = at + 1;
    }
    return n;
}

qsizetype lineEnd(QStringView text, qsizetype from)
{
    // The last line has no '\n' and ends at the end of the text.
    const qsizetype at = text.indexOf(u'\n', from);
    return at < 0 ? text.size() : at;
}

} // namespace

int searchText(const TextMatcher &matcher, QStringView text, SearchFileResult &result)
{
    int total = 0;
    int line = 0;
    qsizetype lineStart = 0; // start of line `line`
    QList<MatchSpan> spans;
    if (matcher.matchesWholeText()) {
        // Plain text never spans a line break, so its matches in the whole text are those of
        // the lines.
        qsizetype from = 0;
        while (auto m = matcher.findInText(text, from)) {
            const qsizetype start = text.lastIndexOf(u'\n', m->start - 1 < 0 ? 0 : m->start - 1);
            const qsizetype thisLineStart = m->start == 0 ? 0 : start + 1;
            line += countBreaks(text, lineStart, thisLineStart);
            lineStart = thisLineStart;
            const qsizetype end = lineEnd(text, lineStart);
            SearchLineResult r{line, text.mid(lineStart, end - lineStart).toString(), {}};
            while (m && m->start + m->length <= end) {
                r.spans.append(MatchSpan{m->start - lineStart, m->length});
                // Steps at least one character, so an empty match cannot hold the loop in place.
                from = m->start + std::max<qsizetype>(m->length, 1);
                m = matcher.findInText(text, from);
            }
            total += int(r.spans.size());
            result.matchCount += int(r.spans.size());
            result.lines.append(std::move(r));
            from = end + 1;
            if (from > text.size())
                break;
        }
        return total;
    }
    qsizetype from = 0;
    // `<=` lets the empty line after a final '\n' be searched too: for "a\n" the second round
    // starts at 2, the size of the text.
    while (from <= text.size()) {
        const qsizetype candidate = matcher.nextCandidate(text, from);
        if (candidate < 0)
            break;
        line += countBreaks(text, lineStart, candidate);
        // The candidate is taken as the start of a line; the break count, the cut and the span
        // columns all build on that.
        lineStart = candidate;
        const qsizetype end = lineEnd(text, lineStart);
        const QStringView lineText = text.mid(lineStart, end - lineStart);
        const int n = searchLine(matcher, lineText, spans);
        if (n > 0) {
            result.lines.append(SearchLineResult{line, lineText.toString(), spans});
            result.matchCount += n;
            total += n;
        }
        from = end + 1;
    }
    return total;
}

} // namespace tessellon
