/*
 * Shows the value of one expression in a small pop-up tree at a given screen position. evaluateAt
 * sends the expression to the sessions and keeps the returned id; nothing appears until takeAnswer
 * gets the reply with that id, fills the model and shows the frame. Expanded, collapsed or
 * inserted rows then lead to fitToContents, which sizes the window and keeps it on the screen. The
 * expression, the pending id and the position carry the state between these steps.
 */
#include "debugger/ui/evaluatetip.h"
#include "debugger/xdebugsession.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

namespace {

// Visible rows below `parent`, counting only expanded branches.
int visibleRows(const QTreeView *view, const QModelIndex &parent)
{
    const QAbstractItemModel *model = view->model();
    int rows = 0;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        ++rows;
        const QModelIndex child = model->index(r, 0, parent);
        // The recursion stops at collapsed rows: one expanded top row with three closed members
        // counts 1 + 3 = 4.
        if (view->isExpanded(child))
            rows += visibleRows(view, child);
    }
    return rows;
}

} // namespace

TfrmXdebugEvaluateTip::TfrmXdebugEvaluateTip(TXdebugSessions *sessions, QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_sessions(sessions),
      m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("frmXdebugEvaluateTip"));
    setWindowTitle(tr("Evaluate hint"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // A tool-tip window never takes the keyboard from the editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_view);
    m_view->setModel(&m_model);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_view, &QTreeView::expanded, this, [this] { fitToContents(); });
    connect(m_view, &QTreeView::collapsed, this, [this] { fitToContents(); });
    // Members added to a branch that is already open grow the tree without an expanded signal, so
    // inserted rows refit the frame too.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] { fitToContents(); });
    connect(&m_model, &TPropertyTreeModel::pageRequested, this,
            [this](const QString &fullname, int contextId, int page) {
                // The model goes along so that the receiver knows which tree the fetched page
                // belongs to.
                emit pageRequested(&m_model, fullname, contextId, page);
            });
    auto *addWatch = new QAction(tr("Add watch"), m_view);
    addWatch->setObjectName(QStringLiteral("acDebugTipAddWatch"));
    addWatch->setEnabled(false);
    connect(addWatch, &QAction::triggered, this, [this] {
        m_sessions->Watches.AddWatch(watchExpressionAt(m_view->currentIndex()));
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, addWatch,
            [this, addWatch](const QModelIndex &current) {
                addWatch->setEnabled(!watchExpressionAt(current).isEmpty());
            });
    m_view->addAction(addWatch);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    hide();
}

QString TfrmXdebugEvaluateTip::watchExpressionAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const QModelIndex row = index.siblingAtColumn(0);
    // The top row's name may be cut for display; the expression itself is whole.
    if (!row.parent().isValid())
        return m_expression;
    return m_model.fullnameAt(row);
}

void TfrmXdebugEvaluateTip::evaluateAt(const QString &expression, const QPoint &globalAt)
{
    // A repeat for the expression shown or awaited sends no second request and leaves the position
    // as it was. If Evaluate gave no positive id, the next call tries again.
    if (expression == m_expression && (isVisible() || m_pendingId > 0))
        return;
    hideAndClear();
    m_expression = expression;
    m_at = globalAt;
    m_pendingId = m_sessions->Evaluate(expression);
}

bool TfrmXdebugEvaluateTip::takeAnswer(int transactionId, const IXMLPropertyType *property,
                                       const QString &error)
{
    // An idle hint holds -1, so without the first test a transaction id of -1 would match it.
    if (m_pendingId <= 0 || transactionId != m_pendingId)
        return false;
    m_pendingId = -1;
    QString name = m_expression;
    // An expression of 60 characters is shown as its first 50 and "...". Only the local copy is
    // cut, as m_expression is what "Add watch" uses for the top row.
    if (name.size() > kMaxName)
        name = name.left(kMaxName) + QStringLiteral("...");
    m_view->expand(m_model.setEvaluation(name, property, error));
    move(m_at);
    show();
    raise();
    // Needed after show(): the refits set off by filling and expanding the tree returned early
    // because the hint was still hidden.
    fitToContents();
    return true;
}

void TfrmXdebugEvaluateTip::hideAndClear()
{
    hide();
    m_model.clear();
    m_expression.clear();
    m_pendingId = -1;
}

void TfrmXdebugEvaluateTip::fitToContents()
{
    if (!isVisible())
        return;
    const int rowHeight = std::max(1, m_view->sizeHintForRow(0));
    int contentWidth = 0;
    for (int c = 0; c < TPropertyTreeModel::ColumnCount; ++c) {
        m_view->resizeColumnToContents(c);
        contentWidth += m_view->columnWidth(c);
    }
    const QMargins frame = contentsMargins() + layout()->contentsMargins();
    int width = contentWidth + 4 * rowHeight + frame.left() + frame.right();
    // Between one and eight rows are given room: with rows 18 pixels high, 3 visible rows take 54
    // pixels and 20 rows take 144, the rest being reached by scrolling.
    int height = std::min(8, std::max(1, visibleRows(m_view, {}))) * rowHeight + frame.top()
        + frame.bottom();
    const QScreen *screen = QGuiApplication::screenAt(m_at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint at = m_at;
    if (screen) {
        const QRect area = screen->availableGeometry();
        width = std::min(width, area.width());
        if (width < contentWidth) // the horizontal scroll bar takes room of its own
            height += m_view->horizontalScrollBar()->sizeHint().height();
        height = std::min(height, area.height());
        // QRect::right() is left + width - 1, hence the + 1: on an area from 0 to 1919 a hint 300
        // wide starts at 1620 at most. Width and height were capped to the area first, which keeps
        // the upper bound from falling below the lower one, as std::clamp requires.
        at.setX(std::clamp(at.x(), area.left(), area.right() - width + 1));
        at.setY(std::clamp(at.y(), area.top(), area.bottom() - height + 1));
    }
    setGeometry(QRect(at, QSize(width, height)));
}

} // namespace tessellon
