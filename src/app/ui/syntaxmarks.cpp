/*
 * Draws one syntax error mark per editor and shows its message while the mouse rests on the marked
 * line. All state lives in the editor itself: markers hold the line, an indicator holds the
 * squiggle and dynamic properties hold the message, so the query functions need nothing but the
 * editor pointer. Setting a mark first wipes the previous one, then places the new one if the line
 * exists.
 */
#include "app/ui/syntaxmarks.h"

#include <QToolTip>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// Numbers clear of the lexers' indicators (0-7) and of the low markers bookmarks and
// breakpoints take.
constexpr int kIndicator = 20;
// The gutter mark and the line background are separate markers, so a gutter-only mark can set the
// first without the second.
constexpr int kGutterMarker = 22;
constexpr int kLineMarker = 23;
const char *const kMessageProperty = "tessellonSyntaxMessage";
const char *const kHookedProperty = "tessellonSyntaxHooked";

void prepare(QsciScintilla *editor, const QColor &colour)
{
    editor->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndicator,
                          long(QsciScintilla::INDIC_SQUIGGLE));
    editor->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndicator, QColor(Qt::red));
    editor->markerDefine(QsciScintilla::LeftRectangle, kGutterMarker);
    editor->setMarkerBackgroundColor(QColor(Qt::red), kGutterMarker);
    editor->markerDefine(QsciScintilla::Background, kLineMarker);
    editor->setMarkerBackgroundColor(colour, kLineMarker);
    // The line-number margin shows the gutter mark too (the symbol margin may be hidden).
    for (int margin = 0; margin < 2; ++margin)
        editor->setMarginMarkerMask(margin,
                                    editor->marginMarkerMask(margin) | (1 << kGutterMarker));
    // The styles above are applied again on each call, so a new colour takes effect, but the dwell
    // handlers may be connected only once per editor; the property remembers that.
    if (editor->property(kHookedProperty).toBool())
        return;
    editor->setProperty(kHookedProperty, true);
    editor->SendScintilla(QsciScintilla::SCI_SETMOUSEDWELLTIME, 400);
    QObject::connect(editor, &QsciScintilla::SCN_DWELLSTART, editor,
                     [editor](int position, int x, int y) {
                         const int line = syntaxErrorMarkLine(editor);
                         if (line <= 0 || position < 0)
                             return;
                         const long at = editor->SendScintilla(
                             QsciScintilla::SCI_LINEFROMPOSITION, position);
                         if (at + 1 != line)
                             return;
                         QToolTip::showText(editor->viewport()->mapToGlobal(QPoint(x, y)),
                                            syntaxErrorMarkMessage(editor), editor->viewport());
                     });
    QObject::connect(editor, &QsciScintilla::SCN_DWELLEND, editor,
                     [] { QToolTip::hideText(); });
}

} // namespace

void setSyntaxErrorMark(QsciScintilla *editor, int line, const QString &message,
                        const QColor &colour, bool gutterOnly)
{
    if (!editor)
        return;
    prepare(editor, colour);
    editor->markerDeleteAll(kGutterMarker);
    editor->markerDeleteAll(kLineMarker);
    // Clearing and filling both act on the current indicator, so it must be selected before
    // either; otherwise the lexer's or another feature's indicator would be changed.
    editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, (unsigned long)kIndicator);
    editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL,
                          editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    editor->setProperty(kMessageProperty, QString());
    if (line <= 0 || line > editor->lines())
        return;
    editor->markerAdd(line - 1, kGutterMarker);
    editor->setProperty(kMessageProperty, message);
    if (gutterOnly)
        return;
    editor->markerAdd(line - 1, kLineMarker);
    // Under the line's text, leading blanks left out.
    long start = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                       (unsigned long)(line - 1));
    const long end = editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION,
                                           (unsigned long)(line - 1));
    const QString text = editor->text(line - 1);
    int blanks = 0;
    while (blanks < text.size() && (text.at(blanks) == QLatin1Char(' ') ||
                                    text.at(blanks) == QLatin1Char('\t')))
        ++blanks;
    // Blanks take one byte each, so their count can be added to a byte position: start 100, end
    // 107 and 4 blanks give 104 to 107. A line of blanks alone keeps its full range, and an empty
    // line gets no squiggle.
    if (start + blanks < end)
        start += blanks;
    if (end > start)
        editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, (unsigned long)start,
                              end - start);
    editor->setToolTip(QString());
}

int syntaxErrorMarkLine(QsciScintilla *editor)
{
    if (!editor)
        return 0;
    // Scintilla moves markers along with their lines, so the answer follows edits made above the
    // mark since it was set.
    const int line = editor->markerFindNext(0, 1u << kGutterMarker);
    return line < 0 ? 0 : int(line) + 1;
}

QString syntaxErrorMarkMessage(QsciScintilla *editor)
{
    return editor ? editor->property(kMessageProperty).toString() : QString();
}

bool syntaxErrorSquiggleAt(QsciScintilla *editor, int position)
{
    return editor && editor->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT,
                                           (unsigned long)kIndicator, long(position)) != 0;
}

} // namespace tessellon
