#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessellon {

// What expanding a text may need from outside: the clock, the locale's formats and the
// question a query variable asks.
struct TemplateExpansionContext {
    QDateTime now = QDateTime::currentDateTime();
    // Asks the user (caption "Input user data", the prompt and the default); no value means
    // the user cancelled. When unset, a query takes its default (or its prompt when the
    // default is empty) and becomes a field to fill in place.
    std::function<std::optional<QString>(const QString &prompt, const QString &defaultValue)>
        ask;
};

// A variable type of template texts: [[name]] or [[name@argument]].
class TCodeTemplateType
{
public:
    virtual ~TCodeTemplateType() = default;
    // What the template editor puts between "[[" and "]]" for this type; empty when the user
    // cancelled a question. `ask` as in TemplateExpansionContext.
    virtual std::optional<QString> insertionText(const TemplateExpansionContext &ctx) const
    {
        Q_UNUSED(ctx);
        return typeName();
    }
    virtual QString typeName() const = 0;
    virtual QString displayName() const = 0;
    // The replacement text; no value when the user cancelled.
    virtual std::optional<QString> value(const QString &argument,
                                         const TemplateExpansionContext &ctx) const = 0;
};

class TCodeTemplateCursor : public TCodeTemplateType
{
public:
    QString typeName() const override { return QStringLiteral("cursor"); }
    QString displayName() const override { return QStringLiteral("Cursor"); }
    std::optional<QString> value(const QString &, const TemplateExpansionContext &) const override
    {
        return QString();
    }
};

class TCodeTemplateDate : public TCodeTemplateType
{
public:
    QString typeName() const override { return QStringLiteral("date"); }
    QString displayName() const override { return QStringLiteral("Date"); }
    std::optional<QString> value(const QString &,
                                 const TemplateExpansionContext &ctx) const override;
};

class TCodeTemplateTime : public TCodeTemplateType
{
public:
    QString typeName() const override { return QStringLiteral("time"); }
    QString displayName() const override { return QStringLiteral("Time"); }
    std::optional<QString> value(const QString &,
                                 const TemplateExpansionContext &ctx) const override;
};

class TCodeTemplateDateTime : public TCodeTemplateType
{
public:
    QString typeName() const override { return QStringLiteral("datetime"); }
    QString displayName() const override { return QStringLiteral("Date and Time"); }
    std::optional<QString> value(const QString &,
                                 const TemplateExpansionContext &ctx) const override;
};

class TCodeTemplateQuery : public TCodeTemplateType
{
public:
    std::optional<QString> insertionText(const TemplateExpansionContext &ctx) const override;
    QString typeName() const override { return QStringLiteral("query"); }
    QString displayName() const override { return QStringLiteral("Input user data"); }
    std::optional<QString> value(const QString &argument,
                                 const TemplateExpansionContext &ctx) const override;
    // "prompt|default" split at the first "|".
    static void splitArgument(const QString &argument, QString *prompt, QString *defaultValue);
};

// The variable types, one instance each, in the order cursor, date, time, datetime, query.
class TCodeTemplateTypes
{
public:
    static const TCodeTemplateTypes &instance();

    int count() const { return int(m_types.size()); }
    const TCodeTemplateType *item(int index) const { return m_types.at(size_t(index)).get(); }
    // By type name without regard to case; null when unknown.
    const TCodeTemplateType *VariableTypeByName(const QString &name) const;
    int indexOf(const TCodeTemplateType *type) const;

private:
    TCodeTemplateTypes();
    std::vector<std::unique_ptr<TCodeTemplateType>> m_types;
};

// A place in an expanded text that Tab visits: the value of a query (start, length) or a
// cursor variable (length 0). Offsets are 0-based in the expanded text.
struct TemplateField {
    int start = 0;
    int length = 0;
    bool cursor = false;
    bool operator==(const TemplateField &) const = default;
};

struct TemplateExpansion {
    bool ok = true;   // false when the user cancelled a question; nothing is to be inserted
    QString text;
    int caretOffset = 1; // 1-based position of the first cursor variable; 1 when none
    QList<TemplateField> fields; // in text order
};

// Replaces every [[type]] / [[type@argument]] of `text` by its value, left to right; unknown
// types are removed. The caret offset is where the first cursor variable stood (a cursor at
// the very start leaves it at 1, so a later cursor counts).
TemplateExpansion ExpandTemplateVariables(const QString &text,
                                          const TemplateExpansionContext &ctx = {});

} // namespace tessellon
