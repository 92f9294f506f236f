/*
 * Builds the debugger's dock panels in the main window and connects them to the debug session and
 * the breakpoint list. Requests go out through the sessions object, and answers come back through
 * the callbacks the constructor installs on it, which fill the property, call stack and log views.
 * Evaluations and property fetches return a number when sent; the matching answer carries the same
 * number, and this decides which tree receives it. Property trees are emptied and refilled as the
 * program runs, so expanded rows are saved as name paths before a clear and opened again once the
 * rows are back.
 */
#include "debugger/ui/debuggerpanels.h"
#include "debugger/ui/evaluatetip.h"
#include "debugger/xdebugsession.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

namespace {

// At most this many entries are kept in the Evaluate box's history.
constexpr int kHistoryLimit = 20;

// Stacks a text-only tool bar above the view. The bar shows the same QAction objects as the view's
// context menu, and they stay children of the view, so a change to an action shows in both places.
// The returned widget has no parent until addDock() puts it in a dock.
QWidget *withToolBar(QWidget *view, const QList<QAction *> &actions)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar;
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions(actions);
    layout->addWidget(bar);
    layout->addWidget(view);
    return body;
}

} // namespace

// Creates the views first, then the session callbacks, then fills the watches. The order of the
// addDock() calls sets the order of the tabs. The callbacks capture this object, so they must not
// be called after it is destroyed.
TDebuggerPanels::TDebuggerPanels(QMainWindow *window, TXdebugSessions *sessions,
                                 TXdebugBreakpointList *breakpoints)
    : QObject(window), m_window(window), m_sessions(sessions), m_list(breakpoints),
      m_breakpoints(breakpoints)
{
    m_breakpointsView = new QTableView;
    m_breakpointsView->setObjectName(QStringLiteral("tvDebugBreakpoints"));
    m_breakpointsView->setModel(&m_breakpoints);
    m_breakpointsView->horizontalHeader()->setStretchLastSection(true);
    m_breakpointsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts from the edit key and the Edit command but not from a double click, because a
    // double click is used below to show the location.
    m_breakpointsView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // An exception breakpoint has no file and line to show, so it is skipped. The row is checked
    // against the list itself because the model learns of removed rows only at its next refresh().
    connect(m_breakpointsView, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        const TXdebugBreakpointList *list = m_breakpoints.list();
        if (OnShowLocation && i.row() < list->Count()
            && list->Item(i.row()).kind == TXdebugBreakpointKind::Line)
            OnShowLocation(list->Item(i.row()).fileName, list->Item(i.row()).line);
    });
    // This adds the first dock, Breakpoints, which becomes the one addDock() tabs the later docks
    // onto.
    buildBreakpointCommands();

    m_stackView = new QTableView;
    m_stackView->setObjectName(QStringLiteral("tvDebugCallStack"));
    m_stackView->setModel(&m_stack);
    m_stackView->horizontalHeader()->setStretchLastSection(true);
    m_stackView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_stackView, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (OnShowLocation)
            OnShowLocation(m_stack.frame(i.row()).file, m_stack.frame(i.row()).line);
    });
    addCopy(m_stackView);
    addDock(QStringLiteral("dockDebugCallStack"), tr("Call stack"), m_stackView);

    m_watchesView = treeFor(&m_watches);
    m_watchesView->setObjectName(QStringLiteral("tvDebugWatches"));
    buildWatchCommands();

    auto *evalBody = new QWidget;
    auto *layout = new QVBoxLayout(evalBody);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_expression = new QComboBox;
    m_expression->setObjectName(QStringLiteral("cbDebugEvaluate"));
    m_expression->setEditable(true);
    m_expression->setInsertPolicy(QComboBox::NoInsert); // the history is kept by evaluate()
    m_expression->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_expression->lineEdit()->setPlaceholderText(tr("Expression"));
    connect(m_expression->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { evaluate(m_expression->currentText()); });
    auto *button = new QPushButton(tr("Evaluate"));
    button->setObjectName(QStringLiteral("btnDebugEvaluate"));
    connect(button, &QPushButton::clicked, this,
            [this] { evaluate(m_expression->currentText()); });
    row->addWidget(m_expression);
    row->addWidget(button);
    layout->addLayout(row);
    m_evaluateView = treeFor(&m_evaluate);
    m_evaluateView->setObjectName(QStringLiteral("tvDebugEvaluate"));
    addCopy(m_evaluateView);
    addWholeValue(m_evaluateView, &m_evaluate);
    layout->addWidget(m_evaluateView);
    addDock(QStringLiteral("dockDebugEvaluate"), tr("Evaluate"), evalBody);

    m_contextView = treeFor(&m_context);
    m_contextView->setObjectName(QStringLiteral("tvDebugContext"));
    addAction(m_contextView, "acDebugContextAddWatch", tr("Add watch"),
              [this] { addWatchFromContext(); });
    addCopy(m_contextView);
    addWholeValue(m_contextView, &m_context);
    addDock(QStringLiteral("dockDebugContext"), tr("Context variables"), m_contextView);

    auto *logView = new QListView;
    logView->setObjectName(QStringLiteral("lvDebugEventLog"));
    logView->setModel(&m_log);
    logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addCopy(logView);
    addAction(logView, "acDebugEventLogClear", tr("Clear"), [this] { m_log.clear(); });
    addDock(QStringLiteral("dockDebugEventLog"), tr("Event log"), logView);

    // The tip has its own tree model and passes it along with the signal, so its page requests
    // share m_pages and the OnProperty handler with the docked trees.
    m_tip = new TfrmXdebugEvaluateTip(sessions, window);
    addCopy(m_tip->view());
    connect(m_tip, &TfrmXdebugEvaluateTip::pageRequested, this,
            [this](TPropertyTreeModel *model, const QString &fullname, int contextId, int page) {
                requestPage(model, fullname, contextId, page);
            });

    // File names go through LocalPath() before they are stored, so the double click on a frame
    // hands OnShowLocation the converted path and needs no mapping of its own.
    sessions->OnCallStack = [this](const QVariant &, const IXMLResponseStackType &stack) {
        QList<TCallStackModel::Frame> frames;
        for (int i = 0; i < stack.Count(); ++i) {
            const TXMLStackType f = stack.Item(i);
            frames.append({f.Where(), f.Lineno(), m_sessions->LocalPath(f.Filename())});
        }
        m_stack.setFrames(frames);
    };
    // Starts a new round of context variables. The expanded paths have to be read before clear()
    // removes the rows. Ids are appended in step with the top rows, so position i in m_contextIds
    // is row i of the tree, which OnContext relies on.
    sessions->OnContextNames = [this](const QVariant &, const IXMLResponseContextNamesType &n) {
        rememberExpanded(m_contextView, &m_context, m_expandedContext);
        m_context.clear();
        m_contextIds.clear();
        for (int i = 0; i < n.Count(); ++i) {
            m_contextIds.append(n.Item(i).Id());
            m_context.addRoot(n.Item(i).Name(), n.Item(i).Id());
        }
    };
    sessions->OnContext = [this](const QVariant &, const IXMLResponseContextType &c) {
        // The position of the id gives the row: if the names arrived with ids 4 and 9, the
        // variables of context 9 go under row 1.
        const int row = int(m_contextIds.indexOf(c.Context()));
        for (const IXMLPropertyType &p : c.Items())
            m_context.appendUnder(row, p);
        const QModelIndex top = m_context.index(row, 0);
        if (!top.isValid())
            return;
        // Expansion waits until the variables are appended, since reopenExpanded() can open only
        // rows that exist. The saved set is left intact because the other contexts' answers use it
        // too.
        m_contextView->expand(top);
        reopenExpanded(m_contextView, &m_context, top, m_expandedContext);
    };
    // An empty expression means the list of watches itself changed, so the rows are built anew.
    // Otherwise the call brings the reading of one watch: its row is found by name, refilled, and
    // its earlier expansion restored.
    sessions->OnWatches = [this](const QVariant &, const QString &expression,
                                 const IXMLPropertyType *p, const QString &error) {
        if (expression.isEmpty())
            return rebuildWatches();
        const int row = m_watches.findRoot(expression);
        m_watches.setRoot(row, p, error);
        reopenExpanded(m_watchesView, &m_watches, m_watches.index(row, 0), m_expandedWatches);
    };
    // The tip is asked first and claims the answers to its own requests. What remains must match
    // the last evaluation sent from the panel: if one expression was sent as 7 and then another as
    // 8, answer 7 is dropped. Resetting the number to -1 ends the wait, so the same answer is not
    // shown twice.
    sessions->OnEvaluate = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                  const QString &error) {
        if (m_tip->takeAnswer(id, p, error))
            return;
        if (id != m_evaluateId)
            return; // a stale answer
        m_evaluateId = -1;
        m_evaluateView->expand(m_evaluate.setEvaluation(m_evaluateText, p, error));
    };
    // take() removes the request as it looks it up, so a reply is applied at most once, and a
    // failed fetch leaves no entry behind. The stored flag decides whether the property replaces a
    // cut value or adds a page of members.
    sessions->OnProperty = [this](const QVariant &, int id, const IXMLPropertyType *p,
                                  const QString &) {
        const PageWanted wanted = m_pages.take(id);
        if (!p || !wanted.model)
            return;
        if (wanted.wholeValue)
            wanted.model->setWholeValue(wanted.fullname, *p);
        else
            wanted.model->appendPage(wanted.fullname, *p);
    };
    // The model pointer is captured by value, so each connection keeps its own tree after the loop
    // variable has moved on.
    for (TPropertyTreeModel *m : {&m_watches, &m_context, &m_evaluate}) {
        connect(m, &TPropertyTreeModel::pageRequested, this,
                [this, m](const QString &fullname, int contextId, int page) {
                    requestPage(m, fullname, contextId, page);
                });
    }
    // Shows watches that were in the list before these panels existed; their values come later
    // through OnWatches.
    rebuildWatches();
}

