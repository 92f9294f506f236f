// Formats every PHP file of real code bases with the default profile, with a profile that
// flips every option and with the built-in PSR-12 profile. Each file must either fail with its text unchanged, or keep PHP's own
// token stream (whitespace aside) and still parse; formatting the result again changes nothing.
#include "beautifier/codeformat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessellon;

Q_DECLARE_METATYPE(TCodeFormatOptions)

namespace {

// Debian's adodb, geshi, Laravel, phpMyAdmin and PHP-Parser (tools/install-deps.sh).
const char *const kCodeBases[] = {"/usr/share/php/adodb", "/usr/share/php-geshi",
                                  "/usr/share/php/Illuminate", "/usr/share/phpmyadmin",
                                  "/usr/share/php/PhpMyAdmin", "/usr/share/php/PhpParser"};

TCodeFormatOptions flipped()
{
    TCodeFormatOptions o;
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        if (f.isBool)
            o.*f.boolMember = !(o.*f.boolMember);
    }
    o.IndentLen = 2;
    o.InitialIndent = 3;
    o.NewLineAfterPhpStart = 0;
    o.NewLineBeforePhpEnd = -1;
    o.MaxEmpytLines = -1;
    o.WordwrapStart = 10;
    o.WordwrapAfter = 40;
    return o;
}

QStringList phpFiles()
{
    QStringList files;
    for (const char *base : kCodeBases) {
        QDirIterator it(QString::fromLatin1(base), {QStringLiteral("*.php")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

QString readLatin1(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Latin-1 maps every byte to one character, so any file survives the round trip.
    return QString::fromLatin1(f.readAll());
}

// The first line where two texts differ, for the failure message.
QString firstDifference(const QString &a, const QString &b)
{
    const QStringList la = a.split(QLatin1Char('\n'));
    const QStringList lb = b.split(QLatin1Char('\n'));
    for (int i = 0; i < std::max(la.size(), lb.size()); ++i) {
        const QString x = la.value(i);
        const QString y = lb.value(i);
        if (x != y)
            return QStringLiteral("line %1: \"%2\" then \"%3\"").arg(i + 1).arg(x.trimmed(),
                                                                            y.trimmed());
    }
    return QString();
}

} // namespace

class TestFormatRealCode : public QObject
{
    Q_OBJECT
private slots:
    void realCode_data();
    void realCode();
};

void TestFormatRealCode::realCode_data()
{
    QTest::addColumn<TCodeFormatOptions>("options");
    QTest::newRow("default profile") << TCodeFormatOptions();
    QTest::newRow("every option flipped") << flipped();
    QTest::newRow("PSR-12") << psr12CodeFormatOptions();
}

void TestFormatRealCode::realCode()
{
    QFETCH(TCodeFormatOptions, options);
    const QStringList files = phpFiles();
    if (files.isEmpty())
        QSKIP("no real code bases installed (libphp-adodb, php-geshi)");

    QTemporaryDir out;
    QString list;
    int formatted = 0;
    int refused = 0;
    QStringList problems;
    TSynWebCodeFormat formatter;
    formatter.setOptions(options);
    for (const QString &path : files) {
        const QString input = readLatin1(path);
        QString result;
        QString error;
        if (!formatter.FormatText(input, &result, &error)) {
            ++refused;
            if (result != input)
                problems << path + QStringLiteral(": failed but changed the text");
            continue;
        }
        QString again;
        if (!formatter.FormatText(result, &again, &error))
            problems << path + QStringLiteral(": the result cannot be formatted again: ") + error;
        else if (again != result)
            problems << path + QStringLiteral(": formatting the result again changes it: ") +
                            firstDifference(result, again);
        const QString target = out.filePath(QString::number(formatted++) + QStringLiteral(".php"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(result.toLatin1());
        list += path + QLatin1Char('\t') + target + QLatin1Char('\n');
    }
    const QString listFile = out.filePath(QStringLiteral("list.txt"));
    QFile lf(listFile);
    QVERIFY(lf.open(QIODevice::WriteOnly));
    lf.write(list.toUtf8());
    lf.close();

    // -n keeps Xdebug out; the tokenizer is a shared module on Debian.
    QStringList args{QStringLiteral("-n"), QStringLiteral("-d"),
                     QStringLiteral("extension=tokenizer"), QStringLiteral("-d"),
                     QStringLiteral("memory_limit=1G"),
                     QStringLiteral(TESSELLON_TEST_DIR "/check_tokens.php"), listFile};
    if (options.LowerCaseKeywords)
        args << QStringLiteral("lower");
    if (options.RemoveComments || options.RemoveDocComments)
        args << QStringLiteral("nocomments");
    QProcess php;
    php.start(QStringLiteral("php"), args);
    QVERIFY(php.waitForFinished(300000));
    const QString report = QString::fromUtf8(php.readAllStandardOutput());
    QVERIFY2(php.exitCode() == 0, qPrintable(QString::fromUtf8(php.readAllStandardError())));
    QVERIFY2(report.contains(QStringLiteral("CHECKED %1").arg(formatted)), qPrintable(report));
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("MISMATCH")) || line.startsWith(QLatin1String("LINT")))
            problems << line;
    }
    qInfo("%d files formatted, %d refused", formatted, refused);
    // Refusing is for input that is not valid PHP: at most 1% of real files.
    QVERIFY2(refused * 100 <= files.size(), qPrintable(QStringLiteral("%1 of %2 files refused")
                                                           .arg(refused)
                                                           .arg(files.size())));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 30).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestFormatRealCode)
#include "tst_formatrealcode.moc"
