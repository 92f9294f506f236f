// The FTP client against a real server (pyftpdlib on 127.0.0.1), including one that misbehaves:
// hostile listings, a stalled reply, a dropped connection, idle disconnects, no MLSD, TLS; and
// the same client over SFTP against a real sshd (OpenSSH, run by the test).
#include "ftpserver.h"
#include "projects/ftpclient.h"
#include "sshserver.h"
#include "testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace tessellon;

namespace {

// Drives the FTP and SFTP client against servers that the tests start for themselves, and checks
// the outcome in the server's folder on disk as well as through the client. A test starts a
// server, makes sure that it runs, turns it into settings with settingsFor or sftpSettingsFor, and
// builds a client from them; a test that needs other settings changes them before it builds the
// client. Observers collect status lines or stop a transfer, and runCli puts the command line
// program through the same operations. The default stall limit of five seconds keeps a silent
// server from holding up the run.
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

// Runs "tessellon-cli ftp ARGS"; the exit code, with standard output and error when asked.
int runCli(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
{
    QProcess p;
    // The folder of the program comes from a macro that the build has to define; it is joined to
    // the name as a string literal. "ftp" goes in front of the arguments, so callers begin with
    // the subcommand.
    p.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
            QStringList{QStringLiteral("ftp")} + args);
    // QProcess buffers both streams while it waits, so they can be fetched afterwards.
    p.waitForFinished(60000);
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

// Returns the first entry with exactly this name, or null. The pointer leads into the listing
// itself, so it is good only until that listing is filled again or goes out of scope.
const TFtpEntry *find(const TFtpListing &listing, const QString &name)
{
    for (const TFtpEntry &e : listing.entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name and "_data". The class has
// no members: servers, clients and folders live inside the tests, so a test can be run alone.
class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    void fileOperations_data();
    void fileOperations();
    void statusLinesHidePassword();
    void unsafeNamesNeverReachTheServer_data();
    void unsafeNamesNeverReachTheServer();
    void hostileListing();
    void stalledServerTimesOut();
    void droppedConnectionIsRetriedOnce();
    void stopAbortsTransfer();
    void wrongPasswordFails();
    void explicitTls();
    void commandLine();
    void sftpFileOperations_data();
    void sftpFileOperations();
    void sftpHostKeys();
};

void TestFtpClient::fileOperations_data()
{
    QTest::addColumn<bool>("machineListing");
    QTest::addColumn<QString>("name");
    QTest::newRow("mlsd") << true << "plain.php";
    QTest::newRow("list fallback") << false << "plain.php";
    // Each part of the name would break if it were put into a URL unescaped: "%41" would turn into
    // "A", and "#" would cut off the rest. The leading space and the accented letters must survive
    // too.
    QTest::newRow("awkward name") << true << " sp %41 #x \u00e9t\u00e9.php";
    // In a LIST line the name is the rest of a line split at spaces, so the double space must not
    // shrink to one. "%2F" must not become a slash.
    QTest::newRow("awkward name list") << false << "a  b %2F.txt";
}

void TestFtpClient::fileOperations()
{
    QFETCH(bool, machineListing);
    QFETCH(QString, name);
    TestFtpServer server(machineListing ? QStringList() : QStringList{"--no-mlsd"});
    QVERIFY(server.isRunning());
    TFtpClient client(settingsFor(server));

    QVERIFY2(client.makeFolder(QStringLiteral("/www")), qPrintable(client.lastError()));
    const QString path = TFtpClient::joinPath(QStringLiteral("/www"), name);
    const QByteArray content = "<?php echo 1;\r\n\x00\xff binary" + QByteArray(70000, 'x');
    QVERIFY2(client.store(path, content), qPrintable(client.lastError()));
    QCOMPARE(readFile(server.root() + "/www/" + name), content);
    // An upload without a single byte must still create the file.
    QVERIFY(client.store(QStringLiteral("/www/empty.txt"), QByteArray()));
    QVERIFY(QFileInfo(server.root() + "/www/empty.txt").exists());

    QByteArray back;
    QVERIFY2(client.retrieve(path, &back), qPrintable(client.lastError()));
    QCOMPARE(back, content);

    QVERIFY2(client.chmod(path, 0640), qPrintable(client.lastError()));
    // 0640 is read and write for the owner (4+2), read for the group (4) and nothing for others.
    // ReadOther is in the mask so that the test fails if that bit is still set.
    QCOMPARE(QFileInfo(server.root() + "/www/" + name).permissions()
                 & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    TFtpListing listing;
    QVERIFY2(client.list(QStringLiteral("/www"), &listing), qPrintable(client.lastError()));
    // Checked after a listing, because it is the listing that shows which command the server
    // understands. With --no-mlsd the client has to fall back to LIST by itself.
    QCOMPARE(client.usesMachineListing(), machineListing);
    QCOMPARE(listing.entries.size(), 2);
    const TFtpEntry *entry = find(listing, name);
    QVERIFY(entry);
    QCOMPARE(entry->size, qint64(content.size()));
    // The same text is expected in both modes, so the client must give permissions in the "ls"
    // form whichever command it used.
    QCOMPARE(entry->permissions, QStringLiteral("-rw-r-----"));
    QVERIFY(entry->modified.isValid());
    // This fills the same listing again, so the entry found above must not be used from here on.
    QVERIFY(client.list(QStringLiteral("/"), &listing));
    const TFtpEntry *www = find(listing, QStringLiteral("www"));
    QVERIFY(www && www->isFolder);

    const QString renamed = TFtpClient::joinPath(QStringLiteral("/www"), "renamed " + name);
    QVERIFY2(client.rename(path, renamed), qPrintable(client.lastError()));
    QVERIFY(QFileInfo::exists(server.root() + "/www/renamed " + name));
    QVERIFY(!client.retrieve(path, &back)); // gone
    // The error begins with the server's reply code; 550 means that the file is not available.
    QVERIFY(client.lastError().startsWith(QLatin1String("550")));
    QVERIFY(client.removeFile(renamed));
    // Both files have to go before the folder, because a server removes only empty folders.
    QVERIFY(client.removeFile(QStringLiteral("/www/empty.txt")));
    QVERIFY(client.removeFolder(QStringLiteral("/www")));
    QVERIFY(!QFileInfo::exists(server.root() + "/www"));
    // Removing it a second time must fail, which shows that the client passes on the server's
    // refusal.
    QVERIFY(!client.removeFolder(QStringLiteral("/www")));
}

void TestFtpClient::statusLinesHidePassword()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    TFtpClient client(settingsFor(server));
    QStringList lines;
    // The observer holds two callbacks: the first gets status lines, the second watches progress
    // and is left empty here.
    client.setObserver({[&lines](const QString &line) { lines << line; }, {}});
    TFtpListing listing;
    QVERIFY(client.list(QStringLiteral("/"), &listing));
    // The mask has eight stars while the password has six letters, so not even its length shows.
    QVERIFY(lines.contains(QStringLiteral("Command: PASS ********")));
    QVERIFY(lines.contains(QStringLiteral("Command: USER tester")));
    QVERIFY(lines.contains(QStringLiteral("Connecting... 127.0.0.1:%1").arg(server.port())));
    QVERIFY(lines.contains(QStringLiteral("Response: 226 Transfer complete.")));
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
        // libcurl's bookkeeping is not for users.
        QVERIFY2(!line.contains(QLatin1String("left intact")), qPrintable(line));
    }
}

void TestFtpClient::unsafeNamesNeverReachTheServer_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::newRow("store CRLF") << "store" << "/a\r\nDELE victim.txt";
    QTest::newRow("store LF") << "store" << "/a\nDELE victim.txt";
    QTest::newRow("delete CR") << "delete" << "/victim.txt\rx";
    // The null character is added as a QChar because a string literal handed over as a C string
    // would end there. Cut at that point, the path would look like a harmless "/x".
    QTest::newRow("mkdir NUL") << "mkdir" << QStringLiteral("/x") + QChar(0) + "y";
    // Only the new name is bad here. Resolved, it would be /victim2.txt, outside the /sub folder
    // that it seems to name.
    QTest::newRow("rename to parent") << "rename" << "/sub/../victim2.txt";
    QTest::newRow("list dot-dot") << "list" << "/../..";
}

void TestFtpClient::unsafeNamesNeverReachTheServer()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    TestFtpServer server;
    QVERIFY(server.isRunning());
    // The file that the smuggled DELE commands name. It must still be there, unchanged, at the
    // end.
    QVERIFY(writeFile(server.root() + "/victim.txt", "keep"));
    TFtpClient client(settingsFor(server));
    QStringList commands;
    // Keeps only what the client sends. A login would show up as "Command: USER tester", so an
    // empty list proves that the path was refused before any command went out.
    client.setObserver({[&commands](const QString &line) {
                            if (line.startsWith(QLatin1String("Command: ")))
                                commands << line;
                        },
                        {}});
    // An operation without a branch of its own ends up in the last one, as a listing; a new kind
    // of row needs its own branch.
    bool ok = true;
    TFtpListing listing;
    if (operation == QLatin1String("store"))
        ok = client.store(path, "x");
    else if (operation == QLatin1String("delete"))
        ok = client.removeFile(path);
    else if (operation == QLatin1String("mkdir"))
        ok = client.makeFolder(path);
    else if (operation == QLatin1String("rename"))
        ok = client.rename(QStringLiteral("/victim.txt"), path);
    else
        ok = client.list(path, &listing);
    QVERIFY(!ok);
    QVERIFY(!client.lastError().isEmpty());
    QVERIFY2(commands.isEmpty(), qPrintable(commands.join(QLatin1Char('\n'))));
    QCOMPARE(readFile(server.root() + "/victim.txt"), QByteArray("keep"));
}

