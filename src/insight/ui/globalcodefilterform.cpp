/*
 * Runs a modal dialog that narrows a list of declarations by name text, file text and kind, and
 * hands the picked one back to the caller. Both Show functions load the places through prepare(),
 * which fills the widgets while m_filling holds refill() back and then applies the filter once.
 * Later edits and clicks on a kind box also end in refill(); when the model resets, a handler
 * updates the count, the current row and the path label. runModal() copies the choice out before
 * it empties the model.
 */
#include "insight/ui/globalcodefilterform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

TGlobalCodeFilterForm::TGlobalCodeFilterForm(QWidget *parent)
    : QDialog(parent)
    , m_model(new DeclarationListModel(this))
{
    setObjectName(QStringLiteral("GlobalCodeFilterForm"));
    setWindowTitle(tr("Jump to Declaration"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    m_header = new QLabel(tr("Jump to Declaration"), this);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    layout->addWidget(m_header);
    auto *filters = new QHBoxLayout;
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("Filter"));
    m_name->setEditable(true);
    // Typed text does not become a list item by itself; done() is what puts it into the history.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_file = new QComboBox(this);
    m_file->setObjectName(QStringLiteral("FileFilter"));
    m_file->setEditable(true);
    m_file->setInsertPolicy(QComboBox::NoInsert);
    filters->addWidget(m_name, 2);
    filters->addWidget(m_file, 1);
    layout->addLayout(filters);
    auto *kinds = new QHBoxLayout;
    auto box = [&](const char *name, const QString &text) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        kinds->addWidget(b);
        // clicked fires for the user's clicks but not for setChecked(), so prepare() and
        // kindClicked() can set boxes without coming back here.
        connect(b, &QCheckBox::clicked, this, [this, b] { kindClicked(b); });
        return b;
    };
    m_functions = box("cbFunctions", tr("Functions"));
    m_classes = box("cbClasses", tr("Classes/Interfaces"));
    m_constants = box("cbConstants", tr("Constants"));
    m_variables = box("cbVariables", tr("Variables"));
    kinds->addStretch();
    layout->addLayout(kinds);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("VST"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setModel(m_model);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(DeclarationListModel::NameColumn, Qt::AscendingOrder);
    m_list->header()->setSectionResizeMode(DeclarationListModel::PathColumn,
                                           QHeaderView::Stretch);
    m_list->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_list, 1);
    auto *labels = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("lblFile"));
    labels->addWidget(m_count);
    labels->addWidget(m_fileLabel, 1);
    layout->addLayout(labels);
    m_hint = new QLabel(tr("Loading the project is still in progress, so not all items are "
                           "included here."), this);
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_hint->setStyleSheet(QStringLiteral("color: grey"));
    m_hint->hide();
    layout->addWidget(m_hint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *clear = buttons->addButton(tr("Clear"), QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, &TGlobalCodeFilterForm::clearHistory);
    connect(m_name, &QComboBox::editTextChanged, this, [this] { refill(); });
    // prepare() changes this text too: refill() then returns at once, and prepare() sets the hint
    // again at its end.
    connect(m_file, &QComboBox::editTextChanged, this, [this] {
        refill();
        m_hint->setVisible(!m_complete);
    });
    connect(m_list, &QTreeView::doubleClicked, this, &QDialog::accept);
    // The view gets its selection model in setModel() above, so this connection has to come after
    // that call.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TGlobalCodeFilterForm::focusChanged);
    // Connected after setModel(), so the view and its selection have dropped their old state
    // before this runs and the new current row stays. The direct focusChanged() call is needed
    // because a reset clears the current index without a currentChanged signal; with an empty list
    // the old path would stay in the label.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_count->setText(m_model->countText());
        if (m_model->rowCount() > 0)
            m_list->setCurrentIndex(m_model->index(0, 0));
        focusChanged();
    });
    m_name->installEventFilter(this);
    m_name->lineEdit()->installEventFilter(this);
    m_file->installEventFilter(this);
    m_file->lineEdit()->installEventFilter(this);
    m_confirm = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text) == QMessageBox::Yes;
    };
}

QCheckBox *TGlobalCodeFilterForm::kindBox(unsigned kind) const
{
    switch (kind) {
    case KindFunctions: return m_functions;
    case KindClasses: return m_classes;
    case KindConstants: return m_constants;
    default: return m_variables;
    }
}

// clear() also empties the edit field, so the typed text is saved and put back. Signals are
// blocked because each of these steps could otherwise filter the list again.
void TGlobalCodeFilterForm::setHistory(const QStringList &history)
{
    m_history = history;
    const QString text = m_name->currentText();
    m_name->blockSignals(true);
    m_name->clear();
    m_name->addItems(history);
    m_name->setEditText(text);
    m_name->blockSignals(false);
}

unsigned kindsOf(const QCheckBox *f, const QCheckBox *c, const QCheckBox *k, const QCheckBox *v)
{
    return (f->isChecked() ? KindFunctions : 0u) | (c->isChecked() ? KindClasses : 0u)
           | (k->isChecked() ? KindConstants : 0u) | (v->isChecked() ? KindVariables : 0u);
}

void TGlobalCodeFilterForm::refill()
{
    if (m_filling)
        return;
    const unsigned kinds = kindsOf(m_functions, m_classes, m_constants, m_variables);
    m_model->setFilter(m_name->currentText(), m_file->currentText(), kinds);
    m_header->setText(DeclarationListModel::caption(kinds));
}

