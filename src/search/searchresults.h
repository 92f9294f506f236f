#pragma once

#include "search/searchtypes.h"

#include <QList>
#include <QString>

namespace tessellon {

class TextMatcher;

// One line with matches. After a replace the text is the line as replaced and the spans give
// the replacements. Spans are 0-based here; the results panel shows them 1-based.
struct SearchLineResult {
    int line = 0; // 0-based line of the document or file
    QString text;
    QList<MatchSpan> spans;
};

// The lines of one file or document that hold matches, in line order.
struct SearchFileResult {
    QString fileName;
    QList<SearchLineResult> lines;
    int matchCount = 0;
};

// Files in name order (case-insensitive first, then exact, so that two local paths that differ
// only in case stay two files), each with its lines; the total is kept up to date.
class SearchResultList
{
public:
    void clear();
    bool isEmpty() const { return m_files.isEmpty(); }
    int fileCount() const { return int(m_files.size()); }
    int totalMatches() const { return m_total; }
    const QList<SearchFileResult> &files() const { return m_files; }
    const SearchFileResult &file(int i) const { return m_files.at(i); }

    // Adds a file's results (merged into an existing entry of the same name); returns its
    // index. Empty results are not added (-1).
    int add(SearchFileResult result);

    static bool lessThan(const QString &a, const QString &b);

private:
    QList<SearchFileResult> m_files;
    int m_total = 0;
};

// Searches (and for `replace` replaces in) a list of lines, the first being line `firstIndex`
// of its file; matches of each line go into `result`. With `replace` set the lines are
// changed in place and the spans describe the replacements. Returns the number of matches.
int searchLines(const TextMatcher &matcher, QStringList &lines, int firstIndex, bool replace,
                const QString &replaceText, SearchFileResult &result);

// Searches one line; with `replaced` given, also builds the replaced line and turns the spans
// into the replacements' spans.
int searchLine(const TextMatcher &matcher, QStringView line, QList<MatchSpan> &spans,
               const QString &replaceText = QString(), QString *replaced = nullptr);

// Searches a whole text of '\n'-separated lines (a decoded file) and fills `result`; lines are
// only split where a match may be. Returns the number of matches.
int searchText(const TextMatcher &matcher, QStringView text, SearchFileResult &result);

} // namespace tessellon
