#pragma once

#include "panels/phpmanual.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QDockWidget;

namespace tessellon {

class TDbConnectionsPanel;
class TInlineListPanel;
class TListGridPanel;
class TMainChildForm;
class TMainForm;
class TManualPanel;
class TPreviewBrowser;
class TSnapshotsPanel;

// Binds the user's lists and the PHP manual to the main window: the "ToDo Manager", "Bug
// Manager", "Inline Todo", "Inline Bug", "Database Connections", "phpMyAdmin" and "PHP Manual"
// panels, their files in the user data folder, the inline-item commands and the Help menu's
// manual lookup.
class TPanelsController : public QObject
{
    Q_OBJECT
public:
    explicit TPanelsController(TMainForm *form);
    ~TPanelsController() override;

    TListGridPanel *todoPanel() const { return m_todo; }
    TListGridPanel *bugPanel() const { return m_bug; }
    TInlineListPanel *inlineTodoPanel() const { return m_inlineTodo; }
    TInlineListPanel *inlineBugPanel() const { return m_inlineBug; }
    TDbConnectionsPanel *databasePanel() const { return m_database; }
    TManualPanel *manualPanel() const { return m_manual; }
    TSnapshotsPanel *snapshotsPanel() const { return m_snapshots; }
    QDockWidget *dock(const QString &objectName) const;
    const TPhpManual &manual() const { return m_phpManual; }

    // Reads the lists' files (also run by the settings-restore step).
    void loadLists();

    // The manual name of the word at the caret (or of a selection over several lines).
    QString lookupWord() const;
    // "Lookup Function": the page of the word at the caret, in the panel or outside.
    void lookupFunction();
    // "Table of Contents" and the other entry pages ("index", "funcref", ...).
    void openEntryPage(const QString &name);

    // "New inline todo/bug # PHP/HTML...": asks for the comment and writes it at the caret.
    void newInlineItem(bool bug, bool html);

    // Test hooks: what happens when no manual is configured (by default the message and the
    // Options dialog), the comment dialog, and opening a page outside the program.
    void setMissingManualHandler(std::function<void()> handler)
    {
        m_missingManual = std::move(handler);
    }
    void setCommentPrompt(std::function<bool(bool bug, QString *comment)> prompt)
    {
        m_commentPrompt = std::move(prompt);
    }
    void setExternalOpener(std::function<void(const QUrl &)> opener)
    {
        m_openExternal = std::move(opener);
    }

private:
    QDockWidget *addDock(QWidget *panel, const QString &title, const QString &name,
                         Qt::DockWidgetArea area);
    void buildMenus();
    void attachChecker();
    void openManual();
    bool manualPresent(bool entryPage);
    void showMissingManual();
    void openExternally(const QUrl &url);
    void loadDatabaseManager(bool force);
    void saveGrids();
    TMainChildForm *activeDocument() const;
    QString setting(const char *key) const;
    bool boolSetting(const char *key) const;

    TMainForm *m_form;
    TListGridPanel *m_todo = nullptr;
    TListGridPanel *m_bug = nullptr;
    TInlineListPanel *m_inlineTodo = nullptr;
    TInlineListPanel *m_inlineBug = nullptr;
    TDbConnectionsPanel *m_database = nullptr;
    TManualPanel *m_manual = nullptr;
    TSnapshotsPanel *m_snapshots = nullptr;
    TPreviewBrowser *m_dbBrowser = nullptr;
    QAction *m_lookupAction = nullptr;
    TPhpManual m_phpManual;
    QString m_openedManualPath;
    bool m_openedExtended = false;
    QString m_dbAddress;
    bool m_checkerAttached = false;
    bool m_settingsWatched = false;
    std::function<void()> m_missingManual;
    std::function<bool(bool, QString *)> m_commentPrompt;
    std::function<void(const QUrl &)> m_openExternal;
};

} // namespace tessellon
