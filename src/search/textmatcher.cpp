/*
 * Turns a SearchPattern into either a QStringMatcher or compiled regular expressions, then finds
 * matches in single lines or in a whole text. The constructor settles validity: a pattern that is
 * empty or does not compile leaves m_valid false, and findAll, findNext and nextCandidate then
 * report nothing. For long texts nextCandidate skips ahead to a line worth trying, which the line
 * functions then have to confirm. Plain searches go through plainNext, which applies the
 * whole-word test.
 */
#include "search/textmatcher.h"

namespace tessellon {

bool isSearchWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Each character becomes at most two, hence the reserve. Characters other than * and ? are
// escaped, so "a*.c?" becomes "a.*\.c." and its first dot matches only a dot.
QString TextMatcher::wildcardToRegex(const QString &wildcard)
{
    QString out;
    out.reserve(wildcard.size() * 2);
    for (const QChar c : wildcard) {
        if (c == u'*')
            out += QLatin1String(".*");
        else if (c == u'?')
            out += u'.';
        else
            out += QRegularExpression::escape(QString(c));
    }
    return out;
}

TextMatcher::TextMatcher(const SearchPattern &pattern)
    : m_pattern(pattern)
{
    if (pattern.text.isEmpty()) {
        m_error = QStringLiteral("empty search text");
        return;
    }
    const Qt::CaseSensitivity cs = pattern.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (pattern.method == SearchMethod::Plain) {
        m_plain = QStringMatcher(pattern.text, cs);
        m_valid = true;
        return;
    }
    const QString source = pattern.method == SearchMethod::Wildcards
                               ? wildcardToRegex(pattern.text)
                               : pattern.text;
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (!pattern.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_regex = QRegularExpression(source, options);
    if (!m_regex.isValid()) {
        m_error = m_regex.errorString();
        return;
    }
    // Over a whole text every kind of line break must end a line for ".", "^" and "$", as
    // the break between two lines does when lines are matched one by one.
    m_candidate = QRegularExpression(QStringLiteral("(*ANY)") + source,
                                     options | QRegularExpression::MultilineOption);
    // An empty pattern matches wherever the scan begins, so nextCandidate then returns from itself
    // and skips no line.
    if (!m_candidate.isValid())
        m_candidate = QRegularExpression();
    m_regex.optimize();
    if (m_candidate.isValid())
        m_candidate.optimize();
    m_valid = true;
}

// Only the neighbours of the match are tested, and the two ends of the text count as boundaries.
// For "cat" in "concat cat" the match at 3 fails because of the n before it, and the one at 7
// passes.
bool TextMatcher::wordBoundaryOk(QStringView text, qsizetype start, qsizetype length) const
{
    if (!m_pattern.wholeWords)
        return true;
    if (start > 0 && isSearchWordChar(text[start - 1]))
        return false;
    const qsizetype end = start + length;
    return !(end < text.size() && isSearchWordChar(text[end]));
}

std::optional<MatchSpan> TextMatcher::plainNext(QStringView text, qsizetype from) const
{
    const qsizetype length = m_pattern.text.size();
    while (from <= text.size()) {
        const qsizetype at = m_plain.indexIn(text, from);
        if (at < 0)
            return std::nullopt;
        if (wordBoundaryOk(text, at, length))
            return MatchSpan{at, length};
        // Resumes one unit after the rejected start, because a good match may overlap it.
        // Searching for the whole words "a a" in "ba a a" rejects position 1 and accepts 3, which
        // jumping to 4 would miss.
        from = at + 1;
    }
    return std::nullopt;
}

// Does not look at m_valid or the method, so isValid and matchesWholeText must both be true before
// the call.
std::optional<MatchSpan> TextMatcher::findInText(QStringView text, qsizetype from) const
{
    return plainNext(text, from);
}

void TextMatcher::findAll(QStringView line, QList<MatchSpan> &out) const
{
    if (!m_valid)
        return;
    if (m_pattern.method == SearchMethod::Plain) {
        qsizetype from = 0;
        while (auto m = plainNext(line, from)) {
            out.append(*m);
            // This moves forward because a valid plain pattern is not empty; for expressions,
            // globalMatch steps past empty matches itself.
            from = m->start + m->length;
        }
        return;
    }
    QRegularExpressionMatchIterator it = m_regex.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(MatchSpan{m.capturedStart(0), m.capturedLength(0)});
    }
}

std::optional<MatchSpan> TextMatcher::findNext(QStringView line, qsizetype from) const
{
    if (!m_valid || from > line.size())
        return std::nullopt;
    if (m_pattern.method == SearchMethod::Plain)
        return plainNext(line, from);
    // Matching from an offset keeps the text before it visible, so ^ still means the start of the
    // line and lookbehinds work.
    const QRegularExpressionMatch m = m_regex.match(line, from);
    if (!m.hasMatch())
        return std::nullopt;
    return MatchSpan{m.capturedStart(0), m.capturedLength(0)};
}

std::optional<MatchSpan> TextMatcher::findLast(QStringView line, qsizetype end) const
{
    // Lines are short; the last of the left-to-right matches is what a backwards search finds.
    QList<MatchSpan> all;
    findAll(line, all);
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        // An empty match must start before end; otherwise a backwards search standing on it would
        // find it again and not move. For x* on "ab" with end 1, the empty match at 1 is passed
        // over and the one at 0 is returned.
        if (all[i].start + all[i].length <= end && (all[i].length > 0 || all[i].start < end))
            return all[i];
    }
    return std::nullopt;
}

