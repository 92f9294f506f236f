// The matcher, the line search and replace, file masks, the binary check and the settings
// file with its histories.
#include "search/filesearch.h"
#include "search/filetext.h"
#include "search/searchresults.h"
#include "search/searchsettings.h"
#include "search/textmatcher.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

using Spans = QList<MatchSpan>;
// Registers the enum with the meta-type system that addColumn and QFETCH use to carry column
// values. The macro specialises a global template, so it stands outside any namespace and takes
// the qualified name.
Q_DECLARE_METATYPE(tessellon::SearchMethod)

namespace QTest {
// Lets a failed QCOMPARE print both span lists, so {{0, 2}, {2, 2}} shows as (0,2)(2,2). The
// specialisation has to come before the first comparison of Spans, or the generic template would
// be instantiated instead.
template <>
char *toString(const Spans &spans)
{
    QByteArray out;
    for (const MatchSpan &s : spans)
        out += '(' + QByteArray::number(s.start) + ',' + QByteArray::number(s.length) + ')';
    // QTest frees the returned text with delete[], so it must be a qstrdup copy; the array's own
    // buffer dies with this function.
    return qstrdup(out.constData());
}
} // namespace QTest

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills a
// table first, and its partner then runs once per row with a fresh set of QFETCH values.
class TestSearchCore : public QObject
{
    Q_OBJECT
private slots:
    void findAll_data();
    void findAll();
    void replaceLine_data();
    void replaceLine();
    void wholeTextEqualsLineByLine_data();
    void wholeTextEqualsLineByLine();
    void findNextAndLast();
    void invalidExpression();
    void masks_data();
    void masks();
    void binary_data();
    void binary();
    void settingsDefaultsAndRoundTrip();
    void settingsMissingAndDamaged();
    void history();
};

void TestSearchCore::findAll_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<SearchMethod>("method");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("line");
    QTest::addColumn<Spans>("expected");
    const auto P = SearchMethod::Plain;
    const auto W = SearchMethod::Wildcards;
    const auto R = SearchMethod::RegularExpression;
    QTest::newRow("plain, any case") << "a" << P << false << false << "A a" << Spans{{0, 1}, {2, 1}};
    QTest::newRow("plain, case") << "a" << P << true << false << "A a" << Spans{{2, 1}};
    // The search resumes where the last match ended: 0 to 2, then 2 to 4. The single letter left
    // at 4 is too short for a third match.
    QTest::newRow("plain, not overlapping") << "aa" << P << true << false << "aaaaa"
                                            << Spans{{0, 2}, {2, 2}};
    // The dollar sign and the dot count as word boundaries, while the underscore and a following
    // letter do not. That rules out "names" and "_name" and leaves the starts 0, 6 and 25.
    QTest::newRow("whole words") << "name" << P << false << true << "name $name names _name x.name"
                                 << Spans{{0, 4}, {6, 4}, {25, 4}};
    // The accented letter is a word character, so the "caf" at 0 is only part of a word and the
    // one at 5 is the sole match.
    QTest::newRow("whole words, non-ASCII letter") << "caf" << P << false << true << "café caf"
                                                   << Spans{{5, 3}};
    // The star is greedy: it runs past the first semicolon to the last one, giving one span over
    // all 11 characters.
    QTest::newRow("wildcards") << "f?o*;" << W << false << false << "foo(); fao;"
                               << Spans{{0, 11}};
    // The dot has no special meaning in wildcard mode, so "axb" is passed over.
    QTest::newRow("wildcards escape the rest") << "a.b" << W << false << false << "axb a.b"
                                               << Spans{{4, 3}};
    QTest::newRow("regex") << "\\$[a-z]+" << R << true << false << "$a = $Bc + $de;"
                           << Spans{{0, 2}, {11, 3}};
    QTest::newRow("regex, any case") << "\\$[a-z]+" << R << false << false << "$a = $Bc"
                                     << Spans{{0, 2}, {5, 3}};
    // The second "echo" must not match: resuming at offset 6 does not make that place a line start
    // for the caret.
    QTest::newRow("regex, anchors") << "^\\s*echo" << R << false << false << "  echo echo"
                                    << Spans{{0, 6}};
    QTest::newRow("regex, non-greedy") << "<.+?>" << R << false << false << "<a><b>"
                                       << Spans{{0, 3}, {3, 3}};
}

void TestSearchCore::findAll()
{
    QFETCH(QString, pattern);
    QFETCH(SearchMethod, method);
    QFETCH(bool, matchCase);
    QFETCH(bool, words);
    QFETCH(QString, line);
    QFETCH(Spans, expected);
    const TextMatcher matcher(SearchPattern{pattern, method, matchCase, words});
    QVERIFY2(matcher.isValid(), qPrintable(matcher.errorString()));
    Spans spans;
    matcher.findAll(line, spans);
    QCOMPARE(spans, expected);
}

