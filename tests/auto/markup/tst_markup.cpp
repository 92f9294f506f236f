/*
 * Compares the text that the markup commands and tag dialogs produce with exact expected strings,
 * without opening a window. Quick tags, doctypes and timestamps come as lists of commands, in
 * which a helper finds an entry by its id. Dialog texts go from a class name through the dialog
 * table to buildTagText, with the field values and options taken from a data row. The last test
 * walks the dialog table itself, so a field added there is covered without a new row. Line breaks
 * in the built blocks are "\r\n", whatever breaks the input had.
 */
#include "markup/markupcommands.h"
#include "markup/tagdialogs.h"

#include <QtTest>

using namespace tessellon;

namespace {

// Returns a copy, so it can be called on a temporary list. An unknown id gives a default command,
// which then fails the caller's text comparison. Rows that expect an empty closing text rely on
// the opening one to show that.
TMarkupCommand command(const QList<TMarkupCommand> &list, const QString &id)
{
    for (const TMarkupCommand &c : list) {
        if (c.id == id)
            return c;
    }
    return {};
}

// An unknown class name yields a marker text, so the row fails with a readable difference instead
// of a null pointer being used.
QString build(const char *cls, const TagValues &values, TagOptions options = {})
{
    const TTagDialogSpec *spec = tagDialog(QLatin1String(cls));
    return spec ? buildTagText(*spec, values, options) : QStringLiteral("<no dialog>");
}

} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once per row, so the two must be
// renamed together.
class TstMarkup : public QObject
{
    Q_OBJECT
private slots:
    void quickTags_data();
    void quickTags();
    void formattingAndDoctypes();
    void comment();
    void convertToPhp_data();
    void convertToPhp();
    void dialogTexts_data();
    void dialogTexts();
    void attributeEscaping_data();
    void attributeEscaping();
    void everyDialogEscapesAndOrders();
};

void TstMarkup::quickTags_data()
{
    // In these rows versions 0 and 1 are HTML and give "<br>", while 4 and 5 are XHTML and give
    // "<br />".
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::newRow("bold") << 4 << "acBold" << "<b>" << "</b>";
    QTest::newRow("center") << 4 << "acAlignCenter" << "<p align=\"center\">" << "</p>";
    QTest::newRow("h6") << 4 << "acHeading6" << "<h6>" << "</h6>";
    QTest::newRow("spacing 150") << 4 << "acLineSpacing150"
                                 << "<p style=\"line-height: 150%\">" << "</p>";
    QTest::newRow("blockquote") << 4 << "acBlockquote" << "<blockquote>" << "</blockquote>";
    QTest::newRow("br HTML 4.01 Transitional") << 1 << "acLineBreak" << "<br>" << "";
    QTest::newRow("br XHTML 1.0 Transitional") << 4 << "acLineBreak" << "<br />" << "";
    QTest::newRow("br XHTML Frameset") << 5 << "acLineBreak" << "<br />" << "";
    QTest::newRow("br HTML Strict") << 0 << "acLineBreak" << "<br>" << "";
    // The indent ends the opening text and the line break starts the closing one, so whatever is
    // put between them stands on its own indented line.
    QTest::newRow("php with tab") << 4 << "acPhp" << "<?php\r\n\t" << "\r\n?>";
    QTest::newRow("asp echo") << 4 << "acAspEcho" << "<%=\r\n\t" << "\r\n%>";
    QTest::newRow("numbered list") << 4 << "acNumberedList" << "<ol>\r\n\t<li>"
                                   << "</li>\r\n</ol>";
    QTest::newRow("css block") << 4 << "acCss" << "<style type=\"text/css\">\r\n\t"
                               << "\r\n</style>";
}

void TstMarkup::quickTags()
{
    QFETCH(int, version);
    QFETCH(QString, id);
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    const TMarkupCommand c = command(quickTagCommands(version, QStringLiteral("\t")), id);
    QCOMPARE(c.opening, opening);
    QCOMPARE(c.closing, closing);
    QCOMPARE(horizontalRule(version), isXhtmlVersion(version) ? QStringLiteral("<hr />")
                                                              : QStringLiteral("<hr>"));
}

