// The FTP panel against a real server (pyftpdlib on 127.0.0.1), driven by key, mouse and
// context-menu events on the offscreen platform: the accounts' folders as top rows with the
// connection selector, lazy listing with the FTP columns, open on double click, and the
// commands that change the server (new folder, rename in place, delete, permissions, upload
// and download of folders).
#include "ftp/ui/ftpworkspace.h"
#include "ftpserver.h"
#include "panelrows.h"
#include "projects/fsexecutor.h"
#include "projects/ftplisting.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

using namespace tessellon;

class TestFtpPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { TFSActionExecutor::shutdown(); }
    void accountsAsTopRows();
    void browseLazilyAndOpen();
    void commandsChangeTheServer();
    void uploadAndDownloadFolders();

private:
    TFtpSettings settings() const;
    QModelIndex top(int row) const;
    QModelIndex child(const QModelIndex &parent, const QString &name) const;
    QModelIndex expand(const QModelIndex &index);
    void select(const QModelIndex &index);
    // Right-clicks the row, as a user does; the context menu shown, if any.
    QMenu *openContextMenu(const QModelIndex &index);
    // Right-clicks the row and picks the command from the context menu (through a submenu
    // when given), as a user does.
    bool runFromMenu(const QModelIndex &index, const QString &command,
                     const QString &submenu = QString());
    // The captions a right click on the row shows in that submenu.
    QStringList menuCaptions(const QModelIndex &index, const QString &submenu);
    QString cell(const QModelIndex &index, int column) const;

    std::unique_ptr<TestFtpServer> m_server;
    std::unique_ptr<TProjectPanel> m_panel;
    TFtpWorkspace *m_workspace = nullptr;
    QStringList m_opened;
};

TFtpSettings TestFtpPanel::settings() const
{
    TFtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_server->port();
    s.user = QStringLiteral("tester");
    s.password = QStringLiteral("secret");
    s.stallTimeoutMs = 10000;
    return s;
}

void TestFtpPanel::initTestCase()
{
    m_server = std::make_unique<TestFtpServer>();
    QVERIFY(m_server->isRunning());
}

void TestFtpPanel::init()
{
    const QString root = m_server->root();
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root + "/a/sub"));
    QVERIFY(QDir().mkpath(root + "/b"));
    QVERIFY(QDir().mkpath(root + "/c"));
    QVERIFY(writeFile(root + "/a/index.php", "<?php echo 1;"));
    QVERIFY(writeFile(root + "/a/old.txt", "old"));
    QVERIFY(writeFile(root + "/a/sub/deep.txt", "deep"));
    m_panel = std::make_unique<TProjectPanel>();
    m_workspace = new TFtpWorkspace(m_panel.get());
    m_opened.clear();
    m_panel->setOpenHandler([this](const QString &location) { m_opened << location; });
    m_panel->resize(700, 600);
    m_panel->show();
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    QList<TFtpWorkspace::Root> roots;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        roots.append({name.toUpper(),
                      TFSFtpFileSystem::directoryItem(settings(), QLatin1Char('/') + name)});
    m_workspace->setRoots(roots);
}

void TestFtpPanel::cleanup()
{
    m_panel.reset();
    // Folders listed by one test are not the next one's.
    for (const TFSFileBasePtr &item : TFSFtpFileSystem::folderRegistry().items())
        item->setLoadState(TFSLoadState::NotLoaded);
}

QModelIndex TestFtpPanel::top(int row) const
{
    TProjectTreeModel *model = m_panel->model();
    return model->index(row, 0, m_panel->view()->rootIndex());
}

QModelIndex TestFtpPanel::child(const QModelIndex &parent, const QString &name) const
{
    return childNamed(m_panel->model(), parent, name);
}

