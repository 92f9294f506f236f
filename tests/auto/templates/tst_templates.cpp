/*
 * Checks the template code without a window. Template text goes through ExpandTemplateVariables(),
 * whose result carries the finished text, a caret offset and the fields that TSnippetFields then
 * follows through edits. Trees of TCTNode are written to XML, read back, refused when damaged or
 * nested too deeply, and rearranged by drops in a TCTTreeModel; tree() turns them into short
 * strings for comparison. fixedContext() supplies the clock and scripted answers, so nothing
 * depends on the time of day or a person. The tests build their own data and need no order.
 */
#include "common/atomicfile.h"
#include "templates/autocomplete.h"
#include "templates/codetemplatesfile.h"
#include "templates/codetemplatetypes.h"
#include "templates/cttreemodel.h"
#include "templates/snippetfields.h"
#include "templates/snippetname.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

namespace {

// One fixed moment: the rows compute their date and time texts from it, and the expansion gets the
// same value through the context.
const QDateTime kNow(QDate(2026, 7, 3), QTime(9, 5, 7));

// Without asked the context has no ask function and a query falls back to its default. With it,
// each question is logged as "prompt|default" and answered from the queue; an empty queue returns
// the default and "<cancel>" acts as a cancelled question. asked is kept as a pointer and must
// outlive the context.
TemplateExpansionContext fixedContext(QStringList *asked = nullptr,
                                      QStringList answers = {})
{
    TemplateExpansionContext ctx;
    ctx.now = kNow;
    if (asked) {
        // Shared, because the lambda outlives this function and its copies must all take from one
        // list.
        auto queue = std::make_shared<QStringList>(std::move(answers));
        ctx.ask = [asked, queue](const QString &prompt, const QString &def)
            -> std::optional<QString> {
            asked->append(prompt + QLatin1Char('|') + def);
            if (queue->isEmpty())
                return def;
            const QString a = queue->takeFirst();
            if (a == QLatin1String("<cancel>"))
                return std::nullopt;
            return a;
        };
    }
    return ctx;
}

// Renders names depth first, with parentheses after every folder, even an empty one: a folder A
// holding a1 and an empty folder AA gives "A(a1,AA())". The name of n itself, item texts and types
// do not show.
QString tree(const TCTNode &n)
{
    QStringList parts;
    for (int i = 0; i < n.childCount(); ++i) {
        const TCTNode *c = n.child(i);
        QString s = c->name();
        if (c->isFolder())
            s += QLatin1Char('(') + tree(*c) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

class TstTemplates : public QObject
{
    Q_OBJECT
private slots:
    void expansion_data();
    void expansion();
    void queryAsksInOrder();
    void queryCancelInsertsNothing();
    void typeRegistry();
    void roundTrip();
    void damagedFileSetAside();
    void failedLoadKeepsTree();
    void deepNestingRefused();
    void dragRules();
    void fieldsFollowEdits();
    void snippetName_data();
    void snippetName();
    void autoComplete_data();
    void autoComplete();
};

// caret counts from one: in "foo([[cursor]]);" the variable stands at offset 4, so 5 is expected.
// Text without a cursor gives 1.
void TstTemplates::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<int>("caret");

    const QLocale l;
    const QString date = l.toString(kNow.date(), QLocale::ShortFormat);
    const QString time = l.toString(kNow.time(), QLocale::ShortFormat);
    const QString dt = l.toString(kNow, QLocale::ShortFormat);
    QTest::newRow("plain") << "echo 1;" << "echo 1;" << 1;
    QTest::newRow("cursor in parentheses") << "foo([[cursor]]);" << "foo();" << 5;
    QTest::newRow("two cursors, first counts") << "a[[cursor]]b[[cursor]]c" << "abc" << 2;
    // The first cursor gives 1, the same value as no cursor at all, so the second still counts: it
    // follows "ab" and gives 3.
    QTest::newRow("cursor at start, second counts") << "[[cursor]]ab[[cursor]]c" << "abc" << 3;
    QTest::newRow("date") << "[[date]]" << date << 1;
    QTest::newRow("DATE and Date") << "[[DATE]]/[[Date]]" << date + "/" + date << 1;
    QTest::newRow("time") << "<[[time]]>" << "<" + time + ">" << 1;
    QTest::newRow("datetime, caret after it") << "[[datetime]] [[cursor]]" << dt + " "
                                              << int(dt.size()) + 2;
    // A well-formed variable of unknown type leaves nothing behind, whereas a name with a digit,
    // as in d4te below, is no variable and stays as text.
    QTest::newRow("unknown type removed") << "a[[foo]]b" << "ab" << 1;
    QTest::newRow("unknown with argument") << "a[[foo@x]]b" << "ab" << 1;
    QTest::newRow("query default without asking") << "[[query@Name|nobody]]" << "nobody" << 1;
    QTest::newRow("query prompt when no default") << "[[query@Name]]" << "Name" << 1;
    // Only the first bar separates prompt from default, so "b|c" is the default here.
    QTest::newRow("query default keeps later bars") << "[[query@a|b|c]]" << "b|c" << 1;
    QTest::newRow("argument with single ]") << "[[query@x|a]b]]!" << "a]b!" << 1;
    QTest::newRow("first ]] ends the variable") << "[[query@x|a]]b]]" << "ab]]" << 1;
    QTest::newRow("digits are not a type") << "[[d4te]]" << "[[d4te]]" << 1;
    QTest::newRow("unclosed stays") << "[[date" << "[[date" << 1;
    QTest::newRow("caret shifts by values") << "[[query@p|abc]]-[[cursor]]" << "abc-" << 5;
}

void TstTemplates::expansion()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QFETCH(int, caret);
    const TemplateExpansion e = ExpandTemplateVariables(text, fixedContext());
    QVERIFY(e.ok);
    QCOMPARE(e.text, expanded);
    QCOMPARE(e.caretOffset, caret);
}

// A field holds a zero-based offset, a length and a flag that is true for the cursor. "function "
// is 9 characters, so "run" is {9, 3}, the arguments {13, 6} and the cursor {22, 0}; caretOffset
// is that last place counted from one, 23.
void TstTemplates::queryAsksInOrder()
{
    QStringList asked;
    const TemplateExpansion e = ExpandTemplateVariables(
        QStringLiteral("function [[query@Name|f]]([[query@Args]]) {[[cursor]]}"),
        fixedContext(&asked, {QStringLiteral("run"), QStringLiteral("$a, $b")}));
    QCOMPARE(asked, (QStringList{"Name|f", "Args|"}));
    QCOMPARE(e.text, QStringLiteral("function run($a, $b) {}"));
    QCOMPARE(e.caretOffset, 23);
    QCOMPARE(e.fields, (QList<TemplateField>{{9, 3, false}, {13, 6, false}, {22, 0, true}}));
}

// Cancelling the second question drops the whole expansion, including the answer already given.
void TstTemplates::queryCancelInsertsNothing()
{
    QStringList asked;
    const TemplateExpansion e = ExpandTemplateVariables(
        QStringLiteral("[[query@A]] [[query@B]]"),
        fixedContext(&asked, {QStringLiteral("x"), QStringLiteral("<cancel>")}));
    QVERIFY(!e.ok);
    QVERIFY(e.text.isEmpty());
    QCOMPARE(asked.size(), 2);

    // The template editor's insertion text for a query asks prompt, then default.
    asked.clear();
    const auto *query = TCodeTemplateTypes::instance().VariableTypeByName(QStringLiteral("QUERY"));
    QVERIFY(query);
    // Asks twice and joins the answers as they stand between the brackets of a variable: type, @,
    // prompt, bar, default.
    const auto text = query->insertionText(
        fixedContext(&asked, {QStringLiteral("Your name"), QStringLiteral("nobody")}));
    QCOMPARE(text.value_or(QString()), QStringLiteral("query@Your name|nobody"));
    QCOMPARE(asked, (QStringList{"Prompt:|Input data:", "Default data:|"}));
}

void TstTemplates::typeRegistry()
{
    const TCodeTemplateTypes &types = TCodeTemplateTypes::instance();
    QStringList names, display;
    for (int i = 0; i < types.count(); ++i) {
        names << types.item(i)->typeName();
        display << types.item(i)->displayName();
        QCOMPARE(types.indexOf(types.item(i)), i);
    }
    QCOMPARE(names, (QStringList{"cursor", "date", "time", "datetime", "query"}));
    QCOMPARE(display,
             (QStringList{"Cursor", "Date", "Time", "Date and Time", "Input user data"}));
    QVERIFY(!types.VariableTypeByName(QStringLiteral("foo")));
}

void TstTemplates::roundTrip()
{
    QTemporaryDir dir;
    TCTNode root;
    FillFactoryContent(&root, TCTFactoryKind::Snippets);
    TCTNode *folder = root.child(0);
    // Hard cases for escaping: markup characters and quotes in an attribute, a tab and line
    // breaks, "]]>" as the end mark of a CDATA section, and a literal "&amp;" that must not turn
    // into "&".
    folder->appendChild(std::make_unique<TCTNode>(
        TCTNodeData{QStringLiteral("odd <&> \"name\""),
                    QStringLiteral("line1\n\tline2 <?php ]]> &amp;\n"), false,
                    QStringLiteral("PHP")}));
    // An empty folder has no children to show its kind, so the stored flag has to keep it from
    // coming back as an item.
    auto *empty = root.appendChild(std::make_unique<TCTNode>(
        TCTNodeData{QStringLiteral("empty folder"), {}, true, {}}));
    Q_UNUSED(empty);
    const QString path = dir.filePath(QStringLiteral("codeSnippets.xml"));
    QVERIFY(SaveCodeTemplates(path, root));

    TCTNode loaded;
    QString error;
    QVERIFY2(LoadCodeTemplates(path, &loaded, &error), qPrintable(error));
    QCOMPARE(tree(loaded), tree(root));
    QCOMPARE(CodeTemplatesToXml(loaded), CodeTemplatesToXml(root));
    const TCTNode *odd = loaded.child(0)->child(loaded.child(0)->childCount() - 1);
    QCOMPARE(odd->name(), QStringLiteral("odd <&> \"name\""));
    QCOMPARE(odd->data().data, QStringLiteral("line1\n\tline2 <?php ]]> &amp;\n"));
    QCOMPARE(odd->data().type, QStringLiteral("PHP"));

    // The written form: attributes and the True/False spelling the format uses.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    QVERIFY(xml.startsWith("<?xml version=\"1.0\""));
    QVERIFY(xml.contains("<node name=\"PHP\" hlType=\"\" isFolder=\"True\">"));
    QVERIFY(xml.contains("isFolder=\"False\""));

    // Export of one folder holds it with its subtree; an empty tree has only the root.
    TCTNode exported;
    QVERIFY(ParseCodeTemplates(CodeTemplatesToXml({loaded.child(1)}), &exported));
    QCOMPARE(tree(exported), tree(*loaded.child(1)).prepend("HTML(") + ")");
    TCTNode none;
    QVERIFY(!CodeTemplatesToXml(none).contains("childs"));

    // A node without isFolder is an item.
    TCTNode bare;
    QVERIFY(ParseCodeTemplates("<codeTemplates><childs><node name=\"n\"><data>t</data></node>"
                               "</childs></codeTemplates>", &bare));
    QCOMPARE(bare.childCount(), 1);
    QVERIFY(!bare.child(0)->isFolder());
}

// A damaged file is renamed and not overwritten: its bytes are kept under the new name, the tree
// gets the factory content, a warning is set, and saving to the freed path is allowed.
void TstTemplates::damagedFileSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("codeTemplates.xml"));
    // A copy, since the loader renames the file it finds damaged and the test data must stay in
    // place.
    QVERIFY(QFile::copy(QStringLiteral(TESSELLON_TEST_DIR "/damaged.xml"), path));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray damagedBytes = original.readAll();
    original.close();

    TCTNode root;
    bool saveAllowed = false;
    QString warning;
    LoadOrCreateCodeTemplates(path, TCTFactoryKind::Templates, &root, &saveAllowed, &warning);
    QVERIFY(saveAllowed);
    QVERIFY(!warning.isEmpty());
    TCTNode factory;
    FillFactoryContent(&factory, TCTFactoryKind::Templates);
    QCOMPARE(tree(root), tree(factory));
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"codeTemplates.xml.damaged-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damagedBytes);

    // The exit save then writes a fresh file, and the next start reads it back.
    QVERIFY(SaveCodeTemplates(path, root));
    TCTNode again;
    LoadOrCreateCodeTemplates(path, TCTFactoryKind::Templates, &again, &saveAllowed, &warning);
    QCOMPARE(tree(again), tree(factory));
    QCOMPARE(QDir(dir.path()).entryList({"codeTemplates.xml.damaged-*"}).size(), 1);

    // A missing file quietly gives the factory content.
    TCTNode fresh;
    warning.clear();
    LoadOrCreateCodeTemplates(dir.filePath("codeSnippets.xml"), TCTFactoryKind::Snippets,
                              &fresh, &saveAllowed, &warning);
    QVERIFY(warning.isEmpty());
    QVERIFY(fresh.findItem(QStringLiteral("foreach")));
}