void TstMarkup::formattingAndDoctypes()
{
    const QList<TMarkupCommand> f = formattingListEntries(QString());
    QCOMPARE(f.size(), 16);
    QCOMPARE(f.first().caption, QStringLiteral("Normal"));
    QCOMPARE(command(f, QStringLiteral("fmtDefinition")).opening, QStringLiteral("<dl>\r\n<dd>"));
    QCOMPARE(command(f, QStringLiteral("fmtDefinition")).closing,
             QStringLiteral("</dd>\r\n</dl>"));
    const QList<TMarkupCommand> d = doctypeCommands();
    QCOMPARE(d.size(), 10);
    QCOMPARE(command(d, QStringLiteral("acDtdHtml401Transitional")).opening,
             QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                            "\"http://www.w3.org/TR/html4/loose.dtd\">"));
    // The first 24 characters reach just past the opening quote, enough to check the lower-case
    // "html" that sets this doctype apart from the HTML ones.
    QCOMPARE(command(d, QStringLiteral("acDtdXhtml10Strict")).opening.left(24),
             QStringLiteral("<!DOCTYPE html PUBLIC \"-"));
    QCOMPARE(command(d, QStringLiteral("acDtdHtml20")).opening,
             QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">"));
    // These entries are read by index, so their order counts. Entry 0 holds the time inside one
    // comment; entry 3 puts it between an opening and a closing marker.
    const QList<TMarkupCommand> t = timestampCommands(QStringLiteral("T"));
    QCOMPARE(t.at(0).opening, QStringLiteral("// <!-- Tessellon :: Timestamp [T] -->"));
    QCOMPARE(t.at(3).opening, QStringLiteral("<!-- Tessellon :: Timestamp -->T"));
    QCOMPARE(t.at(3).closing, QStringLiteral("<!-- /Timestamp -->"));
}

void TstMarkup::comment()
{
    QCOMPARE(multiLineComment(QStringLiteral("a\nb\nc")),
             QStringLiteral("<!--\r\na\r\nb\r\nc\r\n-->"));
}

void TstMarkup::convertToPhp_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("indent");
    QTest::addColumn<int>("conversion");
    QTest::addColumn<QString>("result");
    // The first line gets no indent, because a selection may begin behind it. The tab of the
    // second line moves out of the quotes and in front of the statement: "\t</p>" becomes a tab
    // and then echo "</p>";.
    QTest::newRow("echo double, tab indented") << "<p>\n\t</p>" << "\t" << 2
                                               << "echo \"<p>\";\r\n\techo \"</p>\";";
    QTest::newRow("empty line kept") << "a\n\nb" << "" << 0
                                     << "print \"a\";\r\n\r\nprint \"b\";";
    // The "\\n" is a backslash and an n inside the PHP string, while the real break between the
    // statements is "\r\n". The second line had no indent of its own and gets the two blanks
    // passed in.
    QTest::newRow("linefeed ending") << "x\ny" << "  " << 6
                                     << "\"x\\n\";\r\n  \"y\\n\";";
    QTest::newRow("inner tabs stay") << "a\tb\n\tc\td" << "\t" << 5 << "'a\tb'\r\n\t'c\td'";
}

void TstMarkup::convertToPhp()
{
    QFETCH(QString, selected);
    QFETCH(QString, indent);
    QFETCH(int, conversion);
    QFETCH(QString, result);
    QCOMPARE(convertLinesToPhp(selected, indent, phpConversions().at(conversion)), result);
    QCOMPARE(lineIndentation({QStringLiteral("\tx"), QStringLiteral("  ")}, 1),
             QStringLiteral("\t"));
}