// Wraps a body widget in a dock owned by the main window; setWidget() makes the body a child of
// the dock. The object name is the key for dock(), and QMainWindow also uses it when it saves and
// restores its layout, so renaming one loses its saved place.
QDockWidget *TDebuggerPanels::addDock(const QString &objectName, const QString &title,
                                      QWidget *body)
{
    auto *dock = new QDockWidget(title, m_window);
    dock->setObjectName(objectName);
    dock->setWidget(body);
    m_window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    // One strip of tabs in the bottom area.
    if (!m_docks.isEmpty())
        m_window->tabifyDockWidget(m_docks.first(), dock);
    // Docks start hidden and appear with showStrip(true).
    dock->hide();
    m_docks.append(dock);
    return dock;
}

// Shows or hides the docks together. The call stack is raised after they are visible, because
// otherwise another tab of the strip could be in front.
void TDebuggerPanels::showStrip(bool visible)
{
    for (QDockWidget *d : std::as_const(m_docks))
        d->setVisible(visible);
    if (visible)
        if (QDockWidget *stack = dock(QStringLiteral("dockDebugCallStack")))
            stack->raise();
}

QDockWidget *TDebuggerPanels::dock(const QString &objectName) const
{
    for (QDockWidget *d : m_docks) {
        if (d->objectName() == objectName)
            return d;
    }
    return nullptr;
}

