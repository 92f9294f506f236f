#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Start-up and stop chatter (every step, timers, hand-over retries): quiet unless enabled with
// QT_LOGGING_RULES="tessellon.app.startup.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace tessellon {

// Thrown by a step to stop its sequence. An empty message stops quietly (for example a later
// start that has handed its files over); otherwise the message is shown to the user.
struct TStepStop
{
    QString message;
};

// An ordered list of named steps. The order of the program's start and stop lives in the
// lists below; each subsystem binds the action of the steps it owns by name, so the order
// stays visible in one place and is not scattered over constructors and handlers.
class TStepSequence
{
public:
    using Action = std::function<void()>;

    explicit TStepSequence(QString name = QString(), const QStringList &stepNames = {});

    // Adds a step at the end (no action: a named step that does nothing yet).
    void append(const QString &stepName, Action action = Action());
    // Binds the action of an existing step; false (and a warning) for an unknown name.
    bool setAction(const QString &stepName, Action action);
    bool contains(const QString &stepName) const;
    QStringList names() const;
    QString name() const { return m_name; }

    // Runs the steps in order. A step that throws TStepStop ends the run: false is returned
    // with the step's name and message.
    bool run(QString *failedStep = nullptr, QString *message = nullptr) const;

private:
    struct Step
    {
        QString name;
        Action action;
    };
    QString m_name;
    std::vector<Step> m_steps;
};

// The program's life, step by step. Names are bound by the subsystem that owns the step.
namespace lifecycle {

QStringList programStartSteps();  // from the single-instance check to the message loop
QStringList formCreateSteps();    // the main window's creation handler
QStringList settingsRestoreSteps(); // first showing: settings read and applied
QStringList formShowSteps();      // first showing, after the settings
QStringList closeQuerySteps();    // a close request; a step may refuse by stopping quietly
QStringList formCloseSteps();     // closing goes on: lists saved, temporary files deleted
QStringList formDestroySteps();   // the main window is freed: the XML files written

} // namespace lifecycle

} // namespace tessellon