void TestFtpClient::hostileListing()
{
    for (const bool mlsd : {true, false}) {
        TestFtpServer server(mlsd ? QStringList() : QStringList{"--no-mlsd"});
        QVERIFY(server.isRunning());
        // The folder is empty on disk, yet thousands of entries are expected below: the test
        // server makes up the listing for this name.
        QVERIFY(QDir(server.root()).mkdir(QStringLiteral("hostile")));
        QVERIFY(writeFile(server.root() + "/victim.txt", "keep"));
        TFtpClient client(settingsFor(server));
        TFtpListing listing;
        QVERIFY2(client.list(QStringLiteral("/hostile"), &listing),
                 qPrintable(client.lastError()));
        QVERIFY(listing.entries.size() >= 10001);
        // Bad entries are dropped and counted while the listing as a whole still succeeds, so one
        // bad name does not hide the good ones.
        QVERIFY(listing.rejected >= 3);
        QVERIFY(find(listing, QStringLiteral("good.txt")));
        QVERIFY(find(listing, QStringLiteral("f09999.txt")));
        for (const TFtpEntry &e : listing.entries) {
            // checkName returns the reason against a name, so an empty text means that the name is
            // accepted.
            QVERIFY2(ftplisting::checkName(e.name).isEmpty(), qPrintable(e.name));
            // Every listed name can be fetched without leaving the folder: the path the
            // client builds from it stays under /hostile.
            QVERIFY(TFtpClient::joinPath(QStringLiteral("/hostile"), e.name)
                        .startsWith(QLatin1String("/hostile/")));
        }
        QCOMPARE(readFile(server.root() + "/victim.txt"), QByteArray("keep"));
    }
}

