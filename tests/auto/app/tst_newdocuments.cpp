// New documents from the "New..." dialog and the start page, and where the open and save
// dialogs start and which file type they preselect, on the real main window (offscreen).
#include "app/settings.h"
#include "app/ui/dlgnewdocument.h"
#include "app/ui/documenthighlighters.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include "testfiles.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace tessellon;

namespace {

// Searches every level of the tree for an exact text match and keeps the first hit whose parent
// carries the given text. The parent check is needed because a label may occur at more than one
// level. An empty parent string selects a top-level entry: findItem(tree, QString(), "SQL") finds
// the SQL group itself and not an entry below it. Returns null when nothing fits.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &parent, const QString &text)
{
    for (QTreeWidgetItem *item : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive)) {
        const QString above = item->parent() ? item->parent()->text(0) : QString();
        if (above == parent)
            return item;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name then runs once per row, with init() before and cleanup() after each
// row. A new test therefore needs its _data slot named to match, and may count on an empty
// workspace at its start.
class TestNewDocuments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void newDialogListsKindsWithPhpSelected();
    void newDialogMakesKind_data();
    void newDialogMakesKind();
    void newDialogEscapeMakesNothing();
    void startPageSqlDialect_data();
    void startPageSqlDialect();
    void sqlDialectChangesStylingAndStaysWithDocument();
    void startPageHtmlSkeleton_data();
    void startPageHtmlSkeleton();
    void saveAsPreselectsTypeByHighlighter_data();
    void saveAsPreselectsTypeByHighlighter();
    void dialogsStartInFolder_data();
    void dialogsStartInFolder();
    void openPreselectsAllFormatsAndKeepsOrder();

private:
    // Returns null when no dialog appears, so callers check the result before using it.
    TDlgNewDocument *openNewDialog();
    // The item must belong to the tree returned by startNewTree().
    void activateStartItem(QTreeWidgetItem *item);

    TMainForm *m_window = nullptr;
    // Owned by m_window; valid from the end of initTestCase() until the window is deleted.
    TDocumentWorkspace *m_workspace = nullptr;
    // A fresh folder for each test row, made in init() and removed from disk in cleanup().
    QTemporaryDir *m_dir = nullptr;
    // Copy of the workspace settings taken once the window is up; init() puts it back so that a
    // change made by one test does not reach the next.
    DocumentSettings m_initialSettings;
    // Every file dialog request since init(), oldest first. Tests read it to see what a dialog
    // would have shown.
    QList<DocumentPrompts::FileDialogRequest> m_requests;
    QStringList m_answer; // what the next file dialog returns
};

// One main window serves every test; each test starts with no document and the settings as
// the window started with.
void TestNewDocuments::initTestCase()
{
    // Message boxes are answered with Ok at once, since a modal box would stop the run waiting for
    // a user. Installed before the window is created, so that questions asked during start-up are
    // covered too.
    DocumentPrompts::setAnswerer(
        [](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Ok;
        });
    // Stands in for the real file dialogs: the request is recorded and the prepared answer
    // returned, so no dialog has to be operated. The lambda holds this object, which is why
    // cleanupTestCase() takes it out again.
    DocumentPrompts::setFileDialogHandler([this](const DocumentPrompts::FileDialogRequest &r) {
        m_requests << r;
        // Hands the answer over once and leaves m_answer empty. A test that sets nothing, or a
        // second dialog in the same test, gets an empty list, which counts as cancelled.
        return std::exchange(m_answer, {});
    });
    QVERIFY(!userDataFolder().isEmpty()); // makes the data folders
    // An existing settings file is left as it is; only when there is none is one with default
    // values written, before the window starts.
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_window = new TMainForm;
    QString error;
    // A failed check in this slot makes Qt Test skip all the tests, so they can rely on m_window
    // and m_workspace being set.
    QVERIFY2(m_window->create(&error), qPrintable(error));
    m_workspace = m_window->workspace();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Must come after create(), so that the copy holds what the window really started with.
    m_initialSettings = m_workspace->settings();
}

// The window goes first, while the handlers are still in place to answer anything it asks as it
// closes. Deleting a null window after a failed start is harmless. The empty handlers then drop
// the lambda that refers to this object.
void TestNewDocuments::cleanupTestCase()
{
    delete m_window;
    DocumentPrompts::setAnswerer({});
    DocumentPrompts::setFileDialogHandler({});
}

// Recorded requests and a leftover answer are cleared as well as the settings; otherwise the exact
// request counts checked in the tests would include earlier dialogs.
void TestNewDocuments::init()
{
    m_dir = new QTemporaryDir;
    m_requests.clear();
    m_answer.clear();
    m_workspace->setSettings(m_initialSettings);
    // An empty path means that the file browser shows no folder; dialogsStartInFolder() depends on
    // this for its row without one.
    m_workspace->setFileBrowserFolder(QString());
}

// Works from the documents down to the folder: they are closed before the temporary directory that
// may hold their files is removed.
void TestNewDocuments::cleanup()
{
    // Clears the modified flag first, so that closing has no unsaved changes to ask about.
    for (TMainChildForm *doc : m_workspace->documents())
        doc->setModified(false);
    QVERIFY(m_workspace->closeAll());
    // Objects released with deleteLater() are destroyed now instead of at some later return to the
    // event loop. Without it a closed dialog could still be a child of the window, and
    // openNewDialog() in the next test might find the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_dir;
}

// Triggers the action as a menu click would and then looks the dialog up among the window's
// children. This works only because trigger() returns while the dialog is still open. A dialog
// that exists but does not get shown in time gives a warning, and the caller still receives it.
TDlgNewDocument *TestNewDocuments::openNewDialog()
{
    m_workspace->action(QStringLiteral("actNewDialog"))->trigger();
    auto *dialog = m_window->findChild<TDlgNewDocument *>();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        qWarning("the New... dialog was not shown");
    return dialog;
}

// Return acts on the current item of the focused tree, so the item is made current and the tree
// focused before the key is sent.
void TestNewDocuments::activateStartItem(QTreeWidgetItem *item)
{
    QTreeWidget *tree = m_workspace->startNewTree();
    tree->setCurrentItem(item);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
}

// The comparison covers order as well as names, because newDialogMakesKind_data() addresses the
// kinds by row number. Inserting a kind in the list means renumbering the rows there.
void TestNewDocuments::newDialogListsKindsWithPhpSelected()
{
    TDlgNewDocument *dialog = openNewDialog();
    QVERIFY(dialog);
    QStringList names;
    for (int i = 0; i < dialog->list()->count(); ++i)
        names << dialog->list()->item(i)->text();
    QCOMPARE(names, QStringList({"PHP", "HTML", "CSS", "XML", "JavaScript", "VBScript", "SQL",
                                 "Perl", "Java", "C#", "Python", "Ruby", "Smarty", "None"}));
    QCOMPARE(dialog->list()->currentItem()->text(), QStringLiteral("PHP"));
    dialog->reject();
}

// "row" counts from 0 in the dialog's list, and "how" picks one of three ways to accept it. Only
// PHP depends on the "intelligent" setting: row 0 gives Intelligent with it on and Php with it
// off. The other kinds are expected to map to their own highlighter, most of them checked with the
// setting on to show that it does not leak into them.
void TestNewDocuments::newDialogMakesKind_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("intelligent");
    QTest::addColumn<HighlighterKind>("expected");
    QTest::newRow("PHP, OK, intelligent") << 0 << "ok" << true << HighlighterKind::Intelligent;
    QTest::newRow("PHP, Enter, plain") << 0 << "enter" << false << HighlighterKind::Php;
    QTest::newRow("HTML, double click") << 1 << "dblclick" << false << HighlighterKind::Html;
    QTest::newRow("CSS") << 2 << "ok" << true << HighlighterKind::Css;
    QTest::newRow("XML") << 3 << "enter" << true << HighlighterKind::Xml;
    QTest::newRow("JavaScript") << 4 << "ok" << true << HighlighterKind::JavaScript;
    QTest::newRow("VBScript") << 5 << "dblclick" << true << HighlighterKind::VBScript;
    QTest::newRow("SQL") << 6 << "ok" << true << HighlighterKind::Sql;
    QTest::newRow("Perl") << 7 << "ok" << true << HighlighterKind::Perl;
    QTest::newRow("Java") << 8 << "ok" << true << HighlighterKind::Java;
    QTest::newRow("C#") << 9 << "enter" << true << HighlighterKind::CSharp;
    QTest::newRow("Python") << 10 << "ok" << true << HighlighterKind::Python;
    QTest::newRow("Ruby") << 11 << "ok" << true << HighlighterKind::Ruby;
    QTest::newRow("Smarty") << 12 << "ok" << true << HighlighterKind::Smarty;
    QTest::newRow("None") << 13 << "dblclick" << true << HighlighterKind::None;
}

