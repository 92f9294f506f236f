#pragma once

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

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
    bool isVariableSign() const { return isKey(PhpKwVariableSign); }
    bool isName() const;
    bool isClassName() const;
    bool isNamespaceSep() const;
    bool isOpenTag() const;
    bool isCloseTag() const { return kind() == WebTokenKind::MLTag; }
    bool atLineEnd() const { return kind() == WebTokenKind::EndOfLine; }
    QByteArray textUtf8() const { return text().toUtf8(); }

    // Moves to the next raw token; false past the last line outside PHP (inside PHP that
    // throws EndOfText).
    bool step();
    // Steps, then skips whitespace and comments; doc comments met are collected.
    void advance();
    bool skipTrivia();
    QByteArray readClassName();
    void setPos(CodeItem *item) const;
    void addSelector(CodeFileContainer::FileListId list, CodeItemKind itemKind);

    void fileLoop();
    void statementLoop();
    bool classDeclaration(uint8_t modifier);
    bool interfaceDeclaration();
    bool interfaceList(CodePhpInterfaceContainer *target);
    bool functionDeclaration(uint8_t flags);
    bool parameter(CodeItem *function, CodeItem **last);
    bool parameterTail(CodeItem *function, CodeItem **last, bool byRef);
    void variableDeclaration(uint8_t flags);
    bool classConstants(uint8_t flags);
    void globalList();
    bool includeStatement(uint8_t includeKind);
    bool defineConstant();
    void skipExpression();

    void push(CodeContainer *container);
    void pop();
    CodeContainer *scopeAt(int index) const;
    CodePhpClassContainer *innermostClass() const;
    CodePhpClassContainer *classBelowInnermost() const;
    bool innermostIsFunction() const;

    bool collectDoc();
    void takeDoc(CodeItem *item);

    CodeItemManager *m_manager;
    WebLexer m_lexer;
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
};

} // namespace tessellon
