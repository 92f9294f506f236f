#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeoutline.h"
#include "insight/codeparser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace tessellon;

// Golden outlines: every tests/auto/insight/code/*.php (or .html, .css) has a ".outline" file
// beside it. With TESSELLON_UPDATE_GOLDEN=1 the outlines are written instead of compared.
class TestCodeParser : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void docCommentStaysInItsFile();
    void reusedParserKeepsNoState();
    void deepNestingOnSmallStack();
    void namesResolveByImports_data();
    void namesResolveByImports();
    void declarationsOnlyGivesTheClosedFileModel();

private:
    static QString outlineOf(const QString &path);
};

static QString fixtureDir()
{
    return QStringLiteral(TESSELLON_TEST_DIR "/code");
}

// Everything is local, so rows cannot influence each other; the manager comes first because the
// container and parser hold its address. The start mode is taken from the path, since HTML and CSS
// fixtures go through here as well. An unreadable file gives an empty string.
QString TestCodeParser::outlineOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    CodeItemManager manager;
    CodeFileContainer file(&manager);
    CodeParser parser(&manager);
    parser.parse(codeSplitLines(codeDecodeFileBytes(f.readAll())), &file,
                 codeStartModeFor(path));
    return codeOutline(file);
}

void TestCodeParser::golden_data()
{
    QTest::addColumn<QString>("source");
    // The patterns end in the source extensions, so the ".outline" files in the same directory do
    // not become rows themselves.
    const QStringList names = QDir(fixtureDir()).entryList(
        {QStringLiteral("*.php"), QStringLiteral("*.html"), QStringLiteral("*.css")},
        QDir::Files, QDir::Name);
    for (const QString &n : names)
        QTest::newRow(qPrintable(n)) << fixtureDir() + u'/' + n;
}

