#include "panels/listgrid.h"

#include "common/atomicfile.h"
#include "panels/log.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QStringDecoder>

#include <algorithm>

namespace tessellon {

namespace {

// Both grids share these texts. They are stored in the rows file as they stand, and insertItem
// writes "Not started" as its own literal, so a changed wording has to be changed there too.
// setData does not compare a value with the list.
QStringList statusChoices()
{
    return {QStringLiteral("Not started"), QStringLiteral("Completed"),
            QStringLiteral("In progress"), QStringLiteral("Deferred")};
}

// The place in this list is the cell index in memory and in the rows file. progressColumn,
// deleteColumn and the row built by insertItem repeat that order by hand, so a column added or
// moved here needs the same change there, and files already written would be read with shifted
// cells.
QList<TListColumn> makeTodoColumns()
{
    using K = TListColumnKind;
    return {
        {QStringLiteral("Notes"), K::MultiLine, {}, 220},
        {QStringLiteral("Priority"), K::Rating, {}, 90},
        {QStringLiteral("Filename"), K::Text, {}, 160},
        {QStringLiteral("Project"), K::Text, {}, 90},
        {QStringLiteral("Resources"), K::Text, {}, 90},
        {QStringLiteral("Start"), K::Date, {}, 80},
        {QStringLiteral("End"), K::Date, {}, 80},
        {QStringLiteral("Status"), K::Choice, statusChoices(), 90},
        {QStringLiteral("Progress"), K::Progress, {}, 80},
        {QStringLiteral("Delete"), K::Delete, {}, 24},
    };
}

QList<TListColumn> makeBugColumns()
{
    using K = TListColumnKind;
    const QStringList resolutions = {
        QStringLiteral("Deferred"), QStringLiteral("Duplicate"), QStringLiteral("Fixed"),
        QStringLiteral("Invalid"), QStringLiteral("Not a bug"), QStringLiteral("Won't fix"),
        QStringLiteral("Works for me")};
    const QStringList severities = {
        QStringLiteral("Unassigned"), QStringLiteral("Idea"), QStringLiteral("Feature Request"),
        QStringLiteral("Annoyance"), QStringLiteral("Content"), QStringLiteral("Trivial"),
        QStringLiteral("Minor"), QStringLiteral("Significant"), QStringLiteral("Critical")};
    return {
        {QStringLiteral("Notes"), K::MultiLine, {}, 220},
        {QStringLiteral("Priority"), K::Rating, {}, 90},
        {QStringLiteral("Filename"), K::Text, {}, 160},
        {QStringLiteral("Project"), K::Text, {}, 90},
        {QStringLiteral("Resources"), K::Text, {}, 90},
        {QStringLiteral("Date"), K::Date, {}, 80},
        {QStringLiteral("Status"), K::Choice, statusChoices(), 90},
        {QStringLiteral("Resolution"), K::Choice, resolutions, 90},
        {QStringLiteral("Severity"), K::Choice, severities, 90},
        {QStringLiteral("Milestones"), K::MultiLine, {}, 120},
        {QStringLiteral("Progress"), K::Progress, {}, 80},
        {QStringLiteral("Delete"), K::Delete, {}, 24},
    };
}

QString decodeRowsText(const QByteArray &bytes)
{
    // The byte-order mark is tested first and cut off before decoding. Neither FF nor FE can occur
    // in valid UTF-8, so this test cannot catch a UTF-8 file by mistake.
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    // 8-bit text: files written elsewhere are UTF-8 on this system; anything that is not
    // valid UTF-8 is taken byte for byte so nothing turns into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The error state is set by the decoding itself, so the text has to be produced before
    // hasError() is asked.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The cell text as read: enclosing quotes dropped, doubled quotes made single.
QString unquoteCell(QString raw)
{
    // The outer quotes go first, then the pairs: "a;""b""" with its enclosing quotes becomes
    // a;""b"" and then a;"b". The size check keeps a cell made of one single quote from being
    // taken as both the opening and the closing one.
    if (raw.size() >= 2 && raw.startsWith(u'"') && raw.endsWith(u'"'))
        raw = raw.mid(1, raw.size() - 2);
    raw.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return raw;
}

// The counterpart of unquoteCell and of the '|' case in readRowsFile; the three have to change
// together. A CR LF inside a cell leaves one '|', since the CR is replaced and the LF dropped. The
// cell a;"b is written as "a;""b", so its ';' is not read as a separator.
QString cellForFile(const QString &cell)
{
    QString text = cell;
    text.replace(u'\r', u'|');
    text.remove(u'\n');
    if (text.contains(u';') || text.contains(u'"'))
        text = u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

// Empty, non-numeric or overflowing text counts as 0. A row with an empty progress cell is
// therefore unfinished and sorts together with the rows at 0.
int numberOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The lists are built once, on the first call, and live until the program ends, so callers may
// hold the returned reference. data() asks for them for each cell, which would be costly if they
// were rebuilt.
const QList<TListColumn> &listColumns(TListKind kind)
{
    static const QList<TListColumn> todo = makeTodoColumns();
    static const QList<TListColumn> bug = makeBugColumns();
    return kind == TListKind::Todo ? todo : bug;
}

// Has to equal the index of the Progress entry in makeTodoColumns and makeBugColumns; isFinished
// reads the cell at this index.
int progressColumn(TListKind kind)
{
    return kind == TListKind::Todo ? 8 : 10;
}

// Has to equal the index of the Delete entry, the last one of each column table. normalised writes
// to the cell at this index.
int deleteColumn(TListKind kind)
{
    return kind == TListKind::Todo ? 9 : 11;
}

QString listDateText(const QDate &date)
{
    // An invalid date has day, month and year 0 and gives "0-0-0", which parseListDate reads back
    // as an invalid date.
    return QStringLiteral("%1-%2-%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QDate parseListDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'-');
    if (parts.size() != 3)
        return {};
    bool okD = false, okM = false, okY = false;
    // The text runs day, month, year while QDate takes year, month, day, hence the reversed parts.
    // A day the month does not have, as in "31-2-2026", also gives an invalid date.
    const QDate date(parts[2].toInt(&okY), parts[1].toInt(&okM), parts[0].toInt(&okD));
    return okD && okM && okY ? date : QDate();
}

QByteArray writeRowsFile(const QList<TListRow> &rows)
{
    QString text;
    for (const TListRow &row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString &cell : row)
            cells << cellForFile(cell);
        text += cells.join(u';') + QStringLiteral("\r\n");
    }
    // The length is passed explicitly for the two mark bytes. The loop then puts the low byte of
    // each UTF-16 unit first, whatever the byte order of the machine: 'A' becomes 41 00.
    // Characters outside the basic plane are two units and are written one after the other.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

QList<TListRow> readRowsFile(const QByteArray &bytes)
{
    const QString text = decodeRowsText(bytes);
    QList<TListRow> rows;
    TListRow row;
    QString cell;
    // Counts the quotes of the current cell. An odd count means the reader is inside a quoted
    // part; a doubled quote adds two and leaves that state as it was.
    int quotes = 0;
    bool pending = false; // something of the current row has been read
    // Every cell ends here, so the quote count restarts for each one. The raw text still has its
    // quotes up to this point, because unquoteCell needs to see the enclosing pair.
    auto endCell = [&] {
        row << unquoteCell(cell);
        cell.clear();
        quotes = 0;
    };
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            ++quotes;
            cell += c;
            pending = true;
            break;
        case u';':
            // In "a;b";c the first ';' comes after one quote and stays in the cell, while the
            // second comes after two and ends it.
            if (quotes % 2 == 1) {
                cell += c;
            } else {
                endCell();
            }
            pending = true;
            break;
        case u'|':
            cell += QStringLiteral("\r\n");
            pending = true;
            break;
        // CR is skipped and LF alone ends a row, so files with either CR LF or plain LF line ends
        // are read alike.
        case u'\r':
            break;
        case u'\n':
            // A line break ends the row even inside an open quote, which limits an unbalanced
            // quote to its own line. An empty line gives a row with one empty cell.
            endCell();
            rows << row;
            row.clear();
            pending = false;
            break;
        default:
            cell += c;
            pending = true;
            break;
        }
    }
    if (pending) {
        // Text after the last line break is the next cell of the last row.
        endCell();
        // For "a;b\r\nc" the result is one row a, b, c. Only a text without any line break makes a
        // row of its own here.
        if (rows.isEmpty())
            rows << row;
        else
            rows.last() << row;
    }
    return rows;
}

// Gives one entry per grid column, each at its natural place. readGridLayout fills only entries
// that already exist, so a layout made here is a suitable start for it.
TGridLayout TGridLayout::defaults(TListKind kind)
{
    TGridLayout layout;
    const QList<TListColumn> &columns = listColumns(kind);
    for (int i = 0; i < columns.size(); ++i) {
        Column column;
        column.position = i;
        column.width = columns[i].defaultWidth;
        layout.columns << column;
    }
    return layout;
}

QByteArray writeGridLayout(const TGridLayout &layout)
{
    QString text;
    const QString crlf = QStringLiteral("\r\n");
    text += QStringLiteral("[Common]") + crlf;
    text += QStringLiteral("ColumnsCount=%1").arg(layout.columns.size()) + crlf;
    // Writes one section with a line per column, "Column0=..." onwards; valueOf picks the field.
    // readGridLayout looks for the same section and key names in lower case, so a name changed
    // here must be changed there as well.
    auto section = [&](const QString &name, auto valueOf) {
        text += crlf + u'[' + name + u']' + crlf;
        for (int i = 0; i < layout.columns.size(); ++i)
            text += QStringLiteral("Column%1=").arg(i) + valueOf(layout.columns[i]) + crlf;
    };
    using C = TGridLayout::Column;
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    section(QStringLiteral("Columns Sort Kind"), [](const C &c) {
        return c.descending ? QStringLiteral("Descending") : QStringLiteral("Ascending");
    });
    section(QStringLiteral("Visible Columns"), [&](const C &c) { return flag(c.visible); });
    section(QStringLiteral("Sorted"), [&](const C &c) { return flag(c.sorted); });
    section(QStringLiteral("Positions"), [](const C &c) { return QString::number(c.position); });
    section(QStringLiteral("Columns Sizes"), [](const C &c) { return QString::number(c.width); });
    return text.toUtf8();
}

bool readGridLayout(const QByteArray &bytes, TGridLayout *layout)
{
    // All lines are collected first, by section and key in lower case, so the order of sections
    // does not matter. When a key is repeated within a section, the last value wins.
    QHash<QString, QHash<QString, QString>> sections;
    QString current;
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // Only the first '=' separates, so a value may hold further ones. A line without '=' or
        // with nothing before it is passed over.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            sections[current].insert(line.left(eq).trimmed().toLower(),
                                     line.mid(eq + 1).trimmed());
    }
    bool ok = false;
    const int count = sections.value(QStringLiteral("common"))
                          .value(QStringLiteral("columnscount"))
                          .toInt(&ok);
    // Returns before anything is written to the layout, so a failed read leaves the caller's
    // values as they were.
    if (!ok || count <= 0)
        return false;
    // An absent section acts like an empty one and gives no value. The text is returned as a copy,
    // because the hash it comes from lives only as long as this call.
    auto value = [&](const char *section, int i) -> std::optional<QString> {
        const auto &keys = sections.value(QString::fromLatin1(section));
        const auto it = keys.find(QStringLiteral("column%1").arg(i));
        if (it == keys.end())
            return std::nullopt;
        return *it;
    };
    // Only the columns the grid has; a file with more or fewer keeps the rest as they are.
    for (int i = 0; i < std::min<int>(count, layout->columns.size()); ++i) {
        TGridLayout::Column &c = layout->columns[i];
        if (auto v = value("columns sort kind", i))
            c.descending = v->compare(QStringLiteral("Descending"), Qt::CaseInsensitive) == 0;
        // Unexpected text leans towards the plain look: anything but "0" leaves the column
        // visible, while only "1" marks it as sorted.
        if (auto v = value("visible columns", i))
            c.visible = *v != QStringLiteral("0");
        if (auto v = value("sorted", i))
            c.sorted = *v == QStringLiteral("1");
        if (auto v = value("positions", i)) {
            // A position that is no number or lies outside the grid is ignored and the former one
            // stays. With 10 columns, 0 to 9 are accepted.
            const int p = v->toInt(&ok);
            if (ok && p >= 0 && p < layout->columns.size())
                c.position = p;
        }
        if (auto v = value("columns sizes", i)) {
            const int w = v->toInt(&ok);
            if (ok && w >= 0)
                c.width = w;
        }
    }
    return true;
}

TListGridModel::TListGridModel(TListKind kind, QObject *parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
{
}

TListRow TListGridModel::normalised(TListRow row) const
{
    const int columns = listColumns(m_kind).size();
    while (row.size() < columns)
        row << QString();
    // Cells beyond the grid's columns are kept so that writing the file loses nothing.
    if (row[deleteColumn(m_kind)].isEmpty())
        row[deleteColumn(m_kind)] = QStringLiteral("0");
    return row;
}

bool TListGridModel::load(QString *error)
{
    // No path and no file both count as success with nothing to add. Rows are appended to those
    // already present, so a second call would add the file's rows again.
    if (m_filePath.isEmpty() || !QFile::exists(m_filePath))
        return true;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        // Unreadable: keep it out of the way so that the next save does not replace it.
        const QString aside = setAsideDamagedFile(m_filePath);
        // With an empty path save() writes nothing, so when the file could not be moved away,
        // later changes stay in memory and the file on disk is left alone.
        if (aside.isEmpty())
            m_filePath.clear();
        return false;
    }
    appendRows(readRowsFile(file.readAll()));
    return true;
}

bool TListGridModel::save(QString *error) const
{
    // Reports success while saving is off, so changed() raises no saveFailed for a model without a
    // file.
    if (m_filePath.isEmpty())
        return true;
    return writeFileAtomically(m_filePath, writeRowsFile(m_rows), error);
}

// Called after the model's end or change signals, when rows and views agree again. A failed write
// does not undo the change: the row stays in memory, the caller still gets its normal result, and
// saveFailed carries the error. The next change tries the whole file again.
void TListGridModel::changed()
{
    QString error;
    if (!save(&error)) {
        qCWarning(lcPanels) << "cannot write" << m_filePath << error;
        emit saveFailed(error);
    }
}

void TListGridModel::appendRows(const QList<TListRow> &rows)
{
    // beginInsertRows takes the first and last new index, and with no rows the last would come
    // before the first. Two rows added to three give 3 and 4.
    if (rows.isEmpty())
        return;
    beginInsertRows({}, m_rows.size(), m_rows.size() + rows.size() - 1);
    for (const TListRow &row : rows)
        m_rows << normalised(row);
    endInsertRows();
}

int TListGridModel::insertItem(const QString &fileName, const QString &resources,
                               const QDate &today)
{
    TListRow row;
    const QString date = listDateText(today);
    if (m_kind == TListKind::Todo) {
        row = {QString(), QStringLiteral("0"), fileName, QString(), resources, date, date,
               QStringLiteral("Not started"), QStringLiteral("0"), QStringLiteral("0")};
    } else {
        row = {QString(), QStringLiteral("0"), fileName, QString(), resources, date, QString(),
               QString(), QString(), QString(), QStringLiteral("0"), QStringLiteral("0")};
    }
    const int index = m_rows.size();
    beginInsertRows({}, index, index);
    m_rows << row;
    endInsertRows();
    changed();
    return index;
}

bool TListGridModel::removeItem(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    changed();
    return true;
}

bool TListGridModel::moveItem(int row, int delta)
{
    // Row 2 with delta -1 gives target 1. The limits of both rows are checked before moveItemTo
    // does the move and the saving.
    const int target = row + delta;
    if (row < 0 || row >= m_rows.size() || target < 0 || target >= m_rows.size() || delta == 0)
        return false;
    return moveItemTo(row, target);
}

bool TListGridModel::moveItemTo(int from, int to)
{
    if (from < 0 || from >= m_rows.size() || to < 0 || to >= m_rows.size() || from == to)
        return false;
    // beginMoveRows takes the destination as the index before which the row goes.
    const int destination = to > from ? to + 1 : to;
    // With four rows, moving 1 to 3 passes destination 4, while moving 3 to 1 passes 1.
    // QList::move takes the final index instead, so it gets `to` unchanged. Without the added one,
    // moving 1 to 2 would name the row's own place, which Qt refuses.
    beginMoveRows({}, from, from, {}, destination);
    m_rows.move(from, to);
    endMoveRows();
    changed();
    return true;
}

bool TListGridModel::isRefusedValue(const QVariant &value)
{
    // The comparison is on the text form, so the number -1 is refused as well. setData asks this
    // before it clamps; otherwise -1 in a rating or progress cell would be stored as 0.
    return value.toString() == QStringLiteral("-1");
}

bool TListGridModel::isFinished(int row) const
{
    // The range check comes first, so any row number may be passed; one outside the list is simply
    // not finished.
    return row >= 0 && row < m_rows.size() && numberOf(m_rows[row][progressColumn(m_kind)]) >= 100;
}

QString TListGridModel::exportHtml(const QList<int> &visibleColumns) const
{
    const QList<TListColumn> &columns = listColumns(m_kind);
    QString html = QStringLiteral(
        "<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body>\r\n"
        "<table width=\"100%\" border=\"1\">\r\n<tr>");
    // The columns appear in the order given. Each index has to be a valid column of this grid,
    // since the caption is fetched without a check.
    for (int c : visibleColumns)
        html += QStringLiteral("<td><b>%1</b></td>").arg(columns[c].caption.toHtmlEscaped());
    html += QStringLiteral("</tr>\r\n");
    for (const TListRow &row : m_rows) {
        html += QStringLiteral("<tr>");
        for (int c : visibleColumns) {
            // Escaping comes before the line breaks are turned into <br>; the other way round the
            // tags themselves would be escaped and show up as text. The &nbsp; for an empty cell
            // is likewise added afterwards.
            QString cell = row.value(c).toHtmlEscaped();
            cell.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
            html += QStringLiteral("<td>%1</td>").arg(cell.isEmpty() ? QStringLiteral("&nbsp;")
                                                                      : cell);
        }
        html += QStringLiteral("</tr>\r\n");
    }
    html += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    return html;
}

int TListGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TListGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(listColumns(m_kind).size());
}

