// The local file system on real temporary trees: recursive delete, copy and move with the
// clash question, failed reloads, atomic saves, rename rules, registries and slow storage.

#include "projects/fsexecutor.h"
#include "projects/fslocal.h"
#include "projects/fstree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace tessellon;

namespace {

// Makes missing parent folders first, so a test can build a deep tree just by naming its files,
// and replaces a file that exists. QVERIFY leaves only this helper on failure: the test is marked
// as failed, but its caller carries on. The file is flushed and closed when it goes out of scope,
// so the content is on disk when the call returns.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that can't be opened gives "<missing>" and not an empty array, so a comparison with empty
// content, as in createFile, also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs `diff -r` and returns its exit code (0: the trees are equal).
int diffTrees(const QString &a, const QString &b)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    // This is also false when diff could not be started, so a machine without the tool gives -1.
    // The caller compares with 0 and fails then, instead of taking the trees as equal.
    if (!diff.waitForFinished(30000))
        return -1;
    return diff.exitCode();
}

// Compares names exactly, case included, and returns -1 when no child matches. An index is good
// only until the child list changes, so the tests look it up right before they use it.
int indexOfName(const TFSBaseItemPtr &folder, const QString &name)
{
    for (int i = 0; i < folder->GetChildCount(); ++i) {
        if (folder->GetChild(i)->GetName() == name)
            return i;
    }
    return -1;
}

} // namespace

// Qt Test runs these slots in the order declared. A slot ending in _data supplies rows for the
// slot of the same name, which then runs once per row. The questions, the write step and the slow
// check are set through static functions shared by the whole process, so cleanup has to reset them
// between tests.
class TestFSLocal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void deleteThreeLevelTree();
    void copyAnsweredYesToAll();
    void moveAnsweredNoKeepsSource();
    void failedReloadStillAsks();
    void copyRefusesLinkLoop();
    void saveIsAtomic();
    void rename_data();
    void rename();
    void folderRenameRekeysLiveItems();
    void registryIsCaseSensitive();
    void listingOffUiThreadKeepsOneItemPerPath();
    void createFile();
    void slowByMountInfo_data();
    void slowByMountInfo();
    void slowItemsRunInBackground();
};

void TestFSLocal::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without an executor to take background actions.
    QVERIFY(TFSActionExecutor::instance());
}

// Runs after each test function and each data row, also when the test failed and returned early.
// The question handlers capture local variables of the test by reference, and those are gone by
// now; a handler left in place would write to dead variables when a later test caused a question.
void TestFSLocal::cleanup()
{
    TFSQuestions::setReplaceQuestion({});
    TFSQuestions::setCreateQuestion({});
    TFSLocalFileSystem::setWriteStep({});
    TFSLocalFileSystem::setSlowCheck({});
}

void TestFSLocal::cleanupTestCase()
{
    // Comes after the last test, since the tests before it need the executor for their queued
    // actions.
    TFSActionExecutor::shutdown();
}

