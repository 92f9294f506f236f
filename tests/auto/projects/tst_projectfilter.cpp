// Project filters: which names the project list and the definitions parser accept.
#include "projects/projectfilter.h"

#include <QtTest>

using namespace tessellon;

// Checks filter rules against plain names, without any files on disk. accept() builds a rule set,
// loads it into a TProjectFilterClass and asks about the same name twice, once for each usage,
// because the parser and the project list may answer differently. The remaining tests cover the
// wildcard matcher by itself, a regular expression that does not compile, and the rules made for
// the new-project wizard.
class TestProjectFilter : public QObject
{
    Q_OBJECT
private slots:
    void accept_data();
    void accept();
    void wildcard_data();
    void wildcard();
    void badRegExpDropped();
    void wizardSkipsDependencies();
};

// usage is a bit mask for the rule's last two flags: 1 sets the first, 2 the second, 3 both, and 0
// neither, which makes the None rule.
static TProjectFilterRule rule(const QString &pattern, int usage, bool regExp = false)
{
    return TProjectFilterRule{pattern, regExp, (usage & 1) != 0, (usage & 2) != 0};
}

void TestProjectFilter::accept_data()
{
    QTest::addColumn<int>("set"); // 0 default, 1 none, 2 regexp .inc, 3 only a None rule
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("parser");
    QTest::addColumn<bool>("list");

    QTest::newRow("index.php") << 0 << false << "index.php" << true << true;
    QTest::newRow("index.php5") << 0 << false << "index.php5" << true << true;
    QTest::newRow("case ignored") << 0 << false << "style.CSS" << true << true;
    QTest::newRow("list only") << 0 << false << "readme.txt" << false << true;
    QTest::newRow(".svn hidden") << 0 << true << ".svn" << false << false;
    QTest::newRow("folder kept") << 0 << true << "src" << true << true;
    // Without include rules every name passes, even one with an unknown extension.
    QTest::newRow("no rules file") << 1 << false << "a.bin" << true << true;
    QTest::newRow("no rules folder") << 1 << true << ".svn" << true << true;
    // The pattern is written in lower case, so this row also shows that regular expressions ignore
    // case.
    QTest::newRow("regexp .inc") << 2 << false << "lib.INC" << true << true;
    QTest::newRow("regexp other") << 2 << false << "lib.php" << false << false;
    // A rule for no usage still counts as an include rule. index.php matches *.php but is accepted
    // for neither usage, whereas set 1, with no rules, accepts everything.
    QTest::newRow("None rule hides all") << 3 << false << "index.php" << false << false;
}

void TestProjectFilter::accept()
{
    QFETCH(int, set);
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(bool, parser);
    QFETCH(bool, list);
    TProjectFilters filters;
    // Set 1 has no branch: the filters stay as constructed, without rules.
    if (set == 0)
        filters = defaultProjectFilters();
    else if (set == 2)
        filters.filesInclude = {rule(QStringLiteral("\\.inc$"), 3, true)};
    else if (set == 3)
        filters.filesInclude = {rule(QStringLiteral("*.php"), 0)};
    TProjectFilterClass filter;
    filter.load(filters);
    auto check = [&](TFilterUsage usage) {
        return folder ? filter.acceptFolder(name, usage) : filter.acceptFile(name, usage);
    };
    QCOMPARE(check(TFilterUsage::Parser), parser);
    QCOMPARE(check(TFilterUsage::ProjectList), list);
}

void TestProjectFilter::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("match");
    QTest::newRow("star all") << "*" << "" << true;
    QTest::newRow("star ext") << "*.PHP*" << "A.PHP" << true;
    QTest::newRow("two stars") << "*A*B*" << "XAYBZ" << true;
    // A question mark stands for exactly one character, and "AB" has two.
    QTest::newRow("question") << "?.INC" << "AB.INC" << false;
    // Tying the pattern's A to the first A of the name finds another A where B is due. The star
    // has to grow to "AA" before the rest fits.
    QTest::newRow("backtrack") << "*AB" << "AAAB" << true;
    QTest::newRow("literal") << "CVS" << "CVSX" << false;
    // There is no Z to find, so each length of the star fails. The row catches a matcher whose
    // effort or recursion gets out of hand on long names.
    QTest::newRow("long name") << "*Z" << QString(5000, QLatin1Char('A')) << false;
}

void TestProjectFilter::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, match);
    QCOMPARE(TProjectFilterClass::wildcardMatch(pattern, name), match);
}

// The broken rule is left out when the filters are loaded. That leaves no rules, and a filter
// without rules accepts x.php although it never matched the pattern.
void TestProjectFilter::badRegExpDropped()
{
    TProjectFilters filters;
    filters.filesInclude = {rule(QStringLiteral("(unclosed"), 3, true)};
    TProjectFilterClass filter;
    filter.load(filters);
    QVERIFY(filter.isEmpty());
    QVERIFY(filter.acceptFile(QStringLiteral("x.php"), TFilterUsage::Parser));
    QVERIFY(!TProjectFilterClass::regExpError(QStringLiteral("(unclosed")).isEmpty());
}

void TestProjectFilter::wizardSkipsDependencies()
{
    TProjectFilterClass filter;
    filter.load(wizardProjectFilters(defaultWizardMasks(), true, true));
    // Dependencies stay visible in the project list and are kept from the parser only, unlike .git
    // below, which the list hides.
    for (const char *name : {"vendor", "node_modules"}) {
        QVERIFY(!filter.acceptFolder(QLatin1String(name), TFilterUsage::Parser));
        QVERIFY(filter.acceptFolder(QLatin1String(name), TFilterUsage::ProjectList));
    }
    QVERIFY(!filter.acceptFolder(QStringLiteral(".git"), TFilterUsage::ProjectList));
    QVERIFY(filter.acceptFile(QStringLiteral("page.html"), TFilterUsage::Parser));
    QVERIFY(!filter.acceptFile(QStringLiteral("logo.png"), TFilterUsage::Parser));
    QVERIFY(filter.acceptFile(QStringLiteral("logo.png"), TFilterUsage::ProjectList));
}

QTEST_GUILESS_MAIN(TestProjectFilter)
#include "tst_projectfilter.moc"
