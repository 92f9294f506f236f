/*
 * Connects an editor with a completion list and a parameter hint. The binding watches the editor's
 * keys, builds a request from its text and caret, and lets the engine choose a provider; the
 * window then shows that provider's filtered rows through a model and a delegate. While the window
 * is open, each key either edits the text and filters again, accepts a row or closes the list, so
 * editor text, the provider's caret and the prefix must change together. An accepted row becomes
 * an edit applied as one undo step, after which the window closes and may be asked to open again.
 */
#include "insight/ui/completionwindow.h"

#include "insight/syntaxcheck.h"
#include "insight/ui/editortext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// QScintilla counts columns in UTF-8 bytes; the providers in UTF-16 units.
int byteIndex(QsciScintilla *editor, int line, int column)
{
    // For the line "é$a", column 2 gives 3, because the accented letter takes two bytes.
    return int(editor->text(line).left(column).toUtf8().size());
}

// QScintilla returns a line together with its line break; this takes off LF, CR or both.
QString stripLineBreak(QString s)
{
    while (s.endsWith(u'\n') || s.endsWith(u'\r'))
        s.chop(1);
    return s;
}

} // namespace

CompletionRequest completionRequestFor(QsciScintilla *editor, QChar typed)
{
    CompletionRequest r;
    // One conversion of the editor's bytes, then the lines: this runs on the UI thread for
    // every request, in documents of many megabytes too.
    const QString text = QString::fromUtf8(editorTextUtf8(editor));
    const std::vector<QStringView> views = splitLfLineViews(text);
    r.lines.reserve(qsizetype(views.size()));
    for (QStringView line : views)
        r.lines.append(line.toString());
    int line = 0;
    int index = 0;
    editor->getCursorPosition(&line, &index);
    r.line = line;
    // The part of the line before the caret is decoded again and measured in UTF-16 units: three
    // bytes holding "é$" give column 2.
    const QByteArray bytes = stripLineBreak(editor->text(line)).toUtf8();
    r.column = int(QString::fromUtf8(bytes.left(index)).size());
    r.typed = typed;
    return r;
}

void applyCompletionEdit(QsciScintilla *editor, const CompletionEdit &edit)
{
    // Groups the import and the replacement, so that a single undo takes back both.
    editor->beginUndoAction();
    int line = edit.line;
    // A negative line means that there is no import to add.
    if (edit.importLine >= 0) {
        editor->insertAt(edit.importText + u'\n', edit.importLine, 0);
        if (edit.importLine <= line)
            line += int(edit.importText.count(u'\n')) + 1;
    }
    // Both ends are worked out after the import went in and before the replacement alters the
    // line. Equal columns give an empty selection, so the text is simply inserted.
    const int from = byteIndex(editor, line, edit.startColumn);
    const int to = byteIndex(editor, line, edit.endColumn);
    editor->setSelection(line, from, line, to);
    editor->replaceSelectedText(edit.text);
    const long start = editor->positionFromLineIndex(line, from);
    // The caret is an offset into the inserted text and is converted to bytes, as Scintilla
    // positions are. A caret that is negative or past the end lands after the whole text, since
    // left() then returns all of it.
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS,
                          start + long(edit.text.left(edit.caret).toUtf8().size()));
    editor->endUndoAction();
}

// ---- Model and painting ----------------------------------------------------------------

void CompletionListModel::setProvider(TCodeInsight *provider)
{
    beginResetModel();
    // The model only borrows the provider. Null empties the list, which the window relies on when
    // it closes.
    m_provider = provider;
    endResetModel();
}

// To be called after each change of the provider's filter. The reset makes the view drop its
// current row, so the caller has to select one again.
void CompletionListModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int CompletionListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no rows.
    return parent.isValid() || !m_provider ? 0 : m_provider->FilteredCount();
}

