/*
 * Builds one parsed fixture project and asks it where names are declared, then checks the helpers
 * that need no project: quoted paths, the jump history, stepping between declarations and
 * generated doc blocks. initTestCase() must run first, because declarations() reads the manager
 * and engine it leaves behind, while the other tests create their own objects. In declarations(),
 * a row's text is located in a fixture file, turned into a request and passed to the finder, whose
 * answers are written out as strings for comparison. commandLine() puts the same kind of question
 * to the separate command line program and compares its exact output.
 */
#include "insight/codeinsight.h"
#include "insight/codenavigator.h"
#include "insight/codeparser.h"
#include "insight/codemanager.h"
#include "insight/declarationfinder.h"
#include "insight/jumphistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessellon;

namespace {

// The macro has to expand to a string literal, since it is joined with "/proj" at compile time.
// Expected paths in the tables are relative to this folder.
const QString kProject = QStringLiteral(TESSELLON_NAVIGATION_FIXTURES "/proj");

// Decodes and splits with the program's own functions, so that line and column indexes are those
// the finder works with. An unreadable file gives an empty list, which declarations() then reports
// as a needle that was not found.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return codeSplitLines(codeDecodeFileBytes(f.readAll()));
}

} // namespace

// The engine is built on a plain pointer to the manager. Members are destroyed in reverse order,
// so m_manager has to stay declared before m_engine for the engine to go first.
class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void declarations_data();
    void declarations();
    void quotedPathFromNestedFolder();
    void commandLine();
    void historyBackForward();
    void historyWithoutDocument();
    void historyBatchStep();
    void nextPreviousDeclaration();
    void functionDocumentation();

private:
    std::unique_ptr<CodeManager> m_manager;
    std::unique_ptr<CodeInsightEngine> m_engine;
};

// Qt Test calls this once before the other slots. It returns only when the whole project is
// parsed, so the lookups never meet a half-filled manager.
void TestNavigation::initTestCase()
{
    m_manager = std::make_unique<CodeManager>();
    CodeExtensionFilter filter;
    // The count is both checked and used as the number of End states to wait for. A file added to
    // the fixture project changes it, and the 5 below has to follow.
    const int files = m_manager->loadProject({{kProject, true}}, filter);
    QCOMPARE(files, 5);
    int ended = 0;
    QEventLoop loop;
    // Connected before startThread() so that no End is missed. With the loop as context the lambda
    // runs in this thread, which is why a plain int is enough as counter, and the connection ends
    // with the loop before the captured locals go.
    connect(m_manager.get(), &CodeManager::fileProcessed, &loop,
            [&](const QString &, CodeProcessState state) {
                // The counter rises only for End, because && skips the increment for other states.
                // With five files the fifth End leaves the loop.
                if (state == CodeProcessState::End && ++ended >= files)
                    loop.quit();
            });
    m_manager->startThread();
    loop.exec();
    m_engine = std::make_unique<CodeInsightEngine>(m_manager.get());
}

