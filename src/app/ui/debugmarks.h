#pragma once

#include "debugger/xdebugbreakpoints.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QsciScintilla;

namespace tessellon {

class TMainChildForm;

// The debugger's marks in the editors: one gutter mark per line breakpoint (enabled, disabled
// or conditional), the execution-line mark with its line colour, gutter clicks that toggle
// breakpoints, breakpoints that follow their lines as text is inserted or deleted above them,
// and the hover that asks for the evaluate hint.
//
// The breakpoint list holds the lines; the marks are redrawn from it. Edits are followed from
// the editor's modification notifications: lines inserted or deleted above a breakpoint move
// it at once (each move reaches live sessions through the list's change event). A deletion
// followed at the same place by an insertion (a replace, such as the trimming done on save or
// a reformat) keeps each breakpoint of the replaced block at its line within the block, as
// far as the new block reaches, instead of collapsing them all onto its first line.
class TXdebugSynEditManager : public QObject
{
    Q_OBJECT
public:
    TXdebugSynEditManager(TXdebugBreakpointList *breakpoints, QObject *parent = nullptr);
    ~TXdebugSynEditManager() override;

    // Starts following a document (idempotent); its marks are drawn at once.
    void attach(TMainChildForm *document);
    // Redraws the breakpoint marks of a document / of every document showing `fileName`.
    void RebuildEditorMarks(TMainChildForm *document);
    void RebuildFileMarks(const QString &fileName);
    // Called for every change of the breakpoint list.
    void breakpointChanged(const TXdebugBreakpoint &bp, TXdebugListEventType action);

    // The execution-line mark: one at a time, in one document.
    void ShowRunMark(TMainChildForm *document, int line);
    void RemoveRunMark();
    TMainChildForm *runMarkDocument() const { return m_runDocument; }
    int runMarkLine() const; // 1-based; 0 when there is none

    // Gutter clicks toggle breakpoints (the gutter option "Breakpoint" or
    // "Breakpoint/bookmark"); otherwise a click in the line numbers selects the line.
    void setGutterTogglesBreakpoints(bool on);
    bool gutterTogglesBreakpoints() const { return m_gutterToggles; }

    // Settles an edit that is still waiting to see whether it is a replace (tests, and
    // before a gutter click reads the list).
    void settle(TMainChildForm *document);

    // The evaluate hint: while `HoverActive` answers true, a mouse rest of kHoverMs over an
    // editor hands the expression under the mouse (the selection when the mouse is in it,
    // else a "$" variable) and the screen point just below it to `OnHover`. A key, a click
    // or a scroll in the editor calls `OnHoverEnd(false)`; a rest over nothing to evaluate
    // calls `OnHoverEnd(true)` (the hint stays while the mouse is over it).
    std::function<bool()> HoverActive;
    std::function<void(TMainChildForm *, const QString &expression, const QPoint &globalAt)>
        OnHover;
    std::function<void(bool byRest)> OnHoverEnd;
    static constexpr int kHoverMs = 500;
    // The expression the hover would evaluate at a point of the editor's viewport; empty when
    // there is none.
    static QString expressionAt(QsciScintilla *editor, const QPoint &at, QPoint *below = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tracker;
    void defineMarkers(QsciScintilla *editor);
    void onModified(TMainChildForm *document, long position, int type, long length,
                    int linesAdded);
    void applyMoves(TMainChildForm *document, const QHash<int, int> &lines);
    QList<QPair<int, int>> fileLines(const QString &fileName) const; // (unique id, line 0-based)
    void hoverFired();

    TXdebugBreakpointList *m_list;
    QHash<TMainChildForm *, Tracker *> m_trackers;
    QPointer<TMainChildForm> m_runDocument;
    int m_runHandle = -1;
    int m_runLineHandle = -1;
    bool m_gutterToggles = true;
    bool m_applying = false; // moves made here redraw once, at the end
    QTimer m_hover;
    QPointer<TMainChildForm> m_hoverDocument;
    QPoint m_hoverAt;
};

} // namespace tessellon
