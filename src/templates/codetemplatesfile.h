#pragma once

#include "templates/ctnode.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessellon {

// The tree file shared by "codeSnippets.xml", "codeTemplates.xml" and the Export/Import files:
//   <codeTemplates><childs><node name=".." hlType=".." isFolder="True|False"><data>..</data>
//   <childs>..</childs></node>..</childs></codeTemplates>
// Reading fills a fresh root, so a file that fails leaves the caller's tree untouched.

// Deeper nesting than this is refused (the file is outside input).
constexpr int kCodeTemplatesMaxDepth = 64;

bool ParseCodeTemplates(const QByteArray &xml, TCTNode *root, QString *error = nullptr);
bool LoadCodeTemplates(const QString &path, TCTNode *root, QString *error = nullptr);

// The document holding `nodes` (each with its subtree) at the top level.
QByteArray CodeTemplatesToXml(const QList<const TCTNode *> &nodes);
// The document holding every child of `root`.
QByteArray CodeTemplatesToXml(const TCTNode &root);
bool SaveCodeTemplates(const QString &path, const TCTNode &root, QString *error = nullptr);
bool SaveCodeTemplates(const QString &path, const QList<const TCTNode *> &nodes,
                       QString *error = nullptr);

enum class TCTFactoryKind { Snippets, Templates };
// The content a tree starts with when its file does not exist (or could not be read).
void FillFactoryContent(TCTNode *root, TCTFactoryKind kind);

// The start-up read: the file when it exists and loads; otherwise the factory content. A file
// that exists but fails is set aside ("name.damaged-...") so the factory content written at
// exit never overwrites it; when it cannot be moved, `saveAllowed` becomes false. `warning`
// says what happened.
void LoadOrCreateCodeTemplates(const QString &path, TCTFactoryKind kind, TCTNode *root,
                               bool *saveAllowed, QString *warning = nullptr);

} // namespace tessellon
