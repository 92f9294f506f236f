#pragma once

// The web lexer: one line at a time, it splits markup (HTML 4.01 / XHTML 1.0), style sheets
// (CSS 1 / 2.1), scripts (JavaScript) and PHP into tokens, with PHP allowed inside markup, style
// sheets and scripts and style sheets / scripts allowed inside markup. Everything the lexer
// needs to continue on the next line is packed into one 32-bit range value, so an editor can
// store the value per line and re-lex any line on its own (incremental highlighting).
//
// Protocol (the same for every consumer):
//   lexer.setRange(rangeStoredForPreviousLine);   // or a start range for the first line
//   lexer.setLine(text, lineNumber);              // the first token is now current
//   for (;;) { ...read token...; if (lexer.eol()) break; lexer.next(); }
//   store lexer.range();                          // the state at the end of the line
// The last token of every line is an EndOfLine token of length 0 at the line's end; eol() is
// true exactly while it is current (next() then stays there).
//
// PHP language levels (WebLexerOptions::phpVersion): 4 and 5 lex PHP 4/5 as they always did;
// 8 (the default) lexes PHP 7.0 to 8.4:
//   - symbols "#[" "?->" "??" "??=" "..." "**" "**=" "<=>" and "\" (numbers appended after
//     PhpSymSemicolon); "#[" opens an attribute, never a comment: the attribute's content is
//     ordinary PHP tokens up to its matching "]" (which may be lines later);
//   - the keywords PHP 7/8 added (PhpKwNamespace ...); "exception", "php_user_filter" and
//     "real" are not keywords there; "enum" is a keyword only when a name follows it on the
//     same line (not "extends"/"implements"), "readonly" only when "(" does not follow;
//   - a name is a name, never a keyword, where PHP 8 allows reserved words: after "function",
//     "const" and "namespace" (a declared name, also on the next line), after "->", "?->" and
//     "::" (PhpMethod, so "::class" too), in front of or after "\" in a qualified name
//     ("namespace\" itself stays a keyword), and as a named-argument label ("f(array: 1)":
//     followed by ":" after "(" or "," on the same line, or as the first token of a line
//     unless it is default/else/true/false/null);
//   - numbers with "_" separators ("1_000", "0x7f_ff") and octal "0o17";
//   - flexible heredoc/nowdoc: the closing label may be indented and is followed by any
//     character that is not a name character; the indentation belongs to the closing token;
//   - "$a?->b" inside interpolated strings.
//
// A plain class: one instance per thread. The only state shared between instances is the
// immutable language data and the append-only, lock-protected table of long heredoc labels.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

class QTextStream;

