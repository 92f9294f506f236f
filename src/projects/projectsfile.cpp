/*
 * Reads and writes the XML store of projects and converts an older layout of it. Loading parses
 * bytes into a node tree, builds a TProject from each project element and then drops workspace
 * links that are dangling, repeated or cyclic; saving streams the same structure back out. A
 * workspace is a flat list of records that folders refer to by id, so walking it means resolving
 * ids. FTP passwords pass through the secret service or a cipher in both directions, so writing
 * has effects beyond the produced bytes. The migration uses the same save path and renames its
 * source only after the new file is written. Times are held as text and interpreted on demand.
 */
#include "projects/projectsfile.h"

#include "common/atomicfile.h"
#include "projects/log.h"
#include "projects/projectsecrets.h"
#include "projects/xmlnode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessellon {

namespace wsclass {
// readItem does not refuse a class that is unknown here: such a record is kept, and writeItem
// writes back its classType, caption and id.
bool isKnown(const QString &classType)
{
    return classType == QLatin1String(Virtual) || classType == QLatin1String(LocalFile)
           || classType == QLatin1String(LocalDirectory) || isFtp(classType);
}
// readItem and writeItem both branch on this test to handle host, port, login and password, so a
// further remote class has to be added here to keep those attributes.
bool isFtp(const QString &classType)
{
    return classType == QLatin1String(FtpFile) || classType == QLatin1String(FtpDirectory);
}
} // namespace wsclass

