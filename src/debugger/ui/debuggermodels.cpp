/*
 * Feeds the debugger's views: a lazily loaded property tree, the call stack, the breakpoints and
 * an event log. The tree owns its nodes, and its model indexes carry raw pointers to them, so
 * structural changes have to be announced to the views. When a view wants more members, fetchMore
 * emits pageRequested and returns; the reply comes back later through appendPage, matched by full
 * name. The breakpoints model keeps only a row count and reads the rest from the list it was
 * given, so refresh has to follow a change of that list.
 */
#include "debugger/ui/debuggermodels.h"

#include <QDateTime>
#include <QLocale>

namespace tessellon {

namespace {

// Between the names of a row path: a character no name holds.
constexpr QChar kPathSeparator(0x1F);

} // namespace

// One row of the tree. A node owns its children and points back to its parent without owning it.
// Nodes live on the heap, so their addresses stay the same when a children vector grows; the
// pointers held in model indexes depend on that.
struct TPropertyTreeModel::Node
{
    QString name, type, value, fullname;
    int contextId = 0;
    int numChildren = 0;  // as the engine reports it; may exceed the members loaded
    int nextPage = 0;     // the page to ask for next
    bool pageRequested = false;
    bool truncated = false; // the engine sent only part of the value
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Searches the parent's children, so the cost grows with the number of siblings. A node
    // without a parent reports 0.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return int(i);
        }
        return 0;
    }
};

TPropertyTreeModel::TPropertyTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
}

TPropertyTreeModel::~TPropertyTreeModel() = default;

// Replacing the hidden root frees the whole tree. The reset makes views drop their indexes, whose
// pointers would otherwise refer to freed nodes.
void TPropertyTreeModel::clear()
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    endResetModel();
}

// Adds a top-level row that has only a name and context until setRoot fills it. The returned row
// number is what setRoot and appendUnder expect; it stays valid until clear(), since top-level
// rows are only appended.
int TPropertyTreeModel::addRoot(const QString &name, int contextId)
{
    const int row = int(m_root->children.size());
    beginInsertRows({}, row, row);
    auto n = std::make_unique<Node>();
    n->name = name;
    n->contextId = contextId;
    n->parent = m_root.get();
    m_root->children.push_back(std::move(n));
    endInsertRows();
    return row;
}

// Loads a node and, by recursion, the members sent with it. It emits no model signals, so the node
// must not be visible to a view yet: callers fill a detached node and then insert it between
// beginInsertRows and endInsertRows. contextId must be set beforehand, because the members copy
// it.
void TPropertyTreeModel::fill(Node *n, const IXMLPropertyType &p)
{
    // A name set by the caller wins, which lets members show their short name. Only an unnamed
    // node takes the full name, or the short one if there is no full name.
    if (n->name.isEmpty())
        n->name = p.Fullname().isEmpty() ? p.Name() : p.Fullname();
    n->fullname = p.Fullname();
    n->type = p.Classname().isEmpty() ? p.Type()
                                      : QStringLiteral("class ") + p.Classname();
    n->value.clear();
    n->children.clear();
    n->numChildren = 0;
    n->nextPage = 0;
    n->pageRequested = false;
    n->truncated = false;
    if (!p.Children()) {
        n->value = p.DisplayValue(&n->truncated);
        return;
    }
    bool ok = false;
    // The declared count may exceed the members sent. With numchildren 100 and 32 members, the
    // value reads "(100)" and canFetchMore sees 32 < 100. If the attribute is missing or not a
    // number, the members received are counted instead.
    const int declared = p.element().attribute(QStringLiteral("numchildren")).toInt(&ok);
    const QList<IXMLPropertyType> members = p.Items();
    n->numChildren = ok ? declared : int(members.size());
    n->value = QStringLiteral("(%1)").arg(n->numChildren);
    for (const IXMLPropertyType &m : members) {
        auto c = std::make_unique<Node>();
        c->parent = n;
        c->contextId = n->contextId;
        c->name = m.Name();
        fill(c.get(), m);
        n->children.push_back(std::move(c));
    }
    // Members came as page 0 (or the page the reply names); the next one follows it.
    n->nextPage = qMax(0, p.Page()) + 1;
}