void TestFtpClient::stalledServerTimesOut()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/stall.bin", "never sent"));
    TFtpSettings settings = settingsFor(server);
    // Shorter than the usual five seconds, to keep the test quick; it must be set before the
    // client is built.
    settings.stallTimeoutMs = 2000;
    TFtpClient client(settings);
    QByteArray content;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.retrieve(QStringLiteral("/stall.bin"), &content));
    // A time-out has its own flag, so callers can tell it from a refusal without reading the text.
    QVERIFY(client.lastTimedOut());
    QVERIFY2(client.lastError().contains(QLatin1String("did not answer")),
             qPrintable(client.lastError()));
    QVERIFY(timer.elapsed() < 30000); // reported, not hung (no retry on a time-out)
}

void TestFtpClient::droppedConnectionIsRetriedOnce()
{
    // The server drops the control connection in the middle of the first RETR, and closes
    // idle control connections after one second.
    TestFtpServer server({"--idle", "1"});
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/drop.bin", "second time lucky"));
    TFtpClient client(settingsFor(server));
    QStringList lines;
    client.setObserver({[&lines](const QString &line) { lines << line; }, {}});
    QByteArray content;
    QVERIFY2(client.retrieve(QStringLiteral("/drop.bin"), &content),
             qPrintable(client.lastError()));
    // An exact comparison: bytes received before the connection broke must not stay in front of
    // those from the second attempt.
    QCOMPARE(content, QByteArray("second time lucky"));
    QVERIFY(lines.contains(QStringLiteral("Connection lost; connecting again...")));

    // The server closes idle connections after one second, so two and a half leave a margin on a
    // slow machine. The same client is used on purpose: it still holds the dead connection and has
    // to notice.
    QThread::msleep(2500); // the server has closed the idle control connection by now
    TFtpListing listing;
    lines.clear();
    // A failure prints the status lines instead of the last error, because they show whether the
    // client tried to connect again.
    QVERIFY2(client.list(QStringLiteral("/"), &listing), qPrintable(lines.join("\n")));
    QVERIFY(find(listing, QStringLiteral("drop.bin")));
}

