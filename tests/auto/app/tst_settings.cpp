/*
 * Checks that Settings keeps its values, its XML file and its radio groups consistent, and that
 * DocumentSettings picks up changed values. Tests that touch a file use their own temporary
 * folder: they write or save tessellon.xml there, load it into a Settings object and compare
 * values or their text form. Checks over the whole key table loop over settingDefs(), so they also
 * cover a key added there. No state passes from one test to the next.
 */
#include "app/documentsettings.h"
#include "app/settings.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// The body goes in as it is, without escaping, so a caller must pass well-formed XML to get a file
// that loads.
QByteArray wrap(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<Configuration><MainForm>" + body
        + "</MainForm></Configuration>\n";
}

// A value of `def`'s type that differs from its default.
QVariant otherValue(const SettingDef &def, int i)
{
    const QVariant d = Settings::defaultValue(QString::fromLatin1(def.key));
    switch (def.type) {
    case SettingType::Bool:
        return !d.toBool();
    case SettingType::Int:
        // The offset is above zero for any i from 0 up, so the result differs from the default: a
        // default of 4 with i = 2 gives 13.
        return d.toInt() + 7 + i;
    case SettingType::Color:
        return QString::number(0x102030 + i);
    case SettingType::Font: {
        // Starting from the default makes the height differ whatever the other parts already were.
        SettingFont f = d.value<SettingFont>();
        f.name = QStringLiteral("DejaVu Sans Mono");
        f.height += 3;
        f.charset = 1;
        f.color = QStringLiteral("255");
        f.style = 5;
        return QVariant::fromValue(f);
    }
    case SettingType::Set:
        return QStringLiteral("[fdFixedPitchOnly]");
    case SettingType::Text:
        // The markup characters and the non-ASCII letter make the round trip depend on correct
        // escaping and encoding.
        return d.toString() + QStringLiteral(" <&> ü %1").arg(i);
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it supplies the rows for the slot with the same name without that ending.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void keyTable();
    void roundTripEveryKey();
    void handWrittenFile_data();
    void handWrittenFile();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void missingFile();
    void minimisedStartsMaximised();
    void radioGroupsKeepOneOn();
    void factoryValuesKeepOneRadioOn();
    void changedSignalAndDocumentSettings();
};

void TestSettings::keyTable()
{
    QSet<QString> keys;
    QSet<QString> elements;
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        QVERIFY2(!keys.contains(key), def.key);
        keys.insert(key);
        elements.insert(settingElementName(key));
        QVERIFY2(Settings::defaultValue(key).isValid(), def.key);
        QVERIFY2(Settings::factoryValue(key).isValid(), def.key);
    }
    // Adding or removing a key means changing both counts.
    QCOMPARE(keys.size(), 331);
    // Distinct keys could still map to one element name, because several characters turn into an
    // underscore. Two settings would then share an element in the file; a smaller set here reveals
    // that.
    QCOMPARE(elements.size(), 331);
    QCOMPARE(settingElementName(u"chkEditorWantTabs.Checked"),
             QStringLiteral("chkEditorWantTabs_Checked"));
    // The leading digit, the blank and the dot each become an underscore, which leaves a name XML
    // accepts.
    QCOMPARE(settingElementName(u"1a b.c"), QStringLiteral("_a_b_c"));
    QCOMPARE(settingComponent(u"FontDialog1.Font"), QStringLiteral("FontDialog1"));
}

void TestSettings::roundTripEveryKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    Settings written;
    QSet<QString> groupsDone;
    int i = 0;
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        // Switching a radio member on switches its siblings off, so one change per group is
        // enough, and a second would undo the first.
        if (def.radioGroup) {
            // Turn on the first member of each group that is off by default.
            const QString group = QString::fromLatin1(def.radioGroup);
            if (groupsDone.contains(group) || Settings::defaultValue(key).toBool())
                continue;
            groupsDone.insert(group);
            QVERIFY(written.setValue(key, true));
            continue;
        }
        QVERIFY2(written.setValue(key, otherValue(def, i++)), def.key);
        // A value equal to its default would prove nothing, since a key lost on saving would come
        // back as that default.
        QVERIFY2(written.value(key) != Settings::defaultValue(key), def.key);
    }
    // The last number, showCmd, must be 1 or 3 here: minimisedStartsMaximised() shows that 2 loads
    // as 3 and 9 as 1, so those would not compare equal after the round trip.
    written.setPlacement({10, 20, 800, 600, 3});
    written.setStoredValues({4, QStringLiteral("a;b"), QStringLiteral("c"), true, 111});
    QString error;
    QVERIFY2(written.save(path, &error), qPrintable(error));

    Settings read;
    QCOMPARE(read.load(path), Settings::LoadResult::Loaded);
    // Comparing with the written object, not with a list of expected values, also covers the radio
    // members that were switched off as a side effect.
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        QVERIFY2(read.value(key) == written.value(key),
                 qPrintable(key + QLatin1String(": ") + read.text(key)));
    }
    QCOMPARE(read.placement(), written.placement());
    QCOMPARE(read.storedValues(), written.storedValues());
}

