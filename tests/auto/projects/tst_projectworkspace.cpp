// The workspace tree of an open project: building items from the stored records and storing
// them back, and the open/close bookkeeping of the project manager on real folders.
#include "projects/fslocal.h"
#include "projects/projectworkspace.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

class TestProjectWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void treeRoundTrip();
    void sharedItemStoredOnce();
    void ftpItemsRoundTrip();
    void managerOpenClose();
    void serverUrl_data();
    void serverUrl();
};

// The connection fields keep their defaults, so a record for an FTP item has to have them set
// afterwards.
static TWorkspaceItemRecord rec(const char *cls, const QString &caption, const QString &id,
                                const QString &path = {}, const QStringList &items = {})
{
    TWorkspaceItemRecord r;
    r.classType = QLatin1String(cls);
    r.caption = caption;
    r.id = id;
    r.path = path;
    r.items = items;
    return r;
}

void TestProjectWorkspace::treeRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("www")));
    const QString www = dir.filePath(QStringLiteral("www"));
    TProjectWorkspace ws;
    // The root links to three records, but the class of "bad" is unknown to the loader, so two
    // children remain. Its link must also be gone when the tree is stored again.
    ws.root = rec(wsclass::Virtual, QStringLiteral("P"), QStringLiteral("R"), {},
                  {QStringLiteral("w"), QStringLiteral("bad"), QStringLiteral("L")});
    ws.childs = {rec(wsclass::LocalDirectory, {}, QStringLiteral("w"), www),
                 rec("TFSNoSuchItem", QStringLiteral("x"), QStringLiteral("bad")),
                 rec(wsclass::Virtual, QStringLiteral("Libraries"), QStringLiteral("L"), {},
                     {QStringLiteral("f")}),
                 rec(wsclass::LocalFile, {}, QStringLiteral("f"), www + QStringLiteral("/a.php"))};
    const auto root = loadWorkspaceTree(ws);
    QCOMPARE(root->GetCaption(), QStringLiteral("P"));
    QCOMPARE(root->GetChildCount(), 2); // the unknown class is skipped
    QCOMPARE(std::dynamic_pointer_cast<TFSFileBase>(root->GetChild(0))->GetPath(), www);
    // a.php is not created on disk: the item is built from its record alone, and its name is the
    // last part of the path since the caption is empty.
    QCOMPARE(root->GetChild(1)->GetChild(0)->GetName(), QStringLiteral("a.php"));

    TProjectWorkspace back;
    // A marker outside the tree: saveWorkspaceTree may rewrite the links and records, but has to
    // leave the other workspace values as they were.
    back.columns = QStringLiteral("kept");
    saveWorkspaceTree(root, back);
    QCOMPARE(back.columns, QStringLiteral("kept"));
    QCOMPARE(back.root.items, QStringList({"w", "L"}));
    // Three records remain: w, L and f. The file f hangs under Libraries, so storing has to walk
    // the whole tree and not just the root's children.
    QCOMPARE(back.childs.size(), 3);
    QCOMPARE(back.find(QStringLiteral("L"))->items, QStringList({"f"}));
    QCOMPARE(back.find(QStringLiteral("f"))->path, www + QStringLiteral("/a.php"));

    // With no root only the links and items are emptied.
    saveWorkspaceTree(nullptr, back);
    QVERIFY(back.childs.isEmpty() && back.root.items.isEmpty());
    QCOMPARE(back.root.caption, QStringLiteral("P"));
}

void TestProjectWorkspace::ftpItemsRoundTrip()
{
    // FTP folders and files of a project are made from their connection fields and stored
    // back with them (no server is asked: items connect when first listed or loaded).
    TWorkspaceItemRecord folder = rec(wsclass::FtpDirectory, {}, QStringLiteral("d"),
                                      QStringLiteral("/www"));
    folder.host = QStringLiteral("ftp.example.org");
    folder.port = 2121;
    // The user name contains an @, which would be mistaken for the end of the login part if the
    // connection passed through an unescaped address.
    folder.username = QStringLiteral("me@example.org");
    folder.password = QStringLiteral("s3cret");
    folder.passiveMode = true;
    // The file shares the folder's connection values and differs in class, id and path, so a
    // mix-up of the two records shows in those fields.
    TWorkspaceItemRecord file = folder;
    file.classType = QLatin1String(wsclass::FtpFile);
    file.id = QStringLiteral("f");
    file.path = QStringLiteral("/www/index.php");
    TProjectWorkspace ws;
    ws.root = rec(wsclass::Virtual, QStringLiteral("P"), QStringLiteral("R"), {},
                  {QStringLiteral("d"), QStringLiteral("f")});
    ws.childs = {folder, file};
    const auto root = loadWorkspaceTree(ws);
    QCOMPARE(root->GetChildCount(), 2);

    TProjectWorkspace back;
    saveWorkspaceTree(root, back);
    QCOMPARE(back.childs.size(), 2);
    for (const TWorkspaceItemRecord &want : {folder, file}) {
        // Looked up by id, so the test does not depend on the order in which the records are
        // stored. The check that follows ends the test before a null pointer is used.
        const TWorkspaceItemRecord *got = back.find(want.id);
        QVERIFY(got);
        QCOMPARE(got->classType, want.classType);
        QCOMPARE(got->path, want.path);
        QCOMPARE(got->host, want.host);
        QCOMPARE(got->port, want.port);
        QCOMPARE(got->username, want.username);
        QCOMPARE(got->password, want.password);
        QCOMPARE(got->passiveMode, want.passiveMode);
    }
}

