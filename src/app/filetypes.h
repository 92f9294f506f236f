#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace tessellon {

// The highlighters a document can use. `Intelligent` is PHP with embedded HTML, CSS and
// JavaScript, driven by our own web lexer.
enum class HighlighterKind : quint8 {
    None, Php, Html, Css, Xml, JavaScript, Sql, Intelligent, VBScript, Java, Perl, CSharp,
    Python, Ruby, Smarty
};

// The extension settings ("*.php;*.inc" wildcard lists) and the highlighter switch that the
// file-type choice depends on. Defaults are the factory settings.
struct FileTypeSettings {
    QString php = QStringLiteral("*.php;*.php3;*.php4;*.php5;*.phtml;*.inc");
    // The factory value carries an embedded ")|" and is used exactly so.
    QString html = QStringLiteral(
        "*.htm;*.html;*.xhtml;*.shtml;*.shtm)|*.htm; *.html; *.xhtml; *.shtml; *.shtm");
    QString css = QStringLiteral("*.css");
    QString smarty = QStringLiteral("*.tpl");
    QString xml = QStringLiteral("*.xml;*.xsd;*.xsl;*.xslt;*.dtd");
    QString js = QStringLiteral("*.js");
    QString vb = QStringLiteral("*.vbs");
    QString sql = QStringLiteral("*.sql");
    QString perl = QStringLiteral("*.pl;*.pm;*.cgi");
    QString java = QStringLiteral("*.java");
    QString csharp = QStringLiteral("*.cs");
    QString python = QStringLiteral("*.py");
    QString ruby = QStringLiteral("*.rb;*.rbw");
    bool intelligentHighlighting = true;

    // The extensions setting of a highlighter; empty for those without a file-type list.
    QString extensions(HighlighterKind kind) const;
};

// The name shown for a highlighter ("PHP", "C#", "No syntax", ...).
QString highlighterName(HighlighterKind kind);
// The tokens the command line and tests use ("php", "csharp", "none", ...), and back.
QString highlighterId(HighlighterKind kind);
HighlighterKind highlighterFromId(const QString &id, bool *ok = nullptr);

// "Language (extensions)|extensions"; empty when the highlighter has no list.
QString fileTypeList(HighlighterKind kind, const FileTypeSettings &settings);

// The highlighter for a file name: the last list (in the fixed order PHP, HTML, SQL, CSS, XML,
// Java, VBScript, C#, Perl, JavaScript, Python, Ruby, Smarty) whose text contains the lower-case
// extension with its dot. A name without an extension matches nothing.
HighlighterKind chooseHighlighter(const QString &fileName, const FileTypeSettings &settings);

// PHP and HTML become intelligent highlighting when that switch is on.
HighlighterKind effectiveHighlighter(HighlighterKind kind, const FileTypeSettings &settings);

// One entry of the open/save dialogs' file-type list, e.g. "PHP (*.php *.inc)".
struct DialogFilter {
    QString text;
    HighlighterKind kind; // None for "All Formats" and "All Files"
};
// Entries 1..15 (index 0 is entry 1): 13 languages by name, "All Formats", "All Files (*.*)".
QList<DialogFilter> dialogFilters(const FileTypeSettings &settings);

// The dialog entry (1-based) preselected by Save As and the default suffix for a highlighter.
struct SaveDialogChoice {
    int entry;
    QString suffix;
};
SaveDialogChoice saveDialogChoice(HighlighterKind kind, const QString &defaultExtension);

} // namespace tessellon