// Replaces the content of a top-level row but keeps the row itself and its name. A null property
// shows `error` as the value; a row out of range is ignored.
void TPropertyTreeModel::setRoot(int row, const IXMLPropertyType *property, const QString &error)
{
    if (row < 0 || row >= int(m_root->children.size()))
        return;
    Node *n = m_root->children[size_t(row)].get();
    const QModelIndex at = index(row, 0);
    // The last row passed to beginRemoveRows is inclusive, so an empty list would announce the
    // range 0 to -1. The insertion below is guarded for the same reason.
    if (!n->children.empty()) {
        beginRemoveRows(at, 0, int(n->children.size()) - 1);
        n->children.clear();
        endRemoveRows();
    }
    const QString name = n->name;
    if (property) {
        // Fill a detached node first, then move its members in, so the view hears of them.
        Node filled;
        filled.name = name;
        // Set before fill(), which hands the context on to the members.
        filled.contextId = n->contextId;
        fill(&filled, *property);
        n->type = filled.type;
        n->value = filled.value;
        n->fullname = filled.fullname;
        n->numChildren = filled.numChildren;
        n->nextPage = filled.nextPage;
        n->pageRequested = false;
        n->truncated = filled.truncated;
        if (!filled.children.empty()) {
            beginInsertRows(at, 0, int(filled.children.size()) - 1);
            for (auto &c : filled.children) {
                // The members still point to `filled`, which is destroyed at the end of this
                // block, so they are linked to the lasting node.
                c->parent = n;
                n->children.push_back(std::move(c));
            }
            endInsertRows();
        }
    } else {
        n->type.clear();
        n->value = error;
        // With no members left and a count of 0, hasChildren is false and the error row cannot be
        // expanded.
        n->numChildren = 0;
    }
    // Inserting and removing children does not repaint the row itself, so its new type and value
    // are announced separately.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Makes the expression the only top-level row, dropping earlier results. The returned index refers
// to that row.
QModelIndex TPropertyTreeModel::setEvaluation(const QString &name,
                                              const IXMLPropertyType *property,
                                              const QString &error)
{
    clear();
    const int row = addRoot(name);
    setRoot(row, property,
            property ? QString() : QStringLiteral("<cannot evaluate expression: %1>").arg(error));
    return index(row, 0);
}

// Adds one property as the last child of a top-level row. Its name is left empty, so fill() uses
// the full name where there is one.
void TPropertyTreeModel::appendUnder(int row, const IXMLPropertyType &property)
{
    if (row < 0 || row >= int(m_root->children.size()))
        return;
    Node *parentNode = m_root->children[size_t(row)].get();
    const int at = int(parentNode->children.size());
    beginInsertRows(index(row, 0), at, at);
    auto c = std::make_unique<Node>();
    c->parent = parentNode;
    c->contextId = parentNode->contextId;
    fill(c.get(), property);
    parentNode->children.push_back(std::move(c));
    endInsertRows();
}

// Searches depth first and returns the first match in row order. Nodes without a full name cannot
// match, but their children are still searched.
TPropertyTreeModel::Node *TPropertyTreeModel::findByFullname(Node *from,
                                                             const QString &fullname) const
{
    if (!from->fullname.isEmpty() && from->fullname == fullname)
        return from;
    for (auto &c : from->children) {
        if (Node *hit = findByFullname(c.get(), fullname))
            return hit;
    }
    return nullptr;
}

// Takes the reply to pageRequested and appends its members to the row with that full name. Returns
// false when no such row exists, for example after clear().
bool TPropertyTreeModel::appendPage(const QString &fullname, const IXMLPropertyType &page)
{
    Node *n = findByFullname(m_root.get(), fullname);
    if (!n)
        return false;
    const QList<IXMLPropertyType> members = page.Items();
    n->pageRequested = false;
    // The maximum keeps a late reply from moving the counter back: with nextPage 3, a reply for
    // page 1 gives max(3, 2) = 3.
    n->nextPage = qMax(n->nextPage, page.Page() + 1);
    if (members.isEmpty()) {
        // Lowering the count to what is loaded ends the paging. If 100 were declared and 64
        // arrived, 64 < 64 is false in canFetchMore, so no further request goes out.
        n->numChildren = int(n->children.size()); // nothing more to ask for
        return true;
    }
    const QModelIndex at = indexOf(n);
    const int first = int(n->children.size());
    beginInsertRows(at, first, first + int(members.size()) - 1);
    for (const IXMLPropertyType &m : members) {
        auto c = std::make_unique<Node>();
        c->parent = n;
        c->contextId = n->contextId;
        c->name = m.Name();
        fill(c.get(), m);
        n->children.push_back(std::move(c));
    }
    endInsertRows();
    return true;
}

// Swaps a partly sent value for the whole one and updates the truncated flag with it. Rows with
// loaded members are refused, since their value is the member count.
bool TPropertyTreeModel::setWholeValue(const QString &fullname, const IXMLPropertyType &whole)
{
    Node *n = findByFullname(m_root.get(), fullname);
    if (!n || !n->children.empty())
        return false;
    n->value = whole.DisplayValue(&n->truncated);
    const QModelIndex at = indexOf(n);
    emit dataChanged(at.siblingAtColumn(0), at.siblingAtColumn(ColumnCount - 1));
    return true;
}

QString TPropertyTreeModel::fullnameAt(const QModelIndex &index) const
{
    return index.isValid() ? node(index)->fullname : QString();
}

int TPropertyTreeModel::contextIdAt(const QModelIndex &index) const
{
    return index.isValid() ? node(index)->contextId : 0;
}

bool TPropertyTreeModel::isTruncated(const QModelIndex &index) const
{
    return index.isValid() && node(index)->truncated;
}

// Joins the names from the top-level row down to this one, leaving out the hidden root. An invalid
// index gives an empty path.
QString TPropertyTreeModel::pathOf(const QModelIndex &index) const
{
    QStringList parts;
    for (const Node *n = index.isValid() ? node(index) : nullptr; n && n != m_root.get();
         n = n->parent)
        parts.prepend(n->name);
    return parts.join(kPathSeparator);
}

// Extends a parent path that is already known, which saves climbing the tree for each row. The
// index must be valid. An empty parentPath still puts a separator in front, so for top-level rows
// the result differs from the one-argument form.
QString TPropertyTreeModel::pathOf(const QModelIndex &index, const QString &parentPath) const
{
    return parentPath + kPathSeparator + node(index)->name;
}

int TPropertyTreeModel::findRoot(const QString &name) const
{
    for (size_t i = 0; i < m_root->children.size(); ++i) {
        if (m_root->children[i]->name == name)
            return int(i);
    }
    return -1;
}

TPropertyTreeModel::Node *TPropertyTreeModel::node(const QModelIndex &index) const
{
    // An invalid index stands for the hidden root, so index() and rowCount() treat top-level rows
    // like the others.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

// Gives the column 0 index of a node, the column under which children hang. The hidden root maps
// to the invalid index, so it never appears as a row.
QModelIndex TPropertyTreeModel::indexOf(Node *n) const
{
    if (!n || n == m_root.get())
        return {};
    return createIndex(n->row(), 0, n);
}

QModelIndex TPropertyTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *p = node(parent);
    if (row < 0 || row >= int(p->children.size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex TPropertyTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(node(child)->parent);
}

int TPropertyTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children; otherwise the same members would also hang under the type and
    // value cells.
    if (parent.column() > 0)
        return 0;
    return int(node(parent)->children.size());
}

int TPropertyTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TPropertyTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Node *n = node(index);
    switch (index.column()) {
    case NameColumn:
        return n->name;
    case TypeColumn:
        return n->type;
    default:
        // The node keeps the full text; only what the view gets is cut, to 1000 characters in the
        // cell and 10000 in the tooltip. isTruncated does not report this cut, only the one made
        // by the engine.
        return role == Qt::DisplayRole ? n->value.left(1000) : n->value.left(10000);
    }
}

QVariant TPropertyTreeModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {"Name", "Type", "Value"};
    // The section is used as an array index unchecked, so it must be 0 to 2.
    return tr(names[section]);
}

