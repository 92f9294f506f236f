/*
 * Checks how formatting profiles are kept in an XML document and read back into
 * TCodeFormatOptions. The tests build a document in memory or load one from a temporary folder,
 * write options into named profiles, and fetch them with LoadOptions. Most start from options that
 * differ from the defaults in every field, so a value that was not stored or not read shows up in
 * the comparison. Damaged input is covered at both levels: a single bad profile, and a file that
 * cannot be parsed.
 */
#include "beautifier/xmlcodeformat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

namespace {

// A file that cannot be opened reads as empty, so comparing two results is only worth something
// once one is known to have content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every option flipped away from its default (integers changed, booleans inverted).
TCodeFormatOptions flippedOptions()
{
    TCodeFormatOptions o;
    // Walks the option table, so an option added there is covered without a change here. Adding 3
    // makes any integer differ from its default: 4 becomes 7.
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        if (f.isBool)
            o.*f.boolMember = !(o.*f.boolMember);
        else
            o.*f.intMember = o.*f.intMember + 3;
    }
    return o;
}

} // namespace

class TestProfiles : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesOneDefaultProfile();
    void saveAndReloadKeepValuesAndOrder();
    void newerOptionsAndTheBuiltInPsr12();
    void loadOptionsCases_data();
    void loadOptionsCases();
    void damagedFileSurvivesStartAndExit();
    void negativeCountsClampToMinusOne();
};

void TestProfiles::missingFileGivesOneDefaultProfile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phpCodeBeautifer.xml"));
    TXMLCodeFormatType doc = LoadOrCreateProfiles(path);
    QCOMPARE(doc.count(), 1);
    QCOMPARE(doc.profile(0).profileName(), QStringLiteral("Default"));
    // Starting from flipped values, the comparison with the defaults holds only if LoadOptions
    // overwrites every option.
    TCodeFormatOptions o = flippedOptions();
    QVERIFY(LoadOptions(&o, doc));
    QCOMPARE(o, TCodeFormatOptions());
    QVERIFY(SaveProfiles(doc, path));
    QVERIFY(QFile::exists(path));
}

void TestProfiles::saveAndReloadKeepValuesAndOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    TXMLCodeFormatType doc = NewProfiles();
    AddDefaultProfile(doc);
    doc.addProfile(QStringLiteral("Flipped")).writeOptions(flippedOptions());
    doc.addProfile(QStringLiteral("Zeta")).writeOptions(TCodeFormatOptions());
    // Names the middle of three profiles, so the LoadOptions call without a name below can succeed
    // only by looking up this name, not by taking the first or last entry.
    doc.setLastProfileName(QStringLiteral("Flipped"));
    QVERIFY(SaveProfiles(doc, path));

    const QByteArray first = readAll(path);
    // The file is written with "\r\n" line breaks whatever the platform.
    QVERIFY(first.contains("\r\n"));
    QVERIFY(first.indexOf("<profileName>") < first.indexOf("<indentAsTabs>"));
    QVERIFY(first.indexOf("<indentAsTabs>") < first.indexOf("<oneTrueBrace>"));

    QString error;
    TXMLCodeFormatType again = LoadProfiles(path, &error);
    QVERIFY2(!again.isNull(), qPrintable(error));
    QCOMPARE(again.count(), 3);
    QCOMPARE(again.profile(0).profileName(), QStringLiteral("Default"));
    QCOMPARE(again.profile(1).profileName(), QStringLiteral("Flipped"));
    QCOMPARE(again.profile(2).profileName(), QStringLiteral("Zeta"));
    TCodeFormatOptions o;
    QVERIFY(LoadOptions(&o, again));
    QCOMPARE(o, flippedOptions());
    // Writing what was read gives the same bytes: order and values survive a round trip.
    QVERIFY(SaveProfiles(again, path));
    QCOMPARE(readAll(path), first);
}

// Profiles written before the layout options existed read them as the classic defaults; the
// name "PSR-12" gives the built-in profile unless the user keeps one of that name.
void TestProfiles::newerOptionsAndTheBuiltInPsr12()
{
    TXMLCodeFormatType doc = NewProfiles();
    TXMLCodeFormatProfileType old = doc.addProfile(QStringLiteral("Old"));
    old.writeOptions(flippedOptions());
    // Removes the elements to imitate an older file. A QDomElement refers to the shared tree, so
    // removing children through this profile changes doc itself, and doc.toXml() below lacks them.
    for (const char *e : {"spaceAfterCast", "keepLineBreaks", "psr12Rules"})
        old.element().removeChild(old.element().firstChildElement(QLatin1String(e)));
    const TXMLCodeFormatType reread = LoadProfilesFromData(doc.toXml());
    TCodeFormatOptions o;
    QVERIFY(LoadOptions(&o, reread, QStringLiteral("Old")));
    TCodeFormatOptions expected = flippedOptions();
    // The flipped profile had stored the opposite of these defaults. With the elements gone they
    // must read as false, while every other option keeps its flipped value.
    expected.SpaceAfterCast = expected.KeepLineBreaks = expected.Psr12Rules = false;
    QCOMPARE(o, expected);

    // The document read back has only the profile "Old", so this name can only be answered by the
    // built-in one.
    QVERIFY(LoadOptions(&o, reread, QStringLiteral("PSR-12")));
    QCOMPARE(o, psr12CodeFormatOptions());
    // "Add new profile" with that name starts from the PSR-12 layout.
    TXMLCodeFormatProfileType mine = doc.addProfile(QStringLiteral("PSR-12"));
    ResetProfile(mine);
    QVERIFY(mine.readOptions(&o));
    QCOMPARE(o, psr12CodeFormatOptions());
}

