#include "projects/ui/projectpanel.h"

#include "projects/fslocal.h"
#include "projects/fswatcher.h"
#include "projects/ui/projecttreemodel.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

TProjectPanel::TProjectPanel(QWidget *parent)
    : QDockWidget(tr("No project loaded"), parent)
{
    setObjectName(QStringLiteral("dockProject"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_model = new TProjectTreeModel(this);
    m_view = new QTreeView(body);
    m_view->setObjectName(QStringLiteral("tvProject"));
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(true);
    m_view->setEditTriggers(QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    m_view->setUniformRowHeights(true); // keeps folders of many thousand files fast
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(TProjectTreeModel::ColName, Qt::AscendingOrder);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->header()->setStretchLastSection(false);
    m_view->header()->resizeSection(TProjectTreeModel::ColName, 240);
    m_view->header()->hideSection(TProjectTreeModel::ColPermission);
    m_view->header()->hideSection(TProjectTreeModel::ColOwner);
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("lblProjectStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    layout->addWidget(m_view);
    layout->addWidget(m_status);
    setWidget(body);

    m_watcher = new TFSLocalChangeWatcher(this);
    makeActions();
    connect(m_view, &QTreeView::customContextMenuRequested, this,
            &TProjectPanel::showContextMenu);
    connect(m_view, &QTreeView::activated, this, [this](const QModelIndex &) { openSelected(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TProjectPanel::updateActions);
    connect(m_model, &TProjectTreeModel::actionFailed, this,
            [this](const QString &what, const QString &error) {
                m_status->setText(what.isEmpty() ? error : what + QStringLiteral(": ") + error);
                m_status->show();
            });
    connect(m_view, &QTreeView::expanded, this, [this] { m_watcher->requestRebuild(); });
    updateActions();
}

TProjectPanel::~TProjectPanel() = default;

void TProjectPanel::setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters)
{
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
    if (m_rootHidden)
        m_view->setRootIndex(m_model->index(0, 0));
    m_watcher->requestRebuild();
    updateActions();
}

void TProjectPanel::setRootHidden(bool hidden)
{
    m_rootHidden = hidden;
    m_view->setRootIndex(hidden ? m_model->index(0, 0) : QModelIndex());
    m_view->setRootIsDecorated(true);
    updateActions();
}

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

QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> TProjectPanel::selectedItems() const
{
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> items;
    for (const QModelIndex &row : selectedRows()) {
        if (const TFSBaseItemPtr item = m_model->itemAt(row))
            items.append({item, parentOf(row)});
    }
    return items;
}

QToolBar *TProjectPanel::toolBar()
{
    if (!m_toolBar) {
        m_toolBar = new QToolBar(widget());
        m_toolBar->setObjectName(objectName() + QStringLiteral("ToolBar"));
        static_cast<QVBoxLayout *>(widget()->layout())->insertWidget(0, m_toolBar);
    }
    return m_toolBar;
}

TFSBaseItemPtr TProjectPanel::parentOf(const QModelIndex &index) const
{
    if (m_rootHidden && index.parent() == m_view->rootIndex())
        return nullptr;
    return m_model->parentItemAt(index);
}

void TProjectPanel::clear()
{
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

QAction *TProjectPanel::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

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
    for (QAction *a : {reload, rename, del})
        m_view->addAction(a);

    m_menu = new QMenu(this);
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
    m_menu->addSeparator();
    m_menu->addAction(rename);
    m_menu->addAction(del);
}

QModelIndex TProjectPanel::current() const
{
    return m_view->currentIndex().siblingAtColumn(0);
}

QModelIndexList TProjectPanel::selectedRows() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    if (rows.isEmpty() && current().isValid())
        rows.append(current());
    return rows;
}

void TProjectPanel::updateActions()
{
    const QModelIndexList rows = selectedRows();
    const bool single = rows.size() == 1;
    const TFSBaseItemPtr item = single ? m_model->itemAt(rows.first()) : nullptr;
    const TFSBaseItemPtr parentItem = single ? parentOf(rows.first()) : nullptr;
    bool anyFile = false;
    bool anyFolder = false;
    bool deletable = !rows.isEmpty();
    for (const QModelIndex &row : rows) {
        const TFSBaseItemPtr it = m_model->itemAt(row);
        if (!it || it == TFSLoadingItem::instance()) {
            deletable = false;
            continue;
        }
        anyFile = anyFile || (it->isFileSystemItem() && !it->isDirectory());
        anyFolder = anyFolder || it->isDirectory();
        deletable = deletable && parentOf(row);
    }
    const bool virtualItem = item && item->isVirtual();
    const bool inFolder = item && (item->isDirectory()
                                   || (item->isFileSystemItem() && parentItem
                                       && parentItem->isDirectory()));
    auto set = [this](const char *name, bool on) {
        if (QAction *a = action(QLatin1String(name)))
            a->setEnabled(on);
    };
    set("actProjectOpen", anyFile && m_open);
    set("actProjectReload", anyFolder);
    set("actProjectRename", single && m_model->canRename(rows.first()) && parentItem);
    set("actProjectDelete", deletable);
    set("actProjectNewVirtual", virtualItem);
    set("actProjectNewFolder", inFolder);
    set("actProjectNewFile", inFolder);
    set("actProjectLinkFolder", virtualItem);
    set("actProjectLinkFile", virtualItem);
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

void TProjectPanel::showContextMenu(const QPoint &pos)
{
    showAllCommands();
    // Disabled commands are hidden while the menu is open; with none left no menu shows.
    bool any = false;
    for (QAction *a : findChildren<QAction *>()) {
        a->setVisible(a->isEnabled());
        any = any || (a->isEnabled() && !a->objectName().isEmpty());
    }
    // A submenu with nothing left in it is hidden too.
    for (QMenu *sub : m_menu->findChildren<QMenu *>()) {
        const QList<QAction *> entries = sub->actions();
        sub->menuAction()->setVisible(std::any_of(entries.cbegin(), entries.cend(),
                                                  [](QAction *a) { return a->isVisible(); }));
    }
    if (any)
        m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

void TProjectPanel::openSelected()
{
    if (!m_open)
        return;
    for (const QModelIndex &row : selectedRows()) {
        auto file = std::dynamic_pointer_cast<TFSFileItem>(m_model->itemAt(row));
        if (file)
            m_open(file->GetDisplayPath());
    }
}

void TProjectPanel::reloadSelected()
{
    for (const QModelIndex &row : selectedRows()) {
        const TFSBaseItemPtr item = m_model->itemAt(row);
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
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> doomed;
    for (const QModelIndex &row : rows) {
        const TFSBaseItemPtr p = parentOf(row);
        const TFSBaseItemPtr it = m_model->itemAt(row);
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
    const TFSBaseItemPtr item = m_model->itemAt(current());
    auto folder = std::dynamic_pointer_cast<TFSVirtualItem>(item);
    if (!folder)
        return;
    bool ok = false;
    const QString name =
        askName(tr("Create virtual folder"), tr("Name"), QStringLiteral("Untitled"), &ok);
    if (!ok || name.trimmed().isEmpty())
        return;
    folder->addVirtual(name.trimmed());
    m_model->refresh(folder);
    for (const QModelIndex &index : m_model->indexesOf(folder))
        m_view->expand(index);
    emit workspaceChanged();
}

void TProjectPanel::newFolder(bool file)
{
    const QModelIndex index = current();
    TFSBaseItemPtr item = m_model->itemAt(index);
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
    auto target = std::dynamic_pointer_cast<TFSVirtualItem>(m_model->itemAt(current()));
    if (!target)
        return;
    const QString path = m_pathPrompt ? m_pathPrompt(folder)
                         : folder     ? QFileDialog::getExistingDirectory(this)
                                      : QFileDialog::getOpenFileName(this);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir() != folder)
        return;
    const TFSBaseItemPtr item = folder
                                    ? TFSBaseItemPtr(TFSLocalFileSystem::directoryItem(path))
                                    : TFSBaseItemPtr(TFSLocalFileSystem::fileItem(path));
    if (!target->children().contains(item)) {
        target->addItem(item);
        m_model->refresh(target);
    }
    m_watcher->requestRebuild();
    emit workspaceChanged();
}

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
            const int useColumn = okColumn && column >= 0 && column < header->count()
                                      ? column
                                      : header->sortIndicatorSection();
            const Qt::SortOrder useOrder =
                okOrder ? (order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder)
                        : header->sortIndicatorOrder();
            m_view->sortByColumn(useColumn, useOrder);
        } else if (name == QLatin1String("order")) {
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
