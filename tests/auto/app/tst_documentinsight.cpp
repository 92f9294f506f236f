// Open documents and the main window's code manager and breakpoint list: real windows
// (offscreen), real files in temporary folders, the real code manager thread. A scripted
// answerer stands in for the person at the dialogs.
#include "app/settings.h"
#include "common/paths.h"
#include "app/ui/documentcodeeditor.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/runcontroller.h"
#include "common/procstats.h"
#include "debugger/xdebugbreakpoints.h"
#include "insight/codemanager.h"

#include "testfiles.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

namespace {

constexpr int kWait = 15000;

using Marks = QList<TXdebugLineMark>;

} // namespace

class TestDocumentInsight : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openAndEditArePublished();
    void saveAsRenamesEntryAndBreakpoints_data();
    void saveAsRenamesEntryAndBreakpoints();
    void closeForgetsTheFile();
    void closedFileDecodedLikeTheEditor();
    void breakpointSnapshot_data();
    void breakpointSnapshot();
    void destroyWhileBusy();
    void caretToken_data();
    void caretToken();
    void gutterClick_data();
    void gutterClick();
    void bigDocumentGivesItsCopiesBack();

private:
    TMainChildForm *open(const QString &path);
    QStringList functions(const QString &file) const;
    CodeEditorInterface *editorOf(TMainChildForm *doc) const
    {
        return m_workspace->insight()->editorOf(doc);
    }

    TMainForm *m_window = nullptr;
    TDocumentWorkspace *m_workspace = nullptr;
    CodeManager *m_manager = nullptr;
    TXdebugBreakpointList *m_breakpoints = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QList<QMessageBox::StandardButton> m_answers;
    QStringList m_chosenFiles;
};

void TestDocumentInsight::init()
{
    m_dir = new QTemporaryDir;
    m_answers.clear();
    m_chosenFiles.clear();
    DocumentPrompts::setAnswerer(
        [this](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
            return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
        });
    DocumentPrompts::setFileChooser([this](bool, const QString &, const QString &) {
        return m_chosenFiles.isEmpty() ? QStringList() : QStringList{m_chosenFiles.takeFirst()};
    });
    QVERIFY(!userDataFolder().isEmpty()); // made on first use
    // A settings file exists, so the window starts like any later run (no first-run dialog).
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_window = new TMainForm;
    QString error;
    QVERIFY2(m_window->create(&error), qPrintable(error));
    m_workspace = m_window->workspace();
    m_manager = m_window->codeManager();
    m_breakpoints = m_window->breakpoints();
    QVERIFY(m_workspace && m_manager && m_breakpoints && m_workspace->insight());
    m_window->show(); // releases the code manager's thread
}

void TestDocumentInsight::cleanup()
{
    // The window stores its settings when it goes: the gutter option is put back first.
    if (Settings *settings = Settings::global())
        settings->setValue(u"rb_gutter_bookmark_manager.Checked", true);
    delete m_window;
    m_window = nullptr;
    delete m_dir;
    DocumentPrompts::setAnswerer({});
    DocumentPrompts::setFileChooser({});
}

TMainChildForm *TestDocumentInsight::open(const QString &path)
{
    m_workspace->openLocation(path);
    // The caller checks the result; a document that never appears is a null pointer here.
    if (!QTest::qWaitFor([&] { return m_workspace->documentAt(path) != nullptr; }, kWait))
        qWarning("not opened: %s", qPrintable(path));
    return m_workspace->documentAt(path);
}

QStringList TestDocumentInsight::functions(const QString &file) const
{
    std::vector<CodeSearchRec> found;
    m_manager->findDeclarations(DeclFunctions, found, {}, file);
    QStringList names;
    for (const CodeSearchRec &rec : found)
        names << QString::fromUtf8(rec.name);
    names.sort();
    return names;
}

