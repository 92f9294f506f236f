/*
 * Builds the markup snippets an editor can insert, and the texts that replace a selection of
 * several lines. Most functions return lists of opening and closing pairs, shaped by three small
 * helpers for an inline tag, a block on its own lines and a list with one item. The rest turn
 * selected text into an HTML comment or into PHP statements, where the indentation found by
 * lineIndentation() is the kind of value convertLinesToPhp() takes. Results depend on the
 * arguments alone, and no function changes shared state.
 */
#include "markup/markupcommands.h"

#include <QRegularExpression>

namespace tessellon {

namespace {
// Same characters as kMarkupLineBreak in the header; change both together.
const QString kCrLf = QStringLiteral("\r\n");

// The tag goes unchanged into both ends, so it must be a bare name: "b" gives "<b>" and "</b>",
// but a name with attributes would repeat them in the closing tag.
TMarkupCommand wrap(const char *id, const QString &caption, const QString &tag,
                    const QString &group)
{
    return {QLatin1String(id), caption, QLatin1Char('<') + tag + QLatin1Char('>'),
            QStringLiteral("</") + tag + QLatin1Char('>'), group};
}

// Puts the selection on lines of its own. With "<?php", "?>" and an indent of two blanks, the
// opening is "<?php\r\n  " and the closing "\r\n?>". The indent reaches only the first selected
// line; further lines keep what they have.
TMarkupCommand block(const char *id, const QString &caption, const QString &start,
                     const QString &end, const QString &indent, const QString &group)
{
    return {QLatin1String(id), caption, start + kCrLf + indent, kCrLf + end, group};
}

// Wraps the whole selection in a single item, however many lines it has. With "ol", "li" and an
// indent of two blanks, the opening is "<ol>\r\n  <li>" and the closing "</li>\r\n</ol>". The
// indent is joined on after the arg() calls, so a percent sign in it is never taken for a
// placeholder.
TMarkupCommand list(const char *id, const QString &caption, const QString &outer,
                    const QString &inner, const QString &indent, const QString &group)
{
    return {QLatin1String(id), caption,
            QStringLiteral("<%1>").arg(outer) + kCrLf + indent + QStringLiteral("<%1>").arg(inner),
            QStringLiteral("</%1>").arg(inner) + kCrLf + QStringLiteral("</%1>").arg(outer),
            group};
}

} // namespace

bool isXhtmlVersion(int htmlVersion)
{
    // Numbers outside this range, negative ones included, count as HTML.
    return htmlVersion >= 3 && htmlVersion <= 5;
}

QString emptyTagEnding(int htmlVersion)
{
    // The blank belongs to the ending, so callers append it straight to the tag name: "<br"
    // becomes "<br />".
    return isXhtmlVersion(htmlVersion) ? QStringLiteral(" />") : QStringLiteral(">");
}

// Only the line break depends on `htmlVersion`; the other entries are the same for every value.
// Entries of one group do not always stand together (the line spacings follow the headings but
// belong to "Align"), so a menu has to be sorted by `group` and not by position.
QList<TMarkupCommand> quickTagCommands(int htmlVersion, const QString &indent)
{
    const QString fmt = QStringLiteral("Format");
    const QString align = QStringLiteral("Align");
    const QString head = QStringLiteral("Headings");
    const QString phrase = QStringLiteral("Phrase");
    const QString code = QStringLiteral("Code blocks");
    QList<TMarkupCommand> c{
        wrap("acBold", QStringLiteral("Bold"), QStringLiteral("b"), fmt),
        wrap("acItalic", QStringLiteral("Italic"), QStringLiteral("i"), fmt),
        wrap("acUnderline", QStringLiteral("Underline"), QStringLiteral("u"), fmt),
        wrap("acStrikeout", QStringLiteral("Strikeout"), QStringLiteral("strike"), fmt),
        wrap("acParagraph", QStringLiteral("Paragraph"), QStringLiteral("p"), fmt),
    };
    for (const char *a : {"left", "center", "right", "justify"}) {
        const QString name = QLatin1String(a);
        // Only the id gets a capital: "left" gives "acAlignLeft" but the caption "Align left" and
        // the attribute value "left".
        c.append({QStringLiteral("acAlign") + name.left(1).toUpper() + name.mid(1),
                  QStringLiteral("Align ") + name,
                  QStringLiteral("<p align=\"%1\">").arg(name), QStringLiteral("</p>"), align});
    }
    for (int h = 1; h <= 6; ++h) {
        c.append({QStringLiteral("acHeading%1").arg(h), QStringLiteral("Heading %1").arg(h),
                  QStringLiteral("<h%1>").arg(h), QStringLiteral("</h%1>").arg(h), head});
    }
    for (int s : {100, 150, 200}) {
        // arg() replaces "%1" and leaves the lone percent sign, so 150 gives "Line spacing 150 %"
        // and "line-height: 150%".
        c.append({QStringLiteral("acLineSpacing%1").arg(s),
                  QStringLiteral("Line spacing %1 %").arg(s),
                  QStringLiteral("<p style=\"line-height: %1%\">").arg(s), QStringLiteral("</p>"),
                  align});
    }
    // Tags that need no attribute and no line break, so one row is enough for wrap(). A new row
    // adds a command without further code; its id must differ from the others in the list.
    const struct {
        const char *id;
        const char *caption;
        const char *tag;
    } phrases[] = {
        {"acPreformatted", "Preformatted", "pre"}, {"acTeletype", "Teletype", "tt"},
        {"acSample", "Sample", "samp"},            {"acCode", "Code", "code"},
        {"acVariable", "Variable", "var"},         {"acKeyboard", "Keyboard", "kbd"},
        {"acAddress", "Address", "address"},
        {"acBlockquote", "Long quotation", "blockquote"},
        {"acQuote", "Short quotation", "q"},       {"acAbbreviation", "Abbreviation", "abbr"},
        {"acAcronym", "Acronym", "acronym"},       {"acBdo", "Text direction", "bdo"},
        {"acDfn", "Definition term", "dfn"},       {"acCite", "Citation", "cite"},
        {"acIns", "Insertion", "ins"},             {"acEm", "Emphasis", "em"},
        {"acStrong", "Strong", "strong"},          {"acSub", "Subscript", "sub"},
        {"acSup", "Superscript", "sup"},
    };
    for (const auto &p : phrases)
        c.append(wrap(p.id, QLatin1String(p.caption), QLatin1String(p.tag), phrase));
    // Built by hand because wrap() would add a closing tag, which an empty element must not have.
    // Version 4 gives "<br />" and version 1 gives "<br>"; with an empty `closing`, nothing goes
    // after the selection.
    c.append({QStringLiteral("acLineBreak"), QStringLiteral("Line break"),
              QStringLiteral("<br") + emptyTagEnding(htmlVersion), QString(), fmt});
    // The lists belong to "Format" like the plain tags and have no group of their own.
    c.append(list("acNumberedList", QStringLiteral("Numbered list"), QStringLiteral("ol"),
                  QStringLiteral("li"), indent, fmt));
    c.append(list("acBulletedList", QStringLiteral("Bulleted list"), QStringLiteral("ul"),
                  QStringLiteral("li"), indent, fmt));
    c.append(block("acPhp", QStringLiteral("PHP <?php ... ?>"), QStringLiteral("<?php"),
                   QStringLiteral("?>"), indent, code));
    c.append(block("acPhpShort", QStringLiteral("PHP <? ... ?>"), QStringLiteral("<?"),
                   QStringLiteral("?>"), indent, code));
    // block() breaks the line after the opening mark here too, so the expression to print starts
    // on the next line, after the indent.
    c.append(block("acPhpEcho", QStringLiteral("PHP <?= ... ?>"), QStringLiteral("<?="),
                   QStringLiteral("?>"), indent, code));
    c.append(block("acAsp", QStringLiteral("ASP-style <% ... %>"), QStringLiteral("<%"),
                   QStringLiteral("%>"), indent, code));
    c.append(block("acAspEcho", QStringLiteral("ASP-style <%= ... %>"), QStringLiteral("<%="),
                   QStringLiteral("%>"), indent, code));
    // block() takes the closing text separately, so the attribute in the opening tag is not
    // repeated in "</script>".
    c.append(block("acPhpScript", QStringLiteral("PHP script element"),
                   QStringLiteral("<script language=\"php\">"), QStringLiteral("</script>"),
                   indent, code));
    c.append(block("acJavaScript", QStringLiteral("JavaScript block"),
                   QStringLiteral("<script type=\"text/javascript\">"),
                   QStringLiteral("</script>"), indent, code));
    c.append(block("acCss", QStringLiteral("CSS block"),
                   QStringLiteral("<style type=\"text/css\">"),
                   QStringLiteral("</style>"), indent, code));
    return c;
}

// These entries repeat some quick tags, such as the headings and both list kinds, under ids that
// start with "fmt" instead of "ac", so the two lists can be used side by side without an id clash.
// All of them share one group.
QList<TMarkupCommand> formattingListEntries(const QString &indent)
{
    const QString g = QStringLiteral("Formatting");
    QList<TMarkupCommand> e{
        wrap("fmtNormal", QStringLiteral("Normal"), QStringLiteral("p"), g),
        wrap("fmtFormatted", QStringLiteral("Formatted"), QStringLiteral("pre"), g),
        wrap("fmtAddress", QStringLiteral("Address"), QStringLiteral("address"), g),
    };
    for (int h = 1; h <= 6; ++h) {
        e.append({QStringLiteral("fmtHeading%1").arg(h), QStringLiteral("Heading %1").arg(h),
                  QStringLiteral("<h%1>").arg(h), QStringLiteral("</h%1>").arg(h), g});
    }
    e.append(wrap("fmtListItem", QStringLiteral("List Item"), QStringLiteral("li"), g));
    e.append(list("fmtNumbered", QStringLiteral("Numbered List"), QStringLiteral("ol"),
                  QStringLiteral("li"), indent, g));
    e.append(list("fmtBulleted", QStringLiteral("Bulleted List"), QStringLiteral("ul"),
                  QStringLiteral("li"), indent, g));
    // Unlike the numbered and bulleted lists, these two get the outer tag only; the items inside
    // have to be marked up separately, for example with "List Item".
    e.append(wrap("fmtDirectory", QStringLiteral("Directory List"), QStringLiteral("dir"), g));
    e.append(wrap("fmtMenu", QStringLiteral("Menu List"), QStringLiteral("menu"), g));
    // Term and definition each bring a complete "dl" element, so using both in turn gives two
    // lists and not one.
    e.append(list("fmtDefinedTerm", QStringLiteral("Defined Term"), QStringLiteral("dl"),
                  QStringLiteral("dt"), indent, g));
    e.append(list("fmtDefinition", QStringLiteral("Definition"), QStringLiteral("dl"),
                  QStringLiteral("dd"), indent, g));
    return e;
}

QList<TMarkupCommand> doctypeCommands()
{
    // `xhtml` selects how the root element name is written, and a null `systemId` marks a type
    // declared by its public identifier alone.
    const struct {
        const char *id;
        const char *caption;
        bool xhtml;
        const char *publicId;
        const char *systemId;
    } types[] = {
        {"acDtdHtml401Strict", "HTML 4.01 Strict", false, "-//W3C//DTD HTML 4.01//EN",
         "http://www.w3.org/TR/html4/strict.dtd"},
        {"acDtdHtml401Transitional", "HTML 4.01 Transitional", false,
         "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd"},
        {"acDtdHtml401Frameset", "HTML 4.01 Frameset", false,
         "-//W3C//DTD HTML 4.01 Frameset//EN", "http://www.w3.org/TR/html4/frameset.dtd"},
        {"acDtdXhtml10Strict", "XHTML 1.0 Strict", true, "-//W3C//DTD XHTML 1.0 Strict//EN",
         "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"},
        {"acDtdXhtml10Transitional", "XHTML 1.0 Transitional", true,
         "-//W3C//DTD XHTML 1.0 Transitional//EN",
         "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"},
        {"acDtdXhtml10Frameset", "XHTML 1.0 Frameset", true,
         "-//W3C//DTD XHTML 1.0 Frameset//EN",
         "http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd"},
        {"acDtdXhtml11", "XHTML 1.1", true, "-//W3C//DTD XHTML 1.1//EN",
         "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd"},
        {"acDtdXhtml20", "XHTML 2.0", true, "-//W3C//DTD XHTML 2.0//EN",
         "http://www.w3.org/MarkUp/DTD/xhtml2.dtd"},
        {"acDtdHtml32", "HTML 3.2", false, "-//W3C//DTD HTML 3.2 Final//EN", nullptr},
        {"acDtdHtml20", "HTML 2.0", false, "-//IETF//DTD HTML//EN", nullptr},
    };
    QList<TMarkupCommand> out;
    for (const auto &t : types) {
        // The name in the declaration has to match the root element, and XML names are
        // case-sensitive, so XHTML needs the lower-case "html".
        QString text = t.xhtml ? QStringLiteral("<!DOCTYPE html PUBLIC \"")
                               : QStringLiteral("<!DOCTYPE HTML PUBLIC \"");
        text += QLatin1String(t.publicId) + QLatin1Char('"');
        // Without the test, a null identifier would leave an empty pair of quotes. HTML 3.2 has
        // none and ends right after its public identifier: "-//W3C//DTD HTML 3.2 Final//EN">.
        if (t.systemId)
            text += QStringLiteral(" \"") + QLatin1String(t.systemId) + QLatin1Char('"');
        text += QLatin1Char('>');
        out.append({QLatin1String(t.id), QLatin1String(t.caption), text, QString(),
                    QStringLiteral("Document type")});
    }
    return out;
}

// Two forms, each with and without a leading "// " for use in script code. #1 and #2 hold the
// stamp inside one HTML comment and have no closing. #3 and #4 put it between two comments, so a
// selection ends up after the stamp and before the end mark.
QList<TMarkupCommand> timestampCommands(const QString &stamp)
{
    const QString g = QStringLiteral("Timestamp");
    // The stamp must not contain "-->", which would end the comment early.
    const QString open = QStringLiteral("<!-- Tessellon :: Timestamp [%1] -->").arg(stamp);
    const QString tag = QStringLiteral("<!-- Tessellon :: Timestamp -->") + stamp;
    const QString end = QStringLiteral("<!-- /Timestamp -->");
    return {
        {QStringLiteral("acTimestamp1"), QStringLiteral("Timestamp #1"),
         QStringLiteral("// ") + open, QString(), g},
        {QStringLiteral("acTimestamp2"), QStringLiteral("Timestamp #2"), open, QString(), g},
        {QStringLiteral("acTimestamp3"), QStringLiteral("Timestamp #3"),
         QStringLiteral("// ") + tag,
         end, g},
        {QStringLiteral("acTimestamp4"), QStringLiteral("Timestamp #4"), tag, end, g},
    };
}

QString horizontalRule(int htmlVersion)
{
    // The tag is written out here and does not use emptyTagEnding(), so a change to that ending
    // has to be made here as well.
    return isXhtmlVersion(htmlVersion) ? QStringLiteral("<hr />") : QStringLiteral("<hr>");
}

QString multiLineComment(const QString &selected)
{
    // CR LF comes first in the pattern so that it counts as one break; with CR tried first, each
    // CR LF would add an empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString out = QStringLiteral("<!--") + kCrLf;
    // split() keeps empty parts, so blank lines survive and a selection that ends in a break gets
    // an empty line before "-->". "a\nb" gives "<!--\r\na\r\nb\r\n-->", and an empty selection
    // still gives one empty line.
    for (const QString &line : selected.split(lineBreak))
        out += line + kCrLf;
    return out + QStringLiteral("-->");
}

QList<TPhpConversion> phpConversions()
{
    const QString dq = QStringLiteral("\"");
    const QString sq = QStringLiteral("'");
    const QString semi = QStringLiteral(";");
    const QString print = QStringLiteral("print ");
    const QString echo = QStringLiteral("echo ");
    // Fields in order: caption, prefix, quote, inner ending, terminator. The captions are display
    // text and take no part in the conversion. An inner ending is a backslash and a letter, two
    // characters, and not the control character itself.
    return {
        {QStringLiteral("Print \"...\";"), print, dq, {}, semi},
        {QStringLiteral("Print '...'; "), print, sq, {}, semi},
        {QStringLiteral("Echo \"...\";"), echo, dq, {}, semi},
        {QStringLiteral("Echo '...' ;"), echo, sq, {}, semi},
        {QStringLiteral("Double quotes \"...\""), {}, dq, {}, {}},
        {QStringLiteral("Single quotes '...' "), {}, sq, {}, {}},
        {QStringLiteral("Double quotes and Linefeed \"...\\n\";"), {}, dq, QStringLiteral("\\n"),
         semi},
        {QStringLiteral("Single quotes and Linefeed '...\\n';"), {}, sq, QStringLiteral("\\n"),
         semi},
        {QStringLiteral("Double quotes and Carriage Return \"...\\r\";"), {}, dq,
         QStringLiteral("\\r"), semi},
        {QStringLiteral("Single quotes and Carriage Return '...\\r';"), {}, sq,
         QStringLiteral("\\r"), semi},
        {QStringLiteral("Double quotes and Horizontal Tab \"...\\t\";"), {}, dq,
         QStringLiteral("\\t"), semi},
        {QStringLiteral("Single quotes and Horizontal Tab '...\\t';"), {}, sq,
         QStringLiteral("\\t"), semi},
    };
}

QString lineIndentation(const QStringList &lines, int line)
{
    for (int i = std::min(line, int(lines.size()) - 1); i >= 0; --i) {
        const QString &text = lines.at(i);
        // A line of blanks only is passed over too, so its stray indentation is not picked up.
        if (text.trimmed().isEmpty())
            continue;
        int n = 0;
        while (n < text.size() && (text.at(n) == u' ' || text.at(n) == u'\t'))
            ++n;
        return text.left(n);
    }
    return {};
}

// Traced with the lines "a", "" and "b", an indent of two blanks and the first conversion: "a"
// becomes print "a"; with nothing before it, the empty line adds one CR LF, and "b" adds CR LF,
// the indent and its statement. The empty line thus stays between the two statements.
QString convertLinesToPhp(const QString &selected, const QString &indent,
                          const TPhpConversion &conversion)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = selected.split(lineBreak);
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Taken off only when the line starts with the whole indent, and only once, so deeper
        // indentation stays inside the quotes and a line with less is left alone. A line that
        // holds nothing but the indent becomes empty and is treated as such below.
        if (!indent.isEmpty() && line.startsWith(indent))
            line.remove(0, indent.size());
        if (line.isEmpty()) {
            out += kCrLf;
            continue;
        }
        // The first line gets neither break nor indent, since what stands before the selection in
        // the document stays there.
        if (i > 0)
            out += kCrLf + indent;
        // trimmed() works on the finished statement, so blanks at the ends of the line are
        // protected by the quotes around them. With the double-quote linefeed conversion, hi
        // becomes "hi\n"; where \n is a backslash and an n.
        out += (conversion.prefix + conversion.quote + line + conversion.innerEnding
                + conversion.quote + conversion.terminator)
                   .trimmed();
    }
    return out;
}

} // namespace tessellon