void TestFSLocal::deleteThreeLevelTree()
{
    QTemporaryDir tmp;
    // Stands outside the tree to be deleted. If the delete followed the link made below, keep.txt
    // would be lost and the last content check would fail.
    QTemporaryDir outside;
    const QString top = tmp.filePath(QStringLiteral("top"));
    writeFile(top + QStringLiteral("/y.txt"), "y");
    writeFile(top + QStringLiteral("/a/x.txt"), "x");
    writeFile(top + QStringLiteral("/a/b/c.txt"), "c");
    // A folder with no files in it gets no removal by way of its content, so it has to be handled
    // for its own sake before "a" can go.
    QVERIFY(QDir().mkpath(top + QStringLiteral("/a/empty")));
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
    // A link to a folder elsewhere is removed as a link; what it points to survives.
    QVERIFY(QFile::link(outside.path(), top + QStringLiteral("/a/b/link")));

    auto root = TFSLocalFileSystem::directoryItem(tmp.path());
    // DeleteChild takes an index into the child list, so the list has to be filled first. A local
    // folder reloads at once, which is why the state can be compared without waiting.
    QCOMPARE(root->Reload()->GetState(), TFSActionState::Done);
    // A set of addresses counts different actions and not calls: the handler may be told of the
    // same action more than once, as when it enters and leaves the queue. The pointers are only
    // compared, never followed.
    QSet<TFSAction *> queued;
    const int queueId =
        TFSAction::AddQueueHandler([&](const TFSActionPtr &a) { queued.insert(a.get()); });

    TFSActionPtr action = root->DeleteChild(indexOfName(root, QStringLiteral("top")));
    QVERIFY(action);
    // The delete plans sub-actions, so it moves to the queue as one composite action.
    QTRY_COMPARE_WITH_TIMEOUT(action->GetState(), TFSActionState::Done, 30000);
    QVERIFY(!QFileInfo::exists(top));
    // The parent's list has dropped the item by itself; no second Reload was needed.
    QCOMPARE(indexOfName(root, QStringLiteral("top")), -1);
    QCOMPARE(readFile(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
    // A sub-action put in the queue on its own would have added a second address here.
    QCOMPARE(queued.size(), 1);
    QVERIFY(queued.contains(action.get()));
    // After success the composite has let go of its planned steps.
    QVERIFY(action->subActions().isEmpty());
    // The handler refers to the local set, so it must be gone before the set is.
    TFSAction::RemoveQueueHandler(queueId);
}

// Of the four source files two clash, index.php and css/a.css, while css/b.css and img/x/y.txt are
// new. Answering the first question with YesToAll must settle the second clash too, so the handler
// is called once.
void TestFSLocal::copyAnsweredYesToAll()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("site/index.php")), "<?php echo 1;");
    writeFile(src.filePath(QStringLiteral("site/css/a.css")), "a{}");
    writeFile(src.filePath(QStringLiteral("site/css/b.css")), "b{}");
    writeFile(src.filePath(QStringLiteral("site/img/x/y.txt")), "deep");
    writeFile(dst.filePath(QStringLiteral("site/index.php")), "old index");
    writeFile(dst.filePath(QStringLiteral("site/css/a.css")), "old a");
    int asked = 0;
    QString lastQuestion;
    TFSQuestions::setReplaceQuestion([&](const QString &text, const QString &, const QString &) {
        ++asked;
        lastQuestion = text;
        return TFSClashAnswer::YesToAll;
    });

    auto srcRoot = TFSLocalFileSystem::directoryItem(src.path());
    auto dstRoot = TFSLocalFileSystem::directoryItem(dst.path());
    auto site = TFSLocalFileSystem::directoryItem(src.filePath(QStringLiteral("site")));
    // The target folder receives the call; the arguments are the folder the item comes from, the
    // item itself, the kind of drop and a position, where -1 asks for no particular place.
    TFSActionPtr action = dstRoot->DragDrop(srcRoot, site, fsdkCopy, -1);
    QTRY_COMPARE_WITH_TIMEOUT(action->GetState(), TFSActionState::Done, 30000);
    QCOMPARE(asked, 1);
    QVERIFY(lastQuestion.contains(QStringLiteral("already exists")));
    // Equal trees are possible because each file in the destination also has a counterpart in the
    // source. A file found only in the destination would make diff return 1.
    QCOMPARE(diffTrees(src.filePath(QStringLiteral("site")), dst.filePath(QStringLiteral("site"))),
             0);
    // A copy leaves its source in place, unlike the move in the next test.
    QVERIFY(QFileInfo::exists(src.filePath(QStringLiteral("site/index.php"))));
}

