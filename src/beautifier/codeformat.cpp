#include "beautifier/codeformat.h"

#include "beautifier/log.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <vector>

namespace tessellon {

namespace {

using K = WebTokenKind;

// One token of the input, with everything the rules look at.
struct Tok {
    K kind;
    int line;
    int start;
    int length;
    int keyword;
    int symbol;
    WebLanguage language;
    int phpState;
};

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ran out of text inside a PHP block that started the text: formatting ends normally.
struct NormalEnd {};

// Reserved words that are lower-cased. Type and class names the lexer also knows as keywords
// (string, int, Exception, ...) keep their case: PHP resolves class names case-insensitively but
// class files on disk are found case-sensitively.
bool isLowerCasableKeyword(int kw)
{
    switch (kw) {
    case PhpKwBool: case PhpKwBoolean: case PhpKwDouble: case PhpKwException: case PhpKwFloat:
    case PhpKwInt: case PhpKwInteger: case PhpKwObject: case PhpKwPhpUserFilter: case PhpKwReal:
    case PhpKwString: case PhpKwCfunction: case PhpKwOldFunction:
        return false;
    default:
        return kw >= 0 && kw < PhpKwCount;
    }
}

bool isStringState(int state)
{
    return state >= PhpStateDoubleQuoted && state <= PhpStateHeredoc;
}

bool isCommentKind(K k)
{
    return k == K::PhpComment || k == K::PhpDocComment || k == K::PhpDocCommentTag;
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

// Lexes all lines into tokens. `rangesAtEol` receives the range value at each line's end.
std::vector<Tok> lexAll(const QStringList &lines, const WebLexerOptions &options,
                        std::vector<quint32> *rangesAtEol)
{
    std::vector<Tok> toks;
    toks.reserve(size_t(lines.size()) * 8);
    WebLexer lexer(options);
    lexer.setStartMode(StartMarkup);
    lexer.resetRange();
    if (rangesAtEol)
        rangesAtEol->clear();
    for (int i = 0; i < lines.size(); ++i) {
        lexer.setLine(lines.at(i), i + 1);
        for (;;) {
            toks.push_back({lexer.tokenKind(), i, lexer.tokenStart(), lexer.tokenLength(),
                            lexer.phpKeyword(), lexer.phpSymbol(), lexer.language(),
                            lexer.phpRangeState()});
            if (lexer.eol())
                break;
            lexer.next();
        }
        if (rangesAtEol)
            rangesAtEol->push_back(lexer.range());
    }
    return toks;
}

bool isPhpOpenTag(const Tok &t, const QStringList &lines)
{
    if (t.kind != K::MLTag)
        return false;
    const QStringView text = QStringView(lines.at(t.line)).mid(t.start, t.length);
    return text.startsWith(u"<?") || text.startsWith(u"<%");
}

bool isPhpCloseTag(const Tok &t, const QStringList &lines)
{
    if (t.kind != K::MLTag)
        return false;
    const QStringView text = QStringView(lines.at(t.line)).mid(t.start, t.length);
    return text == u"?>" || text == u"%>";
}

// ---------------------------------------------------------------------------------------------
// The token stream compared before and after formatting.

struct CompareEntry {
    int kind; // token kind; -1 for a line break that is content
    QString text;
};

std::vector<CompareEntry> compareStream(const QStringList &lines, const WebLexerOptions &options,
                                        const TCodeFormatOptions &fmt, bool ignoreKeywordCase)
{
    std::vector<quint32> ranges;
    const std::vector<Tok> toks = lexAll(lines, options, &ranges);
    std::vector<CompareEntry> out;
    out.reserve(toks.size());
    QString comment;
    bool inComment = false;
    bool commentIsDoc = false;
    bool continuing = false; // the previous line ended inside a block or doc comment
    auto flushComment = [&] {
        if (!inComment)
            return;
        inComment = false;
        const bool attribute = comment.startsWith(QLatin1String("#["));
        const bool removed = !attribute && (commentIsDoc ? fmt.RemoveDocComments
                                                         : fmt.RemoveComments);
        if (!removed)
            out.push_back({int(K::PhpComment), comment});
        comment.clear();
    };
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok &t = toks[i];
        const QStringView text = QStringView(lines.at(t.line)).mid(t.start, t.length);
        if (isCommentKind(t.kind)) {
            const bool doc = t.kind != K::PhpComment;
            const bool continues = inComment && (continuing || (i > 0 &&
                                   isCommentKind(toks[i - 1].kind) &&
                                   toks[i - 1].phpState != PhpStateComplete));
            continuing = false;
            if (!continues) {
                flushComment();
                inComment = true;
                commentIsDoc = doc;
            }
            for (QChar c : text) {
                if (!c.isSpace() && c != QLatin1Char('*'))
                    comment += c;
            }
            if (t.phpState == PhpStateComplete)
                flushComment();
            continue;
        }
        if (t.kind == K::EndOfLine) {
            const quint32 r = ranges[size_t(t.line)];
            const int st = webrange::phpState(r);
            if (inComment && webrange::inPhp(r) &&
                (st == PhpStateBlockComment || st == PhpStateDocComment)) {
                continuing = true;
                continue;
            }
            flushComment();
            // A line break is content outside PHP and inside strings and heredocs.
            if (!webrange::inPhp(r) || isStringState(st))
                out.push_back({-1, QString()});
            continue;
        }
        continuing = false;
        flushComment();
        if (t.kind == K::PhpWhitespace)
            continue;
        if (t.kind == K::PhpKey && ignoreKeywordCase && isLowerCasableKeyword(t.keyword))
            out.push_back({int(t.kind), text.toString().toLower()});
        else
            out.push_back({int(t.kind), text.toString()});
    }
    flushComment();
    return out;
}

// ---------------------------------------------------------------------------------------------

struct Construct {
    int keyword;     // keyword number; -1 for a plain block, PhpKwCase for a case level
    int state;
    int levelAdded;  // how much this construct added to the block level
    int parenDepth;  // parenthesis depth when the construct started
};

class Engine
{
public:
    Engine(const QStringList &lines, const std::vector<Tok> &toks,
           const std::vector<quint32> &ranges, const TCodeFormatOptions &o, const QString &lb,
           const TCodeFormatCallback &progress, int progressMs)
        : m_lines(lines), m_toks(toks), m_ranges(ranges), m_o(o), m_lb(lb),
          m_progress(progress), m_progressMs(progressMs)
    {
    }

