#pragma once

#include "app/commandline.h"
#include "app/startsequence.h"
#include "app/startup.h"
#include "app/templist.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QMenu;

namespace tessellon {

class CodeManager;
class TDocumentWorkspace;
class TXdebugBreakpointList;
class TUserTextFile;

// The main window: owns every long-lived object of a session. Its creation, first showing,
// close and destruction each run one ordered list of named steps (see startsequence.h); a
// subsystem binds the steps it owns with setAction() on the matching sequence.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(const TCommandLine &commandLine = TCommandLine(),
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    // Runs the creation steps. False when start-up cannot go on; `error` is the message.
    bool create(QString *error = nullptr);

    TStepSequence &createSteps() { return m_createSteps; }
    TStepSequence &settingsRestoreSteps() { return m_restoreSteps; }
    TStepSequence &showSteps() { return m_showSteps; }
    TStepSequence &closeQuerySteps() { return m_closeQuerySteps; }
    TStepSequence &closeSteps() { return m_closeSteps; }
    TStepSequence &destroySteps() { return m_destroySteps; }

    TStartupController *startup() { return &m_startup; }
    TTempFileList &tempFiles() { return m_tempFiles; }
    QString userDataFolder() const { return m_userDataFolder; }
    bool debugSwitch() const { return m_commandLine.debug; }
    QString newPhpTemplate() const { return m_newPhpTemplate; }
    void setNewPhpTemplate(const QString &text) { m_newPhpTemplate = text; }
    bool isClosing() const { return m_closing; }
    // Locations of the open documents, first to last (the active one last).
    QStringList documentLocations() const;
    // The documents, their tabs, the file commands and the status bar (made by create()).
    TDocumentWorkspace *workspace() const { return m_workspace; }
    // The code manager (made in the creation steps, freed in the destroy steps) and the
    // debugger's breakpoint list; the open documents report to both.
    CodeManager *codeManager() const { return m_codeManager.get(); }
    TXdebugBreakpointList *breakpoints() const { return m_breakpoints.get(); }
    // The top-level menu with this object name ("menuFile", "menuEdit", "menuView",
    // "menuSearch", "menuProject", "menuRun", "menuDebug", "menuTools", "menuHelp"), made
    // with `title` at its place in that order when it does not exist yet.
    QMenu *menu(const QString &objectName, const QString &title);

    // A user file that could not be written at exit; the user is told once, at the end of
    // the close steps, with every such file.
    void reportUnsavedFile(const QString &path, const QString &error);

public slots:
    // A name handed over by a later start (the single-instance hand-over).
    void OnParameter(const QString &parameter);
    // Opens a document by location (local path or "ftp://" location).
    void openDocument(const QString &location);

signals:
    void documentOpenRequested(const QString &location);
    // A feature is about to move the caret to another place (a search hit, a call-stack frame,
    // a project file), and has moved it: the jump history records the move between the two.
    void jumpStarting();
    void jumpFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void bindSteps();
    void showReopenWarning(const QString &message);

    void releaseCodeManager();

    TCommandLine m_commandLine;
    TStepSequence m_createSteps;
    TStepSequence m_restoreSteps;
    TStepSequence m_showSteps;
    TStepSequence m_closeQuerySteps;
    TStepSequence m_closeSteps;
    TStepSequence m_destroySteps;
    TStartupController m_startup;
    TTempFileList m_tempFiles;
    TOpenRecorder m_recorder;
    std::unique_ptr<TUserTextFile> m_newPhpTemplateFile;
    std::unique_ptr<TUserTextFile> m_lastOpenedFilesFile;
    QString m_userDataFolder;
    QString m_newPhpTemplate;
    QStringList m_openLocations;
    TDocumentWorkspace *m_workspace = nullptr;
    std::unique_ptr<TXdebugBreakpointList> m_breakpoints;
    std::unique_ptr<CodeManager> m_codeManager;
    QStringList m_lastOpenedFiles;
    QStringList m_unsavedFiles;
    bool m_created = false;
    bool m_shownOnce = false;
    bool m_closing = false;
};

} // namespace tessellon