void TestNewDocuments::newDialogMakesKind()
{
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(bool, intelligent);
    QFETCH(HighlighterKind, expected);
    // The setting is changed before the dialog opens, so that it is in force when the document is
    // made.
    DocumentSettings settings = m_workspace->settings();
    settings.fileTypes.intelligentHighlighting = intelligent;
    m_workspace->setSettings(settings);

    // QPointer turns null when the dialog is destroyed, which lets the test wait for its end
    // without touching a dangling pointer.
    QPointer<TDlgNewDocument> dialog = openNewDialog();
    QVERIFY(dialog);
    QListWidget *list = dialog->list();
    list->setCurrentRow(row);
    if (how == QLatin1String("ok")) {
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    } else if (how == QLatin1String("enter")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to
        // the list widget.
        const QRect rect = list->visualItemRect(list->item(row));
        // A Qt item view accepts a double click only on the item that was pressed before it; the
        // single click makes sure of that.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QTRY_VERIFY(dialog.isNull()); // closed and gone
    // Exactly one document also shows that the click and double click together did not accept the
    // dialog twice.
    QCOMPARE(m_workspace->documents().size(), 1);
    QCOMPARE(m_workspace->activeDocument()->highlighter(), expected);
}

// The key is sent to the list, so the test also shows that the list lets Escape through to the
// dialog.
void TestNewDocuments::newDialogEscapeMakesNothing()
{
    QPointer<TDlgNewDocument> dialog = openNewDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog->list(), Qt::Key_Escape);
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(m_workspace->documents().isEmpty());
}

