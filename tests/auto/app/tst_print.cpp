// Printing: the header and footer macros, and real PDF output of the page layout with the
// print settings (line numbers, wrapping, font size, header and footer).
#include "app/printmacros.h"
#include "app/settings.h"
#include "app/ui/documenthighlighters.h"
#include "app/ui/documentprinter.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include "testfiles.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

namespace {

// A fixed moment for both the macro tests and the printer's clock, so expected dates and times do
// not depend on when the tests run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 5, 30));

// The number of page objects in a PDF, or -1 when the bytes are not a complete PDF file.
int pdfPageCount(const QByteArray &pdf)
{
    // Trimming allows for a line end after the closing marker.
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF"))
        return -1;
    // The lookahead keeps the page tree node out of the count: "/Type /Page" matches, "/Type
    // /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 turns each byte into exactly one character, so binary streams in the file cannot
    // upset the conversion.
    return int(QString::fromLatin1(pdf).count(page));
}

// Joins `count` lines without a final line end. A `width` of 0 leaves the lines unpadded.
QString numberedLines(int count, int width = 0)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        QString line = QStringLiteral("SELECT %1 FROM t; -- line %1").arg(i);
        if (width > line.size())
            line += QString(width - line.size(), QLatin1Char('x')).replace(
                QRegularExpression(QStringLiteral("x{10}")), QStringLiteral("xxxxxxxxx "));
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Tests at three levels: macro expansion on plain strings, page layout through printPages(), and
// the print action of a complete main window.
class TestPrint : public QObject
{
    Q_OBJECT
private slots:
    void macros_data();
    void macros();
    void longDocumentPages();
    void settingsChangeLayout_data();
    void settingsChangeLayout();
    void printToPdfCommand();

private:
    // Prints `text` with `settings` into a PDF; returns the printer's page count and checks
    // the file agrees with it.
    int printPages(const QString &text, const PrintSettings &settings,
                   QStringList *decorations = nullptr);
};

void TestPrint::macros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    const QLocale locale;
    // Expected texts are formatted with the default locale instead of being written out, so the
    // rows hold on machines with other regional settings.
    const QString date = locale.toString(kNow.date(), QLocale::ShortFormat);
    const QString time = locale.toString(kNow.time(), QLocale::ShortFormat);
    QTest::newRow("default header") << "$DATE$ $TIME$" << "" << date + QLatin1Char(' ') + time;
    QTest::newRow("default footer") << "$PAGENUM$ / $PAGECOUNT$" << "" << "2 / 7";
    QTest::newRow("short page name, any case") << "Page $page$ of $PageCount$" << ""
                                               << "Page 2 of 7";
    QTest::newRow("title") << "[$TITLE$]" << "report.sql" << "[report.sql]";
    // Expansion must be a single pass. Replacing the title first and then scanning again would
    // turn the title's own "$PAGECOUNT$" into 7.
    QTest::newRow("title holding a macro stays as written")
        << "$TITLE$ $PAGE$" << "$PAGECOUNT$" << "$PAGECOUNT$ 2";
    // A dollar that opens no known macro stays, and must not swallow the start of the real macro
    // after it.
    QTest::newRow("unknown macro and lone dollars")
        << "$5 $FOO$ $PAGE$ costs $" << "" << "$5 $FOO$ 2 costs $";
    // Page 2 and count 7 side by side give "27"; the two middle dollars belong to different
    // macros.
    QTest::newRow("adjacent") << "$PAGE$$PAGECOUNT$" << "" << "27";
    QTest::newRow("empty") << "" << "x" << "";
}

void TestPrint::macros()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(expandPrintMacros(text, {kNow, 2, 7, title}), expected);
}

// Negative results are failures: -1 when printing itself fails, -2 when the PDF, the printer's
// page count and the list of decorations disagree. An incomplete PDF also ends up as a mismatch.
// Callers must therefore check for a positive count before comparing results.
int TestPrint::printPages(const QString &text, const PrintSettings &settings,
                          QStringList *decorations)
{
    // The folder and its PDF vanish on return, so all reading of the file happens in here.
    QTemporaryDir dir;
    QsciScintilla editor;
    editor.setLexer(createHighlighter(HighlighterKind::Sql, &editor));
    editor.setText(text);
    TDocumentPrinter printer(settings);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocumentName(QStringLiteral("query.sql"));
    printer.setClock([] { return kNow; });
    if (!printer.printEditor(&editor, 10)) {
        qWarning("printEditor failed");
        return -1;
    }
    const int pages = pdfPageCount(readFile(dir.filePath(QStringLiteral("out.pdf"))));
    // Each page has one decoration entry, even if its header or footer is empty.
    if (pages != printer.pageCount() || printer.drawnDecorations().size() != pages)
        return -2;
    if (decorations)
        *decorations = printer.drawnDecorations();
    return pages;
}

