/*
 * Shows a tree of templates or snippets with the commands that change it, and signals the owner
 * when an item is to be used. The constructor registers the actions by name, and updateActions()
 * finds them by those names and enables them to suit the selected node. Commands act on
 * selectedNode() and change the tree through the model. Modal steps go through ask(),
 * showMessage(), chooseFile() and edit(), where an installed handler takes the place of the
 * window.
 */
#include "templates/ui/templatepanel.h"

#include "templates/log.h"
#include "templates/ui/templateeditor.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Folder and item images for the tree, by the node's kind and the folder's expanded state.
class TCTIconModel : public TCTTreeModel
{
public:
    using TCTTreeModel::TCTTreeModel;
    // Set right after construction; while it is null, folders get the closed image.
    QTreeView *view = nullptr;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DecorationRole)
            return TCTTreeModel::data(index, role);
        QStyle *style = QApplication::style();
        if (!node(index)->isFolder())
            return style->standardIcon(QStyle::SP_FileIcon);
        const bool open = view && view->isExpanded(index);
        return style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
    }
};

} // namespace

TfrmCodeTemplates::TfrmCodeTemplates(TCTFactoryKind kind, const QStringList &typeNames,
                                     QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_typeNames(typeNames)
    , m_tree(new QTreeView(this))
    , m_menu(new QMenu(this))
{
    auto *iconModel = new TCTIconModel(this);
    iconModel->view = m_tree;
    m_model = iconModel;
    setObjectName(kind == TCTFactoryKind::Snippets ? QStringLiteral("frmCodeSnippets")
                                                   : QStringLiteral("frmCodeTemplates"));
    m_tree->setObjectName(QStringLiteral("tvTemplates"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    // Double-click is left out of the edit triggers because it inserts an item or makes a
    // document; renaming in place starts with the edit key or an explicit edit() call.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    QAction *insert = addAction("actInsert", tr("Insert"), nullptr);
    connect(insert, &QAction::triggered, this, [this] {
        if (TCTNode *n = selectedNode(); n && !n->isFolder())
            emit insertRequested(n);
    });
    // Snippet panels do not create this action, so action() returns null for its name there and
    // its users test the kind or the pointer.
    if (kind == TCTFactoryKind::Templates) {
        QAction *newDoc = addAction("actNewDocument", tr("New document"), nullptr);
        connect(newDoc, &QAction::triggered, this, [this] {
            if (TCTNode *n = selectedNode(); n && !n->isFolder())
                emit newDocumentRequested(n);
        });
        bar->addAction(newDoc);
    }
    bar->addAction(addAction("actEdit", tr("Edit"), &TfrmCodeTemplates::editSelected));
    bar->addAction(addAction("actAddFolder", tr("Add folder"), &TfrmCodeTemplates::addFolder));
    bar->addAction(addAction("actAddItem", tr("Add item"), &TfrmCodeTemplates::addItem));
    // One menu serves both the toolbar button and the context menu, so its actions share their
    // enabled state.
    auto *io = new QMenu(tr("Import / Export"), this);
    io->addAction(addAction("actImport", tr("Import to selected"),
                            &TfrmCodeTemplates::importToSelected));
    io->addAction(addAction("actExport", tr("Export selected"),
                            &TfrmCodeTemplates::exportSelected));
    io->addSeparator();
    io->addAction(addAction("actLoad", tr("Load from file"), &TfrmCodeTemplates::loadFromFile));
    io->addAction(addAction("actSave", tr("Save to file"), &TfrmCodeTemplates::saveToFile));
    auto *ioButton = new QToolButton(bar);
    ioButton->setText(io->title());
    ioButton->setMenu(io);
    ioButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(ioButton);
    bar->addAction(addAction("actRename", tr("Rename"), &TfrmCodeTemplates::renameSelected));
    bar->addAction(addAction("actDelete", tr("Delete"), &TfrmCodeTemplates::deleteSelected));

    m_menu->addAction(insert);
    if (kind == TCTFactoryKind::Templates)
        m_menu->addAction(action(QStringLiteral("actNewDocument")));
    m_menu->addSeparator();
    for (const char *name : {"actEdit", "actAddFolder", "actAddItem"})
        m_menu->addAction(action(QLatin1String(name)));
    m_menu->addMenu(io);
    for (const char *name : {"actRename", "actDelete"})
        m_menu->addAction(action(QLatin1String(name)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_tree);

    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        TCTNode *n = m_model->node(index);
        // n is read after the index is known to be valid; a folder is left to the tree's own
        // expand and collapse.
        if (!index.isValid() || n->isFolder())
            return;
        if (m_kind == TCTFactoryKind::Snippets)
            emit insertRequested(n);
        else
            emit newDocumentRequested(n);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right-click selects the node under the mouse before the menu opens.
        const QModelIndex index = m_tree->indexAt(at);
        m_tree->setCurrentIndex(index);
        // On empty space nothing is selected, so adding and importing from the menu work on the
        // top level.
        if (!index.isValid())
            m_tree->clearSelection();
        updateActions();
        m_menu->exec(m_tree->viewport()->mapToGlobal(at));
    });
    // setModel() gave the tree a new selection model, so this connection has to come after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmCodeTemplates::updateActions);
    // A model reset clears the selection without selectionChanged, so the actions need their own
    // trigger here.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmCodeTemplates::updateActions);
    // The folder image depends on the view's expanded state, which is not model data; dataChanged
    // makes the view ask for the image again.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        emit m_model->dataChanged(i, i, {Qt::DecorationRole});
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        emit m_model->dataChanged(i, i, {Qt::DecorationRole});
    });
    updateActions();
}

