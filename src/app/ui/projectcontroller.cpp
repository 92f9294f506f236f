/*
 * Loads the user's projects and keeps the main window in step with the one that is open: panel,
 * captions, bookmarks, reopened documents, and the file lists for search, declarations and the
 * code manager. The constructor mostly registers steps and providers that the form and other
 * controllers call later. openProject() closes the current project and then starts a file walk on
 * a worker thread; the walk hands its result back through a queued fileWalkEnded() call, which
 * fills the file cache and feeds the code manager. closeProject() undoes this in a fixed order,
 * and changing an open project's entry goes through close, edit, reopen.
 */
#include "app/ui/projectcontroller.h"

#include "app/settings.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/ftpcontroller.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/editorbookmarks.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/navigationcontroller.h"
#include "insight/codemanager.h"
#include "ftp/ui/ftpdialogs.h"
#include "app/ui/runcontroller.h"
#include "app/ui/searchcontroller.h"
#include "projects/fslocal.h"
#include "projects/fswatcher.h"
#include "projects/ui/projectdialogs.h"
#include "projects/ui/projectpanel.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// A project whose files are walked within this time opens without the loading window.
int g_loadingWindowDelayMs = 250;

// What the project dialogs edit of a project: its name, description, local server, filters
// and the debugger's path mappings.
void takeDialogEdits(TProject &into, const TProject &edited)
{
    // Fields not assigned here keep the values `into` had, so bookmarks, last opened files and the
    // workspace tree below the root survive a dialog edit.
    into.workspace.root.caption = edited.name();
    into.description = edited.description;
    into.server = edited.server;
    into.filters = edited.filters;
    into.debug.pathMappings = edited.debug.pathMappings;
}

// The entries of `files` that are not in `exclude`, in order.
QStringList notIn(const QStringList &files, const QStringList &exclude)
{
    // Duplicates within `files` are kept. For example, files {a, b, c} and exclude {b} give {a,
    // c}.
    const QSet<QString> skip(exclude.cbegin(), exclude.cend());
    QStringList out;
    for (const QString &file : files) {
        if (!skip.contains(file))
            out.append(file);
    }
    return out;
}

} // namespace

// The delay is shared by the whole process and read by the next openProject(); a timer already
// running keeps its interval. Zero or less shows the window at once.
void TProjectController::setLoadingWindowDelay(int ms)
{
    g_loadingWindowDelayMs = ms;
}

