/*
 * Turns a shared tree of file items into rows for Qt views, either as a tree under one root or as
 * a flat list of one folder's files. Each shown item gets a node holding its parent and child
 * nodes, and a map from item to nodes finds the places that need updating. Filtering, sorting and
 * icon keys are worked out on the spot for small folders and on a pool thread for large ones. The
 * result is then merged into the existing rows, in timed batches when it came from the pool.
 * Finished actions trigger the same merge, so renames and drops only start actions and the rows
 * follow later.
 */
#include "projects/ui/projecttreemodel.h"

#include "projects/fslocal.h"
#include "projects/ftpfs.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPromise>
#include <QSet>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <mutex>

namespace tessellon {

namespace {

// One batch of row insertions takes about this long before the event loop gets a turn.
constexpr qint64 kBatchMs = 6;

using Rules = TProjectTreeModel::Rules;
using Mode = TProjectTreeModel::Mode;

// The theme icon names of a file suffix, looked up once per suffix on whichever thread asks
// first (the MIME database is thread-safe; loading it is the slow part).
QStringList fileIconNames(const QString &suffix)
{
    // Never destroyed: the pool thread that warms it up may still be at work when the
    // process exits.
    static auto *lock = new std::mutex;
    static auto *cache = new QHash<QString, QStringList>;
    {
        // Held only for the read, and the names are copied out before it is released.
        std::lock_guard<std::mutex> guard(*lock);
        auto it = cache->constFind(suffix);
        if (it != cache->constEnd())
            return *it;
    }
    // The look-up runs without the lock, so a slow first load does not hold up readers of cached
    // suffixes. Two threads may resolve the same suffix at once; both then store the same names.
    static const QMimeDatabase mimes;
    // Matching by extension never opens a file, so the made-up name "x.php" need not exist.
    // Without a suffix there is nothing to match, hence the generic binary type.
    const QMimeType type = suffix.isEmpty()
                               ? mimes.mimeTypeForName(QStringLiteral("application/octet-stream"))
                               : mimes.mimeTypeForFile(QStringLiteral("x.") + suffix,
                                                       QMimeDatabase::MatchExtension);
    // From the specific name to the generic one; iconOf takes the first that the theme has.
    const QStringList names{type.iconName(), type.genericIconName()};
    std::lock_guard<std::mutex> guard(*lock);
    cache->insert(suffix, names);
    return names;
}

// Icon keys: one icon per kind of item, files by suffix, so painting needs no look-up.
QString iconKeyOf(const TFSBaseItemPtr &item)
{
    // The placeholder is one shared object, so comparing pointers is enough. The virtual test
    // precedes the folder test, so an item that is both gets the virtual key.
    if (item == TFSLoadingItem::instance())
        return QStringLiteral(":loading");
    if (item->isVirtual())
        return QStringLiteral(":virtual");
    if (item->isDirectory())
        return QStringLiteral(":folder");
    const QString name = item->GetName();
    // A dot at position 0 does not start a suffix: ".profile" gives "file:", while "Archive.ZIP"
    // gives "file:zip" and "a.tar.gz" gives "file:gz".
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return QStringLiteral("file:") + (dot > 0 ? name.mid(dot + 1).toLower() : QString());
}

// Decides whether an item gets a row under this parent. The order matters: the placeholder passes
// in every mode, then the mode decides, and the name filter comes last.
bool shows(const Rules &rules, const TFSBaseItemPtr &parent, const TFSBaseItemPtr &item)
{
    if (item == TFSLoadingItem::instance())
        return true;
    // True only below a real folder. Items placed directly in a virtual folder, or without a
    // parent, skip the name filter, and a file linked there stays visible even when the tree shows
    // folders only.
    const bool inFolder = parent && !parent->isVirtual();
    if (rules.mode == Mode::FileList && item->isDirectory())
        return false;
    if (rules.mode == Mode::FoldersOnly && inFolder && item->isFileSystemItem()
        && !item->isDirectory())
        return false;
    if (!rules.hasFilter || !inFolder)
        return true;
    const QString name = item->GetName();
    if (item->isDirectory())
        return rules.filter.acceptFolder(name, TFilterUsage::ProjectList);
    // A file's name has to pass the folder rule as well as the file rule, so a name rejected for
    // folders is hidden for files too.
    return rules.filter.acceptFolder(name, TFilterUsage::ProjectList)
           && rules.filter.acceptFile(name, TFilterUsage::ProjectList);
}

// Compares one column in ascending sense and returns 0 for a tie; prepare breaks ties by name and
// applies the sort direction.
int compareBy(const Rules &rules, const TFSBaseItemPtr &a, const TFSBaseItemPtr &b)
{
    auto fa = std::dynamic_pointer_cast<TFSFileBase>(a);
    auto fb = std::dynamic_pointer_cast<TFSFileBase>(b);
    switch (rules.sortColumn) {
    case TProjectTreeModel::ColSize: {
        auto sa = std::dynamic_pointer_cast<TFSFileItem>(a);
        auto sb = std::dynamic_pointer_cast<TFSFileItem>(b);
        // Items without a size count as -1 and so sort before files of 0 bytes.
        const qint64 x = sa ? sa->GetSize() : -1;
        const qint64 y = sb ? sb->GetSize() : -1;
        // Compared instead of subtracted: a difference of 4294967296 bytes would become 0 when
        // narrowed to int.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TProjectTreeModel::ColDate: {
        // An item without a date counts as 0, the oldest possible place for ordinary dates.
        const qint64 x = fa ? fa->modifiedMs() : 0;
        const qint64 y = fb ? fb->modifiedMs() : 0;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TProjectTreeModel::ColType:
        return QFileInfo(a->GetName()).suffix().toUpper().compare(
            QFileInfo(b->GetName()).suffix().toUpper());
    case TProjectTreeModel::ColAttributes:
        return (fa ? fa->attributeText() : QString())
            .compare(fb ? fb->attributeText() : QString());
    case TProjectTreeModel::ColPermission:
    case TProjectTreeModel::ColOwner:
        // Sorts by the very text the cell shows, so the order agrees with what the user reads.
        return TProjectTreeModel::cellText(a, rules.sortColumn)
            .compare(TProjectTreeModel::cellText(b, rules.sortColumn));
    default:
        return 0;
    }
}

// The shown children of `parent` in view order with their icon keys. Reads the items only
// through their thread-safe getters, so it runs on a pool thread for large folders.
TProjectTreeModel::Shown prepare(const Rules &rules, const TFSBaseItemPtr &parent,
                                 const QList<TFSBaseItemPtr> &all)
{
    // The keys are read once per item, not once per comparison (a name is read under the
    // item's lock).
    struct Key
    {
        // The rank is compared before the sort direction is applied, which keeps the placeholder
        // on top and folders above files even when sorting descending.
        int rank; // placeholder, folders, files
        // The folded name gives an order that ignores case; the exact name settles what is still
        // equal.
        QString folded;
        QString name;
        TFSBaseItemPtr item;
    };
    std::vector<Key> keys;
    keys.reserve(all.size());
    const TFSBaseItemPtr placeholder = TFSLoadingItem::instance();
    for (const TFSBaseItemPtr &item : all) {
        // Null entries are dropped here, so the nodes built from the result have an item.
        if (!item || !shows(rules, parent, item))
            continue;
        const QString name = item->GetName();
        keys.push_back({item == placeholder ? 0 : (item->isDirectory() ? 1 : 2),
                        name.toCaseFolded(), name, item});
    }
    // Virtual folders keep the user's order.
    if (parent && !parent->isVirtual()) {
        const bool ascending = rules.sortOrder == Qt::AscendingOrder;
        std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
            if (a.rank != b.rank)
                return a.rank < b.rank; // folders first in either direction
            // Name has no comparison of its own; leaving 0 sends it straight to the tie-breakers
            // below.
            int result = rules.sortColumn == TProjectTreeModel::ColName
                             ? 0
                             : compareBy(rules, a.item, b.item);
            if (result == 0)
                result = a.folded.compare(b.folded);
            if (result == 0)
                result = a.name.compare(b.name);
            // The tie-breakers turn round with the direction as well. "b", "a", "A" becomes A, a,
            // b ascending and b, a, A descending. Equal keys give false both ways, as the sort
            // requires.
            return ascending ? result < 0 : result > 0;
        });
    }
    TProjectTreeModel::Shown shown;
    shown.items.reserve(qsizetype(keys.size()));
    shown.iconKeys.reserve(qsizetype(keys.size()));
    // Remembers the keys already resolved, so a folder with thousands of files of one type takes
    // the cache lock once for that type.
    QSet<QString> suffixes;
    for (Key &key : keys) {
        // Must come before the item is moved out of the key at the end of the loop body.
        QString iconKey = iconKeyOf(key.item);
        if (iconKey.startsWith(QLatin1String("file:")) && !suffixes.contains(iconKey)) {
            suffixes.insert(iconKey);
            fileIconNames(iconKey.mid(5)); // resolved here, not while painting
        }
        shown.iconKeys.append(std::move(iconKey));
        shown.items.append(std::move(key.item));
    }
    return shown;
}

// The models alive in this process (UI thread only): drags between them carry node addresses.
QSet<quintptr> &liveModels()
{
    // An address found here is known to be a living model before droppedItems casts it back to a
    // pointer.
    static QSet<quintptr> models;
    return models;
}

} // namespace

