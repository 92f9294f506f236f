// Completion providers and the parameter hint over real files: a small project folder is
// parsed by the code manager, the document is given inline with "¦" as the caret.
#include "insight/codeinsight.h"
#include "insight/codemanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

namespace {

// The folder comes from a macro that the build has to define as a string literal. It holds the
// project directory and html_attr.xml used below.
const QString kFixtures = QStringLiteral(TESSELLON_COMPLETION_FIXTURES);

// Turns text with a caret mark into a request with line and column counted from 0. For "ab" and
// "cd¦" on two lines the mark is at 5, one line break lies before it, and the column is 5 - (2 +
// 1) = 2. A null typed character stands for a list asked for explicitly.
CompletionRequest requestFor(const QString &textWithCaret, QChar typed = QChar(0))
{
    CompletionRequest r;
    const qsizetype at = textWithCaret.indexOf(u'¦');
    Q_ASSERT(at >= 0);
    QString text = textWithCaret;
    // Only the first mark is taken out, so a text must hold exactly one; another would stay in the
    // document as an ordinary character.
    text.remove(at, 1);
    const QString before = text.left(at);
    r.lines = text.split(u'\n');
    r.line = int(before.count(u'\n'));
    // On the first line lastIndexOf gives -1, so the subtracted part is 0 and the column is simply
    // the length of the text before the caret.
    r.column = int(before.size() - (before.lastIndexOf(u'\n') + 1));
    r.typed = typed;
    r.fileName = QStringLiteral("/nonexistent/document.php");
    return r;
}

// The reverse of requestFor: puts the mark back at a line and column, so a test can compare text
// and caret position as one string. The caret has to lie inside the given lines.
QString withCaret(const QStringList &lines, std::pair<int, int> caret)
{
    QStringList copy = lines;
    copy[caret.first].insert(caret.second, u'¦');
    return copy.join(u'\n');
}

// Clears the flags that switch a language off and forces descriptions in the parameter hint, so
// the tests do not hinge on how the defaults set these.
TCodeCompletionOptions userOptions()
{
    return (kDefaultCompletionOptions | ccoPhpShowDescInParamHint)
           & ~(ccoDisablePhpCompletion | ccoDisableHtmlCompletion | ccoDisableCssCompetion
               | ccoDisableJsCompetion | ccoDisablePhpCodeHint);
}

// Lists the entries left after filtering, in their order, so a position in the result can be
// passed to Accept, GetHint and the other calls that take an index. A null provider gives an empty
// list, which would satisfy a check that something is absent; callers therefore test the pointer
// first.
QStringList insertTexts(TCodeInsight *p)
{
    QStringList out;
    for (int i = 0; p && i < p->FilteredCount(); ++i)
        out << p->GetInsertText(i);
    return out;
}

} // namespace

// One manager and one engine serve most of the slots, so engine options and lexer settings carry
// over from one test to the next. A test that needs particular settings has to set them itself.
class TestCodeInsight : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lists_data();
    void lists();
    void accept_data();
    void accept();
    void displayAndHint();
    void optionsGateTriggers();
    void paramHint_data();
    void paramHint();
    void attributeValueTable();
    void openListFollowsRemovedFiles();

private:
    CodeManager *m_manager = nullptr;
    CodeInsightEngine *m_engine = nullptr;
};

void TestCodeInsight::initTestCase()
{
    m_manager = new CodeManager;
    CodeExtensionFilter filter;
    const int files = m_manager->loadProject({{kFixtures + QStringLiteral("/project"), true}},
                                             filter);
    // Tied to the content of the fixture folder: a further parsed file there changes this number.
    QCOMPARE(files, 4);
    m_manager->startThread();
    // Parsing happens in the background, so each file is awaited before any test asks for its
    // classes. A failure in this slot makes Qt Test skip the test functions.
    for (const QString &f : m_manager->projectFiles())
        QVERIFY2(m_manager->waitForFile(f, 10000), qPrintable(f));
    m_engine = new CodeInsightEngine(m_manager);
    m_engine->setOptions(userOptions());
}

