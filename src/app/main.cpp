/*
 * Starts the program as a sequence of named steps: claim the single instance, show the splash,
 * create the main window and run the event loop. The steps are lambdas that share the locals of
 * main() by reference, and one that throws TStepStop ends the start. An empty stop message means a
 * quiet end, while a message is shown to the user. Termination signals are turned into a normal
 * close of the window. Exceptions that leave an event handler are caught in the application
 * object's notify().
 */
#include "app/commandline.h"
#include "app/log.h"
#include "app/signalwatcher.h"
#include "app/singleinstance.h"
#include "app/startsequence.h"
#include "app/startupfiles.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/mainform.h"
#include "app/ui/previewbrowser.h"
#include "app/ui/splash.h"
#include "common/paths.h"
#include "panels/ui/manualbrowser.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSysInfo>

#include <cstdio>
#include <exception>
#include <memory>

#include <signal.h>

namespace {

using namespace tessellon;

// Errors escaping an event handler are swallowed (and logged) unless the program was started
// with the switch "debug", which shows each one with details instead.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Stays off until the command line has been parsed, so errors before that are only logged.
    bool debugSwitch = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Qt does not support exceptions passing through its event loop, so they have to stop
        // here. The event then counts as not handled and the loop goes on.
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            report(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report(QStringLiteral("unknown error"));
        }
        return false;
    }

private:
    void report(const QString &text)
    {
        qCWarning(lcApp).noquote() << "unhandled error:" << text;
        if (!debugSwitch)
            return;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessellon"),
                        QStringLiteral("ERROR: ") + text);
        box.setDetailedText(QStringLiteral("Tessellon %1\nQt %2\n%3")
                                .arg(versionString(), QString::fromLatin1(qVersion()),
                                     QSysInfo::prettyProductName()));
        // exec() runs a nested event loop, so other events are delivered while the box is open.
        box.exec();
    }
};

void showStartError(const QString &message)
{
    // Written before the box opens, since critical() blocks until the user closes it.
    std::fprintf(stderr, "tessellon: %s\n", qPrintable(message));
    QMessageBox::critical(nullptr, QStringLiteral("Tessellon"), message);
}

} // namespace

int main(int argc, char **argv)
{
    // Both calls come before the application object is constructed; keep that order.
    TPreviewBrowser::prepareApplication();
    TManualBrowser::prepareApplication();
    TApplication app(argc, argv);
    installDesktopIntegration(&app);
    const TCommandLine commandLine =
        parseCommandLine(QApplication::arguments().mid(1), QDir::currentPath());
    app.debugSwitch = commandLine.debug;

    // Declared before the window and the signal watcher, so the instance outlives both of them.
    TSingleInstance instance;
    std::unique_ptr<TSplash> splash;
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TSignalWatcher> signalWatcher;
    int exitCode = 0;

    TStepSequence start(QStringLiteral("program start"), lifecycle::programStartSteps());
    start.setAction(QStringLiteral("single instance check"), [&] {
        QString error;
        switch (instance.claim(&error)) {
        case TSingleInstance::Claim::First:
            break;
        case TSingleInstance::Claim::AlreadyRunning:
            // A later start: hand the names over (if any) and end without a window.
            if (!commandLine.parameters.isEmpty() &&
                !instance.sendParameters(commandLine.parameters, &error))
                qCWarning(lcApp).noquote() << "files not handed over:" << error;
            // No message and an exit code still at 0: to the caller, a later start counts as a
            // success.
            throw TStepStop{};
        case TSingleInstance::Claim::Failed:
            exitCode = 1;
            throw TStepStop{error};
        }
        // Failing to listen does not stop the start. This instance works normally and only misses
        // the files of later starts.
        if (!instance.listen(&error))
            qCWarning(lcApp).noquote() << "later starts cannot hand files over:" << error;
    });
    start.setAction(QStringLiteral("splash"), [&] {
        if (splashSuppressed()) {
            qCInfo(lcStartup) << "splash suppressed";
            return;
        }
        qCInfo(lcStartup) << "splash shown";
        splash = std::make_unique<TSplash>();
        splash->show();
        // The event loop is not running yet, so the splash needs this call to get painted.
        QApplication::processEvents();
    });
    start.setAction(QStringLiteral("application title"),
                    [] { QApplication::setApplicationName(QStringLiteral("Tessellon")); });
    start.setAction(QStringLiteral("create main window"), [&] {
        mainForm = std::make_unique<TMainForm>(commandLine);
        QString error;
        if (!mainForm->create(&error)) {
            exitCode = 1;
            throw TStepStop{error};
        }
        // Connected only after create() has succeeded, so OnParameter() is not called on a window
        // that is half built.
        QObject::connect(&instance, &TSingleInstance::parameterReceived, mainForm.get(),
                         &TMainForm::OnParameter);
        // Logout (SIGTERM) and Ctrl+C (SIGINT) close the window as its close button does,
        // so the stop sequence runs and nothing is lost.
        signalWatcher = std::make_unique<TSignalWatcher>(QList<int>{SIGTERM, SIGINT});
        QObject::connect(signalWatcher.get(), &TSignalWatcher::signalReceived, mainForm.get(),
                         &QWidget::close);
    });
    start.setAction(QStringLiteral("message loop"), [&] {
        mainForm->show();
        // The pointer is null when the splash was suppressed.
        if (splash)
            splash->finish(mainForm.get());
        exitCode = QApplication::exec();
    });

    QString step;
    QString message;
    // A stop without a message, such as handing over to a running instance, ends silently.
    if (!start.run(&step, &message) && !message.isEmpty())
        showStartError(message);
    // The watcher goes before the window it closes, and all three objects are gone before the
    // application object is destroyed.
    signalWatcher.reset();
    splash.reset();
    mainForm.reset();
    return exitCode;
}
