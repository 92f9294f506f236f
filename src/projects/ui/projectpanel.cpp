/*
 * Shows a project as a dockable tree, with an optional list below it holding the files of the
 * folder focused in the tree. Each view has its own model, and commands act on whichever view was
 * used last, through activeView(), activeModel() and selectedRows(). Selection and focus changes
 * lead to updateActions(), which works out the state of the commands; the context menu then hides
 * the disabled ones while it is open. Commands change the item tree, and where a virtual folder is
 * edited directly the panel refreshes both models and emits workspaceChanged(). Dialogs can be
 * replaced by prompt callbacks, and the column and split layout can be saved and restored.
 */
#include "projects/ui/projectpanel.h"

#include "projects/fslocal.h"
#include "projects/fswatcher.h"
#include "projects/ftpfs.h"
#include "projects/ui/projecttreemodel.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

// The order matters here: the views need their models, makeActions() adds its shortcuts to both
// views, and updateActions() looks the actions up by object name, so it comes last. The list is
// created hidden, which isSplit() reads as not split.
TProjectPanel::TProjectPanel(QWidget *parent)
    : QDockWidget(tr("No project loaded"), parent)
{
    setObjectName(QStringLiteral("dockProject"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_model = new TProjectTreeModel(this);
    m_listModel = new TProjectTreeModel(this);
    m_listModel->setMode(TProjectTreeModel::Mode::FileList);
    m_splitter = new QSplitter(Qt::Vertical, body);
    m_splitter->setObjectName(QStringLiteral("splProject"));
    m_splitter->setHandleWidth(3);
    // Together with the minimum height of the list, this keeps the handle from being dragged until
    // one of the two views disappears.
    m_splitter->setChildrenCollapsible(false);
    m_view = makeView(m_model, QStringLiteral("tvProject"));
    m_list = makeView(m_listModel, QStringLiteral("lvProjectFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setMinimumHeight(kMinSplitHeight);
    m_list->hide();
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_list);
    // Extra height goes to the tree when the dock grows, so the list keeps the height that was
    // chosen for it.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_active = m_view;
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("lblProjectStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    layout->addWidget(m_splitter);
    layout->addWidget(m_status);
    setWidget(body);

    m_watcher = new TFSLocalChangeWatcher(this);
    makeActions();
    // Both views get the same wiring. Each handler sets m_active before it does its work, because
    // the menu and the open command find their rows through activeView(); without that, a right
    // click in the list could act on the selection in the tree.
    for (QTreeView *view : {m_view, m_list}) {
        connect(view, &QTreeView::customContextMenuRequested, this,
                [this, view](const QPoint &pos) {
                    m_active = view;
                    showContextMenu(pos);
                });
        connect(view, &QTreeView::activated, this, [this, view](const QModelIndex &) {
            m_active = view;
            openSelected();
        });
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TProjectPanel::updateActions);
    }
    // Both models hear every finished action; the tree's report is enough.
    connect(m_model, &TProjectTreeModel::actionFailed, this,
            [this](const QString &what, const QString &error) {
                m_status->setText(what.isEmpty() ? error : what + QStringLiteral(": ") + error);
                m_status->show();
            });
    // Moving the focus in the tree refills the file list. The slot stays connected while the list
    // is hidden, and showFilesOf() returns at once in that case.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { showFilesOf(index); });
    // Connected in both directions, so a change made in either header reaches the other one. The
    // guard inside followHeader() stops the echo.
    followHeader(m_view, m_list);
    followHeader(m_list, m_view);
    connect(m_view, &QTreeView::expanded, this, [this] { m_watcher->requestRebuild(); });
    updateActions();
}

// Builds one of the two views with identical settings, so that the tree and the list sort, drag
// and edit alike. The model has to be set before the header calls, since the sections being
// resized and hidden come from its columns.
QTreeView *TProjectPanel::makeView(TProjectTreeModel *model, const QString &name)
{
    auto *view = new QTreeView(this);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setUniformRowHeights(true); // keeps folders of many thousand files fast
    view->setSortingEnabled(true);
    view->sortByColumn(TProjectTreeModel::ColName, Qt::AscendingOrder);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setStretchLastSection(false);
    view->header()->resizeSection(TProjectTreeModel::ColName, 240);
    // The FTP columns are for panels that show FTP servers; those panels show them again.
    view->header()->hideSection(TProjectTreeModel::ColPermission);
    view->header()->hideSection(TProjectTreeModel::ColOwner);
    // Lets eventFilter() see when the view gains the focus.
    view->installEventFilter(this);
    return view;
}

// Makes the view that gains the focus the active one and works out the commands again for its
// selection. The event is only observed: it goes on to the base class, and the view still handles
// its focus as usual.
bool TProjectPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == m_view || watched == m_list)) {
        m_active = static_cast<QTreeView *>(watched);
        updateActions();
    }
    return QDockWidget::eventFilter(watched, event);
}

