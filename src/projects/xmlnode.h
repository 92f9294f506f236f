#pragma once

// A small element tree read with a depth-limited stream reader, for the user's XML files that
// are read whole into typed values. Elements keep their attributes, their own text and their
// child elements in order; comments and processing instructions are dropped.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tessellon {

struct TXmlNode
{
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
    QList<std::shared_ptr<TXmlNode>> children;

    // The first child element of that name, or null.
    const TXmlNode *child(const QString &childName) const;
    // Follows a '/'-separated path of first children; null when a step is missing.
    const TXmlNode *at(const QString &path) const;
    QList<const TXmlNode *> all(const QString &childName) const;
    // Text of the element at `path`, empty when missing.
    QString textAt(const QString &path) const;
    std::optional<QString> attribute(const QString &attrName) const;

    static constexpr int kMaxDepth = 128;
    // Parses a whole document; null with `error` on a syntax error or nesting beyond kMaxDepth.
    static std::shared_ptr<TXmlNode> parse(const QByteArray &xml, QString *error);
};

} // namespace tessellon
