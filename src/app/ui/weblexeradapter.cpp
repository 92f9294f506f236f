/*
 * Colours web documents in QScintilla by running WebLexer over whole lines and writing one style
 * byte per text byte. styleText starts from the lexer state stored at the end of the previous
 * line, stores the new state for each line it lexes, and stops early once an edit no longer
 * changes what follows. onModified supplies what that decision needs: m_dirtyLine, the last edited
 * line, and m_validUpTo, the first line without a usable stored state. Attaching an editor or
 * changing the options resets both through invalidateAll. The colour, font and description methods
 * turn a style number back into a token kind with kindForStyle.
 */
#include "app/ui/weblexeradapter.h"

#include <Qsci/qsciscintilla.h>

#include <cstring>

namespace tessellon {

namespace {

// Line states are compared as 31-bit values: both the new range and the one read back pass through
// this mask, so the top bit cannot cause a mismatch.
constexpr quint32 kRangeMask = 0x7fffffffu;
constexpr int kFirstReserved = 32;
constexpr int kReservedCount = 8; // STYLE_DEFAULT .. STYLE_FOLDDISPLAYTEXT

WebStartMode startModeFor(HighlighterKind kind)
{
    switch (kind) {
    case HighlighterKind::Css: return StartCss;
    case HighlighterKind::JavaScript: return StartScript;
    default: return StartMarkup;
    }
}

WebLexerOptions optionsFor(HighlighterKind kind)
{
    // Starts from the WebLexerOptions defaults and only switches off the mixtures a kind does not
    // use; kinds without a case, such as Intelligent, keep the defaults.
    WebLexerOptions options;
    switch (kind) {
    case HighlighterKind::Php: // PHP blocks in plain markup
        options.cssInMarkup = false;
        options.scriptInMarkup = false;
        break;
    case HighlighterKind::Html:
    case HighlighterKind::Smarty:
        options.phpInMarkup = false;
        options.phpInCss = false;
        options.phpInScript = false;
        break;
    case HighlighterKind::Css:
    case HighlighterKind::JavaScript:
        options.phpInCss = false;
        options.phpInScript = false;
        break;
    default: break;
    }
    return options;
}

} // namespace

WebLexerAdapter::WebLexerAdapter(HighlighterKind kind, QObject *parent)
    : QsciLexerCustom(parent), m_kind(kind), m_lexer(optionsFor(kind))
{
    m_lexer.setStartMode(startModeFor(kind));
    setDefaultFont(defaultFont(0));
}

int WebLexerAdapter::styleForKind(WebTokenKind kind)
{
    // Kinds 0 to 31 keep their number and later ones move up by 8, so kind 31 is style 31 and kind
    // 32 is style 40.
    const int k = int(kind);
    return k < kFirstReserved ? k : k + kReservedCount;
}

WebTokenKind WebLexerAdapter::kindForStyle(int style, bool *ok)
{
    int k = style;
    if (style >= kFirstReserved + kReservedCount)
        k = style - kReservedCount;
    // Styles 32 to 39 belong to Scintilla and have no kind. An invalid style returns EndOfLine,
    // which is also a real kind, so callers need `ok` to tell the two apart.
    const bool valid = (style < kFirstReserved || style >= kFirstReserved + kReservedCount)
        && k < kWebTokenKindCount;
    if (ok)
        *ok = valid;
    return valid ? WebTokenKind(k) : WebTokenKind::EndOfLine;
}

void WebLexerAdapter::setLexerOptions(const WebLexerOptions &options)
{
    m_lexer.setOptions(options);
    // The stored line states came from the old options, so none of them can serve as a starting
    // point any more.
    invalidateAll();
}

const char *WebLexerAdapter::language() const
{
    switch (m_kind) {
    case HighlighterKind::Php: return "PHP";
    case HighlighterKind::Html: return "HTML";
    case HighlighterKind::Css: return "CSS";
    case HighlighterKind::JavaScript: return "JavaScript";
    case HighlighterKind::Smarty: return "Smarty";
    default: return "PHP/HTML";
    }
}

QString WebLexerAdapter::description(int style) const
{
    bool ok = false;
    const WebTokenKind kind = kindForStyle(style, &ok);
    if (!ok)
        return QString();
    // "MLTagName" -> "ML: Tag Name": the prefix names the language, the rest the attribute.
    const QString name = QString::fromLatin1(webTokenKindName(kind));
    if (kind == WebTokenKind::EndOfLine)
        return QStringLiteral("Default");
    // A name like "PhpDocComment" splits after 3 characters and becomes "PHP: Doc Comment"; an
    // "Es" or "ML" name splits after 2.
    int split = 2;
    if (name.startsWith(QLatin1String("Css")) || name.startsWith(QLatin1String("Php")))
        split = 3;
    QString rest;
    for (const QChar c : QStringView(name).mid(split)) {
        if (c.isUpper() && !rest.isEmpty())
            rest += QLatin1Char(' ');
        rest += c;
    }
    return name.left(split).toUpper() + QStringLiteral(": ") + rest;
}

QColor WebLexerAdapter::defaultColor(int style) const
{
    bool ok = false;
    const WebTokenKind kind = kindForStyle(style, &ok);
    if (!ok)
        return QColor(0x20, 0x20, 0x20);
    using K = WebTokenKind;
    switch (kind) {
    case K::MLComment: case K::CssComment: case K::EsComment: case K::PhpComment:
        return QColor(0x6a, 0x73, 0x7d);
    case K::PhpDocComment: return QColor(0x3d, 0x7a, 0x4f);
    case K::PhpDocCommentTag: return QColor(0x1f, 0x5f, 0x3a);
    case K::MLTag: case K::MLTagName: return QColor(0x00, 0x33, 0x99);
    case K::MLTagNameUndef: case K::MLTagKeyUndef: case K::CssSelectorUndef:
    case K::CssPropUndef: case K::CssValUndef: return QColor(0x99, 0x66, 0x00);
    case K::MLTagKey: return QColor(0x7f, 0x00, 0x7f);
    case K::MLTagKeyValue: case K::MLTagKeyValueQuoted: return QColor(0x0b, 0x61, 0xa4);
    case K::MLEscape: return QColor(0xa0, 0x40, 0x00);
    case K::MLError: case K::CssError: case K::EsError: case K::PhpError:
        return QColor(0xd0, 0x00, 0x00);
    case K::CssSelector: case K::CssSelectorClass: case K::CssSelectorId:
        return QColor(0x80, 0x00, 0x40);
    case K::CssProp: return QColor(0x00, 0x55, 0xaa);
    case K::CssVal: case K::CssValNumber: return QColor(0x00, 0x80, 0x60);
    case K::CssValString: case K::EsString: case K::PhpString:
        return QColor(0xa3, 0x15, 0x15);
    case K::PhpStringSpecial: return QColor(0xc0, 0x50, 0x00);
    case K::CssSpecial: return QColor(0x88, 0x00, 0x88);
    case K::EsKey: case K::PhpKey: return QColor(0x00, 0x00, 0xc0);
    case K::PhpFunction: return QColor(0x00, 0x60, 0x80);
    case K::PhpVariable: return QColor(0x80, 0x20, 0x80);
    case K::PhpConst: return QColor(0x6f, 0x42, 0xc1);
    case K::PhpMethod: return QColor(0x00, 0x50, 0x70);
    case K::EsNumber: case K::PhpNumber: return QColor(0x09, 0x86, 0x58);
    case K::MLSymbol: case K::CssSymbol: case K::EsSymbol: case K::PhpSymbol:
        return QColor(0x40, 0x40, 0x40);
    default: break;
    }
    return QColor(0x20, 0x20, 0x20);
}

QColor WebLexerAdapter::defaultPaper(int style) const
{
    bool ok = false;
    const WebTokenKind kind = kindForStyle(style, &ok);
    // The test relies on the order of WebTokenKind: a kind placed after PhpWhitespace gets the
    // tint unless it is excluded here.
    if (ok && m_kind == HighlighterKind::Intelligent && int(kind) >= int(WebTokenKind::PhpWhitespace)
        && kind != WebTokenKind::EndOfLine && kind != WebTokenKind::PhpCliInlineText)
        return QColor(0xf7, 0xf7, 0xfc); // PHP blocks stand out a little from the markup
    return QColor(Qt::white);
}

QFont WebLexerAdapter::defaultFont(int style) const
{
    QFont font(QStringLiteral("Monospace"), 10);
    font.setStyleHint(QFont::TypeWriter);
    bool ok = false;
    const WebTokenKind kind = kindForStyle(style, &ok);
    if (ok && (kind == WebTokenKind::PhpKey || kind == WebTokenKind::MLTagName
               || kind == WebTokenKind::EsKey))
        font.setBold(true);
    if (ok && (kind == WebTokenKind::PhpComment || kind == WebTokenKind::PhpDocComment
               || kind == WebTokenKind::MLComment))
        font.setItalic(true);
    return font;
}

long WebLexerAdapter::send(unsigned msg, unsigned long w, long l) const
{
    return editor()->SendScintilla(msg, w, l);
}

void WebLexerAdapter::setEditor(QsciScintilla *newEditor)
{
    // This must come before the base call: afterwards editor() no longer returns the old editor,
    // whose signals would keep reaching onModified.
    if (editor())
        disconnect(editor(), nullptr, this, nullptr);
    QsciLexerCustom::setEditor(newEditor);
    if (!newEditor)
        return;
    connect(newEditor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int linesAdded, int,
                   int, int, int, int) { onModified(position, type, length, linesAdded); });
    invalidateAll();
}

