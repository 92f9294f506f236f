/*
 * Adds the FTP submenu to the File menu and runs its commands: opening a file from an account,
 * saving or copying the active document, and uploading a folder. Listings, copies and uploads
 * finish through callbacks, so a command returns before its work is done. Meanwhile m_keep holds
 * the file system items that the running work needs. Accounts are read from the accounts file when
 * they are needed, with the key from cipherKey().
 */
#include "app/ui/ftpcontroller.h"

#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/location.h"
#include "common/secretstore.h"
#include "ftp/ui/ftpdialogs.h"
#include "ftp/ui/transferqueue.h"
#include "projects/fslocal.h"

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

namespace tessellon {

namespace {

// The file-form cipher key: the setting "PasswordCipherKey" when the settings know it and it
// is not empty, else the key earlier files were written with.
QByteArray cipherKey()
{
    const QString key = QStringLiteral("PasswordCipherKey");
    // A valid default value shows that the settings know this key. The same default also serves
    // while there is no global settings object.
    if (Settings::defaultValue(key).isValid()) {
        const Settings *s = Settings::global();
        const QString text = s ? s->text(key) : Settings::defaultValue(key).toString();
        if (!text.isEmpty())
            return text.toLatin1();
    }
    return secretstore::defaultCipherKey();
}

} // namespace

// Registers a lookup with the FTP file system as a whole, not with this object, which is why the
// destructor has to take it away again.
TFtpController::TFtpController(TMainForm *form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("ftpController"));
    buildMenu();

    // Addresses without a password take it (and the passive flag) from the first account
    // with the same user name, host and port.
    const QString path = accountsPath();
    // The path is fixed when the controller is created, but the file is loaded on each lookup, so
    // accounts added later are found without registering again.
    TFSFtpFileSystem::setSettingsLookup([path](TFtpSettings &s) {
        QList<TFtpAccount> accounts;
        if (!TFtpAccountsFile::load(path, &accounts, nullptr, cipherKey()))
            return;
        if (const auto a = TFtpAccountsFile::findForAddress(accounts, s.user, s.host,
                                                            s.effectivePort())) {
            // The security mode and the pinned key are taken over too, while user, host and port
            // stay those of the address. Without a match the settings remain as they came.
            const TFtpSettings found = a->settings();
            s.password = found.password;
            s.passive = found.passive;
            s.security = found.security;
            s.pinnedKey = found.pinnedKey;
        }
    });
}

// An empty function switches the lookup off, which would otherwise outlive the controller.
TFtpController::~TFtpController()
{
    TFSFtpFileSystem::setSettingsLookup({});
}

// The lookup, loadAccounts() and the manager dialog get their path here, so they work on the same
// file.
QString TFtpController::accountsPath() const
{
    QString folder = m_form->userDataFolder();
    if (folder.isEmpty())
        return TFtpAccountsFile::defaultPath();
    return QDir(folder).filePath(TFtpAccountsFile::fileName());
}

QList<TFtpAccount> TFtpController::loadAccounts() const
{
    QList<TFtpAccount> accounts;
    TFtpAccountsFile::load(accountsPath(), &accounts, nullptr, cipherKey());
    return accounts;
}

// Makes one folder item for each account, in the order of the file, and requests no listing
// itself.
QList<TFSFtpDirectoryItemPtr> TFtpController::accountRoots() const
{
    QList<TFSFtpDirectoryItemPtr> roots;
    for (const TFtpAccount &a : loadAccounts())
        roots << TFSFtpFileSystem::directoryItem(a.settings(), a.startFolder());
    return roots;
}

void TFtpController::buildMenu()
{
    QMenu *file = m_form->menu(QStringLiteral("menuFile"), tr("&File"));
    QMenu *ftp = file->addMenu(tr("FTP"));
    ftp->setObjectName(QStringLiteral("menuFileFtp"));
    ftp->addAction(tr("Open file from &FTP..."), this, &TFtpController::openManager);
    // The flag is copyOnly: false binds the document to the FTP file, true writes a copy and
    // leaves the document's own location alone.
    ftp->addAction(tr("Save to FTP..."), this, [this] { saveToFtp(false); });
    ftp->addAction(tr("Copy to FTP..."), this, [this] { saveToFtp(true); });
    ftp->addAction(tr("Upload folder to FTP..."), this, &TFtpController::uploadFolder);
    ftp->addSeparator();
    ftp->addAction(tr("Task list..."), this, &TFtpController::showQueue);
}

void TFtpController::showQueue()
{
    // The dock is created at first need and then kept, so later calls only show it again and bring
    // it to the front.
    if (!m_queueDock) {
        m_queueDock = new QDockWidget(tr("Task list"), m_form);
        m_queueDock->setObjectName(QStringLiteral("dockTaskList"));
        m_queueDock->setWidget(new TTransferQueuePanel(m_queueDock));
        m_form->addDockWidget(Qt::BottomDockWidgetArea, m_queueDock);
    }
    m_queueDock->show();
    m_queueDock->raise();
}

