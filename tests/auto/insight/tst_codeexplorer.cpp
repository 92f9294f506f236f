/*
 * Parses small PHP texts in memory and checks the tree the explorer model builds from them, the
 * panel that shows this tree, and the dialog that picks a declaration. The model and panel tests
 * hand a parsed container to showContainer and then look nodes up by their text, so they depend on
 * the wording of the nodes. The dialog test goes the longer way: it writes files to a temporary
 * folder, has a CodeManager parse them, and turns the search result into places that the form
 * filters.
 */
#include "insight/codeexplorermodel.h"
#include "insight/codemanager.h"
#include "insight/codeparser.h"
#include "insight/ui/codeexplorerpanel.h"
#include "insight/ui/globalcodefilterform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace tessellon;

namespace {

const char *const kBefore = R"(<?php
include 'lib.php';
class Person
{
    public $gets;
    public function getName() { return 1; }
}
class Plain { function run() {} }
function helper() {}
)";

// The same classes and function as in kBefore, with a constructor and getAge added to Person. Node
// names shared by both texts let a test tell whether a node's state was carried over.
const char *const kAfter = R"(<?php
include 'lib.php';
class Person
{
    public $gets;
    public function __construct() {}
    public function getName() { return 1; }
    public function getAge() { return 2; }
}
class Plain { function run() {} }
function helper() {}
)";

// Keeps the parsed container together with the manager its items belong to. The container is built
// with the manager's address, so items has to be declared first; it is then also destroyed last.
struct Parsed {
    CodeItemManager items;
    CodeFileContainer file{&items};
    explicit Parsed(const char *source)
    {
        CodeParser parser(&items);
        parser.parse(codeSplitLines(QString::fromUtf8(source)), &file, StartMarkup);
    }
};

// The first node below `parent` (depth first) whose text is `text`.
QModelIndex findText(const QAbstractItemModel &m, const QModelIndex &parent, const QString &text)
{
    // A node is compared before its children, and the children before the next sibling. Only
    // column 0 is read, so the counts in column 1 cannot match.
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (i.data().toString() == text)
            return i;
        const QModelIndex below = findText(m, i, text);
        if (below.isValid())
            return below;
    }
    // An invalid index means no match. Passed on as a parent it stands for the top of the model,
    // so a miss in a nested call makes the outer call look at the top-level rows.
    return {};
}

QStringList texts(const QAbstractItemModel &m, const QModelIndex &parent)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out << m.index(r, 0, parent).data().toString();
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared. Each builds its own model, panel or
// dialog, so they can be changed or run singly.
class TestCodeExplorer : public QObject
{
    Q_OBJECT

private slots:
    void groupsAndConstructor();
    void expandedNodesSurviveReparse();
    void filter();
    void panelJumps();
    void declarationDialog();
};

void TestCodeExplorer::groupsAndConstructor()
{
    Parsed before(kBefore);
    CodeExplorerModel m;
    m.showContainer(QStringLiteral("/p/a.php"), &before.file);
    QCOMPARE(m.rootIndex().data().toString(), QStringLiteral("/p/a.php"));
    // The comparison includes the order, and groups without content count too: the text declares
    // no constant and no interface, yet both groups are expected.
    QCOMPARE(texts(m, m.rootIndex()),
             (QStringList{"Dependencies", "Classes", "Functions", "Variables", "Consts",
                          "Interfaces"}));
    const QModelIndex classes = findText(m, m.rootIndex(), QStringLiteral("Classes"));
    // The number of entries sits in column 1 of the group's own row; here it counts Person and
    // Plain.
    QCOMPARE(m.index(classes.row(), 1, classes.parent()).data().toString(), QStringLiteral("(2)"));
    const QModelIndex person = findText(m, m.rootIndex(), QStringLiteral("Person"));
    // No constructor: no "Class constructor" node.
    QVERIFY(!texts(m, person).contains(QStringLiteral("Class constructor")));
    QCOMPARE(findText(m, m.rootIndex(), QStringLiteral("include lib.php"))
                 .data(CodeExplorerModel::LineRole).toInt(), 2);
    Parsed after(kAfter);
    // Showing a second container under the same path replaces the tree, and the constructor node
    // now appears because Person has __construct.
    m.showContainer(QStringLiteral("/p/a.php"), &after.file);
    QVERIFY(texts(m, findText(m, m.rootIndex(), QStringLiteral("Person")))
                .contains(QStringLiteral("Class constructor")));
}

