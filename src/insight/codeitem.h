#pragma once

#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

namespace tessellon {

class CodeContainer;
class CodeFileContainer;
class CodePhpClassContainer;
class CodePhpFunctionContainer;

// Kinds of code model items. The numbers are stable: outline dumps and the explorer use them.
enum class CodeItemKind : uint8_t {
    None = 0,
    Function = 1,      // function or method
    Parameter = 2,
    DefaultValue = 3,  // the text of a parameter's default value
    Variable = 4,      // variable or property
    Constant = 5,
    Interface = 6,
    Class = 7,
    Include = 9,
    DocComment = 10,
    TypeName = 11,     // upper-cased, shared between items, reference counted
    Keyword = 12,
    DocTag = 13,
    SmartyFunction = 14,
    SmartyVariable = 15,
    SmartyMethod = 16,
    CssId = 17,
    CssClass = 18,
};

// Member flags.
enum CodeItemFlag : uint8_t {
    CodeFlagPublic = 1,
    CodeFlagProtected = 2,
    CodeFlagPrivate = 4,
    CodeFlagStatic = 8,
    CodeFlagAbstract = 16,
    CodeFlagFinal = 32,
    CodeFlagVar = 64,
    CodeFlagVisibility = CodeFlagPublic | CodeFlagProtected | CodeFlagPrivate,
};

// One record for every kind of model item. Items are made and freed only by CodeItemManager;
// lists hold plain pointers. Fields that only some kinds use are grouped at the end.
struct CodeItem {
    QByteArray name;               // UTF-8; doc comment items hold their text here
    CodeItem *nextSame = nullptr;  // next item of the same name in the same list (owned)
    CodeItem *lastSame = nullptr;  // last item of that chain, kept on the chain's first item
    CodeItem *doc = nullptr;       // doc comment item (owned)
    CodeItem *typeItem = nullptr;  // shared type-name item (counted)
    CodeFileContainer *fileContainer = nullptr; // file that was being parsed (none: built-in)
    int x = 0;                     // 1-based column of the name, 0 when unknown
    int y = 0;                     // 1-based line
    CodeItemKind kind = CodeItemKind::None;
    uint8_t flags = 0;
    // Parameter: by-reference. Function: returns a reference. Variable: initialised in its
    // declaration. Include: include kind (0 include, 1 include_once, 2 require, 3 require_once).
    uint8_t byte0 = 0;
    // Parameter: optional. Include: the name is an expression, not a literal path.
    uint8_t byte1 = 0;
    int refCount = 0;              // type-name items
    // Class and interface items: their own container (owned). Class members: the owning class.
    CodeContainer *container = nullptr;
    CodePhpClassContainer *methodClass = nullptr; // methods: the class they belong to
    CodeItem *defaultValue = nullptr;             // parameters: default-value item (owned)
    CodeItem *firstParam = nullptr;               // functions: parameter chain (owned)
    CodePhpFunctionContainer *body = nullptr;     // functions: own container (owned)

    bool byReference() const { return byte0 != 0; }
    bool optional() const { return byte1 != 0; }
    bool returnsReference() const { return byte0 != 0; }
    bool isMethod() const { return methodClass != nullptr; }
};

// Orders names by unsigned bytes over the shorter length, the shorter first on a common prefix.
int compareCodeNames(const char *a, int aLen, const char *b, int bLen);
inline int compareCodeNames(const QByteArray &a, const QByteArray &b)
{
    return compareCodeNames(a.constData(), int(a.size()), b.constData(), int(b.size()));
}

// A growable array of item pointers in ascending name order. Owns nothing but the array.
class CodeItemSortedList
{
public:
    // Adds `item`; an equal name already present gets `item` on its same-name chain instead
    // (the list does not grow). Returns the index of the entry.
    int add(CodeItem *item);
    // Inserts at the search position even when equal names exist (before them).
    int insert(CodeItem *item);
    // Removes exactly this pointer from the list. Looks only among the entries of equal name;
    // returns false when the item is not in the list.
    bool remove(CodeItem *item);
    // Binary search, case-sensitive. `index` is the first entry not less than `name`.
    bool find(const QByteArray &name, int *index) const;
    // Linear search comparing lower-cased names. `index` is count() when not found.
    bool findNoCase(const QByteArray &name, int *index) const;
    CodeItem *get(int index) const { return m_items[size_t(index)]; }
    int count() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }
    void pack() { m_items.shrink_to_fit(); }
    void reserve(int n) { m_items.reserve(size_t(n)); }
    const std::vector<CodeItem *> &items() const { return m_items; }

private:
    void grow();
    std::vector<CodeItem *> m_items;
};

// Allocates and frees items, counts them, and keeps the program-wide class, interface and
// type-name indexes. Those indexes are changed by the parsing thread while the UI thread reads
// them, so every access goes through indexLock().
class CodeItemManager
{
public:
    CodeItemManager();
    ~CodeItemManager();
    CodeItemManager(const CodeItemManager &) = delete;
    CodeItemManager &operator=(const CodeItemManager &) = delete;

    // Makes a zeroed item of `kind` named `name`. Functions get their own container, classes
    // and interfaces theirs (and enter the class or interface index).
    CodeItem *newItem(const QByteArray &name, CodeItemKind kind);
    // Frees an item with everything it owns (parameters, containers, doc, same-name chain).
    void freeItem(CodeItem *item);
    // Points `item` at the shared, upper-cased type name `typeName` (none for an empty name).
    void setType(const QByteArray &typeName, CodeItem *item);
    void releaseType(CodeItem *item);

    qint64 itemCount() const { return m_liveCount.loadRelaxed(); }
    void setCurrentFile(CodeFileContainer *file) { m_currentFile = file; }
    CodeFileContainer *currentFile() const { return m_currentFile; }

    // The program-wide indexes. Hold indexLock() while reading them.
    std::mutex &indexLock() const { return m_indexLock; }
    const CodeItemSortedList &classList() const { return m_classes; }
    const CodeItemSortedList &interfaceList() const { return m_interfaces; }
    const CodeItemSortedList &typeNameList() const { return m_typeNames; }
    // Locked look-ups for callers on other threads: every class (or interface) of that name.
    std::vector<CodeItem *> findClasses(const QByteArray &name) const;
    std::vector<CodeItem *> findInterfaces(const QByteArray &name) const;
    int typeNameCount() const;

private:
    QAtomicInteger<qint64> m_liveCount;
    CodeFileContainer *m_currentFile = nullptr;
    mutable std::mutex m_indexLock;
    CodeItemSortedList m_classes;
    CodeItemSortedList m_interfaces;
    CodeItemSortedList m_typeNames;
};

} // namespace tessellon
