#include "insight/codemanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <set>
#include <thread>

using namespace tessellon;

namespace {

class FakeEditor : public CodeEditorInterface
{
public:
    explicit FakeEditor(QString location, QStringList lines = {})
        : m_location(std::move(location)), m_lines(std::move(lines)) {}
    QByteArray textUtf8() const override { return m_lines.join(u'\n').toUtf8(); }
    CodePos caret() const override { return {1, 1}; }
    QString location() const override { return m_location; }
    QString m_location;
    QStringList m_lines;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only if every byte was taken. The file is closed on return, so its content is
    // complete before a manager reads it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Records the worker's reports on this thread (queued), unlike a direct QSignalSpy, which
// would append on the worker thread while the test reads.
class Recorder : public QObject
{
public:
    // The recorder is the context of both connections, so reports from a worker wait until this
    // thread processes events; without that the lists do not grow. Lambdas need no slots, so the
    // class does without Q_OBJECT.
    explicit Recorder(CodeManager *m)
    {
        connect(m, &CodeManager::fileProcessed, this,
                [this](const QString &name, CodeProcessState state) {
                    events.append({name, state});
                });
        connect(m, &CodeManager::threadStatus, this, [this](bool w) { working.append(w); });
    }
    QList<QPair<QString, CodeProcessState>> events;
    QList<bool> working;
};

// Counts instead of just searching, so a test can demand exactly one report and notice a second
// parse.
int countFor(const Recorder &r, const QString &name, CodeProcessState state)
{
    int n = 0;
    for (const auto &e : r.events)
        if (e.first == name && e.second == state)
            ++n;
    return n;
}

// The kinds are combined as bits, and an empty file name searches all files. Names are sorted for
// comparison but repeats are kept, so the size is the number of declarations.
QStringList declarationNames(CodeManager &m, unsigned kinds, const QString &file = {})
{
    std::vector<CodeSearchRec> found;
    m.findDeclarations(kinds, found, {}, file);
    QStringList names;
    for (const CodeSearchRec &r : found)
        names << QString::fromUtf8(r.name);
    names.sort();
    return names;
}

} // namespace

class TestCodeManager : public QObject
{
    Q_OBJECT

private slots:
    void requeuedWhilePublishingWithManyWorkers();
    void decode_data();
    void decode();
    void parsesClosedAndOpenFiles();
    void filesAddedAndRemovedInBulk();
    void fiveEditsOneReparse();
    void removeDuringParseNeverPublishes();
    void removeBetweenParseAndPublish();
    void changedDuringParseIsParsedAgain_data();
    void changedDuringParseIsParsedAgain();
    void loadReportsPerBatch();
    void requeuedDocumentGoesFirstDuringALoad();
    void missingFileFailsAndStaysOutOfSearches();
    void findDeclarationsAgreesWithGrep();
    void symlinkLoopFinishes();
    void loadFromBackgroundThreadWhileReading();
    void destroyMidLoad();
};

void TestCodeManager::requeuedWhilePublishingWithManyWorkers()
{
    // With several workers, an open file queued again right after its model was swapped in
    // (the worker that parsed it is still letting go of it) must not be taken by a second
    // worker at the same time, and removing it then must not free it under that worker.
    CodeManager m;
    m.setWorkerCount(4);
    // With no delay after a change, the file is queued again at once, which is what this test
    // needs to hit the narrow moment.
    m.setWaitAfterFileChange(0);
    m.startThread();
    QSignalSpy published(&m, &CodeManager::filePublished);
    // Keeps each editor alive until the end of the test, since the manager is given plain pointers
    // to them.
    std::vector<std::unique_ptr<FakeEditor>> editors;
    for (int round = 0; round < 40; ++round) {
        // Four names take turns over 40 rounds, so each is added and removed ten times and may
        // come back while work on its earlier entry is still finishing.
        const QString name = QStringLiteral("/virtual/f%1.php").arg(round % 4);
        editors.push_back(std::make_unique<FakeEditor>(
            name, QStringList{"<?php", "class R" + QString::number(round) + " {}"}));
        FakeEditor *editor = editors.back().get();
        m.addOpenFile(name, editor);
        m.setActiveEditor(editor);
        for (int k = 0; k < 3; ++k) {
            QVERIFY(m.waitForFile(name, 10000));
            m.documentChanged(editor);
            QCoreApplication::processEvents();
        }
        // Comes straight after the third change, when a parse of this file may be waiting or under
        // way.
        m.removeFile(name);
    }
    m.setActiveEditor(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(m.isWorking(), false, 10000);
    // Each round waits for its file, so at least one publication per round is expected.
    QVERIFY(published.size() >= 40);
}

void TestCodeManager::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString cafe = QStringLiteral("class Caf\u00e9 {}");
    QTest::newRow("utf-8") << cafe.toUtf8() << cafe;
    QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbf") + cafe.toUtf8() << cafe;
    // A single byte E9 followed by a space is not valid UTF-8, so the decoder has to fall back to
    // the one-byte code page.
    QTest::newRow("windows-1252") << QByteArray("class Caf\xe9 {}") << cafe;
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two apart.
    QTest::newRow("cp1252 euro") << QByteArray("$a = '\x80';") << QStringLiteral("$a = '\u20ac';");
    QByteArray le("\xff\xfe");
    for (QChar c : cafe)
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::newRow("utf-16 le mark") << le << cafe;
    // High byte first and no mark: the letter c becomes 00 63. The encoding has to be recognised
    // from the bytes alone.
    QByteArray be;
    for (QChar c : cafe)
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    QTest::newRow("utf-16 be without mark") << be << cafe;
    // A sequence that looks like UTF-8 but is cut off by the end decides nothing.
    QTest::newRow("cut utf-8") << QByteArray("ab\xc3") << QStringLiteral("ab\u00c3");
}

void TestCodeManager::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(codeDecodeFileBytes(bytes), text);
    // A carriage return with line feed ends one line, not two; a lone return, a lone feed and the
    // Unicode line separator end one each.
    QCOMPARE(codeSplitLines(QStringLiteral("a\r\nb\rc\nd\u2028e")),
             (QStringList{"a", "b", "c", "d", "e"}));
}

