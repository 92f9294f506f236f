#pragma once

#include "app/settingskeys.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tessellon {

// A font setting. `height` is the character height in pixels; `style` is a bit set
// (1 bold, 2 italic, 4 underline, 8 strike-out); `color` is a colour text (see SettingType).
struct SettingFont
{
    QString name;
    int height = 0;
    int charset = 0;
    QString color;
    int style = 0;

    // "name|height|charset|colour|style"; missing or bad fields keep the defaults above.
    static SettingFont fromText(const QString &text);
    QString toText() const;
    bool operator==(const SettingFont &other) const = default;
};

// A colour text as 0xRRGGBB. System colour names map to fixed values; an unknown text gives
// black and clears `ok`.
quint32 settingColorRgb(const QString &text, bool *ok = nullptr);
// The colour text for a 0xRRGGBB value (decimal, red in the low byte).
QString settingColorText(quint32 rgb);
// True when `text` is a colour text this program understands.
bool isSettingColorText(const QString &text);

// Where and how the main window was shown: position, size and the show state
// (1 normal, 2 minimised, 3 maximised).
struct WindowPlacement
{
    int left = -1;
    int top = -1;
    int width = 0;
    int height = 0;
    int showCmd = 1;
    bool isValid() const { return width > 0 && height > 0; }
    bool operator==(const WindowPlacement &other) const = default;
};

// Values kept in the settings file besides the keyed settings.
struct StoredValues
{
    int openProjectIndex = -1; // written as "LastProjectIdx" = index + 1
    QString ftpColumns;
    QString filBrowserColumns;
    bool ftpSplitView = false;
    int ftpSplitHeight = 320;
    bool operator==(const StoredValues &other) const = default;
};

// The settings registry: every known setting with its current value, plus the window
// placement and the stored values. It is the single source every part of the program reads
// settings from; it knows nothing about widgets.
class Settings : public QObject
{
    Q_OBJECT
public:
    enum class LoadResult {
        Loaded,  // the file was read; keys missing from it keep their defaults
        Missing, // no file: defaults (a first run)
        Damaged, // the file could not be read; it was set aside and defaults are used
    };

    explicit Settings(QObject *parent = nullptr);

    // The registry the running program uses (set by the main window); may be null in tests.
    static Settings *global();
    static void setGlobal(Settings *settings);

    // Current value: bool, int, QString (text, colour, set) or SettingFont. Invalid for an
    // unknown key.
    QVariant value(QStringView key) const;
    bool boolValue(QStringView key) const;
    int intValue(QStringView key) const;
    QString text(QStringView key) const;
    quint32 colorRgb(QStringView key) const;
    SettingFont font(QStringView key) const;

    // Sets a value, converting from text where needed. Turning a radio button on turns the
    // others of its group off. Returns false (and changes nothing) for an unknown key or a
    // value that does not fit the key's type.
    bool setValue(QStringView key, const QVariant &value);

    static QVariant defaultValue(QStringView key);
    static QVariant factoryValue(QStringView key);
    // Parses the text form of a value; an invalid QVariant when it does not fit the type.
    static QVariant parseValue(SettingType type, const QString &text);
    static QString formatValue(SettingType type, const QVariant &value);

    void resetToDefaults();

    WindowPlacement placement() const { return m_placement; }
    void setPlacement(const WindowPlacement &placement) { m_placement = placement; }
    StoredValues storedValues() const { return m_stored; }
    void setStoredValues(const StoredValues &values) { m_stored = values; }

    // Reads the settings file. A missing key keeps its default; a minimised show state is
    // read as maximised so the window never starts minimised. A damaged file is set aside
    // (if that fails, saving is refused so the user's file is never overwritten).
    LoadResult load(const QString &path, QString *error = nullptr);
    // Writes the settings file atomically.
    bool save(const QString &path, QString *error = nullptr) const;
    QByteArray toXml() const;

    // True when a damaged settings file could not be moved aside: saving over it is refused.
    bool isSaveBlocked() const { return m_saveBlocked; }

    // Groups several setValue calls into one changed() signal.
    void beginUpdate();
    void endUpdate();

    // Asks every live object to apply the current settings (a document's actUpdate, the
    // highlighters...). Called after a restore and after the Options dialog.
    void requestApply() { emit applyRequested(); }

signals:
    void changed(const QStringList &keys);
    void applyRequested();

private:
    void noteChanged(const QString &key);
    void normaliseRadioGroups();

    QHash<QString, QVariant> m_values;
    WindowPlacement m_placement;
    StoredValues m_stored;
    bool m_saveBlocked = false;
    int m_updateDepth = 0;
    QStringList m_pending;
};

} // namespace tessellon

Q_DECLARE_METATYPE(tessellon::SettingFont)
