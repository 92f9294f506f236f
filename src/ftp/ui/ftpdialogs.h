#pragma once

// The FTP manager (the accounts list, written to "tessellon_ftp.xml" whenever it closes), the
// FTP location dialog (server settings and a path, or one of the accounts), the permission
// dialog (the rwx grid kept in step with the octal number) and the question whether to accept
// a server certificate that does not verify.

#include "ftp/ftpaccounts.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace tessellon {

class TFtpAccountDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFtpAccountDialog(const TFtpAccount &account, QWidget *parent = nullptr);
    TFtpAccount account() const;

private:
    QLineEdit *m_name, *m_host, *m_user, *m_password, *m_port, *m_folder, *m_keyFile;
    QCheckBox *m_passive, *m_tls;
    QComboBox *m_protocol;
    TFtpAccount m_account;
};

class TFtpManagerDialog : public QDialog
{
    Q_OBJECT
public:
    TFtpManagerDialog(const QString &path, const QByteArray &cipherKey, QWidget *parent = nullptr);
    // The account chosen with "Connect", -1 when none.
    int connectedIndex() const { return m_connected; }
    QList<TFtpAccount> accounts() const { return m_accounts; }

    void done(int result) override;

private:
    void refill(int select);
    int current() const;
    void edit(int row);

    QString m_path;
    QByteArray m_key;
    QList<TFtpAccount> m_accounts;
    bool m_loadFailed = false;
    int m_connected = -1;
    QStandardItemModel *m_model;
    QListView *m_view;
};

// Settings and a path on a server; the accounts fill the fields.
class TFtpLocationDialog : public QDialog
{
    Q_OBJECT
public:
    TFtpLocationDialog(const QList<TFtpAccount> &accounts, const QString &title,
                       QWidget *parent = nullptr);
    TFtpSettings settings() const;
    QString path() const;

private:
    QList<TFtpAccount> m_accounts;
    QComboBox *m_account, *m_protocol;
    QLineEdit *m_host, *m_user, *m_password, *m_port, *m_path, *m_keyFile;
    QCheckBox *m_passive, *m_tls;
    QString m_pinnedKey;
};

// "Change Permissions": twelve boxes (SetUID, SetGID, StickyBit; read, write, execute for
// owner, group and public) and the number field, kept in step. A number of three or four
// octal digits sets the boxes; a click on a box, or leaving the field, writes the number.
class TFtpPermissionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFtpPermissionDialog(int mode, QWidget *parent = nullptr);
    QString numberText() const;
    // The mode a caller applies from the number text: one to four octal digits after
    // trimming ("0755" is 0755, "64" is 064); none for anything else.
    static std::optional<int> modeFromText(const QString &text);

private:
    int boxesMode() const;
    void setBoxes(int mode);

    QList<std::pair<int, QCheckBox *>> m_boxes; // mode bit, box
    QLineEdit *m_number;
};

// Asks whether to accept a server certificate that did not verify, showing its subject,
// issuer and the SHA-256 fingerprint of its public key (for SFTP: the unknown host key's type
// and fingerprint). True when accepted.
bool askAcceptCertificate(QWidget *parent, const TFtpSettings &settings,
                          const TFtpCertificate &certificate);

} // namespace tessellon
