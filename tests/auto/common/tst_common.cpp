#include "common/atomicfile.h"
#include "common/location.h"
#include "common/paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

class TestCommon : public QObject
{
    Q_OBJECT
private slots:
    void atomicWriteReplacesAndKeepsPermissions();
    void atomicWriteFailureKeepsOldContent();
    void damagedFileIsSetAside();
    void sameLocation_data();
    void sameLocation();
    void userDataFolderFollowsXdg();
    void shareFolderFound_data();
    void shareFolderFound();
};

void TestCommon::atomicWriteReplacesAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFileAtomically(path, "old"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(writeFileAtomically(path, "new content"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new content"));
    QVERIFY(QFile::permissions(path) & QFile::ExeOwner);
}

void TestCommon::atomicWriteFailureKeepsOldContent()
{
    if (getuid() == 0)
        QSKIP("root can write into read-only folders");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFileAtomically(path, "old"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    QVERIFY(!writeFileAtomically(path, "new", &error));
    QVERIFY(!error.isEmpty());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
}

void TestCommon::damagedFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xml"));
    QVERIFY(writeFileAtomically(path, "<broken"));
    const QString aside = setAsideDamagedFile(path);
    QVERIFY(!aside.isEmpty());
    QVERIFY(!QFile::exists(path));
    QFile f(aside);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("<broken"));
}

void TestCommon::sameLocation_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("local exact") << "/tmp/a.php" << "/tmp/a.php" << true;
    QTest::newRow("local case differs") << "/tmp/A.php" << "/tmp/a.php" << false;
    QTest::newRow("ftp host case") << "ftp://u@Host:21/a.php" << "ftp://u@host:21/a.php" << true;
    QTest::newRow("ftp path case") << "ftp://u@host:21/A.php" << "ftp://u@host:21/a.php"
                                   << false;
    QTest::newRow("ftp vs local") << "ftp://u@h:21/a" << "/a" << false;
}

void TestCommon::sameLocation()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(tessellon::sameLocation(a, b), same);
}

void TestCommon::userDataFolderFollowsXdg()
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString folder = userDataFolder();
    QCOMPARE(folder, dir.path() + QStringLiteral("/Tessellon/"));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(settingsFilePath(), dir.path() + QStringLiteral("/tessellon.xml"));
}

void TestCommon::shareFolderFound_data()
{
    // Folders under a temporary root; "-" marks a folder that is not made.
    QTest::addColumn<QString>("made");     // folders that exist, comma-separated
    QTest::addColumn<QString>("expected"); // the answer, relative to the root
    QTest::newRow("installed prefix") << "prefix/bin,prefix/share/tessellon,usr/share/tessellon"
                                      << "prefix/share/tessellon/";
    QTest::newRow("moved program finds the system data")
        << "prefix/bin,home/.local/share/-,usr/share/tessellon" << "usr/share/tessellon/";
    QTest::newRow("user data dir comes first")
        << "prefix/bin,home/.local/share/tessellon,usr/share/tessellon"
        << "home/.local/share/tessellon/";
    QTest::newRow("nowhere: the place beside the program") << "prefix/bin"
                                                          << "prefix/share/tessellon/";
    QTest::newRow("a file is no data folder")
        << "prefix/bin,prefix/share,usr/share/tessellon" << "usr/share/tessellon/";
}

void TestCommon::shareFolderFound()
{
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &folder : made.split(QLatin1Char(','))) {
        if (!folder.endsWith(QLatin1Char('-')))
            QVERIFY(QDir(root.path()).mkpath(folder));
    }
    if (made.contains(QLatin1String("prefix/share,"))) {
        // "share/tessellon" as a plain file beside the program must not count.
        QFile file(root.filePath(QStringLiteral("prefix/share/tessellon")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QStringList dataFolders{root.filePath(QStringLiteral("home/.local/share")), QString(),
                                  root.filePath(QStringLiteral("usr/share"))};
    QCOMPARE(findShareFolder(root.filePath(QStringLiteral("prefix/bin")), dataFolders),
             root.path() + QLatin1Char('/') + expected);
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
