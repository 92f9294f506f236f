#pragma once

// The project panel: a dock with the workspace tree of the open project (or any root of
// file-tree items), its context menu commands, rename in place, drag and drop inside the tree
// and with the file manager, and the folder watcher that keeps expanded folders current.
// With the split file list on, the tree shows folders and a second list under it shows the
// files of the folder focused in the tree; commands act on the view that had the focus last.

#include "projects/fstree.h"
#include "projects/ftpclient.h"
#include "projects/projectsfile.h"

#include <QDockWidget>
#include <QModelIndexList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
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

    // The second list under the tree (files of the focused folder).
    QTreeView *fileList() const { return m_list; }
    TProjectTreeModel *fileListModel() const { return m_listModel; }
    bool isSplit() const;
    void setSplit(bool on);
    int splitHeight() const;
    void setSplitHeight(int height);
    static constexpr int kMinSplitHeight = 80;
    // The panel's part of a stored workspace: column layout, split state and height. Loading
    // applies only what the workspace holds.
    void saveLayout(TProjectWorkspace &workspace) const;
    void loadLayout(const TProjectWorkspace &workspace);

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
    // An FTP place (server settings and a path) for the FTP commands; nullopt when cancelled.
    // The main window installs the FTP location dialog; without a prompt the FTP commands
    // stay off.
    struct FtpPlace
    {
        TFtpSettings settings;
        QString path;
    };
    using FtpPrompt = std::function<std::optional<FtpPlace>(bool folder, const QString &title)>;
    void setFtpPrompt(FtpPrompt prompt);

signals:
    // The tree under the root changed by a command (links added, removed, renamed).
    void workspaceChanged();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QTreeView *makeView(TProjectTreeModel *model, const QString &name);
    void makeActions();
    void updateActions();
    void showContextMenu(const QPoint &pos);
    // The view commands act on (the one that had the focus last) and its model.
    QTreeView *activeView() const;
    TProjectTreeModel *activeModel() const;
    QModelIndex current() const;
    QModelIndexList selectedRows() const;
    void showFilesOf(const QModelIndex &treeIndex);
    void followHeader(QTreeView *from, QTreeView *to);
    // A local folder or file from the path prompt (or the file dialogs) that exists and is of
    // that kind; empty otherwise.
    QString askLocalPath(bool folder);
    // The FTP folder or file item of the place the FTP prompt returns; none when cancelled or
    // when no prompt is installed.
    TFSFileBasePtr askFtpItem(bool folder, const QString &title);
    void linkFtp(bool folder);
    void importLocal(bool folder);
    void importFtp(bool folder);
    void exportTo(bool ftp);
    // Copies (drag-and-drop kind copy, index -1) of `items` from their folders into `target`.
    void copyInto(const TFSBaseItemPtr &target,
                  const QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> &items);
    void showAllCommands();
    // The parent item of a row, null for a top row of a panel whose root is hidden.
    TFSBaseItemPtr parentOf(const QModelIndex &index) const;
    // Brings the tree and the file list in step with a virtual folder the panel changed.
    void refreshViews(const TFSBaseItemPtr &folder);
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
    TProjectTreeModel *m_listModel = nullptr;
    QTreeView *m_list = nullptr;
    QSplitter *m_splitter = nullptr;
    QTreeView *m_active = nullptr;
    TProjectFilters m_filters;
    int m_splitHeight = 160;
    bool m_followingHeader = false;
    FtpPrompt m_ftpPrompt;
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
