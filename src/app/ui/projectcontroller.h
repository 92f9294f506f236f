#pragma once

#include "projects/projectworkspace.h"
#include "projects/ui/projectpanel.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QAction;
class QMenu;

namespace tessellon {

class TBookmarkCommands;
class TMainChildForm;
class TMainForm;

// Binds projects to the main window: the projects file is read (after the one-time
// conversion of the older file) while the window is created and written after every change
// and at exit; the last open project reopens at start; the Project menu runs the project
// manager, the new-project wizard and the properties; the project panel shows the open
// project's tree. Also hands the open project's files to the search and its server mapping
// to previews.
class TProjectController : public QObject
{
    Q_OBJECT
public:
    explicit TProjectController(TMainForm *form);
    ~TProjectController() override;

    TProjectManager *manager() { return &m_manager; }
    TProjectPanel *panel() const { return m_panel; }
    QAction *action(const QString &name) const;

    bool openProject(int index);
    void closeProject();
    // Runs the dialogs (tests drive them through the dialogs' widgets).
    void newProject();
    void showManager();
    void showProperties();
    // The open project's mapping for local-server previews (inactive when none is open).
    TProjectServerMapping serverMapping() const { return m_manager.serverMapping(); }
    // The open project's files for searches; nullopt when no project is open.
    std::optional<QStringList> projectFiles();
    // The project's files the code manager parses (handed to it while the project is open)
    // and those of the project list, for the project declarations; nullopt when none is open.
    std::optional<QStringList> declarationFiles();

private:
    void load();
    void buildMenu();
    void fillOpenMenu();
    void rememberOpenIndex();
    void updateCaption();
    void storePanelState();
    void feedCodeManager();
    void releaseCodeManager();
    void hookWorkspace();
    // A document belongs to the open project when it lies in one of its local folders or is
    // one of its linked local files.
    bool belongsToProject(const QString &location) const;
    // The open project's bookmarks of a document into its editor, and back.
    void restoreBookmarks(TMainChildForm *document);
    void storeBookmarks(TMainChildForm *document);

    TMainForm *m_form;
    TProjectManager m_manager;
    QPointer<TProjectPanel> m_panel;
    QMenu *m_openMenu = nullptr;
    QAction *m_session = nullptr;
    std::optional<QStringList> m_filesCache;
    QStringList m_codeFiles;
    bool m_workspaceHooked = false;
    bool m_restoringBookmarks = false;
    TBookmarkCommands *m_bookmarks = nullptr;
};

} // namespace tessellon
