/*
 * Shows a results model as a tree in a dock panel and turns clicks, keys and menu choices into
 * signals, so the search itself is left to whoever listens. Rows arrive through the model's insert
 * and reset signals, which the constructor ties to the view so that files open as they come in.
 * Row text is markup, so a delegate lays it out as rich text. The running state and status are
 * pushed in from outside, while match and file counts are read from the model at that moment.
 */
#include "search/ui/searchresultsform.h"

#include "search/searchresultsmodel.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Draws the rows' markup (bold and coloured text only); file rows are shaded.
class MarkupDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Emptied so that the style draws background, selection and icon only; otherwise the plain
        // text would show beneath the markup.
        opt.text.clear();
        if (index.data(SearchResultsModel::KindRole).toInt() == SearchResultsModel::FileRow &&
            !(opt.state & QStyle::State_Selected))
            opt.backgroundBrush = opt.palette.alternateBase();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDocumentMargin(1);
        doc.setDefaultFont(opt.font);
        doc.setHtml(index.data(SearchResultsModel::MarkupRole).toString());
        // The view paints its rows with one painter, so the shift and clip below must not leak
        // into the next row.
        painter->save();
        const QRect text = opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt,
                                                               opt.widget);
        painter->translate(text.topLeft());
        // The clip is in shifted coordinates: a text area at (20, 40) becomes one at (0, 0) of the
        // same size.
        painter->setClipRect(text.translated(-text.topLeft()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = opt.palette;
        // Reaches only text that has no colour of its own; parts coloured by the markup keep
        // theirs on the highlight.
        if (opt.state & QStyle::State_Selected)
            ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The height stays that of the base class; only the width comes from the markup, as bold
        // text runs wider. An ideal width of 200.7 gives 208.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(index.data(SearchResultsModel::MarkupRole).toString());
        size.setWidth(int(doc.idealWidth()) + 8);
        return size;
    }
};

} // namespace

// The panel keeps the model without owning it, so the model must live as long as the panel is
// used.
TfrmSearchResults::TfrmSearchResults(SearchResultsModel *model, QWidget *parent)
    : QDockWidget(tr("Search Results"), parent)
    , m_model(model)
{
    // QMainWindow saves and restores docks by object name, so renaming this loses the stored
    // position.
    setObjectName(QStringLiteral("frmSearchResults"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("lblSearchStatus"));
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("pbSearchProgress"));
    m_progress->setRange(0, 0); // busy: the number of files is not known while walking
    m_progress->setMaximumWidth(160);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_stop = new QToolButton(body);
    m_stop->setObjectName(QStringLiteral("btnSearchStop"));
    m_stop->setText(tr("Stop"));
    m_stop->setEnabled(false);
    bar->addWidget(m_status, 1);
    bar->addWidget(m_progress);
    bar->addWidget(m_stop);
    layout->addLayout(bar);

    m_view = new QTreeView(body);
    m_view->setObjectName(QStringLiteral("tvSearchResults"));
    m_view->setModel(model);
    m_view->setHeaderHidden(true);
    // One measured row height serves for all rows, which keeps long lists quick but requires rows
    // of equal height.
    m_view->setUniformRowHeights(true);
    m_view->setItemDelegate(new MarkupDelegate(m_view));
    // A double click is meant to open a place; it must not fold the file row as well.
    m_view->setExpandsOnDoubleClick(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column follows the delegate's width hint, so long lines scroll sideways instead of being
    // cut.
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->header()->setStretchLastSection(false);
    layout->addWidget(m_view, 1);
    setWidget(body);

    connect(m_stop, &QToolButton::clicked, this, &TfrmSearchResults::stopRequested);
    connect(m_view, &QTreeView::activated, this, &TfrmSearchResults::activate);
    // Every file row is shown expanded as it arrives; the root cannot be collapsed.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                // An invalid parent means that the root row itself has just been inserted.
                if (!parent.isValid()) {
                    m_view->expand(m_model->rootIndex());
                    return;
                }
                // Rows inserted below a file row match neither test, so a file folded by the user
                // stays folded when more matches arrive.
                if (parent == m_model->rootIndex()) {
                    m_view->expand(parent);
                    for (int r = first; r <= last; ++r)
                        m_view->expand(m_model->index(r, 0, parent));
                }
            });
    // A reset drops the view's expanded state. The view's own handler was connected in setModel
    // and so runs first; connecting this before setModel would lose the expansion.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { m_view->expand(m_model->rootIndex()); });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (index == m_model->rootIndex())
            m_view->expand(index);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(tr("Find..."), this, &TfrmSearchResults::findRequested);
        menu.addSeparator();
        menu.addAction(tr("Expand all"), this, &TfrmSearchResults::expandAll);
        menu.addAction(tr("Collapse all"), this, &TfrmSearchResults::collapseAll);
        // Scroll areas report this point in viewport coordinates, so it is mapped from the
        // viewport and not from the view.
        menu.exec(m_view->viewport()->mapToGlobal(at));
    });
}

void TfrmSearchResults::activate(const QModelIndex &index)
{
    const int kind = index.data(SearchResultsModel::KindRole).toInt();
    // File rows pass too, not just matches. An invalid index yields 0 as its kind, so testing it
    // after the read is harmless.
    if (!index.isValid() || kind == SearchResultsModel::RootRow)
        return;
    emit openRequested(index.data(SearchResultsModel::FileRole).toString(),
                       index.data(SearchResultsModel::LineRole).toInt(),
                       index.data(SearchResultsModel::ColumnRole).toInt());
}

void TfrmSearchResults::setRunning(bool running)
{
    // The status text is left alone, so the last progress line stays until setStatus replaces it.
    m_progress->setVisible(running);
    m_stop->setEnabled(running);
}

void TfrmSearchResults::setProgress(int filesSearched)
{
    m_status->setText(tr("Searching... %1 files, %2 matches in %3 files")
                          .arg(filesSearched)
                          .arg(m_model->totalMatches())
                          .arg(m_model->fileCount()));
}

void TfrmSearchResults::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString TfrmSearchResults::status() const
{
    return m_status->text();
}

void TfrmSearchResults::expandAll()
{
    const QModelIndex root = m_model->rootIndex();
    for (int r = 0; r < m_model->rowCount(root); ++r)
        m_view->expand(m_model->index(r, 0, root));
}

void TfrmSearchResults::collapseAll()
{
    // Folds the file rows one by one; the view's own collapseAll would take in the root too.
    const QModelIndex root = m_model->rootIndex();
    for (int r = 0; r < m_model->rowCount(root); ++r)
        m_view->collapse(m_model->index(r, 0, root));
}

} // namespace tessellon
