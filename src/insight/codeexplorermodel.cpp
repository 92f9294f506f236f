/*
 * Shows the parsed contents of one file as a two-column Qt tree with two top rows, the file itself
 * and the search results. A refresh first builds a tree of plain Specs from the container, then
 * merges it into the Nodes by key, so nodes that survive keep their address and views keep their
 * state. The search results are copied from the nodes of the first tree, so they have to be
 * rebuilt after each merge into it. Nodes hold copies of names, texts and positions, so the
 * container is not needed once showContainer() has returned.
 */
#include "insight/codeexplorermodel.h"

#include <QHash>

namespace tessellon {

// A live row of the tree. Model indexes carry the raw Node address, so a node must not move while
// it exists; that is why children are held by unique_ptr and not by value.
struct CodeExplorerModel::Node {
    TCodeNodeType type = cntNone;
    QString key;        // type and name: what a refresh matches nodes by
    QString text;
    QString second;
    QString hint;
    QString file;
    int line = 0;
    int column = 0;
    QByteArray name;
    bool dynamic = false;
    // Null for the two top rows only.
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Searches the parent's children, so the cost grows with the number of siblings. Both top rows
    // yield 0 here, although the search root is row 1, so indexOf() handles them before calling
    // this.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return 0;
    }
};

// The wanted state of a row, built without touching the model. It has no parent and no fixed
// address, so Specs can be moved and thrown away freely; merge() carries them over into Nodes.
struct CodeExplorerModel::Spec {
    TCodeNodeType type = cntNone;
    QString key;
    QString text;
    QString second;
    QString hint;
    QString file;
    int line = 0;
    int column = 0;
    QByteArray name;
    bool dynamic = false;
    std::vector<Spec> children;
};

namespace {

// Tells which rows show their number of children in the second column. The search root is one of
// them, so it shows the number of hits, while the file root is not.
bool isGroup(TCodeNodeType t)
{
    switch (t) {
    case cntIncludedFiles: case cntFunctions: case cntConsts: case cntVariables:
    case cntVariableList: case cntClasses: case cntInterfaces: case cntTraits: case cntEnums:
    case cntNamespaces: case cntRootFilter:
        return true;
    default:
        return false;
    }
}

// Indexed by an include item's byte0, so the order must follow the values stored there.
const char *const kIncludeWords[] = {"include", "include_once", "require", "require_once"};

// The words come out in table order, not in source order: a member written "static public" reads
// "public static".
QString modifierWords(uint8_t flags)
{
    static const std::pair<uint8_t, const char *> words[] = {
        {CodeFlagPublic, "public"}, {CodeFlagProtected, "protected"},
        {CodeFlagPrivate, "private"}, {CodeFlagStatic, "static"},
        {CodeFlagAbstract, "abstract"}, {CodeFlagFinal, "final"}};
    QStringList out;
    for (const auto &[flag, word] : words)
        if (flags & flag)
            out << QString::fromLatin1(word);
    return out.join(u' ');
}

// Gives text such as "&$list" or, with defaults, "$n = 1".
QString paramText(const CodeItem *p, bool withDefault)
{
    QString s = (p->byReference() ? QStringLiteral("&$") : QStringLiteral("$"))
                + QString::fromUtf8(p->name);
    if (withDefault && p->defaultValue)
        s += QStringLiteral(" = ") + QString::fromUtf8(p->defaultValue->name);
    return s;
}

QString paramsText(const CodeItem *f, bool withDefault)
{
    QStringList out;
    for (const CodeItem *p = f->firstParam; p; p = p->nextSame)
        out << paramText(p, withDefault);
    return out.join(QStringLiteral(", "));
}

QString untabbed(QString s)
{
    return s.replace(u'\t', u' ');
}

} // namespace

// The two roots live as long as the model and are never matched by key, so theirs stay empty.
CodeExplorerModel::CodeExplorerModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
    , m_filterRoot(std::make_unique<Node>())
{
    m_root->type = cntRoot;
    m_root->text = QStringLiteral("Untitled");
    m_filterRoot->type = cntRootFilter;
    m_filterRoot->text = QStringLiteral("Search results in Untitled");
}

CodeExplorerModel::~CodeExplorerModel() = default;

QModelIndex CodeExplorerModel::rootIndex() const
{
    return createIndex(0, 0, m_root.get());
}