// Parsing goes into a tree of its own and not straight into the model, so a failure leaves the
// model as it was and the parsed tree empty.
void TstTemplates::failedLoadKeepsTree()
{
    TCTTreeModel model;
    FillFactoryContent(&model.root(), TCTFactoryKind::Snippets);
    const QString before = tree(model.root());
    TCTNode parsed;
    QString error;
    QFile bad(QStringLiteral(TESSELLON_TEST_DIR "/damaged.xml"));
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QVERIFY(!ParseCodeTemplates(bad.readAll(), &parsed, &error));
    QVERIFY(error.contains(QLatin1String("line")));
    QCOMPARE(parsed.childCount(), 0);
    QCOMPARE(tree(model.root()), before);
    QVERIFY(!ParseCodeTemplates("<other/>", &parsed, &error));
    QVERIFY(!ParseCodeTemplates("", &parsed, &error));
}

// The XML is well-formed, so it is the depth limit that must refuse it; looking for "nesting"
// tells that apart from a syntax error.
void TstTemplates::deepNestingRefused()
{
    QByteArray xml = "<codeTemplates><childs>";
    for (int i = 0; i < kCodeTemplatesMaxDepth + 5; ++i)
        xml += "<node name=\"f\" isFolder=\"True\"><childs>";
    for (int i = 0; i < kCodeTemplatesMaxDepth + 5; ++i)
        xml += "</childs></node>";
    xml += "</childs></codeTemplates>";
    TCTNode root;
    QString error;
    QVERIFY(!ParseCodeTemplates(xml, &root, &error));
    QVERIFY(error.contains(QLatin1String("nesting")));
}

