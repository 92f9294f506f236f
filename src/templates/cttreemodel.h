#pragma once

#include "templates/ctnode.h"

#include <QAbstractItemModel>

namespace tessellon {

// A template or snippet tree as a Qt model: one column with the node names (editable, for
// in-place renaming); drag and drop moves nodes inside the tree.
class TCTTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles { IsFolderRole = Qt::UserRole + 1, TextRole, TypeRole };

    explicit TCTTreeModel(QObject *parent = nullptr);

    TCTNode &root() { return m_root; }
    const TCTNode &root() const { return m_root; }
    TCTNode *node(const QModelIndex &index) const;
    QModelIndex indexOf(const TCTNode *node) const;

    // Replaces the whole tree by the children of `other` (which ends up empty).
    void replaceAll(TCTNode &other);
    // Adds under `parent` (a folder, or the root when invalid) at the end; returns its index.
    QModelIndex addNode(const QModelIndex &parent, const TCTNodeData &data);
    // Appends every child of `from` under `parent`.
    void appendChildrenOf(const QModelIndex &parent, TCTNode &from);
    void setNodeData(const QModelIndex &index, const TCTNodeData &data);
    void removeNode(const QModelIndex &index);
    // Moves `index` to `row` among the children of `newParent` (a folder or the root). False
    // when the move would put a node inside itself, or under an item.
    bool moveNode(const QModelIndex &index, const QModelIndex &newParent, int row);

    // The drop rules: onto a folder → its last child; onto an item → refused; between rows →
    // that place; onto empty space → last top-level node.
    bool canMoveTo(const TCTNode *moving, const QModelIndex &parent) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // Any change of the tree (added, removed, moved, renamed, edited).
    void treeChanged();

private:
    TCTNode *nodeFromMime(const QMimeData *data) const;

    TCTNode m_root;
};

} // namespace tessellon