void TestSearchCore::replaceLine_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<SearchMethod>("method");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Spans>("spans");
    // Expected spans are positions in the replaced line, not the original. The second "ab" starts
    // at 3, but its replacement starts at 4 because the first one grew by a character.
    QTest::newRow("longer") << "ab" << SearchMethod::Plain << "xyz" << "ab ab" << "xyz xyz"
                            << Spans{{0, 3}, {4, 3}};
    // An empty replacement still yields a span of length zero. The second match was at 5 and moves
    // to 2 once three characters before it are gone.
    QTest::newRow("shorter") << "abc" << SearchMethod::Plain << "" << "1abc2abc3" << "123"
                             << Spans{{1, 0}, {2, 0}};
    QTest::newRow("plain keeps $1") << "a" << SearchMethod::Plain << "$1" << "a" << "$1"
                                    << Spans{{0, 2}};
    QTest::newRow("groups") << "(\\w+)=(\\w+)" << SearchMethod::RegularExpression << "$2=$1"
                            << "a=b, cd=e" << "b=a, e=cd" << Spans{{0, 3}, {5, 4}};
    // A braced name inserts that group and a doubled dollar inserts one dollar, so "$x" becomes
    // "$x$", three characters long.
    QTest::newRow("named group and dollar") << "(?<v>\\$\\w+)" << SearchMethod::RegularExpression
                                            << "${v}$$" << "$x" << "$x$" << Spans{{0, 3}};
    // With only one group in the pattern, "$12" is read as group 1 followed by the digit 2.
    QTest::newRow("group beyond the count") << "(a)" << SearchMethod::RegularExpression
                                            << "$12" << "a" << "a2" << Spans{{0, 2}};
}

void TestSearchCore::replaceLine()
{
    QFETCH(QString, pattern);
    QFETCH(SearchMethod, method);
    QFETCH(QString, replace);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(Spans, spans);
    const TextMatcher matcher(SearchPattern{pattern, method, true, false});
    Spans got;
    QString replaced;
    QVERIFY(searchLine(matcher, line, got, replace, &replaced) > 0);
    QCOMPARE(replaced, expected);
    QCOMPARE(got, spans);

    // The same through the list form, which also rewrites the lines.
    QStringList lines{QStringLiteral("none"), line};
    SearchFileResult result;
    searchLines(matcher, lines, 10, true, replace, result);
    QCOMPARE(lines.at(1), expected);
    QCOMPARE(result.lines.size(), 1);
    QCOMPARE(result.lines.first().line, 11);
    QCOMPARE(result.lines.first().text, expected);
}

void TestSearchCore::wholeTextEqualsLineByLine_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<SearchMethod>("method");
    QTest::addColumn<bool>("words");
    QTest::newRow("plain") << "name" << SearchMethod::Plain << false;
    QTest::newRow("plain words") << "name" << SearchMethod::Plain << true;
    // The anchor rows need the dollar and caret to work at every line break when the text is
    // searched in one piece, not just at its two ends.
    QTest::newRow("line end") << "e$" << SearchMethod::RegularExpression << false;
    QTest::newRow("line start") << "^\\$" << SearchMethod::RegularExpression << false;
    // The sample text ends in "end e", a line break and "x", which would match if the dot could
    // cross the break.
    QTest::newRow("dot never crosses") << "e.*x" << SearchMethod::RegularExpression << false;
    // This pattern can match line breaks themselves, and the sample has an empty line followed by
    // an indented one. A run of white space must still not join lines in the results.
    QTest::newRow("spaces") << "\\s+" << SearchMethod::RegularExpression << false;
    QTest::newRow("empty match") << "x*" << SearchMethod::RegularExpression << false;
    QTest::newRow("wildcards") << "n*e" << SearchMethod::Wildcards << false;
}

void TestSearchCore::wholeTextEqualsLineByLine()
{
    QFETCH(QString, pattern);
    QFETCH(SearchMethod, method);
    QFETCH(bool, words);
    // The sample has an empty line, an indented line and a last line without a closing break, the
    // places where the two searches could most easily disagree.
    const QString text = QStringLiteral(
        "$name = 1;\nname\n\n  x\n$names name\nend e\nx");
    const TextMatcher matcher(SearchPattern{pattern, method, false, words});
    SearchFileResult whole;
    searchText(matcher, text, whole);
    QStringList lines = text.split(u'\n');
    SearchFileResult byLine;
    searchLines(matcher, lines, 0, false, QString(), byLine);
    QCOMPARE(whole.matchCount, byLine.matchCount);
    // The sizes are compared before the loop because a failed QCOMPARE returns from the test, so
    // the index below stays valid for both lists.
    QCOMPARE(whole.lines.size(), byLine.lines.size());
    for (qsizetype i = 0; i < whole.lines.size(); ++i) {
        QCOMPARE(whole.lines[i].line, byLine.lines[i].line);
        QCOMPARE(whole.lines[i].text, byLine.lines[i].text);
        QCOMPARE(whole.lines[i].spans, byLine.lines[i].spans);
    }
}

