/*
 * Presents search results as a three-level tree for Qt views: a root row, file rows and line rows.
 * reset must come first, because addFile drops its input while there is no root row. Each addFile
 * call then places a file by name or extends the one already there, and announces the new rows and
 * the changed counts. The functions that take an index tell the levels apart by its internal
 * pointer, after ruling out an invalid index, whose pointer is null like the root's.
 */
#include "search/searchresultsmodel.h"

#include <algorithm>

namespace tessellon {

// internalPointer of an index: null for the root row, the model itself for a file row (a child
// of the root), the file's node for a line row. Nodes are stable, so indexes stay valid while
// files stream in.

SearchResultsModel::SearchResultsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

SearchResultsModel::~SearchResultsModel() = default;

QString SearchResultsModel::escapeMarkup(const QString &text)
{
    QString out = text;
    // '&' goes first; replaced later, it would also hit the entities made here and turn "&lt;"
    // into "&amp;lt;".
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

// The nodes are freed between the begin and end calls, so that views drop the indexes that point
// to them.
void SearchResultsModel::reset(const QString &searchText, const QString &replaceText,
                               bool replaced)
{
    beginResetModel();
    m_files.clear();
    m_total = 0;
    m_hasRoot = true;
    m_searchText = searchText;
    m_replaceText = replaceText;
    m_replaced = replaced;
    endResetModel();
}

void SearchResultsModel::clear()
{
    beginResetModel();
    m_files.clear();
    m_total = 0;
    // Without a root row rowCount gives 0 at the top level and the tree is empty, whereas after
    // reset it still shows the root with a total of 0.
    m_hasRoot = false;
    endResetModel();
}

void SearchResultsModel::addFile(const SearchFileResult &file)
{
    // Empty results are refused also because a row insertion needs a range of at least one row.
    if (file.lines.isEmpty() || !m_hasRoot)
        return;
    // Uses the same order as SearchResultList, so a file has the same row here as its index there
    // when both receive the same results.
    const auto it = std::lower_bound(m_files.begin(), m_files.end(), file.fileName,
                                     [](const std::unique_ptr<FileNode> &n, const QString &name) {
                                         return SearchResultList::lessThan(n->result.fileName,
                                                                           name);
                                     });
    const int row = int(it - m_files.begin());
    m_total += file.matchCount;
    if (it != m_files.end() && (*it)->result.fileName == file.fileName) {
        FileNode *node = it->get();
        const QModelIndex parent = fileIndex(row);
        const int first = int(node->result.lines.size());
        // The range is inclusive and given in the numbering after the insertion: 2 lines added to
        // 3 are rows 3 to 4. The node may change only between the begin and end calls.
        beginInsertRows(parent, first, first + int(file.lines.size()) - 1);
        node->result.lines += file.lines;
        node->result.matchCount += file.matchCount;
        endInsertRows();
        // The file row shows its match count, which no row insertion makes a view read again.
        emit dataChanged(parent, parent);
    } else {
        beginInsertRows(rootIndex(), row, row);
        auto node = std::make_unique<FileNode>();
        node->result = file;
        // Only the owning pointers move inside the vector; the nodes keep their addresses, on
        // which the indexes of line rows depend.
        m_files.insert(m_files.begin() + row, std::move(node));
        endInsertRows();
    }
    const QModelIndex root = rootIndex();
    // Both branches raise the total shown in the root row.
    emit dataChanged(root, root);
}

QModelIndex SearchResultsModel::rootIndex() const
{
    return m_hasRoot ? createIndex(0, 0, nullptr) : QModelIndex();
}

QModelIndex SearchResultsModel::fileIndex(int row) const
{
    if (row < 0 || row >= int(m_files.size()))
        return {};
    // The model's address serves as a mark that is compared but not read as a node; no FileNode
    // can share it.
    return createIndex(row, 0, const_cast<SearchResultsModel *>(this));
}

int SearchResultsModel::rowOf(const FileNode *node) const
{
    // A line index holds its node but not the file's current row, which shifts when files are
    // inserted before it. The binary search finds the row by name, which requires that names are
    // unique and do not change once a node is in the list.
    const auto it = std::lower_bound(m_files.begin(), m_files.end(), node->result.fileName,
                                     [](const std::unique_ptr<FileNode> &n, const QString &name) {
                                         return SearchResultList::lessThan(n->result.fileName,
                                                                           name);
                                     });
    return int(it - m_files.begin());
}

QModelIndex SearchResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // An invalid parent is the invisible top level, whose single child is the root row.
    if (!parent.isValid())
        return row == 0 && m_hasRoot ? rootIndex() : QModelIndex();
    if (parent.internalPointer() == nullptr)
        return fileIndex(row);
    // For a file parent, its row picks the node, and that node becomes the pointer of the line
    // index, so parent can find the way back.
    if (parent.internalPointer() == this) {
        const FileNode *node = m_files.at(parent.row()).get();
        if (row >= node->result.lines.size())
            return {};
        return createIndex(row, 0, const_cast<FileNode *>(node));
    }
    // Line rows have no children.
    return {};
}

QModelIndex SearchResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalPointer() == nullptr)
        return {};
    if (child.internalPointer() == this)
        return rootIndex();
    // For a line row, the pointer leads to its file node and rowOf gives that file's present row.
    return fileIndex(rowOf(static_cast<const FileNode *>(child.internalPointer())));
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_hasRoot ? 1 : 0;
    if (parent.internalPointer() == nullptr)
        return int(m_files.size());
    if (parent.internalPointer() == this)
        return int(m_files.at(parent.row())->result.lines.size());
    return 0;
}

int SearchResultsModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QString SearchResultsModel::rootText(bool markup) const
{
    if (!markup) {
        return m_replaced ? QStringLiteral("\"%1\" -> \"%2\" (%3)")
                                .arg(m_searchText, m_replaceText)
                                .arg(m_total)
                          : QStringLiteral("\"%1\"  (%2)").arg(m_searchText).arg(m_total);
    }
    if (m_replaced) {
        // Only the user's texts are escaped, so a searched "<b>" shows literally while the tags of
        // the pattern keep their effect.
        return QStringLiteral("<B>\"%1\"</B> -> <B>\"%2\"</B> <FONT COLOR=\"#FF0000\">(%3)</FONT>")
            .arg(escapeMarkup(m_searchText), escapeMarkup(m_replaceText))
            .arg(m_total);
    }
    return QStringLiteral("<B>\"%1\"</B>  <FONT COLOR=\"#FF0000\">(%2)</FONT>")
        .arg(escapeMarkup(m_searchText))
        .arg(m_total);
}

QString SearchResultsModel::lineText(const SearchLineResult &line, bool markup) const
{
    if (!markup) {
        return QStringLiteral("Line %1 (%2): %3")
            .arg(line.line + 1)
            .arg(line.spans.size())
            .arg(line.text);
    }
    QString body;
    qsizetype at = 0;
    // Spans count characters of the raw text, so each piece is cut first and escaped afterwards:
    // "a<b" with span (2,1) becomes "a&lt;<B>b</B>". Escaping the whole line beforehand would
    // shift the positions.
    for (const MatchSpan &span : line.spans) {
        body += escapeMarkup(line.text.mid(at, span.start - at));
        body += QLatin1String("<B>") + escapeMarkup(line.text.mid(span.start, span.length)) +
                QLatin1String("</B>");
        at = span.start + span.length;
    }
    body += escapeMarkup(line.text.mid(at));
    return QStringLiteral("Line %1 <FONT COLOR=\"#FF0000\">(%2)</FONT>: %3")
        .arg(line.line + 1)
        .arg(line.spans.size())
        .arg(body);
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool markup = role == MarkupRole;
    if (index.internalPointer() == nullptr) {
        if (role == Qt::DisplayRole || markup)
            return rootText(markup);
        if (role == KindRole)
            return RootRow;
        return {};
    }
    if (index.internalPointer() == this) {
        const SearchFileResult &file = m_files.at(index.row())->result;
        switch (role) {
        case Qt::DisplayRole: return QStringLiteral("%1 (%2)").arg(file.fileName).arg(file.matchCount);
        case MarkupRole:
            return QStringLiteral("%1 <FONT COLOR=\"#FF0000\">(%2)</FONT>")
                .arg(escapeMarkup(file.fileName))
                .arg(file.matchCount);
        case FileRole: return file.fileName;
        // A file row answers with the position of its first stored line and match, so it can be
        // used as a target like a line row.
        case LineRole: return file.lines.isEmpty() ? 0 : file.lines.first().line;
        case ColumnRole:
            return file.lines.isEmpty() || file.lines.first().spans.isEmpty()
                       ? 0
                       : int(file.lines.first().spans.first().start);
        case KindRole: return FileRow;
        default: return {};
        }
    }
    // Only line rows get this far. The cast is valid because the null pointer and the model's own
    // address were handled above.
    const auto *node = static_cast<const FileNode *>(index.internalPointer());
    const SearchLineResult &line = node->result.lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case MarkupRole: return lineText(line, markup);
    case FileRole: return node->result.fileName;
    case LineRole: return line.line;
    // After a replace this is the start of the first replacement in the new text.
    case ColumnRole: return line.spans.isEmpty() ? 0 : int(line.spans.first().start);
    case KindRole: return LineRow;
    default: return {};
    }
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex &index) const
{
    // Must precede the null test below, or an invalid index would get the root's flags.
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.internalPointer() == nullptr)
        return Qt::ItemIsEnabled; // the root can be neither selected nor focused
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace tessellon
