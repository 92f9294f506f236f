/*
 * Checks the code model against PHP-Parser by reducing both sides to tab-separated declaration
 * lines and comparing them as multisets, file by file. initTestCase collects the file list, sends
 * it to one PHP process and splits its output into expected lines per file plus a set of rejected
 * files. sameAsPhpParser then parses each remaining file, has modelLines flatten the container
 * tree, and adds the counts up per category. The first field of a line is its category, so the
 * line layout here and in the PHP script must stay identical. Ratios are judged once at the end
 * over all files, so a single differing file does not fail the test by itself.
 */
#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeparser.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <map>

using namespace tessellon;

// The code model against nikic/PHP-Parser (Debian's php-parser) over real PHP 7/8 code: every
// PHP file of the libraries under /usr/share/php (Laravel's Illuminate packages, Symfony,
// PHP-Parser itself ...) and of phpMyAdmin. Per category (class-like types by qualified name,
// methods with owner, visibility and body lines, functions, constants, properties) the
// declarations our parser finds must match the reference's with at least 99.5% recall and
// 99.5% precision. The reference runs once, in one PHP process, over all files.
class TestCodeModelOracle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsPhpParser();

private:
    QStringList m_files;
    // Files without declarations have no entry, so value() yields an empty list for them and
    // whatever our parser finds there lowers precision.
    QHash<QString, QStringList> m_oracle; // file -> declaration lines
    QSet<QString> m_unparsable;           // files the reference rejects
};

// Canonical paths make two links to one file compare equal, which the duplicate check in
// initTestCase relies on. A dangling link gives an empty string, which the caller filters out.
static QStringList phpFilesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).canonicalFilePath();
    return files;
}

// Without a private or protected flag the result is public, so implicit visibility and an explicit
// "public" give the same text. A protected static method becomes "protected,static"; constants are
// asked for with withStatic false and never get the suffix.
static QString visibility(uint8_t flags, bool withStatic)
{
    QString v = (flags & CodeFlagPrivate)     ? QStringLiteral("private")
                : (flags & CodeFlagProtected) ? QStringLiteral("protected")
                                              : QStringLiteral("public");
    if (withStatic && (flags & CodeFlagStatic))
        v += QStringLiteral(",static");
    return v;
}

