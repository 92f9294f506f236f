/*
 * Turns [[name]] and [[name@argument]] variables in a template into text. ExpandTemplateVariables
 * scans the template once, looks up each name in the shared TCodeTemplateTypes table and appends
 * what the type's value() returns. The context supplies the clock and the optional question
 * callback, so one context gives all dates and times of an expansion the same moment. An absent
 * value means the user cancelled, and it ends the whole expansion.
 */
#include "templates/codetemplatetypes.h"

#include <QLocale>
#include <QRegularExpression>

namespace tessellon {

std::optional<QString> TCodeTemplateDate::value(const QString &,
                                                const TemplateExpansionContext &ctx) const
{
    return QLocale().toString(ctx.now.date(), QLocale::ShortFormat);
}

std::optional<QString> TCodeTemplateTime::value(const QString &,
                                                const TemplateExpansionContext &ctx) const
{
    return QLocale().toString(ctx.now.time(), QLocale::ShortFormat);
}

std::optional<QString> TCodeTemplateDateTime::value(const QString &,
                                                    const TemplateExpansionContext &ctx) const
{
    return QLocale().toString(ctx.now, QLocale::ShortFormat);
}

void TCodeTemplateQuery::splitArgument(const QString &argument, QString *prompt,
                                       QString *defaultValue)
{
    // Only the first bar separates, so "Name|a|b" gives the prompt "Name" and the default "a|b".
    // Without a bar the whole argument is the prompt.
    const qsizetype bar = argument.indexOf(QLatin1Char('|'));
    *prompt = bar < 0 ? argument : argument.left(bar);
    *defaultValue = bar < 0 ? QString() : argument.mid(bar + 1);
}

std::optional<QString> TCodeTemplateQuery::value(const QString &argument,
                                                 const TemplateExpansionContext &ctx) const
{
    QString prompt, defaultValue;
    splitArgument(argument, &prompt, &defaultValue);
    // An empty result from the callback is passed on unchanged, which makes the expansion stop.
    if (ctx.ask)
        return ctx.ask(prompt, defaultValue);
    return defaultValue.isEmpty() ? prompt : defaultValue;
}

std::optional<QString> TCodeTemplateQuery::insertionText(const TemplateExpansionContext &ctx) const
{
    // Without a callback the ready-made argument has an empty default, so a later unattended
    // expansion shows "Input data:" as the field's text.
    if (!ctx.ask)
        return typeName() + QStringLiteral("@Input data:|");
    const std::optional<QString> prompt = ctx.ask(QStringLiteral("Prompt:"),
                                                  QStringLiteral("Input data:"));
    if (!prompt)
        return std::nullopt;
    const std::optional<QString> data = ctx.ask(QStringLiteral("Default data:"), QString());
    if (!data)
        return std::nullopt;
    // Answers "Name" and "Bob" give "query@Name|Bob", the form splitArgument takes apart again.
    // The caller adds the brackets.
    return typeName() + QLatin1Char('@') + *prompt + QLatin1Char('|') + *data;
}

// The table is filled only here, so the pointers handed out by item() and VariableTypeByName()
// stay valid as long as the instance.
TCodeTemplateTypes::TCodeTemplateTypes()
{
    m_types.push_back(std::make_unique<TCodeTemplateCursor>());
    m_types.push_back(std::make_unique<TCodeTemplateDate>());
    m_types.push_back(std::make_unique<TCodeTemplateTime>());
    m_types.push_back(std::make_unique<TCodeTemplateDateTime>());
    m_types.push_back(std::make_unique<TCodeTemplateQuery>());
}

const TCodeTemplateTypes &TCodeTemplateTypes::instance()
{
    static const TCodeTemplateTypes types;
    return types;
}

const TCodeTemplateType *TCodeTemplateTypes::VariableTypeByName(const QString &name) const
{
    for (const auto &type : m_types) {
        if (type->typeName().compare(name, Qt::CaseInsensitive) == 0)
            return type.get();
    }
    return nullptr;
}

int TCodeTemplateTypes::indexOf(const TCodeTemplateType *type) const
{
    for (size_t i = 0; i < m_types.size(); ++i) {
        if (m_types[i].get() == type)
            return int(i);
    }
    return -1;
}

TemplateExpansion ExpandTemplateVariables(const QString &text, const TemplateExpansionContext &ctx)
{
    // "[[" name ( "@" argument )? "]]"; the argument may hold single "]" but not "]]".
    static const QRegularExpression pattern(
        QStringLiteral("\\[\\[([a-z]+)(@(([\\]][^\\]]|[^\\]])*))?\\]\\]"),
        QRegularExpression::CaseInsensitiveOption);
    const TCodeTemplateTypes &types = TCodeTemplateTypes::instance();
    TemplateExpansion out;
    out.text.reserve(text.size());
    qsizetype copied = 0;
    // Matching runs over the source text, not the output, so brackets inside a user's answer are
    // not expanded in turn. A name with digits, such as [[a1]], does not match and stays as
    // written.
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.text += QStringView(text).mid(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
        const TCodeTemplateType *type = types.VariableTypeByName(m.captured(1));
        if (!type)
            continue; // unknown types are removed
        // Measured in the output, before the value is added, so earlier replacements of another
        // length are already counted. With no callback, "a[[cursor]]b[[query@N|x]]" becomes "abx",
        // with fields at 1 (length 0) and 2 (length 1) and caret offset 2.
        const int at = int(out.text.size());
        const std::optional<QString> value = type->value(m.captured(3), ctx);
        if (!value) {
            // Everything built so far is dropped, so a cancelled question leaves no half-expanded
            // text behind.
            out.ok = false;
            out.text.clear();
            out.fields.clear();
            out.caretOffset = 1;
            return out;
        }
        out.text += *value;
        const bool isCursor = dynamic_cast<const TCodeTemplateCursor *>(type) != nullptr;
        if (isCursor && out.caretOffset == 1)
            out.caretOffset = at + 1;
        if (isCursor || dynamic_cast<const TCodeTemplateQuery *>(type))
            out.fields.append(TemplateField{at, int(value->size()), isCursor});
    }
    out.text += QStringView(text).mid(copied);
    return out;
}

} // namespace tessellon