void TestCodeParser::golden()
{
    QFETCH(QString, source);
    const QString actual = outlineOf(source);
    const QString goldenPath = source + QStringLiteral(".outline");
    // The variable is read as an integer, so unset, 0 or a word such as "yes" all mean compare. In
    // update mode nothing is checked, and the rewritten outlines have to be read through before
    // they are kept.
    if (qEnvironmentVariableIntValue("TESSELLON_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    QFile g(goldenPath);
    // A new fixture without an outline fails here, with the missing path as the message.
    QVERIFY2(g.open(QIODevice::ReadOnly), qPrintable(goldenPath));
    const QString expected = QString::fromUtf8(g.readAll());
    if (actual != expected) {
        const QStringList a = actual.split(u'\n');
        const QStringList e = expected.split(u'\n');
        // Only the first differing line is reported. value() returns an empty string past the end,
        // so when one text is longer its extra lines are shown against an empty one.
        for (int i = 0; i < std::max(a.size(), e.size()); ++i) {
            const QString al = a.value(i), el = e.value(i);
            if (al != el)
                QFAIL(qPrintable(QStringLiteral("line %1:\n  actual:   %2\n  expected: %3")
                                     .arg(i + 1).arg(al, el)));
        }
    }
}

void TestCodeParser::docCommentStaysInItsFile()
{
    // A doc comment that no declaration took at the end of one file must not describe the
    // first declaration of the next file the same parser reads.
    CodeItemManager manager;
    // One parser for both containers is the point of the test; a second parser would have no
    // comment left over to attach.
    CodeParser parser(&manager);
    CodeFileContainer first(&manager);
    CodeFileContainer second(&manager);
    parser.parse(QStringList{"<?php", "/** Orphan text. */"}, &first);
    parser.parse(QStringList{"<?php", "class Next {}"}, &second);
    const CodeItem *next = second.list(CodeContainer::Classes)->get(0);
    QVERIFY(!next->doc);
}

void TestCodeParser::reusedParserKeepsNoState()
{
    // Thousands of stray closing braces, then a file with deep nesting: the scope stack never
    // goes below the file scope, grows as needed, and the second parse is unaffected.
    CodeItemManager manager;
    CodeParser parser(&manager);
    CodeFileContainer file(&manager);
    // Class A must still land in the file's own list after 5000 braces that close nothing.
    parser.parse(QStringList{"<?php " + QString(5000, u'}') + " class A {}"}, &file);
    QCOMPARE(file.listCount(CodeContainer::Classes), 1);
    // The first of the 200 braces opens the body of f and the other 199 are nested blocks. The
    // same number closes them, so class B is at file level again.
    QString deep = QStringLiteral("<?php function f() ") + QString(200, u'{');
    deep += QStringLiteral(" $x = 1; ") + QString(200, u'}') + QStringLiteral(" class B {}");
    parser.parse(QStringList{deep}, &file);
    // Still one class, now B: the second parse replaced A instead of adding to it.
    QCOMPARE(file.listCount(CodeContainer::Classes), 1);
    QCOMPARE(file.list(CodeContainer::Classes)->get(0)->name, QByteArray("B"));
    const CodeItem *f = file.list(CodeContainer::Functions)->get(0);
    QCOMPARE(f->body->start.y, 1);
    // The whole source is one line, so start and end can be compared by column alone.
    QVERIFY(f->body->end.x > f->body->start.x);
}

void TestCodeParser::deepNestingOnSmallStack()
{
    // 10,000 levels of functions declared in functions, methods of classes declared in
    // methods, closures and blocks: parsing, the outline, packing, freeing bodies and clearing
    // all run on a thread with a 512 KiB stack, so any recursion per level would overflow it.
    const int levels = 10000;
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("function f%1() { class C%1 { function m() { $v = function () "
                               "{ $w = new class { function n() {} }; }; {\n").arg(i);
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("} } }\n}\n");
    bool ok = false;
    int functionLines = 0;
    qint64 left = -1;
    // Hands the results over in a way the thread checker sees (Qt's thread wait is not).
    std::atomic<bool> finished{false};
    QThread *thread = QThread::create([&] {
        CodeItemManager manager;
        {
            CodeFileContainer file(&manager);
            CodeParser parser(&manager);
            parser.parse(codeSplitLines(text), &file);
            codeOutline(file, [&](QStringView line) {
                functionLines += line.trimmed().startsWith(u"function\tf") ? 1 : 0;
            });
            const auto scopes = CodeContainer::scopesAt(&file, {1, levels});
            ok = scopes.size() > size_t(levels); // file, then f, C and m of each level
            file.packAll();
            file.freeBodies();
            parser.parse(codeSplitLines(text), &file);
        }
        left = manager.itemCount();
        finished.store(true, std::memory_order_release);
    });
    thread->setStackSize(512 * 1024);
    thread->start();
    QVERIFY(thread->wait(240000));
    delete thread;
    QVERIFY(finished.load(std::memory_order_acquire));
    QCOMPARE(functionLines, levels);
    QVERIFY(ok);
    QCOMPARE(left, qint64(0));
}

void TestCodeParser::namesResolveByImports_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    // An int, because the column is declared as int and Qt Test requires the types to match
    // exactly.
    const int cls = CodeImportClass;
    QTest::newRow("alias") << "Baz" << cls << 9 << "Foo\\Bar";
    QTest::newRow("alias ignores case") << "baz" << cls << 9 << "Foo\\Bar";
    QTest::newRow("last part") << "Thing" << cls << 9 << "Other\\Thing";
    // Only the first part is looked up among the imports; the rest is appended, so Baz\Sub becomes
    // Foo\Bar plus \Sub.
    QTest::newRow("qualified through alias") << "Baz\\Sub" << cls << 9 << "Foo\\Bar\\Sub";
    QTest::newRow("group") << "C" << cls << 9 << "Grp\\B";
    QTest::newRow("not imported") << "User" << cls << 9 << "App\\Models\\User";
    QTest::newRow("fully qualified") << "\\X\\Y" << cls << 9 << "X\\Y";
    QTest::newRow("relative") << "namespace\\Z" << cls << 9 << "App\\Models\\Z";
    QTest::newRow("function") << "helper" << int(CodeImportFunction) << 9 << "Foo\\helper";
    QTest::newRow("group function") << "f" << int(CodeImportFunction) << 9 << "Grp\\f";
    QTest::newRow("constant") << "LIMIT" << int(CodeImportConstant) << 9 << "Foo\\LIMIT";
    QTest::newRow("constant keeps case") << "limit" << int(CodeImportConstant) << 9
                                         << "App\\Models\\limit";
    // Each kind has its own imports: Baz is imported as a class, so as a function it falls back to
    // the current namespace.
    QTest::newRow("class import is not a function") << "Baz" << int(CodeImportFunction) << 9
                                                    << "App\\Models\\Baz";
    QTest::newRow("second namespace") << "Baz" << cls << 15 << "App\\Http\\Baz";
}

void TestCodeParser::namesResolveByImports()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(QString, expected);
    QFile f(fixtureDir() + QStringLiteral("/php8_namespaces.php"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    CodeItemManager manager;
    CodeFileContainer file(&manager);
    CodeParser parser(&manager);
    parser.parse(codeSplitLines(QString::fromUtf8(f.readAll())), &file);
    QCOMPARE(QString::fromUtf8(file.resolveName(name.toUtf8(), CodeImportKind(kind),
                                                {1, line})),
             expected);
}

void TestCodeParser::declarationsOnlyGivesTheClosedFileModel()
{
    // A closed file's model is its parse with the function bodies dropped. Reading bodies
    // without making their locals must give that same model, item for item, over the
    // fixtures and every installed PHP library (doc comments and types that a local took
    // must not move to a later declaration).
    QStringList files;
    for (const QString &n : QDir(fixtureDir()).entryList({QStringLiteral("*.php")}, QDir::Files))
        files << fixtureDir() + u'/' + n;
    for (const QString &root : {QStringLiteral("/usr/share/php"),
                                QStringLiteral("/usr/share/phpmyadmin")}) {
        QDirIterator it(root, {QStringLiteral("*.php"), QStringLiteral("*.inc")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    QVERIFY(files.size() > 20);
    CodeItemManager manager;
    CodeParser full(&manager);
    CodeParser declarations(&manager);
    declarations.setDeclarationsOnly(true);
    CodeFileContainer file(&manager);
    int differ = 0;
    for (const QString &path : std::as_const(files)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = codeDecodeFileBytes(f.readAll());
        const std::vector<QStringView> lines = codeSplitLineViews(text);
        QString outline[2];
        qint64 items[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            (k == 0 ? full : declarations).parse(lines, &file, codeStartModeFor(path));
            file.freeBodies();
            items[k] = manager.itemCount();
            outline[k] = codeOutline(file);
            file.clear();
        }
        if (outline[0] != outline[1] || items[0] != items[1]) {
            if (differ++ < 5)
                qWarning("declarations-only model differs: %s", qPrintable(path));
        }
    }
    QCOMPARE(differ, 0);
    QCOMPARE(manager.itemCount(), qint64(0));
}

QTEST_GUILESS_MAIN(TestCodeParser)
#include "tst_codeparser.moc"