void TestDocumentInsight::openAndEditArePublished()
{
    const QString a = m_dir->filePath(QStringLiteral("a.php"));
    const QString b = m_dir->filePath(QStringLiteral("b.php"));
    QVERIFY(writeFile(a, "<?php\nfunction alpha() {}\n"));
    QVERIFY(writeFile(b, "<?php\nfunction other() {}\n"));
    m_manager->setWaitAfterFileChange(100);

    TMainChildForm *docA = open(a);
    QVERIFY(docA);
    QVERIFY(m_manager->waitForFile(a, kWait));
    QCOMPARE(functions(a), QStringList{"alpha"});
    TMainChildForm *docB = open(b);
    QVERIFY(docB);
    QVERIFY(m_manager->waitForFile(b, kWait));
    QCOMPARE(m_manager->activeEditor(), editorOf(docB));

    // Selecting a tab makes its editor the active one.
    m_workspace->activate(docA);
    QCOMPARE(m_manager->activeEditor(), editorOf(docA));

    // Typing is published after the change delay, from the editor's text (not the file's).
    docA->EditMemo()->append(QStringLiteral("function beta() { return 1; }\n"));
    QTRY_COMPARE_WITH_TIMEOUT(functions(a), (QStringList{"alpha", "beta"}), kWait);
    // An edit of a document not in front is published too.
    docB->EditMemo()->append(QStringLiteral("function gamma() {}\n"));
    QTRY_COMPARE_WITH_TIMEOUT(functions(b), (QStringList{"gamma", "other"}), kWait);
    QCOMPARE(functions(a), (QStringList{"alpha", "beta"}));
}

void TestDocumentInsight::saveAsRenamesEntryAndBreakpoints_data()
{
    QTest::addColumn<bool>("newDocument");
    QTest::newRow("new document") << true;
    QTest::newRow("opened file") << false;
}

void TestDocumentInsight::saveAsRenamesEntryAndBreakpoints()
{
    QFETCH(bool, newDocument);
    TMainChildForm *doc = nullptr;
    if (newDocument) {
        doc = m_workspace->newDocument();
        doc->EditMemo()->setText(QStringLiteral("<?php\nfunction named() {}\n"));
    } else {
        const QString path = m_dir->filePath(QStringLiteral("old.php"));
        QVERIFY(writeFile(path, "<?php\nfunction named() {}\n"));
        doc = open(path);
    }
    QVERIFY(doc);
    const QString oldName = doc->location();
    QVERIFY(m_manager->waitForFile(oldName, kWait));
    QCOMPARE(functions(oldName), QStringList{"named"});
    m_breakpoints->ToggleBreakpoint(oldName, 2);
    m_breakpoints->ToggleBreakpoint(QStringLiteral("/elsewhere/x.php"), 2);

    const QString target = m_dir->filePath(QStringLiteral("renamed.php"));
    m_chosenFiles << target;
    QSignalSpy saved(doc, &TMainChildForm::saveFinished);
    QVERIFY(doc->actSaveAs());
    QVERIFY(saved.wait(kWait));
    QCOMPARE(doc->location(), target);

    // The entry goes by the new name only.
    QVERIFY(m_manager->waitForFile(target, kWait));
    QCOMPARE(functions(target), QStringList{"named"});
    QVERIFY(!m_manager->waitForFile(oldName, 100));
    QVERIFY(functions(oldName).isEmpty());
    // The breakpoints moved with it, and the snapshot is the saved file's.
    QCOMPARE(m_breakpoints->FileBreakpoints(target), (Marks{{true, 2}}));
    QVERIFY(m_breakpoints->FileBreakpoints(oldName).isEmpty());
    QCOMPARE(m_breakpoints->Count(), 2);
    QCOMPARE(m_workspace->insight()->editorOf(doc)->breakpointSnapshot(), (Marks{{true, 2}}));

    // Edits go on reaching the entry under its new name.
    m_manager->setWaitAfterFileChange(100);
    doc->EditMemo()->append(QStringLiteral("function after() {}\n"));
    QTRY_COMPARE_WITH_TIMEOUT(functions(target), (QStringList{"after", "named"}), kWait);
}

