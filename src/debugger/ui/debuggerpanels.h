#pragma once

#include "debugger/ui/debuggermodels.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QDockWidget;
class QLineEdit;
class QMainWindow;
class QTreeView;

namespace tessellon {

class TXdebugSessions;

// The six debugger panels (Breakpoints, Call stack, Watches, Evaluate, Context variables,
// Event log) as dock widgets of the main window, each a view over its model. The panels take
// the registry's view events (call stack, contexts, watches, evaluation, property pages);
// the session, break and output events stay with the caller.
class TDebuggerPanels : public QObject
{
    Q_OBJECT
public:
    // `breakpoints` is the list the Breakpoints panel shows and edits.
    TDebuggerPanels(QMainWindow *window, TXdebugSessions *sessions,
                    TXdebugBreakpointList *breakpoints);

    QList<QDockWidget *> docks() const { return m_docks; }
    QDockWidget *dock(const QString &objectName) const;
    TEventLogModel *eventLog() { return &m_log; }
    TBreakpointsModel *breakpointsModel() { return &m_breakpoints; }
    TPropertyTreeModel *watchesModel() { return &m_watches; }
    TPropertyTreeModel *contextModel() { return &m_context; }
    TPropertyTreeModel *evaluateModel() { return &m_evaluate; }
    TCallStackModel *callStackModel() { return &m_stack; }
    // Evaluates the text in the Evaluate panel's box.
    void evaluate(const QString &expression);
    // Asked to show a file and line (double-click on a call stack or breakpoint row).
    std::function<void(const QString &file, int line)> OnShowLocation;

private:
    QDockWidget *addDock(const QString &objectName, const QString &title, QWidget *body);
    QTreeView *treeFor(TPropertyTreeModel *model);
    void requestPage(TPropertyTreeModel *model, const QString &fullname, int contextId,
                     int page);
    void rebuildWatches();

    QMainWindow *m_window;
    TXdebugSessions *m_sessions;
    TXdebugBreakpointList *m_list;
    TEventLogModel m_log;
    TBreakpointsModel m_breakpoints;
    TCallStackModel m_stack;
    TPropertyTreeModel m_watches, m_context, m_evaluate;
    QList<QDockWidget *> m_docks;
    QLineEdit *m_expression = nullptr;
    QList<int> m_contextIds; // top rows of the context tree, by context id
    int m_evaluateId = -1;
    QString m_evaluateText;
    struct PageWanted
    {
        QPointer<TPropertyTreeModel> model;
        QString fullname;
    };
    QHash<int, PageWanted> m_pages; // FetchProperty id -> where its answer goes
};

} // namespace tessellon
