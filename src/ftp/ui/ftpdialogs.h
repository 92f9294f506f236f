#pragma once

// The FTP manager (the accounts list, written to "tessellon_ftp.xml" whenever it closes) and
// the FTP location dialog (server settings and a path, or one of the accounts).

#include "ftp/ftpaccounts.h"

#include <QDialog>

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
    QLineEdit *m_name, *m_host, *m_user, *m_password, *m_port, *m_folder;
    QCheckBox *m_passive, *m_tls;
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
    QComboBox *m_account;
    QLineEdit *m_host, *m_user, *m_password, *m_port, *m_path;
    QCheckBox *m_passive, *m_tls;
    QString m_pinnedKey;
};

} // namespace tessellon