void TestCodeInsight::cleanupTestCase()
{
    // The engine was given the manager's pointer, so it goes first. If the setup stopped early the
    // pointers are still null and the deletes do nothing.
    delete m_engine;
    delete m_manager;
}

// Each row names the list that must open, the prefix it must have found, entries that must be
// offered and entries that must not. Entries in neither list are not checked, so rows need not
// follow every addition to the fixtures.
void TestCodeInsight::lists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("html");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("must");
    QTest::addColumn<QStringList>("mustNot");

    // A method body to fill in at %1. Admin inherits from User and has a private field of its own,
    // and $u has a declared type, so one text serves both access from inside the class and access
    // from outside.
    const QString method = QStringLiteral(
        "<?php\nuse App\\Models\\User;\nclass Admin extends User {\n"
        "    private $level;\n    public function run(User $u, $plain) {\n        %1\n"
        "    }\n}\n");
    // Streams the values in the order of the addColumn calls; the two have to be kept in step.
    auto row = [](const char *name, const QString &text, const QString &typed, int html,
                  const char *kind, const QString &prefix, const QStringList &must,
                  const QStringList &mustNot) {
        QTest::newRow(name) << text << typed << html << QString::fromLatin1(kind) << prefix
                            << must << mustNot;
    };
    // Markup.
    row("html tag prefix", "<p><di¦", "", 4, "tags", "di", {"div", "dir"}, {"span"});
    // Right after the opening bracket the prefix is empty, so the list is not narrowed and has div
    // as well as br.
    row("html open trigger", "<p><¦", "<", 4, "tags", "", {"div", "br"}, {});
    // Elements without an end tag, such as br and img, must not be offered for closing.
    row("html closing tags", "<div></¦", "/", 4, "closing-tags", "", {"div", "p"}, {"br", "img"});
    row("html attributes after space", "<a ¦", " ", 4, "attributes", "", {"href", "name"},
        {"src", "alt"});
    row("html attribute prefix", "<img sr¦", "", 4, "attributes", "sr", {"src"}, {"href"});
    row("html attribute values", "<form method=\"¦\">", "", 4, "attribute-values", "",
        {"get", "post"}, {"div"});
    row("html entity", "a &am¦", "", 4, "entities", "am", {"amp"}, {"lt"});
    row("html explicit templates", "<p>¦", "", 4, "templates", "", {"0", "6"}, {});
    // No provider is expected here; the test maps a null pointer to the kind "none".
    row("html comment gives nothing", "<!-- <di¦ -->", "", 4, "none", "", {}, {});
    // Style sheets.
    row("css property", "<style>p { col¦ }</style>", "", 4, "properties", "col",
        {"color"}, {"display"});
    row("css value", "<style>p { display: bl¦ }</style>", "", 4, "property-values", "bl",
        {"block"}, {"inline"});
    row("css colour values", "<style>p { color: ¦ }</style>", " ", 4, "property-values", "",
        {"!important", "color/dialog"}, {"block"});
    row("css selector", "<style>\nta¦", "", 4, "selectors", "ta", {"table"}, {"div"});
    // PHP.
    row("php $this in method", method.arg("$th¦"), "", 4, "php", "$th", {"this"}, {"plain2"});
    // The private level is offered because the caret is inside its own class, and inherited
    // members follow; secret is held back.
    row("php own and inherited members", method.arg("$this->¦"), ">", 4, "php-member", "",
        {"level", "email", "exists", "table", "getProfile", "save"}, {"secret"});
    // The same method asks through a User instead of $this: table, offered in the row above, is
    // now missing, and so is level, which belongs to Admin.
    row("php typed parameter", method.arg("$u->¦"), ">", 4, "php-member", "",
        {"email", "getProfile", "fresh"}, {"table", "secret", "level"});
    row("php interface member", method.arg("$u->getA¦"), "", 4, "php-member", "getA",
        {"getAuthIdentifier"}, {});
    // Only the type of the last call counts, so email, a member of User, must be gone.
    row("php chained call return type", method.arg("$u->getProfile()->¦"), ">", 4,
        "php-member", "", {"avatar", "url"}, {"email"});
    row("php property type", method.arg("$u->profile->¦"), ">", 4, "php-member", "",
        {"avatar", "url"}, {"email"});
    // A static return type stands for the class the call was made on, so the list is that of User
    // again.
    row("php static return", method.arg("$u->fresh()->¦"), ">", 4, "php-member", "",
        {"email", "save"}, {"avatar"});
    row("php new variable", method.arg("$p = new \\App\\Models\\Profile();\n$p->¦"), ">", 4,
        "php-member", "", {"avatar", "url"}, {"email"});
    // The doc comment is the only source of the type, and Profile is found by its short name
    // although the template imports just User.
    row("php var comment", method.arg("/** @var Profile $q */\n$q->¦"), ">", 4,
        "php-member", "", {"avatar"}, {"email"});
    row("php assigned chain", method.arg("$pr = $u->getProfile();\n$pr->¦"), ">", 4,
        "php-member", "", {"url"}, {"email"});
    row("php function return", method.arg("current_user()->¦"), ">", 4, "php-member", "",
        {"email"}, {"avatar"});
    // The typed character is the second colon. Instance members such as save and email are left
    // out after a class name.
    row("php static access", method.arg("User::¦"), ":", 4, "php-static", "",
        {"query", "CREATED_AT", "class"}, {"save", "email"});
    // After parent:: instance methods are offered too, unlike after User:: in the row above.
    row("php parent access", method.arg("parent::¦"), ":", 4, "php-static", "",
        {"getProfile", "save", "table"}, {"secret"});
    row("php self access", method.arg("self::¦"), ":", 4, "php-static", "",
        {"level", "run", "email"}, {"secret"});
    // Collecting inherited members has to come to an end when the ancestors form a ring, and still
    // deliver both one and two.
    row("php inheritance cycle ends", method.arg("$l = new Loop1();\n$l->¦"), ">", 4,
        "php-member", "", {"one", "two"}, {});
    row("php new offers no abstract class", method.arg("new ¦"), " ", 4, "php", "",
        {"User", "Profile", "Token"}, {"Model", "Authenticatable"});
    // Model cannot be created with new but can be extended, so it is offered here. Token drops
    // out, and so does the class being declared.
    row("php extends offers no final class", "<?php\nclass Mine extends ¦", " ", 4, "php", "",
        {"User", "Model"}, {"Token", "Mine"});
    row("php implements", "<?php\nclass Mine implements ¦", " ", 4, "php", "",
        {"Authenticatable"}, {"User"});
    row("php plain prefix", "<?php\nstr_rep¦", "", 4, "php", "str_rep", {"str_replace"},
        {"strlen"});
    row("php project function", "<?php\ncurrent_¦", "", 4, "php", "current_",
        {"current_user"}, {});
    // PHP 8 code in namespaces: imports, traits, enums, declared and promoted types.
    const QString modern = QStringLiteral(
        "<?php\nnamespace App\\Http;\n\nuse Shop\\Billing\\Invoice;\n"
        "use Shop\\Billing\\Status;\n\nfunction handle(Invoice $inv) {\n    %1\n}\n");
    row("php trait and promoted members", modern.arg("$inv->¦"), ">", 4, "php-member", "",
        {"addTotal", "amount", "lines", "status"}, {"total", "wrongLine"});
    row("php declared return type", modern.arg("$inv->amount()->¦"), ">", 4, "php-member",
        "", {"cents", "currency"}, {"sku"});
    // Follows two calls in a row, the second with a nullable result. The member wrongLine belongs
    // to a class that shares the short name, so its presence would mean the name was resolved in
    // the wrong namespace.
    row("php nullable return, same short name elsewhere",
        modern.arg("$inv->lines()->first()->¦"), ">", 4, "php-member", "", {"sku"},
        {"wrongLine"});
    // The method comes from a trait and returns static, which has to lead back to the class that
    // uses the trait; the nullsafe arrow makes no difference.
    row("php static return through a trait", modern.arg("$inv?->addTotal(1)->¦"), ">", 4,
        "php-member", "", {"amount", "addTotal"}, {"cents"});
    // The enum's name gives the cases but not the method label; a value of the enum, two rows on,
    // gives the reverse.
    row("php enum cases", modern.arg("Status::¦"), ":", 4, "php-static", "",
        {"Open", "Paid", "class"}, {"label"});
    row("php promoted property type", modern.arg("$inv->status->¦"), ">", 4, "php-member",
        "", {"label"}, {"Open"});
    row("php doc tag", "<?php\n/**\n * @¦", "@", 4, "php", "", {"param", "return"},
        {"strlen"});
}

