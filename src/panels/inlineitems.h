#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace tessellon {

// One TODO or BUG comment of the active document, as the syntax check reports it: the
// comment's text (after the marker) and where that text starts (1-based).
struct TInlineItem
{
    int line = 0;
    int column = 1;
    QString text;
};

// The inline TODO or bug list: "Position" ("Ln 3 : Col 7") and "Description" (the text
// without surrounding blanks and control characters).
class TInlineItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setItems(const QList<TInlineItem> &items);
    const QList<TInlineItem> &items() const { return m_items; }

    static QString positionText(const TInlineItem &item);
    static QString descriptionText(const TInlineItem &item);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<TInlineItem> m_items;
};

// The comment a "New Inline ... Item" command writes: "//" + marker + comment for PHP,
// "<!--" + marker + comment + "-->" for HTML. A "-->" inside an HTML comment's text would end
// the comment early and turn the rest into markup, so it is broken up as "-- >"; in a PHP
// line comment, line breaks become blanks and "?>" is broken up as "? >" for the same reason.
QString inlineCommentText(bool html, const QString &marker, const QString &comment);

} // namespace tessellon