QModelIndex CodeExplorerModel::filterRootIndex() const
{
    return createIndex(1, 0, m_filterRoot.get());
}

CodeExplorerModel::Node *CodeExplorerModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

// The roots have no parent to search for their row, so their rows 0 and 1 are fixed here and must
// agree with index().
QModelIndex CodeExplorerModel::indexOf(Node *node, int column) const
{
    if (node == m_root.get())
        return createIndex(0, column, node);
    if (node == m_filterRoot.get())
        return createIndex(1, column, node);
    return createIndex(node->row(), column, node);
}

// Without a valid parent only rows 0 and 1 exist, the two roots; below them the row picks a child
// of the parent's node.
QModelIndex CodeExplorerModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column > 1 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row == 0)
            return createIndex(0, column, m_root.get());
        if (row == 1)
            return createIndex(1, column, m_filterRoot.get());
        return {};
    }
    Node *p = nodeOf(parent);
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex CodeExplorerModel::parent(const QModelIndex &child) const
{
    Node *n = nodeOf(child);
    if (!n || !n->parent)
        return {};
    return indexOf(n->parent);
}

int CodeExplorerModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 2;
    // By Qt's convention only the first column has children; otherwise each row's subtree would
    // show up twice.
    if (parent.column() != 0)
        return 0;
    Node *n = nodeOf(parent);
    return n ? int(n->children.size()) : 0;
}

int CodeExplorerModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CodeExplorerModel::data(const QModelIndex &index, int role) const
{
    const Node *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? n->text : n->second;
    case Qt::ToolTipRole:
        // An invalid variant, rather than an empty string, tells the view that there is no
        // tooltip.
        return n->hint.isEmpty() ? QVariant() : QVariant(n->hint);
    case NodeTypeRole: return int(n->type);
    case FileRole: return n->file;
    case LineRole: return n->line;
    case ColumnRole: return n->column;
    case NameRole: return QString::fromUtf8(n->name);
    case IncludeDynamicRole: return n->dynamic;
    default: return {};
    }
}

// Makes one row from an item. The node type the caller passes, not the item's kind, picks the
// wording, so the same function item can read "Class constructor" or show its own name.
CodeExplorerModel::Spec CodeExplorerModel::itemSpec(const CodeItem *item, TCodeNodeType type)
{
    Spec s;
    s.type = type;
    s.name = item->name;
    s.file = m_fileName;
    s.line = item->y;
    s.column = item->x;
    const QString name = QString::fromUtf8(item->name);
    QString hint;
    switch (type) {
    case cntIncludeFile: {
        // Values above 3 are clamped to "require_once", so an unexpected byte cannot read past the
        // word table.
        const QString word = QString::fromLatin1(kIncludeWords[std::min<int>(item->byte0, 3)]);
        s.dynamic = item->byte1 != 0;
        s.text = word + u' ' + name;
        if (s.dynamic)
            s.second = QStringLiteral("(dynamic)");
        hint = word + (s.dynamic ? QStringLiteral(" dynamic ") : QStringLiteral(" ")) + name;
        break;
    }
    case cntFunction:
    case cntClassContructor:
    case cntClassDestructor: {
        const QString ref = item->returnsReference() ? QStringLiteral("&") : QString();
        // The ampersand and the parameters appear in the row only when m_showParams is set, giving
        // for example "&find($key)". The hint carries them regardless, along with the default
        // values.
        s.text = type == cntClassContructor   ? QStringLiteral("Class constructor")
                 : type == cntClassDestructor ? QStringLiteral("Class destructor")
                 : m_showParams ? ref + name + u'(' + paramsText(item, false) + u')'
                                : name;
        QString mods = modifierWords(item->flags);
        hint = (mods.isEmpty() ? QString() : mods + u' ') + QStringLiteral("function")
               + (item->returnsReference() ? QStringLiteral(" &") : QStringLiteral(" ")) + name
               + u'(' + paramsText(item, true) + u')';
        break;
    }
    case cntConst: {
        s.text = name;
        const QString mods = modifierWords(item->flags);
        hint = (mods.isEmpty() ? QString() : mods + u' ') + QStringLiteral("const ") + name;
        break;
    }
    case cntVariable: {
        s.text = u'$' + name;
        const QString mods = modifierWords(item->flags);
        // Members show their modifiers, as in "private static $cache"; one without any reads
        // "variable $cache".
        hint = (mods.isEmpty() ? QStringLiteral("variable") : mods) + QStringLiteral(" $")
               + name;
        break;
    }
    case cntClass:
    case cntTrait:
    case cntEnum:
    case cntInterface: {
        s.text = name;
        QStringList words;
        if (item->container && isClassLikeKind(item->kind)) {
            // The cast is valid only for class-like kinds. An interface's container lacks the
            // parent name and modifier read below, hence the kind check before it.
            const auto *c = static_cast<const CodePhpClassContainer *>(item->container);
            if (c->modifier == 1)
                words << QStringLiteral("abstract");
            else if (c->modifier == 2)
                words << QStringLiteral("final");
            words << (item->kind == CodeItemKind::Trait  ? QStringLiteral("trait")
                      : item->kind == CodeItemKind::Enum ? QStringLiteral("enum")
                                                         : QStringLiteral("class"))
                  << name;
            if (!c->parentName.isEmpty())
                words << QStringLiteral("extends") << QString::fromUtf8(c->parentName);
            if (!c->interfaceNames().isEmpty()) {
                words << QStringLiteral("implements");
                for (const QByteArray &i : c->interfaceNames())
                    words << QString::fromUtf8(i);
            }
        } else {
            words << QStringLiteral("interface") << name;
        }
        hint = words.join(u' ');
        break;
    }
    case cntNamespace:
        s.text = name;
        hint = QStringLiteral("namespace ") + name;
        break;
    default:
        s.text = name;
        break;
    }
    hint += QStringLiteral("\nDeclared in: ") + m_fileName;
    if (item->doc && !item->doc->name.isEmpty())
        hint += QStringLiteral("\nDescription: ") + QString::fromUtf8(item->doc->name).trimmed();
    s.hint = untabbed(hint);
    // The position is left out of the key on purpose: a declaration that only moved to another
    // line keeps its node and merely gets new numbers. The separator keeps the type number and the
    // name from running together.
    s.key = QString::number(int(type)) + u'\x1f' + name;
    return s;
}

