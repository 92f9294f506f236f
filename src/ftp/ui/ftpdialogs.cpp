/*
 * Builds the windows for editing one FTP account, managing the account list, choosing a server and
 * path, setting a permission mode and deciding on an unverified certificate or host key. Until a
 * dialog closes, its widgets hold the edited state, and results are read back through account(),
 * settings(), path() or numberText(). The manager loads the accounts file on construction, works
 * on its own list and writes it in done(); its list model carries just the names, so a row number
 * is also an index into that list. The account and location dialogs share makeProtocolBox(), which
 * changes the port, passive, TLS and key widgets at once and so needs them created first.
 */
#include "ftp/ui/ftpdialogs.h"

#include "common/atomicfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon {

namespace {

// The protocol choice shared by the account and location dialogs: FTP or SFTP. Choosing SFTP
// turns the FTP-only boxes off and a default port into 22 (and back).
QComboBox *makeProtocolBox(TFtpProtocol protocol, QLineEdit *port, QCheckBox *passive,
                           QCheckBox *tls, QLineEdit *keyFile)
{
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("cbProtocol"));
    box->addItem(QStringLiteral("FTP"), int(TFtpProtocol::Ftp));
    box->addItem(QStringLiteral("SFTP"), int(TFtpProtocol::Sftp));
    // This outlives the function through the connection below, so it copies the widget pointers;
    // captured by reference they would dangle after the return.
    auto apply = [=](int index) {
        const bool sftp = box->itemData(index).toInt() == int(TFtpProtocol::Sftp);
        passive->setEnabled(!sftp);
        tls->setEnabled(!sftp);
        keyFile->setEnabled(sftp);
        const QString text = port->text().trimmed();
        // Only a default port follows the protocol: "21" or an empty field becomes "22" for SFTP,
        // while a custom "2222" stays as it is in both directions.
        if (sftp && (text.isEmpty() || text == QLatin1String("21")))
            port->setText(QStringLiteral("22"));
        else if (!sftp && text == QLatin1String("22"))
            port->setText(QStringLiteral("21"));
    };
    // Index 0 is already current once the first item is added, so selecting FTP emits no signal.
    // The explicit apply() below therefore sets the initial enabled states and port for either
    // protocol.
    box->setCurrentIndex(protocol == TFtpProtocol::Sftp ? 1 : 0);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, apply);
    apply(box->currentIndex());
    return box;
}

// Reads the item's data rather than its position. The dialogs select by position, though, with 0
// for FTP and 1 for SFTP, so the order of the addItem() calls must stay in step with them.
TFtpProtocol protocolOf(const QComboBox *box)
{
    return TFtpProtocol(box->currentData().toInt());
}