void TestDocumentInsight::closeForgetsTheFile()
{
    const QString path = m_dir->filePath(QStringLiteral("c.php"));
    QVERIFY(writeFile(path, "<?php\nfunction closing() {}\n"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    TMainChildForm *untitled = m_workspace->newDocument();
    const QString untitledName = untitled->location();
    QVERIFY(m_manager->waitForFile(path, kWait));
    QVERIFY(m_manager->waitForFile(untitledName, kWait));
    QCOMPARE(m_manager->fileCount(), 2);

    QVERIFY(m_workspace->closeDocument(doc));
    QVERIFY(m_workspace->closeDocument(untitled));
    QCOMPARE(m_manager->fileCount(), 0);
    QVERIFY(functions(path).isEmpty());
    QCOMPARE(m_manager->activeEditor(), nullptr);
}

void TestDocumentInsight::closedFileDecodedLikeTheEditor()
{
    // A name and a doc comment in windows-1251, as a Cyrillic-codepage project would have.
    const QString name = QString::fromUtf8("\u043f\u0440\u0438\u0432\u0435\u0442");
    const QString comment = QString::fromUtf8("/** \u0421\u0442\u0440\u043e\u043a\u0430 */");
    const QString text = QStringLiteral("<?php\n") + comment + QStringLiteral("\nfunction ")
                         + name + QStringLiteral("() {}\n");
    const TextFormat ansi{TextEncoding::Ansi, false, LineBreakStyle::Unix};
    const QString path = m_dir->filePath(QStringLiteral("cp1251.php"));
    QVERIFY(writeFile(path, encodeFileText(text, ansi, true, 1251)));

    // The code page is chosen after the window was made: the code manager follows.
    DocumentSettings settings = m_workspace->settings();
    settings.encoding.codePage = 1251;
    m_workspace->setSettings(settings);

    auto declared = [&] {
        std::vector<CodeSearchRec> found;
        m_manager->findDeclarations(DeclFunctions, found, {}, path);
        QStringList out;
        for (const CodeSearchRec &rec : found) {
            out << QString::fromUtf8(rec.name);
            if (rec.item && rec.item->doc)
                out << QString::fromUtf8(rec.item->doc->name);
        }
        return out;
    };
    // Closed: a project file read from disk by the worker.
    m_manager->addFile(path);
    QVERIFY(m_manager->waitForFile(path, kWait));
    const QStringList closed = declared();
    QCOMPARE(closed.value(0), name);
    QVERIFY2(closed.value(1).contains(QString::fromUtf8("\u0421\u0442\u0440\u043e\u043a\u0430")),
             qPrintable(closed.join(u'|')));

    // Open: the editor decoded the same bytes; the model is the same.
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(doc->format().encoding, TextEncoding::Ansi);
    QVERIFY(m_manager->waitForFile(path, kWait));
    QCOMPARE(declared(), closed);
}

void TestDocumentInsight::breakpointSnapshot_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<Marks>("expected");
    // The file has a breakpoint on line 1 before it is opened; line 3 is toggled while open.
    QTest::newRow("closed without saving") << "discard" << Marks{{true, 1}};
    QTest::newRow("closed unmodified") << "unmodified" << Marks{{true, 1}, {true, 3}};
    QTest::newRow("saved, then edited and discarded") << "save" << Marks{{true, 1}, {true, 3}};
    QTest::newRow("reverted") << "revert" << Marks{{true, 1}};
}

void TestDocumentInsight::breakpointSnapshot()
{
    QFETCH(QString, scenario);
    QFETCH(Marks, expected);
    const QString path = m_dir->filePath(QStringLiteral("bp.php"));
    QVERIFY(writeFile(path, "<?php\n$a = 1;\n$b = 2;\n$c = 3;\n"));
    m_breakpoints->ToggleBreakpoint(path, 1);
    TXdebugBreakpoint disabledElsewhere = TXdebugBreakpoint::makeLine(path + "x", 3);
    disabledElsewhere.enabled = false;
    m_breakpoints->Add(disabledElsewhere);

    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(m_workspace->insight()->editorOf(doc)->breakpointSnapshot(), (Marks{{true, 1}}));
    // The Toggle breakpoint command works on the caret line.
    doc->EditMemo()->setCursorPosition(2, 1);
    m_workspace->action(QStringLiteral("acDebugToggleBreakpoint"))->trigger();
    QCOMPARE(m_breakpoints->FileBreakpoints(path), (Marks{{true, 1}, {true, 3}}));
    if (scenario != QLatin1String("unmodified"))
        doc->EditMemo()->append(QStringLiteral("$d = 4;\n"));

    if (scenario == QLatin1String("save")) {
        QVERIFY(doc->saveAndWait());
        QCOMPARE(m_workspace->insight()->editorOf(doc)->breakpointSnapshot(),
                 (Marks{{true, 1}, {true, 3}}));
        m_breakpoints->ToggleBreakpoint(path, 1);
        m_breakpoints->ToggleBreakpoint(path, 4);
        doc->EditMemo()->append(QStringLiteral("$e = 5;\n"));
    }
    if (scenario == QLatin1String("revert")) {
        QSignalSpy loaded(doc, &TMainChildForm::loadFinished);
        m_answers << QMessageBox::Yes;
        m_workspace->revert();
        QVERIFY(loaded.wait(kWait));
        QVERIFY(!doc->isModified());
        QCOMPARE(m_breakpoints->FileBreakpoints(path), expected);
    }
    m_answers << QMessageBox::No; // do not save the changes
    QVERIFY(m_workspace->closeDocument(doc));
    QCOMPARE(m_breakpoints->FileBreakpoints(path), expected);
    // Other files' breakpoints are left alone.
    QCOMPARE(m_breakpoints->FileBreakpoints(path + "x"), (Marks{{false, 3}}));
}

void TestDocumentInsight::destroyWhileBusy()
{
    // Enough text that the worker is still parsing when the window goes.
    QByteArray big = "<?php\n";
    for (int i = 0; i < 3000; ++i)
        big += "function f" + QByteArray::number(i) + "($a, $b = 1) { $x = $a + $b; }\n";
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths << m_dir->filePath(QStringLiteral("big%1.php").arg(i));
        QVERIFY(writeFile(paths.last(), big));
    }
    for (int i = 0; i < 3; ++i)
        QVERIFY(open(paths.at(i)));
    m_workspace->newDocument()->EditMemo()->setText(QString::fromLatin1(big));
    for (const QString &path : paths)
        m_manager->addFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isWorking(), kWait);

    QPointer<TMainChildForm> doc = m_workspace->activeDocument();
    delete m_window; // documents open, worker busy: must return, and free everything
    m_window = nullptr;
    QVERIFY(doc.isNull());
}

