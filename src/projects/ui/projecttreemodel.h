#pragma once

// The project panel's model: one node per shown file-tree item, children made when a node is
// first asked for them, folder contents listed in the background when a view fetches them,
// and nodes kept in step with every finished file-tree action (reloads from the folder
// watcher included). The same item may hang under several virtual folders; each place gets
// its own node. A large folder is filtered, sorted and given its icon keys on a pool thread,
// then inserted in batches of a few milliseconds each, so the UI thread never stalls on it.
// The same class serves the panel's second list (the files of one folder as top rows).

#include "projects/fstree.h"
#include "projects/projectfilter.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

#include <memory>
#include <vector>

namespace tessellon {

class TProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The text of the FTP columns (permission, owner / group); empty for other items.
    static QString cellText(const TFSBaseItemPtr &item, int column);
    // Permission and owner/group are FTP items' (the project panel hides them by default).
    enum Column {
        ColName = 0,
        ColSize,
        ColType,
        ColDate,
        ColAttributes,
        ColPermission,
        ColOwner,
        ColumnCount
    };
    static constexpr const char *kItemsMime = "application/x-tessellon-fsitems";

    // Tree: every item. FoldersOnly: the tree beside a file list (files inside file-system
    // folders are left to the list). FileList: the root's files as top rows, folders hidden.
    enum class Mode { Tree, FoldersOnly, FileList };
    // Folders with more children than this are prepared off the UI thread.
    static constexpr int kAsyncThreshold = 400;

    explicit TProjectTreeModel(QObject *parent = nullptr);
    ~TProjectTreeModel() override;

    void setMode(Mode mode);
    Mode mode() const { return m_rules.mode; }
    // True while a large folder's rows are still being prepared or inserted.
    bool isBusy() const { return !m_jobs.isEmpty(); }

    // Shows `root` (as the one top-level row) with the filter's project-list rules.
    void setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters = {});
    void clear();
    TFSBaseItemPtr root() const;
    TFSBaseItemPtr itemAt(const QModelIndex &index) const;
    TFSBaseItemPtr parentItemAt(const QModelIndex &index) const;
    // Indexes of the nodes showing `item` (made nodes only).
    QModelIndexList indexesOf(const TFSBaseItemPtr &item) const;
    // Shows the current children of `item` wherever it is shown (after direct tree edits).
    void refresh(const TFSBaseItemPtr &item);
    // Run mode of the reloads a fetch starts (tests run them at once).
    void setFetchMode(TFSRunMode mode) { m_fetchMode = mode; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override;

    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Whether a rename in place is allowed: virtual folders below the root, and file-system
    // items inside a file-system folder.
    bool canRename(const QModelIndex &index) const;
    static QString sizeText(qint64 size);

    // What the view rules make of one folder's children: the shown items in order and the
    // icon key of each (computed on any thread).
    struct Shown
    {
        QList<TFSBaseItemPtr> items;
        QStringList iconKeys;
    };
    struct Rules
    {
        TProjectFilterClass filter;
        bool hasFilter = false;
        int sortColumn = ColName;
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        Mode mode = Mode::Tree;
    };

signals:
    // A finished action failed (reload, rename, copy...): its error for the user.
    void actionFailed(const QString &description, const QString &error);
    // A large folder's rows are all in.
    void listingFinished();

private:
    struct Node
    {
        TFSBaseItemPtr item;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool made = false;
        mutable int row = 0; // hint, checked before use
        quint64 job = 0;     // the pending preparation or insertion of the children
        QString iconKey;
    };
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node, int column = 0) const;
    void makeChildren(Node *node) const;
    void sync(Node *node);
    // Brings the node's children to `target`: removals and moves at once, insertions from
    // `from` on, in batches when `batched` (the rest continues from the event loop).
    void apply(Node *node, const Shown &target, bool batched, int from = -1);
    static std::unique_ptr<Node> makeNode(Node *parent, const Shown &shown, int at);
    // A pending job for the node's children (one it had is called off), and its resumption
    // on the UI thread: the rest of `shown` applied from `from` (-1: all of it).
    quint64 startJob(Node *node) const;
    void resumeJob(quint64 id, const Shown &shown, int from = -1);
    void startPreparing(Node *node);
    void resetTo(const TFSBaseItemPtr &root);
    void resyncAll();
    void cancelJob(Node *node) const;
    void forget(Node *node) const;
    void onActionEnded(const TFSActionPtr &action);
    QIcon iconOf(const Node *node, bool expanded) const;
    // The folder a drop on `parent` at `row` goes into, and the index among its children.
    Node *dropTarget(const QModelIndex &parent) const;
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> droppedItems(const QMimeData *data) const;

    std::unique_ptr<Node> m_top;
    mutable QMultiHash<const TFSBaseItem *, Node *> m_nodes;
    Rules m_rules;
    TFSRunMode m_fetchMode = TFSRunMode::Background;
    mutable QHash<quint64, Node *> m_jobs;
    mutable quint64 m_nextJob = 0;
    int m_handlerId = 0;
    mutable QHash<QString, QIcon> m_iconCache;
};

} // namespace tessellon
