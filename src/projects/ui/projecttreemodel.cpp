#include "projects/ui/projecttreemodel.h"

#include "projects/fslocal.h"
#include "projects/ftpfs.h"

#include <QApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace tessellon {

TProjectTreeModel::TProjectTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
{
    m_top->made = true;
    m_handlerId = TFSAction::AddGlobalHandler(
        [this](const TFSActionPtr &action) { onActionEnded(action); }, this);
}

TProjectTreeModel::~TProjectTreeModel()
{
    TFSAction::RemoveGlobalHandler(m_handlerId);
}

void TProjectTreeModel::setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters)
{
    beginResetModel();
    forget(m_top.get());
    m_top->children.clear();
    m_filter.load(filters);
    m_hasFilter = !m_filter.isEmpty();
    if (root) {
        auto node = std::make_unique<Node>();
        node->item = root;
        node->parent = m_top.get();
        m_nodes.insert(root.get(), node.get());
        m_top->children.push_back(std::move(node));
    }
    endResetModel();
}

void TProjectTreeModel::clear()
{
    setRoot(nullptr);
}

TFSBaseItemPtr TProjectTreeModel::root() const
{
    return m_top->children.empty() ? nullptr : m_top->children.front()->item;
}

TProjectTreeModel::Node *TProjectTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

QModelIndex TProjectTreeModel::indexOf(Node *node, int column) const
{
    if (!node || node == m_top.get() || !node->parent)
        return {};
    const auto &siblings = node->parent->children;
    for (size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node)
            return createIndex(int(row), column, node);
    }
    return {};
}

TFSBaseItemPtr TProjectTreeModel::itemAt(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->item : nullptr;
}

TFSBaseItemPtr TProjectTreeModel::parentItemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    Node *parent = nodeOf(index)->parent;
    return parent && parent != m_top.get() ? parent->item : nullptr;
}

QModelIndexList TProjectTreeModel::indexesOf(const TFSBaseItemPtr &item) const
{
    QModelIndexList out;
    for (Node *node : m_nodes.values(item.get()))
        out.append(indexOf(node));
    return out;
}

bool TProjectTreeModel::shows(Node *parent, const TFSBaseItemPtr &item) const
{
    if (!m_hasFilter || !parent->item || parent->item->isVirtual()
        || item == TFSLoadingItem::instance())
        return true;
    const QString name = item->GetName();
    if (item->isDirectory())
        return m_filter.acceptFolder(name, TFilterUsage::ProjectList);
    return m_filter.acceptFolder(name, TFilterUsage::ProjectList)
           && m_filter.acceptFile(name, TFilterUsage::ProjectList);
}

bool TProjectTreeModel::lessThan(Node *parent, const TFSBaseItemPtr &a,
                                 const TFSBaseItemPtr &b) const
{
    const TFSBaseItemPtr placeholder = TFSLoadingItem::instance();
    if (a == placeholder || b == placeholder)
        return a == placeholder && b != placeholder;
    if (!parent->item || parent->item->isVirtual())
        return false; // virtual folders keep the user's order
    if (a->isDirectory() != b->isDirectory())
        return a->isDirectory(); // folders first in either direction
    int result = 0;
    auto fa = std::dynamic_pointer_cast<TFSFileBase>(a);
    auto fb = std::dynamic_pointer_cast<TFSFileBase>(b);
    switch (m_sortColumn) {
    case ColSize: {
        auto sa = std::dynamic_pointer_cast<TFSFileItem>(a);
        auto sb = std::dynamic_pointer_cast<TFSFileItem>(b);
        const qint64 x = sa ? sa->GetSize() : -1;
        const qint64 y = sb ? sb->GetSize() : -1;
        result = x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    case ColDate: {
        const qint64 x = fa ? fa->modifiedMs() : 0;
        const qint64 y = fb ? fb->modifiedMs() : 0;
        result = x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    case ColType:
        result = QFileInfo(a->GetName()).suffix().toUpper().compare(
            QFileInfo(b->GetName()).suffix().toUpper());
        break;
    case ColAttributes:
        result = (fa ? fa->attributeText() : QString())
                     .compare(fb ? fb->attributeText() : QString());
        break;
    case ColPermission:
    case ColOwner:
        result = cellText(a, m_sortColumn).compare(cellText(b, m_sortColumn));
        break;
    default:
        break;
    }
    if (result == 0)
        result = QString::compare(a->GetName(), b->GetName(), Qt::CaseInsensitive);
    if (result == 0)
        result = QString::compare(a->GetName(), b->GetName(), Qt::CaseSensitive);
    return m_sortOrder == Qt::AscendingOrder ? result < 0 : result > 0;
}

QList<TFSBaseItemPtr> TProjectTreeModel::shownChildren(Node *node) const
{
    QList<TFSBaseItemPtr> shown;
    if (!node->item)
        return shown;
    const QList<TFSBaseItemPtr> all = node->item->children();
    shown.reserve(all.size());
    for (const TFSBaseItemPtr &child : all) {
        if (child && shows(node, child))
            shown.append(child);
    }
    if (node->item->isVirtual())
        return shown;
    if (m_sortColumn != ColName) {
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const TFSBaseItemPtr &a, const TFSBaseItemPtr &b) {
                             return lessThan(node, a, b);
                         });
        return shown;
    }
    // By name, the common case: the keys are read once per item, not once per comparison
    // (a name is read under the item's lock), which keeps folders of many thousand files fast.
    struct Key
    {
        int rank; // placeholder, folders, files
        QString folded;
        QString name;
        TFSBaseItemPtr item;
    };
    std::vector<Key> keys;
    keys.reserve(shown.size());
    const TFSBaseItemPtr placeholder = TFSLoadingItem::instance();
    for (const TFSBaseItemPtr &item : std::as_const(shown)) {
        const QString name = item->GetName();
        keys.push_back({item == placeholder ? 0 : (item->isDirectory() ? 1 : 2),
                        name.toCaseFolded(), name, item});
    }
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::stable_sort(keys.begin(), keys.end(), [ascending](const Key &a, const Key &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank; // folders first in either direction
        int result = a.folded.compare(b.folded);
        if (result == 0)
            result = a.name.compare(b.name);
        return ascending ? result < 0 : result > 0;
    });
    shown.clear();
    for (Key &key : keys)
        shown.append(std::move(key.item));
    return shown;
}

