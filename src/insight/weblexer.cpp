#include "insight/weblexer.h"

namespace tessellon {

namespace {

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
    "{", "}", "~", ",", ";",
};

} // namespace

const char *webTokenKindName(WebTokenKind kind)
{
    const int k = int(kind);
    return k >= 0 && k < kWebTokenKindCount ? kKindNames[k] : "";
}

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

const char *webPhpSymbolText(int symbol)
{
    return symbol >= 0 && symbol < PhpSymCount ? kSymbols[symbol] : "";
}

int WebHeredocLabels::handleFor(QStringView) { return 1; }
QString WebHeredocLabels::label(int) { return {}; }

WebLexer::WebLexer(const WebLexerOptions &options) : m_options(options) {}
void WebLexer::setOptions(const WebLexerOptions &options) { m_options = options; }
void WebLexer::setRange(quint32) {}
quint32 WebLexer::range() const { return 0; }
void WebLexer::setLine(QStringView text, int lineNumber)
{
    m_line = text;
    m_lineNumber = lineNumber;
    m_eol = false;
    m_kind = WebTokenKind::EndOfLine;
    m_tokStart = int(text.size());
    m_tokLen = 0;
}
void WebLexer::next() { m_eol = true; }
int WebLexer::phpIdentifierNumber(QStringView) const { return -1; }

} // namespace tessellon
