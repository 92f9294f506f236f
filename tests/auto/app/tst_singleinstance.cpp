// Start-up seen from outside: the real tessellon binary, started as first and later
// instances with private config and runtime folders.
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QStringList recordedLines(const QString &path)
{
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One user session: its config and runtime folders, and the file the program records the
// locations it opens into.
struct Session
{
    QTemporaryDir root;
    QString config = root.filePath(QStringLiteral("config"));
    QString runtime = root.filePath(QStringLiteral("runtime"));
    QString files = root.filePath(QStringLiteral("files"));
    QString record = root.filePath(QStringLiteral("opened.txt"));

    Session()
    {
        QDir().mkpath(config);
        QDir().mkpath(files);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString lastOpened() const
    {
        return config + QStringLiteral("/Tessellon/LastOpenedFiles.txt");
    }
    QString socketPath() const
    {
        return runtime +
               QStringLiteral("/tessellon/{F9282B27-42AF-4C6E-BBB0-CBCEA4116712}.socket");
    }

    QString file(const QString &name, const QByteArray &content = "<?php\n") const
    {
        const QString path = files + QLatin1Char('/') + name;
        writeFile(path, content);
        return path;
    }
};

// A running tessellon with its standard error collected.
class Instance
{
public:
    Instance(const Session &session, const QStringList &arguments,
             const QString &workingFolder = QString(), const QString &configHome = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   configHome.isEmpty() ? session.config : configHome);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.runtime);
        env.insert(QStringLiteral("TESSELLON_RECORD_OPENS"), session.record);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessellon.app*=true"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workingFolder.isEmpty() ? session.files : workingFolder);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon"), arguments);
    }
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    QString log()
    {
        m_stderr += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_stderr);
    }
    int count(const QString &text) { return int(log().count(text)); }
    bool finished() { return m_process.state() == QProcess::NotRunning; }

    // Waits (without a deadline that matters) for a later start to end; returns how long it
    // took, for the log only.
    qint64 waitForEnd()
    {
        QElapsedTimer timer;
        timer.start();
        m_process.waitForFinished(60000);
        return timer.elapsed();
    }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

const QString kAccepted = QStringLiteral("hand-over connection accepted");
const QString kReady = QStringLiteral("ready to take files from later starts");

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void handOverAndStopOnSigterm();
    void reopenLastFilesAndTakeOverStaleSocket();
    void unusableDataFolderIsReported();
};

