/*
 * Ties one progress window to one queued action, with a process-wide map that lets show() and
 * find() reach the window already open for it. show() creates or reuses the dialog, and a
 * single-shot timer decides whether and when it appears. From construction on, a repeating timer
 * copies the action's state into the label, the bar and the buttons. The buttons only send
 * requests to the action; its end comes back through the handler registered in the constructor.
 * Every way of closing by button, by timer or by the action's end goes through finish(), which
 * drops the map entry before the object is deleted.
 */
#include "ftp/ui/taskdialog.h"

#include "projects/fsexecutor.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tessellon {

namespace {

QHash<const TFSAction *, TTaskDialog *> &dialogs()
{
    static QHash<const TFSAction *, TTaskDialog *> map;
    return map;
}

std::function<void()> &taskListOpener()
{
    static std::function<void()> opener;
    return opener;
}

bool isOneOf(TFSActionState state, std::initializer_list<TFSActionState> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

} // namespace

TTaskDialog::TTaskDialog(const TFSActionPtr &action) : m_action(action)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("dlgTask"));
    setWindowTitle(action->GetDescription());
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblTaskStatus"));
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(360);
    m_progress = new QProgressBar;
    auto *buttons = new QHBoxLayout;
    // Enter belongs to the "Skip queue" shortcut, so no button may be auto-default; a QDialog
    // would otherwise press one of them on Enter.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto fn) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        if (!key.isEmpty()) {
            auto *shortcut = new QShortcut(key, this);
            connect(shortcut, &QShortcut::activated, b, [b] {
                if (b->isEnabled())
                    b->click();
            });
        }
        buttons->addWidget(b);
    };
    add("btnHide", tr("Hide"), {}, [this] { finish(); });
    add("btnCancel", tr("Cancel"), QKeySequence(Qt::Key_Delete), [this] {
        // Set before Dequeue(), so that a notification arriving from then on closes the dialog
        // whatever state the action ended in.
        m_closing = true;
        m_action->Dequeue();
        if (!m_action->IsQueued())
            finish(); // a running action leaves the queue when it ends; closed then
    });
    add("btnSkipQueue", tr("Skip queue"), QKeySequence(Qt::Key_Return),
        [this] { m_action->Queue(true); });
    add("btnPause", tr("Pause"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { m_action->Stop(); });
    add("btnResume", tr("Resume / Restart"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { m_action->Queue(false); });
    add("btnTasks", tr("Tasks"), {}, [] {
        if (taskListOpener())
            taskListOpener()();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    dialogs().insert(action.get(), this);
    // The id is kept because the destructor needs it to unregister the handler, which captures
    // this dialog.
    m_handlerId = action->AddHandler([this](const TFSActionPtr &) { onActionEnded(); }, this);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TTaskDialog::refresh);
    m_refreshTimer.start(150);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        // A question from a copy may be on screen by now: it comes first.
        if (TFSQuestions::isQuestionShowing())
            finish();
        else
            QDialog::show();
    });
}

// Covers closing from the window frame too, which deletes the dialog through WA_DeleteOnClose
// without passing through finish().
TTaskDialog::~TTaskDialog()
{
    m_action->RemoveHandler(m_handlerId);
    forget();
}

void TTaskDialog::forget()
{
    // A closing dialog is no longer the action's: a new show() makes a fresh one.
    auto it = dialogs().find(m_action.get());
    // A dialog that has finished is deleted a little later, and by then show() may have registered
    // a new one for the same action. The comparison with this keeps the old dialog's destructor
    // from removing the new entry.
    if (it != dialogs().end() && it.value() == this)
        dialogs().erase(it);
}

