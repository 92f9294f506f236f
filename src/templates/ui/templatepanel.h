#pragma once

#include "templates/codetemplatesfile.h"
#include "templates/cttreemodel.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTreeView;

namespace tessellon {

// The Code Snippets and Templates panels: the tree (drag to reorder, folders, rename in place)
// with its toolbar and context menu. Double-click and "Insert" ask the owner to insert an
// item; "New document" (templates) asks it to make a document from one.
class TfrmCodeTemplates : public QWidget
{
    Q_OBJECT
public:
    TfrmCodeTemplates(TCTFactoryKind kind, const QStringList &typeNames,
                      QWidget *parent = nullptr);

    TCTFactoryKind kind() const { return m_kind; }
    TCTTreeModel *model() const { return m_model; }
    QTreeView *tree() const { return m_tree; }
    QAction *action(const QString &name) const;
    // The selected node, or null.
    TCTNode *selectedNode() const;
    void selectNode(const TCTNode *node);

    // The commands of the toolbar and menu.
    void addFolder();
    void addItem();
    void editSelected();
    void renameSelected();
    void deleteSelected();
    void exportSelected();
    void saveToFile();
    void importToSelected();
    void loadFromFile();
    // The file parts of the commands (no questions): false with `error` when the file
    // cannot be read or written; a failed read leaves the tree as it was.
    bool exportTo(const QString &path, const TCTNode *node, QString *error = nullptr);
    bool importFrom(const QString &path, QString *error = nullptr);
    bool loadFrom(const QString &path, QString *error = nullptr);

    // Hooks that replace the modal parts (tests): a Yes/No question, an error message, the
    // file chooser (save = true for Save dialogs; empty result = cancelled) and the edit
    // dialog (false = cancelled).
    void setQuestionHandler(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void setMessageHandler(std::function<void(const QString &)> show) { m_show = std::move(show); }
    void setFileChooser(std::function<QString(bool save)> choose) { m_choose = std::move(choose); }
    void setEditor(std::function<bool(TCTNodeData *data)> edit) { m_edit = std::move(edit); }

signals:
    void insertRequested(const tessellon::TCTNode *node);
    void newDocumentRequested(const tessellon::TCTNode *node);

private:
    QAction *addAction(const char *name, const QString &text, void (TfrmCodeTemplates::*slot)());
    void updateActions();
    QModelIndex folderForAdding() const;
    bool ask(const QString &question);
    void showMessage(const QString &message);
    QString chooseFile(bool save);
    bool edit(TCTNodeData *data);

    TCTFactoryKind m_kind;
    QStringList m_typeNames;
    TCTTreeModel *m_model;
    QTreeView *m_tree;
    QMenu *m_menu;
    QHash<QString, QAction *> m_actions;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_show;
    std::function<QString(bool)> m_choose;
    std::function<bool(TCTNodeData *)> m_edit;
};

} // namespace tessellon
