/*
 * Shows the dialogs for editing one template and for previewing its expansion. The edit dialog
 * works on a copy of the node data, which the caller collects with result() once the dialog is
 * accepted. Variable insertion and preview both hand over an ask callback that ends in
 * askUserData(), so queries open as child dialogs. The editor control counts positions in UTF-8
 * bytes while Qt strings count UTF-16 units, so caret moves convert between the two.
 */
#include "templates/ui/templateeditor.h"

#include "templates/codetemplatetypes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

std::optional<QString> askUserData(QWidget *parent, const QString &prompt,
                                   const QString &defaultValue)
{
    // ok separates a cancelled dialog from an accepted empty answer, which is returned as an empty
    // string.
    bool ok = false;
    const QString value = QInputDialog::getText(parent, QObject::tr("Input user data"), prompt,
                                                QLineEdit::Normal, defaultValue, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

TfrmCodeTemplateEdit::TfrmCodeTemplateEdit(const TCTNodeData &data, const QStringList &typeNames,
                                           QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_name(new QLineEdit(data.Description))
    , m_type(new QComboBox)
    , m_editor(new QsciScintilla)
{
    setObjectName(QStringLiteral("frmCodeTemplateEdit"));
    setWindowTitle(tr("Edit"));
    resize(640, 440);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_type->setObjectName(QStringLiteral("cbType"));
    m_type->addItems(typeNames);
    const int at = typeNames.indexOf(data.type);
    // A type missing from the list shows the first entry, and result() then returns that entry's
    // name.
    m_type->setCurrentIndex(at >= 0 ? at : 0);
    m_editor->setObjectName(QStringLiteral("memoText"));
    m_editor->setUtf8(true);
    m_editor->setEolMode(QsciScintilla::EolUnix);
    m_editor->setIndentationsUseTabs(true);
    m_editor->setTabWidth(4);
    m_editor->setText(data.data);

    auto *form = new QFormLayout;
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Type:"), m_type);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_editor, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *advanced = buttons->addButton(tr("Advanced..."), QDialogButtonBox::ActionRole);
    advanced->setObjectName(QStringLiteral("btnAdvanced"));
    auto *menu = new QMenu(advanced);
    const TCodeTemplateTypes &types = TCodeTemplateTypes::instance();
    for (int i = 0; i < types.count(); ++i) {
        QAction *a = menu->addAction(types.item(i)->displayName());
        // i is captured by value because the action fires after the loop has ended;
        // insertVariable() looks it up in the same type list.
        connect(a, &QAction::triggered, this, [this, i] { insertVariable(i); });
    }
    advanced->setMenu(menu);
    QPushButton *previewButton = buttons->addButton(tr("Preview"), QDialogButtonBox::ActionRole);
    previewButton->setObjectName(QStringLiteral("btnPreview"));
    connect(previewButton, &QPushButton::clicked, this, &TfrmCodeTemplateEdit::preview);
    // A name of blanks alone counts as empty, since result() trims it as well.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_name->text().trimmed().isEmpty())
            accept();
        else
            m_name->setFocus(); // a node needs a name to be shown in the tree
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TCTNodeData TfrmCodeTemplateEdit::result() const
{
    // Starting from the original data keeps the values this dialog has no field for, such as the
    // folder flag.
    TCTNodeData d = m_data;
    d.Description = m_name->text().trimmed();
    d.type = m_type->currentText();
    d.data = m_editor->text();
    return d;
}

void TfrmCodeTemplateEdit::insertVariable(int typeIndex)
{
    const TCodeTemplateTypes &types = TCodeTemplateTypes::instance();
    if (typeIndex < 0 || typeIndex >= types.count())
        return;
    TemplateExpansionContext ctx;
    ctx.ask = [this](const QString &prompt, const QString &def) {
        return askUserData(this, prompt, def);
    };
    const std::optional<QString> text = types.item(typeIndex)->insertionText(ctx);
    // A cancelled query leaves here before the selection is removed, so the text stays as it was.
    if (!text)
        return;
    m_editor->removeSelectedText();
    m_editor->insert(QStringLiteral("[[") + *text + QStringLiteral("]]"));
    // insert() leaves the caret in front of the new text, so it is moved past it by the UTF-8
    // length: "[[é]]" has 5 characters but advances the position by 6 bytes.
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)
                                + long((QStringLiteral("[[") + *text + QStringLiteral("]]"))
                                           .toUtf8()
                                           .size()));
    m_editor->setFocus();
}

void TfrmCodeTemplateEdit::preview()
{
    TfrmCodeTemplatePreview dialog(m_editor->text(), this);
    dialog.exec();
}

TfrmCodeTemplatePreview::TfrmCodeTemplatePreview(const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_editor(new QsciScintilla)
{
    setObjectName(QStringLiteral("frmCodeTemplatePreview"));
    setWindowTitle(tr("Preview"));
    resize(600, 400);
    m_editor->setUtf8(true);
    m_editor->setEolMode(QsciScintilla::EolUnix);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close carries the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TemplateExpansionContext ctx;
    ctx.ask = [this](const QString &prompt, const QString &def) {
        return askUserData(this, prompt, def);
    };
    // Expansion runs in the constructor, so its queries appear before the preview is shown.
    const TemplateExpansion e = ExpandTemplateVariables(text, ctx);
    // A failed expansion shows the unexpanded text and leaves the caret alone.
    m_editor->setText(e.ok ? e.text : text);
    m_editor->setReadOnly(true);
    if (e.ok) {
        // caretOffset counts from 1: in "éx" an offset of 2 takes "é" on its left, which gives
        // byte position 2.
        const long pos = long(e.text.left(e.caretOffset - 1).toUtf8().size());
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
    }
}

} // namespace tessellon
