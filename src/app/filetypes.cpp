/*
 * Connects highlighters with file names, extension settings and the entries of the open and save
 * dialogs. The settings passed in drive most of it: chooseHighlighter searches them as plain text
 * through fileTypeList, while dialogFilters cuts them into single patterns. saveDialogChoice
 * returns fixed positions in the list that dialogFilters builds, so its numbers and kDialogOrder
 * have to change together. Apart from constant tables and one compiled expression, nothing is kept
 * between calls.
 */
#include "app/filetypes.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tessellon {

namespace {

struct KindInfo {
    HighlighterKind kind;
    const char *name;
    const char *id;
};

// Holds every value of the enum, so a name or id is found for each. The ids have to differ by more
// than case, since highlighterFromId takes the first match.
const std::array<KindInfo, 15> kKinds = {{
    {HighlighterKind::None, "No syntax", "none"},
    {HighlighterKind::Php, "PHP", "php"},
    {HighlighterKind::Html, "HTML", "html"},
    {HighlighterKind::Css, "CSS", "css"},
    {HighlighterKind::Xml, "XML", "xml"},
    {HighlighterKind::JavaScript, "JavaScript", "javascript"},
    {HighlighterKind::Sql, "SQL", "sql"},
    {HighlighterKind::Intelligent, "PHP/HTML (intelligent)", "intelligent"},
    {HighlighterKind::VBScript, "VBScript", "vbscript"},
    {HighlighterKind::Java, "Java", "java"},
    {HighlighterKind::Perl, "Perl", "perl"},
    {HighlighterKind::CSharp, "C#", "csharp"},
    {HighlighterKind::Python, "Python", "python"},
    {HighlighterKind::Ruby, "Ruby", "ruby"},
    {HighlighterKind::Smarty, "Smarty", "smarty"},
}};

// The order in which file-type lists are tried; the last match wins.
constexpr std::array<HighlighterKind, 13> kMatchOrder = {
    HighlighterKind::Php,    HighlighterKind::Html,   HighlighterKind::Sql,
    HighlighterKind::Css,    HighlighterKind::Xml,    HighlighterKind::Java,
    HighlighterKind::VBScript, HighlighterKind::CSharp, HighlighterKind::Perl,
    HighlighterKind::JavaScript, HighlighterKind::Python, HighlighterKind::Ruby,
    HighlighterKind::Smarty,
};

// The dialog entries 1..13, ordered by language name as the dialogs show them.
constexpr std::array<HighlighterKind, 13> kDialogOrder = {
    HighlighterKind::CSharp, HighlighterKind::Css,      HighlighterKind::Html,
    HighlighterKind::Java,   HighlighterKind::JavaScript, HighlighterKind::VBScript,
    HighlighterKind::Perl,   HighlighterKind::Php,      HighlighterKind::Python,
    HighlighterKind::Ruby,   HighlighterKind::Smarty,   HighlighterKind::Sql,
    HighlighterKind::Xml,
};

// The wildcard patterns of an extensions setting, ready for a file dialog.
QStringList patternsOf(const QString &extensions)
{
    // Takes the runs between separators, and brackets and bars count as separators too. The
    // factory HTML value relies on this: "*.shtm)|*.htm; *.html" gives *.shtm, *.htm and *.html.
    static const QRegularExpression pattern(QStringLiteral("[^;|)( ]+"));
    QStringList out;
    auto it = pattern.globalMatch(extensions);
    while (it.hasNext()) {
        const QString p = it.next().captured();
        // The factory HTML value names each of its patterns twice; only the first occurrence is
        // kept, in its place.
        if (!out.contains(p))
            out << p;
    }
    return out;
}

} // namespace

QString FileTypeSettings::extensions(HighlighterKind kind) const
{
    switch (kind) {
    case HighlighterKind::Php: return php;
    case HighlighterKind::Html: return html;
    case HighlighterKind::Css: return css;
    case HighlighterKind::Xml: return xml;
    case HighlighterKind::JavaScript: return js;
    case HighlighterKind::Sql: return sql;
    case HighlighterKind::VBScript: return vb;
    case HighlighterKind::Java: return java;
    case HighlighterKind::Perl: return perl;
    case HighlighterKind::CSharp: return csharp;
    case HighlighterKind::Python: return python;
    case HighlighterKind::Ruby: return ruby;
    case HighlighterKind::Smarty: return smarty;
    // Named instead of covered by a default, so that a compiler can warn when a new kind is not
    // handled.
    case HighlighterKind::None:
    case HighlighterKind::Intelligent: break;
    }
    return QString();
}

QString highlighterName(HighlighterKind kind)
{
    for (const KindInfo &info : kKinds) {
        if (info.kind == kind)
            return QString::fromLatin1(info.name);
    }
    return QString();
}

QString highlighterId(HighlighterKind kind)
{
    for (const KindInfo &info : kKinds) {
        if (info.kind == kind)
            return QString::fromLatin1(info.id);
    }
    return QString();
}