// The search, navigation and run controllers are looked up once, in this constructor, so they must
// already be children of the form; one created later gets no provider from here.
TProjectController::TProjectController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("ProjectController"));
    m_panel = new TProjectPanel(form);
    form->addDockWidget(Qt::LeftDockWidgetArea, m_panel);
    m_panel->setOpenHandler([form](const QString &location) { form->openDocument(location); });
    // FTP links, imports and exports ask for the place with the FTP location dialog, whose
    // list offers the accounts.
    m_panel->setFtpPrompt([form](bool, const QString &title)
                              -> std::optional<TProjectPanel::FtpPlace> {
        // Looked up each time the prompt runs; without an FTP controller the dialog opens with an
        // empty account list.
        auto *ftp = form->findChild<TFtpController *>();
        TFtpLocationDialog dialog(ftp ? ftp->loadAccounts() : QList<TFtpAccount>(), title, form);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return TProjectPanel::FtpPlace{dialog.settings(), dialog.path()};
    });
    connect(m_panel, &TProjectPanel::workspaceChanged, this, [this] {
        // Links added or removed in the panel are kept at once.
        if (TProject *p = m_manager.openProject()) {
            // The panel's item tree is copied into the project's stored workspace first, so that
            // the save includes the new links.
            saveWorkspaceTree(m_manager.root(), p->workspace);
            m_manager.save();
        }
        // Unlike a change on disk, a changed link drops the list at once: a projectFiles() call
        // before the new walk ends collects the files itself.
        m_filesCache.reset();
        startFileWalk(true); // linked folders' files become known to the code manager too
    });
    m_loadingDelay.setSingleShot(true);
    connect(&m_loadingDelay, &QTimer::timeout, this, &TProjectController::showLoadingWindow);
    // Each refresh restarts this timer, so a burst of changes leads to one walk, 500 ms after the
    // last of them. Refreshes at 0, 200 and 400 ms start one walk at about 900 ms.
    m_rewalk.setSingleShot(true);
    m_rewalk.setInterval(500);
    connect(&m_rewalk, &QTimer::timeout, this, [this] { startFileWalk(false); });
    // The list from before the change serves until the new walk ends, so a search started
    // meanwhile never walks the project on the UI thread.
    connect(m_panel->watcher(), &TFSLocalChangeWatcher::refreshed, this,
            [this] { m_rewalk.start(); });

    form->createSteps().setAction(QStringLiteral("projects"), [this] { load(); });
    form->createSteps().setAction(QStringLiteral("project lists and menus"),
                                  [this] { buildMenu(); });
    // Index 0 is a valid project, so -1 stands for none when there is no settings controller.
    form->settingsRestoreSteps().setAction(QStringLiteral("recent project"), [this] {
        auto *options = m_form->findChild<TSettingsController *>();
        const int index = options ? options->settings().storedValues().openProjectIndex : -1;
        if (index >= 0)
            openProject(index);
    });
    // closeProject() leaves the stored project index alone, so the project open at exit is opened
    // again at the next start.
    form->closeSteps().setAction(QStringLiteral("close project"), [this] { closeProject(); });
    form->destroySteps().setAction(QStringLiteral("save projects"), [this] { m_manager.save(); });

    if (auto *search = form->findChild<TSearchController *>())
        search->setProjectFilesProvider([this] { return projectFiles(); });
    if (auto *navigation = form->findChild<TNavigationController *>())
        navigation->setProjectFilesProvider([this] { return declarationFiles(); });
    if (auto *run = form->findChild<TRunController *>()) {
        run->setLocalServerProvider([this]() -> std::optional<TLocalServer> {
            // Asked anew on each call, so the answer follows the project open at that time. A
            // mapping without a local path counts as no local server.
            const TProjectServerMapping m = m_manager.serverMapping();
            if (!m.useLocalServer || m.localPath.isEmpty())
                return std::nullopt;
            return TLocalServer{m.localPath, m.serverUrl, m.port};
        });
    }
    updateCaption();
}

// The worker uses `this` and the job owned by m_walk, and destroying a std::thread that is still
// joinable ends the process, so the walk is called off and joined here.
TProjectController::~TProjectController()
{
    hideLoadingWindow();
    cancelFileWalk();
}

QAction *TProjectController::action(const QString &name) const
{
    return m_form->findChild<QAction *>(name);
}

void TProjectController::load()
{
    TProjectSecrets secrets;
    if (auto *options = m_form->findChild<TSettingsController *>()) {
        const QVariant key = options->settings().value(u"PasswordCipherKey");
        if (key.isValid() && !key.toString().isEmpty())
            secrets.cipherKey = key.toString().toUtf8();
    }
    // Handed over before loadFrom(), so the key is in place while the projects are read. A missing
    // or empty setting leaves the default secrets.
    m_manager.setSecrets(secrets);
    QString error;
    // A failed load that gives no error text passes without a message.
    if (!m_manager.loadFrom(m_form->userDataFolder(), &error) && !error.isEmpty())
        QMessageBox::warning(m_form, tr("Projects"), error);
}

