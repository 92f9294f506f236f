/*
 * Reads and writes trees of code templates as XML and supplies built-in content when no usable
 * file exists. Two readers that call each other follow the nesting of `childs` and `node`
 * elements, and one recursive writer produces the same shape. Parsing fills a scratch tree and
 * hands it over only once the whole document has proved well formed, so a failed load leaves the
 * caller's tree as it was. LoadOrCreateCodeTemplates ties this together: it tries the file, sets a
 * damaged one aside, falls back on the factory tree and reports whether saving is allowed.
 */
#include "templates/codetemplatesfile.h"

#include "common/atomicfile.h"
#include "templates/log.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tessellon {

namespace {

// Anything else, a missing attribute included, reads as false; a node without isFolder is
// therefore an item and loses its children.
bool readBool(QStringView text)
{
    return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1"
           || text.compare(u"-1", Qt::CaseInsensitive) == 0;
}

// Reads the `node` elements of one `childs` element into `parent`; the reader stands on the
// `childs` start tag.
bool readChilds(QXmlStreamReader &xml, TCTNode *parent, int depth);

// Expects the reader on a `node` start tag and, on success, leaves it on the matching end tag,
// which the loop in readChilds relies on.
bool readNode(QXmlStreamReader &xml, TCTNode *parent, int depth)
{
    // Each level costs stack in both readers, so nesting is bounded. The raised error also stops
    // every further read, and the false result unwinds the recursion.
    if (depth > kCodeTemplatesMaxDepth) {
        xml.raiseError(
            QStringLiteral("nesting deeper than %1 levels").arg(kCodeTemplatesMaxDepth));
        return false;
    }
    TCTNodeData data;
    const QXmlStreamAttributes attrs = xml.attributes();
    data.Description = attrs.value(QLatin1String("name")).toString();
    data.type = attrs.value(QLatin1String("hlType")).toString();
    data.folder = readBool(attrs.value(QLatin1String("isFolder")));
    // Attached before its content is read, so that readChilds has a node to append to; the tree
    // owns it and the pointer is only borrowed.
    TCTNode *node = parent->appendChild(std::make_unique<TCTNode>(data));
    while (xml.readNextStartElement()) {
        if (xml.name() == u"data") {
            // A second `data` element replaces the first text, whereas several `childs` elements
            // add up. Elements nested inside the text are flattened to their characters instead of
            // causing an error.
            node->data().data = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == u"childs") {
            if (!readChilds(xml, node, depth + 1))
                return false;
        } else {
            // Unknown elements are skipped with all they contain, so a file with extra elements
            // still loads.
            xml.skipCurrentElement();
        }
    }
    // Items never carry children, whatever the file says.
    if (!node->isFolder())
        node->clear();
    return !xml.hasError();
}

bool readChilds(QXmlStreamReader &xml, TCTNode *parent, int depth)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == u"node") {
            // The depth counts nodes, not `childs` elements: top-level nodes have depth 1, and
            // readNode adds one for its own children.
            if (!readNode(xml, parent, depth))
                return false;
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError();
}