// One first instance serves every hand-over case, so the 5 s start-up delay is paid once.
void TestSingleInstance::handOverAndStopOnSigterm()
{
    Session session;
    const QString own = session.file(QStringLiteral("own.php"));
    Instance a(session, {own});
    QVERIFY(a.process().waitForStarted());
    // Once its socket exists, A holds the instance lock.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.socketPath()), 20000);

    // A later start while the first is still starting: acknowledged, its names queued.
    const QString early = session.file(QStringLiteral("early.php"));
    Instance early1(session, {early});
    early1.waitForEnd();
    QCOMPARE(early1.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(early1.process().exitCode(), 0);
    QVERIFY2(!early1.log().contains(QStringLiteral("not handed over")), qPrintable(early1.log()));
    QTRY_COMPARE_WITH_TIMEOUT(a.count(kAccepted), 1, 20000);

    // A later start without names ends without connecting (checked below: the next
    // connection is the second one A sees).
    Instance bare(session, {});
    bare.waitForEnd();
    QCOMPARE(bare.process().exitCode(), 0);

    // The first instance's own name and the early hand-over both open, whichever came first.
    QTRY_VERIFY_WITH_TIMEOUT(a.log().contains(kReady), 20000);
    auto firstTwo = [&] {
        QStringList lines = recordedLines(session.record).mid(0, 2);
        lines.sort();
        return lines;
    };
    QStringList ownAndEarly{own, early};
    ownAndEarly.sort();
    QTRY_COMPARE_WITH_TIMEOUT(firstTwo(), ownAndEarly, 20000);
    auto later = [&] { return recordedLines(session.record).mid(2); };

    // Two names: both arrive, in order. The second is relative to B's own folder.
    const QString first = session.file(QStringLiteral("first.php"));
    QDir().mkpath(session.files + QStringLiteral("/sub"));
    const QString second = session.file(QStringLiteral("sub/second one.php"));
    Instance b(session, {first, QStringLiteral("second one.php")}, session.files + "/sub");
    qInfo() << "two-name hand-over ended after" << b.waitForEnd() << "ms";
    QCOMPARE(b.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(later(), (QStringList{first, second}), 20000);
    // A logs each acceptance before the opening it leads to, so this count is final.
    QTRY_VERIFY_WITH_TIMEOUT(a.log().contains(QStringLiteral("open ") + second), 20000);
    QCOMPARE(a.count(kAccepted), 2);

    // One name with spaces arrives whole; a name of no existing file is not opened.
    const QString spaced = session.file(QStringLiteral("a name  with spaces.php"));
    Instance c(session, {spaced});
    c.waitForEnd();
    Instance d(session, {session.files + QStringLiteral("/missing.php")});
    d.waitForEnd();
    QTRY_COMPARE_WITH_TIMEOUT(a.count(QStringLiteral("not a file")), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(later(), (QStringList{first, second, spaced}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(a.count(kAccepted), 4, 20000);

    // SIGTERM closes the window as its close button does: the stop sequence runs.
    QVERIFY(!a.finished());
    ::kill(pid_t(a.process().processId()), SIGTERM);
    QVERIFY(a.process().waitForFinished(20000));
    QCOMPARE(a.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(a.process().exitCode(), 0);
    // Every open document is listed, one location per CR LF line (their order is the
    // documents' order, which the editor owns).
    const QByteArray lastOpened = readFile(session.lastOpened());
    QVERIFY(lastOpened.endsWith("\r\n"));
    QStringList listed = QString::fromUtf8(lastOpened).split("\r\n", Qt::SkipEmptyParts);
    listed.sort();
    QStringList expected{own, early, first, second, spaced};
    expected.sort();
    QCOMPARE(listed, expected);
    const QString log = a.log();
    const qsizetype collect = log.indexOf(QStringLiteral("close step: collect last opened"));
    const qsizetype save = log.indexOf(QStringLiteral("close step: save LastOpenedFiles.txt"));
    const qsizetype temps = log.indexOf(QStringLiteral("close step: delete temporary files"));
    const qsizetype destroy = log.indexOf(QStringLiteral("destroy step: save projects"));
    QVERIFY2(collect >= 0 && collect < save && save < temps && temps < destroy, qPrintable(log));
    // The built-in template is not written out while the user has no template of their own.
    QVERIFY(!QFile::exists(session.config + QStringLiteral("/Tessellon/new_template_php.txt")));
    QVERIFY(!QFile::exists(session.socketPath()));
    QVERIFY(log.contains(QStringLiteral("splash shown")));
}

void TestSingleInstance::reopenLastFilesAndTakeOverStaleSocket()
{
    Session session;
    const QString kept = session.file(QStringLiteral("kept.php"));
    const QString gone = session.files + QStringLiteral("/deleted.php");
    const QString ftp = QStringLiteral("ftp://me@example.org:21/www/index.php");
    QDir().mkpath(session.config + QStringLiteral("/Tessellon"));
    QVERIFY(writeFile(session.lastOpened(),
                      (gone + "\r\n" + ftp + "\r\n" + kept + "\r\n").toUtf8()));
    // The Options dialog switches the splash off with this file in the user data folder.
    QVERIFY(writeFile(session.config + QStringLiteral("/Tessellon/nosplashscreen.dat"), ""));

    // A crashed first instance left its socket file behind.
    QDir().mkpath(session.runtime + QStringLiteral("/tessellon"));
    QFile::setPermissions(session.runtime + QStringLiteral("/tessellon"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        const QByteArray native = QFile::encodeName(session.socketPath());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(session.socketPath()));
    }

    Instance a(session, {QStringLiteral("--Debug")});
    QVERIFY(a.process().waitForStarted());
    // The FTP location and the existing file reopen in order; the deleted one is named in the
    // one warning. The debug switch is not taken for a file.
    QTRY_COMPARE_WITH_TIMEOUT(recordedLines(session.record), (QStringList{ftp, kept}), 20000);
    // The log arrives through a pipe and may lag behind the record file.
    QTRY_VERIFY_WITH_TIMEOUT(
        a.log().contains(QStringLiteral("The following file(s) could not be opened:")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(a.log().contains(gone), 20000);

    // The stale socket was taken over: a later start reaches this instance.
    Instance b(session, {kept});
    b.waitForEnd();
    QCOMPARE(b.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(a.count(kAccepted), 1, 20000);

    // Ctrl+C in a terminal closes the same way.
    ::kill(pid_t(a.process().processId()), SIGINT);
    QVERIFY(a.process().waitForFinished(20000));
    QCOMPARE(a.process().exitCode(), 0);
    const QString lastOpened = QString::fromUtf8(readFile(session.lastOpened()));
    QVERIFY2(lastOpened.contains(kept + "\r\n"), qPrintable(lastOpened));
    QVERIFY(!lastOpened.contains(gone));
    QVERIFY(!recordedLines(session.record).contains(QStringLiteral("--Debug")));
    QVERIFY(a.log().contains(QStringLiteral("splash suppressed")));
}

void TestSingleInstance::unusableDataFolderIsReported()
{
    Session session;
    // The config home is a file, so no user data folder can be made in it.
    const QString blocker = session.root.filePath(QStringLiteral("not-a-folder"));
    QVERIFY(writeFile(blocker, "x"));
    Instance a(session, {}, QString(), blocker);
    QTRY_VERIFY_WITH_TIMEOUT(
        a.log().contains(QStringLiteral("Cannot create a folder to store the settings")), 20000);
    // It stops there (the message box waits for the user): nothing was written anywhere.
    a.process().kill();
    a.process().waitForFinished(5000);
    QCOMPARE(readFile(blocker), QByteArray("x"));
    QVERIFY(!QFile::exists(session.record));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