void TProjectTreeModel::makeChildren(Node *node) const
{
    if (node->made)
        return;
    node->made = true;
    const QList<TFSBaseItemPtr> shown = shownChildren(node);
    node->children.reserve(shown.size());
    for (const TFSBaseItemPtr &item : shown) {
        auto child = std::make_unique<Node>();
        child->item = item;
        child->parent = node;
        m_nodes.insert(item.get(), child.get());
        node->children.push_back(std::move(child));
    }
}

void TProjectTreeModel::forget(Node *node) const
{
    for (auto &child : node->children) {
        forget(child.get());
        m_nodes.remove(child->item.get(), child.get());
    }
}

void TProjectTreeModel::sync(Node *node)
{
    if (!node->made)
        return;
    const QList<TFSBaseItemPtr> target = shownChildren(node);
    QSet<const TFSBaseItem *> wanted;
    wanted.reserve(target.size());
    for (const TFSBaseItemPtr &item : target)
        wanted.insert(item.get());
    const QModelIndex parentIndex = indexOf(node);

    // Removals, in contiguous runs from the end.
    int row = int(node->children.size()) - 1;
    while (row >= 0) {
        if (wanted.contains(node->children[row]->item.get())) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(node->children[first - 1]->item.get()))
            --first;
        beginRemoveRows(parentIndex, first, row);
        for (int i = first; i <= row; ++i) {
            forget(node->children[i].get());
            m_nodes.remove(node->children[i]->item.get(), node->children[i].get());
        }
        node->children.erase(node->children.begin() + first, node->children.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // Kept nodes that are out of order (a rename, another sort) are moved by a layout change.
    QHash<const TFSBaseItem *, int> position;
    for (int i = 0; i < target.size(); ++i)
        position.insert(target.at(i).get(), i);
    const bool ordered = std::is_sorted(
        node->children.begin(), node->children.end(),
        [&](const std::unique_ptr<Node> &a, const std::unique_ptr<Node> &b) {
            return position.value(a->item.get()) < position.value(b->item.get());
        });
    if (!ordered) {
        emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
        const QModelIndexList before = persistentIndexList();
        QList<Node *> nodesBefore;
        for (const QModelIndex &index : before)
            nodesBefore.append(nodeOf(index));
        std::stable_sort(node->children.begin(), node->children.end(),
                         [&](const std::unique_ptr<Node> &a, const std::unique_ptr<Node> &b) {
                             return position.value(a->item.get()) < position.value(b->item.get());
                         });
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after.append(indexOf(nodesBefore.at(i), before.at(i).column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({QPersistentModelIndex(parentIndex)});
    }

    // Insertions, in contiguous runs.
    int i = 0;
    while (i < target.size()) {
        if (i < int(node->children.size()) && node->children[i]->item == target.at(i)) {
            ++i;
            continue;
        }
        // New items run up to the next kept node's place (kept nodes are in target order).
        const int last = i < int(node->children.size())
                             ? position.value(node->children[i]->item.get()) - 1
                             : int(target.size()) - 1;
        beginInsertRows(parentIndex, i, last);
        std::vector<std::unique_ptr<Node>> fresh;
        fresh.reserve(last - i + 1);
        for (int k = i; k <= last; ++k) {
            auto child = std::make_unique<Node>();
            child->item = target.at(k);
            child->parent = node;
            m_nodes.insert(child->item.get(), child.get());
            fresh.push_back(std::move(child));
        }
        node->children.insert(node->children.begin() + i, std::make_move_iterator(fresh.begin()),
                              std::make_move_iterator(fresh.end()));
        endInsertRows();
        i = last + 1;
    }
    if (!node->children.empty())
        emit dataChanged(index(0, 0, parentIndex),
                         index(int(node->children.size()) - 1, ColumnCount - 1, parentIndex));
}

void TProjectTreeModel::refresh(const TFSBaseItemPtr &item)
{
    for (Node *node : m_nodes.values(item.get()))
        sync(node);
}

void TProjectTreeModel::onActionEnded(const TFSActionPtr &action)
{
    const TFSBaseItemPtr item = action->GetItem();
    if (!item)
        return;
    QList<Node *> nodes = m_nodes.values(item.get());
    if (nodes.isEmpty() && item == root() && !m_top->children.empty())
        nodes.append(m_top->children.front().get());
    QSet<Node *> parents;
    for (Node *node : std::as_const(nodes)) {
        sync(node);
        if (node->parent && node->parent != m_top.get())
            parents.insert(node->parent);
        else if (node->parent == m_top.get())
            emit dataChanged(indexOf(node), indexOf(node, ColumnCount - 1));
    }
    // A rename changes the parent's order and the node's text.
    for (Node *parent : std::as_const(parents))
        sync(parent);
    if (action->GetState() == TFSActionState::Failed && !action->parentAction())
        emit actionFailed(action->GetDescription(), action->GetErrorDetail().isEmpty()
                                                         ? action->GetMessage()
                                                         : action->GetErrorDetail());
}

QModelIndex TProjectTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    makeChildren(node);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= int(node->children.size()))
        return {};
    return createIndex(row, column, node->children[row].get());
}

QModelIndex TProjectTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int TProjectTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    Node *node = nodeOf(parent);
    makeChildren(node);
    return int(node->children.size());
}

int TProjectTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool TProjectTreeModel::hasChildren(const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    if (node == m_top.get())
        return !node->children.empty();
    if (node->item->isDirectory() && node->item->GetLoadState() != TFSLoadState::Loaded)
        return true; // listed when expanded
    return rowCount(parent) > 0;
}

bool TProjectTreeModel::canFetchMore(const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    return node->item && node->item->isDirectory()
           && node->item->GetLoadState() == TFSLoadState::NotLoaded;
}

void TProjectTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *node = nodeOf(parent);
    makeChildren(node);
    const TFSBaseItemPtr item = node->item;
    item->Reload({}, m_fetchMode);
    // A background reload shows the placeholder child while the listing runs.
    for (Node *shown : m_nodes.values(item.get()))
        sync(shown);
}

QString TProjectTreeModel::sizeText(qint64 size)
{
    if (size < 0)
        return QString();
    if (size < 1024)
        return QStringLiteral("%1 B").arg(size);
    double value = double(size) / 1024.0;
    if (size < 1048576)
        return QStringLiteral("%1 KB").arg(value, 0, 'f', 2);
    value /= 1024.0;
    if (size < 1073741824)
        return QStringLiteral("%1 MB").arg(value, 0, 'f', 2);
    return QStringLiteral("%1 GB").arg(value / 1024.0, 0, 'f', 2);
}