// Mixes the three cases of a move: keep.txt clashes and is answered No, move1.txt clashes and is
// answered Yes, and sub/move2.txt meets nothing. That makes two questions. The folder "site"
// exists on both sides as well, but folders are merged without asking.
void TestFSLocal::moveAnsweredNoKeepsSource()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("site/keep.txt")), "source keep");
    writeFile(src.filePath(QStringLiteral("site/move1.txt")), "new move1");
    writeFile(src.filePath(QStringLiteral("site/sub/move2.txt")), "move2");
    writeFile(dst.filePath(QStringLiteral("site/keep.txt")), "dest keep");
    writeFile(dst.filePath(QStringLiteral("site/move1.txt")), "old move1");
    int asked = 0;
    TFSQuestions::setReplaceQuestion(
        [&](const QString &, const QString &, const QString &incoming) {
            ++asked;
            // Decides by the incoming path and not by the number of the call, so the test doesn't
            // depend on the order in which the folder lists its files.
            return incoming.endsWith(QStringLiteral("keep.txt")) ? TFSClashAnswer::No
                                                                 : TFSClashAnswer::Yes;
        });

    auto srcRoot = TFSLocalFileSystem::directoryItem(src.path());
    auto dstRoot = TFSLocalFileSystem::directoryItem(dst.path());
    auto site = TFSLocalFileSystem::directoryItem(src.filePath(QStringLiteral("site")));
    TFSActionPtr action = dstRoot->DragDrop(srcRoot, site, fsdkMove, -1);
    QTRY_COMPARE_WITH_TIMEOUT(action->GetState(), TFSActionState::Done, 30000);
    QCOMPARE(asked, 2);
    // The file answered No stays where it was, and so does the folder holding it.
    QCOMPARE(readFile(src.filePath(QStringLiteral("site/keep.txt"))), QByteArray("source keep"));
    QCOMPARE(readFile(dst.filePath(QStringLiteral("site/keep.txt"))), QByteArray("dest keep"));
    QCOMPARE(readFile(dst.filePath(QStringLiteral("site/move1.txt"))), QByteArray("new move1"));
    QCOMPARE(readFile(dst.filePath(QStringLiteral("site/sub/move2.txt"))), QByteArray("move2"));
    QVERIFY(!QFileInfo::exists(src.filePath(QStringLiteral("site/move1.txt"))));
    // All of this folder's content was moved, so the emptied folder goes too, while "site" has to
    // stay for keep.txt.
    QVERIFY(!QFileInfo::exists(src.filePath(QStringLiteral("site/sub"))));
    // The item held since before the move follows the disk: of its three entries only keep.txt is
    // left.
    QCOMPARE(site->GetChildCount(), 1);
}

// The destination is listed once and then fails to list again. A drop after that must still find
// the clash on a.txt; relying on a list that is no longer valid, or taking the folder as empty,
// would overwrite the file without a question.
void TestFSLocal::failedReloadStillAsks()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("a.txt")), "incoming");
    writeFile(dst.filePath(QStringLiteral("a.txt")), "precious");
    auto dstRoot = TFSLocalFileSystem::directoryItem(dst.path());
    QCOMPARE(dstRoot->Reload()->GetState(), TFSActionState::Done);
    QCOMPARE(dstRoot->GetChildCount(), 1);

    // Make the listing fail: no file descriptor is left for opening the folder (this works
    // for root too, unlike taking away read permission). The sanitizer runtime needs a pipe to
    // check an object's type the first time it sees it, so let one failure happen first.
    QCOMPARE(dstRoot->Rename(QString())->GetState(), TFSActionState::Failed);
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor, and the limit is one above the highest number
    // allowed. With 0 to 6 in use it returns 7, and a limit of 7 then allows only 0 to 6: what is
    // open keeps working, but nothing new can be opened.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    struct rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The limit is restored right after this call and before the result is checked, because a
    // failing QCOMPARE returns from the test and would leave the later tests without descriptors.
    TFSActionPtr reload = dstRoot->Reload();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(reload->GetState(), TFSActionState::Failed);
    QVERIFY(!reload->GetMessage().isEmpty());
    // The folder was loaded before; the failure takes that back, so the next user of its children
    // knows that it must list them again.
    QCOMPARE(dstRoot->GetLoadState(), TFSLoadState::NotLoaded);

    int asked = 0;
    TFSQuestions::setReplaceQuestion([&](const QString &, const QString &, const QString &) {
        ++asked;
        return TFSClashAnswer::No;
    });
    auto srcRoot = TFSLocalFileSystem::directoryItem(src.path());
    auto file = TFSLocalFileSystem::fileItem(src.filePath(QStringLiteral("a.txt")));
    TFSActionPtr copy = dstRoot->DragDrop(srcRoot, file, fsdkCopy, -1);
    // Declining the only file is not an error: the action ends as Done with nothing copied.
    QTRY_COMPARE_WITH_TIMEOUT(copy->GetState(), TFSActionState::Done, 30000);
    QCOMPARE(asked, 1);
    QCOMPARE(readFile(dst.filePath(QStringLiteral("a.txt"))), QByteArray("precious"));
}

