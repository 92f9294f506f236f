/*
 * Ties one settings registry to the main window by hanging callbacks on named steps of the
 * window's restore, show, close-query and close sequences. The constructor only prepares: it
 * publishes the registry, creates the actions and menus, loads the layouts and binds the steps,
 * while the settings file is read later, when its restore step runs. The first-run and Options
 * dialogs then change the registry, and a snapshot taken beforehand is compared afterwards to
 * announce the keys that differ. Closing goes the other way: window state is copied into the
 * registry and the layouts before the files are written.
 */
#include "app/ui/dlgoptionscontroller.h"

#include "app/log.h"
#include "app/programdetect.h"
#include "app/settingslanguages.h"
#include "app/settingssyntax.h"
#include "app/ui/dlgoptions.h"
#include "app/ui/dlgwelcome.h"
#include "app/ui/mainform.h"
#include "app/ui/menus.h"
#include "common/paths.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace tessellon {

// The form becomes the QObject parent and so deletes the controller. Empty paths are replaced by
// the default ones here, so later loads and saves work on the same resolved paths.
TSettingsController::TSettingsController(TMainForm *form, const QString &settingsPath,
                                         const QString &layoutsPath)
    : QObject(form)
    , m_form(form)
    , m_settingsPath(settingsPath.isEmpty() ? settingsFilePath() : settingsPath)
    , m_layoutsPath(layoutsPath.isEmpty() ? DesktopLayouts::filePath() : layoutsPath)
    , m_currentLayout(DesktopLayouts::defaultLayoutName())
{
    setObjectName(QStringLiteral("settingsController"));
    // Published before the steps are bound, so the code they run can already reach the registry
    // through Settings::global().
    Settings::setGlobal(&m_settings);

    m_optionsAction = new QAction(tr("&Options..."), this);
    m_optionsAction->setObjectName(QStringLiteral("actOptions"));
    // The lambda drops the bool that triggered carries, since openOptions takes a page key
    // instead.
    connect(m_optionsAction, &QAction::triggered, this, [this] { openOptions(); });
    m_detectAction = new QAction(tr("Detect Installed Programs"), this);
    m_detectAction->setObjectName(QStringLiteral("actDetectPrograms"));
    connect(m_detectAction, &QAction::triggered, this,
            [this] { detectPrograms(m_settings, DetectEnvironment::current()); });

    // Created without a parent, because a QMenu takes only a widget as parent and the controller
    // is not one. The destructor has to delete both menus for that reason.
    m_languagesMenu = new QMenu(tr("&Languages"));
    m_languagesMenu->setObjectName(QStringLiteral("menuLanguages"));
    m_languageGroup = new QActionGroup(this);
    m_layoutsMenu = new QMenu(tr("Desktop &Layouts"));
    m_layoutsMenu->setObjectName(QStringLiteral("menuLayouts"));
    m_saveLayoutAction = new QAction(tr("Save Layout"), this);
    m_saveLayoutAction->setObjectName(QStringLiteral("actSaveLayout"));
    connect(m_saveLayoutAction, &QAction::triggered, this, &TSettingsController::askSaveLayout);
    m_deleteLayoutAction = new QAction(tr("Delete Layout"), this);
    m_deleteLayoutAction->setObjectName(QStringLiteral("actDeleteLayout"));
    connect(m_deleteLayoutAction, &QAction::triggered, this,
            &TSettingsController::askDeleteLayout);

    // Has to happen before the layout list and stored panel layout steps run, as both read
    // m_layouts.
    m_layouts.load(m_layoutsPath);
    bindSteps();
    addToToolsMenu();
}

TSettingsController::~TSettingsController()
{
    // Another registry may have been made global in the meantime, and that one must stay in place.
    if (Settings::global() == &m_settings)
        Settings::setGlobal(nullptr);
    delete m_languagesMenu;
    delete m_layoutsMenu;
}

// The Tools menu only shows these entries. Adding an action or a submenu does not transfer
// ownership, so they remain the controller's to delete.
void TSettingsController::addToToolsMenu()
{
    QMenu *tools = topLevelMenu(m_form, QStringLiteral("menuTools"), tr("&Tools"));
    tools->addAction(m_optionsAction);
    tools->addAction(m_detectAction);
    tools->addMenu(m_layoutsMenu);
    tools->addMenu(m_languagesMenu);
}