// Tests the lists and not what the rules say, so a single rule with a blank pattern already makes
// this false.
bool TProjectFilters::isEmpty() const
{
    return filesInclude.isEmpty() && filesExclude.isEmpty() && foldersInclude.isEmpty()
           && foldersExclude.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Workspace links

const TWorkspaceItemRecord *TProjectWorkspace::find(const QString &id) const
{
    // Linear search by exact id. The first record wins if an id occurs twice, and the root is not
    // part of childs. The returned pointer goes into childs, so it is valid only until that list
    // changes.
    for (const TWorkspaceItemRecord &record : childs) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

// path holds the ids of the folders above record, root first and without record itself. The result
// keeps the order of record.items. dropped may be null; it is added to and not reset, so one
// counter can serve several calls.
QStringList TProjectWorkspace::linkableChildren(const TWorkspaceItemRecord &record,
                                                const QStringList &path, int *dropped) const
{
    QStringList out;
    for (const QString &id : record.items) {
        const TWorkspaceItemRecord *child = find(id);
        // A link is bad when it names no record, repeats an earlier sibling, points to a folder
        // above or to the record itself, or would nest folders too deep. With links A, A, X and no
        // record X, the result is A and the counter grows by 2. The root, with an empty path,
        // compares 1 with kMaxDepth and a folder directly below it compares 2. Only virtual
        // folders are held to the depth limit, so files can still hang from the deepest folder.
        const bool bad = !child || out.contains(id) || path.contains(id) || id == record.id
                         || (child->classType == QLatin1String(wsclass::Virtual)
                             && path.size() + 1 >= kMaxDepth);
        if (bad) {
            if (dropped)
                ++*dropped;
            continue;
        }
        out.append(id);
    }
    return out;
}

int TProjectWorkspace::dropBadLinks()
{
    int dropped = 0;
    // Walk from the root; each folder keeps only the links that are sound along the way it is
    // first reached. Folders reached by no link keep their lists (they are never linked).
    QSet<QString> done;
    // path is taken by value so that each branch extends its own copy and siblings do not count as
    // each other's ancestors. The std::function is needed because the lambda calls itself.
    std::function<void(TWorkspaceItemRecord &, QStringList)> walk =
        [&](TWorkspaceItemRecord &record, QStringList path) {
            // Links are pruned before the descent, so the recursion follows no cycle and its depth
            // stays within kMaxDepth.
            record.items = linkableChildren(record, path, &dropped);
            path.append(record.id);
            for (const QString &id : std::as_const(record.items)) {
                // The record is needed as a mutable reference, which find does not give. The walk
                // may change items only: adding to or removing from childs here would invalidate
                // the references that the outer calls still hold.
                for (TWorkspaceItemRecord &child : childs) {
                    if (child.id == id && child.classType == QLatin1String(wsclass::Virtual)
                        && !done.contains(id)) {
                        // Marked before the descent, so a folder linked from two parents is walked
                        // once. Say the root links A and B, A links B, and B links A: the walk
                        // reaches B with the path root, A and drops B's link to A. The root's own
                        // link to B stays, but B is not walked again.
                        done.insert(id);
                        walk(child, path);
                        break;
                    }
                }
            }
        };
    walk(root, QStringList());
    return dropped;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void TProject::setBookmarks(const QString &filePath, const QList<TProjectBookmark> &marks)
{
    // The old entry is removed first, so a file never gets a second one. Setting an empty list
    // therefore just deletes the file's entry, and a file whose marks change moves to the end of
    // the list.
    bookmarks.removeIf([&](const TProjectBookmarkFile &f) { return f.filePath == filePath; });
    if (!marks.isEmpty())
        bookmarks.append(TProjectBookmarkFile{filePath, marks});
}

QList<TProjectBookmark> TProject::bookmarksOf(const QString &filePath) const
{
    for (const TProjectBookmarkFile &file : bookmarks) {
        if (file.filePath == filePath)
            return file.marks;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Times

namespace projecttime {

// Day 0 of the day-count form that older files hold.
static const QDateTime &dayZero()
{
    // Local time, so that adding a day count yields a local date-time. Built once, on first use.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

// An invalid time is written as "0", which toDateTime turns back into an invalid QDateTime. The
// ISO form used holds whole seconds, so milliseconds do not survive a round trip.
QString fromDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("0");
    return time.toString(Qt::ISODate);
}

// There are three outcomes: nullopt for blank or unreadable text, an invalid QDateTime for "0",
// and a valid time otherwise. Callers have to test both levels, as displayDateTime does.
std::optional<QDateTime> toDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t == QLatin1String("0"))
        return QDateTime();
    // ISO goes first because it is what fromDateTime writes and it does not depend on the locale.
    QDateTime time = QDateTime::fromString(t, Qt::ISODate);
    if (time.isValid())
        return time;
    // The default locale is tried before C and English, so a text with an ambiguous order of day
    // and month is read the way that locale writes it.
    const QLocale locales[] = {QLocale(), QLocale::c(), QLocale(QLocale::English)};
    for (const QLocale &locale : locales) {
        for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
            time = locale.toDateTime(t, format);
            if (time.isValid())
                return time;
        }
    }
    // Day counts with a fraction ("45123.5").
    bool ok = false;
    const double days = t.toDouble(&ok);
    if (ok && std::isfinite(days) && std::abs(days) < 3e6)
        return dayZero().addMSecs(qint64(std::llround(days * 86400000.0)));
    return std::nullopt;
}

QString fromDurationMs(qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("0");
    return QString::number(double(ms) / 86400000.0, 'f', 8);
}

std::optional<qint64> toDurationMs(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double days = t.toDouble(&ok);
    // "0" is taken here as 0 ms and so never reaches toDateTime, which would make it an invalid
    // time. A negative number fails this test and goes on to toDateTime, which reads it as a
    // moment before day 0; its distance is then negative and the result is nullopt.
    if (ok && std::isfinite(days) && days >= 0 && days < 3e6)
        return qint64(std::llround(days * 86400000.0));
    // A date-time text: its distance from day 0.
    if (auto time = toDateTime(t); time && time->isValid())
        return dayZero().msecsTo(*time) >= 0 ? dayZero().msecsTo(*time) : std::optional<qint64>();
    return std::nullopt;
}

// A time that was never set and a text that cannot be read look the same here: both show as a
// dash.
QString displayDateTime(const QString &text)
{
    const auto time = toDateTime(text);
    if (!time || !time->isValid())
        return QStringLiteral("-");
    return QLocale().toString(*time, QLocale::ShortFormat);
}

QString displayDuration(const QString &text)
{
    const auto ms = toDurationMs(text);
    if (!ms)
        return QStringLiteral("-");
    // 90061000 ms splits into 1 day and a rest of 3661000 ms, shown as the time of day 01:01:01 in
    // the locale's long form. The rest is below one day, so it fits an int and QTime does not
    // wrap.
    const qint64 days = *ms / 86400000;
    const QTime rest = QTime(0, 0).addMSecs(int(*ms % 86400000));
    return QStringLiteral("%1d %2").arg(days).arg(QLocale().toString(rest, QLocale::LongFormat));
}

} // namespace projecttime

TProjectSecrets TProjectSecrets::defaults()
{
    return TProjectSecrets{};
}

// Reading and writing both take the key from here, so a password enciphered under one cipherKey
// reads back correctly only while the same cipherKey is set.
static QByteArray keyOf(const TProjectSecrets &secrets)
{
    return secrets.cipherKey.isEmpty() ? projectsecrets::defaultKey() : secrets.cipherKey;
}

// ---------------------------------------------------------------------------------------------
// Reading

static bool readBool(const QString &text)
{
    // Accepts "true" in any letter case, "1" and "-1"; other text, blank included, is false. The
    // "True" and "False" that boolText writes read back as the same value.
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")
           || t == QLatin1String("-1");
}

// Blank, non-numeric and out-of-range text all give the fallback, since toInt reports overflow as
// a failure too.
static int readInt(const QString &text, int fallback = 0)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// A null list gives no rules, so a missing filter element reads the same as an empty one. Rules
// are kept as stored, including those with a blank pattern.
static QList<TProjectFilterRule> readRules(const TXmlNode *list)
{
    QList<TProjectFilterRule> rules;
    if (!list)
        return rules;
    for (const TXmlNode *item : list->all(QStringLiteral("item"))) {
        TProjectFilterRule rule;
        rule.matchPattern = item->textAt(QStringLiteral("matchPattern"));
        rule.regExpr = readBool(item->textAt(QStringLiteral("regExpr")));
        rule.isForParser = readBool(item->textAt(QStringLiteral("isForParser")));
        rule.isForProject = readBool(item->textAt(QStringLiteral("isForProject")));
        rules.append(rule);
    }
    return rules;
}

static TWorkspaceItemRecord readItem(const TXmlNode &node, const TProjectSecrets &secrets)
{
    TWorkspaceItemRecord record;
    auto attr = [&](const char *name) {
        return node.attribute(QLatin1String(name)).value_or(QString());
    };
    record.classType = attr("classType");
    record.caption = attr("caption");
    record.id = attr("id");
    record.path = attr("path");
    if (wsclass::isFtp(record.classType)) {
        record.host = attr("host");
        // -1 marks a port that is missing or unreadable. writeItem writes it out as it is, and it
        // reads back as -1.
        record.port = readInt(attr("port"), -1);
        record.username = attr("username");
        record.passiveMode = readBool(attr("passiveMode"));
        // A non-empty attribute is the enciphered form and wins over the secret service. writeItem
        // leaves the attribute empty when the service took the password, so an empty one leads to
        // a lookup there. The account comes from the record's id, which is why id has to be read
        // before this point.
        const QString stored = attr("password");
        if (!stored.isEmpty())
            record.password = projectsecrets::decipherHex(stored, keyOf(secrets));
        else if (secrets.useSecretService && projectsecrets::serviceAvailable())
            record.password = projectsecrets::loadSecret(projectsecrets::accountOf(record.id));
    }
    // Links are taken over unchecked, and an item without an id adds an empty one. Judging them
    // needs the complete record list, so that is left to dropBadLinks.
    if (const TXmlNode *items = node.child(QStringLiteral("items"))) {
        for (const TXmlNode *item : items->all(QStringLiteral("item")))
            record.items.append(item->attribute(QStringLiteral("id")).value_or(QString()));
    }
    return record;
}

static TProject readProject(const TXmlNode &node, const TProjectSecrets &secrets)
{
    TProject p;
    p.filters.filesInclude = readRules(node.at(QStringLiteral("filters/files/include")));
    p.filters.filesExclude = readRules(node.at(QStringLiteral("filters/files/exclude")));
    p.filters.foldersInclude = readRules(node.at(QStringLiteral("filters/directories/include")));
    p.filters.foldersExclude = readRules(node.at(QStringLiteral("filters/directories/exclude")));
    if (const TXmlNode *ws = node.child(QStringLiteral("workspace"))) {
        p.workspace.columns = ws->textAt(QStringLiteral("columns"));
        // splitView and splitHeight are assigned only when the attribute exists and, for the
        // height, is a number. writeProject writes just those that are set, so no default value
        // slips into the file.
        if (auto v = ws->attribute(QStringLiteral("splitView")))
            p.workspace.splitView = readBool(*v);
        if (auto v = ws->attribute(QStringLiteral("splitHeight"))) {
            bool ok = false;
            const int h = v->toInt(&ok);
            if (ok)
                p.workspace.splitHeight = h;
        }
        if (const TXmlNode *root = ws->child(QStringLiteral("root")))
            p.workspace.root = readItem(*root, secrets);
        if (const TXmlNode *childs = ws->child(QStringLiteral("childs"))) {
            for (const TXmlNode *item : childs->all(QStringLiteral("item")))
                p.workspace.childs.append(readItem(*item, secrets));
        }
    }
    // The root is made a folder whatever the file says, even if it has no root element. writeItem
    // writes links for the Virtual class only, so any other class would lose the whole tree on the
    // next save.
    p.workspace.root.classType = QLatin1String(wsclass::Virtual);
    if (const TXmlNode *server = node.child(QStringLiteral("server"))) {
        // Records that the element existed, so that writeProject writes it back even when its
        // fields are blank.
        p.server.present = true;
        p.server.useLocalhost = server->textAt(QStringLiteral("uselocalhost"));
        p.server.localhost = server->textAt(QStringLiteral("localhost"));
        p.server.localPath = server->textAt(QStringLiteral("localpath"));
        p.server.port = server->textAt(QStringLiteral("port"));
    }
    p.description = node.textAt(QStringLiteral("description"));
    // Without the element the counter is not assigned; an element whose text is not a number
    // counts as 0.
    if (const TXmlNode *counter = node.child(QStringLiteral("openCounter")))
        p.openCounter = readInt(counter->text);
    p.createTime = node.textAt(QStringLiteral("createTime"));
    p.lastOpenTime = node.textAt(QStringLiteral("lastOpenTime"));
    p.totalOpenTime = node.textAt(QStringLiteral("totalOpenTime"));
    if (const TXmlNode *bps = node.at(QStringLiteral("debug/breakpoints"))) {
        for (const TXmlNode *item : bps->all(QStringLiteral("item"))) {
            // Initialised by position: enabled, filename and lineno have to stay in the order of
            // the struct's fields. The conversion of the older layout relies on the same order.
            TProjectBreakpoint bp{readBool(item->textAt(QStringLiteral("enabled"))),
                                  item->textAt(QStringLiteral("filename")),
                                  readInt(item->textAt(QStringLiteral("lineno")))};
            // Later additions, each optional: files without them load as before.
            bp.condition = item->textAt(QStringLiteral("condition"));
            bp.hitCondition = item->textAt(QStringLiteral("hitCondition"));
            // Negative or unreadable counts become 0, which writeProject treats as having no hit
            // condition.
            bp.hitValue = std::max(0, readInt(item->textAt(QStringLiteral("hitValue"))));
            bp.exception = item->textAt(QStringLiteral("exception"));
            p.debug.breakpoints.append(bp);
        }
    }
    if (const TXmlNode *watches = node.at(QStringLiteral("debug/watches"))) {
        for (const TXmlNode *item : watches->all(QStringLiteral("item")))
            p.debug.watches.append(item->textAt(QStringLiteral("eval")));
    }
    p.debug.evaluate = node.textAt(QStringLiteral("debug/evaluate/item/eval"));
    if (const TXmlNode *history = node.at(QStringLiteral("debug/evaluate/history"))) {
        for (const TXmlNode *item : history->all(QStringLiteral("item")))
            p.debug.evaluateHistory.append(item->textAt(QStringLiteral("eval")));
    }
    if (const TXmlNode *maps = node.at(QStringLiteral("debug/pathMappings"))) {
        for (const TXmlNode *item : maps->all(QStringLiteral("item")))
            p.debug.pathMappings.append({item->textAt(QStringLiteral("server")),
                                         item->textAt(QStringLiteral("local"))});
    }
    if (const TXmlNode *marks = node.child(QStringLiteral("bookmarks"))) {
        for (const TXmlNode *item : marks->all(QStringLiteral("item"))) {
            TProjectBookmarkFile file;
            file.filePath = item->textAt(QStringLiteral("filePath"));
            // The element name "bookmarks" is used on two levels: for the list of files, and again
            // for each single mark inside a file's item. writeProject produces the same nesting,
            // so both sides have to change together.
            for (const TXmlNode *mark : item->all(QStringLiteral("bookmarks"))) {
                auto value = [&](const char *name) {
                    return readInt(mark->attribute(QLatin1String(name)).value_or(QString()));
                };
                // The "char" attribute is the column; writeProject writes mark.column under that
                // name.
                file.marks.append({value("line"), value("char"), value("index")});
            }
            p.bookmarks.append(file);
        }
    }
    if (const TXmlNode *files = node.child(QStringLiteral("lastOpenedFiles"))) {
        for (const TXmlNode *path : files->all(QStringLiteral("filePath")))
            p.lastOpenedFiles.append(path->text);
    }
    return p;
}

// All projects are built in a local list that replaces the member at the end, so a false result
// leaves the document as it was. error may be null and is written only on failure. Dropped links
// are logged and do not make the load fail.
bool TProjectsDocument::fromXml(const QByteArray &xml, QString *error,
                                const TProjectSecrets &secrets)
{
    QString parseError;
    const auto root = TXmlNode::parse(xml, &parseError);
    if (!root) {
        if (error)
            *error = parseError;
        return false;
    }
    // The root is checked before anything is replaced, so a wrong file changes nothing.
    if (root->name != QLatin1String("projects")) {
        if (error)
            *error = QStringLiteral("the root element is <%1>, not <projects>").arg(root->name);
        return false;
    }
    QList<TProject> loaded;
    for (const TXmlNode *node : root->all(QStringLiteral("project"))) {
        TProject project = readProject(*node, secrets);
        // Runs only after the whole project has been read, because a folder may link to a record
        // that comes later in childs.
        if (const int dropped = project.workspace.dropBadLinks()) {
            qCWarning(lcProjects) << "project" << project.name() << ": dropped" << dropped
                                  << "workspace links that named no item or formed a cycle";
        }
        loaded.append(project);
    }
    projects = loaded;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

static QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The element is written even when there are no rules, so each project carries all four filter
// lists.
static void writeRules(QXmlStreamWriter &w, const char *name,
                       const QList<TProjectFilterRule> &rules)
{
    w.writeStartElement(QLatin1String(name));
    for (const TProjectFilterRule &rule : rules) {
        w.writeStartElement(QStringLiteral("item"));
        w.writeTextElement(QStringLiteral("matchPattern"), rule.matchPattern);
        w.writeTextElement(QStringLiteral("regExpr"), boolText(rule.regExpr));
        w.writeTextElement(QStringLiteral("isForParser"), boolText(rule.isForParser));
        w.writeTextElement(QStringLiteral("isForProject"), boolText(rule.isForProject));
        w.writeEndElement();
    }
    w.writeEndElement();
}

// ciphered may be null. It is only ever set to true here, so one flag can gather the answer over
// the items of a whole document.
static void writeItem(QXmlStreamWriter &w, const char *element,
                      const TWorkspaceItemRecord &record, const TProjectSecrets &secrets,
                      bool *ciphered)
{
    w.writeStartElement(QLatin1String(element));
    w.writeAttribute(QStringLiteral("classType"), record.classType);
    w.writeAttribute(QStringLiteral("caption"), record.caption);
    w.writeAttribute(QStringLiteral("id"), record.id);
    const bool ftp = wsclass::isFtp(record.classType);
    // QXmlStreamWriter accepts attributes only directly after a start element, so every attribute
    // has to be written before the items list further down.
    if (ftp || record.classType == QLatin1String(wsclass::LocalFile)
        || record.classType == QLatin1String(wsclass::LocalDirectory))
        w.writeAttribute(QStringLiteral("path"), record.path);
    if (ftp) {
        w.writeAttribute(QStringLiteral("host"), record.host);
        w.writeAttribute(QStringLiteral("port"), QString::number(record.port));
        w.writeAttribute(QStringLiteral("username"), record.username);
        QString stored;
        if (!record.password.isEmpty()) {
            // The order of the tests matters: storeSecret runs only when the service is wanted and
            // reachable, and kept needs it to succeed as well. Producing the XML thus also updates
            // the secret service.
            const bool kept = secrets.useSecretService && projectsecrets::serviceAvailable()
                              && projectsecrets::storeSecret(
                                  projectsecrets::accountOf(record.id), record.password);
            // The fallback puts the password into the file as two hex digits per UTF-8 byte, so
            // six ASCII letters take 12 characters. When the service kept the password, stored
            // stays empty and readItem knows to ask the service.
            if (!kept) {
                stored = projectsecrets::encipherHex(record.password, keyOf(secrets));
                if (ciphered)
                    *ciphered = true;
            }
        }
        w.writeAttribute(QStringLiteral("password"), stored);
        w.writeAttribute(QStringLiteral("passiveMode"), boolText(record.passiveMode));
    }
    // Links belong to folders only. A folder without links still gets an empty items element.
    if (record.classType == QLatin1String(wsclass::Virtual)) {
        w.writeStartElement(QStringLiteral("items"));
        for (const QString &id : record.items) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeAttribute(QStringLiteral("id"), id);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

static void writeProject(QXmlStreamWriter &w, const TProject &p, const TProjectSecrets &secrets,
                         bool *ciphered)
{
    w.writeStartElement(QStringLiteral("project"));
    w.writeStartElement(QStringLiteral("filters"));
    w.writeStartElement(QStringLiteral("files"));
    writeRules(w, "include", p.filters.filesInclude);
    writeRules(w, "exclude", p.filters.filesExclude);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("directories"));
    writeRules(w, "include", p.filters.foldersInclude);
    writeRules(w, "exclude", p.filters.foldersExclude);
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("workspace"));
    if (p.workspace.splitView)
        w.writeAttribute(QStringLiteral("splitView"), boolText(*p.workspace.splitView));
    if (p.workspace.splitHeight)
        w.writeAttribute(QStringLiteral("splitHeight"), QString::number(*p.workspace.splitHeight));
    w.writeTextElement(QStringLiteral("columns"), p.workspace.columns);
    // The project is const here, so the folder class is forced on a copy. This covers projects
    // built in memory, which did not pass through readProject.
    TWorkspaceItemRecord root = p.workspace.root;
    root.classType = QLatin1String(wsclass::Virtual);
    writeItem(w, "root", root, secrets, ciphered);
    w.writeStartElement(QStringLiteral("childs"));
    for (const TWorkspaceItemRecord &record : p.workspace.childs)
        writeItem(w, "item", record, secrets, ciphered);
    w.writeEndElement();
    w.writeEndElement();

    // A server block set up in memory does not need present: a localhost or a localPath is enough
    // to have it written. A port alone is not.
    if (p.server.present || !p.server.localhost.isEmpty() || !p.server.localPath.isEmpty()) {
        w.writeStartElement(QStringLiteral("server"));
        // useLocalhost is held as the text found in the file; what is written is the decision
        // taken from it, as 1 or 0.
        w.writeTextElement(QStringLiteral("uselocalhost"),
                           p.server.useLocalServer() ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeTextElement(QStringLiteral("localhost"), p.server.localhost);
        w.writeTextElement(QStringLiteral("localpath"), p.server.localPath);
        w.writeTextElement(QStringLiteral("port"), p.server.port);
        w.writeEndElement();
    }
    w.writeTextElement(QStringLiteral("description"), p.description);
    if (p.openCounter)
        w.writeTextElement(QStringLiteral("openCounter"), QString::number(*p.openCounter));
    w.writeTextElement(QStringLiteral("createTime"), p.createTime);
    w.writeTextElement(QStringLiteral("lastOpenTime"), p.lastOpenTime);
    w.writeTextElement(QStringLiteral("totalOpenTime"), p.totalOpenTime);

    const TProjectDebugData &d = p.debug;
    // The block is left out when there is no debug data at all. As soon as one part is set,
    // breakpoints, watches and evaluate are written even if empty, and only pathMappings remains
    // optional.
    if (!d.breakpoints.isEmpty() || !d.watches.isEmpty() || !d.evaluate.isEmpty()
        || !d.evaluateHistory.isEmpty() || !d.pathMappings.isEmpty()) {
        w.writeStartElement(QStringLiteral("debug"));
        w.writeStartElement(QStringLiteral("breakpoints"));
        for (const TProjectBreakpoint &bp : d.breakpoints) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeTextElement(QStringLiteral("enabled"), boolText(bp.enabled));
            w.writeTextElement(QStringLiteral("filename"), bp.filename);
            w.writeTextElement(QStringLiteral("lineno"), QString::number(bp.lineno));
            // The rest after the three every reader knows, and only when set.
            if (!bp.condition.isEmpty())
                w.writeTextElement(QStringLiteral("condition"), bp.condition);
            // The condition qualifies the count, so the two are written together and only for a
            // count above 0.
            if (bp.hitValue > 0) {
                w.writeTextElement(QStringLiteral("hitCondition"), bp.hitCondition);
                w.writeTextElement(QStringLiteral("hitValue"), QString::number(bp.hitValue));
            }
            if (!bp.exception.isEmpty())
                w.writeTextElement(QStringLiteral("exception"), bp.exception);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("watches"));
        for (const QString &watch : d.watches) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeTextElement(QStringLiteral("eval"), watch);
            w.writeEndElement();
        }
        w.writeEndElement();
        // The current expression sits in an item of its own beside the history list. readProject
        // looks it up by the path debug/evaluate/item/eval, so the nesting is part of the format.
        w.writeStartElement(QStringLiteral("evaluate"));
        w.writeStartElement(QStringLiteral("item"));
        w.writeTextElement(QStringLiteral("eval"), d.evaluate);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("history"));
        for (const QString &entry : d.evaluateHistory) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeTextElement(QStringLiteral("eval"), entry);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        if (!d.pathMappings.isEmpty()) {
            w.writeStartElement(QStringLiteral("pathMappings"));
            for (const TProjectPathMapping &map : d.pathMappings) {
                w.writeStartElement(QStringLiteral("item"));
                w.writeTextElement(QStringLiteral("server"), map.server);
                w.writeTextElement(QStringLiteral("local"), map.local);
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!p.bookmarks.isEmpty()) {
        w.writeStartElement(QStringLiteral("bookmarks"));
        for (const TProjectBookmarkFile &file : p.bookmarks) {
            w.writeStartElement(QStringLiteral("item"));
            w.writeTextElement(QStringLiteral("filePath"), file.filePath);
            for (const TProjectBookmark &mark : file.marks) {
                w.writeStartElement(QStringLiteral("bookmarks"));
                w.writeAttribute(QStringLiteral("line"), QString::number(mark.line));
                w.writeAttribute(QStringLiteral("char"), QString::number(mark.column));
                w.writeAttribute(QStringLiteral("index"), QString::number(mark.index));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!p.lastOpenedFiles.isEmpty()) {
        w.writeStartElement(QStringLiteral("lastOpenedFiles"));
        for (const QString &path : p.lastOpenedFiles)
            w.writeTextElement(QStringLiteral("filePath"), path);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Serialises all projects as UTF-8. holdsCipheredPassword may be null; it becomes true when at
// least one password went into the text in enciphered form, and save sets the file permissions by
// it.
QByteArray TProjectsDocument::toXml(const TProjectSecrets &secrets,
                                    bool *holdsCipheredPassword) const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("projects"));
    bool ciphered = false;
    for (const TProject &project : projects)
        writeProject(w, project, secrets, &ciphered);
    w.writeEndElement();
    w.writeEndDocument();
    if (holdsCipheredPassword)
        *holdsCipheredPassword = ciphered;
    return out;
}

// A missing file counts as an empty store and is not an error. On failure the projects are emptied
// as well, unlike in fromXml, so the caller does not go on with data from an earlier load.
bool TProjectsDocument::load(const QString &path, QString *error,
                             const TProjectSecrets &secrets)
{
    QFile file(path);
    if (!file.exists()) {
        projects.clear();
        return true;
    }
    QString why;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else {
        const QByteArray data = file.readAll();
        // Closed before parsing, so that the file is no longer held open if it has to be set aside
        // below; on Windows an open file can generally not be renamed.
        file.close();
        if (fromXml(data, &why, secrets))
            return true;
    }
    // Reached both when the file cannot be opened and when fromXml refuses its content. The
    // returned name can be empty, in which case the error text gives just the path and the cause.
    const QString aside = setAsideDamagedFile(path);
    qCWarning(lcProjects) << "projects file" << path << "could not be read:" << why
                          << "- set aside as" << aside;
    if (error) {
        *error = aside.isEmpty() ? QStringLiteral("%1: %2").arg(path, why)
                                 : QStringLiteral("%1: %2 (kept as %3)").arg(path, why, aside);
    }
    projects.clear();
    return false;
}

bool TProjectsDocument::save(const QString &path, QString *error,
                             const TProjectSecrets &secrets) const
{
    bool ciphered = false;
    const QByteArray xml = toXml(secrets, &ciphered);
    if (!writeFileAtomically(path, xml, error))
        return false;
    // A file that holds an enciphered password is limited to reading and writing by its owner.
    // This acts on the file at path, so it has to follow the write.
    if (ciphered)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

int TProjectsDocument::indexOfName(const QString &name) const
{
    // Exact, case-sensitive comparison. The first of several projects with the same name is found,
    // and -1 means there is none.
    for (int i = 0; i < projects.size(); ++i) {
        if (projects.at(i).name() == name)
            return i;
    }
    return -1;
}

QString newItemId()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull()) {
        static QElapsedTimer ticks;
        if (!ticks.isValid())
            ticks.start();
        return QString::number(ticks.elapsed());
    }
    // A braced UUID of 38 characters. find compares ids as exact text, so the upper-case form has
    // to be kept wherever an id is stored.
    return uuid.toString(QUuid::WithBraces).toUpper();
}

// The project starts with an empty root folder and is not added to any document; that is up to the
// caller. "0" means never for the last opening and a zero duration for the total.
TProject newProject(const QString &title)
{
    TProject p;
    p.workspace.root.classType = QLatin1String(wsclass::Virtual);
    p.workspace.root.caption = title;
    p.workspace.root.id = newItemId();
    p.createTime = projecttime::fromDateTime(QDateTime::currentDateTime());
    p.lastOpenTime = QStringLiteral("0");
    p.totalOpenTime = QStringLiteral("0");
    return p;
}

// ---------------------------------------------------------------------------------------------
// Conversion of the older layout

static TWorkspaceItemRecord localFolderRecord(const QString &rootFolder)
{
    TWorkspaceItemRecord record;
    record.classType = QLatin1String(wsclass::LocalDirectory);
    record.id = newItemId();
    // Older files name Windows folders: the caption is what follows the last '\', '/' or ':'.
    QString folder = rootFolder;
    // Trailing separators go first, as the caption would otherwise be empty; the size test leaves
    // a lone "/" alone. "C:\work\site\" is cut to "C:\work\site", its last separator is at index
    // 7, and the caption becomes "site".
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\'))
                                 || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    const qsizetype cut = std::max({folder.lastIndexOf(QLatin1Char('\\')),
                                    folder.lastIndexOf(QLatin1Char('/')),
                                    folder.lastIndexOf(QLatin1Char(':'))});
    // For a bare name all three searches return -1, so cut + 1 is 0 and the whole text becomes the
    // caption.
    record.caption = folder.mid(cut + 1);
    // The path keeps the stored text, trailing separators included; only the caption is shortened.
    record.path = rootFolder;
    return record;
}

// Turns each old project, which had one root folder and a list of libraries, into a workspace
// tree. The result is assigned to out at the very end, so a failed conversion leaves out
// untouched.
bool TProjectsMigration::convert(const QByteArray &oldXml, TProjectsDocument &out,
                                 QString *error)
{
    QString parseError;
    const auto root = TXmlNode::parse(oldXml, &parseError);
    if (!root || root->name != QLatin1String("projects")) {
        if (error)
            *error = root ? QStringLiteral("the root element is <%1>, not <projects>")
                                .arg(root->name)
                          : parseError;
        return false;
    }
    // Taken once before the loop, so all converted projects get the same creation time.
    const QString now = projecttime::fromDateTime(QDateTime::currentDateTime());
    QList<TProject> converted;
    for (const TXmlNode *old : root->all(QStringLiteral("project"))) {
        TProject p;
        // Only the names of the lists differ in the older layout; the rules inside have the same
        // shape, so readRules serves both.
        p.filters.filesInclude = readRules(old->at(QStringLiteral("filters/files/includeItems")));
        p.filters.filesExclude = readRules(old->at(QStringLiteral("filters/files/excludeItems")));
        p.filters.foldersInclude =
            readRules(old->at(QStringLiteral("filters/directories/includeItems")));
        p.filters.foldersExclude =
            readRules(old->at(QStringLiteral("filters/directories/excludeItems")));

        p.workspace.root.classType = QLatin1String(wsclass::Virtual);
        p.workspace.root.caption = old->textAt(QStringLiteral("title"));
        const TWorkspaceItemRecord folder =
            localFolderRecord(old->textAt(QStringLiteral("rootFolder")));
        // A workspace item needs two entries: the record in childs and its id in the items of the
        // folder that shows it. With just one of them the item would be unreachable or the link
        // would dangle.
        p.workspace.childs.append(folder);
        p.workspace.root.items.append(folder.id);
        TWorkspaceItemRecord libraries;
        libraries.classType = QLatin1String(wsclass::Virtual);
        libraries.caption = QStringLiteral("Libraries");
        libraries.id = newItemId();
        QList<TWorkspaceItemRecord> libraryFolders;
        if (const TXmlNode *libs = old->child(QStringLiteral("libraries"))) {
            for (const TXmlNode *lib : libs->all(QStringLiteral("library"))) {
                const TWorkspaceItemRecord record =
                    localFolderRecord(lib->textAt(QStringLiteral("rootFolder")));
                libraries.items.append(record.id);
                libraryFolders.append(record);
            }
        }
        // append copies the record, so the links of the Libraries folder have to be complete by
        // now. A project with two libraries ends up with four records in childs: the root folder,
        // Libraries and the two library folders. The root links the first two and Libraries links
        // the other two.
        p.workspace.childs.append(libraries);
        p.workspace.childs.append(libraryFolders);
        p.workspace.root.items.append(libraries.id);

        if (const TXmlNode *server = old->child(QStringLiteral("server"))) {
            p.server.present = true;
            p.server.useLocalhost = server->textAt(QStringLiteral("uselocalhost"));
            p.server.localhost = server->textAt(QStringLiteral("localhost"));
            p.server.localPath = server->textAt(QStringLiteral("localpath"));
            p.server.port = server->textAt(QStringLiteral("port"));
        }
        p.description = old->textAt(QStringLiteral("description"));
        p.openCounter = 0;
        p.createTime = now;
        p.lastOpenTime = QStringLiteral("0");
        p.totalOpenTime = QStringLiteral("0");
        if (const TXmlNode *bps = old->at(QStringLiteral("debug/breakpoints"))) {
            for (const TXmlNode *bp : bps->all(QStringLiteral("breakpoint"))) {
                p.debug.breakpoints.append({readBool(bp->textAt(QStringLiteral("enabled"))),
                                            bp->textAt(QStringLiteral("filename")),
                                            readInt(bp->textAt(QStringLiteral("lineno")))});
            }
        }
        if (const TXmlNode *watches = old->at(QStringLiteral("debug/watches"))) {
            for (const TXmlNode *watch : watches->all(QStringLiteral("watch")))
                p.debug.watches.append(watch->textAt(QStringLiteral("eval")));
        }
        // The spelling of evaluteItem and evaluteHistory belongs to the element names of the older
        // layout and has to stay, or the lookups would find nothing.
        p.debug.evaluate = old->textAt(QStringLiteral("debug/evaluate/evaluteItem/eval"));
        if (const TXmlNode *h = old->at(QStringLiteral("debug/evaluate/evaluteHistory"))) {
            for (const TXmlNode *item : h->all(QStringLiteral("evaluteItem")))
                p.debug.evaluateHistory.append(item->textAt(QStringLiteral("eval")));
        }
        converted.append(p);
    }
    out.projects = converted;
    return true;
}

// The steps are ordered so that the old file keeps its name until the new one is written. error
// may be null. It can also be filled together with Converted, when only the final rename did not
// happen, so a caller should look at the text as well as the result.
TProjectsMigration::Result TProjectsMigration::run(const QString &folder, QString *error,
                                                   const TProjectSecrets &secrets)
{
    const QDir dir(folder);
    const QString oldPath = dir.filePath(QLatin1String(kOldProjectsFileName));
    const QString newPath = dir.filePath(QLatin1String(kProjectsFileName));
    const QString donePath = dir.filePath(QLatin1String(kOldProjectsConvertedName));
    if (!QFileInfo::exists(oldPath))
        return NothingToDo;
    // Converting once: a current file (from an earlier conversion whose rename failed, or from
    // use) is never replaced by the older data.
    if (QFileInfo::exists(newPath)) {
        if (error)
            *error = QStringLiteral("%1 was not converted because %2 already exists; both files "
                                    "were kept")
                         .arg(oldPath, newPath);
        return TargetExists;
    }
    QFile file(oldPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(oldPath, file.errorString());
        return Failed;
    }
    TProjectsDocument doc;
    QString why;
    if (!convert(file.readAll(), doc, &why)) {
        if (error)
            *error = QStringLiteral("%1 could not be converted: %2; the file was kept")
                         .arg(oldPath, why);
        return Failed;
    }
    // Closed here because the same file is renamed further down.
    file.close();
    if (!doc.save(newPath, &why, secrets)) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2; %3 was kept")
                         .arg(newPath, why, oldPath);
        return Failed;
    }
    // A rename that fails leaves both files; the next start sees the current file and does
    // not convert again.
    if (QFileInfo::exists(donePath) || !QFile::rename(oldPath, donePath)) {
        if (error)
            *error = QStringLiteral("%1 was converted into %2 but could not be renamed to %3; "
                                    "both files were kept")
                         .arg(oldPath, newPath, donePath);
        return Converted;
    }
    return Converted;
}

} // namespace tessellon
