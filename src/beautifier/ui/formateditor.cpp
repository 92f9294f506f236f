/*
 * Formats the text of one editor into itself or another editor while keeping the caret on the same
 * piece of code. FormatEditor records the caret and its screen row, runs the formatter, maps the
 * caret, replaces the text and then restores caret and scrolling, in that order. The mapping lexes
 * the text before and after formatting and pairs the code tokens by index. Carets are held in
 * UTF-16 columns, while Scintilla works in byte positions, so the caret functions convert between
 * the two.
 */
#include "beautifier/ui/formateditor.h"

#include "beautifier/ui/log.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <vector>

namespace tessellon {

namespace {

// A code token: everything the formatter keeps one to one. Whitespace, line ends and comments
// are left out because formatting moves, trims or drops them.
struct Anchor {
    int line;
    int start;
    int length;
};

bool isAnchor(WebTokenKind k)
{
    switch (k) {
    case WebTokenKind::PhpWhitespace:
    case WebTokenKind::EndOfLine:
    case WebTokenKind::PhpComment:
    case WebTokenKind::PhpDocComment:
    case WebTokenKind::PhpDocCommentTag:
        return false;
    default:
        return true;
    }
}

std::vector<Anchor> anchorsOf(const QStringList &lines, const WebLexerOptions &options)
{
    std::vector<Anchor> out;
    WebLexer lexer(options);
    // The lexer is set up once, not per line, because a string, heredoc or comment may run on from
    // the line above.
    lexer.setStartMode(StartMarkup);
    lexer.resetRange();
    for (int i = 0; i < lines.size(); ++i) {
        lexer.setLine(lines.at(i), i + 1);
        for (;;) {
            // The current token is examined before the end-of-line test, so the last token of a
            // line is not lost. Tokens of zero length hold no text and are dropped.
            if (isAnchor(lexer.tokenKind()) && lexer.tokenLength() > 0)
                out.push_back({i, lexer.tokenStart(), lexer.tokenLength()});
            if (lexer.eol())
                break;
            lexer.next();
        }
    }
    return out;
}

TextCaret clipped(const QStringList &lines, TextCaret caret)
{
    if (lines.isEmpty())
        return {};
    // The column may equal the line's length, which is the caret position after its last
    // character.
    caret.line = std::clamp(caret.line, 0, int(lines.size()) - 1);
    caret.column = std::clamp(caret.column, 0, int(lines.at(caret.line).size()));
    return caret;
}

QString lineBreakOf(const QsciScintilla *editor)
{
    switch (editor->eolMode()) {
    case QsciScintilla::EolUnix: return QStringLiteral("\n");
    case QsciScintilla::EolMac: return QStringLiteral("\r");
    default: return QStringLiteral("\r\n");
    }
}

QString decode(const QsciScintilla *editor, const QByteArray &bytes)
{
    return editor->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray encode(const QsciScintilla *editor, QStringView text)
{
    return editor->isUtf8() ? text.toUtf8() : text.toLatin1();
}

// The editor's line as text, without its line break.
QString lineText(QsciScintilla *editor, int line)
{
    QString text = editor->text(line);
    // QScintilla returns the line with its break, and CR LF is two characters, so one chop would
    // not be enough.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

int screenRow(QsciScintilla *editor, int line)
{
    // Display lines are counted instead of document lines because folding and wrapping make the
    // two differ. The result is negative when the line lies above the visible area.
    const long visible =
        editor->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, (unsigned long)line);
    return int(visible) - editor->firstVisibleLine();
}

void replaceText(QsciScintilla *target, const QString &text, bool undoable)
{
    const bool readOnly = target->isReadOnly();
    // Scintilla ignores edits to a read-only document, so the flag is lifted for the replacement
    // and put back afterwards.
    target->setReadOnly(false);
    if (undoable) {
        target->beginUndoAction();
        // Replacing the whole selection goes through the undo history, unlike setText. It also
        // moves the caret, which FormatEditor sets again later.
        target->selectAll(true);
        target->replaceSelectedText(text);
        target->endUndoAction();
    } else {
        target->setText(text); // also clears the undo history
    }
    target->setReadOnly(readOnly);
}

} // namespace

TextCaret mapCaretThroughFormat(const QStringList &input, const QStringList &output,
                                TextCaret caret, const WebLexerOptions &options)
{
    caret = clipped(input, caret);
    const std::vector<Anchor> before = anchorsOf(input, options);
    const std::vector<Anchor> after = anchorsOf(output, options);
    // Tokens are paired purely by index, so one extra or missing token would shift every pair
    // after it. With different counts the mapping is given up.
    if (before.size() != after.size()) {
        qCWarning(lcBeautifierUi) << "code tokens differ after formatting:" << before.size()
                                  << "before," << after.size() << "after";
        return clipped(output, caret);
    }
    // The first token that holds the caret or starts after it.
    const auto it = std::find_if(before.begin(), before.end(), [&](const Anchor &a) {
        // The end of a token is exclusive: one at column 4 with length 3 holds carets 4 to 6, and
        // a caret at 7 belongs to the next token.
        return a.line > caret.line || (a.line == caret.line && a.start + a.length > caret.column);
    });
    if (it == before.end()) {
        if (output.isEmpty())
            return {};
        return {int(output.size()) - 1, int(output.last().size())};
    }
    // A caret at column 6 in a token starting at 4 is 2 characters inside it; if the token moves
    // to column 8, the caret lands at 10. A caret that precedes the token gets offset 0.
    const int inside = (it->line == caret.line && it->start < caret.column)
                           ? caret.column - it->start
                           : 0;
    const Anchor &target = after[size_t(it - before.begin())];
    // The offset is capped in case the formatted token is shorter than the original.
    return clipped(output, {target.line, target.start + std::min(inside, target.length)});
}

TextCaret editorCaret(QsciScintilla *editor)
{
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int line =
        int(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)pos));
    const long start =
        editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
    const long end =
        editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)line);
    const long upTo = std::clamp(pos, start, end); // a caret past the line end is clipped
    // SCI_GETTEXTRANGE writes a terminating null after the text, so the buffer has one extra byte,
    // which is chopped off below.
    QByteArray bytes(int(upTo - start) + 1, '\0');
    editor->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, upTo, bytes.data());
    bytes.chop(1);
    // Decoding turns the byte count into UTF-16 units: "é" takes two bytes in UTF-8 but is one
    // column.
    return {line, int(decode(editor, bytes).size())};
}