HighlighterKind highlighterFromId(const QString &id, bool *ok)
{
    for (const KindInfo &info : kKinds) {
        if (id.compare(QLatin1String(info.id), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return info.kind;
        }
    }
    // None is also the proper answer for "none", so only this flag tells an unknown id from that
    // one.
    if (ok)
        *ok = false;
    return HighlighterKind::None;
}

QString fileTypeList(HighlighterKind kind, const FileTypeSettings &settings)
{
    const QString ext = settings.extensions(kind);
    if (kind == HighlighterKind::None || kind == HighlighterKind::Intelligent)
        return QString();
    // For CSS this gives "CSS (*.css)|*.css".
    return highlighterName(kind) + QStringLiteral(" (") + ext + QStringLiteral(")|") + ext;
}

HighlighterKind chooseHighlighter(const QString &fileName, const FileTypeSettings &settings)
{
    // Drops the folders first, so that a dot in a folder name is not taken for the start of an
    // extension.
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Without an extension the empty text would occur in every list; match none instead.
    if (dot < 0 || dot == base.size() - 1)
        return HighlighterKind::None;
    // The dot stays in, which ties the search to the start of an extension. Only the file's side
    // is lower-cased, so patterns match when the settings hold them in lower case.
    const QString ext = base.mid(dot).toLower();
    HighlighterKind found = HighlighterKind::None;
    for (HighlighterKind kind : kMatchOrder) {
        // This is a plain substring search, so the order of kMatchOrder matters. For "a.cs" the
        // text ".cs" occurs in "*.css" and selects CSS, then C# matches later and replaces it;
        // with C# tried before CSS the file would end up as CSS.
        if (fileTypeList(kind, settings).contains(ext))
            found = kind;
    }
    // Applied after the search, so with the factory settings "index.php" matches PHP and is
    // returned as Intelligent.
    return effectiveHighlighter(found, settings);
}

HighlighterKind effectiveHighlighter(HighlighterKind kind, const FileTypeSettings &settings)
{
    // Other kinds, Intelligent included, pass through unchanged, so applying this twice gives the
    // same result.
    if ((kind == HighlighterKind::Php || kind == HighlighterKind::Html)
        && settings.intelligentHighlighting)
        return HighlighterKind::Intelligent;
    return kind;
}

QList<DialogFilter> dialogFilters(const FileTypeSettings &settings)
{
    QList<DialogFilter> out;
    // Entry numbers come from this order: C# is entry 1 at index 0, and XML is entry 13 at index
    // 12.
    for (HighlighterKind kind : kDialogOrder) {
        out.append({highlighterName(kind) + QStringLiteral(" (")
                        + patternsOf(settings.extensions(kind)).join(QLatin1Char(' '))
                        + QLatin1Char(')'),
                    kind});
    }
    QStringList all = patternsOf(settings.php);
    // A fixed list that adds *.txt stands here in place of the HTML setting.
    all << patternsOf(QStringLiteral("*.htm; *.html; *.xhtml; *.shtml; *.shtm; *.txt;"));
    for (const QString &ext : {settings.css, settings.xml, settings.js, settings.vb,
                               settings.sql, settings.perl, settings.java, settings.csharp,
                               settings.python, settings.ruby})
        all << patternsOf(ext);
    // patternsOf removes repeats within one setting only; the same pattern may still come from two
    // settings.
    all.removeDuplicates();
    // The two general entries must follow the languages, as 14 and 15, to leave the language
    // numbers unshifted.
    out.append({QStringLiteral("All Formats (") + all.join(QLatin1Char(' ')) + QLatin1Char(')'),
                HighlighterKind::None});
    out.append({QStringLiteral("All Files (*.*)"), HighlighterKind::None});
    return out;
}

SaveDialogChoice saveDialogChoice(HighlighterKind kind, const QString &defaultExtension)
{
    // Tested before the switch, so a default extension of "html" wins over the kind: even a PHP
    // document gets entry 3 then.
    if (kind == HighlighterKind::Html || defaultExtension == QLatin1String("html"))
        return {3, QStringLiteral("html")};
    // Each number is the kind's place in kDialogOrder counted from 1, so Python, at index 8 there,
    // is entry 9.
    switch (kind) {
    case HighlighterKind::CSharp: return {1, QStringLiteral("cs")};
    case HighlighterKind::Css: return {2, QStringLiteral("css")};
    case HighlighterKind::JavaScript: return {5, QStringLiteral("js")};
    case HighlighterKind::Php:
    // Intelligent has no dialog entry of its own and shares the one for PHP.
    case HighlighterKind::Intelligent: return {8, QStringLiteral("php")};
    case HighlighterKind::Python: return {9, QStringLiteral("py")};
    case HighlighterKind::Ruby: return {10, QStringLiteral("rb")};
    case HighlighterKind::Sql: return {12, QStringLiteral("sql")};
    case HighlighterKind::Xml: return {13, QStringLiteral("xml")};
    case HighlighterKind::Java: return {4, QStringLiteral("java")};
    case HighlighterKind::VBScript: return {6, QStringLiteral("vbs")};
    case HighlighterKind::Perl: return {7, QStringLiteral("pl")};
    case HighlighterKind::Smarty: return {11, QStringLiteral("tpl")};
    default: break;
    }
    // None ends here: the PHP entry is preselected, but no suffix is suggested.
    return {8, QString()};
}

} // namespace tessellon