void TestFtpClient::stopAbortsTransfer()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    TFtpClient client(settingsFor(server));
    QList<qint64> seen;
    // Returning true lets the transfer go on. Calls with 0 bytes done pass, and the first one that
    // reports data returns false and ends it.
    client.setObserver({{}, [&seen](qint64, qint64 done) {
                            seen << done;
                            return done == 0; // stop once data moves
                        }});
    // 8 MiB, so that the upload is still under way when the first progress with data is reported.
    QVERIFY(!client.store(QStringLiteral("/big.bin"), QByteArray(8 * 1024 * 1024, 'b')));
    QCOMPARE(client.lastError(), QStringLiteral("The transfer was stopped."));
    // Without this the old callback would stop the next upload too. That upload shows that an
    // aborted transfer does not spoil the client for later ones.
    client.setObserver({});
    QVERIFY(client.store(QStringLiteral("/after.txt"), "the client still works"));
}

void TestFtpClient::wrongPasswordFails()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    TFtpSettings settings = settingsFor(server);
    settings.password = QStringLiteral("wrong");
    TFtpClient client(settings);
    TFtpListing listing;
    QVERIFY(!client.list(QStringLiteral("/"), &listing));
    // 530 is the server's reply to a failed login. It must reach the caller as it is and not as a
    // general connection error.
    QVERIFY2(client.lastError().startsWith(QLatin1String("530")),
             qPrintable(client.lastError()));
}