void writeNode(QXmlStreamWriter &xml, const TCTNode &node)
{
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("name"), node.data().Description);
    xml.writeAttribute(QStringLiteral("hlType"), node.data().type);
    xml.writeAttribute(QStringLiteral("isFolder"),
                       node.isFolder() ? QStringLiteral("True") : QStringLiteral("False"));
    xml.writeTextElement(QStringLiteral("data"), node.data().data);
    // Children are written for folders only, matching the reader, which drops those of items. An
    // empty folder gets no `childs` element and reads back as empty.
    if (node.isFolder() && node.childCount() > 0) {
        xml.writeStartElement(QStringLiteral("childs"));
        for (int i = 0; i < node.childCount(); ++i)
            writeNode(xml, *node.child(i));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

bool ParseCodeTemplates(const QByteArray &bytes, TCTNode *root, QString *error)
{
    // Collects the result apart from `root`, because an error may turn up only after many nodes
    // have been read.
    TCTNode parsed;
    parsed.data().folder = true;
    QXmlStreamReader xml(bytes);
    bool ok = false;
    if (xml.readNextStartElement()) {
        if (xml.name() != u"codeTemplates") {
            xml.raiseError(QStringLiteral("the root element is not codeTemplates"));
        } else {
            ok = true;
            while (ok && xml.readNextStartElement()) {
                if (xml.name() == u"childs")
                    ok = readChilds(xml, &parsed, 1);
                else
                    xml.skipCurrentElement();
            }
        }
    }
    // Anything after the root (or a truncated file) is an error too.
    while (ok && !xml.atEnd() && !xml.hasError())
        xml.readNext();
    // Both outcomes end here: the reader's own errors and those raised for a wrong root or too
    // deep nesting, reported with the line reached.
    if (xml.hasError() || !ok) {
        if (error) {
            *error = xml.hasError() ? QStringLiteral("line %1: %2")
                                          .arg(xml.lineNumber())
                                          .arg(xml.errorString())
                                    : QStringLiteral("no codeTemplates element");
        }
        return false;
    }
    // The first change to the caller's tree; clearing it makes the loaded nodes replace the old
    // ones instead of joining them.
    root->clear();
    root->adoptChildrenOf(parsed);
    return true;
}

bool LoadCodeTemplates(const QString &path, TCTNode *root, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The message comes from the file when it cannot be opened, and from the parser otherwise.
        if (error)
            *error = file.errorString();
        return false;
    }
    return ParseCodeTemplates(file.readAll(), root, error);
}

