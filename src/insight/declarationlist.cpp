/*
 * Turns the code manager's search records into self-contained places and serves them to a table
 * view, sorted and filtered. Data passes through three layers: the places, a permutation of their
 * indexes in sort order, and the visible rows, which are that permutation with the filtered-out
 * indexes left out. Sorting rearranges the permutation and then rebuilds the rows; filtering
 * rebuilds the rows alone. Neither moves a place, and a new set of places renews all three layers.
 */
#include "insight/declarationlist.h"

#include <QSet>

#include <algorithm>

namespace tessellon {

namespace {

unsigned kindBitOf(CodeItemKind k)
{
    switch (k) {
    case CodeItemKind::Function: return KindFunctions;
    case CodeItemKind::Class: case CodeItemKind::Interface: case CodeItemKind::Trait:
    case CodeItemKind::Enum: return KindClasses;
    case CodeItemKind::Constant: case CodeItemKind::EnumCase: return KindConstants;
    case CodeItemKind::Variable: return KindVariables;
    default: return 0;
    }
}

// Gives the class-like item a member is declared in, or null for a free declaration. Functions go
// through methodClass, other items through the type of their container.
const CodeItem *ownerOf(const CodeItem *item)
{
    if (isClassLikeKind(item->kind) || item->kind == CodeItemKind::Interface)
        return nullptr; // their container is their own body
    if (item->kind == CodeItemKind::Function)
        return item->methodClass ? item->methodClass->owner() : nullptr;
    // static_cast checks nothing at run time, so the container's type has to be tested before the
    // cast.
    if (item->container && (item->container->type() == CodeContainerType::Class
                            || item->container->type() == CodeContainerType::Interface))
        return static_cast<const CodePhpFunctionContainer *>(item->container)->owner();
    return nullptr;
}

} // namespace

QString declarationTypeWord(CodeItemKind kind)
{
    switch (kind) {
    case CodeItemKind::Function: return QStringLiteral("Function");
    case CodeItemKind::Variable: return QStringLiteral("Variable");
    case CodeItemKind::Constant: case CodeItemKind::EnumCase: return QStringLiteral("Constant");
    case CodeItemKind::Interface: return QStringLiteral("Interface");
    case CodeItemKind::Trait: return QStringLiteral("Trait");
    case CodeItemKind::Enum: return QStringLiteral("Enum");
    default: return QStringLiteral("Class");
    }
}

std::vector<DeclarationPlace> declarationPlaces(const std::vector<CodeSearchRec> &found)
{
    std::vector<DeclarationPlace> out;
    out.reserve(found.size());
    // Places of one file share its upper-cased name.
    QString lastFile;
    QString lastUpper;
    for (const CodeSearchRec &r : found) {
        // Lines count from 1, so a record with y at 0 or below has no position to jump to. The
        // result can therefore be shorter than the input.
        if (!r.item || r.y <= 0)
            continue;
        DeclarationPlace p;
        p.fileName = r.fileName;
        p.line = r.y;
        p.column = r.x;
        p.kind = r.item->kind;
        p.kindBit = kindBitOf(p.kind);
        p.name = r.name;
        const CodeItem *owner = ownerOf(r.item);
        p.display = owner ? QString::fromUtf8(owner->name + "::" + r.name)
                          : QString::fromUtf8(r.name);
        p.upperDisplay = p.display.toUpper();
        if (r.fileName != lastFile) {
            lastFile = r.fileName;
            lastUpper = r.fileName.toUpper();
        }
        p.upperFile = lastUpper;
        const QString position = QStringLiteral(" (Ln ") + QString::number(p.line)
                                 + QStringLiteral(": Col ") + QString::number(p.column) + u')';
        p.pathText = p.fileName + position;
        p.upperPath = lastUpper + position;
        out.push_back(std::move(p));
    }
    return out;
}

DeclarationListModel::DeclarationListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DeclarationListModel::setPlaces(std::vector<DeclarationPlace> places)
{
    beginResetModel();
    m_places = std::move(places);
    m_rows.clear();
    // The old rows index the places just replaced, so they must not serve as the base for
    // narrowing.
    m_filtered = false;
    // Starting from the identity makes equal keys in the stable sort fall back to the order in
    // which the places were given.
    m_order.resize(m_places.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = int(i);
    endResetModel();
    // Sorting ends in refill(), so a filter set earlier also applies to the new places.
    sort(m_sortColumn, m_sortOrder);
}

void DeclarationListModel::setFilter(const QString &name, const QString &file, unsigned kinds)
{
    const QString upperName = name.toUpper();
    const QString upperFile = file.toUpper();
    // Typing on narrows the rows already shown instead of walking every place again.
    const bool narrowing = m_filtered && kinds == m_kinds && upperFile == m_file
                           && upperName.startsWith(m_name);
    // The comparison with the old filter has to come before these assignments. Going from "get" to
    // "getN" narrows, as any text containing the longer string contains the shorter; going from
    // "get" to "set" starts again from m_order.
    m_name = upperName;
    m_file = upperFile;
    m_kinds = kinds;
    refill(narrowing);
}

void DeclarationListModel::refill(bool narrowing)
{
    beginResetModel();
    const bool all = m_name.isEmpty() && m_file.isEmpty() && m_kinds == KindAll;
    if (all) {
        m_rows = m_order;
    } else {
        std::vector<int> rows;
        // Both sources are already in sort order, so walking them in sequence keeps the rows
        // sorted without another sort.
        for (int i : narrowing ? m_rows : m_order) {
            const DeclarationPlace &p = m_places[size_t(i)];
            if (!(p.kindBit & m_kinds))
                continue;
            if (!m_name.isEmpty() && !p.upperDisplay.contains(m_name))
                continue;
            if (!m_file.isEmpty() && !p.upperFile.contains(m_file))
                continue;
            rows.push_back(i);
        }
        // The loop may be reading m_rows, so the new rows are gathered apart and moved in after
        // it.
        m_rows = std::move(rows);
    }
    m_filtered = true;
    endResetModel();
}

void DeclarationListModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    // Upper-cased keys made once per place: comparing them is much cheaper than comparing
    // without regard to case.
    auto key = [column](const DeclarationPlace &p) -> const QString & {
        return column == PathColumn ? p.upperPath : p.upperDisplay;
    };
    // Stability keeps the previous order among equals: sorting by name and then by type leaves the
    // names sorted within each type. Descending order swaps the comparison instead of reversing
    // the result, so this holds there too.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const DeclarationPlace &pa = m_places[size_t(a)];
        const DeclarationPlace &pb = m_places[size_t(b)];
        const int c = column == TypeColumn
                          ? declarationTypeWord(pa.kind).compare(declarationTypeWord(pb.kind))
                          : key(pa).compare(key(pb));
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // The rows still follow the old permutation, so they are rebuilt in full, not narrowed.
    refill();
}

QString DeclarationListModel::countText() const
{
    return QStringLiteral("%1/%2").arg(m_rows.size()).arg(m_places.size());
}

const DeclarationPlace *DeclarationListModel::placeAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    // The pointer aims into m_places and holds until setPlaces() replaces that vector.
    return &m_places[size_t(m_rows[size_t(row)])];
}