void TestFtpClient::explicitTls()
{
    const TestCertificate cert(QStringLiteral("/O=Test Site/CN=127.0.0.1"));
    QVERIFY(cert.isValid());
    // The server requires TLS on the control and on every data connection.
    TestFtpServer server(cert.serverArgs());
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/served.txt", "over TLS"));

    TFtpSettings settings = settingsFor(server);
    settings.security = TFtpSecurity::ExplicitTls;
    const QString pin = cert.keyPin();
    {
        // Self-signed and not accepted: refused before the login, with what a person needs
        // to decide: the certificate's names and the SHA-256 of its public key.
        TFtpClient client(settings);
        // Making a folder is the probe in the refused cases, because it would leave a trace on the
        // server's disk; the end of the test checks that there is none.
        QVERIFY(!client.makeFolder(QStringLiteral("/refused")));
        QVERIFY2(client.lastError().contains(QLatin1String("not trusted")),
                 qPrintable(client.lastError()));
        const TFtpCertificate seen = client.untrustedCertificate();
        QVERIFY(seen.isValid());
        QCOMPARE(seen.keyPin, pin);
        QVERIFY2(seen.subject.contains(QLatin1String("CN=127.0.0.1"))
                     && seen.subject.contains(QLatin1String("O=Test Site")),
                 qPrintable(seen.subject));
        QCOMPARE(seen.issuer, seen.subject); // self-signed
        // A SHA-256 value has 32 bytes, and 32 groups have 31 colons between them.
        QCOMPARE(seen.fingerprint.count(QLatin1Char(':')), 31);
        QVERIFY(!seen.problem.isEmpty());
        // No key was accepted before, so the certificate is unknown and not changed. Callers need
        // the difference: the first can be offered for acceptance, the second is a warning.
        QVERIFY(!client.lastCertificateChanged());
    }
    {
        // Accepted by the hash of its key: listing, upload and download all run over
        // protected data connections (the server refuses clear ones).
        settings.pinnedKey = pin;
        TFtpClient client(settings);
        QVERIFY2(client.makeFolder(QStringLiteral("/made over TLS")),
                 qPrintable(client.lastError()));
        QVERIFY(QFileInfo(server.root() + "/made over TLS").isDir());
        QByteArray content(300 * 1024, 'x');
        QVERIFY2(client.store(QStringLiteral("/made over TLS/up.bin"), content),
                 qPrintable(client.lastError()));
        QCOMPARE(readFile(server.root() + "/made over TLS/up.bin"), content);
        QByteArray fetched;
        QVERIFY2(client.retrieve(QStringLiteral("/served.txt"), &fetched),
                 qPrintable(client.lastError()));
        QCOMPARE(fetched, QByteArray("over TLS"));
        TFtpListing listing;
        QVERIFY2(client.list(QStringLiteral("/"), &listing), qPrintable(client.lastError()));
        QVERIFY(find(listing, QStringLiteral("served.txt")));
        QVERIFY(find(listing, QStringLiteral("made over TLS")));
    }
    {
        // Another key under the same name: refused, saying the certificate changed.
        settings.pinnedKey = QStringLiteral("sha256//")
            + QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256)
                                      .toBase64());
        TFtpClient client(settings);
        QVERIFY(!client.makeFolder(QStringLiteral("/wrong key")));
        QVERIFY(client.lastCertificateChanged());
        QVERIFY2(client.lastError().contains(QLatin1String("certificate has changed")),
                 qPrintable(client.lastError()));
        // Unlike the unknown certificate above, a changed one is not handed out, so a caller
        // cannot accept it with the same step.
        QVERIFY(!client.untrustedCertificate().isValid());
    }
    {
        // A plain client against a server that requires TLS does not get in.
        TFtpClient client(settingsFor(server));
        // Built from fresh settings, without the TLS and the key set above.
        QVERIFY(!client.makeFolder(QStringLiteral("/plain")));
    }
    {
        // The command line describes an unknown certificate and names the --pin that
        // accepts it; with it, the listing runs.
        QByteArray out, err;
        // Exit code 1 stands for a failed operation. The message must contain the complete option,
        // so that it can be copied into the next call.
        QCOMPARE(runCli({"ls", "--tls", server.url("/")}, &out, &err), 1);
        QVERIFY2(err.contains("O=Test Site") && err.contains(("--pin " + pin).toUtf8()),
                 err.constData());
        QCOMPARE(runCli({"ls", "--tls", "--pin", pin, server.url("/")}, &out, &err), 0);
        QVERIFY2(out.contains("\tserved.txt"), out.constData());
    }
    // The refused clients reported errors; this makes sure that the server did not carry out the
    // commands all the same.
    QVERIFY(!QFileInfo::exists(server.root() + "/refused"));
    QVERIFY(!QFileInfo::exists(server.root() + "/wrong key"));
    QVERIFY(!QFileInfo::exists(server.root() + "/plain"));
}

void TestFtpClient::commandLine()
{
    TestFtpServer server;
    QVERIFY(server.isRunning());
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("up.txt"));
    QVERIFY(writeFile(local, "uploaded"));
    auto run = [](const QStringList &args, QByteArray *out = nullptr) {
        return runCli(args, out);
    };
    // The address ends in a slash, so the upload takes the name of the local file, up.txt.
    QCOMPARE(run({"put", server.url("/"), local}), 0);
    QCOMPARE(readFile(server.root() + "/up.txt"), QByteArray("uploaded"));
    QByteArray out;
    QCOMPARE(run({"ls", server.url("/")}, &out), 0);
    // "uploaded" has 8 bytes, which is the size column between two tabs. The name is the last
    // column.
    QVERIFY2(out.contains("\t8\t") && out.trimmed().endsWith("\tup.txt"), out.constData());
    const QString fetched = dir.filePath(QStringLiteral("down.txt"));
    QCOMPARE(run({"get", server.url("/up.txt"), fetched}), 0);
    QCOMPARE(readFile(fetched), QByteArray("uploaded"));
    QCOMPARE(run({"get", server.url("/missing.txt"), fetched}), 1);
    // 2 is for arguments that make no sense, here an address that is not FTP; 1, as for the
    // missing file above, is for an operation that was tried and failed.
    QCOMPARE(run({"ls", "/not/ftp"}), 2);
}

