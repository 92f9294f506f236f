#pragma once

#include "search/searchresults.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

namespace tessellon {

// The "Search Results" tree: one root row (the search, its replacement and the total), one row
// per file in name order with its match count, one row per result line. Rows stream in while a
// search over files runs.
class SearchResultsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        MarkupRole = Qt::UserRole + 1, // bold and coloured text (a small HTML subset)
        FileRole,                      // the file of a file or line row
        LineRole,                      // 0-based line of a line row (a file row: its first)
        ColumnRole,                    // 0-based column of the first match of a line row
        KindRole,                      // RowKind
    };
    enum RowKind { RootRow, FileRow, LineRow };

    explicit SearchResultsModel(QObject *parent = nullptr);
    ~SearchResultsModel() override;

    // Starts a new result set: empty tree, root row for this search.
    void reset(const QString &searchText, const QString &replaceText, bool replaced);
    void clear();
    // Adds (or merges) one file's results.
    void addFile(const SearchFileResult &file);

    int fileCount() const { return int(m_files.size()); }
    int totalMatches() const { return m_total; }
    QModelIndex rootIndex() const;
    QModelIndex fileIndex(int row) const;

    static QString escapeMarkup(const QString &text);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct FileNode {
        SearchFileResult result;
    };
    int rowOf(const FileNode *node) const;
    QString rootText(bool markup) const;
    QString lineText(const SearchLineResult &line, bool markup) const;

    bool m_hasRoot = false;
    QString m_searchText;
    QString m_replaceText;
    bool m_replaced = false;
    int m_total = 0;
    std::vector<std::unique_ptr<FileNode>> m_files; // in name order
};

} // namespace tessellon