void TestSearchCore::findNextAndLast()
{
    const TextMatcher matcher(SearchPattern{QStringLiteral("ab"), SearchMethod::Plain, true, false});
    const QString line = QStringLiteral("ab-ab-ab");
    // Matches start at 0, 3 and 6. findNext takes the first one starting at or after the offset,
    // so 1 leads to 3, and from 7 nothing is left.
    QCOMPARE(matcher.findNext(line, 1)->start, 3);
    QVERIFY(!matcher.findNext(line, 7));
    // findLast needs the whole match to end by the given offset. The match at 6 ends at 8, so a
    // limit of 8 accepts it, 7 falls back to the one at 3, and 1 leaves none.
    QCOMPARE(matcher.findLast(line, 8)->start, 6);
    QCOMPARE(matcher.findLast(line, 7)->start, 3);
    QVERIFY(!matcher.findLast(line, 1));
}

void TestSearchCore::invalidExpression()
{
    const TextMatcher matcher(SearchPattern{QStringLiteral("a(b"), SearchMethod::RegularExpression});
    QVERIFY(!matcher.isValid());
    QVERIFY(!matcher.errorString().isEmpty());
    Spans spans;
    // An invalid matcher can still be called and finds nothing. The line equals the pattern text,
    // so falling back to a plain search would be noticed.
    matcher.findAll(QStringLiteral("a(b"), spans);
    QVERIFY(spans.isEmpty());
    // A default-constructed pattern is refused as well.
    QVERIFY(!TextMatcher(SearchPattern{}).isValid());
}

void TestSearchCore::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star") << "*" << "anything.txt" << true;
    QTest::newRow("extension") << "*.php" << "index.php" << true;
    QTest::newRow("case matters") << "*.php" << "INDEX.PHP" << false;
    QTest::newRow("whole name") << "*.php" << "index.php.bak" << false;
    QTest::newRow("question mark") << "a?c" << "abc" << true;
    QTest::newRow("question needs one") << "a?c" << "ac" << false;
    QTest::newRow("star in the middle") << "*.htm*" << "a.html" << true;
    // The first "b" is at the very end, so the second star has to stretch over "xxax" before the
    // mask can succeed.
    QTest::newRow("backtracking") << "*a*b" << "xaxxaxb" << true;
    QTest::newRow("empty name") << "*" << "" << true;
}

void TestSearchCore::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(fileMaskMatches(mask, name), matches);
    // Spaces around a mask are trimmed and empty parts dropped, so a trailing semicolon adds no
    // mask and separators alone give an empty list.
    QCOMPARE(splitFileMasks(QStringLiteral("*.php; *.inc;")),
             (QStringList{QStringLiteral("*.php"), QStringLiteral("*.inc")}));
    QCOMPARE(splitFileMasks(QStringLiteral(";;")), QStringList());
}

void TestSearchCore::binary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("binary");
    QTest::newRow("text") << QByteArray("<?php echo 1;\n") << false;
    // The explicit length keeps the NUL bytes; without it the array would end at the first one.
    QTest::newRow("NUL early") << QByteArray("PK\x03\x04\x00\x00", 6) << true;
    // The NUL sits at offset 9000, beyond the first 8192 bytes, and does not make the data binary.
    QTest::newRow("NUL after 8 KiB") << QByteArray(9000, 'a') + QByteArray(1, '\0') << false;
    QTest::newRow("UTF-16 with mark") << QByteArray("\xFF\xFEh\0i\0", 6) << false;
    // Every NUL falls on an odd offset here, and on an even one in the next row. NULs on one side
    // only are taken for UTF-16 text, while the last row has them at 1, 2, 4 and 5 and counts as
    // binary.
    QTest::newRow("UTF-16 without mark") << QByteArray("h\0i\0!\0", 6) << false;
    QTest::newRow("UTF-16BE without mark") << QByteArray("\0h\0i", 4) << false;
    QTest::newRow("NULs on both sides") << QByteArray("h\0\0i\0\0", 6) << true;
}

void TestSearchCore::binary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, binary);
    QCOMPARE(looksBinary(bytes), binary);
}

