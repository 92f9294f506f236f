/*
 * Checks the smaller data files next to the main settings: auto-correct pairs, auto-complete
 * entries, window layouts, syntax colours and the choice of interface language. Most tests write a
 * file with awkward content, load it, save it and read it again, so both the tolerance on reading
 * and the exact form on writing are covered. For auto-complete and syntax colours, shipped or
 * built-in values stand in for what the user's file lacks.
 */
#include "app/autocorrectlists.h"
#include "app/layouts.h"
#include "app/settingslanguages.h"
#include "app/settingssyntax.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// The source folder is compiled in, so the test reads the factory list straight from the source
// tree and needs no installation.
const QString kFactory =
    QStringLiteral(TESSELLON_SOURCE_DIR "/data/Data/libraries/autocomplete_org.xml");

} // namespace

class TestSettingsLists : public QObject
{
    Q_OBJECT
private slots:
    void autoCorrectFile();
    void autoCompleteBuiltFromFactory();
    void autoCompleteDamagedIsRebuilt();
    void layoutNames_data();
    void layoutNames();
    void layoutsRoundTripAndProtectedLayout();
    void syntaxFileKeepsBuiltinsForMissingKeys();
    void languageIndex_data();
    void languageIndex();
};

// The format is one pair per line, split at the last tab: "a\tb\tc" gives the original "a\tb" and
// the replacement "c". Lines without a tab or with an empty original are dropped.
void TestSettingsLists::autoCorrectFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("AutoCorrect.dat"));
    // Both kinds of line ending are mixed, and the last line has none, so its entry must not be
    // lost.
    QVERIFY(writeFile(path, "teh\tthe\r\na\tb\tc\nno tab here\n\tempty original\n"
                            "fnuction\tfunction"));
    QList<AutoCorrectEntry> entries;
    QVERIFY(loadAutoCorrect(path, &entries));
    const QList<AutoCorrectEntry> expected = {
        {"teh", "the"}, {"a\tb", "c"}, {"fnuction", "function"}};
    QCOMPARE(entries, expected);

    QVERIFY(saveAutoCorrect(path, entries));
    // A tab inside an original is written as a blank, since it would otherwise be read as part of
    // the separator. Each line ends in CR LF, the last one included.
    QCOMPARE(readFile(path), QByteArray("teh\tthe\r\na b\tc\r\nfnuction\tfunction\r\n"));
    // A failed load also empties the list, so entries from an earlier file cannot remain in it.
    QVERIFY(!loadAutoCorrect(dir.filePath(QStringLiteral("none.dat")), &entries));
    QVERIFY(entries.isEmpty());
}

// The first call finds no user file, so it copies the factory list into one. Later calls read that
// copy.
void TestSettingsLists::autoCompleteBuiltFromFactory()
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("autocomplete.xml"));
    QList<AutoCompleteEntry> factory;
    QCOMPARE(loadAutoComplete(kFactory, &factory), ListLoad::Loaded);
    // Makes sure that the factory list has real content, as two empty lists would also compare
    // equal below.
    QVERIFY(factory.size() > 10);

    const QList<AutoCompleteEntry> first = loadOrCreateAutoComplete(user, kFactory);
    QCOMPARE(first, factory);
    QVERIFY(QFile::exists(user));
    QVERIFY(readFile(user).contains("<autocomplete>"));

    // An edited user list is what later starts read; the factory list is not used again.
    QList<AutoCompleteEntry> edited = {{"x", "line 1\nline \"2\" <&>"}};
    // Line breaks, quotes and markup characters must all survive being stored in XML.
    QVERIFY(saveAutoComplete(user, edited));
    QCOMPARE(loadOrCreateAutoComplete(user, kFactory), edited);
}

// A user list that breaks off is treated like a missing one and built again, but the damaged bytes
// are kept under another name.
void TestSettingsLists::autoCompleteDamagedIsRebuilt()
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("autocomplete.xml"));
    QVERIFY(writeFile(user, "<autocomplete><item name="));
    const QList<AutoCompleteEntry> list = loadOrCreateAutoComplete(user, kFactory);
    QVERIFY(!list.isEmpty());
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("autocomplete.xml.*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(dir.filePath(aside.first())), QByteArray("<autocomplete><item name="));
}

// Typed names are cleaned before use: outer blanks go, inner runs shrink to one, and the length
// stops at 64 characters.
void TestSettingsLists::layoutNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Debugging" << "Debugging";
    QTest::newRow("blanks") << "  My   layout " << "My layout";
    // Each slash becomes an underscore while the dots stay, so the name can no longer be read as a
    // path.
    QTest::newRow("separators") << "../../etc/passwd" << ".._.._etc_passwd";
    // Line breaks and tabs become underscores and are not folded like blanks.
    QTest::newRow("control") << QString("a\nb\tc") << "a_b_c";
    QTest::newRow("empty") << "   " << "";
    QTest::newRow("long") << QString(100, QLatin1Char('x')) << QString(64, QLatin1Char('x'));
}

void TestSettingsLists::layoutNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(DesktopLayouts::sanitizeName(typed), stored);
}

