// Following the desktop where the user has not chosen: the desktop's fixed-width font and dark
// editor colours on a dark palette reach the document settings and a real editor; a change of
// the desktop's palette while running re-applies the settings; the program finds its own icon
// where the build (or an installation) put it.
#include "app/desktopdefaults.h"
#include "app/documentsettings.h"
#include "app/settings.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/editorsettings.h"

#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// QColor::rgb() carries the alpha in its top byte, so an opaque 0x202020 comes back as 0xFF202020.
// The mask drops it, so that the value compares equal to plain 0xRRGGBB constants.
quint32 rgbOf(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}

// Both background and text pairs are set, window and base, so the palette is dark whichever pair
// is examined. The other roles keep their defaults.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    return p;
}

} // namespace

// Checks how desktop defaults travel into the document settings, and from there into an editor.
// Most tests inject the defaults with setDesktopDefaults() and then build DocumentSettings from
// them; the palette test instead installs the real integration and lets QApplication drive it. The
// defaults are shared by the whole process, so init() clears them before each test and each data
// row.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT
private slots:
    void init() { setDesktopDefaults({}); }
    void documentSettingsFollowDesktop_data();
    void documentSettingsFollowDesktop();
    void readableColor_data();
    void readableColor();
    void darkPaperEditorReads();
    void paletteChangeReapplies();
    void programAndFileIcons();
};

void TestDesktopIntegration::documentSettingsFollowDesktop_data()
{
    QTest::addColumn<QString>("fixedFont");  // the desktop's; empty: none reported
    QTest::addColumn<bool>("dark");          // the desktop's palette
    QTest::addColumn<QStringList>("set");    // key=value settings the user chose
    QTest::addColumn<QString>("font");       // expected editor font "family size"
    QTest::addColumn<QString>("gutterFont"); // expected gutter font "family size"
    QTest::addColumn<quint32>("background");
    QTest::addColumn<quint32>("activeLine");
    QTest::addColumn<bool>("darkPaper");

    const QString courier = QStringLiteral("Courier New");
    QTest::newRow("nothing from the desktop: stored defaults")
        << QString() << false << QStringList() << courier + " 9" << courier + " 8" << 0xFFFFFFu
        << 0xFFFFE1u << false;
    // The size 11 is the one the test function reports along with a font. The gutter takes the
    // same family but is expected at 9.
    QTest::newRow("desktop font replaces the default font")
        << "DejaVu Sans Mono" << false << QStringList() << "DejaVu Sans Mono 11"
        << "DejaVu Sans Mono 9" << 0xFFFFFFu << 0xFFFFE1u << false;
    // Only the editor font was chosen, so the gutter goes on following the desktop. The 16 in the
    // stored value is expected to come out as size 12.
    QTest::newRow("the user's editor font stays")
        << "DejaVu Sans Mono" << false << QStringList{"FontDialog1.Font=Hack|16|0|clBlack|0"}
        << "Hack 12" << "DejaVu Sans Mono 9" << 0xFFFFFFu << 0xFFFFE1u << false;
    QTest::newRow("dark desktop: dark default colours")
        << QString() << true << QStringList() << courier + " 9" << courier + " 8"
        << darkeditor::kBackground << darkeditor::kActiveLine << true;
    // 65535 has red and green in the low bytes: yellow.
    QTest::newRow("dark desktop, the user's background stays light")
        << QString() << true << QStringList{"colEditorBackground.SelectedColor=65535"}
        << courier + " 9" << courier + " 8" << 0xFFFF00u << 0xFFFFE1u << false;
    // Stored colours have red in the low byte, so 255 becomes 0xFF0000. Unlike a chosen light
    // background, a chosen active line leaves darkPaper on, because the paper itself is still the
    // dark default.
    QTest::newRow("dark desktop, the user's active line stays")
        << QString() << true << QStringList{"colEditorActiveLineColor.SelectedColor=255"}
        << courier + " 9" << courier + " 8" << darkeditor::kBackground << 0xFF0000u << true;
}

