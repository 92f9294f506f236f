/*
 * Takes the main window through its life by running sequences of named steps. The constructor
 * binds actions to the steps, create() runs the creation steps, the first show event runs the
 * restore and show steps, a close event runs the close query and then the close steps, and the
 * destructor runs the destroy steps. Steps hand results on through members: creation fills the
 * user data folder, the template, the workspace and the code manager, and closing writes the
 * template and the list of open files back. A window whose creation stopped skips the show, close
 * and destroy steps. Open requests from start-up arrive in openDocument().
 */
#include "app/ui/mainform.h"

#include "app/log.h"
#include "app/startupfiles.h"
#include "app/ui/beautifiercontroller.h"
#include "app/ui/completioncontroller.h"
#include "app/ui/debugcontroller.h"
#include "app/ui/documentprompts.h"
#include "app/ui/editorcommands.h"
#include "app/ui/menus.h"
#include "app/ui/navigationcontroller.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/panelscontroller.h"
#include "app/ui/projectcontroller.h"
#include "app/ui/runcontroller.h"
#include "app/ui/ftpcontroller.h"
#include "app/ui/searchcontroller.h"
#include "app/ui/templatecontroller.h"
#include "app/ui/markupcontroller.h"
#include "app/ui/dlgoptionscontroller.h"
#include "common/location.h"
#include "debugger/xdebugbreakpoints.h"
#include "insight/codemanager.h"
#include "common/paths.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QShowEvent>

#include <algorithm>

namespace tessellon {

TMainForm::TMainForm(const TCommandLine &commandLine, QWidget *parent)
    : QMainWindow(parent)
    , m_commandLine(commandLine)
    , m_createSteps(QStringLiteral("create"), lifecycle::formCreateSteps())
    , m_restoreSteps(QStringLiteral("settings restore"), lifecycle::settingsRestoreSteps())
    , m_showSteps(QStringLiteral("show"), lifecycle::formShowSteps())
    , m_closeQuerySteps(QStringLiteral("close query"), lifecycle::closeQuerySteps())
    , m_closeSteps(QStringLiteral("close"), lifecycle::formCloseSteps())
    , m_destroySteps(QStringLiteral("destroy"), lifecycle::formDestroySteps())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tessellon"));
    resize(1024, 720);
    // Connected before any step can run, because the creation steps hand the command line to
    // m_startup.
    connect(&m_startup, &TStartupController::openRequested, this, &TMainForm::openDocument);
    connect(&m_startup, &TStartupController::reopenFailed, this,
            [this](const QStringList &, const QString &message) { showReopenWarning(message); });
    bindSteps();
    // The settings registry and its start and stop steps; created before anything that
    // reads settings.
    new TSettingsController(this);
    // The controllers are children of the window, so Qt deletes them. They are built before
    // create() runs, when workspace(), codeManager() and breakpoints() still return null.
    new TBeautifierController(this);
    new TCompletionController(this);
    new TEditorCommands(this);
    new TRunController(this);
    new TSearchController(this);
    new TNavigationController(this);
    new TTemplateController(this);
    new TMarkupController(this);
    new TPanelsController(this);
    new TProjectController(this);
    new TFtpController(this);
    new TDebugController(this);
}

TMainForm::~TMainForm()
{
    // The destroy steps run only after a complete creation, while the members and child objects
    // they may use still exist.
    if (m_created)
        m_destroySteps.run();
    // Also when creation stopped half-way: the worker must end while the editors it may be
    // reading still exist.
    releaseCodeManager();
}

QMenu *TMainForm::menu(const QString &objectName, const QString &title)
{
    return topLevelMenu(this, objectName, title);
}

// On a normal exit this runs twice, as a destroy step and again from the destructor; the second
// call finds m_codeManager already null. The order matters: empty the manager, detach the
// workspace from it, then free it.
void TMainForm::releaseCodeManager()
{
    // Emptied first: detaching an editor would otherwise queue its file to be read and parsed
    // from disk again, and the exit would wait for that parse (a second or more for a big
    // file).
    if (m_codeManager)
        m_codeManager->clearFiles();
    // The workspace is a child object, deleted by the base class destructor after this class's
    // members are gone. It must therefore let go of both the code manager and the breakpoint list
    // here, or it would be left with dangling pointers.
    if (m_workspace)
        m_workspace->setCodeInsight(nullptr, nullptr);
    m_codeManager.reset();
}