    QString run();

private:
    QStringView text(const Tok &t) const
    {
        return QStringView(m_lines.at(t.line)).mid(t.start, t.length);
    }
    const Tok *peekSignificant(size_t from) const;

    void copyOutside();
    void formatPhpBlock();
    void formatToken();
    void formatKeyword(const Tok &t);
    void formatSymbol(const Tok &t);
    void formatComment();
    void formatStringUnit(bool heredoc);

    void put(QStringView s, int before, int after, bool wrap, bool word, const Tok *t);
    void writeIndent(bool commentLine);
    void newLine(bool keepContinuation = false);
    void rawLineBreak();
    void takeBackLineBreak();
    void beginStatementBody(const Tok &t);
    void popFinishedAtLineStart();
    void pop();
    void finishTop(int newState);
    Construct *top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    void advanceProgress(qint64 n);

    const QStringList &m_lines;
    const std::vector<Tok> &m_toks;
    const std::vector<quint32> &m_ranges;
    const TCodeFormatOptions &m_o;
    const QString &m_lb;
    const TCodeFormatCallback &m_progress;
    int m_progressMs;

    size_t m_i = 0;
    QString m_out;
    bool m_startedInPhp = false;

    // Output line state.
    int m_lineLen = 0;
    int m_tokensOnLine = 0;
    bool m_justBroke = false;
    qsizetype m_breakPos = -1;  // output length before the line break just written
    int m_savedLineLen = 0;
    int m_savedTokensOnLine = 0;
    int m_pendingBlank = 0;
    int m_continuation = 0;
    int m_tempOffset = 0;
    bool m_noWrapNext = false;
    int m_lastSourceLine = -1;  // source line of the last token written
    int m_sourceLineTokens = 0; // significant tokens seen on the current source line
    int m_sourceLine = -1;

    // Construct state.
    int m_level = 0;
    int m_parenDepth = 0;
    int m_exprBrace = 0;
    int m_ternary = 0;
    bool m_inCaseLabel = false;
    std::vector<Construct> m_stack;
    Construct m_lastPopped{-1, 0, 0, 0};

    // Previous significant token.
    int m_prevAfter = 0;
    bool m_prevWord = false;
    K m_prevKind = K::EndOfLine;
    int m_prevSymbol = -1;
    int m_prevKeyword = -1;
    QString m_prevText;

