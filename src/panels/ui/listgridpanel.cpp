#include "panels/ui/listgridpanel.h"

#include "common/atomicfile.h"
#include "panels/log.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Looks the kind up by the logical column, so columns dragged or laid out in another order still
// get their own painting. The index must be valid, as its column is used as a list position
// without a check.
TListColumnKind kindOf(TListKind kind, const QModelIndex &index)
{
    return listColumns(kind)[index.column()].kind;
}

// The in-place editor of a multi-line cell: the first line editable in place, "..." for the
// note editor.
class MultiLineEditor : public QWidget
{
public:
    // There is no Q_OBJECT macro here, so the delegate recognises this editor with dynamic_cast
    // rather than qobject_cast.
    explicit MultiLineEditor(QWidget *parent)
        : QWidget(parent)
        , m_edit(new QLineEdit(this))
        , m_button(new QToolButton(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_button->setText(QStringLiteral("..."));
        layout->addWidget(m_edit);
        layout->addWidget(m_button);
        // The view gives focus to the editor widget itself; the proxy passes it on to the line
        // edit, so typing works at once.
        setFocusProxy(m_edit);
    }
    QLineEdit *m_edit;
    QToolButton *m_button;
    QString m_full; // the whole text, when it has several lines
};

} // namespace

// ---- note editor ----------------------------------------------------------------------------

TNoteEditor::TNoteEditor(QAbstractItemModel *model, const QModelIndex &index, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_text(new QPlainTextEdit(this))
    , m_model(model)
    , m_index(index)
{
    // The window frees itself when finish() closes it. The panel therefore holds it in a QPointer,
    // which turns null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    m_text->setPlainText(model->data(index, Qt::EditRole).toString());
    // Focus loss and Escape reach the text box, not this window, so they are caught through a
    // filter on the box.
    m_text->installEventFilter(this);
}

// Closing the window can take the focus from the text box, which leads back here through
// eventFilter(). The flag is set before anything else happens, so the text is written once however
// many times this is called.
void TNoteEditor::finish()
{
    if (m_done)
        return;
    m_done = true;
    // The index is persistent: it follows its row when rows move and becomes invalid when the row
    // is removed. In that case the text is dropped and the window just closes.
    if (m_index.isValid()) {
        // The text box holds LF line breaks; the grid keeps CR LF, as its file reads back.
        QString text = m_text->toPlainText();
        text.replace(u'\n', QStringLiteral("\r\n"));
        m_model->setData(m_index, text);
    }
    close();
}

bool TNoteEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::FocusOut) {
            // The event is still passed on afterwards, so the text box can do its own focus
            // handling. Escape below is consumed instead.
            finish();
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            finish();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- delegate -------------------------------------------------------------------------------

TListGridDelegate::TListGridDelegate(TListKind kind, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind)
{
}

// Chooses the drawing by column kind. Each special kind returns early, and everything else is
// drawn as an ordinary item at the end. The painter is shared with the other cells, so pen changes
// are wrapped in save and restore.
void TListGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const TListColumnKind kind = kindOf(m_kind, index);
    if (kind == TListColumnKind::Rating) {
        // An invalid index yields no text, so the number itself is not drawn beneath the stars.
        QStyledItemDelegate::paint(painter, option, QModelIndex()); // background, selection
        const int stars = index.data(Qt::EditRole).toInt();
        painter->save();
        painter->setPen(option.state & QStyle::State_Selected
                            ? option.palette.highlightedText().color()
                            : QColor(0xD0, 0x90, 0x00));
        // The row has six places: a rating of 4 gives four filled stars and two outlined ones, and
        // 0 gives six outlined ones. The editor's range of 0 to 6 matches this.
        painter->drawText(option.rect, Qt::AlignVCenter | Qt::AlignLeft,
                          QString(stars, QChar(0x2605)) + QString(6 - stars, QChar(0x2606)));
        painter->restore();
        return;
    }
    if (kind == TListColumnKind::Progress) {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(1, 1, -1, -1);
        bar.minimum = 0;
        bar.maximum = 100;
        // Only the bar's length is clamped; the label shows the stored number. A value of 130
        // draws a full bar labelled 130.
        bar.progress = std::clamp(index.data(Qt::EditRole).toInt(), 0, 100);
        bar.text = QString::number(index.data(Qt::EditRole).toInt());
        bar.textVisible = true;
        bar.state = option.state;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
        return;
    }
    if (kind == TListColumnKind::Delete) {
        // The ordinary cell is painted first for its background and selection, then the cross is
        // drawn on top.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.text().color());
        painter->drawText(option.rect, Qt::AlignCenter, QStringLiteral("\u2716"));
        painter->restore();
        return;
    }
    QStyleOptionViewItem opt = option;
    // Fills the text from the model, so the line break replacement has to come after it. The style
    // is then called directly, because the base paint() would fill the option again and lose the
    // change. A cell holding "a", CR LF, "b" appears on one line with an arrow between the
    // letters.
    initStyleOption(&opt, index);
    if (kind == TListColumnKind::MultiLine)
        opt.text.replace(QStringLiteral("\r\n"), QStringLiteral(" \u21B5 "));
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
}