// "mysqlOptions" stands for three lexer options that are switched together, and is true for MySQL
// alone. For example, "MS SQL 7" expects dotted words and folding on BEGIN only, with the three
// MySQL options off, while "Oracle" expects dotted words and nothing else.
void TestNewDocuments::startPageSqlDialect_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<bool>("mysqlOptions"); // hash comments, backslash escapes, backquotes
    QTest::addColumn<bool>("dotted");
    QTest::addColumn<bool>("onlyBegin");
    QTest::newRow("Standard") << "Standard" << false << false << false;
    QTest::newRow("MySQL") << "MySQL" << true << false << false;
    QTest::newRow("MS SQL 2000") << "MS SQL 2000" << false << true << true;
    QTest::newRow("MS SQL 7") << "MS SQL 7" << false << true << true;
    QTest::newRow("Ingres") << "Ingres" << false << true << false;
    QTest::newRow("Interbase 6") << "Interbase 6" << false << false << false;
    QTest::newRow("Oracle") << "Oracle" << false << true << false;
    QTest::newRow("Sybase") << "Sybase" << false << true << true;
}

void TestNewDocuments::startPageSqlDialect()
{
    QFETCH(QString, dialect);
    QFETCH(bool, mysqlOptions);
    QFETCH(bool, dotted);
    QFETCH(bool, onlyBegin);
    // Looked up below "SQL", as the dialects are children of that entry.
    QTreeWidgetItem *item = findItem(m_workspace->startNewTree(), QStringLiteral("SQL"), dialect);
    QVERIFY(item);
    activateStartItem(item);
    QCOMPARE(m_workspace->documents().size(), 1);
    TMainChildForm *doc = m_workspace->activeDocument();
    QCOMPARE(doc->highlighter(), HighlighterKind::Sql);
    auto *lexer = qobject_cast<QsciLexerSQL *>(doc->EditMemo()->lexer());
    QVERIFY(lexer);
    // Goes from the lexer back to a dialect and its name, so the name shown in the tree has to
    // equal the one sqlDialectName() gives.
    QCOMPARE(sqlDialectName(sqlDialectOf(lexer)), dialect);
    QCOMPARE(lexer->hashComments(), mysqlOptions);
    QCOMPARE(lexer->backslashEscapes(), mysqlOptions);
    QCOMPARE(lexer->quotedIdentifiers(), mysqlOptions);
    QCOMPARE(lexer->dottedWords(), dotted);
    QCOMPARE(lexer->foldOnlyBegin(), onlyBegin);
}

