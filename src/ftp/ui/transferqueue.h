#pragma once

// The transfer queue: every queued file-tree action (FTP transfers above all) as a row with
// its description, progress and status (the last command or reply), in queue order and
// refreshed every 250 ms, and the task list panel that steers it (details, skip queue, pause,
// resume or restart, remove, clean up finished ones, remove all). Nothing here blocks: the
// actions run on the executor thread and are only read here through their own locks.

#include "projects/fstree.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

class QAction;
class QTableView;

namespace tessellon {

class TTransferQueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TaskColumn, ProgressColumn, StatusColumn, ColumnCount };
    enum Role { PercentRole = Qt::UserRole + 1 };

    explicit TTransferQueueModel(QObject *parent = nullptr);
    ~TTransferQueueModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    TFSActionPtr actionAt(int row) const;
    // Takes every Done or Failed action out of the queue.
    void cleanUp();
    // Re-reads the actions and orders the rows by their place in the queue.
    void refresh();
    // "%.2f%%" of position/total, or the bytes moved when the total is unknown.
    static QString progressText(qint64 total, qint64 position);
    static QString stateText(TFSActionState state);

private:
    void onQueueChanged(const TFSActionPtr &action);

    QList<TFSActionPtr> m_actions;
    int m_handlerId = 0;
    QTimer m_timer;
};

class TTransferQueuePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTransferQueuePanel(QWidget *parent = nullptr);
    TTransferQueueModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QAction *action(const QString &objectName) const;

private:
    QList<TFSActionPtr> selected() const;
    void updateActions();

    TTransferQueueModel *m_model;
    QTableView *m_view;
};

} // namespace tessellon
