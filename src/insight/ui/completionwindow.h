#pragma once

#include "insight/codeinsight.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>

#include <Qsci/qsciscintilla.h>

class QListView;


namespace tessellon {

// The filtered entries of one provider as a list model. Display texts are made only for the
// rows a view asks for.
class CompletionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { RawDisplayRole = Qt::UserRole + 1, ImageRole, ListKindRole };
    using QAbstractListModel::QAbstractListModel;
    void setProvider(TCodeInsight *provider);
    TCodeInsight *provider() const { return m_provider; }
    // The provider refiltered: rows change.
    void refresh();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    TCodeInsight *m_provider = nullptr;
};

// Paints a row: the image column, the category right-aligned, the name beside it. A list
// kind the painter does not know gets a plain row.
class CompletionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QIcon imageIcon(TCodeCompletionImage image);
};

// The completion pop-up: a frameless list below (or above) the caret with a description pane.
// It keeps the editor's caret visible, edits the editor for typed characters, Backspace,
// Left, Right and Delete, and applies the provider's accept edit as one undo step.
class TSynWebCodeCompletion : public QFrame
{
    Q_OBJECT
public:
    explicit TSynWebCodeCompletion(QWidget *parent = nullptr);

    // Shows the provider's filtered list for `editor`; false (and nothing shown) when empty.
    bool Show(TCodeInsight *provider, QsciScintilla *editor);
    void Close();
    bool placedAbove() const { return m_above; }
    QListView *list() const { return m_list; }
    QLabel *description() const { return m_description; }
    TCodeInsight *provider() const { return m_model.provider(); }
    int rows() const { return m_rows; }
    // A key the editor received while the list is open (a window manager may leave the
    // keyboard with the editor): handled as if typed in the list. False when not taken.
    bool editorKey(QKeyEvent *event);
    void setRows(int rows) { m_rows = std::max(3, rows); }

signals:
    void accepted(bool reopen);
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void typeIntoEditor(const QString &text);
    void refilter(const QString &prefix);
    void accept(QChar ch);
    void place();
    void updateDescription();
    int currentRow() const;

    CompletionListModel m_model;
    QListView *m_list;
    QLabel *m_description;
    QPointer<QsciScintilla> m_editor;
    int m_rows = 8;
    bool m_above = false;
    bool m_closing = false;
};

// Applies an edit to a QScintilla editor as one undo step and puts the caret where it says.
void applyCompletionEdit(QsciScintilla *editor, const CompletionEdit &edit);
// The request for the editor's caret (its lines, caret column in UTF-16 units).
CompletionRequest completionRequestFor(QsciScintilla *editor, QChar typed);

// The parameter hint: a tool tip above the caret, one line per signature, the current
// argument in bold, descriptions in grey.
class TCodeParamHint : public QLabel
{
    Q_OBJECT
public:
    explicit TCodeParamHint(QWidget *parent = nullptr);
    bool showHint(const ParamHint &hint, QsciScintilla *editor);
    static QString richText(const ParamHint &hint);
};

// Binds one editor to the engine: Ctrl+Space, Ctrl+Shift+Space, trigger characters after
// typing, the auto timer, and re-opening after an accept that asks for it.
class TCodeCompletionBinding : public QObject
{
    Q_OBJECT
public:
    TCodeCompletionBinding(CodeInsightEngine *engine, QsciScintilla *editor,
                           TSynWebCodeCompletion *window, TCodeParamHint *hint,
                           QObject *parent = nullptr);
    // Fills what the editor cannot tell: its location, start mode, Smarty highlighter.
    void setRequestDecorator(std::function<void(CompletionRequest &)> f)
    {
        m_decorate = std::move(f);
    }
    void setAutoTimerInterval(int ms) { m_autoTimer.setInterval(ms); }
    // Opens completion at the caret; `typed` as in CompletionRequest.
    bool openCompletion(QChar typed);
    bool showParamHint();
    QsciScintilla *editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CompletionRequest request(QChar typed) const;
    void onAutoTimer();

    CodeInsightEngine *m_engine;
    QPointer<QsciScintilla> m_editor;
    QPointer<TSynWebCodeCompletion> m_window;
    QPointer<TCodeParamHint> m_hint;
    std::function<void(CompletionRequest &)> m_decorate;
    QTimer m_autoTimer;
    bool m_armed = false;
    int m_armLine = -1;
    int m_armColumn = -1;
};

} // namespace tessellon