// Appends one group with its items to the output. An empty group is dropped unless `always` is
// set. Class and interface items get their members through classSpecs(), which calls back here for
// each member group.
void CodeExplorerModel::groupSpec(std::vector<Spec> &out, TCodeNodeType groupType,
                                  TCodeNodeType itemType, const QString &title,
                                  const CodeItemSortedList *list, bool always)
{
    Spec g;
    g.type = groupType;
    g.text = title;
    g.key = QString::number(int(groupType));
    if (list) {
        for (const CodeItem *first : list->items()) {
            // Items without a source line cannot be jumped to and are left out. Variables are let
            // through for now, because the first of a chain may lack a line while later
            // occurrences have one.
            if (first->y <= 0 && itemType != cntVariable)
                continue;
            if (itemType == cntVariable && first->nextSame) {
                // The same name several times: one list with a node per occurrence.
                Spec l;
                l.type = cntVariableList;
                l.text = u'$' + QString::fromUtf8(first->name);
                l.name = first->name;
                l.key = QString::number(int(cntVariableList)) + u'\x1f' + l.text;
                int n = 0;
                for (const CodeItem *i = first; i; i = i->nextSame) {
                    if (i->y <= 0)
                        continue;
                    Spec v = itemSpec(i, cntVariable);
                    // merge() needs distinct keys among siblings, and all occurrences share one
                    // name, so each gets a running number. Three occurrences of $x end in 0, 1 and
                    // 2.
                    v.key += u'\x1f' + QString::number(n++);
                    l.children.push_back(std::move(v));
                }
                // A chain in which no occurrence has a line leaves no list behind.
                if (!l.children.empty())
                    g.children.push_back(std::move(l));
                continue;
            }
            if (first->y <= 0)
                continue;
            // For anything but variables only the first item of a same-name chain gets a row,
            // which also keeps the keys in the group distinct.
            g.children.push_back(itemSpec(first, itemType));
            if (isClassLikeKind(first->kind) || first->kind == CodeItemKind::Interface)
                g.children.back().children = classSpecs(first);
        }
    }
    if (always || !g.children.empty())
        out.push_back(std::move(g));
}

