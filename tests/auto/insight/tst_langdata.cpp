/*
 * Checks the PHP, HTML and CSS lookup tables against known names, versions and values, and checks
 * that the data files in the source tree equal what their generators write. Most tests take a name
 * through a find function, which gives an index or -1, and pass that index on to query functions
 * that must cope with -1 as well. PHP functions appear both in the identifier table and in the
 * catalogue, linked by index. The tables are shared by the whole run, and Qt Test calls the slots
 * in the order they are declared, so the threaded test has to stay first to meet them unbuilt.
 */
#include "insight/langdata.h"

#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace tessellon::langdata;

class TestLangdata : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, so that the tables are built by racing threads.
    void concurrentFirstUse();

    void keywordNumbers_data();
    void keywordNumbers();
    void identTableShape();
    void phpIdentLookup_data();
    void phpIdentLookup();

    void catalogueHeader();
    void catalogueFunctions();
    void catalogueClasses();
    void catalogueConstants();

    void htmlTags_data();
    void htmlTags();
    void htmlAttributes_data();
    void htmlAttributes();
    void htmlEntities_data();
    void htmlEntities();

    void cssProperties_data();
    void cssProperties();
    void cssValues_data();
    void cssValues();
    void cssKeywordLists();

    void generatedDataIsCurrent_data();
    void generatedDataIsCurrent();
};

// Eight threads look up PHP, HTML and CSS names and a catalogue function at the same time. Each
// one writes only its own element of a vector that no longer changes size, so the results need no
// lock.
void TestLangdata::concurrentFirstUse()
{
    // The starting value -2 marks a thread that stored nothing, as opposed to -1 for one whose
    // lookups failed.
    std::vector<int> results(8, -2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &results] {
            const int a = findPhpIdent(u"strlen");
            const int b = findHtmlTag(u"table");
            const int c = findCssProp(u"color");
            const bool ok = phpCatalogue().findFunction(u"strlen") != nullptr;
            // A function's index comes after all keywords, so a smaller number for strlen is as
            // wrong as -1.
            results[i] = (a >= kPhpKeywordCount && b >= 0 && c >= 0 && ok) ? a : -1;
        });
    }
    for (std::thread &t : threads)
        t.join();
    // The comparison waits until all threads are joined, because QCOMPARE returns from the
    // function on failure and destroying a thread that is still joinable ends the program. The
    // expected index comes from a lookup on the main thread.
    for (int r : results)
        QCOMPARE(r, findPhpIdent(u"strlen"));
}

// Pins the index of keywords spread over the table from 0 to 79. A keyword inserted or removed
// shifts those behind it: one added before "class" would move it from 15 to 16 and fail its row.
// Numbers missing here belong to keywords that are not sampled.
void TestLangdata::keywordNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    const struct {
        const char *name;
        int number;
    } rows[] = {
        {"__CLASS__", 0}, {"__FILE__", 1}, {"__METHOD__", 4}, {"abstract", 5}, {"class", 15},
        {"const", 17}, {"extends", 37}, {"final", 39}, {"function", 43}, {"global", 44},
        {"implements", 46}, {"include", 47}, {"include_once", 48}, {"instanceof", 49},
        {"interface", 52}, {"new", 55}, {"old_function", 58}, {"private", 62},
        {"protected", 63}, {"public", 64}, {"require", 66}, {"require_once", 67},
        {"static", 69}, {"var", 77}, {"while", 78}, {"xor", 79},
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.number;
}

void TestLangdata::keywordNumbers()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    // Checks both directions, from name to number and from number back to name.
    QCOMPARE(findPhpIdent(name), number);
    QCOMPARE(phpIdent(number).name, name);
    QCOMPARE(phpIdent(number).kind, PhpIdentKind::Keyword);
}