    // Progress.
    qint64 m_total = 0;
    qint64 m_done = 0;
    QElapsedTimer m_clock;
    qint64 m_lastReport = 0;
    bool m_shown = false;
};

const Tok *Engine::peekSignificant(size_t from) const
{
    for (size_t j = from; j < m_toks.size(); ++j) {
        const K k = m_toks[j].kind;
        if (k != K::PhpWhitespace && k != K::EndOfLine)
            return &m_toks[j];
    }
    return nullptr;
}

void Engine::advanceProgress(qint64 n)
{
    if (!m_progress)
        return;
    m_done += n;
    const qint64 now = m_clock.elapsed();
    if (now - m_lastReport < m_progressMs)
        return;
    m_lastReport = now;
    m_progress(m_shown ? cfctProgress : cfctShow, m_done, m_total);
    m_shown = true;
}

QString Engine::run()
{
    if (m_progress) {
        for (const QString &l : m_lines)
            m_total += l.size() + 2;
        m_clock.start();
    }
    m_out.reserve(16384);
    // The text starts in PHP when nothing but a PHP block comes first.
    for (const Tok &t : m_toks) {
        if (t.kind == K::EndOfLine || t.kind == K::MLWhitespace)
            continue;
        m_startedInPhp = isPhpOpenTag(t, m_lines) || isPhpLanguage(t.language);
        break;
    }
    try {
        while (m_i < m_toks.size()) {
            copyOutside();
            if (m_i < m_toks.size())
                formatPhpBlock();
        }
    } catch (const NormalEnd &) {
        // The text ended inside its PHP block: no trailing blanks after the last token.
        while (!m_out.isEmpty() && (m_out.back() == QLatin1Char(' ') ||
                                    m_out.back() == QLatin1Char('\t')))
            m_out.chop(1);
    }
    if (m_progress && m_shown)
        m_progress(cfctHide, m_done, m_total);
    return m_out;
}

// Copies markup, style sheets and scripts unchanged up to and including a PHP open tag and a
// following "php" or "=".
void Engine::copyOutside()
{
    while (m_i < m_toks.size()) {
        const Tok &t = m_toks[m_i];
        if (t.kind == K::EndOfLine) {
            if (size_t(t.line) + 1 < size_t(m_lines.size()))
                m_out += m_lb;
            advanceProgress(2);
            ++m_i;
            continue;
        }
        if (isPhpOpenTag(t, m_lines)) {
            m_out += text(t);
            ++m_i;
            if (m_i < m_toks.size() && m_toks[m_i].kind == K::PhpKey &&
                m_toks[m_i].keyword == PhpKwNone && m_toks[m_i].line == t.line) {
                m_out += text(m_toks[m_i]);
                ++m_i;
            }
            return;
        }
        if (isPhpLanguage(t.language) && t.kind != K::MLTag && m_i == 0) {
            // Plain PHP text without an open tag (a start mode of PHP): format from here.
            return;
        }
        m_out += text(t);
        advanceProgress(t.length);
        ++m_i;
    }
}

void Engine::formatPhpBlock()
{
    // Fresh line state for the block; the block level is kept per block.
    m_level = 0;
    m_stack.clear();
    m_parenDepth = 0;
    m_exprBrace = 0;
    m_ternary = 0;
    m_inCaseLabel = false;
    m_prevAfter = 0;
    m_prevWord = false;
    m_prevKind = K::MLTag;
    m_prevSymbol = -1;
    m_prevKeyword = -1;
    m_pendingBlank = 0;
    m_continuation = 0;

    // 1. Line breaks after the open tag.
    int counted = 0;
    while (m_i < m_toks.size() &&
           (m_toks[m_i].kind == K::PhpWhitespace || m_toks[m_i].kind == K::EndOfLine)) {
        if (m_toks[m_i].kind == K::EndOfLine)
            ++counted;
        ++m_i;
    }
    if (m_i >= m_toks.size()) {
        if (m_startedInPhp)
            throw NormalEnd();
        throw FormatError("Unexcepted end of file!");
    }
    const int breaks = m_o.NewLineAfterPhpStart < 0 ? counted : m_o.NewLineAfterPhpStart;
    if (isPhpCloseTag(m_toks[m_i], m_lines)) {
        // An empty block: keep it compact.
        m_out += breaks > 0 ? m_lb : QStringLiteral(" ");
    } else {
        if (breaks == 0) {
            m_out += QLatin1Char(' ');
            m_lineLen = 0;
            m_tokensOnLine = 1;
        } else {
            for (int n = 0; n < breaks; ++n)
                m_out += m_lb;
            m_lineLen = 0;
            m_tokensOnLine = 0;
        }
    }
    m_justBroke = false;
    m_sourceLine = -1;

    // 2. Tokens up to the close tag.
    for (;;) {
        if (m_i >= m_toks.size()) {
            if (m_startedInPhp)
                throw NormalEnd();
            throw FormatError("Unexcepted end of file!");
        }
        const Tok &t = m_toks[m_i];
        if (isPhpCloseTag(t, m_lines))
            break;
        formatToken();
    }

    // 3. Line breaks before the close tag, then the tag and its line break.
    const Tok &close = m_toks[m_i];
    const bool lastLineEmpty = m_tokensOnLine == 0;
    takeBackLineBreak();
    int before = m_o.NewLineBeforePhpEnd;
    if (before < 0)
        before = m_pendingBlank + (lastLineEmpty ? 1 : 0);
    if (m_tokensOnLine == 0 && m_out.endsWith(m_lb) && before > 0)
        --before; // the open tag's own line break already ends the line
    if (before == 0)
        m_out += QLatin1Char(' ');
    for (int n = 0; n < before; ++n)
        m_out += m_lb;
    m_out += text(close);
    ++m_i;
    m_lineLen = 0;
    m_tokensOnLine = 0;
}

// `keepContinuation`: a break that a comment forces inside a statement keeps the statement's
// continuation indent, so formatting the result again finds the same layout.
void Engine::newLine(bool keepContinuation)
{
    m_savedLineLen = m_lineLen;
    m_savedTokensOnLine = m_tokensOnLine;
    m_breakPos = m_out.size();
    m_out += m_lb;
    m_lineLen = 0;
    m_tokensOnLine = 0;
    m_justBroke = true;
    if (!keepContinuation)
        m_continuation = 0;
}

void Engine::rawLineBreak()
{
    m_out += m_lb;
    m_lineLen = 0;
    m_justBroke = false;
}

void Engine::takeBackLineBreak()
{
    if (!m_justBroke || m_breakPos < 0)
        return;
    m_out.truncate(m_breakPos);
    m_lineLen = m_savedLineLen;
    m_tokensOnLine = m_savedTokensOnLine;
    m_justBroke = false;
    m_breakPos = -1;
}

void Engine::writeIndent(bool commentLine)
{
    const int lenBefore = m_lineLen;
    const bool initial = !commentLine || m_level > 0 || m_o.InitialIndentComments;
    if (initial && m_o.InitialIndent > 0) {
        m_out += QString(m_o.InitialIndent,
                         m_o.InitialIndentAsTabs ? QLatin1Char('\t') : QLatin1Char(' '));
        m_lineLen += m_o.InitialIndent;
    }
    const int levels = std::max(0, m_level + m_continuation + m_tempOffset);
    if (levels > 0 && m_o.IndentLen > 0) {
        const int n = levels * m_o.IndentLen;
        m_out += QString(n, m_o.IndentAsTabs ? QLatin1Char('\t') : QLatin1Char(' '));
        m_lineLen += n;
    }
    if (!m_o.WordwrapIndentCount)
        m_lineLen = lenBefore;
}

void Engine::popFinishedAtLineStart()
{
    while (!m_stack.empty() && (m_stack.back().state == 5 || m_stack.back().state == 9))
        pop();
}

void Engine::pop()
{
    if (m_stack.empty())
        return; // a stray closer: nothing to pop
    m_lastPopped = m_stack.back();
    m_level -= m_stack.back().levelAdded;
    if (m_level < 0)
        m_level = 0;
    m_stack.pop_back();
}

// Marks the top construct finished, and with it every construct whose single-statement body
// it was.
void Engine::finishTop(int newState)
{
    if (m_stack.empty())
        return;
    m_stack.back().state = newState;
    for (size_t j = m_stack.size() - 1; j > 0; --j) {
        Construct &below = m_stack[j - 1];
        if (below.state == 3)
            below.state = 5;
        else if (below.state == 7)
            below.state = 9;
        else
            break;
    }
}

// Writes one piece of output with the spacing rule (before, after, may wrap).
void Engine::put(QStringView s, int before, int after, bool wrap, bool word, const Tok *t)
{
    const bool comment = t && isCommentKind(t->kind);
    if (m_tokensOnLine == 0) {
        const int blanks = m_o.MaxEmpytLines < 0 ? m_pendingBlank
                                                 : std::min(m_pendingBlank, m_o.MaxEmpytLines);
        for (int n = 0; n < blanks; ++n)
            m_out += m_lb;
        writeIndent(comment);
    } else {
        const bool canWrap = wrap && !m_noWrapNext;
        bool space = m_prevAfter + before > 0 || (m_prevWord && word);
        // Never glue two tokens into one: names, numbers and operators that would merge.
        if (!space && !m_prevText.isEmpty() && !s.isEmpty()) {
            const QChar a = m_prevText.back();
            const QChar b = s.front();
            if (isIdentChar(a) && (isIdentChar(b) || b == QLatin1Char('$')))
                space = true;
            else if (m_prevKind == K::PhpNumber && b == QLatin1Char('.'))
                space = true;
            else if (a == QLatin1Char('.') && b.isDigit())
                space = true;
            else if (m_prevKind == K::PhpSymbol && t && t->kind == K::PhpSymbol) {
                const QString joined = m_prevText + s.toString();
                for (int sym = 0; sym < PhpSymCount; ++sym) {
                    const QLatin1String st(webPhpSymbolText(sym));
                    if (st.size() > m_prevText.size() && joined.startsWith(st)) {
                        space = true;
                        break;
                    }
                }
            }
            if ((a == QLatin1Char('/') && (b == QLatin1Char('/') || b == QLatin1Char('*'))) ||
                (a == QLatin1Char('?') && b == QLatin1Char('>')) ||
                (a == QLatin1Char('%') && b == QLatin1Char('>')) || b == QLatin1Char('#'))
                space = true;
        }
        if (canWrap && m_lineLen >= m_o.WordwrapStart &&
            m_lineLen + (space ? 1 : 0) + s.size() >= m_o.WordwrapAfter) {
            m_savedLineLen = m_lineLen;
            m_savedTokensOnLine = m_tokensOnLine;
            m_breakPos = m_out.size();
            m_out += m_lb;
            m_lineLen = 0;
            m_continuation = 1;
            writeIndent(comment);
            space = false;
        }
        if (space) {
            m_out += QLatin1Char(' ');
            ++m_lineLen;
        }
    }
    m_out += s;
    m_lineLen += int(s.size());
    ++m_tokensOnLine;
    m_justBroke = false;
    m_noWrapNext = false;
    m_tempOffset = 0;
    m_prevAfter = after;
    m_prevWord = word;
    m_pendingBlank = 0;
    if (t) {
        m_prevKind = t->kind;
        m_prevSymbol = t->kind == K::PhpSymbol ? t->symbol : -1;
        m_prevKeyword = t->kind == K::PhpKey ? t->keyword : -1;
        m_lastSourceLine = t->line;
        advanceProgress(t->length);
    }
    m_prevText = s.toString();
}

void Engine::beginStatementBody(const Tok &t)
{
    Construct *c = top();
    if (!c || (c->state != 2 && c->state != 6))
        return;
    if (isCommentKind(t.kind))
        return;
    c->state = c->state == 2 ? 3 : 7;
    bool sameLine = m_o.KeepSingleIfInstrInSingleLine;
    if (t.kind == K::PhpKey) {
        switch (t.keyword) {
        case PhpKwCase: case PhpKwDo: case PhpKwFor: case PhpKwForeach: case PhpKwIf:
        case PhpKwSwitch: case PhpKwTry: case PhpKwWhile:
            sameLine = false;
            break;
        default:
            break;
        }
    }
    if (!sameLine && m_tokensOnLine > 0)
        newLine();
}

void Engine::formatToken()
{
    const Tok &t = m_toks[m_i];
    if (t.line != m_sourceLine) {
        m_sourceLine = t.line;
        m_sourceLineTokens = 0;
    }
    switch (t.kind) {
    case K::PhpWhitespace:
        ++m_i;
        advanceProgress(t.length);
        return;
    case K::EndOfLine:
        if (m_sourceLineTokens == 0)
            ++m_pendingBlank;
        ++m_i;
        advanceProgress(2);
        return;
    default:
        break;
    }
    ++m_sourceLineTokens;

    // A string or comment that began before this token is handled as one unit.
    if (isCommentKind(t.kind)) {
        formatComment();
        return;
    }
    const bool opensStructure =
        (t.kind == K::PhpSymbol && (t.symbol == PhpSymBraceOpen || t.symbol == PhpSymSemicolon ||
                                    t.symbol == PhpSymColon)) ||
        (t.kind == K::PhpKey && (t.keyword == PhpKwElse || t.keyword == PhpKwElseif));
    if (!opensStructure)
        beginStatementBody(t);
    if (m_tokensOnLine == 0 &&
        !(t.kind == K::PhpKey && (t.keyword == PhpKwElse || t.keyword == PhpKwElseif)))
        popFinishedAtLineStart();

    if (t.kind == K::PhpSymbol && t.symbol == PhpSymHeredoc) {
        formatStringUnit(true);
        return;
    }
    if ((t.kind == K::PhpString || t.kind == K::PhpStringSpecial) ||
        isStringState(t.phpState)) {
        formatStringUnit(false);
        return;
    }
    switch (t.kind) {
    case K::PhpKey:
        formatKeyword(t);
        break;
    case K::PhpSymbol:
        formatSymbol(t);
        break;
    case K::PhpVariable:
        put(text(t), m_prevKeyword == PhpKwVariableSign ? -1 : 0, 0, false, true, &t);
        break;
    case K::PhpIdentifier:
    case K::PhpFunction:
    case K::PhpConst:
        put(text(t), 0, 0, true, true, &t);
        break;
    case K::PhpMethod:
        put(text(t), 0, 0, m_o.WordwrapObjectMethods, true, &t);
        break;
    case K::PhpError:
        if (text(t) == u"\\") {
            // A namespace separator: a qualified name must stay in one piece.
            const bool inName = !m_prevText.isEmpty() && isIdentChar(m_prevText.back()) &&
                                m_prevKind != K::PhpKey;
            put(text(t), inName ? -5 : 0, -5, false, false, &t);
            m_noWrapNext = true;
            break;
        }
        put(text(t), 0, 0, true, false, &t);
        break;
    default:
        put(text(t), 0, 0, true, false, &t);
        break;
    }
    ++m_i;
}

// A string (possibly over several lines, possibly with interpolated pieces) or a heredoc is
// copied as written: only its first piece gets spacing and indentation.
void Engine::formatStringUnit(bool heredoc)
{
    const size_t first = m_i;
    size_t last = m_i;
    // The unit ends at the first piece that completes it.
    if (heredoc || m_toks[first].phpState != PhpStateComplete) {
        for (size_t j = first + (heredoc ? 1 : 0); j < m_toks.size(); ++j) {
            const Tok &u = m_toks[j];
            last = j;
            if (u.kind == K::EndOfLine) {
                const int st = webrange::phpState(m_ranges[size_t(u.line)]);
                if (!isStringState(st) || !webrange::inPhp(m_ranges[size_t(u.line)]))
                    break;
                continue;
            }
            if (u.phpState == PhpStateComplete)
                break;
            if (!isStringState(u.phpState) && j > first) {
                last = j - 1;
                break;
            }
        }
        if (last >= m_toks.size())
            last = m_toks.size() - 1;
    }
    const Tok &t = m_toks[first];
    // A string that stops at a line end (an unterminated string) ends the unit before it.
    if (m_toks[last].kind == K::EndOfLine && last > first &&
        !isStringState(webrange::phpState(m_ranges[size_t(m_toks[last].line)])))
        --last;

    const int before = heredoc ? 1 : 0;
    put(text(t), before, 0, true, false, &t);
    for (size_t j = first + 1; j <= last; ++j) {
        const Tok &u = m_toks[j];
        if (u.kind == K::EndOfLine) {
            rawLineBreak();
            advanceProgress(2);
            continue;
        }
        m_out += text(u);
        m_lineLen += u.length;
        advanceProgress(u.length);
    }
    const Tok &end = m_toks[last];
    m_prevKind = end.kind;
    m_prevText = text(end).toString();
    m_prevWord = false;
    m_prevAfter = 0;
    m_lastSourceLine = end.line;
    m_sourceLine = end.line;
    m_sourceLineTokens = 1;
    ++m_tokensOnLine;
    m_i = last + 1;
    if (heredoc) {
        // The closing label keeps a ";" or "," that follows it on its line.
        const Tok *next = peekSignificant(m_i);
        if (!next || next->line != end.line)
            newLine();
        else {
            m_prevAfter = -5;
            m_noWrapNext = true;
        }
    }
}

void Engine::formatComment()
{
    const Tok &t = m_toks[m_i];
    const QStringView firstText = text(t);
    const bool doc = t.kind != K::PhpComment;
    const bool lineComment = !doc && (firstText.startsWith(u"//") || firstText.startsWith(u"#"));
    const bool attribute = firstText.startsWith(u"#[");
    const bool removed = !attribute && (doc ? m_o.RemoveDocComments : m_o.RemoveComments);
    const bool addStar = doc ? m_o.AddStarInMultiLineDocComment : m_o.AddStarInMultiLineComment;

    // Collect the comment's lines (pieces of one source line joined).
    QStringList commentLines;
    int lastLine = t.line;
    size_t j = m_i;
    QString current;
    for (; j < m_toks.size(); ++j) {
        const Tok &u = m_toks[j];
        if (u.kind == K::EndOfLine) {
            if (lineComment)
                break;
            const quint32 r = m_ranges[size_t(u.line)];
            const int st = webrange::phpState(r);
            if (st != PhpStateBlockComment && st != PhpStateDocComment)
                break;
            commentLines << current;
            current.clear();
            continue;
        }
        if (!isCommentKind(u.kind))
            break;
        if (j > m_i && u.line == t.line && lineComment)
            break;
        // A new comment starting right after this one ends it.
        if (j > m_i && m_toks[j - 1].kind != K::EndOfLine && u.phpState != PhpStateComplete &&
            current.isEmpty() && commentLines.isEmpty())
            break;
        current += text(u);
        lastLine = u.line;
        if (lineComment || u.phpState == PhpStateComplete) {
            ++j;
            break;
        }
    }
    commentLines << current;
    for (size_t k = m_i; k < j; ++k)
        advanceProgress(m_toks[k].length + (m_toks[k].kind == K::EndOfLine ? 2 : 0));
    m_i = j;

    // A line comment after code on the same source line stays on that line.
    const bool trailing = m_lastSourceLine == t.line && m_tokensOnLine == 0 && m_justBroke;
    if (removed) {
        m_sourceLine = lastLine;
        if (trailing)
            m_sourceLineTokens = 1;
        return;
    }
    if (trailing)
        takeBackLineBreak();
    // Inside a statement, a break that the comment forces continues the statement one level
    // deeper, as a wrapped line would.
    const bool statementEnd =
        m_prevKind == K::MLTag ||
        (m_prevKind == K::PhpSymbol &&
         (m_prevSymbol == PhpSymSemicolon || m_prevSymbol == PhpSymBraceOpen ||
          m_prevSymbol == PhpSymBraceClose || m_prevSymbol == PhpSymColon));
    const bool midStatement = m_tokensOnLine > 0 && !statementEnd;

    QString firstLine = commentLines.first();
    while (!firstLine.isEmpty() && firstLine.back().isSpace())
        firstLine.chop(1);
    put(firstLine, 1, 1, false, false, &t);
    for (int n = 1; n < commentLines.size(); ++n) {
        newLine();
        QString line = commentLines.at(n);
        int k = 0;
        while (k < line.size() && line.at(k).isSpace())
            ++k;
        line = line.mid(k);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.startsWith(QLatin1Char('*')))
            line.prepend(QLatin1Char(' '));
        else if (addStar)
            line = line.isEmpty() ? QStringLiteral(" *") : QLatin1String(" * ") + line;
        writeIndent(true);
        m_out += line;
        m_lineLen += int(line.size());
        ++m_tokensOnLine;
    }
    m_prevText = commentLines.last();
    m_prevKind = t.kind;
    m_prevWord = false;
    m_prevAfter = 1;
    m_lastSourceLine = lastLine;
    m_sourceLine = lastLine;
    m_sourceLineTokens = 1;
    const Tok *next = peekSignificant(m_i);
    // A block comment that ends its source line keeps code after it on a line of its own.
    if (lineComment || commentLines.size() > 1 || (next && next->line != lastLine)) {
        newLine(true);
        if (midStatement)
            m_continuation = 1;
    }
}

void Engine::formatKeyword(const Tok &t)
{
    const int kw = t.keyword;
    QString word = text(t).toString();
    if (m_o.LowerCaseKeywords && isLowerCasableKeyword(kw))
        word = word.toLower();

    switch (kw) {
    case PhpKwVariableSign:
    case PhpKwSilence:
        put(word, 0, -1, true, false, &t);
        return;
    case PhpKw__CLASS__: case PhpKw__FILE__: case PhpKw__LINE__: case PhpKw__METHOD__:
    case PhpKwContinue: case PhpKwDie: case PhpKwEmpty: case PhpKwEval: case PhpKwExit:
    case PhpKwIsset: case PhpKwList: case PhpKwObject: case PhpKwUnset:
        put(word, 0, 0, true, true, &t);
        return;
    case PhpKwAnd: case PhpKwAs: case PhpKwCatch: case PhpKwExtends: case PhpKwImplements:
    case PhpKwInstanceof: case PhpKwOr: case PhpKwXor:
        put(word, 1, 1, false, true, &t);
        return;
    case PhpKwArray: case PhpKwBreak:
        put(word, 0, 1, true, true, &t);
        return;
    case PhpKwBool: case PhpKwBoolean: case PhpKwDouble: case PhpKwFalse: case PhpKwFloat:
    case PhpKwInt: case PhpKwInteger: case PhpKwNull: case PhpKwReal: case PhpKwTrue:
        put(word, 0, 0, false, true, &t);
        return;
    case PhpKwException: case PhpKwString: case PhpKwPhpUserFilter: case PhpKwCfunction:
    case PhpKwOldFunction:
        // Names the lexer knows as keywords are mostly class names: spaced like names.
        put(word, 0, 0, true, true, &t);
        return;
    case PhpKwCase:
    case PhpKwDefault:
        // A "default" that is not a switch label (e.g. "declare(default...)") is a plain word.
        if (m_tokensOnLine == 0)
            m_tempOffset = -1;
        put(word, 0, kw == PhpKwCase ? 1 : 0, true, true, &t);
        if (m_parenDepth == 0) {
            m_inCaseLabel = true;
            m_ternary = 0;
        }
        return;
    case PhpKwClass: case PhpKwFunction: case PhpKwInterface:
        put(word, 0, 1, true, true, &t);
        m_stack.push_back({kw, 0, 0, m_parenDepth});
        return;
    case PhpKwDeclare:
        put(word, 0, 1, true, true, &t);
        m_stack.push_back({kw, 1, 0, m_parenDepth});
        return;
    case PhpKwDo:
        put(word, 0, m_o.SpaceAfterDo ? 1 : 0, true, true, &t);
        m_stack.push_back({kw, 0, 0, m_parenDepth});
        return;
    case PhpKwIf: case PhpKwFor: case PhpKwForeach: case PhpKwSwitch: {
        const bool opt = kw == PhpKwIf ? m_o.SpaceAfterIf
                         : kw == PhpKwFor ? m_o.SpaceAfterFor
                         : kw == PhpKwForeach ? m_o.SpaceAfterForeach : m_o.SpaceAfterSwitch;
        put(word, 0, opt ? 1 : 0, true, true, &t);
        m_stack.push_back({kw, 1, 0, m_parenDepth});
        return;
    }
    case PhpKwWhile:
        if (m_lastPopped.keyword == PhpKwDo && m_prevKind == K::PhpSymbol &&
            m_prevSymbol == PhpSymBraceClose) {
            put(word, 0, m_o.SpaceAfterWhile ? 1 : 0, false, true, &t);
            m_lastPopped.keyword = -1;
        } else {
            put(word, 0, m_o.SpaceAfterWhile ? 1 : 0, true, true, &t);
            m_stack.push_back({kw, 1, 0, m_parenDepth});
        }
        return;
    case PhpKwElse:
    case PhpKwElseif: {
        while (!m_stack.empty() && (m_stack.back().state == 7 || m_stack.back().state == 9))
            pop();
        Construct *c = top();
        const bool afterBrace = m_prevKind == K::PhpSymbol && m_prevSymbol == PhpSymBraceClose;
        const bool joinOption = kw == PhpKwElse ? !m_o.AddNewLineBeforeElse
                                                : !m_o.AddNewLineBeforeElseIf;
        bool replaced = false;
        if (c && (c->keyword == PhpKwIf || c->keyword == PhpKwElseif) &&
            (c->state == 3 || c->state == 4 || c->state == 5)) {
            m_level -= c->levelAdded;
            if (m_level < 0)
                m_level = 0;
            m_stack.pop_back();
            replaced = true;
        }
        int before = 1;
        if (m_tokensOnLine == 0) {
            if (afterBrace && joinOption && replaced) {
                takeBackLineBreak();
                before = 5; // "} else": one space after the brace
            }
        } else if (!(afterBrace && joinOption)) {
            newLine();
        }
        if (m_tokensOnLine == 0 && !replaced)
            popFinishedAtLineStart();
        const bool opt = kw == PhpKwElse ? m_o.SpaceAfterElse : m_o.SpaceAfterElseIf;
        put(word, before, opt ? 1 : 0, false, true, &t);
        if (kw == PhpKwElse) {
            m_stack.push_back({PhpKwElse, 6, 1, m_parenDepth});
            ++m_level;
        } else {
            m_stack.push_back({PhpKwElseif, 1, 0, m_parenDepth});
        }
        return;
    }
    case PhpKwEnddeclare: case PhpKwEndfor: case PhpKwEndforeach: case PhpKwEndif:
    case PhpKwEndswitch: case PhpKwEndwhile: {
        while (!m_stack.empty() && (m_stack.back().state == 3 || m_stack.back().state == 5 ||
                                    m_stack.back().state == 7 || m_stack.back().state == 9))
            pop();
        if (!m_stack.empty() && m_stack.back().keyword == PhpKwCase)
            pop();
        if (!m_stack.empty())
            pop();
        if (m_tokensOnLine > 0)
            newLine();
        put(word, 0, 1, false, true, &t);
        return;
    }
    default:
        put(word, 0, 1, true, true, &t);
        return;
    }
}

void Engine::formatSymbol(const Tok &t)
{
    const QStringView s = text(t);
    const int sym = t.symbol;
    switch (sym) {
    case PhpSymQuestion: {
        const int sp = m_o.SpaceAroundQuestionMark ? 1 : -1;
        ++m_ternary;
        put(s, sp, sp, false, false, &t);
        return;
    }
    case PhpSymNot:
        put(s, 0, m_o.SpaceAfterExclamation ? 1 : 0, true, false, &t);
        return;
    case PhpSymDot: {
        const int sp = m_o.SpaceAroundPeriod ? 1 : -1;
        put(s, sp, sp, false, false, &t);
        return;
    }
    case PhpSymAmp:
    case PhpSymMinus: {
        const bool afterSymbol = m_prevKind == K::PhpSymbol && m_prevSymbol != PhpSymParenClose &&
                                 m_prevSymbol != PhpSymBracketClose &&
                                 m_prevSymbol != PhpSymBraceClose;
        const bool afterKeyword = m_prevKind == K::PhpKey && m_prevKeyword >= 0 &&
                                  m_prevKeyword != PhpKwTrue && m_prevKeyword != PhpKwFalse &&
                                  m_prevKeyword != PhpKwNull;
        const bool unary = afterSymbol || afterKeyword || m_prevKind == K::MLTag;
        if (sym == PhpSymAmp && m_prevKind == K::PhpKey && m_prevKeyword == PhpKwFunction)
            put(s, 0, 0, true, false, &t);
        else if (unary)
            put(s, 0, 0, true, false, &t);
        else
            put(s, 1, 1, false, false, &t);
        return;
    }
    case PhpSymColon: {
        const int sp = m_o.SpaceAroundColon ? 1 : -1;
        Construct *c = top();
        if (m_parenDepth > 0 || m_ternary > 0) {
            if (m_ternary > 0)
                --m_ternary;
            put(s, sp, sp, false, false, &t);
        } else if (m_inCaseLabel) {
            m_inCaseLabel = false;
            put(s, -1, 0, false, false, &t);
            newLine();
        } else if (c && (c->state == 2 || c->state == 6)) {
            // Alternative syntax: "if (...):" ... "endif;".
            const bool isSwitch = c->keyword == PhpKwSwitch;
            c->state = c->state == 2 ? 4 : 8;
            put(s, -1, -1, false, false, &t);
            if (isSwitch) {
                m_stack.push_back({PhpKwCase, 4, 1, m_parenDepth});
                ++m_level;
            }
            newLine();
        } else {
            put(s, sp, sp, false, false, &t);
        }
        return;
    }
    case PhpSymParenOpen: {
        ++m_parenDepth;
        const bool noSpaceBefore =
            (m_prevKind == K::PhpKey && m_prevKeyword == PhpKwArray) ||
            m_prevKind == K::PhpFunction || m_prevKind == K::PhpIdentifier ||
            m_prevKind == K::PhpMethod || m_prevKind == K::PhpVariable;
        const int before = noSpaceBefore ? -5 : 0;
        if (m_parenDepth == 1)
            put(s, before, m_o.SpaceAfterOpenParentheses ? 5 : 0, false, false, &t);
        else
            put(s, before, 0, true, false, &t);
        m_noWrapNext = true;
        return;
    }
    case PhpSymParenClose: {
        if (m_parenDepth > 0)
            --m_parenDepth;
        const bool rightAfterOpen = m_prevKind == K::PhpSymbol &&
                                    m_prevSymbol == PhpSymParenOpen;
        if (m_parenDepth > 0)
            put(s, 0, 0, false, false, &t);
        else if (rightAfterOpen)
            put(s, -5, 0, false, false, &t);
        else
            put(s, m_o.SpaceBeforeCloseParentheses ? 5 : 0, 0, false, false, &t);
        Construct *c = top();
        if (c && c->state == 1 && m_parenDepth == c->parenDepth) {
            c->state = 2;
            c->levelAdded += 1;
            ++m_level;
        }
        return;
    }
    case PhpSymBracketOpen:
        put(s, 0, 0, false, false, &t);
        m_noWrapNext = true;
        return;
    case PhpSymBracketClose:
        put(s, 0, 0, false, false, &t);
        return;
    case PhpSymBraceOpen: {
        const bool inExpression =
            m_exprBrace > 0 || m_prevKind == K::PhpVariable ||
            (m_prevKind == K::PhpSymbol && (m_prevSymbol == PhpSymArrow ||
                                            m_prevSymbol == PhpSymDoubleColon)) ||
            (m_prevKind == K::PhpKey && m_prevKeyword == PhpKwVariableSign);
        if (inExpression) {
            ++m_exprBrace;
            put(s, 0, 0, false, false, &t);
            return;
        }
        Construct *c = top();
        const bool afterCondition = c && (c->state == 2 || c->state == 6);
        const bool declaration = c && c->state == 0 &&
                                 (c->keyword == PhpKwClass || c->keyword == PhpKwFunction ||
                                  c->keyword == PhpKwInterface);
        const bool ownLine = m_o.AddNewLineBeforeBrace || (m_o.OneTrueBrace && declaration);
        takeBackLineBreak();
        if (ownLine && m_tokensOnLine > 0)
            newLine();
        if (afterCondition) {
            c->state = c->state == 2 ? 4 : 8;
            if (m_tokensOnLine == 0)
                m_tempOffset = -1;
            put(s, 1, -1, false, false, &t);
        } else {
            put(s, 1, -1, false, false, &t);
            if (c && c->state == 0) {
                c->state = 4, c->levelAdded += 1; // the declaration body
            } else {
                c = nullptr; // the push may move the stack: `c` would dangle
                m_stack.push_back({-1, 4, 1, m_parenDepth});
            }
            ++m_level;
        }
        if (c && c->keyword == PhpKwSwitch) {
            m_stack.push_back({PhpKwCase, 4, 1, m_parenDepth});
            ++m_level;
        }
        newLine();
        return;
    }
    case PhpSymBraceClose: {
        if (m_exprBrace > 0) {
            --m_exprBrace;
            put(s, 0, 0, true, false, &t);
            return;
        }
        // Finished single statements inside the block end with it.
        while (!m_stack.empty() && (m_stack.back().state == 3 || m_stack.back().state == 5 ||
                                    m_stack.back().state == 7 || m_stack.back().state == 9))
            pop();
        if (!m_stack.empty() && m_stack.back().keyword == PhpKwCase)
            pop();
        Construct *c = top();
        bool afterDo = false;
        if (m_tokensOnLine > 0)
            newLine();
        if (c && (c->state == 4 || c->state == 8)) {
            if (c->levelAdded > 0) {
                --c->levelAdded;
                --m_level;
            }
            const int kw = c->keyword;
            afterDo = kw == PhpKwDo;
            put(s, 0, afterDo ? 1 : -1, false, false, &t);
            if (c->state == 4) {
                if (kw == PhpKwIf || kw == PhpKwElseif) {
                    finishTop(5);
                } else {
                    finishTop(5);
                    pop();
                }
            } else {
                finishTop(9);
                pop();
            }
        } else {
            if (m_level > 0 && m_stack.empty())
                --m_level;
            pop();
            put(s, 0, -1, false, false, &t);
        }
        if (!afterDo)
            newLine();
        return;
    }
    case PhpSymComma:
        put(s, -1, m_o.SpaceAfterComma ? 2 : 0, false, false, &t);
        return;
    case PhpSymSemicolon:
        if (m_parenDepth > 0) {
            put(s, -1, 1, false, false, &t);
            return;
        }
        put(s, m_o.SpaceBeforeSemiColon ? 1 : -1, 0, false, false, &t);
        m_inCaseLabel = false;
        m_ternary = 0;
        if (Construct *c = top()) {
            if (c->state == 2)
                finishTop(5); // an empty body: "while (x);"
            else if (c->state == 3)
                finishTop(5);
            else if (c->state == 6)
                finishTop(9);
            else if (c->state == 7)
                finishTop(9);
            else if (c->state == 0 && (c->keyword == PhpKwFunction || c->keyword == PhpKwClass ||
                                       c->keyword == PhpKwInterface))
                pop(); // an abstract or interface method has no body
        }
        newLine();
        return;
    case PhpSymIncrement:
    case PhpSymDecrement:
    case PhpSymArrow:
    case PhpSymDoubleColon:
        put(s, 0, 0, false, false, &t);
        return;
    default:
        if (s.size() >= 3)
            put(s, 1, 1, true, false, &t);
        else
            put(s, 1, 1, false, false, &t);
        return;
    }
}

// Operators of newer PHP versions that the lexer splits into two symbols: formatting would
// put a space between the halves and break the code.
bool hasUnknownConstruct(const std::vector<Tok> &toks, const QStringList &lines, QString *what)
{
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        const Tok &a = toks[i];
        const Tok &b = toks[i + 1];
        if (a.kind != K::PhpSymbol || b.kind != K::PhpSymbol || a.line != b.line ||
            a.start + a.length != b.start)
            continue;
        const QStringView x = QStringView(lines.at(a.line)).mid(a.start, a.length);
        const QStringView y = QStringView(lines.at(b.line)).mid(b.start, b.length);
        const bool unknown = (x == u"?" && (y.startsWith(u"?") || y == u"->")) ||
                             (x == u"*" && y.startsWith(u"*")) ||
                             (x == u"<=" && y.startsWith(u">")) ||
                             (x == u"." && y.startsWith(u"."));
        if (unknown) {
            *what = QStringLiteral("unsupported operator \"%1%2\" on line %3")
                        .arg(x.toString(), y.toString())
                        .arg(a.line + 1);
            return true;
        }
    }
    return false;
}

} // namespace

