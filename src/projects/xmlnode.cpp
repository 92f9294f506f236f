/*
 * Builds an element tree in one pass over the XML, then answers name and path lookups by scanning
 * children in document order. parse() tracks the open elements on a stack of raw pointers, while
 * ownership runs from the root down through shared pointers. Lookups hand out bare pointers into
 * that tree, so the root must outlive them.
 */
#include "projects/xmlnode.h"

#include <QXmlStreamReader>

#include <optional>

namespace tessellon {

const TXmlNode *TXmlNode::child(const QString &childName) const
{
    for (const auto &c : children) {
        if (c->name == childName)
            return c.get();
    }
    return nullptr;
}

// Empty steps are dropped: "/a//b" means a then b, and an empty path gives this node. There is no
// backtracking, so with two "a" children and a "b" only in the second, "a/b" is null.
const TXmlNode *TXmlNode::at(const QString &path) const
{
    const TXmlNode *node = this;
    for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = node->child(step);
        if (!node)
            return nullptr;
    }
    return node;
}

QList<const TXmlNode *> TXmlNode::all(const QString &childName) const
{
    QList<const TXmlNode *> out;
    for (const auto &c : children) {
        if (c->name == childName)
            out.append(c.get());
    }
    return out;
}

QString TXmlNode::textAt(const QString &path) const
{
    const TXmlNode *node = at(path);
    return node ? node->text : QString();
}

std::optional<QString> TXmlNode::attribute(const QString &attrName) const
{
    for (const auto &a : attributes) {
        if (a.first == attrName)
            return a.second;
    }
    return std::nullopt;
}

std::shared_ptr<TXmlNode> TXmlNode::parse(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    std::shared_ptr<TXmlNode> root;
    QList<TXmlNode *> stack;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The stack holds the open elements, the root included: 128 may be open at once, and a
            // start tag inside the 128th fails.
            if (stack.size() >= kMaxDepth) {
                if (error)
                    *error = QStringLiteral("elements nested deeper than %1 levels at line %2")
                                 .arg(kMaxDepth)
                                 .arg(reader.lineNumber());
                return nullptr;
            }
            auto node = std::make_shared<TXmlNode>();
            node->name = reader.name().toString();
            const auto attrs = reader.attributes();
            node->attributes.reserve(attrs.size());
            for (const auto &a : attrs)
                node->attributes.append({a.name().toString(), a.value().toString()});
            if (stack.isEmpty())
                root = node;
            else
                stack.last()->children.append(node);
            stack.append(node.get());
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        } else if (token == QXmlStreamReader::Characters && !stack.isEmpty()) {
            // Text around child elements is joined: "x<b/>y" leaves "xy" in the parent.
            stack.last()->text += reader.text();
        }
    }
    // A syntax error also ends the loop through atEnd(), so it is told apart here and the partial
    // tree is dropped.
    if (reader.hasError() || !root) {
        if (error)
            *error = reader.hasError()
                         ? QStringLiteral("%1 at line %2, column %3")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                         : QStringLiteral("the document has no root element");
        return nullptr;
    }
    return root;
}

} // namespace tessellon
