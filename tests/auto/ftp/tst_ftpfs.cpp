// FTP files and folders as tree items against a real server: listing, open and save, create,
// rename, delete, permissions, and folder copies both ways through the generic planner.
#include "ftpserver.h"
#include "projects/fsexecutor.h"
#include "projects/fslocal.h"
#include "projects/ftpfs.h"
#include "testfiles.h"

#include <QDir>
#include <QTest>

using namespace tessellon;

namespace {

TFtpSettings settingsFor(const TestFtpServer &server)
{
    TFtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("tester");
    s.password = QStringLiteral("secret");
    s.stallTimeoutMs = 5000;
    return s;
}

TFSBaseItemPtr childNamed(const TFSBaseItemPtr &folder, const QString &name)
{
    for (const TFSBaseItemPtr &child : folder->children()) {
        if (child->GetName() == name)
            return child;
    }
    return nullptr;
}

bool finish(const TFSActionPtr &action)
{
    QTest::qWaitFor([&] {
        return action->GetState() == TFSActionState::Done
            || action->GetState() == TFSActionState::Failed;
    }, 30000);
    return action->GetState() == TFSActionState::Done;
}

} // namespace

class TestFtpFs : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { TFSActionExecutor::shutdown(); }
    void connectionsAndPaths();
    void browseEditAndManage();
    void copyFoldersBothWays();
    void addressesOpenAsFiles();
};

void TestFtpFs::connectionsAndPaths()
{
    TFtpSettings a;
    a.host = QStringLiteral("Example.ORG");
    a.user = QStringLiteral("bob");
    a.password = QStringLiteral("x");
    TFtpSettings b = a;
    b.host = QStringLiteral("example.org");
    b.port = 21; // 0 and 21 are the same port
    b.passive = false;
    const TFSFtpConnectionPtr ca = TFSFtpConnection::get(a);
    QCOMPARE(TFSFtpConnection::get(b), ca);
    b.password = QStringLiteral("y");
    QVERIFY(TFSFtpConnection::get(b) != ca);

    const auto file = TFSFtpFileSystem::fileItem(ca, QStringLiteral("/www/a.php"));
    QCOMPARE(file->GetName(), QStringLiteral("a.php"));
    QCOMPARE(file->parentPath(), QStringLiteral("/www"));
    QCOMPARE(file->GetDisplayPath(), QStringLiteral("ftp://bob@example.org:21/www/a.php"));
    QCOMPARE(TFSFtpFileSystem::fileItem(a, QStringLiteral("/www/a.php")), file);
    const auto root = TFSFtpFileSystem::directoryItem(ca, QStringLiteral("/"));
    QCOMPARE(root->GetCaption(), QStringLiteral("/"));
    QVERIFY(root->Contains(file));
    QCOMPARE(TFSFtpFileSystem::directoryItem(ca, QStringLiteral("/www/")),
             TFSFtpFileSystem::directoryItem(ca, QStringLiteral("/www")));
}

