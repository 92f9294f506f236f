// The file-tree core: action states and the queue, listeners on the UI thread, inserting
// children, drop effects, name checks and the lifetime of actions and items.

#include "gateitem.h"
#include "projects/fsexecutor.h"
#include "projects/fslocal.h"
#include "projects/fstree.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tessellon;

namespace {

// A folder whose listing fails with an error.
class FailingItem : public TFSBaseItem
{
public:
    // The constructor is private, so an item can only come into being owned by a shared pointer.
    // std::make_shared could not reach that constructor, hence the plain new.
    static std::shared_ptr<FailingItem> create(bool background)
    {
        return std::shared_ptr<FailingItem>(new FailingItem(background));
    }
    QString GetName() const override { return QStringLiteral("failing"); }
    // Throws before it adds any record. The reload action turns the exception into its Failed
    // state and keeps the two strings as error class and detail, which failedReload reads back.
    bool doReload(QList<TFSListingRecord> &) override
    {
        throw TFSError(QStringLiteral("EOSError"), QStringLiteral("Input/output error"));
    }

private:
    // The flag passed to the base decides whether a reload goes to the queue or runs at once, so
    // one class serves both rows of failedReload.
    explicit FailingItem(bool background)
        : TFSBaseItem(background)
    {
    }
};

} // namespace

// There is no cleanup slot between the tests, so a test that registers handlers has to remove them
// itself.
class TestFSTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listenersRunOnUiThread();
    void queueStopAndRequeue();
    void stopRunningCompositeAfterCurrentStep();
    void failedReload_data();
    void failedReload();
    void insertChildRefusesCycles();
    void dropEffects();
    void virtualFolderMoveReorders();
    void itemNames_data();
    void itemNames();
    void subActionsHoldParentWeakly();
};

void TestFSTree::initTestCase()
{
    QVERIFY(TFSActionExecutor::instance());
}

void TestFSTree::cleanupTestCase()
{
    TFSActionExecutor::shutdown();
    // The flag stays set after shutdown has returned, so code running later can still tell that no
    // more work is accepted.
    QVERIFY(TFSActionExecutor::isShuttingDown());
}

// Holds a background reload at the gate to look at the folder while it loads, then lets it finish
// and checks which thread each kind of listener ran on.
void TestFSTree::listenersRunOnUiThread()
{
    auto gate = GateItem::create(QStringLiteral("gate"));
    QThread *ui = QCoreApplication::instance()->thread();
    int globalCalls = 0;
    int queueCalls = 0;
    // These two start true and are combined with each call, so one call on a wrong thread leaves
    // them false for good. ownOnUi starts false instead, so it also proves that the action's own
    // listener was called at all.
    bool globalOnUi = true;
    bool queueOnUi = true;
    bool ownOnUi = false;
    const int globalId = TFSAction::AddGlobalHandler([&](const TFSActionPtr &) {
        ++globalCalls;
        globalOnUi = globalOnUi && QThread::currentThread() == ui;
    });
    const int queueId = TFSAction::AddQueueHandler([&](const TFSActionPtr &) {
        ++queueCalls;
        queueOnUi = queueOnUi && QThread::currentThread() == ui;
    });
    // A listener that throws must not keep the others from running.
    const int throwingId = TFSAction::AddGlobalHandler(
        [](const TFSActionPtr &) { throw std::runtime_error("listener failure"); });

    TFSActionPtr action = gate->Reload(
        [&](const TFSActionPtr &) { ownOnUi = QThread::currentThread() == ui; });
    QVERIFY(action->IsQueued());
    // The placeholder shows while a background folder loads.
    QCOMPARE(gate->GetChild(0), TFSLoadingItem::instance());
    QCOMPARE(gate->GetLoadState(), TFSLoadState::Loading);
    // The worker has to be inside the listing before the gate opens; otherwise the test would not
    // show that the listing ran on another thread.
    QTRY_VERIFY(gate->entered());
    gate->open();
    QTRY_COMPARE(action->GetState(), TFSActionState::Done);
    QTRY_COMPARE(queueCalls, 2); // entered and left the queue
    QVERIFY(!gate->reloadOnMainThread());
    // One action, one global call: starting to run is not reported to the global handlers, only
    // the end is.
    QCOMPARE(globalCalls, 1);
    QVERIFY(globalOnUi);
    QVERIFY(queueOnUi);
    QVERIFY(ownOnUi);
    // The gate listed nothing, so a count of 0 shows that the placeholder was taken out again.
    QCOMPARE(gate->GetChildCount(), 0);
    QCOMPARE(gate->GetLoadState(), TFSLoadState::Loaded);
    // The handlers refer to local counters, and the throwing one would go on firing in later
    // tests.
    TFSAction::RemoveGlobalHandler(globalId);
    TFSAction::RemoveGlobalHandler(throwingId);
    TFSAction::RemoveQueueHandler(queueId);
}

