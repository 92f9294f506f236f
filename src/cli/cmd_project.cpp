// tessellon-cli project list|show NAME: the user's projects and one project's stored tree,
// read from the per-user data folder without changing anything (an older "projects.xml"
// alone is converted in memory only). Passwords are never printed.
#include "cli/clicommand.h"
#include "common/paths.h"
#include "projects/projectsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace tessellon;

namespace {

// Loads the stored projects into memory and prints them either as a list or as the details of one
// project. The command at the end of the file picks list or show by its arguments, and both start
// with readDocument, which chooses between the current and the older file. A missing file is no
// error and leaves the document empty. After its fields and filter rules, show walks the workspace
// tree from the root through the recursive printItem. Output is separated by tabs except for the
// tree, which is indented.
bool readDocument(TProjectsDocument &doc, QTextStream &err)
{
    QString error;
    const QString folder = userDataFolder(&error);
    if (folder.isEmpty()) {
        err << "project: " << error << "\n";
        return false;
    }
    TProjectSecrets secrets;
    secrets.useSecretService = false; // nothing here shows a password
    const QString current = QDir(folder).filePath(QLatin1String(kProjectsFileName));
    const QString older = QDir(folder).filePath(QLatin1String(kOldProjectsFileName));
    QString path = current;
    bool oldLayout = false;
    // The older file is used only when the current one is missing; with both present the current
    // one wins. With neither, path still names the current file and the check below returns true.
    if (!QFileInfo::exists(current) && QFileInfo::exists(older)) {
        path = older;
        oldLayout = true;
    }
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "project: " << path << ": " << file.errorString() << "\n";
        return false;
    }
    const QByteArray xml = file.readAll();
    // Each layout has its own reader. Both fill doc and error in the same way, so the message
    // below serves either.
    const bool ok = oldLayout ? TProjectsMigration::convert(xml, doc, &error)
                              : doc.fromXml(xml, &error, secrets);
    if (!ok)
        err << "project: " << path << ": " << error << "\n";
    return ok;
}

// The usage value is used directly as an index, so it has to stay within 0 to 3 and the names have
// to keep this order: 2 gives "project".
QString usageText(const TProjectFilterRule &rule)
{
    static const char *names[] = {"none", "parser", "project", "both"};
    return QString::fromLatin1(names[rule.usage()]);
}

// Writes one line per rule in stored order and nothing for an empty list. The list name is
// repeated on each line so that a line can be understood alone.
void printRules(QTextStream &out, const char *list, const QList<TProjectFilterRule> &rules)
{
    for (const TProjectFilterRule &rule : rules) {
        out << "filter\t" << list << "\t" << (rule.regExpr ? "regexp" : "wildcard") << "\t"
            << usageText(rule) << "\t" << rule.matchPattern << "\n";
    }
}

// Prints an item and then, by recursion, its children. path holds the ids of the ancestors and
// sets the indentation: the root has none and starts at column 0, an item two levels down has two
// ids and gets four spaces. It is passed by value, so ids added for one branch don't show up in
// its siblings.
void printItem(QTextStream &out, const TProjectWorkspace &ws, const TWorkspaceItemRecord &item,
               QStringList path)
{
    const QString indent(path.size() * 2, QLatin1Char(' '));
    out << indent;
    if (item.classType == QLatin1String(wsclass::Virtual)) {
        out << "[" << item.caption << "]\n";
    } else if (wsclass::isFtp(item.classType)) {
        const bool folder = item.classType == QLatin1String(wsclass::FtpDirectory);
        out << (folder ? "ftp-folder " : "ftp-file ")
            << "ftp://" << item.username << "@" << item.host << ":"
            << (item.port ? item.port : 21) << item.path
            << (item.passiveMode ? " passive" : "") << "\n";
    } else {
        out << (item.classType == QLatin1String(wsclass::LocalDirectory) ? "folder " : "file ")
            << item.path << "\n";
    }
    // Added after the indentation is worked out but before the children are asked for, so
    // linkableChildren gets the full chain from the root down to this item.
    path.append(item.id);
    for (const QString &id : ws.linkableChildren(item, path)) {
        // An id without a record is skipped along with whatever would hang below it.
        if (const TWorkspaceItemRecord *child = ws.find(id))
            printItem(out, ws, *child, path);
    }
}

// Prints nothing and returns 0 when there are no projects; only a file that can't be read or
// parsed gives 1.
int list(QTextStream &out, QTextStream &err)
{
    TProjectsDocument doc;
    if (!readDocument(doc, err))
        return 1;
    for (const TProject &p : std::as_const(doc.projects))
        out << p.name() << "\t" << projecttime::displayDateTime(p.lastOpenTime) << "\n";
    return 0;
}

// An unknown name returns 1, as does a failed load. The project is used by reference into the
// document, which therefore has to stay alive and unchanged until the tree is printed.
int show(const QString &name, QTextStream &out, QTextStream &err)
{
    TProjectsDocument doc;
    if (!readDocument(doc, err))
        return 1;
    const int index = doc.indexOfName(name);
    if (index < 0) {
        err << "project: no project named \"" << name << "\"\n";
        return 1;
    }
    const TProject &p = doc.projects.at(index);
    out << "name\t" << p.name() << "\n";
    if (!p.description.isEmpty())
        out << "description\t"
            << QString(p.description).replace(QStringLiteral("\n"), QStringLiteral("\\n"))
            << "\n";
    out << "created\t" << projecttime::displayDateTime(p.createTime) << "\n"
        << "opened\t" << projecttime::displayDateTime(p.lastOpenTime) << "\n"
        << "total\t" << projecttime::displayDuration(p.totalOpenTime) << "\n";
    if (p.server.present) {
        out << "server\t" << (p.server.useLocalServer() ? "on" : "off") << "\t"
            << p.server.localhost << "\t" << p.server.port << "\t" << p.server.localPath << "\n";
    }
    printRules(out, "files-include", p.filters.filesInclude);
    printRules(out, "files-exclude", p.filters.filesExclude);
    printRules(out, "folders-include", p.filters.foldersInclude);
    printRules(out, "folders-exclude", p.filters.foldersExclude);
    out << "tree\n";
    printItem(out, p.workspace, p.workspace.root, {});
    return 0;
}

} // namespace

static cli::Registrar reg({"project", "project list | project show NAME  (stored projects)",
                           [](const QStringList &args, QTextStream &out, QTextStream &err) {
    // The number of arguments has to match exactly, so a project name with spaces must arrive as
    // one argument; anything else prints the usage and returns 2.
    if (args.size() == 1 && args.first() == QLatin1String("list"))
        return list(out, err);
    if (args.size() == 2 && args.first() == QLatin1String("show"))
        return show(args.at(1), out, err);
    err << "usage: project list | project show NAME\n";
    return 2;
}});