void TestCodeExplorer::expandedNodesSurviveReparse()
{
    Parsed before(kBefore);
    CodeExplorerModel m;
    QTreeView view;
    view.setModel(&m);
    m.showContainer(QStringLiteral("/p/a.php"), &before.file);
    const QModelIndex person = findText(m, m.rootIndex(), QStringLiteral("Person"));
    // Expanded from the top down: the file node, then the Classes group, then the class.
    view.expand(m.rootIndex());
    view.expand(person.parent());
    view.expand(person);
    // Plain is the counterexample. It stays collapsed before and after, so a model that simply
    // expanded everything would fail.
    const QModelIndex plain = findText(m, m.rootIndex(), QStringLiteral("Plain"));
    QVERIFY(!view.isExpanded(plain));
    Parsed after(kAfter);
    m.showContainer(QStringLiteral("/p/a.php"), &after.file);
    // The node is looked up again because a QModelIndex is not meant to be kept across changes to
    // the model.
    const QModelIndex again = findText(m, m.rootIndex(), QStringLiteral("Person"));
    QVERIFY(view.isExpanded(again));
    QVERIFY(!view.isExpanded(findText(m, m.rootIndex(), QStringLiteral("Plain"))));
    // getAge exists only in the second text, so finding it proves that the tree was updated and
    // not just left as it was.
    QVERIFY(findText(m, again, QStringLiteral("getAge")).isValid());
}

void TestCodeExplorer::filter()
{
    Parsed before(kBefore);
    CodeExplorerModel m;
    m.showContainer(QStringLiteral("/p/a.php"), &before.file);
    m.setFilter(QStringLiteral("get"));
    QVERIFY(m.filterActive());
    QCOMPARE(m.filterRootIndex().data().toString(), QStringLiteral("Search results in /p/a.php"));
    QStringList found = texts(m, m.filterRootIndex());
    // Sorted so that the order of the results does not matter; the dollar sign has a lower code
    // than any letter, which puts $gets first.
    found.sort();
    QCOMPARE(found, (QStringList{"$gets", "getName"}));
    m.setFilter(QString());
    QVERIFY(!m.filterActive());
    // Clearing the filter also empties the result node, while the six groups of the normal tree
    // are untouched.
    QCOMPARE(m.rowCount(m.filterRootIndex()), 0);
    QCOMPARE(m.rowCount(m.rootIndex()), 6);
}

void TestCodeExplorer::panelJumps()
{
    Parsed before(kBefore);
    TfrmDockCodeExplorer panel;
    panel.showContainer(QStringLiteral("/p/a.php"), &before.file);
    QSignalSpy jumps(&panel, &TfrmDockCodeExplorer::jumpRequested);
    QTreeView *tree = panel.tree();
    // The root index comes from panel.model() but is used with the model of the view. This works
    // only as long as both are the same object, since an index belongs to one model.
    const QModelIndex getName = findText(*tree->model(), panel.model()->rootIndex(),
                                         QStringLiteral("getName"));
    QVERIFY(getName.isValid());
    panel.activate(getName);
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(jumps.last().at(0).toString(), QStringLiteral("/p/a.php"));
    QCOMPARE(jumps.last().at(1).toInt(), 6);
    // The filter shows the results and hides the tree; clearing brings it back.
    panel.setFilter(QStringLiteral("help"), false);
    // Row 0 at the top level is the file's tree and row 1 the search results; one of them is
    // hidden at a time.
    QVERIFY(tree->isRowHidden(0, QModelIndex()));
    QVERIFY(!tree->isRowHidden(1, QModelIndex()));
    panel.setFilter(QString(), false);
    QVERIFY(!tree->isRowHidden(0, QModelIndex()));
    QVERIFY(tree->isRowHidden(1, QModelIndex()));
}

