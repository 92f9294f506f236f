/*
 * Keeps a tree in which each parent owns its children and each child holds a plain pointer back.
 * Insertion and removal go through insertChild and takeChild, which keep that pointer in step with
 * ownership; appending, cloning and adopting build on them.
 */
#include "templates/ctnode.h"

namespace tessellon {

int TCTNode::row() const
{
    return m_parent ? m_parent->indexOf(this) : 0;
}

int TCTNode::indexOf(const TCTNode *child) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child)
            return int(i);
    }
    return -1;
}

TCTNode *TCTNode::appendChild(std::unique_ptr<TCTNode> node)
{
    return insertChild(childCount(), std::move(node));
}

TCTNode *TCTNode::insertChild(int row, std::unique_ptr<TCTNode> node)
{
    node->m_parent = this;
    // An out-of-range row is pulled to the nearest end instead of failing.
    row = std::clamp(row, 0, childCount());
    m_children.insert(m_children.begin() + row, std::move(node));
    return m_children[size_t(row)].get();
}

std::unique_ptr<TCTNode> TCTNode::takeChild(int row)
{
    std::unique_ptr<TCTNode> node = std::move(m_children.at(size_t(row)));
    m_children.erase(m_children.begin() + row);
    node->m_parent = nullptr;
    return node;
}

bool TCTNode::contains(const TCTNode *node) const
{
    // Climbs from the candidate to the root, so the cost depends on depth, not tree size. Null
    // gives false.
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

std::unique_ptr<TCTNode> TCTNode::clone() const
{
    auto copy = std::make_unique<TCTNode>(m_data);
    for (const auto &child : m_children)
        copy->appendChild(child->clone());
    return copy;
}

void TCTNode::adoptChildrenOf(TCTNode &other)
{
    // Taking from the front keeps the order. `other` must be a different node, or the loop would
    // never end.
    while (other.childCount() > 0)
        appendChild(other.takeChild(0));
}

const TCTNode *TCTNode::findItem(const QString &name) const
{
    // An exact match anywhere wins over an earlier loose one: with items "For" and "for",
    // searching "for" finds the second.
    if (const TCTNode *exact = findItem(name, Qt::CaseSensitive))
        return exact;
    return findItem(name, Qt::CaseInsensitive);
}

const TCTNode *TCTNode::findItem(const QString &name, Qt::CaseSensitivity cs) const
{
    for (const auto &child : m_children) {
        if (!child->isFolder() && child->name().compare(name, cs) == 0)
            return child.get();
        if (child->isFolder()) {
            if (const TCTNode *found = child->findItem(name, cs))
                return found;
        }
    }
    return nullptr;
}

} // namespace tessellon
