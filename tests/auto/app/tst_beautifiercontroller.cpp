// The beautifier in the real main window: profiles loaded at creation and written at the end,
// documents formatted as one undoable edit, a failure reported and nothing changed.
#include "app/ui/beautifiercontroller.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

// Runs the real main window against a throwaway configuration folder and checks the beautifier's
// profile file and its edits to a document. init() points XDG_CONFIG_HOME at a new folder before
// each test and cleanup() removes it, so a profile file written by one test can't be read by the
// next. Tests that look at the file on disk keep the form in an inner scope, because its
// destruction is the point at which the file must have been written.
class TestBeautifierController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingFileGivesDefaultWrittenAtExit();
    void formatsTheDocumentAsOneEdit();
    void failureLeavesTheDocumentAndSays();
    void damagedFileIsKeptAside();

private:
    QTemporaryDir *m_home = nullptr;
};

void TestBeautifierController::init()
{
    delete m_home;
    m_home = new QTemporaryDir;
    // This has to be set before a form is created, since create() already loads the profiles.
    // encodeName gives the bytes the file system uses, so a non-ASCII temporary path survives.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
}

void TestBeautifierController::cleanup()
{
    delete m_home;
    // Without the null, the delete at the start of the next init() would free the same object
    // twice.
    m_home = nullptr;
}

void TestBeautifierController::missingFileGivesDefaultWrittenAtExit()
{
    const QString path = userDataFolder() + QStringLiteral("phpCodeBeautifer.xml");
    {
        // The scope ends the form's life before the file is read back below.
        TMainForm form;
        QVERIFY(form.create());
        auto *controller = form.findChild<TBeautifierController *>();
        QVERIFY(controller);
        QCOMPARE(controller->profilesPath(), path);
        QCOMPARE(controller->profiles().count(), 1);
        QCOMPARE(controller->profiles().profile(0).profileName(), QStringLiteral("Default"));
        QCOMPARE(controller->options(), TCodeFormatOptions());
        // Loading the default must not create the file; it may appear only once the form has gone.
        QVERIFY(!QFile::exists(path));
    }
    QString error;
    const TXMLCodeFormatType written = LoadProfiles(path, &error);
    QVERIFY2(!written.isNull(), qPrintable(error));
    QCOMPARE(written.lastProfileName(), QStringLiteral("Default"));
}

// One undo has to bring back the exact starting text. If the formatter made several separate
// edits, a single undo would stop at an intermediate text.
void TestBeautifierController::formatsTheDocumentAsOneEdit()
{
    TMainForm form;
    QVERIFY(form.create());
    auto *controller = form.findChild<TBeautifierController *>();
    TMainChildForm *doc = form.workspace()->newDocument();
    QVERIFY(doc);
    QsciScintilla *editor = doc->EditMemo();
    const QString before = QStringLiteral("<?php if($a){b();} ?>");
    editor->setText(before);
    QVERIFY(controller->formatDocument(doc));
    QVERIFY(editor->text().contains(QStringLiteral("if ($a)")));
    editor->undo();
    QCOMPARE(editor->text(), before);
}

void TestBeautifierController::failureLeavesTheDocumentAndSays()
{
    TMainForm form;
    QVERIFY(form.create());
    auto *controller = form.findChild<TBeautifierController *>();
    QStringList messages;
    // The hook collects the messages, so this part of the test meets no dialog.
    controller->setFailureMessage([&](const QString &m) { messages << m; });
    TMainChildForm *doc = form.workspace()->newDocument();
    // The brace opened by the if is never closed, which is what makes formatting fail.
    const QString before = QStringLiteral("<p>x</p>\n<?php if ($a) {\n$b = 1;");
    doc->EditMemo()->setText(before);
    QVERIFY(!controller->formatDocument(doc));
    // A failed QCOMPARE leaves the slot, so messages[0] below is read only when it exists. The
    // expected prefix has 20 characters; a length above 24 therefore requires at least five
    // characters of reason.
    QCOMPARE(messages.size(), 1);
    // The reason comes with the message, not only the bare words.
    QVERIFY2(messages[0].startsWith(QStringLiteral("Formatting failed!\n\n"))
                 && messages[0].size() > 24,
             qPrintable(messages[0]));
    QCOMPARE(doc->EditMemo()->text(), before);

    // Without the hook: a reason that names a line offers to go there.
    controller->setFailureMessage({});
    QStringList asked;
    DocumentPrompts::setAnswerer([&](QMessageBox::Icon, const QString &text,
                                     QMessageBox::StandardButtons) {
        asked << text;
        return QMessageBox::Yes;
    });
    doc->EditMemo()->setText(QStringLiteral("<?php\n$a = 1;\n$b = $a <=> 2;\n"));
    // The caret starts on the first line, so finding it on the third at the end can only come from
    // the jump.
    doc->EditMemo()->setCursorPosition(0, 0);
    const bool formatted = controller->formatDocument(doc);
    // The answerer refers to the local list, so it is removed before any of the checks or skips
    // below can leave the slot.
    DocumentPrompts::setAnswerer({});
    if (formatted)
        QSKIP("the engine formats this operator now");
    QCOMPARE(asked.size(), 1);
    if (!asked[0].contains(QStringLiteral("line 3")))
        QSKIP("the engine's reason names no line");
    QVERIFY(asked[0].contains(QStringLiteral("Go to line 3?")));
    int line = -1, col = -1;
    doc->EditMemo()->getCursorPosition(&line, &col);
    QCOMPARE(line, 2);
}

void TestBeautifierController::damagedFileIsKeptAside()
{
    const QString path = userDataFolder() + QStringLiteral("phpCodeBeautifer.xml");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Neither element is closed, so this can't be parsed as XML.
    f.write("<codeFormat><broken");
    f.close();
    {
        TMainForm form;
        QVERIFY(form.create());
        QCOMPARE(form.findChild<TBeautifierController *>()->profiles().count(), 1);
    }
    // The suffix after the dash varies, hence the wildcard. Exactly one match is expected, as the
    // form was created once.
    const QStringList aside =
        QDir(userDataFolder()).entryList({QStringLiteral("phpCodeBeautifer.xml.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(userDataFolder() + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("<codeFormat><broken"));
    // The original path must hold a loadable file again after the form has closed, beside the
    // untouched copy of the damaged one.
    QVERIFY(!LoadProfiles(path).isNull());
}

QTEST_MAIN(TestBeautifierController)
#include "tst_beautifiercontroller.moc"
