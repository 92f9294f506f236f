// The FTP windows: the manager writes the accounts file however it closes; the task list
// shows queued actions in queue order and steers them by key; the task dialog follows one
// action (delay, state texts, buttons, closing when done); the permission dialog keeps its
// boxes and number in step; the certificate question shows what the user decides on.
#include "common/secretstore.h"
#include "ftp/ui/ftpdialogs.h"
#include "ftp/ui/taskdialog.h"
#include "ftp/ui/transferqueue.h"
#include "gateitem.h"
#include "projects/fsexecutor.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace tessellon;

namespace {

// Opens the gates whatever happens, so that a failed check never leaves the executor stuck.
struct OpenOnExit
{
    QList<std::shared_ptr<GateItem>> gates;
    ~OpenOnExit()
    {
        for (const auto &gate : std::as_const(gates))
            gate->open();
    }
};

bool ended(const TFSActionPtr &action)
{
    return action->GetState() == TFSActionState::Done
        || action->GetState() == TFSActionState::Failed;
}

} // namespace

class TestFtpUi : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { TFSActionExecutor::shutdown(); }
    void managerWritesOnClose();
    void progressText_data();
    void progressText();
    void taskDialogFollowsItsAction();
    void taskListInQueueOrderAndKeys();
    void permissionDialogKeepsInStep();
    void permissionNumbers_data();
    void permissionNumbers();
    void certificateQuestion();
};

void TestFtpUi::managerWritesOnClose()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(TFtpAccountsFile::fileName());
    TFtpAccount a;
    a.name = QStringLiteral("Live");
    a.host = QStringLiteral("h");
    QVERIFY(TFtpAccountsFile::save(path, {a}, nullptr, secretstore::defaultCipherKey(), false));
    QVERIFY(QFile::remove(path));
    {
        TFtpManagerDialog dialog(path, secretstore::defaultCipherKey());
        QCOMPARE(dialog.accounts().size(), 0);
        dialog.show();
        dialog.close(); // the window's close button
    }
    QVERIFY(readFile(path).contains("<ftp"));

    // A damaged file is set aside, never overwritten.
    QVERIFY(writeFile(path, "<ftp><item name=\"x\"/></ftp>"));
    // The warning about the damaged file is a modal box: answer it.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    closer.start(100);
    {
        TFtpManagerDialog dialog(path, secretstore::defaultCipherKey());
        dialog.reject();
    }
    const QStringList aside =
        QDir(dir.path()).entryList({TFtpAccountsFile::fileName() + ".damaged*"});
    QCOMPARE(aside.size(), 1);
}

void TestFtpUi::progressText_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << qint64(200) << qint64(100) << "50.00%";
    QTest::newRow("unknown size") << qint64(0) << qint64(4096) << "4096";
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << "0.00%";
}

void TestFtpUi::progressText()
{
    QFETCH(qint64, total);
    QFETCH(qint64, position);
    QTEST(TTransferQueueModel::progressText(total, position), "text");
}

