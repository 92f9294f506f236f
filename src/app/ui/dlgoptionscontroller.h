#pragma once

#include "app/autocorrectlists.h"
#include "app/layouts.h"
#include "app/settings.h"

#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class QMenu;

namespace tessellon {

class InterfaceLanguages;
class TMainForm;

// Connects the settings to the main window: binds the settings steps of the window's start
// and stop sequences (read the file at first show, the first-run dialog, program detection,
// the Languages menu, desktop layouts, save at close) and offers the Options command.
// The registry it owns is the program's Settings::global().
class TSettingsController : public QObject
{
    Q_OBJECT
public:
    // `settingsPath` empty: the user's "tessellon.xml"; `layoutsPath` empty: "layouts.xml" in
    // the user data folder.
    explicit TSettingsController(TMainForm *form, const QString &settingsPath = QString(),
                                 const QString &layoutsPath = QString());
    ~TSettingsController() override;

    Settings &settings() { return m_settings; }
    Settings::LoadResult loadResult() const { return m_loadResult; }
    bool firstRunDialogShown() const { return m_welcomeShown; }

    // The auto-complete entries (read at restore, rebuilt from the factory list when missing).
    QList<AutoCompleteEntry> autoCompleteEntries() const { return m_autoComplete; }

    QAction *optionsAction() const { return m_optionsAction; }
    QAction *detectProgramsAction() const { return m_detectAction; }
    QMenu *languagesMenu() const { return m_languagesMenu; }
    QMenu *layoutsMenu() const { return m_layoutsMenu; }

    // Tools > Options, optionally at a page ("php manual", "browsers"...). True on OK.
    bool openOptions(const QString &pageKey = QString());

    // Desktop layouts.
    QString currentLayout() const { return m_currentLayout; }
    QStringList layoutNames() const;
    QString saveLayoutAs(const QString &name);
    bool chooseLayout(const QString &name);
    bool deleteLayout(const QString &name);

signals:
    // The settings were applied (after the restore and after Options OK).
    void applied();
    // After Options OK (and the first-run dialog): the keys whose values differ from before,
    // in the order of the settings file; not emitted when nothing changed. Lets a panel reload
    // only when its own settings (`edt_database.Text`, `edtHelpPHP.Text`...) changed.
    void settingsChanged(const QStringList &keys);
    void autoCompleteChanged();
    void firstRunDialogClosed();

private:
    void bindSteps();
    void readStoredProperties();
    void openFirstRunDialog();
    void applyPlacement();
    void storePlacement();
    void buildLanguagesMenu();
    void fillLayoutMenu();
    void askSaveLayout();
    void askDeleteLayout();
    void loadAutoComplete();
    void addToToolsMenu();
    QHash<QString, QVariant> snapshot() const;
    void reportChanges(const QHash<QString, QVariant> &before);

    TMainForm *m_form;
    Settings m_settings;
    QString m_settingsPath;
    QString m_layoutsPath;
    Settings::LoadResult m_loadResult = Settings::LoadResult::Missing;
    bool m_welcomeShown = false;
    QList<AutoCompleteEntry> m_autoComplete;
    DesktopLayouts m_layouts;
    QString m_currentLayout;
    InterfaceLanguages *m_languages = nullptr;
    QAction *m_optionsAction = nullptr;
    QAction *m_detectAction = nullptr;
    QMenu *m_languagesMenu = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    QMenu *m_layoutsMenu = nullptr;
    QAction *m_saveLayoutAction = nullptr;
    QAction *m_deleteLayoutAction = nullptr;
};

} // namespace tessellon