// The same lines as oracle_phpparser.php prints, from our model.
static QStringList modelLines(CodeFileContainer *file)
{
    QStringList out;
    // The list may be null when a container has no such declarations. Each entry of items() is the
    // head of a nextSame chain, and walking the chain keeps repeated declarations of one name,
    // such as a function declared in both branches of an if.
    auto each = [](const CodeItemSortedList *l, auto f) {
        if (!l)
            return;
        for (const CodeItem *first : l->items())
            for (const CodeItem *i = first; i; i = i->nextSame)
                f(i);
    };
    // Only the end line is compared. A declaration without a body, such as an abstract method, or
    // a body whose start line is 0 gives "-".
    auto endOf = [](const CodeContainer *body) {
        return body && body->start.y ? QString::number(body->end.y) : QStringLiteral("-");
    };
    // forEachContainer supplies the containers, so nothing recurses here. Types are reported from
    // whichever container declares them, while the Functions list means plain functions or methods
    // depending on the container's type.
    file->forEachContainer([&](CodeContainer *c) {
        const bool classLike = c->type() == CodeContainerType::Class
                               || c->type() == CodeContainerType::Interface;
        each(c->list(CodeContainer::Classes), [&](const CodeItem *k) {
            if (k->y == 0)
                return; // "self" and "parent" of method bodies
            // Traits and enums share the Classes list with classes and are told apart only by
            // kind.
            const char *word = k->kind == CodeItemKind::Trait ? "trait"
                               : k->kind == CodeItemKind::Enum ? "enum" : "class";
            out << QStringLiteral("type\t%1\t%2\t%3\t%4")
                       .arg(QLatin1String(word), QString::fromUtf8(k->qualifiedName()))
                       .arg(k->y).arg(endOf(k->container));
        });
        each(c->list(CodeContainer::Interfaces), [&](const CodeItem *k) {
            out << QStringLiteral("type\tinterface\t%1\t%2\t%3")
                       .arg(QString::fromUtf8(k->qualifiedName()))
                       .arg(k->y).arg(endOf(k->container));
        });
        // Outside a class or interface only functions are reported; the return keeps constants and
        // variables of such scopes, local variables for instance, out of the constant and property
        // categories.
        if (!classLike) {
            each(c->list(CodeContainer::Functions), [&](const CodeItem *f) {
                out << QStringLiteral("function\t%1\t%2\t%3")
                           .arg(QString::fromUtf8(f->qualifiedName()))
                           .arg(f->y).arg(endOf(f->body));
            });
            return;
        }
        // The cast depends on the classLike test above. The owner supplies the qualified name that
        // starts every member line, so a container without one is skipped.
        auto *owner = static_cast<CodePhpFunctionContainer *>(c)->owner();
        if (!owner)
            return;
        const QString q = QString::fromUtf8(owner->qualifiedName());
        each(c->list(CodeContainer::Functions), [&](const CodeItem *f) {
            out << QStringLiteral("method\t%1\t%2\t%3\t%4\t%5")
                       .arg(q, QString::fromUtf8(f->name), visibility(f->flags, true))
                       .arg(f->y).arg(endOf(f->body));
        });
        each(c->list(CodeContainer::Constants), [&](const CodeItem *k) {
            out << QStringLiteral("constant\t%1\t%2\t%3")
                       .arg(q, QString::fromUtf8(k->name), visibility(k->flags, false));
        });
        each(c->list(CodeContainer::Variables), [&](const CodeItem *v) {
            out << QStringLiteral("property\t%1\t%2\t%3")
                       .arg(q, QString::fromUtf8(v->name), visibility(v->flags, true));
        });
    });
    return out;
}

void TestCodeModelOracle::initTestCase()
{
    // A skip raised in initTestCase skips the whole test class, so no test function runs with an
    // empty oracle.
    if (!QFile::exists(QStringLiteral("/usr/share/php/PhpParser/autoload.php")))
        QSKIP("php-parser is not installed (tools/install-deps.sh)");
    QSet<QString> seen;
    // The set guards against a file reachable from both directories being counted twice.
    for (const QString &dir : {QStringLiteral("/usr/share/php"),
                               QStringLiteral("/usr/share/phpmyadmin")})
        for (const QString &f : phpFilesUnder(dir))
            if (!f.isEmpty() && !seen.contains(f)) {
                seen.insert(f);
                m_files << f;
            }
    m_files.sort();
    // A low count means packages are missing, and ratios over a few files would say little.
    QVERIFY2(m_files.size() > 1000, "expected the Laravel, PHP-Parser and phpMyAdmin sources");

    // No php.ini: no debugger extension slowing PHP down, only the tokenizer it needs.
    QProcess php;
    php.start(QStringLiteral("php"),
              {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("extension=tokenizer"),
               QStringLiteral("-d"), QStringLiteral("memory_limit=2G"),
               QStringLiteral(TESSELLON_TEST_DIR "/oracle_phpparser.php")});
    QVERIFY(php.waitForStarted());
    // The paths go through standard input, one per line, which avoids the length limit of a
    // command line. Closing the write channel gives the script its end of input; without it a
    // script reading to the end would wait until the timeout.
    php.write(m_files.join(u'\n').toUtf8() + '\n');
    php.closeWriteChannel();
    QVERIFY(php.waitForFinished(600000));
    QCOMPARE(php.exitCode(), 0);
    QString current;
    const QString output = QString::fromUtf8(php.readAllStandardOutput());
    // The output is grouped: a "file" line sets the current path, and the lines after it belong to
    // that path until the next one. The 5 is the length of "file" plus the tab.
    for (QStringView line : QStringView(output).split(u'\n')) {
        if (line.startsWith(u"file\t"))
            current = line.mid(5).toString();
        else if (line.startsWith(u"error\t"))
            m_unparsable.insert(current);
        else if (!line.isEmpty())
            m_oracle[current] << line.toString();
    }
    QVERIFY(m_oracle.size() > 1000);
}

