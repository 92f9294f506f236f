#include "insight/codeitem.h"

#include "insight/codecontainer.h"


#include <algorithm>
#include <cstring>
#include <functional>

namespace tessellon {

int compareCodeNames(const char *a, int aLen, const char *b, int bLen)
{
    const int n = aLen < bLen ? aLen : bLen;
    if (n > 0) {
        const int c = std::memcmp(a, b, size_t(n)); // memcmp compares unsigned bytes
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return aLen < bLen ? -1 : (aLen > bLen ? 1 : 0);
}

// ---- CodeItemSortedList ----------------------------------------------------------------

bool CodeItemSortedList::find(const QByteArray &name, int *index) const
{
    // Lower bound: the first entry not less than the name.
    int low = 0;
    int high = int(m_items.size()) - 1;
    bool found = false;
    while (high >= low) {
        const int middle = int((unsigned(low) + unsigned(high)) >> 1);
        const int c = compareCodeNames(m_items[size_t(middle)]->name, name);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0)
                found = true;
        }
    }
    if (index)
        *index = low;
    return found;
}

bool CodeItemSortedList::findNoCase(const QByteArray &name, int *index) const
{
    const QByteArray lower = name.toLower();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->name.size() == lower.size() && m_items[i]->name.toLower() == lower) {
            if (index)
                *index = int(i);
            return true;
        }
    }
    if (index)
        *index = int(m_items.size());
    return false;
}

void CodeItemSortedList::grow()
{
    // Small lists grow in small steps so that thousands of tiny scopes stay small.
    const size_t cap = m_items.capacity();
    size_t delta = 4;
    if (cap > 64)
        delta = cap / 4;
    else if (cap > 8)
        delta = 16;
    m_items.reserve(cap + delta);
}

int CodeItemSortedList::add(CodeItem *item)
{
    int index = 0;
    if (find(item->name, &index)) {
        CodeItem *first = m_items[size_t(index)];
        CodeItem *last = first->lastSame ? first->lastSame : first;
        last->nextSame = item;
        first->lastSame = item;
        return index;
    }
    if (m_items.size() == m_items.capacity())
        grow();
    m_items.insert(m_items.begin() + index, item);
    return index;
}

int CodeItemSortedList::insert(CodeItem *item)
{
    int index = 0;
    find(item->name, &index);
    if (m_items.size() == m_items.capacity())
        grow();
    m_items.insert(m_items.begin() + index, item);
    return index;
}

bool CodeItemSortedList::remove(CodeItem *item)
{
    int index = 0;
    if (!find(item->name, &index))
        return false;
    // Walk only over the entries of the same name: an item that is not in the list is
    // reported instead of walking past the end.
    for (size_t i = size_t(index); i < m_items.size(); ++i) {
        if (m_items[i] == item) {
            m_items.erase(m_items.begin() + long(i));
            return true;
        }
        if (m_items[i]->name != item->name)
            break;
    }
    return false;
}

// ---- CodeItemManager -------------------------------------------------------------------

namespace {

// Each parsing thread records the file it fills; items made on that thread point at it.
thread_local CodeFileContainer *t_currentFile = nullptr;

// Items waiting to be freed on this thread. Freeing a class frees its container, whose items
// are queued here instead of being freed from inside the container's destructor, so that
// deeply nested classes and functions never recurse.
struct FreeQueue {
    std::vector<std::pair<CodeItemManager *, CodeItem *>> items;
    bool running = false;
};
thread_local FreeQueue t_freeQueue;

// The item-count slot of this thread (see CodeItemManager::countItems).
std::atomic<int> g_nextCountSlot{0};
thread_local const int t_countSlot = g_nextCountSlot.fetch_add(1, std::memory_order_relaxed);

// Index order: by name, then by address, so that one exact item is found by binary search
// even among thousands of equal names.
bool indexLess(const CodeItem *a, const CodeItem *b)
{
    const int c = compareCodeNames(a->name, b->name);
    return c < 0 || (c == 0 && std::less<const CodeItem *>()(a, b));
}

} // namespace

QByteArray CodeItem::qualifiedName() const
{
    if (!ns || ns->name.isEmpty())
        return name;
    return ns->name + '\\' + name;
}

CodeItemManager::CodeItemManager() = default;

CodeItemManager::~CodeItemManager() = default;

void CodeItemManager::countItems(qint64 delta)
{
    m_live[t_countSlot % kCountSlots].count.fetch_add(delta, std::memory_order_relaxed);
}

qint64 CodeItemManager::itemCount() const
{
    qint64 n = 0;
    for (const CountSlot &slot : m_live)
        n += slot.count.load(std::memory_order_relaxed);
    return n;
}

void CodeItemManager::setCurrentFile(CodeFileContainer *file)
{
    t_currentFile = file;
}

CodeFileContainer *CodeItemManager::currentFile() const
{
    return t_currentFile;
}

void CodeItemManager::indexInsert(CodeItemSortedList &list, CodeItem *item)
{
    auto &v = const_cast<std::vector<CodeItem *> &>(list.items());
    v.insert(std::lower_bound(v.begin(), v.end(), item, indexLess), item);
}

void CodeItemManager::indexRemove(CodeItemSortedList &list, CodeItem *item)
{
    auto &v = const_cast<std::vector<CodeItem *> &>(list.items());
    auto it = std::lower_bound(v.begin(), v.end(), item, indexLess);
    if (it != v.end() && *it == item)
        v.erase(it);
}

