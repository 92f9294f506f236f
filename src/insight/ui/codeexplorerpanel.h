#pragma once
// The code explorer panel: a filter box over a tree of the active document's model. Double
// click or Enter on a node asks the window to jump to its declaration.

#include "insight/codeexplorermodel.h"

#include <QDockWidget>
#include <QTimer>

class QLineEdit;
class QTreeView;

namespace tessellon {

class TfrmDockCodeExplorer : public QDockWidget
{
    Q_OBJECT

public:
    explicit TfrmDockCodeExplorer(QWidget *parent = nullptr);

    void showContainer(const QString &fileName, const CodeFileContainer *file);
    void clear();
    // Upper-cased match anywhere in the names; `delayed` waits FilterInterval ms (typing).
    void setFilter(const QString &text, bool delayed);
    void setFilterInterval(int ms) { m_filterTimer.setInterval(ms); }
    // Jumps to the node's declaration (or asks for the declarations of an extended or
    // implemented name); false for groups.
    bool activate(const QModelIndex &index);

    CodeExplorerModel *model() const { return m_model; }
    QTreeView *tree() const { return m_tree; }
    QLineEdit *filterBox() const { return m_filter; }

signals:
    // Select `nameLength` characters at the place (the whole line when it is -1).
    void jumpRequested(const QString &fileName, int line, int column, int nameLength);
    // The declarations of a class or interface name are wanted ("Extends", "Implements").
    void declarationsRequested(const QString &name);
    // The tree now shows `fileName` (empty: nothing).
    void treeUpdated(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    void showRoots();

    CodeExplorerModel *m_model;
    QTreeView *m_tree;
    QLineEdit *m_filter;
    QTimer m_filterTimer;
    QString m_pendingFilter;
};

} // namespace tessellon