void TProjectController::buildMenu()
{
    QMenu *menu = m_form->menu(QStringLiteral("menuProject"), tr("&Project"));
    auto add = [&](QMenu *into, const char *name, const QString &text, auto slot) {
        QAction *a = into->addAction(text);
        // The object name is what action() and the menu's aboutToShow handler search by, so it
        // must stay the same in both places.
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(menu, "actNewProject", tr("New Project..."), [this] { newProject(); });
    m_openMenu = menu->addMenu(tr("Open Project"));
    m_openMenu->setObjectName(QStringLiteral("menuOpenProject"));
    connect(m_openMenu, &QMenu::aboutToShow, this, &TProjectController::fillOpenMenu);
    add(menu, "actProjectManager", tr("Project Manager..."), [this] { showManager(); });
    // closeProject() does not store the open index itself, because openProject() and the close
    // step use it too; this command therefore stores it afterwards.
    add(menu, "actCloseProject", tr("Close Project"), [this] {
        closeProject();
        rememberOpenIndex();
    });
    add(menu, "actProjectProperties", tr("Properties..."), [this] { showProperties(); });
    menu->addSeparator();
    // Governs reopening only: openProject() skips the last opened files when this is unchecked,
    // while storePanelState() records them either way.
    m_session = menu->addAction(tr("Save Project File Session"));
    m_session->setObjectName(QStringLiteral("actSaveProjectSession"));
    m_session->setCheckable(true);
    m_session->setChecked(true);
    menu->addSeparator();
    menu->addAction(m_panel->toggleViewAction());
    fillOpenMenu();
    // Bookmarks are kept per project: each change of one in a project document is stored.
    m_bookmarks = new TBookmarkCommands(m_form);
    m_bookmarks->buildMenu();
    connect(m_bookmarks, &TBookmarkCommands::bookmarksChanged, this,
            &TProjectController::storeBookmarks);
    // Enabled states are worked out as the menu opens, so opening or closing a project need not
    // update them.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        action(QStringLiteral("actCloseProject"))->setEnabled(m_manager.isOpen());
        action(QStringLiteral("actProjectProperties"))->setEnabled(m_manager.isOpen());
    });
}

// Does nothing until buildMenu() has created the submenu. openProject() and closeProject() call
// this too, to move the check mark.
void TProjectController::fillOpenMenu()
{
    if (!m_openMenu)
        return;
    m_openMenu->clear();
    const auto &projects = m_manager.document().projects;
    for (int i = 0; i < projects.size(); ++i) {
        QAction *a = m_openMenu->addAction(projects.at(i).name());
        a->setCheckable(true);
        a->setChecked(i == m_manager.openIndex());
        // The action holds a position in the project list, not a project, so the menu must be
        // refilled whenever that list changes.
        connect(a, &QAction::triggered, this, [this, i] { openProject(i); });
    }
    // A disabled submenu cannot be opened and so cannot refill itself through aboutToShow. When
    // the first project is added, an explicit call has to enable it.
    m_openMenu->setEnabled(!projects.isEmpty());
}

// While the form closes, the stored index is left as it is, so that shutting down does not
// overwrite the project to reopen.
void TProjectController::rememberOpenIndex()
{
    if (m_form->isClosing())
        return;
    if (auto *options = m_form->findChild<TSettingsController *>()) {
        StoredValues values = options->settings().storedValues();
        values.openProjectIndex = m_manager.openIndex();
        options->settings().setStoredValues(values);
    }
}

void TProjectController::updateCaption()
{
    const TProject *p = m_manager.isOpen() ? m_manager.openProject() : nullptr;
    m_panel->setWindowTitle(p ? tr("Project") + QStringLiteral(" - ") + p->name()
                              : tr("No project loaded"));
    m_panel->setToolTip(p ? p->name() + QStringLiteral("\n\n\n") + p->description : QString());
    if (TDocumentWorkspace *ws = m_form->workspace()) {
        ws->setProjectLabel(p ? p->name() : QString(),
                            p ? p->name() + QStringLiteral("\n\n\n") + p->description
                              : QString());
        // The label's active state depends on the project as well as on the document, so it is
        // worked out again after each change of project.
        markActiveDocument();
    }
}

void TProjectController::markActiveDocument()
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws)
        return;
    TMainChildForm *active = ws->activeDocument();
    ws->setProjectLabelActive(active && belongsToProject(active->location()));
}