// An expected entry reads "file:line:column kind name", with the file relative to the project.
// declarations() takes the first line that contains the needle, so a needle must not occur earlier
// in the file than the place meant.
void TestNavigation::declarations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("needle");  // unique text on the clicked line
    QTest::addColumn<int>("offset");      // clicked character within the needle
    QTest::addColumn<QStringList>("expected");
    const QString c = QStringLiteral("src/Http/Controller.php");
    // Offset 5 is the "a" of save, as "$p->" takes 0 to 3. The call is made on a variable, yet the
    // expected target is the parent class that declares the method.
    QTest::newRow("method through parent") << c << "$p->save" << 5
        << QStringList{"lib/Model.php:19:21 method App\\Model\\Base::save"};
    QTest::newRow("method through trait of typed property") << c << "page->touch" << 7
        << QStringList{"lib/Model.php:6:21 method App\\Model\\Timestamps::touch"};
    QTest::newRow("class via use, not the global one") << c << "new Page" << 5
        << QStringList{"lib/Model.php:23:7 class App\\Model\\Page"};
    QTest::newRow("method of new-typed variable") << c << "$q->title" << 6
        << QStringList{"lib/Model.php:29:21 method App\\Model\\Page::title"};
    QTest::newRow("imported function") << c << "helper();" << 0
        << QStringList{"lib/util.php:4:10 function App\\Util\\helper"};
    QTest::newRow("global function fallback") << c << "plain_func(" << 3
        << QStringList{"lib/global.php:2:10 function plain_func"};
    // The closing parenthesis belongs to the needle, so a mention of LIMIT followed by something
    // else is passed over.
    QTest::newRow("imported constant") << c << "LIMIT)" << 1
        << QStringList{"lib/util.php:6:7 constant App\\Util\\LIMIT"};
    QTest::newRow("class constant through parent") << c << "Page::TABLE" << 8
        << QStringList{"lib/Model.php:17:11 constant App\\Model\\Base::TABLE"};
    // "Status::" takes offsets 0 to 7, so 9 is the "r" of Draft: the click is on the case, not on
    // the enum.
    QTest::newRow("enum case") << c << "Status::Draft" << 9
        << QStringList{"lib/Model.php:34:10 enum-case App\\Model\\Status::Draft"};
    QTest::newRow("own method via $this") << c << "$this->render" << 8
        << QStringList{"src/Http/Controller.php:29:22 method App\\Http\\Controller::render"};
    // Offset 8 is the "n" after "render($", so the variable is looked up and not the method around
    // it.
    QTest::newRow("local variable") << c << "render($n)" << 8
        << QStringList{"src/Http/Controller.php:21:10 variable $n"};
    QTest::newRow("type hint") << c << "show(Page" << 6
        << QStringList{"lib/Model.php:23:7 class App\\Model\\Page"};
    QTest::newRow("doc-typed variable") << c << "$doc->title" << 7
        << QStringList{"lib/Model.php:29:21 method App\\Model\\Page::title"};
    // With no known type for $r the finder cannot choose, so both methods named store are
    // expected. Their order in the answer does not matter, since both lists are sorted before the
    // comparison.
    QTest::newRow("unknown receiver lists every same-named method") << c << "$r->store" << 5
        << QStringList{"lib/Model.php:11:21 method App\\Model\\Storable::store",
                       "lib/Model.php:20:21 method App\\Model\\Base::store"};
    // A path has no declaration inside the file, so the target is its start, 1:1, with the path
    // standing in place of the name.
    QTest::newRow("include path from an enclosing folder") << c << "'inc/db.php'" << 3
        << QStringList{"inc/db.php:1:1 file inc/db.php"};
    // The needle must still be in the file. An empty answer is expected here, whereas a needle
    // that is not found fails the row.
    QTest::newRow("nothing declared") << c << "unknownThing" << 2 << QStringList{};
}

// Turns a row into a click: finds the needle, adds the offset, runs the finder and formats its
// targets in the notation of the table.
void TestNavigation::declarations()
{
    QFETCH(QString, file);
    QFETCH(QString, needle);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);
    CompletionRequest request;
    request.fileName = kProject + u'/' + file;
    request.lines = fileLines(request.fileName);
    // -1 means not found yet, and the check after the loop relies on it. Line and column are
    // indexes into the list and the string, so they count from 0.
    request.line = -1;
    for (int l = 0; l < request.lines.size(); ++l) {
        const int at = request.lines[l].indexOf(needle);
        if (at >= 0) {
            request.line = l;
            request.column = at + offset;
            break;
        }
    }
    QVERIFY2(request.line >= 0, qPrintable(needle));
    DeclarationFinder finder(m_manager.get(), m_engine.get());
    const DeclarationAnswer answer = finder.find(request);
    QStringList got;
    for (const DeclarationTarget &t : answer.targets) {
        QString name = QString::fromUtf8(t.qualifiedName);
        // For a path answer the qualified name is a full file path. It is made relative so that
        // the table does not depend on where the fixtures lie.
        if (answer.type == DeclarationAnswer::FilePath)
            name = QDir(kProject).relativeFilePath(name);
        got << QStringLiteral("%1:%2:%3 %4 %5")
                   .arg(QDir(kProject).relativeFilePath(t.fileName))
                   .arg(t.line)
                   .arg(t.column)
                   .arg(declarationKindName(t), name);
    }
    // Sorting removes the order of the targets from the comparison, but a missing, extra or
    // doubled target still fails it.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

