/*
 * Gathers the findings for one text from two sources. The interpreter's lint output is matched
 * line by line against two message patterns, and the web lexer's tokens are looked up in a table
 * of error kinds, while the same walk over the lines picks out to-do and bug comments. No function
 * keeps state between calls beyond constant patterns and the table, so what a caller gets depends
 * on its arguments and the files and processes involved. lintText chains the whole path on the
 * calling thread: web check, interpreter lookup, temporary copy, lintCommand, runCaptured, then
 * parsePhpErrorOutput.
 */
#include "insight/syntaxcheck.h"

#include "insight/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace tessellon {

namespace {

// "<b>Parse error</b>:  msg in <b>FILE</b> on line <b>N</b><br />"
const QRegularExpression &htmlErrorPattern()
{
    // Built once, on first use; the language makes that initialisation thread-safe. The groups are
    // kind, message, file and line, in the same order as in plainErrorPattern, so
    // parsePhpErrorOutput can read either match alike.
    static const QRegularExpression re(QStringLiteral(
        "<b>(.+?)</b>:\\s+(.+?) in <b>(.+?)</b> on line <b>([0-9]+)</b>"));
    return re;
}

// "Parse error: msg in FILE on line N", optionally after the log prefix "PHP ". The message
// is greedy so that " in " inside it stays in the message; the file is then the last part.
const QRegularExpression &plainErrorPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "^(?:PHP )?([A-Za-z][A-Za-z ]*?):\\s+(.+) in (.+?) on line ([0-9]+)\\s*$"));
    return re;
}

// One row of the table below: the lexer's token kind, the language reported as the item's kind,
// and a message whose %1 becomes the token's text.
struct WebErrorKind {
    WebTokenKind kind;
    const char *language;
    const char *message;
};

// Token kinds without a row here are not reported, so a new error kind in the lexer needs a row to
// show up.
constexpr WebErrorKind kWebErrorKinds[] = {
    {WebTokenKind::MLTagNameUndef, "HTML", "Invalid tag \"%1\""},
    {WebTokenKind::MLTagKeyUndef, "HTML", "Invalid attribute \"%1\""},
    {WebTokenKind::MLError, "HTML", "Invalid token \"%1\""},
    {WebTokenKind::CssSelectorUndef, "CSS", "Invalid selector \"%1\""},
    {WebTokenKind::CssPropUndef, "CSS", "Invalid property \"%1\""},
    {WebTokenKind::CssValUndef, "CSS", "Invalid value \"%1\""},
    {WebTokenKind::CssError, "CSS", "Invalid token \"%1\""},
    {WebTokenKind::EsError, "JS", "Invalid token \"%1\""},
    {WebTokenKind::PhpError, "PHP", "Invalid token \"%1\""},
};

// Null means that the token is no error, which callers must test for.
const WebErrorKind *webErrorKind(WebTokenKind kind)
{
    for (const WebErrorKind &k : kWebErrorKinds) {
        if (k.kind == kind)
            return &k;
    }
    return nullptr;
}

// "//PREFIX(.+)$|<!--PREFIX(.+)-->" with both prefixes taken literally; blanks may stand
// between the comment opener and the prefix ("// TODO: x").
QRegularExpression userItemPattern(const QString &phpPrefix, const QString &htmlPrefix)
{
    // Escaping lets a prefix such as "[x]" match as plain characters. Both prefixes go in with one
    // arg() call, so a "%2" inside the first is not replaced again. Group 1 is the text after a
    // "//" prefix, group 2 the text inside an HTML comment.
    return QRegularExpression(QStringLiteral("//\\s*%1(.+)$|<!--\\s*%2(.+)-->")
                                  .arg(QRegularExpression::escape(phpPrefix),
                                       QRegularExpression::escape(htmlPrefix)),
                              QRegularExpression::CaseInsensitiveOption);
}