void TestCodeManager::parsesClosedAndOpenFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.php"));
    QVERIFY(writeFile(path, "<?php\nclass Disk { function m($x) { $y = 1; } }\n"
                            "?><style>.hint {}</style>"));
    CodeManager m;
    // The spy is in place before the thread starts, so the first publication cannot slip past it.
    QSignalSpy published(&m, &CodeManager::filePublished);
    m.addFile(path);
    m.startThread();
    QVERIFY(published.wait(10000));
    QCOMPARE(declarationNames(m, DeclClasses | DeclFunctions), (QStringList{"Disk", "m"}));
    // Closed files keep only declarations: the method body is gone.
    m.withFile(path, [](const CodeFileContainer *c, int) {
        // A failed check here leaves only the lambda; the test function itself goes on.
        QVERIFY(c);
        const CodeItem *cls = c->list(CodeContainer::Classes)->get(0);
        QVERIFY(!cls->container->list(CodeContainer::Functions)->get(0)->body);
    });
    std::vector<CodeSearchRec> css;
    // Class selectors are found without regard to case, but the leading sign counts: asked for as
    // an id, the same name gives nothing, and the earlier hit is cleared from the vector.
    m.findCssSelectors(QStringLiteral(".HINT"), css);
    QCOMPARE(css.size(), size_t(1));
    m.findCssSelectors(QStringLiteral("#hint"), css);
    QCOMPARE(css.size(), size_t(0));

    // Opened in an editor, the editor's text wins.
    FakeEditor editor(path, {"<?php", "class Editor { function e() { $local = 1; } }"});
    m.documentOpened(path, &editor);
    QVERIFY(published.wait(10000));
    QCOMPARE(declarationNames(m, DeclClasses), QStringList{"Editor"});
    m.withFile(path, [](const CodeFileContainer *c, int) {
        QVERIFY(c);
        const CodeItem *cls = c->list(CodeContainer::Classes)->get(0);
        // The opposite of the closed file above: while a file is open its method bodies are kept.
        QVERIFY(cls->container->list(CodeContainer::Functions)->get(0)->body);
    });
    // Closing the editor re-reads the file from disk.
    m.editorClosed(&editor);
    QVERIFY(published.wait(10000));
    QCOMPARE(declarationNames(m, DeclClasses), QStringList{"Disk"});
}

