#include "insight/weblexer.h"

#include <QTextStream>

namespace tessellon {

namespace {

void appendEscaped(QString &out, QStringView text)
{
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1StringView("\\\\"); break;
        case '"': out += QLatin1StringView("\\\""); break;
        case '\t': out += QLatin1StringView("\\t"); break;
        case '\r': out += QLatin1StringView("\\r"); break;
        case '\n': out += QLatin1StringView("\\n"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

// Formatting by hand: a dump has millions of lines on big inputs.
void appendNumber(QString &out, int n)
{
    char buf[16];
    int i = sizeof buf;
    const bool negative = n < 0;
    unsigned v = negative ? 0u - unsigned(n) : unsigned(n);
    do {
        buf[--i] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        buf[--i] = '-';
    out += QLatin1StringView(buf + i, qsizetype(sizeof buf) - i);
}

// Lexes one line and appends its dump lines to `out`, handing `out` to `flush` whenever it
// grows past a chunk, so that the memory a dump needs does not grow with the line.
template<typename Flush>
void dumpLine(WebLexer &lexer, QStringView line, int lineNumber, QString &out, Flush flush)
{
    constexpr qsizetype kChunk = 1 << 16;
    lexer.setLine(line, lineNumber);
    for (;;) {
        const WebTokenKind kind = lexer.tokenKind();
        const int number = kind == WebTokenKind::PhpSymbol ? lexer.phpSymbol()
                                                            : lexer.phpKeyword();
        appendNumber(out, lineNumber);
        out += u'\t';
        appendNumber(out, lexer.tokenStart() + 1);
        out += u'\t';
        out += QLatin1StringView(webTokenKindName(kind));
        out += u'\t';
        appendNumber(out, number);
        out += u'\t';
        appendNumber(out, int(lexer.language()));
        out += u'\t';
        appendNumber(out, lexer.phpRangeState());
        out += u'\t';
        appendEscaped(out, lexer.tokenText());
        out += u'\n';
        if (out.size() >= kChunk)
            flush(out);
        if (lexer.eol())
            break;
        lexer.next();
    }
}

} // namespace

QString webTokenDumpText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendEscaped(out, text);
    return out;
}

QString webTokenDump(const QStringList &lines, WebLexer &lexer)
{
    QString result;
    lexer.resetRange();
    for (int i = 0; i < lines.size(); ++i)
        dumpLine(lexer, lines.at(i), i + 1, result, [](QString &) {});
    return result;
}

void webTokenDumpTo(QStringView text, WebLexer &lexer, QTextStream &out)
{
    QString chunk;
    auto flush = [&out](QString &s) {
        out << s;
        s.clear();
    };
    lexer.resetRange();
    // Lines as WebLineStore::splitLines() cuts them: CR, LF and CR LF end a line, and a
    // break at the very end opens no further line.
    const qsizetype n = text.size();
    qsizetype start = 0;
    int lineNumber = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r') {
            dumpLine(lexer, text.mid(start, i - start), ++lineNumber, chunk, flush);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        dumpLine(lexer, text.mid(start), ++lineNumber, chunk, flush);
    flush(chunk);
}

} // namespace tessellon