QVariant CompletionListModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index from before the filter shortened the list.
    if (!m_provider || !index.isValid() || index.row() >= m_provider->FilteredCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        QString s = m_provider->GetDisplayText(index.row());
        const qsizetype marker = s.indexOf(kDisplayMarker);
        // One marker, or two in a row, becomes a single space, so the plain text reads as
        // category, space, name. The delegate needs the marker and uses RawDisplayRole instead.
        if (marker >= 0)
            s.replace(marker, s.indexOf(kDisplayMarker, marker + 1) == marker + 1 ? 2 : 1,
                      u' ');
        return s;
    }
    case RawDisplayRole: return m_provider->GetDisplayText(index.row());
    case ImageRole: return int(m_provider->GetImage(index.row()));
    // The same for all rows; it belongs to the provider's list as a whole.
    case ListKindRole: return m_provider->listKind();
    case Qt::ToolTipRole: return m_provider->GetHint(index.row()).trimmed();
    default: return {};
    }
}

QIcon CompletionRowDelegate::imageIcon(TCodeCompletionImage image)
{
    // Small drawn badges: one colour per kind, so no image files are needed.
    static QHash<int, QIcon> cache;
    // The cache is shared by all delegates and kept until the program ends. Pixmaps belong to the
    // GUI thread, and so does this function.
    const int key = int(image);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    static const QColor colours[] = {
        Qt::gray, QColor(0, 102, 204), QColor(0, 70, 140), QColor(153, 51, 0),
        QColor(204, 102, 0), QColor(102, 102, 153), QColor(0, 153, 102), QColor(153, 0, 153),
        QColor(102, 0, 102), QColor(0, 128, 0), QColor(128, 0, 0), QColor(0, 0, 192),
        QColor(192, 128, 0), QColor(0, 128, 128), QColor(64, 64, 64), QColor(96, 96, 0),
        QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 60, 200), QColor(160, 120, 0),
        QColor(120, 120, 120)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The table's indexes run from 0 to 20. Larger values take the last colour, and so does a
    // negative one, since it turns into a huge unsigned number.
    p.setBrush(colours[std::min<size_t>(size_t(key), std::size(colours) - 1)]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return *cache.insert(key, QIcon(pm));
}

QSize CompletionRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Leaves at least one pixel above and below the 16-pixel badge.
    s.setHeight(std::max(s.height(), 18));
    // Makes room for the badge and the category field, which the base class does not know about;
    // place() derives the window's width from this.
    s.setWidth(s.width() + 120);
    return s;
}

void CompletionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int kind = index.data(CompletionListModel::ListKindRole).toInt();
    // Lists of other kinds have no category layout to rely on.
    const bool known = (kind >= ListEntities && kind <= ListPhpMember) || kind == ListScript;
    if (!known) {
        // An unknown kind is drawn as a plain row rather than failing the paint.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    const QRect r = option.rect;
    // Centred vertically: in a row 18 pixels high the badge starts one pixel down.
    imageIcon(TCodeCompletionImage(index.data(CompletionListModel::ImageRole).toInt()))
        .paint(painter, QRect(r.left() + 2, r.top() + (r.height() - 16) / 2, 16, 16));
    const QString raw = index.data(CompletionListModel::RawDisplayRole).toString();
    const qsizetype marker = raw.indexOf(kDisplayMarker);
    QString category;
    QString name = raw;
    int field = 0;
    if (marker >= 0) {
        // A doubled marker asks for the wide category field, a single one for the narrow field.
        const bool twice = marker + 1 < raw.size() && raw[marker + 1] == kDisplayMarker;
        category = raw.left(marker);
        name = raw.mid(marker + (twice ? 2 : 1));
        // The field has a minimum width, so names line up while the categories fit. A category 30
        // pixels wide with one marker gets 50; one 110 wide with two gets 114.
        field = std::max(twice ? 100 : 50, option.fontMetrics.horizontalAdvance(category) + 4);
    }
    const QColor text = selected ? option.palette.highlightedText().color() : Qt::black;
    // Starts just past the badge, which ends 18 pixels from the left edge.
    int x = r.left() + 20;
    if (!category.isEmpty()) {
        painter->setPen(selected ? text : QColor(Qt::blue));
        painter->drawText(QRect(x, r.top(), field, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, category);
        x += field + 5;
    }
    painter->setPen(text);
    QFont bold = option.font;
    // Compares the numeric order of the list kinds, so reordering that enum changes which lists
    // are bold.
    bold.setBold(kind >= ListPhp);
    painter->setFont(bold);
    painter->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}

// ---- Window ------------------------------------------------------------------------------

TSynWebCodeCompletion::TSynWebCodeCompletion(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_model(this)
    , m_list(new QListView(this))
    , m_description(new QLabel(this))
{
    setObjectName(QStringLiteral("CodeCompletion"));
    setFrameShape(QFrame::Box);
    m_list->setObjectName(QStringLiteral("CompletionList"));
    m_list->setModel(&m_model);
    m_list->setItemDelegate(new CompletionRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list has the focus while the window is open, so keys must be caught there before it uses
    // them for its own navigation.
    m_list->installEventFilter(this);
    m_description->setObjectName(QStringLiteral("CompletionDescription"));
    m_description->setWordWrap(true);
    // Hints may contain "<" and "&" from source code, which must show as typed.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setMargin(3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    layout->addWidget(m_description);
    // A null character means that nothing is to be typed after the accepted text.
    connect(m_list, &QListView::doubleClicked, this, [this] { accept(QChar(0)); });
    // Must come after setModel, which creates the selection model used here.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateDescription(); });
}

bool TSynWebCodeCompletion::Show(TCodeInsight *provider, QsciScintilla *editor)
{
    m_editor = editor;
    // Refused only when the provider has no entries at all; a list whose entries are merely
    // filtered out still opens.
    if (!provider || !editor || (provider->FilteredCount() == 0 && provider->Count() == 0)) {
        m_model.setProvider(nullptr);
        // Emitted although nothing was shown, so that the listener can release the provider just
        // as after a normal close.
        emit closed();
        return false;
    }
    // Lets hideEvent do its work again for this opening.
    m_closing = false;
    m_above = false;
    m_model.setProvider(provider);
    // Filtering comes before placing, since the number of rows decides the height.
    refilter(provider->prefix());
    place();
    show();
    raise();
    m_list->setFocus();
    return true;
}

// Only hides; the real clean-up is in hideEvent, because a popup can also be hidden by Qt, for
// instance on a click outside it.
void TSynWebCodeCompletion::Close()
{
    if (isVisible())
        hide();
}

void TSynWebCodeCompletion::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Makes the clean-up and the signal happen once for each opening.
    if (m_closing)
        return;
    m_closing = true;
    // Dropped before the signal, because its handler tells the engine that the completion is over,
    // and the model must not read the provider after that.
    m_model.setProvider(nullptr);
    if (m_editor)
        m_editor->setFocus();
    emit closed();
}

int TSynWebCodeCompletion::currentRow() const
{
    const QModelIndex i = m_list->currentIndex();
    // No current row gives -1, which accept() and updateDescription() test for.
    return i.isValid() ? i.row() : -1;
}

void TSynWebCodeCompletion::refilter(const QString &prefix)
{
    TCodeInsight *p = m_model.provider();
    if (!p)
        return;
    // The row count changes with this call, so the model has to be reset straight after it, before
    // anything reads a row.
    p->Filter(prefix);
    m_model.refresh();
    int row = 0;
    // With this option the provider names the row, and a value outside the list leaves nothing
    // selected. Otherwise the first row is taken.
    if (p->options() & ccoSelectFullMatch)
        row = p->selected();
    if (row >= 0 && row < p->FilteredCount()) {
        m_list->setCurrentIndex(m_model.index(row));
    } else {
        m_list->setCurrentIndex({});
        m_list->scrollToTop();
    }
    // Called directly too, because the selection signal stays silent when there was no current row
    // and there still is none.
    updateDescription();
    // While Show() is still preparing the window it is not visible, so neither closing nor placing
    // happens from here.
    if ((p->options() & ccoCloseIfEmpty) && p->FilteredCount() == 0 && isVisible())
        Close();
    else if (isVisible())
        place();
}

void TSynWebCodeCompletion::updateDescription()
{
    const int row = currentRow();
    TCodeInsight *p = m_model.provider();
    const QString hint = p && row >= 0 ? p->GetHint(row).trimmed() : QString();
    m_description->setText(hint);
    m_description->setVisible(!hint.isEmpty());
}

void TSynWebCodeCompletion::place()
{
    if (!m_editor || !m_model.provider())
        return;
    TCodeInsight *p = m_model.provider();
    const int line = p->request().line;
    // Anchored at the start of the word rather than at the caret, so the list does not wander
    // while the user types.
    const long pos = m_editor->positionFromLineIndex(
        line, byteIndex(m_editor, line, std::max(0, p->prefixColumn())));
    const int x = int(m_editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = int(m_editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, pos));
    const int lineHeight =
        int(m_editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line));
    // For an empty list the size hint is -1, so the minimum of 16 applies.
    const int rowHeight = std::max(16, m_list->sizeHintForRow(0));
    // At least one row and at most m_rows.
    const int rows = std::max(1, std::min(m_rows, std::max(1, p->FilteredCount())));
    const int descHeight = m_description->isVisible()
                               ? std::min(5, std::max(1, int(m_description->text().count(u'\n'))
                                                             + 1))
                                     * m_description->fontMetrics().height() + 6
                               : 0;
    // Kept between 100 and 600 pixels: a column hint of 200 gives 230, one of 700 gives 600.
    const int width = std::max(100, std::min(600, m_list->sizeHintForColumn(0) + 30));
    const int height = rows * rowHeight + 2 * m_list->frameWidth() + descHeight + 2;
    const QPoint below = m_editor->viewport()->mapToGlobal(QPoint(x, y + lineHeight));
    const QPoint lineTop = m_editor->viewport()->mapToGlobal(QPoint(x, y));
    // Null when the point lies on no screen; the primary screen then sets the limits.
    QScreen *screen = QGuiApplication::screenAt(below);
    const QRect avail = screen ? screen->availableGeometry()
                               : QGuiApplication::primaryScreen()->availableGeometry();
    // Once above, the window stays above while it is open.
    if (!m_above && below.y() + height > avail.bottom() && lineTop.y() - height >= avail.top())
        m_above = true;
    QVBoxLayout *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(m_description);
    // Above the line the description goes on top, so the list itself stays next to the text being
    // typed.
    layout->insertWidget(m_above ? 0 : 1, m_description);
    // Shifts the window left when it would cross the right edge: with the edge at 1919, a width of
    // 300 and x at 1800, it starts at 1619. The left edge is applied last and wins if both cannot
    // be met.
    int left = std::min(below.x(), avail.right() - width);
    left = std::max(left, avail.left());
    const int top = m_above ? lineTop.y() - height : below.y();
    setGeometry(left, top, width, height);
}

void TSynWebCodeCompletion::typeIntoEditor(const QString &text)
{
    if (!m_editor)
        return;
    // Replaces the selection, or inserts at the caret if there is none. No key event is involved,
    // so the binding's event filter does not see this text and cannot trigger on it.
    m_editor->replaceSelectedText(text);
}

void TSynWebCodeCompletion::accept(QChar ch)
{
    TCodeInsight *p = m_model.provider();
    const int row = currentRow();
    if (!p || !m_editor || row < 0) {
        Close();
        return;
    }
    // Held by value, since Close() below detaches the provider while the edit is still needed.
    const CompletionEdit edit = p->Accept(row, ch);
    applyCompletionEdit(m_editor, edit);
    const bool swallow = edit.swallow;
    Close();
    // The edit may have used up the character itself; control characters are not typed here
    // either.
    if (!ch.isNull() && !swallow && ch.unicode() >= 32)
        typeIntoEditor(QString(ch));
    // Comes last, so a listener that wants the list again finds the window already closed.
    emit accepted(edit.reopen);
}

// Serves keys that arrive at the editor while the list is open. True means that the editor must
// not see the key.
bool TSynWebCodeCompletion::editorKey(QKeyEvent *event)
{
    if (!isVisible() || !m_model.provider())
        return false;
    if (handleKey(event))
        return true;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // A copy, so that the list accepting or ignoring it does not touch the original event. It
        // passes through this window's own event filter, where handleKey declines navigation keys
        // and thereby lets the list act on them.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(m_list, &copy);
        return true;
    }
    default:
        return false;
    }
}