void TestCodeManager::filesAddedAndRemovedInBulk()
{
    // A project's files arrive and leave in one call each; an open document among them and
    // names never added are handled as the one-file calls handle them.
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 300; ++i) {
        files << dir.filePath(QStringLiteral("c%1.php").arg(i));
        QVERIFY(writeFile(files.last(), "<?php\nclass C" + QByteArray::number(i) + " {}\n"));
    }
    CodeManager m;
    m.setWorkerCount(2);
    m.startThread();
    FakeEditor editor(files.first(), {"<?php", "class Open {}"});
    m.addOpenFile(files.first(), &editor);
    m.addFiles(files + files.mid(0, 10)); // repeats are known already
    for (const QString &file : std::as_const(files))
        QVERIFY2(m.waitForFile(file, 10000), qPrintable(file));
    QCOMPARE(declarationNames(m, DeclClasses).size(), 300);
    QVERIFY(declarationNames(m, DeclClasses).contains(QStringLiteral("Open")));

    QSignalSpy removed(&m, &CodeManager::filesRemoved);
    m.removeFiles(files.mid(1) + QStringList{dir.filePath(QStringLiteral("never.php"))});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(declarationNames(m, DeclClasses), QStringList{"Open"});
    {
        // The program-wide class index lost the removed files' classes, and only those.
        std::lock_guard lock(m.itemManager()->indexLock());
        const auto &classes = m.itemManager()->classList().items();
        QCOMPARE(int(classes.size()), 1);
        QCOMPARE(classes.front()->name, QByteArray("Open"));
    }
    m.removeFiles({dir.filePath(QStringLiteral("never.php"))});
    QCOMPARE(removed.size(), 1); // nothing known went, nothing to say
    m.editorClosed(&editor);
}

void TestCodeManager::fiveEditsOneReparse()
{
    CodeManager m;
    // The five edits come about 20 ms apart, well within the 300 ms delay, so each one restarts
    // the wait before it can run out.
    m.setWaitAfterFileChange(300);
    Recorder processed(&m);
    QSignalSpy published(&m, &CodeManager::filePublished);
    // There is no such file on disk, so the declarations can only come from the editor.
    const QString name = QStringLiteral("/nonexistent/edited.php");
    FakeEditor editor(name, {"<?php", "function first() {}"});
    m.addFile(name);
    m.documentOpened(name, &editor);
    // The result tells whether the active editor changed: true the first time, false when the same
    // one is set again.
    QVERIFY(m.setActiveEditor(&editor));
    QVERIFY(!m.setActiveEditor(&editor));
    m.startThread();
    QVERIFY(published.wait(10000));
    const int before = countFor(processed, name, CodeProcessState::Begin);
    QCOMPARE(before, 1);
    for (int i = 0; i < 5; ++i) {
        editor.m_lines << QStringLiteral("function edit%1() {}").arg(i);
        m.documentChanged(&editor);
        QTest::qWait(20); // the user types; the debounce keeps restarting
    }
    QVERIFY(published.wait(10000));
    QCOMPARE(countFor(processed, name, CodeProcessState::Begin), before + 1);
    // The function first plus edit0 to edit4: the one parse has seen all five edits.
    QCOMPARE(declarationNames(m, DeclFunctions).size(), 6);
    // Nothing else is pending: a further wait of twice the debounce brings no parse.
    QVERIFY(!published.wait(2 * m.waitAfterFileChange()));
    QCOMPARE(countFor(processed, name, CodeProcessState::Begin), before + 1);
    QVERIFY(m.waitForFile(name, 1000));
}

void TestCodeManager::removeDuringParseNeverPublishes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.php"));
    QByteArray text = "<?php\n";
    for (int i = 0; i < 2000; ++i)
        text += "class C" + QByteArray::number(i) + " { function f($a = 1) { $b = $a; } }\n";
    QVERIFY(writeFile(path, text));
    CodeManager m;
    Recorder processed(&m);
    QSignalSpy published(&m, &CodeManager::filePublished);
    const qint64 baseline = m.itemCount();
    m.parseLock().lock(); // the worker stops right before parsing
    m.addFile(path);
    m.startThread();
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, path, CodeProcessState::Processing) == 1, 10000);
    // The worker has announced the parse but is stopped at the lock. The entry must disappear from
    // the count at once, even though the worker is not done with the file.
    m.removeFile(path);
    QCOMPARE(m.fileCount(), 0);
    m.parseLock().unlock();
    // The End report comes for a removed file too, which gives the test a sure sign that the
    // worker has finished before it checks that nothing was published.
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, path, CodeProcessState::End) == 1, 10000);
    QCOMPARE(published.size(), 0);
    QVERIFY(declarationNames(m, DeclAll).isEmpty());
    // Items made for the removed file must be freed again, not merely left out of searches.
    QCOMPARE(m.itemCount(), baseline);
    QVERIFY(!m.waitForFile(path, 200));
}

