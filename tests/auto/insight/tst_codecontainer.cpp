/*
 * Checks the sorted name lists, containers and shared indexes behind the code model, together with
 * the built-in PHP entries. Most tests build items through a CodeItemManager, let containers or
 * bare lists arrange them, then compare positions, chains and the manager's counts. Those counts
 * double as a leak check: containers are often closed in an inner scope so that the manager, which
 * must outlive them, can be asked what remains.
 */
#include "insight/codecontainer.h"
#include "insight/codeitem.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace tessellon;

class TestCodeContainer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then calls the slot it is named after once per
    // row.
    void order_data();
    void order();
    void addChainsInsertKeepsSide();
    void findAndRemove();
    void contains_data();
    void contains();
    void typeNamesShared();
    void indexesUnderConcurrentReads();
    void builtIns();
};

void TestCodeContainer::order_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("prefix first") << QByteArray("abc") << QByteArray("abcd") << -1;
    QTest::newRow("byte order") << QByteArray("B") << QByteArray("a") << -1;
    QTest::newRow("equal") << QByteArray("x") << QByteArray("x") << 0;
    // The first byte, 0xC3, is above 'z' (0x7A) only when bytes compare as unsigned; as signed
    // chars it would be negative and sort first.
    QTest::newRow("utf8 after ascii") << QByteArray("\xc3\xa9t\xc3\xa9") << QByteArray("z") << 1;
    QTest::newRow("empty first") << QByteArray() << QByteArray("a") << -1;
}

void TestCodeContainer::order()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, sign);
    // The result must be exactly -1, 0 or 1, not just any value of the right sign, and swapping
    // the arguments must negate it.
    QCOMPARE(compareCodeNames(a, b), sign);
    QCOMPARE(compareCodeNames(b, a), -sign);
}

void TestCodeContainer::addChainsInsertKeepsSide()
{
    CodeItemManager m;
    {
        CodeContainer c(&m);
        CodeItem *f1 = c.addFunction("foo");
        c.addFunction("bar");
        CodeItem *f2 = c.addFunction("foo");
        CodeItem *f3 = c.addFunction("foo");
        // Same-named functions added through the container share one list entry, so three "foo"
        // and one "bar" count as two.
        QCOMPARE(c.listCount(CodeContainer::Functions), 2);
        CodeItemSortedList *l = c.list(CodeContainer::Functions);
        QCOMPARE(l->get(0)->name, QByteArray("bar"));
        QCOMPARE(l->get(1), f1);
        QCOMPARE(f1->nextSame, f2);
        QCOMPARE(f2->nextSame, f3);
        // The head of the chain also points at its tail, which moves on with each addition.
        QCOMPARE(f1->lastSame, f3);

        CodeItem *g = m.newItem("foo", CodeItemKind::Function);
        // A direct insert does not chain: the new item takes its own slot in front of its equals,
        // so g lands at 1 and f1 moves to 2.
        QCOMPARE(l->insert(g), 1);
        QCOMPARE(l->count(), 3);
        QCOMPARE(l->get(1), g);
        QCOMPARE(l->get(2), f1);
        // g has to leave the list before it is freed, or the container would still hold a pointer
        // to it when it is destroyed.
        QVERIFY(l->remove(g));
        m.freeItem(g);
        QCOMPARE(m.itemCount(), qint64(4 * 1));
    }
    // The container freed everything it held, chains included.
    QCOMPARE(m.itemCount(), qint64(0));
}

