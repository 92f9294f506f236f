#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace tessellon {

// The stored fields of one node of a template or snippet tree.
struct TCTNodeData {
    QString Description; // the name shown in the tree
    QString data;        // the text of an item, lines joined by '\n'; empty for folders
    bool folder = false;
    QString type; // the language type name of an item ("PHP", "HTML", ...); may be empty
};

// One node of a tree; the root is a folder without a name. Children are owned.
class TCTNode
{
public:
    TCTNode() = default;
    explicit TCTNode(const TCTNodeData &data) : m_data(data) {}
    TCTNode(const TCTNode &) = delete;
    TCTNode &operator=(const TCTNode &) = delete;

    TCTNodeData &data() { return m_data; }
    const TCTNodeData &data() const { return m_data; }
    bool isFolder() const { return m_data.folder; }
    QString name() const { return m_data.Description; }

    TCTNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    TCTNode *child(int row) const { return m_children.at(size_t(row)).get(); }
    int row() const; // index among the parent's children; 0 for the root
    int indexOf(const TCTNode *child) const;

    TCTNode *appendChild(std::unique_ptr<TCTNode> node);
    TCTNode *insertChild(int row, std::unique_ptr<TCTNode> node);
    std::unique_ptr<TCTNode> takeChild(int row);
    void clear() { m_children.clear(); }

    // Whether `node` is this node or lies below it.
    bool contains(const TCTNode *node) const;
    // A deep copy (without a parent).
    std::unique_ptr<TCTNode> clone() const;
    // Moves every child of `other` to the end of this node's children.
    void adoptChildrenOf(TCTNode &other);

    // The first item (depth first) whose name is `name`: exact spelling first, then without
    // regard to case.
    const TCTNode *findItem(const QString &name) const;

private:
    const TCTNode *findItem(const QString &name, Qt::CaseSensitivity cs) const;

    TCTNodeData m_data;
    TCTNode *m_parent = nullptr;
    std::vector<std::unique_ptr<TCTNode>> m_children;
};

} // namespace tessellon