void TestLangdata::identTableShape()
{
    // Keywords first, then a substantial, sorted, duplicate-free list of functions.
    QVERIFY(phpIdentCount() > kPhpKeywordCount + 1000);
    for (int i = 0; i < kPhpKeywordCount; ++i)
        QCOMPARE(phpIdent(i).kind, PhpIdentKind::Keyword);
    for (int i = kPhpKeywordCount; i < phpIdentCount(); ++i) {
        QCOMPARE(phpIdent(i).kind, PhpIdentKind::Function);
        // An empty version mask would mean a function that exists in no PHP version.
        QVERIFY(phpIdent(i).versions != 0);
        // Looking up the name must lead back to the same slot, so no function may share its name
        // with a keyword or with another function.
        QCOMPARE(findPhpIdent(phpIdent(i).name), i);
        // The first function is skipped because the entry before it is a keyword, and the order
        // starts afresh there. Comparing with a strict "less than" in lower case also rules out
        // names that differ only in case.
        if (i > kPhpKeywordCount)
            QVERIFY2(phpIdent(i - 1).name.toLower() < phpIdent(i).name.toLower(),
                     qPrintable(phpIdent(i).name));
    }
}

void TestLangdata::phpIdentLookup_data()
{
    QTest::addColumn<QString>("name");
    // This column is for a lookup without a version; the next three are for lookups limited to PHP
    // 4, 5 and 8.
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("inPhp4");
    QTest::addColumn<bool>("inPhp5");
    QTest::addColumn<bool>("inPhp8");

    QTest::newRow("define") << "define" << true << true << true << true;
    QTest::newRow("upper case function") << "DEFINE" << true << true << true << true;
    QTest::newRow("mixed case") << "StrLen" << true << true << true << true;
    QTest::newRow("lower magic constant") << "__class__" << true << true << true << true;
    QTest::newRow("PHP 5 keyword") << "Interface" << true << false << true << true;
    // A name that only an old version has is still found when no version is given.
    QTest::newRow("PHP 4 only keyword") << "cfunction" << true << true << false << false;
    QTest::newRow("newer function") << "str_contains" << true << false << false << true;
    QTest::newRow("unknown") << "no_such_function" << false << false << false << false;
    QTest::newRow("empty") << "" << false << false << false << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("d\u00e9fine") << false << false
                                      << false << false;
    // Only whole names match, so the start of "strlen" finds nothing.
    QTest::newRow("prefix of a name") << "strle" << false << false << false << false;
    QTest::newRow("longer than any") << QString(300, QLatin1Char('a')) << false << false
                                     << false << false;
    // The name is found for PHP 5 but not for PHP 8, so being known for one version says nothing
    // about a later one.
    QTest::newRow("class name again at PHP 8") << "Exception" << true << false << true << false;
    QTest::newRow("debugger function") << "xdebug_info" << false << false << false << false;
}

void TestLangdata::phpIdentLookup()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(bool, inPhp4);
    QFETCH(bool, inPhp5);
    QFETCH(bool, inPhp8);
    const int idx = tessellon::langdata::findPhpIdent(name);
    QCOMPARE(idx >= 0, known);
    QCOMPARE(tessellon::langdata::findPhpIdent(name, 4) >= 0, inPhp4);
    QCOMPARE(tessellon::langdata::findPhpIdent(name, 5) >= 0, inPhp5);
    QCOMPARE(tessellon::langdata::findPhpIdent(name, 8) >= 0, inPhp8);
    // Version 7 is not one the table distinguishes, so even a known name such as "define" gives -1
    // rather than the result of a neighbouring version.
    QCOMPARE(tessellon::langdata::findPhpIdent(name, 7), -1);
    // The table keeps its own spelling, so "StrLen" leads to an entry that equals it only when
    // case is ignored.
    if (known)
        QCOMPARE(phpIdent(idx).name.compare(name, Qt::CaseInsensitive), 0);
}