// The link site/loop points back to "site". Following it would give site/a.txt, site/loop/a.txt,
// site/loop/loop/a.txt and so on without end, so the copy has to stop with an error at the link.
void TestFSLocal::copyRefusesLinkLoop()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("site/a.txt")), "a");
    QVERIFY(QFile::link(src.filePath(QStringLiteral("site")),
                        src.filePath(QStringLiteral("site/loop"))));
    auto srcRoot = TFSLocalFileSystem::directoryItem(src.path());
    auto dstRoot = TFSLocalFileSystem::directoryItem(dst.path());
    auto site = TFSLocalFileSystem::directoryItem(src.filePath(QStringLiteral("site")));
    TFSActionPtr copy = dstRoot->DragDrop(srcRoot, site, fsdkCopy, -1);
    QTRY_COMPARE_WITH_TIMEOUT(copy->GetState(), TFSActionState::Failed, 30000);
    QVERIFY(copy->GetMessage().contains(QStringLiteral("links to a folder that contains it")));
    // The failure does not undo earlier steps: a.txt was copied and stays, but nothing was copied
    // through the link.
    QCOMPARE(readFile(dst.filePath(QStringLiteral("site/a.txt"))), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(dst.filePath(QStringLiteral("site/loop/a.txt"))));
    // Once the cause is gone, a retry runs the failed step again and finishes.
    QVERIFY(QFile::remove(src.filePath(QStringLiteral("site/loop"))));
    QVERIFY(copy->Queue());
    QTRY_COMPARE_WITH_TIMEOUT(copy->GetState(), TFSActionState::Done, 30000);
    // The message of the first run is cleared, so a finished action doesn't show an old error.
    QVERIFY(copy->GetMessage().isEmpty());
    // Deleting the folder removes the link as a link.
    QCOMPARE(srcRoot->Reload()->GetState(), TFSActionState::Done);
    // "site" was made by its path before this reload. IndexOf can find it only because the listing
    // uses the live item of a path again instead of making a second one.
    TFSActionPtr remove = srcRoot->DeleteChild(srcRoot->IndexOf(site));
    QVERIFY(remove);
    QTRY_COMPARE_WITH_TIMEOUT(remove->GetState(), TFSActionState::Done, 30000);
    QVERIFY(!QFileInfo::exists(src.filePath(QStringLiteral("site"))));
}

// Breaks a save in the middle and checks that the old file is untouched, then saves normally and
// checks content, size and permissions.
void TestFSLocal::saveIsAtomic()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("page.php"));
    writeFile(path, "old content");
    // Gives the file a mode that can be recognised later: readable by the group, but not by others
    // and not executable. The second half of the test checks that saving keeps it.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    auto file = TFSLocalFileSystem::fileItem(path);

    // The write breaks off half-way.
    TFSLocalFileSystem::setWriteStep([](QIODevice &out, const QByteArray &data) {
        // The text has 22 bytes, so 11 are written before the step reports failure by returning
        // false. Written straight into page.php, they would have destroyed the old content.
        out.write(data.left(data.size() / 2));
        return false;
    });
    TFSActionPtr failed = file->Save("completely new content");
    QCOMPARE(failed->GetState(), TFSActionState::Failed);
    QVERIFY(!failed->GetMessage().isEmpty());
    QCOMPARE(readFile(path), QByteArray("old content"));
    // QDir::Hidden makes the listing include names with a leading dot, so a temporary file of that
    // kind would be seen too.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("page.php")}); // no temporary file left behind

    // An empty function puts the normal write back, so the same item can now be saved
    // successfully.
    TFSLocalFileSystem::setWriteStep({});
    TFSActionPtr saved = file->Save("completely new content");
    QCOMPARE(saved->GetState(), TFSActionState::Done);
    QCOMPARE(readFile(path), QByteArray("completely new content"));
    // The item knows its new size from the save itself; it was not reloaded.
    QCOMPARE(file->GetSize(), qint64(22));
    // Masks three bits and expects only one of them: group read kept, owner execute and read for
    // others still off. Comparing the whole value would also bring in the flags that Qt reports
    // for the current user.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ExeOwner | QFile::ReadOther),
             QFile::ReadGroup);

    // Load returns the general action type, while the content is found on the stream action. The
    // static cast doesn't check this, so it depends on Load making that kind of action.
    auto load = std::static_pointer_cast<TFSActionLoadStream>(file->Load());
    QCOMPARE(load->GetState(), TFSActionState::Done);
    QCOMPARE(load->content(), QByteArray("completely new content"));
}

