#pragma once

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tessellon {

class CodeContainer;
class CodeFileContainer;
class CodePhpClassContainer;
class CodePhpFunctionContainer;
class CodePhpInterfaceContainer;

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
    Namespace = 19,    // a namespace declaration; its name is the qualified name
    Trait = 20,        // class-like: has a class container and enters the class index
    Enum = 21,         // class-like: has a class container and enters the class index
    EnumCase = 22,     // a case of an enum, kept with the enum's constants
    Import = 23,       // a `use` import: name = alias, detail = qualified target
};

// True for the kinds that own a class container: classes, traits and enums.
inline bool isClassLikeKind(CodeItemKind k)
{
    return k == CodeItemKind::Class || k == CodeItemKind::Trait || k == CodeItemKind::Enum;
}

// What a `use` import brings in (CodeItem::byte0 of Import items).
enum CodeImportKind : uint8_t { CodeImportClass = 0, CodeImportFunction = 1,
                                CodeImportConstant = 2 };

// Member flags.
enum CodeItemFlag : uint8_t {
    CodeFlagPublic = 1,
    CodeFlagProtected = 2,
    CodeFlagPrivate = 4,
    CodeFlagStatic = 8,
    CodeFlagAbstract = 16,
    CodeFlagFinal = 32,
    CodeFlagVar = 64,
    CodeFlagReadonly = 128,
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
    CodeItem *ns = nullptr;        // namespace item the declaration is in (none: global)
    // Declared type as written (parameters, returns, properties, constants, an enum's backing
    // type); an import's qualified target; a promoted property's "promoted" marker is a flag.
    QByteArray detail;
    CodeFileContainer *fileContainer = nullptr; // file that was being parsed (none: built-in)
    int x = 0;                     // 1-based column of the name, 0 when unknown
    int y = 0;                     // 1-based line
    CodeItemKind kind = CodeItemKind::None;
    uint8_t flags = 0;
    // Parameter: by-reference. Function: returns a reference. Variable: initialised in its
    // declaration. Include: include kind (0 include, 1 include_once, 2 require, 3 require_once).
    uint8_t byte0 = 0;
    // Parameter: optional. Include: the name is an expression, not a literal path.
    // Property: 1 when it is a promoted constructor parameter.
    uint8_t byte1 = 0;
    uint8_t byte2 = 0;             // parameter: 1 variadic, 2 promoted to a property
    int refCount = 0;              // type-name items
    // Class-like and interface items: their own container (owned). Namespace items: the
    // container that holds the block range (owned). Class members: the owning class.
    CodeContainer *container = nullptr;
    // Methods: the class, trait, enum or interface they belong to.
    CodePhpInterfaceContainer *methodClass = nullptr;
    CodeItem *defaultValue = nullptr;             // parameters: default-value item (owned)
    CodeItem *firstParam = nullptr;               // functions: parameter chain (owned)
    CodePhpFunctionContainer *body = nullptr;     // functions: own container (owned)

    bool byReference() const { return byte0 != 0; }
    bool optional() const { return byte1 != 0; }
    bool returnsReference() const { return byte0 != 0; }
    bool variadic() const { return (byte2 & 1) != 0; }
    bool isMethod() const { return methodClass != nullptr; }
    // "A\B\Name" for a declaration inside namespace A\B, else the name.
    QByteArray qualifiedName() const;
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

    // Makes a zeroed item of `kind` named `name`. Functions get their own container, classes,
    // traits, enums and interfaces theirs (and enter the class or interface index unless
    // `indexed` is false: the "self" and "parent" names of method bodies are not classes
    // anyone looks up program-wide), namespaces a plain container for their block range.
    CodeItem *newItem(const QByteArray &name, CodeItemKind kind, bool indexed = true);
    // Frees an item with everything it owns (parameters, containers, doc, same-name chain).
    // Works through an explicit queue, so nesting of any depth never deepens the stack.
    void freeItem(CodeItem *item);
    // Takes every class and interface of these files out of the indexes in one pass, before
    // many files are freed at once: freeing them one item at a time would move the index
    // once per item (a project of 50,000 classes took seconds to close).
    void unindexFiles(const QSet<const CodeFileContainer *> &files);
    // Points `item` at the shared, upper-cased type name `typeName` (none for an empty name).
    void setType(const QByteArray &typeName, CodeItem *item);
    void releaseType(CodeItem *item);

    qint64 itemCount() const;
    // The file being parsed on the calling thread (each parsing thread sets its own).
    void setCurrentFile(CodeFileContainer *file);
    CodeFileContainer *currentFile() const;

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
    void freeOne(CodeItem *item);
    void indexInsert(CodeItemSortedList &list, CodeItem *item);
    void indexRemove(CodeItemSortedList &list, CodeItem *item);

    void countItems(qint64 delta);

    // Live items, counted in one slot per thread: parsing threads make and free items all
    // the time, and a single shared counter bounced between their caches on every item.
    struct alignas(64) CountSlot
    {
        std::atomic<qint64> count{0};
    };
    static constexpr int kCountSlots = 16;
    CountSlot m_live[kCountSlots];
    mutable std::mutex m_indexLock;
    CodeItemSortedList m_classes;
    CodeItemSortedList m_interfaces;
    CodeItemSortedList m_typeNames;
};

} // namespace tessellon