void TestFtpPanel::select(const QModelIndex &index)
{
    QTreeView *view = m_panel->view();
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QModelIndex TestFtpPanel::expand(const QModelIndex &index)
{
    // The arrow key opens the folder; its listing runs in the background.
    select(index);
    QTest::keyClick(m_panel->view(), Qt::Key_Right);
    const TFSBaseItemPtr item = m_panel->model()->itemAt(index);
    [&] { QTRY_COMPARE_WITH_TIMEOUT(item->GetLoadState(), TFSLoadState::Loaded, 30000); }();
    return index;
}

QMenu *TestFtpPanel::openContextMenu(const QModelIndex &index)
{
    select(index);
    QTreeView *view = m_panel->view();
    const QPoint at = view->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

bool TestFtpPanel::runFromMenu(const QModelIndex &index, const QString &command,
                               const QString &submenu)
{
    QMenu *menu = openContextMenu(index);
    if (!menu)
        return false;
    auto pick = [](QMenu *in, auto match) -> QAction * {
        for (QAction *a : in->actions()) {
            if (a->isVisible() && a->isEnabled() && match(a))
                return a;
        }
        return nullptr;
    };
    if (!submenu.isEmpty()) {
        QAction *opener = pick(menu, [&](QAction *a) { return a->text() == submenu; });
        if (!opener)
            return false;
        // Hovering opens the submenu; a click there picks the command.
        QTest::mouseMove(menu, menu->actionGeometry(opener).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(opener).center());
        if (!QTest::qWaitFor([&] { return opener->menu()->isVisible(); }, 5000))
            return false;
        menu = opener->menu();
    }
    QAction *chosen = pick(menu, [&](QAction *a) { return a->objectName() == command; });
    if (!chosen) {
        QApplication::activePopupWidget()->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    return true;
}

QStringList TestFtpPanel::menuCaptions(const QModelIndex &index, const QString &submenu)
{
    QMenu *menu = openContextMenu(index);
    if (!menu)
        return {};
    QStringList captions;
    for (QAction *opener : menu->actions()) {
        if (!opener->menu() || opener->text() != submenu)
            continue;
        for (QAction *a : opener->menu()->actions()) {
            if (a->isVisible() && !a->isSeparator())
                captions << a->text();
        }
    }
    menu->close();
    return captions;
}

QString TestFtpPanel::cell(const QModelIndex &index, int column) const
{
    return m_panel->model()->data(index.siblingAtColumn(column)).toString();
}

void TestFtpPanel::accountsAsTopRows()
{
    QTreeView *view = m_panel->view();
    TProjectTreeModel *model = m_panel->model();
    QCOMPARE(model->rowCount(view->rootIndex()), 3);
    // A server's folder outside its server names it.
    QCOMPARE(cell(top(0), TProjectTreeModel::ColName),
             QStringLiteral("tester@127.0.0.1:%1/a").arg(m_server->port()));
    QHeaderView *header = view->header();
    QVERIFY(header->isSectionHidden(TProjectTreeModel::ColAttributes));
    QVERIFY(!header->isSectionHidden(TProjectTreeModel::ColPermission));
    QVERIFY(!header->isSectionHidden(TProjectTreeModel::ColOwner));
    QCOMPARE(model->headerData(TProjectTreeModel::ColOwner, Qt::Horizontal, Qt::DisplayRole)
                 .toString(),
             QStringLiteral("Owner / Group"));

    // "Select connection": B only, then all again; the rows stay, hidden or shown.
    QMenu *connections = m_workspace->connectionMenu();
    auto choose = [&](const QString &text) {
        for (QAction *a : connections->actions()) {
            if (a->text() == text)
                a->trigger();
        }
    };
    choose(QStringLiteral("B"));
    QTRY_COMPARE(m_workspace->selectedConnection(), 1);
    QCOMPARE(model->rowCount(view->rootIndex()), 3);
    QVERIFY(view->isRowHidden(0, view->rootIndex()));
    QVERIFY(!view->isRowHidden(1, view->rootIndex()));
    QVERIFY(view->isRowHidden(2, view->rootIndex()));
    QVERIFY(connections->actions().at(2)->isChecked());
    choose(QStringLiteral("Show all connections"));
    QTRY_COMPARE(m_workspace->selectedConnection(), -1);
    QVERIFY(!view->isRowHidden(0, view->rootIndex()));

    // An account's folder is neither deleted nor renamed from the panel.
    select(top(0));
    QVERIFY(!runFromMenu(top(0), QStringLiteral("actProjectDelete")));
    QVERIFY(!m_panel->action(QStringLiteral("actProjectDelete"))->isEnabled());
    QVERIFY(!m_panel->action(QStringLiteral("actProjectRename"))->isEnabled());

    // New accounts: the panel shows the new list.
    m_workspace->setRoots(
        {{QStringLiteral("C"), TFSFtpFileSystem::directoryItem(settings(), "/c")}});
    QCOMPARE(model->rowCount(view->rootIndex()), 1);
    QCOMPARE(cell(top(0), TProjectTreeModel::ColName),
             QStringLiteral("tester@127.0.0.1:%1/c").arg(m_server->port()));
}

void TestFtpPanel::browseLazilyAndOpen()
{
    const QModelIndex a = top(0);
    QCOMPARE(m_panel->model()->itemAt(a)->GetLoadState(), TFSLoadState::NotLoaded);
    expand(a);
    QTRY_VERIFY(child(a, QStringLiteral("index.php")).isValid());
    QStringList names;
    for (int row = 0; row < m_panel->model()->rowCount(a); ++row)
        names << cell(m_panel->model()->index(row, 0, a), TProjectTreeModel::ColName);
    QCOMPARE(names, QStringList({"sub", "index.php", "old.txt"})); // folders first
    const QModelIndex index = child(a, QStringLiteral("index.php"));
    QCOMPARE(m_panel->model()->itemAt(child(a, "sub"))->GetLoadState(), TFSLoadState::NotLoaded);

    // The FTP columns: the file's mode and its owner and group as the server lists them.
    const QFileInfo onDisk(m_server->root() + "/a/index.php");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(onDisk.filePath()).constData(), &st), 0);
    QCOMPARE(cell(index, TProjectTreeModel::ColSize), QStringLiteral("13 B"));
    QCOMPARE(cell(index, TProjectTreeModel::ColPermission),
             ftplisting::permissionText('-', int(st.st_mode & 07777)));
    QCOMPARE(cell(index, TProjectTreeModel::ColOwner),
             QStringLiteral("%1 / %2").arg(onDisk.ownerId()).arg(onDisk.groupId()));

    // A double click opens the file by its address (no password in it).
    QTreeView *view = m_panel->view();
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(m_opened, QStringList({QStringLiteral("ftp://tester@127.0.0.1:%1/a/index.php")
                                            .arg(m_server->port())}));
}

void TestFtpPanel::commandsChangeTheServer()
{
    const QString root = m_server->root();
    const QModelIndex a = expand(top(0));
    QTRY_VERIFY(child(a, QStringLiteral("old.txt")).isValid());

    // New folder, named in the prompt.
    m_panel->setNamePrompt([](const QString &, const QString &, const QString &) {
        return std::optional<QString>(QStringLiteral("made"));
    });
    QVERIFY(runFromMenu(a, QStringLiteral("actProjectNewFolder"), QStringLiteral("New")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root + "/a/made").isDir(), 30000);
    QTRY_VERIFY(child(a, QStringLiteral("made")).isValid());

    // Rename in place: F2, type, Enter.
    select(child(a, QStringLiteral("old.txt")));
    QTreeView *view = m_panel->view();
    QTest::keyClick(view, Qt::Key_F2);
    auto *editor = view->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + "/a/renamed.txt"), 30000);
    QVERIFY(!QFileInfo::exists(root + "/a/old.txt"));
    QTRY_VERIFY(child(a, QStringLiteral("renamed.txt")).isValid());

    // Change permission: the dialog starts from the file's mode; its number is applied.
    std::optional<int> offered;
    m_workspace->setPermissionPrompt([&](int mode) {
        offered = mode;
        return std::optional<QString>(QStringLiteral("0640"));
    });
    const QModelIndex renamed = child(a, QStringLiteral("renamed.txt"));
    QVERIFY(runFromMenu(renamed, QStringLiteral("actFtpPermission")));
    QCOMPARE(offered, std::optional<int>(0644));
    QTRY_COMPARE_WITH_TIMEOUT(QFile::permissions(root + "/a/renamed.txt")
                                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteUser),
                              QFile::ReadGroup | QFile::WriteUser, 30000);
    QTRY_COMPARE(cell(child(a, QStringLiteral("renamed.txt")), TProjectTreeModel::ColPermission),
                 QStringLiteral("-rw-r-----"));
    // A number that is not octal changes nothing: no action is queued for it.
    QTRY_COMPARE(TFSActionExecutor::instance()->queuedActions().size(), 0);
    m_workspace->setPermissionPrompt([](int) { return std::optional<QString>("8"); });
    QVERIFY(runFromMenu(child(a, QStringLiteral("renamed.txt")),
                        QStringLiteral("actFtpPermission")));
    QCOMPARE(TFSActionExecutor::instance()->queuedActions().size(), 0);

    // Delete asks about the file system; the folder goes with what is in it. (The menu was
    // last shown for a file: the folder commands it hid then are back.)
    QStringList questions;
    m_panel->setConfirm([&](const QString &, const QString &text) {
        questions << text;
        return true;
    });
    QVERIFY(runFromMenu(child(a, QStringLiteral("sub")), QStringLiteral("actProjectDelete")));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root + "/a/sub"), 30000);
    QCOMPARE(questions, QStringList({"Are you sure you want to delete selected item(s) from the "
                                     "file system?"}));
    QTRY_VERIFY(!child(a, QStringLiteral("sub")).isValid());
}