// Sort column and direction, column order and widths follow from one header to the other.
void TProjectPanel::followHeader(QTreeView *from, QTreeView *to)
{
    QHeaderView *source = from->header();
    QHeaderView *target = to->header();
    // One flag serves both directions. If the user widens a column in the tree, the list is
    // resized and emits sectionResized itself; the handler for the way back finds the flag set and
    // returns, so the change is not sent to and fro.
    auto guarded = [this](auto fn) {
        if (m_followingHeader)
            return;
        m_followingHeader = true;
        fn();
        m_followingHeader = false;
    };
    connect(source, &QHeaderView::sectionResized, this,
            [=](int logical, int, int size) {
                guarded([&] { target->resizeSection(logical, size); });
            });
    connect(source, &QHeaderView::sectionMoved, this, [=](int logical, int, int newVisual) {
        // Positions are passed on by logical column, because the target's visual index is what
        // moveSection() expects as its starting point.
        guarded([&] { target->moveSection(target->visualIndex(logical), newVisual); });
    });
    connect(source, &QHeaderView::sortIndicatorChanged, this,
            [=](int logical, Qt::SortOrder order) {
                guarded([&] { to->sortByColumn(logical, order); });
            });
}

TProjectPanel::~TProjectPanel() = default;

// Replaces the project shown. The filters are stored first because setting the current index below
// can reach showFilesOf(), which hands m_filters to the list model. The list is emptied before the
// tree changes, so it does not go on showing a folder of the previous project.
void TProjectPanel::setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters)
{
    m_filters = filters;
    m_listModel->clear();
    m_model->setRoot(root, filters);
    m_status->clear();
    m_status->hide();
    // The root and its virtual folders start expanded.
    std::function<void(const QModelIndex &)> expand = [&](const QModelIndex &index) {
        const TFSBaseItemPtr item = m_model->itemAt(index);
        if (!item || !item->isVirtual())
            return;
        m_view->expand(index);
        for (int row = 0; row < m_model->rowCount(index); ++row)
            expand(m_model->index(row, 0, index));
    };
    expand(m_model->index(0, 0));
    // The root index belongs to the previous contents of the model and has to be set again after
    // each change of root. With the root hidden there is no row for it that could become current.
    if (m_rootHidden)
        m_view->setRootIndex(m_model->index(0, 0));
    else
        m_view->setCurrentIndex(m_model->index(0, 0));
    m_watcher->requestRebuild();
    updateActions();
}

// Hides the root by making its row the root index of the view, so its children appear as top rows.
// parentOf() then reports no parent for those rows, which in turn disables Rename and Delete on
// them. The setting is remembered and applied again by setRoot().
void TProjectPanel::setRootHidden(bool hidden)
{
    m_rootHidden = hidden;
    m_view->setRootIndex(hidden ? m_model->index(0, 0) : QModelIndex());
    m_view->setRootIsDecorated(true);
    updateActions();
}

// Adds a command from outside to the context menu and takes ownership of the action. The enabled
// callback is asked on each updateActions(), so it should be cheap; an empty callback leaves the
// command disabled. Commands given the same submenu title share one submenu: two calls with
// "Tools" create it once and put both actions in it.
void TProjectPanel::addCommand(QAction *action, std::function<bool()> enabled,
                               const QString &submenu)
{
    action->setParent(this);
    m_commands.append({action, std::move(enabled)});
    QMenu *into = m_menu;
    if (!submenu.isEmpty()) {
        into = nullptr;
        for (QAction *a : m_menu->actions()) {
            if (a->menu() && a->text() == submenu)
                into = a->menu();
        }
        if (!into) {
            // The action was appended above, so a size of 1 means this is the first added command.
            // The separator that divides added commands from the built-in ones is thus inserted at
            // most once.
            if (m_commands.size() == 1)
                m_menu->addSeparator();
            into = m_menu->addMenu(submenu);
        }
    } else if (m_commands.size() == 1) {
        m_menu->addSeparator();
    }
    into->addAction(action);
    updateActions();
}

// Gives each selected item together with its parent, taken from the active view. The parent is
// null for the root, and also for top rows while the root is hidden, so callers must check it.
QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> TProjectPanel::selectedItems() const
{
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> items;
    for (const QModelIndex &row : selectedRows()) {
        if (const TFSBaseItemPtr item = activeModel()->itemAt(row))
            items.append({item, parentOf(row)});
    }
    return items;
}