namespace tessellon {

// Token kinds. The numbers are stored by consumers and must not change.
enum class WebTokenKind : quint8 {
    MLWhitespace = 0,
    MLText = 1,
    MLEscape = 2,
    MLComment = 3,
    MLSymbol = 4,
    MLTag = 5,
    MLTagName = 6,
    MLTagNameUndef = 7,
    MLTagKey = 8,
    MLTagKeyUndef = 9,
    MLTagKeyValue = 10,
    MLTagKeyValueQuoted = 11,
    MLError = 12,
    CssWhitespace = 13,
    CssSelector = 14,
    CssSelectorUndef = 15,
    CssSelectorClass = 16,
    CssSelectorId = 17,
    CssSpecial = 18,
    CssComment = 19,
    CssProp = 20,
    CssPropUndef = 21,
    CssVal = 22,
    CssValUndef = 23,
    CssValString = 24,
    CssValNumber = 25,
    CssSymbol = 26,
    CssError = 27,
    EsWhitespace = 28,
    EsIdentifier = 29,
    EsKey = 30,
    EsString = 31,
    EsComment = 32,
    EsSymbol = 33,
    EsNumber = 34,
    EsError = 35,
    PhpWhitespace = 36,
    PhpCliInlineText = 37,
    PhpIdentifier = 38,
    PhpKey = 39,
    PhpFunction = 40,
    PhpVariable = 41,
    PhpConst = 42,
    PhpString = 43,
    PhpStringSpecial = 44,
    PhpComment = 45,
    PhpMethod = 46,
    PhpDocComment = 47,
    PhpDocCommentTag = 48,
    PhpSymbol = 49,
    PhpNumber = 50,
    PhpError = 51,
    EndOfLine = 52,
};
inline constexpr int kWebTokenKindCount = 53;

// Display name of a kind ("MLTagName", "PhpKey" ...); "" for numbers out of range.
const char *webTokenKindName(WebTokenKind kind);
// Kind for a display name; false when the name is unknown.
bool webTokenKindFromName(QStringView name, WebTokenKind *kind);

// A set of kinds: bit n stands for kind n (room for 56 members in a 64-bit word).
using WebTokenKindSet = quint64;
constexpr WebTokenKindSet webKindBit(WebTokenKind kind)
{
    return WebTokenKindSet(1) << unsigned(kind);
}
constexpr WebTokenKindSet webKindSet(std::initializer_list<WebTokenKind> kinds)
{
    WebTokenKindSet set = 0;
    for (WebTokenKind k : kinds)
        set |= webKindBit(k);
    return set;
}
constexpr bool webKindIn(WebTokenKindSet set, WebTokenKind kind)
{
    return (set & webKindBit(kind)) != 0;
}

// The language at the current token.
enum class WebLanguage : quint8 {
    Markup = 0,
    Css = 1,
    Script = 2,
    PhpInMarkup = 3,
    PhpInCss = 4,
    PhpInScript = 5,
};
constexpr bool isPhpLanguage(WebLanguage l) { return quint8(l) >= 3; }

// PHP range state at the current token.
enum WebPhpState : int {
    PhpStateDefault = 0,
    PhpStateComplete = 1,      // the token ends a string or comment (or is one on its own)
    PhpStateBlockComment = 2,
    PhpStateDocComment = 3,
    PhpStateDoubleQuoted = 4,
    PhpStateSingleQuoted = 5,
    PhpStateBackQuoted = 6,
    PhpStateHeredoc = 7,       // heredoc and nowdoc bodies
};

// Markup range state: where the lexer stands in the markup.
enum WebMarkupState : int {
    MarkupText = 0,
    MarkupComment = 1,         // inside "<!-- ... -->"
    MarkupDeclaration = 2,     // inside "<!DOCTYPE ...>" and other "<!" declarations
    MarkupCdata = 3,           // inside "<![CDATA[ ... ]]>"
    MarkupTagOpen = 5,         // after "<" or "</", before the tag name
    MarkupCloseTag = 6,        // inside an end tag, after its name
    MarkupTagBeforeKey = 7,    // inside a start tag, where an attribute name may come
    MarkupTagAfterKey = 8,     // after an attribute name, before "="
    MarkupTagBeforeValue = 9,  // after "=", before the value
    MarkupTagValueDouble = 10, // inside a value quoted with '"'
    MarkupTagValueSingle = 11, // inside a value quoted with "'"
};

// Style-sheet range state.
enum WebCssState : int {
    CssSelectors = 0,          // where selectors are written
    CssAtRule = 1,             // after an "@" keyword, up to its "{" or ";"
    CssProperties = 4,         // inside a rule, where a property name may come
    CssValues = 5,             // after "property:", up to ";" or "}"
};

// Script range state.
enum WebScriptState : int {
    ScriptDefault = 0,
    ScriptBlockComment = 1,
    ScriptDoubleQuoted = 2,    // a string continued with a backslash at the line end
    ScriptSingleQuoted = 3,
};

// PHP keyword numbers: the identifier table of the language data starts with these 80 keywords;
// built-in function numbers follow from 80 on (look them up by name, e.g. "define").
enum WebPhpKeyword : int {
    PhpKwVariableSign = -2,    // "$" in front of a variable name
    PhpKwSilence = -3,         // "@"
    PhpKwNone = -1,            // not a keyword (also "php" and "=" after an open tag)
    PhpKw__CLASS__ = 0, PhpKw__FILE__, PhpKw__FUNCTION__, PhpKw__LINE__, PhpKw__METHOD__,
    PhpKwAbstract, PhpKwAnd, PhpKwArray, PhpKwAs, PhpKwBool, PhpKwBoolean, PhpKwBreak,
    PhpKwCase, PhpKwCatch, PhpKwCfunction, PhpKwClass, PhpKwClone, PhpKwConst, PhpKwContinue,
    PhpKwDeclare, PhpKwDefault, PhpKwDie, PhpKwDo, PhpKwDouble, PhpKwEcho, PhpKwElse,
    PhpKwElseif, PhpKwEmpty, PhpKwEnddeclare, PhpKwEndfor, PhpKwEndforeach, PhpKwEndif,
    PhpKwEndswitch, PhpKwEndwhile, PhpKwEval, PhpKwException, PhpKwExit, PhpKwExtends,
    PhpKwFalse, PhpKwFinal, PhpKwFloat, PhpKwFor, PhpKwForeach, PhpKwFunction, PhpKwGlobal,
    PhpKwIf, PhpKwImplements, PhpKwInclude, PhpKwIncludeOnce, PhpKwInstanceof, PhpKwInt,
    PhpKwInteger, PhpKwInterface, PhpKwIsset, PhpKwList, PhpKwNew, PhpKwNull, PhpKwObject,
    PhpKwOldFunction, PhpKwOr, PhpKwPhpUserFilter, PhpKwPrint, PhpKwPrivate, PhpKwProtected,
    PhpKwPublic, PhpKwReal, PhpKwRequire, PhpKwRequireOnce, PhpKwReturn, PhpKwStatic,
    PhpKwString, PhpKwSwitch, PhpKwThrow, PhpKwTrue, PhpKwTry, PhpKwUnset, PhpKwUse, PhpKwVar,
    PhpKwWhile, PhpKwXor,
    PhpKwCount, // 80: first built-in function number

    // Keywords of the PHP 8 level that PHP 4/5 do not have. They are numbered in a block of
    // their own from 4096 on (past any built-in function number), so the numbers of the 80
    // keywords above and of the built-in functions stay what they were; new entries are only
    // appended. They are not in the language data's identifier table: phpIdent() does not take
    // these numbers (see isPhpKeywordNumber()).
    PhpKwLevel8First = 4096,
    PhpKwNamespace = PhpKwLevel8First, PhpKwTrait, PhpKwEnum, PhpKwMatch, PhpKwFn, PhpKwReadonly,
    PhpKwYield, PhpKwInsteadof, PhpKwFinally, PhpKwGoto, PhpKwCallable, PhpKwIterable, PhpKwVoid,
    PhpKwMixed, PhpKwNever, PhpKw__DIR__, PhpKw__NAMESPACE__, PhpKw__TRAIT__, PhpKw__PROPERTY__,
    PhpKw__HALT_COMPILER,
    PhpKwLevel8End, // one past the last
};
static_assert(PhpKwClass == 15 && PhpKwFunction == 43 && PhpKwVar == 77 && PhpKwXor == 79);
static_assert(PhpKwNamespace == 4096 && PhpKw__HALT_COMPILER == 4115);

// Whether a PhpKey number is a keyword (rather than "$", "@" or a function number).
constexpr bool isPhpKeywordNumber(int number)
{
    return (number >= 0 && number < PhpKwCount)
        || (number >= PhpKwLevel8First && number < PhpKwLevel8End);
}
// Text of a PHP 8 level keyword number ("namespace", "__DIR__"); "" for other numbers.
const char *webPhpLevel8KeywordText(int number);

// PHP symbol numbers (longest match wins).
enum WebPhpSymbol : int {
    PhpSymNone = -1,
    PhpSymQuestion = 0, PhpSymAmp, PhpSymAmpAssign, PhpSymAndAnd, PhpSymPipe, PhpSymPipeAssign,
    PhpSymOrOr, PhpSymAssign, PhpSymEqual, PhpSymIdentical, PhpSymDoubleArrow, PhpSymGreater,
    PhpSymGreaterEqual, PhpSymShiftRight, PhpSymShiftRightAssign, PhpSymLess, PhpSymLessEqual,
    PhpSymShiftLeft, PhpSymShiftLeftAssign, PhpSymHeredoc, PhpSymPlus, PhpSymPlusAssign,
    PhpSymIncrement, PhpSymMinus, PhpSymMinusAssign, PhpSymDecrement, PhpSymArrow, PhpSymStar,
    PhpSymStarAssign, PhpSymSlash, PhpSymSlashAssign, PhpSymPercent, PhpSymPercentAssign,
    PhpSymCaret, PhpSymCaretAssign, PhpSymNot, PhpSymNotEqual, PhpSymNotEqualAlt,
    PhpSymNotIdentical, PhpSymDot, PhpSymDotAssign, PhpSymColon, PhpSymDoubleColon,
    PhpSymParenOpen, PhpSymParenClose, PhpSymBracketOpen, PhpSymBracketClose, PhpSymBraceOpen,
    PhpSymBraceClose, PhpSymTilde, PhpSymComma, PhpSymSemicolon,
    // PHP 8 level only (at levels 4 and 5 these characters lex as before).
    PhpSymAttribute,        // "#[": opens an attribute; its "]" is an ordinary PhpSymBracketClose
    PhpSymNullsafeArrow,    // "?->"
    PhpSymCoalesce,         // "??"
    PhpSymCoalesceAssign,   // "??="
    PhpSymEllipsis,         // "..."
    PhpSymPow,              // "**"
    PhpSymPowAssign,        // "**="
    PhpSymSpaceship,        // "<=>"
    PhpSymBackslash,        // "\\": namespace separator; the names around it are their own tokens
    PhpSymCount, // 61
};
static_assert(PhpSymHeredoc == 19 && PhpSymNotEqualAlt == 37 && PhpSymSemicolon == 51);
static_assert(PhpSymAttribute == 52 && PhpSymBackslash == 60);

// Text of a symbol number ("->" for PhpSymArrow); "" out of range.
const char *webPhpSymbolText(int symbol);

// Start modes of a whole text: the range value to set before its first line.
enum WebStartMode : int { StartMarkup = 0, StartCss = 1, StartScript = 2, StartPhp = 3 };

// Range value layout (32 bits, bit 31 always 0):
//   bits 29-30  mode: 0 markup, 1 style sheet, 2 script, 3 plain PHP
//   bits 27-28  element content inside markup: 0 none, 1 <style>, 2 <script>, 3 PHP <script>
//   bit  26     the open heredoc is a nowdoc
//   bit  25     the PHP block was opened by "<%" (closes with "%>")
//   bit  24     a name that follows is a member name (after "->" or "::")
//   bit  23     inside a PHP block
//   bits 20-22  PHP range state (0, 2-7)
//   bits 12-19  heredoc label: 0 none, else a handle from the heredoc label table; outside
//               heredocs (PHP state 0) bit 12 means a declared name follows (PHP 8 level:
//               after "function", "const" or "namespace" at a line end)
//   bits 0-11   state of the host language (markup, style sheet or script)
namespace webrange {
inline constexpr quint32 kMarkup = 0x00000000u;
inline constexpr quint32 kCss = 0x20000000u;
inline constexpr quint32 kScript = 0x40000000u;
inline constexpr quint32 kPhp = 0x60800000u;

constexpr quint32 startRange(WebStartMode mode)
{
    switch (mode) {
    case StartCss: return kCss;
    case StartScript: return kScript;
    case StartPhp: return kPhp;
    default: return kMarkup;
    }
}
constexpr int mode(quint32 range) { return int((range >> 29) & 3); }
constexpr int embedded(quint32 range) { return int((range >> 27) & 3); }
constexpr bool inPhp(quint32 range) { return (range >> 23) & 1; }
constexpr int phpState(quint32 range) { return int((range >> 20) & 7); }
constexpr int heredocHandle(quint32 range) { return int((range >> 12) & 0xff); }
constexpr int hostState(quint32 range) { return int(range & 0xfff); }
} // namespace webrange

// Labels of open heredocs/nowdocs, so that a range value can name them in 8 bits: labels are
// interned in one process-wide, append-only, lock-protected table shared by every lexer (a
// range value stored by the editor's lexer stays meaningful to a parser's lexer on another
// thread). When the table is full (255 labels) a label shares a hash slot with others; its
// heredoc then ends at the slot's first label or its own, whichever comes first.
class WebHeredocLabels
{
public:
    // Handle (1..255) for a label.
    static int handleFor(QStringView label);
    // Label of a handle; empty for 0 and for handles never given out.
    static QString label(int handle);
    // Whether `label` closes a heredoc opened with a label that got `handle`.
    static bool matches(int handle, QStringView label);
};

struct WebLexerOptions {
    int htmlVersion = 4;        // 0-2 HTML 4.01 Strict/Transitional/Frameset, 3-5 XHTML 1.0
    int cssVersion = 2;         // 1 CSS 1, 2 CSS 2.1
    int phpVersion = 8;         // language level: 4, 5 or 8 (PHP 7.0 to 8.4)
    bool phpShortTags = true;   // "<?" opens PHP (besides "<?php")
    bool phpAspTags = false;    // "<%" and "%>"
    bool phpInMarkup = true;    // PHP blocks inside markup
    bool phpInCss = true;       // PHP blocks inside style sheets
    bool phpInScript = true;    // PHP blocks inside scripts
    bool cssInMarkup = true;    // <style> content is lexed as a style sheet
    bool scriptInMarkup = true; // <script> content is lexed as a script
};

class WebLexer;

// One line per token: line, column (both 1-based), kind name, keyword or symbol number,
// language, PHP range state and the text in double quotes with \\, \", \t, \r, \n and
// \uXXXX escapes, separated by tabs. Lexes `lines` from the lexer's reset range. The format
// of `tessellon-cli tokens` and of the lexer's golden test files.
QString webTokenDump(const QStringList &lines, WebLexer &lexer);
// The same dump of a whole text (lines cut as WebLineStore::splitLines() does), written to
// `out` as it is made: memory stays flat however many tokens the text has.
void webTokenDumpTo(QStringView text, WebLexer &lexer, QTextStream &out);
// The escaped, quoted text as it appears in a dump.
QString webTokenDumpText(QStringView text);

class WebLexer
{
public:
    explicit WebLexer(const WebLexerOptions &options = {});