void TestFSLocal::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("ok");
    QTest::newRow("new name") << QStringLiteral("c.txt") << true;
    // Only the case differs, which is a real new name on a case-sensitive file system and must not
    // be taken for a clash with the file itself.
    QTest::newRow("other case") << QStringLiteral("A.txt") << true;
    QTest::newRow("existing file") << QStringLiteral("b.txt") << false;
    QTest::newRow("existing folder") << QStringLiteral("dir") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    // "dir" exists, so a plain rename on disk could succeed and move the file into it. A new name
    // must stay within the same folder.
    QTest::newRow("slash") << QStringLiteral("dir/x.txt") << false;
    // System calls end a path at the first zero character, so this name would be cut to "x" on
    // disk while the item kept the longer one.
    QTest::newRow("nul") << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << false;
}

void TestFSLocal::rename()
{
    QFETCH(QString, newName);
    QFETCH(bool, ok);
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("a.txt")), "A");
    writeFile(tmp.filePath(QStringLiteral("b.txt")), "B");
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("dir")));
    auto file = TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("a.txt")));
    TFSActionPtr action = file->Rename(newName);
    QCOMPARE(action->GetState(), ok ? TFSActionState::Done : TFSActionState::Failed);
    // Holds for all rows: whatever the new name is, the neighbour b.txt is neither replaced nor
    // changed.
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("b.txt"))), QByteArray("B"));
    if (ok) {
        const QString renamed = tmp.filePath(newName);
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("a.txt"))));
        QCOMPARE(readFile(renamed), QByteArray("A"));
        QCOMPARE(file->GetPath(), renamed);
        // Asking for the new path returns the same object, so the registry entry moved along with
        // the file.
        QCOMPARE(TFSLocalFileSystem::fileItem(renamed), file);
    } else {
        QVERIFY(!action->GetMessage().isEmpty());
        QCOMPARE(readFile(tmp.filePath(QStringLiteral("a.txt"))), QByteArray("A"));
        // After a refusal the item keeps its old name, in step with the file on disk.
        QCOMPARE(file->GetName(), QStringLiteral("a.txt"));
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("dir"))).isDir());
    }
}

// Renaming a folder changes the path of everything below it. The file item is alive at that moment
// and was never told directly, so its path and its registry key must be updated through the
// folder.
void TestFSLocal::folderRenameRekeysLiveItems()
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("old/x.php")), "x");
    auto folder = TFSLocalFileSystem::directoryItem(tmp.filePath(QStringLiteral("old")));
    auto file = TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("old/x.php")));
    QCOMPARE(folder->Rename(QStringLiteral("new"))->GetState(), TFSActionState::Done);
    QCOMPARE(folder->GetPath(), tmp.filePath(QStringLiteral("new")));
    QCOMPARE(file->GetPath(), tmp.filePath(QStringLiteral("new/x.php")));
    QCOMPARE(TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("new/x.php"))), file);
    QCOMPARE(TFSLocalFileSystem::directoryItem(tmp.filePath(QStringLiteral("new"))), folder);
    // The old key must not lead to the renamed item any more, or two paths would share one object.
    QVERIFY(TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("old/x.php"))) != file);
}