void TestLangdata::catalogueHeader()
{
    const PhpCatalogue &cat = phpCatalogue();
    QVERIFY(cat.valid);
    // The pattern is tied to the start only: three numbers are required, but a suffix after them
    // is allowed.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+")).match(cat.phpVersion)
                 .hasMatch(),
             qPrintable(cat.phpVersion));
    QVERIFY(cat.extensions.contains(QStringLiteral("standard")));
    QVERIFY(cat.extensions.contains(QStringLiteral("Core")));
    QVERIFY(!cat.extensions.contains(QStringLiteral("xdebug"), Qt::CaseInsensitive));
    // Every slot of the identifier table has its function, in the same order.
    QCOMPARE(cat.functions.size(), phpIdentCount() - kPhpKeywordCount);
    for (int i = 0; i < cat.functions.size(); ++i) {
        // The catalogue's function i has identifier index kPhpKeywordCount + i, so a fixed offset
        // leads from one list to the other. An entry added to or reordered in just one of them
        // breaks this.
        QCOMPARE(cat.functions.at(i).identIndex, kPhpKeywordCount + i);
        QCOMPARE(cat.functions.at(i).name, phpIdent(kPhpKeywordCount + i).name);
    }
}

void TestLangdata::catalogueFunctions()
{
    const PhpCatalogue &cat = phpCatalogue();
    // Function names are matched without regard to case, and the entry returns the name in its own
    // spelling.
    const PhpFunctionInfo *strlenFn = cat.findFunction(u"STRLEN");
    QVERIFY(strlenFn);
    QCOMPARE(strlenFn->name, QStringLiteral("strlen"));
    QCOMPARE(strlenFn->parameters.size(), 1);
    QCOMPARE(strlenFn->parameters.at(0).name, QStringLiteral("string"));
    QCOMPARE(strlenFn->parameters.at(0).type, QStringLiteral("string"));
    QVERIFY(!strlenFn->parameters.at(0).optional);
    QCOMPARE(strlenFn->returnType, QStringLiteral("int"));
    QCOMPARE(strlenFn->extension, QStringLiteral("Core"));

    // Takes the route by index: the name gives an identifier, and the identifier gives the
    // catalogue entry.
    const PhpFunctionInfo *def = phpFunctionForIdent(findPhpIdent(u"define"));
    QVERIFY(def);
    QCOMPARE(def->name, QStringLiteral("define"));
    QVERIFY(def->parameters.size() >= 2);

    // Defaults keep their source form, constant expressions included.
    const PhpFunctionInfo *hsc = cat.findFunction(u"htmlspecialchars");
    QVERIFY(hsc && hsc->parameters.size() == 4);
    QVERIFY(hsc->parameters.at(1).optional);
    QCOMPARE(hsc->parameters.at(1).defaultValue,
             QStringLiteral("ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML401"));
    QCOMPARE(hsc->parameters.at(3).defaultValue, QStringLiteral("true"));

    const PhpFunctionInfo *pm = cat.findFunction(u"preg_match");
    QVERIFY(pm && pm->parameters.size() >= 3);
    // The third parameter receives the matches, so it is passed by reference, while the pattern is
    // not.
    QVERIFY(pm->parameters.at(2).byReference);
    QVERIFY(!pm->parameters.at(0).byReference);

    const PhpFunctionInfo *sp = cat.findFunction(u"sprintf");
    QVERIFY(sp && sp->parameters.last().variadic);

    // A keyword has a valid index but no function, and -1 and phpIdentCount() lie just outside the
    // table at either end. All three must give null.
    QVERIFY(!phpFunctionForIdent(findPhpIdent(u"class")));
    QVERIFY(!phpFunctionForIdent(-1));
    QVERIFY(!phpFunctionForIdent(phpIdentCount()));
    // In PHP, echo is a language construct and not a function, so the catalogue has no entry for
    // it.
    QVERIFY(!cat.findFunction(u"echo"));
}

