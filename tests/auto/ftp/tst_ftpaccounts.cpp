// The accounts file: reading files of earlier versions, writing with the password kept out of
// plain sight and the file private to its owner, the errors that stop reading or writing, and
// completing an address from the accounts.
#include "common/secretstore.h"
#include "ftp/ftpaccounts.h"
#include "testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

// Runs the accounts file through its whole cycle in temporary folders: hand-written or saved XML
// goes in, load turns it into a list of accounts, and the tests check the fields, the bytes on
// disk and the login settings derived from them. The slots share no state; those that touch a file
// make their own folder. The cipher key is passed to load and save by the caller, so a password
// comes back only if both sides use the same key. Accepted host keys and certificates are stored
// in the file itself, so a list already in memory shows them only after another load.
class TestFtpAccounts : public QObject
{
    Q_OBJECT

private slots:
    void readsEarlierFiles();
    void writesPrivately();
    void refusesBadValues_data();
    void refusesBadValues();
    void completesAddresses();
    void sftpAccountsAndAcceptedKeys();
};

void TestFtpAccounts::readsEarlierFiles()
{
    const QByteArray key = secretstore::defaultCipherKey();
    // The test enciphers with the same key that load gets below. The non-ASCII letter shows that
    // the text survives the way through hexadecimal and back.
    const QString hex = secretstore::encipherHex(QStringLiteral("p\u00e4ss"), key);
    QTemporaryDir dir;
    const QString path = dir.filePath(TFtpAccountsFile::fileName());
    QVERIFY(writeFile(path, "<?xml version=\"1.0\"?>\r\n<ftp>"
                            "<item name=\"Live\" username=\"bob\" host=\"example.org\" "
                            "password2=\""
                                + hex.toLatin1()
                                + "\" port=\"21\" passive=\"-1\" remoteDir=\"/www\"/>"
                                  "<item name=\"Old\" username=\"u\" host=\"h\" password2=\"ZZ\" "
                                  "port=\"2121\" passive=\"false\"/>"
                                  "</ftp>"));
    QList<TFtpAccount> accounts;
    QString error;
    QVERIFY2(TFtpAccountsFile::load(path, &accounts, &error, key), qPrintable(error));
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).password, QStringLiteral("p\u00e4ss"));
    QCOMPARE(accounts.at(0).startFolder(), QStringLiteral("/www"));
    QCOMPARE(accounts.at(1).password, QString()); // not hexadecimal: empty
    // The file says "false" for this account and "-1" for the first, so load has to understand
    // more than one spelling; "false" becomes "0" in memory.
    QCOMPARE(accounts.at(1).passive, QStringLiteral("0"));
    QCOMPARE(accounts.at(1).startFolder(), QStringLiteral("/")); // no remoteDir
    QCOMPARE(accounts.at(1).settings().port, 2121);

    QList<TFtpAccount> none;
    // A file that does not exist is no error: load succeeds and leaves the list empty, as on a
    // first start.
    QVERIFY(TFtpAccountsFile::load(dir.filePath("absent.xml"), &none, &error, key));
    QVERIFY(none.isEmpty());
}

