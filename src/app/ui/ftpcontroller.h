#pragma once

// Binds FTP to the main window: the File menu's "FTP" submenu (the FTP manager, "Save to
// FTP...", "Copy to FTP...", "Upload folder to FTP...", the task list), the "Task list" panel
// with the transfer queue, and the accounts-file lookup that completes "ftp://" addresses
// (recent files, the command line, hand-over) with their password.

#include "ftp/ftpaccounts.h"
#include "projects/ftpfs.h"

#include <QObject>

class QDockWidget;

namespace tessellon {

class TMainForm;
class TMainChildForm;

class TFtpController : public QObject
{
    Q_OBJECT
public:
    explicit TFtpController(TMainForm *form);
    ~TFtpController() override;

    QList<TFtpAccount> loadAccounts() const;
    // The FTP folder items of the accounts, in file order (the FTP panel's top nodes).
    QList<TFSFtpDirectoryItemPtr> accountRoots() const;

private:
    void buildMenu();
    void openManager();
    void saveToFtp(bool copyOnly);
    void uploadFolder();
    void showQueue();
    QString accountsPath() const;

    TMainForm *m_form;
    QDockWidget *m_queueDock = nullptr;
    // Folders and files the commands work on stay alive (and their connections open) while
    // their actions run.
    QList<TFSBaseItemPtr> m_keep;
};

} // namespace tessellon