// The current project is closed before the new one is tried. When `index` cannot be opened, no
// project is left open and the stored index stays unchanged.
bool TProjectController::openProject(int index)
{
    closeProject();
    if (!m_manager.open(index))
        return false;
    const TProject *p = m_manager.openProject();
    m_panel->setRoot(m_manager.root(), p->filters);
    m_panel->loadLayout(p->workspace);
    m_filesCache.reset();
    updateCaption();
    fillOpenMenu();
    rememberOpenIndex();
    m_panel->show();
    m_panel->raise();
    // Must come before the loading window, which showLoadingWindow() refuses to show when no walk
    // is running.
    startFileWalk(true);
    if (g_loadingWindowDelayMs <= 0)
        showLoadingWindow();
    else
        m_loadingDelay.start(g_loadingWindowDelayMs);
    // Done here as well as guarded inside, since the workspace may not exist yet when the
    // controller is constructed.
    hookWorkspace();
    if (m_form->workspace()) {
        // Documents that were open before the project sent their documentOpened signal earlier, so
        // their bookmarks are set here.
        for (TMainChildForm *document : m_form->workspace()->documents())
            restoreBookmarks(document);
    }
    // Before buildMenu() has run there is no session action, and the files are then reopened as if
    // it were checked.
    if (!m_session || m_session->isChecked()) {
        // Iterates over a copy, so the loop does not depend on the project's own list while
        // documents are being opened.
        const QStringList files = p->lastOpenedFiles;
        for (const QString &file : files)
            m_form->openDocument(file);
    }
    return true;
}

void TProjectController::hookWorkspace()
{
    TDocumentWorkspace *workspace = m_form->workspace();
    if (m_workspaceHooked || !workspace)
        return;
    // openProject() calls this each time; the flag keeps a second project from connecting every
    // signal twice.
    m_workspaceHooked = true;
    connect(workspace, &TDocumentWorkspace::documentOpened, this,
            &TProjectController::restoreBookmarks);
    // A document's location is known once it has loaded, after it became active.
    connect(workspace, &TDocumentWorkspace::documentOpened, this,
            &TProjectController::markActiveDocument);
    connect(workspace, &TDocumentWorkspace::activeDocumentChanged, this,
            &TProjectController::markActiveDocument);
    // A click on the status bar's project name opens the project's properties.
    connect(workspace, &TDocumentWorkspace::projectLabelClicked, this, [this] {
        if (m_manager.isOpen())
            showProperties();
    });
    // Closing a document drops its entry; a project file stays known to the manager.
    connect(workspace, &TDocumentWorkspace::documentClosed, this,
            [this](const QString &location) {
                // After releaseCodeManager() m_codeFiles is empty, so closing a document of a
                // project already closed adds nothing back.
                if (m_codeFiles.contains(location) && m_form->codeManager())
                    m_form->codeManager()->addFile(location);
            });
}

