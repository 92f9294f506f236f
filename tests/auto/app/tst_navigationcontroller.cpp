// Ctrl+click jumps and the jump history in the real main window, over real files: Back
// returns to where the jump started, Forward to the jump's target.
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/navigationcontroller.h"
#include "insight/codemanager.h"
#include "insight/ui/codeexplorerpanel.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

class TestNavigationController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void jumpBackAndForwardAcrossFiles();

private:
    QTemporaryDir *m_home = nullptr;
};

void TestNavigationController::init()
{
    delete m_home;
    m_home = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
}

void TestNavigationController::cleanup()
{
    delete m_home;
    m_home = nullptr;
}

namespace {

TMainChildForm *open(TMainForm &form, const QString &path)
{
    TDocumentWorkspace *ws = form.workspace();
    QSignalSpy opened(ws, &TDocumentWorkspace::documentOpened);
    ws->openLocation(path);
    if (!ws->documentAt(path))
        opened.wait(5000);
    return ws->documentAt(path);
}

} // namespace

void TestNavigationController::jumpBackAndForwardAcrossFiles()
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a.php");
    const QString b = dir.path() + QStringLiteral("/b.php");
    for (const auto &[path, text] :
         {std::pair{a, QByteArray("<?php\n\nrequire 'b.php';\n$x = target(1);\n")},
          std::pair{b, QByteArray("<?php\n// helpers\n\nfunction target($n)\n{\n"
                                  "    return $n;\n}\n")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    TMainForm form;
    QVERIFY(form.create());
    form.show();
    auto *nav = form.findChild<TNavigationController *>();
    QVERIFY(nav);
    QVERIFY(nav->explorer());
    TMainChildForm *docB = open(form, b);
    QVERIFY(docB);
    TMainChildForm *docA = open(form, a);
    QVERIFY(docA);
    QVERIFY(form.codeManager()->waitForFile(b, 5000));
    form.workspace()->activate(docA);
    docA->EditMemo()->setCursorPosition(3, 7); // on "target"
    nav->declarationAtCaret(docA);
    QCOMPARE(form.workspace()->activeDocument(), docB);
    int line = 0, index = 0;
    docB->EditMemo()->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    QCOMPARE(docB->EditMemo()->selectedText(), QStringLiteral("target"));
    QCOMPARE(nav->history()->backList().size(), size_t(1));
    // The explorer follows the active document.
    QTRY_COMPARE(nav->explorer()->model()->fileName(), b);
    // So does the toolbar's list of its functions.
    auto *functions = form.findChild<QComboBox *>(QStringLiteral("FunctionList"));
    QVERIFY(functions);
    QTRY_VERIFY(functions->findText(QStringLiteral("target")) >= 0);
    // Moving around in B after arriving does not change where Forward leads.
    docB->EditMemo()->setCursorPosition(6, 0);
    nav->history()->Back();
    QCOMPARE(form.workspace()->activeDocument(), docA);
    docA->EditMemo()->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    QCOMPARE(index, 7);
    nav->history()->Forward();
    QCOMPARE(form.workspace()->activeDocument(), docB);
    docB->EditMemo()->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    // A quoted path opens the file it names (already open: brought to the front).
    form.workspace()->activate(docA);
    docA->EditMemo()->setCursorPosition(2, 10);
    nav->declarationAtCaret(docA);
    QCOMPARE(form.workspace()->activeDocument(), docB);
    QCOMPARE(nav->history()->backList().size(), size_t(2));
}

QTEST_MAIN(TestNavigationController)
#include "tst_navigationcontroller.moc"
