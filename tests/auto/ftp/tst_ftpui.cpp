// The FTP windows: the manager writes the accounts file however it closes, and the queue
// model shows queued actions with their progress.
#include "common/secretstore.h"
#include "ftp/ui/ftpdialogs.h"
#include "ftp/ui/transferqueue.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace tessellon;

class TestFtpUi : public QObject
{
    Q_OBJECT

private slots:
    void managerWritesOnClose();
    void progressText_data();
    void progressText();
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

QTEST_MAIN(TestFtpUi)
#include "tst_ftpui.moc"