void TestCodeManager::removeBetweenParseAndPublish()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.php"));
    QVERIFY(writeFile(path, "<?php class Quick {}"));
    CodeManager m;
    Recorder processed(&m);
    QSignalSpy published(&m, &CodeManager::filePublished);
    // The count rises as soon as the worker creates items. Polling it shows that the parse has
    // begun without running the event loop, which would let the publication through.
    const qint64 baseline = m.itemCount();
    m.addFile(path);
    m.startThread();
    // No events are processed here, so the publish step (which runs on this thread) waits.
    while (m.itemCount() == baseline)
        QThread::yieldCurrentThread();
    m.parseLock().lock(); // the parse has finished once this returns
    m.parseLock().unlock();
    m.removeFile(path);
    // Only now are events processed, so the publish step finds the file already removed and has to
    // throw the model away.
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, path, CodeProcessState::End) == 1, 10000);
    QCOMPARE(published.size(), 0);
    QCOMPARE(m.fileCount(), 0);
    QCOMPARE(m.itemCount(), baseline);
}

void TestCodeManager::changedDuringParseIsParsedAgain_data()
{
    QTest::addColumn<bool>("openDuringParse");
    // A document that is not the active one changes (replace in all documents) while the
    // worker parses its older text.
    QTest::newRow("edit of an open document") << false;
    // A file being read from disk is opened in an editor meanwhile: the editor's text wins.
    QTest::newRow("closed file opened") << true;
}

void TestCodeManager::changedDuringParseIsParsedAgain()
{
    QFETCH(bool, openDuringParse);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.php"));
    QVERIFY(writeFile(path, "<?php class OnDisk {}"));
    CodeManager m;
    m.setWorkerCount(1);
    Recorder processed(&m);
    QSignalSpy published(&m, &CodeManager::filePublished);
    FakeEditor editor(path, {"<?php", "class Old {}"});
    if (openDuringParse)
        m.addFile(path);
    else
        m.addOpenFile(path, &editor);
    m.parseLock().lock(); // the worker stops with the older text, right before parsing
    m.startThread();
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, path, CodeProcessState::Processing) == 1, 10000);
    editor.m_lines = QStringList{"<?php", "class Edited {}"};
    if (openDuringParse)
        m.documentOpened(path, &editor);
    else
        m.documentChanged(&editor);
    m.parseLock().unlock();
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, path, CodeProcessState::End) == 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 2, 10000);
    QCOMPARE(declarationNames(m, DeclClasses), QStringList{"Edited"});
    QVERIFY(!published.wait(300)); // and nothing more
}

void TestCodeManager::loadReportsPerBatch()
{
    // A load wakes the UI thread once per batch of files, not once or more per file, and the
    // reports add up to every file, an unreadable one counted as failed.
    QTemporaryDir dir;
    const int files = 600;
    for (int i = 0; i < files; ++i) {
        const QString sub = dir.filePath(QStringLiteral("p%1").arg(i % 7));
        QVERIFY(QDir().mkpath(sub));
        QVERIFY(writeFile(sub + QStringLiteral("/f%1.php").arg(i),
                          "<?php namespace N; class B" + QByteArray::number(i)
                              + " { public function m() {} }"));
    }
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing-here")),
                        dir.filePath(QStringLiteral("dangling.php"))));
    CodeManager m;
    m.setWorkerCount(2);
    QSignalSpy batches(&m, &CodeManager::batchProcessed);
    QSignalSpy published(&m, &CodeManager::filePublished);
    QSignalSpy batchesPublished(&m, &CodeManager::batchPublished);
    CodeExtensionFilter filter;
    const CodeManager::LoadResult r = m.loadProjectAndWait({{dir.path(), true}}, filter);
    QCOMPARE(r.files, files + 1);
    QCOMPARE(r.failed, 1);
    int sum = 0;
    int failed = 0;
    for (const QList<QVariant> &b : std::as_const(batches)) {
        sum += b.at(0).toInt();
        failed += b.at(1).toInt();
    }
    QCOMPARE(sum, files + 1);
    QCOMPARE(failed, 1);
    QCOMPARE(published.size(), files);
    QVERIFY2(batches.size() * 4 <= files, qPrintable(QString::number(batches.size())));
    // Whoever rebuilds from every model hears of it once per batch too.
    QVERIFY(!batchesPublished.isEmpty());
    QVERIFY(batchesPublished.size() <= batches.size());
    QCOMPARE(declarationNames(m, DeclClasses).size(), files);
    QCOMPARE(m.fileCount(), files);
}

