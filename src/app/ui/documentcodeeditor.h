#pragma once

#include "app/encoding.h"
#include "debugger/xdebugbreakpoints.h"
#include "insight/codemanager.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace tessellon {

class TMainChildForm;

// One document as the code manager sees it: the editor's text, caret and location, and the
// language the parse starts in. It also keeps the document's code-insight flag and its
// breakpoint snapshot (the breakpoints of the text as last loaded or saved).
class TDocumentCodeEditor : public QObject, public CodeEditorInterface
{
    Q_OBJECT
public:
    explicit TDocumentCodeEditor(TMainChildForm *document);
    // Tells the code manager the editor is gone, if it has not been told already.
    ~TDocumentCodeEditor() override;

    QByteArray textUtf8() const override;
    CodePos caret() const override;
    QString location() const override;
    WebStartMode startMode() const override;

    TMainChildForm *document() const { return m_document; }
    // The code-insight flag: set on the first status change after registration; edits are
    // reported to the code manager only from then on.
    bool following() const { return m_following; }
    const QList<TXdebugLineMark> &breakpointSnapshot() const { return m_snapshot; }

private:
    friend class TDocumentInsight;

    TMainChildForm *m_document;
    QPointer<CodeManager> m_manager;
    bool m_following = false;
    QString m_registeredAs; // the name the code manager knows the document by
    QList<TXdebugLineMark> m_snapshot;
};

// Connects the workspace's documents to the code manager and to the debugger's breakpoint
// list: registration on New and Open, edits, tab changes, renames, saves, reloads and close.
// Either part may be absent; the main window detaches both before it frees them.
class TDocumentInsight : public QObject
{
    Q_OBJECT
public:
    TDocumentInsight(CodeManager *manager, TXdebugBreakpointList *breakpoints,
                     QObject *parent = nullptr);
    ~TDocumentInsight() override;

    CodeManager *codeManager() const { return m_manager; }
    TXdebugBreakpointList *breakpoints() const { return m_breakpoints; }

    // Closed files are decoded with the same rules as the editor's loads.
    void setEncodingOptions(const EncodingOptions &options);

    // A new document (registered under its default name) or a completed open (registered
    // under its location, breakpoint snapshot taken). `active`: the document has the focus.
    void documentCreated(TMainChildForm *document, bool active);
    void documentLoaded(TMainChildForm *document, bool active);
    // The document now in front, or none.
    void documentActivated(TMainChildForm *document);
    // The document is closing: breakpoints of unsaved edits are put back from the snapshot,
    // the code manager forgets the editor and the location.
    void documentClosing(TMainChildForm *document);
    // Forgets the code manager and the breakpoint list (both are about to be freed).
    void detach();

    TDocumentCodeEditor *editorOf(const TMainChildForm *document) const;

private:
    TDocumentCodeEditor *registerDocument(TMainChildForm *document, bool active);
    void takeSnapshot(TDocumentCodeEditor *editor);
    void followLocation(TDocumentCodeEditor *editor);
    void restoreSnapshot(TDocumentCodeEditor *editor);

    QPointer<CodeManager> m_manager;
    TXdebugBreakpointList *m_breakpoints;
    QHash<const TMainChildForm *, TDocumentCodeEditor *> m_editors;
};

} // namespace tessellon
