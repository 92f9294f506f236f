/*
 * Compares the parser with PHP's tokenizer file by file and demands equality, then feeds the same
 * parser damaged input. initTestCase runs the PHP script once over all files and stores sorted
 * lines per path; sameAsTokenizer gets one data row per file and compares them with the sorted
 * output of modelLines. mutatedFilesNeverHang needs only the file list: it reuses one parser and
 * container for all its input and finally checks that no item is left in the manager.
 */
#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeparser.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <map>

using namespace tessellon;

// The parser against real old-style code (Debian's ADOdb and GeSHi packages): classes,
// interfaces, functions, methods and their parameters must equal what PHP's own tokenizer
// finds (oracle_decls.php). Also: mutated real files never crash or hang the parser.
class TestCodeOracle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTokenizer_data();
    void sameAsTokenizer();
    void mutatedFilesNeverHang();

private:
    QMap<QString, QStringList> m_oracle; // file -> sorted declaration lines
    QStringList m_files;
};

static QStringList phpFilesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Each parameter becomes name:reference:optional, so a required by-reference parameter followed by
// an optional by-value one reads name:1:0,name:0:1. For parameters, nextSame links to the next one
// in the list. No parameters gives "-", which keeps the field from being empty.
static QString paramText(const CodeItem *f)
{
    QStringList parts;
    for (const CodeItem *p = f->firstParam; p; p = p->nextSame)
        parts << QStringLiteral("%1:%2:%3")
                     .arg(QString::fromUtf8(p->name))
                     .arg(p->byReference() ? 1 : 0)
                     .arg(p->optional() ? 1 : 0);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(u',');
}

// Walks the tree recursively and appends to out in model order; the caller sorts, so the order of
// the visits does not matter. The owner is the plain class name for methods and "-" for everything
// else.
static void modelLines(const CodeContainer *c, const QString &owner, QStringList &out)
{
    auto each = [](const CodeItemSortedList *l, auto f) {
        if (!l)
            return;
        for (const CodeItem *first : l->items())
            for (const CodeItem *i = first; i; i = i->nextSame)
                f(i);
    };
    each(c->list(CodeContainer::Functions), [&](const CodeItem *f) {
        out << QStringLiteral("function\t%1\t%2\t%3\t%4")
                   .arg(owner, QString::fromUtf8(f->name)).arg(f->y).arg(paramText(f));
        // Functions declared inside a body are reported without an owner, even when the body is a
        // method's. Abstract and interface methods may have no body to enter.
        if (f->body)
            modelLines(f->body, QStringLiteral("-"), out);
    });
    for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces}) {
        each(c->list(id), [&](const CodeItem *k) {
            // Returning here also avoids descending into the container of such an entry.
            if (k->y == 0)
                return; // "self" and "parent" of method bodies
            // Type lines use the same five fields as function lines, with "-" for owner and
            // parameters, for example class, -, Foo, 12, -.
            out << QStringLiteral("%1\t-\t%2\t%3\t-")
                       .arg(id == CodeContainer::Classes ? "class" : "interface",
                            QString::fromUtf8(k->name))
                       .arg(k->y);
            modelLines(k->container, QString::fromUtf8(k->name), out);
        });
    }
}

// A file that cannot be opened gives an empty list, which the mutation test skips.
static QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return codeSplitLines(codeDecodeFileBytes(f.readAll()));
}

void TestCodeOracle::initTestCase()
{
    for (const QString &dir : {QStringLiteral("/usr/share/php/adodb"),
                               QStringLiteral("/usr/share/php-geshi")})
        m_files << phpFilesUnder(dir);
    if (m_files.isEmpty())
        QSKIP("libphp-adodb and php-geshi are not installed (tools/install-deps.sh)");
    QProcess php;
    // The paths are passed as arguments, and the script must echo them unchanged after "file",
    // since they are the keys sameAsTokenizer looks up.
    php.start(QStringLiteral("php"),
              QStringList{QStringLiteral(TESSELLON_TEST_DIR "/oracle_decls.php")} + m_files);
    QVERIFY(php.waitForFinished(120000));
    QCOMPARE(php.exitCode(), 0);
    QString current;
    for (const QString &line : QString::fromUtf8(php.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("file\t")))
            current = line.mid(5);
        else if (!line.isEmpty())
            m_oracle[current] << line;
    }
    // Both sides are sorted so that plain list equality compares them regardless of order while
    // still counting duplicates.
    for (QStringList &l : m_oracle)
        l.sort();
}