// Creates the tool bar on first use and puts it above the splitter; later calls return the same
// one. The cast relies on the constructor having given the body widget a QVBoxLayout. The name is
// built from the panel's object name at that first call, so a panel that wants another name has to
// set it beforehand.
QToolBar *TProjectPanel::toolBar()
{
    if (!m_toolBar) {
        m_toolBar = new QToolBar(widget());
        m_toolBar->setObjectName(objectName() + QStringLiteral("ToolBar"));
        static_cast<QVBoxLayout *>(widget()->layout())->insertWidget(0, m_toolBar);
    }
    return m_toolBar;
}

// Finds the parent item through the model the index came from, not through the active view, so it
// works for rows of either view. A null result means that the row has no parent to delete it from,
// and callers use it that way.
TFSBaseItemPtr TProjectPanel::parentOf(const QModelIndex &index) const
{
    // Rows of the file list belong to its own model, whose top rows are a folder's files.
    const auto *model = qobject_cast<const TProjectTreeModel *>(index.model());
    if (!model)
        return nullptr;
    if (m_rootHidden && model == m_model && index.parent() == m_view->rootIndex())
        return nullptr;
    return model->parentItemAt(index);
}

void TProjectPanel::clear()
{
    m_filters = {};
    m_listModel->clear();
    m_model->clear();
    m_watcher->requestRebuild();
    updateActions();
}

TFSBaseItemPtr TProjectPanel::root() const
{
    return m_model->root();
}

QString TProjectPanel::statusText() const
{
    return m_status->text();
}

void TProjectPanel::setOpenHandler(std::function<void(const QString &)> handler)
{
    m_open = std::move(handler);
    updateActions();
}

// Looks the action up by object name among the children of the panel, or gives null. The names set
// in makeActions() are therefore keys: updateActions() and setSplit() depend on them.
QAction *TProjectPanel::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Creates the built-in commands and arranges them in the context menu. Each action needs an object
// name: updateActions() finds it by that name, and showContextMenu() skips actions without one
// when it hides the disabled commands.
void TProjectPanel::makeActions()
{
    auto make = [this](const char *name, const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *open = make("actProjectOpen", tr("Open"), [this] { openSelected(); });
    QAction *reload = make("actProjectReload", tr("Reload"), [this] { reloadSelected(); });
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context the shortcut fires only while a widget holding the action, or a child of
    // it, has the focus. F5, F2 and Delete thus stay free for other parts of the window, which is
    // why these three actions are also added to both views below.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction *rename = make("actProjectRename", tr("Rename"),
                           [this] { m_view->edit(current().siblingAtColumn(0)); });
    rename->setShortcut(QKeySequence(Qt::Key_F2));
    rename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction *del = make("actProjectDelete", tr("Delete"), [this] { deleteSelected(); });
    del->setShortcut(QKeySequence(QKeySequence::Delete));
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction *newVirtual =
        make("actProjectNewVirtual", tr("Virtual folder"), [this] { newVirtualFolder(); });
    QAction *newFolderAct =
        make("actProjectNewFolder", tr("Folder"), [this] { newFolder(false); });
    QAction *newFile = make("actProjectNewFile", tr("File"), [this] { newFolder(true); });
    QAction *linkFolder =
        make("actProjectLinkFolder", tr("Link to local folder"), [this] { linkLocal(true); });
    QAction *linkFile =
        make("actProjectLinkFile", tr("Link to local file"), [this] { linkLocal(false); });
    QAction *linkFtpFolder =
        make("actProjectLinkFtpFolder", tr("Link to FTP folder"), [this] { linkFtp(true); });
    QAction *linkFtpFile =
        make("actProjectLinkFtpFile", tr("Link to FTP file"), [this] { linkFtp(false); });
    QAction *importFolder =
        make("actProjectImportFolder", tr("Local folder"), [this] { importLocal(true); });
    QAction *importFile =
        make("actProjectImportFile", tr("Local file"), [this] { importLocal(false); });
    QAction *importFtpFolder =
        make("actProjectImportFtpFolder", tr("FTP folder"), [this] { importFtp(true); });
    QAction *importFtpFile =
        make("actProjectImportFtpFile", tr("FTP file"), [this] { importFtp(false); });
    QAction *exportLocal =
        make("actProjectExportLocal", tr("Local folder"), [this] { exportTo(false); });
    QAction *exportFtp = make("actProjectExportFtp", tr("FTP folder"), [this] { exportTo(true); });
    // Made by hand because its slot needs the checked state from toggled(), whereas the helper
    // connects triggered().
    QAction *split = new QAction(tr("Split file list"), this);
    split->setObjectName(QStringLiteral("actProjectSplit"));
    split->setCheckable(true);
    connect(split, &QAction::toggled, this, [this](bool on) { setSplit(on); });
    for (QAction *a : {reload, rename, del}) {
        m_view->addAction(a);
        m_list->addAction(a);
    }

    m_menu = new QMenu(this);
    // The menu is opened with popup(), which returns at once, so the hidden commands can only be
    // brought back when the menu closes. Without this, their shortcuts would stay dead after a
    // right click.
    connect(m_menu, &QMenu::aboutToHide, this, &TProjectPanel::showAllCommands);
    m_menu->addAction(open);
    m_menu->addAction(reload);
    m_menu->addSeparator();
    QMenu *create = m_menu->addMenu(tr("New"));
    create->setObjectName(QStringLiteral("menuProjectNew"));
    create->addAction(newVirtual);
    create->addAction(newFolderAct);
    create->addAction(newFile);
    m_menu->addAction(linkFolder);
    m_menu->addAction(linkFile);
    m_menu->addAction(linkFtpFolder);
    m_menu->addAction(linkFtpFile);
    QMenu *imports = m_menu->addMenu(tr("Import from ..."));
    imports->setObjectName(QStringLiteral("menuProjectImport"));
    imports->addActions({importFolder, importFile, importFtpFolder, importFtpFile});
    QMenu *exports = m_menu->addMenu(tr("Export to ..."));
    exports->setObjectName(QStringLiteral("menuProjectExport"));
    exports->addActions({exportLocal, exportFtp});
    m_menu->addSeparator();
    m_menu->addAction(rename);
    m_menu->addAction(del);
    m_menu->addSeparator();
    m_menu->addAction(split);
}