// The object name is the key that action() looks up, so it must match the strings in
// updateActions(), which uses the results without a null test except for actNewDocument.
QAction *TfrmCodeTemplates::addAction(const char *name, const QString &text,
                                      void (TfrmCodeTemplates::*slot)())
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    m_actions.insert(a->objectName(), a);
    return a;
}

QAction *TfrmCodeTemplates::action(const QString &name) const
{
    return m_actions.value(name);
}

TCTNode *TfrmCodeTemplates::selectedNode() const
{
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->node(rows.first());
}

void TfrmCodeTemplates::selectNode(const TCTNode *node)
{
    const QModelIndex index = m_model->indexOf(node);
    if (!index.isValid()) {
        m_tree->clearSelection();
        return;
    }
    m_tree->scrollTo(index);
    // Rows is needed because selectedNode() reads selectedRows(), and ClearAndSelect replaces the
    // old selection instead of extending it.
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                         | QItemSelectionModel::Rows);
}

void TfrmCodeTemplates::updateActions()
{
    const TCTNode *n = selectedNode();
    // Adding and importing need a folder, or no selection, which means the top level. With an item
    // selected, "Add folder" is off while "Edit" and "Insert" are on.
    const bool folderOrNone = !n || n->isFolder();
    action(QStringLiteral("actAddFolder"))->setEnabled(folderOrNone);
    action(QStringLiteral("actAddItem"))->setEnabled(folderOrNone);
    action(QStringLiteral("actImport"))->setEnabled(folderOrNone);
    for (const char *name : {"actExport", "actEdit", "actDelete", "actRename"})
        action(QLatin1String(name))->setEnabled(n != nullptr);
    action(QStringLiteral("actInsert"))->setEnabled(n && !n->isFolder());
    if (QAction *a = action(QStringLiteral("actNewDocument")))
        a->setEnabled(n && !n->isFolder());
}

QModelIndex TfrmCodeTemplates::folderForAdding() const
{
    const TCTNode *n = selectedNode();
    // An invalid index stands for the top level. A selected item gives that too, which matters for
    // a direct importFrom() call; addFolder(), addItem() and importToSelected() refuse that case
    // themselves.
    return n && n->isFolder() ? m_model->indexOf(n) : QModelIndex();
}

bool TfrmCodeTemplates::ask(const QString &question)
{
    if (m_ask)
        return m_ask(question);
    // No is the default button, and a result other than Yes counts as a refusal.
    return QMessageBox::warning(this, tr("Warning"), question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No)
           == QMessageBox::Yes;
}

void TfrmCodeTemplates::showMessage(const QString &message)
{
    if (m_show)
        m_show(message);
    else
        QMessageBox::critical(this, tr("Error"), message);
}

QString TfrmCodeTemplates::chooseFile(bool save)
{
    if (m_choose)
        return m_choose(save);
    const QString filter = tr("Templates XML file (*.xml);;All files (*)");
    return save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
}

bool TfrmCodeTemplates::edit(TCTNodeData *data)
{
    if (m_edit)
        return m_edit(data);
    TfrmCodeTemplateEdit dialog(*data, m_typeNames, this);
    // A cancelled dialog returns before *data is written, so the caller's copy stays unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *data = dialog.result();
    return true;
}