void TestCodeExplorer::declarationDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Lib")));
    const QString page = dir.path() + QStringLiteral("/Lib/page.php");
    const QString app = dir.path() + QStringLiteral("/app.php");
    for (const auto &[path, text] :
         {std::pair{page, QByteArray("<?php\nclass Page { public function save() {} }\n")},
          std::pair{app, QByteArray("<?php\nfunction autosave() {}\n"
                                    "const MAX = 1;\n$g = 1;\n")}}) {
        // The file object ends with each pass of the loop, which closes the file and puts its
        // content on disk before the project is loaded.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::vector<DeclarationPlace> places;
    {
        CodeManager manager;
        CodeExtensionFilter filter;
        const int files = manager.loadProject({{dir.path(), true}}, filter);
        int ended = 0;
        QEventLoop loop;
        // Connected before the thread starts so that no End report is missed. With the loop as
        // context the lambda runs on this thread, so ended needs no lock.
        connect(&manager, &CodeManager::fileProcessed, &loop,
                [&](const QString &, CodeProcessState state) {
                    if (state == CodeProcessState::End && ++ended >= files)
                        loop.quit();
                });
        manager.startThread();
        loop.exec();
        std::vector<CodeSearchRec> found;
        manager.findDeclarations(DeclAll, found);
        places = declarationPlaces(found);
    }
    // The manager and every item it made are gone: the places stand on their own.
    QCOMPARE(places.size(), size_t(5));
    // The five places are Page, Page::save, autosave, MAX and the variable g.
    TGlobalCodeFilterForm form;
    form.prepare(KindAll, QString(), QString(), places);
    QCOMPARE(form.countText(), QStringLiteral("5/5"));
    QCOMPARE(form.headerText(), QStringLiteral(
        "Jump to Function | Class | Interface | Constant | Variable Declarations "));
    form.nameFilter()->setEditText(QStringLiteral("save"));
    QStringList names;
    for (int r = 0; r < form.model()->rowCount(); ++r)
        names << form.model()->placeAt(r)->display;
    QCOMPARE(names, (QStringList{"autosave", "Page::save"}));
    // Typing on narrows, deleting widens again.
    form.nameFilter()->setEditText(QStringLiteral("a"));
    // The letter is found in autosave, Page, Page::save and, ignoring case, MAX; only the variable
    // g drops out.
    QCOMPARE(form.countText(), QStringLiteral("4/5"));
    form.nameFilter()->setEditText(QStringLiteral("au"));
    QCOMPARE(form.countText(), QStringLiteral("1/5"));
    form.nameFilter()->setEditText(QStringLiteral("a"));
    QCOMPARE(form.countText(), QStringLiteral("4/5"));
    form.nameFilter()->setEditText(QString());
    form.fileFilter()->setEditText(QStringLiteral("lib"));
    // Matches the folder Lib regardless of case, which leaves the class and its method from
    // page.php.
    QCOMPARE(form.countText(), QStringLiteral("2/5"));
    // The last checked kind stays checked.
    form.prepare(KindFunctions, QString(), QString(), places);
    form.kindBox(KindFunctions)->click();
    QVERIFY(form.kindBox(KindFunctions)->isChecked());
    QCOMPARE(form.countText(), QStringLiteral("2/5"));
    // One match by name: chosen without showing the dialog.
    DeclarationPlace chosen;
    // The class itself is listed as Page without colons, so only its method matches.
    form.prepare(KindAll, QStringLiteral("Page::"), QString(), places);
    QCOMPARE(form.countText(), QStringLiteral("1/5"));
    QVERIFY(form.ShowByName(QStringLiteral("Page::"), places, &chosen));
    QCOMPARE(chosen.display, QStringLiteral("Page::save"));
    QCOMPARE(chosen.fileName, page);
    // With no match the call reports false, so a caller must test the result before using chosen.
    QVERIFY(!form.ShowByName(QStringLiteral("nowhere"), places, &chosen));
}

QTEST_MAIN(TestCodeExplorer)
#include "tst_codeexplorer.moc"
