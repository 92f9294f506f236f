// libFuzzer target for the web lexer and the token cursor. Checks, for any input:
// - every token takes at least one character and the tokens tile each line;
// - lexing a line from the range stored for the previous line gives exactly the tokens and the
//   end range of the full pass (the incremental property);
// - the token cursor walks the whole text and ends.
// The first input byte chooses the options and the start mode; the rest is the text (UTF-8,
// with invalid sequences replaced).

#include "insight/weblexer.h"
#include "insight/webtokenizer.h"

#include <QString>

#include <cstdlib>
#include <vector>

using namespace tessellon;

namespace {

struct Tok {
    int kind, start, length, keyword, symbol, language, php, markup, css, tag, prop;
    bool operator==(const Tok &) const = default;
};

std::vector<Tok> lexLine(WebLexer &lexer, QStringView line, int number)
{
    std::vector<Tok> out;
    lexer.setLine(line, number);
    int pos = 0;
    for (;;) {
        const Tok t{int(lexer.tokenKind()), lexer.tokenStart(), lexer.tokenLength(),
                    lexer.phpKeyword(), lexer.phpSymbol(), int(lexer.language()),
                    lexer.phpRangeState(), lexer.markupRangeState(), lexer.cssRangeState(),
                    lexer.currentTag(), lexer.currentCssProperty()};
        if (t.start != pos)
            abort();
        if (lexer.eol()) {
            if (t.length != 0 || t.start != line.size())
                abort();
            out.push_back(t);
            break;
        }
        if (t.length <= 0)
            abort();
        pos += t.length;
        out.push_back(t);
        lexer.next();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    const uint8_t flags = data[0];
    WebLexerOptions o;
    o.phpAspTags = flags & 1;
    o.phpShortTags = flags & 2;
    // Bit 2 picks the PHP 8 level, the default and richest; otherwise bit 4 (which also
    // feeds the HTML version) picks PHP 4 or 5.
    o.phpVersion = flags & 4 ? 8 : (flags & 16 ? 4 : 5);
    o.cssVersion = flags & 8 ? 1 : 2;
    o.htmlVersion = (flags >> 4) % 6;
    const WebStartMode mode = WebStartMode((flags >> 6) & 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                           qsizetype(size - 1));

    WebLexer full(o);
    full.setStartMode(mode);
    WebLineStore store(text, full);
    const QStringList &lines = store.lines();

    full.resetRange();
    std::vector<std::vector<Tok>> pass;
    for (int i = 0; i < lines.size(); ++i) {
        pass.push_back(lexLine(full, lines.at(i), i + 1));
        if (full.range() != store.lineRange(i))
            abort();
    }
    WebLexer single(o);
    single.setStartMode(mode);
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0)
            single.resetRange();
        else
            single.setRange(store.lineRange(i - 1));
        if (lexLine(single, lines.at(i), i + 1) != pass[size_t(i)])
            abort();
        if (single.range() != store.lineRange(i))
            abort();
    }

    // The cursor reaches the end in as many steps as there are tokens.
    size_t total = 0;
    for (const auto &l : pass)
        total += l.size();
    WebLexer cursorLexer(o);
    cursorLexer.setStartMode(mode);
    auto t = TSynWebTokenizer::Create(store, TSynWebPos{1, 1}, &cursorLexer);
    t->SetCaretPos(TSynWebPos{int(flags % 7), int(flags % 3)});
    size_t steps = 0;
    while (t->Next()) {
        if (++steps > total)
            abort();
    }
    return 0;
}
