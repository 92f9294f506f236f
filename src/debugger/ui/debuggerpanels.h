#pragma once

#include "debugger/ui/debuggermodels.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QAction;
class QComboBox;
class QDockWidget;
class QMainWindow;
class QTableView;
class QTreeView;

namespace tessellon {

class TXdebugSessions;
class TfrmXdebugEvaluateTip;

// The six debugger panels (Breakpoints, Call stack, Watches, Evaluate, Context variables,
// Event log) as dock widgets of the main window, each a view over its model, and the
// evaluate hint. The panels take the registry's view events (call stack, contexts, watches,
// evaluation, property pages); the session, break and output events stay with the caller.
// Each panel's commands are actions of its view (context menu), named "acDebug...".
class TDebuggerPanels : public QObject
{
    Q_OBJECT
public:
    // `breakpoints` is the list the Breakpoints panel shows and edits.
    TDebuggerPanels(QMainWindow *window, TXdebugSessions *sessions,
                    TXdebugBreakpointList *breakpoints);

    QList<QDockWidget *> docks() const { return m_docks; }
    QDockWidget *dock(const QString &objectName) const;
    // Shows or hides the six panels, tabbed together in the bottom area.
    void showStrip(bool visible);
    TEventLogModel *eventLog() { return &m_log; }
    TBreakpointsModel *breakpointsModel() { return &m_breakpoints; }
    TPropertyTreeModel *watchesModel() { return &m_watches; }
    TPropertyTreeModel *contextModel() { return &m_context; }
    TPropertyTreeModel *evaluateModel() { return &m_evaluate; }
    TCallStackModel *callStackModel() { return &m_stack; }
    QTableView *breakpointsView() const { return m_breakpointsView; }
    QTableView *callStackView() const { return m_stackView; }
    QTreeView *watchesView() const { return m_watchesView; }
    QTreeView *contextView() const { return m_contextView; }
    QTreeView *evaluateView() const { return m_evaluateView; }
    TfrmXdebugEvaluateTip *evaluateTip() const { return m_tip; }
    // A panel command by object name ("acDebugBreakpointAdd"...).
    QAction *action(const QString &objectName) const;

    // Evaluates the text in the Evaluate panel's box; the text moves to the top of its history.
    void evaluate(const QString &expression);
    // The Evaluate box and its history (kept with the project).
    QString evaluateText() const;
    void setEvaluateText(const QString &text);
    QStringList evaluateHistory() const;
    void setEvaluateHistory(const QStringList &history);

    // Asked to show a file and line (double-click on a call stack or breakpoint row).
    std::function<void(const QString &file, int line)> OnShowLocation;
    // Asks for one line of text; false when cancelled. A dialog unless replaced (tests).
    std::function<bool(const QString &title, const QString &prompt, QString *value)> AskText;
    // The file a new breakpoint is proposed in (the active document).
    std::function<QString()> CurrentFile;
    // The Evaluate box's history changed.
    std::function<void()> OnEvaluateHistory;
    // "Go to declaration" on a watch row (also its double click) hands over the row's name
    // without a leading "$". The command shows only once a handler is set.
    void setDeclarationHandler(std::function<void(const QString &name)> handler);

private:
    QDockWidget *addDock(const QString &objectName, const QString &title, QWidget *body);
    QTreeView *treeFor(TPropertyTreeModel *model);
    QAction *addAction(QWidget *view, const char *name, const QString &text,
                       const std::function<void()> &slot);
    void buildBreakpointCommands();
    void buildWatchCommands();
    void addCopy(QWidget *view);
    void addWholeValue(QTreeView *view, TPropertyTreeModel *model);
    void requestPage(TPropertyTreeModel *model, const QString &fullname, int contextId,
                     int page);
    void rebuildWatches();
    QList<int> selectedBreakpointRows() const;
    // The first selected row and its breakpoint; -1 when none is selected.
    int firstSelectedBreakpoint(TXdebugBreakpoint *bp) const;
    void addBreakpoint();
    void addExceptionBreakpoint();
    void editCondition();
    void editHitCount();
    void addWatchFromContext();
    bool ask(const QString &title, const QString &prompt, QString *value);
    // Remembers the expanded rows of a tree before it is refilled, and opens them again as
    // the rows come back.
    void rememberExpanded(QTreeView *view, TPropertyTreeModel *model, QSet<QString> &into);
    void reopenExpanded(QTreeView *view, TPropertyTreeModel *model, const QModelIndex &parent,
                        const QSet<QString> &paths);

    QMainWindow *m_window;
    TXdebugSessions *m_sessions;
    TXdebugBreakpointList *m_list;
    TEventLogModel m_log;
    TBreakpointsModel m_breakpoints;
    TCallStackModel m_stack;
    TPropertyTreeModel m_watches, m_context, m_evaluate;
    QList<QDockWidget *> m_docks;
    QTableView *m_breakpointsView = nullptr;
    QTableView *m_stackView = nullptr;
    QTreeView *m_watchesView = nullptr;
    QTreeView *m_contextView = nullptr;
    QTreeView *m_evaluateView = nullptr;
    QComboBox *m_expression = nullptr;
    TfrmXdebugEvaluateTip *m_tip = nullptr;
    QList<int> m_contextIds; // top rows of the context tree, by context id
    QSet<QString> m_expandedContext, m_expandedWatches;
    int m_evaluateId = -1;
    QString m_evaluateText;
    struct PageWanted
    {
        QPointer<TPropertyTreeModel> model;
        QString fullname;
        bool wholeValue = false;
    };
    QHash<int, PageWanted> m_pages; // FetchProperty id -> where its answer goes
    std::function<void(const QString &name)> m_onDeclaration;
    QAction *m_declaration = nullptr;
};

} // namespace tessellon
