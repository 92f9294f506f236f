/*
 * Shows the stored database connections in a list and lets the user add, edit, remove and export
 * them or turn one into code. m_list owns the data, the model only reads through a pointer to it,
 * and the panel's commands change m_list first and then call reload() and updateActions() to bring
 * the view and the actions into step. Toolbar, context menu, keys and double clicks all lead to
 * the same command methods. Generated code leaves through insertCodeRequested(), so the panel
 * itself touches no document.
 */
#include "panels/ui/dbconnectionspanel.h"

#include "common/atomicfile.h"
#include "common/secretstore.h"
#include "panels/log.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessellon {

TDbConnectionDialog::TDbConnectionDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_db_edit"));
    setWindowTitle(tr("Database Connection Properties"));
    auto *form = new QFormLayout;
    // Adds one labelled row per call, so the call order is the order on screen. The object name is
    // what field() searches for later.
    auto field = [&](const char *name, const QString &label) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        form->addRow(label, edit);
        return edit;
    };
    m_name = field("edtName", tr("Name:"));
    m_server = field("edtServer", tr("Server:"));
    m_user = field("edtUsername", tr("Username:"));
    m_password = field("edtPassword", tr("Password:"));
    m_password->setEchoMode(QLineEdit::Password);
    m_database = field("edtDatabase", tr("Database:"));
    m_port = field("edtPort", tr("Port"));
    m_port->setToolTip(QStringLiteral("MySQL: 3306 (default)\nPostGreSQL: 5432 (default)\n"
                                      "MSSQL: 1433 (default)\nOracle: 1521 (default)\n"
                                      "DB2: 50000 (default)"));
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    // The name starts out empty, so Ok starts disabled; from then on textChanged keeps the two in
    // step, also when setConnection() fills the name in.
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.isEmpty()); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Returns null when no line edit has that object name.
QLineEdit *TDbConnectionDialog::field(const QString &objectName) const
{
    return findChild<QLineEdit *>(objectName);
}

void TDbConnectionDialog::setConnection(const TDbConnection &c)
{
    m_name->setText(c.name);
    m_server->setText(c.server);
    m_user->setText(c.userName);
    m_password->setText(c.password);
    m_database->setText(c.database);
    m_port->setText(c.port);
}

TDbConnection TDbConnectionDialog::connection() const
{
    // The values are matched by position, so their order must follow that of TDbConnection; two
    // swapped strings would still compile.
    return {m_name->text(), m_server->text(), m_user->text(),
            m_password->text(), m_database->text(), m_port->text()};
}

int TDbConnectionsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: an entry has no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : int(m_list->connections().size());
}

QVariant TDbConnectionsModel::data(const QModelIndex &index, int role) const
{
    // The list changes before reload() is called, and an error box may run its event loop in
    // between, so the view can still ask for a row that is gone. Such a row gets an empty value.
    if (!index.isValid() || index.row() >= m_list->connections().size())
        return {};
    if (role == Qt::DisplayRole)
        return m_list->connections()[index.row()].name;
    if (role == Qt::DecorationRole && qApp)
        return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
    return {};
}

