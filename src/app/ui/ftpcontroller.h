#pragma once

// Binds FTP to the main window: the FTP panel (the accounts' folders over the project panel's
// tree), the File menu's "FTP" submenu (the FTP manager, "Save to FTP...", "Copy to FTP...",
// "Upload folder to FTP...", the task list), the "Task list" panel with the transfer queue and
// the task dialogs that follow slow actions, the questions background copies and TLS logins
// put to the user, and the accounts-file lookup that completes "ftp://" addresses (recent
// files, the command line, hand-over) with their password.

#include "ftp/ftpaccounts.h"
#include "projects/ftpfs.h"

#include <QObject>
#include <QPointer>

class QDockWidget;

namespace tessellon {

class TFtpWorkspace;
class TMainForm;
class TMainChildForm;
class TProjectPanel;

class TFtpController : public QObject
{
    Q_OBJECT
public:
    explicit TFtpController(TMainForm *form);
    ~TFtpController() override;

    QList<TFtpAccount> loadAccounts() const;
    TProjectPanel *panel() const { return m_panel; }
    TFtpWorkspace *workspace() const { return m_workspace; }
    // Fills the FTP panel from the accounts file again: the accounts' folders, in file order.
    void rebuildPanel();
    // Whether to accept a server certificate that does not verify (asked on the UI thread);
    // accepted, its key is kept in the accounts with that login.
    bool acceptCertificate(const TFtpSettings &settings, const TFtpCertificate &certificate);
    void showQueue();

private:
    void createPanel();
    void buildMenu();
    void installQuestions();
    void openManager();
    void saveToFtp(bool copyOnly);
    void uploadFolder();
    void storeColumns();
    QString accountsPath() const;

    TMainForm *m_form;
    QPointer<TProjectPanel> m_panel;
    TFtpWorkspace *m_workspace = nullptr;
    QDockWidget *m_queueDock = nullptr;
    int m_queueHandler = 0;
    // Folders and files the commands work on stay alive (and their connections open) while
    // their actions run.
    QList<TFSBaseItemPtr> m_keep;
};

} // namespace tessellon