void TestCodeOracle::sameAsTokenizer_data()
{
    QTest::addColumn<QString>("file");
    // One row per file, named by its path, so a failure names the file and a single file can be
    // run alone.
    for (const QString &f : std::as_const(m_files))
        QTest::newRow(qPrintable(f)) << f;
}

void TestCodeOracle::sameAsTokenizer()
{
    QFETCH(QString, file);
    CodeItemManager manager;
    CodeFileContainer container(&manager);
    CodeParser parser(&manager);
    parser.parse(readLines(file), &container);
    QStringList ours;
    modelLines(&container, QStringLiteral("-"), ours);
    ours.sort();
    const QStringList expected = m_oracle.value(file);
    if (ours == expected)
        return;
    // Reached only on a mismatch. Each list is cut to eight lines to keep the message readable.
    QStringList onlyOurs, onlyOracle;
    for (const QString &l : ours)
        if (!expected.contains(l))
            onlyOurs << l;
    for (const QString &l : expected)
        if (!ours.contains(l))
            onlyOracle << l;
    QFAIL(qPrintable(QStringLiteral("parser only:\n  %1\noracle only:\n  %2")
                         .arg(onlyOurs.mid(0, 8).join(QLatin1String("\n  ")),
                              onlyOracle.mid(0, 8).join(QLatin1String("\n  ")))));
}

void TestCodeOracle::mutatedFilesNeverHang()
{
    // Truncated files (cut at many points, so that strings, comments, heredocs and blocks
    // end early) and files with shuffled lines. A fixed seed keeps failures reproducible.
    QRandomGenerator rng(20261214);
    CodeItemManager manager;
    CodeFileContainer container(&manager);
    CodeParser parser(&manager);
    int runs = 0;
    // Every seventh file is enough variety and keeps the run short. Each one that has lines adds
    // six runs, four truncated, one shuffled and one noise.
    for (int i = 0; i < m_files.size(); i += 7) {
        const QStringList lines = readLines(m_files[i]);
        if (lines.isEmpty())
            continue;
        for (int cut = 0; cut < 4; ++cut) {
            // bounded(n) yields 0 to n-1, so adding 1 keeps between one line and all of them, and
            // last() below always has an element.
            QStringList truncated = lines.mid(0, int(rng.bounded(lines.size())) + 1);
            QString &last = truncated.last();
            // The cut may fall anywhere from 0 to the full length. The +1 also keeps the bound
            // above zero for an empty line.
            last.truncate(int(rng.bounded(last.size() + 1)));
            parser.parse(truncated, &container);
            ++runs;
        }
        QStringList shuffled = lines;
        // A Fisher-Yates shuffle: position k swaps with a random position from 0 to k, so every
        // line is kept and only the order changes.
        for (int k = int(shuffled.size()) - 1; k > 0; --k)
            shuffled.swapItemsAt(k, int(rng.bounded(k + 1)));
        parser.parse(shuffled, &container);
        // Braces and tags only, in a random order.
        QStringList noise;
        // The pattern has 35 characters and the cut is 0 to 39, so lines range from empty to the
        // whole pattern, including its embedded line break.
        for (int k = 0; k < 200; ++k)
            noise << QStringLiteral("<?php } { ?> /** */ /**/ \"${ <<<X\n}").left(
                int(rng.bounded(40)));
        parser.parse(noise, &container);
        runs += 2;
    }
    container.clear();
    // At six runs per file, at least nine sampled files must have had lines (54 runs); eight would
    // give only 48.
    QVERIFY(runs > 50);
    // The container still exists here, so it has to be cleared first; a count above zero would
    // mean that some parse lost track of its items.
    QCOMPARE(manager.itemCount(), qint64(0));
}

QTEST_GUILESS_MAIN(TestCodeOracle)
#include "tst_codeoracle.moc"