namespace {

// Key login and the server's host key pinned.
TFtpSettings sftpSettingsFor(const TestSshServer &server)
{
    TFtpSettings s = server.settings();
    // With a pinned key the client does not depend on the known_hosts file of whoever runs the
    // tests.
    s.pinnedKey = server.hostKeyPin();
    return s;
}

} // namespace

void TestFtpClient::sftpFileOperations_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "index.php";
    // SFTP commands quote their paths: spaces, quotes and backslashes survive. (A leading
    // space would not: the server's "ls -l" lines cannot tell it from the column gap.)
    QTest::newRow("awkward") << "a \"quoted\"  b\\c %41 \u00e9.php";
}

void TestFtpClient::sftpFileOperations()
{
    QFETCH(QString, name);
    TestSshServer server;
    QVERIFY(server.isRunning());
    TFtpClient client(sftpSettingsFor(server));
    const QString root = server.root();
    // Over SFTP the paths are those of the real file system, so they begin with the server's
    // folder; in the FTP tests "/" already is that folder.
    const QString folder = root + QStringLiteral("/www");
    QVERIFY2(client.makeFolder(folder), qPrintable(client.lastError()));
    QVERIFY(QFileInfo(folder).isDir());

    const QString path = TFtpClient::joinPath(folder, name);
    QByteArray content(200 * 1024, 'x');
    QVERIFY2(client.store(path, content), qPrintable(client.lastError()));
    QCOMPARE(readFile(folder + QLatin1Char('/') + name), content);
    QByteArray back;
    QVERIFY2(client.retrieve(path, &back), qPrintable(client.lastError()));
    QCOMPARE(back, content);

    TFtpListing listing;
    QVERIFY2(client.list(folder, &listing), qPrintable(client.lastError()));
    const TFtpEntry *entry = find(listing, name);
    QVERIFY(entry);
    QCOMPARE(entry->size, qint64(content.size()));
    // The lines for the folder itself and its parent must be left out, or code that walks through
    // folders would run in circles.
    QVERIFY(!find(listing, QStringLiteral(".")) && !find(listing, QStringLiteral("..")));

    // 0604 gives others a right that the group does not have. That is unusual, and so it shows if
    // the digits for the two were mixed up.
    QVERIFY2(client.chmod(path, 0604), qPrintable(client.lastError()));
    QCOMPARE(QFile::permissions(folder + QLatin1Char('/') + name)
                 & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOwner),
             QFile::ReadOther | QFile::WriteOwner);
    const QString renamed = TFtpClient::joinPath(folder, QStringLiteral("moved ") + name);
    QVERIFY2(client.rename(path, renamed), qPrintable(client.lastError()));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/moved ") + name));
    // The renamed file is still inside, so the server refuses; the file has to be removed first.
    QVERIFY(!client.removeFolder(folder)); // not empty
    QVERIFY2(!client.lastError().isEmpty(), "a failure says why");
    QVERIFY2(client.removeFile(renamed), qPrintable(client.lastError()));
    QVERIFY2(client.removeFolder(folder), qPrintable(client.lastError()));
    QVERIFY(!QFileInfo::exists(folder));
    // A missing file fails with the server's reason, and a CR/LF never leaves the client.
    QVERIFY(!client.retrieve(folder + QStringLiteral("/missing.txt"), &back));
    QVERIFY(!client.removeFile(root + QStringLiteral("/a\nrm x")));
}