void TFtpController::openManager()
{
    TFtpManagerDialog dialog(accountsPath(), cipherKey(), m_form);
    dialog.exec();
    // The index, not the result of exec(), tells whether an account was chosen; a negative value
    // ends the command.
    const int chosen = dialog.connectedIndex();
    if (chosen < 0)
        return;
    // "Connect": list the account's folder in the background and pick a file from it.
    const TFtpAccount account = dialog.accounts().at(chosen);
    auto folder = TFSFtpFileSystem::directoryItem(account.settings(), account.startFolder());
    // The listing goes on after this method has returned, so the folder is held here until the
    // callback removes it.
    m_keep << folder;
    showQueue();
    QPointer<TMainForm> form(m_form);
    folder->Reload([this, form, folder](const TFSActionPtr &action) {
        m_keep.removeOne(folder);
        if (!form || action->GetState() != TFSActionState::Done)
            return;
        QStringList names;
        for (const TFSBaseItemPtr &child : folder->children()) {
            // Subfolders fail this cast, so the menu offers files only.
            if (auto f = std::dynamic_pointer_cast<TFSFtpFileItem>(child))
                names << f->GetName();
        }
        names.sort();
        if (names.isEmpty())
            return;
        // exec() waits for the choice, so the local menu and its actions still exist when one is
        // triggered.
        QMenu menu(form);
        for (const QString &name : std::as_const(names)) {
            menu.addAction(name, form, [form, folder, name] {
                // openDocument() takes an address, and the item is made here just to supply its
                // display path.
                const auto item = TFSFtpFileSystem::fileItem(
                    folder->connection(), TFtpClient::joinPath(folder->GetPath(), name));
                form->openDocument(item->GetDisplayPath());
            });
        }
        menu.exec(form->mapToGlobal(form->rect().center()));
    });
}

void TFtpController::saveToFtp(bool copyOnly)
{
    TMainChildForm *doc = m_form->workspace() ? m_form->workspace()->activeDocument() : nullptr;
    if (!doc)
        return;
    TFtpLocationDialog dialog(loadAccounts(),
                              copyOnly ? tr("Copy to FTP...") : tr("Save to FTP..."), m_form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString folderPath = dialog.path();
    // The size check spares the root folder: "/www/" becomes "/www", but "/" stays as it is.
    if (folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/')))
        folderPath.chop(1);
    const QString target = TFtpClient::joinPath(folderPath, doc->fileName());
    const TFtpSettings settings = dialog.settings();
    auto folder = TFSFtpFileSystem::directoryItem(settings, folderPath);
    m_keep << folder;
    // The document can be closed while the folder is being listed; the guard is then null and the
    // callback stops before writing.
    QPointer<TMainChildForm> guard(doc);
    // The existence check lists the folder in the background; the window stays usable.
    folder->Reload([this, guard, folder, target, settings, copyOnly](const TFSActionPtr &a) {
        m_keep.removeOne(folder);
        if (!guard)
            return;
        const bool listed = a->GetState() == TFSActionState::Done;
        if (!listed && !copyOnly)
            QMessageBox::critical(m_form, tr("Error"), a->GetErrorDetail());
        if (listed) {
            const auto existing = folder->findChildByName(TFtpClient::nameOf(target));
            // Anything but Ok, closing the box included, ends the command before the file is
            // touched.
            if (existing && !existing->isDirectory()
                && QMessageBox::warning(
                       m_form, tr("Overwrite"),
                       tr("File \"%1\" already exists. Do you want to overwrite?").arg(target),
                       QMessageBox::Ok | QMessageBox::Cancel)
                       != QMessageBox::Ok)
                return;
        }
        auto file = TFSFtpFileSystem::fileItem(settings, target);
        if (copyOnly) {
            m_keep << file;
            // The bytes are taken from the document at this moment, so later typing does not reach
            // the copy. After a successful save the folder is listed again to take in the new
            // file.
            file->Save(guard->writeToBytes(), [this, file, folder](const TFSActionPtr &done) {
                m_keep.removeOne(file);
                if (done->GetState() == TFSActionState::Done)
                    folder->Reload();
            });
        } else {
            // The document binds to the FTP file once the save has completed.
            m_keep << file;
            guard->saveToLocation(file->GetDisplayPath());
        }
        showQueue();
    });
}

void TFtpController::uploadFolder()
{
    const QString local = QFileDialog::getExistingDirectory(m_form, tr("Upload directory"));
    if (local.isEmpty())
        return;
    auto localFolder = TFSLocalFileSystem::directoryItem(local);
    const QString parentPath = localFolder->parentPath();
    // DragDrop() below is given the source folder together with its parent. parentFolder() may be
    // null although a parent path exists, and the parent is then made from that path.
    TFSDirectoryItemPtr parent = localFolder->parentFolder();
    if (!parent && !parentPath.isEmpty())
        parent = TFSLocalFileSystem::directoryItem(parentPath);
    if (!parent)
        return; // the root folder of the file system
    TFtpLocationDialog dialog(loadAccounts(), tr("Upload folder to FTP..."), m_form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto target = TFSFtpFileSystem::directoryItem(dialog.settings(), dialog.path());
    // All three items take part in a copy that outlasts this method. The callback releases them
    // whatever the result was.
    m_keep << target << localFolder << parent;
    target->DragDrop(parent, localFolder, fsdkCopy, -1,
                     [this, target, localFolder, parent](const TFSActionPtr &) {
                         m_keep.removeOne(target);
                         m_keep.removeOne(localFolder);
                         m_keep.removeOne(parent);
                     });
    showQueue();
}

} // namespace tessellon
