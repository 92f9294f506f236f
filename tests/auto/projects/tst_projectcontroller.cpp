// Projects in the real main window: the older file converted at start, the Project menu, the
// new-project wizard and properties driven through their widgets, the project written at once,
// open and close with the last-opened files, and the project's files handed to the search.
#include "app/ui/documentworkspace.h"
#include "app/ui/editorbookmarks.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/projectcontroller.h"
#include "insight/codemanager.h"
#include "insight/declarationlist.h"
#include "insight/ui/globalcodefilterform.h"
#include "projects/ui/projectdialogs.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <Qsci/qsciscintilla.h>
#include <QtTest>

using namespace tessellon;

static void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class TestProjectController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void convertedAtStartAndMenu();
    void wizardCreatesAndOpens();
    void openCloseKeepsSession();
    void projectDeclarationsReadProjectFiles();
    void loadingWindow();
    void bookmarksFollowTheProject();

private:
    // Gives the path of a file in the Tessellon folder below the temporary configuration home,
    // which init() creates.
    QString dataFile(const QString &name) const
    {
        return m_home->filePath(QStringLiteral("Tessellon/") + name);
    }
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_site;
    TMainForm *m_form = nullptr;
    // Found among the form's children, so it is destroyed with the form and must not be deleted
    // here.
    TProjectController *m_projects = nullptr;
};

void TestProjectController::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_site = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("Tessellon"))));
    QFile old(dataFile(QStringLiteral("projects.xml")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QStringLiteral("<?xml version=\"1.0\"?><projects><project><title>Old</title>"
                             "<rootFolder>%1</rootFolder></project></projects>")
                  .arg(m_site->path())
                  .toUtf8());
    old.close();
    writeFile(m_site->filePath(QStringLiteral("index.php")), "<?php echo 1;\n");
    m_form = new TMainForm;
    QVERIFY(m_form->create());
    m_projects = m_form->findChild<TProjectController *>();
    QVERIFY(m_projects);
}

// Qt Test calls this after each test, also after a failed one, so the form does not leak into the
// next.
void TestProjectController::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

void TestProjectController::convertedAtStartAndMenu()
{
    QVERIFY(QFileInfo::exists(dataFile(QStringLiteral("tessellon_projects.xml"))));
    QVERIFY(QFileInfo::exists(dataFile(QStringLiteral("projects_old.xml"))));
    QVERIFY(!QFileInfo::exists(dataFile(QStringLiteral("projects.xml"))));
    QCOMPARE(m_projects->manager()->document().projects.size(), 1);
    QMenu *menu = m_form->findChild<QMenu *>(QStringLiteral("menuProject"));
    QVERIFY(menu);
    for (const char *name : {"actNewProject", "actProjectManager", "actCloseProject",
                             "actProjectProperties", "actSaveProjectSession"})
        QVERIFY2(m_projects->action(QLatin1String(name)), name);
    QCOMPARE(m_projects->panel()->windowTitle(), QStringLiteral("No project loaded"));
    // With no project open there is no value at all, which is distinct from a project with an
    // empty file list.
    QVERIFY(!m_projects->projectFiles().has_value());
}

void TestProjectController::wizardCreatesAndOpens()
{
    // Fill the wizard, then confirm the properties dialog that follows.
    int step = 0;
    // A std::function, because the lambda has to hand itself to the next timer. Each tick looks at
    // the active modal dialog: the wizard takes step from 0 to 1, the properties dialog from 1 to
    // 2. A tick that finds neither just tries again 50 ms later.
    std::function<void()> drive = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *wizard = qobject_cast<TNewProjectWizard *>(modal)) {
            wizard->findChild<QLineEdit *>(QStringLiteral("edtTitle"))->setText("Shop");
            wizard->setRootFolder(m_site->path());
            wizard->accept();
            step = 1;
        } else if (auto *props = qobject_cast<TProjectPropertiesDialog *>(modal)) {
            props->findChild<QLineEdit *>(QStringLiteral("edtServerPath"))
                ->setText("http://localhost/shop/");
            props->accept();
            step = 2;
        }
        if (step < 2)
            QTimer::singleShot(50, drive);
    };
    // The timer is armed before the action is triggered, since trigger() returns only when both
    // dialogs are closed. That also keeps the captured locals alive for as long as the ticks need
    // them.
    QTimer::singleShot(50, drive);
    m_projects->action(QStringLiteral("actNewProject"))->trigger();
    QCOMPARE(step, 2);
    TProjectManager *manager = m_projects->manager();
    // The converted project holds index 0, so the new one gets 1.
    QCOMPARE(manager->openIndex(), 1);
    QCOMPARE(manager->openProject()->name(), QStringLiteral("Shop"));
    QCOMPARE(m_projects->panel()->windowTitle(), QStringLiteral("Project - Shop"));
    QCOMPARE(m_projects->serverMapping().urlFor(m_site->filePath(QStringLiteral("index.php"))),
             QString());
    // Written at once: a crash now loses nothing.
    TProjectsDocument stored;
    TProjectSecrets secrets;
    // Switched off so that reading the file back does not depend on a secret service on the test
    // machine.
    secrets.useSecretService = false;
    QVERIFY(stored.load(dataFile(QStringLiteral("tessellon_projects.xml")), nullptr, secrets));
    QCOMPARE(stored.projects.size(), 2);
    QCOMPARE(stored.projects.at(1).server.localhost, QStringLiteral("http://localhost/shop/"));
    // New projects keep dependencies out of indexing.
    bool vendorRule = false;
    // The position of the rule does not matter, but one and the same rule has to name "vendor" and
    // apply to the parser.
    for (const auto &rule : stored.projects.at(1).filters.foldersExclude)
        vendorRule = vendorRule || (rule.matchPattern == "vendor" && rule.isForParser);
    QVERIFY(vendorRule);
    QCOMPARE(m_projects->projectFiles().value_or(QStringList()),
             QStringList({m_site->filePath(QStringLiteral("index.php"))}));
}

