// The project panel on real folders, driven by key, mouse and drop events on the offscreen
// platform: lazy listing, filters, rename in place (with a collision), moves that leave
// behind what the user chose not to copy, and outside changes seen by the folder watcher.
#include "projects/fslocal.h"
#include "projects/fswatcher.h"
#include "projects/ftpfs.h"
#include "projects/projectworkspace.h"
#include "projects/projectfilter.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace tessellon;

// Drives a shown project panel through the events a user would cause and checks both the tree's
// rows and the files on disk. Qt Test calls init before each test function and each data row, so a
// test starts from a fresh folder and a fresh panel and may change both freely. Tests reach a row
// with expandPath and find, act on it, then poll with the QTRY macros, because loading, file
// operations and watching may finish only after events have run. File dialogs and questions are
// replaced by callbacks, so no test stops at a modal window.
class TestProjectPanel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lazyListingAndFilters();
    void openByDoubleClick();
    void renameInPlace_data();
    void renameInPlace();
    void moveKeepsWhatWasNotCopied();
    void watcherSeesOutsideChanges();
    void largeFolderArrivesInBatches();
    void splitListShowsFilesOfFocusedFolder();
    void splitLayoutRoundTrip();
    void linkedFileShowsInSplitList();
    void importAndExport_data();
    void importAndExport();
    void linkFtpFolder();

private:
    void touch(const QString &relative, const QByteArray &content = "x");
    QModelIndex find(const QModelIndex &parent, const QString &name);
    QModelIndex expandPath(const QStringList &names);

    // Members are destroyed in reverse order, so the panel goes before the temporary folder whose
    // files it shows. Keep m_dir declared first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TProjectPanel> m_panel;
};

// Creates the missing parent folders first, so touch("www/lib/a.php") works in an empty directory.
// An existing file is cut to the new content. A failing QVERIFY returns from this helper only; the
// calling test goes on, though it is marked as failed.
void TestProjectPanel::touch(const QString &relative, const QByteArray &content)
{
    const QString path = m_dir->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Builds a virtual root "Site" with the disk folder "www" as its one child. The tests rely on
// these exact names and contents: "lib" and "dest/lib" share a.php, and the copy under dest holds
// "old" where the other holds "x", so an overwrite can be told from its content.
void TestProjectPanel::init()
{
    // The assignment to m_dir below deletes the previous temporary folder, so the panel still
    // showing it has to go first.
    m_panel.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    touch(QStringLiteral("www/index.php"));
    touch(QStringLiteral("www/readme.txt"));
    touch(QStringLiteral("www/.svn/entries"));
    touch(QStringLiteral("www/lib/a.php"));
    touch(QStringLiteral("www/lib/b.php"));
    touch(QStringLiteral("www/dest/lib/a.php"), "old");
    m_panel = std::make_unique<TProjectPanel>();
    // The small folders are fetched in this mode; largeFolderArrivesInBatches switches to
    // Background for itself.
    m_panel->model()->setFetchMode(TFSRunMode::AtOnce);
    m_panel->resize(500, 600);
    m_panel->show();
    // Tests take row positions from visualRect and send mouse and key events there, which needs a
    // window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    auto root = TFSVirtualItem::create(QStringLiteral("Site"));
    root->addItem(TFSLocalFileSystem::directoryItem(m_dir->filePath(QStringLiteral("www"))));
    m_panel->setRoot(root, defaultProjectFilters());
}

// Compares the text of column 0 exactly, case included, among the rows present now. It loads
// nothing, so a folder not yet listed gives an invalid index, as does an unknown name. The result
// is a plain index: look it up again after rows were added, removed or sorted.
QModelIndex TestProjectPanel::find(const QModelIndex &parent, const QString &name)
{
    TProjectTreeModel *model = m_panel->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (model->data(index).toString() == name)
            return index;
    }
    return {};
}