void TstMarkup::dialogTexts_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<TagValues>("values");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("escape");
    // Quoting 0 adds no quotes, 1 single and 2 double ones. Ending 0 adds nothing, 1 adds \t and 2
    // adds \n, written as escape sequences before the closing quote. Most rows use 0 for both and
    // so show the bare text.
    QTest::addColumn<int>("quoting");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("text");

    const TagValues link{{"address", "www.example.com"}, {"description", "Example"}};
    QTest::newRow("link with only an address") << "Tdlg_hyperlink" << link << 4 << false << 0 << 0
        << "<a href=\"www.example.com\">Example</a>";
    // The tag's own quotes are escaped before the outer ones are added, and the backslash of the
    // \n ending is not doubled.
    QTest::newRow("link escaped, double quotes, new line") << "Tdlg_hyperlink" << link << 4
        << true << 2 << 2 << "\"<a href=\\\"www.example.com\\\">Example</a>\\n\"";
    QTest::newRow("link single quotes, tab") << "Tdlg_hyperlink" << link << 4 << false << 1 << 1
        << "'<a href=\"www.example.com\">Example</a>\\t'";
    // The map name is given without its "#", which the builder adds.
    const TagValues img{{"src", "a.png"}, {"alt", "A"}, {"usemap", "m"}};
    QTest::newRow("image HTML 4.01") << "Tdlg_picture" << img << 0 << false << 0 << 0
        << "<img src=\"a.png\" alt=\"A\" usemap=\"#m\">";
    QTest::newRow("image XHTML") << "Tdlg_picture" << img << 3 << false << 0 << 0
        << "<img src=\"a.png\" alt=\"A\" usemap=\"#m\" />";
    // In the cells text "|" separates cells and a line break separates rows; missing cells are
    // filled up to rows times columns. "a|b" with three columns gives a, b and an empty cell, and
    // the second row is three empty cells. The width and its unit join to "50%".
    QTest::newRow("table 2x3") << "Tdlg_table"
        << TagValues{{"rows", "2"}, {"columns", "3"}, {"cells", "a|b\n"}, {"width", "50"},
                     {"widthUnit", "%"}, {"border", "1"}}
        << 4 << false << 0 << 0
        << "<table width=\"50%\" border=\"1\">\r\n<tr>\r\n\t<td>a</td>\r\n\t<td>b</td>\r\n"
           "\t<td></td>\r\n</tr>\r\n<tr>\r\n\t<td></td>\r\n\t<td></td>\r\n\t<td></td>\r\n"
           "</tr>\r\n</table>";
    QTest::newRow("table escapes its start tag only") << "Tdlg_table"
        << TagValues{{"rows", "1"}, {"columns", "1"}, {"cells", "<b class=\"x\">"},
                     {"id", "t"}}
        << 4 << true << 0 << 0
        << "<table id=\\\"t\\\">\r\n<tr>\r\n\t<td><b class=\"x\"></td>\r\n</tr>\r\n</table>";
    // Fields of the other list kind are dropped even when they have a value: here the start
    // number, in the ordered list the image source.
    QTest::newRow("unordered list") << "Tdlg_list"
        << TagValues{{"kind", "Unordered"}, {"items", "one\ntwo"}, {"start", "3"},
                     {"imagesrc", "i.png"}}
        << 4 << false << 0 << 0
        << "<ul imagesrc=\"i.png\">\r\n\t<li>one</li>\r\n\t<li>two</li>\r\n</ul>\r\n";
    QTest::newRow("ordered list") << "Tdlg_list"
        << TagValues{{"kind", "Ordered"}, {"type", "a"}, {"start", "3"}, {"imagesrc", "x"}}
        << 4 << false << 0 << 0 << "<ol type=\"a\" start=\"3\">\r\n</ol>\r\n";
    QTest::newRow("media rule") << "Tdlg_cssmediarule"
        << TagValues{{"media_screen", "1"}, {"media_print", "1"}} << 4 << false << 0 << 0
        << "@media print, screen{\r\n\r\n}";
    QTest::newRow("import rule") << "Tdlg_cssimportrule"
        << TagValues{{"url", "a.css"}, {"media_all", "1"}} << 4 << false << 0 << 0
        << "@import url(\"a.css\") all;";
    // The quote is escaped with a backslash although the escape option is off, because it would
    // end the CSS string.
    QTest::newRow("import rule, quote in address") << "Tdlg_cssimportrule"
        << TagValues{{"url", "a\".css"}} << 4 << false << 0 << 0
        << "@import url(\"a\\\".css\");";
    QTest::newRow("drop-down") << "Tdlg_form_dropdown"
        << TagValues{{"options", "One\nTwo|2"}, {"name", "n"}} << 4 << false << 0 << 0
        << "<select name=\"n\">\r\n\t<option>One</option>\r\n\t<option value=\"2\">Two"
           "</option>\r\n</select>";
    QTest::newRow("radio checked keeps the blank") << "Tdlg_form_radiobutton"
        << TagValues{{"value", "v"}, {"checked", "1"}, {"id", "r"}} << 0 << false << 0 << 0
        << "<input type=\"radio\" value=\"v\" checked=\"checked\" id=\"r\">";
    QTest::newRow("text area") << "Tdlg_form_textbox"
        << TagValues{{"rows", "3"}, {"readonly", "1"}, {"disabled", "1"}} << 4 << false << 0 << 0
        << "<textarea rows=\"3\" readonly=\"readonly\" disabled=\"disabled\"></textarea>";
    QTest::newRow("submit button") << "Tdlg_form_button"
        << TagValues{{"kind", "submit"}, {"value", "Go"}} << 4 << false << 0 << 0
        << "<input type=\"submit\" value=\"Go\" />";
    QTest::newRow("div") << "Tdlg_divContainer"
        << TagValues{{"id", "d"}, {"position", "absolute"}, {"top", "1px"}, {"z-index", "2"},
                     {"content", "x"}}
        << 4 << false << 0 << 0
        << "<div id=\"d\" style=\"position: absolute; top:1px; z-index:2;\">x</div>";
    // The bold wrapper goes inside the italic one. In the paragraph form the font family becomes a
    // style, while the font form below writes a face attribute.
    QTest::newRow("font, paragraph form, bold") << "Tdlg_font"
        << TagValues{{"form", "Paragraph"}, {"text", "T"}, {"family", "Arial"},
                     {"class", "c"}, {"wrap_b", "1"}, {"wrap_i", "1"}}
        << 4 << false << 0 << 0
        << "<i><b><p style=\"font-family:Arial;\" class=\"c\">T</p></b></i>";
    QTest::newRow("font form") << "Tdlg_font"
        << TagValues{{"form", "Font"}, {"text", "T"}, {"face", "Arial"}, {"color", "red"}}
        << 4 << false << 0 << 0 << "<font face=\"Arial\" color=\"red\">T</font>";
    QTest::newRow("meta") << "Tdlg_meta"
        << TagValues{{"http-equiv", "refresh"}, {"content", "5"}} << 1 << false << 0 << 0
        << "<meta http-equiv=\"refresh\" content=\"5\">";
    QTest::newRow("flash") << "Tdlg_flash"
        << TagValues{{"data", "m.swf"}, {"movie", "m.swf"}} << 4 << false << 0 << 0
        << "<object type=\"application/x-shockwave-flash\" data=\"m.swf\">\r\n"
           "<param name=\"movie\" value=\"m.swf\" />\r\n</object>";
    // Parts are two hex digits and stop at 255: 8 gives 08, and 300 gives ff rather than 12c.
    QTest::newRow("colour") << "Tdlg_colors"
        << TagValues{{"red", "255"}, {"green", "8"}, {"blue", "300"}} << 4 << false << 0 << 0
        << "#ff08ff";
    QTest::newRow("entity") << "Tdlg_specialCharacters"
        << TagValues{{"entity", "reg - Register mark"}} << 4 << false << 0 << 0 << "&reg;";
    // The blank in the window name turns into "_". Every feature brings its own comma, so the list
    // starts with one, and a height and width of 200 appear although the row sets neither.
    QTest::newRow("window") << "Tdlg_openwindow"
        << TagValues{{"protocol", "http://"}, {"address", "x.org"}, {"windowName", "my win"},
                     {"feature_menubar", "1"}, {"feature_status", "1"}}
        << 4 << false << 0 << 0
        << "window.open(\"http://x.org\", \"my_win\",\",menubar,status,height=200,width=200\")";
    QTest::newRow("class selector") << "Tdlg_css_selector_class"
        << TagValues{{"kind", "Identifier"}, {"element", "p"}, {"selectorName", "main"}}
        << 4 << false << 0 << 0 << "p#main {}";
}

