// The search windows in the real main window (offscreen) with real files: the Find and
// Replace window driven by keys and clicks, the confirmation dialog, the results panel and
// opening a hit, find next with wrap-around, replace all over a folder with a file open in an
// editor, and the history file across a session.
#include "app/settings.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/searchcontroller.h"
#include "common/paths.h"
#include "search/searchresultsmodel.h"
#include "search/ui/confirmreplacedialog.h"
#include "search/ui/searchlistform.h"
#include "search/ui/searchreplaceform.h"
#include "search/ui/searchresultsform.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

// One object serves the whole run: init() gives each test its own main window and folder and
// cleanup() takes them away, while the recorded texts stay in the object and have to be cleared.
class TestSearchWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuAndShortcutOpenTheWindowWithTheSelection();
    void findAllFillsThePanelAndOpensHits();
    void promptedReplaceAsksInTheDialog();
    void promptedReplaceBackwardFromTheCaret();
    void toolbarCommandOpensForNewTextAndFindsKnownText();
    void selectFileChooser_data();
    void selectFileChooser();
    void findNextWrapsAroundUnlessSilent();
    void replaceAllInFolderUsesOpenEditors();
    void closingWithoutRunKeepsTextsAndHistoryIsSaved();

private:
    TMainChildForm *open(const QString &name, const QByteArray &content);
    TfrmSearchReplace *openWindow();
    void click(const char *name);
    void check(QWidget *window, const char *name);

    // Owned here and normally deleted by cleanup(); a test that deletes it early must set it to
    // null, or cleanup() deletes it twice.
    TMainForm *m_form = nullptr;
    // Found among the children of m_form and destroyed with it, so it must not be used once the
    // form is deleted.
    TSearchController *m_search = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QStringList m_messages;
    QStringList m_questions;
    bool m_answer = true;
};

void TestSearchWindow::init()
{
    m_dir = new QTemporaryDir;
    // The main form writes this file when it is destroyed, so the previous test would otherwise
    // leave its texts and options as the starting state of the next.
    QFile::remove(userDataFolder() + QStringLiteral("searchReplace.xml"));
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_messages.clear();
    m_questions.clear();
    m_answer = true;
    m_form = new TMainForm;
    QString error;
    QVERIFY2(m_form->create(&error), qPrintable(error));
    m_search = m_form->findChild<TSearchController *>();
    QVERIFY(m_search);
    // Both handlers record the text and return at once, so no person is needed and a test can
    // compare what was said.
    m_search->setMessageHandler([this](const QString &text) { m_messages << text; });
    m_search->setQuestionHandler([this](const QString &text) {
        m_questions << text;
        return m_answer;
    });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // Shortcuts and mnemonics need an active window. Some platforms do not grant this request, so
    // tests that send them have a second way to the same command.
    m_form->activateWindow();
}

