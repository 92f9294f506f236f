#pragma once

#include "insight/codeitem.h"

#include <QByteArrayList>
#include <QString>

#include <memory>
#include <vector>

namespace tessellon {

// A position in a file, 1-based column and line.
struct CodePos {
    int x = 0;
    int y = 0;
};

enum class CodeContainerType : uint8_t { Base, Function, Interface, Class, File, BuiltIn };

// Groups the items of one scope. Lists are created on first use and owned together with the
// items in them; items are made and freed through the shared manager.
class CodeContainer
{
public:
    enum ListId { Functions, Variables, Constants, Interfaces, Classes, Arguments, ListCount };

    explicit CodeContainer(CodeItemManager *manager);
    virtual ~CodeContainer();
    CodeContainer(const CodeContainer &) = delete;
    CodeContainer &operator=(const CodeContainer &) = delete;

    virtual CodeContainerType type() const { return CodeContainerType::Base; }
    virtual void pack();
    virtual void clear();
    void packAll();

    CodeItemManager *manager() const { return m_manager; }
    // The list, or none when it was never used (or was packed away empty).
    CodeItemSortedList *list(ListId id) const { return m_lists[id].get(); }
    CodeItemSortedList *ensureList(ListId id);
    int listCount(ListId id) const { return m_lists[id] ? m_lists[id]->count() : 0; }

    CodeItem *addFunction(const QByteArray &name)
    {
        return addTo(Functions, name, CodeItemKind::Function);
    }
    CodeItem *addVariable(const QByteArray &name)
    {
        return addTo(Variables, name, CodeItemKind::Variable);
    }
    CodeItem *addConstant(const QByteArray &name)
    {
        return addTo(Constants, name, CodeItemKind::Constant);
    }
    CodeItem *addInterface(const QByteArray &name)
    {
        return addTo(Interfaces, name, CodeItemKind::Interface);
    }
    CodeItem *addClass(const QByteArray &name)
    {
        return addTo(Classes, name, CodeItemKind::Class);
    }

    CodePos start;
    CodePos end;

    // Strictly after the start and strictly before the end.
    bool contains(CodePos pos) const;
    // The container itself, then depth first every class, interface and function container
    // below it that contains `pos`.
    static std::vector<CodeContainer *> scopesAt(CodeContainer *container, CodePos pos);

    // Frees every function and method body below this container; declarations stay.
    void freeBodies();

    // Calls f(container) for this container and every class-like, interface and function
    // container below it, depth first, without recursion.
    template<typename F> void forEachContainer(F f);

protected:
    CodeItem *addTo(ListId id, const QByteArray &name, CodeItemKind kind);
    void clearList(std::unique_ptr<CodeItemSortedList> &list);
    static void packList(std::unique_ptr<CodeItemSortedList> &list);

    CodeItemManager *m_manager;
    std::unique_ptr<CodeItemSortedList> m_lists[ListCount];

private:
    static void collectScopes(CodeContainer *container, CodePos pos,
                              std::vector<CodeContainer *> &out);
};

// The body of a function; also the base of class and interface containers.
class CodePhpFunctionContainer : public CodeContainer
{
public:
    CodePhpFunctionContainer(CodeItemManager *manager, CodeItem *owner)
        : CodeContainer(manager), m_owner(owner) {}
    CodeContainerType type() const override { return CodeContainerType::Function; }
    CodeItem *owner() const { return m_owner; }

private:
    CodeItem *m_owner;
};

class CodePhpInterfaceContainer : public CodePhpFunctionContainer
{
public:
    using CodePhpFunctionContainer::CodePhpFunctionContainer;
    CodeContainerType type() const override { return CodeContainerType::Interface; }
    void pack() override;
    void clear() override;
    // Sorted, without duplicates: names after `extends` of an interface or `implements`.
    const QByteArrayList &interfaceNames() const { return m_interfaceNames; }
    void addInterfaceName(const QByteArray &name);

private:
    QByteArrayList m_interfaceNames;
};

class CodePhpClassContainer : public CodePhpInterfaceContainer
{
public:
    using CodePhpInterfaceContainer::CodePhpInterfaceContainer;
    CodeContainerType type() const override { return CodeContainerType::Class; }
    void clear() override;

