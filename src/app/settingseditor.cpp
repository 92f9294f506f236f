/*
 * Gathers what an editor document needs from the settings registry into one plain value, and names
 * the keys behind that value. A caller takes a snapshot with fromSettings and works from the copy,
 * so later registry changes reach it only through a new snapshot. The key list lets a caller match
 * changed keys against those the snapshot depends on. Both parts must name the same keys: one that
 * is read but not listed could change without the list showing it.
 */
#include "app/settingseditor.h"

namespace tessellon {

// Assigns each field, so the initialisers in the struct matter only for an EditorSettings made
// without a registry. A new field needs its read here and its key in editorSettingKeys.
EditorSettings EditorSettings::fromSettings(const Settings &s)
{
    EditorSettings e;
    e.showGutter = s.boolValue(u"chkEditorShowGutter.Checked");
    e.rightEdge = s.intValue(u"edtRightEdgeUpDown.Position");
    e.extraLineSpacing = s.intValue(u"intEditorExtraLineSpacingUpDown.Position");
    e.maxUndo = s.intValue(u"intEditorMaxUndoUpDown.Position");
    e.wantTabs = s.boolValue(u"chkEditorWantTabs.Checked");
    e.tabWidth = s.intValue(u"intEditorTabWidthUpDownSmall.Position");
    e.tabsToSpaces = s.boolValue(u"chkEditorTabsToSpaces.Checked");
    e.autoIndent = s.boolValue(u"chkEditorAutoIndent.Checked");
    e.showSpecialChars = s.boolValue(u"chkEditorShowSpecialChars.Checked");
    e.wordWrap = s.boolValue(u"chkEditorWordWrap.Checked");
    e.scrollPastEol = s.boolValue(u"chkEditorEOL.Checked");
    e.smartHome = s.boolValue(u"chkEditorSmartHome.Checked");
    e.smartEnd = s.boolValue(u"chkEditorSmartEnd.Checked");
    e.groupUndo = s.boolValue(u"chkEditorGroupUndo.Checked");
    e.dragDrop = s.boolValue(u"chkEditorDragDrop.Checked");
    // The registry keeps a numeric colour as text with red in the low byte, while these fields
    // hold 0xRRGGBB: pure red is "255" there and 0xFF0000 here.
    e.background = s.colorRgb(u"colEditorBackground.SelectedColor");
    e.activeLine = s.colorRgb(u"colEditorActiveLineColor.SelectedColor");
    e.edgeColor = s.colorRgb(u"colEditorEdgeColor.SelectedColor");
    e.gutterColor = s.colorRgb(u"colEditorGutter.SelectedColor");
    e.bracketColor = s.colorRgb(u"colEditorBracketColor.SelectedColor");
    e.font = s.font(u"FontDialog1.Font");
    e.gutterFont = s.font(u"FontDialogGutter.Font");
    // The item indexes are copied unchanged, so a stored 3 means the vertical line caret.
    // Reordering the choices would change what saved settings mean.
    e.insertCaret = s.intValue(u"selEditorInsertCaret.ItemIndex");
    e.overwriteCaret = s.intValue(u"selEditorOverwriteCaret.ItemIndex");
    e.selectionMode = s.intValue(u"cbSelectionMode.ItemIndex");
    e.autoCorrectEnabled = s.boolValue(u"chkEditorAutoCorrectEnabled.Checked");
    e.autoCorrectMaintainCase = s.boolValue(u"chkEditorAutoCorrectMaintainCase.Checked");
    e.autoCorrectIgnoreCase = s.boolValue(u"chkEditorAutoCorrectIgnoreCase.Checked");
    e.autoCorrectOnMouseDown = s.boolValue(u"chkEditorAutoCorrectCorrectOnMouseDown.Checked");
    return e;
}

const QStringList &editorSettingKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order follows the reads in fromSettings, which makes the two easy to compare.
    static const QStringList keys = {
        QStringLiteral("chkEditorShowGutter.Checked"),
        QStringLiteral("edtRightEdgeUpDown.Position"),
        QStringLiteral("intEditorExtraLineSpacingUpDown.Position"),
        QStringLiteral("intEditorMaxUndoUpDown.Position"),
        QStringLiteral("chkEditorWantTabs.Checked"),
        QStringLiteral("intEditorTabWidthUpDownSmall.Position"),
        QStringLiteral("chkEditorTabsToSpaces.Checked"),
        QStringLiteral("chkEditorAutoIndent.Checked"),
        QStringLiteral("chkEditorShowSpecialChars.Checked"),
        QStringLiteral("chkEditorWordWrap.Checked"),
        QStringLiteral("chkEditorEOL.Checked"),
        QStringLiteral("chkEditorSmartHome.Checked"),
        QStringLiteral("chkEditorSmartEnd.Checked"),
        QStringLiteral("chkEditorGroupUndo.Checked"),
        QStringLiteral("chkEditorDragDrop.Checked"),
        QStringLiteral("colEditorBackground.SelectedColor"),
        QStringLiteral("colEditorActiveLineColor.SelectedColor"),
        QStringLiteral("colEditorEdgeColor.SelectedColor"),
        QStringLiteral("colEditorGutter.SelectedColor"),
        QStringLiteral("colEditorBracketColor.SelectedColor"),
        QStringLiteral("FontDialog1.Font"),
        QStringLiteral("FontDialogGutter.Font"),
        QStringLiteral("selEditorInsertCaret.ItemIndex"),
        QStringLiteral("selEditorOverwriteCaret.ItemIndex"),
        QStringLiteral("cbSelectionMode.ItemIndex"),
        QStringLiteral("chkEditorAutoCorrectEnabled.Checked"),
        QStringLiteral("chkEditorAutoCorrectMaintainCase.Checked"),
        QStringLiteral("chkEditorAutoCorrectIgnoreCase.Checked"),
        QStringLiteral("chkEditorAutoCorrectCorrectOnMouseDown.Checked"),
    };
    return keys;
}

} // namespace tessellon