// Keeps the worker busy with the first action so that the second stays in the queue, where it can
// be stopped before it starts.
void TestFSTree::queueStopAndRequeue()
{
    auto busy = GateItem::create(QStringLiteral("busy"));
    auto later = GateItem::create(QStringLiteral("later"));
    // Opened in advance, so this reload never has to wait once the worker gets to it.
    later->open();
    TFSActionPtr first = busy->Reload();
    QTRY_VERIFY(busy->entered());
    TFSActionPtr second = later->Reload();
    QCOMPARE(second->GetState(), TFSActionState::Waiting);
    // The running action still counts as queued, so both are in the list.
    QCOMPARE(TFSActionExecutor::instance()->queuedActions().size(), 2);

    QVERIFY(second->Stop());
    QCOMPARE(second->GetState(), TFSActionState::Stopped);
    QVERIFY(!first->Queue()); // running: refused
    busy->open();
    QTRY_COMPARE(first->GetState(), TFSActionState::Done);
    QVERIFY(!first->Queue()); // done: refused
    QCOMPARE(second->GetState(), TFSActionState::Stopped); // the worker skipped it

    // A stopped action may be queued again, unlike the running and the finished one refused above.
    QVERIFY(second->Queue(true));
    QTRY_COMPARE(second->GetState(), TFSActionState::Done);
    QTRY_VERIFY(TFSActionExecutor::instance()->queuedActions().isEmpty());
    QVERIFY(!second->Dequeue()); // no longer queued
}

// The composite has two reloads as steps and, as its own work, taking "link" out of "root".
// Stopping it during the first step must leave the second step and that removal undone.
void TestFSTree::stopRunningCompositeAfterCurrentStep()
{
    auto root = TFSVirtualItem::create(QStringLiteral("root"));
    auto link = root->addVirtual(QStringLiteral("link"));
    auto first = GateItem::create(QStringLiteral("first"));
    auto second = GateItem::create(QStringLiteral("second"));
    // Only the first gate holds the worker; if the second step were started by mistake, it would
    // run through and show up as Done.
    second->open();
    auto composite = std::make_shared<TFSActionDeleteChild>(root, link);
    auto firstStep = TFSActionReload::create(first);
    auto secondStep = TFSActionReload::create(second);
    composite->addSubAction(firstStep);
    composite->addSubAction(secondStep);
    composite->submit(TFSRunMode::Background);
    // Stop must come while the first step is running, so the test waits until the worker is inside
    // it.
    QTRY_VERIFY(first->entered());
    QCOMPARE(composite->GetState(), TFSActionState::Running);
    QVERIFY(composite->Stop());
    first->open();
    // The step under way finishes; the next one is not started.
    QTRY_COMPARE(composite->GetState(), TFSActionState::Stopped);
    QCOMPARE(firstStep->GetState(), TFSActionState::Done);
    // The step that was not reached stays Waiting and is not marked as Stopped, so it can run when
    // the composite is queued again.
    QCOMPARE(secondStep->GetState(), TFSActionState::Waiting);
    // The composite's own work comes after its steps, so the link is still in place here and goes
    // only after the second run.
    QCOMPARE(root->IndexOf(link), 0);
    QVERIFY(composite->Queue());
    QTRY_COMPARE(composite->GetState(), TFSActionState::Done);
    QCOMPARE(secondStep->GetState(), TFSActionState::Done);
    QCOMPARE(root->IndexOf(link), -1);
}

