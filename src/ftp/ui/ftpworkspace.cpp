/*
 * Sets up a project panel to show FTP connections, with a menu that narrows the tree to one of
 * them and a command that changes permissions on the server. setRoots() puts the connection
 * folders under one virtual item and hands that to the panel. m_selected is a position in m_roots,
 * or -1 for all connections; after it changes, both the menu and the row visibility have to be
 * refreshed. The permission command filters the selected items, asks for a number and applies it
 * to each target.
 */
#include "ftp/ui/ftpworkspace.h"

#include "ftp/ui/ftpdialogs.h"
#include "projects/ftplisting.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace tessellon {

TFtpWorkspace::TFtpWorkspace(TProjectPanel *panel) : QObject(panel), m_panel(panel)
{
    setObjectName(QStringLiteral("ftpWorkspace"));
    m_panel->setRootHidden(true);
    QHeaderView *header = m_panel->view()->header();
    header->hideSection(TProjectTreeModel::ColAttributes);
    header->showSection(TProjectTreeModel::ColPermission);
    header->showSection(TProjectTreeModel::ColOwner);

    m_connections = new QMenu(tr("Select connection"), m_panel);
    m_connections->setObjectName(QStringLiteral("menuFtpConnections"));
    m_selector = new QToolButton(m_panel);
    m_selector->setObjectName(QStringLiteral("btnFtpConnections"));
    m_selector->setText(tr("Select connection"));
    m_selector->setMenu(m_connections);
    m_selector->setPopupMode(QToolButton::InstantPopup);
    m_panel->toolBar()->addWidget(m_selector);
    makeCommands();
    // Comes last because it fills the connection menu created above. The panel starts with an
    // empty top item and a menu that offers only "Show all connections".
    setRoots({});
}

TFtpWorkspace::~TFtpWorkspace() = default;

void TFtpWorkspace::makeCommands()
{
    auto *permission = new QAction(tr("Change permission"), m_panel);
    permission->setObjectName(QStringLiteral("actFtpPermission"));
    connect(permission, &QAction::triggered, this, &TFtpWorkspace::changePermissions);
    // The same filter is applied again in changePermissions(), so both agree on what counts as a
    // target.
    m_panel->addCommand(permission, [this] { return !permissionTargets().isEmpty(); });
}

void TFtpWorkspace::setRoots(const QList<Root> &roots)
{
    m_roots = roots;
    auto top = TFSVirtualItem::create(tr("FTP"));
    for (const Root &root : roots) {
        // A folder shared by several roots is added once and a root without a folder not at all.
        // Tree rows can therefore differ from positions in m_roots.
        if (root.folder && !top->children().contains(root.folder))
            top->addItem(root.folder);
    }
    // Corrected before the menu and the visibility are refreshed, since applyVisibility() indexes
    // m_roots with it: position 2 with two roots left falls back to -1.
    if (m_selected >= roots.size())
        m_selected = -1;
    // The new tree has to be in place before applyVisibility() walks its rows.
    m_panel->setRoot(top);
    fillConnectionMenu();
    applyVisibility();
}

void TFtpWorkspace::setSelectedConnection(int position)
{
    // Any position outside the list selects all connections.
    m_selected = position >= 0 && position < m_roots.size() ? position : -1;
    fillConnectionMenu();
    applyVisibility();
}

void TFtpWorkspace::fillConnectionMenu()
{
    m_connections->clear();
    // The group makes the entries exclusive, so one check mark shows at a time.
    auto *group = new QActionGroup(m_connections);
    auto add = [&](const QString &text, int position) {
        QAction *a = m_connections->addAction(text);
        a->setCheckable(true);
        a->setChecked(position == m_selected);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, position] {
            // The menu is rebuilt on the way: let the triggering action finish first.
            QMetaObject::invokeMethod(
                this, [this, position] { setSelectedConnection(position); },
                Qt::QueuedConnection);
        });
    };
    add(tr("Show all connections"), -1);
    for (int i = 0; i < m_roots.size(); ++i)
        add(m_roots.at(i).name, i);
}

void TFtpWorkspace::applyVisibility()
{
    QTreeView *view = m_panel->view();
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex top = view->rootIndex();
    // Null when all connections are wanted, and also when the selected root has no folder; no row
    // is hidden then.
    const TFSBaseItemPtr shown =
        m_selected >= 0 ? TFSBaseItemPtr(m_roots.at(m_selected).folder) : nullptr;
    for (int row = 0; row < model->rowCount(top); ++row) {
        const TFSBaseItemPtr item = model->itemAt(model->index(row, 0, top));
        // Compares the items themselves, as a row number says nothing reliable about the position
        // in m_roots.
        view->setRowHidden(row, top, shown && item != shown);
    }
}

QList<TFSFileBasePtr> TFtpWorkspace::permissionTargets() const
{
    // FTP items seen on their server (not links under a virtual folder).
    QList<TFSFileBasePtr> targets;
    for (const auto &[item, parent] : m_panel->selectedItems()) {
        // The cast below checks nothing at run time, so this condition must let through only items
        // that really are TFSFileBase.
        if (ftpConnectionOf(item) && !(parent && parent->isVirtual()))
            targets << std::static_pointer_cast<TFSFileBase>(item);
    }
    return targets;
}

void TFtpWorkspace::changePermissions()
{
    const QList<TFSFileBasePtr> targets = permissionTargets();
    if (targets.isEmpty())
        return;
    const std::optional<TFSFtpDetails> details = ftpDetailsOf(targets.first());
    // The prompt starts from the first target's mode; unknown permissions or a negative result
    // start it at 0.
    const int current = details && details->permissionsKnown
                            ? qMax(0, ftplisting::permissionMode(details->permissions))
                            : 0;
    // Stays without a value when the dialog is cancelled, which differs from an empty text that is
    // refused further down.
    std::optional<QString> text;
    // When set, this callback replaces the dialog: it receives the current mode and returns the
    // number text, or nothing to cancel.
    if (m_permissionPrompt) {
        text = m_permissionPrompt(current);
    } else {
        TFtpPermissionDialog dialog(current, m_panel);
        if (dialog.exec() == QDialog::Accepted)
            text = dialog.numberText();
    }
    if (!text)
        return;
    // A number that is not one to four octal digits changes nothing.
    const std::optional<int> mode = TFtpPermissionDialog::modeFromText(*text);
    if (!mode)
        return;
    // Every target gets the same complete mode, even where its previous one differed from the
    // first target's.
    for (const TFSFileBasePtr &target : targets)
        TFSFtpFileSystem::SetPermissions(target, *mode);
}

} // namespace tessellon
