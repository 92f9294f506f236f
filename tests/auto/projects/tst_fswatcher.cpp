// The folder-change watcher: changes made from outside reach the tree as one reload per
// coalescing period.

#include "projects/fsexecutor.h"
#include "projects/fslocal.h"
#include "projects/fswatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

class TestFSWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TFSActionExecutor::instance()); }
    void cleanupTestCase() { TFSActionExecutor::shutdown(); }
    void touchesGiveOneReload();
};

void TestFSWatcher::touchesGiveOneReload()
{
    QTemporaryDir tmp;
    TFSLocalChangeWatcher watcher;
    auto folder = TFSLocalFileSystem::directoryItem(tmp.path());
    QCOMPARE(folder->Reload()->GetState(), TFSActionState::Done);
    QCOMPARE(folder->GetChildCount(), 0);
    // Loading the folder asked for a rebuild of the watch list (2 s later).
    QTRY_VERIFY_WITH_TIMEOUT(watcher.watchedFolders().contains(tmp.path()), 10000);

    int reloads = 0;
    const int id = TFSAction::AddGlobalHandler([&](const TFSActionPtr &action) {
        if (std::dynamic_pointer_cast<TFSActionReload>(action) && action->GetItem() == folder)
            ++reloads;
    });
    QSignalSpy refreshed(&watcher, &TFSLocalChangeWatcher::refreshed);

    // Two changes from outside in quick succession.
    for (const char *name : {"one.php", "two.php"}) {
        QFile file(tmp.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?php");
    }
    QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.isPending(), 15000);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(reloads, 1);
    QCOMPARE(folder->GetChildCount(), 2);
    QCOMPARE(refreshed.at(0).at(0).toStringList(), QStringList{tmp.path() + QLatin1Char('/')});
    TFSAction::RemoveGlobalHandler(id);
}

QTEST_GUILESS_MAIN(TestFSWatcher)
#include "tst_fswatcher.moc"