// The list counts as active only while it is really visible; otherwise the tree is used, whatever
// m_active says. activeModel() follows from this, so view and model always match.
QTreeView *TProjectPanel::activeView() const
{
    return m_active == m_list && m_list->isVisible() ? m_list : m_view;
}

TProjectTreeModel *TProjectPanel::activeModel() const
{
    return activeView() == m_list ? m_listModel : m_model;
}

QModelIndex TProjectPanel::current() const
{
    return activeView()->currentIndex().siblingAtColumn(0);
}

// Returns the selected rows as column 0 indexes of the active view. With nothing selected the
// current row stands in for the selection, so the commands still have a target after the selection
// was cleared. The result is empty if there is no current row either.
QModelIndexList TProjectPanel::selectedRows() const
{
    QModelIndexList rows = activeView()->selectionModel()->selectedRows(0);
    if (rows.isEmpty() && current().isValid())
        rows.append(current());
    return rows;
}

// Works out the state of all commands from the selection. Delete requires that every selected row
// can be deleted, while Open, Reload and Export need just one suitable row. For example, a linked
// folder in a virtual folder selected together with a file inside a real folder enables Export,
// because of the file.
void TProjectPanel::updateActions()
{
    TProjectTreeModel *model = activeModel();
    const QModelIndexList rows = selectedRows();
    const bool single = rows.size() == 1;
    const TFSBaseItemPtr item = single ? model->itemAt(rows.first()) : nullptr;
    const TFSBaseItemPtr parentItem = single ? parentOf(rows.first()) : nullptr;
    bool anyFile = false;
    bool anyFolder = false;
    bool deletable = !rows.isEmpty();
    bool exportable = false;
    for (const QModelIndex &row : rows) {
        const TFSBaseItemPtr it = model->itemAt(row);
        // The loading item is a shared placeholder and not a real entry, so it blocks Delete for
        // the whole selection and counts towards nothing else.
        if (!it || it == TFSLoadingItem::instance()) {
            deletable = false;
            continue;
        }
        anyFile = anyFile || (it->isFileSystemItem() && !it->isDirectory());
        anyFolder = anyFolder || it->isDirectory();
        const TFSBaseItemPtr p = parentOf(row);
        deletable = deletable && p;
        // Items directly inside a virtual folder do not count for export. exportTo() applies the
        // same test when it gathers its items, so the two have to be changed together.
        exportable = exportable || (it->isFileSystemItem() && p && !p->isVirtual());
    }
    const bool ftp = bool(m_ftpPrompt);
    const bool folder = item && item->isDirectory();
    const bool virtualItem = item && item->isVirtual();
    // True for a folder, and also for a file whose parent is a folder: New file and New folder
    // then work next to the file, as newFolder() steps up to the parent.
    const bool inFolder = item && (item->isDirectory()
                                   || (item->isFileSystemItem() && parentItem
                                       && parentItem->isDirectory()));
    auto set = [this](const char *name, bool on) {
        if (QAction *a = action(QLatin1String(name)))
            a->setEnabled(on);
    };
    set("actProjectOpen", anyFile && m_open);
    set("actProjectReload", anyFolder);
    set("actProjectRename", single && activeModel()->canRename(rows.first()) && parentItem);
    set("actProjectDelete", deletable);
    set("actProjectNewVirtual", virtualItem);
    set("actProjectNewFolder", inFolder);
    set("actProjectNewFile", inFolder);
    set("actProjectLinkFolder", virtualItem);
    set("actProjectLinkFile", virtualItem);
    set("actProjectLinkFtpFolder", virtualItem && ftp);
    set("actProjectLinkFtpFile", virtualItem && ftp);
    set("actProjectImportFolder", folder);
    set("actProjectImportFile", folder);
    set("actProjectImportFtpFolder", folder && ftp);
    set("actProjectImportFtpFile", folder && ftp);
    set("actProjectExportLocal", exportable);
    set("actProjectExportFtp", exportable && ftp);
    for (const auto &[command, enabled] : std::as_const(m_commands))
        command->setEnabled(enabled && enabled());
}