void TestFSLocal::registryIsCaseSensitive()
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("a.php")), "lower");
    writeFile(tmp.filePath(QStringLiteral("A.php")), "upper");
    // Items from elsewhere may still be alive, so the test compares with this count instead of
    // assuming that the registry is empty.
    const int before = TFSLocalFileSystem::fileRegistry().count();
    {
        auto lower = TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("a.php")));
        // "/./" names the same file, so the path has to be normalised before the lookup. The
        // trailing slash further down tests the same for folders.
        auto again = TFSLocalFileSystem::fileItem(tmp.path() + QStringLiteral("/./a.php"));
        auto upper = TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("A.php")));
        QCOMPARE(again, lower);
        QVERIFY(upper != lower);
        QCOMPARE(upper->GetName(), QStringLiteral("A.php"));
        QCOMPARE(TFSLocalFileSystem::directoryItem(tmp.path() + QStringLiteral("/")),
                 TFSLocalFileSystem::directoryItem(tmp.path()));
        // Three variables but two items, since "again" and "lower" are the same. Leaving the block
        // releases them, and the count must drop back.
        QCOMPARE(TFSLocalFileSystem::fileRegistry().count(), before + 2);
    }
    // The registry holds no reference: released items leave it.
    QCOMPARE(TFSLocalFileSystem::fileRegistry().count(), before);
}

void TestFSLocal::listingOffUiThreadKeepsOneItemPerPath()
{
    // A background reload makes the folder's items on the executor while the UI thread asks
    // for the same paths: every path must still end up as exactly one live item.
    QTemporaryDir tmp;
    const int count = 600;
    for (int i = 0; i < count; ++i)
        writeFile(tmp.filePath(QStringLiteral("f%1.php").arg(i)), "x");
    auto folder = TFSLocalFileSystem::directoryItem(tmp.path());
    // The folder is local and would reload at once by default. Asking for background mode puts the
    // listing on the worker while this thread goes on with the loop below.
    const TFSActionPtr reload = folder->Reload({}, TFSRunMode::Background);
    QList<TFSLocalFileItemPtr> asked;
    // Goes from f599 down to f0, against the order in which the files were made. Keeping the items
    // in the list holds them alive, so the addresses compared later cannot have been used again
    // for other objects.
    for (int i = count - 1; i >= 0; --i)
        asked.append(TFSLocalFileSystem::fileItem(tmp.filePath(QStringLiteral("f%1.php").arg(i))));
    QTRY_COMPARE_WITH_TIMEOUT(reload->GetState(), TFSActionState::Done, 30000);
    QCOMPARE(folder->GetChildCount(), count);
    // Identity is what counts here: two items with equal paths but different addresses would be
    // the error looked for.
    QSet<TFSBaseItem *> children;
    for (const TFSBaseItemPtr &child : folder->children())
        children.insert(child.get());
    for (const TFSLocalFileItemPtr &item : std::as_const(asked)) {
        QVERIFY2(children.contains(item.get()), qPrintable(item->GetPath()));
        QCOMPARE(item->GetSize(), 1); // the listing's values reach the shared item
    }
}

void TestFSLocal::createFile()
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("a.txt")), "keep me");
    auto folder = TFSLocalFileSystem::directoryItem(tmp.path());
    int asked = 0;
    bool answer = false;
    TFSQuestions::setCreateQuestion([&](const QString &text, const QString &) {
        ++asked;
        // Says yes only if the text is the create question and the test has set the answer, so a
        // question with other wording counts as a refusal.
        return text.contains(QStringLiteral("create new")) && answer;
    });
    TFSActionPtr refused = folder->CreateFile(QStringLiteral("a.txt"));
    QCOMPARE(refused->GetState(), TFSActionState::Failed);
    QCOMPARE(asked, 1);
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("a.txt"))), QByteArray("keep me"));

    answer = true;
    TFSActionPtr created = folder->CreateFile(QStringLiteral("a.txt"));
    QCOMPARE(created->GetState(), TFSActionState::Done);
    // The confirmed create leaves an empty file in place of the old content. A deleted file would
    // read as "<missing>" and fail here.
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("a.txt"))), QByteArray());

    // A name may not reach outside the folder.
    TFSActionPtr escape = folder->CreateFile(QStringLiteral("../escaped.txt"));
    QCOMPARE(escape->GetState(), TFSActionState::Failed);
    QVERIFY(!QFileInfo::exists(QFileInfo(tmp.path()).path() + QStringLiteral("/escaped.txt")));
    TFSActionPtr sub = folder->CreateDirectory(QStringLiteral("sub"));
    QCOMPARE(sub->GetState(), TFSActionState::Done);
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("sub"))).isDir());
    // The new folder appears in the child list without a reload.
    QVERIFY(indexOfName(folder, QStringLiteral("sub")) >= 0);
}