CodeItem *CodeItemManager::newItem(const QByteArray &name, CodeItemKind kind, bool indexed)
{
    auto *item = new CodeItem;
    item->name = name;
    item->kind = kind;
    item->fileContainer = t_currentFile;
    countItems(1);
    switch (kind) {
    case CodeItemKind::Function:
        item->body = new CodePhpFunctionContainer(this, item);
        break;
    case CodeItemKind::Interface: {
        item->container = new CodePhpInterfaceContainer(this, item);
        if (indexed) {
            std::lock_guard lock(m_indexLock);
            indexInsert(m_interfaces, item);
        }
        break;
    }
    case CodeItemKind::Class:
    case CodeItemKind::Trait:
    case CodeItemKind::Enum: {
        item->container = new CodePhpClassContainer(this, item);
        if (indexed) {
            std::lock_guard lock(m_indexLock);
            indexInsert(m_classes, item);
        }
        break;
    }
    case CodeItemKind::Namespace:
        item->container = new CodeContainer(this);
        break;
    default:
        break;
    }
    return item;
}

void CodeItemManager::unindexFiles(const QSet<const CodeFileContainer *> &files)
{
    if (files.isEmpty())
        return;
    std::lock_guard lock(m_indexLock);
    for (CodeItemSortedList *list : {&m_classes, &m_interfaces}) {
        auto &v = const_cast<std::vector<CodeItem *> &>(list->items());
        std::erase_if(v, [&files](const CodeItem *item) {
            return files.contains(item->fileContainer);
        });
    }
}

void CodeItemManager::freeItem(CodeItem *item)
{
    if (!item)
        return;
    FreeQueue &q = t_freeQueue;
    q.items.emplace_back(this, item);
    if (q.running)
        return; // an outer call on this thread is working through the queue
    q.running = true;
    while (!q.items.empty()) {
        auto [manager, next] = q.items.back();
        q.items.pop_back();
        manager->freeOne(next);
    }
    q.running = false;
    // Freeing a big model queues a million items at a time: the thread keeps no buffer of
    // that size (every parsing thread would hold one for good).
    if (q.items.capacity() > 4096)
        decltype(q.items)().swap(q.items);
}

void CodeItemManager::freeOne(CodeItem *item)
{
    // Same-name chains and parameter chains are walked in a loop: a file with thousands of
    // same-named variables must not recurse that deep. Containers deleted here queue their
    // items (see freeItem) instead of freeing them inside the destructor.
    while (item) {
        CodeItem *next = item->nextSame;
        countItems(-1);
        switch (item->kind) {
        case CodeItemKind::Function:
            if (item->firstParam)
                t_freeQueue.items.emplace_back(this, item->firstParam);
            delete item->body;
            break;
        case CodeItemKind::Parameter:
            if (item->defaultValue)
                t_freeQueue.items.emplace_back(this, item->defaultValue);
            break;
        case CodeItemKind::Interface: {
            {
                std::lock_guard lock(m_indexLock);
                indexRemove(m_interfaces, item);
            }
            delete item->container;
            break;
        }
        case CodeItemKind::Class:
        case CodeItemKind::Trait:
        case CodeItemKind::Enum: {
            {
                std::lock_guard lock(m_indexLock);
                indexRemove(m_classes, item);
            }
            delete item->container;
            break;
        }
        case CodeItemKind::Namespace:
            delete item->container;
            break;
        case CodeItemKind::TypeName: {
            std::lock_guard lock(m_indexLock);
            m_typeNames.remove(item);
            break;
        }
        default:
            break;
        }
        if (item->doc)
            t_freeQueue.items.emplace_back(this, item->doc);
        releaseType(item);
        delete item;
        item = next;
    }
}

void CodeItemManager::setType(const QByteArray &typeName, CodeItem *item)
{
    releaseType(item);
    if (typeName.isEmpty())
        return;
    const QByteArray upper = typeName.toUpper();
    std::lock_guard lock(m_indexLock);
    int index = 0;
    CodeItem *type = nullptr;
    if (m_typeNames.find(upper, &index)) {
        type = m_typeNames.get(index);
    } else {
        type = new CodeItem;
        type->name = upper;
        type->kind = CodeItemKind::TypeName;
        countItems(1);
        m_typeNames.insert(type);
    }
    ++type->refCount;
    item->typeItem = type;
}

void CodeItemManager::releaseType(CodeItem *item)
{
    CodeItem *type = item->typeItem;
    if (!type)
        return;
    item->typeItem = nullptr;
    std::lock_guard lock(m_indexLock);
    if (--type->refCount <= 0) {
        m_typeNames.remove(type);
        countItems(-1);
        delete type;
    }
}

std::vector<CodeItem *> CodeItemManager::findClasses(const QByteArray &name) const
{
    std::vector<CodeItem *> out;
    std::lock_guard lock(m_indexLock);
    int index = 0;
    m_classes.find(name, &index);
    for (int i = index; i < m_classes.count() && m_classes.get(i)->name == name; ++i)
        out.push_back(m_classes.get(i));
    return out;
}

std::vector<CodeItem *> CodeItemManager::findInterfaces(const QByteArray &name) const
{
    std::vector<CodeItem *> out;
    std::lock_guard lock(m_indexLock);
    int index = 0;
    m_interfaces.find(name, &index);
    for (int i = index; i < m_interfaces.count() && m_interfaces.get(i)->name == name; ++i)
        out.push_back(m_interfaces.get(i));
    return out;
}

int CodeItemManager::typeNameCount() const
{
    std::lock_guard lock(m_indexLock);
    return m_typeNames.count();
}

} // namespace tessellon
