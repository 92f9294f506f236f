// The main window's document management on the real window (offscreen), with real files in
// temporary folders. A scripted answerer stands in for the person at the dialogs.
#include "app/mru.h"
#include "app/settings.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include "testfiles.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QMenu>
#include <QTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tessellon;

namespace {

// Delivers a real drag of local files and drops it, through the target's event filters (the
// application routes a drop to the widget that took the drag); true if the drop was taken.
bool dropFilesOn(QWidget *target, const QStringList &paths)
{
    // Paths become file URLs because a drag from a file manager carries them in that form. Their
    // order is kept, and filesDroppedOnWindowOpenInOrder() relies on it.
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    // Both events hold just a pointer to this object, so it has to stay alive until the second
    // send has returned.
    QMimeData mime;
    mime.setUrls(urls);
    // The drag enters before it drops, as in a real drag and drop. A target that leaves the enter
    // event unaccepted would not be offered the drop, so the helper stops there and reports false.
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Lets queued completions (file loads and saves) run.
void settle()
{
    // One pass is not enough: a completion may queue further work, or its result may come in
    // between two passes. The number of passes is bounded and nothing is waited for by time, so
    // slower steps use QSignalSpy::wait() or QTRY_ macros instead.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and repeats
// this for every row of a matching _data slot. A test therefore starts with a new window, an empty
// folder and an empty script. It fills m_answers and m_chosenFiles before the step that raises a
// dialog, then checks m_asked to see which questions came up.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void untitledNumbering();
    void recentFilesKeepTwenty();
    void newPhpDocumentAtFixedClock_data();
    void newPhpDocumentAtFixedClock();
    void closeAllNoThenCancel();
    void closeYesClosesOnlyAfterSaveDone();
    void typingDuringPendingSaveStaysModified();
    void unrepresentableTextWarns();
    void outsideChangeAsksOnce();
    void openedFilesKeepOrderAndLocation();
    void openFailureLeavesNoDocument();
    void renameRefusesSeparators();
    void droppedPictureBecomesImageTag();
    void filesDroppedOnWindowOpenInOrder();
    void handOverOpensBothInOrder();
    void exitAsksEveryModifiedDocument();
    void formatChangeFromStatusBarIsAnEdit();
    void largeFileOpensUnwrapped();
    void menusInTheirOrder();
    void editCommandsOnTheActiveEditor_data();
    void editCommandsOnTheActiveEditor();
    void tabsAndPrintPreview();
    void goToLine();
    void keyboardGoesToTheActiveEditor_data();
    void keyboardGoesToTheActiveEditor();

private:
    // Created in init() and deleted in cleanup(), so no window state passes from one test to the
    // next.
    TMainForm *m_window = nullptr;
    // Fetched from m_window in init(), and so replaced along with it for every test.
    TDocumentWorkspace *m_workspace = nullptr;
    // Holds the files a test works on. It has to outlive the window, which may still have
    // documents open on them.
    QTemporaryDir *m_dir = nullptr;
    // The text of every message put to the answerer, in order, including those that had no
    // scripted answer.
    QStringList m_asked;
    // Answers are taken from the front, one per message. Once the list is empty, a message is
    // answered with Ok.
    QList<QMessageBox::StandardButton> m_answers;
    // Paths for the file dialogs, taken from the front, one per dialog. An empty list stands for a
    // cancelled dialog.
    QStringList m_chosenFiles;
};

// The order matters: leftover files go first and the scripted prompts are installed next, so that
// creating the window neither reads an earlier test's data nor stops at a real dialog.
void TestMainWindow::init()
{
    m_dir = new QTemporaryDir;
    // Recent files are kept on disk, outside the temporary folder, so without this the list would
    // start with entries from an earlier test.
    QFile::remove(userDataFolder() + QStringLiteral("mru.ini"));
    // The "own template" row writes this file. Left in place, it would replace the built-in
    // template in later tests that create a PHP document.
    QFile::remove(userDataFolder() + QStringLiteral("new_template_php.txt"));
    m_asked.clear();
    m_answers.clear();
    m_chosenFiles.clear();
    // A message nobody scripted does not block the run. It is recorded and answered with Ok, so a
    // test notices it by counting m_asked.
    DocumentPrompts::setAnswerer([this](QMessageBox::Icon, const QString &text,
                                        QMessageBox::StandardButtons) {
        m_asked << text;
        return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
    });
    // Hands out at most one path per dialog, even if more are queued; the rest wait for later
    // dialogs.
    DocumentPrompts::setFileChooser([this](bool, const QString &, const QString &) {
        return m_chosenFiles.isEmpty() ? QStringList() : QStringList{m_chosenFiles.takeFirst()};
    });
    // A settings file exists, so the window starts like any later run (no first-run dialog).
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_window = new TMainForm;
    QString error;
    // Creation reports failure through its return value and fills in the error text, which is
    // printed if the check fails. A failed check in init() makes Qt Test skip the test itself.
    QVERIFY2(m_window->create(&error), qPrintable(error));
    m_workspace = m_window->workspace();
    QVERIFY(m_workspace);
    // Several tests check isVisible() or the keyboard focus, and neither works on a window that is
    // not shown.
    m_window->show();
}

// Runs after a failed test too, so the clean-up that must happen is done here and not at the end
// of the tests. The window goes first, then whatever it left queued gets a chance to run, and the
// folder goes last.
void TestMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    settle();
    delete m_dir;
    // The installed functions refer to this object. The text askers set by
    // renameRefusesSeparators() and goToLine() even refer to local variables of those tests, so
    // they must not stay installed for the next one.
    DocumentPrompts::setAnswerer({});
    DocumentPrompts::setFileChooser({});
    DocumentPrompts::setTextAsker({});
}

void TestMainWindow::untitledNumbering()
{
    // The start page shows while no document is open: here at the start, not after three were
    // created, and again once closeAll() has closed the last.
    QVERIFY(m_workspace->startPage()->isVisible());
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << m_workspace->newDocument()->location();
    QCOMPARE(names, QStringList({"Untitled 1", "Untitled 2", "Untitled 3"}));
    QVERIFY(!m_workspace->startPage()->isVisible());
    QVERIFY(m_workspace->closeDocument(m_workspace->documentAt(QStringLiteral("Untitled 2"))));
    // Numbers are not reused. Closing "Untitled 2" leaves a gap, and the next document continues
    // after the highest number with 4.
    QCOMPARE(m_workspace->newDocument()->location(), QStringLiteral("Untitled 4"));
    QCOMPARE(m_workspace->tabs()->count(), 3);
    QVERIFY(m_asked.isEmpty()); // unmodified documents close without a question
    QVERIFY(m_workspace->closeAll());
    QVERIFY(m_workspace->startPage()->isVisible());
}

void TestMainWindow::recentFilesKeepTwenty()
{
    for (int i = 1; i <= 21; ++i) {
        const QString path = m_dir->filePath(QStringLiteral("f%1.php").arg(i));
        QVERIFY(writeFile(path, "<?php echo 1; ?>\n"));
        m_workspace->openLocation(path);
        // Waits for each load before the next begins, so the files enter the recent list in the
        // order f1 to f21.
        settle();
    }
    // The limit of twenty applies to the recent list and not to open documents, which all stay
    // open.
    QCOMPARE(m_workspace->documents().size(), 21);
    // Loads the list into a separate object from disk, which shows that it is stored while the
    // window is still running and not just at exit.
    RecentFiles stored;
    QVERIFY(stored.load(userDataFolder() + QStringLiteral("mru.ini")));
    QCOMPARE(stored.items().size(), 20);
    // The newest comes first. With 21 files opened, f21 is at the front, f2 is at the end and f1
    // has dropped out.
    QCOMPARE(stored.items().first(), m_dir->filePath(QStringLiteral("f21.php")));
    QCOMPARE(stored.items().last(), m_dir->filePath(QStringLiteral("f2.php")));
    const QByteArray ini = readFile(userDataFolder() + QStringLiteral("mru.ini"));
    // The raw bytes are checked as well, since loading with the same class would not reveal a
    // change of format: a section header, CRLF line ends and keys numbered from 1 to 20.
    QVERIFY(ini.startsWith("[MRU]\r\nMRU1="));
    QVERIFY(ini.contains("MRU20=") && !ini.contains("MRU21="));
}

void TestMainWindow::newPhpDocumentAtFixedClock_data()
{
    QTest::addColumn<QByteArray>("templateFile"); // empty: the built-in template
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caretLine");
    QTest::newRow("built-in") << QByteArray()
                              << "<?php\n\n/**\n * @author USER\n * @copyright 2024\n */\n\n"
                                 "\n\n?>"
                              << 7;
    QTest::newRow("own template") << QByteArray("<?php // [$time] [$day].[$month].[$year] "
                                                "[$filename] [$project]\r\n  [$cursor]\r\n?>")
                                  << "<?php // 9:5 5.3.2024 Untitled 1 No project loaded\n  \n?>"
                                  << 1;
    // Without a [$cursor] mark the caret stays on the first line.
    QTest::newRow("no cursor") << QByteArray("x[$time]") << "x9:5" << 0;
}

void TestMainWindow::newPhpDocumentAtFixedClock()
{
    QFETCH(QByteArray, templateFile);
    QFETCH(QString, expected);
    QFETCH(int, caretLine);
    // Has to be on disk before the document is created. For the built-in row nothing is written,
    // and init() has already removed any earlier template.
    if (!templateFile.isEmpty())
        QVERIFY(writeFile(userDataFolder() + QStringLiteral("new_template_php.txt"), templateFile));
    // The templates insert the date and time, so the result can be compared with fixed text only
    // if the clock stands still.
    m_workspace->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 5, 30)); });
    TMainChildForm *doc = m_workspace->newDocumentOfKind(HighlighterKind::Php);
    // The built-in template names the current user, which differs between machines. If the
    // variable is not set, the name is expected to be empty.
    expected.replace(QStringLiteral("USER"), qEnvironmentVariable("USER"));
    QCOMPARE(doc->EditMemo()->text(), expected);
    int line = -1, col = -1;
    doc->EditMemo()->getCursorPosition(&line, &col);
    QCOMPARE(line, caretLine);
    // Text that comes from the template does not count as an edit, so such a document can be
    // closed without a question.
    QVERIFY(!doc->isModified());
    // Php was asked for, yet the document reports Intelligent, the same kind that a .PHP file gets
    // in openedFilesKeepOrderAndLocation().
    QCOMPARE(doc->highlighter(), HighlighterKind::Intelligent);
    QCOMPARE(doc->location(), QStringLiteral("Untitled 1"));
}