// Builds a small tree with inc/db.php at two levels, so that the search upward from a/b has a
// nearer and a farther match to choose from.
void TestNavigation::quotedPathFromNestedFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("a/b")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("inc")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("a/inc")));
    for (const QString &p : {QStringLiteral("inc/db.php"), QStringLiteral("a/inc/db.php")}) {
        QFile f(root + u'/' + p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // This file is never created: the lookup starts from the folder in its name and does not need
    // the document on disk.
    const QString doc = root + QStringLiteral("/a/b/page.php");
    // The nearest enclosing folder that has the file wins.
    QCOMPARE(DeclarationFinder::resolveQuotedPath(doc, QStringLiteral("inc/db.php")),
             root + QStringLiteral("/a/inc/db.php"));
    // Backslashes in the quoted path count as folder separators and the result comes back with
    // forward slashes.
    QCOMPARE(DeclarationFinder::resolveQuotedPath(doc, QStringLiteral("inc\\db.php")),
             root + QStringLiteral("/a/inc/db.php"));
    // Found nowhere: seen from the document's folder.
    QCOMPARE(DeclarationFinder::resolveQuotedPath(doc, QStringLiteral("none.php")),
             root + QStringLiteral("/a/b/none.php"));
    // For a remote document the path is joined to the document's folder: site/a/page.php and
    // inc/x.php give site/a/inc/x.php.
    QCOMPARE(DeclarationFinder::resolveQuotedPath(
                 QStringLiteral("ftp://host/site/a/page.php"), QStringLiteral("inc/x.php")),
             QStringLiteral("ftp://host/site/a/inc/x.php"));
}

// Expects the program beside the test binary. The output is one line with the type of answer, then
// a line per target with tabs between path, line, column, kind and name; unlike in declarations(),
// the path is absolute.
void TestNavigation::commandLine()
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/tessellon-cli");
    const QString file = kProject + QStringLiteral("/src/Http/Controller.php");
    QProcess p;
    p.start(cli, {QStringLiteral("declaration"), file, QStringLiteral("15:14"),
                  QStringLiteral("--project"), kProject});
    // Also false when the program could not be started, so a missing binary fails here and not at
    // the output comparison.
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("answer code\n") + kProject
                 + QStringLiteral("/lib/Model.php\t19\t21\tmethod\tApp\\Model\\Base::save\n"));
    // A place outside the file is an error, not an empty answer.
    p.start(cli, {QStringLiteral("declaration"), file, QStringLiteral("999:1")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
}

// The caller reports the caret with SetOrigin() just before AddJump(); the history stores that
// place in the back list and the target as the present one.
void TestNavigation::historyBackForward()
{
    TJumpHistoryManager h;
    QSignalSpy exec(&h, &TJumpHistoryManager::executeRequested);
    // Jump from A (line 10) to B (line 40); the user then moves around in B.
    h.SetOrigin(QStringLiteral("/p/a.php"), 10, 3);
    // Recording a jump fires no request, as the caller is moving there itself. The single signal
    // counted below comes from Back().
    h.AddJump(QStringLiteral("/p/b.php"), 40, 5);
    QCOMPARE(h.backList().size(), size_t(1));
    QCOMPARE(TJumpHistoryManager::caption(h.backList().back()), QStringLiteral("/p/a.php [10]"));
    h.Back();
    QCOMPARE(exec.size(), 1);
    QCOMPARE(exec.last(), (QVariantList{QStringLiteral("/p/a.php"), 10, 3}));
    h.Forward();
    // Forward returns to the jump's target, not to where the caret went afterwards.
    QCOMPARE(exec.last(), (QVariantList{QStringLiteral("/p/b.php"), 40, 5}));
    QVERIFY(h.forwardList().empty());
    // A new jump empties the forward list.
    h.Back();
    QCOMPARE(h.forwardList().size(), size_t(1));
    // At this point b.php waits in the forward list. A jump to c.php starts a new branch, so that
    // entry is dropped.
    h.SetOrigin(QStringLiteral("/p/a.php"), 12, 1);
    h.AddJump(QStringLiteral("/p/c.php"), 1, 1);
    QVERIFY(h.forwardList().empty());
    // Empty lists: nothing fires.
    exec.clear();
    // The jump above emptied the forward list, so this call must do nothing, not even repeat the
    // present place.
    h.Forward();
    QCOMPARE(exec.size(), 0);
}

// After the one step back, the back list is empty and b.php lies ahead. With the origin cleared,
// the next jump has no place to store: the back list stays empty, the forward list is emptied and
// the target still becomes the present place.
void TestNavigation::historyWithoutDocument()
{
    TJumpHistoryManager h;
    h.SetOrigin(QStringLiteral("/p/a.php"), 1, 1);
    h.AddJump(QStringLiteral("/p/b.php"), 2, 1);
    h.Back();
    QCOMPARE(h.forwardList().size(), size_t(1));
    h.ClearOrigin();
    h.AddJump(QStringLiteral("/p/c.php"), 3, 1);
    QVERIFY(h.backList().empty());
    QVERIFY(h.forwardList().empty());
    QCOMPARE(h.present().fileName, QStringLiteral("/p/c.php"));
}

void TestNavigation::historyBatchStep()
{
    TJumpHistoryManager h;
    // Round i jumps from file i to file i + 1, so after six rounds the back list holds f1 to f6
    // and f7 is the present place.
    for (int i = 1; i <= 6; ++i) {
        h.SetOrigin(QStringLiteral("/p/f%1.php").arg(i), i, 1);
        h.AddJump(QStringLiteral("/p/f%1.php").arg(i + 1), i + 1, 1);
    }
    QCOMPARE(h.backList().size(), size_t(6));
    h.Back(); // five entries left: f1..f5
    QCOMPARE(h.backList().size(), size_t(5));
    // The spies are made after the first Back(), so they count only what BackTo() emits.
    QSignalSpy exec(&h, &TJumpHistoryManager::executeRequested);
    QSignalSpy lists(&h, &TJumpHistoryManager::listsChanged);
    // Index 0 is the most recent entry: 0 is f5, 1 is f4 and 2 is f3. That leaves f1 and f2
    // behind, and f4 to f7 in the forward list.
    h.BackTo(2); // the third entry: three steps, one move
    QCOMPARE(exec.size(), 1);
    QCOMPARE(lists.size(), 1);
    QCOMPARE(exec.last().at(0).toString(), QStringLiteral("/p/f3.php"));
    QCOMPARE(h.backList().size(), size_t(2));
    QCOMPARE(h.forwardList().size(), size_t(4));
}

namespace {

const char *const kNavSource = R"(<?php
function first($a = 5, $b = 'x', $c = TRUE, $d = null, $e, $f = 1.5) {
    return $a;
}

function first() {}

class Page
{
    const KIND = 1;
    public function save($x) { echo $x; }
}
function last() {}
)";

// Parses a source text once and keeps what the navigator needs together. The file container is
// built with the address of items, so items must be declared before it.
struct Parsed {
    CodeItemManager items;
    CodeFileContainer file{&items};
    QStringList lines;
    explicit Parsed(const char *source)
    {
        lines = codeSplitLines(QString::fromUtf8(source));
        CodeParser parser(&items);
        parser.parse(lines, &file, StartMarkup);
    }
};

} // namespace