void TestDesktopIntegration::documentSettingsFollowDesktop()
{
    QFETCH(QString, fixedFont);
    QFETCH(bool, dark);
    QFETCH(QStringList, set);
    QFETCH(QString, font);
    QFETCH(QString, gutterFont);
    QFETCH(quint32, background);
    QFETCH(quint32, activeLine);
    QFETCH(bool, darkPaper);

    // This must precede fromSettings(), which picks the defaults up. An empty family goes with
    // size 0, meaning no font was reported.
    setDesktopDefaults({fixedFont, fixedFont.isEmpty() ? 0 : 11, dark});
    Settings settings;
    for (const QString &pair : set) {
        // The split is at the first equals sign, so a value may contain further ones.
        const int eq = pair.indexOf(QLatin1Char('='));
        QVERIFY2(settings.setValue(pair.left(eq), pair.mid(eq + 1)), qPrintable(pair));
    }
    // A fresh, empty folder, so no syntax files in it can influence the result.
    QTemporaryDir syntax;
    const DocumentSettings d = DocumentSettings::fromSettings(settings, syntax.path() + "/");
    // Joined to match the data column, for example "Courier New 9".
    QCOMPARE(d.fontFamily + QLatin1Char(' ') + QString::number(d.fontSize), font);
    QCOMPARE(d.gutterFontFamily + QLatin1Char(' ') + QString::number(d.gutterFontSize),
             gutterFont);
    QCOMPARE(d.backgroundColor, background);
    QCOMPARE(d.activeLineColor, activeLine);
    QCOMPARE(d.darkPaper, darkPaper);
}

void TestDesktopIntegration::readableColor_data()
{
    QTest::addColumn<quint32>("color");
    QTest::addColumn<quint32>("background");
    // True where the colour already has enough contrast and must come back unchanged; false where
    // it has to be altered.
    QTest::addColumn<bool>("kept");
    QTest::newRow("black on dark") << 0x000000u << darkeditor::kBackground << false;
    QTest::newRow("navy keyword on dark") << 0x000080u << darkeditor::kBackground << false;
    QTest::newRow("pure blue on dark") << 0x0000FFu << darkeditor::kBackground << false;
    QTest::newRow("light grey on dark") << 0xD0D0D0u << darkeditor::kBackground << true;
    QTest::newRow("yellow on white") << 0xFFFF00u << 0xFFFFFFu << false;
    QTest::newRow("black on white") << 0x000000u << 0xFFFFFFu << true;
    // The hard case: by the WCAG formula white on 0x777777 reaches only about 4.48, while black
    // reaches about 4.69. Only darkening can pass 4.5, even though the input is slightly lighter
    // than its background.
    QTest::newRow("grey on the middle grey") << 0x787878u << 0x777777u << false;
}

void TestDesktopIntegration::readableColor()
{
    QFETCH(quint32, color);
    QFETCH(quint32, background);
    QFETCH(bool, kept);
    // The qualifier is needed because the slot has the same name and would hide the function.
    const quint32 result = tessellon::readableColor(color, background);
    QVERIFY2(contrastRatio(result, background) >= 4.5,
             qPrintable(QString::number(result, 16)));
    // Checked in both directions: a readable colour must not be touched, and an unreadable one
    // must really change.
    QCOMPARE(result == color, kept);
    // The hue stays: the strongest channel of a coloured input is still the strongest.
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    // Applies to the navy and pure blue rows, where blue is the strongest channel. Lightening them
    // to plain white or grey would reach the contrast but make blue equal to red, and fail here.
    if (b > r && b > g)
        QVERIFY((result & 0xFF) > ((result >> 16) & 0xFF));
}