void TestCodeManager::requeuedDocumentGoesFirstDuringALoad()
{
    // A worker resumes its look for waiting files where it stopped; a document queued again
    // in front of that point (its text changed) must still be the next file it takes, not
    // wait for the rest of the load.
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1.php").arg(i)),
                          "<?php class L" + QByteArray::number(i) + " {}"));
    CodeManager m;
    m.setWorkerCount(1);
    CodeExtensionFilter filter;
    QCOMPARE(m.loadProject({{dir.path(), true}}, filter), 300);
    const QString name = QStringLiteral("/virtual/open.php");
    FakeEditor editor(name, {"<?php", "class First {}"});
    m.addOpenFile(name, &editor); // in front of the project's files
    QStringList order;
    bool paused = false;
    connect(&m, &CodeManager::filePublished, this, [&](const QString &file) {
        order << file;
        if (file != name || paused)
            return;
        // Right inside the hand-off, before the worker takes its next file: hold it before
        // its next parse and queue the document again.
        paused = true;
        m.parseLock().lock();
        editor.m_lines = QStringList{"<?php", "class Second {}"};
        m.documentChanged(&editor);
        QTimer::singleShot(0, this, [&] { m.parseLock().unlock(); });
    });
    m.startThread();
    QTRY_VERIFY_WITH_TIMEOUT(order.count(name) == 2, 10000);
    const qsizetype first = order.indexOf(name);
    QCOMPARE(order.at(first + 1), name);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 302, 10000);
    QCOMPARE(declarationNames(m, DeclClasses, name), QStringList{"Second"});
}

void TestCodeManager::missingFileFailsAndStaysOutOfSearches()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.php"));
    const QString gone = dir.filePath(QStringLiteral("gone.php"));
    QVERIFY(writeFile(good, "<?php function present() {}"));
    CodeManager m;
    Recorder processed(&m);
    // The missing file is queued first, so its failure must not keep the next one from being
    // parsed.
    m.addFile(gone);
    m.addFile(good);
    m.startThread();
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, gone, CodeProcessState::End) == 1
                                 && countFor(processed, good, CodeProcessState::End) == 1,
                             10000);
    QCOMPARE(countFor(processed, gone, CodeProcessState::Failed), 1);
    // A file that cannot be read loses its entry instead of staying on as an empty one.
    QCOMPARE(m.fileCount(), 1);
    QCOMPARE(declarationNames(m, DeclAll), QStringList{"present"});
    QVERIFY(!m.waitForFile(gone, 200));
    // Added again, it is a new entry and fails again rather than being found stale.
    m.addFile(gone);
    QTRY_VERIFY_WITH_TIMEOUT(countFor(processed, gone, CodeProcessState::Failed) == 2, 10000);
}

