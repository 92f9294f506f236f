#pragma once

#include "panels/dbconnections.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace tessellon {

// "Database Connection Properties": the six values of one connection; Ok needs a name.
class TDbConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDbConnectionDialog(QWidget *parent = nullptr);
    void setConnection(const TDbConnection &connection);
    TDbConnection connection() const;
    QPushButton *okButton() const { return m_ok; }
    QLineEdit *field(const QString &objectName) const;

private:
    QLineEdit *m_name, *m_server, *m_user, *m_password, *m_database, *m_port;
    QPushButton *m_ok;
};

class TDbConnectionsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TDbConnectionsModel(TDbConnectionList *list, QObject *parent)
        : QAbstractListModel(parent), m_list(list) {}
    void reload() { beginResetModel(); endResetModel(); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TDbConnectionList *m_list;
};

// The "Database Connections" panel: the list with New, Edit, Remove, Export to XML and the
// connection code entries.
class TDbConnectionsPanel : public QWidget
{
    Q_OBJECT
public:
    TDbConnectionsPanel(std::unique_ptr<TDbSecretBackend> secrets = {}, QWidget *parent = nullptr);

    TDbConnectionList &list() { return m_list; }
    QListView *view() const { return m_view; }
    QAction *action(const QString &objectName) const;
    void load(const QString &path, const QByteArray &cipherKey);

    // Whether a document is open (connection code needs one) and the code goes in.
    void setDocumentOpen(std::function<bool()> open) { m_documentOpen = std::move(open); }
    // Test hooks: the question (true for Yes), an edit dialog run, the export file name.
    void setAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void setEditDialog(std::function<bool(TDbConnection *)> run) { m_editDialog = std::move(run); }
    void setSaveFileName(std::function<QString()> chooser) { m_saveFileName = std::move(chooser); }

    void newConnection();
    void editConnection();
    void removeSelected();
    void exportXml();
    void createCode(const QString &kind);
    QList<int> selectedRows() const;
    void updateActions();

signals:
    void insertCodeRequested(const QString &before, const QString &after);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &text, std::function<void()> run);
    bool runDialog(TDbConnection *connection);
    void reportError(const QString &error);

    TDbConnectionList m_list;
    TDbConnectionsModel *m_model;
    QListView *m_view;
    QMenu *m_codeMenu;
    std::function<bool()> m_documentOpen;
    std::function<bool(const QString &)> m_ask;
    std::function<bool(TDbConnection *)> m_editDialog;
    std::function<QString()> m_saveFileName;
};

} // namespace tessellon