// Adds at most one item per line, since only the first match is taken.
void collectUserItem(const QRegularExpression &re, QStringView line, int lineNumber,
                     TCodeUserItems &out)
{
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return;
    // Only the alternative that matched has a capture, so an empty group 1 means the HTML form was
    // found.
    const int group = m.capturedLength(1) > 0 ? 1 : 2;
    if (m.capturedLength(group) <= 0)
        return;
    out.push_back({int(m.capturedStart(group)) + 1, lineNumber, m.captured(group)});
}

} // namespace

// Lines that fit neither pattern, such as the interpreter's closing summary, are dropped, and
// empty output gives an empty list. The file name in a message is not kept.
TCodeSyntaxErrorItems parsePhpErrorOutput(const QString &output)
{
    TCodeSyntaxErrorItems items;
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QRegularExpressionMatch m = htmlErrorPattern().match(line);
        if (!m.hasMatch())
            m = plainErrorPattern().match(line);
        if (!m.hasMatch())
            continue;
        TCodeSyntaxErrorItem item;
        item.kind = m.captured(1).trimmed();
        // The plain pattern has already taken the prefix off; this serves HTML lines that carry it
        // inside the bold part.
        if (item.kind.startsWith(QLatin1String("PHP ")))
            item.kind = item.kind.mid(4);
        item.message = m.captured(2).trimmed();
        item.line = m.captured(4).toInt();
        // The same message may come on both channels when a php.ini logs to standard error.
        if (std::find(items.cbegin(), items.cend(), item) == items.cend())
            items.push_back(item);
    }
    return items;
}