void TestLangdata::catalogueClasses()
{
    const PhpCatalogue &cat = phpCatalogue();
    const PhpClassInfo *ex = cat.findClass(u"exception");
    QVERIFY(ex);
    QCOMPARE(ex->name, QStringLiteral("Exception"));
    QVERIFY(!ex->isInterface);
    QVERIFY(ex->interfaces.contains(QStringLiteral("Throwable")));
    // The versions field is a mask with a bit per PHP version, so absence from PHP 4 and presence
    // in PHP 5 are tested separately.
    QVERIFY(!(ex->versions & PhpVersion4));
    QVERIFY(ex->versions & PhpVersion5);
    // Searches a class's own methods by exact name and returns null when there is none. The
    // pointer refers to the stored entry, which is valid as long as the catalogue is, and the
    // const access keeps the list from being copied.
    auto method = [](const PhpClassInfo *c, const char *name) -> const PhpFunctionInfo * {
        for (const PhpFunctionInfo &m : c->methods) {
            if (m.name == QLatin1String(name))
                return &m;
        }
        return nullptr;
    };
    const PhpFunctionInfo *getMessage = method(ex, "getMessage");
    QVERIFY(getMessage);
    // The whole mask is compared, so an extra modifier such as static would fail as well.
    QCOMPARE(getMessage->modifiers, quint8(PhpModPublic | PhpModFinal));
    // Methods use the same type as functions but have no slot in the identifier table, which -1
    // expresses.
    QCOMPARE(getMessage->identIndex, -1);
    // Becomes true if one property has both the right name and exactly the protected modifier; the
    // other properties do not matter.
    bool messageProtected = false;
    for (const PhpPropertyInfo &p : ex->properties)
        messageProtected |= p.name == QLatin1String("message") && p.modifiers == PhpModProtected;
    QVERIFY(messageProtected);

    const PhpClassInfo *rte = cat.findClass(u"RuntimeException");
    QVERIFY(rte);
    QCOMPARE(rte->parent, QStringLiteral("Exception"));
    // Inherited methods such as getMessage() are listed on the parent only, so finding every
    // member of a class means following `parent` upwards.
    QVERIFY(rte->methods.isEmpty());  // own members only

    const PhpClassInfo *countable = cat.findClass(u"Countable");
    QVERIFY(countable && countable->isInterface);
    QVERIFY(method(countable, "count"));

    const PhpClassInfo *std = cat.findClass(u"STDCLASS");
    // Class names ignore case too, and this class already existed in PHP 4, unlike Exception
    // above.
    QVERIFY(std && (std->versions & PhpVersion4));

    const PhpClassInfo *ao = cat.findClass(u"ArrayObject");
    QVERIFY(ao);
    bool hasConst = false;
    for (const PhpConstantInfo &c : ao->constants)
        hasConst |= c.name == QLatin1String("STD_PROP_LIST") && c.type == QLatin1String("int");
    QVERIFY(hasConst);
    QVERIFY(!cat.findClass(u"NoSuchClass"));
}

void TestLangdata::catalogueConstants()
{
    const PhpCatalogue &cat = phpCatalogue();
    const PhpConstantInfo *eAll = cat.findConstant(u"E_ALL");
    QVERIFY(eAll);
    QCOMPARE(eAll->type, QStringLiteral("int"));
    // Values are stored as text. Only the sign is checked here, since the number differs between
    // PHP versions.
    QVERIFY(eAll->value.toInt() > 0);
    QVERIFY(!cat.findConstant(u"e_all"));  // constants are case-sensitive
    const PhpConstantInfo *eol = cat.findConstant(u"PHP_EOL");
    QVERIFY(eol);
    // The value is kept as PHP source: four characters, namely a quote, a backslash, an n and a
    // quote, rather than a line break.
    QCOMPARE(eol->value, QStringLiteral("\"\\n\""));
    const PhpConstantInfo *pi = cat.findConstant(u"M_PI");
    // Only the leading digits are compared, so the number of decimals written to the catalogue
    // does not matter.
    QVERIFY(pi && pi->type == QLatin1String("float") && pi->value.startsWith("3.14159"));
    QVERIFY(!cat.findConstant(u"XDEBUG_TRACE_APPEND"));
}

