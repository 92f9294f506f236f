/*
 * Copies keyed values out of the settings store into one DocumentSettings, and picks the folder a
 * file dialog starts in. fromSettings starts from the struct's built-in defaults and overwrites
 * them key by key, adjusting some numbers to a usable range on the way. The desktop's preferences
 * are laid over the fonts and colours once those have been read. The result is a plain value that
 * keeps no link to the store, so a later change in the store shows only after another call.
 * fileDialogFolder then works from two fields of that value alone.
 */
#include "app/documentsettings.h"

#include "app/desktopdefaults.h"
#include "app/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tessellon {

// User name, e-mail, company and fileBrowserFolder are not filled here and come back empty, so
// code that replaces an existing DocumentSettings with this result has to set them again.
DocumentSettings DocumentSettings::fromSettings(const Settings &s, const QString &syntaxDir)
{
    DocumentSettings d;
    auto on = [&](const char *key) { return s.boolValue(QString::fromLatin1(key)); };
    auto text = [&](const char *key) { return s.text(QString::fromLatin1(key)); };

    d.encoding.detect = on("chk_fileencoding.Checked");
    // Radio buttons are stored as separate booleans, so the first one found checked wins and the
    // last branch covers a group with none checked. The same pattern is used for the encoding,
    // trim and gutter choices below.
    d.encoding.defaults.lineBreak = on("rbFileFormatUnix.Checked") ? LineBreakStyle::Unix
        : on("rbFileFormatMac.Checked")                           ? LineBreakStyle::Mac
                                                                  : LineBreakStyle::Windows;
    d.encoding.defaults.encoding = on("rb_encoding_utf8.Checked")  ? TextEncoding::Utf8
        : on("rb_encoding_utf16le.Checked")                        ? TextEncoding::Utf16LE
        : on("rb_encoding_utf16be.Checked")                        ? TextEncoding::Utf16BE
                                                                   : TextEncoding::Ansi;
    d.encoding.defaults.byteOrderMark = on("chk_utf_bom.Checked");
    // Text that is not a number gives 0, which is the "(System default)" entry of the code page
    // table.
    d.encoding.codePage = text("edtCodePages.Text").toInt();

    FileTypeSettings &f = d.fileTypes;
    f.php = text("edt_fileext_php.Text");
    f.html = text("edt_fileext_html.Text");
    f.css = text("edt_fileext_css.Text");
    f.smarty = text("edt_fileext_smarty.Text");
    f.xml = text("edt_fileext_xml.Text");
    f.js = text("edt_fileext_js.Text");
    f.vb = text("edt_fileext_vb.Text");
    f.sql = text("edt_fileext_sql.Text");
    f.perl = text("edt_fileext_perl.Text");
    f.java = text("edt_fileext_java.Text");
    f.csharp = text("edt_fileext_csharp.Text");
    f.python = text("edt_fileext_python.Text");
    f.ruby = text("edt_fileext_ruby.Text");
    f.intelligentHighlighting = on("cb_intelligent_highlighter.Checked");

    d.updateTimestamp = on("btnTimestampOn.Checked");
    // The left/right choice counts only while trimming is switched on; otherwise `trim` keeps its
    // default, None.
    if (on("chk_trim_save.Checked")) {
        d.trim = on("rb_trim_left.Checked")    ? TrimMode::Left
            : on("rb_trim_right.Checked")      ? TrimMode::Right
                                               : TrimMode::Both;
    }
    d.showFullPath = on("chkFilesystemShowFile.Checked");
    d.tabsAtBottom = on("rb_tab_bottom.Checked");
    d.tabCloseButtons = on("chk_tab_closebutton.Checked");
    d.tabReorder = on("chk_tab_reorder.Checked");
    d.detectOutsideChanges = on("chk_automatic_detect_document_changes.Checked");
    d.htmlVersion = s.intValue(QStringLiteral("cbVersionHTML.ItemIndex"));
    // The PHP combo lists PHP 4, PHP 5 and PHP 8.
    const int php = s.intValue(QStringLiteral("cbVersionPHP.ItemIndex"));
    // An index other than 0 or 1, including -1 for no selection, gives PHP 8.
    d.phpVersion = php == 0 ? 4 : php == 1 ? 5 : 8;
    d.autoCloseTags = on("chkEditorAutoCloseTags.Checked");
    d.phpDocAutoInsert = on("cb_phpdoc_autoinsert.Checked");
    d.autoCloseBracket = on("chkEditorAutoCloseBracket.Checked");
    // The keys count from 1 and the array from 0: "chkAutoCloseBracket1" fills element 0, the "{}"
    // pair, and "chkAutoCloseBracket5" fills element 4, the single quote.
    for (int i = 0; i < 5; ++i)
        d.autoCloseBrackets[i] =
            s.boolValue(QStringLiteral("chkAutoCloseBracket%1.Checked").arg(i + 1));
    d.autoCorrectEnabled = on("chkEditorAutoCorrectEnabled.Checked");
    d.autoCorrectMaintainCase = on("chkEditorAutoCorrectMaintainCase.Checked");
    d.autoCorrectIgnoreCase = on("chkEditorAutoCorrectIgnoreCase.Checked");
    d.autoCorrectOnMouseDown = on("chkEditorAutoCorrectCorrectOnMouseDown.Checked");
    d.ctrlClick = on("chkEditorCtrlClick.Checked");
    d.searchGoogle = text("edt_onlinesearch_google.Text");
    d.searchLive = text("edt_onlinesearch_msn.Text");
    d.searchYahoo = text("edt_onlinesearch_yahoo.Text");
    d.searchAltavista = text("edt_onlinesearch_altavista.Text");
    d.searchWikipedia = text("edt_onlinesearch_wikipedia.Text");
    d.searchKoders = text("edt_onlinesearch_koders.Text");
    // Zero or a negative width becomes 1, so a tab stop is at least one column wide.
    d.tabWidth = std::max(1, s.intValue(QStringLiteral("intEditorTabWidthUpDownSmall.Position")));
    d.tabsToSpaces = on("chkEditorTabsToSpaces.Checked");
    d.showGutter = on("chkEditorShowGutter.Checked");
    using Click = DocumentSettings::GutterClick;
    d.gutterClick = on("rb_gutter_bookmark.Checked") ? Click::Bookmark
        : on("rb_gutter_line.Checked")               ? Click::SelectLine
        : on("rb_gutter_none.Checked")               ? Click::None
                                                     : Click::Breakpoint;
    d.wordWrap = on("chkEditorWordWrap.Checked");
    d.showSpecialChars = on("chkEditorShowSpecialChars.Checked");
    d.rightEdge = s.intValue(QStringLiteral("edtRightEdgeUpDown.Position"));
    // An empty name or a height of 0 or less leaves the default font or size in place.
    const SettingFont font = s.font(QStringLiteral("FontDialog1.Font"));
    if (!font.name.isEmpty())
        d.fontFamily = font.name;
    // Converts a height in pixels at 96 dpi to points, rounding down: 13 gives 936 / 96 = 9. Small
    // results are raised to 6, so a height of 7 gives 6 and not 5.
    if (font.height > 0)
        d.fontSize = std::max(6, font.height * 72 / 96);

    auto number = [&](const char *key) { return s.intValue(QString::fromLatin1(key)); };
    auto color = [&](const char *key) { return s.colorRgb(QString::fromLatin1(key)); };
    d.extraLineSpacing = std::max(0, number("intEditorExtraLineSpacingUpDown.Position"));
    d.undoLimit = number("intEditorMaxUndoUpDown.Position");
    d.wantTabs = on("chkEditorWantTabs.Checked");
    d.backgroundColor = color("colEditorBackground.SelectedColor");
    d.activeLineColor = color("colEditorActiveLineColor.SelectedColor");
    d.edgeColor = color("colEditorEdgeColor.SelectedColor");
    d.gutterColor = color("colEditorGutter.SelectedColor");
    const SettingFont gutter = s.font(QStringLiteral("FontDialogGutter.Font"));
    if (!gutter.name.isEmpty())
        d.gutterFontFamily = gutter.name;
    if (gutter.height > 0)
        d.gutterFontSize = std::max(6, gutter.height * 72 / 96);
    // The combo indexes are clamped to the choices that exist, so -1 for no selection becomes 0,
    // the block caret, here and column mode for selectionMode.
    d.insertCaret = std::clamp(number("selEditorInsertCaret.ItemIndex"), 0, 3);
    d.overwriteCaret = std::clamp(number("selEditorOverwriteCaret.ItemIndex"), 0, 3);
    d.selectionMode = std::clamp(number("cbSelectionMode.ItemIndex"), 0, 2);
    d.smartHome = on("chkEditorSmartHome.Checked");
    d.smartEnd = on("chkEditorSmartEnd.Checked");
    d.dragDrop = on("chkEditorDragDrop.Checked");
    d.autoIndent = on("chkEditorAutoIndent.Checked");
    d.groupUndo = on("chkEditorGroupUndo.Checked");
    d.scrollPastEol = on("chkEditorEOL.Checked");
    // Has to come after the font and colour reads above, which would otherwise overwrite what it
    // puts into `d`.
    applyDesktopDefaults(s, d);
    // Copies of the settings share this one read-only list. The pointer is set even when the list
    // is empty, so null occurs only in a DocumentSettings not built here. The parameter is called
    // syntaxDir because the header's name for it would hide the syntaxFolder() function.
    d.syntaxSchemes = std::make_shared<const QList<SyntaxScheme>>(
        loadSyntaxSchemes(syntaxDir.isEmpty() ? syntaxFolder() : syntaxDir));

    PrintSettings &p = d.print;
    p.blackAndWhite = on("chkEditorPrintBlackAndWhite.Checked");
    p.useHighlighter = on("chkEditorPrintUseHighlighter.Checked");
    p.lineNumbers = on("chkEditorPrintLineNumbers.Checked");
    p.wordWrap = on("chkEditorPrintWordWrap.Checked");
    p.header = text("edtEditorPrintHeader.Text");
    p.footer = text("edtEditorPrintFooter.Text");
    p.title = text("edtEditorPrintTitle.Text");
    p.fontSize = std::clamp(s.intValue(QStringLiteral("edt_print_font_size_selector.Position")),
                            4, 72);
    // With both or neither of the two choices checked, the result is false and the document's
    // folder is used.
    d.fileDialogFromBrowser = on("rb_filedialog_filebrowser.Checked")
        && !on("rb_filedialog_filepath.Checked");
    return d;
}

QString DocumentSettings::fileDialogFolder(const QString &location, bool localFile) const
{
    // The browser panel's folder is returned even when it is empty; there is no fallback to the
    // document's folder.
    if (fileDialogFromBrowser)
        return fileBrowserFolder;
    // `localFile` is tested first, so a remote address is never looked up on the local disk. A
    // document whose file does not exist, such as one not saved yet, falls through to no
    // preference.
    if (localFile && QFileInfo::exists(location))
        return QFileInfo(location).absolutePath();
    return QString();
}

} // namespace tessellon
