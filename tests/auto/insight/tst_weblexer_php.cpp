// The web lexer against PHP's own tokenizer on real code bases: variables, strings, comments and
// doc comments must start and end where PHP says, in every file, at the PHP 5 level (with an
// attribute read as a comment). At the PHP 8 level open and close tags and the interpolations
// inside strings are compared too, tokens must cover every line byte for byte, and at least
// 99.9% of the files must agree in full.

#include "insight/weblexer.h"
#include "insight/webtokenizer.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace tessellon;

namespace {

struct Region {
    // V variable, S string, C comment, D doc comment; at the PHP 8 level also O open tag,
    // X close tag, I interpolation, and G where the tokens leave a gap or overlap
    char kind;
    qint64 start;
    qint64 end;
    bool operator==(const Region &) const = default;
};

QString describe(const Region &r, const QByteArray &bytes)
{
    const qint64 len = std::min<qint64>(r.end - r.start, 60);
    return QStringLiteral("%1 %2..%3 %4")
        .arg(QLatin1Char(r.kind))
        .arg(r.start)
        .arg(r.end)
        .arg(QString::fromLatin1(bytes.mid(r.start, len)).replace(u'\n', QStringLiteral("\\n")));
}

// Regions from the web lexer. The file is read as Latin-1 so that a character offset is the
// byte offset PHP reports; PHP treats bytes from 0x7f on as name characters, and so does the
// lexer.
QList<Region> lexerRegions(const QByteArray &bytes, int phpVersion)
{
    const QString text = QString::fromLatin1(bytes);
    QList<Region> regions;
    WebLexerOptions options;
    options.phpVersion = phpVersion;
    const bool level8 = phpVersion == 8;
    WebLexer lexer(options); // markup start, short tags on: what PHP does with a .php file
    lexer.resetRange();
    qint64 runStart = -1; // interpolation being read
    qint64 runEnd = -1;
    auto flushRun = [&] {
        if (runStart >= 0)
            regions.append(Region{'I', runStart, runEnd});
        runStart = -1;
    };
    qint64 lineStart = 0;
    qint64 open = -1;      // start of a string or comment spanning tokens
    char openKind = 0;
    qint64 heredocStart = -1;
    qint64 dollar = -1;
    const qint64 n = text.size();
    while (lineStart <= n) {
        qint64 lineEnd = lineStart;
        while (lineEnd < n && text.at(lineEnd) != u'\n' && text.at(lineEnd) != u'\r')
            ++lineEnd;
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        lexer.setLine(line, 1);
        qint64 covered = lineStart;
        for (; !lexer.eol(); lexer.next()) {
            const WebTokenKind k = lexer.tokenKind();
            const qint64 start = lineStart + lexer.tokenStart();
            const qint64 end = start + lexer.tokenLength();
            const int state = lexer.phpRangeState();
            if (level8) {
                if (start != covered || end <= start)
                    regions.append(Region{'G', covered, start});
                covered = end;
                if (k == WebTokenKind::MLTag && isPhpLanguage(lexer.language())) {
                    const QStringView t = lexer.tokenText();
                    if (t == u"<?" || t == u"?>")
                        regions.append(Region{t == u"<?" ? 'O' : 'X', start, start + 2});
                }
                if (open >= 0 || k == WebTokenKind::PhpString
                    || k == WebTokenKind::PhpStringSpecial) {
                    const bool interpolation = k == WebTokenKind::PhpStringSpecial
                        && lexer.tokenText().front() != u'\\';
                    if (interpolation && runStart >= 0 && runEnd == start) {
                        runEnd = end;
                    } else {
                        flushRun();
                        if (interpolation) {
                            runStart = start;
                            runEnd = end;
                        }
                    }
                }
            }
            if (k == WebTokenKind::PhpKey && lexer.phpKeyword() == PhpKwVariableSign) {
                dollar = start;
                continue;
            }
            if (k == WebTokenKind::PhpVariable && dollar >= 0)
                regions.append(Region{'V', dollar, end});
            dollar = -1;
            if (k == WebTokenKind::PhpSymbol && lexer.phpSymbol() == PhpSymHeredoc) {
                heredocStart = start;
                continue;
            }
            char kind = 0;
            if (k == WebTokenKind::PhpString || k == WebTokenKind::PhpStringSpecial)
                kind = 'S';
            else if (k == WebTokenKind::PhpComment)
                kind = 'C';
            else if (k == WebTokenKind::PhpDocComment || k == WebTokenKind::PhpDocCommentTag)
                kind = 'D';
            if (!kind)
                continue;
            if (open < 0) {
                open = kind == 'S' && heredocStart >= 0 ? heredocStart : start;
                openKind = kind;
                heredocStart = -1;
            }
            if (state == PhpStateComplete) {
                flushRun();
                regions.append(Region{openKind, open, end});
                open = -1;
            }
        }
        if (level8 && (lexer.tokenStart() + lineStart != lineEnd || covered != lineEnd))
            regions.append(Region{'G', covered, lineEnd});
        if (lineEnd >= n)
            break;
        lineStart = lineEnd + ((text.at(lineEnd) == u'\r' && lineEnd + 1 < n
                                && text.at(lineEnd + 1) == u'\n') ? 2 : 1);
    }
    return regions;
}

} // namespace