void TestFSTree::failedReload_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("childrenLeft");
    // In the background the placeholder goes and the old children stay; at once (no
    // placeholder) the children go. Either way the folder is not taken as loaded.
    QTest::newRow("background") << true << 2;
    QTest::newRow("at once") << false << 0;
}

void TestFSTree::failedReload()
{
    QFETCH(bool, background);
    QFETCH(int, childrenLeft);
    auto folder = FailingItem::create(background);
    folder->insertChild(TFSVirtualItem::create(QStringLiteral("old 1")));
    folder->insertChild(TFSVirtualItem::create(QStringLiteral("old 2")));
    // The children were put in by hand, so the state is set by hand too. Without this the check
    // for NotLoaded at the end would prove nothing.
    folder->setLoadState(TFSLoadState::Loaded);
    TFSActionPtr reload = folder->Reload();
    // Serves both rows: the reload run at once has failed already and passes on the first look,
    // while the queued one gets time to reach the worker.
    QTRY_COMPARE(reload->GetState(), TFSActionState::Failed);
    QCOMPARE(reload->GetErrorClass(), QStringLiteral("EOSError"));
    QCOMPARE(reload->GetErrorDetail(), QStringLiteral("Input/output error"));
    QCOMPARE(reload->GetMessage(), QStringLiteral("Input/output error"));
    QCOMPARE(folder->GetChildCount(), childrenLeft);
    QCOMPARE(folder->IndexOf(TFSLoadingItem::instance()), -1);
    QCOMPARE(folder->GetLoadState(), TFSLoadState::NotLoaded);
    if (background) {
        QVERIFY(reload->IsQueued()); // a failed action stays queued until removed
        QVERIFY(reload->Dequeue());
        QVERIFY(!reload->IsQueued());
    }
}

// Builds root > a > b and tries the inserts that would break the tree. Each is refused by
// returning false and leaves the children as they were.
void TestFSTree::insertChildRefusesCycles()
{
    auto root = TFSVirtualItem::create(QStringLiteral("root"));
    auto a = root->addVirtual(QStringLiteral("a"));
    auto b = a->addVirtual(QStringLiteral("b"));
    QVERIFY(root->Contains(b));
    QVERIFY(!b->insertChild(root));   // would make a cycle
    QVERIFY(!a->insertChild(a));      // itself
    QVERIFY(!root->insertChild(a));   // already a child
    QCOMPARE(root->GetChildCount(), 1);
    // The same rule applies through an action, here putting "a" into its own child "b". An action
    // has no return value for this, so the refusal shows as Failed.
    auto action = std::make_shared<TFSActionInsertChild>(b, a, -1);
    action->submit(TFSRunMode::AtOnce);
    QCOMPARE(action->GetState(), TFSActionState::Failed);
    // With one child, index 5 is out of range and gives null instead of reading past the list.
    QVERIFY(!root->GetChild(5));
}

// Asks what a drop of p/sub would be allowed to do on different targets. The target receives the
// call, and the first argument is the folder the drag started from, which matters because the same
// item may be linked in several folders.
void TestFSTree::dropEffects()
{
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("p/sub/deep")));
    auto top = TFSLocalFileSystem::directoryItem(tmp.path());
    auto p = TFSLocalFileSystem::directoryItem(tmp.filePath(QStringLiteral("p")));
    auto sub = TFSLocalFileSystem::directoryItem(tmp.filePath(QStringLiteral("p/sub")));
    auto deep = TFSLocalFileSystem::directoryItem(tmp.filePath(QStringLiteral("p/sub/deep")));
    auto project = TFSVirtualItem::create(QStringLiteral("project"));

    QCOMPARE(deep->GetDropEffects(p, sub, -1), int(fsdeNone)); // onto its own descendant
    QCOMPARE(sub->GetDropEffects(p, sub, -1), int(fsdeNone));  // onto itself
    QCOMPARE(top->GetDropEffects(p, sub, -1), int(fsdeCopy | fsdeMove));
    QCOMPARE(p->GetDropEffects(p, sub, -1), int(fsdeNone));    // into its own folder
    // A virtual folder only refers to items, so "copy" here adds a link and no file is touched.
    // When the drag starts in that same folder, only moving to another position is left.
    QCOMPARE(project->GetDropEffects(p, sub, -1), int(fsdeCopy)); // a link only
    QCOMPARE(project->GetDropEffects(project, sub, -1), int(fsdeMove)); // no copy onto itself
    QVERIFY(!top->isOnOtherRoot(sub));
    // /proc is a file system of its own, so it never shares a root with the temporary folder.
    QVERIFY(top->isOnOtherRoot(TFSLocalFileSystem::directoryItem(QStringLiteral("/proc"))));

    // Moving into the folder it is in does nothing and succeeds.
    TFSActionPtr same = p->DragDrop(p, sub, fsdkMove, -1);
    QTRY_COMPARE(same->GetState(), TFSActionState::Done);
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("p/sub/deep"))).isDir());
    // Dropping a folder into its own subtree is refused and touches nothing.
    TFSActionPtr cycle = deep->DragDrop(p, sub, fsdkMove, -1);
    QTRY_COMPARE(cycle->GetState(), TFSActionState::Failed);
    QVERIFY(!cycle->GetMessage().isEmpty());
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("p/sub/deep"))).isDir());
}

