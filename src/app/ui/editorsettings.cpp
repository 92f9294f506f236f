#include "app/ui/editorsettings.h"

#include "app/settingsqt.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/editormarkers.h"
#include "app/ui/syntaxcolours.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace tessellon {

namespace {

using B = QsciScintillaBase;

const char *const kWantTabsProperty = "tessellonWantTabs";
const char *const kInsertCaretProperty = "tessellonInsertCaret";
const char *const kOverwriteCaretProperty = "tessellonOverwriteCaret";
const char *const kDragDropProperty = "tessellonDragDrop";

// Key bindings carry the modifiers in the high word.
constexpr long keyCode(int key, int modifiers = 0)
{
    return long(key) | (long(modifiers) << 16);
}

// Moves the focus on with Tab and Shift+Tab while the editor does not want tabs, and switches
// the caret shape when the overwrite mode is toggled. One per editor; it reads the editor's
// properties, so applying new settings needs no new filter.
class EditorKeyFilter : public QObject
{
public:
    explicit EditorKeyFilter(QsciScintilla *editor)
        : QObject(editor), m_editor(editor), m_viewport(editor->viewport())
    {
        editor->installEventFilter(this);
        editor->viewport()->installEventFilter(this);
        connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this] { updateCaret(); });
    }

    static EditorKeyFilter *of(QsciScintilla *editor)
    {
        for (QObject *child : editor->children()) {
            if (auto *f = dynamic_cast<EditorKeyFilter *>(child))
                return f;
        }
        return new EditorKeyFilter(editor);
    }

    void updateCaret()
    {
        const bool overwrite = m_editor->overwriteMode();
        const int choice = m_editor->property(overwrite ? kOverwriteCaretProperty
                                                        : kInsertCaretProperty)
                               .toInt();
        const long style = scintillaCaretStyle(choice);
        if (m_editor->SendScintilla(B::SCI_GETCARETSTYLE) != style)
            m_editor->SendScintilla(B::SCI_SETCARETSTYLE, style);
        // A half block and a bar of an insert caret differ in width only.
        const long width = choice == 1 && !overwrite ? 3 : choice == 2 ? 2 : 1;
        if (m_editor->SendScintilla(B::SCI_GETCARETWIDTH) != width)
            m_editor->SendScintilla(B::SCI_SETCARETWIDTH, width);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_editor && event->type() == QEvent::KeyPress
            && !m_editor->property(kWantTabsProperty).toBool()) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                const bool back = key->key() == Qt::Key_Backtab
                    || (key->modifiers() & Qt::ShiftModifier);
                moveFocus(!back);
                return true;
            }
        }
        // Without drag-and-drop editing, text dragged onto the editor is refused (Scintilla has
        // no switch for it); dropped files still reach the document.
        const QEvent::Type t = event->type();
        // The viewport is compared by the pointer taken at construction: while the editor is
        // being destroyed it is no scroll area any more, and asking it would be undefined.
        if (watched == m_viewport
            && (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop)
            && !m_editor->property(kDragDropProperty).toBool()) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasUrls()) {
                drop->ignore();
                return true;
            }
        }
        if (watched == m_editor && event->type() == QEvent::KeyRelease)
            updateCaret(); // Insert toggles the overwrite mode without any notification
        return false;
    }

