// Highlighter choice by file name, dialog filters, locations and the recent-files file.
#include "app/documentlocation.h"
#include "app/filetypes.h"
#include "app/mru.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

Q_DECLARE_METATYPE(tessellon::HighlighterKind)

class TestFileTypes : public QObject
{
    Q_OBJECT
private slots:
    void highlighterChoice_data();
    void highlighterChoice();
    void dialogFilters();
    void locations_data();
    void locations();
    void recentFiles();
    void recentFilesFile();
};

void TestFileTypes::highlighterChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("intelligent");
    QTest::addColumn<HighlighterKind>("kind");
    using K = HighlighterKind;
    QTest::newRow(".cs is C#, not CSS") << "a.cs" << true << K::CSharp;
    QTest::newRow(".c is Perl (*.cgi wins)") << "main.c" << true << K::Perl;
    QTest::newRow(".PHP lower-cased") << "/x/INDEX.PHP" << false << K::Php;
    QTest::newRow(".PHP intelligent") << "INDEX.PHP" << true << K::Intelligent;
    QTest::newRow("html plain") << "a.html" << false << K::Html;
    QTest::newRow("html intelligent") << "a.shtm" << true << K::Intelligent;
    QTest::newRow("no extension") << "/home/u/Makefile" << true << K::None;
    QTest::newRow("trailing dot") << "name." << true << K::None;
    QTest::newRow("dot in folder only") << "/a.php/readme" << true << K::None;
    QTest::newRow("css") << "s.css" << true << K::Css;
    QTest::newRow("xsl is XML") << "t.xsl" << true << K::Xml;
    QTest::newRow("js") << "app.js" << true << K::JavaScript;
    QTest::newRow("rbw") << "x.rbw" << true << K::Ruby;
    QTest::newRow("tpl") << "page.tpl" << true << K::Smarty;
    QTest::newRow("sql") << "q.sql" << true << K::Sql;
    QTest::newRow("py") << "q.py" << true << K::Python;
    QTest::newRow("vbs") << "q.vbs" << true << K::VBScript;
    QTest::newRow("java") << "Q.java" << true << K::Java;
    QTest::newRow("unknown") << "notes.txt" << true << K::None;
}

void TestFileTypes::highlighterChoice()
{
    QFETCH(QString, name);
    QFETCH(bool, intelligent);
    QFETCH(HighlighterKind, kind);
    FileTypeSettings settings;
    settings.intelligentHighlighting = intelligent;
    QCOMPARE(chooseHighlighter(name, settings), kind);
}

void TestFileTypes::dialogFilters()
{
    const QList<DialogFilter> filters = tessellon::dialogFilters(FileTypeSettings());
    QCOMPARE(filters.size(), 15);
    // Entry numbers used by Save As are 1-based.
    QCOMPARE(filters[saveDialogChoice(HighlighterKind::Intelligent, {}).entry - 1].kind,
             HighlighterKind::Php);
    QCOMPARE(filters[saveDialogChoice(HighlighterKind::CSharp, {}).entry - 1].kind,
             HighlighterKind::CSharp);
    QCOMPARE(filters[saveDialogChoice(HighlighterKind::Xml, {}).entry - 1].kind,
             HighlighterKind::Xml);
    QCOMPARE(saveDialogChoice(HighlighterKind::None, QStringLiteral("html")).suffix,
             QStringLiteral("html"));
    // The odd HTML default still gives clean patterns.
    QCOMPARE(filters[2].text, QStringLiteral("HTML (*.htm *.html *.xhtml *.shtml *.shtm)"));
    QVERIFY(filters[13].text.startsWith(QStringLiteral("All Formats (*.php ")));
    QVERIFY(filters[13].text.contains(QStringLiteral(" *.txt ")));
    QCOMPARE(filters[14].text, QStringLiteral("All Files (*.*)"));
}

void TestFileTypes::locations_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("port filled in") << "ftp://bob@example.org/www/a.php"
                                    << "ftp://bob@example.org:21/www/a.php";
    QTest::newRow("password removed") << "ftp://bob:secret@example.org:2121/a.php"
                                      << "ftp://bob@example.org:2121/a.php";
    QTest::newRow("unparsable ftp") << "ftp://" << "";
    QTest::newRow("local cleaned") << "/tmp/a/../b//c.php" << "/tmp/b/c.php";
}

void TestFileTypes::locations()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(normalizeLocation(in), out);
}

void TestFileTypes::recentFiles()
{
    RecentFiles mru;
    for (int i = 1; i <= 21; ++i)
        mru.add(QStringLiteral("/p/f%1.php").arg(i));
    QCOMPARE(mru.items().size(), 20);
    QCOMPARE(mru.items().first(), QStringLiteral("/p/f21.php"));
    QCOMPARE(mru.items().last(), QStringLiteral("/p/f2.php"));
    mru.add(QStringLiteral("/p/f10.php")); // moves to the top, no duplicate
    QCOMPARE(mru.items().first(), QStringLiteral("/p/f10.php"));
    QCOMPARE(mru.items().size(), 20);
    mru.add(QStringLiteral("/p/F10.php")); // local paths are case-sensitive
    QCOMPARE(mru.items().size(), 20);
    QCOMPARE(mru.items().at(1), QStringLiteral("/p/f10.php"));
    mru.add(QStringLiteral("ftp://u:pw@h/x.php"));
    mru.add(QStringLiteral("FTP://U@H:21/x.php")); // not "ftp://": a relative local name
    QVERIFY(!mru.items().join(u'|').contains(QStringLiteral("pw")));
    mru.add(QStringLiteral("ftp://u@H:21/x.php")); // same server, other letter case
    QCOMPARE(mru.items().count(QStringLiteral("ftp://u@h:21/x.php"))
                 + mru.items().count(QStringLiteral("ftp://u@H:21/x.php")),
             1);
    QCOMPARE(RecentFiles::menuCaption(0, QStringLiteral("/a&b")), QStringLiteral("&1 /a&&b"));
    QCOMPARE(RecentFiles::menuCaption(9, QStringLiteral("/x")), QStringLiteral("&A /x"));
}

void TestFileTypes::recentFilesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mru.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Other]\r\nkeep=1\r\n[MRU]\r\nMRU2=/b.php\r\nMRU1=/a.php\r\nMRU3=\r\n"
                   "MRU30=/z.php\r\n");
    }
    RecentFiles mru;
    QVERIFY(mru.load(path));
    QCOMPARE(mru.items(), QStringList({"/a.php", "/b.php", "/z.php"}));
    mru.remove(QStringLiteral("/z.php"));
    QVERIFY(mru.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[MRU]\r\nMRU1=/a.php\r\nMRU2=/b.php\r\n"));
    QVERIFY(!text.contains("MRU3") && !text.contains("MRU30"));
    QVERIFY(text.contains("[Other]\r\nkeep=1\r\n"));
}

QTEST_GUILESS_MAIN(TestFileTypes)
#include "tst_filetypes.moc"