TProjectTreeModel::TProjectTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
{
    liveModels().insert(quintptr(this));
    // The top node has no item to list yet, so it counts as filled with no rows until a root is
    // set.
    m_top->made = true;
    // The handler hears of actions on items this model may not show; onActionEnded finds the
    // affected nodes through m_nodes.
    m_handlerId = TFSAction::AddGlobalHandler(
        [this](const TFSActionPtr &action) { onActionEnded(action); }, this);
    // The MIME database loads on a pool thread, not on the first paint.
    QThreadPool::globalInstance()->start([] { fileIconNames(QStringLiteral("php")); });
}

TProjectTreeModel::~TProjectTreeModel()
{
    liveModels().remove(quintptr(this));
    // The handler captured this model's address, so it must not outlive the model.
    TFSAction::RemoveGlobalHandler(m_handlerId);
}

void TProjectTreeModel::setMode(Mode mode)
{
    if (m_rules.mode == mode)
        return;
    // Only a change to or from the flat list alters what the top rows are; the other mode changes
    // just add or remove files within the same tree.
    const bool reshape = m_rules.mode == Mode::FileList || mode == Mode::FileList;
    m_rules.mode = mode;
    if (reshape) {
        // The list's top rows are the root's children; the tree's top row is the root.
        beginResetModel();
        // root() returns its own shared pointer, which keeps the root alive while resetTo clears
        // the nodes that held it.
        resetTo(root());
        endResetModel();
        return;
    }
    // The tree keeps its expanded folders: each shown folder drops or regains its files.
    resyncAll();
}

