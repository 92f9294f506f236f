/*
 * Draws the debugger's marks in the editors from the breakpoint list, and rewrites the list's line
 * numbers when text is edited. attach() sets a document up: it creates the tracker, defines the
 * marker images and connects the editor's signals. A modification goes to onModified(), which
 * turns it into moves keyed by breakpoint id, and applyMoves() writes these to the list and
 * redraws. Lines are 1-based in the list and the public calls, 0-based in Scintilla, fileLines()
 * and the moves. Mouse rests go through eventFilter(), a timer and hoverFired() to the hint
 * callbacks.
 */
#include "app/ui/debugmarks.h"

#include "app/ui/editormarkers.h"
#include "app/ui/mainchildform.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <utility>

namespace tessellon {

namespace {

using B = QsciScintillaBase;
namespace mk = editormarkers;

constexpr int kMarkSize = 12;

QImage disc(const QColor &fill, const QColor &edge, bool hollow, bool withBar)
{
    QImage image(kMarkSize, kMarkSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before the antialiased edges
    // are blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1.2));
    p.setBrush(hollow ? QBrush(Qt::transparent) : QBrush(fill));
    // The ellipse is inset by one pixel so the 1.2 wide outline fits: it spans 1 to 11, and the
    // pen reaches about 0.4 to 11.6 of the 12 pixels.
    p.drawEllipse(QRectF(1, 1, kMarkSize - 2, kMarkSize - 2));
    if (withBar) { // a condition: two white bars across the disc
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(3.5, 4.5), QPointF(kMarkSize - 3.5, 4.5));
        p.drawLine(QPointF(3.5, 7.5), QPointF(kMarkSize - 3.5, 7.5));
    }
    return image;
}

QImage arrow()
{
    QImage image(kMarkSize, kMarkSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xff, 0xd0, 0x20));
    const QPointF points[] = {{1, 3.5}, {6, 3.5}, {6, 0.5}, {11, 6}, {6, 11.5}, {6, 8.5},
                              {1, 8.5}};
    // The count must match the array above: seven corners, with the tip at (11, 6) pointing right.
    p.drawPolygon(points, 7);
    return image;
}

// Gives the 0-based line holding a Scintilla position. Positions are byte offsets into the
// document, not character counts.
long lineOf(QsciScintilla *editor, long position)
{
    return editor->SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
}

} // namespace

// Per document: a deletion of whole lines waiting to see whether an insertion at the same
// place follows (a replace).
struct TXdebugSynEditManager::Tracker
{
    QPointer<TMainChildForm> document;
    // Lines a deletion announced before it happened, applied once it has: the marks can only
    // be redrawn on the text as it is after the change.
    QHash<int, int> afterDelete;
    // True while `held` waits for a decision. The list still carries the old line numbers of the
    // held breakpoints during that time, so code that reads lines has to call settle() first or
    // leave those ids out.
    bool pending = false;
    // Where the deletion started. Only an insertion at exactly this position counts as the second
    // half of a replace.
    long position = 0;
    int first = 0;                  // the line the deletion started in (0-based)
    QList<QPair<int, int>> held;    // (unique id, line offset from `first`) of removed lines
};

TXdebugSynEditManager::TXdebugSynEditManager(TXdebugBreakpointList *breakpoints,
                                             QObject *parent)
    : QObject(parent), m_list(breakpoints)
{
    // Single shot, so one rest of the mouse gives at most one hint request; each mouse move starts
    // the wait again.
    m_hover.setSingleShot(true);
    m_hover.setInterval(kHoverMs);
    connect(&m_hover, &QTimer::timeout, this, &TXdebugSynEditManager::hoverFired);
}

TXdebugSynEditManager::~TXdebugSynEditManager()
{
    // The hash holds plain pointers that this object owns. A tracker is freed here or when its
    // document is destroyed, whichever comes first.
    qDeleteAll(m_trackers);
}

