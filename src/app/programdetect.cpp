/*
 * Finds external programs, manuals and folders for the path settings by means of a table that
 * gives each setting key an ordered list of places to try. The first place that passes the check
 * for its kind wins, and an empty string means nothing was found. Callers pass in a
 * DetectEnvironment, so the install folder and search path can be chosen freely; current() builds
 * the one of the running process. detectPrograms() applies the whole table to the settings, while
 * detectProgram() looks up a single key without changing anything.
 */
#include "app/programdetect.h"

#include "app/settings.h"
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tessellon {

namespace {

// Decides both where a candidate's path starts from and which check it has to pass in
// firstCandidate().
enum class Kind {
    Installed,     // an executable below the program's folder
    InstalledFile, // a data file below the program's folder
    InstalledDir,  // a folder below the program's folder
    OnPath,        // an executable found on the search path
    File,          // an absolute file; '*' in a folder part matches any folder
    Dir,           // an absolute folder
};

// The path is relative to the install folder for the three Installed kinds, a bare program name
// for OnPath, and absolute for File and Dir.
struct Candidate
{
    Kind kind;
    const char *path;
};

// The order of the candidates is the order of preference. The list refers to its elements without
// owning them, so rules belong in a static table such as kRules.
struct ProgramRule
{
    const char *key;
    std::initializer_list<Candidate> candidates;
};

// Linux counterparts of the places the programs are usually installed. The settings for
// browsers that do not exist on this platform have no candidates.
const ProgramRule kRules[] = {
    {"edt_ftp.Text", {{Kind::OnPath, "filezilla"}}},
    {"edt_browser_ie.Text", {}},
    {"edt_browser_netscape.Text", {}},
    {"edt_browser_firefox.Text", {{Kind::OnPath, "firefox"}, {Kind::OnPath, "firefox-esr"}}},
    {"edt_browser_opera.Text", {{Kind::OnPath, "opera"}}},
    {"edt_browser_safari.Text", {}},
    {"edtLiveSyntaxPHP.Text",
     {{Kind::Installed, "PHP/php"}, {Kind::OnPath, "php"}, {Kind::File, "/usr/bin/php"}}},
    {"editDebugPathPHPInterpreter.Text",
     {{Kind::Installed, "PHP/php-cgi"}, {Kind::OnPath, "php-cgi"},
      {Kind::File, "/usr/bin/php-cgi"}}},
    {"editDebugPathIni.Text",
     {{Kind::InstalledFile, "PHP/php.ini"}, {Kind::File, "/etc/php/*/cgi/php.ini"},
      {Kind::File, "/etc/php/*/cli/php.ini"}, {Kind::File, "/etc/php.ini"}}},
    {"edt_xdebug_output.Text", {{Kind::InstalledDir, "PHP/tmp"}}},
    {"edt_php_debug.Text",
     {{Kind::Installed, "PHP/php-cgi"}, {Kind::OnPath, "php-cgi"},
      {Kind::File, "/usr/bin/php-cgi"}}},
    {"edt_php_configuration.Text",
     {{Kind::InstalledFile, "PHP/php.ini"}, {Kind::File, "/etc/php/*/cgi/php.ini"},
      {Kind::File, "/etc/php/*/cli/php.ini"}, {Kind::File, "/etc/php.ini"}}},
    {"edt_localserverpath.Text",
     {{Kind::Dir, "/var/www/html/"}, {Kind::Dir, "/srv/www/htdocs/"}, {Kind::Dir, "/srv/http/"}}},
    {"edt_documentation.Text",
     {{Kind::Installed, "PhpDocumentor/phpdoc"}, {Kind::OnPath, "phpdoc"}}},
    {"edtHelpPHP.Text", {{Kind::InstalledFile, "Help/php_manual_en.chm"}}},
    {"edtHelpHTML.Text", {{Kind::InstalledFile, "Help/html40.chm"}}},
    {"edtHelpCSS.Text", {{Kind::InstalledFile, "Help/css21.chm"}}},
    {"edtHelpJS.Text", {{Kind::InstalledFile, "Help/javscript15.chm"}}},
    {"edtHelpXML.Text", {{Kind::InstalledFile, "Help/pear_manual_en.chm"}}},
    {"edtSvnPath.Text", {}},
    {"edt_xdebug_viewer.Text", {{Kind::OnPath, "kcachegrind"}, {Kind::OnPath, "qcachegrind"}}},
    {"edt_textdiff_path.Text",
     {{Kind::Installed, "TextDiff/TextDiff"}, {Kind::OnPath, "meld"}, {Kind::OnPath, "kompare"}}},
};

bool isExecutableFile(const QString &path)
{
    // Folders usually carry the execute permission too, so that flag alone would let them through.
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

// Expands '*' folder parts ("/etc/php/*/cli/php.ini"), newest-looking name first.
QString firstMatchingFile(const QString &pattern)
{
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return QFileInfo(pattern).isFile() ? pattern : QString();
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'), star);
    const QString base = pattern.left(slash + 1);
    const qsizetype next = pattern.indexOf(QLatin1Char('/'), star);
    const QString rest = next < 0 ? QString() : pattern.mid(next);
    QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Reversed name order tries "8.3" before "8.1". A base folder that does not exist gives no
    // names and so no match.
    std::reverse(names.begin(), names.end());
    for (const QString &name : names) {
        // The call on the filled-in path checks the file, or expands the next "*" if the rest
        // holds one. A folder without the wanted file just leads on to the next name.
        const QString found = firstMatchingFile(base + name + rest);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString firstCandidate(const ProgramRule &rule, const DetectEnvironment &env)
{
    // A candidate that fails its check breaks out of the switch only, and the loop goes on to the
    // next one.
    for (const Candidate &c : rule.candidates) {
        const QString path = QString::fromLatin1(c.path);
        switch (c.kind) {
        case Kind::Installed:
            // Without an install folder the path would be taken relative to the current folder,
            // hence the check for empty. The two are joined without a separator, so the folder has
            // to end in "/".
            if (!env.installFolder.isEmpty() && isExecutableFile(env.installFolder + path))
                return env.installFolder + path;
            break;
        case Kind::InstalledFile:
            if (!env.installFolder.isEmpty() && QFileInfo(env.installFolder + path).isFile())
                return env.installFolder + path;
            break;
        case Kind::InstalledDir:
            if (!env.installFolder.isEmpty() && QFileInfo(env.installFolder + path).isDir())
                return env.installFolder + path;
            break;
        case Kind::OnPath: {
            // Follows the order of the search path, as a shell would.
            const QString found = findExecutable(path, env.pathFolders);
            if (!found.isEmpty())
                return found;
            break;
        }
        case Kind::File: {
            const QString found = firstMatchingFile(path);
            if (!found.isEmpty())
                return found;
            break;
        }
        case Kind::Dir:
            // Returned as the table spells it, with the trailing "/".
            if (QFileInfo(path).isDir())
                return path;
            break;
        }
    }
    return QString();
}

const ProgramRule *findRule(const QString &key)
{
    // Keys have to match exactly, including case. The result points into the static table and
    // stays valid.
    for (const ProgramRule &rule : kRules) {
        if (key == QLatin1String(rule.key))
            return &rule;
    }
    return nullptr;
}

} // namespace

DetectEnvironment DetectEnvironment::current()
{
    DetectEnvironment env;
    // The namespace is needed: inside this struct, the plain name means the data member.
    env.installFolder = tessellon::installFolder();
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    // An empty entry in PATH traditionally means the current folder; it is left out for the same
    // reason as relative ones.
    for (const QString &folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries would make the result depend on the current folder.
        if (QDir::isAbsolutePath(folder))
            env.pathFolders.append(folder);
    }
    return env;
}

QString findExecutable(const QString &name, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).filePath(name);
        // The folder order decides: a name present in two folders is taken from the earlier one.
        // The result is tidied, so "/usr/bin/../bin/php" comes back as "/usr/bin/php".
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QString detectProgram(const QString &key, const DetectEnvironment &env)
{
    const ProgramRule *rule = findRule(key);
    // An unknown key and a known key whose candidates are all absent both give an empty string.
    return rule ? firstCandidate(*rule, env) : QString();
}

QStringList detectableProgramKeys()
{
    QStringList keys;
    // Includes keys whose rule has no candidates on this platform.
    for (const ProgramRule &rule : kRules)
        keys.append(QString::fromLatin1(rule.key));
    return keys;
}

QStringList detectPrograms(Settings &settings, const DetectEnvironment &env)
{
    QStringList filled;
    // Brackets all the changes below. The loop has no early return, so endUpdate() is always
    // reached unless something throws; keep it that way.
    settings.beginUpdate();
    for (const ProgramRule &rule : kRules) {
        const QString key = QString::fromLatin1(rule.key);
        // A value of blanks only counts as empty and may be filled.
        if (!settings.text(key).trimmed().isEmpty())
            continue;
        const QString found = firstCandidate(rule, env);
        // A key is reported only if setValue() returns true.
        if (!found.isEmpty() && settings.setValue(key, found))
            filled.append(key);
    }
    settings.endUpdate();
    return filled;
}

QString detectPhpInterpreter(const DetectEnvironment &env)
{
    // Shares the rule of the live syntax check setting, so both find the same interpreter.
    return detectProgram(QStringLiteral("edtLiveSyntaxPHP.Text"), env);
}

QString detectTidy(const DetectEnvironment &env)
{
    // Tidy has no entry in the rule table, so detectPrograms() does not fill a setting for it. A
    // copy beside the program wins over one on the search path.
    const QString beside = env.installFolder + QLatin1String("tidy");
    if (!env.installFolder.isEmpty() && isExecutableFile(beside))
        return beside;
    return findExecutable(QStringLiteral("tidy"), env.pathFolders);
}

} // namespace tessellon
