/*
 * Builds the debugger docks and connects each view to its model, to the session registry and to
 * the caller. Replies arrive through the callbacks set on the registry, which turn them into rows;
 * requests go out through evaluate() and requestPage(). Replies to these two are matched by id, so
 * late or unknown ones are dropped. Context variables depend on order: the context names must come
 * first, as they create the rows that the variables go under.
 */
#include "debugger/ui/debuggerpanels.h"
#include "debugger/xdebugsession.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

// The window is the QObject parent and so deletes the panels. The models are members, which the
// views use without owning them.
TDebuggerPanels::TDebuggerPanels(QMainWindow *window, TXdebugSessions *sessions,
                                 TXdebugBreakpointList *breakpoints)
    : QObject(window), m_window(window), m_sessions(sessions), m_list(breakpoints),
      m_breakpoints(breakpoints)
{
    auto *bpView = new QTableView;
    bpView->setModel(&m_breakpoints);
    bpView->horizontalHeader()->setStretchLastSection(true);
    bpView->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(bpView, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // Asks the model for its list at click time, since setList() may have replaced the one
        // passed to the constructor.
        const TXdebugBreakpointList *list = m_breakpoints.list();
        if (OnShowLocation && i.row() < list->Count())
            OnShowLocation(list->Item(i.row()).fileName, list->Item(i.row()).line);
    });
    addDock(QStringLiteral("dockDebugBreakpoints"), tr("Breakpoints"), bpView);

    auto *stackView = new QTableView;
    stackView->setModel(&m_stack);
    stackView->horizontalHeader()->setStretchLastSection(true);
    connect(stackView, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (OnShowLocation)
            OnShowLocation(m_stack.frame(i.row()).file, m_stack.frame(i.row()).line);
    });
    addDock(QStringLiteral("dockDebugCallStack"), tr("Call stack"), stackView);

    addDock(QStringLiteral("dockDebugWatches"), tr("Watches"), treeFor(&m_watches));

    auto *evalBody = new QWidget;
    auto *layout = new QVBoxLayout(evalBody);
    layout->setContentsMargins(0, 0, 0, 0);
    m_expression = new QLineEdit;
    m_expression->setPlaceholderText(tr("Expression"));
    connect(m_expression, &QLineEdit::returnPressed, this,
            [this] { evaluate(m_expression->text()); });
    layout->addWidget(m_expression);
    layout->addWidget(treeFor(&m_evaluate));
    addDock(QStringLiteral("dockDebugEvaluate"), tr("Evaluate"), evalBody);

    addDock(QStringLiteral("dockDebugContext"), tr("Context variables"), treeFor(&m_context));

    auto *logView = new QListView;
    logView->setModel(&m_log);
    addDock(QStringLiteral("dockDebugEventLog"), tr("Event log"), logView);

    sessions->OnCallStack = [this](const QVariant &, const IXMLResponseStackType &stack) {
        QList<TCallStackModel::Frame> frames;
        for (int i = 0; i < stack.Count(); ++i) {
            const TXMLStackType f = stack.Item(i);
            // The path is converted here, so both the table and the double-click handler get the
            // result of LocalPath().
            frames.append({f.Where(), f.Lineno(), m_sessions->LocalPath(f.Filename())});
        }
        m_stack.setFrames(frames);
    };
    // Rebuilds the tree and m_contextIds together: entry i of the list is the id of top row i, and
    // OnContext relies on that match.
    sessions->OnContextNames = [this](const QVariant &, const IXMLResponseContextNamesType &n) {
        m_context.clear();
        m_contextIds.clear();
        for (int i = 0; i < n.Count(); ++i) {
            m_contextIds.append(n.Item(i).Id());
            m_context.addRoot(n.Item(i).Name(), n.Item(i).Id());
        }
    };
    sessions->OnContext = [this](const QVariant &, const IXMLResponseContextType &c) {
        // With ids 0 and 1 listed, context 1 goes to row 1. An unlisted id gives -1, which
        // appendUnder() ignores. Variables are appended, so a repeated reply adds them again
        // unless new context names emptied the tree in between.
        const int row = int(m_contextIds.indexOf(c.Context()));
        for (const IXMLPropertyType &p : c.Items())
            m_context.appendUnder(row, p);
    };
    sessions->OnWatches = [this](const QVariant &, const QString &expression,
                                 const IXMLPropertyType *p, const QString &error) {
        // An empty expression stands for the whole watch list, so the rows are made anew instead
        // of one being filled.
        if (expression.isEmpty())
            return rebuildWatches();
        m_watches.setRoot(m_watches.findRoot(expression), p, error);
    };
    sessions->OnEvaluate = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                  const QString &error) {
        if (id != m_evaluateId)
            return; // a stale answer
        m_evaluate.clear();
        // addRoot() supplies the row that setRoot() then fills. Without a property, an error
        // "timeout" shows as "<cannot evaluate expression: timeout>".
        m_evaluate.setRoot(m_evaluate.addRoot(m_evaluateText), p,
                           p ? QString() : QStringLiteral("<cannot evaluate expression: %1>")
                                               .arg(error));
    };
    sessions->OnProperty = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                  const QString &) {
        // take() also removes the entry, even when the fetch failed. An unknown id yields an entry
        // with a null model, and the reply is dropped.
        const PageWanted wanted = m_pages.take(id);
        if (p && wanted.model)
            wanted.model->appendPage(wanted.fullname, *p);
    };
    // The signal does not say which tree sent it, so each connection captures its model for the
    // reply to find its way back.
    for (TPropertyTreeModel *m : {&m_watches, &m_context, &m_evaluate}) {
        connect(m, &TPropertyTreeModel::pageRequested, this,
                [this, m](const QString &fullname, int contextId, int page) {
                    requestPage(m, fullname, contextId, page);
                });
    }
    rebuildWatches();
}

