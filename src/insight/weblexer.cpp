/*
 * Cuts a line of mixed markup, style sheet, script and PHP text into typed tokens, keeping what
 * must outlive the line end in a state record that packs into one 32-bit value. setLine()
 * normalises the state, clears the flags that last one line only and scans the first token; scan()
 * and scanOther() then pick a handler from the state. A handler reads the text at m_pos, sets the
 * state for what follows and hands over its token with push(), or just switches state and lets the
 * loop try again. Lines must be lexed in order, or each must start from its predecessor's range()
 * value given to setRange(). Heredoc labels are too long for that value, so a process-wide table
 * behind a mutex turns them into small handles.
 */
#include "insight/weblexer.h"

#include "insight/langdata.h"
#include "insight/weblexer_scan.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tessellon {

namespace {

// Indexed by the WebTokenKind value, so the order here must be the order of the enum: an entry
// moved or left out gives a wrong name to the kinds after it. webTokenKindFromName() reads the
// same strings back, so text holding an old spelling is no longer recognised once an entry is
// renamed.
const char *const kKindNames[kWebTokenKindCount] = {
    "MLWhitespace", "MLText", "MLEscape", "MLComment", "MLSymbol", "MLTag", "MLTagName",
    "MLTagNameUndef", "MLTagKey", "MLTagKeyUndef", "MLTagKeyValue", "MLTagKeyValueQuoted",
    "MLError", "CssWhitespace", "CssSelector", "CssSelectorUndef", "CssSelectorClass",
    "CssSelectorId", "CssSpecial", "CssComment", "CssProp", "CssPropUndef", "CssVal",
    "CssValUndef", "CssValString", "CssValNumber", "CssSymbol", "CssError", "EsWhitespace",
    "EsIdentifier", "EsKey", "EsString", "EsComment", "EsSymbol", "EsNumber", "EsError",
    "PhpWhitespace", "PhpCliInlineText", "PhpIdentifier", "PhpKey", "PhpFunction",
    "PhpVariable", "PhpConst", "PhpString", "PhpStringSpecial", "PhpComment", "PhpMethod",
    "PhpDocComment", "PhpDocCommentTag", "PhpSymbol", "PhpNumber", "PhpError", "EndOfLine",
};

const char *const kSymbols[PhpSymCount] = {
    "?", "&", "&=", "&&", "|", "|=", "||", "=", "==", "===", "=>", ">", ">=", ">>", ">>=", "<",
    "<=", "<<", "<<=", "<<<", "+", "+=", "++", "-", "-=", "--", "->", "*", "*=", "/", "/=",
    "%", "%=", "^", "^=", "!", "!=", "<>", "!==", ".", ".=", ":", "::", "(", ")", "[", "]",
    "{", "}", "~", ",", ";", "#[", "?->", "??", "??" "=", "...", "**", "**=", "<=>", "\\",
};

// Keywords of the PHP 8 level beyond the identifier table, in PhpKwLevel8First order.
const char *const kLevel8Keywords[PhpKwLevel8End - PhpKwLevel8First] = {
    "namespace", "trait", "enum", "match", "fn", "readonly", "yield", "insteadof", "finally",
    "goto", "callable", "iterable", "void", "mixed", "never", "__dir__", "__namespace__",
    "__trait__", "__property__", "__halt_compiler",
};
// The spelling to show for each keyword, in the same order as kLevel8Keywords. The two tables are
// separate because the look-up table must be lower case for equalsLowerAscii(), while "__DIR__"
// and its like are written in capitals. A keyword added to one must be added to the other at the
// same place.
const char *const kLevel8KeywordTexts[PhpKwLevel8End - PhpKwLevel8First] = {
    "namespace", "trait", "enum", "match", "fn", "readonly", "yield", "insteadof", "finally",
    "goto", "callable", "iterable", "void", "mixed", "never", "__DIR__", "__NAMESPACE__",
    "__TRAIT__", "__PROPERTY__", "__halt_compiler",
};

// Case-insensitive equality with a lower-case ASCII literal of the same length.
bool equalsLowerAscii(QStringView s, const char *lower)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 32;
        // The !lower[i] test stops a name that is longer than the literal at the literal's
        // terminator. Without it a U+0000 in the name would compare equal to the terminator and
        // the loop would read past the literal.
        if (c != char16_t(lower[i]) || !lower[i])
            return false;
    }
    // A name that is only the beginning of the literal, such as "name" against "namespace", leaves
    // the loop with characters of the literal still to come and is not equal.
    return lower[s.size()] == 0;
}

// Number of a PHP 8 level keyword, or -1. Called for names the identifier table does not know,
// so it rejects most names on their length and first letter.
int level8Keyword(QStringView name)
{
    const qsizetype n = name.size();
    // The shortest keyword is "fn" with 2 characters, the longest "__halt_compiler" with 15. A new
    // keyword outside these lengths needs the limits widened, or it is never found.
    if (n < 2 || n > 15)
        return -1;
    char16_t c = name[0].unicode();
    if (c >= 'A' && c <= 'Z')
        c += 32;
    // The first letters in kLevel8Keywords run from "c" (callable) to "y" (yield), plus the
    // underscore. This range has to grow with the table too.
    if (!(c == '_' || (c >= 'c' && c <= 'y')))
        return -1;
    for (int k = 0; k < PhpKwLevel8End - PhpKwLevel8First; ++k) {
        const char *kw = kLevel8Keywords[k];
        // The position in the table gives the number: "fn" stands at index 4 and returns
        // PhpKwLevel8First + 4.
        if (char16_t(kw[0]) == c && equalsLowerAscii(name, kw))
            return PhpKwLevel8First + k;
    }
    return -1;
}

// Reserved words of JavaScript (ECMAScript 3 with its literals); small, fixed grammar words
// rather than library knowledge, so they live here.
const char *const kScriptKeywords[] = {
    "break", "case", "catch", "continue", "default", "delete", "do", "else", "false",
    "finally", "for", "function", "if", "in", "instanceof", "new", "null", "return", "switch",
    "this", "throw", "true", "try", "typeof", "var", "void", "while", "with",
};
// Keywords after which a "/" starts a regular expression rather than a division.
const char *const kScriptRegexKeywords[] = {
    "case", "delete", "do", "else", "in", "instanceof", "new", "return", "throw", "typeof",
    "void",
};

// Blank, tab, LF, VT, FF and CR: " " and the run 9..13, one compare for most characters.
inline bool isSpace(char16_t c)
{
    // The unsigned subtraction folds two comparisons into one. For c = 13 it gives 4, which is
    // within the limit of 4; for c = 8 it wraps round to a huge number and fails.
    return c <= ' ' && (c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t'));
}
inline bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// PHP name characters below U+007F, one table look-up instead of a chain of compares: names
// are the most frequent tokens.
enum : quint8 { kNameStart = 1, kNameChar = 2 };
// Filled at compile time. A character that may start a name gets both bits, so that
// isPhpNameChar() needs a single test: "a" holds 3, "7" holds 2 and "-" holds 0.
struct PhpNameTable
{
    quint8 bits[128] = {};
    constexpr PhpNameTable()
    {
        for (int c = 0; c < 128; ++c) {
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
                || c == 0x7f;
            const bool digit = c >= '0' && c <= '9';
            bits[c] = quint8((start ? kNameStart | kNameChar : 0) | (digit ? kNameChar : 0));
        }
    }
};
constexpr PhpNameTable kPhpName;

// PHP names: ASCII letters, "_" and every character from U+007F on (PHP's bytes 0x7f-0xff).
inline bool isPhpNameStart(char16_t c) { return c >= 0x7f || (kPhpName.bits[c] & kNameStart); }
// The comparison with 0x7f comes first because it also guards the index: the table has 128
// entries, and a larger character must not reach it.
inline bool isPhpNameChar(char16_t c) { return c >= 0x7f || (kPhpName.bits[c] & kNameChar); }
// Also decides where a tag name ends in atEndTag(): since "-" and ":" count as name characters,
// "</script-x>" does not close a script element.
inline bool isMarkupNameChar(char16_t c)
{
    return isAsciiLetter(c) || isDigit(c) || c == '_' || c == ':' || c == '.' || c == '-';
}
// A hyphen can start a name, so "-moz-x" is one token. For that reason lexCss() has to look for
// signed numbers before it looks for names.
inline bool isCssNameStart(char16_t c)
{
    return isAsciiLetter(c) || c == '_' || c == '-' || c >= 0x80;
}
inline bool isCssNameChar(char16_t c) { return isCssNameStart(c) || isDigit(c); }
inline bool isScriptNameStart(char16_t c)
{
    return isAsciiLetter(c) || c == '_' || c == '$' || c >= 0x80;
}
inline bool isScriptNameChar(char16_t c) { return isScriptNameStart(c) || isDigit(c); }

// Used for the XHTML versions, where a tag or attribute name with a capital letter is marked as
// undefined even though the look-up finds it.
bool hasUpper(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c >= 'A' && c <= 'Z'; });
}

// A PHP name whose letters are all capitals (at least one letter).
bool isAllCaps(QStringView s)
{
    // Digits, underscores and characters beyond ASCII neither help nor hurt: "MAX_2" is true,
    // "Max" is false, and "_1" is false because it has no letter at all.
    bool letter = false;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= 'a' && c <= 'z')
            return false;
        if (c >= 'A' && c <= 'Z')
            letter = true;
    }
    return letter;
}

// Compares exactly, unlike the PHP keyword look-up, because script keywords are case-sensitive:
// "If" is an ordinary identifier.
bool inList(QStringView word, const char *const *list, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (word == QLatin1StringView(list[i]))
            return true;
    }
    return false;
}

// Looked up once, on first use. The search reports an unknown name as a negative number, the same
// as an element that was not found, so callers test m_st.tag for being non-negative before they
// compare it with this.
int scriptTag()
{
    static const int tag = langdata::findHtmlTag(u"script");
    return tag;
}
int styleTag()
{
    static const int tag = langdata::findHtmlTag(u"style");
    return tag;
}
// Table sizes, read once: setRange() checks stored numbers against them for every line.
int htmlTagTotal()
{
    static const int n = langdata::htmlTagCount();
    return n;
}
int cssPropertyTotal()
{
    static const int n = langdata::cssPropertyCount();
    return n;
}

int languageAttribute()
{
    static const int attr = langdata::findHtmlAttribute(u"language");
    return attr;
}

// ---- heredoc label table -------------------------------------------------------------------

constexpr int kMaxLabels = 255;

// Label number h is labels[h - 1], and handles maps the text back to h; both are changed together
// under the mutex. Entries are never removed, so a handle kept in a stored range value stays valid
// as long as the process runs. Handle 0 is reserved for "no heredoc", which leaves 1 to 255 for
// the 8 bits a range value offers.
struct LabelTable {
    QMutex mutex;
    QHash<QString, int> handles;
    QStringList labels;
};

LabelTable &labelTable()
{
    static LabelTable table;
    return table;
}

// Gives 1 to 255, never the reserved 0: a remainder of 0 becomes 1 and a remainder of 254 becomes
// 255.
int hashSlot(QStringView label) { return 1 + int(qHash(label) % kMaxLabels); }

} // namespace

const char *webTokenKindName(WebTokenKind kind)
{
    const int k = int(kind);
    return k >= 0 && k < kWebTokenKindCount ? kKindNames[k] : "";
}

// An exact, case-sensitive search through the names. On false, *kind is left as it was; on success
// it is written without a test, so the pointer must not be null.
bool webTokenKindFromName(QStringView name, WebTokenKind *kind)
{
    for (int k = 0; k < kWebTokenKindCount; ++k) {
        if (name == QLatin1StringView(kKindNames[k])) {
            *kind = WebTokenKind(k);
            return true;
        }
    }
    return false;
}

// Takes the keyword's number, not its table index; the first level 8 number is subtracted to reach
// the entry. Numbers of keywords from the identifier table lie outside the range and give an empty
// string.
const char *webPhpLevel8KeywordText(int number)
{
    return number >= PhpKwLevel8First && number < PhpKwLevel8End
        ? kLevel8KeywordTexts[number - PhpKwLevel8First] : "";
}

