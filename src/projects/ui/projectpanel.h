#pragma once

// The project panel: a dock with the workspace tree of the open project (or any root of
// file-tree items), its context menu commands, rename in place, drag and drop inside the tree
// and with the file manager, and the folder watcher that keeps expanded folders current.

#include "projects/fstree.h"
#include "projects/projectsfile.h"

#include <QDockWidget>
#include <QModelIndexList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QTreeView;

namespace tessellon {

class TFSLocalChangeWatcher;
class TProjectTreeModel;

class TProjectPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit TProjectPanel(QWidget *parent = nullptr);
    ~TProjectPanel() override;

    void setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters = {});
    void clear();
    TFSBaseItemPtr root() const;
    TProjectTreeModel *model() const { return m_model; }
    QTreeView *view() const { return m_view; }
    TFSLocalChangeWatcher *watcher() const { return m_watcher; }
    QAction *action(const QString &name) const;
    // The status line under the tree (errors of finished actions).
    QString statusText() const;

    // The root's children become the top rows (the FTP panel shows its servers' folders so);
    // a top row is never deleted or renamed from the panel.
    void setRootHidden(bool hidden);
    // A command of another subsystem: shown at the end of the context menu (in the submenu
    // `submenu` when given, made on first use), enabled and shown while `enabled` says so.
    void addCommand(QAction *action, std::function<bool()> enabled,
                    const QString &submenu = QString());
    // The selected rows (the current one when none is selected) as (item, parent item); the
    // parent is null for a top row.
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> selectedItems() const;
    // A tool bar above the tree, made on first use.
    QToolBar *toolBar();

    // Column layout text "sort(c,d);order(...);size(...);" of the tree's header.
    QString columnLayout() const;
    void applyColumnLayout(const QString &text);

    // Opening a file (double click, Enter, Open); the main window opens the location.
    void setOpenHandler(std::function<void(const QString &location)> handler);
    // Questions, replaceable for tests: a name (nullopt when cancelled) and a yes/no.
    using NamePrompt =
        std::function<std::optional<QString>(const QString &title, const QString &label,
                                             const QString &initial)>;
    using Confirm = std::function<bool(const QString &title, const QString &text)>;
    using PathPrompt = std::function<QString(bool folder)>;
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setPathPrompt(PathPrompt prompt) { m_pathPrompt = std::move(prompt); }

signals:
    // The tree under the root changed by a command (links added, removed, renamed).
    void workspaceChanged();

private:
    void makeActions();
    void updateActions();
    void showContextMenu(const QPoint &pos);
    void showAllCommands();
    QModelIndex current() const;
    QModelIndexList selectedRows() const;
    // The parent item of a row, null for a top row.
    TFSBaseItemPtr parentOf(const QModelIndex &index) const;
    void openSelected();
    void reloadSelected();
    void deleteSelected();
    void newVirtualFolder();
    void newFolder(bool file);
    void linkLocal(bool folder);
    QString askName(const QString &title, const QString &label, const QString &initial,
                    bool *ok);

    TProjectTreeModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
    QLabel *m_status = nullptr;
    TFSLocalChangeWatcher *m_watcher = nullptr;
    QMenu *m_menu = nullptr;
    QToolBar *m_toolBar = nullptr;
    bool m_rootHidden = false;
    QList<std::pair<QAction *, std::function<bool()>>> m_commands;
    std::function<void(const QString &)> m_open;
    NamePrompt m_namePrompt;
    Confirm m_confirm;
    PathPrompt m_pathPrompt;
};

} // namespace tessellon