void TstMarkup::dialogTexts()
{
    QFETCH(QString, cls);
    QFETCH(TagValues, values);
    QFETCH(int, version);
    QFETCH(bool, escape);
    QFETCH(int, quoting);
    QFETCH(int, ending);
    QFETCH(QString, text);
    TagOptions o;
    o.htmlVersion = version;
    o.escapeQuotes = escape;
    o.quoting = quoting;
    o.ending = ending;
    // The byte array from toLatin1() lives until the whole statement ends, so the pointer stays
    // valid throughout build().
    QCOMPARE(build(cls.toLatin1().constData(), values, o), text);
}

void TstMarkup::attributeEscaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("quote") << "a\"b" << "a&quot;b";
    QTest::newRow("angles") << "<script>" << "&lt;script&gt;";
    QTest::newRow("bare ampersand") << "a&b=1" << "a&amp;b=1";
    // Named, decimal and hex references stay as they are, so a value that is already escaped does
    // not get a second "&amp;".
    QTest::newRow("entity kept") << "a&amp;b&#39;c&#x27;" << "a&amp;b&#39;c&#x27;";
    // Attributes are written in double quotes, so a single quote cannot end one.
    QTest::newRow("single quote kept") << "it's" << "it's";
}

void TstMarkup::attributeEscaping()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(escapeHtmlAttribute(value), escaped);
    QCOMPARE(build("Tdlg_hyperlink", {{"address", value}}),
             QStringLiteral("<a href=\"%1\"></a>").arg(escaped));
}