void TestFtpPanel::uploadAndDownloadFolders()
{
    QTemporaryDir local;
    QVERIFY(QDir().mkpath(local.filePath("site/css")));
    QVERIFY(writeFile(local.filePath("site/index.php"), "<?php"));
    QVERIFY(writeFile(local.filePath("site/css/a.css"), "a{}"));
    const QModelIndex b = expand(top(1));

    // The panel's own copy commands serve the FTP panel, each listed once.
    QCOMPARE(menuCaptions(b, QStringLiteral("Import from ...")),
             QStringList({"Local folder", "Local file"}));

    // Upload: "Import from ..." > "Local folder" copies the folder into the selected one.
    m_panel->setPathPrompt([&](bool folder) { return folder ? local.filePath("site") : QString(); });
    QVERIFY(runFromMenu(b, QStringLiteral("actProjectImportFolder"),
                        QStringLiteral("Import from ...")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_server->root() + "/b/site/css/a.css"), QByteArray("a{}"),
                              30000);
    QCOMPARE(readFile(m_server->root() + "/b/site/index.php"), QByteArray("<?php"));
    QTRY_VERIFY(child(b, QStringLiteral("site")).isValid());

    // Download: "Export to ..." > "Local folder" copies the selected folder out.
    QTemporaryDir back;
    QCOMPARE(menuCaptions(child(b, QStringLiteral("site")), QStringLiteral("Export to ...")),
             QStringList({"Local folder"}));
    m_panel->setPathPrompt([&](bool) { return back.path(); });
    QVERIFY(runFromMenu(child(b, QStringLiteral("site")), QStringLiteral("actProjectExportLocal"),
                        QStringLiteral("Export to ...")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(back.filePath("site/css/a.css")), QByteArray("a{}"), 30000);
    QCOMPARE(readFile(back.filePath("site/index.php")), QByteArray("<?php"));
}

QTEST_MAIN(TestFtpPanel)
#include "tst_ftppanel.moc"