void TestCodeContainer::findAndRemove()
{
    CodeItemManager m;
    CodeItemSortedList l;
    int index = -1;
    QVERIFY(!l.find("a", &index));
    // A failed find still sets the index, to the place where the name would be inserted.
    QCOMPARE(index, 0);

    CodeItem *a1 = m.newItem("a", CodeItemKind::Constant);
    CodeItem *a2 = m.newItem("a", CodeItemKind::Constant);
    CodeItem *b = m.newItem("b", CodeItemKind::Constant);
    CodeItem *stranger = m.newItem("a", CodeItemKind::Constant);
    CodeItem *last = m.newItem("zzz", CodeItemKind::Constant);
    l.insert(b);
    l.insert(a1);
    l.insert(a2);
    // Each insert goes before its equals, so the order is now a2, a1, b; find gives the first
    // match, and "aa" would belong at 2, between a1 and b.
    QVERIFY(l.find("a", &index));
    QCOMPARE(index, 0);
    QVERIFY(!l.find("aa", &index));
    QCOMPARE(index, 2);
    QVERIFY(l.findNoCase("B", &index));
    QCOMPARE(index, 2);
    QVERIFY(!l.findNoCase("c", &index));
    QCOMPARE(index, 3);

    // Removing something that is not in the list stops at the end of the equal names and at
    // the end of the list instead of running past it.
    QVERIFY(!l.remove(stranger));
    QVERIFY(!l.remove(last));
    QCOMPARE(l.count(), 3);
    QVERIFY(l.remove(a1));
    QCOMPARE(l.count(), 2);
    QCOMPARE(l.get(0), a2);
    // The bare list does not own its items, so all five are freed by hand, whether or not they
    // were ever in it.
    for (CodeItem *i : {a1, a2, b, stranger, last})
        m.freeItem(i);
    QCOMPARE(m.itemCount(), qint64(0));
}

void TestCodeContainer::contains_data()
{
    // A block whose "{" is at column 10 of line 2 and whose "}" is at column 5 of line 4: the
    // parser stores the end as the brace's column less one.
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("inside");
    QTest::newRow("on the opening brace") << 10 << 2 << false;
    QTest::newRow("just after it") << 11 << 2 << true;
    QTest::newRow("line before") << 50 << 1 << false;
    QTest::newRow("middle line") << 1 << 3 << true;
    QTest::newRow("two before the closing brace") << 3 << 4 << true;
    QTest::newRow("right before the closing brace") << 4 << 4 << false;
    QTest::newRow("after the block") << 1 << 5 << false;
}

void TestCodeContainer::contains()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, inside);
    CodeItemManager m;
    CodeContainer c(&m);
    c.start = {10, 2};
    // Both ends are exclusive. With the brace at column 5 the stored end is 4, so column 3 is
    // inside and column 4 is not.
    c.end = {4, 4};
    QCOMPARE(c.contains({x, y}), inside);
}

void TestCodeContainer::typeNamesShared()
{
    CodeItemManager m;
    {
        CodeContainer c(&m);
        CodeItem *v1 = c.addVariable("a");
        CodeItem *v2 = c.addVariable("b");
        m.setType("Foo", v1);
        // Type names match regardless of case, so both variables share one entry, which takes the
        // latest spelling.
        m.setType("FOO", v2);
        QVERIFY(v1->typeItem);
        QCOMPARE(v1->typeItem, v2->typeItem);
        QCOMPARE(v1->typeItem->name, QByteArray("FOO"));
        QCOMPARE(v1->typeItem->refCount, 2);
        QCOMPARE(m.typeNameCount(), 1);
        // Changing v1's type gives up its share of "FOO", leaving v2 as the single reference
        // there.
        m.setType("Bar", v1);
        QCOMPARE(m.typeNameCount(), 2);
        QCOMPARE(v2->typeItem->refCount, 1);

        CodeItem *cls = c.addClass("Widget");
        c.addInterface("Shape");
        QCOMPARE(m.findClasses("Widget").size(), size_t(1));
        QCOMPARE(m.findClasses("Widget").front(), cls);
        QCOMPARE(m.findInterfaces("Shape").size(), size_t(1));
    }
    // A type entry lasts only as long as something refers to it, so freeing the variables empties
    // the table.
    QCOMPARE(m.typeNameCount(), 0);
    QVERIFY(m.findClasses("Widget").empty());
    QVERIFY(m.findInterfaces("Shape").empty());
    QCOMPARE(m.itemCount(), qint64(0));
}