void TestMainWindow::closeAllNoThenCancel()
{
    for (int i = 0; i < 3; ++i)
        m_workspace->newDocument()->EditMemo()->setText(QStringLiteral("changed"));
    // No discards the first document and Cancel stops the whole run at the second. The third is
    // not asked about, which leaves 3 - 1 = 2 documents and two questions.
    m_answers = {QMessageBox::No, QMessageBox::Cancel};
    QVERIFY(!m_workspace->closeAll());
    QVERIFY(m_workspace->closingCancelled());
    QCOMPARE(m_workspace->documents().size(), 2);
    QCOMPARE(m_asked.size(), 2);
    QVERIFY(m_asked[0].contains(QStringLiteral("The file contains changes that have not been "
                                               "saved.")));
}

void TestMainWindow::closeYesClosesOnlyAfterSaveDone()
{
    // A save that fails keeps the document and its text.
    TMainChildForm *doc = m_workspace->newDocument();
    doc->EditMemo()->setText(QStringLiteral("precious"));
    // The parent folder does not exist, so writing the file is bound to fail.
    m_chosenFiles = {m_dir->filePath(QStringLiteral("missing-folder/a.php"))};
    m_answers = {QMessageBox::Yes, QMessageBox::Ok};
    // Returns false because closing depends on the result of the save and not just on the answer
    // Yes.
    QVERIFY(!m_workspace->closeDocument(doc));
    QCOMPARE(m_workspace->documents().size(), 1);
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("precious"));
    QVERIFY(doc->isModified());
    QCOMPARE(m_asked.size(), 2); // the question, then the save's error

    // Cancelling the Save As dialog keeps it too.
    m_answers = {QMessageBox::Yes};
    // The one queued path was used up by the failed save, so Save As now gets an empty list, which
    // means cancelled.
    QVERIFY(!m_workspace->closeDocument(doc));
    QCOMPARE(m_workspace->documents().size(), 1);

    // A save that works writes the file before the document goes.
    const QString path = m_dir->filePath(QStringLiteral("saved.php"));
    m_chosenFiles = {path};
    m_answers = {QMessageBox::Yes};
    // True means that the save has finished: the file is read straight afterwards, without
    // settle(). The document is closed by then, so the checks no longer touch doc.
    QVERIFY(m_workspace->closeDocument(doc));
    QCOMPARE(readFile(path), QByteArray("precious"));
    QVERIFY(m_workspace->documents().isEmpty());
}

