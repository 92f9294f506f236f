/*
 * Shows a file's code structure in a dock, with a filter field above a tree. The model keeps two
 * top rows, the full tree in row 0 and the filtered one in row 1, and showRoots() hides whichever
 * isn't in use. Typed text passes through setFilter() and a short timer to applyFilter(); a double
 * click or Enter goes to activate(). The panel opens nothing itself: it emits signals with a name
 * or a position.
 */
#include "insight/ui/codeexplorerpanel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

TfrmDockCodeExplorer::TfrmDockCodeExplorer(QWidget *parent)
    : QDockWidget(tr("Code Explorer"), parent)
    , m_model(new CodeExplorerModel(this))
{
    setObjectName(QStringLiteral("frmDockCodeExplorer"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_filter = new QLineEdit(body);
    m_filter->setObjectName(QStringLiteral("edtFilter"));
    m_filter->setPlaceholderText(tr("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_tree = new QTreeView(body);
    m_tree->setObjectName(QStringLiteral("CodeExplorer"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Lets the view skip measuring each row, which holds only while all rows have the same height.
    m_tree->setUniformRowHeights(true);
    // The first column takes the spare width and the second only what its contents need.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->installEventFilter(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_tree);
    setWidget(body);
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(250);
    connect(&m_filterTimer, &QTimer::timeout, this, &TfrmDockCodeExplorer::applyFilter);
    // textEdited fires for typing only, not for setText(), so the setText() in setFilter() can't
    // come back here and turn an immediate filter into a delayed one.
    connect(m_filter, &QLineEdit::textEdited, this,
            [this](const QString &text) { setFilter(text, true); });
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { activate(index); });
    showRoots();
}

void TfrmDockCodeExplorer::showContainer(const QString &fileName, const CodeFileContainer *file)
{
    m_model->showContainer(fileName, file);
    m_tree->expand(m_model->rootIndex());
    // A QTreeView forgets its hidden rows when its model is reset, so they are set again after the
    // contents change.
    showRoots();
    emit treeUpdated(fileName);
}

void TfrmDockCodeExplorer::clear()
{
    // Keeps a filter still waiting from being applied after the clear. The text in the field
    // stays.
    m_filterTimer.stop();
    m_model->clear();
    showRoots();
    emit treeUpdated(QString());
}

void TfrmDockCodeExplorer::setFilter(const QString &text, bool delayed)
{
    m_pendingFilter = text;
    // While the user types, the texts are already equal; setting the text again would move the
    // cursor to the end.
    if (m_filter->text() != text)
        m_filter->setText(text);
    // Emptying the field takes effect at once, even for typed input.
    if (text.isEmpty() || !delayed) {
        m_filterTimer.stop();
        applyFilter();
        return;
    }
    // Starting a running timer begins its 250 ms anew, so a quick series of keys filters once.
    m_filterTimer.start();
}

void TfrmDockCodeExplorer::applyFilter()
{
    // Must come before showRoots(), which asks the model whether a filter is active.
    m_model->setFilter(m_pendingFilter);
    showRoots();
    if (m_model->filterActive())
        m_tree->expand(m_model->filterRootIndex());
}

void TfrmDockCodeExplorer::showRoots()
{
    const bool filtered = m_model->filterActive();
    m_tree->setRowHidden(0, QModelIndex(), filtered);
    m_tree->setRowHidden(1, QModelIndex(), !filtered);
}

bool TfrmDockCodeExplorer::activate(const QModelIndex &at)
{
    // A double click may land in the second column, while the data is read from the first. An
    // invalid index gives an invalid sibling and ends below.
    const QModelIndex index = at.sibling(at.row(), 0);
    if (!index.isValid())
        return false;
    const int type = index.data(CodeExplorerModel::NodeTypeRole).toInt();
    const QString name = index.data(CodeExplorerModel::NameRole).toString();
    switch (type) {
    // These nodes name another class or interface, so its declarations are asked for instead of a
    // jump to this line.
    case cntClassExtends:
    case cntClassImplement:
    case cntInterfaceExtend:
        emit declarationsRequested(name);
        return true;
    case cntIncludeFile: {
        // For a plain include, the length adds 2 for the quotes: "a.php" has 5 characters, so 7
        // are passed. An expression passes -1.
        const bool dynamic = index.data(CodeExplorerModel::IncludeDynamicRole).toBool();
        // The include's text with its quotes, or its whole line for an expression.
        emit jumpRequested(index.data(CodeExplorerModel::FileRole).toString(),
                           index.data(CodeExplorerModel::LineRole).toInt(),
                           index.data(CodeExplorerModel::ColumnRole).toInt(),
                           dynamic ? -1 : int(name.size()) + 2);
        return true;
    }
    default:
        break;
    }
    const int line = index.data(CodeExplorerModel::LineRole).toInt();
    // A node without a line number has no place to jump to.
    if (line <= 0)
        return false;
    emit jumpRequested(index.data(CodeExplorerModel::FileRole).toString(), line,
                       index.data(CodeExplorerModel::ColumnRole).toInt(), int(name.size()));
    return true;
}

bool TfrmDockCodeExplorer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            activate(m_tree->currentIndex());
            // The key counts as handled even when activate() found nothing to do, so the tree
            // never sees Enter.
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

} // namespace tessellon