// Names are given below the root row. For {"www"} it opens "Site", finds "www", opens that too and
// returns it; an empty list would return the opened root. An invalid index means that a name was
// not found.
QModelIndex TestProjectPanel::expandPath(const QStringList &names)
{
    TProjectTreeModel *model = m_panel->model();
    auto open = [&](const QModelIndex &index) {
        m_panel->view()->expand(index);
        // The wait processes events, during which rows can change, so it polls the shared item and
        // not the index. Its result is dropped: a folder that fails to load in time shows up as a
        // missing name in the next lookup. An item that is no directory ends the wait at once.
        const TFSBaseItemPtr item = model->itemAt(index);
        (void)QTest::qWaitFor([&] {
            return !item->isDirectory() || item->GetLoadState() == TFSLoadState::Loaded;
        });
    };
    QModelIndex index = model->index(0, 0);
    for (const QString &name : names) {
        open(index);
        index = find(index, name);
        if (!index.isValid())
            return {};
    }
    open(index);
    return index;
}

// Names come in row order, so comparing the list checks sorting as well as filtering. Only rows
// already in the model are seen, which is why callers mostly poll it.
static QStringList childNames(TProjectTreeModel *model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->data(model->index(row, 0, parent)).toString();
    return names;
}

void TestProjectPanel::lazyListingAndFilters()
{
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex root = model->index(0, 0);
    QCOMPARE(model->data(root).toString(), QStringLiteral("Site"));
    const QModelIndex www = find(root, QStringLiteral("www"));
    QVERIFY(www.isValid());
    // Nothing is listed until the folder is expanded.
    auto folder = model->itemAt(www);
    QCOMPARE(folder->GetLoadState(), TFSLoadState::NotLoaded);
    // An unlisted folder must claim to have children, or the view would offer no way to expand it
    // and the listing would never start.
    QVERIFY(model->hasChildren(www));
    m_panel->view()->expand(www);
    QTRY_COMPARE(folder->GetLoadState(), TFSLoadState::Loaded);
    // Folders first, ".svn" hidden by the default rules.
    QTRY_COMPARE(childNames(model, www),
                 QStringList({"dest", "lib", "index.php", "readme.txt"}));
    // Expanding a folder lists one level only: "lib" has a row now, but its own content is still
    // unread.
    const QModelIndex lib = find(www, QStringLiteral("lib"));
    QCOMPARE(model->itemAt(lib)->GetLoadState(), TFSLoadState::NotLoaded);
}

void TestProjectPanel::openByDoubleClick()
{
    QStringList opened;
    m_panel->setOpenHandler([&](const QString &location) { opened << location; });
    const QModelIndex www = expandPath({QStringLiteral("www")});
    const QModelIndex index = find(www, QStringLiteral("index.php"));
    QVERIFY(index.isValid());
    QTreeView *view = m_panel->view();
    // A row scrolled out of sight has no usable position for the mouse events that follow.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // A plain click goes first, as with a real mouse, so the row is already current when the
    // double click arrives.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(opened, QStringList({m_dir->filePath(QStringLiteral("www/index.php"))}));
}

// The second name belongs to a file that init puts into the same folder, so that rename has to be
// refused. The bool column picks which branch of the test checks the outcome.
void TestProjectPanel::renameInPlace_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("free name") << "main.php" << true;
    QTest::newRow("collision") << "readme.txt" << false;
}

void TestProjectPanel::renameInPlace()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex www = expandPath({QStringLiteral("www")});
    QModelIndex index = find(www, QStringLiteral("index.php"));
    QVERIFY(index.isValid());
    QTreeView *view = m_panel->view();
    view->setFocus();
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);
    // F2 opens the editor inside the view and gives it the focus. Were the focus still on the
    // view, the keys below would go to the tree and not to a name field.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != view);
    // Selecting everything makes the typed text replace the whole name with its extension,
    // whatever part the editor had selected on opening.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, newName);
    QTest::keyClick(editor, Qt::Key_Return);
    const QString oldPath = m_dir->filePath(QStringLiteral("www/index.php"));
    const QString newPath = m_dir->filePath(QStringLiteral("www/") + newName);
    if (renamed) {
        QTRY_VERIFY(QFileInfo::exists(newPath));
        QVERIFY(!QFileInfo::exists(oldPath));
        QTRY_VERIFY(find(www, newName).isValid());
        QVERIFY(!find(www, QStringLiteral("index.php")).isValid());
    } else {
        // Nothing is overwritten; the failure is shown under the tree.
        QTRY_VERIFY(!m_panel->statusText().isEmpty());
        // A refused rename has to leave the file under its old name on disk and its row in the
        // tree.
        QVERIFY(QFileInfo::exists(oldPath));
        QFile kept(newPath);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("x"));
        QVERIFY(find(www, QStringLiteral("index.php")).isValid());
    }
    Q_UNUSED(model);
}

