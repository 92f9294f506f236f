/*
 * Turns values entered for a tag, a CSS rule or a script call into finished text, driven by a list
 * of specs that is built once and then only read. A spec pairs its fields with a build function.
 * buildTagText fills in defaults, runs that function, and then applies escaping and outer quotes
 * in that order. Build functions let writeTagAttributes write the plain attributes from the field
 * list and place by hand whatever needs joining or wrapping. Input travels as strings in one map,
 * so the field key is what ties together a field, its unit, its condition and the build function.
 */
#include "markup/tagdialogs.h"

#include "markup/markupcommands.h"

#include <QRegularExpression>

namespace tessellon {

namespace {

// The line ending is fixed to CR LF rather than taken from the platform, so the same values give
// the same text everywhere.
const QString kCrLf = QStringLiteral("\r\n");

// With attribute true, the key doubles as the attribute name. With false the name stays unset,
// writeTagAttributes passes over the field, and the build function has to fetch the value by key
// and place it itself.
TTagField text(const QString &key, const QString &label, bool attribute = true)
{
    TTagField f;
    f.key = key;
    f.label = label;
    if (attribute)
        f.attribute = key;
    return f;
}

// The label is derived from the attribute name: "tabindex" serves as key and attribute, and gives
// the label "Tabindex:".
TTagField attr(const char *name)
{
    const QString key = QLatin1String(name);
    return text(key, key.left(1).toUpper() + key.mid(1) + QLatin1Char(':'));
}

// Unlike fixedList, this sets no default, so a field that was not filled in stays out of the map
// and writes nothing. Pass false for attribute when the value is just a part of something larger,
// as the protocol is of an href.
TTagField choice(const char *name, const QStringList &choices, bool attribute = true)
{
    const QString key = QLatin1String(name);
    TTagField f = text(key, key.left(1).toUpper() + key.mid(1) + QLatin1Char(':'), attribute);
    f.kind = TagFieldKind::Choice;
    f.choices = choices;
    return f;
}

// The first choice becomes the default, so the order of the choices decides what an unset field
// means. An empty list gives an empty default, which buildTagText does not insert.
TTagField fixedList(const QString &key, const QString &label, const QStringList &choices)
{
    TTagField f = text(key, label, false);
    f.kind = TagFieldKind::List;
    f.choices = choices;
    f.defaultValue = choices.value(0);
    return f;
}

// Ticked means any non-empty value; what the text says does not matter. With an attribute name the
// box writes name="name". Without one it is a plain flag that the build function tests by key.
TTagField check(const QString &key, const QString &label, const QString &attribute = {})
{
    TTagField f = text(key, label, false);
    f.kind = TagFieldKind::Check;
    f.attribute = attribute;
    return f;
}

// The value is one string that may hold line breaks. The table, list, drop-down and contextual
// selector cut it up with splitLines, while the div container inserts it whole.
TTagField lines(const QString &key, const QString &label)
{
    TTagField f = text(key, label, false);
    f.kind = TagFieldKind::Lines;
    return f;
}

TTagField content(const QString &key, const QString &label)
{
    return text(key, label, false);
}

// Takes the field by value and returns the changed copy, so it can wrap attr() in the middle of a
// field list. The condition is written as key=value and is evaluated by tagFieldApplies against
// the other values of the same dialog.
TTagField when(TTagField f, const QString &condition)
{
    f.when = condition;
    return f;
}

// Yields 40 keys: the letters a to z without w, six further letters and the digits 1 to 9, without
// 0.
QStringList accessKeys()
{
    QStringList keys;
    for (char c = 'a'; c <= 'z'; ++c) {
        if (c != 'w')
            keys << QString(QLatin1Char(c));
    }
    keys << QStringLiteral("æ") << QStringLiteral("ø") << QStringLiteral("å")
         << QStringLiteral("ä") << QStringLiteral("ü") << QStringLiteral("ö");
    for (char c = '1'; c <= '9'; ++c)
        keys << QString(QLatin1Char(c));
    return keys;
}

// "style", "class", "name", "id", "lang", "accesskey", "tabindex", "dir", "title".
QList<TTagField> commonFields(bool withStyle = true)
{
    QList<TTagField> f;
    // The font dialog passes false because its paragraph form builds a style attribute from
    // family, size and colour. A common style field would put a second style attribute on the same
    // element, so that dialog adds its own, limited to the font form.
    if (withStyle)
        f << attr("style");
    f << attr("class") << attr("name") << attr("id") << attr("lang")
      << choice("accesskey", accessKeys()) << attr("tabindex")
      << choice("dir", {QStringLiteral("LTR"), QStringLiteral("RTL")}) << attr("title");
    return f;
}

// Read by both mediaFields and tickedMedia, which keeps the boxes and the written rule in step.
// The order here is also the order of the types in the rule, whatever order the boxes were ticked
// in.
const QStringList kMediaTypes{
    QStringLiteral("all"),      QStringLiteral("aural"),  QStringLiteral("braille"),
    QStringLiteral("embossed"), QStringLiteral("handheld"), QStringLiteral("print"),
    QStringLiteral("projection"), QStringLiteral("screen"), QStringLiteral("tty"),
    QStringLiteral("tv")};

// The boxes get no attribute name, since a media type ends up in a CSS rule and not in an HTML
// attribute. The media_ prefix has to match the one used by tickedMedia.
QList<TTagField> mediaFields()
{
    QList<TTagField> f;
    for (const QString &m : kMediaTypes)
        f << check(QStringLiteral("media_") + m, m);
    return f;
}

// Leaves a separator after the last name: print and screen ticked give "print, screen, ". The
// callers trim the space, append the next character and then remove the comma in front of it. With
// nothing ticked the result is empty.
QString tickedMedia(const TagValues &v)
{
    QString out;
    for (const QString &m : kMediaTypes) {
        if (!v.value(QStringLiteral("media_") + m).isEmpty())
            out += m + QStringLiteral(", ");
    }
    return out;
}

// A value inside a double-quoted CSS or JavaScript string.
QString escapeScriptString(const QString &value)
{
    // The "</" replacement runs after the loop on purpose: done earlier, the backslash it adds
    // would itself be doubled by the loop.
    QString out;
    for (QChar c : value) {
        // Escaping works on the input characters and appends to a separate string, so an added
        // backslash is not seen again. The input a"b becomes a\"b, and one backslash becomes two.
        if (c == u'\\' || c == u'"')
            out += QLatin1Char('\\');
        // A raw line break would end the string literal, so LF is written as a backslash and the
        // letter n. CR is dropped, which makes CR LF count as one break instead of two.
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == u'\r')
            continue;
        out += c;
    }
    // Kept out of an enclosing HTML element: "</script>" must not end it early.
    out.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return out;
}

QStringList splitLines(const QString &text)
{
    // CR LF comes first in the alternation. Otherwise its two characters would match separately
    // and put an empty line between each pair of lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList out = text.split(lineBreak);
    // Empty lines are removed from the end only. Those in between are kept, because a line's
    // position can matter, as it does for table rows: "a", "", "b", "" gives "a", "", "b". Empty
    // text gives an empty list.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Meant for specs with TagEscape::Custom, whose build functions escape one part of the text and
// leave the rest as typed. In a Whole spec this would be followed by the escaping in buildTagText,
// and \" would turn into \\".
QString escapeIf(const TagOptions &o, const QString &text)
{
    return o.escapeQuotes ? escapeDoubleQuotes(text) : text;
}

// A build function that needs the field list captures a copy of the spec as sp, because the local
// s is gone by the time the function runs. The copy is taken where build is assigned, so the
// fields must be complete before that line: one added later would be in the spec, yet
// writeTagAttributes would not write it. Field keys have to be unique within a dialog, since
// fields with the same key share one value.
QList<TTagDialogSpec> makeDialogs()
{
    QList<TTagDialogSpec> d;

    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_hyperlink");
        s.caption = QStringLiteral("Hyperlink");
        s.outputQuoting = true;
        s.selectionField = QStringLiteral("description");
        s.fields << content(QStringLiteral("description"), QStringLiteral("Description:"))
                 << choice("protocol",
                           {QStringLiteral("http://"), QStringLiteral("file://"),
                            QStringLiteral("ftp://"), QStringLiteral("gopher://"),
                            QStringLiteral("https://"), QStringLiteral("news:"),
                            QStringLiteral("telnet:"), QStringLiteral("wais:"),
                            QStringLiteral("mailto:")},
                           false)
                 << content(QStringLiteral("address"), QStringLiteral("Address:"))
                 << choice("target", {QStringLiteral("_self"), QStringLiteral("_top"),
                                      QStringLiteral("_blank"), QStringLiteral("_parent")})
                 << commonFields();
        s.build = [sp = s](const TagValues &v, const TagOptions &) {
            QString t = QStringLiteral("<a ");
            // Protocol and address have no attribute names, so they are joined here and do not
            // appear again through writeTagAttributes. Either one alone is enough for an href; if
            // both are empty the attribute is left out.
            const QString href =
                v.value(QStringLiteral("protocol")) + v.value(QStringLiteral("address"));
            if (!href.isEmpty())
                t += QStringLiteral("href=\"") + escapeHtmlAttribute(href) + QStringLiteral("\" ");
            t += writeTagAttributes(sp, v);
            // Trimming takes off the space behind the last attribute, or the one behind "<a" when
            // there are no attributes, which gives "<a>". The description is inserted as it
            // stands, so it may contain markup such as an image element.
            return t.trimmed() + QLatin1Char('>') + v.value(QStringLiteral("description"))
                   + QStringLiteral("</a>");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_picture");
        s.caption = QStringLiteral("Image");
        s.outputQuoting = true;
        TTagField usemap = attr("usemap");
        // The prefix is added to a filled-in value only: "plan" becomes usemap="#plan", while an
        // empty field writes no attribute at all.
        usemap.valuePrefix = QStringLiteral("#");
        s.fields << content(QStringLiteral("src"), QStringLiteral("Source:")) << attr("border")
                 << attr("alt") << attr("width") << attr("height") << attr("hspace")
                 << attr("vspace")
                 << choice("align", {QStringLiteral("left"), QStringLiteral("right"),
                                     QStringLiteral("top"), QStringLiteral("middle"),
                                     QStringLiteral("bottom")})
                 << usemap << commonFields();
        // The source has no attribute name so that it can come first and be written even when
        // empty. How the element is closed depends on the HTML version in the options.
        s.build = [sp = s](const TagValues &v, const TagOptions &o) {
            const QString t = QStringLiteral("<img src=\"")
                              + escapeHtmlAttribute(v.value(QStringLiteral("src")))
                              + QStringLiteral("\" ") + writeTagAttributes(sp, v);
            return t.trimmed() + emptyTagEnding(o.htmlVersion);
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_table");
        s.caption = QStringLiteral("Table");
        // The build function escapes just the start tag, where the attribute quotes are. The text
        // of the cells is left as typed.
        s.escape = TagEscape::Custom;
        TTagField width = attr("width");
        // The unit is a separate field without an attribute name, and its value is appended to the
        // number: width 50 with the unit % gives width="50%". The empty first choice leaves a bare
        // number, and a unit without a width is ignored.
        width.unitKey = QStringLiteral("widthUnit");
        TTagField height = attr("height");
        height.unitKey = QStringLiteral("heightUnit");
        TTagField rows = content(QStringLiteral("rows"), QStringLiteral("Rows:"));
        rows.defaultValue = QStringLiteral("2");
        TTagField cols = content(QStringLiteral("columns"), QStringLiteral("Columns:"));
        cols.defaultValue = QStringLiteral("2");
        s.fields << rows << cols
                 << lines(QStringLiteral("cells"),
                          QStringLiteral("Cells (a line per row, cells split by |):"))
                 << choice("align", {QStringLiteral("left"), QStringLiteral("center"),
                                     QStringLiteral("right")})
                 << width << fixedList(QStringLiteral("widthUnit"), QStringLiteral("Width unit:"),
                                       {QString(), QStringLiteral("%")})
                 << height
                 << fixedList(QStringLiteral("heightUnit"), QStringLiteral("Height unit:"),
                              {QString(), QStringLiteral("%")})
                 << attr("cellpadding") << attr("cellspacing") << attr("bgcolor")
                 << attr("background") << attr("border") << attr("bordercolor")
                 << attr("bordercolordark") << attr("bordercolorlight") << attr("datapagesize")
                 << attr("summary") << commonFields();
        s.build = [sp = s](const TagValues &v, const TagOptions &o) {
            QString t = escapeIf(o, (QStringLiteral("<table ") + writeTagAttributes(sp, v))
                                        .trimmed() + QLatin1Char('>'))
                        + kCrLf;
            // Text that is not a number converts to 0, and so writes no rows or cells. The upper
            // limits, 1000 rows and 100 columns, keep a mistyped number from producing huge
            // output.
            const int rowCount = std::clamp(v.value(QStringLiteral("rows")).toInt(), 0, 1000);
            const int colCount = std::clamp(v.value(QStringLiteral("columns")).toInt(), 0, 100);
            const QStringList cellRows = splitLines(v.value(QStringLiteral("cells")));
            for (int r = 0; r < rowCount; ++r) {
                // The row and column counts decide the shape, not the text. value() returns an
                // empty string past the end, so missing cells come out empty and surplus ones are
                // dropped: a 2 by 2 table with the lines "a|b|c" and "d" gives a, b and then d,
                // empty.
                const QStringList cells = cellRows.value(r).split(QLatin1Char('|'));
                t += QStringLiteral("<tr>") + kCrLf;
                for (int c = 0; c < colCount; ++c)
                    t += QStringLiteral("\t<td>") + cells.value(c) + QStringLiteral("</td>")
                         + kCrLf;
                t += QStringLiteral("</tr>") + kCrLf;
            }
            return t + QStringLiteral("</table>");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_list");
        s.caption = QStringLiteral("List");
        // The text after the equals sign must match the choices of the kind field letter for
        // letter, or the dependent fields would never apply.
        const QString ordered = QStringLiteral("kind=Ordered");
        const QString unordered = QStringLiteral("kind=Unordered");
        s.fields << fixedList(QStringLiteral("kind"), QStringLiteral("Kind:"),
                              {QStringLiteral("Ordered"), QStringLiteral("Unordered")})
                 << lines(QStringLiteral("items"), QStringLiteral("Items (a line each):"))
                 << choice("type", {QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("A"),
                                    QStringLiteral("i"), QStringLiteral("I"),
                                    QStringLiteral("disc"), QStringLiteral("circle"),
                                    QStringLiteral("square")})
                 << when(attr("start"), ordered) << when(attr("imagesrc"), unordered)
                 << commonFields();
        s.build = [sp = s](const TagValues &v, const TagOptions &) {
            // Anything other than "Unordered" gives an ordered list, in line with the default of
            // the kind field. The start and imagesrc attributes follow the same field through
            // their conditions, so a value left over from the other kind is not written.
            const QString tag = v.value(QStringLiteral("kind")) == QLatin1String("Unordered")
                                    ? QStringLiteral("ul")
                                    : QStringLiteral("ol");
            QString t = (QLatin1Char('<') + tag + QLatin1Char(' ') + writeTagAttributes(sp, v))
                            .trimmed()
                        + QLatin1Char('>') + kCrLf;
            // A blank line between two items still gives an empty item; blank lines at the end do
            // not.
            for (const QString &item : splitLines(v.value(QStringLiteral("items"))))
                t += QStringLiteral("\t<li>") + item + QStringLiteral("</li>") + kCrLf;
            return t + QStringLiteral("</") + tag + QLatin1Char('>') + kCrLf;
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_divContainer");
        s.caption = QStringLiteral("Div container");
        s.escape = TagEscape::Custom;
        s.selectionField = QStringLiteral("content");
        s.fields << attr("id")
                 << fixedList(QStringLiteral("position"), QStringLiteral("Position:"),
                              {QStringLiteral("absolute"), QStringLiteral("relative"),
                               QStringLiteral("static"), QStringLiteral("fixed")})
                 << content(QStringLiteral("top"), QStringLiteral("Top:"))
                 << content(QStringLiteral("left"), QStringLiteral("Left:"))
                 << content(QStringLiteral("width"), QStringLiteral("Width:"))
                 << content(QStringLiteral("height"), QStringLiteral("Height:"))
                 << content(QStringLiteral("z-index"), QStringLiteral("Z-index:"))
                 << lines(QStringLiteral("content"), QStringLiteral("Content:"));
        s.fields[0].attribute.clear(); // written in the fixed start of the element
        // No field list is captured here, because the id and the style are put together by hand
        // and writeTagAttributes is not called.
        s.build = [](const TagValues &v, const TagOptions &o) {
            QString style = QStringLiteral("position: ") + v.value(QStringLiteral("position"))
                            + QStringLiteral("; ");
            // These keys are also the CSS property names. Values are taken as typed, so a length
            // needs its unit: top "10px" gives "top:10px; ", and empty ones are skipped. The style
            // as a whole goes through escapeHtmlAttribute afterwards, since it ends up inside a
            // double-quoted attribute.
            for (const char *item : {"top", "left", "width", "height"}) {
                const QString value = v.value(QLatin1String(item));
                if (!value.isEmpty())
                    style += QLatin1String(item) + QLatin1Char(':') + value + QStringLiteral("; ");
            }
            if (!v.value(QStringLiteral("z-index")).isEmpty())
                style += QStringLiteral("z-index:") + v.value(QStringLiteral("z-index"))
                         + QLatin1Char(';');
            const QString head = QStringLiteral("<div id=\"")
                                 + escapeHtmlAttribute(v.value(QStringLiteral("id")))
                                 + QStringLiteral("\" style=\"") + escapeHtmlAttribute(style);
            return escapeIf(o, head) + QStringLiteral("\">") + v.value(QStringLiteral("content"))
                   + QStringLiteral("</div>");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_form_form");
        s.caption = QStringLiteral("Form");
        s.fields << attr("action")
                 << choice("method", {QStringLiteral("get"), QStringLiteral("post")})
                 << choice("target", {QStringLiteral("_self"), QStringLiteral("_top"),
                                      QStringLiteral("_blank"), QStringLiteral("_parent")})
                 << choice("enctype", {QStringLiteral("application/x-www-form-urlencoded"),
                                       QStringLiteral("multipart/form-data"),
                                       QStringLiteral("text/plain")})
                 << commonFields();
        // The two line ends leave an empty line between the tags, where the form's content can go.
        s.build = [sp = s](const TagValues &v, const TagOptions &) {
            return (QStringLiteral("<form ") + writeTagAttributes(sp, v)).trimmed()
                   + QLatin1Char('>') + kCrLf + kCrLf + QStringLiteral("</form>");
        };
        d << s;
    }
    // Input elements: the fixed type first, then the table's attributes, closed as empty.
    auto input = [&d](const char *cls, const char *caption, const char *type,
                      QList<TTagField> fields, bool quoting) {
        // The list d is captured by reference, so a call appends its spec at once and the order of
        // the calls is the order in the list.
        TTagDialogSpec s;
        s.className = QLatin1String(cls);
        s.caption = QLatin1String(caption);
        s.outputQuoting = quoting;
        // The parameter is the lambda's own copy, so appending to it leaves the caller's fields
        // alone.
        s.fields = fields << commonFields();
        const QString fixed = QLatin1String(type);
        s.build = [sp = s, fixed](const TagValues &v, const TagOptions &o) {
            QString kind = fixed;
            // An empty fixed type means that the kind field chooses it. The fallback covers a map
            // without that key; by way of buildTagText the key is already there, filled with the
            // first choice, which is "button" too.
            if (kind.isEmpty())
                kind = v.value(QStringLiteral("kind"), QStringLiteral("button"));
            return (QStringLiteral("<input type=\"") + escapeHtmlAttribute(kind)
                    + QStringLiteral("\" ") + writeTagAttributes(sp, v))
                       .trimmed()
                   + emptyTagEnding(o.htmlVersion);
        };
        d << s;
    };
    const TTagField align = choice("align", {QStringLiteral("left"), QStringLiteral("right"),
                                             QStringLiteral("top"), QStringLiteral("middle"),
                                             QStringLiteral("bottom")});
    // This field and the other shared ones are copied into each spec that uses them. When ticked
    // it writes readonly="readonly", the long form of a boolean attribute that XHTML also accepts.
    const TTagField readOnly = check(QStringLiteral("readonly"), QStringLiteral("Read only"),
                                     QStringLiteral("readonly"));
    const TTagField disabled = check(QStringLiteral("disabled"), QStringLiteral("Disabled"),
                                     QStringLiteral("disabled"));
    const TTagField checked = check(QStringLiteral("checked"), QStringLiteral("Checked"),
                                    QStringLiteral("checked"));
    input("Tdlg_form_text", "Text field", "text",
          {attr("value"), align, attr("size"), attr("maxlength"), readOnly}, true);
    input("Tdlg_form_password", "Password field", "password",
          {attr("value"), align, attr("size"), attr("maxlength"), readOnly}, true);
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_form_textbox");
        s.caption = QStringLiteral("Text area");
        s.fields << attr("cols") << attr("rows")
                 << choice("wrap", {QStringLiteral("soft"), QStringLiteral("hard"),
                                    QStringLiteral("off")})
                 << attr("maxlength") << readOnly << disabled << commonFields();
        // A textarea is not an empty element, so it gets a separate end tag whatever the HTML
        // version is.
        s.build = [sp = s](const TagValues &v, const TagOptions &) {
            return (QStringLiteral("<textarea ") + writeTagAttributes(sp, v)).trimmed()
                   + QStringLiteral("></textarea>");
        };
        d << s;
    }
    // The type is passed as an empty string to hand the choice to the kind field. That field has
    // no attribute name, so the chosen type appears once, as type, and not a second time under its
    // own key.
    input("Tdlg_form_button", "Button", "",
          {fixedList(QStringLiteral("kind"), QStringLiteral("Kind:"),
                     {QStringLiteral("button"), QStringLiteral("submit"),
                      QStringLiteral("reset")}),
           attr("value"), attr("src")},
          true);
    input("Tdlg_form_image", "Image button", "image",
          {attr("src"), align, attr("border"), attr("width"), attr("height")}, true);
    input("Tdlg_form_radiobutton", "Radio button", "radio", {attr("value"), align, checked},
          true);
    input("Tdlg_form_checkbox", "Check box", "checkbox", {attr("value"), align, checked}, true);
    input("Tdlg_form_file", "File field", "file", {attr("accept"), attr("size"), attr("value")},
          true);
    input("Tdlg_form_hidden", "Hidden field", "hidden", {attr("value")}, true);
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_form_dropdown");
        s.caption = QStringLiteral("Drop-down");
        s.escape = TagEscape::Custom;
        s.fields << lines(QStringLiteral("options"),
                          QStringLiteral("Options (a line each, caption|value):"))
                 << attr("size") << disabled << commonFields();
        s.build = [sp = s](const TagValues &v, const TagOptions &o) {
            QString t = escapeIf(o, (QStringLiteral("<select ") + writeTagAttributes(sp, v))
                                        .trimmed() + QLatin1Char('>'))
                        + kCrLf;
            for (const QString &row : splitLines(v.value(QStringLiteral("options")))) {
                // The line is split at the first bar only: "Red|r|2" gives the caption "Red" and
                // the value "r|2".
                const qsizetype bar = row.indexOf(QLatin1Char('|'));
                const QString caption = bar < 0 ? row : row.left(bar);
                const QString value = bar < 0 ? QString() : row.mid(bar + 1);
                // With no bar, or with nothing after it, the value attribute is left out, and HTML
                // then takes the caption as the option's value. Writing an empty attribute instead
                // would submit an empty string.
                if (value.isEmpty())
                    t += QStringLiteral("\t<option>") + caption;
                else
                    t += QStringLiteral("\t<option value=\"") + escapeHtmlAttribute(value)
                         + QStringLiteral("\">") + caption;
                t += QStringLiteral("</option>") + kCrLf;
            }
            return t + QStringLiteral("</select>");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_font");
        s.caption = QStringLiteral("Font");
        s.escape = TagEscape::Custom;
        s.selectionField = QStringLiteral("text");
        const QString font = QStringLiteral("form=Font");
        const QString para = QStringLiteral("form=Paragraph");
        TTagField face = attr("face");
        // Face, size and color are attributes of the font element only. The condition keeps them
        // off the p element even if they still hold values from the other form.
        face.when = font;
        TTagField size = attr("size");
        size.when = font;
        TTagField color = attr("color");
        color.when = font;
        // Paragraph comes first and is therefore the form used when none was chosen. Family, font
        // size and colour have no attribute names, because each form writes them differently.
        s.fields << fixedList(QStringLiteral("form"), QStringLiteral("Form:"),
                              {QStringLiteral("Paragraph"), QStringLiteral("Font")})
                 << content(QStringLiteral("text"), QStringLiteral("Text:"))
                 << content(QStringLiteral("family"), QStringLiteral("Font family:"))
                 << content(QStringLiteral("fontsize"), QStringLiteral("Font size:"))
                 << content(QStringLiteral("fontcolor"), QStringLiteral("Colour:"))
                 << face << size << color << when(attr("style"), font)
                 << commonFields(false) << when(attr("point-size"), para);
        // The same tag names are listed again in the build function. A tag added here alone would
        // show a box without effect.
        for (const char *b : {"b", "i", "u", "strike", "blink", "sup", "sub", "strong"})
            s.fields << check(QStringLiteral("wrap_") + QLatin1String(b),
                              QStringLiteral("<%1>").arg(QLatin1String(b)));
        s.build = [sp = s](const TagValues &v, const TagOptions &o) {
            QString start;
            QString end;
            // The face, size and colour fields of the font form are the family, size and
            // colour of the paragraph form.
            TagValues values = v;
            // The font form works on the copy of the values, so that the shared fields can be
            // moved under the attribute names before writeTagAttributes looks them up.
            if (v.value(QStringLiteral("form")) == QLatin1String("Font")) {
                for (const auto &[from, to] : {std::pair{"family", "face"},
                                               std::pair{"fontsize", "size"},
                                               std::pair{"fontcolor", "color"}}) {
                    // A value given directly for the attribute wins; the shared field only fills a
                    // gap. Family "serif" with an empty face gives face="serif".
                    if (values.value(QLatin1String(to)).isEmpty())
                        values.insert(QLatin1String(to), v.value(QLatin1String(from)));
                }
                start = (QStringLiteral("<font ") + writeTagAttributes(sp, values)).trimmed()
                        + QLatin1Char('>');
                end = QStringLiteral("</font>");
            } else {
                // The paragraph form turns the same three fields into CSS: family "serif" and font
                // size "12pt" give style="font-family:serif; font-size:12pt;". With all three
                // empty there is no style attribute.
                QString style;
                for (const auto &[key, name] : {std::pair{"family", "font-family:"},
                                                std::pair{"fontsize", "font-size:"},
                                                std::pair{"fontcolor", "color:"}}) {
                    const QString value = v.value(QLatin1String(key));
                    if (!value.isEmpty())
                        style += QLatin1String(name) + value + QStringLiteral("; ");
                }
                start = QStringLiteral("<p ");
                if (!style.isEmpty())
                    start += QStringLiteral("style=\"") + escapeHtmlAttribute(style.trimmed())
                             + QStringLiteral("\" ");
                start = (start + writeTagAttributes(sp, values)).trimmed() + QLatin1Char('>');
                end = QStringLiteral("</p>");
            }
            // Only the start tag is escaped, and the text is kept as typed. The end tag and the
            // tags wrapped around it below contain no quotes, so they need no escaping.
            QString whole = escapeIf(o, start) + v.value(QStringLiteral("text")) + end;
            // Each ticked tag goes around what is there already, so tags later in the list end up
            // further out: b and i ticked give <i><b>...</b></i> around the element.
            for (const char *b : {"b", "i", "u", "strike", "blink", "sup", "sub", "strong"}) {
                if (!v.value(QStringLiteral("wrap_") + QLatin1String(b)).isEmpty())
                    whole = QStringLiteral("<%1>").arg(QLatin1String(b)) + whole
                            + QStringLiteral("</%1>").arg(QLatin1String(b));
            }
            return whole;
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_flash");
        s.caption = QStringLiteral("Flash");
        TTagField movie = text(QStringLiteral("movie"), QStringLiteral("Movie:"), false);
        s.fields << attr("data") << attr("width") << attr("height") << movie;
        s.build = [sp = s](const TagValues &v, const TagOptions &o) {
            QString t = (QStringLiteral("<object type=\"application/x-shockwave-flash\" ")
                         + writeTagAttributes(sp, v))
                            .trimmed()
                        + QLatin1Char('>') + kCrLf + QStringLiteral("<param name=\"movie\"");
            // The movie belongs on the nested param element, not on the object, which is why its
            // field has no attribute name. If it is empty, the param element is still written but
            // without a value.
            const QString movieValue = v.value(QStringLiteral("movie"));
            if (!movieValue.isEmpty())
                t += QStringLiteral(" value=\"") + escapeHtmlAttribute(movieValue)
                     + QLatin1Char('"');
            return t + emptyTagEnding(o.htmlVersion) + kCrLf + QStringLiteral("</object>");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_meta");
        s.caption = QStringLiteral("Meta");
        s.fields << choice("http-equiv", {QStringLiteral("content-type"),
                                          QStringLiteral("refresh"), QStringLiteral("expires"),
                                          QStringLiteral("pragma"),
                                          QStringLiteral("content-language")},
                           false)
                 << text(QStringLiteral("content"), QStringLiteral("Content:"), false);
        // Both attributes are written even when empty, so their fields carry no attribute names
        // and the build function needs no field list.
        s.build = [](const TagValues &v, const TagOptions &o) {
            return QStringLiteral("<meta http-equiv=\"")
                   + escapeHtmlAttribute(v.value(QStringLiteral("http-equiv")))
                   + QStringLiteral("\" content=\"")
                   + escapeHtmlAttribute(v.value(QStringLiteral("content"))) + QLatin1Char('"')
                   + emptyTagEnding(o.htmlVersion);
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_cssimport");
        s.caption = QStringLiteral("CSS link");
        // No attribute name, because the build function writes the href itself ahead of the fixed
        // rel and type.
        s.fields << text(QStringLiteral("href"), QStringLiteral("Address:"), false);
        s.build = [](const TagValues &v, const TagOptions &o) {
            return QStringLiteral("<link href=\"")
                   + escapeHtmlAttribute(v.value(QStringLiteral("href")))
                   + QStringLiteral("\" rel=\"stylesheet\" type=\"text/css\"")
                   + emptyTagEnding(o.htmlVersion);
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_cssimportrule");
        s.caption = QStringLiteral("CSS import rule");
        s.fields << text(QStringLiteral("url"), QStringLiteral("Address:"), false)
                 << mediaFields();
        // The address sits in a double-quoted CSS string, so it is escaped as a string and not as
        // an HTML attribute.
        s.build = [](const TagValues &v, const TagOptions &) {
            QString t = (QStringLiteral("@import url(\"")
                         + escapeScriptString(v.value(QStringLiteral("url")))
                         + QStringLiteral("\") ") + tickedMedia(v))
                            .trimmed()
                        + QLatin1Char(';');
            // Removes the comma that tickedMedia leaves behind the last type: with print and
            // screen ticked, "print, screen,;" becomes "print, screen;". With nothing ticked there
            // is no comma, and the rule ends right after the address.
            return t.replace(QStringLiteral(",;"), QStringLiteral(";"));
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_cssmediarule");
        s.caption = QStringLiteral("CSS media rule");
        s.escape = TagEscape::None;
        s.fields << mediaFields();
        s.build = [](const TagValues &v, const TagOptions &) {
            QString t = (QStringLiteral("@media ") + tickedMedia(v)).trimmed()
                        + QLatin1Char('{') + kCrLf + kCrLf + QLatin1Char('}');
            // The same clean-up as for the import rule, here in front of the brace: "@media
            // print,{" becomes "@media print{".
            return t.replace(QStringLiteral(",{"), QStringLiteral("{"));
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_css_selector_simple");
        s.caption = QStringLiteral("CSS selector");
        s.escape = TagEscape::None;
        s.fields << choice("element", {QStringLiteral("body"), QStringLiteral("p"),
                                       QStringLiteral("a"), QStringLiteral("div"),
                                       QStringLiteral("span"), QStringLiteral("table"),
                                       QStringLiteral("td"), QStringLiteral("h1")},
                           false);
        s.build = [](const TagValues &v, const TagOptions &) {
            return v.value(QStringLiteral("element")) + QStringLiteral(" {}");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_css_selector_class");
        s.caption = QStringLiteral("CSS class selector");
        s.escape = TagEscape::None;
        s.fields << fixedList(QStringLiteral("kind"), QStringLiteral("Kind:"),
                              {QStringLiteral("Class"), QStringLiteral("Identifier")})
                 << content(QStringLiteral("element"), QStringLiteral("Element:"))
                 << content(QStringLiteral("selectorName"), QStringLiteral("Name:"));
        s.build = [](const TagValues &v, const TagOptions &) {
            // Anything other than "Identifier" makes a class selector. The element may be empty:
            // the name "note" then gives ".note {}", and with the element "div" it gives "div.note
            // {}".
            const QString mark = v.value(QStringLiteral("kind")) == QLatin1String("Identifier")
                                     ? QStringLiteral("#")
                                     : QStringLiteral(".");
            return v.value(QStringLiteral("element")) + mark
                   + v.value(QStringLiteral("selectorName")) + QStringLiteral(" {}");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_css_selector_contextual");
        s.caption = QStringLiteral("CSS contextual selector");
        s.escape = TagEscape::None;
        s.fields << lines(QStringLiteral("selectors"), QStringLiteral("Selectors (a line each):"));
        s.build = [](const TagValues &v, const TagOptions &) {
            // Joining with spaces makes a descendant selector: the lines "ul" and "li" give "ul li
            // {}".
            return splitLines(v.value(QStringLiteral("selectors"))).join(QLatin1Char(' '))
                   + QStringLiteral(" {}");
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_specialCharacters");
        s.caption = QStringLiteral("Special characters");
        s.escape = TagEscape::None;
        QStringList entities;
        const struct {
            const char *name;
            const char *description;
        } table[] = {
            {"nbsp", "No break space"}, {"quot", "Quote"},          {"amp", "Ampersand"},
            {"lt", "Less than"},        {"gt", "Greater than"},     {"copy", "Copyright"},
            {"reg", "Register mark"},   {"trade", "Trade mark"},    {"euro", "Euro"},
            {"pound", "Pound"},         {"yen", "Yen"},             {"cent", "Cent"},
            {"sect", "Section"},        {"para", "Paragraph"},      {"deg", "Degree"},
            {"plusmn", "Plus-minus"},   {"times", "Multiply"},      {"divide", "Divide"},
            {"laquo", "Left angle quote"}, {"raquo", "Right angle quote"},
            {"middot", "Middle dot"},   {"hellip", "Ellipsis"},     {"mdash", "Em dash"},
            {"ndash", "En dash"},       {"Agrave", "Capital A grave accent"},
            {"agrave", "Small a grave accent"}, {"eacute", "Small e acute accent"},
            {"Eacute", "Capital E acute accent"}, {"auml", "Small a umlaut"},
            {"ouml", "Small o umlaut"}, {"uuml", "Small u umlaut"}, {"szlig", "Sharp s"},
        };
        for (const auto &e : table)
            entities << QLatin1String(e.name) + QStringLiteral(" - ")
                            + QLatin1String(e.description);
        s.fields << fixedList(QStringLiteral("entity"), QStringLiteral("Character:"), entities);
        s.build = [](const TagValues &v, const TagOptions &) {
            const QString chosen =
                v.value(QStringLiteral("entity")).section(QLatin1Char(' '), 0, 0);
            // Only names from the list become entities.
            static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
            return name.match(chosen).hasMatch() ? QLatin1Char('&') + chosen + QLatin1Char(';')
                                                 : QString();
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_colors");
        s.caption = QStringLiteral("Colour");
        s.escape = TagEscape::None;
        for (const char *c : {"red", "green", "blue"}) {
            const QString key = QLatin1String(c);
            TTagField f = content(key, key.left(1).toUpper() + key.mid(1)
                                           + QStringLiteral(" (0-255):"));
            // The default puts a visible 0 into the field definition; a missing or unreadable
            // number would also count as 0 in the build function.
            f.defaultValue = QStringLiteral("0");
            s.fields << f;
        }
        s.build = [](const TagValues &v, const TagOptions &) {
            // Text that is not a number converts to 0, and numbers outside the range are brought
            // to its nearest end, so 300 counts as 255. Each part therefore fits into two hex
            // digits.
            auto part = [&v](const char *key) {
                return std::clamp(v.value(QLatin1String(key)).trimmed().toInt(), 0, 255);
            };
            // Each part is padded with a zero to two digits, which keeps the result at six digits:
            // 255, 128 and 0 give "#ff8000", and 0, 10 and 0 give "#000a00".
            return QStringLiteral("#%1%2%3")
                .arg(part("red"), 2, 16, QLatin1Char('0'))
                .arg(part("green"), 2, 16, QLatin1Char('0'))
                .arg(part("blue"), 2, 16, QLatin1Char('0'));
        };
        d << s;
    }
    {
        TTagDialogSpec s;
        s.className = QStringLiteral("Tdlg_openwindow");
        s.caption = QStringLiteral("JavaScript window");
        // The result is a script call with double quotes of its own. Turning escaping off in
        // buildTagText keeps them intact; the values between them go through escapeScriptString
        // instead.
        s.escape = TagEscape::None;
        TTagField height = content(QStringLiteral("height"), QStringLiteral("Height:"));
        height.defaultValue = QStringLiteral("200");
        TTagField width = content(QStringLiteral("width"), QStringLiteral("Width:"));
        width.defaultValue = QStringLiteral("200");
        s.fields << choice("protocol", {QStringLiteral("http://"), QStringLiteral("https://"),
                                        QStringLiteral("file://"), QStringLiteral("ftp://")},
                           false)
                 << content(QStringLiteral("address"), QStringLiteral("Address:"))
                 << content(QStringLiteral("windowName"), QStringLiteral("Window name:"))
                 << height << width;
        // The build function goes through the same names again to read the boxes, so both lists
        // have to be changed together.
        for (const char *f : {"toolbar", "menubar", "status", "directories", "scrollbars",
                              "resizable", "location", "copyhistory"})
            s.fields << check(QStringLiteral("feature_") + QLatin1String(f), QLatin1String(f));
        s.build = [](const TagValues &v, const TagOptions &) {
            QString features;
            bool first = true;
            for (const char *f : {"toolbar", "menubar", "status", "directories", "scrollbars",
                                  "resizable", "location", "copyhistory"}) {
                if (v.value(QStringLiteral("feature_") + QLatin1String(f)).isEmpty())
                    continue;
                if (!first || qstrcmp(f, "toolbar") != 0)
                    features += QLatin1Char(',');
                features += QLatin1String(f);
                first = false;
            }
            // Only a whole number above 0 is accepted, and anything else falls back to 200: " 300
            // " gives 300, while "0", "-5" and "50%" give 200. The number is printed anew from the
            // parsed value, so no typed text gets into the call.
            auto number = [&v](const char *key) {
                const QString value = v.value(QLatin1String(key)).trimmed();
                bool ok = false;
                const int n = value.toInt(&ok);
                return ok && n > 0 ? QString::number(n) : QStringLiteral("200");
            };
            QString name = v.value(QStringLiteral("windowName"));
            // Spaces are not valid in a window name for window.open, so "my window" becomes
            // "my_window".
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            return QStringLiteral("window.open(\"")
                   + escapeScriptString(v.value(QStringLiteral("protocol"))
                                        + v.value(QStringLiteral("address")))
                   + QStringLiteral("\", \"") + escapeScriptString(name)
                   + QStringLiteral("\",\"") + features + QStringLiteral(",height=")
                   + number("height") + QStringLiteral(",width=") + number("width")
                   + QStringLiteral("\")");
        };
        d << s;
    }
    return d;
}

} // namespace

// The list is built on the first call and kept until the program ends. As nothing changes it
// afterwards, references and pointers to its specs stay valid.
const QList<TTagDialogSpec> &tagDialogs()
{
    static const QList<TTagDialogSpec> dialogs = makeDialogs();
    return dialogs;
}

// Compares names exactly, including case, and returns nullptr if none matches, so callers have to
// check. The pointer refers into the shared list and must not be deleted.
const TTagDialogSpec *tagDialog(const QString &className)
{
    for (const TTagDialogSpec &s : tagDialogs()) {
        if (s.className == className)
            return &s;
    }
    return nullptr;
}

// The result is meant for a double-quoted attribute; single quotes are left alone. Running it
// twice does no harm, because the references written by the first pass are recognised and kept by
// the second.
QString escapeHtmlAttribute(const QString &value)
{
    // \G ties the match to the offset passed to match(). Without it the search would run on from
    // there, and a reference further along would make an earlier bare "&" look like one.
    static const QRegularExpression reference(
        QStringLiteral("\\G&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // An ampersand is replaced only if it does not begin a complete reference. "a&b" becomes
        // "a&amp;b" and "&amp;" stays as it is, while "x=1&copy=2" is escaped because no semicolon
        // follows the name.
        const QChar c = value.at(i);
        if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'&' && !reference.match(value, i).hasMatch())
            out += QStringLiteral("&amp;");
        else
            out += c;
    }
    return out;
}

// Puts a backslash before each double quote, so that the markup can be placed in a double-quoted
// string of a script: id="x" becomes id=\"x\".
QString escapeDoubleQuotes(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

// Makes a string literal of the text: quoting 1 uses single quotes and 2 double quotes, and any
// other value returns the text unchanged with the ending ignored too. The text is not escaped
// here, so that must have happened before.
QString applyOutputQuoting(const QString &text, int quoting, int ending)
{
    if (quoting != 1 && quoting != 2)
        return text;
    const QString quote = quoting == 1 ? QStringLiteral("'") : QStringLiteral("\"");
    // The endings are escape sequences as they appear in source code, a backslash and a letter,
    // not real control characters. Quoting 1 and ending 2 turn x into 'x\n', five characters long.
    // An ending outside 0 to 3 is moved to the nearest valid one.
    static const char *const endings[] = {"", "\\t", "\\n", "\\r"};
    return quote + text + QLatin1String(endings[std::clamp(ending, 0, 3)]) + quote;
}

// A field without a condition applies in all cases. A key missing from the map reads as empty and
// so fails a condition that names a value; filling in the defaults first is what makes conditions
// work on fields left untouched.
bool tagFieldApplies(const TTagField &field, const TagValues &values)
{
    if (field.when.isEmpty())
        return true;
    const QString key = field.when.section(QLatin1Char('='), 0, 0);
    // Takes everything after the first equals sign, so the wanted value may contain further ones.
    const QString wanted = field.when.section(QLatin1Char('='), 1);
    return values.value(key) == wanted;
}

// Writes the attributes in field order, each followed by a space. Callers put their own text in
// front and trim the end before closing the tag. With nothing to write the result is empty.
QString writeTagAttributes(const TTagDialogSpec &spec, const TagValues &values)
{
    QString out;
    for (const TTagField &f : spec.fields) {
        if (f.attribute.isEmpty() || !tagFieldApplies(f, values))
            continue;
        // An empty value counts as not given, so this function cannot write an attribute such as
        // alt="".
        const QString value = values.value(f.key);
        if (value.isEmpty())
            continue;
        // For a box, the value only says that it is ticked; the attribute's own name is written in
        // its place.
        if (f.kind == TagFieldKind::Check) {
            out += f.attribute + QStringLiteral("=\"") + f.attribute + QStringLiteral("\" ");
            continue;
        }
        // Prefix and unit are added after the check for an empty value, so neither can produce an
        // attribute on its own. Escaping comes last and covers the joined text.
        QString written = f.valuePrefix + value;
        if (!f.unitKey.isEmpty())
            written += values.value(f.unitKey);
        out += f.attribute + QStringLiteral("=\"") + escapeHtmlAttribute(written)
               + QStringLiteral("\" ");
    }
    return out;
}

// The entry point that ties the steps together. The spec must have a build function. Calling that
// function directly would skip the defaults, on which conditions and fixed lists depend.
QString buildTagText(const TTagDialogSpec &spec, const TagValues &values,
                     const TagOptions &options)
{
    TagValues filled = values;
    // Defaults go in only where the key is missing. A key that is present with an empty value
    // means the field was cleared, and it stays empty.
    for (const TTagField &f : spec.fields) {
        if (!filled.contains(f.key) && !f.defaultValue.isEmpty())
            filled.insert(f.key, f.defaultValue);
    }
    TagOptions o = options;
    // This must happen before the build function runs, because it receives the same options and
    // may escape parts itself through escapeIf.
    if (spec.escape == TagEscape::None)
        o.escapeQuotes = false;
    QString text = spec.build(filled, o);
    // A Whole spec is escaped in one go here, while a Custom spec has already done its part in the
    // build function. Outer quotes are added afterwards; in the other order they would be escaped
    // along with the text and no longer delimit it.
    if (spec.escape == TagEscape::Whole && o.escapeQuotes)
        text = escapeDoubleQuotes(text);
    if (spec.outputQuoting)
        text = applyOutputQuoting(text, o.quoting, o.ending);
    return text;
}

} // namespace tessellon
