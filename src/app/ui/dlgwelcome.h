#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tessellon {

class Settings;

// The first-run dialog: the syntax versions, dimming of inactive code, the live syntax checks
// and the PHP interpreter they use. "Continue" or Escape closes it; either way every choice is
// copied into the settings.
class Tdlg_welcome : public QDialog
{
    Q_OBJECT
public:
    // `detectedPhp` prefills the interpreter path when the settings hold none.
    Tdlg_welcome(Settings &settings, const QString &detectedPhp, QWidget *parent = nullptr);

    QLineEdit *phpPathEdit() const { return m_php; }

    void done(int result) override;

    static QString browseFilter();

private:
    void copyOut();

    Settings &m_settings;
    QComboBox *m_php4or5 = nullptr;
    QComboBox *m_html = nullptr;
    QComboBox *m_css = nullptr;
    QCheckBox *m_dim = nullptr;
    QCheckBox *m_checkHtml = nullptr;
    QCheckBox *m_checkPhp = nullptr;
    QLineEdit *m_php = nullptr;
};

// What the settings restore at the main window's first show found.
struct SettingsRestore
{
    bool firstRun = false;     // no settings file yet: the first-run dialog was shown
    bool damaged = false;      // the file could not be read; it was set aside
    bool welcomeShown = false;
};

// Reads the settings file into `settings`, detects programs for empty paths and, when there
// was no settings file, shows the first-run dialog (modally) and writes the file at once so
// the dialog is shown only once. `settingsPath` empty: the user's "tessellon.xml".
SettingsRestore restoreSettingsAtFirstShow(Settings &settings, QWidget *parent,
                                           const QString &settingsPath = QString());

// Shows the first-run dialog modally, prefilled with the detected PHP interpreter, and
// writes the settings file at once, so the dialog is shown only once.
void showFirstRunDialog(Settings &settings, QWidget *parent, const QString &settingsPath);

// Saves the settings file at close (atomically); false when it could not be written.
bool saveSettingsAtClose(Settings &settings, const QString &settingsPath = QString());

} // namespace tessellon