void TestLangdata::htmlTags_data()
{
    QTest::addColumn<QString>("name");
    // Bit v stands for HTML version v, as htmlTags() reads it. 0x36 sets bits 1, 2, 4 and 5, so
    // the tag must be valid in those versions and invalid in 0 and 3; 0x24 leaves only 2 and 5.
    QTest::addColumn<int>("versions");  // -1: unknown
    QTest::addColumn<bool>("hasEndTag");

    QTest::newRow("table") << "table" << 0x3f << true;
    QTest::newRow("upper case") << "TABLE" << 0x3f << true;
    QTest::newRow("font not strict") << "font" << 0x36 << true;
    QTest::newRow("iframe transitional/frameset") << "iframe" << 0x36 << true;
    QTest::newRow("frame frameset only") << "frame" << 0x24 << false;
    QTest::newRow("frameset") << "frameset" << 0x24 << true;
    QTest::newRow("br empty") << "br" << 0x3f << false;
    QTest::newRow("p") << "p" << 0x3f << true;
    QTest::newRow("center") << "center" << 0x36 << true;
    QTest::newRow("marquee unknown") << "marquee" << -1 << false;
    QTest::newRow("empty name") << "" << -1 << false;
}

void TestLangdata::htmlTags()
{
    QFETCH(QString, name);
    QFETCH(int, versions);
    QFETCH(bool, hasEndTag);
    const int tag = findHtmlTag(name);
    // For an unknown name the index -1 is handed on to the other functions, which must answer "no"
    // rather than read outside the table.
    if (versions < 0) {
        QCOMPARE(tag, -1);
        QVERIFY(!htmlTagValid(tag, Html401Transitional));
        QVERIFY(!htmlTagHasEndTag(tag));
        return;
    }
    QVERIFY(tag >= 0);
    // Tests every version, so a tag that is valid in too many fails just like one that is valid in
    // too few. The version numbers just outside the range must be refused as well.
    for (int v = 0; v < kHtmlVersionCount; ++v)
        QCOMPARE(htmlTagValid(tag, v), bool(versions & (1 << v)));
    QVERIFY(!htmlTagValid(tag, kHtmlVersionCount));
    QVERIFY(!htmlTagValid(tag, -1));
    QCOMPARE(htmlTagHasEndTag(tag), hasEndTag);
}

void TestLangdata::htmlAttributes_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attr");
    QTest::addColumn<int>("versions");
    // A mask with the same layout as `versions`: the alt attribute of img is required in all
    // versions, while most rows have 0 for optional.
    QTest::addColumn<int>("required");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("img alt") << "img" << "alt" << 0x3f << 0x3f << QStringList();
    // The upper case names show that both tag and attribute are found regardless of case. The
    // values are expected in exactly this order.
    QTest::newRow("img align") << "IMG" << "ALIGN" << 0x36 << 0
                               << QStringList{"top", "middle", "bottom", "left", "right"};
    // An empty list for a valid attribute means that there is no fixed set of values to choose
    // from.
    QTest::newRow("a target") << "a" << "target" << 0x36 << 0 << QStringList();
    QTest::newRow("td nowrap") << "td" << "nowrap" << 0x36 << 0 << QStringList{"nowrap"};
    QTest::newRow("p dir") << "p" << "dir" << 0x3f << 0 << QStringList{"ltr", "rtl"};
    QTest::newRow("xml:lang XHTML") << "p" << "xml:lang" << 0x38 << 0 << QStringList();
    // The tag br is known, but that is not enough: the attribute has to belong to this tag.
    QTest::newRow("br onclick") << "br" << "onclick" << 0 << 0 << QStringList();
    QTest::newRow("unknown attr") << "p" << "bogus" << 0 << 0 << QStringList();
    // Here the tag lookup itself fails, so the queries receive -1 as the tag.
    QTest::newRow("unknown tag") << "blink" << "id" << 0 << 0 << QStringList();
}