// Makes the editor only; the view then has setEditorData() fill it and setModelData() read it
// back. Those two recognise the editor by its widget class, so a new editor type here needs a
// branch in both.
QWidget *TListGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const QList<TListColumn> &columns = listColumns(m_kind);
    switch (columns[index.column()].kind) {
    case TListColumnKind::Rating: {
        auto *spin = new QSpinBox(parent);
        spin->setRange(0, 6);
        return spin;
    }
    case TListColumnKind::Progress: {
        auto *spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        spin->setSingleStep(1);
        return spin;
    }
    case TListColumnKind::Choice: {
        auto *box = new QComboBox(parent);
        // The blank first entry lets a choice be cleared, and setEditorData() relies on it being
        // at position 0.
        box->addItem(QString());
        box->addItems(columns[index.column()].choices);
        return box;
    }
    case TListColumnKind::Date: {
        auto *edit = new QDateEdit(parent);
        edit->setDisplayFormat(QStringLiteral("d-M-yyyy"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case TListColumnKind::MultiLine: {
        auto *editor = new MultiLineEditor(parent);
        // The button may be pressed after rows have moved, so the lambda keeps a persistent index
        // instead of a plain one. The const_cast is needed because this method is const while the
        // signal is not.
        const QPersistentModelIndex persistent(index);
        connect(editor->m_button, &QToolButton::clicked, this,
                [this, persistent] { emit const_cast<TListGridDelegate *>(this)
                                         ->noteEditorRequested(persistent); });
        return editor;
    }
    case TListColumnKind::Delete:
        // No editor opens for this column; a click on it is handled by the panel, which asks
        // before removing the row.
        return nullptr;
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void TListGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->setValue(value.toInt());
    } else if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // findText() gives -1 for a text that is not among the choices; max() turns that into 0,
        // the blank entry.
        box->setCurrentIndex(std::max(0, box->findText(value.toString())));
    } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDate d = parseListDate(value.toString());
        // An empty or unreadable date opens the editor on today's date, as a date edit cannot show
        // an empty value.
        date->setDate(d.isValid() ? d : QDate::currentDate());
    } else if (auto *multi = dynamic_cast<MultiLineEditor *>(editor)) {
        // The full text is kept beside the line edit. When the cell has several lines the line
        // edit is read-only and setModelData() returns this copy, so committing leaves the line
        // breaks as they were.
        multi->m_full = value.toString();
        multi->m_edit->setText(multi->m_full);
        // A cell of several lines is edited through the note editor only.
        multi->m_edit->setReadOnly(multi->m_full.contains(u'\n'));
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

// Reads the value according to the editor's class and hands it to the model. Spin boxes give a
// number, the other editors a text.
void TListGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    QVariant value;
    if (auto *spin = qobject_cast<QSpinBox *>(editor))
        value = spin->value();
    else if (auto *box = qobject_cast<QComboBox *>(editor))
        value = box->currentText();
    else if (auto *date = qobject_cast<QDateEdit *>(editor))
        value = listDateText(date->date());
    else if (auto *multi = dynamic_cast<MultiLineEditor *>(editor))
        value = multi->m_edit->isReadOnly() ? multi->m_full : multi->m_edit->text();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        value = line->text();
    // A refused value never reaches the model: the cell keeps its old content, and the panel shows
    // a message in answer to the signal.
    if (TListGridModel::isRefusedValue(value)) {
        emit const_cast<TListGridDelegate *>(this)->valueRefused();
        return;
    }
    model->setData(index, value);
}

// ---- panel ----------------------------------------------------------------------------------

TListGridPanel::TListGridPanel(TListKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_model(new TListGridModel(kind, this))
    , m_view(new QTableView(this))
{
    // The kind decides the object names and the wording of the actions here; columns and editors
    // follow from passing the same kind to the model and the delegate.
    const bool todo = kind == TListKind::Todo;
    setObjectName(todo ? QStringLiteral("TodoManager") : QStringLiteral("BugManager"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    layout->addWidget(m_view);

    const QString item = todo ? QStringLiteral("todo") : QStringLiteral("bug");
    bar->addAction(addAction(QStringLiteral("actInsert"), tr("Insert %1 item").arg(item),
                             [this] { insertItem(); }));
    bar->addAction(addAction(QStringLiteral("actDelete"), tr("Delete %1 item").arg(item),
                             [this] { deleteSelected(); }));
    bar->addAction(addAction(QStringLiteral("actMoveUp"), tr("Move up"),
                             [this] { moveSelected(-1); }));
    bar->addAction(addAction(QStringLiteral("actMoveDown"), tr("Move down"),
                             [this] { moveSelected(+1); }));
    auto *fileMenu = new QMenu(tr("File"), this);
    fileMenu->addAction(addAction(QStringLiteral("actOpenFile"), tr("Open File"),
                                  [this] { openSelectedFile(); }));
    fileMenu->addAction(addAction(QStringLiteral("actExportCsv"), tr("Export to CSV..."),
                                  [this] { exportAs(false); }));
    fileMenu->addAction(addAction(QStringLiteral("actExportHtml"), tr("Export to HTML..."),
                                  [this] { exportAs(true); }));
    auto *fileButton = new QToolButton(bar);
    fileButton->setText(tr("File"));
    fileButton->setMenu(fileMenu);
    fileButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(fileButton);

    m_view->setObjectName(objectName() + QStringLiteral("Grid"));
    m_view->setModel(m_model);
    auto *delegate = new TListGridDelegate(kind, this);
    m_view->setItemDelegate(delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts with a click on an already selected cell or with the platform's edit key; a
    // double click is not among the triggers.
    m_view->setEditTriggers(QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed);
    // The view's own sorting stays off because it would react to every header section. The click
    // handler below sorts instead and leaves out the delete column.
    m_view->setSortingEnabled(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSectionsMovable(false);
    m_view->verticalHeader()->setSectionsMovable(true);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The actions are found by object name, so they must have been created above with exactly
    // these names. With the ActionsContextMenu policy they form the grid's context menu.
    m_view->addActions({action(QStringLiteral("actInsert")), action(QStringLiteral("actDelete")),
                        action(QStringLiteral("actMoveUp")),
                        action(QStringLiteral("actMoveDown"))});
    // Has to follow setModel(): the header has no sections to size, hide or move until the view
    // knows its model.
    applyLayout(TGridLayout::defaults(kind));

    connect(delegate, &TListGridDelegate::valueRefused, this,
            [this] { message(tr("This value is not accepted")); });
    connect(delegate, &TListGridDelegate::noteEditorRequested, this, &TListGridPanel::editNote);
    // Sorting by a header click: every column but "Delete"; a second click turns the order.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == deleteColumn(m_kind))
            return;
        QHeaderView *header = m_view->horizontalHeader();
        // The order turns only if this column already carries an ascending mark. Clicking column 2
        // three times gives ascending, descending, ascending; clicking column 3 after that starts
        // at ascending again.
        const Qt::SortOrder order = header->isSortIndicatorShown()
                                            && header->sortIndicatorSection() == column
                                            && header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
        m_model->sort(column, order);
    });
    // Rows dragged to a new place by their header.
    connect(m_view->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int logical, int oldVisual, int newVisual) {
                Q_UNUSED(logical);
                QHeaderView *header = m_view->verticalHeader();
                // Moving the section back emits sectionMoved again, which would re-enter this
                // handler and move the item a second time.
                const QSignalBlocker block(header);
                // Undoes the header's own move so that visual and logical rows stay equal, then
                // the model makes the real change. For a drag from 1 to 3, the section goes back
                // from 3 to 1 and item 1 is moved to place 3.
                header->moveSection(newVisual, oldVisual);
                m_model->moveItemTo(oldVisual, newVisual);
                selectRow(newVisual);
            });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == deleteColumn(m_kind))
            deleteRowAsked(index.row());
    });
}

