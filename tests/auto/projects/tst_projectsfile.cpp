// The projects document: round trip of every value, the conversion of the older layout,
// damaged and hostile files, stored passwords, and the command-line view of it.
#include "projects/projectsecrets.h"
#include "projects/projectsfile.h"
#include "projects/xmlnode.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

// Checks how the projects document is written, read, converted and displayed, driving the real
// parser and writer, real files in temporary folders and the command-line program. Qt Test runs
// each private slot as a test, and a slot whose name ends in _data fills the table of rows for the
// slot it is named after. Most cases start from sampleProject() or from a hand-written XML text,
// and pass fileSecrets() so that passwords are read and written with one fixed key. Each test
// builds its own document and folder, so none relies on another having run first.
class TestProjectsFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void debugElementOldAndNew();
    void passwordText_data();
    void passwordText();
    void wrongFileChangesNothing_data();
    void wrongFileChangesNothing();
    void damagedFileSetAside();
    void cyclesAndBadLinksDropped();
    void migration_data();
    void migration();
    void durations();
    void cliListAndShow();
};

// Shared by fileSecrets() and passwordText_data(). The rows there are enciphered directly with
// this key and then read through fileSecrets(), so the two uses must stay the same or the "abc"
// rows fail.
static const QByteArray kKey = QByteArrayLiteral("K3y9Ab");

// A fixed key with the secret service switched off keeps the results the same on each machine,
// whatever the desktop session offers.
static TProjectSecrets fileSecrets()
{
    TProjectSecrets s;
    s.cipherKey = kKey;
    s.useSecretService = false;
    return s;
}

// Fills a project with values that are easy to lose in XML: markup characters, line breaks,
// backslashes, empty lists and non-ASCII text. cliListAndShow() compares program output with these
// literals, so a changed path, host or filter here has to be changed there too.
static TProject sampleProject()
{
    TProject p = newProject(QStringLiteral("Shop"));
    // The four lists are files to include, files to exclude, folders to include and folders to
    // exclude. After the pattern come the flags for regular expression, parser and project, so
    // "vendor" is a plain wildcard for the parser only. The third list stays empty to show that an
    // empty list survives as well.
    p.filters = TProjectFilters{{{"*.php", false, true, true}},
                                {{"\\.bak$", true, false, true}},
                                {},
                                {{"vendor", false, true, false}}};
    TWorkspaceItemRecord local{QLatin1String(wsclass::LocalDirectory), "www", newItemId(),
                               "/srv/www", {}, 0, {}, {}, false, {}};
    TWorkspaceItemRecord ftp{QLatin1String(wsclass::FtpDirectory), "site", newItemId(),
                             "/htdocs", "ftp.example.org", 2121, "joe", "s3cr\xc3\xa9t",
                             true, {}};
    // Links to the local folder by its id, which root also lists. One stored record can thus
    // appear in two places of the tree, and the show command prints it twice.
    TWorkspaceItemRecord libs{QLatin1String(wsclass::Virtual), "Libraries", newItemId(),
                              {}, {}, 0, {}, {}, false, {local.id}};
    p.workspace.childs = {local, ftp, libs};
    // The link order (local, libs, ftp) differs on purpose from the storage order in childs
    // (local, ftp, libs). A reader that rebuilt the root from the stored records would fail the
    // round trip.
    p.workspace.root.items = {local.id, libs.id, ftp.id};
    p.workspace.columns = QStringLiteral("sort(0,1);order(0,1,2);size(200,80,120);");
    p.workspace.splitView = true;
    p.workspace.splitHeight = 140;
    p.server = {QStringLiteral("1"), QStringLiteral("http://localhost/shop/"),
                QStringLiteral("/srv/www"), QStringLiteral("8080"), true};
    p.description = QStringLiteral("line one\nline <two> & \"three\"");
    p.openCounter = 0;
    // 90061000 ms is 86400000 + 3600000 + 60000 + 1000, that is one day, one hour, one minute and
    // one second, so each unit of the duration is non-zero.
    p.totalOpenTime = projecttime::fromDurationMs(90061000);
    // The four breakpoints cover an enabled and a disabled line, one with a condition and hit
    // count 4, and one that names only an exception. The second path mapping has "=" and a
    // backslash in its text, so a form that joined both sides with "=" could not be split again
    // without doubt.
    p.debug = {{{true, QStringLiteral("/srv/www/index.php"), 12},
                {false, QStringLiteral("/srv/www/lib.php"), 3},
                {true, QStringLiteral("/srv/www/loop.php"), 7,
                 QStringLiteral("$i > 2 && $s != '<&>'"), QStringLiteral("%"), 4, {}},
                {false, {}, 0, {}, {}, 0, QStringLiteral("App\\Error\\Fatal")}},
               {QStringLiteral("$x"), QStringLiteral("$y['a']")},
               QStringLiteral("1+1"),
               {QStringLiteral("a"), QStringLiteral("b")},
               {{QStringLiteral("/var/www/html"), QStringLiteral("/srv/www")},
                {QStringLiteral("C:\\inetpub\\a=b"), QStringLiteral("/home/me/a=b")}}};
    p.bookmarks = {{QStringLiteral("/srv/www/index.php"), {{4, 2, 0}, {10, 1, 9}}}};
    p.lastOpenedFiles = {QStringLiteral("/srv/www/index.php")};
    return p;
}