QString TextMatcher::replacement(QStringView line, const MatchSpan &match,
                                 const QString &replace) const
{
    if (m_pattern.method != SearchMethod::RegularExpression || !replace.contains(u'$'))
        return replace;
    // The span carries no groups, so they are recovered by matching again, anchored at the same
    // start. The whole line is passed so that lookarounds see the same context.
    const QRegularExpressionMatch m = m_regex.match(
        line, match.start, QRegularExpression::NormalMatch,
        QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return replace;
    QString out;
    out.reserve(replace.size());
    for (qsizetype i = 0; i < replace.size(); ++i) {
        const QChar c = replace[i];
        if (c != u'$' || i + 1 >= replace.size()) {
            out += c;
            continue;
        }
        const QChar n = replace[i + 1];
        if (n == u'$') {
            out += u'$';
            ++i;
        } else if (n.isDigit()) {
            int group = n.digitValue();
            qsizetype j = i + 2;
            // A second digit is taken only when that group exists: with 3 groups "$12" is group 1
            // followed by a literal 2, with 12 groups it is group 12. A group that captured
            // nothing inserts nothing.
            if (j < replace.size() && replace[j].isDigit() &&
                group * 10 + replace[j].digitValue() <= m_regex.captureCount()) {
                group = group * 10 + replace[j].digitValue();
                ++j;
            }
            out += m.captured(group);
            i = j - 1;
        } else if (n == u'{') {
            const qsizetype close = replace.indexOf(u'}', i + 2);
            if (close < 0) {
                out += c;
                continue;
            }
            const QString name = replace.mid(i + 2, close - i - 2);
            bool isNumber = false;
            const int group = name.toInt(&isNumber);
            out += isNumber ? m.captured(group) : m.captured(name);
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype TextMatcher::nextCandidate(QStringView text, qsizetype from) const
{
    if (!m_valid || from > text.size())
        return -1;
    qsizetype at = -1;
    if (m_pattern.method == SearchMethod::Plain) {
        const auto m = plainNext(text, from);
        at = m ? m->start : -1;
    } else if (m_candidate.isValid()) {
        const QRegularExpressionMatch m = m_candidate.match(text, from);
        at = m.hasMatch() ? m.capturedStart(0) : -1;
    } else {
        at = from; // no whole-text form: every line is a candidate
    }
    if (at < 0)
        return -1;
    // Back to the start of the line that holds the match.
    const qsizetype lineStart = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
    // In "ab\ncd" a match at 4 gives line start 3. A from in the middle of that line wins, so the
    // scan does not go back over text already covered.
    return std::max(lineStart, from);
}

} // namespace tessellon