// Applies the current rules to the folders that already have rows. Nodes not yet filled are
// skipped, since makeChildren reads the rules when their turn comes.
void TProjectTreeModel::resyncAll()
{
    // Top down: a folder's sync may drop child nodes, so its children are walked after it.
    std::function<void(Node *)> walk = [&](Node *node) {
        if (!node->made)
            return;
        // The tree's top node has no item. Syncing it would apply an empty target and remove the
        // root's row.
        if (node->item)
            sync(node);
        for (auto &child : node->children)
            walk(child.get());
    };
    walk(m_top.get());
}

// Rebuilds the top of the model and must run between beginResetModel and endResetModel, as it
// sends no row signals itself.
void TProjectTreeModel::resetTo(const TFSBaseItemPtr &root)
{
    // The maps hold plain node pointers, so the entries have to go before clear() destroys the
    // nodes.
    forget(m_top.get());
    if (m_top->item)
        m_nodes.remove(m_top->item.get(), m_top.get());
    m_top->children.clear();
    m_top->item.reset();
    m_top->made = true;
    if (root && m_rules.mode == Mode::FileList) {
        m_top->item = root;
        // In list mode the top node stands for the root itself and is left unfilled; the first
        // index or rowCount call lists its files.
        m_top->made = false;
        m_nodes.insert(root.get(), m_top.get());
    } else if (root) {
        // This node gets no icon key, so iconOf works it out when painting.
        auto node = std::make_unique<Node>();
        node->item = root;
        node->parent = m_top.get();
        m_nodes.insert(root.get(), node.get());
        m_top->children.push_back(std::move(node));
    }
}

void TProjectTreeModel::setRoot(const TFSBaseItemPtr &root, const TProjectFilters &filters)
{
    beginResetModel();
    m_rules.filter.load(filters);
    m_rules.hasFilter = !m_rules.filter.isEmpty();
    resetTo(root);
    endResetModel();
}

void TProjectTreeModel::clear()
{
    setRoot(nullptr);
}

TFSBaseItemPtr TProjectTreeModel::root() const
{
    if (m_top->item)
        return m_top->item;
    // In the tree the root is the single child of the top node; with no root there is no child and
    // the result is null.
    return m_top->children.empty() ? nullptr : m_top->children.front()->item;
}

