#pragma once

#include "projects/projectworkspace.h"
#include "projects/ui/projectpanel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QAction;
class QDialog;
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
    // "Loading project" shows while an opening project's files are walked, once the walk has
    // taken longer than the delay; its Cancel closes the project again.
    QDialog *loadingWindow() const { return m_loading; }
    static void setLoadingWindowDelay(int ms);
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

private slots:
    // Posted by the walk's thread when it has ended.
    void fileWalkEnded();

private:
    void load();
    void buildMenu();
    void fillOpenMenu();
    void rememberOpenIndex();
    void updateCaption();
    void storePanelState();
    // Walks the project's files on a thread of its own (never on the UI thread, however
    // large the project): the listed files become the cache of projectFiles(), and with
    // `parserFiles` the parser's files go to the code manager. A walk overtaken by another or
    // by a project change is called off (it stops within one folder) and its result dropped.
    void startFileWalk(bool parserFiles);
    void cancelFileWalk();
    void feedCodeManager(const QStringList &files);
    void showLoadingWindow();
    void hideLoadingWindow();
    void releaseCodeManager();
    void hookWorkspace();
    // The status bar's project name is blue while the active document is the project's.
    void markActiveDocument();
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
    // The walk under way (none when m_walk is null): its thread, and what it found, handed
    // over under the job's own lock (so the hand-over is visible to the thread checker).
    struct WalkJob
    {
        std::atomic_bool cancel{false};
        std::mutex lock;
        bool done = false;
        QStringList listed;
        std::optional<QStringList> parsed;
    };
    std::unique_ptr<WalkJob> m_walk;
    std::thread m_walkThread;
    bool m_walkFeedsCode = false;
    // Folder changes come in bursts (a save, a checkout): one walk after they settle.
    QTimer m_rewalk;
    QTimer m_loadingDelay;
    QPointer<QDialog> m_loading;
    bool m_workspaceHooked = false;
    bool m_restoringBookmarks = false;
    TBookmarkCommands *m_bookmarks = nullptr;
};

} // namespace tessellon