    const WebLexerOptions &options() const { return m_options; }
    void setOptions(const WebLexerOptions &options);

    // Start mode used by resetRange(): the range before the first line of a text.
    void setStartMode(WebStartMode mode) { m_startMode = mode; }
    WebStartMode startMode() const { return m_startMode; }
    void resetRange() { setRange(webrange::startRange(m_startMode)); }
    quint32 resetRangeValue() const { return webrange::startRange(m_startMode); }

    // The range value: before setLine(), the state the line starts in; after the last token
    // (eol()), the state the next line starts in. Invalid bits are ignored.
    void setRange(quint32 range);
    quint32 range() const;

    // Starts lexing a line (without its line break) and makes its first token current. The
    // text must stay alive until the next setLine().
    void setLine(QStringView text, int lineNumber);
    void next()
    {
        if (!m_eol)
            scan();
    }
    bool eol() const { return m_eol; }

    QStringView lineText() const { return m_line; }
    int lineNumber() const { return m_lineNumber; }

    WebTokenKind tokenKind() const { return m_kind; }
    int tokenStart() const { return m_tokStart; }     // 0-based column
    int tokenLength() const { return m_tokLen; }
    QStringView tokenText() const { return m_line.mid(m_tokStart, m_tokLen); }

    // Keyword/function number for PhpKey and PhpFunction tokens (-2 "$", -3 "@"), else -1.
    int phpKeyword() const { return m_keyword; }
    // Symbol number for PhpSymbol tokens, else -1.
    int phpSymbol() const { return m_symbol; }