void TestProjectsFile::roundTrip()
{
    TProjectsDocument doc;
    doc.projects = {sampleProject(), newProject(QStringLiteral("Empty"))};
    bool ciphered = false;
    // The flag comes back true because the ftp record has a password that was enciphered.
    const QByteArray xml = doc.toXml(fileSecrets(), &ciphered);
    QVERIFY(ciphered);
    // Looks only for the ASCII start of the password, so the check holds no matter how the writer
    // would encode the accented letter after it.
    QVERIFY2(!xml.contains("s3cr"), "a password was written in the clear");
    TProjectsDocument back;
    QString error;
    QVERIFY2(back.fromXml(xml, &error, fileSecrets()), qPrintable(error));
    QCOMPARE(back.projects.size(), 2);
    // Compares whole projects, so a value of sampleProject() that equality covers and that is lost
    // on either way fails here. The second project does the same for one that has nothing but its
    // defaults.
    QCOMPARE(back.projects.at(0), doc.projects.at(0));
    QCOMPARE(back.projects.at(1), doc.projects.at(1));
    // Another key reads another password, as the format says.
    TProjectSecrets other = fileSecrets();
    // A wrong key is not a load error: fromXml() still succeeds and only the password text
    // differs. The ftp record is at index 1 of childs.
    other.cipherKey = QByteArrayLiteral("zzzzzz");
    QVERIFY(back.fromXml(xml, &error, other));
    QVERIFY(back.projects.at(0).workspace.childs.at(1).password
            != QStringLiteral("s3cr\xc3\xa9t"));

    // The file written with a password in it is private to the user.
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(kProjectsFileName));
    QVERIFY(doc.save(path, &error, fileSecrets()));
    // Masks the permissions to the two read bits for group and others; the result must be empty,
    // while the owner's bits are left out of the comparison.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestProjectsFile::debugElementOldAndNew()
{
    // A file from before conditions, exceptions and path mappings were kept loads unchanged.
    const QByteArray older =
        "<projects><project><workspace><root classType=\"TFSVirtualItem\" caption=\"P\"/>"
        "</workspace><debug><breakpoints><item><enabled>False</enabled>"
        "<filename>/a.php</filename><lineno>4</lineno></item></breakpoints><watches><item>"
        "<eval>$w</eval></item></watches><evaluate><item><eval>1</eval></item><history/>"
        "</evaluate></debug></project></projects>";
    TProjectsDocument doc;
    QVERIFY(doc.fromXml(older, nullptr, fileSecrets()));
    const TProjectDebugData &read = doc.projects.at(0).debug;
    // The expected breakpoint gives just three values, so the fields the old text lacks must come
    // out with their defaults.
    QCOMPARE(read.breakpoints, (QList<TProjectBreakpoint>{{false, "/a.php", 4}}));
    QCOMPARE(read.watches, QStringList{"$w"});
    QVERIFY(read.pathMappings.isEmpty());

    // Written now: each breakpoint item starts with the three children older readers know,
    // in their order; an exception breakpoint has no file and line 0, which they pass by;
    // the new children follow, and the path mappings come after everything else.
    doc.projects = {sampleProject()};
    const QByteArray xml = doc.toXml(fileSecrets());
    QString error;
    const auto root = TXmlNode::parse(xml, &error);
    QVERIFY2(root, qPrintable(error));
    const TXmlNode *debug = root->child("project")->child("debug");
    QVERIFY(debug);
    QStringList order;
    for (const auto &c : debug->children)
        order << c->name;
    QCOMPARE(order, (QStringList{"breakpoints", "watches", "evaluate", "pathMappings"}));
    const QList<const TXmlNode *> items = debug->child("breakpoints")->all("item");
    // Has to hold before the loop below, which uses the same index for the items and for the four
    // expected lists.
    QCOMPARE(items.size(), 4);
    // The optional children are written only where they have a value: the two plain breakpoints
    // stop after the line number, the third adds its condition and hit count, the fourth its
    // exception name.
    const QList<QStringList> children = {
        {"enabled", "filename", "lineno"},
        {"enabled", "filename", "lineno"},
        {"enabled", "filename", "lineno", "condition", "hitCondition", "hitValue"},
        {"enabled", "filename", "lineno", "exception"}};
    for (int i = 0; i < items.size(); ++i) {
        QStringList names;
        for (const auto &c : items.at(i)->children)
            names << c->name;
        QCOMPARE(names, children.at(i));
    }
    QCOMPARE(items.at(3)->textAt("filename"), QString());
    QCOMPARE(items.at(3)->textAt("lineno"), QStringLiteral("0"));
    QCOMPARE(items.at(2)->textAt("condition"), QStringLiteral("$i > 2 && $s != '<&>'"));

    // A damaged hit value reads as no hit count.
    QByteArray damaged = xml;
    // If the writer no longer produced this exact text, the replacement would change nothing, the
    // value would be read as 4 and the check for 0 would fail.
    damaged.replace("<hitValue>4</hitValue>", "<hitValue>-3x</hitValue>");
    QVERIFY(doc.fromXml(damaged, nullptr, fileSecrets()));
    QCOMPARE(doc.projects.at(0).debug.breakpoints.at(2).hitValue, 0);
}

