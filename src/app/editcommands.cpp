/*
 * Adds and removes comment markers on whole lines. commentSyntax() gives the markers for a
 * language, and commentLines() and uncommentLines() apply them; both return one line for each line
 * received, in the same order, so the result can replace the input directly.
 */
#include "app/editcommands.h"

namespace tessellon {

namespace {

// Counts characters, not columns: a tab is 1.
qsizetype indentOf(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return i;
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

} // namespace

CommentSyntax commentSyntax(HighlighterKind kind)
{
    // There is no default label, so a compiler can warn when a new kind is not handled here.
    switch (kind) {
    case HighlighterKind::Html:
    case HighlighterKind::Xml:
        return {QString(), QStringLiteral("<!-- "), QStringLiteral(" -->")};
    case HighlighterKind::Css:
        return {QString(), QStringLiteral("/* "), QStringLiteral(" */")};
    case HighlighterKind::Smarty:
        return {QString(), QStringLiteral("{* "), QStringLiteral(" *}")};
    case HighlighterKind::Sql:
        return {QStringLiteral("-- "), {}, {}};
    case HighlighterKind::Perl:
    case HighlighterKind::Python:
    case HighlighterKind::Ruby:
        return {QStringLiteral("# "), {}, {}};
    case HighlighterKind::VBScript:
        return {QStringLiteral("' "), {}, {}};
    case HighlighterKind::None:
    case HighlighterKind::Php:
    case HighlighterKind::Intelligent:
    case HighlighterKind::JavaScript:
    case HighlighterKind::Java:
    case HighlighterKind::CSharp:
        break;
    }
    return {QStringLiteral("// "), {}, {}};
}

QStringList commentLines(const QStringList &lines, const CommentSyntax &syntax)
{
    // Finds the smallest indentation, so the markers line up: "    a" and "  b" become "  //   a"
    // and "  // b". It stays -1 when all lines are blank, but then no line uses it.
    qsizetype indent = -1;
    for (const QString &line : lines) {
        if (!isBlank(line))
            indent = indent < 0 ? indentOf(line) : std::min(indent, indentOf(line));
    }
    QStringList out;
    for (const QString &line : lines) {
        if (isBlank(line)) {
            out << line;
        } else if (!syntax.line.isEmpty()) {
            out << line.left(indent) + syntax.line + line.mid(indent);
        } else {
            // Without a line comment, each line gets its own opening and closing marker.
            out << line.left(indent) + syntax.blockStart + line.mid(indent) + syntax.blockEnd;
        }
    }
    return out;
}

QStringList uncommentLines(const QStringList &lines, const CommentSyntax &syntax)
{
    // Makes the same choice as commentLines(): the line marker first, the block marker only when
    // there is none.
    const QString opener = syntax.line.isEmpty() ? syntax.blockStart : syntax.line;
    const QString bare = opener.trimmed();
    const QString closer = syntax.blockEnd;
    QStringList out;
    for (const QString &line : lines) {
        const qsizetype at = indentOf(line);
        const QStringView rest = QStringView(line).mid(at);
        // Lines without the marker, blank ones included, pass through unchanged.
        if (!rest.startsWith(bare)) {
            out << line;
            continue;
        }
        // The opener with its space if it has one, else without ("//x" as well as "// x").
        qsizetype cut = rest.startsWith(opener) ? opener.size() : bare.size();
        QString body = rest.mid(cut).toString();
        if (!closer.isEmpty()) {
            if (body.endsWith(closer))
                body.chop(closer.size());
            else if (body.endsWith(closer.trimmed()))
                body.chop(closer.trimmed().size());
        }
        out << line.left(at) + body;
    }
    return out;
}

} // namespace tessellon