bool TSynWebCodeCompletion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QFrame::eventFilter(watched, event);
}

bool TSynWebCodeCompletion::handleKey(QKeyEvent *event)
{
    TCodeInsight *p = m_model.provider();
    if (!p || !m_editor)
        return false;
    const TCodeCompletionOptions o = p->options();
    // A copy from before any change; the branches below derive the new prefix from it.
    const QString prefix = p->prefix();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept(QChar(0));
        return true;
    case Qt::Key_Tab:
        // Three outcomes: with accept-only-by-Enter the list closes and a tab is typed; with
        // accept-by-Tab the row is taken; otherwise the list just closes.
        if (o & ccoAcceptOnlyByEnter) {
            Close();
            typeIntoEditor(QStringLiteral("\t"));
        } else if (o & ccoAcceptByTab) {
            accept(QChar(0));
        } else {
            Close();
        }
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    case Qt::Key_Backspace:
        // Nothing is left to shorten, so the key closes the list and leaves the text as it is.
        if (prefix.isEmpty()) {
            Close();
            return true;
        }
        m_editor->SendScintilla(QsciScintilla::SCI_DELETEBACK);
        // Text, provider caret and prefix move together: "str" with the caret at column 12 becomes
        // "st" at 11.
        p->setCaretColumn(p->request().column - 1);
        refilter(prefix.left(prefix.size() - 1));
        return true;
    case Qt::Key_Left:
        if (prefix.isEmpty()) {
            Close();
            return true;
        }
        // Goes back to the start of the word, so the prefix becomes empty and the whole list is
        // offered.
        if (event->modifiers() & Qt::ControlModifier) {
            for (int i = 0; i < prefix.size(); ++i)
                m_editor->SendScintilla(QsciScintilla::SCI_CHARLEFT);
            p->setCaretColumn(p->prefixColumn());
            refilter(QString());
            return true;
        }
        m_editor->SendScintilla((event->modifiers() & Qt::ShiftModifier)
                                    ? QsciScintilla::SCI_CHARLEFTEXTEND
                                    : QsciScintilla::SCI_CHARLEFT);
        p->setCaretColumn(p->request().column - 1);
        refilter(prefix.left(prefix.size() - 1));
        return true;
    case Qt::Key_Right: {
        const QString line = stripLineBreak(m_editor->text(p->request().line));
        const int col = p->request().column;
        // The end of the line counts as a blank.
        const QChar next = col < line.size() ? line[col] : QChar(u' ');
        // At a word break, or with Shift held, the list closes. Otherwise the character passed
        // over joins the prefix: "str" before the "l" of "strlen" becomes "strl".
        if (p->IsWordBreak(next) || (event->modifiers() & Qt::ShiftModifier)) {
            if (event->modifiers() & Qt::ShiftModifier)
                m_editor->SendScintilla(QsciScintilla::SCI_CHARRIGHTEXTEND);
            Close();
            return true;
        }
        m_editor->SendScintilla(QsciScintilla::SCI_CHARRIGHT);
        p->setCaretColumn(col + 1);
        refilter(prefix + next);
        return true;
    }
    case Qt::Key_Delete:
        // Removes what follows the caret, so the prefix and the list stay as they are.
        m_editor->SendScintilla(QsciScintilla::SCI_CLEAR);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false; // the list moves its selection
    default:
        break;
    }
    const QString text = event->text();
    // Keys without a single character of text: combinations with Ctrl or Alt are consumed, others
    // are passed on.
    if (text.size() != 1)
        return event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QChar ch = text[0];
    if (ch.unicode() < 32) {
        Close();
        typeIntoEditor(text);
        return true;
    }
    if (ch == u' ' && (o & ccoSpaceCancel)) {
        Close();
        typeIntoEditor(text);
        return true;
    }
    // The provider judges the character: 0 continues the word, 1 accepts the current row, and any
    // other answer closes the list and types the character.
    switch (p->CharAction(ch)) {
    case 0: {
        typeIntoEditor(text);
        // The provider needs the line with the new character in it and then the moved caret, both
        // before the filter runs again.
        p->setLine(stripLineBreak(m_editor->text(p->request().line)));
        p->setCaretColumn(p->request().column + 1);
        refilter(prefix + ch);
        return true;
    }
    case 1:
        // With this option a character cannot accept a row; it closes the list and is typed as
        // usual.
        if (o & ccoAcceptOnlyByEnter) {
            Close();
            typeIntoEditor(text);
        } else {
            accept(ch);
        }
        return true;
    default:
        Close();
        typeIntoEditor(text);
        return true;
    }
}

