#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace tessellon {

// The built-in template of a new PHP document (lines joined by CR LF).
QString builtinPhpTemplate();

// Values put into a new document's template.
struct TemplateValues {
    QString userName;
    QString email;
    QString company;
    QString project;  // the open project's name, or "No project loaded"
    QString fileName; // the new document's name
    QDateTime now;
};

// Replaces "[$username]", "[$email]", "[$company]", "[$project]", "[$filename]", "[$year]",
// "[$month]", "[$day]" and "[$time]" (hour:minute without leading zeros) everywhere, then
// removes the first "[$cursor]"; `cursor` gets its position (0 when there was none).
QString expandPhpTemplate(const QString &text, const TemplateValues &values, int *cursor);

// The skeleton of a new HTML document for an HTML version (0-2 HTML 4.01 Strict, Transitional,
// Frameset; 3-5 the XHTML 1.0 ones), lines joined by CR LF.
QString htmlSkeleton(int htmlVersion, const QString &author, const QString &title);

// The address that a web search from the editor opens: the engine's query address followed
// by the search text, percent-encoded so that it can only ever be query text.
QUrl webSearchUrl(const QString &queryAddress, const QString &text);

} // namespace tessellon