class TestWebLexerPhp : public QObject
{
    Q_OBJECT

private slots:
    void matchesPhpTokenizer_data();
    void matchesPhpTokenizer();
};

void TestWebLexerPhp::matchesPhpTokenizer_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("phpVersion");
    QTest::newRow("adodb") << QStringLiteral("/usr/share/php/adodb") << 5;
    QTest::newRow("geshi") << QStringLiteral("/usr/share/php-geshi") << 5;
    // Everything Debian installs there: adodb, Laravel's Illuminate, PHP-Parser, Symfony ...
    QTest::newRow("php 8: /usr/share/php") << QStringLiteral("/usr/share/php") << 8;
    QTest::newRow("php 8: geshi") << QStringLiteral("/usr/share/php-geshi") << 8;
    QTest::newRow("php 8: phpmyadmin") << QStringLiteral("/usr/share/phpmyadmin") << 8;
}

void TestWebLexerPhp::matchesPhpTokenizer()
{
    QFETCH(QString, root);
    QFETCH(int, phpVersion);
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        QSKIP("php is not installed");
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    if (files.isEmpty())
        QSKIP(qPrintable(root + QStringLiteral(" is not installed")));

    // One PHP process for all files; no php.ini (so no Xdebug), only the tokenizer extension.
    QProcess proc;
    proc.setProgram(php);
    proc.setArguments(QStringList{QStringLiteral("-n"), QStringLiteral("-d"),
                                  QStringLiteral("extension=tokenizer"), QStringLiteral("-d"),
                                  QStringLiteral("short_open_tag=1"), QStringLiteral("-d"),
                                  QStringLiteral("memory_limit=1G"),
                                  QStringLiteral(TESSELLON_TEST_DIR "/php_token_regions.php")}
                      + (phpVersion == 8 ? QStringList{QStringLiteral("--level8")}
                                         : QStringList{})
                      + files);
    proc.start();
    QVERIFY(proc.waitForStarted());
    QVERIFY(proc.waitForFinished(-1));
    QVERIFY2(proc.exitCode() == 0, proc.readAllStandardError().constData());
    const QList<QByteArray> out = proc.readAllStandardOutput().split('\n');

    QHash<QString, QList<Region>> expected;
    QList<Region> *current = nullptr;
    for (const QByteArray &line : out) {
        if (line.startsWith("FILE ")) {
            current = &expected[QString::fromUtf8(line.mid(5))];
        } else if (current && line.size() > 2) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3)
                current->append(Region{f[0].at(0), f[1].toLongLong(), f[2].toLongLong()});
        }
    }
    QCOMPARE(expected.size(), files.size());

    qint64 total = 0;
    QStringList failures;
    for (const QString &path : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QList<Region> want = expected.value(path);
        const QList<Region> got = lexerRegions(bytes, phpVersion);
        total += want.size();
        if (got == want)
            continue;
        qsizetype i = 0;
        while (i < got.size() && i < want.size() && got.at(i) == want.at(i))
            ++i;
        failures.append(QStringLiteral("%1\n    lexer: %2\n    php:   %3")
                            .arg(path,
                                 i < got.size() ? describe(got.at(i), bytes) : QString("-"),
                                 i < want.size() ? describe(want.at(i), bytes) : QString("-")));
    }
    qInfo("%lld regions in %lld files, %lld differ", total, qint64(files.size()),
          qint64(failures.size()));
    // At the PHP 8 level one file in a thousand may differ (PHP's lexer has corners, e.g.
    // "__halt_compiler" data, that a line lexer for an editor does not model).
    const qsizetype allowed = phpVersion == 8 ? files.size() / 1000 : 0;
    if (!failures.isEmpty() && failures.size() <= allowed)
        qInfo("%s", qPrintable(failures.mid(0, 10).join(u'\n')));
    if (failures.size() > allowed)
        QFAIL(qPrintable(failures.mid(0, 10).join(u'\n')
                         + QStringLiteral("\n%1 files differ").arg(failures.size())));
}

QTEST_GUILESS_MAIN(TestWebLexerPhp)
#include "tst_weblexer_php.moc"