// Lists what a class or interface declares: its parents first, then its members in groups. An item
// without a container yields no rows.
std::vector<CodeExplorerModel::Spec> CodeExplorerModel::classSpecs(const CodeItem *cls)
{
    std::vector<Spec> out;
    const auto *ic = static_cast<const CodePhpInterfaceContainer *>(cls->container);
    if (!ic)
        return out;
    // Rows for parent names have no position, so their line stays 0; they carry only the name and
    // the text.
    auto entry = [&](TCodeNodeType type, const QByteArray &name, const QString &text) {
        Spec s;
        s.type = type;
        s.name = name;
        s.text = text;
        s.key = QString::number(int(type)) + u'\x1f' + text;
        return s;
    };
    if (isClassLikeKind(cls->kind)) {
        const auto *c = static_cast<const CodePhpClassContainer *>(ic);
        if (!c->parentName.isEmpty())
            out.push_back(entry(cntClassExtends, c->parentName,
                                QStringLiteral("Extends: ") + QString::fromUtf8(c->parentName)));
        if (!c->interfaceNames().isEmpty()) {
            Spec g = entry(cntClassImplements, {}, QStringLiteral("Implements"));
            for (const QByteArray &n : c->interfaceNames())
                g.children.push_back(entry(cntClassImplement, n, QString::fromUtf8(n)));
            out.push_back(std::move(g));
        }
        // The line check leaves out constructors that have no place in the source.
        if (c->constructor && c->constructor->y > 0)
            out.push_back(itemSpec(c->constructor, cntClassContructor));
        if (c->destructor && c->destructor->y > 0)
            out.push_back(itemSpec(c->destructor, cntClassDestructor));
        groupSpec(out, cntFunctions, cntFunction, QStringLiteral("Functions"),
                  c->list(CodeContainer::Functions));
        groupSpec(out, cntVariables, cntVariable, QStringLiteral("Variables"),
                  c->list(CodeContainer::Variables));
        groupSpec(out, cntConsts, cntConst, QStringLiteral("Consts"),
                  c->list(CodeContainer::Constants));
    } else {
        if (!ic->interfaceNames().isEmpty()) {
            Spec g = entry(cntInterfaceExtends, {}, QStringLiteral("Extends"));
            for (const QByteArray &n : ic->interfaceNames())
                g.children.push_back(entry(cntInterfaceExtend, n, QString::fromUtf8(n)));
            out.push_back(std::move(g));
        }
        groupSpec(out, cntFunctions, cntFunction, QStringLiteral("Functions"),
                  ic->list(CodeContainer::Functions));
        groupSpec(out, cntConsts, cntConst, QStringLiteral("Consts"),
                  ic->list(CodeContainer::Constants));
    }
    // The variables of a method body ("this" and locals) are not members.
    for (Spec &s : out)
        if (s.type == cntVariables)
            s.children.erase(std::remove_if(s.children.begin(), s.children.end(),
                                            [](const Spec &v) { return v.line <= 0
                                                                       && v.children.empty(); }),
                             s.children.end());
    return out;
}

// Sets the order of the groups below the file root. Six of them appear even when empty, so the
// outline keeps its shape between files, while traits, enums and namespaces show only when there
// are some. A null file gives no groups, which makes merge() empty the tree.
std::vector<CodeExplorerModel::Spec> CodeExplorerModel::rootSpecs(const CodeFileContainer *file)
{
    std::vector<Spec> out;
    if (!file)
        return out;
    groupSpec(out, cntIncludedFiles, cntIncludeFile, QStringLiteral("Dependencies"),
              file->fileList(CodeFileContainer::Includes), true);
    // Classes, traits and enums share the model's class list: each kind gets its group.
    CodeItemSortedList classes, traits, enums;
    // The local lists only borrow the items, which still belong to the file's container. Only the
    // head of each chain is passed on, so its kind decides the group for the whole name.
    if (const CodeItemSortedList *l = file->list(CodeContainer::Classes))
        for (CodeItem *i : l->items())
            (i->kind == CodeItemKind::Trait ? traits
             : i->kind == CodeItemKind::Enum ? enums : classes).insert(i);
    groupSpec(out, cntClasses, cntClass, QStringLiteral("Classes"), &classes, true);
    groupSpec(out, cntFunctions, cntFunction, QStringLiteral("Functions"),
              file->list(CodeContainer::Functions), true);
    groupSpec(out, cntVariables, cntVariable, QStringLiteral("Variables"),
              file->list(CodeContainer::Variables), true);
    groupSpec(out, cntConsts, cntConst, QStringLiteral("Consts"),
              file->list(CodeContainer::Constants), true);
    groupSpec(out, cntInterfaces, cntInterface, QStringLiteral("Interfaces"),
              file->list(CodeContainer::Interfaces), true);
    groupSpec(out, cntTraits, cntTrait, QStringLiteral("Traits"), &traits);
    groupSpec(out, cntEnums, cntEnum, QStringLiteral("Enums"), &enums);
    groupSpec(out, cntNamespaces, cntNamespace, QStringLiteral("Namespaces"),
              file->fileList(CodeFileContainer::Namespaces));
    return out;
}

