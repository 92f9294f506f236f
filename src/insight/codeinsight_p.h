#pragma once

// Internal to the completion providers: the model a PHP request reads (a fresh parse of the
// document, the code manager's parsed files, the built-ins) and the token list before the
// caret.

#include "insight/codeinsight.h"
#include "insight/codeparser.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace tessellon {

// One PHP token before the caret, whitespace and comments left out.
struct PhpTok {
    WebTokenKind kind = WebTokenKind::EndOfLine;
    int keyword = -1;
    int symbol = -1;
    int line = 0;
    int column = 0;
    QString text;
    bool isSym(int s) const { return kind == WebTokenKind::PhpSymbol && symbol == s; }
    bool isKey(int k) const { return kind == WebTokenKind::PhpKey && keyword == k; }
    bool isVariableSign() const { return isKey(PhpKwVariableSign); }
    bool isNamespaceSep() const
    {
        return (kind == WebTokenKind::PhpError || kind == WebTokenKind::PhpSymbol)
               && text == u"\\";
    }
    bool isName() const
    {
        return kind == WebTokenKind::PhpIdentifier || kind == WebTokenKind::PhpFunction
               || kind == WebTokenKind::PhpConst || kind == WebTokenKind::PhpMethod
               || (kind == WebTokenKind::PhpKey && keyword >= 0);
    }
};

// Collects the PHP tokens from `fromLine` up to the caret (the token at the caret excluded
// when `excludeFrom` >= 0: tokens starting at or after that column of the caret line).
std::vector<PhpTok> collectPhpTokens(const CompletionRequest &request,
                                     const WebLexerOptions &options, int fromLine,
                                     int excludeFrom);

class PhpModelView
{
public:
    explicit PhpModelView(CodeManager *manager);
    ~PhpModelView();

    void setLexerOptions(const WebLexerOptions &options);
    const WebLexerOptions &lexerOptions() const { return m_lexerOptions; }

    // Parses the request's text into the fresh container and notes the document's stale
    // model, which look-ups then skip.
    void refresh(const CompletionRequest &request);
    CodeFileContainer *fresh() const { return m_fresh.get(); }
    CodePhpBuiltInContainer *builtIns();

    // Every class, interface (and trait) of that name, case-insensitive: the document first,
    // then the project's files, then the built-ins.
    std::vector<const CodeItem *> findClasses(const QByteArray &name);
    std::vector<const CodeItem *> findClassesByShortName(const QByteArray &name);
    // Every class and interface known.
    void forEachClass(const std::function<void(const CodeItem *)> &f);
    // Every top-level file container: the document first, then the other parsed files.
    void forEachFile(const std::function<void(const CodeFileContainer *)> &f);
    void invalidate() { m_classesValid = false; }

private:
    void buildClassIndex();
    bool stale(const CodeItem *item) const
    {
        return item->fileContainer && item->fileContainer == m_staleContainer;
    }

    CodeManager *m_manager;
    WebLexerOptions m_lexerOptions;
    std::unique_ptr<CodeItemManager> m_items;
    std::unique_ptr<CodeParser> m_parser;
    std::unique_ptr<CodeFileContainer> m_fresh;
    std::unique_ptr<CodePhpBuiltInContainer> m_ownBuiltIns; // without a code manager
    const CodeFileContainer *m_staleContainer = nullptr;
    QString m_fileName;
    bool m_classesValid = false;
    QHash<QByteArray, std::vector<const CodeItem *>> m_projectClasses; // upper-case name
};

// Upper-cased last segment of a qualified name ("\A\B" -> "B").
QByteArray shortClassKey(const QByteArray &name);

} // namespace tessellon