QVariant TListGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QString &cell = m_rows[index.row()][index.column()];
    const TListColumnKind kind = listColumns(m_kind)[index.column()].kind;
    switch (role) {
    case Qt::DisplayRole:
        // The delete cell shows no text, though its stored "0" is still returned for editing.
        // Ratings and progress are handed out as numbers, so a delegate need not parse them.
        if (kind == TListColumnKind::Delete)
            return {};
        if (kind == TListColumnKind::Rating || kind == TListColumnKind::Progress)
            return numberOf(cell);
        return cell;
    case Qt::EditRole:
        if (kind == TListColumnKind::Rating || kind == TListColumnKind::Progress)
            return numberOf(cell);
        return cell;
    case Qt::ToolTipRole:
        if (kind == TListColumnKind::Delete)
            return m_kind == TListKind::Todo ? tr("Delete Todo") : tr("Delete Bug");
        return {};
    case Qt::ForegroundRole:
        if (isFinished(index.row())) {
            // The palette belongs to the running GUI application; without one a fixed grey is
            // used. Both this and the font below are decided per row, so every cell of a finished
            // row looks alike.
            if (qGuiApp)
                return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return QColor(Qt::gray);
        }
        return {};
    case Qt::FontRole:
        if (isFinished(index.row())) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

bool TListGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    if (isRefusedValue(value))
        return false;
    QString text = value.toString();
    const TListColumnKind kind = listColumns(m_kind)[index.column()].kind;
    // Numbers are brought into range before storing: progress 150 becomes "100", and text that is
    // no number becomes "0". Only a real QDate is reformatted; a date that arrives as text is
    // stored as it is.
    if (kind == TListColumnKind::Rating)
        text = QString::number(std::clamp(value.toInt(), 0, 6));
    else if (kind == TListColumnKind::Progress)
        text = QString::number(std::clamp(value.toInt(), 0, 100));
    else if (kind == TListColumnKind::Date && value.typeId() == QMetaType::QDate)
        text = listDateText(value.toDate());
    QString &cell = m_rows[index.row()][index.column()];
    // Compared after conversion, so entering 150 where "100" is stored counts as unchanged. It is
    // still a success for the editor, but nothing is signalled or written.
    if (cell == text)
        return true;
    cell = text;
    // The whole row: a finished row changes its look in every cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    changed();
    return true;
}

