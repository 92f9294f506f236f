/*
 * Builds the Edit, View and Help menus of the main window and carries out their commands. The
 * constructor fills the menus through one helper that also records the actions by object name, and
 * updateStates() uses that table to enable or disable the commands that need a document. An edit
 * command looks up the active editor only when it is triggered, so nothing here holds on to a
 * document. The View switches work through the global settings: a click stores the value and
 * requests an apply, and opening the menu reads the value back into the check marks.
 */
#include "app/ui/editorcommands.h"

#include "app/editcommands.h"
#include "app/settings.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/menus.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QSignalBlocker>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

namespace {

using B = QsciScintillaBase;

// Edit commands that need a document; the View switches work without one.
const char *const kDocumentCommands[] = {
    "actEditUndo",      "actEditRedo",      "actEditCut",     "actEditCopy",
    "actEditPaste",     "actEditDelete",    "actEditSelectAll", "actEditIndent",
    "actEditOutdent",   "actEditComment",   "actEditUncomment", "actEditUpperCase",
    "actEditLowerCase", "actEditGoToLine",  "actViewZoomIn",  "actViewZoomOut",
    "actViewZoomReset",
};

// Moves the lines of the selection (or the caret line) one indentation step in or out; unlike
// Tab, a selection within one line is never replaced.
void shiftLines(QsciScintilla *editor, int direction)
{
    int fromLine = 0, fromCol = 0, toLine = 0, toCol = 0;
    if (editor->hasSelectedText()) {
        editor->getSelection(&fromLine, &fromCol, &toLine, &toCol);
        if (toCol == 0 && toLine > fromLine)
            --toLine;
    } else {
        editor->getCursorPosition(&fromLine, &fromCol);
        toLine = fromLine;
    }
    // Scintilla gives 0 here when the indentation size is to follow the tab width, so the tab
    // width then serves as the step.
    long step = editor->SendScintilla(B::SCI_GETINDENT);
    if (step <= 0)
        step = editor->SendScintilla(B::SCI_GETTABWIDTH);
    // Grouping the loop into one undo action lets a single Undo take back the shift of all lines.
    editor->beginUndoAction();
    for (long line = fromLine; line <= toLine; ++line) {
        // The indentation is counted in columns, not characters: one leading tab of width 4 reads
        // as 4.
        const long indent = editor->SendScintilla(B::SCI_GETLINEINDENTATION, line);
        // The end position leaves out the line break, so an empty line has length 0, while a line
        // of blanks does not and is still indented.
        const long lineLength = editor->SendScintilla(B::SCI_GETLINEENDPOSITION, line)
            - editor->SendScintilla(B::SCI_POSITIONFROMLINE, line);
        if (direction > 0 && lineLength == 0)
            continue; // empty lines get no trailing blanks
        // Outdenting stops at column 0: with a step of 4, an indentation of 2 gives max(0, 2 - 4)
        // = 0.
        editor->SendScintilla(B::SCI_SETLINEINDENTATION, line,
                              std::max(0L, indent + direction * step));
    }
    editor->endUndoAction();
}

} // namespace

// The menus must be built before updateStates() runs, because it finds the actions in the table
// that add() fills. The connections to the workspace wait for a creation step of the form.
TEditorCommands::TEditorCommands(TMainForm *form)
    : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("editorCommands"));
    buildEditMenu();
    buildViewMenu();
    buildHelpMenu();
    // The workspace exists once the window was created; follow its active document then.
    form->createSteps().setAction(QStringLiteral("toolbar layout and shortcuts"), [this] {
        // Without a workspace there is nothing to follow, and the update below then leaves the
        // document commands disabled.
        if (TDocumentWorkspace *workspace = m_form->workspace()) {
            connect(workspace, &TDocumentWorkspace::activeDocumentChanged, this,
                    &TEditorCommands::updateStates);
            connect(workspace, &TDocumentWorkspace::documentClosed, this,
                    &TEditorCommands::updateStates);
        }
        // Needed besides the connections, since a document that became active before this step
        // sent its signal to nobody here.
        updateStates();
    });
    // Sets a first state for the time until the creation step runs.
    updateStates();
}

// Takes the object name that was given to add(); an unknown name yields null, so callers have to
// check the result.
QAction *TEditorCommands::action(const QString &name) const
{
    return m_actions.value(name);
}

