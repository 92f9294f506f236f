// The settings at the real main window's first show and close (offscreen, real files).
#include "app/settings.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/dlgwelcome.h"
#include "app/ui/mainform.h"
#include "common/paths.h"

#include "testfiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

} // namespace

// Starts the whole main window on real files. Each test has its own configuration folder, so it
// decides whether the start counts as a first run.
class TestSettingsMainForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstRunDialogAppearsOnce();
    void minimisedStartsMaximised();
    void layoutsAndLanguages();

private:
    // Held by pointer so that each test can have a new folder; deleting the object removes the
    // folder from disk.
    QTemporaryDir *m_home = nullptr;
};

// Runs before each test and must set the variable before a window is created, since the settings
// path is derived from it.
void TestSettingsMainForm::init()
{
    delete m_home;
    m_home = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
}

void TestSettingsMainForm::cleanup()
{
    delete m_home;
    m_home = nullptr;
}

// Two starts share one folder. The first finds no settings file and shows the welcome dialog, and
// the second finds the file and must not show it.
void TestSettingsMainForm::firstRunDialogAppearsOnce()
{
    QVERIFY(!QFile::exists(settingsFilePath()));
    {
        // The inner scope destroys the first window completely before the second start, as at a
        // real program exit.
        TMainForm form;
        QVERIFY(form.create());
        form.show();
        auto *controller = form.findChild<TSettingsController *>();
        QVERIFY(controller);
        // The controller owns the settings object, and the global pointer refers to that same
        // object and not to a copy.
        QCOMPARE(Settings::global(), &controller->settings());
        QCOMPARE(controller->loadResult(), Settings::LoadResult::Missing);
        // The auto-complete list was built from the shipped factory list.
        QVERIFY(!controller->autoCompleteEntries().isEmpty());
        QVERIFY(QFile::exists(userDataFolder() + QStringLiteral("autocomplete.xml")));
        auto *welcome = form.findChild<Tdlg_welcome *>();
        QVERIFY(welcome);
        QVERIFY(welcome->isVisible());
        welcome->phpPathEdit()->setText(QStringLiteral("/opt/php/bin/php"));
        // Continuing writes the settings file at once, before the window is closed. This file is
        // what makes the next start an ordinary one.
        welcome->findChild<QAbstractButton *>(QStringLiteral("btnContinue"))->click();
        QVERIFY(QFile::exists(settingsFilePath()));
        QCOMPARE(controller->settings().text(u"edtLiveSyntaxPHP.Text"),
                 QStringLiteral("/opt/php/bin/php"));
        // The new width of 700 is saved at close and is looked for after the second start.
        form.resize(700, 500);
        QVERIFY(form.close());
    }
    {
        TMainForm form;
        QVERIFY(form.create());
        form.show();
        auto *controller = form.findChild<TSettingsController *>();
        QCOMPARE(controller->loadResult(), Settings::LoadResult::Loaded);
        // Both the controller's flag and the absence of the dialog object are checked, so a dialog
        // created but left hidden would fail too.
        QVERIFY(!controller->firstRunDialogShown());
        QVERIFY(!form.findChild<Tdlg_welcome *>());
        QCOMPARE(controller->settings().text(u"edtLiveSyntaxPHP.Text"),
                 QStringLiteral("/opt/php/bin/php"));
        QCOMPARE(controller->settings().placement().width, 700);
        QVERIFY(form.close());
    }
}

void TestSettingsMainForm::minimisedStartsMaximised()
{
    // The file is written before the window exists. It makes this an ordinary start and supplies
    // the minimised state, 2.
    QVERIFY(writeFile(settingsFilePath(),
                      "<Configuration><MainForm><Left>10</Left><Top>10</Top><Width>640</Width>"
                      "<Height>480</Height><ShowCmd>2</ShowCmd></MainForm></Configuration>"));
    TMainForm form;
    QVERIFY(form.create());
    form.show();
    QVERIFY(!form.findChild<Tdlg_welcome *>());
    // The state is a set of flags, so each one is tested separately: maximised must be present and
    // minimised absent.
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QVERIFY(!(form.windowState() & Qt::WindowMinimized));
    QVERIFY(form.close());
}

void TestSettingsMainForm::layoutsAndLanguages()
{
    // An empty MainForm element is enough for the file to count as loaded, which keeps the welcome
    // dialog out of this test.
    QVERIFY(writeFile(settingsFilePath(), "<Configuration><MainForm/></Configuration>"));
    TMainForm form;
    QVERIFY(form.create());
    form.show();
    auto *controller = form.findChild<TSettingsController *>();
    // English only: the Languages menu has one checked entry and is disabled.
    QCOMPARE(controller->languagesMenu()->actions().size(), 1);
    QVERIFY(controller->languagesMenu()->actions().first()->isChecked());
    QVERIFY(!controller->languagesMenu()->isEnabled());

    QCOMPARE(controller->currentLayout(), QStringLiteral("default"));
    // The name is cleaned before it is stored, and the returned form is the one to use from then
    // on: the blanks go and the slash becomes an underscore.
    QCOMPARE(controller->saveLayoutAs(QStringLiteral(" Debug/Run ")),
             QStringLiteral("Debug_Run"));
    QVERIFY(controller->chooseLayout(QStringLiteral("Debug_Run")));
    // Closing writes the layouts to disk, and the second window reads them from there.
    QVERIFY(form.close());
    // The automatic layout was saved at close and cannot be deleted; the user's one can.
    TMainForm again;
    QVERIFY(again.create());
    again.show();
    auto *c2 = again.findChild<TSettingsController *>();
    QVERIFY(c2->layoutNames().contains(QStringLiteral("LastUsedLayout_def")));
    QVERIFY(!c2->deleteLayout(QStringLiteral("LastUsedLayout_def")));
    QVERIFY(c2->deleteLayout(QStringLiteral("Debug_Run")));
    // Once the user's layout has been deleted, the current one is "default", so no deleted name
    // stays selected.
    QCOMPARE(c2->currentLayout(), QStringLiteral("default"));
    QVERIFY(again.close());
}

QTEST_MAIN(TestSettingsMainForm)
#include "tst_settings_mainform.moc"