bool TPropertyTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *n = node(parent);
    // The declared count matters too: a row whose members have not arrived yet can still be
    // expanded, which leads the view to fetchMore.
    return !n->children.empty() || n->numChildren > 0;
}

// More can be asked for only below a real row that has a full name to request by, has no request
// pending and holds fewer members than declared.
bool TPropertyTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *n = node(parent);
    return parent.isValid() && !n->fullname.isEmpty() && !n->pageRequested
        && int(n->children.size()) < n->numChildren;
}

void TPropertyTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *n = node(parent);
    // Set before the signal, because a directly connected slot may answer at once through
    // appendPage, which clears the flag. Setting it afterwards would block all later pages.
    n->pageRequested = true;
    emit pageRequested(n->fullname, n->contextId, n->nextPage);
}

// ---------------------------------------------------------------------------------------------

void TCallStackModel::setFrames(const QList<Frame> &frames)
{
    beginResetModel();
    m_frames = frames;
    endResetModel();
}

int TCallStackModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_frames.size());
}

int TCallStackModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TCallStackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Frame &f = m_frames.at(index.row());
    switch (index.column()) {
    case 0:
        return f.function;
    case 1:
        return f.line;
    default:
        return f.file;
    }
}

QVariant TCallStackModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {"Function", "Line", "File name"};
    return tr(names[section]);
}