void TestCodeModelOracle::sameAsPhpParser()
{
    struct Tally {
        qint64 ours = 0, theirs = 0, matched = 0;
        QStringList onlyOurs, onlyTheirs;
    };
    // An ordered map, so the report lists categories by name. An entry appears as soon as either
    // side has a line of that category.
    std::map<QString, Tally> tally;
    // The manager is declared first so that it is destroyed after the parser and the container
    // that hold its address. All three are reused for every file, which needs parse() to replace
    // the previous content.
    CodeItemManager manager;
    CodeParser parser(&manager);
    CodeFileContainer container(&manager);
    int files = 0;
    for (const QString &path : std::as_const(m_files)) {
        // Counting our declarations in a file the reference rejected would lower precision without
        // any reference to compare with.
        if (m_unparsable.contains(path))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = codeDecodeFileBytes(f.readAll());
        parser.parse(codeSplitLineViews(text), &container);
        ++files;
        // Counts rather than sets, so that identical lines, such as two equal declarations on one
        // source line, must occur equally often on both sides.
        QHash<QString, int> ours;
        for (const QString &l : modelLines(&container))
            ++ours[l];
        QHash<QString, int> theirs;
        for (const QString &l : m_oracle.value(path))
            ++theirs[l];
        auto category = [](const QString &l) { return l.left(l.indexOf(u'\t')); };
        for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
            Tally &t = tally[category(it.key())];
            // A line we have twice and the reference once adds 2 to ours, 1 to theirs and 1 to
            // matched, which is one false find and no miss.
            const int common = std::min(it.value(), theirs.value(it.key()));
            t.ours += it.value();
            t.matched += common;
            if (it.value() > common && t.onlyOurs.size() < 12)
                t.onlyOurs << path + u'\t' + it.key();
        }
        // Only theirs is added here; matched was completed in the loop above, and adding it again
        // would double it.
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            Tally &t = tally[category(it.key())];
            t.theirs += it.value();
            if (it.value() > ours.value(it.key()) && t.onlyTheirs.size() < 12)
                t.onlyTheirs << path + u'\t' + it.key();
        }
    }
    container.clear();
    QString failures;
    for (const auto &[name, t] : tally) {
        // An empty side counts as perfect to avoid dividing by zero. The other ratio still catches
        // the mismatch: 0 reference lines and 5 of ours give recall 1 but precision 0.
        const double recall = t.theirs ? double(t.matched) / double(t.theirs) : 1.0;
        const double precision = t.ours ? double(t.matched) / double(t.ours) : 1.0;
        qInfo("%-9s reference %6lld  ours %6lld  recall %.4f  precision %.4f",
              qPrintable(name), t.theirs, t.ours, recall, precision);
        for (const QString &l : t.onlyOurs.mid(0, 4))
            qInfo("  only ours: %s", qPrintable(l));
        for (const QString &l : t.onlyTheirs.mid(0, 4))
            qInfo("  only the reference: %s", qPrintable(l));
        // With 1000 reference lines, 5 misses give exactly 0.995 and pass, 6 fail. Failures are
        // gathered so that every category is printed before the test ends.
        if (recall < 0.995 || precision < 0.995)
            failures += QStringLiteral("\n%1: recall %2, precision %3\n  only ours:\n    %4"
                                       "\n  only the reference:\n    %5")
                            .arg(name).arg(recall).arg(precision)
                            .arg(t.onlyOurs.join(QLatin1String("\n    ")),
                                 t.onlyTheirs.join(QLatin1String("\n    ")));
    }
    qInfo("%d files compared, %d the reference could not parse", files,
          int(m_unparsable.size()));
    // The five are type, function, method, constant and property. A category that neither side
    // reported has no tally entry and so could not fail by its ratios.
    QVERIFY(tally.size() >= 5);
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

QTEST_GUILESS_MAIN(TestCodeModelOracle)
#include "tst_codemodeloracle.moc"