void TestNewDocuments::sqlDialectChangesStylingAndStaysWithDocument()
{
    // Replaces the document's text and returns the style number of its first character, the "#".
    // In MySQL this opens a comment; in standard SQL it does not.
    auto styleOfFirstChar = [](TMainChildForm *doc) {
        QsciScintilla *editor = doc->EditMemo();
        editor->setText(QStringLiteral("# note\nSELECT 1;\n"));
        // Scintilla styles text lazily, as it is needed for painting. Colouring from 0 to -1, the
        // end of the document, forces it now, so that the style read next is up to date.
        editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        return int(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0L));
    };
    // Both documents are open at once, so a dialect kept in one shared place would show up as a
    // wrong style in one of them.
    TMainChildForm *standard = m_workspace->newSqlDocument(SqlDialect::Standard);
    TMainChildForm *mysql = m_workspace->newSqlDocument(SqlDialect::MySql);
    QCOMPARE(styleOfFirstChar(mysql), int(QsciLexerSQL::CommentLineHash));
    QVERIFY(styleOfFirstChar(standard) != int(QsciLexerSQL::CommentLineHash));

    // A new SQL lexer for the same document (highlighter switched away and back) keeps it.
    mysql->setHighlighter(HighlighterKind::None);
    mysql->setHighlighter(HighlighterKind::Sql);
    QCOMPARE(sqlDialectOf(mysql->EditMemo()->lexer()), SqlDialect::MySql);
    QCOMPARE(styleOfFirstChar(mysql), int(QsciLexerSQL::CommentLineHash));
    // The plain "SQL" entry of the start page is standard SQL.
    activateStartItem(findItem(m_workspace->startNewTree(), QString(), QStringLiteral("SQL")));
    // Made after a MySQL document, so the last dialect used must not carry over to a new one.
    QCOMPARE(sqlDialectOf(m_workspace->activeDocument()->EditMemo()->lexer()),
             SqlDialect::Standard);
}

// "metaEnd" is how an empty element is closed: HTML entries end the meta tag with a plain bracket,
// XHTML entries with a slash before it. The adjacent doctype literals join into one string,
// because the skeleton has the doctype on a single line.
void TestNewDocuments::startPageHtmlSkeleton_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("doctype");
    QTest::addColumn<QString>("metaEnd");
    QTest::newRow("HTML 4.01 Strict")
        << "HTML 4.01 Strict"
        << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
           "\"http://www.w3.org/TR/html4/strict.dtd\">"
        << "\">";
    QTest::newRow("HTML 4.01 Transitional")
        << "HTML 4.01 Transitional"
        << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
           "\"http://www.w3.org/TR/html4/loose.dtd\">"
        << "\">";
    QTest::newRow("HTML 4.01 Frameset")
        << "HTML 4.01 Frameset"
        << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
           "\"http://www.w3.org/TR/html4/frameset.dtd\">"
        << "\">";
    QTest::newRow("XHTML 1.0 Strict")
        << "XHTML 1.0 Strict"
        << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
        << "\" />";
    QTest::newRow("XHTML 1.0 Transitional")
        << "XHTML 1.0 Transitional"
        << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
        << "\" />";
    QTest::newRow("XHTML 1.0 Frameset")
        << "XHTML 1.0 Frameset"
        << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd\">"
        << "\" />";
}

void TestNewDocuments::startPageHtmlSkeleton()
{
    QFETCH(QString, entry);
    QFETCH(QString, doctype);
    QFETCH(QString, metaEnd);
    DocumentSettings settings = m_workspace->settings();
    // The angle brackets in the name check the escaping: the author line must contain "Ann
    // &lt;Lee&gt;", or the name would break the markup.
    settings.userName = QStringLiteral("Ann <Lee>");
    m_workspace->setSettings(settings);
    QTreeWidgetItem *item = findItem(m_workspace->startNewTree(), QStringLiteral("HTML"), entry);
    QVERIFY(item);
    activateStartItem(item);
    TMainChildForm *doc = m_workspace->activeDocument();
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    // text() counts lines from 0 and includes the line end; trimmed() removes that and any
    // indentation, so only the content is compared.
    QCOMPARE(editor->text(0).trimmed(), doctype);
    QCOMPARE(editor->text(5).trimmed(),
             QStringLiteral("<meta name=\"author\" content=\"Ann &lt;Lee&gt;") + metaEnd);
    // A document not yet saved still has a location, which serves as its title.
    QCOMPARE(editor->text(7).trimmed(),
             QStringLiteral("<title>%1</title>").arg(doc->location()));
    int line = -1, col = -1;
    editor->getCursorPosition(&line, &col);
    QCOMPARE(line + 1, 13); // inside the body
    QCOMPARE(editor->text(10).trimmed(), QStringLiteral("<body>"));
    QCOMPARE(doc->defaultExtension(), QStringLiteral("html"));
    // An untouched skeleton counts as unmodified, although the text was put in by the program.
    QVERIFY(!doc->isModified());
    QVERIFY(!editor->isUndoAvailable()); // the skeleton is not an undo step
}