void TestCodeContainer::indexesUnderConcurrentReads()
{
    // The parsing thread creates and frees classes and types while another thread reads the
    // program-wide indexes; the sanitizer builds check the locking.
    CodeItemManager m;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            m.findClasses("C7");
            m.typeNameCount();
            // The lock covers the whole walk, because the other thread may free a class between
            // reading the count and using the item.
            std::lock_guard lock(m.indexLock());
            for (int i = 0; i < m.classList().count(); ++i)
                (void)m.classList().get(i)->name.size();
        }
    });
    for (int round = 0; round < 200; ++round) {
        // The file container dies at the end of each round, so its classes leave the index while
        // the reader is running.
        CodeFileContainer file(&m);
        for (int i = 0; i < 20; ++i) {
            CodeItem *c = file.addClass("C" + QByteArray::number(i));
            CodeItem *v = file.addVariable("v" + QByteArray::number(i));
            // Three type names serve 20 variables, so entries are shared within a round as well as
            // created and dropped.
            m.setType("T" + QByteArray::number(i % 3), v);
            static_cast<CodeContainer *>(c->container)->addFunction("m");
        }
    }
    // The flag must be set before the join, since the reader loops until it sees it.
    stop = true;
    reader.join();
    QCOMPARE(m.itemCount(), qint64(0));
}

void TestCodeContainer::builtIns()
{
    CodeItemManager m;
    CodePhpBuiltInContainer b(&m);
    // Taken before any load, this is the count that clear() must return to at the end.
    const qint64 fixed = m.itemCount();
    QVERIFY(fixed > 100);
    // Duplicates in the fixed lists chain onto the first entry.
    int index = 0;
    QVERIFY(b.builtInList(CodePhpBuiltInContainer::Smarty)->find("config_load", &index));
    QVERIFY(b.builtInList(CodePhpBuiltInContainer::Smarty)->get(index)->nextSame);

    QVERIFY(b.load(1));
    QVERIFY(b.builtInList(CodePhpBuiltInContainer::Keywords)->find("function", &index));
    QVERIFY(b.list(CodeContainer::Functions)->find("strlen", &index));
    CodeItem *strlenItem = b.list(CodeContainer::Functions)->get(index);
    QVERIFY(strlenItem->firstParam);
    QVERIFY(strlenItem->firstParam->name.endsWith("$string")
            || strlenItem->firstParam->name.endsWith("$str"));
    QVERIFY(b.list(CodeContainer::Functions)->find("str_replace", &index));
    CodeItem *p = b.list(CodeContainer::Functions)->get(index)->firstParam;
    int params = 0;
    bool byRefOptional = false;
    // Parameters are linked through nextSame too, although their names differ.
    for (; p; p = p->nextSame, ++params)
        byRefOptional = byRefOptional || (p->byReference() && p->optional());
    QCOMPARE(params, 4);
    QVERIFY(byRefOptional); // &$count = null
    QVERIFY(b.list(CodeContainer::Variables)->find("_SERVER", &index));
    QVERIFY(b.list(CodeContainer::Constants)->find("E_ALL", &index));
    QVERIFY(!m.findClasses("Exception").empty());
    CodeItem *exc = m.findClasses("Exception").front();
    QVERIFY(exc->container->list(CodeContainer::Functions)->find("getMessage", &index));
    QVERIFY(exc->container->list(CodeContainer::Functions)->get(index)->isMethod());

    // Reloading for PHP 4 drops the PHP 5 only entries but keeps the fixed lists.
    const qint64 php5 = m.itemCount();
    // Loading replaces the earlier set instead of adding to it, so the count falls.
    QVERIFY(b.load(0));
    QVERIFY(m.itemCount() < php5);
    QVERIFY(!b.builtInList(CodePhpBuiltInContainer::Keywords)->find("interface", &index));
    QVERIFY(b.builtInList(CodePhpBuiltInContainer::DocTags)->find("var", &index));
    b.clear();
    QCOMPARE(m.itemCount(), fixed);
}

QTEST_GUILESS_MAIN(TestCodeContainer)
#include "tst_codecontainer.moc"