// Finds a command by object name. Actions are children of their views, so the recursive
// findChild() on each dock reaches them; the tip is no dock and is searched last. The result is
// null when no action has that name.
QAction *TDebuggerPanels::action(const QString &objectName) const
{
    for (QDockWidget *d : m_docks) {
        if (auto *a = d->findChild<QAction *>(objectName))
            return a;
    }
    return m_tip->findChild<QAction *>(objectName);
}

QTreeView *TDebuggerPanels::treeFor(TPropertyTreeModel *model)
{
    auto *view = new QTreeView;
    view->setModel(model);
    view->setUniformRowHeights(true); // long member lists stay cheap to lay out
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(true);
    return view;
}

// Creates a command owned by the view and puts it in the view's context menu, in the order of the
// calls. The widget shortcut context makes a key work only while that view has the focus; without
// it, Copy and Delete, which several panels assign, would be ambiguous.
QAction *TDebuggerPanels::addAction(QWidget *view, const char *name, const QString &text,
                                    const std::function<void()> &slot)
{
    auto *a = new QAction(text, view);
    a->setObjectName(QLatin1String(name));
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, slot);
    view->addAction(a);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return a;
}

// Adds a command that copies the text of the current cell, not of the whole selection.
void TDebuggerPanels::addCopy(QWidget *view)
{
    auto *items = qobject_cast<QAbstractItemView *>(view);
    QAction *copy = addAction(view, "", tr("Copy"), [items] {
        const QModelIndex i = items ? items->currentIndex() : QModelIndex();
        if (i.isValid())
            QApplication::clipboard()->setText(i.data(Qt::DisplayRole).toString());
    });
    // The name is built from the view's, for example "tvDebugCallStackCopy", so the view must have
    // its object name before addCopy() is called. The same holds for addWholeValue().
    copy->setObjectName(view->objectName() + QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
}

void TDebuggerPanels::addWholeValue(QTreeView *view, TPropertyTreeModel *model)
{
    // A value the engine cut at its max_data limit is fetched whole, without the limit.
    QAction *whole = addAction(view, "", tr("Load whole value"), [this, view, model] {
        const QModelIndex i = view->currentIndex();
        if (!model->isTruncated(i))
            return;
        const QString fullname = model->fullnameAt(i);
        // Page 0 with the last argument true asks for the value without the limit. A result that
        // is not positive is treated as no request sent, and nothing is recorded. The full name is
        // stored instead of the index, because the tree may be refilled before the reply arrives
        // and an index would then be stale.
        const int id = m_sessions->FetchProperty(fullname, model->contextIdAt(i), 0, true);
        if (id > 0)
            m_pages.insert(id, {model, fullname, true});
    });
    whole->setObjectName(view->objectName() + QStringLiteral("WholeValue"));
}

void TDebuggerPanels::buildBreakpointCommands()
{
    QTableView *v = m_breakpointsView;
    QAction *add = addAction(v, "acDebugBreakpointAdd", tr("Add"), [this] { addBreakpoint(); });
    QAction *exception = addAction(v, "acDebugBreakpointAddException", tr("Add exception"),
                                   [this] { addExceptionBreakpoint(); });
    // The editor opens on column 0 whichever cell of the row is current.
    addAction(v, "acDebugBreakpointEdit", tr("Edit"), [v] {
        const QModelIndex i = v->currentIndex();
        if (i.isValid())
            v->edit(i.siblingAtColumn(0));
    });
    addAction(v, "acDebugBreakpointCondition", tr("Condition..."), [this] { editCondition(); });
    addAction(v, "acDebugBreakpointHitCount", tr("Hit count..."), [this] { editHitCount(); });
    // The rows are collected once, before the loop starts, so refreshes triggered by SetEnabled()
    // cannot change which rows are visited.
    addAction(v, "acDebugBreakpointEnable", tr("Enable"), [this] {
        for (int r : selectedBreakpointRows())
            m_list->SetEnabled(r, true);
    });
    addAction(v, "acDebugBreakpointDisable", tr("Disable"), [this] {
        for (int r : selectedBreakpointRows())
            m_list->SetEnabled(r, false);
    });
    addAction(v, "acDebugBreakpointEnableAll", tr("Enable all"), [this] {
        for (int r = 0; r < m_list->Count(); ++r)
            m_list->SetEnabled(r, true);
    });
    addAction(v, "acDebugBreakpointDisableAll", tr("Disable all"), [this] {
        for (int r = 0; r < m_list->Count(); ++r)
            m_list->SetEnabled(r, false);
    });
    QAction *del = addAction(v, "acDebugBreakpointDelete", tr("Delete"), [this] {
        // From the last selected to the first, so the rows still to go keep their index.
        const QList<int> rows = selectedBreakpointRows();
        // With rows 1 and 3 selected, 3 is deleted first and 1 still names the right breakpoint.
        // In the other order the old row 3 would have moved to 2 and the wrong one would go.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            m_list->Delete(*it);
    });
    del->setShortcut(QKeySequence::Delete);
    addAction(v, "acDebugBreakpointDeleteAll", tr("Delete all"), [this] { m_list->Clear(); });
    // The bar holds the three common commands; the rest are reached through the context menu.
    addDock(QStringLiteral("dockDebugBreakpoints"), tr("Breakpoints"),
            withToolBar(v, {add, exception, del}));
}

// The commands use a top row's number as the index into the watches list, which works because
// rebuildWatches() adds the rows in list order. Rows below the top are members of a value and have
// no entry in the list, so Edit and Delete ignore them.
void TDebuggerPanels::buildWatchCommands()
{
    QTreeView *v = m_watchesView;
    TXdebugWatchesList *watches = &m_sessions->Watches;
    QAction *add = addAction(v, "acDebugWatchAdd", tr("Add"), [this, watches] {
        QString text;
        if (ask(tr("Add watch"), tr("Property:"), &text))
            watches->AddWatch(text.trimmed());
    });
    addAction(v, "acDebugWatchEdit", tr("Edit"), [this, v, watches] {
        // Only the expression of a top row can be edited; it is read again at once.
        const QModelIndex i = v->currentIndex();
        if (!i.isValid() || i.parent().isValid() || i.row() >= watches->Count())
            return;
        QString text = watches->Item(i.row());
        if (ask(tr("Edit watch"), tr("Property:"), &text))
            watches->SetExpression(i.row(), text.trimmed());
    });
    QAction *del = addAction(v, "acDebugWatchDelete", tr("Delete"), [v, watches] {
        const QModelIndex i = v->currentIndex();
        if (i.isValid() && !i.parent().isValid() && i.row() < watches->Count())
            watches->Delete(i.row());
    });
    del->setShortcut(QKeySequence::Delete);
    addAction(v, "acDebugWatchDeleteAll", tr("Delete all"), [watches] { watches->Clear(); });
    addCopy(v);
    addWholeValue(v, &m_watches);
    // Takes the name from column 0 whichever cell was clicked and drops one leading dollar sign,
    // so "$user" is passed on as "user". The double click below runs this too, even while the menu
    // entry is hidden, so the test for a handler is needed here.
    const auto declaration = [this, v] {
        const QModelIndex i = v->currentIndex();
        if (!i.isValid() || !m_onDeclaration)
            return;
        QString name = i.siblingAtColumn(0).data().toString();
        if (name.startsWith(QLatin1Char('$')))
            name.remove(0, 1);
        m_onDeclaration(name);
    };
    m_declaration = addAction(v, "acDebugWatchDeclaration", tr("Go to declaration"), declaration);
    m_declaration->setVisible(false); // no entry that does nothing
    connect(v, &QTreeView::doubleClicked, this, declaration);
    addDock(QStringLiteral("dockDebugWatches"), tr("Watches"), withToolBar(v, {add, del}));
}

// Passing an empty function removes the handler and hides the menu entry again.
void TDebuggerPanels::setDeclarationHandler(std::function<void(const QString &name)> handler)
{
    m_onDeclaration = std::move(handler);
    m_declaration->setVisible(bool(m_onDeclaration));
}

// Asks for one line of text, through AskText if it is set and otherwise through a dialog. On entry
// the value holds the text to start with; cancelling the dialog leaves it unchanged and returns
// false, so callers must test the result before using it.
bool TDebuggerPanels::ask(const QString &title, const QString &prompt, QString *value)
{
    if (AskText)
        return AskText(title, prompt, value);
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_window, title, prompt, QLineEdit::Normal, *value, &ok);
    if (ok)
        *value = text;
    return ok;
}

