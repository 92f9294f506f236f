/*
 * Checks how paths to external programs are found and put into empty settings. A DetectEnvironment
 * holds the install folder and the list of folders to search, so a test decides what detection can
 * see by creating small files in a temporary folder. detectPrograms() writes what it finds into a
 * Settings object and returns the keys it filled, while detectProgram() answers for one key
 * without needing such an object.
 */
#include "app/programdetect.h"
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

namespace {

// Creates the parent folders first, since opening a file for writing does not. It returns false if
// the file cannot be opened.
bool makeFile(const QString &path, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n");
    f.close();
    // The execute bit is added to the existing permissions, because detection tells programs from
    // plain files by it.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    return true;
}

} // namespace

class TestProgramDetect : public QObject
{
    Q_OBJECT
private slots:
    void fillsEmptyPhpPathWithRealPhp();
    void neverOverwritesSetValue_data();
    void neverOverwritesSetValue();
    void candidatesInOrder_data();
    void candidatesInOrder();
};

// Uses the interpreter of the machine, and is skipped where there is none at /usr/bin/php.
void TestProgramDetect::fillsEmptyPhpPathWithRealPhp()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/php")).isExecutable())
        QSKIP("no PHP interpreter at /usr/bin/php");
    QTemporaryDir install;
    // The first member is the install folder with a closing slash, the second the search path. The
    // install folder is empty here, so a hit can only come from /usr/bin.
    DetectEnvironment env{install.path() + QLatin1Char('/'), {QStringLiteral("/usr/bin")}};
    Settings s;
    const QStringList filled = detectPrograms(s, env);
    QVERIFY(filled.contains(QStringLiteral("edtLiveSyntaxPHP.Text")));
    QCOMPARE(s.text(u"edtLiveSyntaxPHP.Text"), QStringLiteral("/usr/bin/php"));
    QCOMPARE(detectPhpInterpreter(env), QStringLiteral("/usr/bin/php"));
    // Nothing is found beside the program, so those settings stay empty.
    QCOMPARE(s.text(u"edtHelpPHP.Text"), QString());
    QCOMPARE(s.text(u"edt_xdebug_output.Text"), QString());
    // A second run changes nothing.
    QCOMPARE(detectPrograms(s, env), QStringList());
}

// The rows include a path that does not exist and a bare name: whatever the user entered is kept,
// whether or not it leads to a program.
void TestProgramDetect::neverOverwritesSetValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("other program") << "/opt/php/bin/php";
    QTest::newRow("missing file") << "/nonexistent/php";
    QTest::newRow("relative") << "php";
}

void TestProgramDetect::neverOverwritesSetValue()
{
    QFETCH(QString, value);
    QTemporaryDir install;
    // An executable candidate is put beside the program, so detection has something to offer.
    // Without it the test could pass merely because nothing was found.
    QVERIFY(makeFile(install.filePath(QStringLiteral("PHP/php")), true));
    DetectEnvironment env{install.path() + QLatin1Char('/'), {QStringLiteral("/usr/bin")}};
    Settings s;
    QVERIFY(s.setValue(u"edtLiveSyntaxPHP.Text", value));
    const QStringList filled = detectPrograms(s, env);
    QVERIFY(!filled.contains(QStringLiteral("edtLiveSyntaxPHP.Text")));
    QCOMPARE(s.text(u"edtLiveSyntaxPHP.Text"), value);
}

// Each row lists the files to create, the setting to look at and the path that should be chosen.
void TestProgramDetect::candidatesInOrder_data()
{
    QTest::addColumn<QStringList>("files");      // relative to the install folder; '*' = exe
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");       // relative to the install folder, or absolute

    QTest::newRow("php beside the program first")
        << QStringList{"*PHP/php"} << "edtLiveSyntaxPHP.Text" << "PHP/php";
    // A file without the execute bit does not end the search, which goes on to the next candidate
    // in the bin folder.
    QTest::newRow("non-executable php skipped")
        << QStringList{"PHP/php", "*bin/php"} << "edtLiveSyntaxPHP.Text" << "bin/php";
    QTest::newRow("ini beside the program")
        << QStringList{"PHP/php.ini"} << "editDebugPathIni.Text" << "PHP/php.ini";
    // The file x exists only so that its folder PHP/tmp is created, as the folder is the result
    // looked for.
    QTest::newRow("profiler output folder")
        << QStringList{"PHP/tmp/x"} << "edt_xdebug_output.Text" << "PHP/tmp";
    QTest::newRow("manual") << QStringList{"Help/php_manual_en.chm"} << "edtHelpPHP.Text"
                            << "Help/php_manual_en.chm";
    QTest::newRow("cachegrind viewer on path")
        << QStringList{"*bin/kcachegrind"} << "edt_xdebug_viewer.Text" << "bin/kcachegrind";
    // A setting can have several program names. With only firefox-esr present, that later name is
    // found.
    QTest::newRow("second browser name")
        << QStringList{"*bin/firefox-esr"} << "edt_browser_firefox.Text" << "bin/firefox-esr";
    // A matching file is present, yet the result is empty, because this setting has no names to
    // search for.
    QTest::newRow("no candidates") << QStringList{"*bin/iexplore"} << "edt_browser_ie.Text"
                                   << "";
}

void TestProgramDetect::candidatesInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir install;
    const QString root = install.path() + QLatin1Char('/');
    for (QString f : files) {
        // The star only marks the file as executable, so it is removed before the path is built:
        // "*bin/php" becomes "bin/php" under the root.
        const bool exe = f.startsWith(QLatin1Char('*'));
        if (exe)
            f.remove(0, 1);
        QVERIFY(makeFile(root + f, exe));
    }
    // Only the temporary bin folder is searched, so the machine's own programs do not count.
    DetectEnvironment env{root, {root + QStringLiteral("bin")}};
    // An empty expectation must stay empty. With the root put in front it would name the install
    // folder itself.
    const QString want = expected.isEmpty() ? QString() : root + expected;
    // These two keys are asked for directly, and the others are read back from the settings after
    // a full detection run.
    if (key == QLatin1String("editDebugPathIni.Text")
        || key == QLatin1String("edtLiveSyntaxPHP.Text")) {
        QCOMPARE(detectProgram(key, env), want);
    } else {
        Settings s;
        detectPrograms(s, env);
        QCOMPARE(s.text(key), want);
    }
    // No row creates a tidy program, so this must come back empty each time.
    QCOMPARE(detectTidy(env), QString());
}

QTEST_GUILESS_MAIN(TestProgramDetect)
#include "tst_settings_detect.moc"