void TestMainWindow::typingDuringPendingSaveStaysModified()
{
    const QString path = m_dir->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(path, "one\r\n"));
    m_workspace->openLocation(path);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(path);
    QVERIFY(doc);
    // The CRLF in the file sets the document's line break style. The editor is given "\n" below,
    // and saving turns it into "\r\n".
    QCOMPARE(doc->format().lineBreak, LineBreakStyle::Windows);
    doc->EditMemo()->append(QStringLiteral("two\n"));
    // True means just that the save has started. Nothing may process events between here and the
    // next append, or the save would no longer be pending when "three" is added.
    QVERIFY(doc->actSave());
    QCOMPARE(doc->pendingSaves(), 1);
    doc->EditMemo()->append(QStringLiteral("three"));
    settle();
    QCOMPARE(doc->pendingSaves(), 0);
    // The save wrote the text as it was when it started, so "three" is not in the file. For that
    // reason its completion must not clear the modified mark, or the later text could be lost on
    // closing.
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(doc->isModified());
    // With nothing typed during the second save, the mark is cleared and the file holds the full
    // text.
    QVERIFY(doc->actSave());
    settle();
    QVERIFY(!doc->isModified());
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo\r\nthree"));
}

void TestMainWindow::unrepresentableTextWarns()
{
    const QString path = m_dir->filePath(QStringLiteral("latin.txt"));
    // The byte E9 followed by a line break is not valid UTF-8, so the file is taken as Ansi.
    QVERIFY(writeFile(path, "caf\xe9\n"));
    m_workspace->openLocation(path);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(path);
    QVERIFY(doc);
    QCOMPARE(doc->format().encoding, TextEncoding::Ansi);
    // A Cyrillic letter, which has no place in the encoding the file was read with.
    doc->EditMemo()->append(QString::fromUtf8("\u0416"));
    // No turns down saving with a loss of characters. actSave() then returns false, and both the
    // file and the modified mark stay as they were.
    m_answers = {QMessageBox::No};
    QVERIFY(!doc->actSave());
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(m_asked[0].contains(QStringLiteral("cannot represent")));
    QCOMPARE(readFile(path), QByteArray("caf\xe9\n")); // nothing written
    QVERIFY(doc->isModified());
}