// Gives null while there is no workspace as well as when the workspace has no active document, so
// callers need only one check.
TMainChildForm *TEditorCommands::activeDocument() const
{
    TDocumentWorkspace *workspace = m_form->workspace();
    return workspace ? workspace->activeDocument() : nullptr;
}

// Passes the null of activeDocument() on, which lets a menu command do nothing when no document is
// open.
QsciScintilla *TEditorCommands::activeEditor() const
{
    TMainChildForm *doc = activeDocument();
    return doc ? doc->EditMemo() : nullptr;
}

// The form becomes the parent of the action and so owns it, and shortcutList() can find it among
// the form's children. The name is also the key in m_actions, so it must be unique: a second
// action with the same name would replace the first in the table.
QAction *TEditorCommands::add(QMenu *menu, const QString &name, const QString &text,
                              const QKeySequence &keys, std::function<void()> slot)
{
    auto *action = new QAction(text, m_form);
    action->setObjectName(name);
    // An action without keys also stays out of the list that shortcutList() returns.
    if (!keys.isEmpty())
        action->setShortcut(keys);
    // The wrapper takes no parameter and so drops the checked flag that triggered() sends. With
    // this object as the context, the connection ends when the object is destroyed.
    connect(action, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
    menu->addAction(action);
    m_actions.insert(name, action);
    return action;
}

// Most entries wrap a small function in onEditor. Commenting and going to a line call members
// instead, because they need the document or a prompt besides the editor.
void TEditorCommands::buildEditMenu()
{
    QMenu *edit = topLevelMenu(m_form, QStringLiteral("menuEdit"), tr("&Edit"));
    // Keys the editor binds itself (Ctrl+/, Ctrl+[ ...) never reach a window shortcut, so the
    // commands below use keys the editor leaves free.
    // Each command runs on the active editor; Scintilla's own commands keep undo right.
    auto onEditor = [this](auto fn) {
        // The inner lambda keeps its own copy of fn, since it runs long after onEditor has
        // returned.
        return [this, fn] {
            if (QsciScintilla *editor = activeEditor()) {
                fn(editor);
                // After a choice from the menu, typing goes on in the text.
                editor->setFocus();
            }
        };
    };
    add(edit, QStringLiteral("actEditUndo"), tr("&Undo"), QKeySequence::Undo,
        onEditor([](QsciScintilla *e) { e->undo(); }));
    add(edit, QStringLiteral("actEditRedo"), tr("&Redo"), QKeySequence::Redo,
        onEditor([](QsciScintilla *e) { e->redo(); }));
    edit->addSeparator();
    add(edit, QStringLiteral("actEditCut"), tr("Cu&t"), QKeySequence::Cut,
        onEditor([](QsciScintilla *e) { e->cut(); }));
    add(edit, QStringLiteral("actEditCopy"), tr("&Copy"), QKeySequence::Copy,
        onEditor([](QsciScintilla *e) { e->copy(); }));
    add(edit, QStringLiteral("actEditPaste"), tr("&Paste"), QKeySequence::Paste,
        onEditor([](QsciScintilla *e) { e->paste(); }));
    // SCI_CLEAR deletes the selection, or the character after the caret when nothing is selected.
    add(edit, QStringLiteral("actEditDelete"), tr("&Delete"), QKeySequence(),
        onEditor([](QsciScintilla *e) { e->SendScintilla(B::SCI_CLEAR); }));
    add(edit, QStringLiteral("actEditSelectAll"), tr("Select &All"), QKeySequence::SelectAll,
        onEditor([](QsciScintilla *e) { e->selectAll(); }));
    edit->addSeparator();
    // The number passed to shiftLines() is a direction: 1 adds one step of indentation, -1 takes
    // one away.
    add(edit, QStringLiteral("actEditIndent"), tr("&Indent"),
        QKeySequence(QStringLiteral("Ctrl+I")),
        onEditor([](QsciScintilla *e) { shiftLines(e, 1); }));
    add(edit, QStringLiteral("actEditOutdent"), tr("&Outdent"),
        QKeySequence(QStringLiteral("Ctrl+Shift+I")),
        onEditor([](QsciScintilla *e) { shiftLines(e, -1); }));
    add(edit, QStringLiteral("actEditComment"), tr("Co&mment"),
        QKeySequence(QStringLiteral("Ctrl+K")), [this] { commentSelection(true); });
    add(edit, QStringLiteral("actEditUncomment"), tr("U&ncomment"),
        QKeySequence(QStringLiteral("Ctrl+Shift+K")), [this] { commentSelection(false); });
    add(edit, QStringLiteral("actEditUpperCase"), tr("Upp&er Case"),
        QKeySequence(QStringLiteral("Ctrl+Shift+U")),
        onEditor([](QsciScintilla *e) { e->SendScintilla(B::SCI_UPPERCASE); }));
    add(edit, QStringLiteral("actEditLowerCase"), tr("&Lower Case"),
        QKeySequence(QStringLiteral("Ctrl+U")),
        onEditor([](QsciScintilla *e) { e->SendScintilla(B::SCI_LOWERCASE); }));
    edit->addSeparator();
    add(edit, QStringLiteral("actEditGoToLine"), tr("&Go to Line..."),
        QKeySequence(QStringLiteral("Ctrl+G")), [this] { goToLine(); });
}

// What can change elsewhere is refreshed on aboutToShow: the toolbar and panel lists, the check
// marks of the switches and the full-screen mark.
void TEditorCommands::buildViewMenu()
{
    QMenu *view = topLevelMenu(m_form, QStringLiteral("menuView"), tr("&View"));
    // Toolbars and panels are listed as they exist when the menu opens, so panels that
    // other parts add later appear without any change here.
    QMenu *toolbars = view->addMenu(tr("&Toolbars"));
    toolbars->setObjectName(QStringLiteral("menuViewToolbars"));
    connect(toolbars, &QMenu::aboutToShow, this, [this, toolbars] {
        // clear() deletes only actions that the menu itself owns, so the toggle actions, which
        // belong to their toolbars, survive the refill.
        toolbars->clear();
        // The search covers the whole object tree below the form, so toolbars nested inside other
        // widgets are listed too.
        for (QToolBar *bar : m_form->findChildren<QToolBar *>())
            toolbars->addAction(bar->toggleViewAction());
    });
    QMenu *panels = view->addMenu(tr("&Panels"));
    panels->setObjectName(QStringLiteral("menuViewPanels"));
    connect(panels, &QMenu::aboutToShow, this, [this, panels] {
        panels->clear();
        for (QDockWidget *dock : m_form->findChildren<QDockWidget *>())
            panels->addAction(dock->toggleViewAction());
        // The placeholder belongs to this submenu, so the next clear() deletes it.
        if (panels->isEmpty())
            panels->addAction(tr("(none)"))->setEnabled(false);
    });
    view->addSeparator();
    // Both lambdas keep the bare pointer key, so the string must live as long as the action; the
    // literals passed below do.
    auto addSwitch = [this, view](const QString &name, const QString &text, const char *key) {
        // The triggered slot is empty because the work hangs on toggled(), connected below.
        QAction *a = add(view, name, text, QKeySequence(), [] {});
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this, key](bool on) { toggleSetting(key, on); });
        // The check mark follows the setting, also when Options changes it.
        connect(view, &QMenu::aboutToShow, a, [a, key] {
            if (Settings *s = Settings::global()) {
                // Without the blocker, setChecked() could emit toggled() and call toggleSetting()
                // although the user has only opened the menu.
                const QSignalBlocker blocker(a);
                a->setChecked(s->boolValue(QString::fromLatin1(key)));
            }
        });
        return a;
    };
    addSwitch(QStringLiteral("actViewWordWrap"), tr("&Word Wrap"), "chkEditorWordWrap.Checked");
    addSwitch(QStringLiteral("actViewLineNumbers"), tr("&Line Numbers"),
              "chkEditorShowGutter.Checked");
    addSwitch(QStringLiteral("actViewWhiteSpace"), tr("White &Space"),
              "chkEditorShowSpecialChars.Checked");
    view->addSeparator();
    // The zoom commands leave the focus where it is, unlike the edit commands, which hand it to
    // the editor.
    add(view, QStringLiteral("actViewZoomIn"), tr("Zoom &In"), QKeySequence::ZoomIn, [this] {
        if (QsciScintilla *e = activeEditor())
            e->zoomIn();
    });
    add(view, QStringLiteral("actViewZoomOut"), tr("Zoom &Out"), QKeySequence::ZoomOut, [this] {
        if (QsciScintilla *e = activeEditor())
            e->zoomOut();
    });
    // Zoom is an offset in points added to the font sizes, so 0 is the unzoomed size.
    add(view, QStringLiteral("actViewZoomReset"), tr("&Reset Zoom"),
        QKeySequence(QStringLiteral("Ctrl+0")), [this] {
            if (QsciScintilla *e = activeEditor())
                e->zoomTo(0);
        });
    view->addSeparator();
    QAction *full = add(view, QStringLiteral("actViewFullScreen"), tr("&Full Screen"),
                        QKeySequence::FullScreen, [this] {
                            // The exclusive or flips the full-screen bit alone, so a maximised
                            // window keeps its maximised flag for the time after full screen.
                            m_form->setWindowState(m_form->windowState() ^ Qt::WindowFullScreen);
                        });
    full->setCheckable(true);
    // The window can leave full screen without this action, so the mark is read from the window.
    // setChecked() does not emit triggered(), so setting the mark does not flip the window state.
    connect(view, &QMenu::aboutToShow, full,
            [this, full] { full->setChecked(m_form->isFullScreen()); });
}