void TestCodeInsight::lists()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(int, html);
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    QFETCH(QStringList, must);
    QFETCH(QStringList, mustNot);
    // Set for each row because the engine is shared and would otherwise keep the version of the
    // row before.
    WebLexerOptions lexer;
    lexer.htmlVersion = html;
    m_engine->setLexerOptions(lexer);
    const CompletionRequest r = requestFor(text, typed.isEmpty() ? QChar(0) : typed[0]);
    TCodeInsight *p = m_engine->complete(r);
    // A missing provider is turned into ListNone before comparing, so a list that unexpectedly
    // fails to open shows up as a readable difference in kind.
    QCOMPARE(QString::fromLatin1(completionListKindName(p ? p->listKind() : ListNone)), kind);
    if (!p)
        return;
    QCOMPARE(p->prefix(), prefix);
    const QStringList got = insertTexts(p);
    for (const QString &m : must)
        QVERIFY2(got.contains(m), qPrintable(m + " missing from " + got.join(',').left(600)));
    for (const QString &m : mustNot)
        QVERIFY2(!got.contains(m), qPrintable(m + " should not be in " + got.join(',').left(600)));
}

// The column ch holds the character that accepts the entry, empty for none. The expected text
// includes the caret mark, and reopen tells whether another list should open right after.
void TestCodeInsight::accept_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("html");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("reopen");

    // The entry is named without the dollar sign while the typed prefix has one, so the edit must
    // not leave two signs or none.
    QTest::newRow("$this keeps one sign")
        << "<?php\nclass A {\n function f() {\n $th¦\n }\n}" << 4 << "this" << ""
        << "<?php\nclass A {\n function f() {\n $this¦\n }\n}" << false;
    // This row and the next differ only in the html value: with 4 the empty tag gets a slash, with
    // 0 it does not.
    QTest::newRow("xhtml empty tag") << "<p><b¦" << 4 << "br" << "" << "<p><br />¦" << false;
    QTest::newRow("html 4 empty tag") << "<p><b¦" << 0 << "br" << "" << "<p><br>¦" << false;
    QTest::newRow("tag with end tag")
        << "<p><di¦" << 4 << "div" << "" << "<p><div>¦</div>" << false;
    QTest::newRow("attribute reopens for values")
        << "<a hr¦>" << 4 << "href" << "" << "<a href=\"¦\">" << true;
    // Accepting with the quote gives the same text as the row before, but no new list is asked
    // for.
    QTest::newRow("attribute by quote") << "<a hr¦>" << 4 << "href" << "\""
                                        << "<a href=\"¦\">" << false;
    QTest::newRow("entity") << "a &am¦ b" << 4 << "amp" << "" << "a &amp;¦ b" << false;
    QTest::newRow("php template")
        << "<p>¦</p>" << 4 << "0" << "" << "<p><?php\n\n¦\n\n?></p>" << false;
    QTest::newRow("css property") << "<style>p { col¦ }</style>" << 4 << "color" << ""
                                  << "<style>p { color: ¦; }</style>" << false;
    // The caret lands between the added parentheses, and the semicolon already there stays behind
    // them.
    QTest::newRow("function gets parentheses")
        << "<?php\nstr_repl¦;" << 4 << "str_replace" << "" << "<?php\nstr_replace(¦);"
        << false;
    // When the parenthesis itself accepts the entry, the edit leaves it out and inserts only the
    // name.
    QTest::newRow("function accepted by paren") << "<?php\nstr_repl¦" << 4 << "str_replace"
                                                << "(" << "<?php\nstr_replace¦" << false;
    // The caret is in the middle of the word, so the part after it must be replaced as well;
    // otherwise the result would read emailil.
    QTest::newRow("member replaces the word") << "<?php\n$u = new \\App\\Models\\User();\n"
                                                 "$u->ema¦il = 1;"
                                              << 4 << "email" << ""
                                              << "<?php\n$u = new \\App\\Models\\User();\n"
                                                 "$u->email¦ = 1;"
                                              << false;
    QTest::newRow("class from another namespace adds its use line")
        << "<?php\nnamespace App;\n\nuse Shop\\Billing\\Status;\n\n$m = new Mon¦"
        << 4 << "Money" << ""
        << "<?php\nnamespace App;\n\nuse Shop\\Billing\\Status;\nuse Shop\\Support\\Money;\n"
           "\n$m = new Money¦" << false;
    QTest::newRow("imported class adds nothing")
        << "<?php\nnamespace App;\nuse Shop\\Billing\\Status;\n$s = Stat¦" << 4 << "Status"
        << "" << "<?php\nnamespace App;\nuse Shop\\Billing\\Status;\n$s = Status¦" << false;
    QTest::newRow("doc tag gets a space") << "<?php\n/**\n * @pa¦" << 4 << "param" << ""
                                          << "<?php\n/**\n * @param ¦" << false;
}

