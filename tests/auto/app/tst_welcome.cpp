/*
 * Checks how settings are restored at the first show: a missing file opens the modal welcome
 * dialog once and saves its choices, while a damaged file is set aside and replaced by defaults
 * without a dialog. The restore call blocks while the dialog is open, so closeNextWelcome() must
 * be queued before it to fill in and close the dialog from inside its event loop. Each test of the
 * restore uses a settings path in its own temporary folder, and reads the file again with a second
 * Settings object to see what was really stored. The last test builds the dialog without showing
 * it, to look at its starting values.
 */
#include "app/settings.h"
#include "app/ui/dlgwelcome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessellon;

namespace {

// Closes the next first-run dialog after `edit` changed it; `how` is "continue" or "escape".
void closeNextWelcome(const QString &how, int *shown, QString *php,
                      const std::function<void(Tdlg_welcome *)> &edit = {})
{
    // The timer fires once an event loop runs, which here is the dialog's own. The lambda copies
    // the pointers, so the variables behind shown and php must live until then.
    QTimer::singleShot(0, [=] {
        auto *dlg = qobject_cast<Tdlg_welcome *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        // The count and the offered PHP path are taken before edit runs, so they show the dialog
        // as it came up.
        ++*shown;
        *php = dlg->phpPathEdit()->text();
        // An empty std::function tests as false, so the default argument leaves the dialog as it
        // is.
        if (edit)
            edit(dlg);
        if (how == QLatin1String("escape"))
            QTest::keyClick(dlg, Qt::Key_Escape);
        else
            dlg->findChild<QAbstractButton *>(QStringLiteral("btnContinue"))->click();
    });
}

} // namespace

class TestWelcome : public QObject
{
    Q_OBJECT
private slots:
    void shownOnceWithoutSettingsFile_data();
    void shownOnceWithoutSettingsFile();
    void damagedFileStartsWithDefaultsWithoutDialog();
    void keepsAPhpPathAlreadySet();
};

void TestWelcome::shownOnceWithoutSettingsFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("continue") << "continue";
    QTest::newRow("escape") << "escape";
}

void TestWelcome::shownOnceWithoutSettingsFile()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    Settings s;
    int shown = 0;
    QString php;
    // Both choices are made only in the dialog, so finding them in s afterwards shows that closing
    // it copied them over.
    closeNextWelcome(how, &shown, &php, [](Tdlg_welcome *dlg) {
        dlg->findChild<QComboBox *>(QStringLiteral("cbVersionHTML"))->setCurrentIndex(0);
        dlg->findChild<QCheckBox *>(QStringLiteral("chk_realtimesyntaxcheck"))->setChecked(true);
    });
    const SettingsRestore first = restoreSettingsAtFirstShow(s, nullptr, path);
    QVERIFY(first.firstRun);
    QVERIFY(first.welcomeShown);
    QCOMPARE(shown, 1);
    // The path offered depends on the machine, so a fixed value is expected only under these
    // conditions. Elsewhere it is just compared with the stored setting below.
    if (QFileInfo(QStringLiteral("/usr/bin/php")).isExecutable()
        && qgetenv("PATH").split(':').contains("/usr/bin")) {
        QCOMPARE(php, QStringLiteral("/usr/bin/php"));
    }
    // Continue and Escape both keep the choices, and the file is written at once.
    QCOMPARE(s.intValue(u"cbVersionHTML.ItemIndex"), 0);
    QVERIFY(s.boolValue(u"chk_realtimesyntaxcheck.Checked"));
    QCOMPARE(s.text(u"edtLiveSyntaxPHP.Text"), php);
    QVERIFY(QFile::exists(path));

    Settings again;
    // No closer is queued this time. The file written by the first call must be enough to keep the
    // dialog away, and the count stays at 1.
    const SettingsRestore second = restoreSettingsAtFirstShow(again, nullptr, path);
    QVERIFY(!second.firstRun);
    QVERIFY(!second.welcomeShown);
    QCOMPARE(shown, 1);
    QCOMPARE(again.intValue(u"cbVersionHTML.ItemIndex"), 0);
}

void TestWelcome::damagedFileStartsWithDefaultsWithoutDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The XML breaks off inside an element. The port must come back as the default 80 and not as
    // the 9 read so far, so nothing from a damaged file may be taken over.
    f.write("<Configuration><MainForm><edt_port_Text>9");
    f.close();
    Settings s;
    const SettingsRestore r = restoreSettingsAtFirstShow(s, nullptr, path);
    QVERIFY(r.damaged);
    QVERIFY(!r.welcomeShown);
    QCOMPARE(s.text(u"edt_port.Text"), QStringLiteral("80"));
    // The pattern needs a suffix after the name, so it counts the copy set aside and not the
    // settings file.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("tessellon.xml.*")}).size(), 1);
    // Saving must work after the damage and leave a file that loads normally again.
    QVERIFY(saveSettingsAtClose(s, path));
    Settings back;
    QCOMPARE(back.load(path), Settings::LoadResult::Loaded);
}

void TestWelcome::keepsAPhpPathAlreadySet()
{
    Settings s;
    s.setValue(u"edtLiveSyntaxPHP.Text", QStringLiteral("/opt/php/bin/php"));
    // The second argument is the PHP path found on the machine. It fills the field only when the
    // settings hold none, so the user's own path wins here and the found one is used for the fresh
    // settings below.
    Tdlg_welcome dlg(s, QStringLiteral("/usr/bin/php"));
    QCOMPARE(dlg.phpPathEdit()->text(), QStringLiteral("/opt/php/bin/php"));
    Settings fresh;
    Tdlg_welcome dlg2(fresh, QStringLiteral("/usr/bin/php"));
    QCOMPARE(dlg2.phpPathEdit()->text(), QStringLiteral("/usr/bin/php"));
    // New settings start at the PHP 8 level; PHP 4 and PHP 5 stay selectable.
    QComboBox *php = dlg2.findChild<QComboBox *>(QStringLiteral("cbVersionPHP"));
    QCOMPARE(php->currentText(), QStringLiteral("PHP 8"));
    QCOMPARE(php->count(), 3);
    QCOMPARE(php->itemText(0), QStringLiteral("PHP 4"));
    QCOMPARE(php->itemText(1), QStringLiteral("PHP 5"));
    QCOMPARE(dlg2.findChild<QComboBox *>(QStringLiteral("cbVersionHTML"))->currentText(),
             QStringLiteral("XHTML 1.0 Transitional"));
    QCOMPARE(dlg2.findChild<QComboBox *>(QStringLiteral("cbVersionCSS"))->currentText(),
             QStringLiteral("CSS 2"));
}

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