void TXdebugSynEditManager::defineMarkers(QsciScintilla *editor)
{
    editor->markerDefine(disc(QColor(0xd0, 0x20, 0x20), QColor(0x90, 0x10, 0x10), false, false),
                         mk::kBreakpoint);
    editor->markerDefine(disc(Qt::transparent, QColor(0x90, 0x90, 0x90), true, false),
                         mk::kBreakpointDisabled);
    editor->markerDefine(disc(QColor(0xd0, 0x20, 0x20), QColor(0x90, 0x10, 0x10), false, true),
                         mk::kBreakpointConditional);
    editor->markerDefine(arrow(), mk::kExecutionPoint);
    // A background marker colours the whole line instead of drawing in the margin, so the stopped
    // line gets two markers: this one and the arrow.
    editor->markerDefine(QsciScintilla::Background, mk::kExecutionLine);
    editor->setMarkerBackgroundColor(QColor(0xff, 0xe8, 0x70), mk::kExecutionLine);
    // Translucent, so the line keeps its colour also when the caret line is drawn over it.
    editor->SendScintilla(B::SCI_MARKERSETALPHA, static_cast<unsigned long>(mk::kExecutionLine),
                          long(150));
}

void TXdebugSynEditManager::setGutterTogglesBreakpoints(bool on)
{
    // The margins always report clicks (the editor settings make them sensitive); this only
    // decides whether a click is a breakpoint's.
    m_gutterToggles = on;
}

void TXdebugSynEditManager::attach(TMainChildForm *document)
{
    // A second attach would connect the signals twice, and each edit would then move the
    // breakpoints twice.
    if (!document || m_trackers.contains(document))
        return;
    auto *t = new Tracker;
    t->document = document;
    // The tracker must be registered before the rebuild at the end of this method, because
    // RebuildEditorMarks() ignores documents that have none.
    m_trackers.insert(document, t);
    QsciScintilla *editor = document->EditMemo();
    defineMarkers(editor);
    // The modifications followed here must be reported whatever else narrowed the mask.
    const long mask = editor->SendScintilla(B::SCI_GETMODEVENTMASK);
    // The flags are added to the mask already set, so events that other listeners rely on keep
    // being reported.
    editor->SendScintilla(B::SCI_SETMODEVENTMASK,
                          static_cast<unsigned long>(mask | B::SC_MOD_INSERTTEXT
                                                     | B::SC_MOD_DELETETEXT
                                                     | B::SC_MOD_BEFOREDELETE));
    // The document is already being torn down when this runs, so the pointer serves only as a hash
    // key and is not dereferenced.
    connect(document, &QObject::destroyed, this, [this, document] {
        delete m_trackers.take(document);
        if (m_hoverDocument == document)
            m_hover.stop();
    });
    connect(editor, &QsciScintilla::marginClicked, this,
            [this, document](int, int line, Qt::KeyboardModifiers) {
                if (!m_gutterToggles)
                    return;
                // A deletion may still be undecided, with held breakpoints at their old lines.
                // Settling first makes the toggle compare the clicked line with up-to-date
                // numbers.
                settle(document);
                m_list->ToggleBreakpoint(document->location(), line + 1);
            });
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this, document](int position, int type, const char *, int length, int linesAdded,
                             int, int, int, int, int) {
                onModified(document, position, type, length, linesAdded);
            });
    // A file name that changes (Save As, a rename) takes the marks of its new name.
    connect(document, &TMainChildForm::locationChanged, this,
            [this, document] { RebuildEditorMarks(document); });
    // Mouse events arrive at the viewport and key presses at the editor itself, so the filter is
    // needed on both.
    editor->viewport()->installEventFilter(this);
    editor->installEventFilter(this);
    RebuildEditorMarks(document);
}

// Lists the line breakpoints of one file as 0-based lines, matching Scintilla. File names are
// compared as exact strings, and disabled breakpoints are included because they must follow the
// text too.
QList<QPair<int, int>> TXdebugSynEditManager::fileLines(const QString &fileName) const
{
    QList<QPair<int, int>> lines;
    for (int i = 0; i < m_list->Count(); ++i) {
        const TXdebugBreakpoint &bp = m_list->Item(i);
        if (bp.kind == TXdebugBreakpointKind::Line && bp.fileName == fileName)
            lines.append({bp.uniqueId, bp.line - 1});
    }
    return lines;
}