// ---------------------------------------------------------------------------------------------

TBreakpointsModel::TBreakpointsModel(TXdebugBreakpointList *list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list), m_rows(list->Count())
{
}

// Brings the view in line with the list after breakpoints were added, removed or changed.
void TBreakpointsModel::refresh()
{
    // The same rows changed in place: the view keeps its selection and current row.
    if (m_rows == m_list->Count()) {
        // With no rows there is no valid index to report as changed.
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, 1));
        return;
    }
    beginResetModel();
    // The count changes only inside the reset, so the view never sees rowCount jump without
    // notice.
    m_rows = m_list->Count();
    endResetModel();
}

int TBreakpointsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TBreakpointsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TBreakpointsModel::data(const QModelIndex &index, int role) const
{
    // Checked against the live list, not m_rows, because the list may have shrunk since the last
    // refresh.
    if (!index.isValid() || index.row() >= m_list->Count())
        return {};
    const TXdebugBreakpoint &bp = m_list->Item(index.row());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return bp.enabled ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool isLine = bp.kind == TXdebugBreakpointKind::Line;
    if (index.column() == 0)
        return isLine ? QVariant(bp.line) : QVariant();
    // A line breakpoint in a.php with condition $i > 5 and hitValue 0 reads "a.php  [if $i > 5]";
    // the hit part appears only for a positive hitValue.
    QString text = isLine ? bp.fileName : tr("Exception: %1").arg(bp.exceptionName);
    if (!bp.condition.isEmpty())
        text += QStringLiteral("  [if ") + bp.condition + QLatin1Char(']');
    if (bp.hitValue > 0)
        text += QStringLiteral("  [hit %1 %2]").arg(bp.hitCondition).arg(bp.hitValue);
    return text;
}

// Accepts two edits, both in column 0: the check mark switches a breakpoint on or off, and typed
// text moves a line breakpoint. Everything else returns false.
bool TBreakpointsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_list->Count())
        return false;
    if (role == Qt::CheckStateRole && index.column() == 0) {
        m_list->SetEnabled(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole && index.column() == 0
        && m_list->Item(index.row()).kind == TXdebugBreakpointKind::Line) {
        bool ok = false;
        const int line = value.toInt(&ok);
        if (!ok || line <= 0)
            return false; // a line that is not a number is ignored
        // Changes a copy and hands it to Update, so the other fields are kept and the list itself
        // makes the change.
        TXdebugBreakpoint bp = m_list->Item(index.row());
        bp.line = line;
        m_list->Update(index.row(), bp);
        return true;
    }
    return false;
}

// Must agree with setData: the first column can be checked on each row, but edited only for line
// breakpoints, as exceptions have no line.
Qt::ItemFlags TBreakpointsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
        if (index.row() < m_list->Count()
            && m_list->Item(index.row()).kind == TXdebugBreakpointKind::Line)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant TBreakpointsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? tr("Line") : tr("File name");
}

// ---------------------------------------------------------------------------------------------

void TEventLogModel::add(const QString &message)
{
    // The newest message goes on top, so the announced row is 0 and has to match the prepend
    // below.
    beginInsertRows({}, 0, 0);
    // The time is turned into text once, when the message is added, so later locale changes do not
    // affect old lines.
    m_lines.prepend(QStringLiteral("%1: %2").arg(
        QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), message));
    endInsertRows();
}

void TEventLogModel::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

int TEventLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TEventLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_lines.at(index.row());
}

} // namespace tessellon