void TestDocumentInsight::caretToken_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("token");
    QTest::newRow("inside a variable") << 1 << 1 << QStringLiteral("PHP: Variable");
    QTest::newRow("inside a string") << 1 << 7 << QStringLiteral("PHP: String");
    // Nothing is under the caret after the last character, whatever styles the line break.
    QTest::newRow("end of a php line") << 1 << 9 << QString();
    QTest::newRow("end of the text") << 2 << 1 << QString();
}

void TestDocumentInsight::caretToken()
{
    QFETCH(int, line);
    QFETCH(int, index);
    QFETCH(QString, token);
    const QString path = m_dir->filePath(QStringLiteral("t.php"));
    QVERIFY(writeFile(path, "<?php\n$a = 'x';\n}"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    doc->EditMemo()->setCursorPosition(line, index);
    QTRY_COMPARE(doc->tokenText(), token);
}

void TestDocumentInsight::gutterClick_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<Marks>("breakpoints");
    QTest::addColumn<bool>("lineSelected");
    QTest::newRow("Breakpoint") << "rb_gutter_breakpoint" << Marks{{true, 2}} << false;
    QTest::newRow("Select line") << "rb_gutter_line" << Marks{} << true;
    QTest::newRow("None") << "rb_gutter_none" << Marks{} << false;
}

// A click in the symbol margin beside line 2 does what the gutter option says, and with
// "None" nothing at all.
void TestDocumentInsight::gutterClick()
{
    QFETCH(QString, choice);
    QFETCH(Marks, breakpoints);
    QFETCH(bool, lineSelected);
    Settings::global()->setValue(choice + QStringLiteral(".Checked"), true);
    Settings::global()->requestApply();
    const QString path = m_dir->filePath(QStringLiteral("gutter.php"));
    QVERIFY(writeFile(path, "<?php\n$a = 1;\n$b = 2;\n$c = 3;\n"));
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    editor->setCursorPosition(3, 1);
    QVERIFY(editor->marginWidth(1) > 0);

    using B = QsciScintillaBase;
    const long pos = editor->SendScintilla(B::SCI_POSITIONFROMLINE, 1UL);
    const int y = int(editor->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int height = int(editor->SendScintilla(B::SCI_TEXTHEIGHT, 1UL));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(editor->marginWidth(0) + editor->marginWidth(1) / 2,
                             y + height / 2));

    QCOMPARE(m_breakpoints->FileBreakpoints(path), breakpoints);
    int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
    editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    const QList<int> selection{fromLine, fromIndex, toLine, toIndex};
    const QList<int> expected =
        lineSelected ? QList<int>{1, 0, 2, 0} : QList<int>{-1, -1, -1, -1};
    QCOMPARE(selection, expected);
}

// A big document edited again and again: every re-parse and syntax check copies its text and
// builds a new model. The copies and the old models are freed and their memory goes back to
// the system, so resident memory stays where the first parse and check left it. It used to
// grow by several times the text's size with every round, because the allocator kept the
// freed memory in its arenas.
void TestDocumentInsight::bigDocumentGivesItsCopiesBack()
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizers' allocators keep freed memory for themselves");
#endif
    const QByteArray unit =
        "<html><body>\n<?php\nfunction listRows(array $rows) {\n"
        "    foreach ($rows as $key => $row) {\n"
        "        printf(\"<tr><td>%s</td></tr>\\n\", htmlspecialchars($row[\"name\"]));\n"
        "    }\n}\n?>\n<table class=\"list\"><tr><th>Name</th></tr></table>\n</body></html>\n";
    constexpr qsizetype kBytes = 4 * 1024 * 1024;
    QByteArray text;
    text.reserve(kBytes + unit.size());
    while (text.size() < kBytes)
        text += unit;
    const QString path = m_dir->filePath(QStringLiteral("big.php"));
    QVERIFY(writeFile(path, text));
    text = QByteArray();

    auto *run = m_window->findChild<TRunController *>();
    QVERIFY(run && run->checker());
    m_manager->setWaitAfterFileChange(100);
    QSignalSpy processed(m_manager, &CodeManager::fileProcessed);
    QSignalSpy checked(run->checker(), &TSyntaxChecker::checkFinished);
    // One parse of the file and one check, each through to its end (the worker lets go of
    // the memory before it reports the end).
    auto parsesEnded = [&] {
        int n = 0;
        for (const QList<QVariant> &args : std::as_const(processed))
            n += args.at(0).toString() == path
                 && args.at(1).value<CodeProcessState>() == CodeProcessState::End;
        return n;
    };
    TMainChildForm *doc = open(path);
    QVERIFY(doc);
    QTRY_VERIFY_WITH_TIMEOUT(parsesEnded() >= 1 && !checked.isEmpty(), 60000);
    const long before = residentKb();
    QVERIFY(before > 0);

    constexpr int kRounds = 4;
    for (int round = 1; round <= kRounds; ++round) {
        processed.clear();
        checked.clear();
        QsciScintilla *editor = doc->EditMemo();
        editor->insertAt(QStringLiteral("$x = %1;").arg(round), editor->lines() / 2, 6);
        QTRY_VERIFY_WITH_TIMEOUT(parsesEnded() >= 1 && !checked.isEmpty(), 60000);
    }
    const long grownKb = residentKb() - before;
    qInfo("resident memory: %ld KiB after the first parse, %+ld KiB after %d more",
          before, grownKb, kRounds);
    // The 4 MiB text alone is 8 MiB as UTF-16; its old models are several times that.
    QVERIFY2(grownKb < 16 * 1024, qPrintable(QString::number(grownKb)));
}

QTEST_MAIN(TestDocumentInsight)
#include "tst_documentinsight.moc"