// The dock takes ownership of `body` and starts hidden. The object name is the key for dock(), and
// QMainWindow also uses it to save and restore the layout, so it should stay stable and
// untranslated.
QDockWidget *TDebuggerPanels::addDock(const QString &objectName, const QString &title,
                                      QWidget *body)
{
    auto *dock = new QDockWidget(title, m_window);
    dock->setObjectName(objectName);
    dock->setWidget(body);
    m_window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    m_docks.append(dock);
    return dock;
}

QDockWidget *TDebuggerPanels::dock(const QString &objectName) const
{
    for (QDockWidget *d : m_docks) {
        if (d->objectName() == objectName)
            return d;
    }
    return nullptr;
}

QTreeView *TDebuggerPanels::treeFor(TPropertyTreeModel *model)
{
    auto *view = new QTreeView;
    view->setModel(model);
    view->setUniformRowHeights(true); // long member lists stay cheap to lay out
    view->header()->setStretchLastSection(true);
    return view;
}

void TDebuggerPanels::requestPage(TPropertyTreeModel *model, const QString &fullname,
                                  int contextId, int page)
{
    const int id = m_sessions->FetchProperty(fullname, contextId, page, false);
    // Only a positive id is remembered, since OnProperty looks the target up by it.
    if (id > 0)
        m_pages.insert(id, {model, fullname});
}

// The new rows carry names only; types and values return with the next OnWatches calls.
void TDebuggerPanels::rebuildWatches()
{
    m_watches.clear();
    for (int i = 0; i < m_sessions->Watches.Count(); ++i)
        m_watches.addRoot(m_sessions->Watches.Item(i));
}

// Blank input leaves the previous result in place. Otherwise the old result is cleared at once,
// and the text is kept because the reply brings only an id. The new id replaces the last one,
// which makes answers to earlier expressions stale.
void TDebuggerPanels::evaluate(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return;
    m_evaluate.clear();
    m_evaluateText = expression;
    m_evaluateId = m_sessions->Evaluate(expression);
}

} // namespace tessellon