void TestMainWindow::outsideChangeAsksOnce()
{
    const QString path = m_dir->filePath(QStringLiteral("watched.php"));
    QVERIFY(writeFile(path, "<?php\n"));
    m_workspace->openLocation(path);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(path);
    QVERIFY(doc);
    // A check right after loading finds nothing new, so the questions counted later come from the
    // changes made by touch().
    m_workspace->checkDocuments();
    QVERIFY(m_asked.isEmpty());

    auto touch = [&](const QByteArray &data, int secondsAhead) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close(); // written before the stamp is set, so closing cannot move the stamp
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Fixed, far-apart stamps: each outside change gets a stamp of its own.
        QVERIFY(f.setFileTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(secondsAhead),
                              QFileDevice::FileModificationTime));
    };
    // Stamps the file ten seconds after the fixed start time; the later call uses twenty, so the
    // two changes cannot share a stamp.
    touch("<?php // other\n", 10);
    // A second answer is ready so that a repeated question would be answered the same way and show
    // up only in the count.
    m_answers = {QMessageBox::No, QMessageBox::No};
    m_workspace->checkDocuments();
    // The same change is not asked about twice: after No, the next check stays quiet until the
    // file changes again.
    m_workspace->checkDocuments();
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(m_asked[0].contains(QStringLiteral("has been modified by another program")));
    // No keeps the text in the editor, although the file now holds something else.
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("<?php\n"));

    touch("<?php // third\n", 20);
    // Assigning replaces the unused No from above, so the next question gets Yes.
    m_answers = {QMessageBox::Yes};
    m_workspace->checkDocuments();
    // The reload finishes through the event queue, so the new text can be checked only after this.
    settle();
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("<?php // third\n"));
    QVERIFY(!doc->isModified());
}

void TestMainWindow::openedFilesKeepOrderAndLocation()
{
    const QString a = m_dir->filePath(QStringLiteral("first.cs"));
    const QString b = m_dir->filePath(QStringLiteral("second.PHP"));
    QVERIFY(writeFile(a, "class A {}\n"));
    QVERIFY(writeFile(b, "<?php\n"));
    // The first path is repeated on purpose: a file that is already in the list gets no second
    // tab.
    m_workspace->openLocations({a, b, a});
    settle();
    QCOMPARE(m_workspace->tabs()->count(), 2);
    auto *first = qobject_cast<TMainChildForm *>(m_workspace->tabs()->widget(0));
    auto *second = qobject_cast<TMainChildForm *>(m_workspace->tabs()->widget(1));
    QCOMPARE(first->location(), a);
    QCOMPARE(second->location(), b);
    QCOMPARE(first->highlighter(), HighlighterKind::CSharp);
    // The extension is matched without regard to case, unlike the path itself, which is compared
    // exactly further down.
    QCOMPARE(second->highlighter(), HighlighterKind::Intelligent);
    // The last new document is in front. The repeated first path did not bring its tab forward
    // again.
    QCOMPARE(m_workspace->activeDocument(), second);
    QCOMPARE(m_workspace->infoPanel()->text(), QLatin1Char(' ') + b);
    // Case matters for local paths: another letter case is another file.
    QVERIFY(!m_workspace->findDocument(m_dir->filePath(QStringLiteral("SECOND.PHP"))));
    // Finding a document also activates it, as the next check shows, so this is not a plain
    // lookup.
    QVERIFY(m_workspace->findDocument(a));
    QCOMPARE(m_workspace->activeDocument(), first);
}

void TestMainWindow::openFailureLeavesNoDocument()
{
    const QString gone = m_dir->filePath(QStringLiteral("gone.php"));
    // Put into the list beforehand, because the point is that a failed open takes the entry out
    // again.
    m_workspace->recentFiles().add(gone);
    m_workspace->openLocation(gone);
    settle();
    QVERIFY(m_workspace->documents().isEmpty());
    QVERIFY(!m_workspace->recentFiles().items().contains(gone));
}

