#pragma once

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tessellon {

// Reads the whole text of one file and fills a file container with the declarations code
// insight needs: classes, interfaces, functions with parameters, variables, constants,
// includes, style-sheet selectors and the block ranges of scopes. It recognises declarations
// by keyword patterns, skips everything else, and never rejects a file. One parser per thread;
// it is reused for every file.
class CodeParser
{
public:
    explicit CodeParser(CodeItemManager *manager);

    // Language options of the parser's own lexer (ASP-style tags are always on).
    void setLexerOptions(const WebLexerOptions &options);
    // For files that keep only their declarations (closed files, whose function bodies
    // CodeContainer::freeBodies() drops after the parse): the local variables of function
    // bodies are read but not made, so they need not be made and freed again. The model
    // after freeBodies() is the same either way.
    void setDeclarationsOnly(bool on) { m_declarationsOnly = on; }

    // Clears `file` and fills it from `lines` (without line breaks). Always returns true; what
    // was read before an unexpected end of the text is kept.
    bool parse(const QStringList &lines, CodeFileContainer *file,
               WebStartMode mode = StartMarkup);
    // The same over lines that view one text (see codeSplitLineViews); the text must stay
    // alive during the call.
    bool parse(const std::vector<QStringView> &lines, CodeFileContainer *file,
               WebStartMode mode = StartMarkup);

private:
    struct EndOfText {};

    // Token access.
    WebTokenKind kind() const { return m_lexer.tokenKind(); }
    int keyword() const { return m_lexer.phpKeyword(); }
    int symbol() const { return m_lexer.phpSymbol(); }
    QStringView text() const { return m_lexer.tokenText(); }
    CodePos pos() const { return {m_lexer.tokenStart() + 1, m_line + 1}; }
    bool isKey(int kw) const { return kind() == WebTokenKind::PhpKey && keyword() == kw; }
    bool isSym(int sym) const { return kind() == WebTokenKind::PhpSymbol && symbol() == sym; }
    bool isSymText(QStringView t) const
    {
        return kind() == WebTokenKind::PhpSymbol && text() == t;
    }
    bool isVariableSign() const { return isKey(PhpKwVariableSign); }
    // An identifier, or a keyword standing where PHP 8 allows a name (method, constant and
    // class names, namespace parts). Not "$", "@" or the "=" of "<?=".
    bool isNameLike() const;
    // A name-like token whose text is `word` in any case, not right after "->" or "::".
    bool isWord(QStringView word) const;
    bool isClassName() const { return isNameLike() || isNamespaceSep(); }
    bool isNamespaceSep() const;
    bool isEllipsis() const { return isSymText(u"..."); }
    bool isAttributeStart() const { return isSymText(u"#["); }
    bool isOpenTag() const;
    bool isCloseTag() const { return kind() == WebTokenKind::MLTag; }
    bool atLineEnd() const { return kind() == WebTokenKind::EndOfLine; }
    QByteArray textUtf8() const { return text().toUtf8(); }

    // Moves to the next raw token; false past the last line outside PHP (inside PHP that
    // throws EndOfText).
    bool step();
    // Steps, then skips whitespace, comments and attributes; doc comments met are collected.
    void advance();
    bool skipTrivia();
    void skipAttribute();
    // Skips a balanced group opened by the current "(", "[" or "{"; leaves the token after
    // its closer current.
    void skipGroup();
    // Skips "..." (one token, or three dots from a lexer without the symbol). True if found.
    bool skipEllipsis();
    bool atSetGroup() const;
    QByteArray readClassName();
    // Reads a declared type ("?A", "A|B", "(A&B)|null", "\A\B", "static"); empty if none.
    // With `paramContext`, a "&" followed by "$" or "..." is left for the by-reference test.
    QByteArray readType(bool paramContext, bool *byRef = nullptr);
    void setPos(CodeItem *item) const;
    void addSelector(CodeFileContainer::FileListId list, CodeItemKind itemKind);

    void fileLoop();
    void statementLoop();
    bool modifierStatement();
    bool classLikeDeclaration(CodeItemKind itemKind, uint8_t modifier, uint8_t flags);
    bool interfaceDeclaration();
    bool anonymousClass();
    bool interfaceList(CodePhpInterfaceContainer *target);
    bool functionDeclaration(uint8_t flags);
    bool closure();
    void arrowFunction();
    void endArrowFunctions(bool atCloseTag);
    bool parameter(CodeItem *function, CodeItem **last, CodePhpInterfaceContainer *promoteTo);
    bool parameterTail(CodeItem *function, CodeItem **last, bool byRef);
    void variableDeclaration(uint8_t flags, const QByteArray &type = {});
    bool classConstants(uint8_t flags);
    void fileConstants();
    void enumCase();
    void traitUse(CodePhpInterfaceContainer *cls);
    void importStatement();
    bool namespaceDeclaration();
    void closeNamespace(CodePos end);
    void globalList();
    bool includeStatement(uint8_t includeKind);
    bool defineConstant();
    void skipExpression();

    void push(CodeContainer *container);
    void pop();
    // A container that belongs to no declaration (closure bodies, anonymous classes, blocks
    // the parser could not place): its items never reach the model and go with the parse.
    template<typename T> T *scratch(CodeItem *owner = nullptr);
    CodePhpClassContainer *innermostClass() const;
    CodePhpInterfaceContainer *innermostClassLike() const;
    CodePhpClassContainer *classBelowInnermost() const;
    bool innermostIsFunction() const;
    bool atFileLevel() const;

    bool collectDoc();
    void takeDoc(CodeItem *item);

    // A variable of a function body that declarations-only parsing reads without making it.
    CodeItem *bodyVariable(bool skip);

    CodeItemManager *m_manager;
    WebLexer m_lexer;
    bool m_declarationsOnly = false;
    CodeItem m_unmade; // stands for the variable bodyVariable() did not make
    int m_defineNumber = -1;
    const std::vector<QStringView> *m_lines = nullptr;
    int m_line = 0;
    bool m_insidePhp = false;
    bool m_atEnd = false;
    CodeFileContainer *m_root = nullptr;
    CodeContainer *m_current = nullptr;
    std::vector<CodeContainer *> m_stack;
    int m_top = 0;
    QByteArray m_pendingType;
    QString m_doc;
    int m_phpVersion = 8;
    CodeItem *m_namespace = nullptr;   // namespace in effect
    bool m_namespaceBraced = false;
    int m_namespaceTop = -1;           // stack top inside a braced namespace block
    CodePos m_paramPos;                // where the last parameter's name was
    bool m_afterNew = false;           // the previous significant token was `new`
    // Open `fn (...) => expr` bodies: the stack top of each and the ( and [ opened inside it.
    struct ArrowScope
    {
        int top;
        int depth;
    };
    std::vector<ArrowScope> m_arrows;
    CodePos m_arrowSeen{-1, -1};     // the token endArrowFunctions last looked at
    std::vector<std::unique_ptr<CodeContainer>> m_scratch;
};

} // namespace tessellon
