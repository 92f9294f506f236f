/*
 * Presents a TCTNode tree to Qt views and edits it on their behalf. Indexes carry the node
 * pointer, and the invalid index stands for the root, so node() and indexOf() translate between
 * both worlds for the other methods. Structural edits are wrapped in the matching begin/end calls,
 * so views and persistent indexes follow. Dragging encodes a path of rows, which a drop resolves
 * back to a node and hands to moveNode. Changes made directly through root() bypass these
 * notifications.
 */
#include "templates/cttreemodel.h"

#include <QMimeData>

namespace tessellon {

namespace {
// Drags carry the dragged node's path of rows from the root; they are only ever accepted by
// the model that made them (the pointer-free path cannot point into another tree's memory).
const QString kMime = QStringLiteral("application/x-tessellon-ctnode");
} // namespace

TCTTreeModel::TCTTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    // The root must count as a folder, or addNode and moves to the top level would be refused.
    m_root.data().folder = true;
    // Each kind of change is funnelled into one signal, so the editing methods need not emit
    // treeChanged themselves.
    connect(this, &QAbstractItemModel::dataChanged, this, &TCTTreeModel::treeChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &TCTTreeModel::treeChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &TCTTreeModel::treeChanged);
    connect(this, &QAbstractItemModel::rowsMoved, this, &TCTTreeModel::treeChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &TCTTreeModel::treeChanged);
}

TCTNode *TCTTreeModel::node(const QModelIndex &index) const
{
    if (!index.isValid())
        return const_cast<TCTNode *>(&m_root);
    return static_cast<TCTNode *>(index.internalPointer());
}

QModelIndex TCTTreeModel::indexOf(const TCTNode *node) const
{
    // The root and detached nodes have no place in a view, so they map to the invalid index.
    if (!node || node == &m_root || !node->parent())
        return {};
    return createIndex(node->row(), 0, const_cast<TCTNode *>(node));
}

void TCTTreeModel::replaceAll(TCTNode &other)
{
    // A reset invalidates all indexes, which is needed because the old nodes they point to are
    // destroyed here.
    beginResetModel();
    m_root.clear();
    m_root.adoptChildrenOf(other);
    endResetModel();
}

QModelIndex TCTTreeModel::addNode(const QModelIndex &parent, const TCTNodeData &data)
{
    TCTNode *p = node(parent);
    if (!p->isFolder())
        return {};
    const int row = p->childCount();
    beginInsertRows(parent, row, row);
    TCTNode *added = p->appendChild(std::make_unique<TCTNode>(data));
    endInsertRows();
    return indexOf(added);
}

void TCTTreeModel::appendChildrenOf(const QModelIndex &parent, TCTNode &from)
{
    TCTNode *p = node(parent);
    if (!p->isFolder() || from.childCount() == 0)
        return;
    // Qt wants the first and last new row, inclusive: 3 present and 2 added gives rows 3 to 4. An
    // empty source returned earlier, since it would make the last row smaller than the first.
    beginInsertRows(parent, p->childCount(), p->childCount() + from.childCount() - 1);
    p->adoptChildrenOf(from);
    endInsertRows();
}

void TCTTreeModel::setNodeData(const QModelIndex &index, const TCTNodeData &data)
{
    if (!index.isValid())
        return;
    TCTNode *n = node(index);
    const bool folder = n->isFolder(); // editing never turns a folder into an item
    n->data() = data;
    n->data().folder = folder;
    emit dataChanged(index, index);
}

void TCTTreeModel::removeNode(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    TCTNode *n = node(index);
    beginRemoveRows(index.parent(), index.row(), index.row());
    // The returned pointer is dropped at once, which destroys the node and its whole subtree.
    n->parent()->takeChild(index.row());
    endRemoveRows();
}

bool TCTTreeModel::canMoveTo(const TCTNode *moving, const QModelIndex &parent) const
{
    const TCTNode *target = node(parent);
    // The contains() test also covers the node itself, so a folder cannot be dropped onto itself
    // or into its own descendants. Null is refused too, which lets callers pass the result of
    // nodeFromMime unchecked.
    return moving && moving != &m_root && target->isFolder() && !moving->contains(target);
}