void TestProjectWorkspace::sharedItemStoredOnce()
{
    QTemporaryDir dir;
    auto root = TFSVirtualItem::create(QStringLiteral("P"));
    auto a = root->addVirtual(QStringLiteral("A"));
    auto b = root->addVirtual(QStringLiteral("B"));
    const TFSBaseItemPtr folder = TFSLocalFileSystem::directoryItem(dir.path());
    QVERIFY(a->insertItem(folder, -1));
    QVERIFY(b->insertItem(folder, -1));
    TProjectWorkspace ws;
    saveWorkspaceTree(root, ws);
    // The records are A, B and the folder: 3, not 4, because the folder is one item under two
    // parents. Both parents list the same id.
    QCOMPARE(ws.childs.size(), 3);
    QCOMPARE(ws.find(a->GetId())->items, QStringList({folder->GetId()}));
    QCOMPARE(ws.find(b->GetId())->items, QStringList({folder->GetId()}));
    const auto again = loadWorkspaceTree(ws);
    // This compares pointers: loading must give both parents the very same item again, not two
    // equal ones.
    QCOMPARE(again->GetChild(0)->GetChild(0), again->GetChild(1)->GetChild(0));
}

void TestProjectWorkspace::managerOpenClose()
{
    QTemporaryDir data;
    TProjectSecrets secrets;
    secrets.useSecretService = false;
    TProjectManager manager;
    manager.setSecrets(secrets);
    QVERIFY(manager.loadFrom(data.path()));
    QVERIFY(!QFileInfo::exists(manager.filePath())); // nothing written until a change

    TProject p = newProject(QStringLiteral("Site"));
    // A total that cannot be read must not block the bookkeeping: after closing, the stored value
    // has to be a readable duration again.
    p.totalOpenTime = QStringLiteral("unreadable");
    p.server = {QStringLiteral("1"), QStringLiteral("http://localhost/site"), data.path(),
                QStringLiteral("8080"), true};
    TWorkspaceItemRecord folder = rec(wsclass::LocalDirectory, {}, newItemId(), data.path());
    p.workspace.childs = {folder};
    p.workspace.root.items = {folder.id};
    const int index = manager.addProject(p);
    QVERIFY(QFileInfo::exists(manager.filePath())); // written at once, not only at exit

    // The spy has to exist before open() is called, or it would miss the signal.
    QSignalSpy opened(&manager, &TProjectManager::projectOpened);
    QVERIFY(manager.open(index));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(manager.localRootFolders(), QStringList({data.path()}));
    QVERIFY(manager.serverMapping().useLocalServer);
    manager.setDebugData({{{true, QStringLiteral("/x.php"), 7}}, {QStringLiteral("$a")}, {}, {}});
    manager.setBookmarks(QStringLiteral("/x.php"), {{3, 1, 2}});
    // The tree changes while open and is stored on close.
    manager.root()->addVirtual(QStringLiteral("Notes"));
    manager.close();
    QVERIFY(!manager.isOpen());

    TProjectsDocument stored;
    // The file is read into a separate document, so the checks below see what was written and not
    // what the manager still holds in memory.
    QVERIFY(stored.load(manager.filePath(), nullptr, secrets));
    const TProject &s = stored.projects.at(0);
    QCOMPARE(s.debug.breakpoints.at(0).lineno, 7);
    QCOMPARE(s.bookmarksOf(QStringLiteral("/x.php")).at(0).index, 2);
    // The two links are the folder given at the start and the Notes item added while the project
    // was open.
    QCOMPARE(s.workspace.root.items.size(), 2);
    QVERIFY(projecttime::toDurationMs(s.totalOpenTime).has_value());
    const auto opened_at = projecttime::toDateTime(s.lastOpenTime);
    QVERIFY(opened_at && opened_at->isValid());

    // A document replaced by the project list keeps the open project by name.
    QVERIFY(manager.open(0));
    TProjectsDocument edited = manager.document();
    // Prepending moves Site from index 0 to 1. A manager that kept the old number would now take
    // First for the open project.
    edited.projects.prepend(newProject(QStringLiteral("First")));
    manager.replaceDocument(edited);
    QCOMPARE(manager.openIndex(), 1);
    QCOMPARE(manager.openProject()->name(), QStringLiteral("Site"));
}

void TestProjectWorkspace::serverUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("url");
    // Port 80 is the default of http and is left out of the address; the slash that ends the
    // server address is not doubled.
    QTest::newRow("plain") << "http://localhost/shop/" << "80" << "/srv/shop/a/b.php"
                           << "http://localhost/shop/a/b.php";
    QTest::newRow("port") << "localhost" << "8080" << "/srv/shop/i.php"
                          << "http://localhost:8080/i.php";
    // /srv/shopping starts with the same letters as /srv/shop but lies outside it, so a plain
    // comparison of beginnings is not enough; the answer is an empty address.
    QTest::newRow("outside") << "http://localhost/" << "" << "/srv/shopping/i.php" << "";
    QTest::newRow("space") << "http://localhost/" << "" << "/srv/shop/a b.php"
                           << "http://localhost/a%20b.php";
}

void TestProjectWorkspace::serverUrl()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, file);
    QFETCH(QString, url);
    TProjectServerMapping mapping{true, server, QStringLiteral("/srv/shop"), port};
    QCOMPARE(mapping.urlFor(file), url);
}

QTEST_MAIN(TestProjectWorkspace)
#include "tst_projectworkspace.moc"