// Only registers callbacks; none of them runs here. Each string selects a step, so it has to agree
// with the step names used by the form's sequences.
void TSettingsController::bindSteps()
{
    TStepSequence &restore = m_form->settingsRestoreSteps();
    // The minimised show state is turned into maximised while the file is read.
    restore.setAction(QStringLiteral("read stored properties"),
                      [this] { readStoredProperties(); });
    restore.setAction(QStringLiteral("languages menu"), [this] { buildLanguagesMenu(); });
    restore.setAction(QStringLiteral("layout list"), [this] {
        m_currentLayout = DesktopLayouts::defaultLayoutName();
        fillLayoutMenu();
    });
    restore.setAction(QStringLiteral("data folders"), [] { syntaxFolder(); });
    restore.setAction(QStringLiteral("auto-complete list"), [this] { loadAutoComplete(); });
    restore.setAction(QStringLiteral("detect programs"),
                      [this] { detectPrograms(m_settings, DetectEnvironment::current()); });
    // Only a missing file counts as a first run; after a damaged one the settings are applied
    // without the dialog. Applying comes first because the dialog does not block, so the window is
    // already set up behind it.
    restore.setAction(QStringLiteral("first-run dialog"), [this] {
        m_settings.requestApply();
        emit applied();
        if (m_loadResult == Settings::LoadResult::Missing)
            openFirstRunDialog();
    });

    // Brings back the dock state that the "save docking layout" step kept under the automatic
    // name. Without such an entry the window keeps the arrangement it already has.
    m_form->showSteps().setAction(QStringLiteral("stored panel layout"), [this] {
        const QString name = DesktopLayouts::autoLayoutName();
        if (m_layouts.contains(name))
            m_form->restoreState(m_layouts.dockState(name));
    });

    m_form->closeQuerySteps().setAction(QStringLiteral("save settings"), [this] {
        m_settings.beginUpdate();
        // Null until the languages menu has been built; the stored index and count are then left
        // alone. They are written as a pair because chooseIndex takes both, together with the
        // number of languages found at the next start.
        if (m_languages) {
            m_settings.setValue(u"edtLanguageIndex.Text", QString::number(m_languages->current()));
            m_settings.setValue(u"edtLanguageCount.Text", QString::number(m_languages->count()));
        }
        m_settings.endUpdate();
        // Must precede the save below, since it only changes the registry in memory.
        storePlacement();
        if (!saveSettingsAtClose(m_settings, m_settingsPath))
            m_form->reportUnsavedFile(
                m_settingsPath.isEmpty() ? settingsFilePath() : m_settingsPath, tr("not written"));
    });
    // Updates the layouts in memory only. The toolbar layout step writes the file, so it has to
    // run after this one.
    m_form->closeSteps().setAction(QStringLiteral("save docking layout"), [this] {
        m_layouts.store(DesktopLayouts::autoLayoutName(), QByteArray(), m_form->saveState());
    });
    m_form->closeSteps().setAction(QStringLiteral("save toolbar layout"), [this] {
        QString error;
        if (!m_layouts.save(m_layoutsPath, &error))
            m_form->reportUnsavedFile(m_layoutsPath, error);
    });
}

void TSettingsController::openFirstRunDialog()
{
    // Window-modal but not blocking: the start-up steps after the restore (the show handler,
    // the start-up timers, files handed over by later starts) go on behind it.
    m_welcomeShown = true;
    auto *welcome = new Tdlg_welcome(
        m_settings, detectPhpInterpreter(DetectEnvironment::current()), m_form);
    welcome->setAttribute(Qt::WA_DeleteOnClose);
    // The snapshot is taken while connecting, before the dialog opens, so it holds the earlier
    // values. Tdlg_welcome::done() copies the choices into the registry before finished is
    // emitted, so this handler saves and compares the new ones.
    connect(welcome, &QDialog::finished, this, [this, before = snapshot()] {
        // Written at once, so the dialog is shown only once even if the session ends
        // abnormally.
        saveSettingsAtClose(m_settings, m_settingsPath);
        m_settings.requestApply();
        emit applied();
        reportChanges(before);
        emit firstRunDialogClosed();
    });
    welcome->open();
}

