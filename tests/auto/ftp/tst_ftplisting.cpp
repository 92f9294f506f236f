// Listing styles as recorded from real servers, the name safety rules, and the location value.
#include "common/location.h"
#include "projects/ftplisting.h"

#include <QTest>

using namespace tessellon;

class TestFtpListing : public QObject
{
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void unsafeNamesAreDropped();
    void yearOfDatesWithoutYear();
    void permissionText_data();
    void permissionText();
    void locations_data();
    void locations();
};

void TestFtpListing::styles_data()
{
    QTest::addColumn<bool>("machine");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("modified");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");

    // vsftpd / ProFTPD / pure-ftpd
    QTest::newRow("unix file") << false
        << "-rw-r--r--    1 1000     1000         1234 Mar 05  2021 index.php"
        << "index.php" << false << qint64(1234) << "2021-03-05T00:00:00Z" << "-rw-r--r--"
        << "1000" << "1000";
    QTest::newRow("unix folder with time") << false
        << "drwxr-xr-x   2 www-data www-data     4096 Jan 10 09:15 public html"
        << "public html" << true << qint64(4096) << "2024-01-10T09:15:00Z" << "drwxr-xr-x"
        << "www-data" << "www-data";
    QTest::newRow("unix link") << false
        << "lrwxrwxrwx   1 root     root           11 Feb  1  2020 current -> releases/7"
        << "current" << false << qint64(11) << "2020-02-01T00:00:00Z" << "lrwxrwxrwx"
        << "root" << "root";
    QTest::newRow("unix without group") << false
        << "-rwsr-x--T   1 ftp         17 Dec 24  2019 setuid.bin"
        << "setuid.bin" << false << qint64(17) << "2019-12-24T00:00:00Z" << "-rwsr-x--T"
        << "ftp" << "";
    QTest::newRow("unix acl mark") << false
        << "-rw-r--r--+  1 me staff 5000000000 Jun 30  2023 big.iso"
        << "big.iso" << false << qint64(5000000000) << "2023-06-30T00:00:00Z"
        << "-rw-r--r--" << "me" << "staff";
    // IIS
    QTest::newRow("windows folder") << false << "01-16-02  11:14AM       <DIR>          epsgroup"
        << "epsgroup" << true << qint64(-1) << "2002-01-16T11:14:00Z" << "" << "" << "";
    QTest::newRow("windows file pm") << false
        << "06-05-02  05:31PM                 1234 Read Me.txt"
        << "Read Me.txt" << false << qint64(1234) << "2002-06-05T17:31:00Z" << "" << "" << "";
    QTest::newRow("windows four-digit year") << false
        << "2019-11-02  12:05                 9 a.txt"
        << "a.txt" << false << qint64(9) << "2019-11-02T12:05:00Z" << "" << "" << "";
    // RFC 3659 machine listings (pyftpdlib, ProFTPD)
    QTest::newRow("mlsd file") << true
        << "type=file;size=42;modify=20240102030405;unix.mode=0644;unix.owner=u;unix.group=g;"
           "  two  spaces.txt"
        << " two  spaces.txt" << false << qint64(42) << "2024-01-02T03:04:05Z" << "-rw-r--r--"
        << "u" << "g";
    QTest::newRow("mlsd folder") << true << "Type=dir;Modify=20200101000000.123;Perm=el; src"
        << "src" << true << qint64(-1) << "2020-01-01T00:00:00Z" << "" << "" << "";
}

void TestFtpListing::styles()
{
    QFETCH(bool, machine);
    QFETCH(QString, line);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const TFtpListing listing = ftplisting::parse((line + "\r\n").toUtf8(), machine, now);
    QCOMPARE(listing.unparsed, 0);
    QCOMPARE(listing.entries.size(), 1);
    const TFtpEntry &e = listing.entries.first();
    QTEST(e.name, "name");
    QTEST(e.isFolder, "folder");
    QTEST(e.size, "size");
    QTEST(e.modified.toString(Qt::ISODate), "modified");
    QTEST(e.permissions, "permissions");
    QTEST(e.owner, "owner");
    QTEST(e.group, "group");
}

void TestFtpListing::unsafeNamesAreDropped()
{
    // What a hostile server can put in a listing: nothing that leaves the folder or carries a
    // line break survives; ".", ".." and the machine listing's cdir/pdir are skipped quietly.
    const QByteArray unix = "total 3\r\n"
        "drwxr-xr-x 2 a b 0 Jan 01  2020 .\r\n"
        "drwxr-xr-x 2 a b 0 Jan 01  2020 ..\r\n"
        "-rw-r--r-- 1 a b 1 Jan 01  2020 ../../etc/passwd\r\n"
        "-rw-r--r-- 1 a b 1 Jan 01  2020 a/b\r\n"
        "-rw-r--r-- 1 a b 1 Jan 01  2020 evil\rDELE x\r\n"
        "-rw-r--r-- 1 a b 1 Jan 01  2020 fine.txt\r\n";
    TFtpListing listing = ftplisting::parse(unix, false);
    QCOMPARE(listing.entries.size(), 1);
    QCOMPARE(listing.entries.first().name, QStringLiteral("fine.txt"));
    QCOMPARE(listing.rejected, 3);

    const QByteArray mlsd = "type=cdir;modify=20200101000000; /home/x\r\n"
                            "type=pdir;modify=20200101000000; /home\r\n"
                            "type=file;size=1; ..\r\n"
                            "type=file;size=1; /etc/passwd\r\n"
                            "type=file;size=1; ok\r\n";
    listing = ftplisting::parse(mlsd, true);
    QCOMPARE(listing.entries.size(), 1);
    QCOMPARE(listing.entries.first().name, QStringLiteral("ok"));
    QCOMPARE(listing.rejected, 1);

    QVERIFY(!ftplisting::checkName(QStringLiteral("a\nb")).isEmpty());
    QVERIFY(!ftplisting::checkName(QStringLiteral("..")).isEmpty());
    QVERIFY(!ftplisting::checkName(QStringLiteral("x/y")).isEmpty());
    QVERIFY(ftplisting::checkName(QStringLiteral("  spaced %41 #1 \u00e9.php")).isEmpty());
}

