#pragma once

#include <QList>
#include <QString>

namespace tessellon {

// The numbers are the ones stored in "searchReplace.xml".
enum class SearchMethod : int { Plain = 0, Wildcards = 1, RegularExpression = 2 };

enum class SearchScope : int {
    Selection = 0,
    DocumentGlobal = 1,
    DocumentFromCaret = 2,
    OpenDocuments = 3,
    ProjectFiles = 4,
    Directory = 5,
};

// The operations the engine runs; other numbers do nothing.
enum class SearchKind : int {
    Find = 1,
    FindAll = 2,
    Replace = 3,
    ReplaceAll = 4,
    FindNext = 5,
    FindPrevious = 6,
};

// What to look for and how: everything the matcher needs.
struct SearchPattern {
    QString text;
    SearchMethod method = SearchMethod::Plain;
    bool caseSensitive = false;
    bool wholeWords = false; // plain text only
};

// One match inside a line: 0-based start in UTF-16 code units, and length.
struct MatchSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const MatchSpan &) const = default;
};

} // namespace tessellon