TSynWebCodeFormat::TSynWebCodeFormat() = default;

bool TSynWebCodeFormat::Format(const QStringList &lines, QString *text, QString *error,
                               const QString &lineBreak)
{
    const QString input = lines.join(lineBreak);
    try {
        std::vector<quint32> ranges;
        const std::vector<Tok> toks = lexAll(lines, m_lexerOptions, &ranges);
        QString why;
        if (hasUnknownConstruct(toks, lines, &why))
            throw FormatError(why.toStdString());
        Engine engine(lines, toks, ranges, m_options, lineBreak, OnProgress, ProgressUpdateTime);
        const QString output = engine.run();

        // The safety net: the output must lex to the same tokens as the input.
        const QStringList outLines = output.split(lineBreak);
        const auto before =
            compareStream(lines, m_lexerOptions, m_options, m_options.LowerCaseKeywords);
        TCodeFormatOptions keepAll = m_options;
        keepAll.RemoveComments = false;
        keepAll.RemoveDocComments = false;
        const auto after =
            compareStream(outLines, m_lexerOptions, keepAll, m_options.LowerCaseKeywords);
        size_t n = std::min(before.size(), after.size());
        size_t diff = n;
        for (size_t k = 0; k < n; ++k) {
            if (before[k].kind != after[k].kind || before[k].text != after[k].text) {
                diff = k;
                break;
            }
        }
        if (diff != n || before.size() != after.size()) {
            const QString got = diff < after.size() ? after[diff].text : QStringLiteral("<end>");
            const QString want =
                diff < before.size() ? before[diff].text : QStringLiteral("<end>");
            throw FormatError(QStringLiteral("the result would change the code (token %1: "
                                             "\"%2\" instead of \"%3\")")
                                  .arg(diff)
                                  .arg(got, want)
                                  .toStdString());
        }
        *text = output;
        return true;
    } catch (const FormatError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromStdString(e.what());
    }
    qCDebug(lcBeautifier) << "formatting failed:" << (error ? *error : QString());
    *text = input;
    return false;
}

bool TSynWebCodeFormat::FormatText(const QString &input, QString *text, QString *error)
{
    QString lineBreak;
    const QStringList lines = splitLines(input, &lineBreak);
    return Format(lines, text, error, lineBreak);
}

QStringList splitLines(const QString &text, QString *lineBreak)
{
    QStringList lines;
    QString found;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            QString br(c);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                br = QStringLiteral("\r\n");
                ++i;
            }
            if (found.isEmpty())
                found = br;
            start = i + 1;
        }
    }
    lines << text.mid(start);
    if (lineBreak)
        *lineBreak = found.isEmpty() ? QStringLiteral("\r\n") : found;
    return lines;
}

} // namespace tessellon