void TestCodeInsight::accept()
{
    QFETCH(QString, text);
    QFETCH(int, html);
    QFETCH(QString, entry);
    QFETCH(QString, ch);
    QFETCH(QString, expected);
    QFETCH(bool, reopen);
    WebLexerOptions lexer;
    lexer.htmlVersion = html;
    m_engine->setLexerOptions(lexer);
    // Completing end tags and adding imports are switched on for this test only; the div and Money
    // rows depend on them.
    m_engine->setOptions(userOptions() | ccoHtmlAutoCompleteTags | ccoPhpAddUseImport);
    CompletionRequest r = requestFor(text);
    TCodeInsight *p = m_engine->complete(r);
    QVERIFY(p);
    const QStringList got = insertTexts(p);
    const int index = int(got.indexOf(entry));
    QVERIFY2(index >= 0, qPrintable(got.join(',').left(400)));
    const CompletionEdit edit = p->Accept(index, ch.isEmpty() ? QChar(0) : ch[0]);
    // Put back before the comparisons below, as a failed one leaves the function at once and the
    // engine is used by later tests.
    m_engine->setOptions(userOptions());
    // The edit is applied to a copy of the request's lines, and the caret that comes back is where
    // the edit leaves it.
    QStringList lines = r.lines;
    const auto caret = applyCompletionEdit(lines, edit);
    QCOMPARE(withCaret(lines, caret), expected);
    QCOMPARE(edit.reopen, reopen);
}