void TestProjectsFile::passwordText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    // Made with the same function and key the reader has to undo, so the rows need no enciphered
    // text written out by hand.
    const QString hex = projectsecrets::encipherHex(QStringLiteral("abc"), kKey);
    QTest::newRow("not hex") << "ZZ" << "";
    // Many number parsers take "+1" as a valid number, so the digits must be checked one by one;
    // the sign makes the whole text unreadable and the password empty.
    QTest::newRow("sign inside") << "+1" << "";
    QTest::newRow("odd trailing digit ignored") << hex + QLatin1Char('7') << "abc";
    QTest::newRow("hex") << hex << "abc";
}

// Puts the stored text into an otherwise valid ftp item. An unreadable password must cost only
// itself: the load succeeds and the rest of the record, checked by its passive flag, is kept.
void TestProjectsFile::passwordText()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    const QByteArray xml = QStringLiteral(
        "<projects><project><workspace><root classType=\"TFSVirtualItem\" caption=\"P\">"
        "<items><item id=\"1\"/></items></root><childs><item classType=\"TFSFtpFileItem\" "
        "id=\"1\" path=\"/a\" host=\"h\" port=\"21\" username=\"u\" password=\"%1\" "
        "passiveMode=\"True\"/></childs></workspace></project></projects>")
                               .arg(stored)
                               .toUtf8();
    TProjectsDocument doc;
    QVERIFY(doc.fromXml(xml, nullptr, fileSecrets()));
    QCOMPARE(doc.projects.at(0).workspace.childs.at(0).password, password);
    QVERIFY(doc.projects.at(0).workspace.childs.at(0).passiveMode);
}

void TestProjectsFile::wrongFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("other root") << QByteArray("<ftp><project/></ftp>");
    QTest::newRow("not well-formed") << QByteArray("<projects><project>");
    QTest::newRow("empty") << QByteArray();
    // 5000 levels inside the root, none of them closed. The parser has to return with an error
    // here and not take the test process down with it.
    QByteArray deep("<projects>");
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    QTest::newRow("nested too deep") << deep;
}

void TestProjectsFile::wrongFileChangesNothing()
{
    QFETCH(QByteArray, xml);
    TProjectsDocument doc;
    doc.projects = {sampleProject()};
    // A copy by value, taken before the failed load, so a document that was cleared or half
    // replaced shows up as a difference.
    const TProject before = doc.projects.at(0);
    QString error;
    QVERIFY(!doc.fromXml(xml, &error, fileSecrets()));
    QVERIFY(!error.isEmpty());
    QCOMPARE(doc.projects.size(), 1);
    QCOMPARE(doc.projects.at(0), before);
}