void TestCodeManager::findDeclarationsAgreesWithGrep()
{
    const QString tree = QStringLiteral("/usr/share/php/adodb");
    if (!QFileInfo(tree).isDir())
        QSKIP("libphp-adodb is not installed");
    CodeManager m;
    Recorder status(&m);
    CodeExtensionFilter filter;
    const int added = m.loadProject({{tree, true}}, filter);
    QVERIFY(added > 100);
    m.startThread();
    // An empty list means no report has arrived yet, which must not be taken for idle; only a last
    // report of false counts.
    QTRY_VERIFY_WITH_TIMEOUT(!status.working.isEmpty() && !status.working.last(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!m.isWorking(), 60000);

    std::vector<CodeSearchRec> all;
    m.findDeclarations(DeclClasses, all);
    std::set<QByteArray> names;
    for (const CodeSearchRec &r : all)
        if (r.y > 0)
            names.insert(r.name);
    QVERIFY(names.size() > 50);
    int checked = 0;
    for (const QByteArray &name : names) {
        // Takes every ninth name, starting with the first: 90 names would give 10 runs of grep.
        if (checked++ % 9)
            continue; // a sample keeps the grep runs few
        std::vector<CodeSearchRec> found;
        QVERIFY(!m.findDeclarations(DeclClasses, found, name));
        std::set<QString> ours;
        for (const CodeSearchRec &r : found)
            ours.insert(r.fileName + u':' + QString::number(r.y));
        QProcess grep;
        // The pattern accepts abstract and final before the class and demands a character that
        // cannot belong to a name, or the end of the line, after it, so a longer name with the
        // same start is not counted.
        grep.start(QStringLiteral("grep"),
                   {QStringLiteral("-rnE"), QStringLiteral("--include=*.php"),
                    QStringLiteral("^[[:space:]]*((abstract|final)[[:space:]]+)*class[[:space:]]+")
                        + QString::fromUtf8(name) + QStringLiteral("([^A-Za-z0-9_]|$)"),
                    tree});
        QVERIFY(grep.waitForFinished(30000));
        std::set<QString> theirs;
        for (const QString &line : QString::fromUtf8(grep.readAllStandardOutput()).split(u'\n'))
            if (!line.isEmpty())
                theirs.insert(line.section(u':', 0, 1));
        // Both sets hold file and line joined by a colon, cut from the front of grep's output.
        // Comparing them whole catches missing declarations as well as invented ones.
        QVERIFY2(ours == theirs, name.constData());
    }
}

void TestCodeManager::symlinkLoopFinishes()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("a/b")));
    QVERIFY(writeFile(root + QStringLiteral("/top.php"), "<?php function top() {}"));
    QVERIFY(writeFile(root + QStringLiteral("/a/b/deep.php"), "<?php function deep() {}"));
    QVERIFY(writeFile(root + QStringLiteral("/a/notes.txt"), "not parsed"));
    // One link leads back to the root and the other to a, so following them blindly would give
    // ever longer paths to the same files.
    QVERIFY(QFile::link(root, root + QStringLiteral("/a/b/loop")));
    QVERIFY(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/b/up")));
    CodeManager m;
    CodeExtensionFilter filter;
    QCOMPARE(m.loadProject({{root, true}}, filter), 2);
    // The text file belongs to the project but not to the two files to parse. Each file is counted
    // once although the links offer more ways to reach it.
    QCOMPARE(m.projectFiles().size(), 3);
    QSignalSpy published(&m, &CodeManager::filePublished);
    m.startThread();
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 2, 10000);
    QCOMPARE(declarationNames(m, DeclFunctions), (QStringList{"deep", "top"}));
}

void TestCodeManager::loadFromBackgroundThreadWhileReading()
{
    // Project loading runs off the UI thread while the UI thread searches and the worker
    // parses; the sanitizer builds check the locking.
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1.php").arg(i)),
                          "<?php class K" + QByteArray::number(i) + " extends Base {}"));
    CodeManager m;
    m.startThread();
    CodeExtensionFilter filter;
    // Set on the loader thread and polled here, hence atomic.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int round = 0; round < 5; ++round)
            m.loadProject({{dir.path(), true}}, filter);
        done = true;
    });
    std::vector<CodeSearchRec> found;
    while (!done) {
        // The results do not matter inside this loop; the calls are there to read while others
        // write. Events are processed so that finished models can be published on this thread.
        m.findDeclarations(DeclClasses, found, "K7");
        m.itemManager()->findClasses("K3");
        QCoreApplication::processEvents();
    }
    // Joined before the final check, since a failed check returns and destroying a thread that is
    // still joinable ends the program. Five loads of one folder must still give 40 classes, not
    // 200.
    loader.join();
    QTRY_COMPARE_WITH_TIMEOUT(declarationNames(m, DeclClasses).size(), 40, 10000);
}

void TestCodeManager::destroyMidLoad()
{
    QStringList roots{QStringLiteral("/usr/share/php"), QStringLiteral("/usr/share/php-geshi")};
    // Created on the heap so that the test picks the moment of destruction and can time it.
    auto *m = new CodeManager;
    QSignalSpy published(m, &CodeManager::filePublished);
    CodeExtensionFilter filter;
    std::vector<CodeProjectRoot> r;
    for (const QString &p : roots)
        r.push_back({p, true});
    if (m->loadProject(r, filter) < 20) {
        // The skip leaves the function, so the manager is deleted before it.
        delete m;
        QSKIP("no PHP library tree to load");
    }
    m->startThread();
    // Waits until some models are out, so that the deletion falls into running work and not before
    // its start.
    QTRY_VERIFY_WITH_TIMEOUT(published.size() >= 3, 10000);
    QElapsedTimer t;
    t.start();
    delete m; // must neither hang nor touch freed entries
    qInfo("manager destroyed mid-load in %lld ms", t.elapsed());
}

QTEST_GUILESS_MAIN(TestCodeManager)
#include "tst_codemanager.moc"
