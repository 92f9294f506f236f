// User files and document saves on real folders with the real main window (offscreen): a
// full disk (a small tmpfs in a private mount namespace), files that are not UTF-8, files
// left unchanged, deleted recent files and hard links.
#include "app/mru.h"
#include "app/settings.h"
#include "app/startupfiles.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include "testfiles.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessellon;

namespace {

// Marks the child process and carries the folder of its tmpfs. fullDiskKeepsEveryUserFile skips
// when it is set and fullDiskChild skips when it is empty, so one binary holds both halves of the
// test.
const char *const kChildEnv = "TESSELLON_FULLDISK_CHILD";

// Runs a fixed number of event rounds, so that events posted by other events are handled too. It
// waits for no condition: tests that need an opened document use QTRY_VERIFY after it.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Gives 0 when stat fails, so two missing files would compare as equal. Callers therefore write
// the file before they take its first inode.
ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The user data folder's files as they are now.
QMap<QString, QByteArray> snapshot(const QStringList &names)
{
    // Keyed by name, so one QCOMPARE of two snapshots checks the bytes of every listed file.
    QMap<QString, QByteArray> files;
    for (const QString &name : names)
        files.insert(name, readFile(userDataFolder() + name));
    return files;
}

// For mru.ini the pattern is mru.ini.damaged-*, which leaves out the live file itself.
QStringList damagedCopies(const QString &name)
{
    return QDir(userDataFolder()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

// Each test writes its user files after init() has emptied the folder and before start() creates
// the window that reads them. stop() then closes the window, and the test looks at what is on
// disk. Qt Test runs init() and cleanup() around every test and every data row, so no files,
// window or prompts carry over.
class TestUserFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fullDiskKeepsEveryUserFile();
    void fullDiskChild();
    void filesThatAreNotUtf8AreSetAside_data();
    void filesThatAreNotUtf8AreSetAside();
    void unchangedFilesAreNotRewritten();
    void recentMenuDropsDeletedFiles();
    void savingKeepsHardLinks();

private:
    TMainForm *start();
    // Closes the window as its close button does; false when closing was refused.
    bool stop();

    // Owned by the fixture. It stays alive after stop(), so a test can still question the closed
    // window, until cleanup() deletes it.
    TMainForm *m_window = nullptr;
    // The text of each prompt since init(), in the order they came up.
    QStringList m_told;
};

void TestUserFiles::init()
{
    m_told.clear();
    // Answers prompts in the user's place, so no message box waits for a click. The callback
    // captures this, which is why cleanup() takes it away again.
    DocumentPrompts::setAnswerer([this](QMessageBox::Icon, const QString &text,
                                        QMessageBox::StandardButtons) {
        m_told << text;
        return QMessageBox::No; // never save documents on the way out
    });
    QDir(userDataFolder()).removeRecursively();
    QVERIFY(!userDataFolder().isEmpty());
    // A missing settings file counts as a first run, which brings up the modal welcome dialog.
    // Saving the defaults beforehand keeps that dialog out of these tests.
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
}

void TestUserFiles::cleanup()
{
    // Also runs after a test that failed or skipped before start(), where deleting the null
    // pointer does nothing. The answerer is removed last, so a prompt raised while the window goes
    // away still gets its answer.
    delete m_window;
    m_window = nullptr;
    settle();
    DocumentPrompts::setAnswerer({});
}

// A failed create() only logs a warning, because QVERIFY returns without a value and cannot be
// used in a function that returns a pointer. The test's own checks on the window then have to
// fail.
TMainForm *TestUserFiles::start()
{
    m_window = new TMainForm;
    QString error;
    if (!m_window->create(&error))
        qWarning() << "window not created:" << error;
    m_window->show();
    settle();
    return m_window;
}

bool TestUserFiles::stop()
{
    // close() returns after the close event is handled, so prompts raised by closing are already
    // in m_told when this function returns.
    const bool closed = m_window->close();
    settle();
    return closed;
}

// First tries out whether this machine allows a private mount, then runs this same binary again
// inside one with fullDiskChild as the only test, and judges it by exit code and output.
void TestUserFiles::fullDiskKeepsEveryUserFile()
{
    if (qEnvironmentVariableIsSet(kChildEnv))
        QSKIP("runs in the child");
    // A tmpfs of 512 KiB in a private mount namespace: a real full disk, without touching the
    // machine's own file systems.
    QTemporaryDir dir;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed");
    QProcess probe;
    // The -r option maps the user to root in a new user namespace and -m gives a private mount
    // table, so mounting needs no real root rights. After sh -c the next argument becomes $0, here
    // the folder. The mount ends with the probe, so the child has to mount again.
    probe.start(unshare, {"-rm", "sh", "-c", "mount -t tmpfs -o size=512k tmpfs \"$0\"",
                          dir.path()});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        QSKIP("no private mounts here: " + probe.readAllStandardError());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The temporary folder becomes the mount point, and moving the configuration folder below it
    // puts the user files on the small disk that gets filled.
    env.insert(QString::fromLatin1(kChildEnv), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // $0 is the folder and $1 the test binary. exec replaces the shell, so the exit status read
    // below is that of the test itself, and && keeps it from running on the normal disk when the
    // mount fails.
    child.start(unshare, {"-rm", "sh", "-c",
                          "mount -t tmpfs -o size=512k tmpfs \"$0\" && exec \"$1\" fullDiskChild",
                          dir.path(), QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(110000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // A skipped test also ends with exit code 0. Only the PASS line shows that the child really
    // ran its checks.
    QVERIFY2(output.contains("PASS   : TestUserFiles::fullDiskChild()"), output.constData());
}

void TestUserFiles::fullDiskChild()
{
    const QString root = qEnvironmentVariable(kChildEnv);
    if (root.isEmpty())
        QSKIP("started by fullDiskKeepsEveryUserFile");
    // The order matters: names[0], names[1] and names[2] are used by index below.
    const QStringList names = {QStringLiteral("new_template_php.txt"),
                               QStringLiteral("LastOpenedFiles.txt"), QStringLiteral("mru.ini")};
    const QString doc = root + QStringLiteral("/page.php");
    const QString doc2 = root + QStringLiteral("/second.php");
    QVERIFY(writeFile(doc, "<?php echo 1;\n"));
    QVERIFY(writeFile(doc2, "<?php echo 2;\n"));
    QVERIFY(writeFile(userDataFolder() + names[0], "<?php\r\n// my own template\r\n"));
    // Lists the document as open in the last session. The window reopens it by itself, which is
    // what the first wait after start() checks.
    QVERIFY(writeFile(userDataFolder() + names[1], (doc + "\r\n").toUtf8()));
    RecentFiles recent;
    recent.add(doc);
    QVERIFY(recent.save(userDataFolder() + names[2]));

    start();
    QTRY_VERIFY(m_window->workspace()->documentAt(doc));
    // Everything changes during the session, so every file has something new to write.
    m_window->setNewPhpTemplate(QStringLiteral("<?php\r\n// a longer template now\r\n"));
    m_window->workspace()->openLocation(doc2);
    QTRY_VERIFY(m_window->workspace()->documentAt(doc2));

    // What the files hold when the disk fills up (the recent files were saved on the way).
    const QMap<QString, QByteArray> before = snapshot(names);
    const QByteArray settingsBefore = readFile(settingsFilePath());
    // Fill the disk to the last byte.
    QFile filler(root + QStringLiteral("/filler"));
    // Unbuffered, so that a write that finds no space fails in that very call. With a buffer it
    // could seem to succeed and the loops would run on.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // At most 128 blocks of 4096 bytes fit into 512 KiB, less what the files already use. The loop
    // ends at the first short or failed write, and the next one takes up any rest byte by byte.
    while (filler.write(block) == block.size()) {
    }
    QByteArray one(1, 'x');
    while (filler.write(one) == 1) {
    }
    filler.close();

    // Failed saves must be reported, but they must not keep the window from closing.
    QVERIFY(stop());
    // Nothing shrank, nothing changed, and the user was told which files were not saved.
    QCOMPARE(snapshot(names), before);
    // A write that truncated the file before running out of space would show here as a smaller
    // size.
    QVERIFY(readFile(settingsFilePath()).size() >= settingsBefore.size());
    const QString told = m_told.join(QStringLiteral("\n---\n"));
    QVERIFY2(told.contains(QStringLiteral("could not be saved")), qPrintable(told));
    QVERIFY2(told.contains(names[0]) && told.contains(names[1]), qPrintable(told));
    // No half-written temporary copies were left behind.
    for (const QString &name : names) {
        // The pattern asks for a dot and more after the full name, so mru.ini itself does not
        // match but any copy with an added suffix does.
        const QStringList left = QDir(userDataFolder()).entryList({name + QStringLiteral(".*")},
                                                                 QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
}

void TestUserFiles::filesThatAreNotUtf8AreSetAside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // A lone byte E9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, but here a carriage
    // return follows, and a dot in the next row, so neither file decodes.
    QTest::newRow("template") << "new_template_php.txt" << QByteArray("<?php // caf\xe9\r\n");
    QTest::newRow("recent files") << "mru.ini" << QByteArray("[MRU]\r\nMRU1=/tmp/caf\xe9.php\r\n");
}

void TestUserFiles::filesThatAreNotUtf8AreSetAside()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(userDataFolder() + name, bytes));
    start();
    QVERIFY(stop());
    // The original is kept byte for byte under another name, and nothing with U+FFFD (or the
    // built-in defaults) took its place.
    const QStringList aside = damagedCopies(name);
    // Exactly one copy: starting and closing together must not set the same file aside twice.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(userDataFolder() + aside.first()), bytes);
    // EF BF BD is U+FFFD in UTF-8. Finding it would mean that the text was decoded with
    // replacement characters and then written back.
    QVERIFY(!readFile(userDataFolder() + name).contains("\xef\xbf\xbd"));
    if (name == u"new_template_php.txt") {
        // The template in use is now the built-in one, and it must not be saved as if the user had
        // written it. For mru.ini the test leaves open whether a new file exists.
        QVERIFY(!QFile::exists(userDataFolder() + name));
        QCOMPARE(m_window->newPhpTemplate(), builtInNewPhpTemplate());
    }
}

void TestUserFiles::unchangedFilesAreNotRewritten()
{
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("kept.php"));
    QVERIFY(writeFile(doc, "<?php\n"));
    const QStringList names = {QStringLiteral("new_template_php.txt"),
                               QStringLiteral("LastOpenedFiles.txt"), QStringLiteral("mru.ini")};
    QVERIFY(writeFile(userDataFolder() + names[0], "<?php\r\n// mine\r\n"));
    // The session starts and ends with the same state: the document is both the only open file and
    // the only recent one, so closing has nothing new to store.
    QVERIFY(writeFile(userDataFolder() + names[1], (doc + "\r\n").toUtf8()));
    RecentFiles recent;
    recent.add(doc);
    QVERIFY(recent.save(userDataFolder() + names[2]));
    QMap<QString, ino_t> inodes;
    for (const QString &name : names)
        inodes.insert(name, inodeOf(userDataFolder() + name));

    start();
    // Closing before the document is back could end the session with a different list of open
    // files.
    QTRY_VERIFY(m_window->workspace()->documentAt(doc));
    QVERIFY(stop());
    // An atomic write would have made new files (new inodes): none was written.
    for (const QString &name : names)
        QVERIFY2(inodeOf(userDataFolder() + name) == inodes.value(name), qPrintable(name));
    QVERIFY(m_told.isEmpty());
}

// Of three recent entries, one names a local file that was never created. Opening the menu must
// drop it from the menu and from the stored list.
void TestUserFiles::recentMenuDropsDeletedFiles()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.php"));
    const QString gone = dir.filePath(QStringLiteral("gone.php"));
    QVERIFY(writeFile(kept, "<?php\n"));
    RecentFiles recent;
    recent.add(gone);
    recent.add(kept);
    // A remote entry has no local file to look for, and must not be taken for a deleted one.
    recent.add(QStringLiteral("ftp://ann@example.org:21/site/index.php"));
    QVERIFY(recent.save(userDataFolder() + QStringLiteral("mru.ini")));
    start();
    QMenu *file = m_window->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(file);
    QMenu *menu = nullptr;
    for (QAction *a : file->actions()) {
        if (a->menu() && a->text().contains(QStringLiteral("Recent")))
            menu = a->menu();
    }
    QVERIFY(menu);
    // Emitting the signal by hand runs whatever fills the menu on opening, without a popup that
    // would wait for input.
    emit menu->aboutToShow();
    QStringList shown;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->text() != u"Clear...")
            shown << a->text();
    }
    // Checked before the entries are read, since a failed QCOMPARE leaves the test and so keeps
    // the indexes below in range.
    QCOMPARE(shown.size(), 2);
    // Newest first: the remote entry was added last and leads, then comes the kept file. Comparing
    // only the ends allows for a prefix in the item text.
    QVERIFY(shown[0].endsWith(QStringLiteral("index.php")));
    QVERIFY(shown[1].endsWith(kept));
    // Read back while the window is still open, so the shortened list must have been saved when
    // the menu opened, not at closing.
    RecentFiles stored;
    QVERIFY(stored.load(userDataFolder() + QStringLiteral("mru.ini")));
    QVERIFY(!stored.items().contains(gone));
    QCOMPARE(stored.items().size(), 2);
}

// Saving through a new file and a rename would give this path a new inode and leave the other name
// with the old text. The save has to write into the existing file.
void TestUserFiles::savingKeepsHardLinks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("linked.php"));
    const QString other = dir.filePath(QStringLiteral("other-name.php"));
    QVERIFY(writeFile(path, "<?php echo 1;\n"));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData())
            == 0);
    const ino_t inode = inodeOf(path);
    start();
    m_window->workspace()->openLocation(path);
    QTRY_VERIFY(m_window->workspace()->documentAt(path));
    TMainChildForm *doc = m_window->workspace()->documentAt(path);
    doc->EditMemo()->setCursorPosition(1, 0);
    doc->EditMemo()->insert(QStringLiteral("echo 2;\n"));
    QVERIFY(doc->saveAndWait());
    // One file with two names, both showing the saved text; no safety copy is left over.
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(readFile(other), readFile(path));
    QVERIFY(readFile(path).contains("echo 2;"));
    // Just the two linked names may remain. Hidden files are listed too, so a leftover copy
    // starting with a dot would also count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_MAIN(TestUserFiles)
#include "tst_userfiles.moc"