void TestProjectsFile::damagedFileSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(kProjectsFileName));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<projects><project>");
    // Closing flushes the text to disk, so load() finds the truncated file and not an empty one.
    file.close();
    TProjectsDocument doc;
    QString error;
    QVERIFY(!doc.load(path, &error));
    // The bad file is renamed and not left in place, so a later save cannot overwrite what the
    // user might still recover. Exactly one renamed file must exist, and the message must give its
    // name.
    QVERIFY(!QFileInfo::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"*.damaged-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(error.contains(aside.first()));
    // A missing file is simply an empty document.
    QVERIFY(doc.load(path, &error));
    QVERIFY(doc.projects.isEmpty());
}

void TestProjectsFile::cyclesAndBadLinksDropped()
{
    // root -> A -> B -> A (cycle), A -> A (self), B -> "nope" (unknown), root -> f twice.
    const QByteArray xml =
        "<projects><project><workspace><root classType=\"TFSVirtualItem\" caption=\"P\">"
        "<items><item id=\"A\"/><item id=\"f\"/><item id=\"f\"/></items></root><childs>"
        "<item classType=\"TFSVirtualItem\" caption=\"A\" id=\"A\"><items><item id=\"B\"/>"
        "<item id=\"A\"/></items></item>"
        "<item classType=\"TFSVirtualItem\" caption=\"B\" id=\"B\"><items><item id=\"A\"/>"
        "<item id=\"nope\"/><item id=\"f\"/></items></item>"
        "<item classType=\"TFSWhatever\" caption=\"x\" id=\"x\"/>"
        "<item classType=\"TFSLocalFileItem\" caption=\"f\" id=\"f\" path=\"/tmp/f\"/>"
        "</childs></workspace></project></projects>";
    TProjectsDocument doc;
    QVERIFY(doc.fromXml(xml, nullptr, fileSecrets()));
    const TProjectWorkspace &ws = doc.projects.at(0).workspace;
    // The second link to f in the same list goes, yet B may link to f too: an item can have
    // several parents, but only once in each list. Of the links that close the loop, A to B stays
    // and B to A is dropped.
    QCOMPARE(ws.root.items, QStringList({"A", "f"}));
    QCOMPARE(ws.find(QStringLiteral("A"))->items, QStringList({"B"}));
    QCOMPARE(ws.find(QStringLiteral("B"))->items, QStringList({"f"}));
    // The unknown class stays stored but is linked nowhere.
    QVERIFY(ws.find(QStringLiteral("x")));
}

void TestProjectsFile::migration_data()
{
    // The valid flag only matters when the old file is written; in the first row it has no effect.
    // The expected result is kept as an int, which migration() switches on.
    QTest::addColumn<bool>("oldExists");
    QTest::addColumn<bool>("oldValid");
    QTest::addColumn<bool>("newExists");
    QTest::addColumn<int>("result");
    QTest::newRow("nothing") << false << true << false << int(TProjectsMigration::NothingToDo);
    QTest::newRow("convert") << true << true << false << int(TProjectsMigration::Converted);
    QTest::newRow("target exists") << true << true << true
                                   << int(TProjectsMigration::TargetExists);
    QTest::newRow("old damaged") << true << false << false << int(TProjectsMigration::Failed);
}

