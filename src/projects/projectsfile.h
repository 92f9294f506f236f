#pragma once

// The projects document "tessellon_projects.xml": every project of the user with its filters,
// workspace tree, local-server mapping, usage times, debugger data, bookmarks and last-opened
// files. Plain value classes read with a depth-limited stream reader and written with a stream
// writer; the file is always replaced atomically. Also the one-time conversion of the older
// "projects.xml" layout.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessellon {

inline constexpr const char *kProjectsFileName = "tessellon_projects.xml";
inline constexpr const char *kOldProjectsFileName = "projects.xml";
inline constexpr const char *kOldProjectsConvertedName = "projects_old.xml";

// The workspace item classes the file knows.
namespace wsclass {
inline constexpr const char *Virtual = "TFSVirtualItem";
inline constexpr const char *LocalFile = "TFSLocalFileItem";
inline constexpr const char *LocalDirectory = "TFSLocalDirectoryItem";
inline constexpr const char *FtpFile = "TFSFtpFileItem";
inline constexpr const char *FtpDirectory = "TFSFtpDirectoryItem";
bool isKnown(const QString &classType);
bool isFtp(const QString &classType);
} // namespace wsclass

struct TProjectFilterRule
{
    QString matchPattern;
    bool regExpr = false;
    bool isForParser = false;
    bool isForProject = false;
    // 0 none, 1 parser, 2 project list, 3 both.
    int usage() const { return (isForParser ? 1 : 0) | (isForProject ? 2 : 0); }
    bool operator==(const TProjectFilterRule &) const = default;
};

struct TProjectFilters
{
    QList<TProjectFilterRule> filesInclude;
    QList<TProjectFilterRule> filesExclude;
    QList<TProjectFilterRule> foldersInclude;
    QList<TProjectFilterRule> foldersExclude;
    bool isEmpty() const;
    bool operator==(const TProjectFilters &) const = default;
};

// One `root` or `childs/item` of a workspace. The password is held in the clear in memory
// only; the file holds it in the secret store or enciphered.
struct TWorkspaceItemRecord
{
    QString classType;
    QString caption;
    QString id;
    QString path;
    QString host;
    int port = 0;
    QString username;
    QString password;
    bool passiveMode = false;
    QStringList items; // child ids, virtual items only
    bool operator==(const TWorkspaceItemRecord &) const = default;
};

struct TProjectWorkspace
{
    QString columns;
    std::optional<bool> splitView;
    std::optional<int> splitHeight;
    TWorkspaceItemRecord root;
    QList<TWorkspaceItemRecord> childs;
    bool operator==(const TProjectWorkspace &) const = default;

    const TWorkspaceItemRecord *find(const QString &id) const;
    // The child ids of `record` that can be linked: known ids, each at most once per folder,
    // and never one that would close a cycle through the folders above (given as `path`) or go
    // deeper than kMaxDepth. Dropped links are counted into `dropped`.
    static constexpr int kMaxDepth = 64;
    QStringList linkableChildren(const TWorkspaceItemRecord &record, const QStringList &path,
                                 int *dropped = nullptr) const;
    // Removes every link that names no item, repeats in one folder or closes a cycle; returns
    // how many were removed.
    int dropBadLinks();
};

struct TProjectServer
{
    QString useLocalhost; // "1" on
    QString localhost;    // the server URL the local folder is served under
    QString localPath;
    QString port;
    bool present = false;
    bool useLocalServer() const { return useLocalhost == QLatin1String("1"); }
    bool operator==(const TProjectServer &) const = default;
};

// A line breakpoint (filename, lineno), or an exception breakpoint (`exception` names the
// class; filename empty and lineno 0, so readers that know only line breakpoints pass it by).
struct TProjectBreakpoint
{
    bool enabled = true;
    QString filename;
    int lineno = 0;
    // Later additions, with defaults so that brace lists naming only the first three stay
    // complete.
    QString condition = {};    // a PHP expression; empty: always
    QString hitCondition = {}; // ">=", "==" or "%", with hitValue > 0
    int hitValue = 0;          // 0: no hit count
    QString exception = {};
    bool operator==(const TProjectBreakpoint &) const = default;
};

// One server path <-> local path pair of the debugger.
struct TProjectPathMapping
{
    QString server;
    QString local;
    bool operator==(const TProjectPathMapping &) const = default;
};

