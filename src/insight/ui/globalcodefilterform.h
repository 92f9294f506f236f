#pragma once
// The "Jump to Declaration" dialog: a filterable list of declarations by name, file and kind.

#include "insight/declarationlist.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QTreeView;

namespace tessellon {

class TGlobalCodeFilterForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGlobalCodeFilterForm(QWidget *parent = nullptr);

    // The list was made while the code manager was still parsing: say it may be incomplete.
    void setComplete(bool complete) { m_complete = complete; }
    // The name filter's drop-down history; the current text goes to its top when closing.
    void setHistory(const QStringList &history);
    QStringList history() const { return m_history; }

    // Shows the places of kinds `kinds` filtered by file text `file`; true with `chosen` set
    // when the user picked one.
    bool ShowByKinds(unsigned kinds, const QString &file, std::vector<DeclarationPlace> places,
                     DeclarationPlace *chosen);
    // Filters by `name`; one match is returned without showing the dialog, none returns false.
    bool ShowByName(const QString &name, std::vector<DeclarationPlace> places,
                    DeclarationPlace *chosen);

    // Prepares the list as the Show functions do, without running the dialog (tests).
    void prepare(unsigned kinds, const QString &name, const QString &file,
                 std::vector<DeclarationPlace> places);
    DeclarationListModel *model() const { return m_model; }
    QComboBox *nameFilter() const { return m_name; }
    QComboBox *fileFilter() const { return m_file; }
    QCheckBox *kindBox(unsigned kind) const;
    QTreeView *list() const { return m_list; }
    QString headerText() const;
    QString countText() const;
    bool hintShown() const;
    // Asks before the history is emptied; tests replace the question.
    void setConfirm(std::function<bool(const QString &)> ask) { m_confirm = std::move(ask); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void refill();
    void kindClicked(QCheckBox *box);
    void focusChanged();
    bool runModal(DeclarationPlace *chosen);
    void clearHistory();

    DeclarationListModel *m_model;
    QComboBox *m_name;
    QComboBox *m_file;
    QCheckBox *m_functions;
    QCheckBox *m_classes;
    QCheckBox *m_constants;
    QCheckBox *m_variables;
    QTreeView *m_list;
    QLabel *m_header;
    QLabel *m_count;
    QLabel *m_fileLabel;
    QLabel *m_hint;
    QStringList m_history;
    std::function<bool(const QString &)> m_confirm;
    bool m_complete = true;
    bool m_filling = false;
};

} // namespace tessellon
