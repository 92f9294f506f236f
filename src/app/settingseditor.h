#pragma once

#include "app/settings.h"

namespace tessellon {

// What an editor document applies from the settings (its actUpdate): built from the registry
// in one go so a document never reads half-changed values. Colours are 0xRRGGBB.
struct EditorSettings
{
    bool showGutter = true;
    int rightEdge = 0;
    int extraLineSpacing = 0;
    int maxUndo = 1024;
    bool wantTabs = true;
    int tabWidth = 4;
    bool tabsToSpaces = false;
    bool autoIndent = true;
    bool showSpecialChars = false;
    bool wordWrap = true;
    bool scrollPastEol = false;
    bool smartHome = true;
    bool smartEnd = true;
    bool groupUndo = true;
    bool dragDrop = true;
    quint32 background = 0xFFFFFF;
    quint32 activeLine = 0xFFFFE1;
    quint32 edgeColor = 0xF0F0F0;
    quint32 gutterColor = 0xF8F8F8;
    quint32 bracketColor = 0xC0FFC0;
    SettingFont font;
    SettingFont gutterFont;
    int insertCaret = 3;    // 0 block, 1 half block, 2 horizontal line, 3 vertical line
    int overwriteCaret = 0; // same choices
    int selectionMode = 2;  // 0 column, 1 line, 2 normal
    bool autoCorrectEnabled = true;
    bool autoCorrectMaintainCase = true;
    bool autoCorrectIgnoreCase = true;
    bool autoCorrectOnMouseDown = false;

    static EditorSettings fromSettings(const Settings &settings);
    bool operator==(const EditorSettings &other) const = default;
};

// The keys EditorSettings reads: a change of any of them means documents must update.
const QStringList &editorSettingKeys();

} // namespace tessellon