// The debugger's per-project data: breakpoints, watches, the evaluate box and the path
// mappings used ahead of the global ones while the project is open.
struct TProjectDebugData
{
    QList<TProjectBreakpoint> breakpoints;
    QStringList watches;
    QString evaluate;
    QStringList evaluateHistory;
    QList<TProjectPathMapping> pathMappings;
    bool operator==(const TProjectDebugData &) const = default;
};

struct TProjectBookmark
{
    int line = 0;
    int column = 0; // `char`
    int index = 0;
    bool operator==(const TProjectBookmark &) const = default;
};

struct TProjectBookmarkFile
{
    QString filePath;
    QList<TProjectBookmark> marks;
    bool operator==(const TProjectBookmarkFile &) const = default;
};

struct TProject
{
    TProjectFilters filters;
    TProjectWorkspace workspace;
    TProjectServer server;
    QString description;
    std::optional<int> openCounter;
    QString createTime;    // stored text; see projecttime
    QString lastOpenTime;  // stored text
    QString totalOpenTime; // stored text (a duration)
    TProjectDebugData debug;
    QList<TProjectBookmarkFile> bookmarks;
    QStringList lastOpenedFiles;

    QString name() const { return workspace.root.caption; }
    bool operator==(const TProject &) const = default;

    // Bookmarks of one file: all entries for `filePath` are replaced by one (none when empty).
    void setBookmarks(const QString &filePath, const QList<TProjectBookmark> &marks);
    QList<TProjectBookmark> bookmarksOf(const QString &filePath) const;
};

// Reading and writing the time values. Written as ISO 8601 local time ("0" for never);
// read also in the locale's short and long formats that older files hold. Durations are
// written as a decimal number of days (the whole part counts days).
namespace projecttime {
QString fromDateTime(const QDateTime &time);
std::optional<QDateTime> toDateTime(const QString &text); // nullopt when unreadable; 0 -> null
QString fromDurationMs(qint64 ms);
std::optional<qint64> toDurationMs(const QString &text);
// "-" for never or unreadable, else the locale's short date-time text.
QString displayDateTime(const QString &text);
// "%dd %s": whole days and the time of day of the remainder; "-" when unreadable.
QString displayDuration(const QString &text);
} // namespace projecttime

// How FTP passwords are kept in the file. The default keeps them in the desktop's secret
// service when it is reachable (the attribute is left empty), else enciphered as hex with
// the cipher key.
struct TProjectSecrets
{
    QByteArray cipherKey;   // empty: the program's default key
    bool useSecretService = true;
    static TProjectSecrets defaults();
};

class TProjectsDocument
{
public:
    QList<TProject> projects;

    // Parses a document. On error nothing is changed and `error` says why (not well-formed,
    // wrong root element, nesting too deep).
    bool fromXml(const QByteArray &xml, QString *error = nullptr,
                 const TProjectSecrets &secrets = TProjectSecrets::defaults());
    // `holdsCipheredPassword` tells whether a password was written enciphered into the text
    // (the caller then keeps the file private).
    QByteArray toXml(const TProjectSecrets &secrets = TProjectSecrets::defaults(),
                     bool *holdsCipheredPassword = nullptr) const;

    // Reads the file. A missing file gives an empty document (true). A file that cannot be
    // read is set aside (so it is never overwritten) and false returned with the reason.
    bool load(const QString &path, QString *error = nullptr,
              const TProjectSecrets &secrets = TProjectSecrets::defaults());
    // Writes atomically; mode 0600 when the text holds an enciphered password.
    bool save(const QString &path, QString *error = nullptr,
              const TProjectSecrets &secrets = TProjectSecrets::defaults()) const;

    int indexOfName(const QString &name) const;
};

// A new project as the project list's New command makes it: createTime now, the other times
// 0, a root with `title`.
TProject newProject(const QString &title);

// Makes a fresh item id: a braced upper-case GUID.
QString newItemId();

// The one-time conversion of "projects.xml" in `folder`.
struct TProjectsMigration
{
    enum Result {
        NothingToDo,   // no "projects.xml"
        Converted,     // written and the old file renamed
        TargetExists,  // "tessellon_projects.xml" already there: left alone, old file kept
        Failed         // see error; both files left as they were
    };
    static Result run(const QString &folder, QString *error = nullptr,
                      const TProjectSecrets &secrets = TProjectSecrets::defaults());
    // The conversion itself, on the older layout's text.
    static bool convert(const QByteArray &oldXml, TProjectsDocument &out, QString *error);
};

} // namespace tessellon