// Clears the three breakpoint markers and adds them again from the list, which makes the list the
// only source of truth. The execution markers are left alone. A breakpoint beyond the end of the
// text gets no mark but stays in the list.
void TXdebugSynEditManager::RebuildEditorMarks(TMainChildForm *document)
{
    if (!document || !m_trackers.contains(document))
        return;
    QsciScintilla *editor = document->EditMemo();
    for (int marker : {mk::kBreakpoint, mk::kBreakpointDisabled, mk::kBreakpointConditional})
        editor->markerDeleteAll(marker);
    const QString file = document->location();
    const int lines = editor->lines();
    for (int i = 0; i < m_list->Count(); ++i) {
        const TXdebugBreakpoint &bp = m_list->Item(i);
        if (bp.kind != TXdebugBreakpointKind::Line || bp.fileName != file || bp.line < 1
            || bp.line > lines)
            continue;
        // Disabled wins over conditional: a disabled breakpoint with a condition shows the hollow
        // grey disc. A hit value above zero counts as a condition.
        const int marker = !bp.enabled ? mk::kBreakpointDisabled
            : (!bp.condition.isEmpty() || bp.hitValue > 0) ? mk::kBreakpointConditional
                                                            : mk::kBreakpoint;
        editor->markerAdd(bp.line - 1, marker);
    }
}

void TXdebugSynEditManager::RebuildFileMarks(const QString &fileName)
{
    for (Tracker *t : std::as_const(m_trackers)) {
        if (t->document && t->document->location() == fileName)
            RebuildEditorMarks(t->document);
    }
}

void TXdebugSynEditManager::breakpointChanged(const TXdebugBreakpoint &bp, TXdebugListEventType)
{
    // applyMoves() changes the list many times in a row and redraws at its end; reacting to each
    // change here would redraw from half-moved lines.
    if (m_applying || bp.kind != TXdebugBreakpointKind::Line)
        return;
    RebuildFileMarks(bp.fileName);
}

void TXdebugSynEditManager::ShowRunMark(TMainChildForm *document, int line)
{
    // The old mark goes first, even when the new place turns out to be invalid, so a stale
    // execution line is not left behind.
    RemoveRunMark();
    if (!document || line < 1)
        return;
    // The document may not be followed yet, and without attach() its execution markers would have
    // no image or colour.
    attach(document);
    QsciScintilla *editor = document->EditMemo();
    if (line > editor->lines())
        return;
    m_runDocument = document;
    // The handles, not the line number, are kept: Scintilla moves a marker with its text, and the
    // handle still finds it after edits.
    m_runHandle = editor->markerAdd(line - 1, mk::kExecutionPoint);
    m_runLineHandle = editor->markerAdd(line - 1, mk::kExecutionLine);
}

void TXdebugSynEditManager::RemoveRunMark()
{
    if (m_runDocument) {
        QsciScintilla *editor = m_runDocument->EditMemo();
        if (m_runHandle >= 0)
            editor->markerDeleteHandle(m_runHandle);
        if (m_runLineHandle >= 0)
            editor->markerDeleteHandle(m_runLineHandle);
    }
    // The handles are reset also when the document is gone, since a handle means nothing in
    // another editor.
    m_runDocument = nullptr;
    m_runHandle = m_runLineHandle = -1;
}

int TXdebugSynEditManager::runMarkLine() const
{
    if (!m_runDocument || m_runHandle < 0)
        return 0;
    // Asks the editor where the marker is now, so the answer follows edits made since
    // ShowRunMark(). A handle that no longer exists gives -1, reported as 0.
    const int line = m_runDocument->EditMemo()->markerLine(m_runHandle);
    return line < 0 ? 0 : line + 1;
}