void TestMainWindow::renameRefusesSeparators()
{
    const QString path = m_dir->filePath(QStringLiteral("old.php"));
    QVERIFY(writeFile(path, "<?php\n"));
    m_workspace->openLocation(path);
    settle();
    // The asker returns this variable by reference, so changing it below changes the next answer
    // without installing a new asker.
    QString answer = QStringLiteral("../escaped.php");
    DocumentPrompts::setTextAsker([&](const QString &, const QString &, bool *ok) {
        *ok = true;
        return answer;
    });
    m_workspace->rename();
    // The name with a separator is refused with one message, and the file stays where it is.
    // Otherwise a rename could move it out of its folder.
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(QFile::exists(path));
    answer = QStringLiteral("new.css");
    m_workspace->rename();
    const QString renamed = m_dir->filePath(QStringLiteral("new.css"));
    QVERIFY(QFile::exists(renamed) && !QFile::exists(path));
    QCOMPARE(m_workspace->activeDocument()->location(), renamed);
    // The kind of highlighting follows the new extension, so a renamed document does not keep that
    // of the old one.
    QCOMPARE(m_workspace->activeDocument()->highlighter(), HighlighterKind::Css);
}

void TestMainWindow::droppedPictureBecomesImageTag()
{
    const QString page = m_dir->filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(page, "<body></body>"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("img")));
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The quotation mark in the name has to become &quot; in the tag, or it would end the src
    // attribute early.
    const QString picture = m_dir->filePath(QStringLiteral("img/a\"b.png"));
    QVERIFY(image.save(picture));
    m_workspace->openLocation(page);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(page);
    QVERIFY(doc);
    const QString other = m_dir->filePath(QStringLiteral("other.php"));
    QVERIFY(writeFile(other, "<?php\n"));
    // Sent to the viewport because that is the widget of a scroll area that receives drops. One
    // drop carries both kinds of file, so each must be handled on its own.
    QVERIFY(dropFilesOn(doc->EditMemo()->viewport(), {picture, other}));
    settle();
    QVERIFY(m_workspace->documentAt(other)); // not a picture: opened as a document
    // The path is relative to the page's folder, and the size comes from the picture itself, which
    // is 3 by 2 pixels.
    QCOMPARE(doc->EditMemo()->text(),
             QStringLiteral("<img src=\"img/a&quot;b.png\" width=\"3\" height=\"2\" />"
                            "<body></body>"));
}

void TestMainWindow::filesDroppedOnWindowOpenInOrder()
{
    // The names run against the alphabet, so opening the files in sorted order would fail the
    // test.
    const QString a = m_dir->filePath(QStringLiteral("b.php"));
    const QString b = m_dir->filePath(QStringLiteral("a.css"));
    QVERIFY(writeFile(a, "<?php\n"));
    QVERIFY(writeFile(b, "p {}\n"));
    QVERIFY(dropFilesOn(m_window, {a, b}));
    // Waits for the opening to finish, for up to ten seconds, and goes on as soon as both
    // documents exist.
    QTRY_COMPARE_WITH_TIMEOUT(m_workspace->documents().size(), 2, 10000);
    QCOMPARE(m_window->documentLocations(), (QStringList{a, b}));
}

void TestMainWindow::handOverOpensBothInOrder()
{
    const QString a = m_dir->filePath(QStringLiteral("one.php"));
    const QString b = m_dir->filePath(QStringLiteral("two.html"));
    QVERIFY(writeFile(a, "<?php echo 1;\n"));
    QVERIFY(writeFile(b, "<p>two</p>\n"));
    // A later start's names are taken once the window is ready for them.
    QSignalSpy ready(m_window->startup(), &TStartupController::becameReady);
    // The spy sees just what is emitted after it was made, so the window must not have become
    // ready during init().
    QVERIFY(ready.wait(20000));
    QSignalSpy requested(m_window, &TMainForm::documentOpenRequested);
    m_window->OnParameter(a);
    m_window->OnParameter(b);
    // wait() returns at the next signal, and both requests may come together or apart. The count
    // decides when to stop, and a wait of 20 seconds without a signal fails the test.
    while (requested.size() < 2)
        QVERIFY(requested.wait(20000));
    settle();
    QCOMPARE(m_workspace->tabs()->count(), 2);
    QCOMPARE(qobject_cast<TMainChildForm *>(m_workspace->tabs()->widget(0))->location(), a);
    QCOMPARE(qobject_cast<TMainChildForm *>(m_workspace->tabs()->widget(1))->location(), b);
    QCOMPARE(m_window->documentLocations(), QStringList({a, b}));
}

void TestMainWindow::exitAsksEveryModifiedDocument()
{
    m_workspace->newDocument()->EditMemo()->setText(QStringLiteral("x"));
    m_workspace->newDocument();
    m_answers = {QMessageBox::Cancel};
    // close() returns false when the window refuses. Just the changed document led to a question,
    // and after Cancel both are still open.
    QVERIFY(!m_window->close());
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_workspace->documents().size(), 2);
    m_answers = {QMessageBox::No};
    QVERIFY(m_window->close());
}

