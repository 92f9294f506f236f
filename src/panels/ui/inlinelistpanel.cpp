#include "panels/ui/inlinelistpanel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

TInlineItemDialog::TInlineItemDialog(bool bug, const QString &comment, QWidget *parent)
    : QDialog(parent)
    , m_comment(new QLineEdit(this))
{
    setObjectName(QStringLiteral("dlg_insideitem"));
    setWindowTitle(bug ? tr("Inline Bug Item") : tr("Inline Todo Item"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Comment:"), this));
    m_comment->setObjectName(QStringLiteral("edtComment"));
    layout->addWidget(m_comment);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_comment, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.isEmpty()); });
    m_comment->setText(comment);
    // Set by hand because textChanged fires only on a real change: with an empty comment the
    // setText() above sends no signal, and Ok would stay enabled.
    m_ok->setEnabled(!comment.isEmpty());
}

QString TInlineItemDialog::comment() const
{
    return m_comment->text();
}

TInlineListPanel::TInlineListPanel(bool bug, QWidget *parent)
    : QWidget(parent)
    , m_bug(bug)
    , m_model(new TInlineItemsModel(this))
    , m_view(new QTreeView(this))
{
    setObjectName(bug ? QStringLiteral("InlineBug") : QStringLiteral("InlineTodo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setObjectName(bug ? QStringLiteral("vstBugItems") : QStringLiteral("vstTodoItems"));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    // With all rows equally high the view need not measure each one, which keeps long lists quick.
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(true);
    m_view->installEventFilter(this);
    // Needs the selection model created by setModel() above. It follows the current row, so moving
    // with the arrow keys reports an item just as a click does.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { report(current, false); });
    connect(m_view, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { report(index, true); });

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Asked each time the menu opens; without a callback a document counts as open.
        const bool open = !m_documentOpen || m_documentOpen();
        const QString kind = m_bug ? tr("New Inline Bug Item") : tr("New Inline Todo Item");
        QMenu menu;
        menu.addAction(kind + QStringLiteral(" #PHP..."), this,
                       [this] { emit newItemRequested(false); })
            ->setEnabled(open);
        menu.addAction(kind + QStringLiteral(" #HTML..."), this,
                       [this] { emit newItemRequested(true); })
            ->setEnabled(open);
        menu.exec(m_view->viewport()->mapToGlobal(pos));
    });
}

// Sends the item's line, column and text length, counted in UTF-16 units, so that the receiver can
// mark it in the text.
void TInlineListPanel::report(const QModelIndex &index, bool activate)
{
    // The index is invalid when no row is current, as in an empty list; nothing is sent then.
    if (!index.isValid() || index.row() >= m_model->items().size())
        return;
    const TInlineItem &item = m_model->items()[index.row()];
    if (activate)
        emit itemActivated(item.line, item.column, int(item.text.size()));
    else
        emit itemSelected(item.line, item.column, int(item.text.size()));
}

bool TInlineListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            report(m_view->currentIndex(), true);
            // Consumed even if there was no current row to report, so the tree view never handles
            // Return or Enter itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessellon
