/*
 * Drives the preferences dialog against a Settings object and checks what passes between them.
 * Settings values are copied into the controls when the dialog is built and copied back on
 * accept(), while reject() leaves the settings as they were. A typical test builds its own
 * Settings, often altered by changeSome(), gives it to a Tdlg_preferences, works the controls or
 * pages, and then inspects the settings, the dialog or the files in the user data folder. Those
 * files live under XDG_CONFIG_HOME, which init() redirects before the test body runs. The reset
 * question is modal, so its answer has to be queued before askForDefaults() is called.
 */
#include "app/autocorrectlists.h"
#include "app/settings.h"
#include "app/settingssyntax.h"
#include "app/ui/dlgoptions.h"
#include "common/paths.h"

#include "testfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tessellon;

namespace {

// Answers the next message box with `button` as soon as it is shown.
void answerNextMessageBox(QMessageBox::StandardButton button, QString *text = nullptr)
{
    // The zero timer fires once an event loop runs, which here is the loop of the modal box
    // itself. Call this before the code that opens the box; afterwards would be too late, as that
    // code blocks. The pointer `text` is written when the timer fires, so its target must still be
    // alive then.
    QTimer::singleShot(0, [button, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        if (text)
            *text = box->text();
        box->button(button)->click();
    });
}

// Settings with many values away from their defaults and factory values.
void changeSome(Settings &s)
{
    // Tests further down rely on this 7 differing from the factory value, which is 4.
    s.setValue(u"intEditorTabWidthUpDownSmall.Position", 7);
    s.setValue(u"chkEditorWantTabs.Checked", false);
    s.setValue(u"chk_codemanager_completion_buildin.Checked", true);
    s.setValue(u"rbSvnProjectRoot.Checked", true);
    s.setValue(u"rd_programstart_php.Checked", true);
    s.setValue(u"edt_port.Text", QStringLiteral("8080"));
    s.setValue(u"colEditorGutter.SelectedColor", QStringLiteral("255"));
    // The font is one value made of several parts, so it is read, altered and stored whole; the
    // parts other than the name keep what they had.
    SettingFont f = s.font(u"FontDialog1.Font");
    f.name = QStringLiteral("DejaVu Sans Mono");
    s.setValue(u"FontDialog1.Font", QVariant::fromValue(f));
    s.setValue(u"cbVersionHTML.ItemIndex", 1);
    s.setValue(u"selPHPLanguage.Text", QStringLiteral("de"));
    // One spin box stands behind both right edge keys, so the number and its text must agree here.
    // With 80 and "90", everySettingHasItsControl() could not match both keys to their control.
    s.setValue(u"edtRightEdgeUpDown.Position", 80);
    s.setValue(u"edtRightEdge.Text", QStringLiteral("80"));
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void everySettingHasItsControl();
    void treeOrder();
    void openedAtPageByKey_data();
    void openedAtPageByKey();
    void defaultThenCancelChangesNothing();
    void defaultAnsweredNoKeepsControls();
    void defaultThenOkGivesFactoryValues();
    void okCopiesControlsBack();
    void okWithoutAutoCorrectPageKeepsFile();
    void autoCorrectPageEditsAreWritten();
    void highlighterPageWritesColourFiles();
    void splashSwitch();
    void coloursByNameAndNoWindowsOnlyParts();

private:
    // Shared by all tests of the run and deleted with this object; init() makes one subfolder in
    // it for each test function.
    QTemporaryDir m_home;
};

void TestOptions::init()
{
    // Every test gets an empty user data folder of its own.
    QVERIFY(m_home.isValid());
    // The folder is named after the test function, not the data row, so all rows of
    // openedAtPageByKey() share one. mkpath() accepts a folder that already exists.
    const QString home = m_home.path() + QLatin1Char('/') + QTest::currentTestFunction();
    QDir().mkpath(home);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
}

void TestOptions::everySettingHasItsControl()
{
    Settings s;
    // Without changed values a control that was never filled could pass by showing its default: a
    // tab width left at 4 would equal a stored 4, but not the 7 set here.
    changeSome(s);
    Tdlg_preferences dlg(s);
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        // Main window state and the font dialog's options have no control in this dialog, so they
        // are left out here and in defaultThenOkGivesFactoryValues().
        if (def.mainWindowState || key == QLatin1String("FontDialog1.Options"))
            continue;
        QVERIFY2(dlg.controlFor(key), def.key);
        // Copied in when the dialog opens.
        QVERIFY2(dlg.controlValue(key) == s.value(key), def.key);
    }
}

void TestOptions::coloursByNameAndNoWindowsOnlyParts()
{
    Settings s;
    // A named colour is stored as a token, which is the case where the button text could show the
    // raw token.
    QVERIFY(s.setValue(u"colEditorBackground.SelectedColor", QStringLiteral("clWindow")));
    Tdlg_preferences dlg(s);
    dlg.show();
    // Colour buttons read as colours, not as stored tokens, and carry a swatch.
    for (auto *button : dlg.findChildren<QPushButton *>()) {
        if (!button->objectName().startsWith(QLatin1String("col")))
            continue;
        QVERIFY2(!button->text().startsWith(QLatin1String("cl")), qPrintable(button->text()));
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    }
    // Windows-only parts are hidden, their values still copied in.
    QTreeWidget *tree = dlg.findChild<QTreeWidget *>();
    QVERIFY(tree);
    // The recursive flag is needed to reach nested items, since findItems() otherwise looks at the
    // top level only. The size is checked before first() is used.
    const QList<QTreeWidgetItem *> svn = tree->findItems(QStringLiteral("TortoiseSVN"),
                                                         Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(svn.size(), 1);
    QVERIFY(svn.first()->isHidden());
    // Hidden on purpose, not merely on a page that is not shown.
    auto hidden = [](QWidget *w) {
        // Climbs from the widget towards its page and stops before testing the page itself,
        // because the pages of a stack that are not current are hidden too. A field inside a
        // hidden group counts as hidden, while a field on a page that is merely not current does
        // not.
        for (; w && !w->objectName().startsWith(QLatin1String("page_")); w = w->parentWidget()) {
            if (w->isHidden())
                return true;
        }
        return false;
    };
    for (const char *name : {"chkAss", "edt_browser_ie", "edt_browser_netscape"}) {
        QWidget *w = dlg.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w && hidden(w), name);
        // A settings key is the control's object name plus a property, so this asks for
        // "chkAss.Checked" and "edt_browser_ie.Text".
        QVERIFY(dlg.controlFor(QString::fromLatin1(name)
                               + (QLatin1String(name) == u"chkAss" ? ".Checked" : ".Text")));
    }
    // The counter-check: a visible field on a page that is not current must give false, or the
    // lambda would prove nothing.
    QWidget *firefox = dlg.findChild<QWidget *>(QStringLiteral("edt_browser_firefox"));
    QVERIFY(firefox && !hidden(firefox));
}

void TestOptions::treeOrder()
{
    Settings s;
    Tdlg_preferences dlg(s);
    // The titles are compared as one flat list, so adding, renaming or moving a page means editing
    // it. "TortoiseSVN" is listed even though its tree item is hidden.
    const QStringList expected = {
        "General", "On Startup", "Document Types", "Program Update", "Config Path",
        "Editor", "Syntax Highlighters", "Intelligent Highlighting", "Highlighter Versions",
        "Code Explorer", "Code Completions", "Code Tip", "Auto Completions", "Auto Corrections",
        "Matching Tokens", "Print", "Inline Todo/Bug", "Templates",
        "Debugger", "Profiler", "Syntax Check", "Run", "Localhost",
        "Integrations", "PHP Manual", "Other Manuals", "Web Search", "TortoiseSVN", "Browsers",
        "Panels"};
    QCOMPARE(dlg.pageTitles(), expected);
    QCOMPARE(dlg.currentPageTitle(), QStringLiteral("General"));
}

void TestOptions::openedAtPageByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("page");
    QTest::newRow("php manual") << "php manual" << "PHP Manual";
    // Keys match without regard to case.
    QTest::newRow("upper case") << "PHP MANUAL" << "PHP Manual";
    QTest::newRow("editor") << "editor" << "Editor";
    QTest::newRow("other manuals") << "other manuals" << "Other Manuals";
    QTest::newRow("syntax highlighters") << "syntax highlighters" << "Syntax Highlighters";
    QTest::newRow("highlighter versions") << "highlighter versions" << "Highlighter Versions";
    QTest::newRow("intelligent") << "intelligent highlighting" << "Intelligent Highlighting";
    QTest::newRow("browsers") << "browsers" << "Browsers";
    QTest::newRow("debugger") << "debugger" << "Debugger";
    QTest::newRow("run") << "run" << "Run";
    QTest::newRow("print") << "print" << "Print";
    // A key may be just part of a title: "integration" finds "Integrations", and "search" below
    // finds "Web Search" although the title does not start with it.
    QTest::newRow("integration") << "integration" << "Integrations";
    QTest::newRow("on startup") << "on startup" << "On Startup";
    QTest::newRow("web search") << "web search" << "Web Search";
    QTest::newRow("search") << "search" << "Web Search";
    QTest::newRow("code explorer") << "code explorer" << "Code Explorer";
    // General is the page the dialog starts on, so it is also what remains when a key selects
    // nothing, as in the next row.
    QTest::newRow("general is skipped") << "general" << "General";
    QTest::newRow("unknown") << "nothing like it" << "General";
}

void TestOptions::openedAtPageByKey()
{
    QFETCH(QString, key);
    QFETCH(QString, page);
    Settings s;
    Tdlg_preferences dlg(s);
    // The key only takes effect when the dialog is shown, unlike selectPageByKey(), which switches
    // at once and reports whether a page was found.
    dlg.setStartPageKey(key);
    dlg.show();
    QCOMPARE(dlg.currentPageTitle(), page);
    // The key is used once: showing the dialog again after another page was chosen keeps it.
    dlg.hide();
    QVERIFY(dlg.selectPageByKey(QStringLiteral("panels")));
    dlg.show();
    QCOMPARE(dlg.currentPageTitle(), QStringLiteral("Panels"));
}

void TestOptions::defaultThenCancelChangesNothing()
{
    Settings s;
    changeSome(s);
    // Comparing the whole serialised form catches a change to any saved setting, not just to those
    // that changeSome() touched.
    const QByteArray before = s.toXml();
    Tdlg_preferences dlg(s);
    QString question;
    answerNextMessageBox(QMessageBox::Yes, &question);
    dlg.askForDefaults();
    QCOMPARE(question, Tdlg_preferences::resetQuestion());
    // The reset reaches the controls only: the control shows 4 while the settings still hold 7
    // until the dialog is accepted.
    QCOMPARE(dlg.controlValue(QStringLiteral("intEditorTabWidthUpDownSmall.Position")).toInt(), 4);
    dlg.reject();
    QCOMPARE(s.toXml(), before);
}

void TestOptions::defaultAnsweredNoKeepsControls()
{
    Settings s;
    changeSome(s);
    Tdlg_preferences dlg(s);
    answerNextMessageBox(QMessageBox::No);
    dlg.askForDefaults();
    // Both values come from changeSome(), so they show that answering No left the controls alone.
    QCOMPARE(dlg.controlValue(QStringLiteral("intEditorTabWidthUpDownSmall.Position")).toInt(), 7);
    QCOMPARE(dlg.controlValue(QStringLiteral("rbSvnProjectRoot.Checked")).toBool(), true);
}

void TestOptions::defaultThenOkGivesFactoryValues()
{
    Settings s;
    changeSome(s);
    Tdlg_preferences dlg(s);
    // The template is not among the settings compared in the loop, so it gets a value of its own
    // here and a separate check at the end.
    dlg.setNewPhpTemplate(QStringLiteral("<?php // mine"));
    answerNextMessageBox(QMessageBox::Yes);
    dlg.askForDefaults();
    dlg.accept();
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        if (def.mainWindowState || key == QLatin1String("FontDialog1.Options"))
            continue;
        QVERIFY2(s.value(key) == Settings::factoryValue(key),
                 qPrintable(key + QLatin1String(" = ") + s.text(key)));
    }
    // The factory values turn "File Browser" on; "File" must go off with it.
    QVERIFY(s.boolValue(u"rbSvnFileBrowser.Checked"));
    QVERIFY(!s.boolValue(u"rbSvnFile.Checked"));
    QVERIFY(!s.boolValue(u"rbSvnProjectRoot.Checked"));
    QVERIFY(s.boolValue(u"rd_programstart_openedfiles.Checked"));
    QVERIFY(!s.boolValue(u"rd_programstart_php.Checked"));
    QCOMPARE(dlg.newPhpTemplate(), builtinNewPhpTemplate());
}

void TestOptions::okCopiesControlsBack()
{
    Settings s;
    Tdlg_preferences dlg(s);
    // The spy must be attached before accept(), as it records only signals sent after it was made.
    QSignalSpy applied(&s, &Settings::applyRequested);
    dlg.findChild<QSpinBox *>(QStringLiteral("intEditorTabWidthUpDownSmall"))->setValue(2);
    dlg.findChild<QLineEdit *>(QStringLiteral("edt_port"))->setText(QStringLiteral("81"));
    // A click goes the way a user would, and the exclusive group then switches "rb_tab_top" off,
    // which is checked below.
    dlg.findChild<QAbstractButton *>(QStringLiteral("rb_tab_bottom"))->click();
    dlg.findChild<QSpinBox *>(QStringLiteral("edtRightEdgeUpDown"))->setValue(120);
    dlg.accept();
    QCOMPARE(s.intValue(u"intEditorTabWidthUpDownSmall.Position"), 2);
    QCOMPARE(s.text(u"edt_port.Text"), QStringLiteral("81"));
    QVERIFY(s.boolValue(u"rb_tab_bottom.Checked"));
    QVERIFY(!s.boolValue(u"rb_tab_top.Checked"));
    QCOMPARE(s.intValue(u"edtRightEdgeUpDown.Position"), 120);
    // The spin box alone was set, yet both keys follow it: 120 as a number and "120" as text.
    QCOMPARE(s.text(u"edtRightEdge.Text"), QStringLiteral("120"));
    // One accept() sends one signal, however many controls were changed.
    QCOMPARE(applied.size(), 1);
}

void TestOptions::okWithoutAutoCorrectPageKeepsFile()
{
    const QString path = autoCorrectFilePath();
    QVERIFY(writeFile(path, "teh\tthe\r\n"));
    Settings s;
    Tdlg_preferences dlg(s);
    dlg.accept();
    // The page reads its file only when it is first selected. Accepting without that must leave
    // the bytes alone, or an empty list would replace the user's entries.
    QVERIFY(!dlg.autoCorrectPageLoaded());
    QCOMPARE(readFile(path), QByteArray("teh\tthe\r\n"));
    // Nor is an auto-complete list made up when its page was never shown.
    QVERIFY(!QFile::exists(autoCompleteFilePath()));
}

void TestOptions::autoCorrectPageEditsAreWritten()
{
    const QString path = autoCorrectFilePath();
    QVERIFY(writeFile(path, "teh\tthe\r\n"));
    Settings s;
    Tdlg_preferences dlg(s);
    dlg.show();
    // Selecting the page is what loads the entries from the file, so it has to come before
    // autoCorrectEntries().
    QVERIFY(dlg.selectPageByKey(QStringLiteral("auto corrections")));
    QVERIFY(dlg.autoCorrectPageLoaded());
    QList<AutoCorrectEntry> entries = dlg.autoCorrectEntries();
    QCOMPARE(entries, (QList<AutoCorrectEntry>{{"teh", "the"}}));
    entries.append(AutoCorrectEntry{"adn", "and"});
    dlg.setAutoCorrectEntries(entries);
    dlg.accept();
    // Order is kept and each entry is one line: wrong word, tab, right word, CRLF. The new entry
    // therefore follows the old one.
    QCOMPARE(readFile(path), QByteArray("teh\tthe\r\nadn\tand\r\n"));
}

void TestOptions::highlighterPageWritesColourFiles()
{
    const QString folder = syntaxFolder();
    QVERIFY(writeFile(folder + QStringLiteral("syntax_css2.dat"),
                      "[Css: Selector]\r\nForeground=255\r\n"));
    Settings s;
    {
        // Not visited: no colour file is written.
        Tdlg_preferences dlg(s);
        dlg.accept();
        QVERIFY(!QFile::exists(folder + QStringLiteral("syntax_php2.dat")));
    }
    Tdlg_preferences dlg(s);
    dlg.show();
    QVERIFY(dlg.selectPageByKey(QStringLiteral("syntax highlighters")));
    auto *list = dlg.findChild<QListWidget *>(QStringLiteral("lbHighlighters"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("(none)"));
    // The fifteen rows are "(none)" and fourteen highlighters.
    QCOMPARE(list->count(), 15);
    // "Reset..." with "(none)" selected does nothing and asks nothing.
    dlg.findChild<QAbstractButton *>(QStringLiteral("btnResetHighlighter"))->click();
    dlg.accept();
    // The built-in scheme is the base that the file is loaded over. The 255 written at the start
    // must survive being read by the page and written out again.
    SyntaxScheme css = builtinSyntaxScheme(QStringLiteral("syntax_css2.dat"));
    QVERIFY(loadSyntaxFile(folder + QStringLiteral("syntax_css2.dat"), &css));
    QCOMPARE(css.find(QStringLiteral("Css: Selector"))->foreground, 255);
    // The PHP scheme was never selected in the list; visiting the page is enough for its file to
    // be written.
    QVERIFY(QFile::exists(folder + QStringLiteral("syntax_php2.dat")));
}

void TestOptions::splashSwitch()
{
    // The file works as a flag by its mere presence: it exists while the splash screen is off and
    // is removed when it is switched on again.
    const QString path = userDataFolder() + QStringLiteral("nosplashscreen.dat");
    Settings s;
    {
        Tdlg_preferences dlg(s);
        dlg.findChild<QCheckBox *>(QStringLiteral("chk_programstart_splash"))->setChecked(false);
        dlg.accept();
    }
    QVERIFY(QFile::exists(path));
    QVERIFY(!s.boolValue(u"chk_programstart_splash.Checked"));
    {
        // This dialog starts from the settings the first one left, so the box begins unchecked and
        // setChecked(true) is a real change.
        Tdlg_preferences dlg(s);
        dlg.findChild<QCheckBox *>(QStringLiteral("chk_programstart_splash"))->setChecked(true);
        dlg.accept();
    }
    QVERIFY(!QFile::exists(path));
}

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