// True for a file below one of the local root folders, or for a single file linked in the tree.
// The comparison is case-sensitive, and an empty location belongs to no project.
bool TProjectController::belongsToProject(const QString &location) const
{
    const auto root = m_manager.root();
    if (!m_manager.isOpen() || !root || location.isEmpty())
        return false;
    for (const QString &folder : m_manager.localRootFolders()) {
        // The slash keeps sibling folders apart: with the folder /srv/app, /srv/app/a.php matches
        // and /srv/application/a.php does not.
        if (location.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    QSet<const TFSBaseItem *> seen;
    std::function<bool(const TFSBaseItemPtr &, int)> linked = [&](const TFSBaseItemPtr &item,
                                                                  int depth) {
        // The depth limit and the set of visited items end the search even if the tree contains a
        // cycle.
        if (depth > TProjectWorkspace::kMaxDepth || seen.contains(item.get()))
            return false;
        seen.insert(item.get());
        if (auto file = std::dynamic_pointer_cast<TFSLocalFileItem>(item))
            return file->GetPath() == location;
        // Only virtual items are searched further, so the children of real folders are not walked
        // here.
        if (!item->isVirtual())
            return false;
        for (const TFSBaseItemPtr &child : item->children()) {
            if (linked(child, depth + 1))
                return true;
        }
        return false;
    };
    return linked(root, 0);
}

void TProjectController::restoreBookmarks(TMainChildForm *document)
{
    const TProject *p = m_manager.isOpen() ? m_manager.openProject() : nullptr;
    if (!p || !document || !belongsToProject(document->location()))
        return;
    // Setting them is no change of the user's: nothing is stored meanwhile.
    m_restoringBookmarks = true;
    QsciScintilla *editor = document->EditMemo();
    // Replaces the editor's marks with the stored ones. Documents outside the project have
    // returned above and keep theirs.
    editorbookmarks::clearAll(editor);
    for (const TProjectBookmark &mark : p->bookmarksOf(document->location()))
        editorbookmarks::set(editor, mark.index, mark.line, mark.column);
    m_restoringBookmarks = false;
}

void TProjectController::storeBookmarks(TMainChildForm *document)
{
    // The flag stops restoreBookmarks() from storing a half-restored set over the complete one.
    if (m_restoringBookmarks || !document || !belongsToProject(document->location()))
        return;
    // Passes all marks of the document, not just the changed one, so a removed bookmark disappears
    // by its absence.
    m_manager.setBookmarks(document->location(), editorbookmarks::marks(document->EditMemo()));
}

// Needs the project still open, which is why closeProject() calls it first.
void TProjectController::storePanelState()
{
    TProject *p = m_manager.openProject();
    if (!p)
        return;
    m_panel->saveLayout(p->workspace);
    // The open documents of the project are reopened next time; the bookmarks of those
    // without unsaved changes are stored as they stand.
    QStringList files;
    if (TDocumentWorkspace *workspace = m_form->workspace()) {
        for (TMainChildForm *document : workspace->documents()) {
            const QString location = document->location();
            if (!belongsToProject(location))
                continue;
            files.append(location);
            // Marks in unsaved text may sit on lines the file on disk does not have, so for a
            // modified document the set stored earlier stands.
            if (!document->isModified())
                p->setBookmarks(location, editorbookmarks::marks(document->EditMemo()));
        }
    }
    // An empty list is passed on too, so a project closed with none of its documents open does not
    // bring back older ones.
    m_manager.setLastOpenedFiles(files);
}

// The order matters. State is stored while the manager still has the project, the loading window
// goes before the walk so its rejected signal cannot call back in here, and the rewalk timer stops
// so no walk starts later. Calling this with no project open does nothing.
void TProjectController::closeProject()
{
    if (!m_manager.isOpen())
        return;
    storePanelState();
    hideLoadingWindow();
    cancelFileWalk();
    m_rewalk.stop();
    releaseCodeManager();
    m_manager.close();
    m_panel->clear();
    m_filesCache.reset();
    updateCaption();
    fillOpenMenu();
}

// Gives nullopt when no project is open, as opposed to an empty list for a project without files.
// With no cached list it collects the files on the calling thread.
std::optional<QStringList> TProjectController::projectFiles()
{
    if (!m_manager.isOpen())
        return std::nullopt;
    if (!m_filesCache)
        m_filesCache = m_manager.collectFiles(TFilterUsage::ProjectList);
    return m_filesCache;
}

// Starts a walk for the project list and, with `parserFiles`, a second one for the code manager on
// the same thread. If the manager offers no walk, one already running is left alone.
void TProjectController::startFileWalk(bool parserFiles)
{
    std::optional<TProjectFileWalk> listed = m_manager.fileWalk(TFilterUsage::ProjectList);
    if (!listed)
        return;
    // A walk for the code manager still under way is replaced by one that also serves it.
    parserFiles = parserFiles || (m_walk && m_walkFeedsCode);
    std::optional<TProjectFileWalk> parsed;
    if (parserFiles)
        parsed = m_manager.fileWalk(TFilterUsage::Parser);
    // Also joins the old thread: assigning to m_walkThread while it is joinable would end the
    // process.
    cancelFileWalk();
    m_walkFeedsCode = parserFiles;
    m_walk = std::make_unique<WalkJob>();
    // The worker gets its walks by move and a plain pointer to the job. m_walk must therefore keep
    // the job alive until the thread is joined.
    m_walkThread = std::thread(
        [this, job = m_walk.get(), listed = std::move(*listed), parsed = std::move(parsed)] {
            QStringList listedFiles = listed.run(&job->cancel);
            std::optional<QStringList> parsedFiles;
            if (parsed)
                parsedFiles = parsed->run(&job->cancel);
            {
                // Both results and `done` are set under one lock, so a reader that sees `done`
                // sees complete lists.
                std::lock_guard guard(job->lock);
                job->listed = std::move(listedFiles);
                job->parsed = std::move(parsedFiles);
                job->done = true;
            }
            // The controller joins this thread before it goes, so it is still there.
            QMetaObject::invokeMethod(this, "fileWalkEnded", Qt::QueuedConnection);
        });
}

// Runs from the event loop of the controller's thread and is invoked by name, so it must stay
// known to Qt's meta-object system under this name.
void TProjectController::fileWalkEnded()
{
    if (!m_walk)
        return; // called off meanwhile
    {
        // A late notice from walk A may find walk B in m_walk. If B is unfinished, the notice is
        // ignored; if B is done, B is handled now and its own notice later finds m_walk empty.
        std::lock_guard guard(m_walk->lock);
        if (!m_walk->done)
            return; // the notice of a walk that was called off and replaced
    }
    m_walkThread.join();
    // Taking the job out of m_walk marks the walk as ended, so cancelFileWalk() will not join the
    // thread a second time.
    const std::unique_ptr<WalkJob> job = std::move(m_walk);
    if (!m_manager.isOpen())
        return;
    m_filesCache = job->listed;
    if (job->parsed)
        feedCodeManager(*job->parsed);
    // Also stops the delay timer, so a walk that ends within the delay shows no window.
    hideLoadingWindow();
}

// Blocks until the worker returns from its walks. The worker may have queued its notice already;
// fileWalkEnded() copes with that.
void TProjectController::cancelFileWalk()
{
    if (!m_walk)
        return;
    m_walk->cancel.store(true);
    m_walkThread.join();
    m_walk.reset();
}

void TProjectController::showLoadingWindow()
{
    // The delay timer may fire when the window is already up, the walk has ended or the project is
    // closed.
    if (m_loading || !m_walk || !m_manager.isOpen())
        return;
    auto *dialog = new QDialog(m_form);
    dialog->setObjectName(QStringLiteral("LoadingProject"));
    dialog->setWindowTitle(tr("Loading project"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(tr("Scanning for project files. Please wait..."), dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    // Cancel (or Escape) calls the walk off and closes the project it was opening.
    connect(dialog, &QDialog::rejected, this, [this] {
        // Once the walk has ended the project is fully open, and dismissing the window no longer
        // closes it.
        if (m_walk)
            closeProject();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    m_loading = dialog;
    // Modal for the window, without a nested event loop: the walk's result arrives through
    // the ordinary one.
    dialog->open();
}

// Closing a visible dialog rejects it, which would run the cancel handler. The member is cleared
// and the handler disconnected first, so that closeProject(), which calls this while m_walk is
// still set, is not entered again.
void TProjectController::hideLoadingWindow()
{
    m_loadingDelay.stop();
    if (QDialog *dialog = m_loading) {
        m_loading = nullptr;
        dialog->disconnect(this);
        dialog->close();
    }
}

// The project's parser files go to the code manager, which parses them in the background,
// so that declarations and completion know the project and not only the open documents.
void TProjectController::feedCodeManager(const QStringList &files)
{
    CodeManager *code = m_form->codeManager();
    if (!code)
        return;
    // With m_codeFiles {a, b} and a new walk giving {b, c}, only c is added and the list becomes
    // {a, b, c}. Files missing from a later walk stay listed until the project closes.
    const QStringList added = notIn(files, m_codeFiles);
    code->addFiles(added);
    m_codeFiles += added;
}

void TProjectController::releaseCodeManager()
{
    CodeManager *code = m_form->codeManager();
    // The list is emptied even without a code manager, so the next project starts from none. With
    // {a, b} listed and b open in an editor, only a is removed.
    const QStringList files = std::exchange(m_codeFiles, {});
    if (!code)
        return;
    // Open documents keep their entries until they close.
    code->removeFiles(notIn(files, m_form->documentLocations()));
}

// Works on a copy of the cached list, so the cache stays free of parser files. A file that passes
// both filters appears twice.
std::optional<QStringList> TProjectController::declarationFiles()
{
    std::optional<QStringList> files = projectFiles();
    if (files)
        *files += m_codeFiles;
    return files;
}

void TProjectController::newProject()
{
    TNewProjectWizard wizard(m_form);
    if (wizard.exec() != QDialog::Accepted)
        return;
    TProject project = wizard.project();
    TProjectPropertiesDialog properties(project, m_form);
    if (properties.exec() != QDialog::Accepted)
        return;
    // Nothing is added until both dialogs are accepted; openProject() then closes the current
    // project.
    openProject(m_manager.addProject(properties.project()));
}

void TProjectController::showManager()
{
    // The dialog gets the manager's document, so the open project's layout, files and tree are
    // written into it first.
    storePanelState();
    if (TProject *p = m_manager.openProject())
        saveWorkspaceTree(m_manager.root(), p->workspace);
    TProjectManagerDialog dialog(m_manager.document(), m_manager.openIndex(), m_form);
    if (dialog.exec() != QDialog::Accepted || dialog.result2() == 0)
        return;
    // The open project's time, files and tree go into its own entry before the document is
    // replaced; a confirmed list keeps it open when it is still there (found by root id).
    int result = dialog.result2();
    // Matched by id, because the project's position may change in the edited list.
    const QString openId =
        m_manager.isOpen() ? m_manager.openProject()->workspace.root.id : QString();
    closeProject();
    TProjectsDocument edited = dialog.document();
    // Result 2 opens the project chosen in the dialog; result 1 reopens the one that was open. If
    // that one moved from position 0 to 2, `reopen` becomes 2; if it was removed, it stays -1.
    int reopen = result == 2 ? dialog.chosenIndex() : -1;
    for (int i = 0; i < edited.projects.size(); ++i) {
        TProject &p = edited.projects[i];
        if (openId.isEmpty() || p.workspace.root.id != openId)
            continue;
        // closeProject() wrote to the manager's document after the dialog had received its own, so
        // the closed entry is fetched from there.
        for (const TProject &closed : m_manager.document().projects) {
            if (closed.workspace.root.id == openId) {
                // What closing just wrote, with the edits made in the list kept.
                const TProject listed = p;
                p = closed;
                takeDialogEdits(p, listed);
            }
        }
        if (result == 1)
            reopen = i;
    }
    m_manager.replaceDocument(edited);
    fillOpenMenu();
    if (reopen >= 0)
        openProject(reopen);
    // Needed even when nothing is reopened, since the stored index may refer to a position in the
    // old list.
    rememberOpenIndex();
}

void TProjectController::showProperties()
{
    TProject *p = m_manager.openProject();
    if (!p)
        return;
    saveWorkspaceTree(m_manager.root(), p->workspace);
    TProjectPropertiesDialog dialog(*p, m_form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read before closing, while the manager still knows which project is open.
    const int index = m_manager.openIndex();
    const TProject edited = dialog.project();
    // Reopened so the new name, filters and mapping take effect everywhere.
    closeProject();
    // Applied after closeProject() and limited to the dialog's fields, so the documents and layout
    // stored by closing are not overwritten by the dialog's older copy.
    takeDialogEdits(m_manager.document().projects[index], edited);
    m_manager.save();
    openProject(index);
}

} // namespace tessellon
