/*
 * Plugs the FTP file system into the main window through a dock panel, a File submenu and a set of
 * handlers given to static hooks of the FTP, question and task classes; the destructor takes these
 * back. Accounts are read again from their file when they are needed, with accountsPath() and
 * cipherKey() as the common way to reach it. The save, copy and upload commands start actions that
 * finish in callbacks, so the items they use are put into m_keep and callbacks must allow for a
 * document closed meanwhile.
 */
#include "app/ui/ftpcontroller.h"

#include "app/settings.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/location.h"
#include "common/secretstore.h"
#include "ftp/ui/ftpdialogs.h"
#include "ftp/ui/ftpworkspace.h"
#include "ftp/ui/taskdialog.h"
#include "ftp/ui/transferqueue.h"
#include "projects/fslocal.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTreeView>

namespace tessellon {

namespace {

// The file-form cipher key: the setting "PasswordCipherKey" when the settings know it and it
// is not empty, else the key earlier files were written with.
QByteArray cipherKey()
{
    const QString key = QStringLiteral("PasswordCipherKey");
    // The settings are asked only for a key they know. Without a global Settings object the
    // built-in default text is used. Loading, the manager dialog and the storing of certificates
    // here all go through this function, so they agree on one key for the same file.
    if (Settings::defaultValue(key).isValid()) {
        const Settings *s = Settings::global();
        const QString text = s ? s->text(key) : Settings::defaultValue(key).toString();
        if (!text.isEmpty())
            return text.toLatin1();
    }
    return secretstore::defaultCipherKey();
}

} // namespace

// The order matters: createPanel() sets m_panel, which buildMenu() needs for the action that shows
// and hides the panel.
TFtpController::TFtpController(TMainForm *form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("ftpController"));
    createPanel();
    buildMenu();
    installQuestions();

    // Addresses without a password take it (and the passive flag, the TLS choice and the
    // accepted key, an SFTP key file) from the first account of the same protocol with the
    // same user name, host and port.
    const QString path = accountsPath();
    // The path is fixed here and captured by value, but the file is read at each lookup, so
    // accounts changed later are found. If the file cannot be loaded or no account matches, `s`
    // stays as it came in.
    TFSFtpFileSystem::setSettingsLookup([path](TFtpSettings &s) {
        QList<TFtpAccount> accounts;
        if (!TFtpAccountsFile::load(path, &accounts, nullptr, cipherKey()))
            return;
        if (const auto a = TFtpAccountsFile::findForAddress(accounts, s.user, s.host,
                                                            s.effectivePort(), s.protocol)) {
            const TFtpSettings found = a->settings();
            s.password = found.password;
            s.passive = found.passive;
            s.security = found.security;
            s.pinnedKey = found.pinnedKey;
            s.privateKeyFile = found.privateKeyFile;
        }
    });

    // The settings controller is looked up when the step runs, not now, so it may be created after
    // this object. Without one the columns stay as they are.
    form->settingsRestoreSteps().setAction(QStringLiteral("ftp and file browser columns"), [this] {
        if (auto *options = m_form->findChild<TSettingsController *>())
            m_panel->applyColumnLayout(options->settings().storedValues().ftpColumns);
    });
    // Filling the panel is left to the form's show steps; the constructor itself does not load the
    // accounts.
    form->showSteps().setAction(QStringLiteral("ftp workspace"), [this] { rebuildPanel(); });
}

TFtpController::~TFtpController()
{
    // The hooks are static and outlive this object. The certificate question and the task list
    // opener capture `this`, so leaving them set would let a later call reach a destroyed
    // controller.
    TFSFtpFileSystem::setSettingsLookup({});
    TFSFtpConnection::setCertificateQuestion({});
    TFSQuestions::setReplaceQuestion({});
    TFSQuestions::setCreateQuestion({});
    TTaskDialog::setTaskListOpener({});
    TFSAction::RemoveQueueHandler(m_queueHandler);
}