void WebLexerAdapter::invalidateAll()
{
    m_validUpTo = 0;
    m_dirtyLine = -1;
    // Moves Scintilla's end-of-styled position back to 0, so that styles are asked for again from
    // the top.
    if (editor())
        send(QsciScintillaBase::SCI_STARTSTYLING, 0, 0);
}

void WebLexerAdapter::onModified(int position, int type, int length, int linesAdded)
{
    // Scintilla can report style and line-state changes through this signal too; without the
    // filter, styleText's own calls could mark lines dirty.
    if (!(type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
        return;
    const int line = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    if (m_dirtyLine > line)
        m_dirtyLine += linesAdded;
    if (m_validUpTo > line)
        m_validUpTo = std::max(line, m_validUpTo + linesAdded);
    int last = line;
    if (type & QsciScintillaBase::SC_MOD_INSERTTEXT)
        last = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, position + length));
    m_dirtyLine = std::max(m_dirtyLine, last);
}

void WebLexerAdapter::styleText(int start, int end)
{
    if (!editor())
        return;
    using B = QsciScintillaBase;
    const int lineCount = int(send(B::SCI_GETLINECOUNT));
    int line = int(send(B::SCI_LINEFROMPOSITION, start));
    line = std::min(line, m_validUpTo); // never start after a line whose state we trust
    // The request ends before `end`, except at the end of the text, where the last (possibly
    // empty) line belongs to it too.
    const int length = int(send(B::SCI_GETLENGTH));
    int lastLine = int(send(B::SCI_LINEFROMPOSITION,
                            end >= length ? length : std::max(start, end - 1)));
    lastLine = std::min(lastLine, lineCount - 1);

    auto rangeBefore = [&](int l) -> quint32 {
        return l > 0 ? quint32(send(B::SCI_GETLINESTATE, l - 1)) & kRangeMask
                     : m_lexer.resetRangeValue();
    };

    while (line <= lastLine) {
        // One run of consecutive lines, styled with one call.
        const int runStart = int(send(B::SCI_POSITIONFROMLINE, line));
        const int runEndLimit = lastLine + 1 < lineCount
            ? int(send(B::SCI_POSITIONFROMLINE, lastLine + 1))
            : int(send(B::SCI_GETLENGTH));
        const int total = runEndLimit - runStart;
        const char *bytes = reinterpret_cast<const char *>(
            send(B::SCI_GETRANGEPOINTER, runStart, total));
        m_styles.resize(total);
        char *styles = m_styles.data();

        quint32 range = rangeBefore(line);
        int pos = 0; // offset into the run
        bool settled = false;
        QString text;
        while (line <= lastLine) {
            // The line's text ends at CR or LF; the break follows.
            int lineEnd = pos;
            while (lineEnd < total && bytes[lineEnd] != '\n' && bytes[lineEnd] != '\r')
                ++lineEnd;
            int next = lineEnd;
            if (next < total && bytes[next] == '\r')
                ++next;
            // CR, LF and CR LF each count as one break, as in Scintilla's own line count;
            // otherwise `pos` and `line` would drift apart.
            if (next < total && bytes[next] == '\n' && (next == lineEnd || bytes[next - 1] == '\r'))
                ++next;

            const char *lineBytes = bytes + pos;
            const int lineLen = lineEnd - pos;
            bool ascii = true;
            for (int i = 0; i < lineLen; ++i) {
                if (uchar(lineBytes[i]) >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            // In ASCII text a UTF-16 index equals the byte offset, so the table is needed only for
            // other lines. "é=1" gives offsets 0, 2, 3 and the closing 4.
            if (ascii) {
                text = QString::fromLatin1(lineBytes, lineLen);
            } else {
                text = QString::fromUtf8(lineBytes, lineLen);
                m_offsets.resize(text.size() + 1);
                int b = 0;
                for (qsizetype u = 0; u < text.size(); ++u) {
                    m_offsets[u] = b;
                    const char16_t c = text.at(u).unicode();
                    if (QChar::isHighSurrogate(c) && u + 1 < text.size()) {
                        m_offsets[++u] = b; // both halves start the same 4-byte sequence
                        b += 4;
                    } else {
                        b += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
                    }
                }
                m_offsets[text.size()] = lineLen;
            }

            // Restores the state left by the previous line. It has to be set before setLine, since
            // the first token is read right after that call.
            m_lexer.setRange(range);
            m_lexer.setLine(text, line + 1);
            char lastStyle = char(styleForKind(WebTokenKind::EndOfLine));
            int filled = 0; // bytes of this line styled so far
            for (;;) {
                const int style = styleForKind(m_lexer.tokenKind());
                const int u0 = m_lexer.tokenStart();
                const int u1 = u0 + m_lexer.tokenLength();
                const int b0 = ascii ? u0 : m_offsets.value(u0, lineLen);
                const int b1 = std::min(lineLen, ascii ? u1 : m_offsets.value(u1, lineLen));
                if (b0 > filled) // a gap the lexer skipped keeps the previous style
                    std::memset(styles + pos + filled, lastStyle, b0 - filled);
                if (b1 > b0) {
                    std::memset(styles + pos + b0, style, b1 - b0);
                    filled = b1;
                    lastStyle = char(style);
                } else {
                    // An empty token writes nothing, but the gap before it has just been filled,
                    // so the mark moves up to it.
                    filled = std::max(filled, b0);
                }
                if (m_lexer.eol())
                    break;
                m_lexer.next();
            }
            if (filled < lineLen)
                std::memset(styles + pos + filled, lastStyle, lineLen - filled);
            if (next > lineEnd)
                std::memset(styles + lineEnd, styleForKind(WebTokenKind::EndOfLine),
                            next - lineEnd);
            ++m_linesLexed;

            const quint32 newRange = m_lexer.range() & kRangeMask;
            // The old state has to be read before SCI_SETLINESTATE overwrites it, and trust is
            // tested against m_validUpTo as it stood before this run.
            const quint32 oldRange = quint32(send(B::SCI_GETLINESTATE, line)) & kRangeMask;
            const bool wasValid = line < m_validUpTo;
            send(B::SCI_SETLINESTATE, line, long(newRange));
            range = newRange;
            pos = next;
            ++line;
            if (wasValid && oldRange == newRange && line - 1 >= m_dirtyLine) {
                settled = true;
                break;
            }
        }
        send(B::SCI_STARTSTYLING, runStart, 0);
        // Only the `pos` bytes lexed in this run are sent; the buffer was sized for the rest of
        // the request.
        send(B::SCI_SETSTYLINGEX, pos, long(styles));
        m_validUpTo = std::max(m_validUpTo, line);
        // If the request ended above the last edited line, the mark stays for the next call.
        if (line > m_dirtyLine)
            m_dirtyLine = -1;
        if (!settled)
            continue;
        // The lines after the settled one kept their styles; jump over those we trust.
        if (m_validUpTo > lastLine) {
            // Writes no styles; it only moves the end-of-styled position to the end of the
            // request, so Scintilla does not ask for these lines again.
            send(B::SCI_STARTSTYLING, runEndLimit, 0);
            break;
        }
        line = std::max(line, m_validUpTo);
    }
}

} // namespace tessellon