// Copies a Spec into its node and signals both columns if something visible or the position
// changed. A group's Spec has no count, so this blanks the one in the second column; the merge()
// that follows restores it through refreshCount().
void CodeExplorerModel::updateNode(Node *node, Spec &spec)
{
    const bool changed = node->text != spec.text || node->second != spec.second
                         || node->hint != spec.hint || node->line != spec.line
                         || node->column != spec.column || node->file != spec.file;
    node->type = spec.type;
    node->text = spec.text;
    node->second = spec.second;
    node->hint = spec.hint;
    node->file = spec.file;
    node->line = spec.line;
    node->column = spec.column;
    node->name = spec.name;
    node->dynamic = spec.dynamic;
    if (changed)
        emit dataChanged(indexOf(node, 0), indexOf(node, 1));
}

// Turns the children of a node into the wanted list with as few row changes as a single forward
// pass allows. Going from A B C to B D C removes A, keeps B, inserts D and keeps C. A swap from A
// B to B A inserts a new B before A and drops the old one at the end, so that node loses its
// identity. Keys must be unique among siblings, as the lookup table holds one position per key.
void CodeExplorerModel::merge(Node *parent, std::vector<Spec> &specs)
{
    QHash<QString, int> wanted;
    for (size_t j = 0; j < specs.size(); ++j)
        wanted.insert(specs[j].key, int(j));
    // Stays valid throughout, since the loop and its recursive calls change only rows below this
    // parent.
    const QModelIndex parentIndex = indexOf(parent);
    size_t i = 0;
    for (size_t j = 0; j < specs.size(); ++j) {
        // Nodes whose key is gone, or that stand before their place, leave.
        while (i < parent->children.size()) {
            const auto it = wanted.constFind(parent->children[i]->key);
            // A node wanted here or later stays put, and in the latter case the new row goes in
            // before it. One wanted at an earlier position has already been replaced by a fresh
            // node and must go.
            if (it != wanted.constEnd() && *it >= int(j))
                break;
            // Qt requires the announcement before the children change and the end call right
            // after, so each removal has its own pair.
            beginRemoveRows(parentIndex, int(i), int(i));
            parent->children.erase(parent->children.begin() + qsizetype(i));
            endRemoveRows();
        }
        if (i < parent->children.size() && parent->children[i]->key == specs[j].key) {
            Node *n = parent->children[i].get();
            updateNode(n, specs[j]);
            merge(n, specs[j].children);
            ++i;
            continue;
        }
        auto n = std::make_unique<Node>();
        // The parent has to be set before updateNode() signals the node, because its index is
        // found by searching the parent's children.
        n->parent = parent;
        n->key = specs[j].key;
        Node *raw = n.get();
        beginInsertRows(parentIndex, int(i), int(i));
        parent->children.insert(parent->children.begin() + qsizetype(i), std::move(n));
        updateNode(raw, specs[j]);
        endInsertRows();
        // The children follow only after endInsertRows(), so their own insert signals do not nest
        // inside this one.
        merge(raw, specs[j].children);
        ++i;
    }
    // Whatever is left lies behind the last wanted row and goes in one step.
    if (i < parent->children.size()) {
        beginRemoveRows(parentIndex, int(i), int(parent->children.size()) - 1);
        parent->children.erase(parent->children.begin() + qsizetype(i), parent->children.end());
        endRemoveRows();
    }
    // Counted last, when the children are final.
    refreshCount(parent);
}

