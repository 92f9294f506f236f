/*
 * Shows a list of places in a modal dialog and returns the index of the one picked. choose is the
 * entry point: it builds the form, runs it and turns cancelling into an empty result. Rows are
 * added in the order of places and are not sorted, so a row number is also an index into that
 * list.
 */
#include "search/ui/searchlistform.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon {

TSearchListForm::TSearchListForm(const QList<TSearchListPlace> &places, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("SearchListForm"));
    setWindowTitle(tr("Select File"));
    m_list->setObjectName(QStringLiteral("lstPlaces"));
    for (const TSearchListPlace &p : places)
        m_list->addItem(entryText(p));
    // With the first row selected, Enter can open the first place at once.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *open = buttons->addButton(tr("Open"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("btnOpen"));
    open->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The double-clicked row is already current, so accept needs no argument.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(480, 260);
}

QString TSearchListForm::entryText(const TSearchListPlace &place)
{
    return QStringLiteral("%1 (%2:%3)").arg(place.fileName).arg(place.line).arg(place.column);
}

// Gives -1 when no row is current, which choose treats as no choice.
int TSearchListForm::selectedIndex() const
{
    return m_list->currentRow();
}

std::optional<int> TSearchListForm::choose(const QList<TSearchListPlace> &places,
                                           QWidget *parent)
{
    if (places.isEmpty())
        return std::nullopt;
    TSearchListForm form(places, parent);
    if (form.exec() != QDialog::Accepted || form.selectedIndex() < 0)
        return std::nullopt;
    return form.selectedIndex();
}

} // namespace tessellon