    WebLanguage language() const { return m_language; }
    int phpRangeState() const { return m_phpStateAtToken; }
    int markupRangeState() const { return m_st.markupState; }
    int cssRangeState() const { return m_st.cssState; }
    int scriptRangeState() const { return m_st.jsState; }
    // Tag number (index in the HTML tag table) of the tag being lexed or whose content is
    // being lexed; -1 when none or unknown.
    int currentTag() const { return m_st.tag; }
    // Property number (index in the CSS property table) of the declaration being lexed; -1.
    int currentCssProperty() const { return m_st.cssProp; }

    // Looks a PHP identifier up the way the lexer does (case-insensitive, selected version):
    // its keyword or function number, or -1.
    int phpIdentifierNumber(QStringView name) const;

private:
    // The character at `i`, 0 outside the line (one unsigned compare covers both ends).
    char16_t at(int i) const { return unsigned(i) < unsigned(m_len) ? m_text[i] : 0; }
    bool matchCI(int pos, const char *lowerAscii) const;
    void scan();
    // The hot per-token helpers are defined here so that they inline into the scanners.
    void push(WebTokenKind kind, int length)
    {
        const int rest = m_len - m_pos;
        length = length < 1 ? 1 : length > rest ? (rest > 1 ? rest : 1) : length;
        m_kind = kind;
        m_tokStart = m_pos;
        m_tokLen = length;
        m_pos += length;
        m_pushed = true;
    }
    WebLanguage hostLanguage() const
    {
        // Style sheet and script files, and <style> and <script> content inside markup.
        static constexpr WebLanguage kHost[4][4] = {
            {WebLanguage::Markup, WebLanguage::Css, WebLanguage::Script, WebLanguage::Markup},
            {WebLanguage::Css, WebLanguage::Css, WebLanguage::Css, WebLanguage::Css},
            {WebLanguage::Script, WebLanguage::Script, WebLanguage::Script,
             WebLanguage::Script},
            {WebLanguage::Markup, WebLanguage::Markup, WebLanguage::Markup,
             WebLanguage::Markup},
        };
        return kHost[m_st.mode & 3][m_st.embed & 3];
    }
    void scanOther(int firstTry);