void TestFtpAccounts::writesPrivately()
{
    const QByteArray key = secretstore::defaultCipherKey();
    QTemporaryDir dir;
    const QString path = dir.filePath(TFtpAccountsFile::fileName());
    TFtpAccount a;
    a.name = QStringLiteral("Live");
    a.user = QStringLiteral("me@mail.org");
    a.host = QStringLiteral("example.org");
    a.password = QStringLiteral("top secret");
    // The copy keeps the login and the password, so the accounts differ only in the name, the TLS
    // flag and the accepted key set below.
    TFtpAccount b = a;
    b.name = TFtpAccountsFile::duplicateName(a.name);
    b.tls = true;
    b.pinnedKey = QStringLiteral("sha256//abc=");
    QString error;
    QVERIFY(TFtpAccountsFile::save(path, {a, b}, &error, key, false));
    const QByteArray text = readFile(path);
    QVERIFY(!text.contains("top secret"));
    // This fixes the order and spelling of the attributes. The port, the passive flag and the
    // folder were never set above, yet "21", "-1" and "/" are written. Enciphering the password a
    // second time must give the same hexadecimal text, or this comparison could not hold.
    QVERIFY(text.contains("name=\"Live\" username=\"me@mail.org\" host=\"example.org\" "
                          "password2=\"" + secretstore::encipherHex(a.password, key).toLatin1()
                          + "\" port=\"21\" passive=\"-1\" remoteDir=\"/\""));
    // The comparison is exact, so one extra bit for the group or for others fails it. Qt reports
    // the owner's bits and, separately, those of the current user, who is the owner here; hence
    // both pairs.
    QCOMPARE(QFileInfo(path).permissions(), QFile::ReadOwner | QFile::WriteOwner
                                                | QFile::ReadUser | QFile::WriteUser);
    QList<TFtpAccount> back;
    QVERIFY(TFtpAccountsFile::load(path, &back, &error, key));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(1).name, QStringLiteral("Live (copy of Live)"));
    QCOMPARE(back.at(1).password, QStringLiteral("top secret"));
    QVERIFY(back.at(1).tls);
    QCOMPARE(back.at(1).pinnedKey, QStringLiteral("sha256//abc="));
    QVERIFY(!back.at(0).tls);
}

void TestFtpAccounts::refusesBadValues_data()
{
    QTest::addColumn<QByteArray>("xml");
    // This row and the next each leave out one attribute and give a good value for the other, so
    // that the refusal can only come from the missing one.
    QTest::newRow("no port") << QByteArray("<ftp><item name=\"a\" passive=\"-1\"/></ftp>");
    QTest::newRow("no passive") << QByteArray("<ftp><item name=\"a\" port=\"21\"/></ftp>");
    QTest::newRow("port text") << QByteArray("<ftp><item port=\"x\" passive=\"0\"/></ftp>");
    QTest::newRow("not xml") << QByteArray("<ftp><item");
    // Well-formed XML, so the refusal has to come from the name of the root element and not from
    // the parser.
    QTest::newRow("wrong root") << QByteArray("<projects/>");
}

void TestFtpAccounts::refusesBadValues()
{
    QFETCH(QByteArray, xml);
    QTemporaryDir dir;
    const QString path = dir.filePath(TFtpAccountsFile::fileName());
    QVERIFY(writeFile(path, xml));
    QList<TFtpAccount> accounts;
    QString error;
    QVERIFY(!TFtpAccountsFile::load(path, &accounts, &error, secretstore::defaultCipherKey()));
    QVERIFY(!error.isEmpty());
    // A refused file must not leave accounts behind, or a caller could go on with half a list.
    QVERIFY(accounts.isEmpty());

    // Writing a port that is not a number stops and keeps the file as it was.
    TFtpAccount bad;
    bad.port = QStringLiteral("twenty-one");
    QVERIFY(!TFtpAccountsFile::save(path, {bad}, &error, secretstore::defaultCipherKey(), false));
    // The file still holds the bad XML of the current row; equal bytes show that save gave up
    // before it touched the file.
    QCOMPARE(readFile(path), xml);
}

void TestFtpAccounts::completesAddresses()
{
    TFtpAccount a;
    a.user = QStringLiteral("bob");
    a.host = QStringLiteral("Example.org");
    a.password = QStringLiteral("pw");
    a.passive = QStringLiteral("0");
    const QList<TFtpAccount> accounts{a};
    // The host is compared without regard to case ("Example.org" is found as "example.org"), but
    // the user name is not: "Bob" below finds nothing. The account never sets a port and still
    // matches 21.
    const auto found = TFtpAccountsFile::findForAddress(accounts, "bob", "example.org", 21);
    QVERIFY(found);
    QCOMPARE(found->password, QStringLiteral("pw"));
    QVERIFY(!found->settings().passive);
    QVERIFY(!TFtpAccountsFile::findForAddress(accounts, "bob", "example.org", 2121));
    QVERIFY(!TFtpAccountsFile::findForAddress(accounts, "Bob", "example.org", 21));
}