// Builds the list view, the toolbar, the code menu and the context menu, then wires them to the
// command methods. The model is given the address of m_list, which works because m_list is
// declared, and so constructed, before m_model.
TDbConnectionsPanel::TDbConnectionsPanel(std::unique_ptr<TDbSecretBackend> secrets,
                                         QWidget *parent)
    : QWidget(parent)
    , m_list(std::move(secrets))
    , m_model(new TDbConnectionsModel(&m_list, this))
    , m_view(new QListView(this))
    , m_codeMenu(new QMenu(tr("Create database connection code"), this))
{
    setObjectName(QStringLiteral("DatabaseConnections"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    m_view->setObjectName(QStringLiteral("ListViewDB"));
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key presses arrive at the view itself, mouse events at its viewport, which is why
    // eventFilter() is installed on both.
    m_view->installEventFilter(this);

    bar->addAction(makeAction(QStringLiteral("actDbNew"), tr("New database..."),
                              [this] { newConnection(); }));
    bar->addAction(makeAction(QStringLiteral("actDbEdit"), tr("Edit database..."),
                              [this] { editConnection(); }));
    bar->addAction(makeAction(QStringLiteral("actDbRemove"), tr("Remove"),
                              [this] { removeSelected(); }));
    bar->addAction(makeAction(QStringLiteral("actDbExport"), tr("Export to XML"),
                              [this] { exportXml(); }));
    m_codeMenu->setObjectName(QStringLiteral("menuDbCode"));
    m_codeMenu->addAction(makeAction(QStringLiteral("actDbMySQL"), QStringLiteral("MySQL"),
                                     [this] { createCode(QStringLiteral("MySQL")); }));
    m_codeMenu->addAction(makeAction(QStringLiteral("actDbPostgreSQL"),
                                     QStringLiteral("PostgreSQL"),
                                     [this] { createCode(QStringLiteral("PostgreSQL")); }));
    QMenu *dbx = m_codeMenu->addMenu(QStringLiteral("DBX"));
    // The lambda keeps its own copy of the module name, since the loop's reference is gone by the
    // time the action is triggered.
    for (const QString &module : dbxModules())
        dbx->addAction(makeAction(QStringLiteral("act") + module, module,
                                  [this, module] { createCode(module); }));
    auto *codeButton = new QToolButton(bar);
    codeButton->setText(m_codeMenu->title());
    codeButton->setMenu(m_codeMenu);
    // The button has no command of its own, so a click opens the menu at once.
    codeButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(codeButton);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Built anew for each request, so Edit and Remove reflect the selection at that moment.
        // The code submenu is the very menu the toolbar button uses and brings along the state set
        // by updateActions().
        QMenu menu;
        menu.addAction(tr("New..."), this, [this] { newConnection(); });
        menu.addAction(tr("Edit..."), this, [this] { editConnection(); })
            ->setEnabled(!selectedRows().isEmpty());
        menu.addAction(tr("Remove..."), this, [this] { removeSelected(); })
            ->setEnabled(!selectedRows().isEmpty());
        menu.addSeparator();
        menu.addMenu(m_codeMenu);
        menu.exec(m_view->viewport()->mapToGlobal(pos));
    });
    // Must come after setModel(), which creates the selection model; before that there is nothing
    // to connect to.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDbConnectionsPanel::updateActions);
    // A double click on the empty part of the list makes a new entry.
    m_view->viewport()->installEventFilter(this);
    // No selection signal has been sent yet, so the first state of the actions is set by hand.
    updateActions();
}

// Returning true consumes the event, so the view does not act on it as well. Return without a
// selection is not consumed and takes the normal route.
bool TDbConnectionsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !selectedRows().isEmpty()) {
            editConnection();
            return true;
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Edit with an entry selected, New without one (also on the empty part of the list).
        if (!m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid())
            m_view->clearSelection();
        // One call covers both cases, because editConnection() goes on to newConnection() when
        // nothing is selected. That is why the selection is cleared above for a click on the empty
        // part.
        editConnection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The action becomes a child of the panel under the given object name, which is how action() finds
// it again. The small lambda drops the checked flag that triggered() passes.
QAction *TDbConnectionsPanel::makeAction(const QString &name, const QString &text,
                                         std::function<void()> run)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
}

// Returns null for an unknown name. updateActions() uses the result unchecked, so the names there
// must match those given in the constructor.
QAction *TDbConnectionsPanel::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// Path and key have to be set before the list is read. A failure is only logged, without a message
// box, and the view then shows whatever the list holds.
void TDbConnectionsPanel::load(const QString &path, const QByteArray &cipherKey)
{
    m_list.setFilePath(path);
    m_list.setCipherKey(cipherKey);
    QString error;
    if (!m_list.load(&error))
        qCWarning(lcPanels) << "database connections:" << error;
    m_model->reload();
    updateActions();
}

QList<int> TDbConnectionsPanel::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedIndexes())
        rows << i.row();
    // The selection model promises no order; callers rely on the first row being the lowest.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TDbConnectionsPanel::updateActions()
{
    const bool selected = !selectedRows().isEmpty();
    action(QStringLiteral("actDbEdit"))->setEnabled(selected);
    action(QStringLiteral("actDbRemove"))->setEnabled(selected);
    // Without a callback a document counts as open. The answer is taken only when this method
    // runs, so createCode() asks again before it produces anything.
    m_codeMenu->setEnabled(selected && (!m_documentOpen || m_documentOpen()));
}

