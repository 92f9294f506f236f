/*
 * Checks the shared helpers: replacing files atomically, setting damaged files aside, comparing
 * locations, finding the data folders, and storing passwords. The file tests work in temporary
 * folders that are removed at the end of each test. The table tests for the cipher first encipher
 * a text and then read it back, in the present hexadecimal form and in the older one with a
 * character per byte. Two tests skip themselves where their premise does not hold: when run as
 * root, and when a session bus is present.
 */
#include "common/atomicfile.h"
#include "common/location.h"
#include "common/paths.h"
#include "common/secretstore.h"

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
    void cipherRoundTrip_data();
    void cipherRoundTrip();
    void cipherReadsDamagedText_data();
    void cipherReadsDamagedText();
    void noSecretServiceWithoutSessionBus();
};

void TestCommon::atomicWriteReplacesAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFileAtomically(path, "old"));
    // A newly written text file would not have the execute bit, so finding it after the second
    // write proves that the old permissions were carried over.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(writeFileAtomically(path, "new content"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new content"));
    QVERIFY(QFile::permissions(path) & QFile::ExeOwner);
}

void TestCommon::atomicWriteFailureKeepsOldContent()
{
    // Root ignores the missing write permission, so the write below would succeed.
    if (getuid() == 0)
        QSKIP("root can write into read-only folders");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFileAtomically(path, "old"));
    // Only the folder loses write permission, while a.txt itself stays writable. The write must
    // therefore fail because it needs a new file in the folder, and not fall back to overwriting
    // a.txt in place.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    QVERIFY(!writeFileAtomically(path, "new", &error));
    QVERIFY(!error.isEmpty());
    // Without write permission on the folder, QTemporaryDir could not delete its content at the
    // end.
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
    // Returns the new path of the file, which is moved and not copied: the old path must be free
    // afterwards.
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
    // Host names ignore case, but the path after them does not, as the next row shows.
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
    // The slot has the same name as the function under test and hides it inside the class, so the
    // namespace has to be spelled out.
    QCOMPARE(tessellon::sameLocation(a, b), same);
}

void TestCommon::userDataFolderFollowsXdg()
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString folder = userDataFolder();
    // The folder comes back with a closing slash, so callers can append a file name, and the call
    // itself creates it. The settings file lies beside this folder, not in it.
    QCOMPARE(folder, dir.path() + QStringLiteral("/Tessellon/"));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(settingsFilePath(), dir.path() + QStringLiteral("/tessellon.xml"));
}

// The rows fix the order of the search: the share folder beside the program's bin folder, then the
// data folders in the order given. If none exists, the answer is still the place beside the
// program.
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
    // Only the last row has a comma right after "prefix/share", so only there is the plain file
    // made. Opening it for writing is enough to create it.
    if (made.contains(QLatin1String("prefix/share,"))) {
        // "share/tessellon" as a plain file beside the program must not count.
        QFile file(root.filePath(QStringLiteral("prefix/share/tessellon")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The empty entry must be passed over without a match, so that the search goes on to
    // usr/share.
    const QStringList dataFolders{root.filePath(QStringLiteral("home/.local/share")), QString(),
                                  root.filePath(QStringLiteral("usr/share"))};
    QCOMPARE(findShareFolder(root.filePath(QStringLiteral("prefix/bin")), dataFolders),
             root.path() + QLatin1Char('/') + expected);
}

QTEST_GUILESS_MAIN(TestCommon)
void TestCommon::cipherRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii, default key") << QStringLiteral("s3cret!") << QByteArray();
    // Bytes that wrap past 255 and a password longer than the key.
    QTest::newRow("wraps") << QStringLiteral("\u00ff\u00fe~~~~~~~~~~~~") << QByteArray("zzz");
    // Each of the six letters takes two bytes in UTF-8, so the enciphered text has 24 digits.
    QTest::newRow("non-latin") << QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")
                               << QByteArray("k");
}

void TestCommon::cipherRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(QByteArray, key);
    const QString hex = secretstore::encipherHex(plain, key);
    // Two digits for each UTF-8 byte, not for each character.
    QCOMPARE(hex.size(), plain.toUtf8().size() * 2);
    QVERIFY(!plain.isEmpty() || hex.isEmpty());
    for (QChar c : hex)
        QVERIFY2(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')),
                 qPrintable(hex));
    // The digits must not be just the password's own bytes in hexadecimal.
    if (!plain.isEmpty())
        QVERIFY(hex != QString::fromLatin1(plain.toUtf8().toHex()).toUpper());
    QCOMPARE(secretstore::decipherHex(hex, key), plain);
    // The same key reads the old one-character-per-byte form.
    QString legacy;
    // Turns each pair of digits into the one character with that value, so "4F" becomes U+004F.
    // This builds the older form from the same enciphered bytes.
    for (int i = 0; i < hex.size(); i += 2)
        legacy += QChar(hex.mid(i, 2).toUInt(nullptr, 16));
    QCOMPARE(secretstore::decipherLegacyChars(legacy, key), plain);
}

void TestCommon::cipherReadsDamagedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString ab = secretstore::encipherHex(QStringLiteral("ab"), QByteArray());
    QTest::newRow("not hex") << QStringLiteral("ZZ") << QString();
    // A general number parser may take "+1" for 1, so each character has to be checked as a digit.
    QTest::newRow("sign is not a digit") << QStringLiteral("+1") << QString();
    // One bad pair makes the whole result empty; the good part before it is not returned.
    QTest::newRow("bad pair later") << ab + QStringLiteral("G0") << QString();
    // A single digit left at the end is dropped, and the full pairs before it are still read.
    QTest::newRow("odd trailing digit") << ab + QStringLiteral("7") << QStringLiteral("ab");
    QTest::newRow("lower case") << ab.toLower() << QStringLiteral("ab");
}

void TestCommon::cipherReadsDamagedText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(secretstore::decipherHex(text, QByteArray()), expected);
}

void TestCommon::noSecretServiceWithoutSessionBus()
{
    // Tests run without a session bus: the files keep the passwords, and asking must not hang.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("a session bus is present");
    QVERIFY(!secretstore::serviceAvailable());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.xml"));
    QVERIFY(writeFileAtomically(path, "<x/>"));
    QVERIFY(secretstore::restrictToOwner(path));
    // QFile::permissions also reports the rights of the current user, which repeat the owner's
    // here, so these bits are masked out. The rest must match exactly: no rights for group or
    // others and no execute bit.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

#include "tst_common.moc"
