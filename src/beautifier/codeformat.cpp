#include "beautifier/codeformat.h"

#include "beautifier/log.h"

#include <QElapsedTimer>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellon {

namespace {

using K = WebTokenKind;
// The lines of a text, viewed where they stand: no copy per line.
using Lines = std::vector<QStringView>;

// One token of the input, with everything the rules look at.
// Kept small: a large file has millions of them.
struct Tok {
    int line;
    int start;
    int length;
    qint16 keyword;
    qint8 symbol;
    K kind;
    WebLanguage language;
    quint8 phpState;
};
static_assert(sizeof(Tok) <= 20);

// A failure with the place in the input (0-based line and column; -1 when none) and the
// construct that was being formatted there.
struct FormatError : std::runtime_error {
    FormatError(const QString &what, int line = -1, int column = -1,
                const QString &construct = QString())
        : std::runtime_error(what.toStdString()), line(line), column(column),
          construct(construct)
    {
    }
    int line;
    int column;
    QString construct;
};

// Deeper nesting is written at this indentation: output stays linear in the input size.
constexpr int kMaxIndentLevels = 64;

// Text of a line break code of splitLines().
QStringView breakText(quint8 code)
{
    switch (code) {
    case 1: return u"\n";
    case 2: return u"\r";
    case 3: return u"\r\n";
    default: return {};
    }
}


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
    // PHP 8 types keep their case like the older ones; "__PROPERTY__" is a constant name to
    // PHP before 8.4, and constant names are case-sensitive.
    case PhpKwCallable: case PhpKwIterable: case PhpKwVoid: case PhpKwMixed: case PhpKwNever:
    case PhpKw__PROPERTY__:
        return false;
    default:
        return isPhpKeywordNumber(kw);
    }
}

