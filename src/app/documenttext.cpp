/*
 * Rewrites a text line by line before it is saved, refreshing timestamp markers and trimming line
 * ends. prepareTextForSave() drives the work: it makes one stamp, sends each line through
 * refreshTimestamps() and then trimLine(), as the options ask, and reports whether any line
 * differs.
 */
#include "app/documenttext.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace tessellon {

namespace {

const QRegularExpression &timestampPattern()
{
    // Group 1 is the block form and group 2 the tag form. The lazy ".*?" ends a block at its
    // nearest closing marker, so two blocks on one line stay separate.
    static const QRegularExpression re(
        QStringLiteral("(<!-- Tessellon :: Timestamp -->.*?<!-- /Timestamp -->)"
                       "|(<!-- Tessellon :: Timestamp \\[.+?\\] -->)"));
    return re;
}

bool isTrimmed(QChar c)
{
    // Covers tabs, carriage returns and other control characters, but not the no-break space
    // (160).
    return c.unicode() <= 32;
}

} // namespace

QString refreshTimestamps(const QString &line, const QString &stamp)
{
    // Both forms share this beginning, so lines without it skip the regular expression.
    if (!line.contains(QLatin1String("<!-- Tessellon :: Timestamp")))
        return line;
    QString out;
    qsizetype last = 0;
    auto it = timestampPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(line).mid(last, m.capturedStart() - last);
        // Group 1 is empty when the tag form matched.
        if (m.capturedLength(1) > 0)
            out += QStringLiteral("<!-- Tessellon :: Timestamp -->%1<!-- /Timestamp -->")
                       .arg(stamp);
        else
            out += QStringLiteral("<!-- Tessellon :: Timestamp [%1] -->").arg(stamp);
        last = m.capturedEnd();
    }
    out += QStringView(line).mid(last);
    return out;
}

QString trimLine(QStringView line, TrimMode mode)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    if (mode == TrimMode::Both || mode == TrimMode::Left) {
        while (begin < end && isTrimmed(line[begin]))
            ++begin;
    }
    if (mode == TrimMode::Both || mode == TrimMode::Right) {
        // Stopping at `begin` lets a line of blanks end as an empty string instead of a negative
        // length.
        while (end > begin && isTrimmed(line[end - 1]))
            --end;
    }
    return line.mid(begin, end - begin).toString();
}

QString timestampText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QLocale::ShortFormat);
}

QString prepareTextForSave(const QString &text, const SaveTextOptions &options, bool *changed)
{
    if (changed)
        *changed = false;
    if (!options.updateTimestamp && options.trim == TrimMode::None)
        return text;
    // Made once, so all markers in one save carry the same time.
    const QString stamp = options.updateTimestamp
        ? timestampText(options.now.isValid() ? options.now : QDateTime::currentDateTime())
        : QString();
    QStringList lines = text.split(QLatin1Char('\n'));
    bool any = false;
    for (QString &line : lines) {
        QString next = line;
        if (options.updateTimestamp)
            next = refreshTimestamps(next, stamp);
        if (options.trim != TrimMode::None)
            next = trimLine(next, options.trim);
        if (next != line) {
            line = next;
            any = true;
        }
    }
    if (changed)
        *changed = any;
    // With no line changed, the original string is returned without joining the lines again.
    return any ? lines.join(QLatin1Char('\n')) : text;
}

} // namespace tessellon
