#pragma once
// The tree of the code explorer panel: the parsed model of the active document in groups
// (dependencies, classes with their members, functions, variables, constants, interfaces,
// traits, enums, namespaces). A refresh merges the new model into the existing nodes by name,
// so the view keeps the expansion of every node that survives a re-parse. Nodes copy what they
// show and where they lead; they never point into the model, which the code manager frees.

#include "insight/codecontainer.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace tessellon {

enum TCodeNodeType : uint8_t {
    cntNone, cntRoot, cntRootFilter, cntIncludedFiles, cntIncludeFile, cntFunctions,
    cntFunction, cntConsts, cntConst, cntVariables, cntVariableList, cntVariable, cntClasses,
    cntClass, cntClassContructor, cntClassDestructor, cntClassExtends, cntClassImplements,
    cntClassImplement, cntInterfaces, cntInterface, cntInterfaceExtends, cntInterfaceExtend,
    // Kinds of modern PHP, each in a group of its own.
    cntTraits, cntTrait, cntEnums, cntEnum, cntNamespaces, cntNamespace,
};

class CodeExplorerModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles {
        NodeTypeRole = Qt::UserRole + 1,
        FileRole,       // the file the node's declaration is in
        LineRole,       // 1-based, 0 for groups
        ColumnRole,     // 1-based
        NameRole,       // the declared name (the class name for extends/implements entries)
        IncludeDynamicRole,
    };

    explicit CodeExplorerModel(QObject *parent = nullptr);
    ~CodeExplorerModel() override;

    // Shows (or refreshes to) the model of `fileName`; none clears the groups but keeps the
    // root.
    void showContainer(const QString &fileName, const CodeFileContainer *file);
    // Forgets everything (no document is active).
    void clear();
    // Upper-cases the text; empty removes the filter results.
    void setFilter(const QString &text);
    bool filterActive() const { return !m_filter.isEmpty(); }
    void setShowFunctionParams(bool on) { m_showParams = on; }
    QString fileName() const { return m_fileName; }

    // Row 0 is the root ("Untitled" or the file name), row 1 the filter root ("Search results
    // in" and the file name); the view hides the one not in use.
    QModelIndex rootIndex() const;
    QModelIndex filterRootIndex() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    struct Spec;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node, int column = 0) const;
    void merge(Node *parent, std::vector<Spec> &specs);
    void updateNode(Node *node, Spec &spec);
    void refreshCount(Node *group);
    void buildFilter();
    std::vector<Spec> rootSpecs(const CodeFileContainer *file);
    std::vector<Spec> classSpecs(const CodeItem *cls);
    Spec itemSpec(const CodeItem *item, TCodeNodeType type);
    void groupSpec(std::vector<Spec> &out, TCodeNodeType groupType, TCodeNodeType itemType,
                   const QString &title, const CodeItemSortedList *list, bool always = false);

    std::unique_ptr<Node> m_root;
    std::unique_ptr<Node> m_filterRoot;
    QString m_fileName;
    QString m_filter;
    bool m_showParams = false;
};

} // namespace tessellon