void TEditorCommands::buildHelpMenu()
{
    QMenu *help = topLevelMenu(m_form, QStringLiteral("menuHelp"), tr("&Help"));
    add(help, QStringLiteral("actHelpShortcuts"), tr("&Keyboard Shortcuts"), QKeySequence(),
        [this] {
            // The dialog lives on the stack and exec() blocks until it closes; the widgets made
            // below are its children and are destroyed with it.
            QDialog dialog(m_form);
            dialog.setObjectName(QStringLiteral("dlgShortcuts"));
            dialog.setWindowTitle(tr("Keyboard Shortcuts"));
            auto *table = new QTableWidget(&dialog);
            table->setColumnCount(2);
            table->setHorizontalHeaderLabels({tr("Command"), tr("Keys")});
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // With no shortcuts the text is empty, and SkipEmptyParts turns that into no rows
            // instead of one blank row.
            const QStringList lines = shortcutList().split(u'\n', Qt::SkipEmptyParts);
            table->setRowCount(int(lines.size()));
            for (int row = 0; row < lines.size(); ++row) {
                const QStringList parts = lines[row].split(u'\t');
                // value() gives an empty string for a missing part, so a line without a tab still
                // fills both cells.
                table->setItem(row, 0, new QTableWidgetItem(parts.value(0)));
                table->setItem(row, 1, new QTableWidgetItem(parts.value(1)));
            }
            table->horizontalHeader()->setStretchLastSection(true);
            table->resizeColumnToContents(0);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
            // The Close button has the reject role, so a click on it arrives as rejected().
            connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
            auto *layout = new QVBoxLayout(&dialog);
            layout->addWidget(table);
            layout->addWidget(buttons);
            dialog.resize(520, 560);
            dialog.exec();
        });
    help->addSeparator();
    add(help, QStringLiteral("actHelpAbout"), tr("&About Tessellon"), QKeySequence(), [this] {
        QMessageBox::about(m_form, tr("About Tessellon"),
                           tr("Tessellon\nAn editor and IDE for PHP and web work."));
    });
}