// Lets the user edit the given connection in place. It is overwritten only on Ok, so after a
// Cancel the caller still has the old values; a hook set by setEditDialog() replaces the dialog
// entirely.
bool TDbConnectionsPanel::runDialog(TDbConnection *connection)
{
    if (m_editDialog)
        return m_editDialog(connection);
    TDbConnectionDialog dialog(this);
    dialog.setConnection(*connection);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *connection = dialog.connection();
    return true;
}

void TDbConnectionsPanel::reportError(const QString &error)
{
    if (!error.isEmpty())
        QMessageBox::critical(this, QStringLiteral("Tessellon"), error);
}

void TDbConnectionsPanel::newConnection()
{
    TDbConnection connection;
    // The dialog disables Ok for an empty name, but an edit hook need not, so the name is tested
    // here too.
    if (!runDialog(&connection) || connection.name.isEmpty())
        return;
    QString error;
    // An error does not end the method: the model is reloaded regardless, so the view shows what
    // the list really holds.
    if (!m_list.add(connection, &error))
        reportError(error);
    m_model->reload();
    // Relies on the new entry being the last row; making it current also selects it.
    m_view->setCurrentIndex(m_model->index(m_model->rowCount() - 1));
    updateActions();
}

// Edits a single entry even when several are selected, and starts a new one when none is.
void TDbConnectionsPanel::editConnection()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        newConnection();
        return;
    }
    // The current row counts only if it is part of the selection, otherwise the lowest selected
    // row is taken. With rows 1, 3 and 4 selected, a current row of 3 edits 3, and a current row
    // of 0 edits 1.
    const int row = m_view->currentIndex().isValid() && rows.contains(m_view->currentIndex().row())
                        ? m_view->currentIndex().row()
                        : rows.first();
    // A copy, so the list stays untouched until replace() is called.
    TDbConnection connection = m_list.connections()[row];
    if (!runDialog(&connection) || connection.name.isEmpty())
        return;
    QString error;
    if (!m_list.replace(row, connection, &error))
        reportError(error);
    m_model->reload();
    // The model reset has cleared the selection, so the edited row is selected again.
    m_view->setCurrentIndex(m_model->index(row));
    updateActions();
}

void TDbConnectionsPanel::removeSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QApplication::beep();
    const QString question = tr("Are you sure you wish to delete selected item(s)?");
    const bool yes = m_ask ? m_ask(question)
                           : QMessageBox::question(this, QStringLiteral("Tessellon"), question,
                                                   QMessageBox::Yes | QMessageBox::No)
                                 == QMessageBox::Yes;
    // Answering No changes nothing, so nothing is written.
    if (!yes)
        return;
    QString error;
    if (!m_list.remove(rows, &error))
        reportError(error);
    // A model reset clears the selection without sending selectionChanged, so updateActions() has
    // to be called directly to disable Edit and Remove.
    m_model->reload();
    updateActions();
}

void TDbConnectionsPanel::exportXml()
{
    QString error;
    // The export is a byte copy of the list's own file, so the list is saved first; if that fails,
    // nothing is exported.
    if (!m_list.save(&error)) {
        reportError(error);
        return;
    }
    QString path = m_saveFileName ? m_saveFileName()
                                  : QFileDialog::getSaveFileName(this, QString(), QString(),
                                                                 tr("XML (*.xml)"));
    if (path.isEmpty())
        return;
    // "backup" becomes "backup.xml", while "backup.txt" keeps the ending the user typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xml");
    QFile source(m_list.filePath());
    if (!source.open(QIODevice::ReadOnly)) {
        reportError(source.errorString());
        return;
    }
    if (!writeFileAtomically(path, source.readAll(), &error)) {
        reportError(error);
        return;
    }
    // The copy may hold enciphered passwords as well.
    secretstore::restrictToOwner(path);
}

void TDbConnectionsPanel::createCode(const QString &kind)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || (m_documentOpen && !m_documentOpen()))
        return;
    // The same choice as in editConnection(): the current row if it is selected, else the lowest
    // selected one.
    const int row = m_view->currentIndex().isValid() && rows.contains(m_view->currentIndex().row())
                        ? m_view->currentIndex().row()
                        : rows.first();
    const TConnectionCode code = connectionCode(kind, m_list.connections()[row]);
    // The code comes in two parts, before and after; placing them is up to the receiver of the
    // signal.
    emit insertCodeRequested(code.before, code.after);
}

} // namespace tessellon