// The action becomes a child of the panel under the given name, which is how action() finds it
// later. Adding it to a toolbar or menu is left to the caller.
QAction *TListGridPanel::addAction(const QString &name, const QString &text,
                                   std::function<void()> run)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
}

// Gives null when no child action has this name.
QAction *TListGridPanel::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// Uses the installed callback if there is one, otherwise a modal box. The const_cast is there
// because the box wants a non-const parent widget.
bool TListGridPanel::ask(const QString &question) const
{
    if (m_ask)
        return m_ask(question);
    return QMessageBox::warning(const_cast<TListGridPanel *>(this), QStringLiteral("Tessellon"),
                                question, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void TListGridPanel::message(const QString &text) const
{
    if (m_message) {
        m_message(text);
        return;
    }
    QMessageBox::critical(const_cast<TListGridPanel *>(this), QStringLiteral("Tessellon"), text);
}

// Applies the stored layout first, then loads the rows. A layout file that cannot be opened, for
// instance on a first start, leaves the constructor's defaults in place, and the path is still
// remembered for saving.
void TListGridPanel::loadFiles(const QString &rowsPath, const QString &layoutPath)
{
    m_layoutPath = layoutPath;
    QFile layoutFile(layoutPath);
    if (layoutFile.open(QIODevice::ReadOnly)) {
        TGridLayout layout = TGridLayout::defaults(m_kind);
        const bool ok = readGridLayout(layoutFile.readAll(), &layout);
        // Closed before the file may be set aside, because some platforms refuse to rename an open
        // file.
        layoutFile.close();
        if (ok) {
            applyLayout(layout);
        } else if (setAsideDamagedFile(layoutPath).isEmpty()) {
            // Not readable and not movable: never written over at close.
            m_layoutPath.clear();
        }
    }
    // The model needs its path before load(), which takes no path itself. A failed load is only
    // logged, and the panel stays usable.
    m_model->setFilePath(rowsPath);
    QString error;
    if (!m_model->load(&error))
        qCWarning(lcPanels) << "cannot read" << rowsPath << error;
}

// Reads the header back into a layout. Entries are indexed by logical column, while position holds
// the visual place, so a column 0 shown third has position 2.
TGridLayout TListGridPanel::layout() const
{
    TGridLayout layout = TGridLayout::defaults(m_kind);
    const QHeaderView *header = m_view->horizontalHeader();
    for (int i = 0; i < layout.columns.size(); ++i) {
        TGridLayout::Column &c = layout.columns[i];
        c.visible = !header->isSectionHidden(i);
        c.position = header->visualIndex(i);
        c.width = header->sectionSize(i);
        c.sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == i;
        c.descending = c.sorted && header->sortIndicatorOrder() == Qt::DescendingOrder;
    }
    return layout;
}

// The loops stop at the shorter of layout and model, so a layout with extra columns does no harm.
// Setting the sort indicator only marks the column; this method does not sort the rows.
void TListGridPanel::applyLayout(const TGridLayout &layout)
{
    QHeaderView *header = m_view->horizontalHeader();
    for (int i = 0; i < layout.columns.size() && i < m_model->columnCount(); ++i) {
        const TGridLayout::Column &c = layout.columns[i];
        header->setSectionHidden(i, !c.visible);
        header->resizeSection(i, c.width);
        if (c.sorted) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(i, c.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
    // Positions last: each move shifts the visual places of the others.
    for (int visual = 0; visual < layout.columns.size(); ++visual) {
        for (int i = 0; i < layout.columns.size() && i < m_model->columnCount(); ++i) {
            if (layout.columns[i].position == visual && header->visualIndex(i) != visual)
                header->moveSection(header->visualIndex(i), visual);
        }
    }
}

// An empty path counts as success: it means no layout was loaded, or a damaged file had to be left
// untouched.
bool TListGridPanel::saveLayout(QString *error) const
{
    if (m_layoutPath.isEmpty())
        return true;
    return writeFileAtomically(m_layoutPath, writeGridLayout(layout()), error);
}

// Returns -1 when nothing is selected; the callers test for a negative row before they touch the
// model.
int TListGridPanel::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Accepts any number: a row outside the model clears the selection, which lets deleteSelected()
// pass -1 for an emptied list.
void TListGridPanel::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->clearSelection();
        return;
    }
    m_view->selectRow(row);
    m_view->setCurrentIndex(m_model->index(row, 0));
}

void TListGridPanel::insertItem()
{
    // Both callbacks are optional, and an unset one gives an empty text.
    const int row = m_model->insertItem(m_location ? m_location() : QString(),
                                        m_userName ? m_userName() : QString());
    selectRow(row);
}

void TListGridPanel::deleteSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_model->removeItem(row);
    // The selection stays at the same place, or moves up when the last row went. Of five rows,
    // removing row 4 selects row 3; removing the only row passes -1 and clears the selection.
    selectRow(std::min(row, m_model->rowCount() - 1));
}

// The question comes first, and a modal box lets other events run meanwhile. The row number is
// therefore checked against the model after the answer. Only a row whose delete cell holds exactly
// "0" is removed.
void TListGridPanel::deleteRowAsked(int row)
{
    if (!ask(tr("Are you sure you want to delete the selected item?")))
        return;
    if (row >= 0 && row < m_model->rowCount()
        && m_model->rows()[row].value(deleteColumn(m_kind)) == QStringLiteral("0"))
        m_model->removeItem(row);
}

// The selection follows the item only if the model reports that it moved.
void TListGridPanel::moveSelected(int delta)
{
    const int row = selectedRow();
    if (row >= 0 && m_model->moveItem(row, delta))
        selectRow(row + delta);
}

void TListGridPanel::openSelectedFile()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString name = m_model->rows()[row].value(kFilenameColumn);
    // The name must lead to an existing file, not a folder. Opening it is left to whoever receives
    // the signal.
    if (QFileInfo(name).isFile())
        emit openFileRequested(name);
    else
        message(tr("The file") + u' ' + name + u' ' + tr("cannot be opened!"));
}