TProjectTreeModel::Node *TProjectTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index means the top node, so callers can treat top level and deeper levels alike.
    // A valid index carries its node's address.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

// Finds a node's row. The stored row is only a hint, which insertions and removals above it make
// stale, so it is checked against the siblings and repaired by a search when wrong. The top node
// has no index and yields an invalid one.
QModelIndex TProjectTreeModel::indexOf(Node *node, int column) const
{
    if (!node || node == m_top.get() || !node->parent)
        return {};
    const auto &siblings = node->parent->children;
    const int hint = node->row;
    if (hint >= 0 && hint < int(siblings.size()) && siblings[hint].get() == node)
        return createIndex(hint, column, node);
    for (size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node) {
            node->row = int(row);
            return createIndex(int(row), column, node);
        }
    }
    return {};
}

TFSBaseItemPtr TProjectTreeModel::itemAt(const QModelIndex &index) const
{
    // Null for an invalid index, even in list mode, where the top node does hold an item.
    return index.isValid() ? nodeOf(index)->item : nullptr;
}

TFSBaseItemPtr TProjectTreeModel::parentItemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    Node *parent = nodeOf(index)->parent;
    return parent ? parent->item : nullptr;
}

// The same item can be shown in several places, so there may be several indexes. In list mode the
// top node is skipped because it has no row.
QModelIndexList TProjectTreeModel::indexesOf(const TFSBaseItemPtr &item) const
{
    QModelIndexList out;
    for (Node *node : m_nodes.values(item.get())) {
        if (node != m_top.get())
            out.append(indexOf(node));
    }
    return out;
}

// Fills a node the first time a view asks for its rows. No insert signals are sent for a small
// folder because its row count has not been reported yet; it is const because index and rowCount
// call it.
void TProjectTreeModel::makeChildren(Node *node) const
{
    if (node->made)
        return;
    // Set before filling, because apply later calls index(), which comes back through here.
    node->made = true;
    if (!node->item)
        return;
    if (node->item->GetChildCount() > kAsyncThreshold) {
        // Rows come from the pool thread; until then the node has none.
        const_cast<TProjectTreeModel *>(this)->startPreparing(node);
        return;
    }
    const Shown shown = prepare(m_rules, node->item, node->item->children());
    node->children.reserve(size_t(shown.items.size()));
    for (int i = 0; i < shown.items.size(); ++i) {
        std::unique_ptr<Node> child = makeNode(node, shown, i);
        m_nodes.insert(child->item.get(), child.get());
        node->children.push_back(std::move(child));
    }
}

std::unique_ptr<TProjectTreeModel::Node> TProjectTreeModel::makeNode(Node *parent,
                                                                     const Shown &shown, int at)
{
    auto node = std::make_unique<Node>();
    node->item = shown.items.at(at);
    node->parent = parent;
    // Matches the row the node is about to take, so its first indexOf call needs no search.
    node->row = at;
    node->iconKey = shown.iconKeys.value(at);
    return node;
}

// A job number of 0 means no job. Work already running is not stopped; its number no longer leads
// to a node, so resumeJob ignores the result.
void TProjectTreeModel::cancelJob(Node *node) const
{
    if (node->job) {
        m_jobs.remove(node->job);
        node->job = 0;
    }
}

// Drops the jobs of a whole subtree and the map entries of its descendants. The entry of the node
// passed in stays, and the caller removes it before destroying the node.
void TProjectTreeModel::forget(Node *node) const
{
    cancelJob(node);
    for (auto &child : node->children) {
        forget(child.get());
        m_nodes.remove(child->item.get(), child.get());
    }
}

// A node has at most one job, so a newer request replaces the older one and late results cannot
// overwrite newer rows.
quint64 TProjectTreeModel::startJob(Node *node) const
{
    cancelJob(node);
    const quint64 id = ++m_nextJob;
    node->job = id;
    m_jobs.insert(id, node);
    return id;
}

void TProjectTreeModel::resumeJob(quint64 id, const Shown &shown, int from)
{
    // Taking the entry makes each number work once. The node is reached only through this map,
    // never through a pointer kept by the waiting callback.
    Node *target = m_jobs.take(id);
    if (!target)
        return; // the node was dropped or asked again meanwhile
    target->job = 0;
    apply(target, shown, true, from);
    // When apply has stopped for another batch it has registered a new job, so the signal waits
    // for the last batch of the last folder.
    if (m_jobs.isEmpty())
        emit listingFinished();
}