void CodeExplorerModel::refreshCount(Node *group)
{
    if (!isGroup(group->type))
        return;
    const QString count = QStringLiteral("(%1)").arg(group->children.size());
    // Signals only a real change, and just the second column, where the count stands.
    if (group->second != count) {
        group->second = count;
        emit dataChanged(indexOf(group, 1), indexOf(group, 1));
    }
}

// Replaces the shown file. The name must be stored before rootSpecs() runs, since each item row
// copies it into its file field and hint.
void CodeExplorerModel::showContainer(const QString &fileName, const CodeFileContainer *file)
{
    m_fileName = fileName;
    m_root->text = fileName.isEmpty() ? QStringLiteral("Untitled") : fileName;
    m_filterRoot->text = QStringLiteral("Search results in ") + m_root->text;
    // The range runs from row 0 to row 1, so one signal covers the labels of both roots.
    emit dataChanged(rootIndex(), filterRootIndex());
    std::vector<Spec> specs = rootSpecs(file);
    merge(m_root.get(), specs);
    buildFilter();
}

// Empties the tree but keeps the filter text, so the next file shown is searched for the same
// words.
void CodeExplorerModel::clear()
{
    m_fileName.clear();
    std::vector<Spec> none;
    merge(m_root.get(), none);
    m_root->text = QStringLiteral("Untitled");
    m_filterRoot->text = QStringLiteral("Search results in Untitled");
    emit dataChanged(rootIndex(), filterRootIndex());
    buildFilter();
}

void CodeExplorerModel::setFilter(const QString &text)
{
    // Stored in upper case and compared with upper-cased names, which makes the search ignore
    // case.
    m_filter = text.toUpper();
    buildFilter();
}

// Recomputes the search results from the file tree and merges them below the search root. The walk
// starts at the file root, so earlier results are never searched. With an empty filter the wanted
// list is empty and the merge removes all hits.
void CodeExplorerModel::buildFilter()
{
    std::vector<Spec> specs;
    if (!m_filter.isEmpty()) {
        std::vector<const Node *> stack{m_root.get()};
        // The lambda takes itself as a parameter because it cannot otherwise call itself for the
        // children.
        auto copy = [](const Node *n, auto &self) -> Spec {
            Spec s;
            s.type = n->type;
            s.text = n->text;
            s.second = n->second;
            s.hint = n->hint;
            s.file = n->file;
            s.line = n->line;
            s.column = n->column;
            s.name = n->name;
            s.dynamic = n->dynamic;
            // The results are one flat list, where a method "run" of two classes would have the
            // same key. Adding the position, such as 10:5 and 40:5, keeps them apart, at the price
            // that a hit that moved gets a new node.
            s.key = n->key + u'\x1f' + QString::number(n->line) + u':'
                    + QString::number(n->column);
            for (const auto &c : n->children)
                s.children.push_back(self(c.get(), self));
            return s;
        };
        while (!stack.empty()) {
            const Node *n = stack.back();
            stack.pop_back();
            // Pushed in reverse so that the first child is popped first and the hits come out in
            // tree order. It happens before the type check, so groups are passed through even
            // though they cannot match themselves.
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(it->get());
            switch (n->type) {
            case cntIncludeFile: case cntFunction: case cntConst: case cntVariableList:
            case cntClass: case cntInterface: case cntTrait: case cntEnum:
                break;
            case cntVariable:
                if (n->parent && n->parent->type == cntVariableList)
                    continue; // its list is copied with it
                break;
            // Groups, parent names and the special constructor and destructor rows are not hits,
            // but their children have already been queued above.
            default:
                continue;
            }
            // The bare name is compared, not the displayed text, so modifiers, parameters and the
            // dollar sign play no part in a match.
            if (!QString::fromUtf8(n->name).toUpper().contains(m_filter))
                continue;
            Spec s = copy(n, copy);
            // A matching class is listed by itself; its members match on their own.
            if (n->type != cntVariableList)
                s.children.clear();
            specs.push_back(std::move(s));
        }
    }
    // Merging instead of rebuilding lets hits that still match keep their nodes while the user
    // types, and it updates the hit count on the search root.
    merge(m_filterRoot.get(), specs);
}

} // namespace tessellon
