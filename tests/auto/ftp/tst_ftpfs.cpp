// FTP files and folders as tree items against a real server: listing, open and save, create,
// rename, delete, permissions, and folder copies both ways through the generic planner.
#include "ftpserver.h"
#include "sshserver.h"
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
    (void)QTest::qWaitFor([&] {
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
    void actionsShowTheServersReplies_data();
    void actionsShowTheServersReplies();
    void untrustedCertificateIsPutToTheUser();
    void sftpFilesAsItems();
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

void TestFtpFs::actionsShowTheServersReplies_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reply");
    QTest::newRow("reload") << "reload" << "Response: 226";
    QTest::newRow("create folder") << "mkdir" << "Response: 257";
    QTest::newRow("create file") << "create" << "Response: 226";
    QTest::newRow("rename") << "rename" << "Response: 250";
    QTest::newRow("delete") << "delete" << "Response: 250";
}

void TestFtpFs::actionsShowTheServersReplies()
{
    // Listing, create, rename and delete report the server's replies to the action the queue
    // shows, like transfers do.
    QFETCH(QString, operation);
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/old.txt", "x"));
    auto root = TFSFtpFileSystem::directoryItem(settingsFor(server), QStringLiteral("/"));
    QVERIFY(finish(root->Reload()));
    TFSActionPtr action;
    if (operation == QLatin1String("reload"))
        action = root->Reload();
    else if (operation == QLatin1String("mkdir"))
        action = root->CreateDirectory(QStringLiteral("made"));
    else if (operation == QLatin1String("create"))
        action = root->CreateFile(QStringLiteral("new.txt"));
    else if (operation == QLatin1String("rename"))
        action = childNamed(root, "old.txt")->Rename(QStringLiteral("renamed.txt"));
    else
        action = root->DeleteChild(root->IndexOf(childNamed(root, "old.txt")));
    QVERIFY(finish(action));
    QFETCH(QString, reply);
    QVERIFY2(action->GetMessage().startsWith(reply), qPrintable(action->GetMessage()));
}

void TestFtpFs::untrustedCertificateIsPutToTheUser()
{
    const TestCertificate cert(QStringLiteral("/O=Accept Me/CN=127.0.0.1"));
    QVERIFY(cert.isValid());
    TestFtpServer server(cert.serverArgs());
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/a.txt", "secure"));
    TFtpSettings settings = settingsFor(server);
    settings.security = TFtpSecurity::ExplicitTls;

    struct Asked
    {
        QString host;
        TFtpCertificate certificate;
        bool onUiThread;
    };
    QList<Asked> asked;
    bool answer = false;
    TFSFtpConnection::setCertificateQuestion(
        [&](const TFtpSettings &s, const TFtpCertificate &c) {
            asked.append({s.host, c, TFSActionExecutor::isMainThread()});
            return answer;
        });
    {
        // Refused: the action fails, and the same certificate is not asked about again while
        // the connection lives.
        auto root = TFSFtpFileSystem::directoryItem(settings, QStringLiteral("/"));
        TFSActionPtr first = root->Reload();
        QVERIFY(!finish(first));
        QVERIFY2(first->GetErrorDetail().contains(QLatin1String("not trusted")),
                 qPrintable(first->GetErrorDetail()));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().host, QStringLiteral("127.0.0.1"));
        QCOMPARE(asked.first().certificate.keyPin, cert.keyPin());
        QVERIFY(asked.first().certificate.subject.contains(QLatin1String("O=Accept Me")));
        QVERIFY(asked.first().onUiThread);
        TFSActionPtr second = root->Reload();
        QVERIFY(!finish(second));
        QCOMPARE(asked.size(), 1);
        first->Dequeue();
        second->Dequeue(); // the failed actions held the connection
    }
    auto connectedToServer = [&] {
        for (const TFtpSettings &live : TFSFtpConnection::liveSettings()) {
            if (live.port == server.port())
                return true;
        }
        return false;
    };
    QTRY_VERIFY(!connectedToServer());
    asked.clear();
    answer = true;
    {
        // Accepted: the same action goes on and succeeds, the key is pinned on the connection
        // and later transfers over it are not asked about.
        auto file = TFSFtpFileSystem::fileItem(settings, QStringLiteral("/a.txt"));
        TFSActionPtr load = file->Load();
        QVERIFY2(finish(load), qPrintable(load->GetErrorDetail()));
        QCOMPARE(static_cast<TFSActionLoadStream *>(load.get())->content(),
                 QByteArray("secure"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(file->connection()->settings().pinnedKey, cert.keyPin());
        QVERIFY(finish(file->Save("changed securely")));
        QCOMPARE(readFile(server.root() + "/a.txt"), QByteArray("changed securely"));
        QCOMPARE(asked.size(), 1);
    }
    TFSFtpConnection::setCertificateQuestion({});
}

void TestFtpFs::sftpFilesAsItems()
{
    TestSshServer server;
    QVERIFY(server.isRunning());
    const QString root = server.root();
    QVERIFY(QDir().mkpath(root + "/site/css"));
    QVERIFY(writeFile(root + "/site/index.php", "<?php echo 1;"));
    QVERIFY(writeFile(root + "/site/css/a.css", "a{}"));
    TestHome home; // no known_hosts: the host key is unknown
    const TFtpSettings settings = server.settings();
    int asked = 0;
    TFSFtpConnection::setCertificateQuestion([&](const TFtpSettings &, const TFtpCertificate &c) {
        ++asked;
        return c.hostKey && c.keyPin == server.hostKeyPin();
    });

    // The first listing asks about the host key once; accepted, it is pinned.
    auto site = TFSFtpFileSystem::directoryItem(settings, root + "/site");
    TFSActionPtr reload = site->Reload();
    QVERIFY2(finish(reload), qPrintable(reload->GetErrorDetail()));
    QCOMPARE(asked, 1);
    QCOMPARE(site->connection()->settings().pinnedKey, server.hostKeyPin());
    QVERIFY(childNamed(site, "css") && childNamed(site, "index.php"));
    QVERIFY(!childNamed(site, ".") && !childNamed(site, ".."));
    auto index = std::dynamic_pointer_cast<TFSFtpFileItem>(childNamed(site, "index.php"));
    QVERIFY(index);
    const QString address = QStringLiteral("sftp://%1@127.0.0.1:%2%3/site/index.php")
                                .arg(TestSshServer::user())
                                .arg(server.port())
                                .arg(root);
    QCOMPARE(index->GetDisplayPath(), address);

    // Edit, save, permissions, create and a recursive delete, all over the one connection.
    QVERIFY(finish(index->Save("<?php echo 2;")));
    QCOMPARE(readFile(root + "/site/index.php"), QByteArray("<?php echo 2;"));
    QVERIFY(finish(TFSFtpFileSystem::SetPermissions(index, 0640)));
    QCOMPARE(QFile::permissions(root + "/site/index.php") & QFile::ReadOther,
             QFile::Permissions());
    QVERIFY(finish(site->CreateDirectory(QStringLiteral("new folder"))));
    QVERIFY(QFileInfo(root + "/site/new folder").isDir());
    QVERIFY(finish(site->DeleteChild(site->IndexOf(childNamed(site, "css")))));
    QVERIFY(!QFileInfo::exists(root + "/site/css"));
    QCOMPARE(asked, 1);

    // An address opens as a file: the lookup (the accounts in the program) gives the key.
    TFSFtpFileSystem::setSettingsLookup([&](TFtpSettings &s) {
        if (s.isSftp() && s.user == TestSshServer::user())
            s.privateKeyFile = server.clientKeyPath();
    });
    auto item = TFSFtpFileSystem::fileItemForLocation(address);
    QVERIFY(item);
    QCOMPARE(item, index); // the same live item
    TFSActionPtr load = item->Load();
    QVERIFY(finish(load));
    QCOMPARE(static_cast<TFSActionLoadStream *>(load.get())->content(),
             QByteArray("<?php echo 2;"));
    TFSFtpFileSystem::setSettingsLookup({});
    TFSFtpConnection::setCertificateQuestion({});
}

QTEST_GUILESS_MAIN(TestFtpFs)
#include "tst_ftpfs.moc"
