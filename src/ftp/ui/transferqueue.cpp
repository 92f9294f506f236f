/*
 * Shows the queued file actions as a table with progress, and lets the user pause, restart or
 * remove them. The model keeps its own list of actions, which a queue handler updates as they
 * enter and leave the queue; a timer repaints the rows in between. The panel's buttons do not edit
 * that list. They call the selected actions, and a row disappears when the handler reports its
 * action as no longer queued.
 */
#include "ftp/ui/transferqueue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Draws the progress column as a progress bar with the progress text on it.
class ProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The bar length comes from PercentRole and the text from DisplayRole, so an action of unknown
    // size can show a byte position over an empty bar.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(1, 1, -1, -1);
        bar.minimum = 0;
        bar.maximum = 100;
        const QVariant percent = index.data(TTransferQueueModel::PercentRole);
        bar.progress = percent.isValid() ? percent.toInt() : 0;
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        // The horizontal flag tells the style which way to draw the bar.
        bar.state = option.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

} // namespace

TTransferQueueModel::TTransferQueueModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The handler captures this, so its id is kept for the destructor to unregister it.
    m_handlerId = TFSAction::AddQueueHandler(
        [this](const TFSActionPtr &action) { onQueueChanged(action); }, this);
    connect(&m_timer, &QTimer::timeout, this, &TTransferQueueModel::refresh);
    // Progress is polled four times a second, because onQueueChanged() only adds and removes rows.
    m_timer.start(250);
}

TTransferQueueModel::~TTransferQueueModel()
{
    TFSAction::RemoveQueueHandler(m_handlerId);
}

void TTransferQueueModel::onQueueChanged(const TFSActionPtr &action)
{
    // Together with IsQueued() this makes repeated reports harmless: an action already listed is
    // not added twice, and one not listed is not removed.
    const qsizetype row = m_actions.indexOf(action);
    if (action->IsQueued() && row < 0) {
        // Views need the change to m_actions to happen between the begin and end calls, with row
        // numbers taken before it.
        beginInsertRows({}, int(m_actions.size()), int(m_actions.size()));
        m_actions.append(action);
        endInsertRows();
    } else if (!action->IsQueued() && row >= 0) {
        beginRemoveRows({}, int(row), int(row));
        m_actions.removeAt(row);
        endRemoveRows();
    }
}

void TTransferQueueModel::refresh()
{
    // With no rows the last index would be row -1, which is not valid.
    if (!m_actions.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_actions.size()) - 1, ColumnCount - 1));
}

int TTransferQueueModel::rowCount(const QModelIndex &parent) const
{
    // Items in a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_actions.size());
}

int TTransferQueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TTransferQueueModel::progressText(qint64 total, qint64 position)
{
    // 512 of 2048 gives "25.00%". With an unknown total of 0, a position of 300 gives "300", and
    // "0.00%" appears only while nothing has moved.
    if (total != 0)
        return QString::asprintf("%.2f%%", double(position) / double(total) * 100.0);
    if (position != 0)
        return QString::number(position);
    return QString::asprintf("%.2f%%", 0.0);
}

QString TTransferQueueModel::stateText(TFSActionState state)
{
    switch (state) {
    case TFSActionState::Waiting: return tr("Waiting");
    case TFSActionState::Running: return tr("Processing...");
    case TFSActionState::Stopped: return tr("Paused");
    case TFSActionState::Done: return tr("Success");
    case TFSActionState::Failed: return tr("Failed");
    }
    return QString();
}

QVariant TTransferQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_actions.size())
        return {};
    const TFSActionPtr &a = m_actions.at(index.row());
    if (role == PercentRole && index.column() == ProgressColumn) {
        const qint64 total = a->GetTotal();
        // A finished action fills the bar even when its total is 0. Otherwise the division rounds
        // down, so 1 of 3 gives 33, and a total of 0 gives 0 instead of a division by zero.
        if (a->GetState() == TFSActionState::Done)
            return 100;
        return total > 0 ? int(a->GetPosition() * 100 / total) : 0;
    }
    if (role == Qt::ToolTipRole && index.column() == StatusColumn)
        return stateText(a->GetState());
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TaskColumn:
        return a->GetDescription();
    case ProgressColumn:
        return progressText(a->GetTotal(), a->GetPosition());
    case StatusColumn: {
        const QString detail = a->GetErrorDetail();
        const QString message = a->GetMessage();
        // A detail "550" with the message "No access" reads "[550] No access"; without a detail
        // the message stands alone.
        return detail.isEmpty() ? message : QStringLiteral("[%1] %2").arg(detail, message);
    }
    }
    return {};
}

QVariant TTransferQueueModel::headerData(int section, Qt::Orientation orientation,
                                         int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TaskColumn: return tr("Task");
    case ProgressColumn: return tr("Progress");
    case StatusColumn: return tr("Status");
    }
    return {};
}

TFSActionPtr TTransferQueueModel::actionAt(int row) const
{
    // An out-of-range row gives null, which selected() relies on to skip it.
    return row >= 0 && row < m_actions.size() ? m_actions.at(row) : nullptr;
}

void TTransferQueueModel::cleanUp()
{
    // Walks a copy, since an action that leaves the queue is taken out of m_actions by
    // onQueueChanged() and would disturb the loop.
    const QList<TFSActionPtr> all = m_actions;
    for (const TFSActionPtr &a : all) {
        const TFSActionState s = a->GetState();
        if (s == TFSActionState::Done || s == TFSActionState::Failed)
            a->Dequeue();
    }
}

TTransferQueuePanel::TTransferQueuePanel(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Task list"));
    m_model = new TTransferQueueModel(this);
    m_view = new QTableView;
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a column delegate, so it is made the delegate's parent
    // to have it deleted.
    m_view->setItemDelegateForColumn(TTransferQueueModel::ProgressColumn,
                                     new ProgressDelegate(m_view));
    auto *buttons = new QHBoxLayout;
    auto add = [&](const QString &text, auto fn) {
        auto *b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    };
    add(tr("Pause"), [this] {
        for (const TFSActionPtr &a : selected())
            a->Stop();
    });
    add(tr("Resume / Restart"), [this] {
        for (const TFSActionPtr &a : selected())
            a->Queue(false);
    });
    add(tr("Remove"), [this] {
        // selected() returns a separate list of actions, not rows, so rows vanishing during the
        // loop do not shift the remaining targets.
        for (const TFSActionPtr &a : selected())
            a->Dequeue();
    });
    add(tr("Clean up"), [this] { m_model->cleanUp(); });
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
}

QList<TFSActionPtr> TTransferQueuePanel::selected() const
{
    QList<TFSActionPtr> out;
    // Gives one index per fully selected row, so no action is listed twice.
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows()) {
        if (TFSActionPtr a = m_model->actionAt(index.row()))
            out << a;
    }
    return out;
}

} // namespace tessellon
