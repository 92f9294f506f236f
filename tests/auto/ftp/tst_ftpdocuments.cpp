// FTP documents open and save through the same document file access as local ones, with the
// password from the accounts lookup and never in the location.
#include "app/ui/documentfileaccess.h"
#include "ftpserver.h"
#include "projects/fsexecutor.h"
#include "projects/ftpfs.h"
#include "testfiles.h"

#include <QTest>

using namespace tessellon;

class TestFtpDocuments : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { TFSActionExecutor::shutdown(); }
    void openEditSaveReload();
};

void TestFtpDocuments::openEditSaveReload()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/index.php", "<?php echo 1;"));
    TFSFtpFileSystem::setSettingsLookup([](TFtpSettings &s) {
        if (s.user == QLatin1String("tester") && s.host == QLatin1String("127.0.0.1"))
            s.password = QStringLiteral("secret");
    });
    const QString location =
        QStringLiteral("ftp://tester@127.0.0.1:%1/index.php").arg(server.port());
    DocumentFileAccess *access = DocumentFileAccess::instance();
    QObject context;

    bool done = false, ok = false;
    QByteArray data;
    access->load(location, &context, [&](bool o, const QByteArray &d, const QString &) {
        done = true;
        ok = o;
        data = d;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY(ok);
    QCOMPARE(data, QByteArray("<?php echo 1;"));

    done = false;
    QString error;
    access->save(location, "<?php echo 2;", &context, [&](bool o, const QString &e) {
        done = true;
        ok = o;
        error = e;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(readFile(server.root() + "/index.php"), QByteArray("<?php echo 2;"));

    // Reload sees a change made on the server.
    QVERIFY(writeFile(server.root() + "/index.php", "<?php echo 3;"));
    done = false;
    access->load(location, &context, [&](bool o, const QByteArray &d, const QString &) {
        done = true;
        ok = o;
        data = d;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(data, QByteArray("<?php echo 3;"));

    // A missing file fails with the server's reply.
    done = false;
    access->load(location + "x", &context, [&](bool o, const QByteArray &, const QString &e) {
        done = true;
        ok = o;
        error = e;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(QLatin1String("550")), qPrintable(error));
    TFSFtpFileSystem::setSettingsLookup({});
}

QTEST_MAIN(TestFtpDocuments)
#include "tst_ftpdocuments.moc"