// "entry" is the position in the dialog's type list counted from 1. Php and Intelligent share
// entry 8, since both are PHP files. A document without syntax also starts on entry 8 but has an
// empty suffix, so no extension is suggested for it.
void TestNewDocuments::saveAsPreselectsTypeByHighlighter_data()
{
    QTest::addColumn<HighlighterKind>("kind");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("filterStart");
    QTest::newRow("C#") << HighlighterKind::CSharp << 1 << "cs" << "C# (";
    QTest::newRow("CSS") << HighlighterKind::Css << 2 << "css" << "CSS (";
    QTest::newRow("HTML") << HighlighterKind::Html << 3 << "html" << "HTML (";
    QTest::newRow("Java") << HighlighterKind::Java << 4 << "java" << "Java (";
    QTest::newRow("JavaScript") << HighlighterKind::JavaScript << 5 << "js" << "JavaScript (";
    QTest::newRow("VBScript") << HighlighterKind::VBScript << 6 << "vbs" << "VBScript (";
    QTest::newRow("Perl") << HighlighterKind::Perl << 7 << "pl" << "Perl (";
    QTest::newRow("PHP") << HighlighterKind::Php << 8 << "php" << "PHP (";
    QTest::newRow("intelligent") << HighlighterKind::Intelligent << 8 << "php" << "PHP (";
    QTest::newRow("Python") << HighlighterKind::Python << 9 << "py" << "Python (";
    QTest::newRow("Ruby") << HighlighterKind::Ruby << 10 << "rb" << "Ruby (";
    QTest::newRow("Smarty") << HighlighterKind::Smarty << 11 << "tpl" << "Smarty (";
    QTest::newRow("SQL") << HighlighterKind::Sql << 12 << "sql" << "SQL (";
    QTest::newRow("XML") << HighlighterKind::Xml << 13 << "xml" << "XML (";
    QTest::newRow("no syntax") << HighlighterKind::None << 8 << "" << "PHP (";
}

void TestNewDocuments::saveAsPreselectsTypeByHighlighter()
{
    QFETCH(HighlighterKind, kind);
    QFETCH(int, entry);
    QFETCH(QString, suffix);
    QFETCH(QString, filterStart);
    TMainChildForm *doc = m_workspace->newDocument();
    doc->setHighlighter(kind);
    // m_answer is empty here, so the handler returns no file and saving reports false; the
    // recorded request is what the test is after.
    QVERIFY(!m_workspace->saveActiveAs()); // the dialog is cancelled
    QCOMPARE(m_requests.size(), 1);
    const DocumentPrompts::FileDialogRequest r = m_requests.first();
    QVERIFY(r.save);
    QCOMPARE(r.entry, entry);
    QCOMPARE(r.suffix, suffix);
    // The thirteen types of the table and two general entries.
    QCOMPARE(r.filters.size(), 15);
    // Entries count from 1 and the list from 0: entry 8 is filters.at(7), which must start with
    // "PHP (".
    QVERIFY2(r.filters.at(entry - 1).startsWith(filterStart), qPrintable(r.filters.at(entry - 1)));
    QCOMPARE(r.proposed, doc->fileName());
}

// With the file path option the folder of the active document decides, and a new document has
// none, even if the browser shows a folder. With the file browser option only the browser's folder
// counts: when it shows none, the result is empty even for a saved document.
void TestNewDocuments::dialogsStartInFolder_data()
{
    QTest::addColumn<bool>("fromBrowser");
    QTest::addColumn<bool>("savedDocument");
    QTest::addColumn<bool>("browserFolderSet");
    QTest::addColumn<QString>("expected"); // "doc", "browser" or "" (no preference)
    QTest::newRow("file path, saved") << false << true << true << "doc";
    QTest::newRow("file path, new") << false << false << true << "";
    QTest::newRow("file browser, saved") << true << true << true << "browser";
    QTest::newRow("file browser, new") << true << false << true << "browser";
    QTest::newRow("file browser, none shown") << true << true << false << "";
}