void TestProfiles::loadOptionsCases_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("defaults"); // true: defaults, false: options left untouched

    TXMLCodeFormatType doc = NewProfiles();
    AddDefaultProfile(doc);
    doc.addProfile(QStringLiteral("Broken")).writeOptions(flippedOptions());
    // Profiles are numbered in the order they were added: Default is 0, Broken 1 and BadInt 2.
    TXMLCodeFormatProfileType broken = doc.profile(1);
    broken.element().removeChild(broken.element().firstChildElement(QStringLiteral("indentLen")));
    doc.addProfile(QStringLiteral("BadInt")).writeOptions(flippedOptions());
    QDomElement len = doc.profile(2).element().firstChildElement(QStringLiteral("indentLen"));
    // The number is held in a text node below the element, so that node is changed and the element
    // itself stays in place.
    len.firstChild().setNodeValue(QStringLiteral("four"));
    doc.setLastProfileName(QStringLiteral("Nobody"));
    const QByteArray xml = doc.toXml();

    // An empty name stands for the last used profile, here "Nobody", which does not exist.
    QTest::newRow("last names no profile") << xml << QString() << false << false;
    // Profile names are case-sensitive: "default" does not find "Default".
    QTest::newRow("unknown name") << xml << QStringLiteral("default") << false << false;
    // A profile that exists but cannot be read in full gives false and complete defaults, never a
    // mix of stored and default values.
    QTest::newRow("missing element") << xml << QStringLiteral("Broken") << false << true;
    QTest::newRow("malformed integer") << xml << QStringLiteral("BadInt") << false << true;
    QTest::newRow("exact name") << xml << QStringLiteral("Default") << true << true;
}

void TestProfiles::loadOptionsCases()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(bool, defaults);
    const TXMLCodeFormatType doc = LoadProfilesFromData(xml);
    QVERIFY(!doc.isNull());
    // Flipped values tell the two failures apart: still flipped means untouched, anything else
    // means the defaults were put in.
    TCodeFormatOptions o = flippedOptions();
    QCOMPARE(LoadOptions(&o, doc, name), found);
    QCOMPARE(o, defaults ? TCodeFormatOptions() : flippedOptions());
}

void TestProfiles::damagedFileSurvivesStartAndExit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phpCodeBeautifer.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // None of the three elements is closed, so the XML parser must reject the file.
    f.write("<codeFormat><codeFormatProfiles><codeFormatProfile>");
    f.close();

    QString warning;
    // Starts as false, so the true checked below must have been set by the call.
    bool saveAllowed = false;
    TXMLCodeFormatType doc = LoadOrCreateProfiles(path, &warning, &saveAllowed);
    QVERIFY(!warning.isEmpty());
    QVERIFY(saveAllowed);
    QCOMPARE(doc.count(), 1);
    // Saving goes to the original path, so the damaged text survives only because loading has
    // already moved it to another name.
    QVERIFY(SaveProfiles(doc, path)); // the exit-time save

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(dir.filePath(aside.first())),
             QByteArray("<codeFormat><codeFormatProfiles><codeFormatProfile>"));
}

void TestProfiles::negativeCountsClampToMinusOne()
{
    TXMLCodeFormatType doc = NewProfiles();
    TCodeFormatOptions low;
    // Values below -1 are raised to -1, so -7 and -2 both read back as -1, while -1 itself is
    // kept.
    low.NewLineAfterPhpStart = -7;
    low.NewLineBeforePhpEnd = -1;
    low.MaxEmpytLines = -2;
    doc.addProfile(QStringLiteral("Low")).writeOptions(low);
    TCodeFormatOptions o;
    QVERIFY(LoadOptions(&o, doc, QStringLiteral("Low")));
    QCOMPARE(o.NewLineAfterPhpStart, -1);
    QCOMPARE(o.NewLineBeforePhpEnd, -1);
    QCOMPARE(o.MaxEmpytLines, -1);
}

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