// Reads the actions below the main window as they are at the time of the call, so commands that
// other code has added to the window are listed too, not just those of the menus built here.
QString TEditorCommands::shortcutList() const
{
    // Every command of the window with keys, named as in its menu.
    QStringList lines;
    for (QAction *action : m_form->findChildren<QAction *>()) {
        if (action->shortcut().isEmpty() || action->text().isEmpty())
            continue;
        // The menu text "&Go to Line..." first loses the ampersand and then its last three
        // characters, which leaves "Go to Line".
        QString text = action->text();
        text.remove(u'&');
        if (text.endsWith(QStringLiteral("...")))
            text.chop(3);
        lines << text + u'\t' + action->shortcut().toString(QKeySequence::NativeText);
    }
    // Only lines equal in both name and keys are merged; one name with two different shortcuts
    // keeps both lines. As the name comes first, the sort goes by command.
    lines.removeDuplicates();
    lines.sort(Qt::CaseInsensitive);
    return lines.join(u'\n');
}

// Returns early when the setting already has the value, so that a toggle without effect does not
// make the documents apply their settings again.
void TEditorCommands::toggleSetting(const char *key, bool on)
{
    Settings *settings = Settings::global();
    const QString name = QString::fromLatin1(key);
    if (!settings || settings->boolValue(name) == on)
        return;
    settings->setValue(name, on);
    settings->requestApply(); // every document applies it, as after Options
}