void TestLangdata::htmlAttributes()
{
    QFETCH(QString, tag);
    QFETCH(QString, attr);
    QFETCH(int, versions);
    QFETCH(int, required);
    QFETCH(QStringList, values);
    const int t = findHtmlTag(tag);
    const int a = findHtmlAttribute(attr);
    for (int v = 0; v < kHtmlVersionCount; ++v) {
        QCOMPARE(htmlAttributeValid(t, a, v), bool(versions & (1 << v)));
        QCOMPARE(htmlAttributeRequired(t, a, v), bool(required & (1 << v)));
        // The list of a tag's attributes must agree with htmlAttributeValid() in each version. An
        // unknown attribute has index -1, which must never turn up in the list.
        QCOMPARE(htmlTagAttributes(t, v).contains(a), bool(versions & (1 << v)) && a >= 0);
        if (versions & (1 << v))
            QCOMPARE(htmlAttributeValues(t, a, v), values);
        else
            QVERIFY(htmlAttributeValues(t, a, v).isEmpty());
    }
}

void TestLangdata::htmlEntities_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("codePoint");  // -1: unknown
    QTest::addColumn<int>("versions");

    QTest::newRow("nbsp") << "nbsp" << 160 << 0x3f;
    QTest::newRow("amp") << "amp" << 38 << 0x3f;
    QTest::newRow("lt") << "lt" << 60 << 0x3f;
    QTest::newRow("Agrave") << "Agrave" << 192 << 0x3f;
    // Entity names depend on case, unlike tags and attributes: "Agrave" is 192 and "agrave" is
    // 224, and "NBSP" below is not a name at all.
    QTest::newRow("agrave") << "agrave" << 224 << 0x3f;
    QTest::newRow("euro") << "euro" << 8364 << 0x3f;
    // The mask 0x38 sets bits 3, 4 and 5, the XHTML versions, where this entity was added.
    QTest::newRow("apos XHTML only") << "apos" << 39 << 0x38;
    QTest::newRow("case matters") << "NBSP" << -1 << 0;
    QTest::newRow("unknown") << "nbspx" << -1 << 0;
}

void TestLangdata::htmlEntities()
{
    QFETCH(QString, name);
    QFETCH(int, codePoint);
    QFETCH(int, versions);
    const int e = findHtmlEntity(name);
    if (codePoint < 0) {
        QCOMPARE(e, -1);
        QVERIFY(!htmlEntityValid(e, Xhtml10Strict));
        return;
    }
    QVERIFY(e >= 0);
    QCOMPARE(int(htmlEntity(e).codePoint), codePoint);
    for (int v = 0; v < kHtmlVersionCount; ++v)
        QCOMPARE(htmlEntityValid(e, v), bool(versions & (1 << v)));
    // HTML 4.01 defines 252 entities, and XHTML's apos makes 253. A count that differs points to
    // entries lost or doubled in the data.
    QCOMPARE(htmlEntityCount(), 253);
}

void TestLangdata::cssProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("css1");
    QTest::addColumn<bool>("css21");

    QTest::newRow("color") << "color" << true << true;
    QTest::newRow("upper case") << "COLOR" << true << true;
    QTest::newRow("border-top-width") << "border-top-width" << true << true;
    QTest::newRow("border-top-color") << "border-top-color" << false << true;
    QTest::newRow("position") << "position" << false << true;
    QTest::newRow("azimuth") << "azimuth" << false << true;
    QTest::newRow("unknown") << "colour" << false << false;
    // A property from a later CSS level gets the same answers as a misspelt one.
    QTest::newRow("CSS 3") << "border-radius" << false << false;
}

void TestLangdata::cssProperties()
{
    QFETCH(QString, name);
    QFETCH(bool, css1);
    QFETCH(bool, css21);
    const int p = findCssProp(name);
    // For an unknown name p is -1, and the answer must then be false for both levels.
    QCOMPARE(cssPropValid(p, kCss1), css1);
    QCOMPARE(cssPropValid(p, kCss21), css21);
    // Level 3 is not covered, so the answer is false even for "color".
    QVERIFY(!cssPropValid(p, 3));
    QCOMPARE(cssPropertyCount(), 115);
    int css1Count = 0;
    for (int i = 0; i < cssPropertyCount(); ++i)
        css1Count += cssPropValid(i, kCss1);
    QCOMPARE(css1Count, 53);
}