void TTaskDialog::show(const TFSActionPtr &action, int delayMs)
{
    if (!action || (delayMs > 0 && TFSQuestions::isQuestionShowing()))
        return;
    if (!action->IsQueued() || action->GetState() == TFSActionState::Done)
        return;
    TTaskDialog *dialog = find(action);
    if (!dialog) {
        dialog = new TTaskDialog(action);
        // Fills the label and buttons now instead of at the first timer tick, so a dialog shown at
        // once is not blank.
        dialog->refresh();
    }
    dialog->showAfter(delayMs);
}

void TTaskDialog::showAfter(int delayMs)
{
    if (delayMs <= 0) {
        // A delayed show still pending would later run the question check and could close the
        // dialog just opened on request.
        m_showTimer.stop();
        QDialog::show();
        raise();
    } else {
        m_showTimer.start(delayMs);
    }
}

TTaskDialog *TTaskDialog::find(const TFSActionPtr &action)
{
    return action ? dialogs().value(action.get()) : nullptr;
}

void TTaskDialog::setTaskListOpener(std::function<void()> opener)
{
    taskListOpener() = std::move(opener);
}

QPushButton *TTaskDialog::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

QString TTaskDialog::statusText(const TFSActionPtr &action)
{
    QString state;
    switch (action->GetState()) {
    case TFSActionState::Waiting: {
        // The number is the zero-based place in a snapshot of the queue: the second action in the
        // list shows 1, and one no longer in it shows -1.
        const QList<TFSActionPtr> queue = TFSActionExecutor::instance()->queuedActions();
        state = tr("Waiting in queue (%1)").arg(queue.indexOf(action));
        break;
    }
    case TFSActionState::Running: state = tr("Processing..."); break;
    case TFSActionState::Stopped: state = tr("Paused"); break;
    case TFSActionState::Done: state = tr("Success"); break;
    case TFSActionState::Failed: state = tr("Failed"); break;
    }
    return state + QLatin1Char('\n') + action->GetMessage();
}

void TTaskDialog::refresh()
{
    m_status->setText(statusText(m_action));
    // The bar counts in ints: large totals are scaled down together with the position.
    qint64 total = m_action->GetTotal();
    qint64 position = m_action->GetPosition();
    // A total of 5,000,000,000 gives 5,000,000,000 / 2,147,483,647 + 1 = 3, so the bar's maximum
    // becomes 1,666,666,666 and a position of 2,500,000,000 becomes 833,333,333. Totals below the
    // int limit keep a scale of 1. A total of 0 leaves the maximum at 0, which Qt draws as a busy
    // indicator.
    const qint64 scale = total / std::numeric_limits<int>::max() + 1;
    total /= scale;
    position = qBound<qint64>(0, position / scale, total > 0 ? total : 0);
    m_progress->setMaximum(int(total));
    m_progress->setValue(int(position));

    const TFSActionState s = m_action->GetState();
    const bool queued = m_action->IsQueued();
    using S = TFSActionState;
    auto enable = [this](const char *name, bool on) {
        if (QPushButton *b = button(QLatin1String(name)))
            b->setEnabled(on);
    };
    enable("btnHide", queued && isOneOf(s, {S::Waiting, S::Running}));
    enable("btnCancel", queued);
    enable("btnSkipQueue", queued && isOneOf(s, {S::Waiting, S::Stopped, S::Failed}));
    enable("btnPause", queued && isOneOf(s, {S::Waiting, S::Running}));
    enable("btnResume", queued && isOneOf(s, {S::Stopped, S::Failed}));
}

// An action that failed or was paused keeps its dialog open, so the user can read the message and
// resume from there.
void TTaskDialog::onActionEnded()
{
    if (m_closing || m_action->GetState() == TFSActionState::Done) {
        finish();
        return;
    }
    refresh();
}

// Timers are stopped here because deletion is deferred, and a pending show timer could otherwise
// bring the dialog back in between.
void TTaskDialog::finish()
{
    forget();
    m_showTimer.stop();
    m_refreshTimer.stop();
    if (isVisible())
        close(); // deletes itself
    else
        deleteLater();
}

} // namespace tessellon