// Returns the selected breakpoint rows in ascending order, without duplicates and within the list.
// If no full row is selected, the current cell's row stands in. Delete relies on the order when it
// walks backwards, and firstSelectedBreakpoint() when it takes the first. With 4 breakpoints in
// the list, rows 4, 2 and 0 come back as 0 and 2.
QList<int> TDebuggerPanels::selectedBreakpointRows() const
{
    QList<int> rows;
    const auto *selection = m_breakpointsView->selectionModel();
    for (const QModelIndex &i : selection->selectedRows())
        rows.append(i.row());
    if (rows.isEmpty() && m_breakpointsView->currentIndex().isValid())
        rows.append(m_breakpointsView->currentIndex().row());
    std::sort(rows.begin(), rows.end());
    // std::unique removes only equal neighbours, so the sort has to come before it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int r) { return r < 0 || r >= m_list->Count(); }),
               rows.end());
    return rows;
}

// Asks for the file, offering the current one if CurrentFile is set, and then for the line.
// Nothing reaches the list until both prompts are accepted; an input such as "12x" or "0" adds
// nothing.
void TDebuggerPanels::addBreakpoint()
{
    QString file = CurrentFile ? CurrentFile() : QString();
    if (!ask(tr("Add breakpoint"), tr("File path:"), &file) || file.trimmed().isEmpty())
        return;
    QString lineText = QStringLiteral("1");
    if (!ask(tr("Add breakpoint"), tr("Line number:"), &lineText))
        return;
    bool ok = false;
    const int line = lineText.trimmed().toInt(&ok);
    if (ok && line > 0) // a line that is not a number adds nothing
        m_list->Add(TXdebugBreakpoint::makeLine(file.trimmed(), line));
}