// One setting element of a hand-written file.
static QByteArray el(const char *name, const char *value)
{
    // Name and value are not escaped; the name is the element form with underscores, not the key
    // with its dot.
    return QByteArray("<") + name + ">" + value + "</" + name + ">";
}

// Each row gives the content of MainForm, the key to look up and the text expected for it after
// loading.
void TestSettings::handWrittenFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("YES") << el("chkEditorEOL_Checked", "YES")
                         << "chkEditorEOL.Checked" << "True";
    // The default of this key is True, as the "missing bool" row shows, so False can only come
    // from the file.
    QTest::newRow("n") << el("chkEditorWantTabs_Checked", "n")
                       << "chkEditorWantTabs.Checked" << "False";
    QTest::newRow("Y") << el("chkAss_Checked", "Y") << "chkAss.Checked"
                       << "True";
    QTest::newRow("True") << el("chkAss_Checked", "True")
                          << "chkAss.Checked" << "True";
    QTest::newRow("no") << el("chkEditorBracket_Checked", "no")
                        << "chkEditorBracket.Checked" << "False";
    QTest::newRow("missing bool") << QByteArray() << "chkEditorWantTabs.Checked" << "True";
    QTest::newRow("missing text") << QByteArray() << "edt_port.Text" << "80";
    // An unreadable value falls back to the default of its key, here True, and not to False.
    QTest::newRow("bad bool") << el("chkEditorBracket_Checked", "maybe")
                              << "chkEditorBracket.Checked" << "True";
    QTest::newRow("number")
        << el("intEditorTabWidthUpDownSmall_Position", " 8 ")
        << "intEditorTabWidthUpDownSmall.Position" << "8";
    QTest::newRow("bad number")
        << el("intEditorTabWidthUpDownSmall_Position", "x")
        << "intEditorTabWidthUpDownSmall.Position" << "4";
    QTest::newRow("text") << el("edt_port_Text", "8080") << "edt_port.Text"
                          << "8080";
    QTest::newRow("colour") << el("colEditorGutter_SelectedColor", "clWhite")
                            << "colEditorGutter.SelectedColor" << "clWhite";
    // 16316664 is 0xF8F8F8, the default gutter colour that changedSignalAndDocumentSettings() also
    // expects.
    QTest::newRow("bad colour") << el("colEditorGutter_SelectedColor", "pink")
                                << "colEditorGutter.SelectedColor" << "16316664";
    // Only the name is in the file; the other four parts of the text come from the default font.
    QTest::newRow("partial font")
        << QByteArray("<FontDialog1_Font><Name>Monospace</Name></FontDialog1_Font>")
        << "FontDialog1.Font" << "Monospace|13|0|clWindowText|0";
    QTest::newRow("unknown element") << el("Nope", "1") << "edt_port.Text" << "80";
    QTest::newRow("two radios on")
        << QByteArray("<rb_tab_bottom_Checked>True</rb_tab_bottom_Checked>"
                      "<rb_tab_top_Checked>True</rb_tab_top_Checked>")
        << "rb_tab_bottom.Checked" << "False";
    QTest::newRow("radio moved")
        << QByteArray("<rb_tab_bottom_Checked>True</rb_tab_bottom_Checked>"
                      "<rb_tab_top_Checked>False</rb_tab_top_Checked>")
        << "rb_tab_bottom.Checked" << "True";
    // The file counts projects from one and the program from zero: 3 is read as 2, and 0 gives -1,
    // the same as no element at all.
    QTest::newRow("project index") << el("LastProjectIdx", "0")
                                   << "LastProjectIdx" << "-1";
    QTest::newRow("project index 3") << el("LastProjectIdx", "3")
                                     << "LastProjectIdx" << "2";
    QTest::newRow("no project index") << QByteArray() << "LastProjectIdx" << "-1";
}

void TestSettings::handWrittenFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    QVERIFY(writeFile(path, wrap(body)));
    Settings s;
    QCOMPARE(s.load(path), Settings::LoadResult::Loaded);
    // The project index is checked through storedValues(), not through text() as the settings are.
    if (key == QLatin1String("LastProjectIdx"))
        QCOMPARE(QString::number(s.storedValues().openProjectIndex), expected);
    else
        QCOMPARE(s.text(key), expected);
    // Bad single values do not make a file damaged, so it stays where it is.
    QVERIFY(QFile::exists(path));
}

void TestSettings::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray("<Configuration><MainForm><chkAss_Checked>Tr");
    QTest::newRow("wrong root") << QByteArray("<Projects/>");
    // The length is given because the first byte is zero and would otherwise end the literal:
    // three control bytes and seven letters make 10.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02garbage", 10);
}

