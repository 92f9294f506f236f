#pragma once

#include "app/filetypes.h"

#include <QList>
#include <QString>

class QsciLexer;
class QObject;

namespace tessellon {

// Makes the QScintilla lexer for a highlighter: our web lexer for PHP, HTML, CSS, JavaScript,
// Smarty and intelligent highlighting; QScintilla's own lexers for SQL, XML, Java, C#, Perl,
// Python, Ruby and VBScript; none for "No syntax". A QScintilla lexer serves one editor at a
// time, so every document gets its own instance with the common look.
QsciLexer *createHighlighter(HighlighterKind kind, QObject *parent);

// The highlighter of documents without syntax, which marks addresses (UriLexer).
QsciLexer *createAddressHighlighter(QObject *parent);

// Which highlighter a lexer made by createHighlighter() stands for.
HighlighterKind highlighterOf(const QsciLexer *lexer);

// The SQL dialects a new SQL document can be made for. Each sets the SQL lexer's options that
// the dialect needs: MySQL takes "#" comments, backslash escapes in strings and back-quoted
// identifiers; MS SQL, Sybase, Oracle and Ingres take dotted object names (owner.table) as one
// word; T-SQL (MS SQL, Sybase) folds BEGIN blocks only, Oracle folds at ELSE. Standard and
// Interbase 6 use the lexer's plain SQL.
enum class SqlDialect { Standard, MySql, MsSql2000, MsSql7, Ingres, Interbase6, Oracle, Sybase };
QList<SqlDialect> sqlDialects(); // in the order the start page offers them
QString sqlDialectName(SqlDialect dialect);

// Sets a dialect's options on an SQL lexer (others are left alone).
void applySqlDialect(QsciLexer *lexer, SqlDialect dialect);
SqlDialect sqlDialectOf(const QsciLexer *lexer);
// Keeps the dialect with a document (the parent handed to createHighlighter), so an SQL lexer
// made for it later gets the same dialect, and applies it to the document's current lexer.
void setDocumentSqlDialect(QObject *document, QsciLexer *currentLexer, SqlDialect dialect);
SqlDialect documentSqlDialect(const QObject *document);

} // namespace tessellon
