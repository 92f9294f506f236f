#pragma once

#include "app/filetypes.h"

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

} // namespace tessellon