void TProjectPanel::showAllCommands()
{
    // A hidden action is also disabled (its shortcut included) and cannot be enabled while
    // hidden: every command is shown again before its state is worked out.
    for (QAction *a : findChildren<QAction *>())
        a->setVisible(true);
    updateActions();
}

// Opens the menu with just the commands that apply to the selection. All commands are shown and
// updated first, since a command left hidden from an earlier menu would report itself as disabled
// and be hidden again.
void TProjectPanel::showContextMenu(const QPoint &pos)
{
    showAllCommands();
    // Disabled commands are hidden while the menu is open; with none left no menu shows.
    bool any = false;
    for (QAction *a : findChildren<QAction *>()) {
        if (a->objectName().isEmpty())
            continue; // separators and sub-menu entries
        a->setVisible(a->isEnabled());
        any = any || a->isEnabled();
    }
    // A submenu with nothing left in it is hidden too.
    for (QMenu *sub : m_menu->findChildren<QMenu *>()) {
        const QList<QAction *> entries = sub->actions();
        sub->menuAction()->setVisible(std::any_of(entries.cbegin(), entries.cend(),
                                                  [](QAction *a) { return a->isVisible(); }));
    }
    if (any)
        m_menu->popup(activeView()->viewport()->mapToGlobal(pos));
}

void TProjectPanel::openSelected()
{
    if (!m_open)
        return;
    // The cast lets files through and skips folders and virtual items, so a mixed selection opens
    // its files and ignores the rest.
    for (const QModelIndex &row : selectedRows()) {
        auto file = std::dynamic_pointer_cast<TFSFileItem>(activeModel()->itemAt(row));
        if (file)
            m_open(file->GetDisplayPath());
    }
}

void TProjectPanel::reloadSelected()
{
    for (const QModelIndex &row : selectedRows()) {
        const TFSBaseItemPtr item = activeModel()->itemAt(row);
        if (item && item->isDirectory())
            item->Reload();
    }
}

void TProjectPanel::deleteSelected()
{
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return;
    const TFSBaseItemPtr parentItem = parentOf(rows.first());
    if (!parentItem)
        return; // the root (or a top row) cannot be deleted
    const QString question =
        parentItem->isVirtual()
            ? tr("Are you sure you want to delete selected item(s) from the workspace?")
            : tr("Are you sure you want to delete selected item(s) from the file system?");
    const bool yes = m_confirm ? m_confirm(tr("Delete"), question)
                               : QMessageBox::question(this, tr("Delete"), question)
                                     == QMessageBox::Yes;
    if (!yes)
        return;
    // The pairs are gathered before anything is deleted, because each deletion can shift or
    // invalidate the rows. The index is then looked up again just before each deletion: of
    // children 2 and 3, the second has moved to 2 once the first is gone. An item no longer under
    // its parent gives a negative index and is skipped.
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> doomed;
    for (const QModelIndex &row : rows) {
        const TFSBaseItemPtr p = parentOf(row);
        const TFSBaseItemPtr it = activeModel()->itemAt(row);
        if (p && it && it != TFSLoadingItem::instance())
            doomed.append({p, it});
    }
    for (const auto &[p, it] : doomed) {
        const int index = p->IndexOf(it);
        if (index >= 0)
            p->DeleteChild(index);
    }
    m_watcher->requestRebuild();
    emit workspaceChanged();
}

void TProjectPanel::refreshViews(const TFSBaseItemPtr &folder)
{
    // A virtual folder changed here, not by an action: both views learn it from the panel.
    m_model->refresh(folder);
    m_listModel->refresh(folder);
}

// Asks for a name through the prompt callback if one is set, and through an input dialog
// otherwise. An empty optional from the callback means cancelled. ok must not be null, because the
// callback branch writes to it.
QString TProjectPanel::askName(const QString &title, const QString &label,
                               const QString &initial, bool *ok)
{
    if (m_namePrompt) {
        const auto answer = m_namePrompt(title, label, initial);
        *ok = answer.has_value();
        return answer.value_or(QString());
    }
    return QInputDialog::getText(this, title, label, QLineEdit::Normal, initial, ok);
}

