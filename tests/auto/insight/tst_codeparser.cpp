#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeoutline.h"
#include "insight/codeparser.h"

#include <QDir>
#include <QFile>
#include <QTest>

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

private:
    static QString outlineOf(const QString &path);
};

static QString fixtureDir()
{
    return QStringLiteral(TESSELLON_TEST_DIR "/code");
}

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
    if (qEnvironmentVariableIntValue("TESSELLON_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    QFile g(goldenPath);
    QVERIFY2(g.open(QIODevice::ReadOnly), qPrintable(goldenPath));
    const QString expected = QString::fromUtf8(g.readAll());
    if (actual != expected) {
        const QStringList a = actual.split(u'\n');
        const QStringList e = expected.split(u'\n');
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
    parser.parse(QStringList{"<?php " + QString(5000, u'}') + " class A {}"}, &file);
    QCOMPARE(file.listCount(CodeContainer::Classes), 1);
    QString deep = QStringLiteral("<?php function f() ") + QString(200, u'{');
    deep += QStringLiteral(" $x = 1; ") + QString(200, u'}') + QStringLiteral(" class B {}");
    parser.parse(QStringList{deep}, &file);
    QCOMPARE(file.listCount(CodeContainer::Classes), 1);
    QCOMPARE(file.list(CodeContainer::Classes)->get(0)->name, QByteArray("B"));
    const CodeItem *f = file.list(CodeContainer::Functions)->get(0);
    QCOMPARE(f->body->start.y, 1);
    QVERIFY(f->body->end.x > f->body->start.x);
}

QTEST_GUILESS_MAIN(TestCodeParser)
#include "tst_codeparser.moc"
