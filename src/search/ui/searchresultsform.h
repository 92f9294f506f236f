#pragma once

#include <QDockWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class QTreeView;

namespace tessellon {

class SearchResultsModel;

// "Search Results": the results tree (grouped by file, with counts) as a dock panel, with a
// progress indicator and a Stop button while a search over files runs. Double click or Enter
// on a row asks to open its place.
class TfrmSearchResults : public QDockWidget
{
    Q_OBJECT
public:
    TfrmSearchResults(SearchResultsModel *model, QWidget *parent = nullptr);

    QTreeView *view() const { return m_view; }
    SearchResultsModel *model() const { return m_model; }

    void setRunning(bool running);
    void setProgress(int filesSearched);
    void setStatus(const QString &text);
    QString status() const;
    void expandAll();
    void collapseAll();

signals:
    // 0-based line and column of the place to show.
    void openRequested(const QString &file, int line, int column);
    void findRequested();
    void stopRequested();

private:
    void activate(const QModelIndex &index);

    SearchResultsModel *m_model;
    QTreeView *m_view;
    QProgressBar *m_progress;
    QToolButton *m_stop;
    QLabel *m_status;
};

} // namespace tessellon