void TProjectTreeModel::startPreparing(Node *node)
{
    const quint64 id = startJob(node);
    auto promise = std::make_shared<QPromise<Shown>>();
    QFuture<Shown> future = promise->future();
    promise->start();
    // The pool thread gets copies of the rules and the child list and never touches a node, which
    // the UI thread may delete in the meantime.
    QThreadPool::globalInstance()->start(
        [promise, rules = m_rules, parent = node->item, all = node->item->children()] {
            promise->addResult(prepare(rules, parent, all));
            promise->finish();
        });
    // Runs on the UI thread; dropped with the model.
    future.then(this, [this, id](const Shown &shown) { resumeJob(id, shown); });
}

// Brings a filled node in step with its item's children. An unfilled node is left alone, since it
// will read the current children when first asked.
void TProjectTreeModel::sync(Node *node)
{
    if (!node->made)
        return;
    if (node->item && node->item->GetChildCount() > kAsyncThreshold) {
        startPreparing(node);
        return;
    }
    // A folder that was large a moment ago may still have a listing under way; without this its
    // older result would be applied over the newer one.
    cancelJob(node);
    apply(node, prepare(m_rules, node->item, node->item ? node->item->children()
                                                         : QList<TFSBaseItemPtr>()),
          false);
}

// Turns the node's present rows into the target list with the fewest row signals, so views keep
// selection and expanded folders. A negative `from` starts a full merge: removals, reordering,
// then insertions. A resumed batch passes the row where it stopped and only inserts.
void TProjectTreeModel::apply(Node *node, const Shown &shownTarget, bool batched, int from)
{
    const QList<TFSBaseItemPtr> &target = shownTarget.items;
    // An invalid index for the top node, which is how Qt names the top level. Only rows below this
    // index change here, so it stays right throughout.
    const QModelIndex parentIndex = indexOf(node);
    if (from < 0) {
        QSet<const TFSBaseItem *> wanted;
        wanted.reserve(target.size());
        for (const TFSBaseItemPtr &item : target)
            wanted.insert(item.get());

        // Removals, in contiguous runs from the end.
        int row = int(node->children.size()) - 1;
        // Going backwards keeps the rows still to be visited in place. With rows 1, 2 and 4 of 0
        // to 4 unwanted, row 4 goes first, then 1 to 2 as one run.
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
                // The subtree's entries go while its nodes still exist; the erase below destroys
                // them.
                forget(node->children[i].get());
                m_nodes.remove(node->children[i]->item.get(), node->children[i].get());
            }
            node->children.erase(node->children.begin() + first,
                                 node->children.begin() + row + 1);
            endRemoveRows();
            row = first - 1;
        }

        // Kept nodes that are out of order (a rename, another sort) move by a layout change.
        QHash<const TFSBaseItem *, int> position;
        // After the removals each remaining child is in the target, so the look-ups below find a
        // real position.
        position.reserve(target.size());
        for (int i = 0; i < target.size(); ++i)
            position.insert(target.at(i).get(), i);
        auto before = [&](const std::unique_ptr<Node> &a, const std::unique_ptr<Node> &b) {
            return position.value(a->item.get()) < position.value(b->item.get());
        };
        if (!std::is_sorted(node->children.begin(), node->children.end(), before)) {
            emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
            // This covers the whole model, not just this folder; indexes under other parents map
            // to themselves. Sorting moves the owning pointers but not the nodes, so the addresses
            // in the old indexes stay valid.
            const QModelIndexList persistentBefore = persistentIndexList();
            QList<Node *> nodesBefore;
            for (const QModelIndex &index : persistentBefore)
                nodesBefore.append(nodeOf(index));
            std::stable_sort(node->children.begin(), node->children.end(), before);
            QModelIndexList after;
            for (int i = 0; i < persistentBefore.size(); ++i)
                after.append(indexOf(nodesBefore.at(i), persistentBefore.at(i).column()));
            changePersistentIndexList(persistentBefore, after);
            emit layoutChanged({QPersistentModelIndex(parentIndex)});
        }
        // A merge can leave the rows as they were while sizes, dates or names have changed, so the
        // kept rows are repainted in all columns.
        if (!node->children.empty())
            emit dataChanged(index(0, 0, parentIndex),
                             index(int(node->children.size()) - 1, ColumnCount - 1,
                                   parentIndex));
        from = 0;
    }

    // Insertions, in contiguous runs; a batched apply yields to the event loop when its time
    // is up and goes on from where it stopped.
    QElapsedTimer clock;
    clock.start();
    int i = from;
    while (i < target.size()) {
        // A kept node already in its place needs no signal. In a resumed batch the rows before
        // `from` are still right, because another sync of this node would have replaced the job.
        if (i < int(node->children.size()) && node->children[i]->item == target.at(i)) {
            ++i;
            continue;
        }
        // The test i > from guarantees that each batch makes progress, however slow the first run
        // of insertions was.
        if (batched && i > from && clock.elapsed() >= kBatchMs) {
            // If the node is dropped or synced before the timer fires, this number is gone and the
            // rest of the batch is discarded.
            const quint64 id = startJob(node);
            QTimer::singleShot(0, this, [this, id, shownTarget, i] {
                resumeJob(id, shownTarget, i);
            });
            return;
        }
        // New items run up to the next kept node's place (kept nodes are in target order);
        // a batch takes at most 512 of them.
        const TFSBaseItem *next =
            i < int(node->children.size()) ? node->children[i]->item.get() : nullptr;
        // Rows i to i + 511 make 512. For example, a batched run starting at row 0 ends at row 511
        // at the latest, and the next starts at 512.
        const int cap = batched ? i + 511 : int(target.size()) - 1;
        int last = i;
        // With rows A, D and target A, B, C, D, the run starts at row 1, takes B and C and stops
        // before D, giving one insertion of rows 1 to 2.
        while (last + 1 < int(target.size()) && last + 1 <= cap
               && target.at(last + 1).get() != next)
            ++last;
        // The nodes are built before the insertion is announced, which keeps the time between the
        // begin and end signals short.
        std::vector<std::unique_ptr<Node>> fresh;
        fresh.reserve(size_t(last - i + 1));
        for (int k = i; k <= last; ++k)
            fresh.push_back(makeNode(node, shownTarget, k));
        beginInsertRows(parentIndex, i, last);
        for (auto &child : fresh)
            m_nodes.insert(child->item.get(), child.get());
        node->children.insert(node->children.begin() + i, std::make_move_iterator(fresh.begin()),
                              std::make_move_iterator(fresh.end()));
        endInsertRows();
        i = last + 1;
    }
}

void TProjectTreeModel::refresh(const TFSBaseItemPtr &item)
{
    // values() returns a copy of the list, which is needed because sync changes m_nodes during the
    // loop.
    for (Node *node : m_nodes.values(item.get()))
        sync(node);
}

// Updates the places that show the action's item. The item's own children are synced first, then
// each parent once, which removes a deleted item or moves a renamed one.
void TProjectTreeModel::onActionEnded(const TFSActionPtr &action)
{
    const TFSBaseItemPtr item = action->GetItem();
    if (!item)
        return;
    const QList<Node *> nodes = m_nodes.values(item.get());
    QSet<Node *> parents;
    for (Node *node : nodes) {
        sync(node);
        // A top row of the tree has a parent node without an item, so there is nothing to sync
        // there and the row is just repainted.
        if (node->parent && node->parent->item)
            parents.insert(node->parent);
        else if (node != m_top.get())
            emit dataChanged(indexOf(node), indexOf(node, ColumnCount - 1));
    }
    // A rename changes the parent's order and the node's text.
    for (Node *parent : std::as_const(parents))
        sync(parent);
    // A failure inside a larger action is not reported here; only an action without a parent
    // action is. The detailed error is preferred to the plain message.
    if (action->GetState() == TFSActionState::Failed && !action->parentAction())
        emit actionFailed(action->GetDescription(), action->GetErrorDetail().isEmpty()
                                                         ? action->GetMessage()
                                                         : action->GetErrorDetail());
}

QModelIndex TProjectTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    // Filled before the range check, since an unfilled node would make every row look out of
    // range.
    makeChildren(node);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= int(node->children.size()))
        return {};
    Node *child = node->children[row].get();
    // Refreshes the hint, so a later indexOf or parent call for this row needs no search.
    child->row = row;
    return createIndex(row, column, child);
}

QModelIndex TProjectTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // The result is in column 0, where Qt expects children to hang, whichever column was asked
    // about.
    return indexOf(nodeOf(child)->parent);
}

int TProjectTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, by Qt's convention for trees.
    if (parent.column() > 0)
        return 0;
    Node *node = nodeOf(parent);
    if (parent.isValid() && m_rules.mode == Mode::FileList)
        return 0; // the list is flat
    makeChildren(node);
    return int(node->children.size());
}

int TProjectTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// Answers without listing a folder where it can, because views ask this for each visible row to
// draw the expander.
bool TProjectTreeModel::hasChildren(const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    // In list mode the top level claims children without filling it; rowCount gives the real
    // number.
    if (node == m_top.get())
        return m_top->item ? true : !node->children.empty();
    if (m_rules.mode == Mode::FileList)
        return false;
    // Without this a large folder would show no expander, because it has zero rows until its job
    // delivers.
    if (node->job)
        return true; // rows on their way
    if (node->item->isDirectory() && node->item->GetLoadState() != TFSLoadState::Loaded)
        return true; // listed when expanded
    // Reached for loaded folders and for items that are not folders. A loaded folder holding only
    // files has no expander when the tree shows folders only.
    return rowCount(parent) > 0;
}

bool TProjectTreeModel::canFetchMore(const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    if (parent.isValid() && m_rules.mode == Mode::FileList)
        return false;
    // Only a folder that was never loaded qualifies, so a view asking again does not start a
    // second listing.
    return node->item && node->item->isDirectory()
           && node->item->GetLoadState() == TFSLoadState::NotLoaded;
}

void TProjectTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *node = nodeOf(parent);
    // Marks the node as filled, since sync ignores unfilled nodes and the new children would not
    // appear here.
    makeChildren(node);
    const TFSBaseItemPtr item = node->item;
    item->Reload({}, m_fetchMode);
    // A background reload shows the placeholder child while the listing runs.
    for (Node *shown : m_nodes.values(item.get()))
        sync(shown);
}

// 1536 gives "1.50 KB" and 1073741824 gives "1.00 GB". A negative size means there is none and
// gives empty text.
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

QIcon TProjectTreeModel::iconOf(const Node *node, bool expanded) const
{
    QString key = node->iconKey.isEmpty() ? iconKeyOf(node->item) : node->iconKey;
    // Only a virtual root gets the root icon; a plain folder used as root looks like any other
    // folder.
    if (node->item == root() && node->item->isVirtual())
        key = QStringLiteral(":root");
    else if (expanded && key == QLatin1String(":folder"))
        key = QStringLiteral(":open");
    auto it = m_iconCache.constFind(key);
    if (it != m_iconCache.constEnd())
        return *it;
    QStyle *style = QApplication::style();
    auto themed = [&](const QString &name, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(name, style ? style->standardIcon(fallback) : QIcon());
    };
    QIcon icon;
    if (key == QLatin1String(":loading"))
        icon = themed(QStringLiteral("view-refresh"), QStyle::SP_BrowserReload);
    else if (key == QLatin1String(":root"))
        icon = themed(QStringLiteral("folder-development"), QStyle::SP_DirHomeIcon);
    else if (key == QLatin1String(":virtual"))
        icon = themed(QStringLiteral("folder-bookmark"), QStyle::SP_DirLinkIcon);
    else if (key == QLatin1String(":open"))
        icon = themed(QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon);
    else if (key == QLatin1String(":folder"))
        icon = themed(QStringLiteral("folder"), QStyle::SP_DirClosedIcon);
    else {
        // Files by suffix only: no disk access while painting, one look-up per suffix.
        for (const QString &name : fileIconNames(key.mid(5))) {
            icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                break;
        }
        if (icon.isNull() && style)
            icon = style->standardIcon(QStyle::SP_FileIcon);
    }
    // Stored even when no icon was found, so the search is not repeated at each paint.
    m_iconCache.insert(key, icon);
    return icon;
}

// Text of the two FTP columns, used for both display and sorting. Items without FTP details give
// empty text.
QString TProjectTreeModel::cellText(const TFSBaseItemPtr &item, int column)
{
    const std::optional<TFSFtpDetails> ftp = ftpDetailsOf(item);
    if (!ftp)
        return QString();
    if (column == ColPermission)
        return ftp->permissionsKnown ? ftp->permissions : QString();
    // One of the two names is enough: owner "www" with no group shows as "www / ".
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
            // The editor gets this plain caption too, never the server caption above, so a rename
            // starts from the item's own name.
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
        return iconOf(node, false);
    } else if (role == Qt::ToolTipRole && file) {
        return file->GetDisplayPath();
    }
    return {};
}