void TXdebugSynEditManager::onModified(TMainChildForm *document, long position, int type,
                                       long length, int linesAdded)
{
    const bool insert = type & B::SC_MOD_INSERTTEXT;
    const bool beforeDelete = type & B::SC_MOD_BEFOREDELETE;
    const bool deleted = type & B::SC_MOD_DELETETEXT;
    if (!insert && !beforeDelete && !deleted)
        return;
    Tracker *t = m_trackers.value(document);
    if (!t)
        return;
    if (document->isLoading()) {
        // The whole text is being replaced by a load; the breakpoints are put back from the
        // document's snapshot or redrawn once it is done.
        t->pending = false;
        t->held.clear();
        t->afterDelete.clear();
        return;
    }
    if (deleted) {
        // The stored moves are taken out before they are applied, so they cannot be used again by
        // a later deletion.
        const QHash<int, int> moves = std::exchange(t->afterDelete, {});
        applyMoves(document, moves);
        return;
    }
    // Typing within a line changes no line number.
    if (insert && linesAdded == 0 && !t->pending)
        return;
    QsciScintilla *editor = document->EditMemo();
    if (beforeDelete) {
        // An earlier deletion that is still held must reach the list first, since the lines read
        // below are taken from there.
        settle(document);
        const int first = int(lineOf(editor, position));
        const int last = int(lineOf(editor, position + length));
        // A deletion inside one line changes no line number.
        if (first == last)
            return;
        const QList<QPair<int, int>> lines = fileLines(document->location());
        if (lines.isEmpty())
            return;
        const int removed = last - first;
        QList<QPair<int, int>> held;
        for (const auto &[id, line] : lines) {
            if (line > last)
                t->afterDelete.insert(id, line - removed);
            else if (line > first)
                held.append({id, line - first}); // decided by what comes next
        }
        if (!held.isEmpty()) {
            t->pending = true;
            t->position = position;
            t->first = first;
            // The zero timer fires when control returns to the event loop. The insertion of a
            // replace made in one go arrives before that and finds the block still pending.
            t->held = held;
            // A plain deletion is settled once the current edit is over.
            QTimer::singleShot(0, this, [this, d = QPointer<TMainChildForm>(document)] {
                if (d)
                    settle(d);
            });
        }
        // Redrawn after the deletion also when no line number changes: id 0, which no
        // breakpoint has, asks for the redraw alone.
        if (t->afterDelete.isEmpty())
            t->afterDelete.insert(0, 0);
        return;
    }
    // An insertion.
    const int first = int(lineOf(editor, position));
    QHash<int, int> moves;
    // The moves below the block start from numbers the deletion already lowered: 9 became 6, and
    // an insertion of 3 lines makes it 9 again.
    if (t->pending && t->position == position) {
        // A replace: the removed lines' breakpoints keep their place within the new block.
        const QList<QPair<int, int>> lines = fileLines(document->location());
        QSet<int> heldIds;
        for (const auto &[id, offset] : std::as_const(t->held)) {
            moves.insert(id, t->first + std::min(offset, linesAdded));
            heldIds.insert(id);
        }
        // Must be cleared before applyMoves(), which puts off its search for duplicates while a
        // deletion is pending.
        t->pending = false;
        t->held.clear();
        for (const auto &[id, line] : lines) {
            if (!heldIds.contains(id) && line > first)
                moves.insert(id, line + linesAdded);
        }
    } else {
        // An insertion elsewhere shows that the earlier deletion was no replace. It is settled
        // before the lines are read from the list.
        settle(document);
        if (linesAdded == 0)
            return;
        // Text inserted at the very start of a line pushes that line down too.
        const bool atLineStart = editor->SendScintilla(
                                     B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first))
            == position;
        for (const auto &[id, line] : fileLines(document->location())) {
            if (line > first || (atLineStart && line == first))
                moves.insert(id, line + linesAdded);
        }
    }
    applyMoves(document, moves);
}

// Ends the wait of a plain deletion: the held breakpoints all land on the line where it started,
// and applyMoves() then merges those that share it. Does nothing when no deletion is pending.
void TXdebugSynEditManager::settle(TMainChildForm *document)
{
    Tracker *t = m_trackers.value(document);
    if (!t || !t->pending)
        return;
    QHash<int, int> moves;
    for (const auto &[id, offset] : std::as_const(t->held))
        moves.insert(id, t->first);
    t->pending = false;
    t->held.clear();
    applyMoves(document, moves);
}

// Writes the moves, given as unique id to 0-based line, into the list, merges breakpoints that now
// share a line and redraws the document. An empty hash means nothing to do, not even a redraw.
void TXdebugSynEditManager::applyMoves(TMainChildForm *document, const QHash<int, int> &lines)
{
    if (lines.isEmpty())
        return;
    const QString file = document->location();
    m_applying = true;
    // One pass over the list, each breakpoint's move found by its unique id (id 0 is the
    // redraw request's, never a breakpoint's).
    for (int i = 0; i < m_list->Count(); ++i) {
        const TXdebugBreakpoint &item = m_list->Item(i);
        const auto it = item.uniqueId ? lines.constFind(item.uniqueId) : lines.cend();
        // A breakpoint already on its target line is not updated, so no needless change is
        // announced.
        if (it == lines.cend() || item.line == it.value() + 1)
            continue;
        TXdebugBreakpoint bp = item;
        bp.line = it.value() + 1;
        m_list->Update(i, bp); // reaches every live session
    }
    const Tracker *t = m_trackers.value(document);
    if (t && t->pending) {
        // Held breakpoints still carry their old lines; duplicates are judged once settled.
        m_applying = false;
        RebuildEditorMarks(document);
        return;
    }
    // Lines that merged leave one breakpoint per line: the first in list order stays.
    QSet<int> seen;
    QList<int> duplicates;
    for (int i = 0; i < m_list->Count(); ++i) {
        const TXdebugBreakpoint &bp = m_list->Item(i);
        if (bp.kind != TXdebugBreakpointKind::Line || bp.fileName != file)
            continue;
        if (seen.contains(bp.line))
            duplicates.append(i);
        seen.insert(bp.line);
    }
    // Deleting from the highest index down keeps the remaining indexes valid: with duplicates at 2
    // and 5, removing 2 first would shift 5 to 4.
    for (auto it = duplicates.crbegin(); it != duplicates.crend(); ++it)
        m_list->Delete(*it);
    m_applying = false;
    RebuildEditorMarks(document);
}