void TstTemplates::dragRules()
{
    TCTTreeModel model;
    TCTNode src;
    QVERIFY(ParseCodeTemplates(
        "<codeTemplates><childs>"
        "<node name=\"A\" isFolder=\"True\"><childs>"
        "<node name=\"a1\" isFolder=\"False\"/><node name=\"a2\" isFolder=\"False\"/>"
        "<node name=\"AA\" isFolder=\"True\"/></childs></node>"
        "<node name=\"x\" isFolder=\"False\"/><node name=\"y\" isFolder=\"False\"/>"
        "</childs></codeTemplates>", &src));
    model.replaceAll(src);
    QCOMPARE(tree(model.root()), QStringLiteral("A(a1,a2,AA()),x,y"));
    const QModelIndex a = model.index(0, 0);
    // Does what a view does: packs the node into mime data, asks whether the drop is allowed, then
    // drops. Row -1 means onto the parent itself. False means refused with nothing moved;
    // dropMimeData() also takes the node from its old place.
    auto drag = [&](const QModelIndex &what, const QModelIndex &parent, int row) {
        std::unique_ptr<QMimeData> mime(model.mimeData({what}));
        if (!model.canDropMimeData(mime.get(), Qt::MoveAction, row, 0, parent))
            return false;
        model.dropMimeData(mime.get(), Qt::MoveAction, row, 0, parent);
        return true;
    };
    // Onto a folder: its last child.
    QVERIFY(drag(model.index(1, 0), a, -1));
    QCOMPARE(tree(model.root()), QStringLiteral("A(a1,a2,AA(),x),y"));
    // Onto an item: refused.
    QVERIFY(!drag(model.index(1, 0), model.index(0, 0, a), -1));
    // Between rows: that place.
    QVERIFY(drag(model.index(1, 0), a, 0));
    QCOMPARE(tree(model.root()), QStringLiteral("A(y,a1,a2,AA(),x)"));
    // Into itself or its own subtree: refused.
    QVERIFY(!drag(a, a, -1));
    QVERIFY(!drag(a, model.index(3, 0, a), -1));
    // Onto empty space: last top-level node.
    QVERIFY(drag(model.index(3, 0, a), QModelIndex(), -1));
    QCOMPARE(tree(model.root()), QStringLiteral("A(y,a1,a2,x),AA()"));
    // Moving down inside one folder.
    QVERIFY(drag(model.index(0, 0, a), a, 3));
    // The target row counts before the node is taken out: y goes from row 0 to before row 3, which
    // is x, and ends as row 2.
    QCOMPARE(tree(model.root()), QStringLiteral("A(a1,a2,y,x),AA()"));
}