void TMainForm::bindSteps()
{
    m_createSteps.setAction(QStringLiteral("process parameters"),
                            [this] { m_startup.processParameters(m_commandLine.parameters); });
    m_createSteps.setAction(QStringLiteral("start parameter-ready timer"),
                            [this] { m_startup.startParamReady(); });
    // Must come before the template step and the closing saves, which use the two file objects
    // without a null check. An empty folder ends the creation, and create() passes the error text
    // on to its caller.
    m_createSteps.setAction(QStringLiteral("folders"), [this] {
        QString error;
        m_userDataFolder = tessellon::userDataFolder(&error);
        if (m_userDataFolder.isEmpty())
            throw TStepStop{error};
        // The file name is appended as it is, so the separator has to be part of one of the two
        // strings.
        m_newPhpTemplateFile = std::make_unique<TUserTextFile>(
            m_userDataFolder + QString::fromLatin1(kNewPhpTemplateFile));
        m_lastOpenedFilesFile = std::make_unique<TUserTextFile>(
            m_userDataFolder + QString::fromLatin1(kLastOpenedFilesFile));
        // Read now so that the exit writes it only when the list changed.
        m_lastOpenedFilesFile->load();
    });
    m_createSteps.setAction(QStringLiteral("start page"), [this] {
        // The code manager's worker waits for the "start code manager" step (or 30 s).
        m_codeManager = std::make_unique<CodeManager>();
        m_breakpoints = std::make_unique<TXdebugBreakpointList>();
        m_workspace = new TDocumentWorkspace(this);
        m_workspace->setCodeInsight(m_codeManager.get(), m_breakpoints.get());
    });
    // A user template that cannot be loaded is no error: the built-in text takes its place.
    m_createSteps.setAction(QStringLiteral("new PHP document template"), [this] {
        m_newPhpTemplate = m_newPhpTemplateFile->load() ? m_newPhpTemplateFile->text()
                                                        : builtInNewPhpTemplate();
    });

    m_showSteps.setAction(QStringLiteral("start code manager"), [this] {
        if (m_codeManager)
            m_codeManager->startThread();
    });
    m_destroySteps.setAction(QStringLiteral("release code containers"),
                             [this] { releaseCodeManager(); });

    m_restoreSteps.setAction(QStringLiteral("start-up timer"),
                             [this] { m_startup.startUpstart(m_userDataFolder); });

    m_closeQuerySteps.setAction(QStringLiteral("documents close checks"), [this] {
        if (m_workspace && !m_workspace->queryCloseAll())
            throw TStepStop{QStringLiteral("closing was cancelled")};
    });
    // Must run before the collecting step, which only appends.
    m_closeSteps.setAction(QStringLiteral("empty last opened files"),
                           [this] { m_lastOpenedFiles.clear(); });
    m_closeSteps.setAction(QStringLiteral("collect last opened files"), [this] {
        // Only documents that have a file: an "Untitled" name would be reported as a missing
        // file at the next start.
        if (!m_workspace) {
            m_lastOpenedFiles.append(m_openLocations);
            return;
        }
        // Walked backwards, so the first entry of documents() is stored last. With documents()
        // giving C, B, A, the saved list reads A, B, C, the same order as documentLocations().
        const QList<TMainChildForm *> documents = m_workspace->documents();
        for (auto it = documents.crbegin(); it != documents.crend(); ++it) {
            if ((*it)->hasFile())
                m_lastOpenedFiles << (*it)->location();
        }
    });
    // A file that already exists is saved even when its text equals the built-in one. With no file
    // yet, one is created only if the template was changed, for example through
    // setNewPhpTemplate().
    m_closeSteps.setAction(QStringLiteral("save new_template_php.txt"), [this] {
        // The built-in text is not written out while there is no file of the user's own.
        if (!m_newPhpTemplateFile->exists() && m_newPhpTemplate == builtInNewPhpTemplate())
            return;
        QString error;
        if (!m_newPhpTemplateFile->saveText(m_newPhpTemplate, &error))
            reportUnsavedFile(m_newPhpTemplateFile->path(), error);
    });
    m_closeSteps.setAction(QStringLiteral("save LastOpenedFiles.txt"), [this] {
        QString error;
        if (!m_lastOpenedFilesFile->saveLines(m_lastOpenedFiles, &error))
            reportUnsavedFile(m_lastOpenedFilesFile->path(), error);
    });
    m_closeSteps.setAction(QStringLiteral("delete temporary files"),
                           [this] { m_tempFiles.deleteAll(); });
    // Has to follow every step that may call reportUnsavedFile(), since a failure reported later
    // would miss this message.
    m_closeSteps.setAction(QStringLiteral("mark closing"), [this] {
        if (!m_unsavedFiles.isEmpty()) {
            // Said once, with every file: the old content of each is still on disk.
            DocumentPrompts::error(
                this, QStringLiteral("The following file(s) could not be saved; their previous "
                                     "content was kept:\r\n\r\n")
                          + m_unsavedFiles.join(QStringLiteral("\r\n")));
            m_unsavedFiles.clear();
        }
        m_closing = true;
    });
}

