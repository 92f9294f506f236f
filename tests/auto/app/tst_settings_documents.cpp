// Settings changed in Options reach every open editor document (real documents, offscreen).
#include "app/settings.h"
#include "app/ui/dlgoptions.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QMainWindow>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

// Each row changes one editor setting through the preferences dialog, then looks at the editors
// themselves and not at the stored value.
class TestSettingsDocuments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void editorSettingsReachEveryDocument_data();
    void editorSettingsReachEveryDocument();

private:
    QTemporaryDir m_home;
};

void TestSettingsDocuments::initTestCase()
{
    // This runs before the first test, so configuration files looked up through this variable land
    // in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
}

void TestSettingsDocuments::editorSettingsReachEveryDocument_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("tab width") << "tab width";
    QTest::newRow("font") << "font";
    QTest::newRow("gutter") << "gutter";
}

void TestSettingsDocuments::editorSettingsReachEveryDocument()
{
    QFETCH(QString, what);
    Settings settings;
    // The global pointer is set before the workspace and its documents exist, so they can find
    // these settings from the start.
    Settings::setGlobal(&settings);
    QMainWindow window;
    auto *workspace = new TDocumentWorkspace(&window);
    window.resize(800, 500);
    window.show();
    for (int i = 0; i < 3; ++i)
        QVERIFY(workspace->newDocument());

    // One check serves before and after the change: it must fail for each document at first and
    // hold for each one later.
    auto check = [&](TMainChildForm *doc) {
        QsciScintilla *editor = doc->EditMemo();
        if (what == QLatin1String("tab width"))
            return editor->tabWidth() == 8;
        if (what == QLatin1String("font")) {
            // With a highlighter the lexer's styles carry the font the user sees.
            const QFont shown = editor->lexer() ? editor->lexer()->font(0) : editor->font();
            return shown.family() == QLatin1String("DejaVu Sans Mono");
        }
        // The gutter is margin 0, and a hidden margin has width 0.
        return editor->marginWidth(0) == 0;
    };
    for (TMainChildForm *doc : workspace->documents())
        QVERIFY(!check(doc));

    Tdlg_preferences dlg(settings, &window);
    if (what == QLatin1String("tab width")) {
        dlg.findChild<QSpinBox *>(QStringLiteral("intEditorTabWidthUpDownSmall"))->setValue(8);
    } else if (what == QLatin1String("font")) {
        // Starting from the current font keeps the fields that the test does not change.
        SettingFont font = settings.font(u"FontDialog1.Font");
        font.name = QStringLiteral("DejaVu Sans Mono");
        font.height = 16;
        dlg.findChild<TFontButton *>(QStringLiteral("FontDialog1"))
            ->setFontValue(QVariant::fromValue(font));
    } else {
        dlg.findChild<QCheckBox *>(QStringLiteral("chkEditorShowGutter"))->setChecked(false);
    }
    // The edits above only touch the dialog's controls. Accepting it is what passes them on to the
    // settings and the open documents.
    dlg.accept();

    QCOMPARE(workspace->documents().size(), 3);
    for (TMainChildForm *doc : workspace->documents())
        QVERIFY2(check(doc), qPrintable(doc->location()));
    // A document opened afterwards starts with the new values too.
    QVERIFY(check(workspace->newDocument()));
    // The settings object is local, so the global pointer is cleared before it goes out of scope.
    Settings::setGlobal(nullptr);
}

QTEST_MAIN(TestSettingsDocuments)
#include "tst_settings_documents.moc"