void TestDesktopIntegration::darkPaperEditorReads()
{
    Settings settings;
    QTemporaryDir syntax;
    // Taken while the defaults are still cleared by init(); the same Settings object gives the
    // dark variant below, so the desktop alone makes the difference.
    const DocumentSettings light = DocumentSettings::fromSettings(settings, syntax.path() + "/");
    setDesktopDefaults({QString(), 0, true});
    const DocumentSettings dark = DocumentSettings::fromSettings(settings, syntax.path() + "/");
    QVERIFY(!light.darkPaper);
    QVERIFY(dark.darkPaper);

    QsciScintilla editor;
    auto *lexer = new QsciLexerPython(&editor);
    editor.setLexer(lexer);
    // Reads text and paper colour of all 128 styles, so two states of the lexer can be compared as
    // a whole.
    auto colours = [&] {
        QList<QColor> list;
        for (int style = 0; style < 128; ++style)
            list << lexer->color(style) << lexer->paper(style);
        return list;
    };
    applyEditorSettings(&editor, lexer, light);
    const QList<QColor> lightColours = colours();

    applyEditorSettings(&editor, lexer, dark);
    int styles = 0;
    for (int style = 0; style < 128; ++style) {
        // A lexer gives an empty description for style numbers it doesn't use; those are left out
        // of the contrast check.
        if (lexer->description(style).isEmpty())
            continue;
        ++styles;
        const quint32 paper = rgbOf(lexer->paper(style));
        QCOMPARE(paper, darkeditor::kBackground);
        QVERIFY2(contrastRatio(rgbOf(lexer->color(style)), paper) >= 4.5,
                 qPrintable(lexer->description(style)));
    }
    // Guards against a loop that passed because it skipped nearly everything.
    QVERIFY(styles > 10);
    // Scintilla keeps colours with red in the low byte.
    const long bgr = editor.SendScintilla(QsciScintilla::SCI_GETCARETFORE);
    // Swaps the outer bytes and keeps green in place: 0x0000FF, red to Scintilla, becomes
    // 0xFF0000.
    const quint32 caret = quint32(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
    QVERIFY(contrastRatio(caret, darkeditor::kBackground) >= 4.5);

    // Back on a light desktop the same editor has exactly its light colours again.
    applyEditorSettings(&editor, lexer, light);
    // Colours adjusted for dark paper must not become the starting point for the next application,
    // or repeated switching would drift away from the originals.
    QCOMPARE(colours(), lightColours);
}

void TestDesktopIntegration::paletteChangeReapplies()
{
    Settings settings;
    Settings::setGlobal(&settings);
    installDesktopIntegration(qApp);
    QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(kDesktopAppId));
    // Kept so the application can be put back on its own palette, which also provides the second
    // change.
    const QPalette light = QApplication::palette();
    QVERIFY(!desktopDefaults().darkPalette);
    QVERIFY(!desktopDefaults().fixedFontFamily.isEmpty());

    // The spy starts after the installation, so only the palette changes below are counted.
    QSignalSpy applied(&settings, &Settings::applyRequested);
    QApplication::setPalette(darkPalette());
    // No event loop runs in between, so the defaults must be updated before setPalette() returns.
    QVERIFY(desktopDefaults().darkPalette);
    // Exactly one request per change; handling the same change twice would apply the settings
    // twice.
    QCOMPARE(applied.count(), 1);
    QApplication::setPalette(light);
    QVERIFY(!desktopDefaults().darkPalette);
    QCOMPARE(applied.count(), 2);
    // The global pointer refers to a local object and has to be cleared before that object is
    // destroyed.
    Settings::setGlobal(nullptr);
}

void TestDesktopIntegration::programAndFileIcons()
{
    // No icon theme offscreen: the icon comes from the PNGs rendered into the build tree.
    const QIcon icon = applicationIcon();
    QVERIFY(!icon.isNull());
    // A non-null icon might hold a single image, so a small and a large size are both required.
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
             qPrintable(QString::number(sizes.size())));
    // Names without extension, FTP locations and unsaved documents all get an icon.
    for (const QString &name : {QStringLiteral("/tmp/a.php"), QStringLiteral("Untitled 1"),
                                QStringLiteral("ftp://u@host:21/site/style.css")})
        QVERIFY2(!fileIcon(name).isNull(), qPrintable(name));
    QVERIFY(!folderIcon().isNull());
}

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