private:
    void moveFocus(bool next)
    {
        QWidget *w = m_editor;
        do {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        } while (w && w != m_editor
                 && !((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()));
        if (w && w != m_editor)
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    QsciScintilla *m_editor;
    QWidget *m_viewport;
};

QFont editorFont(const QString &family, int pointSize)
{
    QFont font(family, pointSize);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

int scintillaCaretStyle(int choice)
{
    // Scintilla has a block and a line caret; the line is drawn vertical while inserting and
    // as a bar under the character while overwriting.
    return choice <= 1 ? B::CARETSTYLE_BLOCK : B::CARETSTYLE_LINE;
}

int scintillaSelectionMode(int choice)
{
    switch (choice) {
    case 0: return B::SC_SEL_RECTANGLE;
    case 1: return B::SC_SEL_LINES;
    default: return B::SC_SEL_STREAM;
    }
}

void applyEditorSettings(QsciScintilla *editor, QsciLexer *lexer, const DocumentSettings &s)
{
    const QFont font = editorFont(s.fontFamily, s.fontSize);
    const QColor background = toQColor(s.backgroundColor);
    editor->setFont(font);
    editor->setPaper(background);
    if (auto *web = qobject_cast<WebLexerAdapter *>(lexer);
        web && web->lexerOptions().phpVersion != s.phpVersion) {
        WebLexerOptions options = web->lexerOptions();
        options.phpVersion = s.phpVersion;
        web->setLexerOptions(options); // re-highlights the whole text
    }
    if (lexer) {
        static const QList<SyntaxScheme> kBuiltin = builtinSyntaxSchemes();
        applySyntaxColours(lexer, s.syntaxSchemes ? *s.syntaxSchemes : kBuiltin, font,
                           background);
    }

    // Gutter: line numbers in their own font and colour.
    editor->setMarginsFont(editorFont(s.gutterFontFamily, s.gutterFontSize));
    editor->setMarginsBackgroundColor(toQColor(s.gutterColor));
    editor->setMarginWidth(0, s.showGutter ? QStringLiteral("000000") : QString());
    editor->setMarginLineNumbers(0, s.showGutter);
    // The symbol margin beside the numbers holds breakpoints, the execution point and the
    // search and syntax marks.
    editor->setMarginType(1, QsciScintilla::SymbolMargin);
    editor->setMarginMarkerMask(1, editormarkers::kSymbolMarginMask);
    editor->setMarginWidth(1, s.showGutter ? editormarkers::kSymbolMarginWidth : 0);
    // Clicks in the gutter set breakpoints or bookmarks or select the line, by the setting,
    // and do nothing with "None": the margins always report clicks, since an insensitive
    // margin would select the clicked line itself.
    editor->setMarginSensitivity(0, true);
    editor->setMarginSensitivity(1, true);
    applyDesktopColours(editor, lexer, s);

    if (s.rightEdge > 0) {
        editor->setEdgeMode(QsciScintilla::EdgeLine);
        editor->setEdgeColumn(s.rightEdge);
    } else {
        editor->setEdgeMode(QsciScintilla::EdgeNone);
    }
    editor->setEdgeColor(toQColor(s.edgeColor));
    editor->setCaretLineVisible(true);
    editor->setCaretLineBackgroundColor(toQColor(s.activeLineColor));

    // Extra spacing goes half above, half below the text, so the text stays centred.
    const int above = s.extraLineSpacing / 2;
    editor->SendScintilla(B::SCI_SETEXTRAASCENT, long(above));
    editor->SendScintilla(B::SCI_SETEXTRADESCENT, long(s.extraLineSpacing - above));

    editor->setTabWidth(s.tabWidth);
    editor->setIndentationsUseTabs(!s.tabsToSpaces);
    editor->setAutoIndent(s.autoIndent);
    editor->setWrapMode(s.wordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    editor->setWhitespaceVisibility(s.showSpecialChars ? QsciScintilla::WsVisible
                                                       : QsciScintilla::WsInvisible);
    // Past the end of a line the caret moves into virtual space, as far as the user likes.
    long virtualSpace = B::SCVS_RECTANGULARSELECTION;
    if (s.scrollPastEol)
        virtualSpace |= B::SCVS_USERACCESSIBLE;
    editor->SendScintilla(B::SCI_SETVIRTUALSPACEOPTIONS, virtualSpace);

    // Home goes to the first non-blank character first (then to the line start) when smart;
    // End goes to the end of the wrapped part of the line first when smart.
    const long shift = B::SCMOD_SHIFT;
    editor->SendScintilla(B::SCI_ASSIGNCMDKEY, keyCode(B::SCK_HOME),
                          long(s.smartHome ? B::SCI_VCHOMEWRAP : B::SCI_HOMEDISPLAY));
    editor->SendScintilla(B::SCI_ASSIGNCMDKEY, keyCode(B::SCK_HOME, shift),
                          long(s.smartHome ? B::SCI_VCHOMEWRAPEXTEND : B::SCI_HOMEDISPLAYEXTEND));
    editor->SendScintilla(B::SCI_ASSIGNCMDKEY, keyCode(B::SCK_END),
                          long(s.smartEnd ? B::SCI_LINEENDWRAP : B::SCI_LINEEND));
    editor->SendScintilla(B::SCI_ASSIGNCMDKEY, keyCode(B::SCK_END, shift),
                          long(s.smartEnd ? B::SCI_LINEENDWRAPEXTEND : B::SCI_LINEENDEXTEND));

    editor->setProperty(kDragDropProperty, s.dragDrop);

    // Scintilla sets a selection mode "sticky" (caret moves extend the selection); setting the
    // same mode a second time clears that again and keeps the mode.
    const long mode = scintillaSelectionMode(s.selectionMode);
    editor->SendScintilla(B::SCI_SETSELECTIONMODE, mode);
    editor->SendScintilla(B::SCI_SETSELECTIONMODE, mode);

    editor->setProperty(kWantTabsProperty, s.wantTabs);
    editor->setProperty(kInsertCaretProperty, s.insertCaret);
    editor->setProperty(kOverwriteCaretProperty, s.overwriteCaret);
    EditorKeyFilter::of(editor)->updateCaret();
    editor->viewport()->update();
}

} // namespace tessellon
