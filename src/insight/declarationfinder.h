#pragma once
// Finds what a name, selector or quoted path at a caret refers to: the engine behind
// Ctrl+click, the "declaration" command line and every jump to a declaration. Headless; runs
// on the UI thread, where alone the code manager swaps the models it reads.

#include "insight/codecontainer.h"
#include "insight/codeinsight.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tessellon {

class CodeManager;
class PhpModelView;

// One place a reference leads to. It holds no model pointers, because the model may be
// re-parsed between the look-up and the jump: file, position and names are enough to find
// the item again.
struct DeclarationTarget {
    QString fileName;
    int line = 0;    // 1-based
    int column = 0;  // 1-based, the first character of the name
    CodeItemKind kind = CodeItemKind::None;
    bool member = false;        // a method, property or class constant
    QByteArray name;            // as declared
    QByteArray qualifiedName;   // "A\B\Foo", "A\Foo::bar", "$x", a selector or a path
};

// "function", "method", "class", "interface", "trait", "enum", "constant", "enum-case",
// "variable", "property", "parameter", "selector", "file".
QString declarationKindName(const DeclarationTarget &target);

// What a click at the caret means and where it leads.
struct DeclarationAnswer {
    enum Type { Nothing, Code, Selector, FilePath };
    Type type = Nothing;
    QByteArray word;                         // Code: the name under the caret
    QString text;                            // Selector: its text; FilePath: as written
    std::vector<DeclarationTarget> targets;  // Code and Selector places; FilePath: the file
    // Code: no declaration of that exact meaning was found, the targets are every
    // declaration of the word (possibly none).
    bool fallback = false;
};

class DeclarationFinder
{
public:
    // `engine` provides the token analysis and the type inference of completion; it reads
    // the parsed files of `manager` (which may be none: then only the document is known).
    DeclarationFinder(CodeManager *manager, CodeInsightEngine *engine);

    // The request's caret (0-based line and column) is anywhere in or at the end of a word.
    DeclarationAnswer find(const CompletionRequest &request);

    // The file a string names, seen from the document at `documentPath`: a relative path is
    // tried in the document's folder, then in each enclosing folder up to the root; the first
    // existing file wins (none: the path as seen from the document's folder). On an FTP
    // location a relative path goes behind the document's folder.
    static QString resolveQuotedPath(const QString &documentPath, const QString &written);

private:
    struct Context;
    void findCode(const CompletionRequest &request, Context &cx, DeclarationAnswer &answer);
    void findMember(Context &cx, const std::vector<const CodeItem *> &classes,
                    const QByteArray &name, int listId, bool noCase,
                    std::vector<const CodeItem *> &found,
                    std::vector<const CodeItem *> &owners);
    void findTopLevel(Context &cx, int listId, const QByteArray &qualified, bool noCase,
                      std::vector<const CodeItem *> &found);
    void anyMember(Context &cx, const QByteArray &name, int listId, bool noCase,
                   DeclarationAnswer &answer);
    void addItem(Context &cx, const CodeItem *item, const CodeItem *owner,
                 DeclarationAnswer &answer);
    QString fileOf(Context &cx, const CodeItem *item);

    CodeManager *m_manager;
    CodeInsightEngine *m_engine;
};

} // namespace tessellon