    int phpOpenLength(int pos) const;
    void openPhp();
    bool atPhpClose() const;
    bool atEndTag(int pos, const char *name) const;
    int spaceEnd(int from) const;
    int htmlCommentMarkLength() const;

    void lexCliInline();
    void lexPhp();
    bool lexPhpFlagged(char16_t c);
    void lexPhpName(int prevSym);
    void lexPhp8Name(QStringView name, int prevSym);
    template<typename Digit>
    int digitsEnd(int i, Digit digit) const;
    void lexPhpNumber();
    void lexPhpSymbol();
    int heredocStartLength() const;
    void lexPhpHeredocLabel();
    void lexPhpSingleQuoted(int from);
    int specialLength(int pos, int state) const;
    void lexPhpInterpolated(int state, int from);
    void lexPhpComment(bool doc, int from);

    void lexMarkup();
    void lexMarkupText();
    void lexTagName();
    void finishStartTag();
    void lexInTag();
    void lexTagValue(char16_t quote, int from);

    void lexCss();
    void lexCssComment(int from);
    void lexCssString(char16_t close, int from);
    void lexScript();
    void lexScriptString(char16_t quote, int from);
    void lexScriptBlockComment(int from);
    void lexScriptRegex(int from);
    bool scriptStopsAt(int i) const;

    WebLexerOptions m_options;
    WebStartMode m_startMode = StartMarkup;
    bool m_php8 = true;

    QStringView m_line;
    const char16_t *m_text = nullptr; // m_line's characters
    int m_len = 0;
    int m_lineNumber = 0;
    int m_pos = 0;          // where the next token starts
    bool m_eol = true;
    bool m_pushed = false;

    WebTokenKind m_kind = WebTokenKind::EndOfLine;
    int m_tokStart = 0;
    int m_tokLen = 0;
    int m_keyword = -1;
    int m_symbol = -1;
    WebLanguage m_language = WebLanguage::Markup;
    int m_phpStateAtToken = 0;

    // The state a range value packs, in one block without padding, so that a line start
    // can compare it with, and restore it from, what the last setRange() made.
    struct RangeState
    {
        qint32 mode = 0;
        qint32 embed = 0;
        qint32 phpState = 0;
        qint32 heredoc = 0;      // label handle
        qint32 markupState = 0;
        qint32 tag = -1;
        qint32 cssState = 0;
        qint32 cssProp = -1;
        qint32 jsState = 0;
        bool nowdoc = false;
        bool asp = false;
        bool member = false;
        bool declName = false;   // the next name is declared (PHP 8 level): never a keyword
        bool inPhp = false;
        bool scriptIsPhp = false;
        bool cssComment = false;
        bool cssMedia = false;
        quint32 reserved = 0;
    };
    static_assert(sizeof(RangeState) == 48, "compared bytewise: no padding");
    RangeState m_st;
    // The state setRange() made of the range value it was given last: most lines start in
    // the state the line before started in.
    RangeState m_lastSet;
    quint32 m_lastSetRange = 0;
    bool m_lastSetValid = false;

    // Within-line state (reset by setLine).
    int m_attr = -1;
    bool m_closingTag = false;
    bool m_afterOpenTag = false;
    bool m_afterDollar = false;
    bool m_heredocLabelNext = false;
    bool m_cssAfterDot = false;
    bool m_cssAfterHash = false;
    bool m_cssAfterColon = false;
    bool m_cssAfterBang = false;
    int m_cssParen = 0;
    char16_t m_cssResume = 0;  // a CSS string ("'"/'"') or url( (")") goes on after PHP
    bool m_jsRegexOk = true;
    bool m_jsResumeRegex = false; // a script regular expression goes on after PHP
    bool m_jsRegexClass = false;  // ... inside a "[...]" class
    int m_prevSym = -1;      // last PHP symbol on this line (-1 none, -2 something else)
};

} // namespace tessellon