// Starts with a, b, c, other. Moving c to position 0 gives c, a, b, other; moving b into "other"
// then leaves c, a, other. These moves touch no disk and are done when DragDrop returns.
void TestFSTree::virtualFolderMoveReorders()
{
    auto root = TFSVirtualItem::create(QStringLiteral("root"));
    auto a = root->addVirtual(QStringLiteral("a"));
    auto b = root->addVirtual(QStringLiteral("b"));
    auto c = root->addVirtual(QStringLiteral("c"));
    auto other = root->addVirtual(QStringLiteral("other"));
    // Move c before a within the same folder.
    TFSActionPtr move = root->DragDrop(root, c, fsdkMove, 0);
    QCOMPARE(move->GetState(), TFSActionState::Done);
    QCOMPARE(root->IndexOf(c), 0);
    QCOMPARE(root->IndexOf(a), 1);
    // Move b into another virtual folder: unlinked from the first.
    move = other->DragDrop(root, b, fsdkMove, -1);
    QCOMPARE(move->GetState(), TFSActionState::Done);
    QCOMPARE(root->IndexOf(b), -1);
    QCOMPARE(other->IndexOf(b), 0);
}

void TestFSTree::itemNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("index.php") << true;
    QTest::newRow("spaces inside") << QStringLiteral("my file.txt") << true;
    // Only the exact names "." and ".." are refused; a leading dot alone is fine.
    QTest::newRow("leading dot") << QStringLiteral(".htaccess") << true;
    QTest::newRow("empty") << QString() << false;
    // Not empty, but made of spaces only, so a check for length alone would let it through.
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("escape") << QStringLiteral("../x") << false;
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TestFSTree::itemNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // checkItemName returns the text of the problem, so an empty result means that the name is
    // valid.
    QCOMPARE(checkItemName(name).isEmpty(), valid);
}

void TestFSTree::subActionsHoldParentWeakly()
{
    std::weak_ptr<TFSAction> parentWatch;
    std::weak_ptr<TFSAction> childWatch;
    {
        auto folder = TFSVirtualItem::create(QStringLiteral("f"));
        // The folder stands for both parent and child, as the action is never submitted and only
        // its links to other actions matter.
        auto parent = std::make_shared<TFSActionDeleteChild>(folder, folder);
        auto child = TFSActionReload::create(folder);
        parent->addSubAction(child);
        // parentAction returns an owning pointer, but only as a temporary that is gone at the end
        // of the statement, so it doesn't affect the lifetime check below.
        QCOMPARE(child->parentAction(), TFSActionPtr(parent));
        QCOMPARE(child->topAction(), TFSActionPtr(parent));
        // Weak pointers watch without keeping alive. When the block ends the local owners go, and
        // if the child also owned its parent, neither watch would expire.
        parentWatch = parent;
        childWatch = child;
    }
    // No cycle between parent and sub-action keeps either alive.
    QVERIFY(parentWatch.expired());
    QVERIFY(childWatch.expired());
}

QTEST_GUILESS_MAIN(TestFSTree)
#include "tst_fstree.moc"