void TestProjectPanel::moveKeepsWhatWasNotCopied()
{
    // "lib" (a.php, b.php) dropped onto "dest" (which has lib/a.php): the replace question is
    // answered No, so only b.php moves and lib/a.php must survive.
    TFSQuestions::setReplaceQuestion(
        [](const QString &, const QString &, const QString &) { return TFSClashAnswer::No; });
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex www = expandPath({QStringLiteral("www")});
    const QModelIndex lib = find(www, QStringLiteral("lib"));
    const QModelIndex dest = find(www, QStringLiteral("dest"));
    QVERIFY(lib.isValid() && dest.isValid());
    // mimeData hands over a new object that the caller owns. The drag events only point to it, so
    // it has to live until the drop has been sent.
    std::unique_ptr<QMimeData> mime(model->mimeData({lib}));
    QTreeView *view = m_panel->view();
    view->scrollTo(dest);
    const QPoint at = view->visualRect(dest).center();
    // The drag is played as the sequence enter, move, drop, sent straight to the viewport. The
    // accepted move shows that the view takes "lib" over "dest" before anything is dropped.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    const QString base = m_dir->filePath(QStringLiteral("www/"));
    // The copy is awaited before the removal. In the end b.php exists only under dest/lib, while
    // a.php exists in both places because its copy was declined.
    QTRY_VERIFY(QFileInfo::exists(base + QStringLiteral("dest/lib/b.php")));
    QTRY_VERIFY(!QFileInfo::exists(base + QStringLiteral("lib/b.php")));
    QVERIFY(QFileInfo::exists(base + QStringLiteral("lib/a.php")));
    QFile old(base + QStringLiteral("dest/lib/a.php"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The source a.php holds "x", so reading "old" proves that the target was not replaced.
    QCOMPARE(old.readAll(), QByteArray("old"));
    // The answer was set on the class and not on this panel, so it would otherwise still be in
    // force for the tests that follow.
    TFSQuestions::setReplaceQuestion({});
}

void TestProjectPanel::watcherSeesOutsideChanges()
{
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex www = expandPath({QStringLiteral("www")});
    QTRY_VERIFY(find(www, QStringLiteral("readme.txt")).isValid());
    // Asks for the watch list right away. The files are touched only once "www" is in that list,
    // so that the change is one the watcher can report.
    m_panel->watcher()->rebuildNow();
    QTRY_VERIFY(m_panel->watcher()->watchedFolders().contains(
        m_dir->filePath(QStringLiteral("www"))));
    touch(QStringLiteral("www/added.php"));
    QFile::remove(m_dir->filePath(QStringLiteral("www/readme.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(find(www, QStringLiteral("added.php")).isValid(), 15000);
    // Checked without a further wait: once the added file has a row, the removed one is expected
    // to be gone as well.
    QVERIFY(!find(www, QStringLiteral("readme.txt")).isValid());
    Q_UNUSED(model);
}

void TestProjectPanel::largeFolderArrivesInBatches()
{
    // Above the model's threshold a folder's rows are prepared on a pool thread and inserted
    // in batches; the order, the filter and later renames and sorts must come out the same.
    const int files = 1500;
    // The files are made before "www" is first expanded, so "big" is already there when it is
    // listed and stays unread until the key press below.
    for (int i = 0; i < files; ++i)
        touch(QStringLiteral("www/big/f%1.php").arg(i));
    // The two folder names differ in case on purpose for the order check: by character code "Sub"
    // would come before "a-sub", but the tree has to ignore case and put "a-sub" first.
    touch(QStringLiteral("www/big/Sub/x.php"));
    touch(QStringLiteral("www/big/a-sub/x.php"));
    touch(QStringLiteral("www/big/.svn/entries"));
    m_panel->model()->setFetchMode(TFSRunMode::Background);
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex www = expandPath({QStringLiteral("www")});
    QTRY_VERIFY(find(www, QStringLiteral("big")).isValid());
    const QModelIndex big = find(www, QStringLiteral("big"));
    QTreeView *view = m_panel->view();
    view->setFocus();
    view->setCurrentIndex(big);
    // The spy has to be in place before the folder is expanded, or the first batches would go
    // uncounted.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QTest::keyClick(view, Qt::Key_Right); // expands, as a user would
    // 1500 files and two folders give 1502 rows; ".svn" is filtered out and must not be counted.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(big), files + 2, 30000);
    QTRY_VERIFY(!model->isBusy());
    QVERIFY2(inserted.count() >= 3, "the rows come in several batches");
    QStringList expected{QStringLiteral("a-sub"), QStringLiteral("Sub")};
    QStringList names;
    for (int i = 0; i < files; ++i)
        names << QStringLiteral("f%1.php").arg(i);
    // Files are expected in text order, not by number: f1.php, f10.php, f100.php, f1000.php and so
    // on.
    std::sort(names.begin(), names.end());
    expected += names;
    QCOMPARE(childNames(model, big), expected);

    // A rename inside the large folder moves the row to its new place.
    const QModelIndex first = find(big, QStringLiteral("f0.php"));
    QVERIFY(model->setData(first, QStringLiteral("zz.php"), Qt::EditRole));
    // "zz.php" sorts after all the f names, so it belongs in the last row, 1501 of 0 to 1501. The
    // unchanged row count below shows that the row was moved and not added a second time.
    QTRY_COMPARE(model->data(model->index(files + 1, 0, big)).toString(),
                 QStringLiteral("zz.php"));
    QTRY_VERIFY(!model->isBusy());
    QCOMPARE(model->rowCount(big), files + 2);

    // A click on the name header sorts descending: folders stay first.
    QHeaderView *header = view->header();
    const QPoint nameHeader(header->sectionViewportPosition(TProjectTreeModel::ColName) + 10,
                            header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    // The tree was sorted ascending by name, so one click on that header turns the order round.
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Rows 0 and 1 are the folders, now "Sub" before "a-sub", so row 2 is the first file, and
    // descending order puts "zz.php" there.
    QTRY_COMPARE(model->data(model->index(2, 0, big)).toString(), QStringLiteral("zz.php"));
    QCOMPARE(model->data(model->index(0, 0, big)).toString(), QStringLiteral("Sub"));
    QTRY_VERIFY(!model->isBusy());
    QCOMPARE(model->rowCount(big), files + 2);
}

void TestProjectPanel::splitListShowsFilesOfFocusedFolder()
{
    QStringList opened;
    m_panel->setOpenHandler([&](const QString &location) { opened << location; });
    TProjectTreeModel *model = m_panel->model();
    const QModelIndex www = expandPath({QStringLiteral("www")});
    QTRY_VERIFY(find(www, QStringLiteral("index.php")).isValid());
    QAction *split = m_panel->action(QStringLiteral("actProjectSplit"));
    QVERIFY(split && split->isEnabled() && split->isCheckable());
    split->trigger();
    QVERIFY(m_panel->isSplit());
    QTreeView *list = m_panel->fileList();
    QVERIFY(list->isVisible());
    QVERIFY(list->height() >= TProjectPanel::kMinSplitHeight);
    // The tree keeps the folders only, the list takes the files of the clicked folder.
    QTRY_COMPARE(childNames(model, www), QStringList({"dest", "lib"}));
    QTreeView *view = m_panel->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(www).center());
    // The list's model has no row for the folder itself. Its files are top-level rows, hence the
    // empty parent index here and below.
    TProjectTreeModel *files = m_panel->fileListModel();
    QTRY_COMPARE(childNames(files, {}), QStringList({"index.php", "readme.txt"}));
    // Looked up only now, after the split has taken the file rows out of the tree.
    const QModelIndex lib = find(www, QStringLiteral("lib"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lib).center());
    QTRY_COMPARE(childNames(files, {}), QStringList({"a.php", "b.php"}));
    // The headers follow each other.
    view->header()->resizeSection(TProjectTreeModel::ColName, 321);
    QCOMPARE(list->header()->sectionSize(TProjectTreeModel::ColName), 321);
    // Double click in the list opens the file; commands work on the list now.
    const QModelIndex b = files->index(1, 0);
    list->scrollTo(b);
    const QPoint at = list->visualRect(b).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(opened, QStringList({m_dir->filePath(QStringLiteral("www/lib/b.php"))}));
    QVERIFY(m_panel->action(QStringLiteral("actProjectRename"))->isEnabled());
    // A file made outside appears in the list (both views follow the reload).
    touch(QStringLiteral("www/lib/c.php"));
    // Reloads through the tree's item and does not wait for the watcher. The list has to follow
    // although the call did not go through its own model.
    model->itemAt(lib)->Reload({}, TFSRunMode::AtOnce);
    QTRY_COMPARE(childNames(files, {}), QStringList({"a.php", "b.php", "c.php"}));
    // Without the list the tree shows files again.
    split->trigger();
    QVERIFY(!m_panel->isSplit());
    QTRY_COMPARE(childNames(model, www), QStringList({"dest", "lib", "index.php", "readme.txt"}));
}

void TestProjectPanel::splitLayoutRoundTrip()
{
    m_panel->setSplit(true);
    m_panel->setSplitHeight(150);
    // The height is polled because the layout may apply it only after events have run.
    QTRY_COMPARE(m_panel->fileList()->height(), 150);
    TProjectWorkspace stored;
    m_panel->saveLayout(stored);
    // The stored values are optionals, so a split that is off can be told from one that was never
    // saved.
    QCOMPARE(stored.splitView, std::optional<bool>(true));
    QCOMPARE(stored.splitHeight, std::optional<int>(150));
    QVERIFY(stored.columns.startsWith(QLatin1String("sort(0,0);")));

    TProjectPanel other;
    // The second panel gets the same size as the first and is shown, so that the height of 150 can
    // be reached and measured.
    other.resize(500, 600);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    TProjectWorkspace nothing; // absent values change nothing
    other.loadLayout(nothing);
    QVERIFY(!other.isSplit());
    other.loadLayout(stored);
    QVERIFY(other.isSplit());
    QTRY_COMPARE(other.fileList()->height(), 150);
    // Restoring the layout has to bring the checkable action along, or the next trigger would
    // start from the wrong state.
    QVERIFY(other.action(QStringLiteral("actProjectSplit"))->isChecked());
}

void TestProjectPanel::linkedFileShowsInSplitList()
{
    // The list shows the focused virtual folder's file links: a new link appears there too.
    m_panel->setSplit(true);
    TProjectTreeModel *model = m_panel->model();
    QTreeView *view = m_panel->view();
    const QModelIndex root = model->index(0, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(root).center());
    TProjectTreeModel *files = m_panel->fileListModel();
    QTRY_COMPARE(files->root(), m_panel->root());
    // "Site" holds only the folder "www" so far, and folders do not appear in the list.
    QCOMPARE(childNames(files, {}), QStringList());
    // Stands in for the file dialog and returns the same path whatever kind is asked for.
    m_panel->setPathPrompt([&](bool) { return m_dir->filePath(QStringLiteral("www/index.php")); });
    QAction *link = m_panel->action(QStringLiteral("actProjectLinkFile"));
    QVERIFY(link->isEnabled());
    link->trigger();
    // In split view the tree drops the files of disk folders, but a file linked straight into a
    // virtual folder keeps its row there, next to "www".
    QCOMPARE(childNames(model, root), QStringList({"www", "index.php"}));
    QCOMPARE(childNames(files, {}), QStringList({"index.php"}));
}

// For an import the chosen path is the source and the selected row the target; for an export it is
// the other way round. Folders are copied as a whole: importing "outside" into "lib" gives
// lib/outside/new.php, not lib/new.php.
void TestProjectPanel::importAndExport_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("chosen");   // relative to the temporary folder
    QTest::addColumn<QString>("selected"); // path under www of the selected row
    QTest::addColumn<QString>("expected"); // made by the command, relative
    QTest::newRow("import file") << "actProjectImportFile" << "outside/new.php" << "lib"
                                 << "www/lib/new.php";
    QTest::newRow("import folder") << "actProjectImportFolder" << "outside" << "lib"
                                   << "www/lib/outside/new.php";
    QTest::newRow("export file") << "actProjectExportLocal" << "outside" << "index.php"
                                 << "outside/index.php";
    QTest::newRow("export folder") << "actProjectExportLocal" << "outside" << "lib"
                                   << "outside/lib/b.php";
}

void TestProjectPanel::importAndExport()
{
    QFETCH(QString, command);
    QFETCH(QString, chosen);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    // "outside" lies beside "www" and so is not part of the tree. It also has to exist as the
    // target folder of the export rows.
    touch(QStringLiteral("outside/new.php"), "new");
    m_panel->setPathPrompt([&](bool) { return m_dir->filePath(chosen); });
    const QModelIndex www = expandPath({QStringLiteral("www")});
    QTRY_VERIFY(find(www, selected).isValid());
    QTreeView *view = m_panel->view();
    const QModelIndex row = find(www, selected);
    view->scrollTo(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    QAction *action = m_panel->action(command);
    // Whether a command is enabled depends on the current row, so this comes after the click.
    QVERIFY(action && action->isEnabled());
    action->trigger();
    QTRY_VERIFY(QFileInfo::exists(m_dir->filePath(expected)));
    // A copy: the source stays.
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("outside/new.php"))));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("www/index.php"))));
}