const char *webPhpSymbolText(int symbol)
{
    return symbol >= 0 && symbol < PhpSymCount ? kSymbols[symbol] : "";
}

// Gives equal labels equal handles, for all lexers in the process. The search and the insertion
// happen under one lock, so two threads that meet a new label together cannot register it twice.
int WebHeredocLabels::handleFor(QStringView label)
{
    LabelTable &t = labelTable();
    QMutexLocker lock(&t.mutex);
    const QString key = label.toString();
    const auto it = t.handles.constFind(key);
    if (it != t.handles.constEnd())
        return it.value();
    if (t.labels.size() < kMaxLabels) {
        t.labels.append(key);
        // The size after appending is the handle, so the first label gets 1.
        const int handle = int(t.labels.size());
        t.handles.insert(key, handle);
        return handle;
    }
    // The table is full: the label is not stored but gets a number computed from its text, which
    // it shares with a registered label. matches() repeats the computation to recognise the
    // closing label.
    return hashSlot(label);
}

// Returns the label registered under the handle. For a handle that came from hashSlot() this is
// the slot's registered owner, not the label in the source text. Handles that are 0, negative or
// not yet given out return a null string.
QString WebHeredocLabels::label(int handle)
{
    LabelTable &t = labelTable();
    QMutexLocker lock(&t.mutex);
    if (handle >= 1 && handle <= t.labels.size())
        return t.labels.at(handle - 1);
    return {};
}

// Decides whether a name closes the heredoc with this handle. A registered label is compared by
// handle. An unregistered one cannot have opened a heredoc while the table still has room, since
// handleFor() would have added it; once the table is full, the computed slot is compared instead.
// A label that was hashed at its opening is never added later, so both ends take the same branch.
bool WebHeredocLabels::matches(int handle, QStringView label)
{
    if (handle <= 0 || label.isEmpty())
        return false;
    LabelTable &t = labelTable();
    QMutexLocker lock(&t.mutex);
    const auto it = t.handles.constFind(label.toString());
    if (it != t.handles.constEnd())
        return it.value() == handle;
    return t.labels.size() >= kMaxLabels && hashSlot(label) == handle;
}

// ---- lexer -------------------------------------------------------------------------------

WebLexer::WebLexer(const WebLexerOptions &options)
{
    setOptions(options);
}

void WebLexer::setOptions(const WebLexerOptions &options)
{
    m_options = options;
    m_options.htmlVersion = std::clamp(m_options.htmlVersion, 0, langdata::kHtmlVersionCount - 1);
    // Anything but 1 means version 2, so that the rest of the lexer has two cases to deal with.
    m_options.cssVersion = m_options.cssVersion == 1 ? 1 : 2;
    // Levels 6 and 7 read as 8 (the PHP 8 level covers PHP 7.0 on); anything unknown keeps
    // the old default, 5.
    const int v = m_options.phpVersion;
    // Thus 4 stays 4, 3 and 5 give 5, and 6, 7, 8 and any higher number give 8.
    m_options.phpVersion = v == 4 ? 4 : v >= 6 ? 8 : 5;
    m_php8 = m_options.phpVersion == 8;
    m_lastSetValid = false; // what a range value means depends on the level
}

// The identifier table has the first word; only names it does not know are looked up among the
// level 8 keywords, and only at that level. The result is negative when neither has the name.
// lexPhp8Name() makes the same two look-ups but weighs the context as well.
int WebLexer::phpIdentifierNumber(QStringView name) const
{
    const int ident = langdata::findPhpIdent(name, m_options.phpVersion);
    return ident < 0 && m_php8 ? level8Keyword(name) : ident;
}

// Packs the state, from the top: bits 29-30 mode, 27-28 embed, 26 nowdoc, 25 asp, 24 member, 23
// inPhp, 20-22 the PHP state, 12-19 the heredoc handle. The low 12 bits belong to the host
// language and are laid out differently for each. setRange() is the exact counterpart: a field
// moved here must be moved there, and in the webrange helpers it calls.
quint32 WebLexer::range() const
{
    quint32 host = 0;
    switch (hostLanguage()) {
    case WebLanguage::Css: {
        // Stored plus one, so that 0 can mean "no property". Seven bits hold up to 127, hence
        // property 126 is stored as 127, while 127 and above are stored as 0 and come back as -1.
        // The tag number below follows the same rule.
        const int prop = m_st.cssProp + 1 <= 127 ? m_st.cssProp + 1 : 0;
        host = quint32(m_st.cssState & 7) | quint32(m_st.cssComment) << 3
            | quint32(m_st.cssMedia) << 4 | quint32(prop & 0x7f) << 5;
        break;
    }
    case WebLanguage::Script:
        host = quint32(m_st.jsState & 3);
        break;
    default: {
        const int tag = m_st.tag + 1 <= 127 ? m_st.tag + 1 : 0;
        host = quint32(m_st.markupState & 15) | quint32(tag & 0x7f) << 4
            | quint32(m_st.scriptIsPhp) << 11;
        break;
    }
    }
    // Bit 12 has two uses: it is the lowest bit of the heredoc handle and also the declName flag.
    // They cannot meet, because the flag is stored only in the default PHP state, where there is
    // no heredoc handle.
    return quint32(m_st.mode & 3) << 29 | quint32(m_st.embed & 3) << 27
        | quint32(m_st.nowdoc) << 26 | quint32(m_st.asp) << 25 | quint32(m_st.member) << 24
        | quint32(m_st.inPhp) << 23
        | quint32(m_st.phpState & 7) << 20 | quint32(m_st.heredoc & 0xff) << 12
        | quint32(m_st.declName && m_php8 && m_st.inPhp && m_st.phpState == PhpStateDefault) << 12
        | host;
}

// Unpacks a value made by range() and puts defaults in place of combinations that do not fit
// together, so a stale or foreign number still gives a state the handlers can work with.
// Unpacking, packing and unpacking again must give the same state; setLine() counts on that when
// it skips the round trip.
void WebLexer::setRange(quint32 range)
{
    // Consecutive lines often start in the same state, so the last unpacked record is reused
    // instead of being taken apart again.
    if (m_lastSetValid && range == m_lastSetRange) {
        m_st = m_lastSet;
        return;
    }
    m_st.mode = webrange::mode(range);
    m_st.embed = m_st.mode == 0 ? webrange::embedded(range) : 0;
    // Read before the PHP fields, because asp, member and the PHP state count only inside a PHP
    // block and are cleared otherwise.
    m_st.inPhp = webrange::inPhp(range);
    m_st.asp = m_st.inPhp && ((range >> 25) & 1);
    m_st.member = m_st.inPhp && ((range >> 24) & 1);
    m_st.phpState = m_st.inPhp ? webrange::phpState(range) : 0;
    // PhpStateComplete only describes a finished token in m_phpStateAtToken. No text is ever left
    // open in it, so a stored one reads as the default state.
    if (m_st.phpState == PhpStateComplete)
        m_st.phpState = PhpStateDefault;
    m_st.heredoc = m_st.phpState == PhpStateHeredoc ? webrange::heredocHandle(range) : 0;
    // matches() rejects handle 0, so a heredoc without a handle could never be closed and would
    // swallow the rest of the text.
    if (m_st.phpState == PhpStateHeredoc && m_st.heredoc == 0)
        m_st.phpState = PhpStateDefault;
    m_st.nowdoc = m_st.heredoc != 0 && ((range >> 26) & 1);
    // The bit is looked at only in the default state; in a heredoc it belongs to the handle, and
    // an odd handle would otherwise look like a pending declaration.
    m_st.declName =
        m_php8 && m_st.inPhp && m_st.phpState == PhpStateDefault && ((range >> 12) & 1);
    // Embed 3 is a script element holding PHP and exists only while PHP is open; without it the
    // text is plain markup again.
    if (m_st.embed == 3 && !m_st.inPhp)
        m_st.embed = 0;

    const int host = webrange::hostState(range);
    // The fields of every host language are reset, although only those of the current one are
    // filled below. Leftovers from an earlier line would change nothing in the range value, yet
    // they would make the memcmp() in setLine() see a difference.
    m_st.markupState = MarkupText;
    m_st.tag = -1;
    m_st.scriptIsPhp = false;
    m_st.cssState = CssSelectors;
    m_st.cssComment = false;
    m_st.cssMedia = false;
    m_st.cssProp = -1;
    m_st.jsState = ScriptDefault;
    switch (hostLanguage()) {
    case WebLanguage::Css: {
        const int state = host & 7;
        // Only the five states lexCss() knows are accepted; other values keep CssSelectors from
        // the reset above.
        if (state <= 2 || state == CssProperties || state == CssValues)
            m_st.cssState = state;
        m_st.cssComment = (host >> 3) & 1;
        m_st.cssMedia = (host >> 4) & 1;
        const int prop = ((host >> 5) & 0x7f) - 1;
        m_st.cssProp = prop < cssPropertyTotal() ? prop : -1;
        break;
    }
    case WebLanguage::Script:
        m_st.jsState = host & 3;
        break;
    default: {
        // In mode 3 the text outside PHP is inline text without any structure, so there is no host
        // state to read.
        if (m_st.mode == 3)
            break;
        const int state = host & 15;
        if (state <= 3 || (state >= 5 && state <= 11))
            m_st.markupState = state;
        const int tag = ((host >> 4) & 0x7f) - 1;
        // A number beyond the tag table would be used as an index later on; it becomes -1, an
        // unknown tag.
        m_st.tag = tag < htmlTagTotal() ? tag : -1;
        m_st.scriptIsPhp = (host >> 11) & 1;
        break;
    }
    }
    m_lastSet = m_st;
    m_lastSetRange = range;
    m_lastSetValid = true;
}

// Starts a line and leaves its first token ready, so the caller reads a token before asking for
// the next. m_text points into the caller's characters: they have to stay alive and unchanged
// until the line is done.
void WebLexer::setLine(QStringView text, int lineNumber)
{
    // Round-trip the state through the range value, so that a line lexed right after its
    // predecessor and a line lexed from the stored value alone cannot differ. A state equal
    // to what setRange() made last needs no trip: unpacking is idempotent.
    if (!m_lastSetValid || std::memcmp(&m_st, &m_lastSet, sizeof m_st) != 0)
        setRange(range());
    m_line = text;
    m_text = reinterpret_cast<const char16_t *>(text.utf16());
    m_len = int(std::min<qsizetype>(text.size(), INT_MAX - 1));
    m_lineNumber = lineNumber;
    m_pos = 0;
    m_eol = false;
    // The flags from here down to m_prevSym are not part of range(). Clearing them makes the
    // tokens of a line depend on its text and the range value alone. A flag that must outlive the
    // line end needs a bit in the range value and a place in both range() and setRange().
    m_attr = -1;
    m_closingTag = false;
    m_afterOpenTag = false;
    m_afterDollar = false;
    m_heredocLabelNext = false;
    m_cssAfterDot = m_cssAfterHash = m_cssAfterColon = m_cssAfterBang = false;
    m_cssParen = 0;
    m_cssResume = 0;
    m_jsRegexOk = true;
    m_jsResumeRegex = false;
    m_jsRegexClass = false;
    // -1 means that no PHP name, symbol or value has started on this line yet, and -2 that the
    // last one was not a symbol. lexPhp8Name() needs the difference to recognise a named argument
    // at the start of a line.
    m_prevSym = -1;
    scan();
}

// Takes one token. Inside PHP the handler is called directly; when it only switched state, as at
// the end tag of a PHP script element, scanOther() goes on and is told that one try is already
// used.
void WebLexer::scan()
{
    m_keyword = -1;
    m_symbol = -1;
    m_pushed = false;
    if (m_st.inPhp && m_pos < m_len) {
        // Most tokens: PHP, taken at the first try.
        m_phpStateAtToken = 0;
        // In WebLanguage the PHP variant of a host language stands three places after the plain
        // one. The order of that enum must not change without this sum, which openPhp() and
        // scanOther() use as well.
        m_language = WebLanguage(int(hostLanguage()) + 3);
        lexPhp();
        if (m_pushed)
            return;
        scanOther(1);
        return;
    }
    scanOther(0);
}