void TestFtpAccounts::sftpAccountsAndAcceptedKeys()
{
    const QByteArray key = secretstore::defaultCipherKey();
    QTemporaryDir dir;
    const QString path = dir.filePath(TFtpAccountsFile::fileName());
    TFtpAccount ftp;
    ftp.name = QStringLiteral("Site");
    ftp.user = QStringLiteral("deploy");
    ftp.host = QStringLiteral("web.example.org");
    ftp.port = QStringLiteral("22"); // an FTP server on port 22 is still FTP
    // Same user, host and port 22 as the FTP account, so only the protocol can tell the two apart
    // in the searches below.
    TFtpAccount sftp = ftp;
    sftp.name = QStringLiteral("Site over SSH");
    sftp.protocol = TFtpProtocol::Sftp;
    sftp.keyFile = QStringLiteral("/home/me/.ssh/id_ed25519");
    TFtpAccount tls = ftp;
    tls.name = QStringLiteral("Site over TLS");
    tls.port = QStringLiteral("21");
    tls.tls = true;
    // The error text is optional: save here, and load below, take a null pointer for it.
    QVERIFY(TFtpAccountsFile::save(path, {ftp, sftp, tls}, nullptr, key, false));
    QVERIFY(readFile(path).contains("protocol=\"sftp\" keyFile=\"/home/me/.ssh/id_ed25519\""));

    // The protocol is part of the match: the same login over SFTP is another account.
    QList<TFtpAccount> back;
    QVERIFY(TFtpAccountsFile::load(path, &back, nullptr, key));
    const auto found = TFtpAccountsFile::findForAddress(back, "deploy", "web.example.org", 22,
                                                        TFtpProtocol::Sftp);
    QVERIFY(found);
    QCOMPARE(found->name, QStringLiteral("Site over SSH"));
    const TFtpSettings s = found->settings();
    QVERIFY(s.isSftp());
    QCOMPARE(s.privateKeyFile, QStringLiteral("/home/me/.ssh/id_ed25519"));
    // Without a protocol argument the search means FTP, and so finds "Site" although the SFTP
    // account has the same login.
    QCOMPARE(TFtpAccountsFile::findForAddress(back, "deploy", "web.example.org", 22)->name,
             QStringLiteral("Site"));
    // The identifier is built as protocol/user@host:port. TLS does not show in it: the TLS account
    // also begins with "ftp/".
    QCOMPARE(back.at(2).secretAccount(), QStringLiteral("ftp/deploy@web.example.org:21"));
    QCOMPARE(back.at(1).secretAccount(), QStringLiteral("sftp/deploy@web.example.org:22"));

    // An accepted host key goes to the SFTP account with that login only; an accepted
    // certificate to the TLS one.
    QVERIFY(TFtpAccountsFile::rememberCertificate(path, s, QStringLiteral("sha256//host="),
                                                  key));
    QVERIFY(TFtpAccountsFile::rememberCertificate(path, back.at(2).settings(),
                                                  QStringLiteral("sha256//cert="), key));
    // The accepted keys went to the file, not to this list, so it has to be read again. Load
    // replaces the three old accounts; if it appended, the entries checked below would still be
    // the old ones without keys.
    QVERIFY(TFtpAccountsFile::load(path, &back, nullptr, key));
    QCOMPARE(back.at(0).pinnedKey, QString());
    QCOMPARE(back.at(1).pinnedKey, QStringLiteral("sha256//host="));
    QCOMPARE(back.at(2).pinnedKey, QStringLiteral("sha256//cert="));
    // A login no account has writes nothing.
    const QByteArray before = readFile(path);
    TFtpSettings other = s;
    other.user = QStringLiteral("nobody");
    // Finding no matching account counts as success, so a true result does not prove that a key
    // was stored.
    QVERIFY(TFtpAccountsFile::rememberCertificate(path, other, QStringLiteral("sha256//x="),
                                                  key));
    QCOMPARE(readFile(path), before);
}

// The tests need only a core application, so they run without a display. The class is declared in
// a .cpp file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestFtpAccounts)
#include "tst_ftpaccounts.moc"