void TestSearchWindow::cleanup()
{
    // The form goes before the folder its documents live in. If a test has already deleted it, the
    // pointer is null and this does nothing.
    delete m_form;
    m_form = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

TMainChildForm *TestSearchWindow::open(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(name);
    if (!writeFile(path, content))
        return nullptr;
    m_form->workspace()->openLocation(path);
    // A document that never appears makes the caller's QVERIFY fail.
    if (!QTest::qWaitFor([&] { return m_form->workspace()->documentAt(path) != nullptr; },
                         10000))
        return nullptr;
    return m_form->workspace()->documentAt(path);
}

// The caller sets the caret or selection of the active document first, as the window takes its
// search text from the selection when it opens.
TfrmSearchReplace *TestSearchWindow::openWindow()
{
    // The shortcut, as a person presses it in the editor.
    TMainChildForm *active = m_form->workspace()->activeDocument();
    QWidget *target = active ? static_cast<QWidget *>(active->EditMemo()) : m_form;
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    if (!m_search->searchWindow()) // no active window on this platform: the menu entry
        m_search->action(QStringLiteral("acSearchReplace"))->trigger();
    TfrmSearchReplace *w = m_search->searchWindow();
    return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

// Clicks a check box or radio button on its indicator, where a person clicks it (a wide
// button's middle may lie beyond its text and not count as a click).
void TestSearchWindow::check(QWidget *window, const char *name)
{
    auto *b = window->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(b && b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    // Radio buttons are auto-exclusive and must end up checked. A check box is not verified,
    // because the click toggles it: one that was on is switched off. A failing QVERIFY2 returns
    // only from this helper, not from the test.
    QVERIFY2(b->isChecked() || !b->autoExclusive(), name);
}

// Works on the search window, so openWindow() must have succeeded before. For a prompted replace
// the call returns only when the run is over, since the dialogs run their own event loop inside
// it.
void TestSearchWindow::click(const char *name)
{
    auto *b = m_search->searchWindow()->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(b && b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestSearchWindow::menuAndShortcutOpenTheWindowWithTheSelection()
{
    QMenu *menu = m_form->findChild<QMenu *>(QStringLiteral("menuSearch"));
    QVERIFY(menu);
    QStringList names;
    for (QAction *a : menu->actions())
        names << a->objectName();
    QVERIFY(names.contains(QStringLiteral("acSearchReplace")));
    QVERIFY(names.contains(QStringLiteral("acSearchNext")));
    QVERIFY(names.contains(QStringLiteral("acSearchInFiles")));

    TMainChildForm *doc = open(QStringLiteral("a.php"), "<?php\n$name = 1;\n");
    QVERIFY(doc);
    doc->EditMemo()->setSelection(1, 1, 1, 5);
    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    auto *box = w->findChild<QComboBox *>(QStringLiteral("cbSearch"));
    QCOMPARE(box->currentText(), QStringLiteral("name"));
    // Scopes follow what is there: a document but no project.
    QVERIFY(w->findChild<QRadioButton *>(QStringLiteral("rbCurrentGlobal"))->isEnabled());
    QVERIFY(!w->findChild<QRadioButton *>(QStringLiteral("rbProjectFiles"))->isEnabled());
    // Custom directory: Find all only for an existing folder; Find only for documents.
    check(w, "rbCustomDirectory");
    auto *folder = w->findChild<QComboBox *>(QStringLiteral("cbDirectory"));
    folder->setFocus();
    QTest::keyClicks(folder, QStringLiteral("/no/such/folder"));
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("btnFindAll"))->isEnabled());
    folder->lineEdit()->clear();
    QTest::keyClicks(folder, m_dir->path());
    QVERIFY(w->findChild<QPushButton *>(QStringLiteral("btnFindAll"))->isEnabled());
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("btnFind"))->isEnabled());
    QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("chkMarkResults"))->isEnabled());
}