void WebLexer::scanOther(int firstTry)
{
    // A handler may only switch state without taking text (leaving an element's content);
    // the guard makes sure every call ends with a token.
    for (int guard = firstTry; !m_pushed; ++guard) {
        // The end of the line is a token of length 0 at m_len. m_pos does not move, so asking
        // again gives the same token again.
        if (m_pos >= m_len) {
            m_kind = WebTokenKind::EndOfLine;
            m_tokStart = m_len;
            m_tokLen = 0;
            m_language = m_st.inPhp ? WebLanguage(int(hostLanguage()) + 3) : hostLanguage();
            m_phpStateAtToken = m_st.inPhp ? m_st.phpState : 0;
            m_eol = true;
            return;
        }
        m_phpStateAtToken = 0;
        // After five tries without a token, one character is taken as an error. This keeps two
        // handlers that hand the text to each other from looping forever.
        if (guard > 4) {
            m_language = hostLanguage();
            push(WebTokenKind::MLError, 1);
        } else if (m_st.inPhp) {
            m_language = WebLanguage(int(hostLanguage()) + 3);
            lexPhp();
        } else if (m_st.mode == 3) {
            m_language = WebLanguage::Markup;
            lexCliInline();
        } else {
            m_language = hostLanguage();
            switch (m_language) {
            case WebLanguage::Css: lexCss(); break;
            case WebLanguage::Script: lexScript(); break;
            default: lexMarkup(); break;
            }
        }
    }
}

// The literal must be lower case, as only the text is folded: "<![cdata[" finds "<![CDATA[", but a
// capital in the literal would never match. A text that ends before the literal does gives false.
bool WebLexer::matchCI(int pos, const char *lit) const
{
    for (int i = 0; lit[i]; ++i) {
        if (pos + i >= m_len)
            return false;
        char16_t c = m_line[pos + i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != char16_t(lit[i]))
            return false;
    }
    return true;
}

// ---- PHP blocks -------------------------------------------------------------------------------

int WebLexer::phpOpenLength(int pos) const
{
    if (at(pos) != '<')
        return 0;
    const char16_t c = at(pos + 1);
    if (c == '?') {
        // The name test behind "php" keeps "<?phpx" from opening a block here; it still opens one
        // when short tags are on. The result is 2 in each case, since "php" and "=" become tokens
        // of their own in lexPhpFlagged().
        if (matchCI(pos + 2, "php") && !isPhpNameChar(at(pos + 5)))
            return 2;
        if (at(pos + 2) == '=' || m_options.phpShortTags)
            return 2;
        return 0;
    }
    if (c == '%' && m_options.phpAspTags)
        return 2;
    return 0;
}

// To be called only where phpOpenLength() accepted the text. The host's state is left alone, so an
// attribute value, comment or style rule goes on where it was after the close tag. The language is
// set again because the open tag already counts as PHP.
void WebLexer::openPhp()
{
    m_st.inPhp = true;
    m_st.asp = at(m_pos + 1) == '%';
    m_st.phpState = PhpStateDefault;
    m_st.member = false;
    m_st.declName = false;
    m_afterOpenTag = true;
    m_language = WebLanguage(int(hostLanguage()) + 3);
    push(WebTokenKind::MLTag, 2);
}

bool WebLexer::atPhpClose() const
{
    const char16_t c = at(m_pos);
    if (at(m_pos + 1) != '>')
        return false;
    return c == '?' || (c == '%' && m_options.phpAspTags);
}

bool WebLexer::atEndTag(int pos, const char *name) const
{
    if (at(pos) != '<' || at(pos + 1) != '/' || !matchCI(pos + 2, name))
        return false;
    // The name must end here: "</script>" and "</script " match, "</scripts>" does not.
    return !isMarkupNameChar(at(pos + 2 + int(strlen(name))));
}

// Returns `from` itself when there is no white space, which lexPhp8Name() uses to tell "enum Suit"
// from "enum(". The loop takes whatever white space blankEnd() leaves, so mixed runs still form
// one token.
int WebLexer::spaceEnd(int from) const
{
    // A single blank between tokens is the most common run; indentation is the long one.
    if (from >= m_len || !isSpace(m_text[from]))
        return from;
    from = int(webscan::blankEnd(m_text, from, m_len));
    while (from < m_len && isSpace(m_text[from]))
        ++from;
    return from;
}

// Style and script blocks may be wrapped in "<!--" ... "-->" for old browsers; both marks
// read as comments there.
int WebLexer::htmlCommentMarkLength() const
{
    // Only the marks are comments; the code between them is lexed as usual. The style and script
    // handlers ask for this before they look at names and symbols, which would otherwise split
    // "-->" into pieces.
    if (matchCI(m_pos, "<!--"))
        return 4;
    return matchCI(m_pos, "-->") ? 3 : 0;
}

void WebLexer::lexCliInline()
{
    if (phpOpenLength(m_pos)) {
        openPhp();
        return;
    }
    // The character at m_pos has just been tested, so the search starts behind it and the token is
    // never empty.
    int i = m_pos + 1;
    while (i < m_len && !phpOpenLength(i))
        ++i;
    push(WebTokenKind::PhpCliInlineText, i - m_pos);
}

namespace {

// What the first character of a PHP token (outside strings and comments) can start.
enum PhpFirst : quint8 {
    FirstSymbol, FirstSpace, FirstName, FirstDollar, FirstDigit, FirstDot, FirstQuote,
    FirstHash, FirstSlash, FirstQuestion, FirstPercent, FirstAt,
};
// Lets lexPhp() choose its branch with one look-up. Characters not named here stay FirstSymbol,
// also those that mean nothing in PHP: lexPhpSymbol() sorts those out as errors.
struct PhpFirstTable
{
    quint8 kind[128] = {};
    constexpr PhpFirstTable()
    {
        for (int c = 0; c < 128; ++c) {
            PhpFirst k = FirstSymbol;
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                k = FirstSpace;
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == 0x7f)
                k = FirstName;
            else if (c >= '0' && c <= '9')
                k = FirstDigit;
            else if (c == '$')
                k = FirstDollar;
            else if (c == '.')
                k = FirstDot;
            else if (c == '"' || c == '`' || c == '\'')
                k = FirstQuote;
            else if (c == '#')
                k = FirstHash;
            else if (c == '/')
                k = FirstSlash;
            else if (c == '?')
                k = FirstQuestion;
            else if (c == '%')
                k = FirstPercent;
            else if (c == '@')
                k = FirstAt;
            kind[c] = quint8(k);
        }
    }
};
constexpr PhpFirstTable kPhpFirst;

} // namespace