void TestMainWindow::formatChangeFromStatusBarIsAnEdit()
{
    const QString path = m_dir->filePath(QStringLiteral("breaks.php"));
    QVERIFY(writeFile(path, "<?php\necho 1;\n"));
    m_workspace->openLocation(path);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(path);
    QVERIFY(doc);
    QVERIFY(!doc->isModified());
    // The format panel's popup, answered by picking "Windows" as a person would.
    QTimer::singleShot(0, [] {
        // The timer is set before the request is sent, since opening a menu may block the caller
        // until it is closed. By the time this runs, the popup is expected to be open.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *a : menu->actions()) {
            if (a->text() == u"Windows")
                menu->setActiveAction(a);
        }
        // Return triggers the active entry, so the change goes through the menu's own action and
        // not through a direct call.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QLabel *panel = m_workspace->formatPanel();
    // The event needs the position both within the panel and on the screen.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2),
                              panel->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(panel, &request);
    settle();
    QCOMPARE(doc->format().lineBreak, LineBreakStyle::Windows);
    // No character was typed, yet the file on disk would now differ, so the change has to count as
    // an edit and be offered for saving.
    QVERIFY(doc->isModified());
    QCOMPARE(m_workspace->modifiedPanel()->text(), QStringLiteral("Modified"));
    QVERIFY(doc->title().endsWith(QStringLiteral(" *")));

    // Closing asks; Yes writes the new line breaks.
    m_answers = {QMessageBox::Yes};
    QVERIFY(m_workspace->closeActive());
    QCOMPARE(m_asked.size(), 1);
    // Both line breaks are converted, not just those added later.
    QCOMPARE(readFile(path), QByteArray("<?php\r\necho 1;\r\n"));
}

void TestMainWindow::largeFileOpensUnwrapped()
{
    DocumentSettings settings = m_workspace->settings();
    settings.wordWrap = true;
    m_workspace->setSettings(settings);
    const QString small = m_dir->filePath(QStringLiteral("small.php"));
    const QString large = m_dir->filePath(QStringLiteral("large.php"));
    QVERIFY(writeFile(small, "<?php echo 1;\n"));
    QByteArray big("<?php\n");
    // Grows the text until it is larger than the limit. A file of exactly the limit would not do,
    // since the loop goes on at equality.
    while (big.size() <= TMainChildForm::kLargeFileBytes)
        big += "echo 'a line of a large generated file, long enough to wrap somewhere';\n";
    QVERIFY(writeFile(large, big));
    m_workspace->openLocations({small, large});
    settle();
    TMainChildForm *smallDoc = m_workspace->documentAt(small);
    TMainChildForm *largeDoc = m_workspace->documentAt(large);
    QVERIFY(smallDoc && largeDoc);
    // Both files are opened with the same settings, so the difference in wrapping comes from their
    // size alone.
    QCOMPARE(smallDoc->EditMemo()->wrapMode(), QsciScintilla::WrapWord);
    QCOMPARE(largeDoc->EditMemo()->wrapMode(), QsciScintilla::WrapNone);
    QVERIFY(largeDoc->wrapSuppressed());
    QVERIFY(m_window->statusBar()->currentMessage().contains(QStringLiteral("Word wrap is off")));
    // Settings applied again (Options OK) keep the large file unwrapped.
    m_workspace->setSettings(settings);
    QCOMPARE(largeDoc->EditMemo()->wrapMode(), QsciScintilla::WrapNone);
    // Opening a large file must not alter it on disk.
    QCOMPARE(readFile(large).size(), big.size());
}

void TestMainWindow::menusInTheirOrder()
{
    // Reads the menu bar anew on each call, so the order can be compared before and after menus
    // are asked for.
    auto order = [this] {
        QStringList names;
        for (QAction *a : m_window->menuBar()->actions()) {
            if (a->menu())
                names << a->menu()->objectName();
        }
        return names;
    };
    QCOMPARE(order(), (QStringList{"menuFile", "menuEdit", "menuView", "menuSearch",
                                   "menuProject", "menuRun", "menuDebug", "menuTools",
                                   "menuHelp"}));
    // Menus added later by other parts land at their places; asking again finds the same one.
    QMenu *debug = m_window->menu(QStringLiteral("menuDebug"), QStringLiteral("&Debug"));
    QMenu *project = m_window->menu(QStringLiteral("menuProject"), QStringLiteral("&Project"));
    // An empty title is enough for a menu that exists already, since it is found by its object
    // name.
    QMenu *search = m_window->menu(QStringLiteral("menuSearch"), QString());
    QVERIFY(debug && project && search);
    QCOMPARE(m_window->menu(QStringLiteral("menuDebug"), QString()), debug);
    // Asking for existing menus neither adds a second one nor moves any.
    QCOMPARE(order(), (QStringList{"menuFile", "menuEdit", "menuView", "menuSearch",
                                   "menuProject", "menuRun", "menuDebug", "menuTools",
                                   "menuHelp"}));
}

void TestMainWindow::editCommandsOnTheActiveEditor_data()
{
    QTest::addColumn<QString>("initial"); // "|" is the caret, "[...]" a selection
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // The selection ends at the start of the empty last line, which therefore gets no comment
    // mark. On the other lines the mark goes after the indentation.
    QTest::newRow("comment") << "<?php\n[\tf();\n\tg();\n]" << int(Qt::Key_K) << ctrl
                             << "<?php\n\t// f();\n\t// g();\n";
    // Accepts the mark with and without a space after it: "// f();" and "//g();" both lose it, and
    // the indentation stays.
    QTest::newRow("uncomment") << "<?php\n[\t// f();\n\t//g();]" << int(Qt::Key_K)
                               << ctrlShift << "<?php\n\tf();\n\tg();";
    QTest::newRow("upper case") << "<?php [echo] 1;" << int(Qt::Key_U) << ctrlShift
                                << "<?php ECHO 1;";
    QTest::newRow("lower case") << "<?php [ECHO] 1;" << int(Qt::Key_U) << ctrl
                                << "<?php echo 1;";
    QTest::newRow("indent") << "<?php\n[f();\ng();]" << int(Qt::Key_I) << ctrl
                            << "<?php\n\tf();\n\tg();";
    QTest::newRow("outdent") << "<?php\n[\tf();]" << int(Qt::Key_I) << ctrlShift
                             << "<?php\nf();";
    // The test types an "x" before pressing the key, so the expected text equals the initial one
    // without the caret mark.
    QTest::newRow("undo") << "<?php |" << int(Qt::Key_Z) << ctrl << "<?php ";
}

void TestMainWindow::editCommandsOnTheActiveEditor()
{
    QFETCH(QString, initial);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    // Shortcuts are delivered just to an active window, so the key press would otherwise have no
    // effect.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    TMainChildForm *doc = m_workspace->newDocument();
    QsciScintilla *editor = doc->EditMemo();
    const qsizetype caret = initial.indexOf(u'|');
    const qsizetype from = initial.indexOf(u'['), to = initial.indexOf(u']');
    QString text = initial;
    // The marks are not part of the document. Their positions were taken from the text that still
    // contained them.
    text.remove(u'|').remove(u'[').remove(u']');
    editor->setText(text);
    // Removing "[" moves what follows one place to the left, hence to - 1. In "<?php [echo] 1;"
    // the marks are at 6 and 11, so 6 to 10 is selected, which is "echo". Scintilla counts bytes,
    // which match characters here because the texts are plain ASCII.
    if (caret >= 0)
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(caret));
    else
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(from), long(to - 1));
    // The cast to QByteArray makes this compare the text of the names and not two pointers.
    if (QTest::currentDataTag() == QByteArray("undo"))
        QTest::keyClicks(editor, QStringLiteral("x")); // something to take back
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor->text(), expected);
}