void TSettingsController::readStoredProperties()
{
    QString error;
    // The result is kept because the first-run step decides on it later.
    m_loadResult = m_settings.load(m_settingsPath, &error);
    applyPlacement();
}

void TSettingsController::applyPlacement()
{
    const WindowPlacement p = m_settings.placement();
    if (p.isValid()) {
        m_form->resize(p.width, p.height);
        // The position is used only when both coordinates are non-negative. With left -8 and top
        // 40 the window gets its stored size but is not moved.
        if (p.left >= 0 && p.top >= 0)
            m_form->move(p.left, p.top);
    }
    // A stored minimised state has already been read as maximised.
    if (p.showCmd == 3)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
}

void TSettingsController::storePlacement()
{
    WindowPlacement p;
    // While the window is maximised, normalGeometry() is the rectangle it returns to, so storing
    // that keeps the restored size from becoming the full screen. geometry() stands in when there
    // is no valid normal rectangle.
    const QRect normal = m_form->normalGeometry().isValid() ? m_form->normalGeometry()
                                                             : m_form->geometry();
    p.left = normal.x();
    p.top = normal.y();
    p.width = normal.width();
    p.height = normal.height();
    // Minimised is tested first, as a window can carry both flags: one minimised from the
    // maximised state gives 2, not 3. A plain window gives 1.
    p.showCmd = m_form->isMinimized() ? 2 : m_form->isMaximized() ? 3 : 1;
    m_settings.setPlacement(p);
}

void TSettingsController::buildLanguagesMenu()
{
    // A rebuild starts from nothing. Clearing the menu deletes the old language actions, which
    // also leave the action group, so a position in the group equals the language index again.
    delete m_languages;
    m_languages = new InterfaceLanguages(InterfaceLanguages::defaultFolder(), this);
    m_languagesMenu->clear();
    const QStringList names = m_languages->names();
    const int chosen = InterfaceLanguages::chooseIndex(m_settings.text(u"edtLanguageIndex.Text"),
                                                       m_settings.text(u"edtLanguageCount.Text"),
                                                       int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        QAction *a = m_languagesMenu->addAction(names.at(i));
        a->setCheckable(true);
        m_languageGroup->addAction(a);
        // The exclusive group has already moved the check mark when this runs. If language 2
        // cannot be selected while 0 is current, the mark is put back on 0; setChecked does not
        // emit triggered, so the handler is not entered again.
        connect(a, &QAction::triggered, this, [this, i] {
            if (!m_languages->select(i))
                m_languageGroup->actions().at(m_languages->current())->setChecked(true);
        });
    }
    // The first language serves as fallback when the remembered one cannot be selected.
    if (!m_languages->select(chosen))
        m_languages->select(0);
    m_languageGroup->actions().at(m_languages->current())->setChecked(true);
    // Nothing to choose with a single language.
    m_languagesMenu->setEnabled(names.size() > 1);
}

// The default name comes first and is listed whether or not a state is stored for it.
QStringList TSettingsController::layoutNames() const
{
    QStringList names{DesktopLayouts::defaultLayoutName()};
    names += m_layouts.names();
    return names;
}

void TSettingsController::fillLayoutMenu()
{
    // Deletes the layout actions, which belong to the menu. The save and delete actions belong to
    // the controller, so they survive and can be added again.
    m_layoutsMenu->clear();
    m_layoutsMenu->addAction(m_saveLayoutAction);
    m_layoutsMenu->addAction(m_deleteLayoutAction);
    m_layoutsMenu->addSeparator();
    auto *group = new QActionGroup(m_layoutsMenu);
    for (const QString &name : layoutNames()) {
        QAction *a = m_layoutsMenu->addAction(name);
        a->setCheckable(true);
        a->setChecked(name == m_currentLayout);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] { chooseLayout(name); });
    }
    // Needs both a deletable name and a stored entry, so the command is disabled when the current
    // layout has nothing stored.
    m_deleteLayoutAction->setEnabled(DesktopLayouts::canDelete(m_currentLayout)
                                     && m_layouts.contains(m_currentLayout));
}