// The rare states at a token's start: the end of a PHP script element, right after an open
// tag, and a heredoc label to come. True when the token was taken (or the state switched).
bool WebLexer::lexPhpFlagged(char16_t c)
{
    // lexPhp() has dealt with open strings and block comments before it comes here, so "</script"
    // inside one of those does not end the element.
    if (m_st.embed == 3 && c == '<' && atEndTag(m_pos, "script")) {
        // End of a <script language="php"> element: back to markup, which lexes the end tag.
        m_st.inPhp = false;
        m_st.embed = 0;
        m_st.member = false;
        m_st.markupState = MarkupText;
        m_st.tag = -1;
        return true;
    }
    if (m_afterOpenTag) {
        // Cleared whatever follows, because "php" and "=" belong to the open tag only when they
        // touch it: in "<? php" the blank uses up the flag and "php" is an ordinary name.
        m_afterOpenTag = false;
        if (matchCI(m_pos, "php") && !isPhpNameChar(at(m_pos + 3))) {
            push(WebTokenKind::PhpKey, 3);
            return true;
        }
        if (c == '=') {
            push(WebTokenKind::PhpKey, 1);
            return true;
        }
    }
    // White space comes before the heredoc label, so that the blanks in "<<< EOT" do not use up
    // m_heredocLabelNext.
    if (isSpace(c)) {
        push(WebTokenKind::PhpWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return true;
    }
    if (m_heredocLabelNext) {
        lexPhpHeredocLabel();
        return true;
    }
    return false;
}

// Takes one PHP token. Text left open by an earlier token goes first, since nothing else has a
// meaning inside it; `from` equal to m_pos tells those handlers that they continue rather than
// start. The rare flags come next, then the class of the first character.
void WebLexer::lexPhp()
{
    switch (m_st.phpState) {
    case PhpStateBlockComment: lexPhpComment(false, m_pos); return;
    case PhpStateDocComment: lexPhpComment(true, m_pos); return;
    case PhpStateDoubleQuoted:
    case PhpStateBackQuoted:
    case PhpStateHeredoc: lexPhpInterpolated(m_st.phpState, m_pos); return;
    case PhpStateSingleQuoted: lexPhpSingleQuoted(m_pos); return;
    default: break;
    }
    const char16_t c = m_text[m_pos]; // the caller made sure m_pos < m_len
    if ((m_st.embed == 3 || m_afterOpenTag || m_heredocLabelNext) && lexPhpFlagged(c))
        return;
    const PhpFirst first = c < 128 ? PhpFirst(kPhpFirst.kind[c]) : FirstName;
    switch (first) {
    case FirstSpace:
        push(WebTokenKind::PhpWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return;
    case FirstName: {
        // m_st.member and m_st.declName stay: a name is what they wait for.
        const int prevSym = m_prevSym;
        // The old value is passed on because lexPhp8Name() looks at the symbol in front of the
        // name, while the field itself must already say that a name came last.
        m_prevSym = -2;
        lexPhpName(prevSym);
        return;
    }
    case FirstQuestion:
    case FirstPercent:
        if (atPhpClose()) {
            m_st.inPhp = false;
            m_st.phpState = PhpStateDefault;
            m_st.member = false;
            m_st.declName = false;
            m_st.asp = false;
            // A close tag also ends the PHP of a script element, as embed 3 has no meaning without
            // inPhp. What follows is lexed as markup.
            if (m_st.embed == 3)
                m_st.embed = 0;
            push(WebTokenKind::MLTag, 2);
            return;
        }
        break;
    case FirstHash:
    case FirstSlash: {
        const char16_t n = at(m_pos + 1);
        // At the PHP 8 level "#[" opens an attribute and is left to lexPhpSymbol(); at lower
        // levels it starts a line comment like any other "#".
        if (first == FirstHash ? !(m_php8 && n == '[') : n == '/') {
            // A line comment ends at the line end or right before a close tag.
            const char16_t asp = m_options.phpAspTags ? u'%' : u'?';
            int i = m_pos + 1;
            while ((i = int(webscan::findAny(m_text, i, m_len, u'?', asp))) < m_len
                   && at(i + 1) != '>')
                ++i;
            // Marks the token as finished. m_st.phpState is not touched, since a line comment has
            // nothing to carry to the next line.
            m_phpStateAtToken = PhpStateComplete;
            push(WebTokenKind::PhpComment, i - m_pos);
            return;
        }
        if (first == FirstSlash && n == '*') {
            // "/**" followed by white space (or the line end) opens a doc comment; "/**/"
            // does not.
            const bool doc = at(m_pos + 2) == '*'
                && (m_pos + 3 >= m_len || isSpace(at(m_pos + 3)));
            m_st.phpState = doc ? PhpStateDocComment : PhpStateBlockComment;
            lexPhpComment(doc, m_pos + (doc ? 3 : 2));
            return;
        }
        break;
    }
    default:
        break;
    }
    // Anything but a name ends what a member or declared name waited for ("&" of "function
    // &f" aside).
    m_st.member = false;
    m_st.declName = m_st.declName && c == '&';
    m_prevSym = -2;
    // The sign and the name are two tokens: "$foo" gives a key "$" and then, through
    // m_afterDollar, the variable "foo". In "$$foo" the first sign sees another "$" and sets no
    // flag, the second one does. A "$" with nothing suitable behind it is an error and has no
    // keyword number.
    if (first == FirstDollar) {
        const char16_t n = at(m_pos + 1);
        m_keyword = PhpKwVariableSign;
        if (isPhpNameStart(n)) {
            m_afterDollar = true;
            push(WebTokenKind::PhpKey, 1);
        } else if (n == '$' || n == '{') {
            push(WebTokenKind::PhpKey, 1); // variable variable: "$$name", "${expr}"
        } else {
            m_keyword = -1;
            push(WebTokenKind::PhpError, 1);
        }
        return;
    }
    m_afterDollar = false;
    switch (first) {
    case FirstAt:
        m_keyword = PhpKwSilence;
        push(WebTokenKind::PhpKey, 1);
        return;
    // The state is set before the handler runs, so a string without an end on this line simply
    // stays open. Passing m_pos + 1 steps over the opening quote, which would otherwise be read as
    // the closing one.
    case FirstQuote:
        if (c == '\'') {
            m_st.phpState = PhpStateSingleQuoted;
            lexPhpSingleQuoted(m_pos + 1);
        } else {
            m_st.phpState = c == '"' ? PhpStateDoubleQuoted : PhpStateBackQuoted;
            lexPhpInterpolated(m_st.phpState, m_pos + 1);
        }
        return;
    case FirstDigit:
        lexPhpNumber();
        return;
    case FirstDot:
        if (isDigit(at(m_pos + 1))) {
            lexPhpNumber();
            return;
        }
        break;
    default:
        break;
    }
    lexPhpSymbol();
}

// The order of the tests matters: behind "$", "->" or "::" a name is never a keyword, so "$class"
// and "$a->list" are settled before any look-up. Whatever follows "::" is PhpMethod too, constants
// included.
void WebLexer::lexPhpName(int prevSym)
{
    const int i = int(webscan::phpNameEnd(m_text, m_pos + 1, m_len));
    const int n = i - m_pos;
    if (m_afterDollar) {
        m_afterDollar = false;
        push(WebTokenKind::PhpVariable, n);
        return;
    }
    if (m_st.member) {
        m_st.member = false;
        push(WebTokenKind::PhpMethod, n);
        return;
    }
    const QStringView name = m_line.mid(m_pos, n);
    if (m_php8) {
        lexPhp8Name(name, prevSym);
        return;
    }
    const int ident = langdata::findPhpIdent(name, m_options.phpVersion);
    if (ident >= 0) {
        m_keyword = ident;
        // The identifier table numbers keywords first: below PhpKwCount is a keyword, from there
        // on a built-in function.
        push(ident < PhpKwCount ? WebTokenKind::PhpKey : WebTokenKind::PhpFunction, n);
        return;
    }
    push(isAllCaps(name) ? WebTokenKind::PhpConst : WebTokenKind::PhpIdentifier, n);
}

// A name at the PHP 8 level, where reserved words are names in many places.
void WebLexer::lexPhp8Name(QStringView name, int prevSym)
{
    const int n = int(name.size());
    const int end = m_pos + n;
    const char16_t after = at(end);
    // Both readings start out as allowed, and each test of the context takes one or both away. The
    // look-up further down then counts only if what it found, a keyword or a function, is still
    // allowed.
    bool keywordOk = true;
    bool functionOk = true;
    if (m_st.declName) {
        // "const int X": a type in front of the declared name leaves the name still to come.
        if (!isPhpNameStart(at(spaceEnd(end)))) {
            // No second name follows, so this is the declared name itself: "list" in "function
            // list()" is neither a keyword nor a built-in there.
            m_st.declName = false;
            keywordOk = functionOk = false;
        }
    }
    const bool prevNs = m_pos > 0 && at(m_pos - 1) == '\\';
    // Behind a backslash the word is part of a qualified name, as "List" in "App\List", and cannot
    // be a keyword.
    if (prevNs) {
        keywordOk = false;
        // "\strlen" is the built-in; "A\strlen" is not.
        functionOk = functionOk && !(m_pos > 1 && isPhpNameChar(at(m_pos - 2)));
    }
    if (after == '\\') {
        functionOk = false;
        // "namespace\f()" names the current namespace: the keyword stays.
        keywordOk = keywordOk && equalsLowerAscii(name, "namespace");
    }
    // A single ":" right behind the name, after "(" or ",", marks a named argument. At the start
    // of a line the "(" may stand on an earlier line, so the name counts there as well, except for
    // words that take a colon of their own, such as "default:" in a switch or "else:" in the
    // alternative syntax. "A::b" is kept out by the test for a second colon.
    if (after == ':' && at(end + 1) != ':'
        && (prevSym == PhpSymParenOpen || prevSym == PhpSymComma
            || (prevSym == -1 && !equalsLowerAscii(name, "default")
                && !equalsLowerAscii(name, "else") && !equalsLowerAscii(name, "true")
                && !equalsLowerAscii(name, "false") && !equalsLowerAscii(name, "null")))) {
        keywordOk = functionOk = false; // a named argument: "f(array: $a)"
    }
    int ident = -1;
    if (keywordOk || functionOk) {
        ident = langdata::findPhpIdent(name, m_options.phpVersion);
        if (ident < 0)
            ident = level8Keyword(name);
        const bool keyword = isPhpKeywordNumber(ident);
        // In "\strlen" only functions are allowed and the built-in is kept; a keyword found in
        // that place is dropped and the word becomes a plain name.
        if (ident >= 0 && !(keyword ? keywordOk : functionOk))
            ident = -1;
        if (ident == PhpKwEnum) {
            // "enum" declares an enum only when its name follows ("enum Suit"), else it is a
            // name (a function or class called enum).
            const int j = spaceEnd(end);
            int k = j;
            while (k < m_len && isPhpNameChar(at(k)))
                ++k;
            // In "class Enum extends Base" a word follows as well, but "Enum" is the name of the
            // class there, so these two words do not count as the name of an enum.
            const QStringView next = m_line.mid(j, k - j);
            if (j == end || !isPhpNameStart(at(j)) || equalsLowerAscii(next, "extends")
                || equalsLowerAscii(next, "implements"))
                ident = -1;
        } else if (ident == PhpKwReadonly && at(spaceEnd(end)) == '(') {
            ident = -1; // a call of a function named readonly
        }
    }
    if (ident >= 0) {
        m_keyword = ident;
        const bool keyword = isPhpKeywordNumber(ident);
        // The next name is the one being declared. The flag is part of the range value, so the
        // name may stand on the next line; for a closure, "function (", the parenthesis clears it
        // again.
        if (keyword
            && (ident == PhpKwFunction || ident == PhpKwConst || ident == PhpKwNamespace))
            m_st.declName = true;
        push(keyword ? WebTokenKind::PhpKey : WebTokenKind::PhpFunction, n);
        return;
    }
    push(isAllCaps(name) ? WebTokenKind::PhpConst : WebTokenKind::PhpIdentifier, n);
}

// End of a run of digits from `i` for which `digit` holds; at the PHP 8 level single "_"
// between digits belong to the run ("1_000").
template<typename Digit>
int WebLexer::digitsEnd(int i, Digit digit) const
{
    // Remembered so that an underscore needs a digit in front of it. "1_000" steps from the "_"
    // over the following digit and ends at 5; "1__0" ends at 1, because the second "_" is not a
    // digit.
    const int start = i;
    while (i < m_len) {
        if (digit(at(i)))
            ++i;
        else if (m_php8 && at(i) == '_' && i > start && digit(at(i + 1)))
            i += 2;
        else
            break;
    }
    return i;
}

// A prefix counts only with a digit of its base behind it: "0x1F" is one number, while "0xg" gives
// the number "0" and a name. The decimal branch also takes ".5", where the first run of digits is
// empty, and "1.", where the second one is.
void WebLexer::lexPhpNumber()
{
    int i = m_pos;
    const char16_t c1 = at(i + 1);
    const auto octal = [](char16_t c) { return c >= '0' && c <= '7'; };
    const auto binary = [](char16_t c) { return c == '0' || c == '1'; };
    if (at(i) == '0' && (c1 == 'x' || c1 == 'X') && isHexDigit(at(i + 2))) {
        i = digitsEnd(i + 2, isHexDigit);
    } else if (at(i) == '0' && (c1 == 'b' || c1 == 'B') && binary(at(i + 2))) {
        i = digitsEnd(i + 2, binary);
    } else if (m_php8 && at(i) == '0' && (c1 == 'o' || c1 == 'O') && octal(at(i + 2))) {
        i = digitsEnd(i + 2, octal);
    } else {
        i = digitsEnd(i, isDigit);
        if (at(i) == '.') {
            ++i;
            i = digitsEnd(i, isDigit);
        }
        const char16_t e = at(i);
        if (e == 'e' || e == 'E') {
            int j = i + 1;
            if (at(j) == '+' || at(j) == '-')
                ++j;
            // The exponent is taken only when a digit follows the letter or its sign. In "2e+" the
            // number ends after the "2" and the rest is lexed anew.
            if (isDigit(at(j)))
                i = digitsEnd(j, isDigit);
        }
    }
    push(WebTokenKind::PhpNumber, i - m_pos);
}

namespace {

// Symbols of one character that never begin a longer one, by character; -1 for the others.
struct PhpLoneSymbolTable
{
    qint8 symbol[128] = {};
    constexpr PhpLoneSymbolTable()
    {
        // 0 cannot stand for "none", as it is the number of the symbol "?".
        for (qint8 &s : symbol)
            s = -1;
        symbol[int('(')] = PhpSymParenOpen;
        symbol[int(')')] = PhpSymParenClose;
        symbol[int('[')] = PhpSymBracketOpen;
        symbol[int(']')] = PhpSymBracketClose;
        symbol[int('{')] = PhpSymBraceOpen;
        symbol[int('}')] = PhpSymBraceClose;
        symbol[int('~')] = PhpSymTilde;
        symbol[int(',')] = PhpSymComma;
        symbol[int(';')] = PhpSymSemicolon;
    }
};
constexpr PhpLoneSymbolTable kPhpLoneSymbol;

} // namespace

void WebLexer::lexPhpSymbol()
{
    const char16_t c = at(m_pos);
    if (c < 128 && kPhpLoneSymbol.symbol[c] >= 0) {
        // The most frequent symbols: no longer match to look for, and none is "&", "->" or
        // "::", so no name is waited for after them.
        m_symbol = kPhpLoneSymbol.symbol[c];
        m_prevSym = m_symbol;
        m_st.member = false;
        m_st.declName = false;
        push(WebTokenKind::PhpSymbol, 1);
        return;
    }
    const char16_t n = at(m_pos + 1);
    const char16_t n2 = at(m_pos + 2);
    int sym = PhpSymNone;
    int len = 1;
    auto pick = [&](int s, int l) { sym = s; len = l; };
    switch (c) {
    case '?':
        if (m_php8 && n == '-' && n2 == '>') pick(PhpSymNullsafeArrow, 3);
        else if (m_php8 && n == '?' && n2 == '=') pick(PhpSymCoalesceAssign, 3);
        else if (m_php8 && n == '?') pick(PhpSymCoalesce, 2);
        else pick(PhpSymQuestion, 1);
        break;
    case '&':
        if (n == '=') pick(PhpSymAmpAssign, 2);
        else if (n == '&') pick(PhpSymAndAnd, 2);
        else pick(PhpSymAmp, 1);
        break;
    case '|':
        if (n == '=') pick(PhpSymPipeAssign, 2);
        else if (n == '|') pick(PhpSymOrOr, 2);
        else pick(PhpSymPipe, 1);
        break;
    case '=':
        if (n == '=' && n2 == '=') pick(PhpSymIdentical, 3);
        else if (n == '=') pick(PhpSymEqual, 2);
        else if (n == '>') pick(PhpSymDoubleArrow, 2);
        else pick(PhpSymAssign, 1);
        break;
    case '>':
        if (n == '>' && n2 == '=') pick(PhpSymShiftRightAssign, 3);
        else if (n == '>') pick(PhpSymShiftRight, 2);
        else if (n == '=') pick(PhpSymGreaterEqual, 2);
        else pick(PhpSymGreater, 1);
        break;
    case '<':
        // "<<<" is a heredoc only when a label is all that is left on the line; otherwise it gives
        // "<<" and "<". The token is just the three characters, and the label follows as a token
        // of its own.
        if (n == '<' && n2 == '<' && heredocStartLength() > 0) pick(PhpSymHeredoc, 3);
        else if (n == '<' && n2 == '=') pick(PhpSymShiftLeftAssign, 3);
        else if (n == '<') pick(PhpSymShiftLeft, 2);
        else if (m_php8 && n == '=' && n2 == '>') pick(PhpSymSpaceship, 3);
        else if (n == '=') pick(PhpSymLessEqual, 2);
        else if (n == '>') pick(PhpSymNotEqualAlt, 2);
        else pick(PhpSymLess, 1);
        break;
    case '+':
        if (n == '=') pick(PhpSymPlusAssign, 2);
        else if (n == '+') pick(PhpSymIncrement, 2);
        else pick(PhpSymPlus, 1);
        break;
    case '-':
        if (n == '=') pick(PhpSymMinusAssign, 2);
        else if (n == '-') pick(PhpSymDecrement, 2);
        else if (n == '>') pick(PhpSymArrow, 2);
        else pick(PhpSymMinus, 1);
        break;
    case '*':
        if (m_php8 && n == '*' && n2 == '=') pick(PhpSymPowAssign, 3);
        else if (m_php8 && n == '*') pick(PhpSymPow, 2);
        else if (n == '=') pick(PhpSymStarAssign, 2);
        else pick(PhpSymStar, 1);
        break;
    case '/': n == '=' ? pick(PhpSymSlashAssign, 2) : pick(PhpSymSlash, 1); break;
    case '%': n == '=' ? pick(PhpSymPercentAssign, 2) : pick(PhpSymPercent, 1); break;
    case '^': n == '=' ? pick(PhpSymCaretAssign, 2) : pick(PhpSymCaret, 1); break;
    case '!':
        if (n == '=' && n2 == '=') pick(PhpSymNotIdentical, 3);
        else if (n == '=') pick(PhpSymNotEqual, 2);
        else pick(PhpSymNot, 1);
        break;
    case '.':
        if (m_php8 && n == '.' && n2 == '.') pick(PhpSymEllipsis, 3);
        else if (n == '=') pick(PhpSymDotAssign, 2);
        else pick(PhpSymDot, 1);
        break;
    case ':': n == ':' ? pick(PhpSymDoubleColon, 2) : pick(PhpSymColon, 1); break;
    case '(': pick(PhpSymParenOpen, 1); break;
    case ')': pick(PhpSymParenClose, 1); break;
    case '[': pick(PhpSymBracketOpen, 1); break;
    case ']': pick(PhpSymBracketClose, 1); break;
    case '{': pick(PhpSymBraceOpen, 1); break;
    case '}': pick(PhpSymBraceClose, 1); break;
    case '~': pick(PhpSymTilde, 1); break;
    case ',': pick(PhpSymComma, 1); break;
    case ';': pick(PhpSymSemicolon, 1); break;
    case '#':
        if (m_php8 && n == '[') pick(PhpSymAttribute, 2);
        break;
    case '\\':
        if (m_php8) pick(PhpSymBackslash, 1);
        break;
    default: break;
    }
    // Nothing matched, such as a backslash below the PHP 8 level. m_symbol stays at -1, and one
    // character is taken so that lexing goes on behind it.
    if (sym == PhpSymNone) {
        m_st.member = false;
        m_st.declName = false;
        push(WebTokenKind::PhpError, 1);
        return;
    }
    m_symbol = sym;
    m_prevSym = sym;
    // A name is waited for after these three. White space and comments return from lexPhp() before
    // the flag is cleared, and it has a bit in the range value, so the member name may also stand
    // on the next line.
    m_st.member = sym == PhpSymArrow || sym == PhpSymDoubleColon || sym == PhpSymNullsafeArrow;
    m_st.declName = m_st.declName && sym == PhpSymAmp;
    if (sym == PhpSymHeredoc)
        m_heredocLabelNext = true;
    push(WebTokenKind::PhpSymbol, len);
}

// Length of "<<<" + blanks + label (bare, 'quoted' or "quoted") when that is all that is left
// on the line, else 0.
int WebLexer::heredocStartLength() const
{
    int i = m_pos + 3;
    while (at(i) == ' ' || at(i) == '\t')
        ++i;
    const char16_t q = at(i);
    const bool quoted = q == '\'' || q == '"';
    if (quoted)
        ++i;
    if (!isPhpNameStart(at(i)))
        return 0;
    while (i < m_len && isPhpNameChar(at(i)))
        ++i;
    if (quoted) {
        if (at(i) != q)
            return 0;
        ++i;
    }
    i = spaceEnd(i);
    // For <<<'EOT' the position moves from 3 over the quote, the label and the closing quote to 8,
    // the end of the line, and 8 is returned. In "<<<EOT;" the semicolon is left over and the
    // result is 0.
    return i >= m_len ? i - m_pos : 0;
}

// Runs only after heredocStartLength() has accepted the rest of the line, so there is a label and
// its quotes match. The label is stored as a handle because the range value has 8 bits for it.
// Single quotes make a nowdoc, in which specialLength() finds nothing.
void WebLexer::lexPhpHeredocLabel()
{
    m_heredocLabelNext = false;
    const char16_t q = at(m_pos);
    const bool quoted = q == '\'' || q == '"';
    int start = m_pos + (quoted ? 1 : 0);
    int i = start;
    while (i < m_len && isPhpNameChar(at(i)))
        ++i;
    const QStringView label = m_line.mid(start, i - start);
    if (quoted && at(i) == q)
        ++i;
    m_st.heredoc = WebHeredocLabels::handleFor(label);
    m_st.nowdoc = q == '\'';
    m_st.phpState = PhpStateHeredoc;
    m_phpStateAtToken = PhpStateHeredoc;
    push(WebTokenKind::PhpString, i - m_pos);
}

// `from` is just behind the opening quote, or m_pos when the string comes from an earlier line.
// Without a closing quote the state is left as it is and the next line goes on in the string.
void WebLexer::lexPhpSingleQuoted(int from)
{
    int i = from;
    bool closed = false;
    while ((i = int(webscan::findAny(m_text, i, m_len, u'\\', u'\''))) < m_len) {
        if (m_text[i] == '\'') {
            ++i;
            closed = true;
            break;
        }
        i += 2;
    }
    // A backslash as the last character moves i to m_len + 1; the token must not reach past the
    // line.
    i = std::min(i, m_len);
    m_phpStateAtToken = closed ? PhpStateComplete : PhpStateSingleQuoted;
    if (closed)
        m_st.phpState = PhpStateDefault;
    push(WebTokenKind::PhpString, i - m_pos);
}

// Length of an escape sequence or embedded variable at `pos` inside a double-quoted string,
// back-quoted string or heredoc; 0 when the text there is plain.
int WebLexer::specialLength(int pos, int state) const
{
    const char16_t c = at(pos);
    if (c == '\\') {
        if (m_st.nowdoc && state == PhpStateHeredoc)
            return 0;
        const char16_t e = at(pos + 1);
        switch (e) {
        case 'n': case 't': case 'r': case 'v': case 'e': case 'f': case '\\': case '$':
            return 2;
        // An escaped quote is special only in the kind of string it would otherwise close;
        // elsewhere the backslash is plain text.
        case '"': return state == PhpStateDoubleQuoted ? 2 : 0;
        case '`': return state == PhpStateBackQuoted ? 2 : 0;
        // One or two hexadecimal digits: "\x41" gives 4, "\x4" gives 3, and "\xg" is plain text.
        case 'x': {
            int i = pos + 2;
            while (i < pos + 4 && isHexDigit(at(i)))
                ++i;
            return i > pos + 2 ? i - pos : 0;
        }
        case 'u': {
            if (at(pos + 2) != '{')
                return 0;
            int i = pos + 3;
            while (isHexDigit(at(i)))
                ++i;
            return at(i) == '}' && i > pos + 3 ? i + 1 - pos : 0;
        }
        default:
            // One to three octal digits: "\101" gives 4, and "\18" gives 2, as the 8 is no octal
            // digit and stays outside.
            if (e >= '0' && e <= '7') {
                int i = pos + 2;
                while (i < pos + 4 && at(i) >= '0' && at(i) <= '7')
                    ++i;
                return i - pos;
            }
            return 0;
        }
    }
    if (m_st.nowdoc && state == PhpStateHeredoc)
        return 0;
    auto braced = [&](int open) {
        // From "{" to its matching "}", skipping quoted strings; the line end if unmatched.
        int depth = 0;
        int i = open;
        while (i < m_len) {
            const char16_t d = at(i);
            if (d == '\'' || d == '"') {
                ++i;
                while (i < m_len && at(i) != d)
                    i += at(i) == '\\' ? 2 : 1;
            } else if (d == '{') {
                ++depth;
            } else if (d == '}' && --depth == 0) {
                // In "{$a['}']}" the quoted brace is skipped, the last one brings the depth back
                // to 0, and the result is 9. Lengths count from `pos`, not from `open`, because in
                // "${name}" the "$" in front belongs to the sequence.
                return std::min(i + 1, m_len) - pos;
            }
            ++i;
        }
        return m_len - pos;
    };
    if (c == '{' && at(pos + 1) == '$')
        return braced(pos);
    if (c != '$')
        return 0;
    if (at(pos + 1) == '{')
        return braced(pos + 1);
    if (!isPhpNameStart(at(pos + 1)))
        return 0;
    int i = pos + 2;
    while (i < m_len && isPhpNameChar(at(i)))
        ++i;
    // The unbraced form takes one index or one property and no more: "$a[0]" gives 5 and
    // "$a->b->c" stops after "$a->b". If the bracket does not hold a simple key, as in "$a[b c]",
    // only "$a" is special.
    if (at(i) == '[') {
        // "$a[key]", "$a[0]", "$a[$i]"
        int j = i + 1;
        if (at(j) == '$')
            ++j;
        if (at(j) == '-')
            ++j;
        const int keyStart = j;
        while (j < m_len && isPhpNameChar(at(j)))
            ++j;
        if (j > keyStart && at(j) == ']')
            i = j + 1;
    } else if (at(i) == '-' && at(i + 1) == '>' && isPhpNameStart(at(i + 2))) {
        i += 3;
        while (i < m_len && isPhpNameChar(at(i)))
            ++i;
    } else if (m_php8 && at(i) == '?' && at(i + 1) == '-' && at(i + 2) == '>'
               && isPhpNameStart(at(i + 3))) {
        i += 4;
        while (i < m_len && isPhpNameChar(at(i)))
            ++i;
    }
    return i - pos;
}

// Takes one piece of a string in which variables and escapes stand out. Such a string comes as
// several tokens: for "a $b c" they are the opening quote with "a ", then $b as a special token,
// then " c" with the closing quote. Between them m_st.phpState stays open, which brings lexPhp()
// back here.
void WebLexer::lexPhpInterpolated(int state, int from)
{
    m_phpStateAtToken = state;
    if (state == PhpStateHeredoc && m_pos == 0) {
        // The closing label starts the line; at the PHP 8 level it may be indented (the
        // indentation is part of the closing token) and anything but a name character may
        // follow it.
        int s = 0;
        if (m_php8) {
            while (s < m_len && (at(s) == ' ' || at(s) == '\t'))
                ++s;
        }
        int n = s;
        while (n < m_len && isPhpNameChar(at(n)))
            ++n;
        // The whole name is compared, so "EOTX" does not close the label EOT. For "  EOT;" at the
        // PHP 8 level s is 2 and n is 5: the token is "  EOT", and the semicolon is lexed as PHP.
        if (n > s && isPhpNameStart(at(s))
            && WebHeredocLabels::matches(m_st.heredoc, m_line.mid(s, n - s))) {
            m_st.phpState = PhpStateDefault;
            m_st.heredoc = 0;
            m_st.nowdoc = false;
            m_phpStateAtToken = PhpStateComplete;
            push(WebTokenKind::PhpString, n);
            return;
        }
    }
    // When `from` is m_pos + 1, an opening quote stands at m_pos; it starts a plain piece and
    // there is nothing special to test yet.
    if (from == m_pos) {
        if (const int sp = specialLength(m_pos, state)) {
            push(WebTokenKind::PhpStringSpecial, sp);
            return;
        }
    }
    const char16_t quote = state == PhpStateDoubleQuoted ? u'"'
        : state == PhpStateBackQuoted ? u'`' : char16_t(0);
    int i = from;
    bool closed = false;
    // A heredoc has no closing quote to search for, so the backslash fills that place in the call
    // a second time.
    const char16_t q = quote ? quote : u'\\';
    while ((i = int(webscan::findAny(m_text, i, m_len, q, u'\\', u'$', u'{'))) < m_len) {
        const char16_t c = m_text[i];
        if (quote && c == quote) {
            ++i;
            closed = true;
            break;
        }
        if (specialLength(i, state))
            break;
        // A backslash that starts no escape takes the next character with it. In "\{$a}" the brace
        // is passed over this way, so only "$a" is special and not the whole "{$a}".
        i += c == '\\' ? 2 : 1;
    }
    i = std::min(i, m_len);
    if (closed) {
        m_st.phpState = PhpStateDefault;
        m_phpStateAtToken = PhpStateComplete;
    }
    push(WebTokenKind::PhpString, i - m_pos);
}

void WebLexer::lexPhpComment(bool doc, int from)
{
    m_phpStateAtToken = doc ? PhpStateDocComment : PhpStateBlockComment;
    // A tag needs a letter behind the "@" and the line start, white space, "*" or "{" in front of
    // it. "{@link" therefore counts, an "@" in the middle of a word does not.
    auto isTagAt = [&](int i) {
        if (at(i) != '@' || !isAsciiLetter(at(i + 1)))
            return false;
        const char16_t p = i > 0 ? at(i - 1) : u' ';
        return isSpace(p) || p == '*' || p == '{';
    };
    // Tags are tokens of their own: the search below stops in front of one, and the next call
    // arrives here with `from` at m_pos. A hyphen belongs to the name, as in "@property-read".
    if (doc && from == m_pos && isTagAt(m_pos)) {
        int i = m_pos + 1;
        while (i < m_len && (isPhpNameChar(at(i)) || at(i) == '-'))
            ++i;
        push(WebTokenKind::PhpDocCommentTag, i - m_pos);
        return;
    }
    // The comment ends after the first "*/" whose "*" is at `from` or later. Searching for
    // the "/" passes over the "*" that starts every line of a doc comment.
    int i = from;
    bool closed = false;
    const char16_t tag = doc ? u'@' : u'/';
    while ((i = int(webscan::findAny(m_text, i, m_len, u'/', tag))) < m_len) {
        if (m_text[i] == '/') {
            if (i > from && m_text[i - 1] == '*') {
                ++i;
                closed = true;
                break;
            }
        } else if (isTagAt(i)) {
            break;
        }
        ++i;
    }
    if (closed) {
        m_st.phpState = PhpStateDefault;
        m_phpStateAtToken = PhpStateComplete;
    }
    push(doc ? WebTokenKind::PhpDocComment : WebTokenKind::PhpComment, i - m_pos);
}

// ---- markup ---------------------------------------------------------------------------------

void WebLexer::lexMarkup()
{
    switch (m_st.markupState) {
    case MarkupComment:
    case MarkupDeclaration:
    case MarkupCdata: {
        // PHP opens inside comments, declarations and CDATA too. Since markupState is kept, the
        // rest of the comment is still a comment after the close tag.
        if (m_options.phpInMarkup && phpOpenLength(m_pos)) {
            openPhp();
            return;
        }
        const char *end = m_st.markupState == MarkupComment ? "-->"
            : m_st.markupState == MarkupCdata ? "]]>" : ">";
        const int endLen = int(strlen(end));
        int i = m_pos;
        while (i < m_len) {
            if (matchCI(i, end)) {
                i += endLen;
                m_st.markupState = MarkupText;
                break;
            }
            if (m_options.phpInMarkup && at(i) == '<' && phpOpenLength(i))
                break;
            ++i;
        }
        // At the end mark the state has already changed to MarkupText, so the first character of
        // the end mark tells whether this was a comment.
        const WebTokenKind kind = m_st.markupState == MarkupComment || end[0] == '-'
            ? WebTokenKind::MLComment : WebTokenKind::MLTag;
        push(kind, i - m_pos);
        return;
    }
    case MarkupTagOpen: lexTagName(); return;
    case MarkupCloseTag:
    case MarkupTagBeforeKey:
    case MarkupTagAfterKey:
    case MarkupTagBeforeValue: lexInTag(); return;
    case MarkupTagValueDouble: lexTagValue(u'"', m_pos); return;
    case MarkupTagValueSingle: lexTagValue(u'\'', m_pos); return;
    default: lexMarkupText(); return;
    }
}

void WebLexer::lexMarkupText()
{
    const char16_t c = at(m_pos);
    if (isSpace(c)) {
        push(WebTokenKind::MLWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return;
    }
    if (c == '<') {
        // Has to come before the test for "<?" below, which would take a PHP block for a
        // processing instruction.
        if (m_options.phpInMarkup && phpOpenLength(m_pos)) {
            openPhp();
            return;
        }
        const char16_t n = at(m_pos + 1);
        if (matchCI(m_pos, "<!--")) {
            m_st.markupState = MarkupComment;
            m_pos += 0;
            // Take "<!--" together with the comment text that follows on this line.
            int i = m_pos + 4;
            while (i < m_len) {
                if (matchCI(i, "-->")) {
                    i += 3;
                    m_st.markupState = MarkupText;
                    break;
                }
                if (m_options.phpInMarkup && at(i) == '<' && phpOpenLength(i))
                    break;
                ++i;
            }
            push(WebTokenKind::MLComment, i - m_pos);
            return;
        }
        // Tested before the general "<!" case, which would end the section at the first ">". Only
        // the opening mark is taken here; lexMarkup() takes the content up to "]]>".
        if (matchCI(m_pos, "<![cdata[")) {
            m_st.markupState = MarkupCdata;
            push(WebTokenKind::MLTag, 9);
            return;
        }
        if (n == '!' || n == '?') {
            // Declarations ("<!DOCTYPE ...>") and processing instructions ("<?xml ...?>" when
            // "<?" does not open PHP) run to the next ">".
            m_st.markupState = MarkupDeclaration;
            int i = m_pos + 2;
            while (i < m_len && at(i) != '>')
                ++i;
            if (i < m_len) {
                ++i;
                m_st.markupState = MarkupText;
            }
            push(WebTokenKind::MLTag, i - m_pos);
            return;
        }
        // m_closingTag is not part of the range value. It does not have to be, because the letter
        // test makes sure that the name follows directly and lexTagName() reads it on this same
        // line.
        if (n == '/' && isAsciiLetter(at(m_pos + 2))) {
            m_closingTag = true;
            m_st.markupState = MarkupTagOpen;
            push(WebTokenKind::MLTag, 2);
            return;
        }
        if (isAsciiLetter(n)) {
            m_closingTag = false;
            m_st.markupState = MarkupTagOpen;
            push(WebTokenKind::MLTag, 1);
            return;
        }
        push(WebTokenKind::MLError, 1);
        return;
    }
    if (c == '&') {
        int i = m_pos + 1;
        if (at(i) == '#') {
            ++i;
            const bool hex = at(i) == 'x' || at(i) == 'X';
            if (hex)
                ++i;
            const int digits = i;
            while (i < m_len && (hex ? isHexDigit(at(i)) : isDigit(at(i))))
                ++i;
            if (i > digits && at(i) == ';') {
                push(WebTokenKind::MLEscape, i + 1 - m_pos);
                return;
            }
            // The error covers at least "&#", also when no digit follows: "&#;" marks 2
            // characters, "&#12" without its semicolon marks 4.
            push(WebTokenKind::MLError, std::max(2, i - m_pos));
            return;
        }
        while (i < m_len && (isAsciiLetter(at(i)) || isDigit(at(i))))
            ++i;
        // Only a name closed by ";" is judged as an entity; an unknown one, or one the HTML
        // version lacks, is an error including the semicolon. In "a&b=1" there is no semicolon, so
        // the "&" is plain text and "b=1" the next token.
        if (i > m_pos + 1 && at(i) == ';') {
            const int entity = langdata::findHtmlEntity(m_line.mid(m_pos + 1, i - m_pos - 1));
            const bool valid = entity >= 0
                && langdata::htmlEntityValid(entity, m_options.htmlVersion);
            push(valid ? WebTokenKind::MLEscape : WebTokenKind::MLError, i + 1 - m_pos);
            return;
        }
        push(WebTokenKind::MLText, 1);
        return;
    }
    int i = m_pos + 1;
    while (i < m_len) {
        const char16_t d = at(i);
        if (isSpace(d) || d == '<' || d == '&')
            break;
        ++i;
    }
    push(WebTokenKind::MLText, i - m_pos);
}

void WebLexer::lexTagName()
{
    int i = m_pos;
    while (i < m_len && isMarkupNameChar(at(i)))
        ++i;
    // No name here: the state moves on without a token, and the loop in scanOther() calls the
    // handler of the new state.
    if (i == m_pos) {
        m_st.markupState = m_closingTag ? MarkupCloseTag : MarkupTagBeforeKey;
        return;
    }
    const QStringView name = m_line.mid(m_pos, i - m_pos);
    const int ver = m_options.htmlVersion;
    const int tag = langdata::findHtmlTag(name);
    bool valid = tag >= 0 && langdata::htmlTagValid(tag, ver);
    if (valid && langdata::isXhtml(ver) && hasUpper(name))
        valid = false;
    // An element that has no end tag, such as br, makes "</br>" undefined although the name itself
    // is known.
    if (valid && m_closingTag && !langdata::htmlTagHasEndTag(tag))
        valid = false;
    // Kept even when the name was judged invalid, so that the attributes are still checked against
    // the element and the content of a script or style element is still lexed as such.
    m_st.tag = tag;
    m_attr = -1;
    m_st.scriptIsPhp = false;
    m_st.markupState = m_closingTag ? MarkupCloseTag : MarkupTagBeforeKey;
    push(valid ? WebTokenKind::MLTagName : WebTokenKind::MLTagNameUndef, i - m_pos);
}

// Called for the ">" of a start tag and chooses the language of the content: embed 1 is a style
// sheet, 2 a script, 3 PHP in a script element. With the matching option off, the content stays
// markup. End tags and "/>" do not come here, as no content follows them.
void WebLexer::finishStartTag()
{
    m_st.markupState = MarkupText;
    // Must come before the comparisons: an unknown tag is -1, which would equal styleTag() or
    // scriptTag() if the tables lacked those names.
    if (m_st.tag < 0)
        return;
    if (m_st.tag == styleTag() && m_options.cssInMarkup) {
        m_st.embed = 1;
        m_st.cssState = CssSelectors;
        m_st.cssComment = m_st.cssMedia = false;
        m_st.cssProp = -1;
    } else if (m_st.tag == scriptTag()) {
        if (m_st.scriptIsPhp && m_options.phpInMarkup) {
            m_st.embed = 3;
            m_st.inPhp = true;
            m_st.phpState = PhpStateDefault;
            m_st.member = false;
            m_st.asp = false;
        } else if (m_options.scriptInMarkup) {
            m_st.embed = 2;
            m_st.jsState = ScriptDefault;
        }
    }
    m_st.scriptIsPhp = false;
}

void WebLexer::lexInTag()
{
    const char16_t c = at(m_pos);
    if (isSpace(c)) {
        push(WebTokenKind::MLWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return;
    }
    if (c == '<' && m_options.phpInMarkup && phpOpenLength(m_pos)) {
        openPhp();
        return;
    }
    if (c == '>') {
        const bool closing = m_st.markupState == MarkupCloseTag;
        push(WebTokenKind::MLTag, 1);
        if (closing) {
            m_st.markupState = MarkupText;
            m_st.tag = -1;
        } else {
            finishStartTag();
        }
        return;
    }
    if (c == '/' && at(m_pos + 1) == '>' && m_st.markupState != MarkupCloseTag) {
        m_st.markupState = MarkupText;
        m_st.scriptIsPhp = false;
        push(WebTokenKind::MLTag, 2);
        return;
    }
    // An end tag holds nothing but its name, white space and ">", so anything else is marked
    // character by character.
    if (m_st.markupState == MarkupCloseTag) {
        push(WebTokenKind::MLError, 1);
        return;
    }
    if (m_st.markupState == MarkupTagBeforeValue) {
        if (c == '"' || c == '\'') {
            m_st.markupState = c == '"' ? MarkupTagValueDouble : MarkupTagValueSingle;
            lexTagValue(c, m_pos + 1);
            return;
        }
        int i = m_pos;
        while (i < m_len) {
            const char16_t d = at(i);
            if (isSpace(d) || d == '>' || (d == '<' && phpOpenLength(i)))
                break;
            ++i;
        }
        m_st.markupState = MarkupTagBeforeKey;
        push(WebTokenKind::MLTagKeyValue, i - m_pos);
        return;
    }
    if (c == '=') {
        m_st.markupState = MarkupTagBeforeValue;
        push(WebTokenKind::MLSymbol, 1);
        return;
    }
    if (isAsciiLetter(c) || c == '_' || c == ':') {
        int i = m_pos + 1;
        while (i < m_len && isMarkupNameChar(at(i)))
            ++i;
        const QStringView name = m_line.mid(m_pos, i - m_pos);
        const int ver = m_options.htmlVersion;
        const int attr = langdata::findHtmlAttribute(name);
        bool valid = attr >= 0;
        // For an unknown element any known attribute passes; the element's name is already marked,
        // and its attributes are not marked on top of it.
        if (valid && m_st.tag >= 0)
            valid = langdata::htmlAttributeValid(m_st.tag, attr, ver);
        if (valid && langdata::isXhtml(ver) && hasUpper(name))
            valid = false;
        // Remembered for lexTagValue(), which has to know whether the value belongs to the
        // language attribute.
        m_attr = attr;
        m_st.markupState = MarkupTagAfterKey;
        push(valid ? WebTokenKind::MLTagKey : WebTokenKind::MLTagKeyUndef, i - m_pos);
        return;
    }
    push(WebTokenKind::MLError, 1);
}

void WebLexer::lexTagValue(char16_t quote, int from)
{
    // Only a continued value can have a PHP block at m_pos; a new one has its quote there. The
    // markup state still names the quote, so the value goes on after the block.
    if (from == m_pos && m_options.phpInMarkup && phpOpenLength(m_pos)) {
        openPhp();
        return;
    }
    int i = from;
    bool closed = false;
    while (i < m_len) {
        const char16_t c = at(i);
        if (c == quote) {
            ++i;
            closed = true;
            break;
        }
        if (c == '<' && m_options.phpInMarkup && phpOpenLength(i))
            break;
        ++i;
    }
    if (closed) {
        // The length of 5 tested below is "php" with its two quotes, and m_pos + 1 steps over the
        // first one. The value must therefore be a single token, not one interrupted by a PHP
        // block. finishStartTag() acts on the flag when the ">" comes.
        m_st.markupState = MarkupTagBeforeKey;
        // <script language="php"> holds PHP code.
        if (m_st.tag >= 0 && m_st.tag == scriptTag() && m_attr >= 0
            && m_attr == languageAttribute() && i - m_pos == 5 && matchCI(m_pos + 1, "php"))
            m_st.scriptIsPhp = true;
    }
    push(WebTokenKind::MLTagKeyValueQuoted, i - m_pos);
}

// ---- style sheets ---------------------------------------------------------------------------

void WebLexer::lexCssComment(int from)
{
    int i = from;
    while (i < m_len) {
        if (at(i) == '*' && at(i + 1) == '/') {
            i += 2;
            m_st.cssComment = false;
            break;
        }
        // In a style element the comment stops at "</" so that lexCss() can check for the end tag.
        // If it is another tag, lexCss() calls again with "<" at m_pos; the test i > m_pos then
        // lets the loop step over it instead of returning an empty token.
        if (at(i) == '<' && ((m_options.phpInCss && phpOpenLength(i))
                             || (m_st.embed == 1 && i > m_pos && at(i + 1) == '/')))
            break;
        ++i;
    }
    push(WebTokenKind::CssComment, i - m_pos);
}

// A CSS string or url( ... ) value from `from` up to `close` (a quote or ")"), or up to a PHP
// block inside it: the value goes on after the block ("url(<?= $dir ?>/a.png)").
void WebLexer::lexCssString(char16_t close, int from)
{
    int i = from;
    m_cssResume = close;
    while (i < m_len) {
        const char16_t c = at(i);
        if (c == close) {
            ++i;
            m_cssResume = 0;
            break;
        }
        if (c == '<' && m_options.phpInCss && phpOpenLength(i))
            break;
        // Escapes count between quotes only; in url( ) a backslash is an ordinary character, and
        // the first ")" ends the value.
        if (c == '\\' && close != ')') {
            i = std::min(i + 2, m_len);
            continue;
        }
        ++i;
    }
    // The closing character is not part of the range value, so a string without an end stops at
    // the line end.
    if (i >= m_len)
        m_cssResume = 0;
    push(WebTokenKind::CssValString, i - m_pos);
}

void WebLexer::lexCss()
{
    const char16_t c = at(m_pos);
    // Tested before the comment state, because a style element ends at its end tag even when a
    // comment is still open.
    if (m_st.embed == 1 && c == '<' && atEndTag(m_pos, "style")) {
        m_st.embed = 0;
        m_cssResume = 0;
        m_st.cssComment = false;
        m_st.markupState = MarkupText;
        m_st.tag = -1;
        return;
    }
    if (c == '<' && m_options.phpInCss && phpOpenLength(m_pos)) {
        openPhp();
        return;
    }
    if (m_st.cssComment) {
        lexCssComment(m_pos);
        return;
    }
    if (m_cssResume) {
        lexCssString(m_cssResume, m_pos);
        return;
    }
    if (isSpace(c)) {
        push(WebTokenKind::CssWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return;
    }
    if (c == '/' && at(m_pos + 1) == '*') {
        m_st.cssComment = true;
        lexCssComment(m_pos + 2);
        return;
    }
    if (const int mark = htmlCommentMarkLength()) {
        push(WebTokenKind::CssComment, mark);
        return;
    }
    auto nameEnd = [&](int from) {
        int i = from;
        // A backslash takes the next character into the name, so "a\:b" is one name. As the last
        // character of the line it has nothing to escape and stays outside.
        while (i < m_len && (isCssNameChar(at(i)) || (at(i) == '\\' && i + 1 < m_len)))
            i += at(i) == '\\' ? 2 : 1;
        return i;
    };
    const int ver = m_options.cssVersion;
    switch (m_st.cssState) {
    case CssSelectors: {
        // Copied and cleared at once, so a flag holds for the next token only. White space and
        // comments have already returned above and leave the flags as they are.
        const bool dot = m_cssAfterDot, hash = m_cssAfterHash, colon = m_cssAfterColon;
        m_cssAfterDot = m_cssAfterHash = m_cssAfterColon = false;
        if (isCssNameStart(c)) {
            const int i = nameEnd(m_pos);
            if (dot) {
                push(WebTokenKind::CssSelectorClass, i - m_pos);
            } else if (hash) {
                push(WebTokenKind::CssSelectorId, i - m_pos);
            } else if (colon) {
                push(WebTokenKind::CssSpecial, i - m_pos);
            } else {
                const int tag = langdata::findHtmlTag(m_line.mid(m_pos, i - m_pos));
                const bool valid = tag >= 0
                    && langdata::htmlTagValid(tag, m_options.htmlVersion);
                push(valid ? WebTokenKind::CssSelector : WebTokenKind::CssSelectorUndef,
                     i - m_pos);
            }
            return;
        }
        switch (c) {
        case '.': m_cssAfterDot = true; push(WebTokenKind::CssSymbol, 1); return;
        case '#': m_cssAfterHash = true; push(WebTokenKind::CssSymbol, 1); return;
        case ':':
            m_cssAfterColon = true;
            push(WebTokenKind::CssSymbol, at(m_pos + 1) == ':' ? 2 : 1);
            return;
        case '*': case ',': case '>': case '+': case '~':
            push(WebTokenKind::CssSymbol, 1);
            return;
        case '[': {
            int i = m_pos + 1;
            while (i < m_len && at(i) != ']')
                ++i;
            push(WebTokenKind::CssSpecial, std::min(i + 1, m_len) - m_pos);
            return;
        }
        case '{':
            m_st.cssState = CssProperties;
            m_st.cssProp = -1;
            push(WebTokenKind::CssSymbol, 1);
            return;
        // Rules close their own brace in the property and value states, so a "}" among selectors
        // can only end an @media block; without one it is an error.
        case '}':
            if (m_st.cssMedia) {
                m_st.cssMedia = false;
                push(WebTokenKind::CssSymbol, 1);
            } else {
                push(WebTokenKind::CssError, 1);
            }
            return;
        case '@': {
            const int i = nameEnd(m_pos + 1);
            // State 2 is an @media rule waiting for its "{"; other at-rules use CssAtRule.
            // "@media" has 6 characters, so a longer word that starts with it, such as "@media-x",
            // is not taken for it.
            m_st.cssState = matchCI(m_pos, "@media") && i == m_pos + 6 ? 2 : CssAtRule;
            push(WebTokenKind::CssSpecial, i - m_pos);
            return;
        }
        default:
            push(WebTokenKind::CssError, 1);
            return;
        }
    }
    case CssAtRule:
    case 2: {
        if (c == ';') {
            m_st.cssState = CssSelectors;
            push(WebTokenKind::CssSymbol, 1);
        } else if (c == '{') {
            // The brace of @media encloses further rules, so selectors follow and cssMedia
            // remembers the outer "}". The brace of other at-rules, such as "@font-face", encloses
            // properties directly.
            if (m_st.cssState == 2 && !m_st.cssMedia) {
                m_st.cssMedia = true;
                m_st.cssState = CssSelectors;
            } else {
                m_st.cssState = CssProperties;
                m_st.cssProp = -1;
            }
            push(WebTokenKind::CssSymbol, 1);
        } else if (c == '"' || c == '\'') {
            lexCssString(c, m_pos + 1);
        } else if (matchCI(m_pos, "url(")) {
            lexCssString(u')', m_pos + 4);
        } else if (isCssNameStart(c)) {
            push(WebTokenKind::CssSpecial, nameEnd(m_pos) - m_pos);
        } else {
            push(WebTokenKind::CssSymbol, 1);
        }
        return;
    }
    case CssProperties: {
        if (isCssNameStart(c)) {
            const int i = nameEnd(m_pos);
            const int prop = langdata::findCssProp(m_line.mid(m_pos, i - m_pos));
            const bool valid = prop >= 0 && langdata::cssPropValid(prop, ver);
            // Kept also when the name is unknown (-1) or not valid in this CSS version; check()
            // below then lets the values pass, so one bad property name does not mark the whole
            // declaration.
            m_st.cssProp = prop;
            push(valid ? WebTokenKind::CssProp : WebTokenKind::CssPropUndef, i - m_pos);
            return;
        }
        switch (c) {
        case ':':
            m_st.cssState = CssValues;
            m_cssParen = 0;
            push(WebTokenKind::CssSymbol, 1);
            return;
        case ';': push(WebTokenKind::CssSymbol, 1); return;
        case '}':
            m_st.cssState = CssSelectors;
            m_st.cssProp = -1;
            push(WebTokenKind::CssSymbol, 1);
            return;
        default: push(WebTokenKind::CssError, 1); return;
        }
    }
    case CssValues:
    default: {
        const bool bang = m_cssAfterBang;
        m_cssAfterBang = false;
        const int prop = m_st.cssProp;
        // Judges the text from m_pos to `end` against the current property. Inside parentheses
        // nothing is judged, because the arguments of a function are not values of the property
        // itself.
        auto check = [&](int end, WebTokenKind good, WebTokenKind bad) {
            // Values of an unknown property are not flagged again.
            const bool valid = prop < 0 || m_cssParen > 0 || !langdata::cssPropValid(prop, ver)
                || langdata::cssValueValid(prop, m_line.mid(m_pos, end - m_pos), ver);
            push(valid ? good : bad, end - m_pos);
        };
        if (c == ';') {
            m_st.cssState = CssProperties;
            m_st.cssProp = -1;
            push(WebTokenKind::CssSymbol, 1);
            return;
        }
        if (c == '}') {
            m_st.cssState = CssSelectors;
            m_st.cssProp = -1;
            push(WebTokenKind::CssSymbol, 1);
            return;
        }
        if (c == '!') {
            m_cssAfterBang = true;
            push(WebTokenKind::CssSymbol, 1);
            return;
        }
        if (c == '"' || c == '\'') {
            lexCssString(c, m_pos + 1);
            return;
        }
        if (matchCI(m_pos, "url(")) {
            lexCssString(u')', m_pos + 4);
            return;
        }
        if (c == '#') {
            int i = m_pos + 1;
            while (i < m_len && isCssNameChar(at(i)))
                ++i;
            check(i, WebTokenKind::CssValNumber, WebTokenKind::CssValUndef);
            return;
        }
        // Needed before the name test, because "-" also starts names: "-5px" and "-.5em" are
        // numbers, "-moz-x" is a name.
        const bool sign = (c == '+' || c == '-')
            && (isDigit(at(m_pos + 1)) || (at(m_pos + 1) == '.' && isDigit(at(m_pos + 2))));
        if (isDigit(c) || sign || (c == '.' && isDigit(at(m_pos + 1)))) {
            int i = m_pos + (sign ? 1 : 0);
            while (i < m_len && (isDigit(at(i)) || at(i) == '.'))
                ++i;
            if (at(i) == '%')
                ++i;
            else
                while (i < m_len && isAsciiLetter(at(i)))
                    ++i;
            check(i, WebTokenKind::CssValNumber, WebTokenKind::CssValUndef);
            return;
        }
        if (isCssNameStart(c)) {
            const int i = nameEnd(m_pos);
            if (bang) {
                push(WebTokenKind::CssSpecial, i - m_pos);
                return;
            }
            if (at(i) == '(') {
                // The name is checked together with its "(", as in "rgb(", and the depth is raised
                // only afterwards; the other way round the function's name would escape the check.
                check(i + 1, WebTokenKind::CssVal, WebTokenKind::CssValUndef);
                ++m_cssParen;
                return;
            }
            check(i, WebTokenKind::CssVal, WebTokenKind::CssValUndef);
            return;
        }
        switch (c) {
        case '(': ++m_cssParen; push(WebTokenKind::CssSymbol, 1); return;
        case ')':
            // A stray ")" must not make the depth negative, or the next "(" would bring it to 0
            // and its arguments would be judged as values.
            m_cssParen = std::max(0, m_cssParen - 1);
            push(WebTokenKind::CssSymbol, 1);
            return;
        case ',': case '/': case '=': push(WebTokenKind::CssSymbol, 1); return;
        default: push(WebTokenKind::CssError, 1); return;
        }
    }
    }
}

// ---- scripts --------------------------------------------------------------------------------

// A regular expression literal from `from` (after its "/", or where it goes on after a PHP
// block) to its closing "/" and flags, or up to a PHP block or the script's end tag inside it.
void WebLexer::lexScriptRegex(int from)
{
    int i = from;
    // Taken as unfinished until the closing "/" or the line end is reached. If a PHP block
    // interrupts the expression, the flag brings lexScript() back here after the block.
    m_jsResumeRegex = true;
    while (i < m_len) {
        const char16_t d = at(i);
        if (d == '\\') {
            i = std::min(i + 2, m_len);
            continue;
        }
        // Inside a class in brackets a slash is an ordinary character: "/[/]/" is one expression.
        if (d == '/' && !m_jsRegexClass) {
            ++i;
            while (i < m_len && isAsciiLetter(at(i)))
                ++i;
            m_jsResumeRegex = false;
            break;
        }
        if (i > m_pos && scriptStopsAt(i))
            break;
        if (d == '[')
            m_jsRegexClass = true;
        else if (d == ']')
            m_jsRegexClass = false;
        ++i;
    }
    if (i >= m_len)
        m_jsResumeRegex = false;
    m_jsRegexOk = false;
    push(WebTokenKind::EsString, std::max(i, m_pos + 1) - m_pos);
}

// Says where script text gives way: PHP is opened wherever it stands, and the element's end tag
// ends the script even inside a string or comment. Outside a script element only PHP counts.
bool WebLexer::scriptStopsAt(int i) const
{
    return at(i) == '<' && ((m_options.phpInScript && phpOpenLength(i))
                            || (m_st.embed == 2 && atEndTag(i, "script")));
}

// A block comment from `from` (just after "/*", or the line start when it continues) to its
// "*/", or up to where PHP opens or the script block ends, which a comment does not hide.
void WebLexer::lexScriptBlockComment(int from)
{
    int i = from;
    while (i < m_len) {
        if (at(i) == '*' && at(i + 1) == '/') {
            i += 2;
            m_st.jsState = ScriptDefault;
            break;
        }
        if (i > m_pos && scriptStopsAt(i))
            break;
        ++i;
    }
    push(WebTokenKind::EsComment, i - m_pos);
}

void WebLexer::lexScriptString(char16_t quote, int from)
{
    int i = from;
    bool open = true;
    while (i < m_len) {
        const char16_t c = at(i);
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote) {
            ++i;
            open = false;
            break;
        }
        if (scriptStopsAt(i))
            break;
        ++i;
    }
    if (i >= m_len) {
        // A string that runs into the line end goes on only after a backslash.
        i = m_len;
        open = open && at(m_len - 1) == '\\' && m_len - 1 >= from;
    }
    // A stop at a PHP block leaves `open` true, so the string resumes behind the block. After a
    // stop at the end tag, lexScript() sets the state back itself.
    m_st.jsState = open ? (quote == '"' ? ScriptDoubleQuoted : ScriptSingleQuoted) : ScriptDefault;
    m_jsRegexOk = false;
    push(WebTokenKind::EsString, i - m_pos);
}

void WebLexer::lexScript()
{
    const char16_t c = at(m_pos);
    // Comes before the open comment, expression and string states, so none of them can hide the
    // end of the element.
    if (m_st.embed == 2 && c == '<' && atEndTag(m_pos, "script")) {
        m_st.embed = 0;
        m_jsResumeRegex = false;
        m_st.jsState = ScriptDefault;
        m_st.markupState = MarkupText;
        m_st.tag = -1;
        return;
    }
    if (c == '<' && m_options.phpInScript && phpOpenLength(m_pos)) {
        openPhp();
        return;
    }
    if (m_st.jsState == ScriptBlockComment) {
        lexScriptBlockComment(m_pos);
        return;
    }
    if (m_jsResumeRegex) {
        lexScriptRegex(m_pos);
        return;
    }
    if (m_st.jsState == ScriptDoubleQuoted || m_st.jsState == ScriptSingleQuoted) {
        lexScriptString(m_st.jsState == ScriptDoubleQuoted ? u'"' : u'\'', m_pos);
        return;
    }
    if (isSpace(c)) {
        push(WebTokenKind::EsWhitespace, spaceEnd(m_pos + 1) - m_pos);
        return;
    }
    const char16_t n = at(m_pos + 1);
    if (c == '/' && n == '/') {
        int i = m_pos + 2;
        while (i < m_len && !scriptStopsAt(i))
            ++i;
        push(WebTokenKind::EsComment, i - m_pos);
        return;
    }
    if (c == '/' && n == '*') {
        m_st.jsState = ScriptBlockComment;
        lexScriptBlockComment(m_pos + 2);
        return;
    }
    if (const int mark = htmlCommentMarkLength()) {
        push(WebTokenKind::EsComment, mark);
        return;
    }
    if (c == '"' || c == '\'') {
        lexScriptString(c, m_pos + 1);
        return;
    }
    if (isDigit(c) || (c == '.' && isDigit(n))) {
        int i = m_pos;
        if (c == '0' && (n == 'x' || n == 'X')) {
            i += 2;
            while (i < m_len && isHexDigit(at(i)))
                ++i;
        } else {
            while (i < m_len && (isDigit(at(i)) || at(i) == '.'))
                ++i;
            if ((at(i) == 'e' || at(i) == 'E')
                && (isDigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-')
                                          && isDigit(at(i + 2))))) {
                // Steps over the "e" and the sign or first digit. For "1e+5" i goes from 1 to 3,
                // the loop takes the "5", and the number ends at 4.
                i += 2;
                while (i < m_len && isDigit(at(i)))
                    ++i;
            }
        }
        m_jsRegexOk = false;
        push(WebTokenKind::EsNumber, i - m_pos);
        return;
    }
    if (isScriptNameStart(c)) {
        int i = m_pos + 1;
        while (i < m_len && isScriptNameChar(at(i)))
            ++i;
        const QStringView word = m_line.mid(m_pos, i - m_pos);
        const bool key = inList(word, kScriptKeywords, std::size(kScriptKeywords));
        // After "return" a slash starts a regular expression; after an identifier, or a keyword
        // like "this" that stands for a value, it divides.
        m_jsRegexOk = key && inList(word, kScriptRegexKeywords, std::size(kScriptRegexKeywords));
        push(key ? WebTokenKind::EsKey : WebTokenKind::EsIdentifier, i - m_pos);
        return;
    }
    // A first pass only checks that the expression closes on this line or is interrupted by PHP or
    // the end tag. If neither happens the slash is an ordinary symbol, so a wrong guess does not
    // colour the rest of the line as a string.
    if (c == '/' && m_jsRegexOk) {
        m_jsRegexClass = false;
        int i = m_pos + 1;
        while (i < m_len) {
            const char16_t d = at(i);
            if (d == '\\') {
                i += 2;
                continue;
            }
            if (d == '/' && !m_jsRegexClass)
                break;
            if (scriptStopsAt(i))
                break; // PHP inside the expression: lexScriptRegex takes it from there
            if (d == '[')
                m_jsRegexClass = true;
            else if (d == ']')
                m_jsRegexClass = false;
            ++i;
        }
        if (i < m_len) {
            // The first pass may have stopped inside a class; lexScriptRegex() reads the
            // expression again from its start and needs the flag cleared.
            m_jsRegexClass = false;
            lexScriptRegex(m_pos + 1);
            return;
        }
    }
    static const QLatin1StringView symbols("{}()[];,.<>+-*/%&|^!~?:=");
    if (symbols.contains(QChar(c))) {
        // A closing bracket ends a value, so a slash behind it divides; behind other symbols it
        // can start an expression. Symbols are taken one character at a time, so "===" gives three
        // tokens.
        m_jsRegexOk = !(c == ')' || c == ']' || c == '}');
        push(WebTokenKind::EsSymbol, 1);
        return;
    }
    push(WebTokenKind::EsError, 1);
}

} // namespace tessellon
