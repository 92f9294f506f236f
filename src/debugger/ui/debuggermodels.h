#pragma once

#include "debugger/xdebugbreakpoints.h"
#include "debugger/xdebugxml.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace tessellon {

// Name, Type and Value rows of property trees (watches, evaluation, context variables).
// Members beyond the page the engine sent are not dropped: fetchMore() asks for the next
// page through pageRequested(), and appendPage() adds it, so a 1,000-element array pages in
// as the view scrolls or expands it.
class TPropertyTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, TypeColumn, ValueColumn, ColumnCount };
    explicit TPropertyTreeModel(QObject *parent = nullptr);
    ~TPropertyTreeModel() override;

    void clear();
    // A top row with only a name (a watch not yet read, a context's name); returns its row.
    int addRoot(const QString &name, int contextId = 0);
    // Replaces the top row `row` by the property's tree, its name kept; `error` shows as the
    // value when there is no property.
    void setRoot(int row, const IXMLPropertyType *property, const QString &error = QString());
    // The whole tree becomes one evaluation: a top row named `name` over the property's tree,
    // or "<cannot evaluate expression: ERROR>" as its value without one. Returns its index.
    QModelIndex setEvaluation(const QString &name, const IXMLPropertyType *property,
                              const QString &error);
    // Appends the property's tree under the top row `row`.
    void appendUnder(int row, const IXMLPropertyType &property);
    // Adds the members of a page reply to the node with that full name.
    bool appendPage(const QString &fullname, const IXMLPropertyType &page);
    // Replaces the value of the node with that full name by the whole value the engine sent
    // (a long string fetched without the max_data limit).
    bool setWholeValue(const QString &fullname, const IXMLPropertyType &whole);
    int findRoot(const QString &name) const;
    // The engine's full name of a row (empty for rows the engine did not name), its context,
    // and whether its value was cut by the engine's max_data limit.
    QString fullnameAt(const QModelIndex &index) const;
    int contextIdAt(const QModelIndex &index) const;
    bool isTruncated(const QModelIndex &index) const;
    // A name path ("Locals/$a/0") that finds the same row again after the tree is refilled.
    QString pathOf(const QModelIndex &index) const;
    // The same for a row below another row whose path is known, without walking up.
    QString pathOf(const QModelIndex &index, const QString &parentPath) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    struct Node;

signals:
    // The next page of members of `fullname` is wanted (property_get -p page).
    void pageRequested(const QString &fullname, int contextId, int page);

private:
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(Node *n) const;
    static void fill(Node *n, const IXMLPropertyType &p);
    Node *findByFullname(Node *from, const QString &fullname) const;
    std::unique_ptr<Node> m_root;
};

// Function, Line, File name rows of the call stack.
class TCallStackModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Frame
    {
        QString function;
        int line = 0;
        QString file;
    };
    using QAbstractTableModel::QAbstractTableModel;
    void setFrames(const QList<Frame> &frames);
    const Frame &frame(int row) const { return m_frames.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QList<Frame> m_frames;
};

// Line and File name rows over the breakpoint list; the check box enables or disables.
class TBreakpointsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TBreakpointsModel(TXdebugBreakpointList *list, QObject *parent = nullptr);
    // Re-reads the list (called whenever it changed): rows changed in place keep the view's
    // selection; rows added or removed reset it.
    void refresh();
    TXdebugBreakpointList *list() const { return m_list; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    TXdebugBreakpointList *m_list;
    int m_rows = 0; // the rows the view knows of; refresh() brings them in line
};

// The event log: newest entry first, each stamped with the date and time.
class TEventLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void add(const QString &message);
    void clear();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList m_lines;
};

} // namespace tessellon
