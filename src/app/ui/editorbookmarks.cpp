/*
 * Keeps the numbered bookmarks in the editor itself rather than in a list of its own: a bookmark's
 * line is wherever its Scintilla marker sits, so it moves with the text, while the columns lie in
 * a dynamic property of the editor. The command object finds the active document through the
 * form's workspace, reads the state back with marks() and emits bookmarksChanged after a toggle;
 * goTo() only moves the caret. Editor positions count from 0 and TProjectBookmark from 1, so
 * values are shifted by one at each crossing. Menu commands and gutter clicks take effect only
 * once buildMenu() has run.
 */
#include "app/ui/editorbookmarks.h"

#include "app/ui/documentworkspace.h"
#include "app/ui/editormarkers.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include <algorithm>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace editorbookmarks {

namespace {

// Columns live beside the markers (markers know lines only).
const char *const kColumnsProperty = "tessellonBookmarkColumns";

// The columns property doubles as the "already set up" flag. Without the early return, each set()
// would put the columns of the other bookmarks back to 1.
void define(QsciScintilla *editor)
{
    if (editor->property(kColumnsProperty).isValid())
        return;
    for (int i = 0; i < kCount; ++i) {
        editor->markerDefine(QsciScintilla::Bookmark, kFirstMarker + i);
        editor->setMarkerBackgroundColor(QColor(155, 205, 255), kFirstMarker + i);
    }
    editor->setProperty(kColumnsProperty, QVariantList(kCount, 1));
    // Shown in the symbol margin, whose mask (set with the editor settings) includes them.
    editor->setMarginMarkerMask(1, editor->marginMarkerMask(1) | editormarkers::kSymbolMarginMask);
}

// The search takes a bit mask, not a marker number: index 3 with first marker 0 gives 1 << 3 = 8.
// The result is a 0-based line, or -1 when the bookmark is not placed.
int lineOf(QsciScintilla *editor, int index)
{
    return editor->markerFindNext(0, 1u << (kFirstMarker + index));
}

} // namespace

QList<TProjectBookmark> marks(QsciScintilla *editor)
{
    QList<TProjectBookmark> out;
    // The property appears with the first set(), so an editor without it has no bookmarks yet.
    if (!editor || !editor->property(kColumnsProperty).isValid())
        return out;
    const QVariantList columns = editor->property(kColumnsProperty).toList();
    for (int i = 0; i < kCount; ++i) {
        const int line = lineOf(editor, i);
        if (line >= 0)
            out.append({line + 1, columns.value(i, 1).toInt(), i});
    }
    return out;
}

bool set(QsciScintilla *editor, int index, int line, int column)
{
    // `line` is 1-based, so a value equal to lines() is still the last line and valid.
    if (!editor || index < 0 || index >= kCount || line < 1 || line > editor->lines())
        return false;
    define(editor);
    // Removing the old marker first makes this a move. Otherwise the number would sit on two lines
    // and lineOf() would report only the upper one.
    editor->markerDeleteAll(kFirstMarker + index);
    editor->markerAdd(line - 1, kFirstMarker + index);
    QVariantList columns = editor->property(kColumnsProperty).toList();
    columns[index] = std::max(1, column);
    editor->setProperty(kColumnsProperty, columns);
    return true;
}

// The stored columns stay behind, which does no harm: marks() lists only bookmarks that have a
// marker, and set() writes the column anew.
void clearAll(QsciScintilla *editor)
{
    if (!editor)
        return;
    for (int i = 0; i < kCount; ++i)
        editor->markerDeleteAll(kFirstMarker + i);
}

} // namespace editorbookmarks

TBookmarkCommands::TBookmarkCommands(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("BookmarkCommands"));
}

TMainChildForm *TBookmarkCommands::activeDocument() const
{
    return m_form->workspace() ? m_form->workspace()->activeDocument() : nullptr;
}

void TBookmarkCommands::buildMenu()
{
    // A second pass would add the submenus again and connect the gutter signal twice, so one click
    // would toggle and toggle back.
    if (m_built)
        return;
    m_built = true;
    if (TDocumentWorkspace *ws = m_form->workspace())
        connect(ws, &TDocumentWorkspace::gutterBookmarkClicked, this,
                &TBookmarkCommands::toggleAtLine);
    QMenu *search = m_form->menu(QStringLiteral("menuSearch"), tr("&Search"));
    search->addSeparator();
    QMenu *toggles = search->addMenu(tr("Toggle Bookmark"));
    toggles->setObjectName(QStringLiteral("menuToggleBookmark"));
    QMenu *gotos = search->addMenu(tr("Go to Bookmark"));
    gotos->setObjectName(QStringLiteral("menuGotoBookmark"));
    for (int i = 0; i < editorbookmarks::kCount; ++i) {
        const auto digit = Qt::Key(Qt::Key_0 + i);
        QAction *t = toggles->addAction(tr("Bookmark %1").arg(i));
        t->setObjectName(QStringLiteral("actToggleBookmark%1").arg(i));
        t->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | digit));
        connect(t, &QAction::triggered, this, [this, i] { toggle(i); });
        m_form->addAction(t);
        QAction *g = gotos->addAction(tr("Bookmark %1").arg(i));
        g->setObjectName(QStringLiteral("actGotoBookmark%1").arg(i));
        if (i > 0)
            g->setShortcut(QKeySequence(Qt::CTRL | digit));
        connect(g, &QAction::triggered, this, [this, i] { goTo(i); });
        m_form->addAction(g);
    }
}

void TBookmarkCommands::toggle(int index)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    bool onThisLine = false;
    for (const TProjectBookmark &mark : editorbookmarks::marks(editor))
        onThisLine = onThisLine || (mark.index == index && mark.line == line + 1);
    if (onThisLine)
        editor->markerDeleteAll(editorbookmarks::kFirstMarker + index);
    else
        editorbookmarks::set(editor, index, line + 1, column + 1);
    emit bookmarksChanged(doc);
}

void TBookmarkCommands::toggleAtLine(TMainChildForm *document, int line)
{
    if (!document)
        return;
    QsciScintilla *editor = document->EditMemo();
    bool used[editorbookmarks::kCount] = {};
    bool cleared = false;
    // The loop walks a copied list, so deleting markers inside it is fine. It does not stop at the
    // first hit, because several bookmarks can share a line.
    for (const TProjectBookmark &mark : editorbookmarks::marks(editor)) {
        used[mark.index] = true;
        if (mark.line == line + 1) {
            editor->markerDeleteAll(editorbookmarks::kFirstMarker + mark.index);
            cleared = true;
        }
    }
    if (!cleared) {
        const auto free = std::find(std::begin(used), std::end(used), false);
        if (free == std::end(used))
            return; // all ten are placed elsewhere
        // The distance from the array's start is the bookmark number: with 0, 1 and 3 in use it is
        // 2. A gutter click carries no column, so 1 is stored.
        editorbookmarks::set(editor, int(free - std::begin(used)), line + 1, 1);
    }
    emit bookmarksChanged(document);
}

bool TBookmarkCommands::goTo(int index)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return false;
    QsciScintilla *editor = doc->EditMemo();
    for (const TProjectBookmark &mark : editorbookmarks::marks(editor)) {
        if (mark.index == index) {
            editor->setCursorPosition(mark.line - 1, mark.column - 1);
            editor->ensureLineVisible(mark.line - 1);
            return true;
        }
    }
    return false;
}

} // namespace tessellon