void TestSettingsLists::layoutsRoundTripAndProtectedLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layouts.xml"));
    DesktopLayouts layouts;
    QCOMPARE(layouts.load(path), DesktopLayouts::LoadResult::Missing);
    // store() returns the name really used, here without the outer blanks. The dock state has an
    // explicit length of 6 because it contains a zero byte.
    QCOMPARE(layouts.store(QStringLiteral(" Work "), "tb\x01", QByteArray("dock\x00\xff", 6)),
             QStringLiteral("Work"));
    QCOMPARE(layouts.store(DesktopLayouts::autoLayoutName(), "a", "b"),
             DesktopLayouts::autoLayoutName());
    // The name "default" is reserved, so nothing is stored and the result is empty. The list of
    // names below confirms it.
    QCOMPARE(layouts.store(QStringLiteral("default"), "a", "b"), QString());
    QVERIFY(layouts.save(path));

    DesktopLayouts read;
    QCOMPARE(read.load(path), DesktopLayouts::LoadResult::Loaded);
    QCOMPARE(read.names(), (QStringList{DesktopLayouts::autoLayoutName(), "Work"}));
    QCOMPARE(read.toolbarState("Work"), QByteArray("tb\x01"));
    QCOMPARE(read.dockState("Work"), QByteArray("dock\x00\xff", 6));

    // The layout saved automatically at close may not be deleted; a user layout may.
    QVERIFY(!DesktopLayouts::canDelete(DesktopLayouts::autoLayoutName()));
    QVERIFY(!DesktopLayouts::canDelete(QString()));
    // Protection depends on the exact name, so a similar one such as "LastLayout" can be deleted.
    QVERIFY(DesktopLayouts::canDelete(QStringLiteral("LastLayout")));
    QVERIFY(!read.remove(DesktopLayouts::autoLayoutName()));
    QVERIFY(read.remove(QStringLiteral("Work")));
    QCOMPARE(read.names(), QStringList{DesktopLayouts::autoLayoutName()});

    // The object already holds a layout here, and loading a damaged file must still report the
    // damage and move the file away.
    QVERIFY(writeFile(path, "not xml"));
    QCOMPARE(read.load(path), DesktopLayouts::LoadResult::Damaged);
    QVERIFY(!QFile::exists(path));
}

// Loading lays the file over the scheme passed in, so the caller must start from a copy of the
// built-in one. Keys that are missing or unreadable then keep their built-in values.
void TestSettingsLists::syntaxFileKeepsBuiltinsForMissingKeys()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("syntax_php2.dat"));
    const SyntaxScheme builtin = builtinSyntaxScheme(QStringLiteral("syntax_php2.dat"));
    QVERIFY(builtin.find(QStringLiteral("Global: Inactive")));
    // Three cases in one file: a style that is no number, a section that the scheme does not know,
    // and a section with only one of its keys.
    QVERIFY(writeFile(path, "[Global: Inactive]\r\nForeground=255\r\nStyle=x\r\n"
                            "[Unknown]\r\nBackground=1\r\n[Php: Keyword]\r\nStyle=6\r\n"));
    SyntaxScheme s = builtin;
    QVERIFY(loadSyntaxFile(path, &s));
    QCOMPARE(s.find(QStringLiteral("Global: Inactive"))->foreground, 255);
    QCOMPARE(s.find(QStringLiteral("Global: Inactive"))->style,
             builtin.find(QStringLiteral("Global: Inactive"))->style);
    QCOMPARE(s.find(QStringLiteral("Php: Keyword"))->style, 6);
    QCOMPARE(s.find(QStringLiteral("Php: Keyword"))->foreground,
             builtin.find(QStringLiteral("Php: Keyword"))->foreground);

    QVERIFY(saveSyntaxFile(path, s));
    SyntaxScheme back = builtin;
    QVERIFY(loadSyntaxFile(path, &back));
    QCOMPARE(back, s);
    QCOMPARE(builtinSyntaxSchemes().size(), 14);
}

// A stored index counts only if the number of languages is still the same, because a changed list
// may have moved the entries. Index 2 of 3 stays 2, but with 4 found it becomes 0.
void TestSettingsLists::languageIndex_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("expected");
    QTest::newRow("same count") << "2" << "3" << 3 << 2;
    QTest::newRow("count changed") << "2" << "3" << 4 << 0;
    // Indexes start at 0, so 3 lies just past the end of three languages.
    QTest::newRow("out of range") << "3" << "3" << 3 << 0;
    QTest::newRow("negative") << "-1" << "3" << 3 << 0;
    QTest::newRow("never stored") << "" << "" << 1 << 0;
}

void TestSettingsLists::languageIndex()
{
    QFETCH(QString, index);
    QFETCH(QString, count);
    QFETCH(int, found);
    QFETCH(int, expected);
    QCOMPARE(InterfaceLanguages::chooseIndex(index, count, found), expected);

    QTemporaryDir dir;
    // The folder is empty, which leaves English as the single entry, at index 0. Selecting index 1
    // must therefore fail.
    InterfaceLanguages languages(dir.path());
    QCOMPARE(languages.names(), QStringList{"English"});
    QVERIFY(languages.select(0));
    QVERIFY(!languages.select(1));
}

QTEST_GUILESS_MAIN(TestSettingsLists)
#include "tst_settings_lists.moc"
