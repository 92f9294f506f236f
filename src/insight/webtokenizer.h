#pragma once

// A forward-only cursor over the tokens of a document: it drives a WebLexer line by line from
// the range values stored per line, and captures each token in a small record that also says
// where the token lies relative to a caret. Code insight uses it to look at the few tokens
// around the caret without re-lexing the whole file.

#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tessellon {

// The lines of a document and the lexer range value stored at the end of each line.
class WebLineList
{
public:
    virtual ~WebLineList() = default;
    virtual int lineCount() const = 0;
    virtual QString lineText(int index) const = 0;
    // Range value at the end of line `index` (the start state of line index + 1).
    virtual quint32 lineRange(int index) const = 0;
};

// A plain line list that computes the range values itself; for headless use (command line,
// tests, background checks) and as the model an editor's line list follows.
class WebLineStore : public WebLineList
{
public:
    WebLineStore() = default;
    // Splits `text` at CR LF, LF and CR and lexes it once with `lexer` (its options and start
    // mode) to store each line's end range.
    WebLineStore(const QString &text, WebLexer &lexer);
    void setText(const QString &text, WebLexer &lexer);
    // Re-lexes from line `index` on until the stored ranges agree again (incremental update
    // after an edit of that line).
    void relexFrom(int index, WebLexer &lexer);
    QStringList &lines() { return m_lines; }

    int lineCount() const override { return int(m_lines.size()); }
    QString lineText(int index) const override { return m_lines.at(index); }
    quint32 lineRange(int index) const override { return m_ranges.at(size_t(index)); }

    // Splits text into lines the way editors do (CR LF, LF, CR).
    static QStringList splitLines(const QString &text);

private:
    QStringList m_lines;
    std::vector<quint32> m_ranges;
};

// What an editor offers a tokenizer: its lines (with stored ranges) and its lexer.
class WebTokenizerSource
{
public:
    virtual ~WebTokenizerSource() = default;
    virtual const WebLineList &webLines() const = 0;
    virtual WebLexer *webHighlighter() const = 0;
};

// Position as the tokenizer's callers give it: 1-based column and line.
struct TSynWebPos {
    qint32 Column = 0;
    qint32 Line = 0;
    friend bool operator==(const TSynWebPos &, const TSynWebPos &) = default;
};

struct TSynWebTokenizerInfo {
    WebTokenKind Kind = WebTokenKind(0);
    QString Text;
    qint32 Length = 0;          // 2147483647 for the (empty) end-of-line token
    quint8 CaretRelation = 0;   // 0 after the caret, 1 at its start, 2 caret inside,
                                // 3 caret right after its end, 4 before the caret
    qint32 PhpKeyword = 0;      // keyword number for PhpKey tokens, else -1
    qint32 PhpSymbol = 0;       // symbol number for PhpSymbol tokens, else -1
    qint32 Column = 0;          // 1-based
    qint32 Line = 0;            // 1-based
};

inline constexpr qint32 kWebEolTokenLength = 2147483647;

// Caret relation of a token (0-based start `p`, stored length `n`, line `t`) to a caret at
// 0-based column `x`, line `y`. Arithmetic is 32-bit with wrap-around, as the stored length of
// the end-of-line token relies on.
quint8 webCaretRelation(qint32 p, qint32 n, qint32 t, qint32 x, qint32 y);

class ISynWebTokenizer
{
public:
    virtual ~ISynWebTokenizer() = default;
    virtual TSynWebPos GetCaretPos() const = 0;
    virtual void SetCaretPos(TSynWebPos pos) = 0;
    virtual bool Next() = 0;
    virtual bool NextSkip(WebTokenKindSet kinds) = 0;
    virtual bool Skip(WebTokenKindSet kinds) = 0;
    virtual bool Eol() const = 0;
    virtual bool Eof() const = 0;
    virtual WebLexer *GetHighlighter() const = 0;
    virtual TSynWebTokenizerInfo GetPrevTokenInfo() const = 0;
    virtual TSynWebTokenizerInfo GetTokenInfo() const = 0;
};

using ISynWebTokenizerPtr = std::shared_ptr<ISynWebTokenizer>;

class TSynWebTokenizer : public ISynWebTokenizer
{
public:
    // The line list and the lexer must outlive the tokenizer; the lexer is driven, not owned.
    TSynWebTokenizer(const WebLineList &lines, TSynWebPos start, WebLexer *highlighter);

    // The three ways to create one (each returns the interface).
    static ISynWebTokenizerPtr Create(const WebLineList &lines, TSynWebPos start,
                                      WebLexer *highlighter);
    static ISynWebTokenizerPtr Create(const WebTokenizerSource &editor, TSynWebPos start);
    static ISynWebTokenizerPtr Create(const WebTokenizerSource &editor, int line);

    TSynWebPos GetCaretPos() const override;
    void SetCaretPos(TSynWebPos pos) override;
    bool Next() override;
    bool NextSkip(WebTokenKindSet kinds) override;
    bool Skip(WebTokenKindSet kinds) override;
    bool Eol() const override;
    bool Eof() const override;
    WebLexer *GetHighlighter() const override { return m_lexer; }
    TSynWebTokenizerInfo GetPrevTokenInfo() const override { return m_prev; }
    TSynWebTokenizerInfo GetTokenInfo() const override { return m_info; }

private:
    void startLine();
    void capture();

    const WebLineList &m_lines;
    WebLexer *m_lexer;
    int m_lineIndex = 0;
    QString m_lineText;         // keeps the text the lexer points into alive
    qint32 m_caretX = 0;        // 0-based
    qint32 m_caretY = 0;
    TSynWebTokenizerInfo m_info;
    TSynWebTokenizerInfo m_prev;
};

} // namespace tessellon
