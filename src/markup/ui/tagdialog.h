#pragma once

#include "markup/tagdialogs.h"

#include <QDialog>
#include <QHash>

class QButtonGroup;
class QCheckBox;
class QComboBox;

namespace tessellon {

// One window for every tag dialog: its fields come from the member's table (a line edit, an
// editable or fixed list, a check box or a multi-line box each), followed by the escape box
// and the output quoting where the member offers them. Field widgets are named
// "fld_<key>"; the options "chkEscape", "rbQuoteNone/Single/Double" and "cbEnding".
class TTagDialog : public QDialog
{
    Q_OBJECT
public:
    TTagDialog(const TTagDialogSpec &spec, int htmlVersion, QWidget *parent = nullptr);

    const TTagDialogSpec &spec() const { return m_spec; }
    TagValues values() const;
    TagOptions options() const;
    // The text Ok produces.
    QString text() const;

    QWidget *field(const QString &key) const { return m_fields.value(key); }
    void setValue(const QString &key, const QString &value);

private:
    const TTagDialogSpec &m_spec;
    int m_htmlVersion;
    QHash<QString, QWidget *> m_fields;
    QCheckBox *m_escape = nullptr;
    QButtonGroup *m_quoting = nullptr;
    QComboBox *m_ending = nullptr;
};

} // namespace tessellon
