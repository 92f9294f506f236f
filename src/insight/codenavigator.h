#pragma once
// Moves between the declarations of a PHP file and writes documentation comment skeletons
// above functions and classes. Pure functions over a file's model and its lines, so that the
// window only applies the answers; the caller waits for a fresh model first.

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tessellon {

// Lines to insert before `line` (1-based), each already indented as the declaration.
struct DocInsertion {
    int line = 0;
    QStringList lines;
};

// What the class comment says besides the class name.
struct ClassDocValues {
    QString package;
    QString author;
    QString copyright;
    QString version = QStringLiteral("$Id$");
    QString access = QStringLiteral("public");
};

class TCodeNavigator
{
public:
    // The stops of Next/Previous Declaration in position order: includes, functions,
    // constants, interfaces and classes of the file, then the methods and constants of each
    // class and interface (the first of a same-name chain only; no variables).
    static std::vector<CodePos> declarationStops(const CodeFileContainer *file);
    // The first stop after `caret` (forward) or the last one before it; false when none.
    static bool nextDeclaration(const CodeFileContainer *file, CodePos caret, bool forward,
                                CodePos *target);

    // The comment for the function or method whose declaration holds the caret (from its
    // modifiers to its closing brace); false when the caret is outside every function.
    static bool functionDoc(const CodeFileContainer *file, const QStringList &lines,
                            CodePos caret, bool simple, const WebLexerOptions &options,
                            WebStartMode mode, DocInsertion *out);
    static bool classDoc(const CodeFileContainer *file, const QStringList &lines,
                         CodePos caret, const ClassDocValues &values,
                         const WebLexerOptions &options, WebStartMode mode,
                         DocInsertion *out);
    // Comments for every function and method (each says " * @return"), or every class, last
    // first so that each insertion leaves the earlier lines where they are.
    static std::vector<DocInsertion> allFunctionsDoc(const CodeFileContainer *file,
                                                     const QStringList &lines, bool simple);
    static std::vector<DocInsertion> allClassesDoc(const CodeFileContainer *file,
                                                   const QStringList &lines,
                                                   const ClassDocValues &values);

    // The type a parameter's default value suggests: bool, string, integer or mixed.
    static QString parameterTypeGuess(const CodeItem *parameter);
    static QStringList functionCommentLines(const CodeItem *function, bool returnsValue,
                                            bool simple);
    static QStringList classCommentLines(const CodeItem *cls, const ClassDocValues &values);
};

} // namespace tessellon
