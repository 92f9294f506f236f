/*
 * Holds the items of one scope in lists made on demand, walks the scopes nested below it, and
 * turns PHP names as written into qualified ones. A null list means the same as an empty one, and
 * packing turns the latter into the former. Items come from a shared manager and go back to it, so
 * the manager must outlive the containers. Nested scopes hang on the items themselves, a
 * function's body or a class's container, which is why walks go through the lists. A file
 * container adds lists of its own, and two of them, namespaces and imports, drive name resolution.
 */
#include "insight/codecontainer.h"

#include <algorithm>

namespace tessellon {

// ---- CodeContainer ---------------------------------------------------------------------

CodeContainer::CodeContainer(CodeItemManager *manager) : m_manager(manager) {}

// Frees only the base lists. Derived classes with further lists free them in their own
// destructors, since their members are already gone when this one runs.
CodeContainer::~CodeContainer()
{
    for (auto &list : m_lists)
        clearList(list);
}

// Do not keep the returned pointer across pack() or clear(), as both can destroy the list.
CodeItemSortedList *CodeContainer::ensureList(ListId id)
{
    if (!m_lists[id])
        m_lists[id] = std::make_unique<CodeItemSortedList>();
    return m_lists[id].get();
}

CodeItem *CodeContainer::addTo(ListId id, const QByteArray &name, CodeItemKind kind)
{
    CodeItem *item = m_manager->newItem(name, kind);
    ensureList(id)->add(item);
    return item;
}

void CodeContainer::clearList(std::unique_ptr<CodeItemSortedList> &list)
{
    if (!list)
        return;
    // Take the list away first: freeing a class reaches back into the manager's indexes only.
    std::unique_ptr<CodeItemSortedList> old = std::move(list);
    for (CodeItem *item : old->items())
        m_manager->freeItem(item); // frees the same-name chain too
}

void CodeContainer::packList(std::unique_ptr<CodeItemSortedList> &list)
{
    if (!list)
        return;
    if (list->count() == 0)
        list.reset();
    else
        list->pack();
}

void CodeContainer::pack()
{
    for (auto &list : m_lists)
        packList(list);
}

void CodeContainer::clear()
{
    for (auto &list : m_lists)
        clearList(list);
    // With start and end both at 0,0, contains() is false for every position.
    start = {};
    end = {};
}

// Visits the head of each name and then its chain. The callback must not free the item, because
// nextSame is read after it returns.
template<typename F>
static void forEachChained(const CodeItemSortedList *list, F f)
{
    if (!list)
        return;
    for (CodeItem *item : list->items())
        for (CodeItem *i = item; i; i = i->nextSame)
            f(i);
}

void CodeContainer::packAll()
{
    // Iterative: classes inside functions inside classes may nest thousands deep.
    forEachContainer([](CodeContainer *c) { c->pack(); });
}

bool CodeContainer::contains(CodePos pos) const
{
    const bool afterStart = pos.y > start.y || (pos.y == start.y && pos.x > start.x);
    const bool beforeEnd = pos.y < end.y || (pos.y == end.y && pos.x < end.x);
    return afterStart && beforeEnd;
}

void CodeContainer::collectScopes(CodeContainer *container, CodePos pos,
                                  std::vector<CodeContainer *> &out)
{
    // Depth first in list order (classes, interfaces, then function bodies), iteratively.
    container->forEachContainer([&](CodeContainer *c) {
        // scopesAt() has already put the starting container first, whatever its position, so it is
        // skipped here.
        if (c != container && c->contains(pos))
            out.push_back(c);
    });
}

std::vector<CodeContainer *> CodeContainer::scopesAt(CodeContainer *container, CodePos pos)
{
    std::vector<CodeContainer *> out;
    if (!container)
        return out;
    out.push_back(container);
    collectScopes(container, pos, out);
    return out;
}

// Deleting a body frees the items in its lists as well, so whatever was declared inside a function
// goes with it. Only functions at this level and methods of classes and interfaces at this level
// need a visit.
void CodeContainer::freeBodies()
{
    auto freeBody = [](CodeItem *f) {
        delete f->body;
        // The final packAll() follows body pointers, so a stale one would be dereferenced there.
        f->body = nullptr;
    };
    forEachChained(list(Functions), freeBody);
    auto freeMethods = [&](CodeItem *c) {
        if (c->container)
            forEachChained(c->container->list(Functions), freeBody);
    };
    forEachChained(list(Classes), freeMethods);
    forEachChained(list(Interfaces), freeMethods);
    packAll();
}

// ---- Interface and class containers ----------------------------------------------------

void CodePhpInterfaceContainer::addInterfaceName(const QByteArray &name)
{
    // The binary search relies on the list staying sorted by compareCodeNames, so names must enter
    // only through this method.
    auto it = std::lower_bound(m_interfaceNames.begin(), m_interfaceNames.end(), name,
                               [](const QByteArray &a, const QByteArray &b) {
                                   return compareCodeNames(a, b) < 0;
                               });
    if (it != m_interfaceNames.end() && *it == name)
        return;
    m_interfaceNames.insert(it, name);
}

void CodePhpInterfaceContainer::pack()
{
    CodeContainer::pack();
    m_interfaceNames.squeeze();
}

void CodePhpInterfaceContainer::clear()
{
    CodeContainer::clear();
    m_interfaceNames.clear();
}

void CodePhpClassContainer::clear()
{
    CodePhpInterfaceContainer::clear();
    parentName.clear();
    m_traitNames.clear();
    modifier = 0;
    // Both pointers refer to items in the Functions list, which the base clear() has just freed.
    constructor = nullptr;
    destructor = nullptr;
}

// ---- CodeFileContainer -----------------------------------------------------------------

CodeFileContainer::~CodeFileContainer()
{
    for (auto &list : m_fileLists)
        clearList(list);
}

void CodeFileContainer::pack()
{
    CodeContainer::pack();
    for (auto &list : m_fileLists)
        packList(list);
}

void CodeFileContainer::clear()
{
    CodeContainer::clear();
    for (auto &list : m_fileLists)
        clearList(list);
}

CodeItem *CodeFileContainer::addToFileList(FileListId id, const QByteArray &name,
                                           CodeItemKind kind)
{
    CodeItem *item = m_manager->newItem(name, kind);
    if (!m_fileLists[id])
        m_fileLists[id] = std::make_unique<CodeItemSortedList>();
    m_fileLists[id]->add(item);
    return item;
}

// ---- Names -----------------------------------------------------------------------------

const CodeItem *CodeFileContainer::namespaceAt(CodePos pos) const
{
    const CodeItemSortedList *l = fileList(Namespaces);
    if (!l)
        return nullptr;
    const CodeItem *best = nullptr;
    // Inclusive, so a position exactly on a namespace's start or end belongs to it, unlike in
    // contains().
    auto before = [](CodePos a, CodePos b) { return a.y < b.y || (a.y == b.y && a.x <= b.x); };
    for (const CodeItem *first : l->items())
        for (const CodeItem *n = first; n; n = n->nextSame) {
            const CodeContainer *c = n->container;
            if (!c || !before(c->start, pos))
                continue;
            // An end line of 0 means the namespace has no recorded end and reaches to the end of
            // the file.
            if (c->end.y && !before(pos, c->end))
                continue;
            if (!best || before(best->container->start, c->start))
                best = n;
        }
    return best;
}

QByteArray CodeFileContainer::resolveName(const QByteArray &name, CodeImportKind kind,
                                          CodePos pos) const
{
    // A leading backslash marks a fully qualified name: \A\B gives A\B, and imports are not
    // consulted.
    if (name.startsWith('\\'))
        return name.mid(1);
    const CodeItem *ns = namespaceAt(pos);
    const QByteArray prefix = ns && !ns->name.isEmpty() ? ns->name + '\\' : QByteArray();
    // Inside App, namespace\Foo gives App\Foo; the 10 characters cut off are the keyword and its
    // backslash.
    if (name.toLower().startsWith("namespace\\"))
        return prefix + name.mid(10);
    const qsizetype sep = name.indexOf('\\');
    const QByteArray first = sep < 0 ? name : name.left(sep);
    // A qualified name resolves its first part by the class imports; an unqualified one by
    // the imports of its own kind. Class and function aliases ignore case, constants do not.
    const CodeImportKind lookKind = sep < 0 ? kind : CodeImportClass;
    const bool noCase = lookKind != CodeImportConstant;
    if (const CodeItemSortedList *l = fileList(Imports)) {
        const QByteArray key = noCase ? first.toLower() : first;
        for (const CodeItem *head : l->items())
            for (const CodeItem *i = head; i; i = i->nextSame) {
                // An import counts only within the namespace it was recorded under; in global code
                // both pointers are null.
                if (i->byte0 != lookKind || i->ns != ns)
                    continue;
                if ((noCase ? i->name.toLower() : i->name) != key)
                    continue;
                // The cut keeps the backslash: if D is imported for Lib\Db, then D\Row becomes
                // Lib\Db\Row.
                return sep < 0 ? i->detail : i->detail + name.mid(sep);
            }
    }
    return prefix + name;
}

} // namespace tessellon