bool TCTTreeModel::moveNode(const QModelIndex &index, const QModelIndex &newParent, int row)
{
    TCTNode *moving = node(index);
    if (!index.isValid() || !canMoveTo(moving, newParent))
        return false;
    TCTNode *target = node(newParent);
    TCTNode *oldParent = moving->parent();
    const int from = index.row();
    // Qt passes row -1 for a drop directly onto a folder or onto empty space; both then mean "at
    // the end".
    if (row < 0 || row > target->childCount())
        row = target->childCount();
    // Rows name the gap before a child, so the gaps on both sides of the node leave it in place.
    // Qt's beginMoveRows rejects such a move, so it is answered as done beforehand.
    if (oldParent == target && (row == from || row == from + 1))
        return true; // already there
    if (!beginMoveRows(index.parent(), from, from, newParent, row))
        return false;
    std::unique_ptr<TCTNode> taken = oldParent->takeChild(from);
    // beginMoveRows counts rows before the removal, insertChild after it. Moving A in A B C D to
    // row 3 takes it out, leaving B C D, and inserts at 2, giving B C A D.
    if (oldParent == target && row > from)
        --row;
    target->insertChild(row, std::move(taken));
    endMoveRows();
    return true;
}

QModelIndex TCTTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const TCTNode *p = node(parent);
    if (column != 0 || row < 0 || row >= p->childCount())
        return {};
    return createIndex(row, 0, p->child(row));
}

QModelIndex TCTTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(node(child)->parent());
}

int TCTTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return node(parent)->childCount();
}

int TCTTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TCTTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TCTNode *n = node(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->name();
    case Qt::ToolTipRole:
        // Folders get no tooltip; an item shows at most the first 500 characters of its text.
        return n->isFolder() ? QVariant() : QVariant(n->data().data.left(500));
    case IsFolderRole:
        return n->isFolder();
    case TextRole:
        return n->data().data;
    case TypeRole:
        return n->data().type;
    default:
        return {};
    }
}

bool TCTTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString name = value.toString();
    // An empty name is refused, so in-place renaming keeps the old one.
    if (name.isEmpty())
        return false;
    node(index)->data().Description = name;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TCTTreeModel::flags(const QModelIndex &index) const
{
    // Lets a drop on empty space reach the root.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                      | Qt::ItemIsDragEnabled;
    if (node(index)->isFolder())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

Qt::DropActions TCTTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList TCTTreeModel::mimeTypes() const
{
    return {kMime};
}

QMimeData *TCTTreeModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    // Only the first index is used, so a drag carries one node. Climbing to the top and prepending
    // gives, for the third child of the second top-level node, "1/2".
    QStringList rows;
    for (QModelIndex i = indexes.first(); i.isValid(); i = i.parent())
        rows.prepend(QString::number(i.row()));
    auto *mime = new QMimeData;
    mime->setData(kMime, rows.join(QLatin1Char('/')).toLatin1());
    return mime;
}

TCTNode *TCTTreeModel::nodeFromMime(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kMime))
        return nullptr;
    const TCTNode *n = &m_root;
    const QList<QByteArray> rows = data->data(kMime).split('/');
    for (const QByteArray &part : rows) {
        bool ok = false;
        const int row = part.toInt(&ok);
        // Each step is checked against the current tree, so a malformed or outdated path gives
        // null rather than an out-of-range access. Empty data fails at the number conversion.
        if (!ok || row < 0 || row >= n->childCount())
            return nullptr;
        n = n->child(row);
    }
    return n == &m_root ? nullptr : const_cast<TCTNode *>(n);
}

bool TCTTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int,
                                   int, const QModelIndex &parent) const
{
    return action == Qt::MoveAction && canMoveTo(nodeFromMime(data), parent);
}

bool TCTTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                const QModelIndex &parent)
{
    TCTNode *moving = nodeFromMime(data);
    if (action != Qt::MoveAction || !canMoveTo(moving, parent))
        return false;
    // The node is turned back into an index because moveNode works on indexes. Its own row
    // adjustment applies, so the row from the view is passed as is.
    moveNode(indexOf(moving), parent, row);
    // The move is done here; telling the view "not dropped" keeps it from removing the
    // source row a second time.
    return false;
}

} // namespace tessellon