void TestCodeInsight::displayAndHint()
{
    m_engine->setLexerOptions({});
    const CompletionRequest r = requestFor(QStringLiteral(
        "<?php\n$u = new \\App\\Models\\User();\n$u->¦"));
    TCodeInsight *p = m_engine->complete(r);
    QVERIFY(p);
    const QStringList got = insertTexts(p);
    const int profile = int(got.indexOf(QStringLiteral("getProfile")));
    QVERIFY(profile >= 0);
    // Members have two markers in a row between the declaration part and the name; a plain
    // function, checked further down, has only one.
    const QString marker(2, kDisplayMarker);
    QCOMPARE(p->GetDisplayText(profile), "public function" + marker + "getProfile()");
    QVERIFY(p->GetHint(profile).startsWith(QStringLiteral("Method of User class.\n")));
    QVERIFY(p->GetHint(profile).contains(QStringLiteral("The user's profile.")));
    QCOMPARE(p->GetImage(profile), TCodeCompletionImage::cciPhpFunction);
    const int email = int(got.indexOf(QStringLiteral("email")));
    // The dollar sign is part of the shown text only; the insert text found above is plain email.
    QCOMPARE(p->GetDisplayText(email), "public var" + marker + "$email");
    QVERIFY(p->GetHint(email).startsWith(QStringLiteral("Field of User class.")));

    const CompletionRequest fn = requestFor(QStringLiteral("<?php\nstr_replace¦"));
    p = m_engine->complete(fn);
    QVERIFY(p);
    QCOMPARE(p->selected(), 0); // the entry exactly as long as the prefix
    QVERIFY(p->GetDisplayText(0).startsWith(QStringLiteral("function") + kDisplayMarker
                                            + "str_replace("));
    // Backspace past the first letter: names of every letter come back.
    p->Filter(QStringLiteral("s"));
    QVERIFY(insertTexts(p).contains(QStringLiteral("strlen")));
    p->Filter(QString());
    QVERIFY(insertTexts(p).contains(QStringLiteral("array_map")));
    QVERIFY(insertTexts(p).contains(QStringLiteral("current_user")));
    // Narrowing works from the widened list too: strlen, matched by the prefix "s" above, has to
    // go.
    p->Filter(QStringLiteral("arr"));
    QVERIFY(insertTexts(p).contains(QStringLiteral("array_map")));
    QVERIFY(!insertTexts(p).contains(QStringLiteral("strlen")));
}