QIcon TProjectTreeModel::iconOf(const TFSBaseItemPtr &item, bool expanded) const
{
    QStyle *style = QApplication::style();
    auto themed = [&](const QString &key, const QString &name, QStyle::StandardPixmap fallback) {
        auto it = m_iconCache.constFind(key);
        if (it != m_iconCache.constEnd())
            return *it;
        const QIcon icon = QIcon::fromTheme(name, style ? style->standardIcon(fallback) : QIcon());
        m_iconCache.insert(key, icon);
        return icon;
    };
    if (item == TFSLoadingItem::instance())
        return themed(QStringLiteral(":loading"), QStringLiteral("view-refresh"),
                      QStyle::SP_BrowserReload);
    if (item == root())
        return themed(QStringLiteral(":root"), QStringLiteral("folder-development"),
                      QStyle::SP_DirHomeIcon);
    if (item->isVirtual())
        return themed(QStringLiteral(":virtual"), QStringLiteral("folder-bookmark"),
                      QStyle::SP_DirLinkIcon);
    if (item->isDirectory())
        return expanded ? themed(QStringLiteral(":open"), QStringLiteral("folder-open"),
                                 QStyle::SP_DirOpenIcon)
                        : themed(QStringLiteral(":folder"), QStringLiteral("folder"),
                                 QStyle::SP_DirClosedIcon);
    // Files by extension only: no disk access while painting.
    const QString suffix = QFileInfo(item->GetName()).suffix().toLower();
    const QString key = QStringLiteral("file:") + suffix;
    auto it = m_iconCache.constFind(key);
    if (it != m_iconCache.constEnd())
        return *it;
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(item->GetName(), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && style)
        icon = style->standardIcon(QStyle::SP_FileIcon);
    m_iconCache.insert(key, icon);
    return icon;
}

QString TProjectTreeModel::cellText(const TFSBaseItemPtr &item, int column)
{
    const std::optional<TFSFtpDetails> ftp = ftpDetailsOf(item);
    if (!ftp)
        return QString();
    if (column == ColPermission)
        return ftp->permissionsKnown ? ftp->permissions : QString();
    if (column == ColOwner && (!ftp->owner.isEmpty() || !ftp->group.isEmpty()))
        return QStringLiteral("%1 / %2").arg(ftp->owner, ftp->group);
    return QString();
}

QVariant TProjectTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    Node *node = nodeOf(index);
    const TFSBaseItemPtr &item = node->item;
    auto file = std::dynamic_pointer_cast<TFSFileBase>(item);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case ColName:
            // An FTP item whose parent is not on its server names its server.
            if (role == Qt::DisplayRole && !ftpConnectionOf(node->parent->item)) {
                const QString link = ftpLinkCaption(item);
                if (!link.isEmpty())
                    return link;
            }
            return item->GetCaption();
        case ColSize:
            if (auto f = std::dynamic_pointer_cast<TFSFileItem>(item))
                return sizeText(f->GetSize());
            return {};
        case ColType:
            if (file && !file->isDirectory())
                return QFileInfo(file->GetName()).suffix().toUpper();
            return {};
        case ColDate:
            if (file && file->modifiedMs() > 0)
                return QLocale().toString(file->GetModified(), QLocale::ShortFormat);
            return {};
        case ColAttributes:
            return file ? file->attributeText() : QString();
        case ColPermission:
        case ColOwner:
            return cellText(item, index.column());
        }
    } else if (role == Qt::DecorationRole && index.column() == ColName) {
        return iconOf(item, false);
    } else if (role == Qt::ToolTipRole && file) {
        return file->GetDisplayPath();
    }
    return {};
}

bool TProjectTreeModel::canRename(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    Node *node = nodeOf(index);
    if (node->item == TFSLoadingItem::instance() || node->parent == m_top.get())
        return false;
    const TFSBaseItemPtr parentItem = node->parent->item;
    if (node->item->isVirtual())
        return true;
    return node->item->isFileSystemItem() && parentItem && !parentItem->isVirtual();
}

bool TProjectTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != ColName || !canRename(index))
        return false;
    const QString name = value.toString();
    const TFSBaseItemPtr item = nodeOf(index)->item;
    if (name == item->GetCaption())
        return false;
    if (const QString problem = checkItemName(name); !problem.isEmpty()) {
        emit actionFailed(tr("Rename"), problem);
        return false;
    }
    item->Rename(name);
    return true;
}

QVariant TProjectTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColName:
        return tr("Name");
    case ColSize:
        return tr("Size");
    case ColType:
        return tr("Type");
    case ColDate:
        return tr("Date");
    case ColAttributes:
        return tr("Attributes");
    case ColPermission:
        return tr("Permission");
    case ColOwner:
        return tr("Owner / Group");
    }
    return {};
}

Qt::ItemFlags TProjectTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Node *node = nodeOf(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->item == TFSLoadingItem::instance())
        return f;
    if (node->parent != m_top.get())
        f |= Qt::ItemIsDragEnabled;
    f |= Qt::ItemIsDropEnabled;
    if (index.column() == ColName && canRename(index))
        f |= Qt::ItemIsEditable;
    return f;
}

void TProjectTreeModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    QList<Node *> made;
    std::function<void(Node *)> collect = [&](Node *node) {
        if (!node->made)
            return;
        made.append(node);
        for (auto &child : node->children)
            collect(child.get());
    };
    collect(m_top.get());
    for (Node *node : std::as_const(made)) {
        if (node != m_top.get())
            sync(node);
    }
}

Qt::DropActions TProjectTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TProjectTreeModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QStringList TProjectTreeModel::mimeTypes() const
{
    return {QLatin1String(kItemsMime), QStringLiteral("text/uri-list")};
}

QMimeData *TProjectTreeModel::mimeData(const QModelIndexList &indexes) const
{
    auto *mime = new QMimeData;
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << qint64(QCoreApplication::applicationPid()) << quintptr(this);
    QList<QUrl> urls;
    QSet<Node *> seen;
    for (const QModelIndex &index : indexes) {
        Node *node = nodeOf(index);
        if (!index.isValid() || seen.contains(node))
            continue;
        seen.insert(node);
        stream << quintptr(node);
        if (std::dynamic_pointer_cast<TFSLocalFileItem>(node->item)
            || std::dynamic_pointer_cast<TFSLocalDirectoryItem>(node->item))
            urls.append(QUrl::fromLocalFile(
                std::static_pointer_cast<TFSFileBase>(node->item)->GetPath()));
    }
    mime->setData(QLatin1String(kItemsMime), encoded);
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

TProjectTreeModel::Node *TProjectTreeModel::dropTarget(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return nullptr;
    Node *node = nodeOf(parent);
    if (node->item == TFSLoadingItem::instance())
        return nullptr;
    if (!node->item->isVirtual() && !node->item->isDirectory())
        node = node->parent; // dropping on a file drops into its folder
    return node && node != m_top.get() ? node : nullptr;
}

QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>>
TProjectTreeModel::droppedItems(const QMimeData *data) const
{
    QList<std::pair<TFSBaseItemPtr, TFSBaseItemPtr>> items; // (source parent, item)
    if (data->hasFormat(QLatin1String(kItemsMime))) {
        QByteArray encoded = data->data(QLatin1String(kItemsMime));
        QDataStream stream(&encoded, QIODevice::ReadOnly);
        qint64 pid = 0;
        quintptr model = 0;
        stream >> pid >> model;
        // Node addresses mean something only to this model in this process.
        if (pid == QCoreApplication::applicationPid() && model == quintptr(this)) {
            QSet<const Node *> live;
            for (Node *node : std::as_const(m_nodes))
                live.insert(node);
            while (!stream.atEnd()) {
                quintptr raw = 0;
                stream >> raw;
                const Node *node = reinterpret_cast<const Node *>(raw);
                if (live.contains(node) && node->parent && node->parent != m_top.get())
                    items.append({node->parent->item, node->item});
            }
            return items;
        }
    }
    if (data->hasUrls()) {
        QString folder;
        for (const QUrl &url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = TFSLocalFileSystem::normalizePath(url.toLocalFile());
            const QString parentPath = TFSLocalFileSystem::parentPathOf(path);
            if (parentPath.isEmpty())
                continue;
            // Only the dropped paths that share the first one's folder are taken.
            if (folder.isEmpty())
                folder = parentPath;
            else if (parentPath != folder)
                continue;
            const QFileInfo info(path);
            if (!info.exists())
                continue;
            TFSBaseItemPtr item = info.isDir()
                                      ? TFSBaseItemPtr(TFSLocalFileSystem::directoryItem(path))
                                      : TFSBaseItemPtr(TFSLocalFileSystem::fileItem(path));
            items.append({TFSLocalFileSystem::directoryItem(parentPath), item});
        }
    }
    return items;
}

bool TProjectTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                        int, const QModelIndex &parent) const
{
    Node *target = dropTarget(parent);
    if (!target)
        return false;
    const auto items = droppedItems(data);
    if (items.isEmpty())
        return false;
    const int wanted = action == Qt::MoveAction ? fsdeMove : fsdeCopy;
    for (const auto &[sourceParent, item] : items) {
        if (!(target->item->GetDropEffects(sourceParent, item, row) & wanted))
            return false;
    }
    return true;
}

bool TProjectTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                     int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    Node *target = dropTarget(parent);
    const TFSBaseItemPtr targetItem = target->item;
    const auto items = droppedItems(data);
    const int kind = action == Qt::MoveAction ? fsdkMove : fsdkCopy;
    // Last to first, so items dropped at one index keep their order.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        targetItem->DragDrop(it->first, it->second, kind, targetItem->isVirtual() ? row : -1);
    // The view must not remove the source rows itself: the actions do the moving.
    return false;
}

} // namespace tessellon