void TProjectPanel::newVirtualFolder()
{
    const TFSBaseItemPtr item = activeModel()->itemAt(current());
    auto folder = std::dynamic_pointer_cast<TFSVirtualItem>(item);
    if (!folder)
        return;
    bool ok = false;
    const QString name =
        askName(tr("Create virtual folder"), tr("Name"), QStringLiteral("Untitled"), &ok);
    if (!ok || name.trimmed().isEmpty())
        return;
    folder->addVirtual(name.trimmed());
    refreshViews(folder);
    // The model can return several indexes for one folder; each of them is expanded so that the
    // new entry can be seen wherever the folder is shown.
    for (const QModelIndex &index : m_model->indexesOf(folder))
        m_view->expand(index);
    emit workspaceChanged();
}

// Creates a folder, or a file if the flag is set, in the current folder or in the folder of the
// current file. Virtual items do not pass the cast to a directory item and end the call. A name
// that checkItemName() rejects is reported in the status line and nothing is created.
void TProjectPanel::newFolder(bool file)
{
    const QModelIndex index = current();
    TFSBaseItemPtr item = activeModel()->itemAt(index);
    if (item && !item->isDirectory())
        item = parentOf(index);
    auto folder = std::dynamic_pointer_cast<TFSDirectoryItem>(item);
    if (!folder)
        return;
    bool ok = false;
    const QString name = file ? askName(tr("Create file"), tr("Name"),
                                        QStringLiteral("Untitled.php"), &ok)
                              : askName(tr("Create folder"), tr("Name"),
                                        QStringLiteral("Untitled"), &ok);
    if (!ok)
        return;
    if (const QString problem = checkItemName(name); !problem.isEmpty()) {
        m_status->setText(problem);
        m_status->show();
        return;
    }
    if (file) {
        // The new file is opened from the callback, since it exists only once the action has
        // reported Done. A failed action, or one without a new item, opens nothing.
        folder->CreateFile(name, [this](const TFSActionPtr &action) {
            auto create = std::dynamic_pointer_cast<TFSActionCreateFile>(action);
            if (create && action->GetState() == TFSActionState::Done && create->newItem()
                && m_open)
                m_open(create->newItem()->GetDisplayPath());
        });
    } else {
        folder->CreateDirectory(name);
    }
}

void TProjectPanel::linkLocal(bool folder)
{
    auto target = std::dynamic_pointer_cast<TFSVirtualItem>(activeModel()->itemAt(current()));
    if (!target)
        return;
    const QString path = askLocalPath(folder);
    if (path.isEmpty())
        return;
    const TFSBaseItemPtr item = folder
                                    ? TFSBaseItemPtr(TFSLocalFileSystem::directoryItem(path))
                                    : TFSBaseItemPtr(TFSLocalFileSystem::fileItem(path));
    // The comparison is by pointer, so an item that is already a child of the folder is not added
    // a second time.
    if (!target->children().contains(item)) {
        target->addItem(item);
        refreshViews(target);
    }
    m_watcher->requestRebuild();
    emit workspaceChanged();
}

// Setting a prompt is what makes the FTP commands available: updateActions() keeps them disabled
// while there is none, and askFtpItem() returns null.
void TProjectPanel::setFtpPrompt(FtpPrompt prompt)
{
    m_ftpPrompt = std::move(prompt);
    updateActions();
}

// Returns the chosen path, or an empty string if the choice was cancelled, does not exist or is of
// the wrong kind, such as a file where a folder was asked for. Callers therefore need to test only
// for empty. Answers from the prompt callback go through the same checks as those from the file
// dialogs.
QString TProjectPanel::askLocalPath(bool folder)
{
    const QString path = m_pathPrompt ? m_pathPrompt(folder)
                         : folder     ? QFileDialog::getExistingDirectory(this)
                                      : QFileDialog::getOpenFileName(this);
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isDir() == folder ? path : QString();
}

// Turns the place entered in the prompt into a folder or file item. Null means that there is no
// prompt, that it was cancelled or that the host is empty; callers treat all three as nothing
// chosen.
TFSFileBasePtr TProjectPanel::askFtpItem(bool folder, const QString &title)
{
    if (!m_ftpPrompt)
        return nullptr;
    const auto place = m_ftpPrompt(folder, title);
    if (!place || place->settings.host.isEmpty())
        return nullptr;
    return folder ? TFSFileBasePtr(TFSFtpFileSystem::directoryItem(place->settings, place->path))
                  : TFSFileBasePtr(TFSFtpFileSystem::fileItem(place->settings, place->path));
}

void TProjectPanel::linkFtp(bool folder)
{
    auto target = std::dynamic_pointer_cast<TFSVirtualItem>(activeModel()->itemAt(current()));
    if (!target)
        return;
    const TFSBaseItemPtr item =
        askFtpItem(folder, folder ? tr("Link to FTP folder") : tr("Link to FTP file"));
    if (!item || target->children().contains(item))
        return;
    target->addItem(item);
    refreshViews(target);
    emit workspaceChanged();
}