QStringList DeclarationListModel::fileNames() const
{
    QSet<QString> seen;
    QStringList out;
    for (const DeclarationPlace &p : m_places)
        if (!seen.contains(p.fileName)) {
            seen.insert(p.fileName);
            out << p.fileName;
        }
    out.sort();
    return out;
}

QString DeclarationListModel::caption(unsigned kinds)
{
    QString words;
    if (kinds & KindFunctions)
        words += QStringLiteral(" Function |");
    if (kinds & KindClasses)
        words += QStringLiteral(" Class | Interface |");
    if (kinds & KindConstants)
        words += QStringLiteral(" Constant |");
    if (kinds & KindVariables)
        words += QStringLiteral(" Variable |");
    // Functions and constants give " Function | Constant |", cut to " Function | Constant".
    // Without any kind the string is empty and chop() does nothing.
    words.chop(2); // the last " |"
    return QStringLiteral("Jump to") + QStringLiteral("%1 Declarations ").arg(words);
}

int DeclarationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeclarationListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant DeclarationListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which placeAt() answers with null, so it needs no check of its
    // own.
    const DeclarationPlace *p = placeAt(index.row());
    if (!p || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn: return p->display;
    case TypeColumn: return declarationTypeWord(p->kind);
    default: return p->fileName;
    }
}

QVariant DeclarationListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"Name", "Type", "Path"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

} // namespace tessellon
