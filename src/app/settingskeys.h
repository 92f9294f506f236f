#pragma once

#include <QLatin1StringView>
#include <QString>

#include <span>

namespace tessellon {

// The kinds of value a setting holds. Colours are kept as text: either a system colour name
// ("clWindowText") or a decimal number with red in the low byte, green in the middle byte and
// blue in the high byte, so a stored file reads back exactly what was written. A font is a
// SettingFont; a set is kept as its text ("[]" for the empty set).
enum class SettingType { Bool, Int, Text, Color, Font, Set };

// One known setting: its key (component.property), its kind, the value a fresh installation
// starts with and, when it differs, the value the Options dialog's "Default..." puts back.
// `radioGroup` names the group of radio buttons the setting belongs to; exactly one setting
// of a group is on at any time.
struct SettingDef
{
    const char *key;
    SettingType type;
    const char *defaultText;
    const char *factoryText = nullptr; // nullptr: the factory value is the default
    const char *radioGroup = nullptr;
    bool mainWindowState = false; // kept by the main window itself, not edited in Options
};

// Every known setting, in the order they are written to the settings file.
std::span<const SettingDef> settingDefs();

// The definition of `key`, or nullptr when the key is unknown.
const SettingDef *findSettingDef(QStringView key);

// The component part of a key ("chkEditorWantTabs" for "chkEditorWantTabs.Checked"): the
// object name of the control that edits the setting.
QString settingComponent(QStringView key);

// The element name that stores `key` in the settings file: the key with '.' replaced by '_'
// and every other character not allowed in an XML element name replaced by '_' as well.
QString settingElementName(QStringView key);

// The text of the built-in template of a new PHP document (lines joined by CR LF).
QString builtinNewPhpTemplate();

} // namespace tessellon