void TestFtpFs::browseEditAndManage()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QVERIFY(QDir(server.root()).mkpath(QStringLiteral("www/sub")));
    QVERIFY(writeFile(server.root() + "/www/index.php", "<?php echo 1;"));
    QVERIFY(writeFile(server.root() + "/www/sub/deep.txt", "deep"));
    const TFtpSettings settings = settingsFor(server);

    auto www = TFSFtpFileSystem::directoryItem(settings, QStringLiteral("/www"));
    QVERIFY(www->IsBackground());
    QVERIFY(finish(www->Reload()));
    QCOMPARE(www->GetChildCount(), 2);
    auto index = std::dynamic_pointer_cast<TFSFtpFileItem>(childNamed(www, "index.php"));
    QVERIFY(index);
    QCOMPARE(index->GetSize(), qint64(13));
    QVERIFY(index->attributeText().startsWith(QLatin1String("-rw")));

    // Open, edit, save.
    TFSActionPtr load = index->Load();
    QVERIFY(finish(load));
    QCOMPARE(static_cast<TFSActionLoadStream *>(load.get())->content(),
             QByteArray("<?php echo 1;"));
    QVERIFY(finish(index->Save("<?php echo 2;")));
    QCOMPARE(readFile(server.root() + "/www/index.php"), QByteArray("<?php echo 2;"));

    // Permissions.
    QVERIFY(finish(TFSFtpFileSystem::SetPermissions(index, 0604)));
    QCOMPARE(index->details().permissions, QStringLiteral("-rw----r--"));
    QCOMPARE(QFileInfo(server.root() + "/www/index.php").permissions()
                 & (QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadOther);

    // Create, rename (a folder: live items below follow it), delete.
    QVERIFY(finish(www->CreateFile(QStringLiteral("new.php"))));
    QVERIFY(QFileInfo::exists(server.root() + "/www/new.php"));
    QVERIFY(finish(www->CreateDirectory(QStringLiteral("made"))));
    QVERIFY(QFileInfo(server.root() + "/www/made").isDir());
    auto sub = TFSFtpFileSystem::directoryItem(settings, QStringLiteral("/www/sub"));
    auto deep = TFSFtpFileSystem::fileItem(settings, QStringLiteral("/www/sub/deep.txt"));
    QVERIFY(finish(sub->Rename(QStringLiteral("renamed"))));
    QVERIFY(QFileInfo::exists(server.root() + "/www/renamed/deep.txt"));
    QCOMPARE(deep->GetPath(), QStringLiteral("/www/renamed/deep.txt"));
    QVERIFY(!finish(index->Rename(QStringLiteral("bad\r\nDELE new.php"))));
    QVERIFY(QFileInfo::exists(server.root() + "/www/new.php"));
    QVERIFY(finish(www->Reload()));
    auto renamed = childNamed(www, "renamed");
    QVERIFY(renamed);
    QVERIFY(finish(www->DeleteChild(www->IndexOf(renamed)))); // recursive
    QVERIFY(!QFileInfo::exists(server.root() + "/www/renamed"));

    // A failure ends the action Failed with the server's reply.
    auto missing = TFSFtpFileSystem::fileItem(settings, QStringLiteral("/www/missing.php"));
    TFSActionPtr failed = missing->Load();
    QVERIFY(!finish(failed));
    QVERIFY2(failed->GetErrorDetail().startsWith(QLatin1String("550")),
             qPrintable(failed->GetErrorDetail()));
}

void TestFtpFs::copyFoldersBothWays()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QTemporaryDir local;
    QVERIFY(QDir(local.path()).mkpath(QStringLiteral("site/css")));
    QVERIFY(writeFile(local.filePath("site/index.php"), "<?php"));
    QVERIFY(writeFile(local.filePath("site/css/a.css"), "a{}"));
    const TFtpSettings settings = settingsFor(server);

    auto remoteRoot = TFSFtpFileSystem::directoryItem(settings, QStringLiteral("/"));
    auto localRoot = TFSLocalFileSystem::directoryItem(local.path());
    auto site = TFSLocalFileSystem::directoryItem(local.filePath("site"));
    QVERIFY(finish(remoteRoot->DragDrop(localRoot, site, fsdkCopy, -1)));
    QCOMPARE(readFile(server.root() + "/site/index.php"), QByteArray("<?php"));
    QCOMPARE(readFile(server.root() + "/site/css/a.css"), QByteArray("a{}"));

    QTemporaryDir back;
    auto backRoot = TFSLocalFileSystem::directoryItem(back.path());
    auto remoteSite = TFSFtpFileSystem::directoryItem(settings, QStringLiteral("/site"));
    QVERIFY(finish(backRoot->DragDrop(remoteRoot, remoteSite, fsdkCopy, -1)));
    QCOMPARE(readFile(back.filePath("site/css/a.css")), QByteArray("a{}"));
    QCOMPARE(readFile(back.filePath("site/index.php")), QByteArray("<?php"));
}

void TestFtpFs::addressesOpenAsFiles()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/a.php", "from the account"));
    // No password in the address: the lookup (the accounts file in the program) fills it.
    TFSFtpFileSystem::setSettingsLookup([](TFtpSettings &s) {
        if (s.user == QLatin1String("tester"))
            s.password = QStringLiteral("secret");
    });
    const QString address = QStringLiteral("ftp://tester@127.0.0.1:%1/a.php").arg(server.port());
    auto item = TFSFtpFileSystem::fileItemForLocation(address);
    QVERIFY(item);
    TFSActionPtr load = item->Load();
    QVERIFY(finish(load));
    QCOMPARE(static_cast<TFSActionLoadStream *>(load.get())->content(),
             QByteArray("from the account"));
    QCOMPARE(item->GetDisplayPath(), address);
    QVERIFY(!TFSFtpFileSystem::fileItemForLocation(QStringLiteral("ftp://host/")));
    TFSFtpFileSystem::setSettingsLookup({});
}

QTEST_GUILESS_MAIN(TestFtpFs)
#include "tst_ftpfs.moc"
