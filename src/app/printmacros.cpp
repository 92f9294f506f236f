/*
 * Expands "$NAME$" macros in one pass from left to right, copying other text as it is. Inserted
 * values go straight to the result and are not scanned again.
 */
#include "app/printmacros.h"

#include <QLocale>

namespace tessellon {

QString expandPrintMacros(const QString &text, const PrintMacroValues &values)
{
    const QLocale locale;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // -1 stands for two cases handled alike: a character other than "$", and a "$" with no
        // partner after it.
        const qsizetype end = c == QLatin1Char('$') ? text.indexOf(QLatin1Char('$'), i + 1) : -1;
        if (end < 0) {
            out += c;
            ++i;
            continue;
        }
        // "$$" gives an empty name, which is unknown, so the first "$" is copied and the second is
        // tried as an opening one.
        const QString name = text.mid(i + 1, end - i - 1).toUpper();
        QString value;
        bool known = true;
        if (name == QLatin1String("DATE"))
            value = locale.toString(values.now.date(), QLocale::ShortFormat);
        else if (name == QLatin1String("TIME"))
            value = locale.toString(values.now.time(), QLocale::ShortFormat);
        else if (name == QLatin1String("PAGENUM") || name == QLatin1String("PAGE"))
            value = QString::number(values.page);
        else if (name == QLatin1String("PAGECOUNT"))
            value = QString::number(values.pageCount);
        else if (name == QLatin1String("TITLE"))
            value = values.title;
        else
            known = false;
        if (known) {
            out += value;
            // Continues after the closing "$": with page 3, "$page$/x" gives "3" and goes on at
            // "/".
            i = end + 1;
        } else {
            // Not a macro: keep the "$" and look again from the closing one, which may open
            // the next macro ("$5 $PAGE$").
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace tessellon