// Writes the model's rows directly, so hidden columns and the column order on screen have no
// effect, unlike in exportHtml().
bool TListGridPanel::exportCsv(const QString &path, QString *error) const
{
    return writeFileAtomically(path, writeRowsFile(m_model->rows()), error);
}

bool TListGridPanel::exportHtml(const QString &path, QString *error) const
{
    QList<int> visible;
    const QHeaderView *header = m_view->horizontalHeader();
    // Walks the places on screen and collects logical columns. If the screen order is 2, 0, 1 and
    // column 0 is hidden, the list becomes 2, 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            visible << logical;
    }
    return writeFileAtomically(path, m_model->exportHtml(visible).toUtf8(), error);
}

void TListGridPanel::exportAs(bool html)
{
    const bool todo = m_kind == TListKind::Todo;
    const QString proposed = QString(todo ? "todo" : "bug") + (html ? ".html" : ".csv");
    const QString filter = html ? tr("HTML (*.html)") : tr("CSV (*.csv)");
    QString path = m_saveFileName
                       ? m_saveFileName(proposed, filter)
                       : QFileDialog::getSaveFileName(this, QString(), proposed, filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const QString suffix = html ? QStringLiteral(".html") : QStringLiteral(".csv");
    // Only a name without any suffix is completed: "list" becomes "list.csv", while "list.txt"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    QString error;
    if (!(html ? exportHtml(path, &error) : exportCsv(path, &error)))
        message(error);
}

// Opens the note window for a cell; normally reached from the "..." button through the delegate's
// signal.
void TListGridPanel::editNote(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The in-place editor goes; the note editor writes the cell itself.
    m_view->setCurrentIndex(index);
    if (QWidget *inPlace = m_view->indexWidget(index))
        inPlace->hide();
    m_view->closePersistentEditor(index);
    // An open note window is finished before the new one is built, because the new one reads its
    // text from the model. Reopening the same cell thus starts from the text just typed.
    if (m_noteEditor)
        m_noteEditor->finish();
    auto *editor = new TNoteEditor(m_model, index, this);
    const bool milestones = listColumns(m_kind)[index.column()].caption
                            == QStringLiteral("Milestones");
    editor->setObjectName(milestones ? QStringLiteral("TuBugMilestoneEdit")
                          : m_kind == TListKind::Todo ? QStringLiteral("TuTodoNoteEdit")
                                                      : QStringLiteral("TuBugNoteEdit"));
    // The cell's rectangle is in viewport coordinates, but the note window is a top-level window
    // and needs screen coordinates. It starts one pixel below the cell and takes the width of the
    // notes column, even for a milestones cell.
    const QRect cell = m_view->visualRect(index);
    const QPoint below = m_view->viewport()->mapToGlobal(cell.bottomLeft());
    editor->setGeometry(below.x(), below.y() + 1,
                        m_view->horizontalHeader()->sectionSize(kNotesColumn), 120);
    m_noteEditor = editor;
    editor->show();
    editor->activateWindow();
    editor->textBox()->setFocus();
}

} // namespace tessellon