// ---- Parameter hint ------------------------------------------------------------------------

TCodeParamHint::TCodeParamHint(QWidget *parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ParamHint"));
    setTextFormat(Qt::RichText);
    setMargin(3);
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    setAutoFillBackground(true);
    setPalette(QToolTip::palette());
}

// Names, parameters and descriptions are escaped, because the label reads its text as HTML and a
// default value may hold "<". For class Foo, function bar, parameters $a and $b and highlight 1,
// the row reads Foo::bar($a, $b) with $b in bold.
QString TCodeParamHint::richText(const ParamHint &hint)
{
    QStringList rows;
    for (const ParamHintLine &l : hint.lines) {
        if (l.description) {
            rows << QStringLiteral("<span style=\"color:grey\">%1</span>")
                        .arg(l.text.toHtmlEscaped());
            continue;
        }
        QString s;
        if (!l.className.isEmpty())
            s += QStringLiteral("<span style=\"color:navy\">%1</span>::")
                     .arg(l.className.toHtmlEscaped());
        s += QStringLiteral("<span style=\"color:green\">%1</span>(")
                 .arg(l.functionName.toHtmlEscaped());
        for (int i = 0; i < l.params.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            const QString p = l.params[i].toHtmlEscaped();
            // A highlight that matches no index leaves all parameters plain.
            s += i == l.highlight ? QStringLiteral("<b>%1</b>").arg(p) : p;
        }
        rows << s + u')';
    }
    return rows.join(QStringLiteral("<br>"));
}