void TstMarkup::everyDialogEscapesAndOrders()
{
    // Every field of every dialog holds quotes and angle brackets; every attribute the table
    // names must then appear escaped, in the table's order, and no raw value may break out
    // of its attribute.
    QCOMPARE(tagDialogs().size(), 28);
    for (const TTagDialogSpec &spec : tagDialogs()) {
        TagValues values;
        // Text fields get their own key plus a double quote, "<x>" and a single quote, so a mix-up
        // between fields shows too. List fields need a real choice and take the first; check boxes
        // count as ticked with "1".
        for (const TTagField &f : spec.fields) {
            if (f.kind == TagFieldKind::Check)
                values.insert(f.key, QStringLiteral("1"));
            else if (f.kind == TagFieldKind::List)
                values.insert(f.key, f.choices.value(0));
            else
                values.insert(f.key, QStringLiteral("%1\"<x>'").arg(f.key));
        }
        for (int version : {0, 3}) {
            TagOptions o;
            o.htmlVersion = version;
            const QString text = buildTagText(spec, values, o);
            QVERIFY2(!text.isEmpty() || spec.className == u"Tdlg_specialCharacters",
                     qPrintable(spec.className));
            // Starting at -1 lets one comparison check two things. A missing attribute gives -1,
            // which is not greater than last, and one that stands before its predecessor in the
            // table gives a smaller position.
            qsizetype last = -1;
            for (const TTagField &f : spec.fields) {
                // Fields without an attribute name are not looked for here, nor are those that do
                // not apply to the chosen values.
                if (f.attribute.isEmpty() || !tagFieldApplies(f, values))
                    continue;
                // A ticked box repeats its name as the value. For other fields prefix, value and
                // unit are joined first and escaped together, so the unit is covered as well.
                const QString expected =
                    f.kind == TagFieldKind::Check
                        ? f.attribute + QStringLiteral("=\"") + f.attribute + u'"'
                        : f.attribute + QStringLiteral("=\"")
                              + escapeHtmlAttribute(f.valuePrefix + values.value(f.key)
                                                    + values.value(f.unitKey))
                              + u'"';
                // The leading blank stops a name from matching the tail of a longer one, such as
                // src inside imagesrc.
                const qsizetype at = text.indexOf(QLatin1Char(' ') + expected);
                QVERIFY2(at > last, qPrintable(spec.className + QStringLiteral(": ") + expected
                                               + QStringLiteral(" in ")
                                               + text));
                last = at;
            }
            // Attribute values never carry a raw '"' or '<': only content fields may.
            if (last >= 0) {
                // Escaped values hold no raw ">", so the first one after the last attribute closes
                // the tag. Were a value left raw, the cut would fall right behind its "<x>", and
                // the next check would find it.
                const QString startTag = text.left(text.indexOf(u'>', last) + 1);
                QVERIFY2(!startTag.contains(QStringLiteral("\"<x>")),
                         qPrintable(spec.className + QStringLiteral(": ") + startTag));
            }
            if (version == 3 && spec.build && text.contains(QStringLiteral("<img")))
                QVERIFY(text.endsWith(QStringLiteral(" />")));
            // With the escape box every double quote of the escaped part is preceded by '\'.
            if (spec.escape == TagEscape::Whole) {
                // Only dialogs whose whole text is escaped are compared this way; the table, for
                // one, escapes just its start tag and leaves the cells alone.
                TagOptions e = o;
                e.escapeQuotes = true;
                const QString escaped = buildTagText(spec, values, e);
                QCOMPARE(escaped, escapeDoubleQuotes(text));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TstMarkup)
#include "tst_markup.moc"
