#include "insight/weblexer.h"

#include <QTextStream>

namespace tessellon {

QString webTokenDumpText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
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
    return out;
}

QString webTokenDump(const QStringList &lines, WebLexer &lexer)
{
    QString result;
    QTextStream out(&result);
    lexer.resetRange();
    for (int i = 0; i < lines.size(); ++i) {
        lexer.setLine(lines.at(i), i + 1);
        for (;;) {
            const WebTokenKind kind = lexer.tokenKind();
            const int number = kind == WebTokenKind::PhpSymbol ? lexer.phpSymbol()
                                                                : lexer.phpKeyword();
            out << (i + 1) << '\t' << (lexer.tokenStart() + 1) << '\t' << webTokenKindName(kind)
                << '\t' << number << '\t' << int(lexer.language()) << '\t'
                << lexer.phpRangeState() << '\t' << webTokenDumpText(lexer.tokenText())
                << '\n';
            if (lexer.eol())
                break;
            lexer.next();
        }
    }
    out.flush();
    return result;
}

} // namespace tessellon