bool TCodeParamHint::showHint(const ParamHint &hint, QsciScintilla *editor)
{
    if (hint.isEmpty() || !editor) {
        hide();
        return false;
    }
    setText(richText(hint));
    // Sizes the label to its text first, since the position below depends on its height.
    adjustSize();
    const long pos = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const int x = int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, pos));
    QPoint at = editor->viewport()->mapToGlobal(QPoint(x, y));
    // The lower edge ends two pixels above the caret's line, which stays readable.
    at.ry() -= height() + 2;
    move(at);
    show();
    return true;
}

// ---- Binding -----------------------------------------------------------------------------

TCodeCompletionBinding::TCodeCompletionBinding(CodeInsightEngine *engine, QsciScintilla *editor,
                                               TSynWebCodeCompletion *window,
                                               TCodeParamHint *hint, QObject *parent)
    : QObject(parent ? parent : editor)
    , m_engine(engine)
    , m_editor(editor)
    , m_window(window)
    , m_hint(hint)
{
    // The filter sees each key before the editor does, which the handling of typed characters
    // below has to allow for.
    editor->installEventFilter(this);
    m_autoTimer.setSingleShot(true);
    m_autoTimer.setInterval(1000);
    connect(&m_autoTimer, &QTimer::timeout, this, &TCodeCompletionBinding::onAutoTimer);
}