// The box has already toggled when this runs, so a mask of 0 means the click cleared the last
// kind.
void TGlobalCodeFilterForm::kindClicked(QCheckBox *box)
{
    // At least one kind stays checked.
    if (kindsOf(m_functions, m_classes, m_constants, m_variables) == 0)
        box->setChecked(true);
    refill();
}

void TGlobalCodeFilterForm::focusChanged()
{
    const DeclarationPlace *p = m_model->placeAt(m_list->currentIndex().row());
    m_fileLabel->setText(p ? p->pathText : QString());
}

QString TGlobalCodeFilterForm::headerText() const
{
    return m_header->text();
}

QString TGlobalCodeFilterForm::countText() const
{
    return m_count->text();
}

bool TGlobalCodeFilterForm::hintShown() const
{
    // isVisible() would be false while the dialog itself is not shown, as after a bare prepare().
    return !m_hint->isHidden();
}

void TGlobalCodeFilterForm::prepare(unsigned kinds, const QString &name, const QString &file,
                                    std::vector<DeclarationPlace> places)
{
    m_filling = true;
    // The model must have the new places before fileNames() is asked for them, and the file text
    // is set after addItems(), which may change the edit field.
    m_model->setPlaces(std::move(places));
    m_file->clear();
    m_file->addItems(m_model->fileNames());
    m_file->setEditText(file);
    m_name->setEditText(name);
    m_functions->setChecked(kinds & KindFunctions);
    m_classes->setChecked(kinds & KindClasses);
    m_constants->setChecked(kinds & KindConstants);
    m_variables->setChecked(kinds & KindVariables);
    m_filling = false;
    refill();
    // An incomplete list is mentioned unless the user only browses one file: with file "a.php" and
    // no name the hint stays hidden, with a name it shows.
    m_hint->setVisible(!m_complete && (file.isEmpty() || !name.isEmpty()));
}

bool TGlobalCodeFilterForm::runModal(DeclarationPlace *chosen)
{
    m_name->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // done() has run by now, but it changes the name box with signals blocked, so the filter and
    // the current row are still as the user left them.
    const DeclarationPlace *p = m_model->placeAt(m_list->currentIndex().row());
    if (ok && p && chosen)
        *chosen = *p;
    const bool picked = ok && p;
    // p comes from the model, so it is not used once the places are dropped.
    m_model->setPlaces({});
    return picked;
}

bool TGlobalCodeFilterForm::ShowByKinds(unsigned kinds, const QString &file,
                                        std::vector<DeclarationPlace> places,
                                        DeclarationPlace *chosen)
{
    prepare(kinds, m_name->currentText(), file, std::move(places));
    return runModal(chosen);
}

// The single-match and no-match paths do not reach exec(), so done() does not run and the history
// stays as it was.
bool TGlobalCodeFilterForm::ShowByName(const QString &name, std::vector<DeclarationPlace> places,
                                       DeclarationPlace *chosen)
{
    prepare(KindAll, name, QString(), std::move(places));
    if (m_model->rowCount() == 0) {
        m_model->setPlaces({});
        return false;
    }
    if (m_model->rowCount() == 1) {
        if (chosen)
            *chosen = *m_model->placeAt(0);
        m_model->setPlaces({});
        return true;
    }
    return runModal(chosen);
}

// accept() and reject() both end here. Removing the text first moves a repeated one up: "c" with
// history a, b, c gives c, a, b. Blank text is not stored.
void TGlobalCodeFilterForm::done(int result)
{
    // The name filter's text goes to the top of the history, whichever way the dialog closes.
    const QString text = m_name->currentText().trimmed();
    if (!text.isEmpty()) {
        m_history.removeAll(text);
        m_history.prepend(text);
        setHistory(m_history);
    }
    QDialog::done(result);
}

void TGlobalCodeFilterForm::clearHistory()
{
    if (!m_confirm(tr("You are about to reset the search history for declarations, do you "
                      "wish to continue?")))
        return;
    m_history.clear();
    // Signals are not blocked here, so emptying the text also refilters the list without a name.
    m_name->clear();
    m_name->setEditText(QString());
}

// Lets the plain navigation keys move the list's current row while the focus stays in a filter
// box. With Shift, Ctrl or Alt they go through, so Shift+Home still selects text.
bool TGlobalCodeFilterForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == m_name || watched == m_file || watched == m_name->lineEdit()
            || watched == m_file->lineEdit())) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int rows = m_model->rowCount();
        const int row = m_list->currentIndex().row();
        if (rows > 0 && row >= 0
            && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            // Rows that fit in the view: 300 pixels with rows of 20 give 15. The two lower bounds
            // prevent a division by zero and a page of no rows.
            const int page = std::max(1, m_list->viewport()->height()
                                             / std::max(1, m_list->sizeHintForRow(0)));
            int to = -1;
            switch (key->key()) {
            case Qt::Key_Up: to = std::max(0, row - 1); break;
            case Qt::Key_Down: to = std::min(rows - 1, row + 1); break;
            case Qt::Key_PageUp: to = std::max(0, row - page); break;
            case Qt::Key_PageDown: to = std::min(rows - 1, row + page); break;
            case Qt::Key_Home: to = 0; break;
            case Qt::Key_End: to = rows - 1; break;
            default: break;
            }
            // The key is taken even when the row is already at the end, so the combo box does not
            // step through its own items.
            if (to >= 0) {
                m_list->setCurrentIndex(m_model->index(to, 0));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessellon
