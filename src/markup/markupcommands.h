#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessellon {

// Texts are built with CR LF line breaks; the editor side turns them into its own.
inline constexpr QStringView kMarkupLineBreak = u"\r\n";

// How empty elements close: " />" for the XHTML versions of the HTML version setting (3-5),
// ">" for the HTML 4.01 ones (0-2).
bool isXhtmlVersion(int htmlVersion);
QString emptyTagEnding(int htmlVersion);

// One command that puts `opening` before and `closing` after the selection (or both at the
// caret). `id` names the action ("acBold", ...), `caption` is the menu text.
struct TMarkupCommand {
    QString id;
    QString caption;
    QString opening;
    QString closing;
    QString group; // the sub-menu it belongs to
};

// Quick tags, alignment, headings, phrase tags, line break, lists, PHP and script blocks.
// `indent` is the text put on the first line inside a block.
QList<TMarkupCommand> quickTagCommands(int htmlVersion, const QString &indent);
// The formatting drop-down list ("Normal", "Formatted", ... "Definition").
QList<TMarkupCommand> formattingListEntries(const QString &indent);
// Document type declarations (opening only).
QList<TMarkupCommand> doctypeCommands();
// "Timestamp #1" to "#4" around the stamp text `stamp`.
QList<TMarkupCommand> timestampCommands(const QString &stamp);
// The horizontal rule, which replaces the selection instead of wrapping it.
QString horizontalRule(int htmlVersion);

// The comment for a selection of several lines: "<!--", each line, "-->".
QString multiLineComment(const QString &selected);

// "Convert to PHP": the statement each selected line becomes.
struct TPhpConversion {
    QString caption;
    QString prefix;      // "print ", "echo " or empty
    QString quote;       // "\"" or "'"
    QString innerEnding; // "\\n", "\\r", "\\t" or empty
    QString terminator;  // ";" or empty
};
QList<TPhpConversion> phpConversions();
// The leading blanks and tabs of `lines[line]`, or of the nearest non-blank line above it.
QString lineIndentation(const QStringList &lines, int line);
// The text that replaces a selection of several lines: each line a statement, the first as it
// stands, the others on new lines after `indent`; empty lines stay empty. The indentation is
// taken off the start of each line only (text inside a line is kept as it is).
QString convertLinesToPhp(const QString &selected, const QString &indent,
                          const TPhpConversion &conversion);

} // namespace tessellon