QString TSettingsController::saveLayoutAs(const QString &name)
{
    // The name that store() returns is the one that becomes current and is shown in the menu, so
    // callers should use the return value rather than their argument. An empty result means
    // nothing was stored, and the current layout stays.
    const QString stored = m_layouts.store(name, QByteArray(), m_form->saveState());
    if (stored.isEmpty())
        return stored;
    QString error;
    // A failed write is only logged; the layout stays usable in memory for this session.
    if (!m_layouts.save(m_layoutsPath, &error))
        qCWarning(lcApp) << "cannot write the layouts file" << error;
    m_currentLayout = stored;
    fillLayoutMenu();
    return stored;
}

bool TSettingsController::chooseLayout(const QString &name)
{
    if (name != DesktopLayouts::defaultLayoutName() && !m_layouts.contains(name))
        return false;
    m_currentLayout = name;
    // The default layout passes the check above even without a stored state. Choosing it then only
    // moves the check mark and leaves the docks as they are.
    if (m_layouts.contains(name))
        m_form->restoreState(m_layouts.dockState(name));
    fillLayoutMenu();
    return true;
}

bool TSettingsController::deleteLayout(const QString &name)
{
    if (!m_layouts.remove(name))
        return false;
    QString error;
    if (!m_layouts.save(m_layoutsPath, &error))
        qCWarning(lcApp) << "cannot write the layouts file" << error;
    // The default becomes current whichever layout was removed. The docks are not rearranged.
    m_currentLayout = DesktopLayouts::defaultLayoutName();
    fillLayoutMenu();
    return true;
}

void TSettingsController::askSaveLayout()
{
    bool ok = false;
    const QString name = QInputDialog::getText(m_form, tr("Save Layout"),
                                               tr("Save current desktop layout as:"),
                                               QLineEdit::Normal, m_currentLayout, &ok);
    // A name made only of spaces is treated like Cancel.
    if (ok && !name.trimmed().isEmpty())
        saveLayoutAs(name);
}

void TSettingsController::askDeleteLayout()
{
    const QString name = m_currentLayout;
    if (!DesktopLayouts::canDelete(name))
        return;
    const QString question = tr("You are about to delete the layout") + QStringLiteral(" \"")
        + name + QStringLiteral("\", ") + tr("continue?");
    if (QMessageBox::warning(m_form, tr("Delete Layout"), question,
                             QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        deleteLayout(name);
}

void TSettingsController::loadAutoComplete()
{
    // Listeners are told after each load, whether or not the entries differ from the previous
    // ones.
    m_autoComplete = loadOrCreateAutoComplete(autoCompleteFilePath(), factoryAutoCompletePath());
    emit autoCompleteChanged();
}

bool TSettingsController::openOptions(const QString &pageKey)
{
    // Taken before the dialog exists, so that reportChanges() has the earlier values to compare
    // with. On Cancel the function returns before any signal is sent.
    const QHash<QString, QVariant> before = snapshot();
    Tdlg_preferences dlg(m_settings, m_form);
    dlg.setNewPhpTemplate(m_form->newPhpTemplate());
    dlg.setStartPageKey(pageKey);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    m_form->setNewPhpTemplate(dlg.newPhpTemplate());
    loadAutoComplete();
    // The general signal goes out first and the list of changed keys second, and by then the
    // template and the auto-complete entries are up to date.
    emit applied();
    reportChanges(before);
    return true;
}

// Covers the keys of settingDefs(), the same table reportChanges() walks, so each key compared
// there has an earlier value here.
QHash<QString, QVariant> TSettingsController::snapshot() const
{
    QHash<QString, QVariant> values;
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        values.insert(key, m_settings.value(key));
    }
    return values;
}

void TSettingsController::reportChanges(const QHash<QString, QVariant> &before)
{
    QStringList keys;
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        if (m_settings.value(key) != before.value(key))
            keys.append(key);
    }
    // Nothing is emitted for an empty list, so pressing OK without a change makes no panel reload.
    if (!keys.isEmpty())
        emit settingsChanged(keys);
}

} // namespace tessellon
