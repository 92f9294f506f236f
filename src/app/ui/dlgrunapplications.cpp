/*
 * Holds two dialogs for running things: one asks for the argument text of a debug run and
 * maintains its history, the other manages and starts a list of external programs. The argument
 * dialog hands its text and history back to the caller and writes no file. The program dialog
 * loads its list on construction, and each add, replace or remove changes the vector, rebuilds the
 * tree from it and saves at once. Tree row and vector index are the same number throughout, which
 * is how a selection is mapped to its program.
 */
#include "app/ui/dlgrunapplications.h"

#include "app/log.h"
#include "common/atomicfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessellon {

TDlgRunParameters::TDlgRunParameters(const QStringList &history, QWidget *parent)
    : QDialog(parent)
    , m_history(history)
{
    setObjectName(QStringLiteral("dlgRunParameters"));
    setWindowTitle(tr("Debug with Parameters"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Parameters (appended to the script as ?...):"), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cb_arguments"));
    m_combo->setEditable(true);
    m_combo->addItems(history);
    // With a history the first entry is preselected; index -1 leaves the edit field empty when
    // there is none.
    m_combo->setCurrentIndex(history.isEmpty() ? -1 : 0);
    layout->addWidget(m_combo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *clear = buttons->addButton(tr("Clear"), QDialogButtonBox::ActionRole);
    clear->setObjectName(QStringLiteral("btnClear"));
    connect(clear, &QPushButton::clicked, this, &TDlgRunParameters::clearHistory);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TDlgRunParameters::arguments() const
{
    return m_combo->currentText().trimmed();
}

// Both accept() and reject() end up here, so the typed text enters the history on Cancel too. Only
// the result code tells the caller whether the run was confirmed.
void TDlgRunParameters::done(int result)
{
    m_history = addToHistory(m_history, arguments());
    QDialog::done(result);
}

void TDlgRunParameters::clearHistory()
{
    bool yes = false;
    // A question set by the caller takes the place of the message box, so the method can run
    // without user input.
    if (m_askClear) {
        yes = m_askClear();
    } else {
        yes = QMessageBox::warning(this, windowTitle(),
                                   tr("You are about to clear the history of arguments. "
                                      "Continue?"),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) ==
              QMessageBox::Yes;
    }
    // No and Cancel are handled alike: history and text stay untouched.
    if (!yes)
        return;
    // Both have to be emptied. Text left in the combo box would be put back into the history by
    // done() when the dialog closes.
    m_history.clear();
    m_combo->clear();
}

TDlgApplications::TDlgApplications(const QString &path, const QString &activeFile,
                                   QWidget *parent)
    : QDialog(parent)
    , m_path(path)
    , m_activeFile(activeFile)
{
    setObjectName(QStringLiteral("dlgApplications"));
    setWindowTitle(tr("Application Manager"));
    QString error;
    // An unreadable list does not stop the dialog. If the damaged file could not be set aside,
    // saving stays disabled for the life of this dialog, so the file is not overwritten; changes
    // then exist only in memory.
    if (!loadApplications(path, &m_items, &error)) {
        qCWarning(lcApp) << "applications list unreadable:" << error;
        // Kept for the user; a new list is written only once the old one is out of the way.
        m_saveAllowed = !setAsideDamagedFile(path).isEmpty();
    }
    auto *layout = new QHBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("applicationList"));
    m_list->setHeaderLabels({tr("Name"), tr("Application"), tr("Parameters")});
    m_list->setRootIsDecorated(false);
    layout->addWidget(m_list, 1);
    auto *side = new QVBoxLayout;
    // Creates a button and appends it to the side column, so the order of the calls below is the
    // order on screen. The object name has to be a Latin-1 literal.
    const auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        side->addWidget(b);
        return b;
    };
    connect(button(tr("New..."), "btnNew"), &QPushButton::clicked, this, [this] {
        TApplicationItem item;
        if (editItem(&item))
            addItem(item);
    });
    connect(button(tr("Edit..."), "btnEdit"), &QPushButton::clicked, this, [this] {
        // Without a current item the index is -1, which the handlers take as nothing selected.
        const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
        if (row < 0)
            return;
        // A copy is edited, so cancelling leaves the stored entry as it was.
        TApplicationItem item = m_items[size_t(row)];
        if (editItem(&item))
            replaceItem(row, item);
    });
    connect(button(tr("Remove..."), "btnRemove"), &QPushButton::clicked, this, [this] {
        const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
        if (row >= 0 &&
            QMessageBox::question(this, windowTitle(),
                                  tr("Are you sure you wish to remove selected application?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            removeItem(row);
    });
    connect(button(tr("Run"), "btnRun"), &QPushButton::clicked, this, [this] { runSelected(); });
    // The stretch sits between Run and Close and pushes Close to the bottom of the column.
    side->addStretch();
    connect(button(tr("Close"), "btnClose"), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(side);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { runSelected(); });
    refill();
    resize(640, 320);
}

// Rows are created in vector order and the tree is not sorted, which keeps row and index equal.
// The selection returns to the first row, so a caller that wants another one must set it
// afterwards, as addItem() does.
void TDlgApplications::refill()
{
    m_list->clear();
    for (const TApplicationItem &item : m_items)
        new QTreeWidgetItem(m_list, {item.name, item.application, item.parameters});
    if (!m_items.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

bool TDlgApplications::save()
{
    // Refuses to write while an unreadable list is still at the path.
    if (!m_saveAllowed)
        return false;
    QString error;
    if (!saveApplications(m_path, m_items, &error)) {
        qCWarning(lcApp) << "cannot save the applications list:" << error;
        return false;
    }
    return true;
}

bool TDlgApplications::addItem(const TApplicationItem &item)
{
    m_items.push_back(item);
    refill();
    // The new entry is the last one: with three items after the push, row 2 is selected.
    m_list->setCurrentItem(m_list->topLevelItem(int(m_items.size()) - 1));
    return save();
}

// False can mean a bad index, where nothing changed, or a failed save, where the list in memory
// already holds the new entry. There is no rollback. The same holds for removeItem().
bool TDlgApplications::replaceItem(int index, const TApplicationItem &item)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return false;
    m_items[size_t(index)] = item;
    refill();
    return save();
}

bool TDlgApplications::removeItem(int index)
{
    // The sign is tested before the cast, because -1 turned into size_t would be a huge number.
    if (index < 0 || size_t(index) >= m_items.size())
        return false;
    m_items.erase(m_items.begin() + index);
    refill();
    return save();
}

bool TDlgApplications::runSelected()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return false;
    const TApplicationItem &item = m_items[size_t(row)];
    // The parameters are expanded into a list with the active file, whose path is empty when there
    // is no saved local document.
    const QStringList args = applicationArguments(item.parameters, m_activeFile);
    // A detached process keeps running after the editor exits. A launcher set by the caller
    // replaces the real start.
    const bool ok = m_launcher ? m_launcher(item.application, args)
                               : QProcess::startDetached(item.application, args);
    if (!ok)
        qCWarning(lcApp) << "cannot start" << item.application;
    // The dialog closes even when the start failed; the return value and the log carry the
    // failure. Only a missing selection leaves it open.
    accept();
    return ok;
}

bool TDlgApplications::editItem(TApplicationItem *item)
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Application"));
    auto *form = new QFormLayout(&dialog);
    auto *name = new QLineEdit(item->name, &dialog);
    auto *program = new QLineEdit(item->application, &dialog);
    auto *params = new QLineEdit(item->parameters, &dialog);
    auto *browse = new QPushButton(tr("..."), &dialog);
    // Capturing locals by reference works because exec() below returns before they go out of
    // scope.
    connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, tr("Program"),
                                                            program->text());
        if (!chosen.isEmpty())
            program->setText(chosen);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(program, 1);
    row->addWidget(browse);
    form->addRow(tr("Name:"), name);
    form->addRow(tr("Application:"), row);
    form->addRow(tr("Parameters:"), params);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // OK with a blank program path counts as Cancel. The item is written only after this check, so
    // a false result leaves it unchanged.
    if (dialog.exec() != QDialog::Accepted || program->text().trimmed().isEmpty())
        return false;
    item->name = name->text().trimmed();
    item->application = program->text().trimmed();
    // Name and program are trimmed, while the parameters are kept exactly as typed.
    item->parameters = params->text();
    return true;
}

} // namespace tessellon
