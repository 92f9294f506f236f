#pragma once

#include "app/documentsettings.h"

#include <Qsci/qsciprinter.h>

#include <QDateTime>
#include <QStringList>

#include <functional>

class QsciScintilla;

namespace tessellon {

// Prints an editor's text with the print settings: the highlighter's colours or plain text,
// black and white only, line numbers, wrapped long lines, the print font size, and a title,
// header and footer on every page with their macros ($DATE$, $TIME$, $PAGENUM$, $PAGECOUNT$,
// $TITLE$) expanded. $PAGECOUNT$ needs the number of pages before the first is drawn, so
// printing lays the text out once on a scratch PDF to count the pages, then prints for real.
class TDocumentPrinter : public QsciPrinter
{
public:
    explicit TDocumentPrinter(const PrintSettings &settings,
                              PrinterMode mode = QPrinter::HighResolution);

    // The document's name: $TITLE$ when the title setting is empty.
    void setDocumentName(const QString &name) { m_documentName = name; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Prints the whole text of `editor` on this printer. `fontSize` is the editor's own font
    // size in points, so the print font size can be reached by magnification.
    // Returns false when nothing could be printed.
    bool printEditor(QsciScintilla *editor, int fontSize);

    // Prints `editor` into a PDF file at `path` (written atomically). false and `error` on
    // failure.
    static bool printToPdf(QsciScintilla *editor, int fontSize, const PrintSettings &settings,
                           const QString &documentName, const QString &path,
                           QString *error = nullptr,
                           std::function<QDateTime()> clock = {});

    int pageCount() const { return m_pageCount; }
    // The header and footer lines drawn on each page, as "header|footer" (for checks).
    QStringList drawnDecorations() const { return m_drawn; }

    void formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) override;

private:
    bool printPass(QsciScintilla *editor, int fontSize);
    QString title() const;

    PrintSettings m_settings;
    QString m_documentName;
    std::function<QDateTime()> m_clock;
    QDateTime m_now;
    int m_pageCount = 1;
    int m_pagesSeen = 0;
    bool m_counting = false;
    QStringList m_drawn;
};

} // namespace tessellon