QString TXdebugSynEditManager::expressionAt(QsciScintilla *editor, const QPoint &at,
                                            QPoint *below)
{
    const long pos = editor->SendScintilla(B::SCI_POSITIONFROMPOINTCLOSE,
                                           static_cast<unsigned long>(at.x()), long(at.y()));
    // The call answers -1 when the point is not close to any character, such as past the end of a
    // line.
    if (pos < 0)
        return {};
    long start = 0, end = 0;
    QString text;
    const long selStart = editor->SendScintilla(B::SCI_GETSELECTIONSTART);
    const long selEnd = editor->SendScintilla(B::SCI_GETSELECTIONEND);
    // The end of a selection is exclusive. A selection is returned as it is, without the "$" that
    // a bare word needs.
    if (selStart < selEnd && pos >= selStart && pos < selEnd) {
        start = selStart;
        end = selEnd;
        text = editor->selectedText();
    } else {
        const auto charAt = [editor](long p) {
            return char(editor->SendScintilla(B::SCI_GETCHARAT, static_cast<unsigned long>(p)));
        };
        long from = pos;
        // With the mouse on the "$" itself the word search must begin one further. For "$foo" at
        // 10 to 13 it starts at 11, finds 11 to 14, and the step back below makes the text 10 to
        // 14.
        if (charAt(from) == '$')
            ++from;
        start = editor->SendScintilla(B::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(from),
                                      long(true));
        end = editor->SendScintilla(B::SCI_WORDENDPOSITION, static_cast<unsigned long>(from),
                                    long(true));
        // Only a variable is evaluated unasked: the word must follow a "$".
        if (end <= start || start == 0 || charAt(start - 1) != '$')
            return {};
        --start;
        text = editor->text(int(start), int(end));
    }
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    if (below) {
        const long line = lineOf(editor, start);
        const int x = int(editor->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, start));
        // The hint hangs under the start of the expression, not under the mouse: one text height
        // is added to the top of its line.
        const int y = int(editor->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, start))
            + int(editor->SendScintilla(B::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
        *below = editor->viewport()->mapToGlobal(QPoint(x, y));
    }
    return text;
}

// Only watches: the event is passed on to the base class in every case, so the editor still gets
// it.
bool TXdebugSynEditManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *viewport = qobject_cast<QWidget *>(watched);
        auto *editor = viewport ? qobject_cast<QsciScintilla *>(viewport->parentWidget())
                                : nullptr;
        if (!editor || !HoverActive || !HoverActive())
            break;
        for (Tracker *t : std::as_const(m_trackers)) {
            if (t->document && t->document->EditMemo() == editor) {
                m_hoverDocument = t->document;
                // Kept in viewport coordinates, which is what expressionAt() expects when the
                // timer fires.
                m_hoverAt = static_cast<QMouseEvent *>(event)->position().toPoint();
                m_hover.start(); // restarts: the hint follows a resting mouse only
                break;
            }
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        m_hover.stop();
        if (OnHoverEnd)
            OnHoverEnd(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TXdebugSynEditManager::hoverFired()
{
    // Checked again because the document may have closed or the debugging state changed during the
    // wait.
    if (!m_hoverDocument || !HoverActive || !HoverActive())
        return;
    QPoint below;
    const QString expression = expressionAt(m_hoverDocument->EditMemo(), m_hoverAt, &below);
    if (expression.isEmpty()) {
        if (OnHoverEnd)
            OnHoverEnd(true);
        return;
    }
    if (OnHover)
        OnHover(m_hoverDocument, expression, below);
}

} // namespace tessellon
