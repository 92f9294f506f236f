#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tessellon {

// The family of tag dialogs is data: each member is a table of fields and one function that
// builds its text from the filled fields. The one dialog window (ui/) shows any member.

enum class TagFieldKind {
    Text,   // one line
    Choice, // one line with offered values
    List,   // one of fixed values
    Check,  // ticked or not ("1" / empty)
    Lines   // several lines (list items, table cells, option rows)
};

struct TTagField {
    QString key;   // the value's key; also the attribute name unless `attribute` says other
    QString label; // the caption beside the field
    TagFieldKind kind = TagFieldKind::Text;
    QStringList choices;
    // The attribute the field writes in table order (name="value" ), empty when the field
    // feeds the element some other way (content, the built text).
    QString attribute;
    // Only when another field has a value: "key=value".
    QString when;
    QString defaultValue;
    QString valuePrefix; // written before the value ("#" for a map name)
    QString unitKey;     // a field whose text follows the value (a width unit)
};

using TagValues = QHash<QString, QString>;

enum class TagEscape {
    None,   // no "Escape all double quotes" box
    Whole,  // the box escapes the whole built text
    Custom  // the build function applies it to part of the text only
};

struct TagOptions {
    int htmlVersion = 4;
    bool escapeQuotes = false;
    int quoting = 0; // 0 none, 1 single quotes, 2 double quotes
    int ending = 0;  // 0 none, 1 tab, 2 new line, 3 carriage return
};

struct TTagDialogSpec {
    QString className; // "Tdlg_hyperlink", ...
    QString caption;   // the command and window caption
    QList<TTagField> fields;
    TagEscape escape = TagEscape::Whole;
    bool outputQuoting = false;
    // The field filled from the editor's selection when the dialog opens (may be empty).
    QString selectionField;
    std::function<QString(const TagValues &values, const TagOptions &options)> build;
};

// Every dialog of the family, in menu order.
const QList<TTagDialogSpec> &tagDialogs();
const TTagDialogSpec *tagDialog(const QString &className);

// The finished text: built, escaped and quoted as the options say.
QString buildTagText(const TTagDialogSpec &spec, const TagValues &values,
                     const TagOptions &options);

// An attribute value as HTML requires inside double quotes: '"', '<' and '>' become
// entities, and '&' too unless it already starts an entity or character reference.
QString escapeHtmlAttribute(const QString &value);
// "Escape all double quotes": every '"' becomes '\"'.
QString escapeDoubleQuotes(const QString &text);
// Output quoting for use in a PHP string ('...' or "..." with an optional \t, \n or \r).
QString applyOutputQuoting(const QString &text, int quoting, int ending);
// Whether a field's condition holds for these values.
bool tagFieldApplies(const TTagField &field, const TagValues &values);
// name="escaped value" for every attribute field in table order that holds a value.
QString writeTagAttributes(const TTagDialogSpec &spec, const TagValues &values);

} // namespace tessellon
