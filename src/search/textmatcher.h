#pragma once

#include "search/searchtypes.h"

#include <QRegularExpression>
#include <QStringMatcher>

#include <optional>

namespace tessellon {

// Finds a pattern in lines of text: plain text (optionally whole words), wildcards ("*" any
// run, "?" one character) or a PCRE2 regular expression. A plain class without shared state
// beyond its immutable pattern, so one instance may be used from several threads at once.
//
// Matches never cross a line break: `findAll` and `findNext` are given one line without its
// break. `nextCandidate` scans a whole text whose lines are joined by '\n' and points at the
// first line that may hold a match, so that long files are not matched line by line.
class TextMatcher
{
public:
    explicit TextMatcher(const SearchPattern &pattern);

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    const SearchPattern &pattern() const { return m_pattern; }

    // Every match of one line, left to right, not overlapping.
    void findAll(QStringView line, QList<MatchSpan> &out) const;
    // The first match that starts at or after `from`.
    std::optional<MatchSpan> findNext(QStringView line, qsizetype from) const;
    // The last match that ends at or before `end` (searching backwards).
    std::optional<MatchSpan> findLast(QStringView line, qsizetype end) const;

    // The text that replaces `match` in `line`: the replacement as it stands for plain text and
    // wildcards; for regular expressions "$0".."$99", "${n}" and "${name}" are the groups and
    // "$$" is a dollar sign.
    QString replacement(QStringView line, const MatchSpan &match, const QString &replace) const;

    // The position in `text` ('\n'-separated lines) where the first line that may hold a match
    // starts, at or after `from`; -1 when no line after `from` can match.
    qsizetype nextCandidate(QStringView text, qsizetype from) const;

    // True when plain matching can run over a whole '\n'-joined text at once (and gives the
    // same spans as matching its lines one by one).
    bool matchesWholeText() const { return m_pattern.method == SearchMethod::Plain; }
    // Plain matching over a whole text: the next match at or after `from`, or nullopt.
    std::optional<MatchSpan> findInText(QStringView text, qsizetype from) const;

    // The regular expression a wildcard pattern stands for.
    static QString wildcardToRegex(const QString &wildcard);

private:
    bool wordBoundaryOk(QStringView text, qsizetype start, qsizetype length) const;
    std::optional<MatchSpan> plainNext(QStringView text, qsizetype from) const;

    SearchPattern m_pattern;
    bool m_valid = false;
    QString m_error;
    QStringMatcher m_plain;
    QRegularExpression m_regex;     // wildcards and regular expressions, one line at a time
    QRegularExpression m_candidate; // the same over whole texts, lines split by any break
};

// True when `c` belongs to a word for "whole words only": letters, digits and underscore.
bool isSearchWordChar(QChar c);

} // namespace tessellon
