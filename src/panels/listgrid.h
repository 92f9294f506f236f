#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessellon {

// The two grids of work items the user fills by hand.
enum class TListKind { Todo, Bug };

enum class TListColumnKind { Text, MultiLine, Rating, Date, Choice, Progress, Delete };

struct TListColumn
{
    QString caption;
    TListColumnKind kind = TListColumnKind::Text;
    QStringList choices; // Choice columns
    int defaultWidth = 100;
};

// The columns of a grid, in file order.
const QList<TListColumn> &listColumns(TListKind kind);
// Column indexes shared by both grids.
inline constexpr int kNotesColumn = 0;
inline constexpr int kPriorityColumn = 1;
inline constexpr int kFilenameColumn = 2;
int progressColumn(TListKind kind);
int deleteColumn(TListKind kind);

// A date as the grids write it: day, month and year without leading zeros ("5-3-2026").
QString listDateText(const QDate &date);
// Reads that form back (also with leading zeros); invalid when it is not a date.
QDate parseListDate(const QString &text);

using TListRow = QStringList;

// Rows file ("todo.txt", "bug.txt", and the CSV export): UTF-16LE with a byte-order mark,
// one CR LF line per row, cells joined by ';', a line break inside a cell written as '|', a
// cell holding ';' or '"' quoted with doubled inner quotes.
QByteArray writeRowsFile(const QList<TListRow> &rows);
// Reads a rows file: UTF-16 by its byte-order mark, else 8-bit text (UTF-8 when it is valid
// UTF-8, else Latin-1); '|' inside a cell reads as a line break.
QList<TListRow> readRowsFile(const QByteArray &bytes);

// Column layout of a grid ("todo.ini", "bug.ini").
struct TGridLayout
{
    struct Column
    {
        bool descending = false;
        bool visible = true;
        bool sorted = false;
        int position = 0;
        int width = 100;
    };
    QList<Column> columns;
    static TGridLayout defaults(TListKind kind);
};
QByteArray writeGridLayout(const TGridLayout &layout);
// Values missing from the text keep those of `layout`; false when the text holds no
// "Common" section with a column count.
bool readGridLayout(const QByteArray &text, TGridLayout *layout);

// The rows of one grid. Every change (edit, insert, delete, move, sort, rows read) is written
// to the rows file at once, atomically, so a crash loses nothing.
class TListGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TListGridModel(TListKind kind, QObject *parent = nullptr);

    TListKind kind() const { return m_kind; }
    const QList<TListRow> &rows() const { return m_rows; }

    // The rows file every change is written to; empty turns saving off.
    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    // Appends the rows of the rows file (a missing file adds nothing). A file that cannot be
    // read is set aside so it is not overwritten.
    bool load(QString *error = nullptr);
    bool save(QString *error = nullptr) const;
    // Appends the rows of a rows file's content (no save).
    void appendRows(const QList<TListRow> &rows);

    // Appends a row with the values of a new item; returns its index.
    int insertItem(const QString &fileName, const QString &resources,
                   const QDate &today = QDate::currentDate());
    bool removeItem(int row);
    // Swaps `row` with its neighbour (delta -1 or +1); false at the ends.
    bool moveItem(int row, int delta);
    // Moves a row to a new place (drag and drop): `to` is the index before the move.
    bool moveItemTo(int from, int to);

    // The text "-1" is refused in every cell.
    static bool isRefusedValue(const QVariant &value);
    // Whether a row is finished (progress 100 or more): drawn grey and struck through.
    bool isFinished(int row) const;

    // An HTML page holding the captions and cells of the given columns.
    QString exportHtml(const QList<int> &visibleColumns) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value,
                 int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A change could not be written to the rows file.
    void saveFailed(const QString &error);

private:
    void changed();
    TListRow normalised(TListRow row) const;

    TListKind m_kind;
    QList<TListRow> m_rows;
    QString m_filePath;
};

} // namespace tessellon