void TfrmCodeTemplates::addFolder()
{
    const QModelIndex parent = folderForAdding();
    if (selectedNode() && !selectedNode()->isFolder())
        return;
    // The folder enters the tree under a default name before editing in place starts, so
    // cancelling that edit keeps the folder with this name.
    const QModelIndex added = m_model->addNode(parent, {tr("New folder"), {}, true, {}});
    selectNode(m_model->node(added));
    m_tree->edit(added);
}

void TfrmCodeTemplates::addItem()
{
    if (selectedNode() && !selectedNode()->isFolder())
        return;
    const QModelIndex parent = folderForAdding();
    TCTNodeData data;
    data.type = m_typeNames.value(0);
    // Unlike in addFolder(), the node is created after the edit is accepted, so a cancel adds
    // nothing.
    if (!edit(&data))
        return;
    // Set after the edit, since an installed editor handler could have changed the flag.
    data.folder = false;
    selectNode(m_model->node(m_model->addNode(parent, data)));
}

void TfrmCodeTemplates::editSelected()
{
    TCTNode *n = selectedNode();
    if (!n)
        return;
    if (n->isFolder()) {
        renameSelected();
        return;
    }
    // The editor works on a copy, so a cancelled edit leaves the node alone; an accepted one goes
    // in through the model.
    TCTNodeData data = n->data();
    if (edit(&data))
        m_model->setNodeData(m_model->indexOf(n), data);
}

void TfrmCodeTemplates::renameSelected()
{
    if (TCTNode *n = selectedNode())
        m_tree->edit(m_model->indexOf(n));
}

void TfrmCodeTemplates::deleteSelected()
{
    TCTNode *n = selectedNode();
    if (!n || !ask(tr("Are your sure?")))
        return;
    m_model->removeNode(m_model->indexOf(n));
}

bool TfrmCodeTemplates::exportTo(const QString &path, const TCTNode *node, QString *error)
{
    // A single node is wrapped in a list and passed itself; null means the whole tree, passed as
    // the root.
    if (node)
        return SaveCodeTemplates(path, QList<const TCTNode *>{node}, error);
    return SaveCodeTemplates(path, m_model->root(), error);
}

void TfrmCodeTemplates::exportSelected()
{
    const TCTNode *n = selectedNode();
    if (!n)
        return;
    const QString path = chooseFile(true);
    QString error;
    // An empty path means the chooser was cancelled: the && then skips both the write and the
    // error message.
    if (!path.isEmpty() && !exportTo(path, n, &error))
        showMessage(error);
}

void TfrmCodeTemplates::saveToFile()
{
    const QString path = chooseFile(true);
    QString error;
    if (!path.isEmpty() && !exportTo(path, nullptr, &error))
        showMessage(error);
}

bool TfrmCodeTemplates::importFrom(const QString &path, QString *error)
{
    // Reading into a root of its own means the tree is touched after the read has succeeded.
    TCTNode loaded;
    if (!LoadCodeTemplates(path, &loaded, error))
        return false;
    m_model->appendChildrenOf(folderForAdding(), loaded);
    return true;
}

bool TfrmCodeTemplates::loadFrom(const QString &path, QString *error)
{
    TCTNode loaded;
    if (!LoadCodeTemplates(path, &loaded, error))
        return false; // the tree stays as it was
    m_model->replaceAll(loaded);
    return true;
}

void TfrmCodeTemplates::importToSelected()
{
    // The action is disabled for a selected item, but this public method can be called directly,
    // so it tests again.
    if (selectedNode() && !selectedNode()->isFolder())
        return;
    const QString path = chooseFile(false);
    QString error;
    if (!path.isEmpty() && !importFrom(path, &error))
        showMessage(tr("Invalid XML file!") + QStringLiteral("\n\n") + error);
}

void TfrmCodeTemplates::loadFromFile()
{
    const QString question =
        m_kind == TCTFactoryKind::Snippets
            ? tr("You are about to replace/delete your existing snippet structure. Are you sure "
                 "you want to continue?")
            : tr("You are about to replace/delete your existing template structure. Are you "
                 "sure you want to continue?");
    // The question comes before the chooser; answering no, cancelling the chooser or a failed read
    // each keep the present tree.
    if (!ask(question))
        return;
    const QString path = chooseFile(false);
    QString error;
    if (!path.isEmpty() && !loadFrom(path, &error))
        showMessage(tr("Invalid XML file!") + QStringLiteral("\n\n") + error);
}

} // namespace tessellon