// A top row has no parent item and cannot be renamed. Virtual folders can, but a file or folder
// linked directly into a virtual folder cannot; it can be renamed where it is shown inside its
// real folder.
bool TProjectTreeModel::canRename(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    Node *node = nodeOf(index);
    const TFSBaseItemPtr parentItem = node->parent ? node->parent->item : nullptr;
    if (node->item == TFSLoadingItem::instance() || !parentItem)
        return false;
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
    // An unchanged name starts no action, so closing the editor without typing does nothing.
    if (name == item->GetCaption())
        return false;
    if (const QString problem = checkItemName(name); !problem.isEmpty()) {
        emit actionFailed(tr("Rename"), problem);
        return false;
    }
    // No dataChanged is sent here. The new text and sort position appear when the action ends and
    // onActionEnded syncs the item and its parent.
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

// Empty space accepts drops at this stage; dropTarget decides whether there is a folder behind it.
// The placeholder can be neither dragged nor dropped on.
Qt::ItemFlags TProjectTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Node *node = nodeOf(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->item == TFSLoadingItem::instance())
        return f;
    // A drag carries the source folder along with the item, so a row without a parent item cannot
    // be dragged.
    if (node->parent && node->parent->item)
        f |= Qt::ItemIsDragEnabled;
    f |= Qt::ItemIsDropEnabled;
    if (index.column() == ColName && canRename(index))
        f |= Qt::ItemIsEditable;
    return f;
}

void TProjectTreeModel::sort(int column, Qt::SortOrder order)
{
    m_rules.sortColumn = column;
    m_rules.sortOrder = order;
    // Jobs still running have a copy of the old rules; syncing their nodes replaces those jobs, so
    // rows in the old order are not applied.
    resyncAll();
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

// Writes the process id, this model's address and then one address per node, in the order
// droppedItems reads them. Local files and folders are also offered as URLs, which other programs
// understand.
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
        // A selected row comes with one index per column, so each node is written only once.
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
    // Without local items no URL format is offered, so a drag of FTP or virtual items does not
    // look like files to other programs.
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

// The node whose item receives a drop, or null when the place takes none. In the tree, empty space
// has no folder behind it and is refused.
TProjectTreeModel::Node *TProjectTreeModel::dropTarget(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_top->item ? m_top.get() : nullptr; // the list's empty space: its folder
    Node *node = nodeOf(parent);
    if (node->item == TFSLoadingItem::instance())
        return nullptr;
    if (!node->item->isVirtual() && !node->item->isDirectory())
        node = node->parent; // dropping on a file drops into its folder
    // A file shown as the tree's root leads to the top node, which has no item, so that drop is
    // refused.
    return node && node->item ? node : nullptr;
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
        // Node addresses mean something only to a model of this process (the tree and the
        // file list of a panel hand items to each other).
        if (pid == QCoreApplication::applicationPid() && liveModels().contains(model)) {
            const auto *source = reinterpret_cast<const TProjectTreeModel *>(model);
            // A node may have been deleted since the drag began, so the addresses are only
            // compared with the source's current nodes.
            QSet<const Node *> live;
            for (Node *node : std::as_const(source->m_nodes))
                live.insert(node);
            while (!stream.atEnd()) {
                quintptr raw = 0;
                stream >> raw;
                const Node *node = reinterpret_cast<const Node *>(raw);
                // The order of these tests matters: the address is not followed until it is known
                // to be a current node.
                if (live.contains(node) && node->parent && node->parent->item)
                    items.append({node->parent->item, node->item});
            }
            // A drag from this process ends here, even when none of its nodes is left. One from
            // another process goes on to the URLs.
            return items;
        }
    }
    if (data->hasUrls()) {
        QString folder;
        for (const QUrl &url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = TFSLocalFileSystem::normalizePath(url.toLocalFile());
            // A path without a parent folder, such as a drive or file system root, is skipped
            // because each item needs a source folder.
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
    // Any action other than a move, a link included, is checked and later carried out as a copy.
    const int wanted = action == Qt::MoveAction ? fsdeMove : fsdeCopy;
    for (const auto &[sourceParent, item] : items) {
        // One item that the target refuses turns down the whole drop, so a drop is never carried
        // out in part because of a refusal.
        if (!(target->item->GetDropEffects(sourceParent, item, row) & wanted))
            return false;
    }
    return true;
}

// Hands each item to the target's DragDrop. Dropping A and B at row 2 of a virtual folder passes B
// for row 2 first, then A for row 2, so A ends up above B. Real folders have no user order and get
// -1.
bool TProjectTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                     int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    Node *target = dropTarget(parent);
    // Shared pointers to the target and the items are taken before the first DragDrop, since a
    // finished action can sync the model and delete nodes.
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
