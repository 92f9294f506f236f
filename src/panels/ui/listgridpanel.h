#pragma once

#include "panels/listgrid.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QAction;
class QPlainTextEdit;
class QTableView;

namespace tessellon {

// The small window of a "Notes" or "Milestones" cell: one multi-line text box below the cell.
// Losing focus or Escape writes the text back into the cell and closes the window.
class TNoteEditor : public QWidget
{
    Q_OBJECT
public:
    TNoteEditor(QAbstractItemModel *model, const QModelIndex &index, QWidget *parent);
    QPlainTextEdit *textBox() const { return m_text; }
    // Writes the text back (once) and closes.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *m_text;
    QAbstractItemModel *m_model;
    QPersistentModelIndex m_index;
    bool m_done = false;
};

// Draws stars for "Priority" and a bar for "Progress", and gives each column kind its editor.
class TListGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TListGridDelegate(TListKind kind, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    void valueRefused();
    void noteEditorRequested(const QModelIndex &index);

private:
    TListKind m_kind;
};

// The "ToDo Manager" or "Bug Manager" panel: the grid of work items with its toolbar.
class TListGridPanel : public QWidget
{
    Q_OBJECT
public:
    TListGridPanel(TListKind kind, QWidget *parent = nullptr);

    TListGridModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QAction *action(const QString &objectName) const;

    // Files: the rows file is written after every change, the layout at saveLayout().
    void loadFiles(const QString &rowsPath, const QString &layoutPath);
    bool saveLayout(QString *error = nullptr) const;
    TGridLayout layout() const;
    void applyLayout(const TGridLayout &layout);

    // Where a new row's "Filename" and "Resources" come from.
    void setDocumentLocation(std::function<QString()> location)
    {
        m_location = std::move(location);
    }
    void setUserName(std::function<QString()> name) { m_userName = std::move(name); }
    // Replaces the message boxes (tests): a question answered true for Yes.
    void setAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void setMessage(std::function<void(const QString &)> show) { m_message = std::move(show); }
    // Replaces the file name dialog of the exports (tests).
    void setSaveFileName(std::function<QString(const QString &, const QString &)> chooser)
    {
        m_saveFileName = std::move(chooser);
    }

    void insertItem();
    void deleteSelected();
    void deleteRowAsked(int row);
    void moveSelected(int delta);
    void openSelectedFile();
    bool exportCsv(const QString &path, QString *error = nullptr) const;
    bool exportHtml(const QString &path, QString *error = nullptr) const;
    int selectedRow() const;
    void selectRow(int row);
    void editNote(const QModelIndex &index);

signals:
    void openFileRequested(const QString &path);

private:
    QAction *addAction(const QString &name, const QString &text, std::function<void()> run);
    bool ask(const QString &question) const;
    void message(const QString &text) const;
    void exportAs(bool html);

    TListKind m_kind;
    TListGridModel *m_model;
    QTableView *m_view;
    QString m_layoutPath;
    std::function<QString()> m_location;
    std::function<QString()> m_userName;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_message;
    std::function<QString(const QString &, const QString &)> m_saveFileName;
    QPointer<TNoteEditor> m_noteEditor;
};

} // namespace tessellon