bool isDeclarationKeyword(int kw)
{
    return kw == PhpKwClass || kw == PhpKwFunction || kw == PhpKwInterface ||
           kw == PhpKwTrait || kw == PhpKwEnum;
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

// Two symbols written without a blank would lex as a longer one ("-" "-" as "--").
bool wouldMergeSymbols(QStringView first, QStringView second)
{
    // The symbol texts, measured once; none is longer than three characters.
    static const std::vector<QLatin1String> symbols = [] {
        std::vector<QLatin1String> v;
        for (int sym = 0; sym < PhpSymCount; ++sym)
            v.emplace_back(webPhpSymbolText(sym));
        return v;
    }();
    char16_t joined[4];
    qsizetype n = 0;
    for (QChar c : first) {
        if (n == 4)
            return false; // longer than any symbol
        joined[n++] = c.unicode();
    }
    for (qsizetype k = 0; k < second.size() && n < 4; ++k)
        joined[n++] = second[k].unicode();
    for (const QLatin1String &st : symbols) {
        if (st.size() <= first.size() || st.size() > n)
            continue;
        qsizetype k = 0;
        while (k < st.size() && char16_t(uchar(st[k].toLatin1())) == joined[k])
            ++k;
        if (k == st.size())
            return true;
    }
    return false;
}

// Case-insensitive equality of two texts of one length, quick for ASCII (keywords).
bool equalCaseless(QStringView a, QStringView b)
{
    for (qsizetype k = 0; k < a.size(); ++k) {
        const char16_t x = a[k].unicode();
        const char16_t y = b[k].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if ((x | 0x20) != (y | 0x20) || (x | 0x20) < u'a' || (x | 0x20) > u'z')
            return false;
    }
    return true;
}

// Lexes all lines into tokens. `rangesAtEol` receives the range value at each line's end.
std::vector<Tok> lexAll(const Lines &lines, const WebLexerOptions &options,
                        std::vector<quint32> *rangesAtEol)
{
    std::vector<Tok> toks;
    toks.reserve(size_t(lines.size()) * 8);
    WebLexer lexer(options);
    lexer.setStartMode(StartMarkup);
    lexer.resetRange();
    if (rangesAtEol)
        rangesAtEol->clear();
    for (int i = 0; i < int(lines.size()); ++i) {
        lexer.setLine(lines[size_t(i)], i + 1);
        for (;;) {
            toks.push_back({i, lexer.tokenStart(), lexer.tokenLength(),
                            qint16(lexer.phpKeyword()), qint8(lexer.phpSymbol()),
                            lexer.tokenKind(), lexer.language(),
                            quint8(lexer.phpRangeState())});
            if (lexer.eol())
                break;
            lexer.next();
        }
        if (rangesAtEol)
            rangesAtEol->push_back(lexer.range());
    }
    return toks;
}

bool isPhpOpenTag(const Tok &t, const Lines &lines)
{
    // A "<? ... ?>" that is no PHP block (short tags off) is a markup tag of its own.
    if (t.kind != K::MLTag || !isPhpLanguage(t.language))
        return false;
    const QStringView text = lines[size_t(t.line)].mid(t.start, t.length);
    return text.startsWith(u"<?") || text.startsWith(u"<%");
}

bool isPhpCloseTag(const Tok &t, const Lines &lines)
{
    if (t.kind != K::MLTag)
        return false;
    const QStringView text = lines[size_t(t.line)].mid(t.start, t.length);
    return text == u"?>" || text == u"%>";
}

// Follows "__halt_compiler" "(" ")" and then ";" or a close tag: PHP stops reading there and
// everything after it is data that must stay byte for byte.
struct HaltTracker {
    int step = 0;
    // Fed every significant PHP token (no whitespace, comments or line ends); true when the
    // token ends the statement.
    bool feed(K kind, int symbol, QStringView text)
    {
        switch (step) {
        case 1:
            step = symbol == PhpSymParenOpen ? 2 : 0;
            return false;
        case 2:
            step = symbol == PhpSymParenClose ? 3 : 0;
            return false;
        case 3:
            step = 0;
            if (symbol == PhpSymSemicolon || (kind == K::MLTag && (text == u"?>" ||
                                                                   text == u"%>")))
                return true;
            return false;
        default:
            step = (kind == K::PhpIdentifier || kind == K::PhpFunction || kind == K::PhpConst ||
                    kind == K::PhpKey) &&
                           text.size() == 15 &&
                           text.compare(u"__halt_compiler", Qt::CaseInsensitive) == 0
                       ? 1
                       : 0;
            return false;
        }
    }
};

// The lines after a position, joined with their own breaks: the data after __halt_compiler.
QString restOfText(const Lines &lines, const std::vector<quint8> *breaks,
                   QStringView lineBreak, int line, int column)
{
    QString rest = lines[size_t(line)].mid(column).toString();
    for (size_t l = size_t(line) + 1; l < lines.size(); ++l) {
        rest += breaks ? breakText((*breaks)[l - 1]) : lineBreak;
        rest += lines[l];
    }
    return rest;
}

// ---------------------------------------------------------------------------------------------
// The token stream compared before and after formatting, produced one entry at a time so that
// neither text's stream is ever held whole: memory stays small for any file size.

// A plain value: the text is a view into a line, or into a text its cursor built (comments,
// data), valid until the cursor's next step.
struct CompareEntry {
    int kind = 0;      // token kind; -1 for a line break that is content; -2 for data
    QStringView view;
    bool caseless = false; // a keyword that lower-casing may change
    int line = 0;      // 0-based place in its text
    int column = 0;

    QStringView text() const { return view; }
    bool matches(const CompareEntry &o) const
    {
        if (kind != o.kind || view.size() != o.view.size())
            return false;
        if (caseless && o.caseless)
            return equalCaseless(view, o.view);
        return view == o.view;
    }
};

class CompareCursor
{
public:
    CompareCursor(const Lines &lines, const std::vector<quint8> *breaks,
                  const QString &lineBreak, const WebLexerOptions &options,
                  bool dropComments, bool dropDocComments, bool ignoreKeywordCase)
        : m_lines(lines), m_breaks(breaks), m_lineBreak(lineBreak), m_lexer(options),
          m_dropComments(dropComments), m_dropDoc(dropDocComments),
          m_ignoreCase(ignoreKeywordCase)
    {
        m_lexer.setStartMode(StartMarkup);
        m_lexer.resetRange();
    }

    // Reads the tokens of `lines` from an earlier lexAll() instead of lexing them again.
    void useTokens(const std::vector<Tok> *toks, const std::vector<quint32> *ranges)
    {
        m_toks = toks;
        m_ranges = ranges;
    }

    // The next entry; false at the end of the text.
    bool next(CompareEntry *e)
    {
        while (m_head >= m_count) {
            m_count = 0;
            m_head = 0;
            if (!step())
                return false;
        }
        *e = m_queue[m_head++];
        return true;
    }

private:
    // Lexes one token and queues what it contributes; false when the text is used up.
    bool step()
    {
        if (m_done)
            return false;
        K kind;
        int line;
        int column;
        QStringView text;
        int state;
        int keyword;
        int symbol;
        WebLanguage language;
        bool eol;
        quint32 rangeAtEol = 0;
        if (m_toks) {
            // The input was lexed once already: its tokens are read back.
            if (m_tokIndex >= m_toks->size()) {
                flushComment();
                m_done = true;
                return m_count > 0;
            }
            const Tok &t = (*m_toks)[m_tokIndex++];
            kind = t.kind;
            line = t.line;
            column = t.start;
            text = m_lines[size_t(t.line)].mid(t.start, t.length);
            state = t.phpState;
            keyword = t.keyword;
            symbol = t.symbol;
            language = t.language;
            eol = kind == K::EndOfLine;
            if (eol)
                rangeAtEol = (*m_ranges)[size_t(t.line)];
        } else {
            if (m_needLine) {
                if (size_t(m_line) >= m_lines.size()) {
                    flushComment();
                    m_done = true;
                    return m_count > 0;
                }
                m_lexer.setLine(m_lines[size_t(m_line)], m_line + 1);
                m_needLine = false;
            }
            kind = m_lexer.tokenKind();
            line = m_line;
            column = m_lexer.tokenStart();
            text = m_lexer.tokenText();
            state = m_lexer.phpRangeState();
            keyword = m_lexer.phpKeyword();
            symbol = m_lexer.phpSymbol();
            language = m_lexer.language();
            eol = m_lexer.eol();
            if (eol) {
                rangeAtEol = m_lexer.range();
                m_needLine = true;
                ++m_line;
            } else {
                m_lexer.next();
            }
        }

        if (isCommentKind(kind)) {
            const bool doc = kind != K::PhpComment;
            const bool continues = m_inComment && (m_continuing || (m_prevComment &&
                                                                   !m_prevCommentComplete));
            m_continuing = false;
            if (!continues) {
                flushComment();
                m_inComment = true;
                m_commentIsDoc = doc;
                m_commentLine = line;
                m_commentColumn = column;
                m_comment.clear();
            }
            // Runs between blanks and stars are appended whole.
            const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
            const char16_t *const end = p + text.size();
            while (p < end) {
                const char16_t *run = p;
                while (p < end && *p != u'*' && !QChar(*p).isSpace())
                    ++p;
                m_comment.append(run, p);
                while (p < end && (*p == u'*' || QChar(*p).isSpace()))
                    ++p;
            }
            m_prevComment = true;
            m_prevCommentComplete = state == PhpStateComplete;
            if (state == PhpStateComplete)
                flushComment();
            return true;
        }
        m_prevComment = false;
        if (eol) {
            const quint32 r = rangeAtEol;
            const int st = webrange::phpState(r);
            if (m_inComment && webrange::inPhp(r) &&
                (st == PhpStateBlockComment || st == PhpStateDocComment)) {
                m_continuing = true;
                return true;
            }
            flushComment();
            // A line break is content outside PHP and inside strings and heredocs.
            if ((!webrange::inPhp(r) || isStringState(st)) &&
                size_t(line) + 1 < m_lines.size()) {
                CompareEntry e;
                e.kind = -1;
                e.view = m_breaks ? breakText((*m_breaks)[size_t(line)])
                                  : QStringView(m_lineBreak);
                e.line = line;
                e.column = int(m_lines[size_t(line)].size());
                queue(e);
            }
            return true;
        }
        m_continuing = false;
        flushComment();
        if (kind == K::PhpWhitespace)
            return true;
        CompareEntry e;
        e.kind = int(kind);
        e.view = text;
        e.line = line;
        e.column = column;
        if (kind == K::PhpKey && m_ignoreCase && isLowerCasableKeyword(keyword))
            e.caseless = true;
        const bool halted =
            (isPhpLanguage(language) || kind == K::MLTag) && m_halt.feed(kind, symbol, text);
        queue(e);
        if (halted) {
            CompareEntry data;
            data.kind = -2;
            m_data = restOfText(m_lines, m_breaks, m_lineBreak, line, column + text.size());
            data.view = m_data;
            data.line = line;
            data.column = column + int(text.size());
            queue(data);
            m_done = true;
        }
        return true;
    }

    void flushComment()
    {
        if (!m_inComment)
            return;
        m_inComment = false;
        const bool attribute = m_comment.starts_with(u"#[");
        const bool removed = !attribute && (m_commentIsDoc ? m_dropDoc : m_dropComments);
        if (!removed) {
            CompareEntry e;
            e.kind = int(K::PhpComment);
            // Two comments may end in one step: each has a buffer of its own.
            std::u16string &kept = m_flushed[m_flushIndex];
            m_flushIndex ^= 1;
            kept.swap(m_comment);
            e.view = QStringView(kept.data(), qsizetype(kept.size()));
            e.line = m_commentLine;
            e.column = m_commentColumn;
            queue(e);
        }
        m_comment.clear();
    }

    const Lines &m_lines;
    const std::vector<quint8> *m_breaks;
    const QString &m_lineBreak;
    WebLexer m_lexer;
    bool m_dropComments;
    bool m_dropDoc;
    bool m_ignoreCase;

    const std::vector<Tok> *m_toks = nullptr;
    const std::vector<quint32> *m_ranges = nullptr;
    size_t m_tokIndex = 0;
    int m_line = 0;
    bool m_needLine = true;
    bool m_done = false;
    void queue(const CompareEntry &e) { m_queue[m_count++] = e; }
    // One step queues at most a finished comment, its own entry and the data after it.
    CompareEntry m_queue[3];
    int m_count = 0;
    int m_head = 0;
    QString m_data;
    std::u16string m_flushed[2];
    int m_flushIndex = 0;
    HaltTracker m_halt;

    std::u16string m_comment;
    bool m_inComment = false;
    bool m_commentIsDoc = false;
    bool m_continuing = false; // the previous line ended inside a block or doc comment
    bool m_prevComment = false;
    bool m_prevCommentComplete = false;
    int m_commentLine = 0;
    int m_commentColumn = 0;
};

// ---------------------------------------------------------------------------------------------

struct Construct {
    int keyword;     // keyword number; -1 for a plain block, PhpKwCase for a case level
    int state;
    int levelAdded;  // how much this construct added to the block level
    int parenDepth;  // parenthesis depth when the construct started
    int token = -1;  // index of the token that opened it, for error messages
    bool closure = false; // an anonymous function or class
    // Expression state around a closure's body, which holds statements of its own.
    int outerParenDepth = 0;
    int outerTernary = 0;
    size_t outerBracketBase = 0;
    int outerContinuation = 0;
    int outerStmtSourceIndent = -1;
    int outerBlockAlign = 0;
};

// A "match" body: its arms are written one per line.
struct MatchBody {
    int parenDepth;
    int bracketDepth;
    int exprBrace;
    size_t stackSize;
    bool sawArrow = false; // the current arm has its "=>": a "," ends the arm
};

// The data after __halt_compiler ends formatting: it is copied as it stands.
struct HaltEnd {};

// The text being written. Appending short pieces is the hot path, so it is a plain buffer of
// UTF-16 units, turned into a QString once the safety net has passed it.
class OutText
{
public:
    void reserve(qsizetype n) { m_s.reserve(size_t(n)); }
    qsizetype size() const { return qsizetype(m_s.size()); }
    bool isEmpty() const { return m_s.empty(); }
    QChar back() const { return QChar(m_s.back()); }
    OutText &operator+=(QStringView v)
    {
        m_s.append(reinterpret_cast<const char16_t *>(v.utf16()), size_t(v.size()));
        return *this;
    }
    OutText &operator+=(QLatin1Char c)
    {
        m_s.push_back(char16_t(uchar(c.toLatin1())));
        return *this;
    }
    void resize(qsizetype n, QLatin1Char c)
    {
        m_s.resize(size_t(n), char16_t(uchar(c.toLatin1())));
    }
    void truncate(qsizetype n)
    {
        if (n < size())
            m_s.resize(size_t(n));
    }
    void chop(qsizetype n) { m_s.resize(m_s.size() - size_t(std::min(n, size()))); }
    bool endsWith(QStringView v) const { return view().endsWith(v); }
    QStringView view() const { return QStringView(m_s.data(), size()); }

private:
    std::u16string m_s;
};

class Engine
{
public:
    Engine(const Lines &lines, const std::vector<quint8> *breaks,
           const std::vector<Tok> &toks, const std::vector<quint32> &ranges,
           const TCodeFormatOptions &o, const QString &lb, const TCodeFormatCallback &progress,
           int progressMs)
        : m_lines(lines), m_breaks(breaks), m_toks(toks), m_ranges(ranges), m_o(o), m_lb(lb),
          m_progress(progress), m_progressMs(progressMs)
    {
    }

    OutText run();

private:
    QStringView text(const Tok &t) const
    {
        return m_lines[size_t(t.line)].mid(t.start, t.length);
    }
    // The line break after a source line as it stands in the source (content breaks).
    QStringView lineEnd(int line) const
    {
        if (m_breaks)
            return breakText((*m_breaks)[size_t(line)]);
        return size_t(line) + 1 < m_lines.size() ? QStringView(m_lb) : QStringView();
    }
    [[noreturn]] void fail(const QString &what, size_t tokenIndex) const;
    [[noreturn]] void failUnclosed() const;
    void copyHaltData(const Tok &t);
    // The first token from `from` that is no blank or line end (nor comment, with
    // `skipComments`), or nullptr.
    const Tok *peekSignificant(size_t from, bool skipComments = false) const;
    bool isNullableMark() const;

    void copyOutside();
    bool formatPhpBlock();
    void formatToken();
    void formatKeyword(const Tok &t);
    void formatSymbol(const Tok &t);
    int colonBefore(int before) const;
    bool opensSourceLine(size_t i) const;
    bool continuesConstruct(size_t from) const;
    void formatComment();
    size_t castEnd(size_t open) const;
    void formatCast(size_t close);
    void formatStringUnit(bool heredoc);

    void put(QStringView s, int before, int after, bool wrap, bool word, const Tok *t);
    void writeIndent(bool commentLine);
    void newLine(bool keepContinuation = false);
    void rawLineBreak(int sourceLine);
    void keepSourceBreak(const Tok &t);
    int bracketContinuation(const Tok *t) const;
    int sourceIndent(int line) const;
    size_t oneLineBlockEnd(size_t open) const;
    void openBracket() { m_brackets.push_back(m_lineStart); }
    void closeBracket()
    {
        if (m_brackets.size() > m_bracketBase)
            m_brackets.pop_back();
    }
    void takeBackLineBreak();
    void beginStatementBody(const Tok &t);
    void popFinishedAtLineStart();
    void pop();
    void finishTop(int newState);
    Construct *top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    void advanceProgress(qint64 n);

    const Lines &m_lines;
    const std::vector<quint8> *m_breaks;
    const std::vector<Tok> &m_toks;
    const std::vector<quint32> &m_ranges;
    const TCodeFormatOptions &m_o;
    const QString &m_lb;
    const TCodeFormatCallback &m_progress;
    int m_progressMs;

    size_t m_i = 0;
    OutText m_out;
    bool m_startedInPhp = false;
    HaltTracker m_halt;
    size_t m_blockTag = 0; // the open tag of the PHP block being formatted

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
    int m_bracketDepth = 0;
    // Where the output line began on which each open bracket was opened; a kept line break is
    // indented one level per distinct line among them (from m_bracketBase: a closure's body
    // starts afresh).
    std::vector<qsizetype> m_brackets;
    size_t m_bracketBase = 0;
    qsizetype m_lineStart = 0;
    qsizetype m_savedLineStart = 0;
    std::vector<int> m_attributes;     // bracket depths of the open "#[" attributes
    std::vector<MatchBody> m_matches;  // open "match" bodies
    int m_matchParen = -1;             // paren depth of a "match (" whose ")" is pending
    bool m_matchBodyNext = false;      // the next "{" opens a match body
    bool m_closeParenStartedLine = false; // the last ")" began an output line
    int m_declareParen = -1; // paren depth of a tight "declare(" being written
    bool m_wroteInBlock = false; // a token of this PHP block was written
    bool m_afterLineComment = false; // the last thing written is a "//" or "#" comment
    // Only blanks, comments or the open tag are on the output line so far, and the last token
    // written had nothing else before it on its line: the lexer reads a name there that is
    // glued to ":" as a goto label.
    bool m_lineTrivia = true;
    bool m_savedLineTrivia = true;
    bool m_blankAfterTag = false; // the open tag still wants its blank before the next token
    bool m_savedBlankAfterTag = false;
    bool m_prevOpensLine = false;
    // Continuation lines aligned deeper in the source than the brackets ask keep their
    // alignment (PSR-12 layout): measured from the line the statement starts on.
    int m_stmtSourceIndent = -1; // -1: no measure
    int m_alignExtra = 0;         // spaces added to the next indentation
    int m_lineAlign = 0;          // the spaces m_alignExtra added to the current line
    // Spaces added to every line of a closure body whose first line was aligned deeper: the
    // body is indented from the line the closure starts on.
    int m_blockAlign = 0;
    bool m_commentBroke = false;  // the current line was begun by a comment's line break
    bool m_keptBreak = false;     // ... or by a kept line break inside a statement
    size_t m_inlineBlockEnd = 0;  // a one-line "{ ... }" of the source ends at this token
    bool inMatchArms() const
    {
        return !m_matches.empty() && m_matches.back().parenDepth == m_parenDepth &&
               m_matches.back().bracketDepth == m_bracketDepth &&
               m_matches.back().exprBrace == m_exprBrace &&
               m_matches.back().stackSize == m_stack.size();
    }
    bool adjacentToPrevious(size_t i) const
    {
        return i > 0 && m_toks[i - 1].line == m_toks[i].line &&
               m_toks[i - 1].kind != K::PhpWhitespace && m_toks[i - 1].kind != K::EndOfLine &&
               m_toks[i - 1].start + m_toks[i - 1].length == m_toks[i].start;
    }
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
    std::u16string m_prevText; // keeps its capacity: no allocation per token
    QChar prevLast() const { return m_prevText.empty() ? QChar() : QChar(m_prevText.back()); }
    void setPrevText(QStringView s)
    {
        m_prevText.assign(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
    }

    // Progress.
    qint64 m_total = 0;
    qint64 m_done = 0;
    QElapsedTimer m_clock;
    qint64 m_lastReport = 0;
    bool m_shown = false;
};

// Keeps a line break that the source has between the last token written and `t` inside a
// statement. Tokens whose line the layout rules decide ("{", "else", ...) are left to them.
void Engine::keepSourceBreak(const Tok &t)
{
    // A line that a comment broke inside a statement is indented as a kept break would be.
    const bool afterComment = m_tokensOnLine == 0 && m_commentBroke && m_continuation > 0;
    // The breaks after the open tag are the open tag's rule (a removed comment may stand
    // before the first token).
    if ((m_tokensOnLine == 0 && !afterComment) || t.line <= m_lastSourceLine || !m_wroteInBlock)
        return;
    if (t.kind == K::PhpSymbol &&
        (t.symbol == PhpSymBraceOpen || t.symbol == PhpSymSemicolon))
        return;
    if (t.kind == K::PhpKey) {
        switch (t.keyword) {
        case PhpKwElse: case PhpKwElseif: case PhpKwCatch: case PhpKwFinally:
            return;
        case PhpKwWhile:
            if (m_lastPopped.keyword == PhpKwDo && m_prevKind == K::PhpSymbol &&
                m_prevSymbol == PhpSymBraceClose)
                return;
            break;
        default:
            break;
        }
    }
    if (inMatchArms() && t.kind == K::PhpSymbol && t.symbol == PhpSymBraceClose)
        return; // the end of a match body has a line of its own anyway
    if (const Construct *c = top(); c && (c->state == 2 || c->state == 6) && !afterComment) {
        // A comment between a condition and its body: the body's line, no continuation.
        newLine();
        return;
    }
    const int continuation = bracketContinuation(&t);
    if (!afterComment)
        newLine();
    m_continuation = continuation;
    m_keptBreak = true;
    if (m_inCaseLabel)
        m_tempOffset = -1; // a case label goes on from its own line, one level out
    if (m_o.Psr12Rules && !isCommentKind(t.kind) && m_stmtSourceIndent >= 0 &&
        m_o.IndentLen > 0) {
        const int deeper = sourceIndent(t.line) - m_stmtSourceIndent;
        if (deeper > continuation * m_o.IndentLen) {
            m_alignExtra = std::min(deeper - continuation * m_o.IndentLen, 4 * kMaxIndentLevels);
        } else if (deeper >= m_o.IndentLen && deeper < continuation * m_o.IndentLen) {
            // A shallower continuation of the source stays, at least one level deep.
            m_continuation = deeper / m_o.IndentLen;
            m_alignExtra = deeper % m_o.IndentLen;
        }
    }
}

int Engine::sourceIndent(int line) const
{
    int width = 0;
    for (QChar c : m_lines[size_t(line)]) {
        if (c == QLatin1Char(' '))
            ++width;
        else if (c == QLatin1Char('\t'))
            width += std::max(1, m_o.IndentLen);
        else
            break;
    }
    return width;
}

// The continuation indent of a line that breaks a statement before `t` (nullptr: a wrap):
// one level per output line among the open brackets, not counting the bracket that `t`
// closes; a statement continued outside any open bracket is indented once.
int Engine::bracketContinuation(const Tok *t) const
{
    const bool closer = t && t->kind == K::PhpSymbol &&
                        (t->symbol == PhpSymParenClose || t->symbol == PhpSymBracketClose ||
                         (t->symbol == PhpSymBraceClose && m_exprBrace > 0));
    size_t top = m_brackets.size();
    // A closing bracket goes back to the line that opened it: brackets opened on that line
    // after it (already closed) or before it ("f([") do not count.
    if (closer && top > m_bracketBase) {
        const qsizetype openLine = m_brackets[top - 1];
        while (top > m_bracketBase && m_brackets[top - 1] == openLine)
            --top;
    }
    int lines = 0;
    for (size_t k = m_bracketBase; k < top; ++k) {
        if (k == m_bracketBase || m_brackets[k] != m_brackets[k - 1])
            ++lines;
    }
    return std::min(lines == 0 && !closer ? 1 : lines, kMaxIndentLevels);
}

// The "}" of a block that starts at `open` and ends on the same source line with at most one
// statement and nothing nested, or 0.
size_t Engine::oneLineBlockEnd(size_t open) const
{
    int statements = 0;
    for (size_t j = open + 1; j < m_toks.size(); ++j) {
        const Tok &u = m_toks[j];
        if (u.line != m_toks[open].line || u.kind == K::EndOfLine || isCommentKind(u.kind) ||
            u.kind == K::MLTag || (u.kind == K::PhpSymbol && u.symbol == PhpSymHeredoc))
            return 0;
        if (u.kind != K::PhpSymbol)
            continue;
        if (u.symbol == PhpSymBraceOpen)
            return 0;
        if (u.symbol == PhpSymSemicolon && ++statements > 1)
            return 0;
        if (u.symbol == PhpSymBraceClose)
            return statements == 1 ? j : 0;
    }
    return 0;
}

// A "?" in front of a type: after "(", ",", a return-type ":" or a modifier, with a type name
// next.
bool Engine::isNullableMark() const
{
    const Tok *n = peekSignificant(m_i + 1);
    if (!n)
        return false;
    const bool typeNext = n->kind == K::PhpIdentifier || n->kind == K::PhpConst ||
                          n->kind == K::PhpFunction ||
                          (n->kind == K::PhpKey && n->keyword >= 0) ||
                          (n->kind == K::PhpSymbol && n->symbol == PhpSymBackslash);
    if (!typeNext)
        return false;
    if (m_prevKind == K::PhpSymbol)
        return m_prevSymbol == PhpSymParenOpen || m_prevSymbol == PhpSymComma ||
               (m_prevSymbol == PhpSymColon && m_ternary == 0);
    if (m_prevKind == K::PhpKey) {
        switch (m_prevKeyword) {
        case PhpKwPublic: case PhpKwPrivate: case PhpKwProtected: case PhpKwStatic:
        case PhpKwVar: case PhpKwReadonly: case PhpKwConst:
            return true;
        default:
            return false;
        }
    }
    return false;
}

// Nothing but blanks, comments and markup (the open tag) comes before token `i` on its source
// line.
bool Engine::opensSourceLine(size_t i) const
{
    const int line = m_toks[i].line;
    for (size_t j = i; j > 0; --j) {
        const Tok &u = m_toks[j - 1];
        if (u.line != line)
            return true;
        if (u.kind != K::PhpWhitespace && !isCommentKind(u.kind) && u.kind != K::MLTag &&
            isPhpLanguage(u.language))
            return false;
    }
    return true;
}

// The before-value of a ":" after a name. The lexer reads a name that opens its line and is
// glued to ":" as a goto label: neither keyword nor built-in function ("end:", "__LINE__:").
// A label of the source stays glued; a keyword or function name is set apart from the ":", so
// that a ternary wrapped before it keeps its reading ("? MYSQLI_STORE_RESULT : ...").
int Engine::colonBefore(int before) const
{
    if (!m_prevOpensLine || m_i == 0)
        return before;
    if (adjacentToPrevious(m_i) && opensSourceLine(m_i - 1) &&
        (m_prevKind == K::PhpIdentifier || m_prevKind == K::PhpConst))
        return -5;
    if (m_prevKind != K::PhpFunction && !(m_prevKind == K::PhpKey && m_prevKeyword >= 0))
        return before;
    // Words the lexer never takes for labels.
    for (const char16_t *w : {u"default", u"else", u"true", u"false", u"null"}) {
        if (QStringView(m_prevText).compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return before;
    }
    return 5;
}

// The first code token after the comments from `from` goes on with the construct before it.
bool Engine::continuesConstruct(size_t from) const
{
    const Tok *u = peekSignificant(from, true);
    if (!u || u->kind != K::PhpKey)
        return false;
    return u->keyword == PhpKwElse || u->keyword == PhpKwElseif ||
           u->keyword == PhpKwCatch || u->keyword == PhpKwFinally || u->keyword == PhpKwWhile;
}

const Tok *Engine::peekSignificant(size_t from, bool skipComments) const
{
    for (size_t j = from; j < m_toks.size(); ++j) {
        const K k = m_toks[j].kind;
        if (k != K::PhpWhitespace && k != K::EndOfLine && !(skipComments && isCommentKind(k)))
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

OutText Engine::run()
{
    qint64 size = 0;
    for (QStringView l : m_lines)
        size += l.size() + 2;
    m_out.reserve(qsizetype(size + size / 8)); // formatting mostly adds blanks
    if (m_progress) {
        m_total = size;
        m_clock.start();
    }
    // The text starts in PHP when nothing but a PHP block comes first. A "#!" first line is
    // skipped by PHP's command-line interpreter, so a script that starts with one does too.
    const bool shebang = !m_lines.empty() && m_lines.front().startsWith(u"#!");
    for (const Tok &t : m_toks) {
        if (t.kind == K::EndOfLine || t.kind == K::MLWhitespace || (shebang && t.line == 0))
            continue;
        m_startedInPhp = isPhpOpenTag(t, m_lines) || isPhpLanguage(t.language);
        break;
    }
    try {
        bool ended = false;
        while (m_i < m_toks.size() && !ended) {
            copyOutside();
            if (m_i < m_toks.size())
                ended = !formatPhpBlock();
        }
        if (ended) {
            // The text ended inside its PHP block: no trailing blanks after the last token.
            while (!m_out.isEmpty() && (m_out.back() == QLatin1Char(' ') ||
                                        m_out.back() == QLatin1Char('\t')))
                m_out.chop(1);
        }
    } catch (const HaltEnd &) {
        // The data is in the output as it stands.
    }
    if (m_progress && m_shown)
        m_progress(cfctHide, m_done, m_total);
    return std::move(m_out);
}

// Copies markup, style sheets and scripts unchanged up to and including a PHP open tag and a
// following "php" or "=".
void Engine::copyOutside()
{
    while (m_i < m_toks.size()) {
        const Tok &t = m_toks[m_i];
        if (t.kind == K::EndOfLine) {
            m_out += lineEnd(t.line);
            advanceProgress(2);
            ++m_i;
            continue;
        }
        if (isPhpOpenTag(t, m_lines)) {
            m_blockTag = m_i;
            m_halt.feed(t.kind, t.symbol, text(t));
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

void Engine::fail(const QString &what, size_t tokenIndex) const
{
    if (tokenIndex >= m_toks.size())
        throw FormatError(what);
    const Tok &t = m_toks[tokenIndex];
    throw FormatError(what, t.line, t.start, text(t).left(40).toString());
}

// The text ended inside a PHP block that markup came before: the block is reported, with the
// innermost construct still open in it.
void Engine::failUnclosed() const
{
    const Tok &tag = m_toks[m_blockTag];
    QString what = QStringLiteral("Unexcepted end of file! The PHP block opened on line %1 "
                                  "is never closed")
                       .arg(tag.line + 1);
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->token < 0 || size_t(it->token) >= m_toks.size())
            continue;
        const Tok &c = m_toks[size_t(it->token)];
        what += QStringLiteral(" (\"%1\" on line %2 is still open)")
                    .arg(text(c).toString())
                    .arg(c.line + 1);
        fail(what, size_t(it->token));
    }
    fail(what, m_blockTag);
}

void Engine::copyHaltData(const Tok &t)
{
    m_out += restOfText(m_lines, m_breaks, m_lb, t.line, t.start + t.length);
    m_i = m_toks.size();
    throw HaltEnd();
}

// Formats one PHP block up to and including its close tag; false when the text ends inside it
// and that ends formatting normally (the text started in PHP).
bool Engine::formatPhpBlock()
{
    // Fresh line state for the block; the block level is kept per block.
    m_level = 0;
    m_stack.clear();
    m_parenDepth = 0;
    m_exprBrace = 0;
    m_bracketDepth = 0;
    m_attributes.clear();
    m_matches.clear();
    m_brackets.clear();
    m_bracketBase = 0;
    m_matchParen = -1;
    m_matchBodyNext = false;
    m_declareParen = -1;
    m_wroteInBlock = false;
    m_stmtSourceIndent = -1;
    m_blockAlign = 0;
    m_lineAlign = 0;
    m_commentBroke = false;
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
            return false;
        failUnclosed();
    }
    const int breaks = m_o.NewLineAfterPhpStart < 0 ? counted : m_o.NewLineAfterPhpStart;
    if (isPhpCloseTag(m_toks[m_i], m_lines)) {
        // An empty block: keep it compact.
        m_out += breaks > 0 ? m_lb : QStringLiteral(" ");
    } else {
        if (breaks == 0) {
            // One blank after the tag, written with the next token: a line break there needs
            // none (a blank would trail the line).
            m_blankAfterTag = true;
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
    m_lineTrivia = true; // the open tag leaves the lexer as at a line's start
    m_sourceLine = -1;
    // The line breaks after the open tag are the rule's, never kept ones.
    m_lastSourceLine = m_toks[m_i].line;

    // 2. Tokens up to the close tag.
    for (;;) {
        if (m_i >= m_toks.size()) {
            if (m_startedInPhp)
                return false;
            failUnclosed();
        }
        const Tok &t = m_toks[m_i];
        if (isPhpCloseTag(t, m_lines)) {
            if (m_halt.feed(t.kind, t.symbol, text(t))) {
                put(text(t), 1, 0, false, false, &t);
                copyHaltData(t);
            }
            break;
        }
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
    return true;
}

// `keepContinuation`: a break that a comment forces inside a statement keeps the statement's
// continuation indent, so formatting the result again finds the same layout.
void Engine::newLine(bool keepContinuation)
{
    if (m_inlineBlockEnd > 0 && m_i < m_inlineBlockEnd) {
        // Inside a block the source writes on one line: a blank instead.
        if (m_prevAfter < 1)
            m_prevAfter = 1;
        return;
    }
    m_alignExtra = 0;
    m_savedLineLen = m_lineLen;
    m_savedTokensOnLine = m_tokensOnLine;
    m_savedLineStart = m_lineStart;
    m_savedLineTrivia = m_lineTrivia;
    m_savedBlankAfterTag = m_blankAfterTag;
    m_blankAfterTag = false;
    m_breakPos = m_out.size();
    m_out += m_lb;
    m_lineStart = m_out.size();
    m_lineLen = 0;
    m_tokensOnLine = 0;
    m_lineTrivia = true;
    m_justBroke = true;
    if (!keepContinuation)
        m_continuation = 0;
}

void Engine::rawLineBreak(int sourceLine)
{
    m_out += lineEnd(sourceLine);
    m_lineStart = m_out.size();
    m_lineLen = 0;
    m_justBroke = false;
}

void Engine::takeBackLineBreak()
{
    // The break that ends a line comment is part of it: taking it back would comment out
    // whatever comes next.
    if (!m_justBroke || m_breakPos < 0 || m_afterLineComment)
        return;
    m_out.truncate(m_breakPos);
    m_lineStart = m_savedLineStart;
    m_lineLen = m_savedLineLen;
    m_tokensOnLine = m_savedTokensOnLine;
    m_lineTrivia = m_savedLineTrivia;
    m_blankAfterTag = m_savedBlankAfterTag;
    m_justBroke = false;
    m_breakPos = -1;
}

void Engine::writeIndent(bool commentLine)
{
    const int lenBefore = m_lineLen;
    const bool initial = !commentLine || m_level > 0 || m_o.InitialIndentComments;
    if (initial && m_o.InitialIndent > 0) {
        m_out.resize(m_out.size() + m_o.InitialIndent,
                     m_o.InitialIndentAsTabs ? QLatin1Char('\t') : QLatin1Char(' '));
        m_lineLen += m_o.InitialIndent;
    }
    const int levels =
        std::clamp(m_level + m_continuation + m_tempOffset, 0, kMaxIndentLevels);
    if (levels > 0 && m_o.IndentLen > 0) {
        const int n = levels * m_o.IndentLen;
        m_out.resize(m_out.size() + n, m_o.IndentAsTabs ? QLatin1Char('\t') : QLatin1Char(' '));
        m_lineLen += n;
    }
    m_lineAlign = m_alignExtra;
    const int align = std::min(m_blockAlign + m_alignExtra, 4 * kMaxIndentLevels);
    if (align > 0) {
        m_out.resize(m_out.size() + align, QLatin1Char(' '));
        m_lineLen += align;
    }
    m_alignExtra = 0;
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
    bool trivia = m_tokensOnLine == 0 || m_lineTrivia;
    if (!m_wroteInBlock) {
        // Blank lines before the block's first token belong to the open tag's rule (they
        // follow a removed comment).
        m_pendingBlank = 0;
        m_wroteInBlock = true;
    }
    if (m_tokensOnLine == 0 && m_continuation == 0 && t && !m_keptBreak) {
        // Only a statement that begins its source line gives a measure (the open tag and the
        // initial indent are not part of the block's indentation).
        // A line written one level out ("case", a block's "{") measures from where its
        // statement's own level would be.
        const int outward = -std::min(m_tempOffset, 0) * m_o.IndentLen;
        m_stmtSourceIndent = m_sourceLineTokens == 1 && m_o.InitialIndent == 0
                                 ? sourceIndent(t->line) + outward
                                 : -1;
    }
    if (m_tokensOnLine == 0) {
        const int blanks = m_o.MaxEmpytLines < 0 ? m_pendingBlank
                                                 : std::min(m_pendingBlank, m_o.MaxEmpytLines);
        for (int n = 0; n < blanks; ++n)
            m_out += m_lb;
        writeIndent(comment);
    } else {
        const bool canWrap = wrap && !m_noWrapNext;
        bool space = m_prevAfter + before > 0 || (m_prevWord && word);
        // A keyword after ")" ("function () use ($x)") is set apart like one after a word.
        if (!space && word && t && t->kind == K::PhpKey && t->keyword >= 0 && before > -5 &&
            m_prevKind == K::PhpSymbol && m_prevSymbol == PhpSymParenClose)
            space = true;
        // Never glue two tokens into one: names, numbers and operators that would merge.
        if (!space && !m_prevText.empty() && !s.isEmpty()) {
            const QChar a = prevLast();
            const QChar b = s.front();
            if (isIdentChar(a) && (isIdentChar(b) || b == QLatin1Char('$')))
                space = true;
            else if (m_prevKind == K::PhpNumber && b == QLatin1Char('.'))
                space = true;
            else if (a == QLatin1Char('.') && b.isDigit())
                space = true;
            else if (m_prevKind == K::PhpSymbol && t && t->kind == K::PhpSymbol)
                space = wouldMergeSymbols(m_prevText, s);
            if ((a == QLatin1Char('/') && (b == QLatin1Char('/') || b == QLatin1Char('*'))) ||
                (a == QLatin1Char('?') && b == QLatin1Char('>')) ||
                (a == QLatin1Char('%') && b == QLatin1Char('>')) || b == QLatin1Char('#'))
                space = true;
        }
        if (canWrap && m_lineLen >= m_o.WordwrapStart &&
            m_lineLen + (space ? 1 : 0) + s.size() >= m_o.WordwrapAfter) {
            // A wrap is never taken back (only the break newLine just wrote is): nothing of
            // the line before it is saved.
            m_out += m_lb;
            m_lineStart = m_out.size();
            m_lineLen = 0;
            trivia = true;
            // With kept line breaks a wrapped line is indented as a kept break would be, so
            // that formatting the result again finds the same layout.
            m_continuation = m_o.KeepLineBreaks ? bracketContinuation(t) : 1;
            if (m_inCaseLabel)
                m_tempOffset = -1;
            writeIndent(comment);
            space = false;
            m_blankAfterTag = false;
        }
        if (space || m_blankAfterTag) {
            m_out += QLatin1Char(' ');
            ++m_lineLen;
        }
    }
    m_blankAfterTag = false;
    m_out += s;
    m_lineLen += int(s.size());
    ++m_tokensOnLine;
    m_prevOpensLine = trivia;
    m_lineTrivia = trivia && comment;
    m_commentBroke = false;
    m_keptBreak = false;
    m_justBroke = false;
    m_afterLineComment = false;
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
    setPrevText(s);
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
        // A removed comment leaves no line: the next token decides about the break.
        const bool removed = !text(t).startsWith(u"#[") &&
                             (t.kind == K::PhpComment ? m_o.RemoveComments
                                                      : m_o.RemoveDocComments);
        const Construct *c = top();
        if (!removed && c && (c->state == 2 || c->state == 6) && m_tokensOnLine > 0 &&
            t.line > m_lastSourceLine)
            newLine(); // a comment of its own line before a body is the body's
        else if (m_o.KeepLineBreaks && !removed)
            keepSourceBreak(t);
        // A comment that begins a line after a finished statement body belongs to what
        // follows, unless that continues the construct ("else", "catch", ...).
        if (m_tokensOnLine == 0 && t.line != m_lastSourceLine && !continuesConstruct(m_i))
            popFinishedAtLineStart();
        formatComment();
        return;
    }
    if (m_halt.feed(t.kind, t.symbol, text(t))) {
        // "__halt_compiler();": the ";" ends the code, the data follows it directly.
        put(text(t), -1, 0, false, false, &t);
        copyHaltData(t);
    }
    const bool opensStructure =
        (t.kind == K::PhpSymbol && (t.symbol == PhpSymBraceOpen || t.symbol == PhpSymSemicolon ||
                                    t.symbol == PhpSymColon)) ||
        (t.kind == K::PhpKey && (t.keyword == PhpKwElse || t.keyword == PhpKwElseif));
    if (!opensStructure)
        beginStatementBody(t);
    if (m_o.KeepLineBreaks)
        keepSourceBreak(t);
    if (m_tokensOnLine == 0 &&
        !(t.kind == K::PhpKey && (t.keyword == PhpKwElse || t.keyword == PhpKwElseif)))
        popFinishedAtLineStart();

    if (t.kind == K::PhpSymbol && t.symbol == PhpSymParenOpen) {
        if (const size_t close = castEnd(m_i)) {
            formatCast(close);
            return;
        }
    }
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
            const bool inName = !m_prevText.empty() && isIdentChar(prevLast()) &&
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

// A type cast is "(" type ")" on one line with only blanks between, as PHP scans it: the index
// of its ")", or 0 when the "(" at `open` starts no cast.
size_t Engine::castEnd(size_t open) const
{
    auto blank = [&](size_t j) {
        if (j >= m_toks.size() || m_toks[j].kind != K::PhpWhitespace)
            return false;
        for (QChar c : text(m_toks[j])) {
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                return false;
        }
        return true;
    };
    size_t j = open + 1;
    while (blank(j))
        ++j;
    if (j >= m_toks.size() || m_toks[j].line != m_toks[open].line)
        return 0;
    static const char16_t *const kTypes[] = {u"int", u"integer", u"bool", u"boolean",
                                             u"float", u"double", u"real", u"string",
                                             u"array", u"object", u"unset", u"binary"};
    const QStringView word = text(m_toks[j]);
    bool isType = false;
    for (const char16_t *type : kTypes) {
        const QStringView name(type);
        isType = isType || (name.size() == word.size() && equalCaseless(word, name));
    }
    if (!isType)
        return 0;
    ++j;
    while (blank(j))
        ++j;
    if (j >= m_toks.size() || m_toks[j].kind != K::PhpSymbol ||
        m_toks[j].symbol != PhpSymParenClose || m_toks[j].line != m_toks[open].line)
        return 0;
    return j;
}

// A cast is written without blanks inside: "(int)".
void Engine::formatCast(size_t close)
{
    const Tok &open = m_toks[m_i];
    QStringView type;
    for (size_t j = m_i + 1; j < close; ++j) {
        if (m_toks[j].kind != K::PhpWhitespace)
            type = text(m_toks[j]);
    }
    const QString cast = QLatin1Char('(') + type.toString() + QLatin1Char(')');
    put(cast, 0, m_o.SpaceAfterCast ? 1 : 0, true, false, &open);
    for (size_t j = m_i + 1; j <= close; ++j)
        advanceProgress(m_toks[j].length);
    // What follows a cast is an operand: "-" and "&" after it are unary.
    m_prevKind = K::PhpSymbol;
    m_prevSymbol = PhpSymNone;
    m_i = close + 1;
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

    int before = heredoc ? 1 : 0;
    // A binary heredoc ("b<<<EOT") is one token to PHP: the prefix stays glued.
    if (heredoc && adjacentToPrevious(first) &&
        text(m_toks[first - 1]).compare(u"b", Qt::CaseInsensitive) == 0)
        before = -5;
    put(text(t), before, 0, before >= 0, false, &t);
    for (size_t j = first + 1; j <= last; ++j) {
        const Tok &u = m_toks[j];
        if (u.kind == K::EndOfLine) {
            rawLineBreak(u.line);
            advanceProgress(2);
            continue;
        }
        m_out += text(u);
        m_lineLen += u.length;
        advanceProgress(u.length);
    }
    const Tok &end = m_toks[last];
    m_prevKind = end.kind;
    setPrevText(text(end));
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
    const size_t commentStart = m_i;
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
    // A comment is set apart from code before it ("} // done"), whatever that code asks; the
    // PSR-12 layout leaves that to the source.
    const bool glued = m_o.Psr12Rules && m_tokensOnLine > 0 && adjacentToPrevious(commentStart);
    put(firstLine, glued ? -5 : 5, 1, false, false, &t);
    // The PSR-12 layout keeps the indentation of a block comment's lines beyond its first one.
    const int firstIndent = m_o.Psr12Rules ? sourceIndent(t.line) : 0;
    for (int n = 1; n < commentLines.size(); ++n) {
        newLine(true);
        QString line = commentLines.at(n);
        int k = 0;
        int width = 0;
        while (k < line.size() && line.at(k).isSpace()) {
            width += line.at(k) == QLatin1Char('\t') ? std::max(1, m_o.IndentLen) : 1;
            ++k;
        }
        line = line.mid(k);
        if (m_o.Psr12Rules && !line.startsWith(QLatin1Char('*')) && width > firstIndent)
            m_alignExtra = std::min(width - firstIndent, 4 * kMaxIndentLevels);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.startsWith(QLatin1Char('*')))
            line.prepend(QLatin1Char(' '));
        else if (addStar)
            line = line.isEmpty() ? QStringLiteral(" *") : QLatin1String(" * ") + line;
        if (line.isEmpty())
            continue; // an empty line gets no trailing blanks
        writeIndent(true);
        m_out += line;
        m_lineLen += int(line.size());
        ++m_tokensOnLine;
    }
    setPrevText(commentLines.last());
    m_afterLineComment = lineComment;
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
        if (midStatement && !m_o.KeepLineBreaks)
            m_continuation = 1;
        m_commentBroke = true;
    }
}

void Engine::formatKeyword(const Tok &t)
{
    const int kw = t.keyword;
    QStringView word = text(t);
    QString lowered;
    // Magic constants are written in capitals by convention (PSR-12 keeps constants so).
    const bool magic = (kw >= PhpKw__CLASS__ && kw <= PhpKw__METHOD__) || kw == PhpKw__DIR__ ||
                       kw == PhpKw__NAMESPACE__ || kw == PhpKw__TRAIT__;
    if (m_o.LowerCaseKeywords && isLowerCasableKeyword(kw) && !(magic && m_o.Psr12Rules) &&
        std::any_of(word.begin(), word.end(), [](QChar c) { return c.isUpper(); })) {
        lowered = word.toString().toLower();
        word = lowered;
    }

    switch (kw) {
    case PhpKwVariableSign:
    case PhpKwSilence:
        put(word, 0, -1, true, false, &t);
        return;
    case PhpKw__CLASS__: case PhpKw__FILE__: case PhpKw__LINE__: case PhpKw__METHOD__:
    case PhpKw__FUNCTION__: case PhpKw__DIR__: case PhpKw__NAMESPACE__: case PhpKw__TRAIT__:
    case PhpKw__PROPERTY__:
    case PhpKwContinue: case PhpKwDie: case PhpKwEmpty: case PhpKwEval: case PhpKwExit:
    case PhpKwIsset: case PhpKwList: case PhpKwObject: case PhpKwUnset:
        put(word, 0, 0, true, true, &t);
        return;
    case PhpKwAnd: case PhpKwAs: case PhpKwExtends: case PhpKwImplements:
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
    case PhpKwDefault: {
        // "default" of a match arm and "case" of an enum are plain words.
        const Construct *c = top();
        if (inMatchArms() || (kw == PhpKwCase && c && c->keyword == PhpKwEnum)) {
            put(word, 0, kw == PhpKwCase ? 1 : 0, true, true, &t);
            return;
        }
        // A "default" that is not a switch label (e.g. "declare(default...)") is a plain word.
        if (m_tokensOnLine == 0)
            m_tempOffset = -1;
        put(word, 0, kw == PhpKwCase ? 1 : 0, true, true, &t);
        if (m_parenDepth == 0) {
            m_inCaseLabel = true;
            m_ternary = 0;
        }
        return;
    }
    case PhpKwClass: case PhpKwFunction: case PhpKwInterface: case PhpKwTrait:
    case PhpKwEnum: {
        // An anonymous function has "(" next (after an optional "&"), an anonymous class
        // follows "new".
        bool closure = false;
        if (kw == PhpKwFunction) {
            const Tok *n = peekSignificant(m_i + 1);
            if (n && n->kind == K::PhpSymbol && n->symbol == PhpSymAmp)
                n = peekSignificant(size_t(n - m_toks.data()) + 1);
            closure = n && n->kind == K::PhpSymbol && n->symbol == PhpSymParenOpen;
        } else if (kw == PhpKwClass) {
            closure = m_prevKind == K::PhpKey && m_prevKeyword == PhpKwNew;
        }
        put(word, 0, 1, true, true, &t);
        m_stack.push_back({kw, 0, 0, m_parenDepth, int(m_i), closure});
        return;
    }
    case PhpKwMatch:
        put(word, 0, 1, true, true, &t);
        m_matchParen = m_parenDepth;
        return;
    case PhpKwCatch: case PhpKwFinally:
        // "} catch", "} finally" on one line where "} else" is.
        if (m_tokensOnLine == 0 && m_prevKind == K::PhpSymbol &&
            m_prevSymbol == PhpSymBraceClose && !m_o.AddNewLineBeforeElse &&
            (m_o.Psr12Rules || !m_o.AddNewLineBeforeBrace)) {
            takeBackLineBreak();
            put(word, 5, 1, false, true, &t);
        } else {
            put(word, 1, 1, false, true, &t);
        }
        return;
    case PhpKwDeclare:
        // "declare(strict_types=1)" is written tight in the PSR-12 layout.
        put(word, 0, m_o.Psr12Rules ? -5 : 1, true, true, &t);
        if (m_o.Psr12Rules)
            m_declareParen = m_parenDepth;
        m_stack.push_back({kw, 1, 0, m_parenDepth, int(m_i)});
        return;
    case PhpKwDo:
        put(word, 0, m_o.SpaceAfterDo ? 1 : 0, true, true, &t);
        m_stack.push_back({kw, 0, 0, m_parenDepth, int(m_i)});
        return;
    case PhpKwIf: case PhpKwFor: case PhpKwForeach: case PhpKwSwitch: {
        const bool opt = kw == PhpKwIf ? m_o.SpaceAfterIf
                         : kw == PhpKwFor ? m_o.SpaceAfterFor
                         : kw == PhpKwForeach ? m_o.SpaceAfterForeach : m_o.SpaceAfterSwitch;
        put(word, 0, opt ? 1 : 0, true, true, &t);
        m_stack.push_back({kw, 1, 0, m_parenDepth, int(m_i)});
        return;
    }
    case PhpKwWhile:
        if (m_lastPopped.keyword == PhpKwDo && m_prevKind == K::PhpSymbol &&
            m_prevSymbol == PhpSymBraceClose) {
            put(word, 0, m_o.SpaceAfterWhile ? 1 : 0, false, true, &t);
            m_lastPopped.keyword = -1;
        } else {
            put(word, 0, m_o.SpaceAfterWhile ? 1 : 0, true, true, &t);
            m_stack.push_back({kw, 1, 0, m_parenDepth, int(m_i)});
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
            m_stack.push_back({PhpKwElse, 6, 1, m_parenDepth, int(m_i)});
            ++m_level;
        } else {
            m_stack.push_back({PhpKwElseif, 1, 0, m_parenDepth, int(m_i)});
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
        if (isNullableMark()) {
            // "?int": a type, not a condition.
            put(s, m_prevKind == K::PhpSymbol && m_prevSymbol == PhpSymParenOpen ? 0 : sp, -5,
                false, false, &t);
            return;
        }
        ++m_ternary;
        put(s, sp, sp, false, false, &t);
        return;
    }
    case PhpSymNot: {
        // PSR-12 leaves the blank after "!" to the project: the source's choice stays.
        const bool space = m_o.Psr12Rules ? m_i + 1 < m_toks.size() &&
                                                m_toks[m_i + 1].kind == K::PhpWhitespace
                                          : m_o.SpaceAfterExclamation;
        put(s, 0, space ? 1 : -1, true, false, &t);
        return;
    }
    case PhpSymDot: {
        const int sp = m_o.SpaceAroundPeriod ? 1 : -1;
        // "__DIR__.'/x.php'" is a path idiom PSR-12 projects keep glued: the source decides.
        if (m_o.Psr12Rules && m_prevKind == K::PhpKey &&
            (m_prevKeyword == PhpKw__DIR__ || m_prevKeyword == PhpKw__FILE__) &&
            adjacentToPrevious(m_i) && m_i + 1 < m_toks.size() && adjacentToPrevious(m_i + 1)) {
            put(s, -5, -5, false, false, &t);
            return;
        }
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
        else if (sym == PhpSymAmp && m_o.Psr12Rules && m_prevKind == K::PhpSymbol &&
                 m_prevSymbol == PhpSymAssign && adjacentToPrevious(m_i))
            put(s, -5, 1, false, false, &t); // "=&" as the source writes it
        else if (unary)
            put(s, 0, 0, true, false, &t);
        else
            put(s, 1, 1, false, false, &t);
        return;
    }
    case PhpSymColon: {
        const int sp = m_o.SpaceAroundColon ? 1 : -1;
        Construct *c = top();
        // A named argument's label: "f(name: 1)".
        if (m_parenDepth > 0 && m_i >= 1) {
            const Tok *label = nullptr;
            size_t j = m_i;
            while (j > 0) {
                --j;
                if (m_toks[j].kind != K::PhpWhitespace && m_toks[j].kind != K::EndOfLine) {
                    label = &m_toks[j];
                    break;
                }
            }
            const Tok *before = nullptr;
            if (label && j > 0) {
                size_t k = j;
                while (k > 0) {
                    --k;
                    if (m_toks[k].kind != K::PhpWhitespace && m_toks[k].kind != K::EndOfLine &&
                        !isCommentKind(m_toks[k].kind)) {
                        before = &m_toks[k];
                        break;
                    }
                }
            }
            const bool isName = label && (label->kind == K::PhpIdentifier ||
                                          label->kind == K::PhpConst ||
                                          label->kind == K::PhpFunction ||
                                          label->kind == K::PhpMethod);
            if (isName && before && before->kind == K::PhpSymbol &&
                (before->symbol == PhpSymParenOpen || before->symbol == PhpSymComma)) {
                put(s, -5, 1, false, false, &t);
                return;
            }
        }
        // "?:" stays together in the tight layout.
        if (m_o.Psr12Rules && m_prevKind == K::PhpSymbol && m_prevSymbol == PhpSymQuestion &&
            adjacentToPrevious(m_i)) {
            if (m_ternary > 0)
                --m_ternary;
            put(s, -5, 1, false, false, &t);
            return;
        }
        // A return type ("): int"), an enum's backing type ("enum E: string").
        if (m_o.Psr12Rules && c && c->state == 0 && isDeclarationKeyword(c->keyword) &&
            m_parenDepth == c->parenDepth && m_ternary == 0) {
            put(s, colonBefore(-5), 1, false, false, &t);
            return;
        }
        if (m_parenDepth > 0 || m_ternary > 0) {
            if (m_ternary > 0)
                --m_ternary;
            put(s, colonBefore(sp), sp, false, false, &t);
        } else if (m_inCaseLabel) {
            m_inCaseLabel = false;
            put(s, colonBefore(-1), 0, false, false, &t);
            newLine();
        } else if (c && (c->state == 2 || c->state == 6)) {
            // Alternative syntax: "if (...):" ... "endif;".
            const bool isSwitch = c->keyword == PhpKwSwitch;
            c->state = c->state == 2 ? 4 : 8;
            put(s, colonBefore(-1), -1, false, false, &t);
            if (isSwitch) {
                m_stack.push_back({PhpKwCase, 4, 1, m_parenDepth, int(m_i)});
                ++m_level;
            }
            newLine();
        } else {
            const int before = colonBefore(sp);
            put(s, before, sp, false, false, &t);
            if (before == -5)
                newLine(); // a goto label has a line of its own
        }
        return;
    }
    case PhpSymParenOpen: {
        ++m_parenDepth;
        // A closure's "function (" keeps the source's blank in the PSR-12 layout.
        const bool closureParen = m_o.Psr12Rules && m_prevKind == K::PhpKey &&
                                  (m_prevKeyword == PhpKwFunction || m_prevKeyword == PhpKwFn);
        const bool noSpaceBefore =
            (closureParen && adjacentToPrevious(m_i)) ||
            (m_prevKind == K::PhpKey && m_prevKeyword == PhpKwStatic) ||
            (m_prevKind == K::PhpKey && m_prevKeyword == PhpKwArray) ||
            m_prevKind == K::PhpFunction || m_prevKind == K::PhpIdentifier ||
            m_prevKind == K::PhpMethod || m_prevKind == K::PhpVariable;
        const int before = noSpaceBefore ? -5 : 0;
        if (m_parenDepth == 1)
            put(s, before, m_o.SpaceAfterOpenParentheses ? 5 : 0, false, false, &t);
        else
            put(s, before, 0, true, false, &t);
        openBracket(); // after the put: a wrap before "(" moves it to the next line
        m_noWrapNext = true;
        return;
    }
    case PhpSymParenClose: {
        m_closeParenStartedLine = m_tokensOnLine == 0;
        closeBracket();
        if (m_parenDepth > 0)
            --m_parenDepth;
        if (m_parenDepth == m_declareParen)
            m_declareParen = -1;
        const bool rightAfterOpen = m_prevKind == K::PhpSymbol &&
                                    m_prevSymbol == PhpSymParenOpen;
        if (m_parenDepth > 0)
            put(s, 0, 0, false, false, &t);
        else if (rightAfterOpen)
            put(s, -5, 0, false, false, &t);
        else
            put(s, m_o.SpaceBeforeCloseParentheses ? 5 : 0, 0, false, false, &t);
        if (m_matchParen >= 0 && m_parenDepth == m_matchParen) {
            m_matchParen = -1;
            m_matchBodyNext = true;
        }
        Construct *c = top();
        if (c && c->state == 1 && m_parenDepth == c->parenDepth) {
            c->state = 2;
            c->levelAdded += 1;
            ++m_level;
        }
        return;
    }
    case PhpSymBracketOpen:
        ++m_bracketDepth;
        put(s, 0, 0, false, false, &t);
        openBracket();
        m_noWrapNext = true;
        return;
    case PhpSymAttribute:
        m_attributes.push_back(m_bracketDepth);
        ++m_bracketDepth;
        put(s, 0, 0, true, false, &t);
        openBracket();
        m_noWrapNext = true;
        return;
    case PhpSymBracketClose: {
        closeBracket();
        if (m_bracketDepth > 0)
            --m_bracketDepth;
        put(s, 0, 0, false, false, &t);
        if (!m_attributes.empty() && m_attributes.back() == m_bracketDepth) {
            m_attributes.pop_back();
            // An attribute on a line of its own keeps it (a comment after it on its line
            // stays there).
            const Tok *next = peekSignificant(m_i + 1, true);
            if (next && next->line != t.line && m_parenDepth == 0)
                newLine();
            else
                m_prevAfter = 1;
        }
        return;
    }
    case PhpSymEllipsis:
        // Spread and variadics: "...$args", "int ...$xs", "f(...)".
        put(s, m_prevWord ? 1 : 0, -1, true, false, &t);
        return;
    case PhpSymNullsafeArrow:
        put(s, 0, 0, false, false, &t);
        return;
    case PhpSymBackslash: {
        // A qualified name is one token to PHP 8: the separator stays glued where it was.
        const bool gluedBefore = adjacentToPrevious(m_i);
        const bool gluedAfter = m_i + 1 < m_toks.size() && adjacentToPrevious(m_i + 1);
        put(s, gluedBefore ? -5 : (m_prevWord ? 1 : 0), gluedAfter ? -5 : 0, false, false,
            &t);
        if (gluedAfter)
            m_noWrapNext = true;
        return;
    }
    case PhpSymBraceOpen: {
        const bool inExpression =
            m_exprBrace > 0 || m_prevKind == K::PhpVariable ||
            (m_prevKind == K::PhpSymbol && (m_prevSymbol == PhpSymArrow ||
                                            m_prevSymbol == PhpSymDoubleColon)) ||
            (m_prevKind == K::PhpKey && m_prevKeyword == PhpKwVariableSign);
        if (m_matchBodyNext) {
            // The arms of a match, one per line, one level deeper.
            m_matchBodyNext = false;
            put(s, 1, 0, false, false, &t);
            ++m_exprBrace;
            m_matches.push_back({m_parenDepth, m_bracketDepth, m_exprBrace, m_stack.size()});
            ++m_level;
            newLine();
            return;
        }
        if (inExpression) {
            ++m_exprBrace;
            put(s, 0, 0, false, false, &t);
            openBracket();
            return;
        }
        Construct *c = top();
        const bool afterCondition = c && (c->state == 2 || c->state == 6);
        const bool declaration = c && c->state == 0 && isDeclarationKeyword(c->keyword);
        // In the tight layout closures keep "{" on their line, and so does a declaration
        // whose signature ends with ")" starting a line of its own.
        const bool tightDeclaration =
            m_o.Psr12Rules && declaration && (c->closure || m_closeParenStartedLine);
        bool ownLine = m_o.AddNewLineBeforeBrace ||
                       (m_o.OneTrueBrace && declaration && !tightDeclaration);
        // An anonymous class keeps the source's choice in the tight layout.
        if (m_o.Psr12Rules && declaration && c->closure && c->keyword == PhpKwClass)
            ownLine = !adjacentToPrevious(m_i) && m_i > 1 &&
                      m_toks[m_i].line != m_lastSourceLine;
        // With kept line breaks a "{ ... }" that the source writes on one line stays so.
        if (m_o.KeepLineBreaks && m_inlineBlockEnd <= m_i) {
            m_inlineBlockEnd = oneLineBlockEnd(m_i);
            // Only a block that surely fits: a wrap inside it would undo the one line.
            if (m_inlineBlockEnd > 0) {
                const Tok &end = m_toks[m_inlineBlockEnd];
                const int span = end.start + end.length - t.start;
                if (m_lineLen + 2 * span + 8 >= m_o.WordwrapAfter)
                    m_inlineBlockEnd = 0;
            }
        }
        takeBackLineBreak();
        if (ownLine && m_tokensOnLine > 0)
            newLine();
        if (m_tokensOnLine == 0)
            m_continuation = 0; // a block's "{" is never a continuation line
        if (afterCondition) {
            c->state = c->state == 2 ? 4 : 8;
            if (m_tokensOnLine == 0)
                m_tempOffset = -1;
            put(s, 1, -1, false, false, &t);
        } else {
            put(s, 1, -1, false, false, &t);
            if (c && c->state == 0) {
                c->state = 4, c->levelAdded += 1; // the declaration body
                if (c->closure) {
                    c->outerParenDepth = m_parenDepth;
                    c->outerTernary = m_ternary;
                    c->outerBracketBase = m_bracketBase;
                    m_bracketBase = m_brackets.size();
                    // The body is indented from the line the closure starts on.
                    c->outerContinuation = m_continuation;
                    c->outerStmtSourceIndent = m_stmtSourceIndent;
                    c->outerBlockAlign = m_blockAlign;
                    m_blockAlign = std::min(m_blockAlign + m_lineAlign, 4 * kMaxIndentLevels);
                    c->levelAdded += m_continuation;
                    m_level += m_continuation;
                    m_parenDepth = 0;
                    m_ternary = 0;
                }
            } else {
                c = nullptr; // the push may move the stack: `c` would dangle
                m_stack.push_back({-1, 4, 1, m_parenDepth, int(m_i)});
            }
            ++m_level;
        }
        if (c && c->keyword == PhpKwSwitch) {
            m_stack.push_back({PhpKwCase, 4, 1, m_parenDepth, int(m_i)});
            ++m_level;
        }
        newLine();
        return;
    }
    case PhpSymBraceClose: {
        if (!m_matches.empty() && m_matches.back().exprBrace == m_exprBrace &&
            m_matches.back().stackSize == m_stack.size()) {
            m_matches.pop_back();
            --m_exprBrace;
            if (m_level > 0)
                --m_level;
            if (m_tokensOnLine > 0)
                newLine();
            put(s, 0, 0, false, false, &t);
            return;
        }
        if (m_exprBrace > 0) {
            // Written while still open: a wrap before it is indented as a kept break is.
            put(s, 0, 0, true, false, &t);
            --m_exprBrace;
            closeBracket();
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
        if (m_tokensOnLine > 0 && m_i != m_inlineBlockEnd)
            newLine();
        if (c && (c->state == 4 || c->state == 8)) {
            if (c->levelAdded > 0) {
                --c->levelAdded;
                --m_level;
            }
            const int kw = c->keyword;
            if (c->closure && c->state == 4) {
                // The expression around the closure goes on after its body.
                put(s, 0, 0, false, false, &t);
                m_parenDepth = c->outerParenDepth;
                m_ternary = c->outerTernary;
                m_brackets.resize(m_bracketBase);
                m_bracketBase = c->outerBracketBase;
                m_continuation = c->outerContinuation;
                m_stmtSourceIndent = c->outerStmtSourceIndent;
                m_blockAlign = c->outerBlockAlign;
                pop();
                return;
            }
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
    case PhpSymComma: {
        // Skipped elements ("[$a,,, $d]") stay together in the PSR-12 layout.
        const bool skipped = m_o.Psr12Rules && m_prevKind == K::PhpSymbol &&
                             m_prevSymbol == PhpSymComma;
        put(s, skipped ? -5 : -1, m_o.SpaceAfterComma ? 2 : 0, false, false, &t);
        if (inMatchArms() && m_matches.back().sawArrow) {
            m_matches.back().sawArrow = false;
            newLine();
        }
        return;
    }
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
    case PhpSymDoubleColon:
        put(s, -5, 0, false, false, &t); // "static::", "parent::" never apart
        return;
    case PhpSymTilde:
        // A unary operator: the PSR-12 layout writes it against its operand.
        if (m_o.Psr12Rules) {
            put(s, 0, -1, true, false, &t);
            return;
        }
        put(s, 1, 1, false, false, &t);
        return;
    case PhpSymIncrement:
    case PhpSymDecrement:
    case PhpSymArrow:
        put(s, 0, 0, false, false, &t);
        return;
    default:
        if (sym == PhpSymDoubleArrow && inMatchArms())
            m_matches.back().sawArrow = true;
        if (sym == PhpSymAssign && m_declareParen >= 0 && m_parenDepth == m_declareParen + 1) {
            put(s, -5, -5, false, false, &t);
            return;
        }
        if (s.size() >= 3)
            put(s, 1, 1, true, false, &t);
        else
            put(s, 1, 1, false, false, &t);
        return;
    }
}

// Operators of newer PHP versions that the lexer splits into two symbols: formatting would
// put a space between the halves and break the code.
void checkUnknownConstructs(const std::vector<Tok> &toks, const Lines &lines)
{
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        const Tok &a = toks[i];
        const Tok &b = toks[i + 1];
        if (a.kind != K::PhpSymbol || b.kind != K::PhpSymbol || a.line != b.line ||
            a.start + a.length != b.start)
            continue;
        const QStringView x = lines[size_t(a.line)].mid(a.start, a.length);
        const QStringView y = lines[size_t(b.line)].mid(b.start, b.length);
        const bool unknown = (x == u"?" && (y.startsWith(u"?") || y == u"->")) ||
                             (x == u"*" && y.startsWith(u"*")) ||
                             (x == u"<=" && y.startsWith(u">")) ||
                             (x == u"." && y.startsWith(u"."));
        if (unknown) {
            const QString op = x.toString() + y.toString();
            throw FormatError(QStringLiteral("unsupported operator \"%1\"").arg(op), a.line,
                              a.start, op);
        }
    }
}

QString shown(QStringView text)
{
    QString s = text.left(40).toString();
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

// The lines of `text` split on CR LF, LF and CR; `breaks` receives each line's own break (as
// splitLines), `lineBreak` the first one (CR LF when there is none).
Lines lineViews(QStringView text, std::vector<quint8> *breaks, QString *lineBreak)
{
    Lines lines;
    QStringView found;
    qsizetype start = 0;
    const qsizetype n = text.size();
    lines.reserve(size_t(n / 32 + 16)); // real code averages 30-40 characters a line
    if (breaks)
        breaks->clear();
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lines.emplace_back(data + start, i - start);
        quint8 code = c == u'\n' ? 1 : 2;
        if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') {
            code = 3;
            ++i;
        }
        if (breaks)
            breaks->push_back(code);
        if (found.isEmpty())
            found = breakText(code);
        start = i + 1;
    }
    lines.emplace_back(data + start, n - start);
    if (breaks)
        breaks->push_back(0);
    if (lineBreak)
        *lineBreak = found.isEmpty() ? QStringLiteral("\r\n") : found.toString();
    return lines;
}

// The lines of `text` split on `separator` only.
Lines lineViews(QStringView all, QStringView separator)
{
    Lines lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = separator.isEmpty() ? -1 : all.indexOf(separator, start);
        if (at < 0)
            break;
        lines.push_back(all.mid(start, at - start));
        start = at + separator.size();
    }
    lines.push_back(all.mid(start));
    return lines;
}

} // namespace

TSynWebCodeFormat::TSynWebCodeFormat()
{
    m_lexerOptions.phpShortTags = false;
}

bool TSynWebCodeFormat::Format(const QStringList &lines, QString *text, QString *error,
                               const QString &lineBreak)
{
    const Lines views(lines.cbegin(), lines.cend());
    const bool ok = formatLines(views, nullptr, lineBreak, text, error);
    if (!ok)
        *text = lines.join(lineBreak);
    return ok;
}

bool TSynWebCodeFormat::FormatText(const QString &input, QString *text, QString *error,
                                   const QString &lineBreak)
{
    QString found;
    std::vector<quint8> breaks;
    const Lines lines = lineViews(input, &breaks, &found);
    const bool ok = formatLines(lines, &breaks, lineBreak.isEmpty() ? found : lineBreak, text,
                                error);
    if (!ok)
        *text = input;
    return ok;
}

bool TSynWebCodeFormat::formatLines(const Lines &lines, const std::vector<quint8> *breaks,
                                    const QString &lineBreak, QString *text, QString *error)
{
    m_lastError = TCodeFormatError();
    try {
        std::vector<quint32> ranges;
        std::vector<Tok> toks = lexAll(lines, m_lexerOptions, &ranges);
        checkUnknownConstructs(toks, lines);
        OutText output;
        {
            Engine engine(lines, breaks, toks, ranges, m_options, lineBreak, OnProgress,
                          ProgressUpdateTime);
            output = engine.run();
        }

        // The safety net: the output must lex to the same tokens as the input. Both streams
        // are produced entry by entry, never held whole.
        std::vector<quint8> outBreaks;
        const Lines outLines = breaks ? lineViews(output.view(), &outBreaks, nullptr)
                                      : lineViews(output.view(), lineBreak);
        CompareCursor before(lines, breaks, lineBreak, m_lexerOptions, m_options.RemoveComments,
                             m_options.RemoveDocComments, m_options.LowerCaseKeywords);
        before.useTokens(&toks, &ranges);
        CompareCursor after(outLines, breaks ? &outBreaks : nullptr, lineBreak, m_lexerOptions,
                            false, false, m_options.LowerCaseKeywords);
        CompareEntry want;
        CompareEntry got;
        for (;;) {
            const bool hasWant = before.next(&want);
            const bool hasGot = after.next(&got);
            if (!hasWant && !hasGot)
                break;
            if (hasWant && hasGot && want.matches(got))
                continue;
            const QString wantText = hasWant ? shown(want.text()) : QStringLiteral("<end>");
            const QString gotText = hasGot ? shown(got.text()) : QStringLiteral("<end>");
            const int line = hasWant ? want.line : int(lines.size()) - 1;
            const int column = hasWant ? want.column : 0;
            throw FormatError(QStringLiteral("the result would change the code (\"%1\" would "
                                             "become \"%2\")")
                                  .arg(wantText, gotText),
                              line, column, wantText);
        }
        // The tokens go before the text is copied out: the copy does not raise the peak.
        std::vector<Tok>().swap(toks);
        std::vector<quint32>().swap(ranges);
        *text = output.view().toString();
        return true;
    } catch (const FormatError &e) {
        m_lastError.line = e.line + 1;
        m_lastError.column = e.line >= 0 ? e.column + 1 : 0;
        m_lastError.construct = e.construct;
        const QString what = QString::fromStdString(e.what());
        m_lastError.message =
            e.line >= 0 ? QStringLiteral("line %1, column %2: %3")
                              .arg(m_lastError.line)
                              .arg(m_lastError.column)
                              .arg(what)
                        : what;
        if (e.line < 0)
            m_lastError.line = 0;
    } catch (const std::exception &e) {
        m_lastError.message = QString::fromStdString(e.what());
    }
    if (error)
        *error = m_lastError.message;
    qCDebug(lcBeautifier) << "formatting failed:" << m_lastError.message;
    return false;
}

QStringList splitLines(const QString &text, QString *lineBreak)
{
    return splitLines(text, nullptr, lineBreak);
}

QStringList splitLines(const QString &text, std::vector<quint8> *breaks, QString *lineBreak)
{
    const Lines views = lineViews(text, breaks, lineBreak);
    QStringList lines;
    lines.reserve(qsizetype(views.size()));
    for (QStringView v : views)
        lines << v.toString();
    return lines;
}

} // namespace tessellon
