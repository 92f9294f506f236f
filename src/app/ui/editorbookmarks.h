#pragma once

// The editor's bookmarks 0 to 9: one marker per bookmark in the gutter, the column kept beside
// it, the Search menu's "Toggle Bookmark" (Ctrl+Shift+digit) and "Go to Bookmark" (Ctrl+digit;
// bookmark 0 has no key, Ctrl+0 resets the zoom) commands. Lines and columns are 1-based.

#include "app/ui/editormarkers.h"
#include "projects/projectsfile.h"

#include <QList>
#include <QObject>

class QAction;
class QsciScintilla;

namespace tessellon {

class TMainForm;
class TMainChildForm;

namespace editorbookmarks {
constexpr int kCount = editormarkers::kBookmarkCount;
// Markers 0-9 are the bookmarks (clear of the debugger, search and syntax marks above them).
constexpr int kFirstMarker = editormarkers::kFirstBookmark;
// The bookmarks set in the editor, in bookmark order.
QList<TProjectBookmark> marks(QsciScintilla *editor);
// Sets bookmark `index` at `line`, `column`; an index outside 0-9, a line below 1 or past the
// last line is ignored. Returns whether it was set.
bool set(QsciScintilla *editor, int index, int line, int column);
void clearAll(QsciScintilla *editor);
} // namespace editorbookmarks

class TBookmarkCommands : public QObject
{
    Q_OBJECT
public:
    explicit TBookmarkCommands(TMainForm *form);
    // Puts the commands into the Search menu (once).
    void buildMenu();
    // Sets bookmark `index` at the caret, or clears it when it already is on the caret's line.
    void toggle(int index);
    bool goTo(int index);
    // A gutter click: clears the bookmarks of that line (0-based), or sets the lowest free
    // one there.
    void toggleAtLine(TMainChildForm *document, int line);

signals:
    // A bookmark of `document` was set or cleared by the user.
    void bookmarksChanged(tessellon::TMainChildForm *document);

private:
    TMainChildForm *activeDocument() const;
    TMainForm *m_form;
    bool m_built = false;
};

} // namespace tessellon
