#pragma once

#include "insight/phpinterpreter.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace tessellon {

// Running scripts and previewing pages: the error list read from a run's output, the
// asynchronous run itself, local web server addresses and browsers. No widgets here.

inline constexpr const char *kRunScriptName = "tessellon_output_tmp";
inline constexpr const char *kRunOutputName = "tessellon_output_tmp.htm";
inline constexpr const char *kPreviewName = "tessellon_tmp";
inline constexpr int kRunTimeLimitMs = 50000;

inline constexpr const char *kBrowserNotFound =
    "The selected browser could not found. In order to show the output from the debugger you "
    "must specify a browser in the preferences. ";
inline constexpr const char *kLocalhostMustSave =
    "The file must be saved in order to preview it in the embedded localhost.";
inline constexpr const char *kLocalhostRootMissing =
    "The path to the localhost could not be found. Please configure your preferences in order "
    "to embed the localhost.";

// One row of the error list: "Fatal error", "Parse error" or "Notice", the line, the cleaned
// message and the document it belongs to.
struct TRunErrorRow {
    QString kind;
    int line = 0;
    QString message;
    QString path;
    bool operator==(const TRunErrorRow &) const = default;
};
using TRunErrorRows = std::vector<TRunErrorRow>;

// Reads a run's output: fatal errors first, then parse errors, then notices (warnings are not
// listed), each only when the line is in PHP's own message format ("[PHP ]Kind: message in
// FILE on line N", HTML markup removed). The copy that was run (`scriptPath`) is named as
// `documentPath` in the messages; every row carries `documentPath`.
TRunErrorRows parseRunErrors(const QString &output, const QString &scriptPath,
                             const QString &documentPath);

// Where a double click on a row leads: the file named between " in " and " on line " when it
// exists, with the line after " on line "; else the row's document and line.
struct TRunJumpTarget {
    QString path;
    int line = 0;
};
TRunJumpTarget runErrorTarget(const TRunErrorRow &row);

// Where a run's files go. A saved local document runs beside itself (so relative includes
// work); anything else runs in `privateFolder`, a folder only this user can enter.
struct TRunPaths {
    QString script;      // the copy that is run
    QString output;      // the captured output
    QString workingDir;
};
TRunPaths runPaths(const QString &documentPath, bool savedLocal, const QString &extension,
                   const QString &privateFolder);

// One run of the interpreter with standard output and standard error captured into a file.
// Runs in the background on the UI thread's event loop; ends the process after the time
// limit; stop() ends it at once.
class TScriptRunner : public QObject
{
    Q_OBJECT
public:
    struct Result {
        bool started = false;
        bool timedOut = false;
        bool stopped = false;
        int exitCode = -1;
        QString error;       // why it could not start or write its output
        QString outputFile;
    };

    explicit TScriptRunner(QObject *parent = nullptr);
    ~TScriptRunner() override;

    // False (and finished() is not emitted) when a run is already going.
    bool start(const PhpCommand &command, const QString &workingDir, const QString &outputFile,
               int timeLimitMs = kRunTimeLimitMs);
    void stop();
    bool isRunning() const { return m_process != nullptr; }

signals:
    void finished(const tessellon::TScriptRunner::Result &result);

private:
    void finish();

    QProcess *m_process = nullptr;
    QTimer m_limit;
    Result m_result;
};

// Local web server settings: the document root folder, the server address and the port
// (empty: none).
struct TLocalServer {
    QString root;
    QString address;
    QString port;
};

// The address of `file` on the server: the root must be a folder prefix of the file's path
// (not a mere substring), compared case-sensitively like every local path. Empty when the
// file lies outside the root.
QString localhostAddress(const QString &file, const TLocalServer &server);
// The copy a localhost preview shows: beside the file, its name + "_tsln_tmp" + counter +
// its extension ("index.php" -> "index.php_tsln_tmp3.php").
QString localhostCopyPath(const QString &file, int counter);

// The address of a local file as a browser is given it ("file://" with spaces and other
// special characters percent-encoded).
QString browserFileUrl(const QString &path);

// A browser the user can choose: a name for menus and a program (empty for the desktop's
// default browser, which is opened through the desktop services).
struct TBrowserChoice {
    QString name;
    QString program;
    QString settingKey; // the program setting it comes from, if any
};
// Configured browsers (the browser settings that name an existing program), then browsers
// found on the search path that are not configured already.
std::vector<TBrowserChoice> browserChoices(const QStringList &configuredPrograms,
                                           const QStringList &settingKeys);

} // namespace tessellon

Q_DECLARE_METATYPE(tessellon::TScriptRunner::Result)