void TestNewDocuments::dialogsStartInFolder()
{
    QFETCH(bool, fromBrowser);
    QFETCH(bool, savedDocument);
    QFETCH(bool, browserFolderSet);
    QFETCH(QString, expected);
    // The option comes from the settings store, as the Options dialog leaves it.
    Settings *global = Settings::global();
    QVERIFY(global);
    // The two values belong to a pair of radio buttons, so they are written as opposites.
    global->setValue(QStringLiteral("rb_filedialog_filebrowser.Checked"), fromBrowser);
    global->setValue(QStringLiteral("rb_filedialog_filepath.Checked"), !fromBrowser);
    m_workspace->setSettings(DocumentSettings::fromSettings(*global));
    // Different folders for document and browser, so that a dialog starting in the wrong one is
    // noticed.
    const QString docFolder = m_dir->filePath(QStringLiteral("docs"));
    const QString browserFolder = m_dir->filePath(QStringLiteral("browsed"));
    QVERIFY(QDir().mkpath(docFolder) && QDir().mkpath(browserFolder));
    if (browserFolderSet)
        m_workspace->setFileBrowserFolder(browserFolder);
    if (savedDocument) {
        const QString path = docFolder + QStringLiteral("/page.php");
        QVERIFY(writeFile(path, "<?php\n"));
        m_workspace->openLocation(path);
        // The document may appear only after openLocation() has returned, so its arrival is waited
        // for; the dialogs would otherwise start with no active document.
        QTRY_VERIFY(m_workspace->activeDocument());
    } else {
        m_workspace->newDocument();
    }
    const QString want = expected == QLatin1String("doc")       ? docFolder
        : expected == QLatin1String("browser")                  ? browserFolder
                                                                : QString();
    // Both dialogs are cancelled by the empty answer, so the document stays where it is and the
    // second dialog sees the same state as the first. Request 0 is Save As, request 1 is Open.
    m_workspace->action(QStringLiteral("actSaveAs"))->trigger();
    m_workspace->action(QStringLiteral("actOpen"))->trigger();
    QCOMPARE(m_requests.size(), 2);
    QCOMPARE(m_requests[0].folder, want);
    QCOMPARE(m_requests[1].folder, want);
    // init() restores the workspace's settings but not the global store, so the file path option
    // is set again for the tests that follow.
    global->setValue(QStringLiteral("rb_filedialog_filebrowser.Checked"), false);
    global->setValue(QStringLiteral("rb_filedialog_filepath.Checked"), true);
}

// The file names run against the order in which they are returned: "b.sql" comes first and "a.css"
// second. Sorting by name anywhere on the way would swap them and fail the test.
void TestNewDocuments::openPreselectsAllFormatsAndKeepsOrder()
{
    const QString a = m_dir->filePath(QStringLiteral("b.sql"));
    const QString b = m_dir->filePath(QStringLiteral("a.css"));
    QVERIFY(writeFile(a, "SELECT 1;\n"));
    QVERIFY(writeFile(b, "p {}\n"));
    m_answer = {a, b};
    m_workspace->action(QStringLiteral("actOpen"))->trigger();
    QCOMPARE(m_requests.size(), 1);
    QVERIFY(!m_requests[0].save);
    // Counted from 1, so entry 14 is filters.at(13), the one before the last.
    QCOMPARE(m_requests[0].entry, 14);
    QVERIFY(m_requests[0].filters.at(13).startsWith(QStringLiteral("All Formats (")));
    QCOMPARE(m_requests[0].filters.at(14), QStringLiteral("All Files (*.*)"));
    QTRY_COMPARE(m_workspace->documents().size(), 2);
    // Opened in the order returned: the last one opened is in front.
    QCOMPARE(m_workspace->documents().at(0)->location(), b);
    // documents() has the front document first, so the file opened first comes second here.
    QCOMPARE(m_workspace->documents().at(1)->location(), a);
    // Tabs keep the order of opening, unlike documents(), so tab 0 is the first file. The path is
    // compared in escaped form, because a tool tip can be read as rich text.
    QCOMPARE(m_workspace->tabs()->tabToolTip(0), a.toHtmlEscaped());
}

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestNewDocuments)
#include "tst_newdocuments.moc"