void TFtpController::createPanel()
{
    m_panel = new TProjectPanel(m_form);
    m_panel->setObjectName(QStringLiteral("dockFtp"));
    m_panel->setWindowTitle(tr("FTP"));
    m_panel->view()->setObjectName(QStringLiteral("tvFtp"));
    // The workspace is a child of the panel and goes away with it.
    m_workspace = new TFtpWorkspace(m_panel);
    m_panel->setOpenHandler([form = m_form](const QString &location) {
        form->openDocument(location);
    });
    m_form->addDockWidget(Qt::LeftDockWidgetArea, m_panel);
    // Tabs the panel with the project dock only if that dock exists by now; otherwise it stays by
    // itself in the left area.
    if (auto *projects = m_form->findChild<QDockWidget *>(QStringLiteral("dockProject")))
        m_form->tabifyDockWidget(projects, m_panel);
    // The layout is kept as the user changes it; the settings file is written at exit.
    QHeaderView *header = m_panel->view()->header();
    connect(header, &QHeaderView::sectionResized, this, &TFtpController::storeColumns);
    connect(header, &QHeaderView::sectionMoved, this, &TFtpController::storeColumns);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TFtpController::storeColumns);
}

// Copies the present column layout into the stored values. The whole set is read, one field is
// replaced and the set is written back, so the other stored values survive. Header signals that
// arrive while the window is closing are ignored.
void TFtpController::storeColumns()
{
    auto *options = m_form->findChild<TSettingsController *>();
    if (!options || m_form->isClosing())
        return;
    StoredValues values = options->settings().storedValues();
    values.ftpColumns = m_panel->columnLayout();
    options->settings().setStoredValues(values);
}

void TFtpController::installQuestions()
{
    // The replace and create questions hold the form weakly: if it is gone, the message box simply
    // has no parent instead of a dangling one.
    QPointer<TMainForm> form(m_form);
    TFSFtpConnection::setCertificateQuestion(
        [this](const TFtpSettings &settings, const TFtpCertificate &certificate) {
            return acceptCertificate(settings, certificate);
        });
    // Copies and moves ask before they replace a file; creating a file over one asks too.
    TFSQuestions::setReplaceQuestion(
        [form](const QString &text, const QString &, const QString &) {
            using B = QMessageBox;
            // No is the default button, and a result other than the three named ones also counts
            // as No.
            switch (B::question(form, tr("Confirm"), text,
                                B::Yes | B::No | B::NoToAll | B::YesToAll, B::No)) {
            case B::Yes: return TFSClashAnswer::Yes;
            case B::YesToAll: return TFSClashAnswer::YesToAll;
            case B::NoToAll: return TFSClashAnswer::NoToAll;
            default: return TFSClashAnswer::No;
            }
        });
    TFSQuestions::setCreateQuestion([form](const QString &text, const QString &) {
        return QMessageBox::question(form, tr("Confirm"), text) == QMessageBox::Yes;
    });
    // Every action that waits in the queue gets a task dialog, shown only if it is still
    // running after a moment (a reload, as when a folder is expanded, after a longer one).
    m_queueHandler = TFSAction::AddQueueHandler(
        [](const TFSActionPtr &action) {
            // An action with a parent gets no dialog of its own; its topmost action stands for it.
            // A queued copy is shown with a delay of 250, a queued reload with 1000, so short
            // folder listings do not flash a window.
            if (action->IsQueued() && !action->parentAction())
                TTaskDialog::show(action,
                                  std::dynamic_pointer_cast<TFSActionReload>(action) ? 1000
                                                                                     : 250);
        },
        this);
    TTaskDialog::setTaskListOpener([this] { showQueue(); });
}

// The user's answer and the storing of the key are separate steps. If the key cannot be written, a
// warning appears but the result is still true, so the current login goes on.
bool TFtpController::acceptCertificate(const TFtpSettings &settings,
                                       const TFtpCertificate &certificate)
{
    if (!askAcceptCertificate(m_form, settings, certificate))
        return false;
    QString error;
    if (!TFtpAccountsFile::rememberCertificate(accountsPath(), settings, certificate.keyPin,
                                               cipherKey(), &error))
        QMessageBox::warning(m_form, tr("FTP Manager"), error);
    return true;
}

// The form's user data folder takes precedence; the default path serves only when that folder is
// empty.
QString TFtpController::accountsPath() const
{
    QString folder = m_form->userDataFolder();
    if (folder.isEmpty())
        return TFtpAccountsFile::defaultPath();
    return QDir(folder).filePath(TFtpAccountsFile::fileName());
}

// Reads the file anew on each call. A failed load is not reported here: callers get the list as
// the load left it.
QList<TFtpAccount> TFtpController::loadAccounts() const
{
    QList<TFtpAccount> accounts;
    TFtpAccountsFile::load(accountsPath(), &accounts, nullptr, cipherKey());
    return accounts;
}

void TFtpController::rebuildPanel()
{
    QList<TFtpWorkspace::Root> roots;
    // One root is added per account, in file order. openManager() relies on this when it uses an
    // account's index as a root's index.
    for (const TFtpAccount &a : loadAccounts())
        roots.append({a.name, TFSFtpFileSystem::directoryItem(a.settings(), a.startFolder())});
    m_workspace->setRoots(roots);
}

