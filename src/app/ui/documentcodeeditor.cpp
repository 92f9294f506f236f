/*
 * Lets the code manager read open documents and keeps it and the breakpoint list in step with
 * them. Each registered document gets one adapter object, held in a map keyed by the document,
 * which supplies text, caret, location and start mode. Registration connects the document's
 * signals, so edits, renames, saves and reloads pass through that adapter. A snapshot of the
 * file's breakpoints is taken on load and save, and put back when unsaved edits are dropped.
 * Detaching clears the manager from every adapter, since adapters can live on with their
 * documents.
 */
#include "app/ui/documentcodeeditor.h"

#include "app/ui/mainchildform.h"
#include "insight/ui/editortext.h"

#include <Qsci/qsciscintilla.h>

namespace tessellon {

// The document is the QObject parent, so an adapter that is not deleted earlier goes with it.
TDocumentCodeEditor::TDocumentCodeEditor(TMainChildForm *document)
    : QObject(document), m_document(document)
{
}

// Closing and detaching clear m_manager first, so the call below runs only when the adapter dies
// in some other way, such as with its document.
TDocumentCodeEditor::~TDocumentCodeEditor()
{
    // The manager reads editors through this object; it must never outlive the registration.
    if (m_manager)
        m_manager->editorClosed(this);
}

QByteArray TDocumentCodeEditor::textUtf8() const
{
    return editorTextUtf8(m_document->EditMemo());
}

CodePos TDocumentCodeEditor::caret() const
{
    int line = 0, col = 0;
    m_document->EditMemo()->getCursorPosition(&line, &col);
    return {col + 1, line + 1};
}

QString TDocumentCodeEditor::location() const
{
    return m_document->location();
}

WebStartMode TDocumentCodeEditor::startMode() const
{
    switch (m_document->highlighter()) {
    case HighlighterKind::Css:
        return StartCss;
    case HighlighterKind::JavaScript:
        return StartScript;
    default:
        return StartMarkup;
    }
}

// ---------------------------------------------------------------------------------------------

TDocumentInsight::TDocumentInsight(CodeManager *manager, TXdebugBreakpointList *breakpoints,
                                   QObject *parent)
    : QObject(parent), m_manager(manager), m_breakpoints(breakpoints)
{
}

TDocumentInsight::~TDocumentInsight()
{
    detach();
}

void TDocumentInsight::setEncodingOptions(const EncodingOptions &options)
{
    if (!m_manager)
        return;
    // The lambda holds its own copy of the options, so later changes to the caller's object have
    // no effect until this is called again.
    m_manager->setFileDecoder(
        [options](const QByteArray &bytes) { return decodeFileBytes(bytes, options).text; });
}

TDocumentCodeEditor *TDocumentInsight::editorOf(const TMainChildForm *document) const
{
    return m_editors.value(document, nullptr);
}

// A document already registered gets its existing adapter back, and `active` is then ignored.
TDocumentCodeEditor *TDocumentInsight::registerDocument(TMainChildForm *document, bool active)
{
    if (TDocumentCodeEditor *known = editorOf(document))
        return known;
    auto *editor = new TDocumentCodeEditor(document);
    editor->m_manager = m_manager;
    // Keeps the name given to the manager, because the document's own location has already changed
    // when a rename is noticed.
    editor->m_registeredAs = document->location();
    m_editors.insert(document, editor);
    // `document` serves only as a map key here, so it is never dereferenced while it is being
    // destroyed.
    connect(editor, &QObject::destroyed, this, [this, document] { m_editors.remove(document); });

    // The code-insight flag follows the first status change; from then on every edit, and a
    // reload's new text, reach the code manager.
    connect(document, &TMainChildForm::statusChanged, editor,
            [editor] { editor->m_following = true; });
    connect(document->EditMemo(), &QsciScintilla::textChanged, editor, [editor] {
        if (editor->m_following && editor->m_manager)
            editor->m_manager->documentChanged(editor);
    });
    // Save As, a rename, or a new name for a document never saved.
    connect(document, &TMainChildForm::titleChanged, editor,
            [this, editor] { followLocation(editor); });
    connect(document, &TMainChildForm::locationChanged, editor,
            [this, editor] { followLocation(editor); });
    connect(document, &TMainChildForm::saveFinished, editor, [this, editor](bool ok) {
        if (ok)
            takeSnapshot(editor);
    });
    // A reload drops the unsaved edits, and with them the breakpoints set since the text was
    // last loaded or saved.
    connect(document, &TMainChildForm::loadFinished, editor, [this, editor](bool ok) {
        if (!ok)
            return;
        // The restore must come first: a snapshot taken before it would record the very
        // breakpoints that are to be dropped.
        restoreSnapshot(editor);
        takeSnapshot(editor);
    });

    if (m_manager) {
        m_manager->addOpenFile(editor->m_registeredAs, editor);
        if (active)
            m_manager->setActiveEditor(editor);
    }
    return editor;
}

void TDocumentInsight::documentCreated(TMainChildForm *document, bool active)
{
    registerDocument(document, active);
}

void TDocumentInsight::documentLoaded(TMainChildForm *document, bool active)
{
    takeSnapshot(registerDocument(document, active));
}

void TDocumentInsight::documentActivated(TMainChildForm *document)
{
    if (!m_manager)
        return;
    // A null or unregistered document leaves the manager with no active editor.
    TDocumentCodeEditor *editor = document ? editorOf(document) : nullptr;
    m_manager->setActiveEditor(editor);
}

void TDocumentInsight::documentClosing(TMainChildForm *document)
{
    TDocumentCodeEditor *editor = editorOf(document);
    if (!editor)
        return;
    // Runs while the adapter still exists, as it supplies both the location and the snapshot.
    if (document->isModified())
        restoreSnapshot(editor);
    if (m_manager) {
        // No projects yet: every document lies outside the project, so its entry goes too.
        m_manager->editorClosed(editor);
        m_manager->removeFile(editor->m_registeredAs);
    }
    // Keeps the destructor from reporting the closing a second time.
    editor->m_manager = nullptr;
    m_editors.remove(document);
    delete editor;
}

void TDocumentInsight::detach()
{
    if (m_manager)
        m_manager->setActiveEditor(nullptr);
    for (TDocumentCodeEditor *editor : std::as_const(m_editors)) {
        if (m_manager)
            m_manager->editorClosed(editor);
        editor->m_manager = nullptr;
    }
    m_manager = nullptr;
    m_breakpoints = nullptr;
}

void TDocumentInsight::takeSnapshot(TDocumentCodeEditor *editor)
{
    if (m_breakpoints)
        editor->m_snapshot = m_breakpoints->FileBreakpoints(editor->location());
}

void TDocumentInsight::restoreSnapshot(TDocumentCodeEditor *editor)
{
    if (m_breakpoints)
        m_breakpoints->RestoreFileBreakpoints(editor->location(), editor->m_snapshot);
}

// Does nothing when the name is unchanged, so two signals for one rename move the breakpoints
// once. From "a.php" to "b.php", the old name must be read before m_registeredAs is overwritten.
void TDocumentInsight::followLocation(TDocumentCodeEditor *editor)
{
    const QString now = editor->location();
    const QString old = editor->m_registeredAs;
    if (now == old)
        return;
    editor->m_registeredAs = now;
    if (m_manager)
        m_manager->documentRenamed(now, editor);
    if (m_breakpoints)
        m_breakpoints->RenameFileBreakpoints(old, now);
}

} // namespace tessellon
