// The debugger panels' models: property trees that page members in, watch rows answered by
// expression, an evaluation's tree, and the breakpoints table that edits the list.
#include "debugger/ui/debuggermodels.h"
#include "debugger/xdebugxml.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessellon;

// Feeds the two models by hand, with no view and no engine behind them. Literal XML goes through
// parseXdebugPacket, the parsed property is handed to the model, and the outcome is read back
// through the ordinary item-model calls. Each test builds its own model, so their order does not
// matter.
class TstDebuggerModels : public QObject
{
    Q_OBJECT
private slots:
    void propertyPagesIn()
    {
        // A 3-member array of which the engine sent one page of 1: the view's fetchMore asks
        // for page 1, and the answer adds the members under the same row.
        TPropertyTreeModel model;
        // addRoot answers with a row number, which serves both as the target of appendUnder and to
        // build the parent index.
        const int row = model.addRoot(QStringLiteral("Locals"));
        const QDomDocument first = parseXdebugPacket(
            "<property name=\"$a\" fullname=\"$a\" type=\"array\" children=\"1\" "
            "numchildren=\"3\" page=\"0\" pagesize=\"1\"><property name=\"0\" "
            "fullname=\"$a[0]\" type=\"int\"><![CDATA[10]]></property></property>");
        model.appendUnder(row, IXMLPropertyType(first.documentElement()));
        const QModelIndex a = model.index(0, 0, model.index(row, 0));
        QCOMPARE(model.data(a, Qt::DisplayRole).toString(), QStringLiteral("$a"));
        QCOMPARE(model.rowCount(a), 1);
        // One member of three has arrived, so there is more to fetch.
        QVERIFY(model.canFetchMore(a));
        QSignalSpy spy(&model, &TPropertyTreeModel::pageRequested);
        model.fetchMore(a);
        model.fetchMore(a); // already asked: not again
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("$a"));
        // Page 0 came with the first packet, so the next one to ask for is 1.
        QCOMPARE(spy.at(0).at(2).toInt(), 1);
        const QDomDocument page = parseXdebugPacket(
            "<property fullname=\"$a\" children=\"1\" numchildren=\"3\" page=\"1\">"
            "<property name=\"1\" fullname=\"$a[1]\" type=\"int\">11</property>"
            "<property name=\"2\" fullname=\"$a[2]\" type=\"string\" size=\"9000\" "
            "encoding=\"base64\">/w==</property></property>");
        // The answer is matched to its row by the full name, not by an index. It brings two
        // members: 1 + 2 reaches numchildren="3", and that ends the fetching.
        QVERIFY(model.appendPage(QStringLiteral("$a"), IXMLPropertyType(page.documentElement())));
        QCOMPARE(model.rowCount(a), 3);
        QVERIFY(!model.canFetchMore(a));
        const QModelIndex last = model.index(2, TPropertyTreeModel::ValueColumn, a);
        // "/w==" decodes to the single byte 0xFF, which is not valid UTF-8 and so shows as an
        // escape. One byte against size="9000" gives the note after it.
        QCOMPARE(model.data(last, Qt::DisplayRole).toString(),
                 QStringLiteral("\\xff \u2026 [1 of 9000 bytes shown]"));
        // Only the value the engine cut is offered whole.
        QVERIFY(model.isTruncated(last));
        QVERIFY(!model.isTruncated(model.index(1, 0, a)));
        // A row's path built from its parent's is the one found by walking up.
        const QString aPath = model.pathOf(a);
        // The captions from the root down are joined by the character 0x1F. The hex escape ends at
        // "$"; a name starting with a hex digit would be swallowed by it.
        QCOMPARE(aPath, QStringLiteral("Locals\x1F$a"));
        QCOMPARE(model.pathOf(model.index(2, 0, a), aPath), model.pathOf(model.index(2, 0, a)));
    }

    void watchRowsByExpression()
    {
        TPropertyTreeModel model;
        model.addRoot(QStringLiteral("$x"));
        model.addRoot(QStringLiteral("$y + 1"));
        const QDomDocument value = parseXdebugPacket(
            "<property type=\"int\"><![CDATA[5]]></property>");
        const IXMLPropertyType p(value.documentElement());
        // The answers come in the reverse order of the rows, so each must find its row by the
        // expression. The packet carries no name, and the row keeps its own caption.
        model.setRoot(model.findRoot(QStringLiteral("$y + 1")), &p);
        model.setRoot(model.findRoot(QStringLiteral("$x")), nullptr,
                      QStringLiteral("error evaluating code"));
        QCOMPARE(model.data(model.index(1, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("$y + 1"));
        QCOMPARE(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("5"));
        QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
                 QStringLiteral("error evaluating code"));
    }

    void evaluationReplacesTheTree()
    {
        // The typed text names the top row; without a value the engine's error shows.
        TPropertyTreeModel model;
        // This row must be gone after the first evaluation, or rowCount() would be 2.
        model.addRoot(QStringLiteral("earlier"));
        const QDomDocument value = parseXdebugPacket(
            "<property name=\"$a\" fullname=\"$a\" type=\"array\" children=\"1\" "
            "numchildren=\"1\"><property name=\"0\" fullname=\"$a[0]\" type=\"int\">"
            "7</property></property>");
        const IXMLPropertyType p(value.documentElement());
        // The trailing space is deliberate: the top row shows the text as typed, not the
        // property's name "$a".
        QModelIndex top = model.setEvaluation(QStringLiteral("$a "), &p, QString());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(top.data().toString(), QStringLiteral("$a "));
        QCOMPARE(model.rowCount(top), 1);
        QCOMPARE(model.index(0, TPropertyTreeModel::ValueColumn, top).data().toString(),
                 QStringLiteral("7"));
        // The tree is replaced again, so the old index is dropped for the returned one.
        top = model.setEvaluation(QStringLiteral("$nope"), nullptr,
                                  QStringLiteral("undefined variable"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(top.data().toString(), QStringLiteral("$nope"));
        QCOMPARE(top.siblingAtColumn(TPropertyTreeModel::ValueColumn).data().toString(),
                 QStringLiteral("<cannot evaluate expression: undefined variable>"));
    }

    void breakpointsTableEditsTheList()
    {
        TXdebugBreakpointList list;
        list.ToggleBreakpoint(QStringLiteral("/w/a.php"), 4);
        // The model works on the list it is given, so its edits are checked in the list itself.
        TBreakpointsModel model(&list);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!list.Item(0).enabled);
        // Column 0 holds both the check box and the line, told apart by the role. Text that is no
        // number is refused.
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
        QVERIFY(model.setData(model.index(0, 0), 12, Qt::EditRole));
        QCOMPARE(list.Item(0).line, 12);
    }
};

QTEST_MAIN(TstDebuggerModels)
#include "tst_debuggermodels.moc"