// Two runs fill the same model: first the open document, then the folder that holds it and a
// second file. The second run replaces the first one's results, so a.php is not counted twice.
void TestSearchWindow::findAllFillsThePanelAndOpensHits()
{
    TMainChildForm *doc = open(QStringLiteral("a.php"), "<?php\n$a = '<b> & c';\n$b = $a;\n");
    QVERIFY(doc);
    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    auto *box = w->findChild<QComboBox *>(QStringLiteral("cbSearch"));
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("$a"));
    check(w, "rbCurrentGlobal");
    check(w, "chkMarkResults");
    click("btnFindAll");

    SearchResultsModel *model = m_search->resultsModel();
    QCOMPARE(model->totalMatches(), 2);
    QCOMPARE(model->fileCount(), 1);
    const QModelIndex root = model->rootIndex();
    QCOMPARE(root.data(SearchResultsModel::MarkupRole).toString(),
             QStringLiteral("<B>\"$a\"</B>  <FONT COLOR=\"#FF0000\">(2)</FONT>"));
    const QModelIndex file = model->index(0, 0, root);
    const QModelIndex line = model->index(0, 0, file);
    // The line's own "<b> & c" must arrive escaped, or it would be taken for markup, while the hit
    // gets real bold tags. The line number counts from one; the red number is the hits in that
    // line.
    QCOMPARE(line.data(SearchResultsModel::MarkupRole).toString(),
             QStringLiteral("Line 2 <FONT COLOR=\"#FF0000\">(1)</FONT>: <B>$a</B> = "
                            "'&lt;b&gt; &amp; c';"));
    QVERIFY(m_search->resultsPanel()->isVisible());
    // Result lines carry gutter marks.
    QsciScintilla *editor = doc->EditMemo();
    QVERIFY(editor->markersAtLine(1) != 0);
    QVERIFY(editor->markersAtLine(2) != 0);
    QCOMPARE(editor->markersAtLine(0), 0u);

    // A hit in a file that is not open: search the folder, then Enter on its line opens it.
    const QString other = m_dir->filePath(QStringLiteral("b.php"));
    QVERIFY(writeFile(other, "<?php\n\n  echo $a;\n"));
    check(w, "rbCustomDirectory");
    auto *folder = w->findChild<QComboBox *>(QStringLiteral("cbDirectory"));
    folder->setEditText(m_dir->path());
    click("btnFindAll");
    // A folder search goes on after the click has returned; the model is read only once the engine
    // has finished.
    QTRY_VERIFY_WITH_TIMEOUT(!m_search->engine()->isSearchingFiles(), 10000);
    QTRY_COMPARE(model->fileCount(), 2);
    QVERIFY(m_search->resultsPanel()->status().contains(QStringLiteral("3 matches in 2 files")));
    QTreeView *view = m_search->resultsPanel()->view();
    // The root index is asked for again, since indexes from the first run may no longer be valid.
    // a.php is row 0, so b.php is row 1.
    const QModelIndex otherFile = model->index(1, 0, model->rootIndex());
    QCOMPARE(otherFile.data(SearchResultsModel::FileRole).toString(), other);
    view->setFocus();
    view->setCurrentIndex(model->index(0, 0, otherFile));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->workspace()->activeDocument() &&
                                 m_form->workspace()->activeDocument()->location() == other,
                             10000);
    int l = -1, i = -1;
    m_form->workspace()->activeDocument()->EditMemo()->getCursorPosition(&l, &i);
    // The caret stands at the start of the hit: the third line, counted from zero as 2, and column
    // 7 after two blanks and "echo ".
    QCOMPARE(l, 2);
    QCOMPARE(i, 7);
}

// No for the first "ab", Yes for the second and Escape at the third give "ab xyz": cancelling ends
// the run but keeps the replacement already made.
void TestSearchWindow::promptedReplaceAsksInTheDialog()
{
    TMainChildForm *doc = open(QStringLiteral("r.php"), "ab ab\nab\n");
    QVERIFY(doc);
    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    auto *box = w->findChild<QComboBox *>(QStringLiteral("cbSearch"));
    box->setEditText(QStringLiteral("ab"));
    w->findChild<QComboBox *>(QStringLiteral("cbReplace"))->setEditText(QStringLiteral("xyz"));
    check(w, "rbCurrentGlobal");
    // The person answers each question with a key: No, Yes, then Escape (cancel).
    QStringList questions;
    QList<int> keys{Qt::Key_N, Qt::Key_Y, Qt::Key_Escape};
    // The click on Replace does not return while a dialog is open, so the answers come from a
    // timer that fires inside the dialog's event loop.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<TConfirmReplaceDialog *>(QApplication::activeModalWidget());
        // Ticks without a confirmation dialog in front are ignored. Once the keys are used up a
        // further question stays open, so the list must cover every question.
        if (!dialog || keys.isEmpty())
            return;
        questions << dialog->findChild<QLabel *>(QStringLiteral("lblConfirmation"))->text();
        const int key = keys.takeFirst();
        QTest::keyClick(dialog, Qt::Key(key), key == Qt::Key_Escape ? Qt::NoModifier
                                                                    : Qt::AltModifier);
        // Mnemonics need an active window, which not every platform gives: then the button.
        if (dialog->isVisible() && key != Qt::Key_Escape)
            QTest::mouseClick(dialog->findChild<QPushButton *>(
                                  key == Qt::Key_N ? QStringLiteral("btnNo")
                                                   : QStringLiteral("btnYes")),
                              Qt::LeftButton);
    });
    answerer.start(20);
    click("btnReplace");
    answerer.stop();
    QCOMPARE(questions.size(), 3);
    QCOMPARE(questions.first(), QStringLiteral("Replace this occurence of \"ab\"?"));
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("ab xyz\nab\n"));
    doc->EditMemo()->undo();
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("ab ab\nab\n"));
}