void setEditorCaret(QsciScintilla *editor, TextCaret caret)
{
    const int lines = editor->lines();
    caret.line = std::clamp(caret.line, 0, std::max(0, lines - 1));
    const QString text = lineText(editor, caret.line);
    int column = std::clamp(caret.column, 0, int(text.size()));
    if (column > 0 && column < text.size() && text.at(column - 1).isHighSurrogate())
        --column; // never between the halves of a character
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                             (unsigned long)caret.line);
    // The text left of the caret is encoded again to get its length in bytes, the reverse of
    // editorCaret.
    const long pos = start + encode(editor, QStringView(text).left(column)).size();
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)pos);
}

bool FormatEditor(TSynWebCodeFormat &formatter, QsciScintilla *source, QsciScintilla *target,
                  bool undoable, QString *error)
{
    if (!target)
        target = source;
    const QString input = source->text();
    // Caret and row must be read before the text is replaced, since source and target may be the
    // same editor.
    const TextCaret caret = editorCaret(source);
    const int row = screenRow(source, caret.line);
    const QStringList lines = splitLines(input);

    QString output;
    QString why;
    // The breaks the formatter writes follow the editor; a break of another kind inside a
    // string, a heredoc or the markup is content (PHP prints it) and keeps its kind.
    const bool ok = formatter.FormatText(input, &output, &why, lineBreakOf(source));
    if (!ok) {
        if (error)
            *error = why;
        if (target == source)
            return false;
        // A preview shows the text as it stands.
        output = input;
    }

    // When formatting failed, the target shows the input itself, so the caret needs no mapping.
    TextCaret landed = caret;
    if (ok)
        landed = mapCaretThroughFormat(lines, splitLines(output), caret,
                                       formatter.lexerOptions());
    if (target->text() != output)
        replaceText(target, output, undoable);
    // SCI_GOTOPOS scrolls the caret into view, so the caret is set first and the wanted scroll
    // position last.
    setEditorCaret(target, landed);
    const int first = int(target->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                                (unsigned long)landed.line)) - row;
    target->setFirstVisibleLine(std::max(0, first));
    return ok;
}

} // namespace tessellon
