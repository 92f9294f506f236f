#include "panels/inlineitems.h"

namespace tessellon {

void TInlineItemsModel::setItems(const QList<TInlineItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

QString TInlineItemsModel::positionText(const TInlineItem &item)
{
    return tr("Ln") + QStringLiteral(" %1 : ").arg(item.line) + tr("Col")
           + QStringLiteral(" %1").arg(item.column);
}

QString TInlineItemsModel::descriptionText(const TInlineItem &item)
{
    // Every code unit up to 32 counts as blank. "  ab\n" gives start 2 and end 4, so "ab" remains;
    // a text of blanks alone ends with start equal to end and gives an empty string.
    qsizetype start = 0;
    qsizetype end = item.text.size();
    while (start < end && item.text[start].unicode() <= 32)
        ++start;
    while (end > start && item.text[end - 1].unicode() <= 32)
        --end;
    return item.text.mid(start, end - start);
}

int TInlineItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int TInlineItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TInlineItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size() || role != Qt::DisplayRole)
        return {};
    const TInlineItem &item = m_items[index.row()];
    return index.column() == 0 ? positionText(item) : descriptionText(item);
}

QVariant TInlineItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? tr("Position") : tr("Description");
}

QString inlineCommentText(bool html, const QString &marker, const QString &comment)
{
    QString text = comment;
    if (!html) {
        // A line comment ends at a line break or at "?>"; either would turn the rest of the
        // comment into code.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        // The CR LF pairs are already gone here, so "a\r\nb" gets one blank, not two.
        text.replace(u'\r', u' ');
        text.replace(u'\n', u' ');
        text.replace(QStringLiteral("?>"), QStringLiteral("? >"));
        return QStringLiteral("//") + marker + text;
    }
    text.replace(QStringLiteral("-->"), QStringLiteral("-- >"));
    return QStringLiteral("<!--") + marker + text + QStringLiteral("-->");
}

} // namespace tessellon