// The caret bounds the search: only text before it is visited, last hit first, so the "ab" on the
// last line stays.
void TestSearchWindow::promptedReplaceBackwardFromTheCaret()
{
    TMainChildForm *doc = open(QStringLiteral("b.php"), "ab ab\nab\nab");
    QVERIFY(doc);
    doc->EditMemo()->setCursorPosition(2, 0); // before the last "ab": it is not asked about
    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    w->findChild<QComboBox *>(QStringLiteral("cbSearch"))->setEditText(QStringLiteral("ab"));
    w->findChild<QComboBox *>(QStringLiteral("cbReplace"))->setEditText(QStringLiteral("xyz"));
    check(w, "rbCurrentFromCaret");
    // The click toggles the box, so this relies on the window opening with it off. init() removed
    // the history file, so no earlier run can have left it on.
    check(w, "chkSearchBackward");
    // Last to first: line 2 (Yes), the second "ab" of line 1 (No), the first (Yes).
    QList<const char *> buttons{"btnYes", "btnNo", "btnYes"};
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<TConfirmReplaceDialog *>(QApplication::activeModalWidget());
        if (!dialog || buttons.isEmpty())
            return;
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(buttons.takeFirst())),
                          Qt::LeftButton);
    });
    answerer.start(20);
    click("btnReplace");
    answerer.stop();
    QVERIFY(buttons.isEmpty());
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("xyz ab\nxyz\nab"));
    // Two replacements were made, yet a single undo takes back both: the run is one undo step.
    doc->EditMemo()->undo();
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("ab ab\nab\nab"));
}

// Text that is new to the box opens the window and goes to the top of the box's list; text already
// known there is searched at once.
void TestSearchWindow::toolbarCommandOpensForNewTextAndFindsKnownText()
{
    TMainChildForm *doc = open(QStringLiteral("t.php"), "ab x ab\n");
    QVERIFY(doc);
    QComboBox *box = m_search->toolbarSearchBox();
    QVERIFY(box);
    QAction *command = m_search->action(QStringLiteral("acSearchToolbar"));
    QVERIFY(command);
    doc->EditMemo()->setSelection(0, 0, 0, 2); // a selection never replaces the box's text
    box->setEditText(QStringLiteral("x"));
    command->trigger();
    TfrmSearchReplace *w = m_search->searchWindow();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cbSearch"))->currentText(),
             QStringLiteral("x"));
    QCOMPARE(box->itemText(0), QStringLiteral("x"));
    w->close();
    // The same text again: found from the caret, no window.
    doc->EditMemo()->setCursorPosition(0, 0);
    box->setEditText(QStringLiteral("x"));
    command->trigger();
    QCOMPARE(doc->EditMemo()->selectedText(), QStringLiteral("x"));
}

// places is the length of the list, expected the zero-based index of the chosen entry. The key
// that closes the form comes last in each row that has keys.
void TestSearchWindow::selectFileChooser_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("keys"); // "d" Down, "e" Enter, "x" Escape
    QTest::addColumn<int>("expected"); // -1: nothing chosen
    QTest::newRow("Enter takes the first") << 2 << "e" << 0;
    QTest::newRow("Down, Enter") << 3 << "de" << 1;
    QTest::newRow("Escape") << 2 << "dx" << -1;
    QTest::newRow("empty list is never shown") << 0 << "" << -1;
}