bool TMainForm::create(QString *error)
{
    QString step;
    QString message;
    if (!m_createSteps.run(&step, &message)) {
        qCWarning(lcApp).noquote() << "main window creation stopped at" << step << message;
        if (error)
            *error = message;
        return false;
    }
    // Stays false after a stopped creation, which lets closeEvent() accept at once instead of
    // running steps whose objects may not exist.
    m_created = true;
    return true;
}

void TMainForm::OnParameter(const QString &parameter)
{
    m_startup.OnParameter(parameter);
}

void TMainForm::openDocument(const QString &location)
{
    qCInfo(lcApp).noquote() << "open" << location;
    // A location already in the list is not added again, but it is still recorded, passed to the
    // workspace and announced. The list only grows; it answers for the open documents just while
    // there is no workspace.
    const bool alreadyOpen = std::any_of(
        m_openLocations.cbegin(), m_openLocations.cend(),
        [&](const QString &open) { return sameLocation(open, location); });
    if (!alreadyOpen)
        m_openLocations.append(location);
    m_recorder.record(location);
    if (m_workspace)
        m_workspace->openLocation(location);
    emit documentOpenRequested(location);
}

QStringList TMainForm::documentLocations() const
{
    if (!m_workspace)
        return m_openLocations;
    QStringList locations;
    const QList<TMainChildForm *> documents = m_workspace->documents();
    for (auto it = documents.crbegin(); it != documents.crend(); ++it)
        locations << (*it)->location();
    return locations;
}

void TMainForm::reportUnsavedFile(const QString &path, const QString &error)
{
    qCWarning(lcApp) << "not saved:" << path << error;
    // Gives entries such as "notes.txt (disk full)", shown one per line by the "mark closing"
    // step.
    m_unsavedFiles << path + QStringLiteral(" (") + error + QLatin1Char(')');
}

void TMainForm::showReopenWarning(const QString &message)
{
    // Window-modal and non-blocking: start-up goes on while the user reads it.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tessellon"), message,
                                QMessageBox::Ok, this);
    // The box frees itself when dismissed, as open() returns at once and no pointer to it is kept.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again, but these steps belong to the
    // first showing only. A showing before create() has succeeded does not use up that one chance.
    if (m_shownOnce || !m_created)
        return;
    // Set before the steps run, so a show event raised by one of them cannot start them a second
    // time.
    m_shownOnce = true;
    m_restoreSteps.run();
    m_showSteps.run();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Once closing has gone through, a further close event is accepted without asking about the
    // documents or saving again.
    if (m_closing || !m_created) {
        event->accept();
        return;
    }
    QString step;
    QString message;
    // A refusal, such as a cancelled question about a modified document, arrives here as false.
    // Nothing has been saved or deleted by the close steps yet, so the session can simply go on.
    if (!m_closeQuerySteps.run(&step, &message)) {
        qCInfo(lcApp).noquote() << "closing refused at" << step;
        event->ignore();
        return;
    }
    m_closeSteps.run();
    // Set here as well as in the "mark closing" step, so the flag holds even if the sequence ended
    // before reaching it.
    m_closing = true;
    event->accept();
}

} // namespace tessellon
