#pragma once

#include "debugger/ui/debuggermodels.h"

#include <QFrame>
#include <QPoint>

class QTreeView;

namespace tessellon {

class TXdebugSessions;

// The evaluate hint: a small borderless tree that shows the value of the expression under the
// mouse while a session is stopped. The expression is evaluated through the session like any
// other evaluation; the hint appears when the answer arrives, so the editor never waits.
// Its context menu adds the focused row as a watch ("acDebugTipAddWatch"): the top row as
// the expression shown, a member by the name the engine gave it.
class TfrmXdebugEvaluateTip : public QFrame
{
    Q_OBJECT
public:
    TfrmXdebugEvaluateTip(TXdebugSessions *sessions, QWidget *parent = nullptr);

    // Evaluates `expression` and, once answered, shows its tree with the top left corner at
    // `globalAt`. The same expression as the one shown or awaited changes nothing.
    void evaluateAt(const QString &expression, const QPoint &globalAt);
    // The answer to an evaluation; false when it is not the one this hint waits for.
    bool takeAnswer(int transactionId, const IXMLPropertyType *property, const QString &error);
    // Hides the hint and forgets its expression and pending evaluation.
    void hideAndClear();

    QString expression() const { return m_expression; }
    int pendingId() const { return m_pendingId; }
    TPropertyTreeModel *model() { return &m_model; }
    QTreeView *view() const { return m_view; }

    // The watch expression "Add watch" takes for a row; empty when the row has none.
    QString watchExpressionAt(const QModelIndex &index) const;

    // Names longer than this are cut, with "..." after them.
    static constexpr int kMaxName = 50;

signals:
    // Members of a row beyond the engine's page are wanted (the panels fetch them).
    void pageRequested(TPropertyTreeModel *model, const QString &fullname, int contextId,
                       int page);

private:
    void fitToContents();

    TXdebugSessions *m_sessions;
    TPropertyTreeModel m_model;
    QTreeView *m_view;
    QString m_expression;
    QPoint m_at;
    int m_pendingId = -1;
};

} // namespace tessellon