void TestCodeInsight::optionsGateTriggers()
{
    m_engine->setLexerOptions({});
    const CompletionRequest arrow =
        requestFor(QStringLiteral("<?php\n$u = new \\App\\Models\\User();\n$u->¦"), u'>');
    // Without this option a typed arrow opens nothing. The same request succeeds once the options
    // are restored, which shows that the option alone made the difference.
    m_engine->setOptions(userOptions() & ~ccoPhpTriggerObjectMethod);
    QVERIFY(!m_engine->complete(arrow));
    m_engine->setOptions(userOptions() | ccoDisablePhpCompletion);
    QVERIFY(!m_engine->complete(requestFor(QStringLiteral("<?php\n$u->¦"))));
    m_engine->setOptions(userOptions());
    QVERIFY(m_engine->complete(arrow));
    // The auto timer does not open inside strings.
    QVERIFY(!m_engine->complete(requestFor(QStringLiteral("<?php\n$s = 'ab¦';"), QChar(1))));
    QVERIFY(CodeInsightEngine::isTriggerCharacter(u'>'));
    QVERIFY(!CodeInsightEngine::isTriggerCharacter(u'a'));
}

// Arguments count from 1, and 0 means no hint. In the expected lines asterisks enclose the current
// parameter, brackets an optional one, and (void) stands for a signature without parameters.
void TestCodeInsight::paramHint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QStringList>("lines");

    // One comma precedes the caret, so the second parameter $b is marked. The plain foo($a) has no
    // second parameter and must be missing.
    QTest::newRow("second argument; one-parameter signature left out")
        << "<?php\nfoo(1, 2¦" << "foo" << 2
        << QStringList{"Printer::foo(void)", "Formatter::foo($a, *$b*, [$c=''x''])"};
    QTest::newRow("first argument with description")
        << "<?php\nfoo(¦" << "foo" << 1
        << QStringList{"Printer::foo(void)", "Formatter::foo(*$a*, $b, [$c=''x''])",
                       "foo(*$a*)"};
    // The inner call is closed before the caret, so the hint belongs to strlen, whose single comma
    // gives argument 2. An empty list here means the signature lines are not compared.
    QTest::newRow("innermost call") << "<?php\nstrlen(foo(1), ¦" << "strlen" << 2
                                    << QStringList{};
    QTest::newRow("declaration gives none") << "<?php\nfunction foo($a, ¦" << "" << 0
                                            << QStringList{};
}