void TestProjectPanel::linkFtpFolder()
{
    TProjectTreeModel *model = m_panel->model();
    QTreeView *view = m_panel->view();
    const QModelIndex root = model->index(0, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(root).center());
    QAction *link = m_panel->action(QStringLiteral("actProjectLinkFtpFolder"));
    QVERIFY(!link->isEnabled()); // no FTP location dialog installed
    QString askedTitle;
    m_panel->setFtpPrompt([&](bool folder, const QString &title)
                              -> std::optional<TProjectPanel::FtpPlace> {
        askedTitle = title;
        // An empty result means that the user cancelled. Asking for a file always ends here, which
        // the last check of this test uses.
        if (!folder)
            return std::nullopt;
        TProjectPanel::FtpPlace place;
        place.settings.host = QStringLiteral("ftp.example.test");
        place.settings.user = QStringLiteral("me");
        place.settings.port = 2121;
        place.path = QStringLiteral("/site/");
        return place;
    });
    // Installing the prompt is enough to enable the command, with the selection unchanged.
    QVERIFY(link->isEnabled());
    QSignalSpy changed(m_panel.get(), &TProjectPanel::workspaceChanged);
    link->trigger();
    QCOMPARE(askedTitle, QStringLiteral("Link to FTP folder"));
    QCOMPARE(changed.count(), 1);
    // Child 0 is "www", so the new link is child 1.
    const TFSBaseItemPtr linked = m_panel->root()->GetChild(1);
    auto ftp = std::dynamic_pointer_cast<TFSFtpDirectoryItem>(linked);
    QVERIFY(ftp);
    // The prompt gave "/site/"; the item keeps the path without the closing slash.
    QCOMPARE(ftp->GetPath(), QStringLiteral("/site"));
    QCOMPARE(model->rowCount(root), 2);
    // Stored as an FTP folder of the workspace.
    TProjectWorkspace stored;
    saveWorkspaceTree(m_panel->root(), stored);
    QCOMPARE(stored.childs.size(), 2);
    QCOMPARE(stored.childs.at(1).classType, QLatin1String(wsclass::FtpDirectory));
    QCOMPARE(stored.childs.at(1).host, QStringLiteral("ftp.example.test"));
    QCOMPARE(stored.childs.at(1).port, 2121);
    // Cancelling the file link adds nothing.
    m_panel->action(QStringLiteral("actProjectLinkFtpFile"))->trigger();
    // Still "www" and the FTP folder, with no half-made entry left by the cancelled link.
    QCOMPARE(m_panel->root()->GetChildCount(), 2);
}

QTEST_MAIN(TestProjectPanel)
#include "tst_projectpanel.moc"