void TestPrint::longDocumentPages()
{
    PrintSettings settings;
    settings.lineNumbers = true;
    settings.title = QStringLiteral("Nightly");
    settings.header = QStringLiteral("$TITLE$ printed $DATE$");
    QStringList drawn;
    const int pages = printPages(numberedLines(400), settings, &drawn);
    // A4 at 10 points holds far fewer than 400 lines and far more than 40.
    QVERIFY2(pages > 1 && pages < 10, qPrintable(QString::number(pages)));
    const QString header = QStringLiteral("Nightly printed ")
        + QLocale().toString(kNow.date(), QLocale::ShortFormat);
    // An entry is the header, a bar and the footer. The footer was left at its default, so with
    // five pages the first ends in "|1 / 5" and the last in "|5 / 5".
    QCOMPARE(drawn.first(), header + QStringLiteral("|1 / %1").arg(pages));
    QCOMPARE(drawn.last(), header + QStringLiteral("|%1 / %1").arg(pages));

    // Without a title setting $TITLE$ is the document's name.
    settings.title.clear();
    QCOMPARE(printPages(QStringLiteral("SELECT 1;"), settings, &drawn), 1);
    QVERIFY(drawn.first().startsWith(QStringLiteral("query.sql printed ")));
    // An empty document still prints one page.
    QCOMPARE(printPages(QString(), settings), 1);
}

void TestPrint::settingsChangeLayout_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("bigger font") << "font";
    QTest::newRow("wrapping long lines") << "wrap";
    QTest::newRow("plain text, black and white") << "plain";
}

void TestPrint::settingsChangeLayout()
{
    QFETCH(QString, change);
    PrintSettings base;
    base.wordWrap = false;
    base.footer.clear(); // no footer: more lines per page
    // Only the wrapping row needs lines too long for the paper; the other rows use short ones, so
    // that wrapping plays no part in them.
    const QString text = numberedLines(200, change == QLatin1String("wrap") ? 400 : 0);
    const int before = printPages(text, base);
    // A failed baseline is negative, and almost any later count would be greater than that, so it
    // has to be ruled out first.
    QVERIFY2(before > 0, qPrintable(QString::number(before)));
    PrintSettings changed = base;
    if (change == QLatin1String("font")) {
        changed.fontSize = 20;
        QVERIFY(printPages(text, changed) > before);
    } else if (change == QLatin1String("wrap")) {
        changed.wordWrap = true;
        QVERIFY(printPages(text, changed) > before);
    } else {
        changed.useHighlighter = false;
        changed.blackAndWhite = true;
        QCOMPARE(printPages(text, changed), before); // same font, same layout
    }
}

void TestPrint::printToPdfCommand()
{
    QTemporaryDir dir;
    QList<DocumentPrompts::FileDialogRequest> requests;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    // The handler holds `requests` and `target` by reference, so it must be removed before they go
    // out of scope. It answers with the target path at once, and no real file dialog opens.
    DocumentPrompts::setFileDialogHandler([&](const DocumentPrompts::FileDialogRequest &r) {
        requests << r;
        return QStringList{target};
    });
    // Any prompt is answered with Ok, so that no modal box can hold up the test.
    DocumentPrompts::setAnswerer(
        [](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Ok;
        });
    QVERIFY(!userDataFolder().isEmpty()); // makes the data folders
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    {
        // The window lives in its own scope and is destroyed while the handlers are still in
        // place, so a prompt raised on closing is answered too.
        TMainForm window;
        QString error;
        QVERIFY2(window.create(&error), qPrintable(error));
        TDocumentWorkspace *workspace = window.workspace();
        // With no document open there is nothing to print, so the action starts disabled; opening
        // a document enables it.
        QVERIFY(!workspace->action(QStringLiteral("actPrintPdf"))->isEnabled());
        TMainChildForm *doc = workspace->newSqlDocument(SqlDialect::MySql);
        doc->EditMemo()->setText(numberedLines(300));
        QVERIFY(workspace->action(QStringLiteral("actPrintPdf"))->isEnabled());
        workspace->action(QStringLiteral("actPrintPdf"))->trigger();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].save);
        // The proposed name is the title of the unsaved document with the PDF suffix.
        QCOMPARE(requests[0].proposed, QStringLiteral("Untitled 1.pdf"));
        QCOMPARE(requests[0].suffix, QStringLiteral("pdf"));
        QCOMPARE(requests[0].filters, QStringList{QStringLiteral("PDF files (*.pdf)")});
        QVERIFY(pdfPageCount(readFile(target)) > 1);
        // Printing left the editor as it was.
        QCOMPARE(doc->EditMemo()->text(), numberedLines(300));
        // The highlighter and the line number margin must also still be there, as printing can
        // work with other settings for both.
        QVERIFY(doc->EditMemo()->lexer());
        QVERIFY(doc->EditMemo()->marginWidth(0) > 0);
    }
    // Empty functions take the handlers out again, since they are set for the whole program and
    // not for one window.
    DocumentPrompts::setFileDialogHandler({});
    DocumentPrompts::setAnswerer({});
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
