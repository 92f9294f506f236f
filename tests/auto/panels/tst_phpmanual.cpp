/*
 * Checks how TPhpManual turns a word into a page name, finds that page in a compiled help file or
 * a plain folder, and maps pages to addresses and back. The set-up step builds one small help file
 * and leaves its path in m_chm, which chmLookup opens afresh for each of its rows. The folder and
 * address tests use no help file, yet they too run only if the set-up passes, because Qt Test runs
 * no test function after initTestCase fails or skips.
 */
#include "panels/phpmanual.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// Creates missing parent folders first, so callers can write nested paths directly. A failed open
// records a test failure and leaves this helper before the write.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// The manual read from a compiled help file made here with chmcmd, and from a folder of pages.
class TestPhpManual : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lookupName_data();
    void lookupName();
    void chmLookup_data();
    void chmLookup();
    void folderManualStaysInside();
    void urls();

private:
    QTemporaryDir m_dir;
    QString m_chm;
};

void TestPhpManual::initTestCase()
{
    const QString chmcmd = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
    if (chmcmd.isEmpty())
        QSKIP("chmcmd (fp-utils) is not installed");
    const QString src = m_dir.filePath(QStringLiteral("src"));
    // Three pages sit under res and one at the top level, so a single help file serves both the
    // plain and the extended rows of chmLookup.
    writeFile(src + QStringLiteral("/res/index.html"), "<html><body>Contents</body></html>");
    writeFile(src + QStringLiteral("/res/function.mysql-connect.html"),
              "<html><body><h1>mysql_connect</h1></body></html>");
    writeFile(src + QStringLiteral("/res/function.str-replace.html"),
              "<html><body><h1>str_replace</h1></body></html>");
    writeFile(src + QStringLiteral("/function.strlen.html"),
              "<html><body><h1>strlen</h1></body></html>");
    writeFile(src + QStringLiteral("/manual.hhp"),
              "[OPTIONS]\r\nCompiled file=manual.chm\r\nDefault topic=res/index.html\r\n"
              "Title=Manual\r\n\r\n[FILES]\r\nres/index.html\r\n"
              "res/function.mysql-connect.html\r\n"
              "res/function.str-replace.html\r\nfunction.strlen.html\r\n");
    QProcess p;
    // The project file names its pages and its output relative to this folder, so chmcmd has to
    // run here.
    p.setWorkingDirectory(src);
    p.start(chmcmd, {QStringLiteral("manual.hhp")});
    QVERIFY(p.waitForFinished(60000));
    m_chm = src + QStringLiteral("/manual.chm");
    // The presence of the help file decides success; whatever chmcmd printed on standard output
    // becomes the failure message.
    QVERIFY2(QFile::exists(m_chm), p.readAll().constData());
}

void TestPhpManual::lookupName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    // An accepted name comes back trimmed, in lower case and with underscores turned into dashes,
    // which is the spelling the page files use.
    QTest::newRow("function") << "mysql_connect" << "mysql-connect";
    QTest::newRow("upper case") << "Str_Replace" << "str-replace";
    QTest::newRow("spaces around") << "  strlen\r\n" << "strlen";
    // Anything that is not one plain identifier gives an empty name, so separators and dots never
    // get into a page path.
    QTest::newRow("path") << "../../etc/passwd" << "";
    QTest::newRow("slash") << "a/b" << "";
    QTest::newRow("dot") << "function.x" << "";
    QTest::newRow("two words") << "echo strlen" << "";
    QTest::newRow("starts with digit") << "1abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TestPhpManual::lookupName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(TPhpManual::lookupName(text), name);
}

void TestPhpManual::chmLookup_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("res page") << false << "mysql_connect" << "res/function.mysql-connect.html"
                              << QByteArray("<h1>mysql_connect</h1>");
    QTest::newRow("extended page") << true << "strlen" << "function.strlen.html"
                                   << QByteArray("<h1>strlen</h1>");
    // Empty content marks a page that must be absent. The page name is still worked out, because
    // functionPage only builds a path and hasPage tells whether it exists.
    QTest::newRow("missing") << false << "no_such_function" << "res/function.no-such-function.html"
                             << QByteArray();
}

void TestPhpManual::chmLookup()
{
    QFETCH(bool, extended);
    QFETCH(QString, word);
    QFETCH(QString, page);
    QFETCH(QByteArray, content);
    TPhpManual manual;
    QString error;
    QVERIFY2(manual.open(m_chm, extended, &error), qPrintable(error));
    QCOMPARE(manual.functionPage(TPhpManual::lookupName(word)), page);
    QCOMPARE(manual.hasPage(page), !content.isEmpty());
    const auto bytes = manual.readPage(page);
    QCOMPARE(bytes.has_value(), !content.isEmpty());
    if (bytes)
        QVERIFY(bytes->contains(content));
    // The address the embedded browser asks for leads back to the same page.
    QCOMPARE(TPhpManual::pageOfUrl(TPhpManual::pageUrl(page)), page);
    QVERIFY(!manual.readPage(QStringLiteral("../../etc/passwd")));
    QCOMPARE(manual.entryPage(QStringLiteral("index")),
             extended ? QStringLiteral("index.html") : QStringLiteral("res/index.html"));
}

void TestPhpManual::folderManualStaysInside()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("manual"));
    writeFile(folder + QStringLiteral("/function.mysql-connect.html"), "page");
    writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret");
    // The link lies inside the manual but its target does not, so a check on the path text alone
    // would let it through.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret.txt")),
                        folder + QStringLiteral("/link.html")));
    TPhpManual manual;
    QVERIFY(manual.open(folder, false));
    QVERIFY(manual.isFolder());
    // The folder form has no "res" level; the page is found all the same.
    QCOMPARE(manual.readPage(manual.functionPage(QStringLiteral("mysql-connect"))).value_or(""),
             QByteArray("page"));
    QVERIFY(!manual.readPage(QStringLiteral("../secret.txt")));
    // From the manual folder this path cancels res and then climbs one level, landing on the real
    // secret.txt. The refusal therefore cannot be explained by a missing file.
    QVERIFY(!manual.readPage(QStringLiteral("res/../../secret.txt")));
    QVERIFY(!manual.readPage(QStringLiteral("link.html")));
    QVERIFY(!manual.hasPage(QStringLiteral("/etc/passwd")));
}

void TestPhpManual::urls()
{
    // The online address takes the raw word and does the underscore to dash change itself; a word
    // that is no valid name gives an empty address.
    QCOMPARE(TPhpManual::onlineUrl(QStringLiteral("mysql_connect")).toString(),
             QStringLiteral("https://www.php.net/manual/en/function.mysql-connect.php"));
    QVERIFY(TPhpManual::onlineUrl(QStringLiteral("a b")).isEmpty());
    QCOMPARE(TPhpManual::pageOfUrl(QUrl(QStringLiteral("https://example.com/x.html"))), QString());
    // The scheme is the manual's own here, so it is the climbing path that must be turned down.
    QCOMPARE(TPhpManual::pageOfUrl(QUrl(QStringLiteral("tessellon-manual:/res/../../x"))),
             QString());
}

QTEST_GUILESS_MAIN(TestPhpManual)
#include "tst_phpmanual.moc"