Qt::ItemFlags TListGridModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the area outside the rows. Only it accepts drops, so a dragged
    // row lands between others and not on top of one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (listColumns(m_kind)[index.column()].kind != TListColumnKind::Delete)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TListGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return listColumns(m_kind)[section].kind == TListColumnKind::Delete
                   ? QVariant()
                   : QVariant(listColumns(m_kind)[section].caption);
    return {};
}

void TListGridModel::sort(int column, Qt::SortOrder order)
{
    // Sorting reorders the rows themselves, and the new order is written to the file; there is no
    // way back to the former one. A column outside the grid leaves the order alone.
    if (column < 0 || column >= columnCount())
        return;
    const TListColumnKind kind = listColumns(m_kind)[column].kind;
    if (kind == TListColumnKind::Delete)
        return;
    // Numbers and dates are compared by value, since as text "10" would come before "9" and
    // "10-1-2026" before "9-1-2026". Dates that cannot be read are invalid and come first in
    // ascending order.
    auto less = [&](const TListRow &a, const TListRow &b) {
        const QString &x = a[column];
        const QString &y = b[column];
        switch (kind) {
        case TListColumnKind::Rating:
        case TListColumnKind::Progress:
            return numberOf(x) < numberOf(y);
        case TListColumnKind::Date:
            return parseListDate(x) < parseListDate(y);
        default:
            return QString::localeAwareCompare(x, y) < 0;
        }
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the signal, because views and proxies may create persistent indexes while they
    // handle it.
    const QModelIndexList before = persistentIndexList();
    // Row numbers are sorted in place of the rows, so that the old place of each row stays known
    // for the index update below.
    QList<int> order_(m_rows.size());
    for (int i = 0; i < order_.size(); ++i)
        order_[i] = i;
    // Descending order swaps the arguments and does not reverse the result, so rows with equal
    // cells keep their relative order in both directions. Ratings 2, 5, 2 sorted descending give
    // the old rows 1, 0, 2.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(m_rows[a], m_rows[b])
                                           : less(m_rows[b], m_rows[a]);
    });
    QList<TListRow> sorted;
    // The inverse of order_: with order_ 2, 0, 1 the old row 2 comes first, so newPlace[2] is 0,
    // newPlace[0] is 1 and newPlace[1] is 2.
    QList<int> newPlace(m_rows.size());
    for (int i = 0; i < order_.size(); ++i) {
        sorted << m_rows[order_[i]];
        newPlace[order_[i]] = i;
    }
    m_rows = sorted;
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after << index(newPlace[i.row()], i.column());
    // Selections and other persistent indexes follow their row to its new place. This has to
    // happen before layoutChanged, when views start to use them again.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    changed();
}

} // namespace tessellon