// The paths need not exist on the machine, as the answer comes from a mount table given as text.
// The deepest mount that contains a path decides: /mnt/share/local is a local mount inside the
// share and is not slow, although its parent is.
void TestFSLocal::slowByMountInfo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("slow");
    QTest::newRow("root fs") << QStringLiteral("/home/u/site") << false;
    QTest::newRow("tmpfs") << QStringLiteral("/tmp/x") << false;
    QTest::newRow("nfs mount point") << QStringLiteral("/mnt/share") << true;
    QTest::newRow("nfs inside") << QStringLiteral("/mnt/share/www/index.php") << true;
    QTest::newRow("local mount on nfs") << QStringLiteral("/mnt/share/local/x") << false;
    // Shares its first characters with /mnt/share but is a different folder, so the match must end
    // at a slash and not just anywhere in the name.
    QTest::newRow("name prefix only") << QStringLiteral("/mnt/sharex/y") << false;
    // The mount table writes a space as \040, so the mount point has to be decoded before it can
    // match this path.
    QTest::newRow("sshfs with space") << QStringLiteral("/home/u/remote box/f.php") << true;
    QTest::newRow("cifs") << QStringLiteral("/media/cifs/a") << true;
    QTest::newRow("smb3") << QStringLiteral("/srv/smb") << true;
    QTest::newRow("cd-rom") << QStringLiteral("/media/cdrom/a") << true;
}

void TestFSLocal::slowByMountInfo()
{
    QFETCH(QString, path);
    QFETCH(bool, slow);
    // The macro is joined to the file name as adjacent string literals, so the build must define
    // it with its quotes.
    QFile fixture(QStringLiteral(TESSELLON_TEST_DIR "/mountinfo.txt"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QCOMPARE(TFSLocalFileSystem::isSlowByMountInfo(path, fixture.readAll()), slow);
}

void TestFSLocal::slowItemsRunInBackground()
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("share/a.txt")), "a");
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("share/sub"))));
    const QString share = tmp.filePath(QStringLiteral("share"));
    // "share" is captured by value, since the check outlives this function until cleanup removes
    // it. Adding the slash keeps a neighbour whose name only begins with "share" out.
    TFSLocalFileSystem::setSlowCheck([share](const QString &path) {
        return path == share || path.startsWith(share + QLatin1Char('/'));
    });
    auto folder = TFSLocalFileSystem::directoryItem(share);
    QVERIFY(folder->IsBackground());
    QVERIFY(folder->HasChildren()); // answered without looking
    QCOMPARE(folder->GetLoadState(), TFSLoadState::NotLoaded);
    // No mode is given, so the folder's own background flag sends the reload to the queue.
    TFSActionPtr reload = folder->Reload();
    QVERIFY(reload->IsQueued());
    QTRY_COMPARE(reload->GetState(), TFSActionState::Done);
    QCOMPARE(folder->GetChildCount(), 2);
    for (int i = 0; i < folder->GetChildCount(); ++i)
        QVERIFY(folder->GetChild(i)->IsBackground()); // children inherit the flag
    // GetChild returns the base type. The dynamic cast gives null if the child is not a file,
    // which the next check catches before the pointer is used.
    auto file = std::dynamic_pointer_cast<TFSFileItem>(
        folder->GetChild(indexOfName(folder, QStringLiteral("a.txt"))));
    QVERIFY(file);
    QCOMPARE(file->GetSize(), qint64(1));
    TFSActionPtr save = file->Save("background save");
    QVERIFY(save->IsQueued());
    QTRY_COMPARE(save->GetState(), TFSActionState::Done);
    QCOMPARE(readFile(file->GetPath()), QByteArray("background save"));

    // The parent folder lies outside the check, so being slow does not spread upwards from
    // "share".
    auto local = TFSLocalFileSystem::directoryItem(tmp.path());
    QVERIFY(!local->IsBackground());
}

// Makes a main function with a QCoreApplication, so no display is needed, while the QTRY checks
// still have an event loop to run. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestFSLocal)
#include "tst_fslocal.moc"