// The first project uses nearly every element of the older layout, with its spellings such as
// "evaluteItem" kept as they are, since the converter looks for those names. The second has only a
// title and a root folder, so missing sections must not stop the conversion.
static const QByteArray kOldLayout =
    "<?xml version=\"1.0\"?><projects><project><title>Shop</title>"
    "<rootFolder>C:\\www\\shop</rootFolder><creationDate>2001-01-01</creationDate>"
    "<description>My shop</description><filters><files><includeItems><item>"
    "<matchPattern>*.php</matchPattern><regExpr>False</regExpr><isForParser>True</isForParser>"
    "<isForProject>True</isForProject></item></includeItems><excludeItems/></files>"
    "<directories><includeItems/><excludeItems><item><matchPattern>CVS</matchPattern>"
    "<regExpr>False</regExpr><isForParser>True</isForParser><isForProject>False</isForProject>"
    "</item></excludeItems></directories></filters>"
    "<ftp><title>t</title><host>h</host><username>u</username><password>p</password>"
    "<port>21</port><passive>True</passive></ftp>"
    "<server><localhost>http://localhost/shop/</localhost><port>80</port>"
    "<localpath>C:\\www\\shop</localpath><uselocalhost>1</uselocalhost></server>"
    "<libraries><library><rootFolder>/usr/share/php/Zend</rootFolder></library></libraries>"
    "<debug><breakpoints><breakpoint><enabled>True</enabled><filename>/a.php</filename>"
    "<lineno>12</lineno></breakpoint></breakpoints><watches><watch><eval>$x</eval></watch>"
    "</watches><evaluate><evaluteItem><eval>1+1</eval></evaluteItem><evaluteHistory>"
    "<evaluteItem><eval>h1</eval></evaluteItem><evaluteItem><eval>h2</eval></evaluteItem>"
    "</evaluteHistory></evaluate></debug></project><project><title>Two</title>"
    "<rootFolder>/srv/two</rootFolder></project></projects>";

// QVERIFY returns only from this helper when it fails, so the calling test records the failure but
// runs on. The file is flushed and closed when it goes out of scope.
static void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives an empty array for a file that cannot be opened, which migration() uses to state that no
// new file was created.
static QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestProjectsFile::migration()
{
    QFETCH(bool, oldExists);
    QFETCH(bool, oldValid);
    QFETCH(bool, newExists);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString oldPath = dir.filePath(QLatin1String(kOldProjectsFileName));
    const QString newPath = dir.filePath(QLatin1String(kProjectsFileName));
    const QString donePath = dir.filePath(QLatin1String(kOldProjectsConvertedName));
    const QByteArray oldText = oldValid ? kOldLayout : QByteArray("<projects><proj");
    const QByteArray current = "<?xml version=\"1.0\"?><projects/>";
    if (oldExists)
        writeFile(oldPath, oldText);
    if (newExists)
        writeFile(newPath, current);
    // One second of slack lets the check of the creation time hold even if the stored value drops
    // fractions of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString error;
    QCOMPARE(int(TProjectsMigration::run(dir.path(), &error, fileSecrets())), result);
    switch (result) {
    case TProjectsMigration::NothingToDo:
        QVERIFY(!QFileInfo::exists(newPath));
        break;
    case TProjectsMigration::TargetExists:
    case TProjectsMigration::Failed:
        QVERIFY(!error.isEmpty());
        // A run that converts nothing must leave both files byte for byte as they were and must
        // not create the renamed copy.
        QCOMPARE(readFile(oldPath), oldText);
        QCOMPARE(readFile(newPath), newExists ? current : QByteArray());
        QVERIFY(!QFileInfo::exists(donePath));
        break;
    case TProjectsMigration::Converted: {
        QVERIFY(!QFileInfo::exists(oldPath));
        // The old file is kept under its converted name with its contents untouched, so nothing is
        // lost by converting.
        QCOMPARE(readFile(donePath), oldText);
        TProjectsDocument doc;
        QVERIFY(doc.load(newPath, &error, fileSecrets()));
        QCOMPARE(doc.projects.size(), 2);
        const TProject &p = doc.projects.at(0);
        QCOMPARE(p.name(), QStringLiteral("Shop"));
        QCOMPARE(p.filters.filesInclude.size(), 1);
        QCOMPARE(p.filters.foldersExclude.at(0).matchPattern, QStringLiteral("CVS"));
        QVERIFY(p.filters.foldersExclude.at(0).isForParser);
        QVERIFY(!p.filters.foldersExclude.at(0).isForProject);
        // Two root links, the project folder and the Libraries group; the ftp section of the old
        // text adds no third one.
        QCOMPARE(p.workspace.root.items.size(), 2);
        const TWorkspaceItemRecord *rootFolder = p.workspace.find(p.workspace.root.items.at(0));
        // The caption is the last part of the folder path, not the title "Shop", and a Windows
        // path must be split at its backslashes on other systems too.
        QCOMPARE(rootFolder->caption, QStringLiteral("shop"));
        QCOMPARE(rootFolder->path, QStringLiteral("C:\\www\\shop"));
        const TWorkspaceItemRecord *libs = p.workspace.find(p.workspace.root.items.at(1));
        QCOMPARE(libs->caption, QStringLiteral("Libraries"));
        QCOMPARE(libs->items.size(), 1);
        QCOMPARE(p.workspace.find(libs->items.at(0))->caption, QStringLiteral("Zend"));
        QVERIFY(p.server.useLocalServer());
        QCOMPARE(p.server.port, QStringLiteral("80"));
        QCOMPARE(p.description, QStringLiteral("My shop"));
        QCOMPARE(p.openCounter, 0);
        const auto created = projecttime::toDateTime(p.createTime);
        // The creation time is the moment of conversion: the 2001-01-01 in the old text would lie
        // before the lower bound.
        QVERIFY(created && created->isValid() && *created >= before);
        QCOMPARE(p.debug.breakpoints.size(), 1);
        QCOMPARE(p.debug.breakpoints.at(0).lineno, 12);
        QCOMPARE(p.debug.watches, QStringList({"$x"}));
        QCOMPARE(p.debug.evaluate, QStringLiteral("1+1"));
        QCOMPARE(p.debug.evaluateHistory, QStringList({"h1", "h2"}));
        // Converting once: a second run leaves everything alone.
        const QByteArray converted = readFile(newPath);
        // The first run renamed the old file, so it is put back to have both layouts present, the
        // state in which a second conversion could overwrite newer work.
        writeFile(oldPath, oldText);
        QCOMPARE(int(TProjectsMigration::run(dir.path(), &error, fileSecrets())),
                 int(TProjectsMigration::TargetExists));
        QCOMPARE(readFile(newPath), converted);
        break;
    }
    }
}

