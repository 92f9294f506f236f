#pragma once

// The task dialog: a small progress window for one queued file-tree action, shown when an
// action the user started is still running after a short delay (so quick ones never show),
// with the buttons that steer it. At most one dialog per action; it closes itself when the
// action ends Done or has been cancelled.

#include "projects/fstree.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessellon {

class TTaskDialog : public QDialog
{
    Q_OBJECT
public:
    ~TTaskDialog() override;

    // Shows the dialog of `action` after `delayMs` (at once when 0 or less), if the action is
    // then still queued and not Done. A second call for the same action restarts the first
    // dialog's delay. Nothing happens for a positive delay while a file-tree question is on
    // screen.
    static void show(const TFSActionPtr &action, int delayMs);
    // The dialog of `action`, if one exists (shown or waiting for its delay).
    static TTaskDialog *find(const TFSActionPtr &action);
    // What the "Tasks" button opens (the task list).
    static void setTaskListOpener(std::function<void()> opener);

    // "Waiting in queue (N)", "Processing...", "Paused", "Success" or "Failed", a line break
    // and the action's message.
    static QString statusText(const TFSActionPtr &action);

    TFSActionPtr action() const { return m_action; }
    QPushButton *button(const QString &objectName) const;

private:
    explicit TTaskDialog(const TFSActionPtr &action);
    void refresh();
    void onActionEnded();
    // Closes and frees the dialog (also one still waiting for its delay).
    void finish();
    void forget();
    void showAfter(int delayMs);

    TFSActionPtr m_action;
    QLabel *m_status;
    QProgressBar *m_progress;
    QTimer m_refreshTimer;
    QTimer m_showTimer;
    int m_handlerId = 0;
    bool m_closing = false; // cancelled; closes on the action's next notification
};

} // namespace tessellon
