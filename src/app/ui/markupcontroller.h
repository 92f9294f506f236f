#pragma once

#include "markup/markupcommands.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;

namespace tessellon {

class TMainChildForm;
class TMainForm;
class TTagDialog;
struct TTagDialogSpec;

// The markup commands of the main window: the "Insert" sub-menu of Edit and the "Markup"
// toolbar with the quick tags (around the selection, one undo step each), HTML comments,
// document types, timestamps, "Convert to PHP" and the tag dialogs. Texts follow the HTML
// version setting. Finished fragments go through the insert buffer: inserted into the active document, or
// kept when no document is open.
class TMarkupController : public QObject
{
    Q_OBJECT
public:
    explicit TMarkupController(TMainForm *form);

    QAction *action(const QString &name) const { return m_actions.value(name); }
    QToolBar *toolBar() const { return m_toolBar; }
    QComboBox *formattingList() const { return m_formatting; }

    int htmlVersion() const;
    // The indentation put on the first line inside a block ("tab.dat" of the program data).
    QString indentText() const { return m_indent; }
    void setIndentText(const QString &indent) { m_indent = indent; }

    // The insert buffer: replaces the active document's selection with `text` as one undo
    // step and empties the buffer; with no document open the text stays in the buffer.
    void writeInsertBuffer(const QString &text);
    QString insertBuffer() const { return m_buffer; }

    void runQuickTag(const QString &id);
    void insertComment();
    void insertHorizontalRule();
    void convertToPhp(int conversion);
    // Opens a tag dialog; the runner replaces the modal run (tests fill and accept there).
    void openTagDialog(const TTagDialogSpec &spec);
    void setDialogRunner(std::function<bool(TTagDialog &)> run) { m_runDialog = std::move(run); }

private:
    TMainChildForm *activeDocument() const;
    QAction *addAction(QMenu *menu, const QString &id, const QString &caption);
    void around(const QString &before, const QString &after);

    TMainForm *m_form;
    QHash<QString, QAction *> m_actions;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_formatting = nullptr;
    QString m_indent;
    QString m_buffer;
    std::function<bool(TTagDialog &)> m_runDialog;
};

} // namespace tessellon