CompletionRequest TCodeCompletionBinding::request(QChar typed) const
{
    CompletionRequest r = completionRequestFor(m_editor, typed);
    // The owner's hook may complete the request with what the editor alone cannot tell.
    if (m_decorate)
        m_decorate(r);
    return r;
}

bool TCodeCompletionBinding::openCompletion(QChar typed)
{
    // A pending timer must not open the list a second time.
    m_armed = false;
    if (!m_editor || !m_window)
        return false;
    TCodeInsight *provider = m_engine->complete(request(typed));
    if (!provider)
        return false;
    // After a typed character or the timer, a list without matches does not open, and the engine
    // is told that it is done with. An explicit request, typed as 0, goes on to Show().
    if (provider->FilteredCount() == 0 && typed.unicode() > 0) {
        m_engine->closed();
        return false;
    }
    // The window's signals belong to the editor that opened it last.
    disconnect(m_window, nullptr, this, nullptr);
    connect(m_window, &TSynWebCodeCompletion::closed, this, [this] { m_engine->closed(); });
    connect(m_window, &TSynWebCodeCompletion::accepted, this, [this](bool reopen) {
        if (m_hint)
            m_hint->hide();
        // Queued, so that accept() has returned before the window is shown again.
        if (reopen)
            QMetaObject::invokeMethod(this, [this] { openCompletion(QChar(0)); },
                                      Qt::QueuedConnection);
    });
    return m_window->Show(provider, m_editor);
}

bool TCodeCompletionBinding::showParamHint()
{
    if (!m_editor || !m_hint)
        return false;
    return m_hint->showHint(m_engine->paramHint(request(QChar(0))), m_editor);
}

void TCodeCompletionBinding::onAutoTimer()
{
    // The user may have left the editor or opened the list during the pause.
    if (!m_armed || !m_editor || !m_editor->hasFocus() || (m_window && m_window->isVisible()))
        return;
    int line = 0;
    int index = 0;
    m_editor->getCursorPosition(&line, &index);
    // Opens only if the caret still stands right after the letter: one typed at column 4 needs the
    // caret at 5. The value 1 marks an automatic request, as opposed to 0 for an explicit one.
    if (line == m_armLine && index == m_armColumn + 1)
        openCompletion(QChar(1));
    m_armed = false;
}

bool TCodeCompletionBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // An open list has the first say on each key.
    if (m_window && m_window->isVisible() && m_window->editorKey(key))
        return true;
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_Space) {
        if (mods & Qt::ShiftModifier) {
            showParamHint();
            return true;
        }
        if (!m_editor->isReadOnly() && !(m_window && m_window->isVisible())) {
            openCompletion(QChar(0));
            return true;
        }
    }
    // The hint goes away but the key itself still takes its normal course.
    if (m_hint && m_hint->isVisible() && (ctrl || key->key() == Qt::Key_Escape))
        m_hint->hide();
    const QString text = key->text();
    // Keys that do not type a single character also call off the automatic opening.
    if (text.size() != 1 || ctrl || (mods & Qt::AltModifier)) {
        m_armed = false;
        return false;
    }
    const QChar ch = text[0];
    if (ch.isLetter() || ch == u'_') {
        m_armed = true;
        // The editor has not inserted the letter yet, so this is the position before it;
        // onAutoTimer adds one.
        m_editor->getCursorPosition(&m_armLine, &m_armColumn);
        // Starting a running timer begins its interval anew, so it fires a second after the last
        // letter.
        if (m_engine->options() & ccoAutoTrigger)
            m_autoTimer.start();
    } else {
        m_armed = false;
    }
    if (CodeInsightEngine::isTriggerCharacter(ch) && !m_editor->isReadOnly()) {
        // After the editor has taken the character.
        QMetaObject::invokeMethod(this, [this, ch] {
            // Checked when the call runs, as the list may have opened since it was queued.
            if (!(m_window && m_window->isVisible()))
                openCompletion(ch);
        }, Qt::QueuedConnection);
    }
    return false;
}

} // namespace tessellon