void TestProjectController::openCloseKeepsSession()
{
    QVERIFY(m_projects->openProject(0));
    TProjectTreeModel *model = m_projects->panel()->model();
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("Old"));
    const QString page = m_site->filePath(QStringLiteral("index.php"));
    m_form->openDocument(page);
    QTRY_VERIFY(m_form->documentLocations().contains(page));

    // The status bar names the project, blue while the active document is the project's;
    // new documents' templates name it too.
    TDocumentWorkspace *ws = m_form->workspace();
    QCOMPARE(ws->projectPanel()->text(), QStringLiteral("Old"));
    QTRY_VERIFY(ws->projectPanel()->styleSheet().contains(QLatin1String("blue")));
    writeFile(dataFile(QStringLiteral("new_template_php.txt")), "<?php // [$project]\n");
    TMainChildForm *fresh = ws->newDocumentOfKind(HighlighterKind::Php);
    QCOMPARE(fresh->EditMemo()->text(), QStringLiteral("<?php // Old\n"));
    QTRY_VERIFY(!ws->projectPanel()->styleSheet().contains(QLatin1String("blue")));
    QVERIFY(ws->closeDocument(fresh));

    m_projects->action(QStringLiteral("actCloseProject"))->trigger();
    QVERIFY(!m_projects->manager()->isOpen());
    QCOMPARE(ws->projectPanel()->text(), QStringLiteral("No project loaded"));
    TProjectsDocument stored;
    TProjectSecrets secrets;
    secrets.useSecretService = false;
    QVERIFY(stored.load(dataFile(QStringLiteral("tessellon_projects.xml")), nullptr, secrets));
    QCOMPARE(stored.projects.at(0).lastOpenedFiles, QStringList({page}));
    const auto opened = projecttime::toDateTime(stored.projects.at(0).lastOpenTime);
    QVERIFY(opened && opened->isValid());
}

void TestProjectController::projectDeclarationsReadProjectFiles()
{
    // A project file never opened is parsed for the project; a document outside the project
    // is open. The project entries list the former only, and the project's files stay known
    // to the code manager after one of them was opened and closed.
    const QString lib = m_site->filePath(QStringLiteral("lib.php"));
    writeFile(lib, "<?php\nclass InProject {}\n");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside.php"));
    writeFile(outside, "<?php\nclass Outside {}\n");
    m_form->show();
    CodeManager *code = m_form->codeManager();
    QVERIFY(code);
    // The project's files are walked off the UI thread; a walk overtaken by closing the
    // project hands nothing to the code manager.
    QVERIFY(m_projects->openProject(0));
    m_projects->closeProject();
    QCoreApplication::processEvents();
    QVERIFY(!code->waitForFile(lib, 100));
    QVERIFY(m_projects->openProject(0));
    QTRY_VERIFY_WITH_TIMEOUT(code->waitForFile(lib, 200), 10000);
    m_form->openDocument(outside);
    QTRY_VERIFY(m_form->documentLocations().contains(outside));
    QVERIFY(code->waitForFile(outside, 10000));

    auto shownNames = [&] {
        QStringList names;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TGlobalCodeFilterForm *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QAbstractItemModel *model = dialog->list()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                names << model->index(row, 0).data().toString();
            dialog->reject();
        });
        m_form->findChild<QAction *>(QStringLiteral("btn_declaration_project_all"))->trigger();
        return names;
    };
    QCOMPARE(shownNames(), QStringList({"InProject"}));

    // Opening and closing a project file keeps it parsed for the project.
    m_form->openDocument(lib);
    QTRY_VERIFY(m_form->documentLocations().contains(lib));
    TDocumentWorkspace *ws = m_form->workspace();
    QVERIFY(ws->closeDocument(ws->documentAt(lib)));
    QVERIFY(code->waitForFile(lib, 10000));
    QCOMPARE(shownNames(), QStringList({"InProject"}));

    // Without a project the entries cover every parsed file: the project's are gone.
    m_projects->closeProject();
    QStringList all = shownNames();
    QCOMPARE(all, QStringList({"Outside"}));
}