// Ranges are document positions, start and end. "$items" starts at offset 9 and is 6 long: 109 to
// 115.
void TstTemplates::fieldsFollowEdits()
{
    // "foreach ($items as $item) {\n\t\n}" inserted at 100.
    const TemplateExpansion e = ExpandTemplateVariables(
        QStringLiteral("foreach ([[query@A|$items]] as [[query@V|$item]]) {\n\t[[cursor]]\n}"),
        fixedContext());
    TSnippetFields f;
    auto first = f.start(100, int(e.text.size()), e.fields);
    QVERIFY(first && f.active());
    QCOMPARE(*first, (TSnippetFields::Range{109, 115}));
    // The user replaces "$items" by "$list" (selection removed, text typed).
    f.removed(109, 6);
    // The field is empty at this moment and sits exactly at 109; text typed there must go into it
    // and not before it, giving 109 to 114.
    f.inserted(109, 5);
    // "$item" began at 119; "$list" is one character shorter than "$items", so it moves to 118.
    auto second = f.next();
    QCOMPARE(*second, (TSnippetFields::Range{118, 123}));
    // Text typed before the snippet moves every stop.
    f.inserted(10, 2);
    auto back = f.previous();
    QCOMPARE(*back, (TSnippetFields::Range{111, 116}));
    f.next();
    auto last = f.next();
    // The cursor's offset in the snippet is 29: 129, minus one for the shorter word, plus two for
    // the text typed before, is 130. Reaching it ends the session.
    QCOMPARE(*last, (TSnippetFields::Range{130, 130}));
    QVERIFY(!f.active());
    QVERIFY(!f.next());

    // Without query fields there is no session: the caret goes to the cursor.
    TSnippetFields plain;
    const TemplateExpansion p = ExpandTemplateVariables(QStringLiteral("f([[cursor]])"));
    QVERIFY(!plain.start(0, int(p.text.size()), p.fields));
    QCOMPARE(plain.caretStop(), (TSnippetFields::Range{2, 2}));
}

