/*
 * Three modal dialogs that create, edit and manage projects without touching the disk or the open
 * project. The wizard and the properties dialog check their fields in accept() and build a
 * TProject from the widgets only when project() is called. The manager dialog works on its own
 * copy of the projects document, runs the other two dialogs as children and puts their results
 * into that copy. It leaves an outcome code and, for opening, a chosen index for its caller to act
 * on. The tables and the list are the working state while a dialog is shown, so row layouts and
 * index orders must match between the code that fills them and the code that reads them.
 */
#include "projects/ui/projectdialogs.h"

#include "projects/projectfilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessellon {

// Starts hidden, so the dialog shows no empty line; an accept() that finds a problem sets the text
// and shows it.
static QLabel *errorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblError"));
    label->setStyleSheet(QStringLiteral("color: #b00020"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Puts the edit and a browse button into one row widget that a form layout can take as a single
// field. The layout reparents the edit to the row, so both live equally long and the captured
// pointers stay valid while the button can be clicked.
static QWidget *withBrowse(QLineEdit *edit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    auto *browse = new QPushButton(QObject::tr("..."), row);
    QObject::connect(browse, &QPushButton::clicked, row, [edit, row] {
        const QString folder = QFileDialog::getExistingDirectory(row, QString(), edit->text());
        // Cancelling the folder dialog returns an empty string; the path already typed is then
        // kept.
        if (!folder.isEmpty())
            edit->setText(folder);
    });
    layout->addWidget(browse);
    return row;
}

// ---------------------------------------------------------------------------------------------

TNewProjectWizard::TNewProjectWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNewProject"));
    setWindowTitle(tr("New Project"));
    auto *form = new QFormLayout;
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("edtTitle"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("edtRootFolder"));
    // One mask per line; project() splits the text on the same newline character.
    m_masks = new QPlainTextEdit(defaultWizardMasks().join(QLatin1Char('\n')), this);
    m_masks->setObjectName(QStringLiteral("memParserMasks"));
    m_svn = new QCheckBox(tr("Skip .svn folders"), this);
    m_cvs = new QCheckBox(tr("Skip CVS folders"), this);
    m_dependencies =
        new QCheckBox(tr("Do not index vendor, node_modules and .git folders"), this);
    m_dependencies->setObjectName(QStringLiteral("chkSkipDependencies"));
    // The three skip options start checked, so a user who changes nothing gets the narrower walk.
    for (QCheckBox *box : {m_svn, m_cvs, m_dependencies})
        box->setChecked(true);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("memDescription"));
    form->addRow(tr("Title:"), m_title);
    form->addRow(tr("Project root folder:"), withBrowse(m_folder, this));
    form->addRow(tr("Files for the definitions parser:"), m_masks);
    form->addRow(QString(), m_svn);
    form->addRow(QString(), m_cvs);
    form->addRow(QString(), m_dependencies);
    form->addRow(tr("Description:"), m_description);
    m_error = errorLabel(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so the OK button runs the override below with its checks, although the
    // connection names QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

// Prefills the wizard for a known folder. The title is derived only while it is empty, so one that
// was already entered survives; "/home/me/shop" gives the title "shop".
void TNewProjectWizard::setRootFolder(const QString &folder)
{
    m_folder->setText(folder);
    if (m_title->text().isEmpty())
        m_title->setText(QFileInfo(folder).fileName());
}

// Builds a new project from the fields each time it is called. The root folder becomes the one
// workspace item. Meant to be read after accept() has passed, since nothing is checked again here.
TProject TNewProjectWizard::project() const
{
    TProject p = newProject(m_title->text().trimmed());
    TWorkspaceItemRecord folder;
    folder.classType = QLatin1String(wsclass::LocalDirectory);
    folder.id = newItemId();
    // cleanPath also drops a trailing slash. Without that, QFileInfo::fileName() would be empty
    // for "/srv/shop/" and the item would have no caption; cleaned, it gives "shop".
    folder.path = QDir::cleanPath(m_folder->text().trimmed());
    folder.caption = QFileInfo(folder.path).fileName();
    // The record and its link go together: childs holds the item, and the root names it by id. An
    // item that no link names would not be reached from the root.
    p.workspace.childs.append(folder);
    p.workspace.root.items.append(folder.id);
    p.filters = wizardProjectFilters(m_masks->toPlainText().split(QLatin1Char('\n')),
                                     m_svn->isChecked(), m_cvs->isChecked(),
                                     m_dependencies->isChecked());
    p.description = m_description->toPlainText();
    return p;
}

// Keeps the dialog open with a message until the title is not blank and the folder exists. Both
// values are trimmed exactly as project() trims them, so what is checked is what gets stored.
void TNewProjectWizard::accept()
{
    QString problem;
    if (m_title->text().trimmed().isEmpty())
        problem = tr("Enter a title for the project.");
    else if (!QFileInfo(m_folder->text().trimmed()).isDir())
        problem = tr("The folder \"%1\" does not exist.").arg(m_folder->text().trimmed());
    if (!problem.isEmpty()) {
        m_error->setText(problem);
        m_error->show();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The position in this array is the list number used by addRule(), by the constructor and by
// project(). Their arrays of list pointers follow the same order, so a change here must be made in
// all of them.
const char *const kListNames[] = {"Files include", "Files exclude", "Folders include",
                                  "Folders exclude"};
// The index doubles as a bit mask: 1 is the definitions parser, 2 the project list, and 3 is both
// bits together. project() takes the bits apart again, so the order can't be changed freely.
const char *const kUsageNames[] = {"None", "Definitions Parser", "Project List", "Both"};
} // namespace

TProjectPropertiesDialog::TProjectPropertiesDialog(const TProject &project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
{
    setObjectName(QStringLiteral("dlgProjectProperties"));
    setWindowTitle(tr("Project Properties"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(project.name(), this);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_description = new QPlainTextEdit(project.description, this);
    m_useLocalhost = new QCheckBox(tr("Run scripts through the local web server"), this);
    m_useLocalhost->setObjectName(QStringLiteral("chkUseLocalhost"));
    m_useLocalhost->setChecked(project.server.useLocalServer());
    m_localhost = new QLineEdit(project.server.localhost, this);
    m_localhost->setObjectName(QStringLiteral("edtServerPath"));
    m_port = new QLineEdit(project.server.port, this);
    m_port->setObjectName(QStringLiteral("edtPort"));
    m_localPath = new QLineEdit(project.server.localPath, this);
    m_localPath->setObjectName(QStringLiteral("edtLocalPath"));
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Description:"), m_description);
    form->addRow(QString(), m_useLocalhost);
    form->addRow(tr("Server path:"), m_localhost);
    form->addRow(tr("Port:"), m_port);
    form->addRow(tr("Local path:"), withBrowse(m_localPath, this));
    form->addRow(tr("Created:"), new QLabel(projecttime::displayDateTime(project.createTime)));
    form->addRow(tr("Last opened:"),
                 new QLabel(projecttime::displayDateTime(project.lastOpenTime)));
    form->addRow(tr("Total:"), new QLabel(projecttime::displayDuration(project.totalOpenTime)));

    m_rules = new QTableWidget(0, 4, this);
    m_rules->setObjectName(QStringLiteral("tblFilters"));
    m_rules->setHorizontalHeaderLabels({tr("List"), tr("Pattern"), tr("Type"), tr("Usage")});
    m_rules->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Same order as kListNames, so the loop index can be passed straight on as the list number.
    const QList<TProjectFilterRule> *lists[] = {
        &project.filters.filesInclude, &project.filters.filesExclude,
        &project.filters.foldersInclude, &project.filters.foldersExclude};
    for (int list = 0; list < 4; ++list) {
        for (const TProjectFilterRule &rule : *lists[list])
            addRule(list, rule);
    }
    auto *add = new QPushButton(tr("Add"), this);
    auto *remove = new QPushButton(tr("Remove"), this);
    auto *defaults = new QPushButton(tr("Default"), this);
    // A new row starts as a wildcard rule in "Files include" with both usages. If its pattern
    // stays empty, project() drops it.
    connect(add, &QPushButton::clicked, this,
            [this] { addRule(0, TProjectFilterRule{QString(), false, true, true}); });
    // currentRow() is -1 when no row is current; the click then does nothing.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_rules->currentRow() >= 0)
            m_rules->removeRow(m_rules->currentRow());
    });
    // Replaces all rows in the table, the user's own included. Only these two lists are taken from
    // the defaults, so "Files exclude" and "Folders include" end up without rows. The project
    // itself changes only if the dialog is accepted.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_rules->setRowCount(0);
        const TProjectFilters f = defaultProjectFilters();
        for (const auto &r : f.filesInclude)
            addRule(0, r);
        for (const auto &r : f.foldersExclude)
            addRule(3, r);
    });
    auto *ruleButtons = new QHBoxLayout;
    ruleButtons->addWidget(add);
    ruleButtons->addWidget(remove);
    ruleButtons->addWidget(defaults);
    ruleButtons->addStretch();

    // Where the project's code lives for the debugger when it runs elsewhere (a container,
    // another machine): these pairs come before the global ones while the project is open.
    m_mappings = new QTableWidget(0, 2, this);
    m_mappings->setObjectName(QStringLiteral("tblPathMappings"));
    m_mappings->setHorizontalHeaderLabels({tr("Server path"), tr("Local path")});
    m_mappings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (const TProjectPathMapping &mapping : project.debug.pathMappings)
        addMapping(mapping);
    auto *addMap = new QPushButton(tr("Add mapping"), this);
    addMap->setObjectName(QStringLiteral("btnAddMapping"));
    auto *removeMap = new QPushButton(tr("Remove mapping"), this);
    removeMap->setObjectName(QStringLiteral("btnRemoveMapping"));
    connect(addMap, &QPushButton::clicked, this, [this] {
        addMapping({});
        // addMapping() appends, so the last row is the new one. Its server cell is made current
        // and opened for typing at once.
        m_mappings->setCurrentCell(m_mappings->rowCount() - 1, 0);
        m_mappings->editItem(m_mappings->currentItem());
    });
    connect(removeMap, &QPushButton::clicked, this, [this] {
        if (m_mappings->currentRow() >= 0)
            m_mappings->removeRow(m_mappings->currentRow());
    });
    auto *mappingButtons = new QHBoxLayout;
    mappingButtons->addWidget(addMap);
    mappingButtons->addWidget(removeMap);
    mappingButtons->addStretch();

    m_error = errorLabel(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("Filters:"), this));
    layout->addWidget(m_rules);
    layout->addLayout(ruleButtons);
    layout->addWidget(new QLabel(tr("Debugger path mappings:"), this));
    layout->addWidget(m_mappings);
    layout->addLayout(mappingButtons);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

// Gives both cells an item even when the text is empty; the "Add mapping" handler needs one in the
// server cell to start editing.
void TProjectPropertiesDialog::addMapping(const TProjectPathMapping &mapping)
{
    const int row = m_mappings->rowCount();
    m_mappings->insertRow(row);
    m_mappings->setItem(row, 0, new QTableWidgetItem(mapping.server));
    m_mappings->setItem(row, 1, new QTableWidgetItem(mapping.local));
}

// Reads the table back in row order with trimmed text. Rows with both cells blank are dropped,
// while half-filled ones are kept on purpose so that mappingProblem() can report them instead of
// losing them silently.
QList<TProjectPathMapping> TProjectPropertiesDialog::pathMappings() const
{
    QList<TProjectPathMapping> out;
    for (int row = 0; row < m_mappings->rowCount(); ++row) {
        const auto cell = [&](int column) {
            const QTableWidgetItem *item = m_mappings->item(row, column);
            // A table cell may have no item at all; that counts as empty text.
            return item ? item->text().trimmed() : QString();
        };
        const TProjectPathMapping mapping{cell(0), cell(1)};
        if (!mapping.server.isEmpty() || !mapping.local.isEmpty())
            out.append(mapping);
    }
    return out;
}

// Returns the message for the first bad pair, or an empty string when all pairs are usable. The
// blank test comes first, so a missing half gets its own message rather than "must be absolute".
// "/var/www" and "C:/site" pass as server paths, "www/app" does not.
QString TProjectPropertiesDialog::mappingProblem() const
{
    // The engine names files by absolute paths (POSIX, or a drive letter on a Windows
    // server); a relative server path could never match one. The same rule as the global
    // setting's pairs.
    static const QRegularExpression absoluteServer(QStringLiteral("^(/|[A-Za-z]:)"));
    for (const TProjectPathMapping &m : pathMappings()) {
        if (m.server.isEmpty() || m.local.isEmpty())
            return tr("Path mapping \"%1\" = \"%2\": both the server path and the local path "
                      "are needed.")
                .arg(m.server, m.local);
        if (!absoluteServer.match(m.server).hasMatch())
            return tr("Path mapping \"%1\": the server path must be absolute.").arg(m.server);
        // The local side is judged by the rules of the platform this program runs on, unlike the
        // server side, which may belong to another system.
        if (!QDir::isAbsolutePath(m.local))
            return tr("Path mapping \"%1\": the local path must be absolute.").arg(m.local);
    }
    return {};
}

// Appends one rule as a row: combo boxes in columns 0, 2 and 3, a plain text item in column 1.
// project() and accept() cast the cell widgets to QComboBox without a check, so every row has to
// be made here and the columns must keep their kinds.
void TProjectPropertiesDialog::addRule(int list, const TProjectFilterRule &rule)
{
    const int row = m_rules->rowCount();
    m_rules->insertRow(row);
    auto combo = [this](const QStringList &items, int current) {
        auto *box = new QComboBox(m_rules);
        box->addItems(items);
        box->setCurrentIndex(current);
        return box;
    };
    QStringList lists;
    for (const char *name : kListNames)
        lists << tr(name);
    QStringList usages;
    for (const char *name : kUsageNames)
        usages << tr(name);
    m_rules->setCellWidget(row, 0, combo(lists, list));
    m_rules->setItem(row, 1, new QTableWidgetItem(rule.matchPattern));
    m_rules->setCellWidget(row, 2, combo({tr("Pattern (*, ?)"), tr("RegExpr")},
                                         rule.regExpr ? 1 : 0));
    // The usage number selects the entry of kUsageNames directly.
    m_rules->setCellWidget(row, 3, combo(usages, rule.usage()));
}

// Starts from the project the dialog was given, so whatever has no field here, such as the
// workspace items and the usage times, is carried over unchanged. The edited parts are then
// overwritten.
TProject TProjectPropertiesDialog::project() const
{
    TProject p = m_project;
    // The project's name is written as the caption of the workspace root.
    p.workspace.root.caption = m_name->text().trimmed();
    p.description = m_description->toPlainText();
    p.server.present = true;
    // The flag is stored as text, "1" or "0", not as a bool.
    p.server.useLocalhost = m_useLocalhost->isChecked() ? QStringLiteral("1")
                                                        : QStringLiteral("0");
    p.server.localhost = m_localhost->text().trimmed();
    p.server.port = m_port->text().trimmed();
    p.server.localPath = m_localPath->text().trimmed();
    // The rules are rebuilt from empty lists; appending to the copied ones would double every rule
    // on each OK.
    p.filters = TProjectFilters();
    QList<TProjectFilterRule> *lists[] = {&p.filters.filesInclude, &p.filters.filesExclude,
                                          &p.filters.foldersInclude, &p.filters.foldersExclude};
    for (int row = 0; row < m_rules->rowCount(); ++row) {
        const int list = static_cast<QComboBox *>(m_rules->cellWidget(row, 0))->currentIndex();
        const QString pattern = m_rules->item(row, 1) ? m_rules->item(row, 1)->text() : QString();
        const bool regExp =
            static_cast<QComboBox *>(m_rules->cellWidget(row, 2))->currentIndex() == 1;
        const int usage = static_cast<QComboBox *>(m_rules->cellWidget(row, 3))->currentIndex();
        // Rows without a pattern are left out, and the list number is checked before it indexes
        // the four-entry array, as a combo box without a selection reports -1.
        if (pattern.isEmpty() || list < 0 || list > 3)
            continue;
        // Splits the usage index into its two bits: 2 gives false for the parser and true for the
        // project list, 3 gives true for both. Rows keep their relative order within each list.
        lists[list]->append(TProjectFilterRule{pattern, regExp, (usage & 1) != 0,
                                               (usage & 2) != 0});
    }
    p.debug.pathMappings = pathMappings();
    return p;
}

// Checks the name, then the regular expressions, then the path mappings, and shows only the first
// problem found. The dialog stays open until none is left.
void TProjectPropertiesDialog::accept()
{
    QString problem;
    if (m_name->text().trimmed().isEmpty())
        problem = tr("Enter a name for the project.");
    // The condition includes the problem text, so a missing name skips the loop and the first bad
    // expression ends it. Wildcard patterns are not checked.
    for (int row = 0; problem.isEmpty() && row < m_rules->rowCount(); ++row) {
        const bool regExp =
            static_cast<QComboBox *>(m_rules->cellWidget(row, 2))->currentIndex() == 1;
        const QString pattern = m_rules->item(row, 1) ? m_rules->item(row, 1)->text() : QString();
        if (regExp) {
            const QString error = TProjectFilterClass::regExpError(pattern);
            if (!error.isEmpty())
                problem = tr("Filter \"%1\": %2").arg(pattern, error);
        }
    }
    if (problem.isEmpty())
        problem = mappingProblem();
    if (!problem.isEmpty()) {
        m_error->setText(problem);
        m_error->show();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TProjectManagerDialog::TProjectManagerDialog(const TProjectsDocument &document, int openIndex,
                                             QWidget *parent)
    : QDialog(parent)
    , m_document(document)
{
    // Open, Close and OK all end in an accepted dialog; m_result tells them apart as 2, 3 and 1.
    // Edits made before any of these are in m_document, and since it is a copy, Cancel leaves the
    // caller's document as it was.
    setObjectName(QStringLiteral("dlgProjectManager"));
    setWindowTitle(tr("Project Manager"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstProjects"));
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QPushButton *open = button("btnOpen", tr("Open project"));
    QPushButton *close = button("btnClose", tr("Close project"));
    QPushButton *create = button("btnNew", tr("New..."));
    QPushButton *edit = button("btnProperties", tr("Properties..."));
    QPushButton *remove = button("btnDelete", tr("Delete"));
    QPushButton *up = button("btnUp", tr("Up"));
    QPushButton *down = button("btnDown", tr("Down"));
    // Closing makes sense only with a project open; -1 stands for none.
    close->setEnabled(openIndex >= 0);
    connect(open, &QPushButton::clicked, this, [this] {
        const auto *item = m_list->currentItem();
        if (!item)
            return;
        // The index refers to the edited document, after additions, deletions and moves made in
        // this dialog, not to the one passed in.
        m_chosen = item->data(Qt::UserRole).toInt();
        m_result = 2;
        QDialog::accept();
    });
    // A double click goes through the button, so both ways of opening share one handler.
    connect(m_list, &QListWidget::itemDoubleClicked, open, &QPushButton::click);
    connect(close, &QPushButton::clicked, this, [this] {
        m_result = 3;
        QDialog::accept();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        TNewProjectWizard wizard(this);
        if (wizard.exec() != QDialog::Accepted)
            return;
        m_document.projects.append(wizard.project());
        // The new project was appended, so its index is the last one; it becomes the selected row.
        fill(int(m_document.projects.size()) - 1);
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        const auto *item = m_list->currentItem();
        if (!item)
            return;
        const int index = item->data(Qt::UserRole).toInt();
        TProjectPropertiesDialog dialog(m_document.projects.at(index), this);
        if (dialog.exec() == QDialog::Accepted) {
            // Replaced in place, so the index stays the same. currentRow() is evaluated before
            // fill() clears the list, and `item` must not be used after that call.
            m_document.projects[index] = dialog.project();
            fill(m_list->currentRow());
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const auto *item = m_list->currentItem();
        if (!item)
            return;
        // Read before the list is rebuilt, as clearing it loses the current row.
        const int row = m_list->currentRow();
        m_document.projects.removeAt(item->data(Qt::UserRole).toInt());
        // Keeps the selection at the same place, or on the new last project. Deleting row 2 of 3
        // selects min(2, 1) = 1; deleting the only project gives min(0, -1) = -1, which selects
        // nothing.
        fill(std::min(row, int(m_document.projects.size()) - 1));
    });
    connect(up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {open, close, create, edit, remove, up, down})
        side->addWidget(b);
    side->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(m_list);
    row->addLayout(side);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_result = 1;
        QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The open project is preselected; with -1 no row is.
    fill(openIndex);
}

// Rebuilds the list from m_document and selects a row. It has to follow every change to the
// projects, because each item carries its project's index and an old item would point at the wrong
// one. Clearing deletes the items, so pointers to them end here.
void TProjectManagerDialog::fill(int select)
{
    m_list->clear();
    for (int i = 0; i < m_document.projects.size(); ++i) {
        const TProject &p = m_document.projects.at(i);
        // Passing the list as parent already adds the item at its end, so rows come out in
        // document order.
        auto *item = new QListWidgetItem(p.name(), m_list);
        item->setData(Qt::UserRole, i);
        item->setToolTip(p.name() + QStringLiteral("\n\n\n") + p.description);
    }
    // Out-of-range values, -1 among them, are accepted and select no row.
    if (select >= 0 && select < m_list->count())
        m_list->setCurrentRow(select);
}

// Swaps the current project with its neighbour and keeps it selected, so repeated clicks carry it
// along: row 2 with -1 trades places with row 1, and row 1 becomes current. The row is used as the
// document index, which holds because fill() keeps both in the same order.
void TProjectManagerDialog::moveCurrent(int delta)
{
    const int row = m_list->currentRow();
    const int to = row + delta;
    // The test of `row` is needed on its own: with nothing selected, -1 + 1 gives 0, which looks
    // like a valid target.
    if (row < 0 || to < 0 || to >= m_document.projects.size())
        return;
    m_document.projects.swapItemsAt(row, to);
    fill(to);
}

} // namespace tessellon
