/*
 * Creates the lexers that colour documents and keeps the SQL dialect that goes with them. The
 * highlighter kind and the dialect are stored as integers in dynamic Qt properties, so they can be
 * read back from a plain QsciLexer or QObject. The dialect is held on the document, where it
 * outlasts a change of lexer, and on the SQL lexer whose options it sets. createHighlighter()
 * looks for the document's dialect on the parent it is given, so that parent must be the object
 * passed to setDocumentSqlDialect().
 */
#include "app/ui/documenthighlighters.h"

#include "app/ui/urilexer.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include <QFont>

namespace tessellon {

namespace {

const char *const kKindProperty = "tessellonHighlighter";
const char *const kDialectProperty = "tessellonSqlDialect";

// Scintilla's built-in VBScript lexer, which QScintilla has no class for.
class VBScriptLexer : public QsciLexer
{
public:
    explicit VBScriptLexer(QObject *parent) : QsciLexer(parent) {}
    const char *language() const override { return "VBScript"; }
    // This name selects the lexer inside Scintilla, so it must match Scintilla's own spelling;
    // language() is only the name for display.
    const char *lexer() const override { return "vbscript"; }
    QString description(int style) const override
    {
        // The numbers are the styles that Scintilla's VBScript lexer assigns to text, so they
        // cannot be reordered. An empty description marks a style as unused.
        switch (style) {
        case 0: return QStringLiteral("Default");
        case 1: return QStringLiteral("Comment");
        case 2: return QStringLiteral("Number");
        case 3: return QStringLiteral("Keyword");
        case 4: return QStringLiteral("String");
        case 5: return QStringLiteral("Preprocessor");
        case 6: return QStringLiteral("Operator");
        case 7: return QStringLiteral("Identifier");
        case 8: return QStringLiteral("Date");
        case 9: return QStringLiteral("Unclosed string");
        default: return QString();
        }
    }
    QColor defaultColor(int style) const override
    {
        switch (style) {
        case 1: return QColor(0x6a, 0x73, 0x7d);
        case 2: return QColor(0x09, 0x86, 0x58);
        case 3: return QColor(0x00, 0x00, 0xc0);
        // An unclosed string keeps the string colour; styles without a case, such as operators and
        // dates, share the dark grey default.
        case 4: case 9: return QColor(0xa3, 0x15, 0x15);
        case 5: return QColor(0x7f, 0x00, 0x7f);
        default: return QColor(0x20, 0x20, 0x20);
        }
    }
};

QFont editorFont()
{
    QFont font(QStringLiteral("Monospace"), 10);
    // The hint lets Qt pick another typewriter font where "Monospace" is not installed.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

QsciLexer *createHighlighter(HighlighterKind kind, QObject *parent)
{
    QsciLexer *lexer = nullptr;
    // Each new HighlighterKind needs a case here: without one the lexer stays null, and the lines
    // below use it.
    switch (kind) {
    case HighlighterKind::None: return nullptr;
    case HighlighterKind::Php:
    case HighlighterKind::Html:
    case HighlighterKind::Css:
    case HighlighterKind::JavaScript:
    case HighlighterKind::Intelligent:
    case HighlighterKind::Smarty: lexer = new WebLexerAdapter(kind, parent); break;
    case HighlighterKind::Sql: lexer = new QsciLexerSQL(parent); break;
    case HighlighterKind::Xml: lexer = new QsciLexerXML(parent); break;
    case HighlighterKind::Java: lexer = new QsciLexerJava(parent); break;
    case HighlighterKind::CSharp: lexer = new QsciLexerCSharp(parent); break;
    case HighlighterKind::Perl: lexer = new QsciLexerPerl(parent); break;
    case HighlighterKind::Python: lexer = new QsciLexerPython(parent); break;
    case HighlighterKind::Ruby: lexer = new QsciLexerRuby(parent); break;
    case HighlighterKind::VBScript: lexer = new VBScriptLexer(parent); break;
    }
    // The web lexer is left with the fonts it sets up itself.
    if (!qobject_cast<WebLexerAdapter *>(lexer))
        lexer->setFont(editorFont());
    lexer->setProperty(kKindProperty, int(kind));
    if (kind == HighlighterKind::Sql)
        applySqlDialect(lexer, documentSqlDialect(parent));
    // An SQL lexer leaves here with its parent's dialect already applied, or Standard when the
    // parent is null or has none stored.
    return lexer;
}

QsciLexer *createAddressHighlighter(QObject *parent)
{
    QsciLexer *lexer = new UriLexer(parent);
    // Tagged as None, so highlighterOf() gives the same answer for this lexer as for no lexer at
    // all.
    lexer->setProperty(kKindProperty, int(HighlighterKind::None));
    return lexer;
}

HighlighterKind highlighterOf(const QsciLexer *lexer)
{
    if (!lexer)
        return HighlighterKind::None;
    // Meaningful only for lexers tagged in this file; a missing property reads as 0 and yields
    // whichever kind has that value.
    return HighlighterKind(lexer->property(kKindProperty).toInt());
}

QList<SqlDialect> sqlDialects()
{
    return {SqlDialect::Standard, SqlDialect::MySql,      SqlDialect::MsSql2000,
            SqlDialect::MsSql7,   SqlDialect::Ingres,     SqlDialect::Interbase6,
            SqlDialect::Oracle,   SqlDialect::Sybase};
}

QString sqlDialectName(SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::Standard: return QStringLiteral("Standard");
    case SqlDialect::MySql: return QStringLiteral("MySQL");
    case SqlDialect::MsSql2000: return QStringLiteral("MS SQL 2000");
    case SqlDialect::MsSql7: return QStringLiteral("MS SQL 7");
    case SqlDialect::Ingres: return QStringLiteral("Ingres");
    case SqlDialect::Interbase6: return QStringLiteral("Interbase 6");
    case SqlDialect::Oracle: return QStringLiteral("Oracle");
    case SqlDialect::Sybase: return QStringLiteral("Sybase");
    }
    return QString();
}

void applySqlDialect(QsciLexer *lexer, SqlDialect dialect)
{
    auto *sql = qobject_cast<QsciLexerSQL *>(lexer);
    if (!sql)
        return;
    const bool mysql = dialect == SqlDialect::MySql;
    const bool tsql = dialect == SqlDialect::MsSql2000 || dialect == SqlDialect::MsSql7
        || dialect == SqlDialect::Sybase;
    // Every option is set for every dialect, so a switch also turns off what the previous one
    // needed. Going from MySql to MsSql7 clears the first three and turns on dotted words and
    // folding at BEGIN only.
    sql->setHashComments(mysql);
    sql->setBackslashEscapes(mysql);
    sql->setQuotedIdentifiers(mysql);
    sql->setDottedWords(tsql || dialect == SqlDialect::Oracle || dialect == SqlDialect::Ingres);
    sql->setFoldOnlyBegin(tsql);
    sql->setFoldAtElse(dialect == SqlDialect::Oracle);
    sql->setProperty(kDialectProperty, int(dialect));
}

SqlDialect sqlDialectOf(const QsciLexer *lexer)
{
    if (!qobject_cast<const QsciLexerSQL *>(lexer))
        return SqlDialect::Standard;
    // A lexer without a stored dialect reads as 0, which is Standard, the first enumerator.
    return SqlDialect(lexer->property(kDialectProperty).toInt());
}

void setDocumentSqlDialect(QObject *document, QsciLexer *currentLexer, SqlDialect dialect)
{
    if (document)
        document->setProperty(kDialectProperty, int(dialect));
    // A null lexer or one for another language is ignored here; the dialect stored on the document
    // then waits for the next SQL lexer.
    applySqlDialect(currentLexer, dialect);
}

SqlDialect documentSqlDialect(const QObject *document)
{
    if (!document)
        return SqlDialect::Standard;
    const int value = document->property(kDialectProperty).toInt();
    // Sybase is the last enumerator, so 0 to 7 are accepted and 8 or -1 becomes Standard. A
    // dialect added after Sybase must also move this upper bound, or it would read back as
    // Standard.
    return value >= 0 && value <= int(SqlDialect::Sybase) ? SqlDialect(value)
                                                          : SqlDialect::Standard;
}

} // namespace tessellon