// Takes the touched lines out of the editor as strings, lets commentLines() or uncommentLines()
// change them, and writes them back in one replacement. Whole lines are handled even when only
// part of a line is selected.
void TEditorCommands::commentSelection(bool comment)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    int fromLine = 0, fromCol = 0, toLine = 0, toCol = 0;
    if (editor->hasSelectedText()) {
        editor->getSelection(&fromLine, &fromCol, &toLine, &toCol);
        if (toCol == 0 && toLine > fromLine)
            --toLine; // a selection that ends at a line start does not take that line
    } else {
        editor->getCursorPosition(&fromLine, &fromCol);
        toLine = fromLine;
    }
    QStringList lines;
    for (int line = fromLine; line <= toLine; ++line) {
        QString text = editor->text(line);
        // text() returns the line with its line break; the break is cut off so that the comment
        // functions get the bare text.
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        lines << text;
    }
    const CommentSyntax syntax = commentSyntax(doc->highlighter());
    const QStringList changed = comment ? commentLines(lines, syntax)
                                        : uncommentLines(lines, syntax);
    // Leaving here when nothing changed keeps the undo history and the modified state untouched.
    if (changed == lines)
        return;
    // The range ends before the line break of the last line, so the break after the block stays in
    // place.
    const long start = editor->SendScintilla(B::SCI_POSITIONFROMLINE, long(fromLine));
    const long end = editor->SendScintilla(B::SCI_GETLINEENDPOSITION, long(toLine));
    // Scintilla counts positions in bytes, so the length below is that of the UTF-8 data: "é" is
    // one character but two bytes.
    const QByteArray text = changed.join(u'\n').toUtf8();
    editor->beginUndoAction();
    editor->SendScintilla(B::SCI_SETTARGETSTART, start);
    editor->SendScintilla(B::SCI_SETTARGETEND, end);
    editor->SendScintilla(B::SCI_REPLACETARGET, long(text.size()), text.constData());
    editor->endUndoAction();
    // The changed lines stay selected, so the command can be repeated or undone at a glance.
    editor->SendScintilla(B::SCI_SETSEL, start, start + long(text.size()));
    editor->setFocus();
}

// The editor counts lines from 0 and the user from 1, so the prompt offers line + 1 and the answer
// is lowered by one again.
void TEditorCommands::goToLine()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    const int count = editor->lines();
    int line = 0, col = 0;
    editor->getCursorPosition(&line, &col);
    bool ok = false;
    const QString answer = DocumentPrompts::text(
        m_form, tr("Go to Line"), tr("Line number (1 - %1):").arg(count),
        QString::number(line + 1), &ok);
    bool isNumber = false;
    // toInt() fails on empty text, on letters and on numbers too large for an int; like Cancel or
    // a value below 1, that leaves the caret where it was.
    const int wanted = answer.trimmed().toInt(&isNumber);
    if (!ok || !isNumber || wanted < 1) {
        editor->setFocus();
        return;
    }
    // A number past the end goes to the last line: 500 in a text of 120 lines gives min(500, 120)
    // - 1 = 119.
    const int target = std::min(wanted, count) - 1;
    editor->setCursorPosition(target, 0);
    // The target may lie inside a folded block, which this call unfolds so that the caret can be
    // seen.
    editor->ensureLineVisible(target);
    editor->setFocus();
}

// The names in kDocumentCommands must match those passed to add(), as a name without an action is
// skipped silently. A new command that needs a document therefore has to be entered in both
// places.
void TEditorCommands::updateStates()
{
    const bool hasDocument = activeDocument() != nullptr;
    for (const char *name : kDocumentCommands) {
        if (QAction *a = action(QLatin1String(name)))
            a->setEnabled(hasDocument);
    }
}

} // namespace tessellon
