/*
 * Fills a list from kinds(), keeps each row's kind as a number in the row's user data, and reads
 * that number back in selectedKind and selectKind, so neither depends on the text shown or on a
 * row's position.
 */
#include "app/ui/dlgnewdocument.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon {

TDlgNewDocument::TDlgNewDocument(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNewDocument"));
    setWindowTitle(QStringLiteral("New"));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lstKinds"));
    for (HighlighterKind kind : kinds()) {
        // "None" here, although the highlighter itself is called "No syntax" elsewhere.
        const QString name =
            kind == HighlighterKind::None ? QStringLiteral("None") : highlighterName(kind);
        auto *item = new QListWidgetItem(name, m_list);
        item->setData(Qt::UserRole, int(kind));
    }
    // The rows must exist by now, as selectKind searches them.
    selectKind(HighlighterKind::Php);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    m_list->setFocus();
}

// The order here is the order of the rows; a kind left out cannot be selected.
QList<HighlighterKind> TDlgNewDocument::kinds()
{
    return {HighlighterKind::Php,  HighlighterKind::Html,     HighlighterKind::Css,
            HighlighterKind::Xml,  HighlighterKind::JavaScript, HighlighterKind::VBScript,
            HighlighterKind::Sql,  HighlighterKind::Perl,     HighlighterKind::Java,
            HighlighterKind::CSharp, HighlighterKind::Python, HighlighterKind::Ruby,
            HighlighterKind::Smarty, HighlighterKind::None};
}

HighlighterKind TDlgNewDocument::selectedKind() const
{
    // With no current row the answer is Php, not an error. The row stays current after Cancel too,
    // so a caller has to look at the dialog's result first.
    const QListWidgetItem *item = m_list->currentItem();
    return item ? HighlighterKind(item->data(Qt::UserRole).toInt()) : HighlighterKind::Php;
}

// A kind that is not in the list leaves the selection unchanged.
void TDlgNewDocument::selectKind(HighlighterKind kind)
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (HighlighterKind(m_list->item(i)->data(Qt::UserRole).toInt()) == kind) {
            m_list->setCurrentRow(i);
            return;
        }
    }
}

} // namespace tessellon