// Copies through DragDrop(), the same way as a drop in the view, so each pair needs the source's
// parent as well as the source. Pairs lacking either are skipped, and a null target makes the call
// do nothing, which exportTo() relies on when the choice of a target was cancelled.
void TProjectPanel::copyInto(const TFSBaseItemPtr &target,
                             const QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> &items)
{
    if (!target)
        return;
    // Last to first, as drops do; each copy asks about files that already exist.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->first && it->second)
            target->DragDrop(it->first, it->second, fsdkCopy, -1);
    }
}

void TProjectPanel::importLocal(bool folder)
{
    const TFSBaseItemPtr target = activeModel()->itemAt(current());
    if (!target || !target->isDirectory())
        return;
    const QString chosen = askLocalPath(folder);
    if (chosen.isEmpty())
        return;
    // The path is normalized before its parent is taken, so that both items are built from the
    // same form of the path.
    const QString path = TFSLocalFileSystem::normalizePath(chosen);
    const QString parentPath = TFSLocalFileSystem::parentPathOf(path);
    if (parentPath.isEmpty())
        return; // the root of the file system is never copied
    const TFSBaseItemPtr item = folder ? TFSBaseItemPtr(TFSLocalFileSystem::directoryItem(path))
                                       : TFSBaseItemPtr(TFSLocalFileSystem::fileItem(path));
    copyInto(target, {{TFSLocalFileSystem::directoryItem(parentPath), item}});
}

void TProjectPanel::importFtp(bool folder)
{
    const TFSBaseItemPtr target = activeModel()->itemAt(current());
    if (!target || !target->isDirectory())
        return;
    const TFSFileBasePtr item =
        askFtpItem(folder, folder ? tr("Import FTP folder") : tr("Import FTP file"));
    const TFSDirectoryItemPtr parent = item ? item->parentFolder() : nullptr;
    if (!parent)
        return; // the server's root folder is never copied
    copyInto(target, {{parent, item}});
}

void TProjectPanel::exportTo(bool ftp)
{
    TProjectTreeModel *model = activeModel();
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> items;
    for (const QModelIndex &row : selectedRows()) {
        const TFSBaseItemPtr item = model->itemAt(row);
        const TFSBaseItemPtr parent = model->parentItemAt(row);
        if (item && item->isFileSystemItem() && parent && !parent->isVirtual())
            items.append({parent, item});
    }
    if (items.isEmpty())
        return;
    TFSBaseItemPtr target;
    if (ftp) {
        target = askFtpItem(true, tr("Export to FTP folder"));
    } else if (const QString chosen = askLocalPath(true); !chosen.isEmpty()) {
        target = TFSLocalFileSystem::directoryItem(chosen);
    }
    copyInto(target, items);
}

// Uses isHidden() and not isVisible(): a list inside a dock that is itself closed is not visible,
// yet the panel still counts as split and its layout is saved that way.
bool TProjectPanel::isSplit() const
{
    return !m_list->isHidden();
}

// Turns the file list on or off and keeps the menu entry in step. If the entry differs, checking
// it calls this method again through toggled; that second call finds them equal and does the work,
// so the outer one returns.
void TProjectPanel::setSplit(bool on)
{
    if (QAction *a = action(QStringLiteral("actProjectSplit")); a && a->isChecked() != on) {
        a->setChecked(on); // comes back here through toggled
        return;
    }
    if (on == isSplit())
        return;
    // The height is read while the list is still shown, so that the next split opens at the same
    // size.
    if (!on)
        m_splitHeight = std::max(kMinSplitHeight, m_list->height());
    m_model->setMode(on ? TProjectTreeModel::Mode::FoldersOnly : TProjectTreeModel::Mode::Tree);
    m_list->setVisible(on);
    if (on) {
        setSplitHeight(m_splitHeight);
        showFilesOf(m_view->currentIndex());
    } else {
        // With the list gone its folder is dropped, and commands go back to the tree.
        m_listModel->clear();
        m_active = m_view;
    }
    updateActions();
}

int TProjectPanel::splitHeight() const
{
    return isSplit() && m_list->height() > 0 ? m_list->height() : m_splitHeight;
}

// Stores the height, raised to the minimum if needed, and applies it if the list is shown. With a
// splitter 400 high, a handle of 3 and a height of 150, the tree gets 247 and the list 150. If the
// splitter is not higher than the list would be, as before the first layout, the height is only
// remembered.
void TProjectPanel::setSplitHeight(int height)
{
    m_splitHeight = std::max(kMinSplitHeight, height);
    if (!isSplit())
        return;
    const int total = m_splitter->height();
    if (total > m_splitHeight)
        m_splitter->setSizes({total - m_splitHeight - m_splitter->handleWidth(), m_splitHeight});
}