void TestSearchWindow::selectFileChooser()
{
    QFETCH(int, places);
    QFETCH(QString, keys);
    QFETCH(int, expected);
    QList<TSearchListPlace> list;
    for (int i = 0; i < places; ++i)
        list.append({QStringLiteral("/p/f%1.php").arg(i), i + 10, 3});
    QStringList shown;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<TSearchListForm *>(QApplication::activeModalWidget());
        // The keys are cleared once sent, so later ticks do nothing. For the empty list there are
        // none and no form should appear; shown then stays empty.
        if (!form || keys.isEmpty())
            return;
        auto *view = form->findChild<QListWidget *>(QStringLiteral("lstPlaces"));
        for (int i = 0; i < view->count(); ++i)
            shown << view->item(i)->text();
        for (const QChar k : std::as_const(keys))
            QTest::keyClick(view, k == u'd' ? Qt::Key_Down
                                  : k == u'e' ? Qt::Key_Return : Qt::Key_Escape);
        keys.clear();
    });
    driver.start(20);
    const std::optional<int> chosen = TSearchListForm::choose(list, m_form);
    driver.stop();
    QCOMPARE(chosen.value_or(-1), expected);
    if (places > 0)
        QCOMPARE(shown.first(), QStringLiteral("/p/f0.php (10:3)"));
    else
        QVERIFY(shown.isEmpty());
}

void TestSearchWindow::findNextWrapsAroundUnlessSilent()
{
    TMainChildForm *doc = open(QStringLiteral("n.php"), "one\ntwo\none\n");
    QVERIFY(doc);
    SearchSettings &s = m_search->engine()->settings();
    s.searchText = QStringLiteral("one");
    s.scope = SearchScope::DocumentGlobal;
    QsciScintilla *editor = doc->EditMemo();
    editor->setFocus();
    editor->setCursorPosition(1, 0);
    QTest::keyClick(editor, Qt::Key_F3);
    // No selection means that F3 did not reach the action, and the same search is then started
    // directly. The check keeps it from running twice.
    if (!editor->hasSelectedText()) // shortcuts need an active window
        m_search->findAgain(SearchKind::FindNext);
    int l = -1, i = -1;
    editor->getCursorPosition(&l, &i);
    QCOMPARE(l, 2);
    m_search->findAgain(SearchKind::FindNext); // past the end: asks, starts over
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_questions,
             QStringList{"Finished searching the document. Would you like to start over again?"});
    editor->getCursorPosition(&l, &i);
    QCOMPARE(l, 0);
    QCOMPARE(i, 3);
    // Silent: the message only.
    m_search->action(QStringLiteral("acSearchSilent"))->setChecked(true);
    editor->setCursorPosition(2, 3);
    m_search->findAgain(SearchKind::FindNext);
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_messages.size(), 2);
    m_search->action(QStringLiteral("acSearchSilent"))->setChecked(false);
    // Other scopes: nothing happens.
    s.scope = SearchScope::OpenDocuments;
    m_search->findAgain(SearchKind::FindNext);
    QCOMPARE(m_messages.size(), 2);
}