// "Parse error" and "Fatal error" qualify; "Warning" and "Deprecated" do not.
bool isPhpErrorKind(const QString &kind)
{
    return kind.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

// There is at least one view, even for empty text, and a final LF adds an empty last line:
// "a\r\nb\n" gives "a", "b" and "". The caller must keep the text alive and unchanged while it
// uses the views.
std::vector<QStringView> splitLfLineViews(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        QStringView line = text.mid(start, lf < 0 ? text.size() - start : lf - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.push_back(line);
        if (lf < 0)
            break;
        start = lf + 1;
    }
    return lines;
}

TWebCheckResult webSyntaxCheck(const QStringList &lines, const WebLexerOptions &options,
                               WebStartMode mode, const TSynWebSyntaxCheckSettings &settings,
                               bool webErrors, const std::function<bool()> &cancelled)
{
    // The views borrow from the caller's strings, which outlive this call.
    const std::vector<QStringView> views(lines.cbegin(), lines.cend());
    return webSyntaxCheck(views, options, mode, settings, webErrors, cancelled);
}

TWebCheckResult webSyntaxCheck(const std::vector<QStringView> &lines,
                               const WebLexerOptions &options, WebStartMode mode,
                               const TSynWebSyntaxCheckSettings &settings, bool webErrors,
                               const std::function<bool()> &cancelled)
{
    TWebCheckResult result;
    const QRegularExpression todo =
        userItemPattern(settings.TodoItemsPrefix1, settings.TodoItemsPrefix2);
    const QRegularExpression bug =
        userItemPattern(settings.BugItemsPrefix1, settings.BugItemsPrefix2);
    // One lexer serves the whole walk and is reset only here, so the lines must be fed in order,
    // with none skipped.
    WebLexer lexer(options);
    lexer.setStartMode(mode);
    lexer.resetRange();
    for (int i = 0; i < int(lines.size()); ++i) {
        if (cancelled && cancelled())
            break;
        const QStringView line = lines[size_t(i)];
        // Most lines hold neither comment opener, so the expressions rarely run.
        if (line.contains(QLatin1String("//")) || line.contains(QLatin1String("<!--"))) {
            collectUserItem(todo, line, i + 1, result.todo);
            collectUserItem(bug, line, i + 1, result.bugs);
        }
        // User items are wanted even without the web check; in that case no line reaches the
        // lexer.
        if (!webErrors)
            continue;
        lexer.setLine(line, i + 1);
        for (; !lexer.eol(); lexer.next()) {
            const WebErrorKind *k = webErrorKind(lexer.tokenKind());
            if (!k)
                continue;
            // Token starts count from 0, columns and lines in the findings from 1. A line yields
            // one item for each wrong token.
            result.errors.push_back({lexer.tokenStart() + 1, i + 1, QLatin1String(k->language),
                                     QString::fromLatin1(k->message)
                                         .arg(lexer.tokenText().toString())});
        }
    }
    return result;
}

TCapturedRun runCaptured(const PhpCommand &command, int timeoutMs,
                         const std::function<bool()> &cancelled,
                         const QString &workingDirectory)
{
    TCapturedRun run;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    // Left unset, the process simply inherits the caller's environment.
    if (!command.extraEnvironment.isEmpty())
        process.setProcessEnvironment(command.environment());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A child that reads its input sees the end at once instead of blocking until the time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // With a limit of zero or less, the start may still take only 5000 ms, but the run that
    // follows has no limit.
    if (!process.waitForStarted(timeoutMs > 0 ? timeoutMs : 5000)) {
        run.error = process.errorString();
        return run;
    }
    run.started = true;
    const QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : -1);
    // Short waits, so that a cancel or the time limit ends the process promptly.
    while (!process.waitForFinished(25)) {
        // waitForFinished also returns false for a process that has already ended, so without this
        // test the loop could go on.
        if (process.state() == QProcess::NotRunning)
            break;
        run.output += process.readAll();
        if (cancelled && cancelled()) {
            run.cancelled = true;
            break;
        }
        if (deadline.hasExpired()) {
            run.timedOut = true;
            break;
        }
    }
    // Reached with a live process after a cancel or a timeout; the wait after the kill is bounded
    // too.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    run.output += process.readAll();
    // A run that was killed or crashed keeps the exit code -1.
    if (!run.timedOut && !run.cancelled && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

PhpCommand lintCommand(const QString &php, const QString &ini, const QString &file)
{
    // The insertion below relies on the file name being the last argument.
    PhpCommand c = syntaxCheckCommand(php, ini, file);
    // Before the file name: options after it would be the script's own arguments.
    const QStringList display = {QStringLiteral("-d"), QStringLiteral("display_errors=1"),
                                 QStringLiteral("-d"), QStringLiteral("log_errors=0"),
                                 QStringLiteral("-d"), QStringLiteral("html_errors=0")};
    // The list grows with each insertion, so inserting before the last element keeps the order:
    // "-l file" becomes "-l -d display_errors=1 ... file".
    for (int i = 0; i < display.size(); ++i)
        c.arguments.insert(c.arguments.size() - 1, display.at(i));
    return c;
}

TLintResult lintText(const QStringList &lines, const WebLexerOptions &options,
                     WebStartMode mode, const TSynWebSyntaxCheckSettings &settings,
                     const QString &tempFolder)
{
    TLintResult result;
    result.web = webSyntaxCheck(lines, options, mode, settings, settings.SynWebSyntaxCheck);
    const QString php = settings.PhpSyntaxCheck ? resolvePhpInterpreter(settings.PhpPath)
                                                : QString();
    // The web findings are returned all the same; phpChecked stays false, which tells "not
    // checked" from "no errors".
    if (php.isEmpty())
        return result;
    // The file is removed when this object goes out of scope, so it must live until the
    // interpreter has finished.
    QTemporaryFile copy(QDir(tempFolder).filePath(QStringLiteral("phpXXXXXX.php")));
    // The interpreter opens the file by name, so the bytes must have left Qt's buffer before it
    // starts.
    if (!copy.open() || copy.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 ||
        !copy.flush()) {
        qCWarning(lcInsight) << "syntax check: cannot write a copy:" << copy.errorString();
        return result;
    }
    const TCapturedRun run =
        runCaptured(lintCommand(php, settings.PhpConfigPath, copy.fileName()),
                    settings.TimeoutMs);
    result.phpChecked = run.started;
    result.phpTimedOut = run.timedOut;
    // Partial output of a timed-out run is not parsed; phpTimedOut reports that case.
    if (run.started && !run.timedOut)
        result.php = parsePhpErrorOutput(QString::fromUtf8(run.output));
    return result;
}

} // namespace tessellon