void TestFtpUi::taskDialogFollowsItsAction()
{
    auto busy = GateItem::create(QStringLiteral("busy"));
    auto later = GateItem::create(QStringLiteral("later"));
    const OpenOnExit guardGates{{busy, later}};
    later->open();
    TFSActionPtr running = busy->Reload();
    QTRY_VERIFY(busy->entered());
    TFSActionPtr waiting = later->Reload();

    // A delay: nothing on screen yet; a second show for the same action reuses the dialog
    // and shows it now.
    TTaskDialog::show(waiting, 60000);
    TTaskDialog *dialog = TTaskDialog::find(waiting);
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    TTaskDialog::show(waiting, 0);
    QCOMPARE(TTaskDialog::find(waiting), dialog);
    QVERIFY(dialog->isVisible());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Reload \"later\""));
    auto status = [&] { return dialog->findChild<QLabel *>(QStringLiteral("lblTaskStatus"))
                                ->text(); };
    // Behind the running one, then first after skipping the queue.
    QCOMPARE(status().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Waiting in queue (1)"));
    QVERIFY(dialog->button(QStringLiteral("btnSkipQueue"))->isEnabled());
    QVERIFY(!dialog->button(QStringLiteral("btnResume"))->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_COMPARE(status().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Waiting in queue (0)"));
    // Pause and resume by key.
    QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(waiting->GetState(), TFSActionState::Stopped);
    QTRY_COMPARE(status().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Paused"));
    QTRY_VERIFY(dialog->button(QStringLiteral("btnResume"))->isEnabled());
    QVERIFY(!dialog->button(QStringLiteral("btnPause"))->isEnabled());
    QTest::keyClick(dialog, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(waiting->GetState(), TFSActionState::Waiting);
    // Cancel takes a waiting action out of the queue and closes the dialog at once.
    QPointer<TTaskDialog> guard(dialog);
    QTest::mouseClick(dialog->button(QStringLiteral("btnCancel")), Qt::LeftButton);
    QVERIFY(!waiting->IsQueued());
    QTRY_VERIFY(!guard);
    QVERIFY(!TTaskDialog::find(waiting));

    // The running action's dialog says so and closes itself when the action is done; one
    // that ends within its delay never shows.
    TTaskDialog::show(running, 0);
    QPointer<TTaskDialog> runningDialog = TTaskDialog::find(running);
    QVERIFY(runningDialog);
    QCOMPARE(TTaskDialog::statusText(running).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Processing..."));
    auto quick = GateItem::create(QStringLiteral("quick"));
    quick->open();
    TFSActionPtr quickAction = quick->Reload();
    TTaskDialog::show(quickAction, 60000);
    QPointer<TTaskDialog> quickDialog = TTaskDialog::find(quickAction);
    QVERIFY(quickDialog);
    busy->open();
    QTRY_VERIFY(ended(running) && ended(quickAction));
    QTRY_VERIFY(!runningDialog);
    QTRY_VERIFY(!quickDialog);
    // A Done action gets no dialog at all.
    TTaskDialog::show(quickAction, 0);
    QVERIFY(!TTaskDialog::find(quickAction));
}

void TestFtpUi::taskListInQueueOrderAndKeys()
{
    auto busy = GateItem::create(QStringLiteral("busy"));
    const OpenOnExit guardGates{{busy}};
    TFSActionPtr running = busy->Reload();
    QTRY_VERIFY(busy->entered());
    auto first = GateItem::create(QStringLiteral("first"));
    auto second = GateItem::create(QStringLiteral("second"));
    first->open();
    second->open();
    TFSActionPtr a = first->Reload();
    // Made now, the list shows what was queued before it too.
    TTransferQueuePanel panel;
    panel.resize(600, 300);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    TFSActionPtr b = second->Reload();
    TTransferQueueModel *model = panel.model();
    auto tasks = [&] {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->data(model->index(row, TTransferQueueModel::TaskColumn),
                               Qt::DisplayRole)
                       .toString();
        return out;
    };
    QTRY_COMPARE(tasks(), QStringList({"Reload \"busy\"", "Reload \"first\"",
                                       "Reload \"second\""}));
    QTableView *view = panel.view();
    view->setFocus();
    // (selectRow() would toggle the row when a modifier of an earlier key click lingers.)
    auto select = [&](int row) {
        view->selectionModel()->setCurrentIndex(
            model->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // Space (skip queue) on the last row moves it up to the front of the waiting ones.
    select(2);
    QTest::keyClick(view, Qt::Key_Space);
    QTRY_COMPARE(tasks(), QStringList({"Reload \"second\"", "Reload \"busy\"",
                                       "Reload \"first\""}));
    // Ctrl+P pauses the selection; Clean up keeps paused, waiting and running actions.
    select(2);
    QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(a->GetState(), TFSActionState::Stopped);
    QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(model->rowCount(), 3);
    // Enter on a row opens its task dialog at once.
    select(2);
    QTest::keyClick(view, Qt::Key_Return);
    QPointer<TTaskDialog> details = TTaskDialog::find(a);
    QVERIFY(details && details->isVisible());
    details->close();
    // Once done, Clean up takes them out; Ctrl+R restarts the paused one first.
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    busy->open();
    QTRY_VERIFY(ended(running) && ended(a) && ended(b));
    QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
    QTRY_COMPARE(model->rowCount(), 0);
}

void TestFtpUi::permissionDialogKeepsInStep()
{
    TFtpPermissionDialog dialog(0755);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto box = [&](const char *name) {
        return dialog.findChild<QCheckBox *>(QLatin1String(name))->isChecked();
    };
    auto *number = dialog.findChild<QLineEdit *>(QStringLiteral("edtPermission"));
    QCOMPARE(number->text(), QStringLiteral("755"));
    QVERIFY(box("chkOwnerExecute") && box("chkPublicRead") && !box("chkGroupWrite"));

    // Typing 0644: owner read and write, group read, public read.
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("0644"));
    QVERIFY(box("chkOwnerRead") && box("chkOwnerWrite") && !box("chkOwnerExecute"));
    QVERIFY(box("chkGroupRead") && !box("chkGroupExecute"));
    QVERIFY(box("chkPublicRead") && !box("chkPublicExecute"));
    QVERIFY(!box("chkSetUid") && !box("chkSetGid") && !box("chkSticky"));
    // Typing 64 changes nothing (fewer than three digits).
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("64"));
    QVERIFY(box("chkOwnerWrite") && box("chkPublicRead"));
    // A click on a box (on its mark: a box may be wider than its text) writes the number of
    // the boxes.
    auto click = [&](const char *name) {
        auto *b = dialog.findChild<QCheckBox *>(QLatin1String(name));
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    };
    click("chkSetUid");
    QCOMPARE(number->text(), QStringLiteral("4644"));
    click("chkGroupWrite");
    QCOMPARE(dialog.numberText(), QStringLiteral("4664"));
}

void TestFtpUi::permissionNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode"); // -1: refused
    QTest::newRow("four digits") << "0755" << 0755;
    QTest::newRow("three digits") << "644" << 0644;
    QTest::newRow("spaces") << " 600 " << 0600;
    QTest::newRow("two digits") << "64" << 064;
    QTest::newRow("eight") << "8" << -1;
    QTest::newRow("five digits") << "07777" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letters") << "rwx" << -1;
}

void TestFtpUi::permissionNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(TFtpPermissionDialog::modeFromText(text).value_or(-1), mode);
}

void TestFtpUi::certificateQuestion()
{
    TFtpSettings settings;
    settings.host = QStringLiteral("ftp.example.org");
    settings.port = 2121;
    TFtpCertificate certificate;
    certificate.subject = QStringLiteral("CN=ftp.example.org,O=Example");
    certificate.issuer = QStringLiteral("CN=Example Root");
    certificate.fingerprint = QStringLiteral("AB:CD:EF");
    certificate.keyPin = QStringLiteral("sha256//q80=");
    certificate.problem = QStringLiteral("self-signed certificate");
    for (const QString &answer : {QStringLiteral("Refuse"), QStringLiteral("Accept")}) {
        QString shown;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("dlgAcceptCertificate"));
            shown = box->text() + QLatin1Char('\n') + box->informativeText();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == answer)
                    b->click();
            }
        });
        const bool accepted = askAcceptCertificate(nullptr, settings, certificate);
        QCOMPARE(accepted, answer == QLatin1String("Accept"));
        for (const QString &part : {QStringLiteral("ftp.example.org:2121"),
                                    QStringLiteral("self-signed certificate"),
                                    certificate.subject, certificate.issuer,
                                    certificate.fingerprint})
            QVERIFY2(shown.contains(part), qPrintable(shown));
    }
}

QTEST_MAIN(TestFtpUi)
#include "tst_ftpui.moc"
