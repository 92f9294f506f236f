/*
 * Turns a table-driven description of a tag into a dialog window and reads the filled window back
 * as text. The constructor makes one widget per field and remembers it under the field's key;
 * setValue and values work through that map and never consult the table. options reads the extra
 * controls, which exist only if the description asks for them, and text hands both results to
 * buildTagText. Nothing is cached, so each call reflects the widgets as they stand at that moment.
 */
#include "markup/ui/tagdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessellon {

// The dialog keeps a reference to spec, not a copy, so the description has to outlive it. Widgets
// are created without a parent and get one when the layouts take them in.
TTagDialog::TTagDialog(const TTagDialogSpec &spec, int htmlVersion, QWidget *parent)
    : QDialog(parent)
    , m_spec(spec)
    , m_htmlVersion(htmlVersion)
{
    setObjectName(spec.className);
    setWindowTitle(spec.caption);
    auto *outer = new QVBoxLayout(this);
    auto *inner = new QWidget;
    auto *form = new QFormLayout(inner);
    for (const TTagField &f : spec.fields) {
        QWidget *w = nullptr;
        switch (f.kind) {
        case TagFieldKind::Text: {
            auto *edit = new QLineEdit(f.defaultValue);
            w = edit;
            break;
        }
        case TagFieldKind::Choice:
        case TagFieldKind::List: {
            auto *combo = new QComboBox;
            // A Choice accepts typed text and starts with a blank entry so that it can be left
            // empty; a List is limited to its fixed values. For a List, setCurrentText changes
            // nothing when no entry matches.
            combo->setEditable(f.kind == TagFieldKind::Choice);
            if (f.kind == TagFieldKind::Choice)
                combo->addItem(QString());
            combo->addItems(f.choices);
            combo->setCurrentText(f.defaultValue);
            w = combo;
            break;
        }
        case TagFieldKind::Check:
            w = new QCheckBox(f.label);
            break;
        case TagFieldKind::Lines: {
            auto *edit = new QPlainTextEdit(f.defaultValue);
            // Tab moves on to the next field instead of being typed into the text.
            edit->setTabChangesFocus(true);
            edit->setMinimumHeight(70);
            w = edit;
            break;
        }
        }
        w->setObjectName(QStringLiteral("fld_") + f.key);
        m_fields.insert(f.key, w);
        // A check box carries its own caption, so the label column stays empty.
        if (f.kind == TagFieldKind::Check)
            form->addRow(QString(), w);
        else
            form->addRow(f.label, w);
    }
    // Up to 14 fields are laid out directly; with 15 or more the form scrolls, which keeps the
    // window's height bounded.
    if (spec.fields.size() > 14) {
        auto *scroll = new QScrollArea;
        scroll->setWidget(inner);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(420);
        outer->addWidget(scroll);
    } else {
        outer->addWidget(inner);
    }

    if (spec.escape != TagEscape::None) {
        m_escape = new QCheckBox(tr("Escape all double quotes \" characters"));
        m_escape->setObjectName(QStringLiteral("chkEscape"));
        outer->addWidget(m_escape);
    }
    if (spec.outputQuoting) {
        auto *box = new QGroupBox(tr("Output"));
        auto *row = new QHBoxLayout(box);
        // The ids 0, 1 and 2 are the values of TagOptions::quoting, so names and captions must
        // keep this order. The group is no widget and no layout adopts it, hence the explicit
        // parent.
        m_quoting = new QButtonGroup(this);
        const char *names[] = {"rbQuoteNone", "rbQuoteSingle", "rbQuoteDouble"};
        const QString captions[] = {tr("None"), tr("Single quotes"), tr("Double quotes")};
        for (int i = 0; i < 3; ++i) {
            auto *rb = new QRadioButton(captions[i]);
            rb->setObjectName(QLatin1String(names[i]));
            m_quoting->addButton(rb, i);
            row->addWidget(rb);
        }
        m_quoting->button(0)->setChecked(true);
        m_ending = new QComboBox;
        m_ending->setObjectName(QStringLiteral("cbEnding"));
        // The index is used directly as TagOptions::ending: the new line entry, third in the list,
        // gives 2.
        m_ending->addItems({tr("None"), tr("Tab \\t"), tr("New line \\n"),
                            tr("Carriage return \\r")});
        row->addWidget(m_ending);
        outer->addWidget(box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

// An unknown key yields a null widget, every cast fails and the call does nothing. Any non-empty
// value ticks a check box, even "0".
void TTagDialog::setValue(const QString &key, const QString &value)
{
    QWidget *w = m_fields.value(key);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(value);
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->setCurrentText(value);
    else if (auto *box = qobject_cast<QCheckBox *>(w))
        box->setChecked(!value.isEmpty());
    else if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        text->setPlainText(value);
}

// Returns an entry for every field, also for blank ones and those whose condition does not hold;
// sorting these out is left to the functions that take the values.
TagValues TTagDialog::values() const
{
    TagValues v;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        QWidget *w = it.value();
        QString value;
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            value = edit->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            value = combo->currentText();
        else if (auto *box = qobject_cast<QCheckBox *>(w))
            value = box->isChecked() ? QStringLiteral("1") : QString();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(w))
            value = text->toPlainText();
        v.insert(it.key(), value);
    }
    return v;
}

TagOptions TTagDialog::options() const
{
    TagOptions o;
    o.htmlVersion = m_htmlVersion;
    // The pointers stay null when the description leaves the control out, and the option then
    // keeps its neutral value.
    o.escapeQuotes = m_escape && m_escape->isChecked();
    o.quoting = m_quoting ? m_quoting->checkedId() : 0;
    o.ending = m_ending ? m_ending->currentIndex() : 0;
    return o;
}

QString TTagDialog::text() const
{
    return buildTagText(m_spec, values(), options());
}

} // namespace tessellon