void TestFtpListing::yearOfDatesWithoutYear()
{
    // "Dec 31 23:00" seen on Jan 2 is last year's; "Jan 02 10:00" is this year's.
    const QDateTime now(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC);
    TFtpEntry e;
    QVERIFY(ftplisting::parseUnixLine(QStringLiteral("-rw-r--r-- 1 a b 1 Dec 31 23:00 x"), now,
                                      &e));
    QCOMPARE(e.modified.date(), QDate(2023, 12, 31));
    QVERIFY(ftplisting::parseUnixLine(QStringLiteral("-rw-r--r-- 1 a b 1 Jan 02 10:00 x"), now,
                                      &e));
    QCOMPARE(e.modified.date(), QDate(2024, 1, 2));
}

void TestFtpListing::permissionText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("755") << 0755 << "-rwxr-xr-x";
    QTest::newRow("4655 setuid without x") << 04655 << "-rwSr-xr-x";
    QTest::newRow("2755") << 02755 << "-rwxr-sr-x";
    QTest::newRow("1777") << 01777 << "-rwxrwxrwt";
    QTest::newRow("1776") << 01776 << "-rwxrwxrwT";
    QTest::newRow("6751 both set-ids") << 06751 << "-rwsr-s--x";
    QTest::newRow("none") << 0 << "----------";
}

void TestFtpListing::permissionText()
{
    QFETCH(int, mode);
    QTEST(ftplisting::permissionText('-', mode), "text");
    // And back: the mode of a listing's permission text (the type character aside).
    QFETCH(QString, text);
    QCOMPARE(ftplisting::permissionMode(text), mode);
    QCOMPARE(ftplisting::permissionMode(QStringLiteral("d") + text.mid(1)), mode);
    QCOMPARE(ftplisting::permissionMode(text.left(9)), -1);
}

void TestFtpListing::locations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");

    QTest::newRow("full") << "ftp://bob:pw@Example.ORG:2121/www/a.php" << int(TLocation::Ftp)
        << "example.org" << 2121 << "bob" << "pw" << "/www/a.php"
        << "ftp://bob@example.org:2121/www/a.php";
    QTest::newRow("no port") << "ftp://bob@host/a b.php" << int(TLocation::Ftp) << "host"
        << 21 << "bob" << "" << "/a b.php" << "ftp://bob@host:21/a b.php";
    QTest::newRow("encoded user") << "ftp://me%40mail.org:p%3Aw@host:21/x"
        << int(TLocation::Ftp) << "host" << 21 << "me@mail.org" << "p:w" << "/x"
        << "ftp://me%40mail.org@host:21/x";
    QTest::newRow("old unencoded user") << "ftp://me@mail.org@host:21/x" << int(TLocation::Ftp)
        << "host" << 21 << "me@mail.org" << "" << "/x" << "ftp://me%40mail.org@host:21/x";
    QTest::newRow("bad port") << "ftp://host:99999/x" << int(TLocation::Empty) << "" << 0 << ""
        << "" << "" << "ftp://host:99999/x";
    QTest::newRow("local") << "/home/u/a.php" << int(TLocation::Local) << "" << 0 << "" << ""
        << "" << "/home/u/a.php";
    QTest::newRow("sftp") << "sftp://deploy:pw@Web.Example.org/srv/www/a.php"
        << int(TLocation::Sftp) << "web.example.org" << 22 << "deploy" << "pw"
        << "/srv/www/a.php" << "sftp://deploy@web.example.org:22/srv/www/a.php";
    QTest::newRow("sftp port") << "sftp://me%40corp@host:2222/x" << int(TLocation::Sftp)
        << "host" << 2222 << "me@corp" << "" << "/x" << "sftp://me%40corp@host:2222/x";
}

void TestFtpListing::locations()
{
    QFETCH(QString, text);
    QString password;
    const TLocation l = TLocation::parse(text, &password);
    QTEST(int(l.kind()), "kind");
    QTEST(l.host(), "host");
    QTEST(l.port(), "port");
    QTEST(l.user(), "user");
    QTEST(password, "password");
    QTEST(l.remotePath(), "path");
    QTEST(storableLocation(text), "stored");
    QVERIFY(!l.toString().contains(QLatin1String(":pw@")));
    if (l.isRemote())
        QCOMPARE(TLocation::parse(l.toString()), l);
}

QTEST_GUILESS_MAIN(TestFtpListing)
#include "tst_ftplisting.moc"