void TestNavigation::nextPreviousDeclaration()
{
    Parsed p(kNavSource);
    CodePos t;
    // At the name of the first function: Next goes to the class (the second "first" is no
    // stop), Previous finds nothing.
    QVERIFY(TCodeNavigator::nextDeclaration(&p.file, CodePos{10, 2}, true, &t));
    QCOMPARE(t.y, 8);
    QVERIFY(!TCodeNavigator::nextDeclaration(&p.file, CodePos{10, 2}, false, &t));
    QVERIFY(TCodeNavigator::nextDeclaration(&p.file, CodePos{7, 8}, true, &t));
    QCOMPARE(t.y, 10);
    QVERIFY(TCodeNavigator::nextDeclaration(&p.file, CodePos{1, 12}, false, &t));
    QCOMPARE(t.y, 11);
    // On or after the last declaration: nothing.
    QVERIFY(!TCodeNavigator::nextDeclaration(&p.file, CodePos{10, 13}, true, &t));
}

void TestNavigation::functionDocumentation()
{
    Parsed p(kNavSource);
    const WebLexerOptions options;
    DocInsertion d;
    QVERIFY(TCodeNavigator::functionDoc(&p.file, p.lines, CodePos{3, 3}, false, options,
                                        StartMarkup, &d));
    QCOMPARE(d.line, 2);
    // Parameter types come from the default values: 5 gives integer, 'x' string and TRUE bool,
    // while null or no default gives mixed.
    QCOMPARE(d.lines, (QStringList{"/**", " * first()", " * ", " * @param integer $a",
                                   " * @param string $b", " * @param bool $c",
                                   " * @param mixed $d", " * @param mixed $e",
                                   " * @param integer $f", " * @return", " */"}));
    // A method: the class name, no return in the body.
    QVERIFY(TCodeNavigator::functionDoc(&p.file, p.lines, CodePos{30, 11}, true, options,
                                        StartMarkup, &d));
    // The block carries the four blanks of the method's own indentation, so it can be inserted as
    // it is.
    QCOMPARE(d.lines, (QStringList{"    /**", "     * Page::save()", "     * ",
                                   "     * @return void", "     */"}));
    // Between the end of one function and the next declaration: none.
    QVERIFY(!TCodeNavigator::functionDoc(&p.file, p.lines, CodePos{1, 5}, false, options,
                                         StartMarkup, nullptr));
    // Every function and method, last first, each saying " * @return".
    const std::vector<DocInsertion> all = TCodeNavigator::allFunctionsDoc(&p.file, p.lines,
                                                                          true);
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(all.front().line, 13);
    QCOMPARE(all.back().line, 2);
    QVERIFY(all[1].lines.contains(QStringLiteral("     * @return")));
}

// Creates a QCoreApplication without a GUI, which the event loop and applicationDirPath() need.
QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