void TestLangdata::cssValues_data()
{
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("css1");
    QTest::addColumn<bool>("css21");

    QTest::newRow("colour name") << "color" << "red" << true << true;
    QTest::newRow("colour name case") << "color" << "Red" << true << true;
    // The colour names depend on the level: "red" belongs to both, while "orange" came with CSS
    // 2.1.
    QTest::newRow("orange is CSS 2.1") << "color" << "orange" << false << true;
    QTest::newRow("system colour") << "color" << "ButtonFace" << false << true;
    QTest::newRow("hex 3") << "color" << "#fff" << true << true;
    QTest::newRow("hex 6") << "color" << "#A0b1C2" << true << true;
    // A hex colour has three or six digits; four are refused although each digit is fine.
    QTest::newRow("hex 4") << "color" << "#ffff" << false << false;
    QTest::newRow("hex bad digit") << "color" << "#ggg" << false << false;
    // A function is judged by its name and opening parenthesis, so a word cut off there is
    // accepted where the property takes that function.
    QTest::newRow("rgb()") << "color" << "rgb(" << true << true;
    QTest::newRow("url() on color") << "color" << "url(" << false << false;
    QTest::newRow("length") << "width" << "10px" << true << true;
    QTest::newRow("unit case") << "width" << "10PX" << true << true;
    QTest::newRow("unitless non-zero") << "width" << "10" << false << false;
    // Zero is the one length that needs no unit, whereas the 10 in the row above does.
    QTest::newRow("unitless zero") << "width" << "0" << true << true;
    QTest::newRow("percentage") << "width" << "50%" << true << true;
    QTest::newRow("negative") << "margin" << "-2.5em" << true << true;
    QTest::newRow("bad unit") << "width" << "10qq" << false << false;
    QTest::newRow("keyword") << "width" << "auto" << true << true;
    // The word is a CSS keyword, but of another property. Keywords count only for the properties
    // that list them.
    QTest::newRow("foreign keyword") << "width" << "bold" << false << false;
    QTest::newRow("CSS 2.1 keyword") << "display" << "inline-block" << false << true;
    QTest::newRow("inherit") << "display" << "inherit" << false << true;
    // Font families are free names, so a word that is no keyword is valid here.
    QTest::newRow("family name") << "font-family" << "Arial" << true << true;
    QTest::newRow("quoted family") << "font-family" << "\"Times New Roman\"" << true << true;
    QTest::newRow("weight number") << "font-weight" << "700" << true << true;
    // Weights are limited to steps of a hundred, so 750 fails although it lies between two valid
    // weights.
    QTest::newRow("weight off scale") << "font-weight" << "750" << false << false;
    // The number is fine, but CSS 1 has no such property, so the result there is false whatever
    // the value.
    QTest::newRow("integer") << "z-index" << "5" << false << true;
    QTest::newRow("integer fraction") << "z-index" << "1.5" << false << false;
    QTest::newRow("line-height number") << "line-height" << "1.5" << true << true;
    QTest::newRow("uri") << "background-image" << "url(a.png)" << true << true;
    QTest::newRow("time") << "pause" << "10ms" << false << true;
    // A decimal point without a digit must not pass as the number zero, which would be valid
    // without a unit.
    QTest::newRow("lone dot") << "width" << "." << false << false;
    QTest::newRow("empty") << "width" << "" << false << false;
    QTest::newRow("unknown property") << "bogus" << "red" << false << false;
}

void TestLangdata::cssValues()
{
    QFETCH(QString, prop);
    QFETCH(QString, word);
    QFETCH(bool, css1);
    QFETCH(bool, css21);
    const int p = findCssProp(prop);
    // On the row with the unknown property p is -1, so even a common word like "red" must be
    // refused.
    QCOMPARE(cssValueValid(p, word, kCss1), css1);
    QCOMPARE(cssValueValid(p, word, kCss21), css21);
}