void TDebuggerPanels::addExceptionBreakpoint()
{
    QString name = QStringLiteral("Exception");
    if (!ask(tr("Add exception breakpoint"), tr("Exception class name (\"*\" for all):"),
             &name))
        return;
    // Trimming comes before the checks, so a name typed with spaces around it is recognised as one
    // already in the list.
    name = name.trimmed();
    // Nothing but a class name (or "*") is a name the engine could match; each once.
    if (!TXdebugBreakpoint::isExceptionName(name) || m_list->HasException(name))
        return;
    m_list->Add(TXdebugBreakpoint::makeException(name));
}

// Copies the first selected breakpoint into bp and returns its row, or returns -1 and leaves bp
// untouched. Since bp is a copy, changes take effect only when the caller passes it to Update()
// with that row.
int TDebuggerPanels::firstSelectedBreakpoint(TXdebugBreakpoint *bp) const
{
    const QList<int> rows = selectedBreakpointRows();
    if (rows.isEmpty())
        return -1;
    *bp = m_list->Item(rows.first());
    return rows.first();
}

// Applies to line breakpoints; other kinds are left alone. Clearing the text stores an empty
// condition, while cancelling keeps the old one.
void TDebuggerPanels::editCondition()
{
    TXdebugBreakpoint bp;
    const int row = firstSelectedBreakpoint(&bp);
    if (row < 0 || bp.kind != TXdebugBreakpointKind::Line)
        return;
    QString condition = bp.condition;
    if (!ask(tr("Breakpoint condition"), tr("Stop only when this PHP expression is true:"),
             &condition))
        return;
    bp.condition = condition.trimmed();
    m_list->Update(row, bp);
}

