#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tessellon {

// HTML Tidy and the external application list. No widgets here.

inline constexpr const char *kTidyMustSave = "The file must be saved in order to tidy it.";
inline constexpr const char *kTidyNotFound = "HTML Tidy (tidy) could not be found!";
inline constexpr const char *kApplicationsFile = "applications.xml";
inline constexpr const char *kRunArgumentsFile = "debug_arguments.txt";
inline constexpr const char *kActiveFileMacro = "-$activefile";

enum class TidyVariant { Default, Xhtml, Xml, Css };

// The configuration a variant writes: the common lines with the variant's own in between.
QStringList tidyConfigLines(TidyVariant variant);

struct TTidyResult {
    bool ok = false;
    QString error;        // tidy missing, not startable, files not writable
    QStringList lines;    // the tidied text
    QStringList messages; // one per line of tidy's message file
};

// Runs `tidyProgram` over `lines` in `workFolder` (a private folder: the input, configuration
// and message files are written there under unique names). The tidied text comes back with
// "<script language=\"javascript\" type=\"text/javascript\">" written as
// "<script type=\"text/javascript\" language=\"javascript\">".
TTidyResult runTidy(const QString &tidyProgram, const QStringList &lines, TidyVariant variant,
                    const QString &workFolder, int timeLimitMs = 60000);

// One entry of "applications.xml".
struct TApplicationItem {
    QString name;
    QString application;
    QString parameters = QString::fromLatin1(kActiveFileMacro);
    bool operator==(const TApplicationItem &) const = default;
};
using TApplicationItems = std::vector<TApplicationItem>;

// Reads the list; a missing file is an empty list. A file that does not parse gives false and
// `error`; the caller sets it aside before writing a new one.
bool loadApplications(const QString &path, TApplicationItems *items, QString *error = nullptr);
bool saveApplications(const QString &path, const TApplicationItems &items,
                      QString *error = nullptr);

// The program's arguments: the parameters split by the usual quoting rules, then in each
// argument "-$activefile" (any case) replaced by the active file (empty when there is no saved
// local file). Empty arguments that result are dropped. Splitting before replacing keeps a
// path with spaces or quotes one argument.
QStringList applicationArguments(const QString &parameters, const QString &activeFile);

// The run-with-parameters history: newest first, a reused entry moves to the top.
QStringList addToHistory(QStringList history, const QString &entry, int limit = 20);

} // namespace tessellon