void TestLangdata::cssKeywordLists()
{
    const int display = findCssProp(u"display");
    // The full CSS 1 list is compared, order included, so a CSS 2.1 keyword leaking into it would
    // fail.
    QCOMPARE(cssPropertyValueKeywords(display, kCss1),
             (QStringList{"block", "inline", "list-item", "none"}));
    QVERIFY(cssPropertyValueKeywords(display, kCss21).contains(QStringLiteral("table-cell")));
    QVERIFY(cssPropTakesColor(findCssProp(u"background")));
    QVERIFY(!cssPropTakesColor(findCssProp(u"display")));
    QVERIFY(cssPropertyValueKeywords(-1, kCss21).isEmpty());
    const int inlineBlock = findCssValueKeyword(u"INLINE-BLOCK");
    QVERIFY(inlineBlock >= 0);
    // Only the second bit of the mask is set, in line with the row in cssValues_data() where
    // inline-block is valid in CSS 2.1 and not in CSS 1.
    QCOMPARE(cssValueKeyword(inlineBlock).versions, quint8(0x2));
}

// The committed tables are what the committed generators make of the installed sources: a
// generator edited without regenerating, or hand edits to its output, show up here.
void TestLangdata::generatedDataIsCurrent_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    // These arguments stand between the script's path and the output folder on the command line.
    QTest::addColumn<QStringList>("sourceArgs");
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("html") << "python3" << "tools/gen_html_data.py"
                          << QStringList{"/usr/share/xml/w3c-sgml-lib/schema/dtd"} << "html"
                          << QStringList{"tags.txt", "attributes.txt", "entities.txt"};
    // The catalogue comes first on purpose of order: its head decides whether the installed PHP is
    // comparable, and a skip there also leaves functions.txt uncompared.
    QTest::newRow("php") << "php" << "tools/gen_php_data.php" << QStringList() << "php"
                         << QStringList{"catalogue.xml", "functions.txt"};
}

// Runs a generator into a temporary folder and compares its files byte for byte with those under
// data/, which are only read.
void TestLangdata::generatedDataIsCurrent()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QFETCH(QStringList, sourceArgs);
    QFETCH(QString, dataFolder);
    QFETCH(QStringList, files);

    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        QSKIP(qPrintable(program + QStringLiteral(" is not installed")));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString source = QStringLiteral(TESSELLON_SOURCE_DIR);
    QProcess gen;
    // The generator's error messages appear in the test's own output, so a failed run explains
    // itself.
    gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gen.start(exe, QStringList{source + QLatin1Char('/') + script} + sourceArgs
                       + QStringList{out.path()});
    // There is no time limit here, so a slow generator does not fail the test. The call still
    // returns false when the program could not be started.
    QVERIFY(gen.waitForFinished(-1));
    // A crash is checked before the exit code, which means nothing unless the program ended by
    // itself.
    QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gen.exitCode(), 0);
    for (const QString &file : files) {
        const QByteArray fresh = readFile(out.filePath(file));
        const QByteArray committed =
            readFile(source + QStringLiteral("/data/") + dataFolder + QLatin1Char('/') + file);
        // Without this check, an empty result would count as current if the committed file were
        // empty too.
        QVERIFY2(!fresh.isEmpty(), qPrintable(file));
        // The PHP data depends on the interpreter's version and extensions, which the
        // catalogue's head records; compare only on the set-up it was generated from.
        if (file == QLatin1String("catalogue.xml")) {
            const qsizetype head = committed.indexOf("</extensions>");
            QVERIFY(head > 0);
            // Everything before the closing extensions tag is compared, so a different version or
            // set of extensions skips the row instead of reporting the data as out of date.
            if (fresh.left(head) != committed.left(head))
                QSKIP("the installed PHP differs from the one the catalogue was made with");
        }
        QVERIFY2(fresh == committed, qPrintable(file + QStringLiteral(" is out of date")));
    }
}

QTEST_GUILESS_MAIN(TestLangdata)
#include "tst_langdata.moc"