// Two files with hits take two paths: the open document is changed in its editor, where its
// unsaved edit lives, and the closed one on disk.
void TestSearchWindow::replaceAllInFolderUsesOpenEditors()
{
    TMainChildForm *doc = open(QStringLiteral("open.php"), "<?php $old;\n");
    QVERIFY(doc);
    const QByteArray onDisk = readFile(m_dir->filePath(QStringLiteral("open.php")));
    doc->EditMemo()->append(QStringLiteral("$old = 2;\n")); // unsaved edit
    const QString closed = m_dir->filePath(QStringLiteral("closed.php"));
    QVERIFY(writeFile(closed, "<?php\r\n$old = 1;\r\n"));
    // The length is given because the data holds a NUL byte: four bytes, the NUL and "$old" make
    // 9. It contains the search text but does not fit the mask, so it must not count.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("image.png")), QByteArray("\x89PNG\0$old", 9)));

    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    w->findChild<QComboBox *>(QStringLiteral("cbSearch"))->setEditText(QStringLiteral("$old"));
    w->findChild<QComboBox *>(QStringLiteral("cbReplace"))->setEditText(QStringLiteral("$new"));
    check(w, "rbCustomDirectory");
    w->findChild<QComboBox *>(QStringLiteral("cbDirectory"))->setEditText(m_dir->path());
    // Blanks inside the masks are removed for the run; the engine then holds "*.php;".
    w->findChild<QComboBox *>(QStringLiteral("cbMasks"))->setEditText(QStringLiteral("* . php ;"));
    click("btnReplaceAll");
    TfrmSearchResults *panel = m_search->resultsPanel();
    QTRY_VERIFY_WITH_TIMEOUT(!m_search->engine()->isSearchingFiles(), 10000);
    QVERIFY(!panel->findChild<QToolButton *>(QStringLiteral("btnSearchStop"))->isEnabled());
    QCOMPARE(m_search->engine()->settings().directoryMasks, QStringLiteral("*.php;"));

    QCOMPARE(readFile(closed), QByteArray("<?php\r\n$new = 1;\r\n"));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("open.php"))), onDisk);
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("<?php $new;\n$new = 2;\n"));
    doc->EditMemo()->undo(); // the whole replacement is one step
    QCOMPARE(doc->EditMemo()->text(), QStringLiteral("<?php $old;\n$old = 2;\n"));
    // Two hits in the editor text, one of them in the unsaved line, and one in closed.php. The
    // undo above does not lower the count.
    QCOMPARE(m_search->resultsModel()->totalMatches(), 3);
    QVERIFY(panel->status().contains(QStringLiteral("1 files changed")));
    QCOMPARE(m_search->resultsModel()->rootIndex().data(SearchResultsModel::MarkupRole).toString(),
             QStringLiteral("<B>\"$old\"</B> -> <B>\"$new\"</B> <FONT COLOR=\"#FF0000\">(3)</FONT>"));
}

// First closes the window with Escape, which must leave the settings alone, then runs a search,
// which must store its text and scope.
void TestSearchWindow::closingWithoutRunKeepsTextsAndHistoryIsSaved()
{
    SearchSettings &s = m_search->engine()->settings();
    s.searchText = QStringLiteral("kept");
    s.searchTextHistory = {QStringLiteral("older")};
    TMainChildForm *doc = open(QStringLiteral("c.php"), "select me\n");
    QVERIFY(doc);
    doc->EditMemo()->setSelection(0, 0, 0, 6);
    TfrmSearchReplace *w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cbSearch"))->currentText(),
             QStringLiteral("select"));
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!m_search->searchWindow());
    QCOMPARE(s.searchText, QStringLiteral("kept"));

    // A run stores the text at the top of its history; the file is written at the end.
    w = openWindow();
    QVERIFY(w);
    auto *box = w->findChild<QComboBox *>(QStringLiteral("cbSearch"));
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("me"));
    check(w, "rbCurrentGlobal");
    // The click on the radio button may have moved the focus, and Enter has to go to the search
    // box.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return); // Enter runs Find
    QVERIFY(doc->EditMemo()->hasSelectedText());
    QCOMPARE(doc->EditMemo()->selectedText(), QStringLiteral("me"));
    QCOMPARE(s.searchTextHistory, (QStringList{"me", "older"}));
    // Destroying the form saves the file. s and m_search refer to deleted objects from here on, so
    // the checks below use only what is read back.
    delete m_form;
    m_form = nullptr;
    SearchSettings stored;
    QCOMPARE(stored.load(userDataFolder() + QStringLiteral("searchReplace.xml")),
             SearchSettings::LoadResult::Loaded);
    QCOMPARE(stored.searchText, QStringLiteral("me"));
    QCOMPARE(stored.searchTextHistory, (QStringList{"me", "older"}));
    QCOMPARE(stored.scope, SearchScope::DocumentGlobal);
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