void TestMainWindow::goToLine()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    TMainChildForm *doc = m_workspace->newDocument();
    doc->EditMemo()->setText(QStringLiteral("a\nb\nc\nd\n"));
    QString asked;
    DocumentPrompts::setTextAsker([&](const QString &prompt, const QString &, bool *ok) {
        asked = prompt;
        *ok = true;
        return QStringLiteral("3");
    });
    QTest::keyClick(doc->EditMemo(), Qt::Key_G, Qt::ControlModifier);
    // Four line breaks make five lines, as the empty one after the last break counts too.
    QVERIFY2(asked.contains(QStringLiteral("1 - 5")), qPrintable(asked));
    int line = -1, col = -1;
    doc->EditMemo()->getCursorPosition(&line, &col);
    QCOMPARE(line, 2);
    // After the question the keyboard has to be back in the editor, so that typing can go on at
    // once.
    QCOMPARE(QApplication::focusWidget(), doc->EditMemo());
}

void TestMainWindow::tabsAndPrintPreview()
{
    const QString path = m_dir->filePath(QStringLiteral("a-file-with-a-long-name.php"));
    QVERIFY(writeFile(path, "<?php\necho 1;\n"));
    m_workspace->openLocation(path);
    settle();
    TMainChildForm *doc = m_workspace->documentAt(path);
    QVERIFY(doc);

    // The caption keeps the file name whole; the tooltip has the whole location.
    const QString caption = m_workspace->tabs()->tabText(0);
    QVERIFY2(caption.endsWith(QStringLiteral("a-file-with-a-long-name.php")), qPrintable(caption));
    QVERIFY(caption.size() <= 48 + 2);
    // A tooltip may be shown as rich text, so the path is escaped to keep characters such as "&"
    // or "<" as they are.
    QCOMPARE(m_workspace->tabs()->tabToolTip(0), path.toHtmlEscaped());

    DocumentSettings settings = m_workspace->settings();
    settings.tabsAtBottom = true;
    settings.tabCloseButtons = false;
    m_workspace->setSettings(settings);
    QCOMPARE(m_workspace->tabs()->tabPosition(), QTabWidget::South);
    QVERIFY(!m_workspace->tabs()->tabsClosable());

    // The caller owns the returned menu, and the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(m_workspace->createTabMenu());
    QStringList names;
    for (QAction *a : menu->actions())
        names << a->objectName();
    // Checks that these entries are present. Further entries and their order are left open.
    for (const char *name : {"actClose", "actCloseOther", "actCloseAll", "actSave", "actRevert",
                             "actRename", "actPrintPreview", "actCopyFullPath"})
        QVERIFY2(names.contains(QLatin1String(name)), name);

    // Print preview lays out the document's pages, then closes.
    int pages = -1;
    // Set up before the action is triggered, because the preview is modal and holds trigger()
    // until the dialog closes.
    QTimer::singleShot(0, [&pages] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The pages may not be laid out yet when the dialog appears, so the count is polled until
        // it is above zero.
        QTRY_VERIFY(dialog->findChild<QPrintPreviewWidget *>()->pageCount() > 0);
        pages = dialog->findChild<QPrintPreviewWidget *>()->pageCount();
        // Closes the dialog, which lets the trigger() call below return.
        dialog->reject();
    });
    m_workspace->action(QStringLiteral("actPrintPreview"))->trigger();
    // If the timer had not reached the dialog, the value would still be -1.
    QCOMPARE(pages, 1);
}