// A mode as the permission dialog's number field shows it: at least three octal digits.
QString octalText(int mode)
{
    // Padding never shortens: 0 gives "000", 064 gives "064" and 04755 gives "4755".
    return QString::number(mode, 8).rightJustified(3, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Account

TFtpAccountDialog::TFtpAccountDialog(const TFtpAccount &account, QWidget *parent)
    : QDialog(parent), m_account(account)
{
    setWindowTitle(tr("FTP Properties"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(account.name);
    m_host = new QLineEdit(account.host);
    m_user = new QLineEdit(account.user);
    m_password = new QLineEdit(account.password);
    m_password->setEchoMode(QLineEdit::Password);
    m_port = new QLineEdit(account.port);
    // The validator limits what is typed; text put in with setText(), such as a stored port, is
    // not checked by it.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_passive = new QCheckBox(tr("Passive"));
    // A passive text that cannot be parsed shows as passive mode on.
    m_passive->setChecked(parseFtpBool(account.passive).value_or(true));
    m_tls = new QCheckBox(tr("Secure connection (explicit TLS)"));
    m_tls->setChecked(account.tls);
    m_folder = new QLineEdit(account.remoteDir);
    m_keyFile = new QLineEdit(account.keyFile);
    m_keyFile->setObjectName(QStringLiteral("edtKeyFile"));
    m_keyFile->setPlaceholderText(tr("empty: log in with the password"));
    // Comes after the port and the other fields are filled, because the call reads the port text
    // straight away and may replace a default one.
    m_protocol = makeProtocolBox(account.protocol, m_port, m_passive, m_tls, m_keyFile);
    form->addRow(tr("Protocol:"), m_protocol);
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Host:"), m_host);
    form->addRow(tr("Username:"), m_user);
    form->addRow(tr("Password"), m_password);
    form->addRow(tr("Port"), m_port);
    form->addRow(QString(), m_passive);
    form->addRow(QString(), m_tls);
    form->addRow(tr("Private key file:"), m_keyFile);
    form->addRow(tr("Initial directory:"), m_folder);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TFtpAccount TFtpAccountDialog::account() const
{
    // Starts from the account the dialog was given, so a value without a widget, the pinned key,
    // survives the edit.
    TFtpAccount a = m_account;
    a.name = m_name->text();
    // The host loses surrounding spaces, while the user name and password are taken exactly as
    // typed, since a space can be part of them.
    a.host = m_host->text().trimmed();
    a.user = m_user->text();
    a.password = m_password->text();
    a.port = m_port->text().trimmed().isEmpty() ? QStringLiteral("21") : m_port->text().trimmed();
    a.passive = m_passive->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
    a.protocol = protocolOf(m_protocol);
    // A disabled widget keeps its content, so the protocol decides what is stored: a TLS box still
    // ticked from FTP is dropped for SFTP, and a key file path is dropped for FTP.
    const bool sftp = a.protocol == TFtpProtocol::Sftp;
    a.tls = !sftp && m_tls->isChecked();
    a.keyFile = sftp ? m_keyFile->text().trimmed() : QString();
    a.remoteDir = m_folder->text();
    return a;
}

// ---------------------------------------------------------------------------------------------
// Manager

TFtpManagerDialog::TFtpManagerDialog(const QString &path, const QByteArray &cipherKey,
                                     QWidget *parent)
    : QDialog(parent), m_path(path), m_key(cipherKey)
{
    setWindowTitle(tr("FTP Manager"));
    QString error;
    if (!TFtpAccountsFile::load(path, &m_accounts, &error, cipherKey)) {
        // The damaged file is moved aside so that closing this dialog cannot overwrite it.
        const QString aside = setAsideDamagedFile(path);
        // An empty name means the file could not be moved and is still at its path; the flag then
        // stops done() from writing over it. After a successful move saving stays allowed and
        // creates a new file.
        m_loadFailed = aside.isEmpty();
        // Shown on the parent, because this dialog is still under construction and not yet on
        // screen.
        QMessageBox::warning(parent, tr("FTP Manager"),
                             aside.isEmpty() ? error
                                             : tr("%1\n\nThe file was kept as \"%2\".")
                                                   .arg(error, aside));
    }
    m_model = new QStandardItemModel(this);
    m_view = new QListView;
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *column = new QVBoxLayout;
    // The buttons start without a parent; they are given to the dialog when the column joins its
    // layout below. The click handlers must not capture locals by reference, as they run long
    // after the constructor has ended.
    auto button = [&](const QString &text, auto slot) {
        auto *b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, slot);
        column->addWidget(b);
        return b;
    };
    QPushButton *connectButton = button(tr("Connect"), [this] {
        if (current() >= 0) {
            // Stored before accept(), which closes the dialog. Nothing reorders the list after
            // that, so the row stays a valid index into accounts().
            m_connected = current();
            accept();
        }
    });
    button(tr("New..."), [this] { edit(-1); });
    // A row of -1 means "new account" to edit(), so this button depends on being disabled while no
    // row is current.
    QPushButton *editButton = button(tr("Edit..."), [this] { edit(current()); });
    QPushButton *deleteButton = button(tr("Delete"), [this] {
        const int row = current();
        if (row < 0)
            return;
        if (QMessageBox::question(this, tr("Confirm"),
                                  tr("Are you sure you wish to delete selected ftp connection?"))
            != QMessageBox::Yes)
            return;
        m_accounts.removeAt(row);
        // Keeps the selection at the same place or moves it to the new last row: deleting row 2 of
        // three leaves two accounts and selects row 1. Deleting the only account gives -1, which
        // selects nothing.
        refill(qMin(row, int(m_accounts.size()) - 1));
    });
    button(tr("Duplicate"), [this] {
        const int row = current();
        if (row < 0)
            return;
        // Copied by value before the append, since growing the list can invalidate a reference
        // into it. Apart from the name the copy keeps every field, password and pinned key
        // included.
        TFtpAccount copy = m_accounts.at(row);
        copy.name = TFtpAccountsFile::duplicateName(copy.name);
        m_accounts.append(copy);
        refill(int(m_accounts.size()) - 1);
    });
    button(tr("Up"), [this] {
        const int row = current();
        // One test covers both cases with nothing to do: no current row (-1) and the top row (0).
        if (row > 0) {
            m_accounts.swapItemsAt(row, row - 1);
            refill(row - 1);
        }
    });
    button(tr("Down"), [this] {
        const int row = current();
        if (row >= 0 && row + 1 < m_accounts.size()) {
            m_accounts.swapItemsAt(row, row + 1);
            refill(row + 1);
        }
    });
    button(tr("Sort"), [this] {
        // A stable sort keeps accounts with equal names in the order the user gave them.
        std::stable_sort(m_accounts.begin(), m_accounts.end(),
                         [](const TFtpAccount &a, const TFtpAccount &b) {
                             return a.name.localeAwareCompare(b.name) < 0;
                         });
        // The selection goes to the first row and does not follow the account selected before; on
        // an empty list refill() ignores the 0.
        refill(0);
    });
    column->addStretch();
    button(tr("Close"), [this] { reject(); });

    auto updateButtons = [=, this] {
        const bool selected = current() >= 0;
        connectButton->setEnabled(selected);
        editButton->setEnabled(selected);
        deleteButton->setEnabled(selected);
    };
    // Clearing the model resets the view's selection without a currentChanged signal, so the reset
    // is watched too. Without this, deleting the last account would leave the buttons enabled.
    connect(m_model, &QStandardItemModel::modelReset, this, updateButtons);
    // Same effect as the Connect button, but the row comes from the clicked index.
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            m_connected = index.row();
            accept();
        }
    });
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(column);
    refill(m_accounts.isEmpty() ? -1 : 0);
    // The selection model exists since setModel() and stays the same one, because refill() clears
    // the model and never replaces it. The connection is made after the first refill(), so
    // updateButtons() is called once by hand to match the initial selection.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, updateButtons);
    updateButtons();
}

int TFtpManagerDialog::current() const
{
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TFtpManagerDialog::refill(int select)
{
    // The rows are rebuilt from m_accounts, so a change goes into that list first and is followed
    // by a call to this method.
    m_model->clear();
    for (const TFtpAccount &a : std::as_const(m_accounts))
        m_model->appendRow(new QStandardItem(a.name));
    // A row outside the list, such as -1 or 0 when there are no accounts, leaves nothing selected.
    if (select >= 0 && select < m_model->rowCount())
        m_view->setCurrentIndex(m_model->index(select, 0));
}

void TFtpManagerDialog::edit(int row)
{
    // A negative row opens the dialog on a default account: port 21, passive mode, folder "/". The
    // dialog works on its own copy, so cancelling leaves the list untouched.
    TFtpAccountDialog dialog(row >= 0 ? m_accounts.at(row) : TFtpAccount(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (row >= 0) {
        m_accounts[row] = dialog.account();
    } else {
        m_accounts.append(dialog.account());
        // Points at the appended account so that refill() selects it.
        row = int(m_accounts.size()) - 1;
    }
    refill(row);
}

// QDialog sends accept() and reject() through here, which makes this the single place for saving.
// Rejecting the manager therefore does not undo edits to the list.
void TFtpManagerDialog::done(int result)
{
    // Every way out writes the list (close button and Esc included).
    if (!m_loadFailed) {
        QString error;
        // A failed save is reported but does not keep the dialog open; accounts() still returns
        // the edited list.
        if (!TFtpAccountsFile::save(m_path, m_accounts, &error, m_key))
            QMessageBox::critical(this, tr("FTP Manager"), error);
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Location

TFtpLocationDialog::TFtpLocationDialog(const QList<TFtpAccount> &accounts, const QString &title,
                                       QWidget *parent)
    : QDialog(parent), m_accounts(accounts)
{
    setWindowTitle(title);
    m_account = new QComboBox;
    // The blank first entry stands for "no account" and shifts the others by one: the account at
    // list index 0 is combo entry 1, hence the index - 1 in the handler below.
    m_account->addItem(QString());
    for (const TFtpAccount &a : accounts)
        m_account->addItem(a.name);
    m_host = new QLineEdit;
    m_user = new QLineEdit;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_port = new QLineEdit(QStringLiteral("21"));
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_passive = new QCheckBox(tr("Passive mode"));
    m_passive->setChecked(true);
    m_tls = new QCheckBox(tr("Secure connection (explicit TLS)"));
    m_path = new QLineEdit(QStringLiteral("/"));
    m_keyFile = new QLineEdit;
    m_protocol = makeProtocolBox(TFtpProtocol::Ftp, m_port, m_passive, m_tls, m_keyFile);
    connect(m_account, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Going back to the blank entry keeps whatever the fields hold.
        if (index <= 0)
            return;
        const TFtpAccount &a = m_accounts.at(index - 1);
        // The protocol is set before the port, because its change handler may rewrite a default
        // port. The stored port then has the last word; in the reverse order an SFTP account
        // stored with "21" would show "22".
        m_protocol->setCurrentIndex(a.protocol == TFtpProtocol::Sftp ? 1 : 0);
        m_keyFile->setText(a.keyFile);
        m_host->setText(a.host);
        m_user->setText(a.user);
        m_password->setText(a.password);
        m_port->setText(a.port);
        m_passive->setChecked(parseFtpBool(a.passive).value_or(true));
        m_tls->setChecked(a.tls);
        // The pinned key has no widget, so it is kept in a member until settings() hands it out.
        m_pinnedKey = a.pinnedKey;
        m_path->setText(a.startFolder());
    });
    auto *form = new QFormLayout;
    form->addRow(tr("Account:"), m_account);
    form->addRow(tr("Protocol:"), m_protocol);
    form->addRow(tr("Host:"), m_host);
    form->addRow(tr("Username:"), m_user);
    form->addRow(tr("Password:"), m_password);
    form->addRow(tr("Port:"), m_port);
    form->addRow(QString(), m_passive);
    form->addRow(QString(), m_tls);
    form->addRow(tr("Private key file:"), m_keyFile);
    form->addRow(tr("Path:"), m_path);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Checks the entries before accepting; a failed check shows a message and returns, leaving the
    // dialog open with everything typed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_host->text().trimmed().isEmpty()) {
            QMessageBox::warning(this, windowTitle(), tr("Enter the server's host name."));
            return;
        }
        // The returned text is both verdict and message: empty means the path is acceptable.
        const QString problem = ftplisting::checkPath(m_path->text());
        if (!problem.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), problem);
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TFtpSettings TFtpLocationDialog::settings() const
{
    TFtpSettings s;
    s.protocol = protocolOf(m_protocol);
    s.host = m_host->text().trimmed();
    // An empty port field gives 0 here; no default is filled in.
    s.port = m_port->text().toInt();
    s.user = m_user->text();
    s.password = m_password->text();
    s.passive = m_passive->isChecked();
    const bool sftp = s.isSftp();
    // The && binds tighter than the ?:, so SFTP gives None even when the disabled TLS box is still
    // ticked.
    s.security = !sftp && m_tls->isChecked() ? TFtpSecurity::ExplicitTls : TFtpSecurity::None;
    s.privateKeyFile = sftp ? m_keyFile->text().trimmed() : QString();
    s.pinnedKey = m_pinnedKey;
    return s;
}

// Never empty: a blank field means the root folder.
QString TFtpLocationDialog::path() const
{
    const QString p = m_path->text().trimmed();
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// ---------------------------------------------------------------------------------------------
// Permissions

TFtpPermissionDialog::TFtpPermissionDialog(int mode, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Change Permissions"));
    auto *layout = new QVBoxLayout(this);
    auto *special = new QHBoxLayout;
    // Each box is registered with its mode bit, which is all that boxesMode() and setBoxes() go
    // by. The click handler uses m_number, which is created further down; that works because no
    // click can arrive before the constructor is done.
    auto addBox = [this](const QString &text, int bit, const char *name) {
        auto *box = new QCheckBox(text);
        box->setObjectName(QLatin1String(name));
        m_boxes.append({bit, box});
        // Listens to clicked, which setChecked() does not emit. With toggled, ticking boxes while
        // a number is typed would rewrite the text under the cursor.
        connect(box, &QCheckBox::clicked, this,
                [this] { m_number->setText(octalText(boxesMode())); });
        return box;
    };
    special->addWidget(addBox(tr("SetUID"), 04000, "chkSetUid"));
    special->addWidget(addBox(tr("SetGID"), 02000, "chkSetGid"));
    special->addWidget(addBox(tr("StickyBit"), 01000, "chkSticky"));
    layout->addLayout(special);
    const struct
    {
        QString title;
        int shift;
        const char *names[3];
    } groups[] = {
        {tr("Owner permissions "), 6, {"chkOwnerRead", "chkOwnerWrite", "chkOwnerExecute"}},
        {tr("Group permissions "), 3, {"chkGroupRead", "chkGroupWrite", "chkGroupExecute"}},
        {tr("Public permissions "), 0, {"chkPublicRead", "chkPublicWrite", "chkPublicExecute"}},
    };
    auto *grid = new QHBoxLayout;
    for (const auto &g : groups) {
        auto *box = new QGroupBox(g.title);
        auto *column = new QVBoxLayout(box);
        // Each class takes one octal digit, three bits wide: read for the owner is 4 << 6 = 0400,
        // execute for the group is 1 << 3 = 010.
        column->addWidget(addBox(tr("Read"), 4 << g.shift, g.names[0]));
        column->addWidget(addBox(tr("Write"), 2 << g.shift, g.names[1]));
        column->addWidget(addBox(tr("Execute"), 1 << g.shift, g.names[2]));
        grid->addWidget(box);
    }
    layout->addLayout(grid);
    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("edtPermission"));
    auto *form = new QFormLayout;
    form->addRow(tr("Number:"), m_number);
    layout->addLayout(form);
    // Typing sets the boxes once the text is a whole number; leaving the field writes back
    // the number the boxes make. setText() does not come back through textEdited.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Shorter input is ignored while typing: "75" leaves the boxes alone, and the next digit
        // in "755" sets them.
        static const QRegularExpression full(QStringLiteral("^[0-7]?[0-7][0-7][0-7]$"));
        if (full.match(text.trimmed()).hasMatch())
            setBoxes(text.trimmed().toInt(nullptr, 8));
    });
    // With the boxes at 755, a typed "64" returns to "755" here, and a typed "0755" is shortened
    // to "755".
    connect(m_number, &QLineEdit::editingFinished, this,
            [this] { m_number->setText(octalText(boxesMode())); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The mask drops bits that have no box, such as a file type. Setting the boxes does not fill
    // the number field, so that is done separately.
    setBoxes(mode & 07777);
    m_number->setText(octalText(mode & 07777));
}

// The raw field text, which may be no valid mode; modeFromText() turns it into one or refuses it.
QString TFtpPermissionDialog::numberText() const
{
    return m_number->text();
}

int TFtpPermissionDialog::boxesMode() const
{
    int mode = 0;
    // Joins the bits of the ticked boxes: 0400, 0200, 0100, 040, 010, 04 and 01 make 0755.
    for (const auto &[bit, box] : m_boxes) {
        if (box->isChecked())
            mode |= bit;
    }
    return mode;
}

void TFtpPermissionDialog::setBoxes(int mode)
{
    for (const auto &[bit, box] : std::as_const(m_boxes))
        box->setChecked(mode & bit);
}

std::optional<int> TFtpPermissionDialog::modeFromText(const QString &text)
{
    // Accepts shorter numbers than the pattern used while typing. An empty text, "8" or five
    // digits give no value, which keeps a refusal apart from the valid mode 0.
    static const QRegularExpression digits(QStringLiteral("^[0-7]?[0-7]?[0-7]?[0-7]$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return t.toInt(nullptr, 8);
}

// ---------------------------------------------------------------------------------------------
// Certificates

bool askAcceptCertificate(QWidget *parent, const TFtpSettings &settings,
                          const TFtpCertificate &certificate)
{
    // One question serves both cases: an SFTP host key has no issuer line, a TLS certificate shows
    // one. The function only returns the answer and stores nothing;
    // TFtpAccountsFile::rememberCertificate() is what writes a pin to the accounts.
    const bool hostKey = certificate.hostKey;
    QMessageBox box(QMessageBox::Warning,
                    hostKey ? QObject::tr("Accept Host Key") : QObject::tr("Accept Certificate"),
                    (hostKey ? QObject::tr("The host key of %1:%2 is not known (%3).")
                             : QObject::tr("The certificate of %1:%2 is not trusted (%3)."))
                        .arg(settings.host)
                        .arg(settings.effectivePort())
                        .arg(certificate.problem),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgAcceptCertificate"));
    // The several texts go into one arg() call, which replaces all markers in a single pass, so a
    // "%2" inside text from the server is not taken for a marker.
    if (hostKey)
        box.setInformativeText(
            QObject::tr("Key: %1\nFingerprint: %2\n\nAccept it only if this is the server's "
                        "key. It is remembered for the account, and a different one is "
                        "refused later.")
                .arg(certificate.subject, certificate.fingerprint));
    else
        box.setInformativeText(
            QObject::tr("Subject: %1\nIssuer: %2\nSHA-256 fingerprint of the public key:\n"
                        "%3\n\nAccept it only if this is the server's certificate. It is "
                        "remembered for the account, and a different one is refused later.")
                .arg(certificate.subject, certificate.issuer, certificate.fingerprint));
    QPushButton *accept = box.addButton(QObject::tr("Accept"), QMessageBox::AcceptRole);
    box.addButton(QObject::tr("Refuse"), QMessageBox::RejectRole);
    // The last button is Refuse, so pressing Enter on the untouched question refuses.
    box.setDefaultButton(qobject_cast<QPushButton *>(box.buttons().constLast()));
    box.exec();
    // Only the Accept button gives true; closing the box or pressing Escape counts as a refusal.
    return box.clickedButton() == accept;
}

} // namespace tessellon
