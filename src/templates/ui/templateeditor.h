#pragma once

#include "templates/ctnode.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QsciScintilla;

namespace tessellon {

// The edit window of a template or snippet ("Edit"): name, type and text, "Advanced..." to
// insert a variable, "Preview" to see the expansion.
class TfrmCodeTemplateEdit : public QDialog
{
    Q_OBJECT
public:
    TfrmCodeTemplateEdit(const TCTNodeData &data, const QStringList &typeNames,
                         QWidget *parent = nullptr);

    TCTNodeData result() const;
    QsciScintilla *editor() const { return m_editor; }
    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *typeBox() const { return m_type; }
    // Inserts "[[" + the type's insertion text + "]]" at the caret (asks for a query).
    void insertVariable(int typeIndex);
    void preview();

private:
    TCTNodeData m_data;
    QLineEdit *m_name;
    QComboBox *m_type;
    QsciScintilla *m_editor;
};

// "Preview": the text expanded (queries asked) with the caret where the expansion puts it.
class TfrmCodeTemplatePreview : public QDialog
{
    Q_OBJECT
public:
    TfrmCodeTemplatePreview(const QString &text, QWidget *parent = nullptr);
    QsciScintilla *editor() const { return m_editor; }

private:
    QsciScintilla *m_editor;
};

// Asks for one value with the caption "Input user data"; none when cancelled.
std::optional<QString> askUserData(QWidget *parent, const QString &prompt,
                                   const QString &defaultValue);

} // namespace tessellon