void TestMainWindow::keyboardGoesToTheActiveEditor_data()
{
    QTest::addColumn<QString>("how");
    // These names choose the branch in the test, so both places must be changed together. A name
    // without a branch of its own ends in the last one, as "new document" does.
    for (const char *how : {"opened", "ctrl+o on the start page", "reload question",
                            "tab switch", "other tab closed", "new document"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestMainWindow::keyboardGoesToTheActiveEditor()
{
    QFETCH(QString, how);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QString a = m_dir->filePath(QStringLiteral("a.php"));
    const QString b = m_dir->filePath(QStringLiteral("b.php"));
    QVERIFY(writeFile(a, "<?php // a\n"));
    QVERIFY(writeFile(b, "<?php // b\n"));
    // Something else holds the keyboard before each step, as after a click elsewhere.
    auto focusElsewhere = [&] {
        // The tab bar can take the keyboard only while it is visible; with no document open, a
        // tree on the start page takes it instead.
        QWidget *other = m_workspace->tabs()->isVisible()
            ? static_cast<QWidget *>(m_workspace->tabs()->tabBar())
            : static_cast<QWidget *>(m_workspace->startNewTree());
        other->setFocus();
        // Makes sure that the focus really is elsewhere. Otherwise the final check would pass even
        // if the step did nothing for the focus.
        QCOMPARE(QApplication::focusWidget(), other);
    };
    auto openBoth = [&] {
        m_workspace->openLocations({a, b});
        settle();
        QCOMPARE(m_workspace->documents().size(), 2);
        focusElsewhere();
    };
    QString expectedText;
    if (how == u"opened") {
        focusElsewhere();
        m_workspace->openLocation(a);
        // The caret is at the start of a freshly opened file, so the typed "zz" is expected in
        // front of its text.
        expectedText = QStringLiteral("zz<?php // a\n");
    } else if (how == u"ctrl+o on the start page") {
        focusElsewhere();
        m_chosenFiles = {a};
        // The key goes to the widget that has the keyboard and not to an editor, so the shortcut
        // has to work from the start page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        expectedText = QStringLiteral("zz<?php // a\n");
    } else if (how == u"reload question") {
        m_workspace->openLocation(a);
        settle();
        focusElsewhere();
        QFile f(a);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?php // new\n");
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A fixed time far from that of the first write, so the change is noticed even if both
        // writes fall within the clock's resolution.
        QVERIFY(f.setFileTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0)),
                              QFileDevice::FileModificationTime));
        m_answers = {QMessageBox::Yes};
        m_workspace->checkDocuments();
        expectedText = QStringLiteral("zz<?php // new\n");
    } else if (how == u"tab switch") {
        openBoth();
        // openBoth() leaves the second file in front, so choosing index 0 is a real switch.
        m_workspace->tabs()->setCurrentIndex(0);
        expectedText = QStringLiteral("zz<?php // a\n");
    } else if (how == u"other tab closed") {
        openBoth();
        // Closes the second file, which is the active one, and leaves the first to take over the
        // keyboard.
        QVERIFY(m_workspace->closeActive());
        expectedText = QStringLiteral("zz<?php // a\n");
    } else {
        focusElsewhere();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        // Reads the new document's text before anything is typed. If the shortcut created no
        // document, there is no active one to ask, and the check after settle() reports it.
        expectedText = m_workspace->documents().isEmpty()
            ? QString()
            : QStringLiteral("zz") + m_workspace->activeDocument()->EditMemo()->text();
    }
    // Shared by all the branches: loads, reloads and focus changes still queued have to finish
    // before the focus is checked.
    settle();
    TMainChildForm *active = m_workspace->activeDocument();
    QVERIFY(active);
    QCOMPARE(QApplication::focusWidget(), active->EditMemo());
    // Real key presses to whatever has the keyboard now.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
    // Comparing the text shows that the keys reached the editor, which a check of the focus widget
    // alone would not prove.
    QCOMPARE(active->EditMemo()->text(), expectedText);
}

// Supplies a main() with the QApplication that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
