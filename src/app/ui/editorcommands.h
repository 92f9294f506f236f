#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QsciScintilla;

namespace tessellon {

class TMainForm;
class TMainChildForm;

// The Edit, View and Help menus of the main window. Edit commands act on the active
// document's editor; View switches the editor settings that everyone expects there (they
// are stored like the Options' switches), the toolbars, the docking panels as they exist
// when the menu opens, zoom and full screen; Help lists the keyboard shortcuts.
class TEditorCommands : public QObject
{
    Q_OBJECT
public:
    explicit TEditorCommands(TMainForm *form);

    QAction *action(const QString &name) const;
    // Ctrl+G: asks for a line number and puts the caret at the start of that line.
    void goToLine();
    // The text of Help > Keyboard Shortcuts: one "command<TAB>keys" line per command.
    QString shortcutList() const;

private:
    TMainChildForm *activeDocument() const;
    QsciScintilla *activeEditor() const;
    QAction *add(QMenu *menu, const QString &name, const QString &text,
                 const QKeySequence &keys, std::function<void()> slot);
    void buildEditMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void toggleSetting(const char *key, bool on);
    void commentSelection(bool comment);
    void updateStates();

    TMainForm *m_form;
    QHash<QString, QAction *> m_actions;
};

} // namespace tessellon