    // Traits named by `use` in the body, in order, without duplicates.
    const QByteArrayList &traitNames() const { return m_traitNames; }
    void addTraitName(const QByteArray &name)
    {
        if (!m_traitNames.contains(name))
            m_traitNames.append(name);
    }

    QByteArray parentName;
    uint8_t modifier = 0; // 0 none, 1 abstract, 2 final
    CodeItem *constructor = nullptr;
    CodeItem *destructor = nullptr;

private:
    QByteArrayList m_traitNames;
};

// Everything known about one file.
class CodeFileContainer : public CodeContainer
{
public:
    enum FileListId { Includes, CssIds, CssClasses, ScriptFunctions, ScriptVariables,
                      Namespaces, Imports, FileListCount };

    using CodeContainer::CodeContainer;
    ~CodeFileContainer() override;
    CodeContainerType type() const override { return CodeContainerType::File; }
    void pack() override;
    void clear() override;

    CodeItemSortedList *fileList(FileListId id) const { return m_fileLists[id].get(); }
    int fileListCount(FileListId id) const
    {
        return m_fileLists[id] ? m_fileLists[id]->count() : 0;
    }
    // Makes an item of `kind` and adds it to the file list `id`.
    CodeItem *addToFileList(FileListId id, const QByteArray &name, CodeItemKind kind);
    CodeItem *addInclude(const QByteArray &name)
    {
        return addToFileList(Includes, name, CodeItemKind::Include);
    }

    // The namespace in effect at `pos` (none: the global namespace).
    const CodeItem *namespaceAt(CodePos pos) const;
    // Resolves a class, function or constant name as written at `pos` to its qualified name
    // (without a leading "\"), by the `use` imports and the namespace in effect there.
    // Unqualified functions and constants that are not imported resolve into the current
    // namespace; PHP falls back to the global one at run time when that does not exist.
    QByteArray resolveName(const QByteArray &name, CodeImportKind kind, CodePos pos) const;

private:
    std::unique_ptr<CodeItemSortedList> m_fileLists[FileListCount];
};

// The PHP language itself: keywords, superglobals, magic methods, doc tags, Smarty names, and
// the built-in functions, classes and constants of the catalogue.
class CodePhpBuiltInContainer : public CodeContainer
{
public:
    enum BuiltInListId { LongSuperglobals, MagicMethods, DocTags, Keywords, Smarty,
                         BuiltInListCount };

    explicit CodePhpBuiltInContainer(CodeItemManager *manager);
    ~CodePhpBuiltInContainer() override;
    CodeContainerType type() const override { return CodeContainerType::BuiltIn; }
    void clear() override;

    CodeItemSortedList *builtInList(BuiltInListId id) const { return m_builtIn[id].get(); }

    // Fills keywords and the catalogue for a PHP version (0 PHP 4, 1 PHP 5; newer versions
    // count as PHP 5). Returns false when the catalogue is unavailable (keywords only).
    bool load(int phpVersion);

private:
    void addFixed(BuiltInListId id, const char *const *names, int count, CodeItemKind kind,
                  uint8_t flags = 0);
    std::unique_ptr<CodeItemSortedList> m_builtIn[BuiltInListCount];
};

template<typename F> void CodeContainer::forEachContainer(F f)
{
    std::vector<CodeContainer *> stack{this};
    std::vector<CodeContainer *> children;
    while (!stack.empty()) {
        CodeContainer *c = stack.back();
        stack.pop_back();
        f(c);
        children.clear();
        for (ListId id : {Classes, Interfaces, Functions}) {
            const CodeItemSortedList *l = c->list(id);
            if (!l)
                continue;
            for (CodeItem *first : l->items())
                for (CodeItem *i = first; i; i = i->nextSame) {
                    CodeContainer *child = id == Functions
                                               ? static_cast<CodeContainer *>(i->body)
                                               : i->container;
                    if (child)
                        children.push_back(child);
                }
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

} // namespace tessellon