void TestFtpClient::sftpHostKeys()
{
    TestSshServer server;
    QVERIFY(server.isRunning());
    QVERIFY(writeFile(server.root() + "/a.txt", "hello"));
    TestHome home;
    TFtpSettings settings = sftpSettingsFor(server);
    // Without a pinned key the decision falls to known_hosts, which the blocks below rewrite
    // through the temporary home.
    settings.pinnedKey.clear();
    const QString file = server.root() + QStringLiteral("/a.txt");
    QByteArray content;
    {
        // Not in known_hosts: refused before the login, with the key's type and fingerprint
        // and the pin that accepts it.
        QVERIFY(home.setKnownHosts(QByteArray()));
        TFtpClient client(settings);
        QVERIFY(!client.retrieve(file, &content));
        QVERIFY2(client.lastError().contains(QLatin1String("host key is not known")),
                 qPrintable(client.lastError()));
        const TFtpCertificate key = client.untrustedCertificate();
        // Host keys and TLS certificates come back in the same type; this flag tells which one it
        // is.
        QVERIFY(key.hostKey);
        QCOMPARE(key.keyPin, server.hostKeyPin());
        QCOMPARE(key.subject, QStringLiteral("ED25519 host key"));
        // The fingerprint has the form that OpenSSH prints, for a person to compare. The pin is a
        // separate text that begins with "sha256//".
        QVERIFY(key.fingerprint.startsWith(QLatin1String("SHA256:")));
        QVERIFY(!client.lastCertificateChanged());
    }
    {
        // Known: it passes.
        QVERIFY(home.setKnownHosts(server.knownHostsLine(server.hostKeyLine())));
        TFtpClient client(settings);
        QVERIFY2(client.retrieve(file, &content), qPrintable(client.lastError()));
        QCOMPARE(content, QByteArray("hello"));
    }
    {
        // known_hosts has another key for this server: refused as changed.
        const QByteArray other = "ssh-ed25519 "
            "AAAAC3NzaC1lZDI1NTE5AAAAIKq8mz2tGNDL6lJgyQbFQTRJZ1eY2oZqP7FBV2J8e0Uu other";
        // The other key has the same type as the server's, so the entry contradicts the server's
        // key and is not merely one of another kind.
        QVERIFY(home.setKnownHosts(server.knownHostsLine(other)));
        TFtpClient client(settings);
        QVERIFY(!client.retrieve(file, &content));
        QVERIFY(client.lastCertificateChanged());
        QVERIFY2(client.lastError().contains(QLatin1String("host key has changed")),
                 qPrintable(client.lastError()));
    }
    {
        // A pinned key decides on its own: the right one passes, another is a changed key.
        QVERIFY(home.setKnownHosts(QByteArray()));
        // known_hosts was just emptied, so only the pin can let this connection through.
        settings.pinnedKey = server.hostKeyPin();
        QVERIFY2(TFtpClient(settings).retrieve(file, &content), "pinned key accepted");
        settings.pinnedKey = QStringLiteral("sha256//")
            + QString::fromLatin1(
                  QCryptographicHash::hash("x", QCryptographicHash::Sha256).toBase64());
        TFtpClient client(settings);
        QVERIFY(!client.retrieve(file, &content));
        // A pin that does not match counts as a changed key, even though known_hosts has no entry
        // at all for the server.
        QVERIFY(client.lastCertificateChanged());
    }
    {
        // The command line: an unknown key is described with the --pin that accepts it.
        QByteArray out, err;
        // These options are put after the addresses in the calls below, so the program must accept
        // options in any place.
        const QStringList login{"--key", server.clientKeyPath()};
        QCOMPARE(runCli(QStringList{"get", server.url(file), "-"} + login, &out, &err), 1);
        QVERIFY2(err.contains(("--pin " + server.hostKeyPin()).toUtf8()), err.constData());
        const QString fetched = server.root() + QStringLiteral("/fetched.txt");
        // The file is fetched into the server's own folder, which is why the listing after it must
        // show fetched.txt next to a.txt.
        QCOMPARE(runCli(QStringList{"get", server.url(file), fetched, "--pin",
                                    server.hostKeyPin()} + login, &out, &err),
                 0);
        QCOMPARE(readFile(fetched), QByteArray("hello"));
        QCOMPARE(runCli(QStringList{"ls", server.url(server.root() + "/"), "--pin",
                                    server.hostKeyPin()} + login, &out, &err),
                 0);
        QVERIFY2(out.contains("\ta.txt\n") && out.contains("\tfetched.txt"), out.constData());
    }
}

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