void TestSettings::damagedFileIsSetAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    QVERIFY(writeFile(path, content));
    Settings s;
    // A value other than the default is set first, so that the check after loading proves that a
    // failed load resets the settings too.
    s.setValue(u"edt_port.Text", QStringLiteral("1"));
    QCOMPARE(s.load(path), Settings::LoadResult::Damaged);
    QCOMPARE(s.text(u"edt_port.Text"), QStringLiteral("80"));
    QVERIFY(!QFile::exists(path));
    // The pattern needs a dot and a suffix after the full name, so it matches the file set aside
    // but not tessellon.xml itself.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("tessellon.xml.*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    // The next save writes a fresh file and leaves the damaged one alone.
    QVERIFY(s.save(path));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("tessellon.xml.*")}), aside);
    Settings again;
    QCOMPARE(again.load(path), Settings::LoadResult::Loaded);
}

void TestSettings::missingFile()
{
    QTemporaryDir dir;
    Settings s;
    s.setValue(u"edt_port.Text", QStringLiteral("1"));
    QCOMPARE(s.load(dir.filePath(QStringLiteral("tessellon.xml"))),
             Settings::LoadResult::Missing);
    QCOMPARE(s.text(u"edt_port.Text"), QStringLiteral("80"));
    // With no file there is nothing to protect, so saving stays possible.
    QVERIFY(!s.isSaveBlocked());
}

void TestSettings::minimisedStartsMaximised()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tessellon.xml"));
    // Pairs of stored and expected showCmd: 2 becomes 3, 1 and 3 stay, and the out-of-range 9
    // falls back to 1. The first pair names the type that the others take on.
    for (const auto &[stored, expected] : {std::pair{2, 3}, {1, 1}, {3, 3}, {9, 1}}) {
        QVERIFY(writeFile(path, wrap("<Left>5</Left><Width>640</Width><Height>480</Height>"
                                     "<ShowCmd>" + QByteArray::number(stored) + "</ShowCmd>")));
        Settings s;
        QCOMPARE(s.load(path), Settings::LoadResult::Loaded);
        QCOMPARE(s.placement().showCmd, expected);
        QCOMPARE(s.placement().left, 5);
        QCOMPARE(s.placement().width, 640);
    }
}

void TestSettings::radioGroupsKeepOneOn()
{
    Settings s;
    QVERIFY(s.boolValue(u"rd_programstart_openedfiles.Checked"));
    QVERIFY(s.setValue(u"rd_programstart_php.Checked", true));
    QVERIFY(!s.boolValue(u"rd_programstart_openedfiles.Checked"));
    QVERIFY(s.boolValue(u"rd_programstart_php.Checked"));
    QVERIFY(!s.setValue(u"no.such", true));
    // A refused value leaves the old one in place, as the next check shows.
    QVERIFY(!s.setValue(u"intEditorTabWidthUpDownSmall.Position", QStringLiteral("wide")));
    QCOMPARE(s.intValue(u"intEditorTabWidthUpDownSmall.Position"), 4);
}

void TestSettings::factoryValuesKeepOneRadioOn()
{
    for (const bool factory : {false, true}) {
        QHash<QString, int> on;
        for (const SettingDef &def : settingDefs()) {
            if (!def.radioGroup)
                continue;
            const QString key = QString::fromLatin1(def.key);
            const QVariant v = factory ? Settings::factoryValue(key) : Settings::defaultValue(key);
            // Adding 0 still creates the entry, so a group with no member on is counted as 0 and
            // fails below instead of going unnoticed.
            on[QString::fromLatin1(def.radioGroup)] += v.toBool() ? 1 : 0;
        }
        for (auto it = on.cbegin(); it != on.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
    QVERIFY(Settings::factoryValue(u"rbSvnFileBrowser.Checked").toBool());
    QVERIFY(!Settings::factoryValue(u"rbSvnFile.Checked").toBool());
}

void TestSettings::changedSignalAndDocumentSettings()
{
    Settings s;
    QSignalSpy spy(&s, &Settings::changed);
    // Between beginUpdate() and endUpdate() changes are gathered, so two setValue() calls give one
    // signal that carries both keys.
    s.beginUpdate();
    s.setValue(u"intEditorTabWidthUpDownSmall.Position", 8);
    s.setValue(u"chkEditorShowGutter.Checked", false);
    s.endUpdate();
    QCOMPARE(spy.size(), 1);
    const QStringList keys = spy.first().first().toStringList();
    QVERIFY(keys.contains(QStringLiteral("chkEditorShowGutter.Checked")));
    QCOMPARE(keys.size(), 2);
    const DocumentSettings d = DocumentSettings::fromSettings(s);
    QCOMPARE(d.tabWidth, 8);
    QVERIFY(!d.showGutter);
    // Nothing was set for the font or the two colours, so these values come from the defaults.
    QCOMPARE(d.fontFamily, QStringLiteral("Courier New"));
    QCOMPARE(d.activeLineColor, 0xFFFFE1u);
    QCOMPARE(d.gutterColor, 0xF8F8F8u);
}

// This main creates no GUI application, so the code tested here has to work without one.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