// Each node is written with its whole subtree as a top-level entry, so part of a tree can be saved
// as a file that loads like any other. A node listed together with its parent folder is written
// twice. An empty list gives a bare codeTemplates element, which loads as an empty tree without
// error.
QByteArray CodeTemplatesToXml(const QList<const TCTNode *> &nodes)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("codeTemplates"));
    if (!nodes.isEmpty()) {
        xml.writeStartElement(QStringLiteral("childs"));
        for (const TCTNode *node : nodes)
            writeNode(xml, *node);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// The root itself is not written, only its children; the parser likewise puts top-level nodes
// straight under the root it is given.
QByteArray CodeTemplatesToXml(const TCTNode &root)
{
    QList<const TCTNode *> nodes;
    for (int i = 0; i < root.childCount(); ++i)
        nodes.append(root.child(i));
    return CodeTemplatesToXml(nodes);
}

bool SaveCodeTemplates(const QString &path, const TCTNode &root, QString *error)
{
    // The XML is complete in memory before the file is touched.
    return writeFileAtomically(path, CodeTemplatesToXml(root), error);
}

bool SaveCodeTemplates(const QString &path, const QList<const TCTNode *> &nodes, QString *error)
{
    return writeFileAtomically(path, CodeTemplatesToXml(nodes), error);
}

namespace {

void addItem(TCTNode *parent, const QString &name, const QString &type, const QString &text)
{
    // Filled by position: Description, data, folder, type. Three of these are strings, so swapping
    // fields in the struct could still compile and mix them up.
    parent->appendChild(std::make_unique<TCTNode>(TCTNodeData{name, text, false, type}));
}

TCTNode *addFolder(TCTNode *parent, const QString &name)
{
    return parent->appendChild(std::make_unique<TCTNode>(TCTNodeData{name, {}, true, {}}));
}

} // namespace

void FillFactoryContent(TCTNode *root, TCTFactoryKind kind)
{
    // Makes the factory content replace the tree, so calling this twice does not double the
    // entries.
    root->clear();
    if (kind == TCTFactoryKind::Snippets) {
        TCTNode *php = addFolder(root, QStringLiteral("PHP"));
        // The marks in double square brackets are stored as plain text; nothing here expands them.
        addItem(php, QStringLiteral("if"), QStringLiteral("PHP"),
                QStringLiteral("if ([[query@Condition|$condition]]) {\n\t[[cursor]]\n}"));
        addItem(php, QStringLiteral("foreach"), QStringLiteral("PHP"),
                QStringLiteral("foreach ([[query@Array|$items]] as [[query@Value|$item]]) "
                               "{\n\t[[cursor]]\n}"));
        addItem(php, QStringLiteral("function"), QStringLiteral("PHP"),
                QStringLiteral("function [[query@Name|name]]([[query@Parameters|]])\n{\n"
                               "\t[[cursor]]\n}"));
        addItem(php, QStringLiteral("class"), QStringLiteral("PHP"),
                QStringLiteral("class [[query@Name|Name]]\n{\n\tpublic function "
                               "__construct()\n\t{\n\t\t[[cursor]]\n\t}\n}"));
        addItem(php, QStringLiteral("try"), QStringLiteral("PHP"),
                QStringLiteral("try {\n\t[[cursor]]\n} catch (\\Throwable $e) {\n}"));
        addItem(php, QStringLiteral("doc"), QStringLiteral("PHP"),
                QStringLiteral("/**\n * [[cursor]]\n *\n * @since [[date]]\n */"));
        TCTNode *html = addFolder(root, QStringLiteral("HTML"));
        addItem(html, QStringLiteral("a"), QStringLiteral("HTML"),
                QStringLiteral("<a href=\"[[query@Address|#]]\">[[cursor]]</a>"));
        addItem(html, QStringLiteral("div"), QStringLiteral("HTML"),
                QStringLiteral("<div class=\"[[query@Class|]]\">[[cursor]]</div>"));
        addItem(html, QStringLiteral("ul"), QStringLiteral("HTML"),
                QStringLiteral("<ul>\n\t<li>[[cursor]]</li>\n</ul>"));
    } else {
        TCTNode *php = addFolder(root, QStringLiteral("PHP"));
        addItem(php, QStringLiteral("PHP script"), QStringLiteral("PHP"),
                QStringLiteral("<?php\n\n/**\n * Created [[datetime]]\n */\n\n[[cursor]]\n"));
        addItem(php, QStringLiteral("PHP class"), QStringLiteral("PHP"),
                QStringLiteral("<?php\n\nclass [[query@Class name|MyClass]]\n{\n"
                               "\t[[cursor]]\n}\n"));
        TCTNode *html = addFolder(root, QStringLiteral("HTML"));
        addItem(html, QStringLiteral("HTML page"), QStringLiteral("HTML"),
                QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n\t<meta charset=\"utf-8\">\n"
                               "\t<title>[[query@Title|Untitled]]</title>\n</head>\n<body>\n"
                               "\t[[cursor]]\n</body>\n</html>\n"));
        // Added to the root itself, so this item stands beside the folders.
        addItem(root, QStringLiteral("CSS style sheet"), QStringLiteral("CSS"),
                QStringLiteral("/* [[date]] */\n\nbody {\n\t[[cursor]]\n}\n"));
    }
}

void LoadOrCreateCodeTemplates(const QString &path, TCTFactoryKind kind, TCTNode *root,
                               bool *saveAllowed, QString *warning)
{
    // Set first, because a good file returns early and a missing one skips the block below; both
    // must report true.
    if (saveAllowed)
        *saveAllowed = true;
    if (QFileInfo::exists(path)) {
        QString error;
        if (LoadCodeTemplates(path, root, &error))
            return;
        // Has to happen before the caller can save, or the factory tree would overwrite a file
        // that might still be rescued. A file that cannot be opened takes this path too.
        const QString aside = setAsideDamagedFile(path);
        // An empty name is taken to mean that the file is still in its place, so saving is
        // forbidden.
        if (aside.isEmpty() && saveAllowed)
            *saveAllowed = false;
        qCWarning(lcTemplates) << "unreadable tree file" << path << error << "kept as" << aside;
        if (warning) {
            *warning = aside.isEmpty()
                           ? QStringLiteral("%1: %2").arg(path, error)
                           : QStringLiteral("%1: %2 (kept as %3)").arg(path, error, aside);
        }
    }
    // Reached when the file is missing or failed to load, so the caller has a filled tree in every
    // case but a loaded file that is itself empty.
    FillFactoryContent(root, kind);
}

} // namespace tessellon