void TestSearchCore::settingsDefaultsAndRoundTrip()
{
    const SearchSettings defaults;
    const QByteArray xml = defaults.toXml();
    // Value elements in their fixed order, Booleans as True/False.
    const QList<QByteArray> order{"searchMethod", "searchScope", "searchText", "replaceText",
                                  "caseSensitivy", "wholeWordsOnly", "searchBackward",
                                  "markResults", "includeSubDir", "directoryPath",
                                  "directoryMasks"};
    qsizetype at = 0;
    for (const QByteArray &name : order) {
        // Each search starts at the previous element, so a missing or misplaced name gives -1 and
        // fails the check. Leaving out the closing bracket also lets a self-closed empty element
        // match.
        const qsizetype found = xml.indexOf("<" + name, at);
        QVERIFY2(found > at, name.constData());
        at = found;
    }
    QVERIFY(xml.contains("<searchScope>1</searchScope>"));
    QVERIFY(xml.contains("<includeSubDir>True</includeSubDir>"));
    QVERIFY(xml.contains("<directoryMasks>*</directoryMasks>"));

    SearchSettings s;
    s.method = SearchMethod::RegularExpression;
    s.scope = SearchScope::Directory;
    // The markup characters and the tab below must survive escaping and parsing.
    s.searchText = QStringLiteral("<a & \"b\">");
    s.replaceText = QStringLiteral("x\ty");
    s.caseSensitive = s.wholeWordsOnly = s.searchBackward = s.markResults = true;
    s.includeSubDir = false;
    s.directoryPath = QStringLiteral("/srv/www");
    s.directoryMasks = QStringLiteral("*.php;");
    s.searchTextHistory = {QStringLiteral("one"), QStringLiteral("two")};
    s.directoryMasksHistory = {QStringLiteral("*.php;")};
    SearchSettings back;
    QVERIFY(back.fromXml(s.toXml()));
    // Comparing the two XML texts covers every value that is written. The direct comparisons after
    // it catch a field that toXml itself would leave out.
    QCOMPARE(back.toXml(), s.toXml());
    QCOMPARE(back.searchText, s.searchText);
    QCOMPARE(back.searchTextHistory, s.searchTextHistory);
    QCOMPARE(back.scope, SearchScope::Directory);
    QVERIFY(!back.includeSubDir && back.caseSensitive);
}

void TestSearchCore::settingsMissingAndDamaged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("searchReplace.xml"));
    SearchSettings s;
    // A missing file has its own result and leaves the defaults untouched.
    QCOMPARE(s.load(path), SearchSettings::LoadResult::Missing);
    QCOMPARE(s.toXml(), SearchSettings().toXml());
    QVERIFY(s.save(path));
    QCOMPARE(readFile(path), s.toXml());

    // Values out of range keep their defaults; the rest is read.
    QVERIFY(writeFile(path, "<searchEngine><searchScope>9</searchScope>"
                            "<searchText>x</searchText><caseSensitivy>TRUE</caseSensitivy>"
                            "</searchEngine>"));
    QCOMPARE(s.load(path), SearchSettings::LoadResult::Loaded);
    QCOMPARE(s.scope, SearchScope::DocumentGlobal);
    QCOMPARE(s.searchText, QStringLiteral("x"));
    // Booleans are written as True but read in any of these spellings, here all capitals.
    QVERIFY(s.caseSensitive);

    // A damaged file is moved aside, never written over.
    const QByteArray damaged = "<searchEngine><searchText>kept";
    QVERIFY(writeFile(path, damaged));
    SearchSettings d;
    QCOMPARE(d.load(path), SearchSettings::LoadResult::Damaged);
    QVERIFY(!QFile::exists(path));
    // The suffix after "damaged-" is not fixed, so the file is found by pattern; its bytes must be
    // unchanged.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(dir.filePath(aside.first())), damaged);
    // The path is free again after the move, so saving works without touching the kept copy.
    QVERIFY(d.save(path));
}

void TestSearchCore::history()
{
    QStringList h;
    // The newest entry goes first and the list stops at 20, so adding 1 to 21 drops "1" and leaves
    // "2" last.
    for (int i = 1; i <= 21; ++i)
        addToHistory(h, QString::number(i));
    QCOMPARE(h.size(), 20);
    QCOMPARE(h.first(), QStringLiteral("21"));
    QCOMPARE(h.last(), QStringLiteral("2"));
    // Adding an entry already present moves it to the front instead of repeating it, so the size
    // stays at 20.
    addToHistory(h, QStringLiteral("10"));
    QCOMPARE(h.size(), 20);
    QCOMPARE(h.first(), QStringLiteral("10"));
    QCOMPARE(h.count(QStringLiteral("10")), 1);
    // An empty string is ignored and the front entry stays.
    addToHistory(h, QString());
    QCOMPARE(h.first(), QStringLiteral("10"));
}

// Starts the tests with a core application only, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSearchCore)
#include "tst_searchcore.moc"