void TFtpController::buildMenu()
{
    QMenu *file = m_form->menu(QStringLiteral("menuFile"), tr("&File"));
    QMenu *ftp = file->addMenu(tr("FTP"));
    ftp->setObjectName(QStringLiteral("menuFileFtp"));
    ftp->addAction(tr("Open file from &FTP..."), this, &TFtpController::openManager);
    ftp->addAction(tr("Save to FTP..."), this, [this] { saveToFtp(false); });
    ftp->addAction(tr("Copy to FTP..."), this, [this] { saveToFtp(true); });
    ftp->addAction(tr("Upload folder to FTP..."), this, &TFtpController::uploadFolder);
    ftp->addSeparator();
    ftp->addAction(tr("Task list..."), this, &TFtpController::showQueue);
    // Qt keeps this action's check mark in step with the panel's visibility, also when the user
    // closes the dock by its own button.
    ftp->addAction(m_panel->toggleViewAction());
}

void TFtpController::showQueue()
{
    // The dock is built on first use and then reused, whether the call comes from the menu or from
    // a task dialog. raise() brings it forward when it is tabbed behind another dock.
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
    // The list may have changed however the dialog closed.
    rebuildPanel();
    // The index refers to the account list as the dialog left it, so the roots must be rebuilt
    // before it is used. A negative value means that no connection was asked for.
    const int chosen = dialog.connectedIndex();
    if (chosen < 0)
        return;
    // "Connect": the FTP panel shows that account only, listed at once.
    m_workspace->setSelectedConnection(chosen);
    m_panel->show();
    m_panel->raise();
    const QList<TFtpWorkspace::Root> roots = m_workspace->roots();
    // The roots come from a fresh read of the file and could be fewer than the dialog's accounts,
    // so the index is checked before roots.at().
    if (chosen < roots.size()) {
        for (const QModelIndex &index : m_panel->model()->indexesOf(roots.at(chosen).folder))
            m_panel->view()->expand(index);
    }
}

// Both menu commands share this path. With `copyOnly` the bytes go to the server and the document
// keeps its own location; otherwise the document itself is saved to the new one.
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
    // One trailing slash is dropped before joining, but the root is kept: "/www/" becomes "/www",
    // while "/" has size 1 and stays.
    if (folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/')))
        folderPath.chop(1);
    const QString target = TFtpClient::joinPath(folderPath, doc->fileName());
    const TFtpSettings settings = dialog.settings();
    auto folder = TFSFtpFileSystem::directoryItem(settings, folderPath);
    m_keep << folder;
    // The user can close the document while the folder is being listed, so the callback tests this
    // guard before touching it.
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
            // A directory of the same name does not raise the overwrite question.
            const auto existing = folder->findChildByName(TFtpClient::nameOf(target));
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
            // writeToBytes() can also change the editor's text, as in a normal save, when the
            // timestamp or trim setting rewrites lines. After a successful copy the folder is
            // listed again so that it includes the new file.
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
    });
}

void TFtpController::uploadFolder()
{
    const QString local = QFileDialog::getExistingDirectory(m_form, tr("Upload directory"));
    if (local.isEmpty())
        return;
    auto localFolder = TFSLocalFileSystem::directoryItem(local);
    const QString parentPath = localFolder->parentPath();
    // The copy is expressed as a drop of an item out of its source folder, so the chosen folder's
    // parent is needed too. If the item has no parent object, one is made from the parent path.
    TFSDirectoryItemPtr parent = localFolder->parentFolder();
    if (!parent && !parentPath.isEmpty())
        parent = TFSLocalFileSystem::directoryItem(parentPath);
    if (!parent)
        return; // the root folder of the file system
    TFtpLocationDialog dialog(loadAccounts(), tr("Upload folder to FTP..."), m_form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto target = TFSFtpFileSystem::directoryItem(dialog.settings(), dialog.path());
    // All three items are held until the action reports back. The callback releases them without
    // looking at the state, so a failed upload does not keep them either.
    m_keep << target << localFolder << parent;
    target->DragDrop(parent, localFolder, fsdkCopy, -1,
                     [this, target, localFolder, parent](const TFSActionPtr &) {
                         m_keep.removeOne(target);
                         m_keep.removeOne(localFolder);
                         m_keep.removeOne(parent);
                     });
}

} // namespace tessellon
