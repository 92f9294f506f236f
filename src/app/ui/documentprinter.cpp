#include "app/ui/documentprinter.h"

#include "app/printmacros.h"
#include "common/atomicfile.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace tessellon {

namespace {

// Scintilla's print colour modes.
constexpr long kPrintBlackOnWhite = 2;
constexpr long kPrintColourOnWhite = 3;

// Puts the print-only state on an editor for one print run and takes it back afterwards,
// so the editor on screen looks the same after printing as before.
class EditorPrintState
{
public:
    EditorPrintState(QsciScintilla *editor, const PrintSettings &settings) : m_editor(editor)
    {
        m_marginType = editor->marginType(0);
        m_marginWidth = editor->marginWidth(0);
        m_colourMode = editor->SendScintilla(QsciScintillaBase::SCI_GETPRINTCOLOURMODE);
        editor->setMarginType(0, QsciScintilla::NumberMargin);
        // Scintilla prints line numbers exactly when a line-number margin has a width.
        editor->setMarginWidth(0, settings.lineNumbers ? QStringLiteral("00000") : QString());
        editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                              settings.blackAndWhite ? kPrintBlackOnWhite : kPrintColourOnWhite);
    }
    ~EditorPrintState()
    {
        m_editor->setMarginType(0, m_marginType);
        m_editor->setMarginWidth(0, m_marginWidth);
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, m_colourMode);
    }
    EditorPrintState(const EditorPrintState &) = delete;
    EditorPrintState &operator=(const EditorPrintState &) = delete;

private:
    QsciScintilla *m_editor;
    QsciScintilla::MarginType m_marginType;
    int m_marginWidth;
    long m_colourMode;
};

} // namespace

TDocumentPrinter::TDocumentPrinter(const PrintSettings &settings, PrinterMode mode)
    : QsciPrinter(mode), m_settings(settings)
{
    // PDF output has no hardware margins; without page margins the header, the text and the
    // footer would touch the paper's edges. The print dialog can still change them.
    setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
}

QString TDocumentPrinter::title() const
{
    return m_settings.title.isEmpty() ? m_documentName : m_settings.title;
}

bool TDocumentPrinter::printEditor(QsciScintilla *editor, int fontSize)
{
    if (!editor)
        return false;
    m_now = m_clock ? m_clock() : QDateTime::currentDateTime();

    // Counting pass: the same layout on a scratch PDF with this printer's page and resolution.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    TDocumentPrinter counter(m_settings, QPrinter::HighResolution);
    counter.m_counting = true;
    counter.m_documentName = m_documentName;
    counter.m_now = m_now;
    counter.setOutputFormat(QPrinter::PdfFormat);
    counter.setOutputFileName(scratch.filePath(QStringLiteral("count.pdf")));
    counter.setResolution(resolution());
    counter.setFullPage(fullPage());
    counter.setPageLayout(pageLayout());
    counter.setFromTo(0, 0);
    if (!counter.printPass(editor, fontSize))
        return false;
    m_pageCount = std::max(1, counter.m_pagesSeen);

    m_pagesSeen = 0;
    m_drawn.clear();
    return printPass(editor, fontSize);
}

bool TDocumentPrinter::printPass(QsciScintilla *editor, int fontSize)
{
    setWrapMode(m_settings.wordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    setColorMode(m_settings.blackAndWhite ? QPrinter::GrayScale : QPrinter::Color);

    QsciScintilla *source = editor;
    std::unique_ptr<QsciScintilla> plain;
    const bool empty = editor->length() == 0;
    if (!m_settings.useHighlighter || !editor->lexer() || empty) {
        // Plain text: a hidden copy without a highlighter in the print font. An empty text
        // prints nothing at all, so it becomes one blank line: the page with its header and
        // footer still comes out.
        plain = std::make_unique<QsciScintilla>();
        QFont font = editor->lexer() ? editor->lexer()->defaultFont() : editor->font();
        font.setPointSize(m_settings.fontSize);
        plain->setFont(font);
        plain->setText(empty ? QStringLiteral(" ") : editor->text());
        source = plain.get();
        setMagnification(0);
    } else {
        // Highlighted: the editor itself, its fonts grown or shrunk to the print size.
        setMagnification(m_settings.fontSize - fontSize);
    }
    const EditorPrintState state(source, m_settings);
    return printRange(source) != 0;
}

void TDocumentPrinter::formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr)
{
    m_pagesSeen = std::max(m_pagesSeen, pagenr);
    const PrintMacroValues values{m_now, pagenr, m_counting ? pagenr : m_pageCount, title()};
    const QString titleLine = expandPrintMacros(m_settings.title, values);
    const QString header = expandPrintMacros(m_settings.header, values);
    const QString footer = expandPrintMacros(m_settings.footer, values);

    QFont font = QGuiApplication::font();
    font.setPointSize(std::max(6, m_settings.fontSize - 1));
    QFont titleFont = font;
    titleFont.setBold(true);
    QPaintDevice *device = painter.device() ? painter.device() : this;
    const int lineHeight = QFontMetrics(titleFont, device).height();
    const int gap = lineHeight / 2;

    QRect text = area;
    int top = area.top();
    if (drawing) {
        painter.save();
        painter.setPen(Qt::black);
    }
    if (!titleLine.isEmpty()) {
        if (drawing) {
            painter.setFont(titleFont);
            painter.drawText(QRect(area.left(), top, area.width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, titleLine);
        }
        top += lineHeight;
    }
    if (!header.isEmpty()) {
        if (drawing) {
            painter.setFont(font);
            painter.drawText(QRect(area.left(), top, area.width(), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, header);
        }
        top += lineHeight;
    }
    if (top > area.top()) {
        if (drawing)
            painter.drawLine(area.left(), top + gap / 2, area.right(), top + gap / 2);
        text.setTop(top + gap);
    }
    if (!footer.isEmpty()) {
        const int footerTop = area.bottom() - lineHeight + 1;
        if (drawing) {
            painter.setFont(font);
            painter.drawLine(area.left(), footerTop - gap / 2, area.right(), footerTop - gap / 2);
            painter.drawText(QRect(area.left(), footerTop, area.width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, footer);
        }
        text.setBottom(footerTop - gap);
    }
    if (drawing) {
        painter.restore();
        m_drawn << header + QLatin1Char('|') + footer;
    }
    area = text;
}

bool TDocumentPrinter::printToPdf(QsciScintilla *editor, int fontSize,
                                  const PrintSettings &settings, const QString &documentName,
                                  const QString &path, QString *error,
                                  std::function<QDateTime()> clock)
{
    // The PDF is made in a private folder first and then written over the target in one step,
    // so a failed print never leaves a half-written file behind.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        if (error)
            *error = QStringLiteral("No temporary folder for printing.");
        return false;
    }
    const QString temp = scratch.filePath(QStringLiteral("print.pdf"));
    {
        TDocumentPrinter printer(settings, QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp);
        printer.setDocName(documentName);
        printer.setDocumentName(documentName);
        printer.setClock(std::move(clock));
        if (!printer.printEditor(editor, fontSize)) {
            if (error)
                *error = QStringLiteral("The document could not be printed.");
            return false;
        }
    }
    QFile file(temp);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return writeFileAtomically(path, file.readAll(), error);
}

} // namespace tessellon