// Edits the hit condition as one short text. It starts as, for example, ">= 5", a form the pattern
// below accepts again, or empty if no hit count is set. Unlike the condition, this is open to
// exception breakpoints too.
void TDebuggerPanels::editHitCount()
{
    TXdebugBreakpoint bp;
    const int row = firstSelectedBreakpoint(&bp);
    if (row < 0)
        return;
    QString text = bp.hitValue > 0
        ? QStringLiteral("%1 %2").arg(bp.hitCondition).arg(bp.hitValue)
        : QString();
    if (!ask(tr("Breakpoint hit count"),
             tr("Stop when the hit count is \">= N\", \"== N\" or a multiple \"% N\" "
                "(empty: always):"),
             &text))
        return;
    // The operator is optional and the number has one to nine digits, so the largest, 999999999,
    // still fits an int. "% 10" gives "%" and 10; a plain "5" has no operator and becomes ">=" and
    // 5. "0" matches the pattern but fails the test for a positive number, so it changes nothing.
    static const QRegularExpression form(QStringLiteral("^\\s*(>=|==|%)?\\s*(\\d{1,9})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    // Empty text turns the hit count off by setting the value to 0; the operator stays as it was.
    // This is tested first because the pattern needs a digit and would reject it.
    if (text.trimmed().isEmpty()) {
        bp.hitValue = 0;
    } else if (m.hasMatch() && m.captured(2).toInt() > 0) {
        bp.hitCondition = m.captured(1).isEmpty() ? QStringLiteral(">=") : m.captured(1);
        bp.hitValue = m.captured(2).toInt();
    } else {
        return; // not a hit condition: nothing changes
    }
    m_list->Update(row, bp);
}

void TDebuggerPanels::addWatchFromContext()
{
    // A variable row, not a context's own row.
    const QModelIndex i = m_contextView->currentIndex();
    if (!i.isValid() || !i.parent().isValid())
        return;
    m_sessions->Watches.AddWatch(i.siblingAtColumn(0).data().toString());
}

// Sends the request for one page of members and notes which tree and node it is for. The
// OnProperty handler uses that note to append the page; without a positive number there is no
// reply to match, so nothing is stored.
void TDebuggerPanels::requestPage(TPropertyTreeModel *model, const QString &fullname,
                                  int contextId, int page)
{
    const int id = m_sessions->FetchProperty(fullname, contextId, page, false);
    if (id > 0)
        m_pages.insert(id, {model, fullname, false});
}

// Makes one top row per watch, in list order, after saving what was expanded. The rows have names
// but no values until OnWatches delivers them.
void TDebuggerPanels::rebuildWatches()
{
    rememberExpanded(m_watchesView, &m_watches, m_expandedWatches);
    m_watches.clear();
    for (int i = 0; i < m_sessions->Watches.Count(); ++i)
        m_watches.addRoot(m_sessions->Watches.Item(i));
}

// Replaces the saved set with the paths of the rows now open. The walk goes down only through
// expanded rows, so the saved paths form unbroken chains: for an open "$a" with its member "0"
// open, both "$a" and "$a/0" are stored. Rows open beneath a collapsed one are not saved.
void TDebuggerPanels::rememberExpanded(QTreeView *view, TPropertyTreeModel *model,
                                       QSet<QString> &into)
{
    // Rows that were never filled in (a refresh in progress) keep the earlier set.
    if (model->rowCount() == 0)
        return;
    into.clear();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            if (view->isExpanded(i)) {
                into.insert(model->pathOf(i));
                walk(i);
            }
        }
    };
    // An invalid index stands for the invisible root, so the walk begins with the top rows.
    walk({});
}

