#pragma once

#include "app/filetypes.h"
#include "app/settingssyntax.h"
#include "insight/weblexer.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QsciLexer;

namespace tessellon {

// Where the colour of one lexer style comes from: the colour file and the attribute in it.
struct SyntaxAttributeRef
{
    QString fileName;  // "syntax_php2.dat"
    QString attribute; // "Php: Comment"
    bool isValid() const { return !fileName.isEmpty(); }
};

// The attribute that colours a token kind of our web lexer; invalid for kinds the colour files
// have no attribute for (errors, PHP constants, the end of a line), which keep the lexer's own
// look.
SyntaxAttributeRef webTokenAttribute(WebTokenKind kind);

// The colour file of a highlighter whose styles map onto the plain attributes ("Comment",
// "Reserved Word"...); empty for the web highlighters.
QString plainSchemeFile(HighlighterKind kind);
// The plain attribute for a QScintilla lexer style, found from the style's description
// ("Double-quoted string" -> "String"); empty when none fits.
QString plainStyleAttribute(const QString &description);

// The attribute reference for one style of a lexer made by createHighlighter() or the address
// highlighter.
SyntaxAttributeRef styleAttribute(const QsciLexer *lexer, int style);

// Sets every style of `lexer`: colour, background and bold/italic/underline/strike-out from its
// attribute in `schemes` (kNoColor: the lexer's own colour, the editor background behind it);
// styles without an attribute keep the lexer's colours and font style. Every style gets the
// family and size of `font`.
void applySyntaxColours(QsciLexer *lexer, const QList<SyntaxScheme> &schemes, const QFont &font,
                        const QColor &background);

// A colour of the colour files (red in the low byte) as a QColor.
QColor syntaxQColor(qint64 bgr);

} // namespace tessellon
