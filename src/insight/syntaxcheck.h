#pragma once

#include "insight/phpinterpreter.h"
#include "insight/weblexer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tessellon {

// The live syntax check: the PHP interpreter's lint mode over a copy of the text (the PHP
// check), the web lexer's unknown and wrong tokens (the web check) and comments that start
// with the to-do and bug prefixes (the user items). The functions here are plain and
// thread-safe; TSyntaxChecker (syntaxchecker.h) runs them in the background.

struct TSynWebSyntaxCheckSettings {
    QString PhpPath = QStringLiteral("php");
    QString PhpConfigPath;
    bool PhpSyntaxCheck = true;
    bool SynWebSyntaxCheck = true;
    int Interval = 1000;
    QString TodoItemsPrefix1 = QStringLiteral("TODO:");
    QString TodoItemsPrefix2 = QStringLiteral("TODO:");
    QString BugItemsPrefix1 = QStringLiteral("BUG:");
    QString BugItemsPrefix2 = QStringLiteral("BUG:");
    // How long the interpreter may take before it is ended.
    int TimeoutMs = 5000;

    bool operator==(const TSynWebSyntaxCheckSettings &) const = default;
};

// One finding. Line and column are 1-based. Kind: "HTML", "CSS", "JS" or "PHP" for the web
// check, the interpreter's error kind ("Parse error", "Fatal error"...) for the PHP check.
struct TCodeSyntaxErrorItem {
    int column = 1;
    int line = 0;
    QString kind;
    QString message;
    bool operator==(const TCodeSyntaxErrorItem &) const = default;
};
using TCodeSyntaxErrorItems = std::vector<TCodeSyntaxErrorItem>;

// A to-do or bug comment: the text after the prefix (its leading space kept).
struct TCodeUserItem {
    int column = 1;
    int line = 0;
    QString text;
    bool operator==(const TCodeUserItem &) const = default;
};
using TCodeUserItems = std::vector<TCodeUserItem>;

// The interpreter's messages: each line in PHP's own format, plain ("Parse error: msg in
// FILE on line N", also with Debian's "PHP " log prefix) or HTML ("<b>Parse error</b>:  msg
// in <b>FILE</b> on line <b>N</b><br />"). Column 1, kind and message as printed.
TCodeSyntaxErrorItems parsePhpErrorOutput(const QString &output);

// The web check and the user items over `lines`, lexed from the start of `mode`. `cancelled`
// is polled between lines (may be null); a cancelled walk returns what it found so far.
struct TWebCheckResult {
    TCodeSyntaxErrorItems errors;
    TCodeUserItems todo;
    TCodeUserItems bugs;
};
TWebCheckResult webSyntaxCheck(const QStringList &lines, const WebLexerOptions &options,
                               WebStartMode mode, const TSynWebSyntaxCheckSettings &settings,
                               bool webErrors = true,
                               const std::function<bool()> &cancelled = {});
// The same over lines that view one text (see splitLfLineViews).
TWebCheckResult webSyntaxCheck(const std::vector<QStringView> &lines,
                               const WebLexerOptions &options, WebStartMode mode,
                               const TSynWebSyntaxCheckSettings &settings, bool webErrors = true,
                               const std::function<bool()> &cancelled = {});
// The lines of a text split at LF, a CR before the LF dropped (as the interpreter numbers
// them), as views into `text`.
std::vector<QStringView> splitLfLineViews(QStringView text);

// A finished interpreter run.
struct TCapturedRun {
    bool started = false;
    bool timedOut = false;   // ended by us after the time limit
    bool cancelled = false;  // ended because `cancelled` was set
    int exitCode = -1;
    QByteArray output;       // standard output and standard error, interleaved
    QString error;           // why it could not start
};

// Starts the command without a shell, reads both channels and waits at most `timeoutMs`;
// a process still running then is killed. `cancelled` (may be null) ends it early. Safe to
// call on any thread.
TCapturedRun runCaptured(const PhpCommand &command, int timeoutMs,
                         const std::function<bool()> &cancelled = {},
                         const QString &workingDirectory = {});

// The lint command of the check: the interpreter's lint mode on `file`, with errors sent to
// standard output as plain text (Debian's interpreter logs them to standard error otherwise).
PhpCommand lintCommand(const QString &php, const QString &ini, const QString &file);

// Both checks of one text, synchronously (the command line tool and the benchmark). The PHP
// check runs when `settings.PhpSyntaxCheck` is set and the interpreter is found; the text is
// written to a unique file in `tempFolder`.
struct TLintResult {
    TCodeSyntaxErrorItems php;
    TWebCheckResult web;
    bool phpChecked = false;
    bool phpTimedOut = false;
};
TLintResult lintText(const QStringList &lines, const WebLexerOptions &options,
                     WebStartMode mode, const TSynWebSyntaxCheckSettings &settings,
                     const QString &tempFolder);

// Whether a PHP message kind is an error (as opposed to a warning, notice or deprecation).
bool isPhpErrorKind(const QString &kind);

} // namespace tessellon