// Opens the saved rows at and below the given row. A child whose path is not in the set is skipped
// with its whole subtree, which loses nothing because rememberExpanded() saves no row beneath a
// closed one. Members that are not loaded yet have no rows and are not opened.
void TDebuggerPanels::reopenExpanded(QTreeView *view, TPropertyTreeModel *model,
                                     const QModelIndex &parent, const QSet<QString> &paths)
{
    if (!parent.isValid() || paths.isEmpty())
        return;
    // Each row's path is its parent's and its own name: one string per row, however deep.
    std::function<void(const QModelIndex &, const QString &)> reopen =
        [&](const QModelIndex &at, const QString &path) {
            if (paths.contains(path))
                view->expand(at);
            for (int r = 0; r < model->rowCount(at); ++r) {
                const QModelIndex i = model->index(r, 0, at);
                const QString childPath = model->pathOf(i, path);
                if (paths.contains(childPath))
                    reopen(i, childPath);
            }
        };
    reopen(parent, model->pathOf(parent));
}

// Sends an expression and puts it at the top of the history. The text is kept for OnEvaluate,
// which names the result row with it. Removing the expression before prepending moves a repeated
// one up instead of listing it twice: evaluating "a" with the history "b", "a" gives "a", "b".
// OnEvaluateHistory is called last, when the new history can be read.
void TDebuggerPanels::evaluate(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return;
    m_evaluate.clear();
    m_evaluateText = expression;
    m_evaluateId = m_sessions->Evaluate(expression);
    QStringList history = evaluateHistory();
    history.removeAll(expression);
    history.prepend(expression);
    while (history.size() > kHistoryLimit)
        history.removeLast();
    setEvaluateHistory(history);
    m_expression->setEditText(expression);
    if (OnEvaluateHistory)
        OnEvaluateHistory();
}

QString TDebuggerPanels::evaluateText() const
{
    return m_expression->currentText();
}

void TDebuggerPanels::setEvaluateText(const QString &text)
{
    m_expression->setEditText(text);
}

// The combo box's items are the history itself, newest first; no separate list is kept.
QStringList TDebuggerPanels::evaluateHistory() const
{
    QStringList items;
    for (int i = 0; i < m_expression->count(); ++i)
        items.append(m_expression->itemText(i));
    return items;
}

void TDebuggerPanels::setEvaluateHistory(const QStringList &history)
{
    // clear() and addItems() both change the text of an editable combo box, so what the user has
    // typed is saved here and put back afterwards.
    const QString text = m_expression->currentText();
    m_expression->clear();
    m_expression->addItems(history);
    m_expression->setEditText(text);
}

} // namespace tessellon
