/*
 * Produces the starting text of new PHP and HTML documents and the address of a web search. PHP
 * text takes two steps: a template, such as the built-in one, goes through expandPhpTemplate(),
 * which fills in the values and reports where the caret belongs. HTML text comes out complete from
 * a single call. Nothing is kept between calls, and the time comes from the caller's values, so
 * equal input gives equal text.
 */
#include "app/documenttemplates.h"

#include <QStringList>

namespace tessellon {

QString builtinPhpTemplate()
{
    // join() puts CR LF between entries only: empty entries become blank lines, and the text ends
    // right after "?>".
    return QStringList{QStringLiteral("<?php"), QString(), QStringLiteral("/**"),
                       QStringLiteral(" * @author [$username]"),
                       QStringLiteral(" * @copyright [$year]"), QStringLiteral(" */"),
                       QString(), QStringLiteral("[$cursor]"), QString(), QStringLiteral("?>")}
        .join(QStringLiteral("\r\n"));
}

QString expandPhpTemplate(const QString &text, const TemplateValues &values, int *cursor)
{
    // The replacements run in turn over the same string, so later ones also scan the values
    // already inserted.
    QString out = text;
    const QDate date = values.now.date();
    const QTime time = values.now.time();
    out.replace(QLatin1String("[$username]"), values.userName);
    out.replace(QLatin1String("[$email]"), values.email);
    out.replace(QLatin1String("[$company]"), values.company);
    out.replace(QLatin1String("[$project]"), values.project);
    out.replace(QLatin1String("[$filename]"), values.fileName);
    out.replace(QLatin1String("[$year]"), QString::number(date.year()));
    out.replace(QLatin1String("[$month]"), QString::number(date.month()));
    out.replace(QLatin1String("[$day]"), QString::number(date.day()));
    // Five past nine is written as "9:5".
    out.replace(QLatin1String("[$time]"),
                QString::number(time.hour()) + QLatin1Char(':') + QString::number(time.minute()));
    // Searched for last, because each replacement before the marker shifts it: a four-digit year
    // in place of "[$year]" moves it three characters to the left.
    const qsizetype at = out.indexOf(QLatin1String("[$cursor]"));
    if (cursor)
        *cursor = at < 0 ? 0 : int(at);
    // 9 is the length of "[$cursor]". Removing it leaves the text in front untouched, so the
    // position reported above stays right. Further markers remain in the text.
    if (at >= 0)
        out.remove(at, 9);
    return out;
}

QString htmlSkeleton(int htmlVersion, const QString &author, const QString &title)
{
    // The order is the version number itself, with the XHTML types from index 3 on; the test for
    // `xhtml` below depends on that.
    static const char *const kDoctypes[6] = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
        "\"http://www.w3.org/TR/html4/strict.dtd\">",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
        "\"http://www.w3.org/TR/html4/loose.dtd\">",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
        "\"http://www.w3.org/TR/html4/frameset.dtd\">",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">",
    };
    // Keeps the table index in range: -1 becomes 0 and 9 becomes 5.
    const int v = std::clamp(htmlVersion, 0, 5);
    const bool xhtml = v >= 3;
    // XHTML is XML, so the empty meta elements have to close themselves.
    const QString close = xhtml ? QStringLiteral(" />") : QStringLiteral(">");
    // Names go into markup: escape them so a name cannot add tags to the new document.
    QStringList lines{
        QString::fromLatin1(kDoctypes[v]),
        xhtml ? QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" "
                               "lang=\"en\">")
              : QStringLiteral("<html>"),
        QString(),
        QStringLiteral("<head>"),
        QStringLiteral("\t<meta http-equiv=\"content-type\" content=\"text/html; "
                       "charset=iso-8859-1\"")
            + close,
        QStringLiteral("\t<meta name=\"author\" content=\"") + author.toHtmlEscaped()
            + QLatin1Char('"') + close,
        QString(),
        QStringLiteral("\t<title>") + title.toHtmlEscaped() + QStringLiteral("</title>"),
        QStringLiteral("</head>"),
        QString(),
        QStringLiteral("<body>"),
        QString(), QString(), QString(),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QUrl webSearchUrl(const QString &queryAddress, const QString &text)
{
    // Only the search text is encoded, "a&b c" becoming "a%26b%20c"; the engine's address is used
    // as given.
    return QUrl(queryAddress + QString::fromLatin1(QUrl::toPercentEncoding(text)),
                QUrl::TolerantMode);
}

} // namespace tessellon