void TestCodeInsight::paramHint()
{
    QFETCH(QString, text);
    QFETCH(QString, function);
    QFETCH(int, argument);
    QFETCH(QStringList, lines);
    m_engine->setLexerOptions({});
    const ParamHint h = m_engine->paramHint(requestFor(text));
    QCOMPARE(h.function, function);
    QCOMPARE(h.argument, argument);
    QStringList got;
    // Description lines are kept apart from the signatures so that the count below covers
    // signatures only.
    for (const ParamHintLine &l : h.lines)
        if (!l.description)
            got << l.plain();
    for (const QString &expected : lines)
        QVERIFY2(got.contains(expected), qPrintable(expected + " not in " + got.join(" | ")));
    // Together with the loop above this makes the match exact, while the order of the signatures
    // stays free.
    if (!lines.isEmpty())
        QCOMPARE(got.size(), lines.size());
    // Only the row with the caret right after the opening parenthesis gets here; its description
    // joins two doc lines with a slash.
    if (argument == 1 && function == "foo") {
        // Fewer than three candidates would give every doc line; three give one grey line.
        bool doc = false;
        for (const ParamHintLine &l : h.lines)
            doc = doc || (l.description && l.text == "Formats a value. / Keeps the unit.");
        QVERIFY(doc);
    }
}

void TestCodeInsight::attributeValueTable()
{
    QFile f(kFixtures + QStringLiteral("/html_attr.xml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    HtmlAttributeValueTable table;
    QVERIFY(table.load(f.readAll()));
    // Tag and attribute names are matched without regard to case.
    QCOMPARE(table.values("div", "DATA-ROLE"), QStringList({"main", "aside"}));
    QCOMPARE(table.values("input", "type"), QStringList({"text", "submit"}));
    // Values depend on the tag as well as the attribute: type has values for input but none for a.
    QCOMPARE(table.values("a", "type"), QStringList());
    // Document text is matched literally: "." is no wildcard and "(" no syntax error.
    QCOMPARE(table.values("div", "data-x.y"), QStringList({"main", "aside"}));
    QCOMPARE(table.values("div", "data-xzy"), QStringList());
    QCOMPARE(table.values("div", "data-(role"), QStringList());
    QCOMPARE(table.values("div", ".*"), QStringList());
    // Unfinished XML is refused, and the table is then empty instead of keeping the values it had.
    QVERIFY(!table.load("<htmlAttributeValues><attribs>"));
    QVERIFY(table.isEmpty());

    // The engine asks the table for values of attributes the DTD leaves free.
    m_engine->setAttributeValues(
        [&table](const QString &tag, const QString &attr) { return table.values(tag, attr); });
    // The first read left the file at its end, and the failed load emptied the table, so the
    // content is read once more. The engine's callback holds a reference and sees the reloaded
    // values.
    f.seek(0);
    QVERIFY(table.load(f.readAll()));
    TCodeInsight *p = m_engine->complete(requestFor(QStringLiteral("<div data-role=\"a¦\">")));
    // Removed before the check that may leave the function, because the callback refers to the
    // local table.
    m_engine->setAttributeValues({});
    QVERIFY(p);
    QCOMPARE(insertTexts(p), QStringList({"aside"}));
}

void TestCodeInsight::openListFollowsRemovedFiles()
{
    // An open list points into the models of the files it gathered from: when such a file
    // leaves the code manager the list gathers again instead of reading freed items.
    CodeManager manager;
    const QString models = kFixtures + QStringLiteral("/project/models.php");
    manager.addFile(models);
    manager.startThread();
    QVERIFY(manager.waitForFile(models, 10000));
    CodeInsightEngine engine(&manager);
    engine.setOptions(userOptions());
    TCodeInsight *p = engine.complete(
        requestFor(QStringLiteral("<?php\n$u = new \\App\\Models\\User();\n$u->¦")));
    QVERIFY(p);
    QVERIFY(insertTexts(p).contains(QStringLiteral("getProfile")));
    manager.removeFile(models);
    // Asked without any new request: the list that was already open must have dropped the members.
    // Filtering it again must not bring them back.
    QVERIFY(!insertTexts(p).contains(QStringLiteral("getProfile")));
    p->Filter(QStringLiteral("g"));
    QVERIFY(!insertTexts(p).contains(QStringLiteral("getProfile")));
}

QTEST_GUILESS_MAIN(TestCodeInsight)
#include "tst_codeinsight.moc"