// caret is the number of characters before it. The name runs back from there over letters, digits,
// dashes and underscores and ignores what follows the caret.
void TstTemplates::snippetName_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("name");
    QTest::newRow("word") << "\tforeach" << 8 << "foreach";
    QTest::newRow("after paren") << "if (fn" << 6 << "fn";
    QTest::newRow("mid word") << "foreach" << 4 << "fore";
    QTest::newRow("after blank") << "for " << 4 << "";
    QTest::newRow("dash and underscore") << "x my-snip_2" << 11 << "my-snip_2";
    QTest::newRow("start") << "abc" << 0 << "";
}

void TstTemplates::snippetName()
{
    QFETCH(QString, line);
    QFETCH(int, caret);
    QFETCH(QString, name);
    QCOMPARE(snippetNameBefore(line, caret), name);
}

// caret is a zero-based offset into the expanded text, or -1 when the item has no bar to mark it.
void TstTemplates::autoComplete_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expanded"); // empty: nothing happens
    QTest::addColumn<int>("caret");
    // The token starts at column 1, which indents later lines: 7 for "<table>", 1 for the line
    // break, 1 for the indent and 2 blanks give 11. CRLF becomes a line feed and the last line
    // break is dropped.
    QTest::newRow("'<' joins the token") << "x<ta" << "<ta" << "<table>\n   \n </table>" << 11;
    QTest::newRow("exact match wins") << "for" << "for" << "for ()" << 5;
    QTest::newRow("only prefix match") << "fore" << "fore" << "foreach" << -1;
    QTest::newRow("two prefix matches") << "f" << "f" << "" << 0;
    QTest::newRow("case ignored") << "(FOR" << "FOR" << "for ()" << 5;
    QTest::newRow("second line indented by the column") << "        tbl" << "tbl"
                                                        << "a\n        b" << 1;
    QTest::newRow("no token after a blank") << "for " << "" << "" << 0;
}

void TstTemplates::autoComplete()
{
    QFETCH(QString, line);
    QFETCH(QString, token);
    QFETCH(QString, expanded);
    QFETCH(int, caret);
    // Pairs of token and text. "for" is also a prefix of "foreach", so typing it shows that an
    // exact match beats a second candidate.
    const QList<TAutoCompleteItem> items{{"table", "table"},
                                         {"<table", "<table>\r\n  |\r\n</table>\r\n"},
                                         {"for", "for (|)"},
                                         {"foreach", "foreach"},
                                         {"tbl", "a|\nb\n"}};
    const int start = autoCompleteTokenStart(line, int(line.size()));
    QCOMPARE(line.mid(start), token);
    const int match = matchAutoComplete(items, token);
    if (expanded.isEmpty()) {
        QCOMPARE(match, -1);
        return;
    }
    QVERIFY(match >= 0);
    const TAutoCompleteExpansion e = expandAutoComplete(items.at(match).text, start);
    QCOMPARE(e.text, expanded);
    QCOMPARE(e.caret, caret);
}

// No QApplication is made, so tests here must not create widgets.
QTEST_GUILESS_MAIN(TstTemplates)
#include "tst_templates.moc"
