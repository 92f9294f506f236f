#pragma once

#include "panels/inlineitems.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QTreeView;

namespace tessellon {

// "Inline Todo Item" / "Inline Bug Item": asks for the comment of a new inline item.
class TInlineItemDialog : public QDialog
{
    Q_OBJECT
public:
    TInlineItemDialog(bool bug, const QString &comment, QWidget *parent = nullptr);
    QString comment() const;
    QLineEdit *commentEdit() const { return m_comment; }
    QPushButton *okButton() const { return m_ok; }

private:
    QLineEdit *m_comment;
    QPushButton *m_ok;
};

// The "Inline Todo" or "Inline Bug" panel: the comments the last check of the active
// document found, and the commands that write new ones.
class TInlineListPanel : public QWidget
{
    Q_OBJECT
public:
    TInlineListPanel(bool bug, QWidget *parent = nullptr);

    TInlineItemsModel *model() const { return m_model; }
    QTreeView *view() const { return m_view; }
    void setItems(const QList<TInlineItem> &items) { m_model->setItems(items); }
    // Whether a document is open: the new-item commands need one.
    void setDocumentOpen(std::function<bool()> open) { m_documentOpen = std::move(open); }

signals:
    // Selecting an item: put the caret there and select `length` characters.
    void itemSelected(int line, int column, int length);
    // A double click or Enter: the same, then the editor takes the focus.
    void itemActivated(int line, int column, int length);
    void newItemRequested(bool html);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const QModelIndex &index, bool activate);

    bool m_bug;
    TInlineItemsModel *m_model;
    QTreeView *m_view;
    std::function<bool()> m_documentOpen;
};

} // namespace tessellon
