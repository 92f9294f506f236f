/*
 * Gives each style of a lexer its font, text colour and background from the loaded syntax schemes.
 * applySyntaxColours() walks the styles and asks styleAttribute() which scheme file and attribute
 * belong to each. Web lexers are mapped by token kind, the URI lexer by its two styles, and the
 * rest by highlighter kind plus words in the style's description. An empty reference means no
 * mapping, and the style then keeps the lexer's own look on the editor's background.
 */
#include "app/ui/syntaxcolours.h"

#include "app/ui/documenthighlighters.h"
#include "app/ui/urilexer.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qscilexer.h>

namespace tessellon {

namespace {

// These names are not opened here; they are keys, compared with the file name each loaded scheme
// carries.
const QString kPhpFile = QStringLiteral("syntax_php2.dat");
const QString kHtmlFile = QStringLiteral("syntax_html2.dat");
const QString kCssFile = QStringLiteral("syntax_css2.dat");
const QString kJsFile = QStringLiteral("syntax_js2.dat");
const QString kUriFile = QStringLiteral("syntax_uri.dat");

// Styles numbered beyond this are not used by any of our lexers.
constexpr int kStyleLimit = 128;

// The first scheme with the right file name decides, even if it lacks the attribute. Without such
// a scheme the result is null, which callers treat as no mapping.
const SyntaxAttribute *findAttribute(const QList<SyntaxScheme> &schemes,
                                     const SyntaxAttributeRef &ref)
{
    for (const SyntaxScheme &s : schemes) {
        if (s.fileName == ref.fileName)
            return s.find(ref.attribute);
    }
    return nullptr;
}

// kNoColor, and values that are no plain 24-bit colour, leave the colour to the editor.
bool isPlainColor(qint64 bgr)
{
    // Zero is black and 0xFFFFFF is white, both accepted; -1 and 0x1000000 are refused.
    return bgr >= 0 && bgr <= 0xFFFFFF;
}

} // namespace

// Several kinds share one attribute where the schemes make no distinction, such as the four CSS
// selector kinds. A kind not listed gives an empty reference, so its style keeps the lexer's own
// colours.
SyntaxAttributeRef webTokenAttribute(WebTokenKind kind)
{
    using K = WebTokenKind;
    auto php = [](const char *a) { return SyntaxAttributeRef{kPhpFile, QLatin1String(a)}; };
    auto html = [](const char *a) { return SyntaxAttributeRef{kHtmlFile, QLatin1String(a)}; };
    auto css = [](const char *a) { return SyntaxAttributeRef{kCssFile, QLatin1String(a)}; };
    auto es = [](const char *a) { return SyntaxAttributeRef{kJsFile, QLatin1String(a)}; };
    switch (kind) {
    case K::MLWhitespace: return html("Html: Whitespace");
    case K::MLText: return html("Html: Text");
    case K::MLEscape: return html("Html: Escape");
    case K::MLComment: return html("Html: Comment");
    case K::MLSymbol: return html("Html: Symbol");
    case K::MLTag: // the brackets look like the name they enclose
    case K::MLTagName: return html("Html: Tag Name");
    case K::MLTagNameUndef: return html("Html: Tag Name Undef");
    case K::MLTagKey:
    case K::MLTagKeyUndef: return html("Html: Tag Key");
    case K::MLTagKeyValue:
    case K::MLTagKeyValueQuoted: return html("Html: Tag Value");
    case K::CssWhitespace: return css("Css: Whitespace");
    case K::CssSelector:
    case K::CssSelectorUndef:
    case K::CssSelectorClass:
    case K::CssSelectorId: return css("Css: Selector");
    case K::CssComment: return css("Css: Comment");
    case K::CssProp:
    case K::CssPropUndef: return css("Css: Property");
    case K::CssVal:
    case K::CssValUndef: return css("Css: Value");
    case K::CssValString: return css("Css: String");
    case K::CssValNumber: return css("Css: Number");
    case K::CssSymbol: return css("Css: Symbol");
    case K::EsWhitespace: return es("Es: Whitespace");
    case K::EsIdentifier: return es("Es: Identifier");
    case K::EsKey: return es("Es: Keyword");
    case K::EsString: return es("Es: String");
    case K::EsComment: return es("Es: Comment");
    case K::EsSymbol: return es("Es: Symbol");
    case K::EsNumber: return es("Es: Number");
    case K::PhpWhitespace: return php("Php: Whitespace");
    case K::PhpCliInlineText: return php("Php: Markup");
    case K::PhpIdentifier: return php("Php: Identifier");
    case K::PhpKey: return php("Php: Keyword");
    case K::PhpFunction:
    case K::PhpMethod: return php("Php: Function");
    case K::PhpVariable: return php("Php: Variable");
    case K::PhpString: return php("Php: String");
    case K::PhpStringSpecial: return php("Php: String Special");
    case K::PhpComment: return php("Php: Comment");
    case K::PhpDocComment:
    case K::PhpDocCommentTag: return php("Php: Doc Comment");
    case K::PhpSymbol: return php("Php: Symbol");
    case K::PhpNumber: return php("Php: Number");
    default: return {};
    }
}

// Covers the languages whose styles are mapped by description. An empty name for other kinds makes
// styleAttribute() stop before it looks at the description.
QString plainSchemeFile(HighlighterKind kind)
{
    switch (kind) {
    case HighlighterKind::Sql: return QStringLiteral("syntax_sql.dat");
    case HighlighterKind::Xml: return QStringLiteral("syntax_xml.dat");
    case HighlighterKind::Java: return QStringLiteral("syntax_java.dat");
    case HighlighterKind::CSharp: return QStringLiteral("syntax_csharp.dat");
    case HighlighterKind::Perl: return QStringLiteral("syntax_perl.dat");
    case HighlighterKind::Python: return QStringLiteral("syntax_python.dat");
    case HighlighterKind::Ruby: return QStringLiteral("syntax_ruby.dat");
    case HighlighterKind::VBScript: return QStringLiteral("syntax_vb.dat");
    default: return QString();
    }
}

QString plainStyleAttribute(const QString &description)
{
    // QScintilla names its styles in plain words; the first rule whose word occurs in the
    // description wins, so "Quoted identifier" is an identifier and "Comment keyword" a comment.
    static const struct
    {
        const char *word;
        // Null ends the lookup with an empty result, so the style is left unmapped.
        const char *attribute;
    } kRules[] = {
        {"inactive", nullptr}, // code switched off by the preprocessor keeps its dimmed look
        {"comment", "Comment"},
        {"pod", "Comment"},
        {"number", "Number"},
        {"keyword", "Reserved Word"},
        {"identifier", "Identifier"},
        {"string", "String"},
        {"here document", "String"},
        {"character", "String"},
        {"backtick", "String"},
        {"regular expression", "String"},
        {"cdata", "String"},
        {"value", "String"},
        {"operator", "Symbol"},
        {"symbol", "Symbol"},
        {"tag", "Reserved Word"},
        {"xml start", "Reserved Word"},
        {"xml end", "Reserved Word"},
        {"variable", "Identifier"},
        {"attribute", "Identifier"},
        {"scalar", "Identifier"},
        {"array", "Identifier"},
        {"hash", "Identifier"},
        {"class name", "Identifier"},
        {"function", "Identifier"},
        {"global", "Identifier"},
        {"default", "Space"},
    };
    // The rule words are in lower case, so the description must be too. "Inactive comment" meets
    // the first rule before the comment rule and therefore gets no attribute.
    const QString d = description.toLower();
    for (const auto &rule : kRules) {
        if (d.contains(QLatin1String(rule.word)))
            return rule.attribute ? QString::fromLatin1(rule.attribute) : QString();
    }
    return QString();
}

// Tests the lexer's class first, because web and URI styles have exact mappings and need no guess
// from descriptions. A null lexer, or a style without a mapping, gives an empty reference.
SyntaxAttributeRef styleAttribute(const QsciLexer *lexer, int style)
{
    if (!lexer)
        return {};
    if (qobject_cast<const WebLexerAdapter *>(lexer)) {
        bool ok = false;
        const WebTokenKind kind = WebLexerAdapter::kindForStyle(style, &ok);
        return ok ? webTokenAttribute(kind) : SyntaxAttributeRef{};
    }
    if (qobject_cast<const UriLexer *>(lexer)) {
        if (style == UriLexer::Address)
            return {kUriFile, QStringLiteral("URI")};
        if (style == UriLexer::Default)
            return {kUriFile, QStringLiteral("Space")};
        return {};
    }
    const QString file = plainSchemeFile(highlighterOf(lexer));
    if (file.isEmpty())
        return {};
    const QString attribute = plainStyleAttribute(lexer->description(style));
    if (attribute.isEmpty())
        return {};
    return {file, attribute};
}

// The lowest byte is red and the third is blue, the reverse of the usual RGB order. 0xFF8000
// therefore becomes red 0, green 128 and blue 255.
QColor syntaxQColor(qint64 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void applySyntaxColours(QsciLexer *lexer, const QList<SyntaxScheme> &schemes, const QFont &font,
                        const QColor &background)
{
    if (!lexer)
        return;
    lexer->setDefaultFont(font);
    lexer->setDefaultPaper(background);
    for (int style = 0; style < kStyleLimit; ++style) {
        // QScintilla lexers return an empty description for style numbers they don't use.
        if (lexer->description(style).isEmpty())
            continue;
        const SyntaxAttribute *a = findAttribute(schemes, styleAttribute(lexer, style));
        // Family and size come from the given font for every style; only the four flags below
        // differ.
        QFont f = font;
        if (a) {
            // The style is a set of bits, so 5 is 1 + 4 and gives bold and underlined text.
            f.setBold(a->style & 1);
            f.setItalic(a->style & 2);
            f.setUnderline(a->style & 4);
            f.setStrikeOut(a->style & 8);
        } else {
            // Without an attribute the lexer's own emphasis is kept, but not its font family or
            // size.
            const QFont own = lexer->defaultFont(style);
            f.setBold(own.bold());
            f.setItalic(own.italic());
            f.setUnderline(own.underline());
            f.setStrikeOut(own.strikeOut());
        }
        lexer->setFont(f, style);
        // Text colour and background fall back separately, so a scheme may set just one of them. A
        // missing text colour comes from the lexer's default for the style.
        const bool ownColor = !a || !isPlainColor(a->foreground);
        lexer->setColor(ownColor ? lexer->defaultColor(style) : syntaxQColor(a->foreground),
                        style);
        // A missing background comes from the editor, not from the lexer's default paper, so
        // unmapped styles don't stand out as patches.
        const bool ownPaper = !a || !isPlainColor(a->background);
        lexer->setPaper(ownPaper ? background : syntaxQColor(a->background), style);
    }
}

} // namespace tessellon