void TestProjectController::loadingWindow()
{
    const QString lib = m_site->filePath(QStringLiteral("lib.php"));
    writeFile(lib, "<?php\nclass InProject {}\n");
    m_form->show();
    CodeManager *code = m_form->codeManager();
    QVERIFY(code);
    TProjectController::setLoadingWindowDelay(0);
    auto restoreDelay = qScopeGuard([] { TProjectController::setLoadingWindowDelay(250); });

    // Shown while the files are walked, gone when the walk has ended.
    QVERIFY(m_projects->openProject(0));
    QPointer<QDialog> window = m_projects->loadingWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Loading project"));
    QVERIFY(window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
    QVERIFY(m_projects->manager()->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(code->waitForFile(lib, 200), 10000);
    m_projects->closeProject();

    // Cancel closes the project it was opening, and the walk hands nothing over.
    QVERIFY(m_projects->openProject(0));
    window = m_projects->loadingWindow();
    QVERIFY(window);
    auto *cancel = window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!m_projects->manager()->isOpen());
    QTRY_VERIFY(!window);
    QCoreApplication::processEvents();
    QVERIFY(!code->waitForFile(lib, 100));
    QCOMPARE(m_projects->panel()->windowTitle(), QStringLiteral("No project loaded"));
}

void TestProjectController::bookmarksFollowTheProject()
{
    const QString page = m_site->filePath(QStringLiteral("lines.php"));
    writeFile(page, "<?php\n$a = 1;\n$b = 2;\n$c = 3;\n$d = 4;\n");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside.php"));
    writeFile(outside, "<?php\n$x = 1;\n");
    // Stored marks beyond the end of the file or with an index above 9 are not set.
    TProjectManager *manager = m_projects->manager();
    manager->document().projects[0].setBookmarks(page, {{2, 1, 1}, {99, 1, 2}, {3, 1, 12}});

    m_form->show();
    // The first start's welcome dialog (when shown) would take the keys.
    if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 3000))
        QApplication::activeModalWidget()->close();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    QVERIFY(m_projects->openProject(0));
    m_form->openDocument(page);
    TDocumentWorkspace *ws = m_form->workspace();
    QTRY_VERIFY(ws->documentAt(page));
    QsciScintilla *editor = ws->documentAt(page)->EditMemo();
    QCOMPARE(editorbookmarks::marks(editor), QList<TProjectBookmark>({{2, 1, 1}}));

    // Ctrl+Shift+3 on line 4, column 3 sets bookmark 3 there and stores it at once.
    ws->activate(ws->documentAt(page));
    editor->setFocus();
    editor->setCursorPosition(3, 2);
    QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    const QList<TProjectBookmark> expected{{2, 1, 1}, {4, 3, 3}};
    QCOMPARE(editorbookmarks::marks(editor), expected);
    QCOMPARE(manager->openProject()->bookmarksOf(page), expected);
    TProjectsDocument stored;
    TProjectSecrets secrets;
    secrets.useSecretService = false;
    QVERIFY(stored.load(dataFile(QStringLiteral("tessellon_projects.xml")), nullptr, secrets));
    QCOMPARE(stored.projects.at(0).bookmarksOf(page), expected);

    // Ctrl+3 goes back to it from elsewhere.
    editor->setCursorPosition(0, 0);
    QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier);
    int line = -1;
    int column = -1;
    editor->getCursorPosition(&line, &column);
    QCOMPARE(line, 3);
    QCOMPARE(column, 2);

    // A document outside the project keeps its bookmarks to itself.
    m_form->openDocument(outside);
    QTRY_VERIFY(ws->documentAt(outside));
    ws->activate(ws->documentAt(outside));
    m_form->findChild<QAction *>(QStringLiteral("actToggleBookmark1"))->trigger();
    QCOMPARE(editorbookmarks::marks(ws->documentAt(outside)->EditMemo()).size(), 1);
    QVERIFY(manager->openProject()->bookmarksOf(outside).isEmpty());

    // Closing stores them; reopening the project puts them back into the open editor.
    m_projects->closeProject();
    editorbookmarks::clearAll(editor);
    QVERIFY(m_projects->openProject(0));
    QCOMPARE(editorbookmarks::marks(editor), expected);

    // Toggling on the same line clears it, and the cleared state is what is stored.
    ws->activate(ws->documentAt(page));
    editor->setCursorPosition(3, 0);
    m_form->findChild<QAction *>(QStringLiteral("actToggleBookmark3"))->trigger();
    QCOMPARE(manager->openProject()->bookmarksOf(page), QList<TProjectBookmark>({{2, 1, 1}}));
}

QTEST_MAIN(TestProjectController)
#include "tst_projectcontroller.moc"