void TestProjectsFile::durations()
{
    QCOMPARE(projecttime::toDurationMs(projecttime::fromDurationMs(90061000)), 90061000);
    QVERIFY(projecttime::displayDuration(projecttime::fromDurationMs(90061000))
                .startsWith(QStringLiteral("1d ")));
    // Text that is no duration, a time of "0" and an empty time all show as a dash, so a damaged
    // or unset value never appears as a real date.
    QCOMPARE(projecttime::displayDuration(QStringLiteral("rubbish")), QStringLiteral("-"));
    QCOMPARE(projecttime::displayDateTime(QStringLiteral("0")), QStringLiteral("-"));
    QCOMPARE(projecttime::displayDateTime(QString()), QStringLiteral("-"));
}

void TestProjectsFile::cliListAndShow()
{
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Tessellon"))));
    TProjectsDocument doc;
    doc.projects = {sampleProject()};
    // The folder and file name must match what the program looks for below XDG_CONFIG_HOME, which
    // the lambda points at this temporary folder so the user's own projects stay out of the test.
    QVERIFY(doc.save(home.filePath(QStringLiteral("Tessellon/tessellon_projects.xml")), nullptr,
                     fileSecrets()));
    auto run = [&](const QStringList &args, QByteArray *out) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
                  QStringList{QStringLiteral("project")} + args);
        // The -1 matches none of the expected exit codes, so a program that does not start or
        // hangs for 30 seconds fails the comparison.
        if (!cli.waitForFinished(30000))
            return -1;
        *out = cli.readAllStandardOutput();
        return cli.exitCode();
    };
    QByteArray out;
    QCOMPARE(run({QStringLiteral("list")}, &out), 0);
    QVERIFY(out.startsWith("Shop\t"));
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Shop")}, &out), 0);
    // The lines follow the root's link order, and items inside Libraries are indented one step
    // further. The local folder therefore appears twice, and the ftp address shows user, host,
    // port and path but no password.
    QVERIFY2(out.contains("\n[Shop]\n  folder /srv/www\n  [Libraries]\n    folder /srv/www\n"
                          "  ftp-folder ftp://joe@ftp.example.org:2121/htdocs passive\n"),
             out.constData());
    // The "vendor" entry of sampleProject() in words: not a regular expression, so "wildcard", and
    // meant for the parser but not for the project.
    QVERIFY(out.contains("filter\tfolders-exclude\twildcard\tparser\tvendor\n"));
    QVERIFY(!out.contains("s3cr"));
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Nope")}, &out), 1);
}

// Runs with a core application and no display, which is enough for files and child processes. The
// moc include below is needed because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestProjectsFile)
#include "tst_projectsfile.moc"