// The list shows the files of the folder focused in the tree (a file's own folder when a
// file link is focused).
void TProjectPanel::showFilesOf(const QModelIndex &treeIndex)
{
    if (!isSplit())
        return;
    TFSBaseItemPtr folder = m_model->itemAt(treeIndex);
    if (folder && !folder->isDirectory() && !folder->isVirtual())
        folder = m_model->parentItemAt(treeIndex);
    if (!folder || folder == TFSLoadingItem::instance()) {
        m_listModel->clear();
        return;
    }
    // Moving between entries that lead to the same folder leaves the list alone, which keeps its
    // selection and scroll position.
    if (folder == m_listModel->root())
        return;
    m_listModel->setRoot(folder, m_filters);
    if (m_listModel->canFetchMore({}))
        m_listModel->fetchMore({});
}

void TProjectPanel::saveLayout(TProjectWorkspace &workspace) const
{
    workspace.columns = columnLayout();
    workspace.splitView = isSplit();
    workspace.splitHeight = splitHeight();
}

// Restores what saveLayout() wrote; values that are absent leave the current state as it is. The
// height comes before the split because setSplit() opens the list at the remembered height.
void TProjectPanel::loadLayout(const TProjectWorkspace &workspace)
{
    if (!workspace.columns.isEmpty())
        applyColumnLayout(workspace.columns);
    if (workspace.splitHeight)
        setSplitHeight(*workspace.splitHeight);
    if (workspace.splitView && *workspace.splitView != isSplit())
        setSplit(*workspace.splitView);
}

// Writes the column layout as text for applyColumnLayout(). With three columns,
// "sort(1,0);order(2,0,1);size(200,80,60);" means sorted ascending by column 1, column 2 shown
// first, and widths listed by logical column, not by position. The tree's header is enough, as the
// list's header follows it.
QString TProjectPanel::columnLayout() const
{
    QHeaderView *header = m_view->header();
    QStringList order;
    QStringList sizes;
    for (int visual = 0; visual < header->count(); ++visual)
        order << QString::number(header->logicalIndex(visual));
    for (int logical = 0; logical < header->count(); ++logical)
        sizes << QString::number(header->sectionSize(logical));
    return QStringLiteral("sort(%1,%2);order(%3);size(%4);")
        .arg(header->sortIndicatorSection())
        .arg(header->sortIndicatorOrder() == Qt::AscendingOrder ? 0 : 1)
        .arg(order.join(QLatin1Char(',')), sizes.join(QLatin1Char(',')));
}

// Reads the text group by group, in the order written. Unknown names, numbers that do not parse,
// columns out of range and surplus values are ignored, so a layout with more or fewer columns
// still applies as far as it fits. The list's header follows through followHeader().
void TProjectPanel::applyColumnLayout(const QString &text)
{
    QHeaderView *header = m_view->header();
    static const QRegularExpression group(QStringLiteral("([a-z]+)[(]([^)]+)[)];"));
    auto it = group.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString name = match.captured(1);
        const QStringList values = match.captured(2).split(QLatin1Char(','));
        if (name == QLatin1String("sort") && values.size() == 2) {
            bool okColumn = false;
            bool okOrder = false;
            const int column = values.at(0).trimmed().toInt(&okColumn);
            const int order = values.at(1).trimmed().toInt(&okOrder);
            // A bad column or direction falls back to the present one separately, so one
            // unreadable value does not discard the other.
            const int useColumn = okColumn && column >= 0 && column < header->count()
                                      ? column
                                      : header->sortIndicatorSection();
            const Qt::SortOrder useOrder =
                okOrder ? (order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder)
                        : header->sortIndicatorOrder();
            m_view->sortByColumn(useColumn, useOrder);
        } else if (name == QLatin1String("order")) {
            // Columns are placed from left to right, and the visual index is looked up afresh each
            // time because every move shifts the columns after it. For "2,0,1" starting from
            // 0,1,2, the first step moves column 2 to the front and gives 2,0,1; the remaining two
            // are then already in place.
            for (int position = 0; position < values.size() && position < header->count();
                 ++position) {
                bool ok = false;
                const int logical = values.at(position).trimmed().toInt(&ok);
                if (ok && logical >= 0 && logical < header->count())
                    header->moveSection(header->visualIndex(logical), position);
            }
        } else if (name == QLatin1String("size")) {
            for (int column = 0; column < values.size() && column < header->count(); ++column) {
                bool ok = false;
                const int width = values.at(column).trimmed().toInt(&ok);
                if (ok && width >= 0)
                    header->resizeSection(column, width);
            }
        }
    }
}

} // namespace tessellon
