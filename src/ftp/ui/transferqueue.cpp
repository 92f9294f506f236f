/*
 * Mirrors the executor's queue in a table model and puts a panel of commands over it. A queue
 * handler adds and removes rows as actions enter and leave, while a timer re-sorts the rows to
 * queue order and repaints them, since progress is read from the actions on demand and not stored.
 * The panel's commands call the actions directly and leave the rows alone; the table changes only
 * when the model hears of the result or refreshes. Menu entries, shortcuts and buttons share one
 * QAction per command, so updateActions() sets the enabled state of all of them in one place.
 */
#include "ftp/ui/transferqueue.h"

#include "ftp/ui/taskdialog.h"
#include "projects/fsexecutor.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QHBoxLayout>
#include <QHash>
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
    // Takes the bar's length from PercentRole and its label from DisplayRole, because the label
    // may be a plain count or carry decimals that the integer bar can't show. State_Horizontal is
    // added to the cell's own state to tell the style which way the bar runs.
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
        bar.state = option.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

} // namespace

TTransferQueueModel::TTransferQueueModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Registered before the existing queue is read, so that no action falls between the two steps.
    // One that arrives both ways still gets a single row, because onQueueChanged() first looks for
    // it among the rows.
    m_handlerId = TFSAction::AddQueueHandler(
        [this](const TFSActionPtr &action) { onQueueChanged(action); }, this);
    // What is queued already gets its row now; later changes arrive through the handler.
    for (const TFSActionPtr &action : TFSActionExecutor::instance()->queuedActions())
        onQueueChanged(action);
    connect(&m_timer, &QTimer::timeout, this, &TTransferQueueModel::refresh);
    m_timer.start(250);
}

TTransferQueueModel::~TTransferQueueModel()
{
    TFSAction::RemoveQueueHandler(m_handlerId);
}

// Compares the action's queue membership with the rows and acts only on a difference, so repeated
// notifications do no harm. A new action goes to the bottom even when it was queued at the front;
// the next refresh() moves it to its place.
void TTransferQueueModel::onQueueChanged(const TFSActionPtr &action)
{
    const qsizetype row = m_actions.indexOf(action);
    if (action->IsQueued() && row < 0) {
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
    // With no rows, the dataChanged range at the end would have no valid corners.
    if (m_actions.isEmpty())
        return;
    // Each action's place in the queue, looked up once per refresh (rows that left the queue
    // meanwhile go last).
    const QList<TFSActionPtr> queue = TFSActionExecutor::instance()->queuedActions();
    QHash<const TFSAction *, qsizetype> places;
    places.reserve(queue.size());
    for (qsizetype i = 0; i < queue.size(); ++i)
        places.insert(queue.at(i).get(), i);
    // Actions missing from the snapshot all get queue.size() as their place, one past the last
    // real one. They compare as equal, and the stable sort below keeps their relative order.
    auto earlier = [&](const TFSActionPtr &a, const TFSActionPtr &b) {
        return places.value(a.get(), queue.size()) < places.value(b.get(), queue.size());
    };
    // The layout signals make the view rebuild, so they are sent only when the order really
    // differs, not on every tick.
    if (!std::is_sorted(m_actions.cbegin(), m_actions.cend(), earlier)) {
        emit layoutAboutToBeChanged();
        // Selection and current row are held as persistent indexes, which know only row numbers.
        // The action behind each is noted before the sort and looked up again after it, so the
        // selection follows its action. With rows A, B, C and B selected, a new order of B, A, C
        // maps index 1 to 0. The owners must be read before m_actions is sorted.
        const QModelIndexList before = persistentIndexList();
        QList<const TFSAction *> owners;
        for (const QModelIndex &index : before)
            owners << m_actions.at(index.row()).get();
        std::stable_sort(m_actions.begin(), m_actions.end(), earlier);
        QHash<const TFSAction *, int> rows;
        rows.reserve(m_actions.size());
        for (int row = 0; row < m_actions.size(); ++row)
            rows.insert(m_actions.at(row).get(), row);
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after << index(rows.value(owners.at(i)), before.at(i).column());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
    // The model keeps no earlier values to compare with, so it reports every cell as changed and
    // lets the view read the actions again.
    emit dataChanged(index(0, 0), index(int(m_actions.size()) - 1, ColumnCount - 1));
}

int TTransferQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_actions.size());
}

int TTransferQueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Position 512 of 2048 gives "25.00%". With a total of 0, a position of 300 gives "300", and a
// position of 0 gives "0.00%".
QString TTransferQueueModel::progressText(qint64 total, qint64 position)
{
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
        // A finished action fills the bar even when its total was never known, where the division
        // below would give 0.
        if (a->GetState() == TFSActionState::Done)
            return 100;
        // Integer division drops the fraction: 2 of 3 draws the bar at 66 while the text over it
        // reads "66.67%".
        return total > 0 ? int(a->GetPosition() * 100 / total) : 0;
    }
    if (role == Qt::ToolTipRole && index.column() == StatusColumn)
        return stateText(a->GetState());
    if (role == Qt::DecorationRole && index.column() == TaskColumn) {
        // Indexed by the numeric value of TFSActionState, so the order must match that enum, and a
        // new state needs an entry here.
        static const QStyle::StandardPixmap images[] = {
            QStyle::SP_MediaSeekForward, // Waiting
            QStyle::SP_BrowserReload,    // Running
            QStyle::SP_MediaPause,       // Stopped
            QStyle::SP_DialogApplyButton, // Done
            QStyle::SP_MessageBoxCritical, // Failed
        };
        return QApplication::style()->standardIcon(images[int(a->GetState())]);
    }
    if (role == Qt::TextAlignmentRole && index.column() == ProgressColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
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
        // Both values go into one arg() call, so a detail text that itself contains something like
        // "%2" is not taken for a placeholder.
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

// Gives null for a row out of range, including the -1 that "Details" passes when there is no
// current row; TTaskDialog::show() ignores a null action.
TFSActionPtr TTransferQueueModel::actionAt(int row) const
{
    return row >= 0 && row < m_actions.size() ? m_actions.at(row) : nullptr;
}

void TTransferQueueModel::cleanUp()
{
    // Works on a copy, because Dequeue() can lead back to onQueueChanged(), which removes rows
    // from m_actions while this loop is running.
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
    m_view->setObjectName(QStringLiteral("tvTaskList"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a column delegate, so the delegate is given the view as
    // its parent to be freed with it.
    m_view->setItemDelegateForColumn(TTransferQueueModel::ProgressColumn,
                                     new ProgressDelegate(m_view));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *buttons = new QHBoxLayout;
    auto *menu = new QMenu(this);
    // Makes one command: a QAction that is always in the context menu, with an optional shortcut
    // and an optional push button that triggers it. The action is a child of the panel and carries
    // an object name, which is how action() finds it later.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto fn,
                   bool button) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Limits the key to when the focus is inside the panel, so Space or Delete keeps its
            // usual meaning elsewhere in the window. The action must also be added to the panel
            // itself for this context to work.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, fn);
        menu->addAction(a);
        if (button) {
            auto *b = new QPushButton(text);
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
            // A button does not follow the action's enabled state by itself; this link passes on
            // what updateActions() sets.
            connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
            buttons->addWidget(b);
        }
        return a;
    };
    // Uses the current row, not the selection, so one dialog opens even when several rows are
    // selected. The delay of 0 shows it at once.
    add("actTaskDetails", tr("Details"), QKeySequence(Qt::Key_Return), [this] {
        const QModelIndex current = m_view->currentIndex();
        TTaskDialog::show(m_model->actionAt(current.isValid() ? current.row() : -1), 0);
    }, true);
    add("actTaskRemove", tr("Remove"), QKeySequence(QKeySequence::Delete), [this] {
        for (const TFSActionPtr &a : selected())
            a->Dequeue();
    }, true);
    // Enter is Details; the menu offers Space for skipping the queue.
    add("actTaskSkipQueue", tr("Skip queue"), QKeySequence(Qt::Key_Space), [this] {
        const QList<TFSActionPtr> chosen = selected();
        for (auto it = chosen.crbegin(); it != chosen.crend(); ++it)
            (*it)->Queue(true); // last first, so the chosen keep their order at the front
    }, true);
    add("actTaskPause", tr("Pause"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        for (const TFSActionPtr &a : selected())
            a->Stop();
    }, true);
    add("actTaskResume", tr("Resume / Restart"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        for (const TFSActionPtr &a : selected())
            a->Queue(false);
    }, true);
    menu->addSeparator();
    add("actTaskCleanUp", tr("Clean up"), QKeySequence(Qt::CTRL | Qt::Key_U),
        [this] { m_model->cleanUp(); }, true);
    add("actTaskRemoveAll", tr("Remove all"), QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] {
        // Goes from the last row up, so a row that disappears during the loop does not shift those
        // still to be visited. Unlike "Clean up", this takes out actions in any state.
        for (int row = m_model->rowCount() - 1; row >= 0; --row)
            m_model->actionAt(row)->Dequeue();
    }, false);
    add("actTaskSelectAll", tr("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A),
        [this] { m_view->selectAll(); }, false);
    menu->addSeparator();
    add("actTaskClose", tr("&Close"), {}, [this] {
        // In the window's dock the dock closes; on its own the panel does.
        if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
            dock->close();
        else
            close();
    }, false);
    buttons->addStretch();

    // Looks the action up by name, so it has to come after the add() calls above.
    connect(m_view, &QTableView::doubleClicked, action(QStringLiteral("actTaskDetails")),
            &QAction::trigger);
    connect(m_view, &QTableView::customContextMenuRequested, this, [this, menu](QPoint at) {
        // Enabled states are brought up to date before the menu opens. The position arrives in
        // viewport coordinates, hence the mapping through the viewport and not the view.
        updateActions();
        menu->popup(m_view->viewport()->mapToGlobal(at));
    });
    // setModel() gives the view a new selection model, so this connection is made only after the
    // model has been set.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TTransferQueuePanel::updateActions);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TTransferQueuePanel::updateActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TTransferQueuePanel::updateActions);
    // A reorder keeps the selection without telling; the refresh catches up.
    connect(m_model, &QAbstractItemModel::layoutChanged, this,
            &TTransferQueuePanel::updateActions);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    updateActions();
}

QAction *TTransferQueuePanel::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// Dereferences the result of action() without a check, so every name used here must have been
// created by add() before the first call, which is the constructor's last step.
void TTransferQueuePanel::updateActions()
{
    const bool any = !m_view->selectionModel()->selectedRows().isEmpty();
    const int rows = m_model->rowCount();
    for (const char *name : {"actTaskDetails", "actTaskRemove", "actTaskSkipQueue",
                             "actTaskPause", "actTaskResume"})
        action(QLatin1String(name))->setEnabled(any);
    action(QStringLiteral("actTaskCleanUp"))->setEnabled(rows > 0);
    action(QStringLiteral("actTaskRemoveAll"))->setEnabled(rows > 0);
    // Offered only while some row is unselected: 2 selected of 3 enables it, 3 of 3 disables it,
    // and so does an empty table.
    action(QStringLiteral("actTaskSelectAll"))
        ->setEnabled(m_view->selectionModel()->selectedRows().size() < rows);
}

// Returns the actions themselves and not their indexes, so callers can remove or reorder queue
// entries in a loop without their list going stale. The selection model gives no promise about
// order, and "Skip queue" depends on the order shown, hence the sort.
QList<TFSActionPtr> TTransferQueuePanel::selected() const
{
    QList<TFSActionPtr> out;
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end()); // in the order shown
    for (const QModelIndex &index : std::as_const(rows)) {
        if (TFSActionPtr a = m_model->actionAt(index.row()))
            out << a;
    }
    return out;
}

} // namespace tessellon
