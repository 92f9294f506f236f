/*
 * Runs a script through an external interpreter and makes the outcome usable: captured output
 * becomes error rows, rows become jump targets, and files become addresses for a browser.
 * TScriptRunner owns at most one QProcess, and a non-null m_process is what marks a run as going.
 * After start(), the process's own signals, also those that follow a kill by the time limit or
 * stop(), lead to finish(), which emits finished() with the collected Result. The free functions
 * keep nothing between calls but constant patterns and tables.
 */
#include "app/runscript.h"

#include "app/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tessellon {

namespace {

// The order here is the order of the rows in the error list, and each text must equal one that
// kindPattern captures.
const char *const kListedKinds[] = {"Fatal error", "Parse error", "Notice"};

// Markup the interpreter (and its debugger extension) wraps around messages.
QString stripMarkup(QString line)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // The debugger extension's HTML errors open each message row with a "( ! )" icon in a
    // span of its own: the message starts after it.
    const QLatin1String iconEnd("</span> ");
    // Must run before the tags are stripped, because the closing span is what marks the icon's
    // end; afterwards "( ! )" would stay in front of the kind and parseRunErrors() would not match
    // the line.
    const qsizetype icon = line.indexOf(iconEnd);
    if (icon >= 0 && QStringView(line).left(icon).contains(QLatin1String("<span")))
        line.remove(0, icon + iconEnd.size());
    line.remove(tag);
    line.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return line.trimmed();
}

// The line number a message names: " on line N" at its end, or "FILE:N" after " in " (an
// uncaught exception's first line).
int messageLine(const QString &message)
{
    static const QRegularExpression onLine(QStringLiteral(" on line ([0-9]+)\\s*$"));
    static const QRegularExpression inFile(QStringLiteral(" in \\S.*:([0-9]+)\\s*$"));
    QRegularExpressionMatch m = onLine.match(message);
    if (!m.hasMatch())
        m = inFile.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

TRunErrorRows parseRunErrors(const QString &output, const QString &scriptPath,
                             const QString &documentPath)
{
    static const QRegularExpression kindPattern(
        QStringLiteral("^(?:PHP )?(Fatal error|Parse error|Notice):\\s+\\S"));
    static const QRegularExpression thrown(QStringLiteral("^thrown in .+ on line ([0-9]+)$"));
    const QStringList raw = output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QStringList lines;
    lines.reserve(raw.size());
    for (const QString &r : raw) {
        QString line = stripMarkup(r);
        // Replacing an empty string would insert documentPath between the characters of the line.
        if (!scriptPath.isEmpty())
            line.replace(scriptPath, documentPath);
        lines << line;
    }
    TRunErrorRows rows;
    for (const char *kind : kListedKinds) {
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            const QRegularExpressionMatch m = kindPattern.match(line);
            if (!m.hasMatch() || m.captured(1) != QLatin1String(kind))
                continue;
            // A line ending in " in /a/b.php:7" gives 7; a message naming no line gives 0, and up
            // to 64 following lines are then searched for the "thrown in" line.
            int number = messageLine(line);
            // "Uncaught ..." is followed by its stack and "thrown in FILE on line N".
            for (int j = i + 1; number == 0 && j < lines.size() && j <= i + 64; ++j) {
                const QRegularExpressionMatch t = thrown.match(lines.at(j));
                if (t.hasMatch())
                    number = t.captured(1).toInt();
            }
            if (number == 0)
                continue;
            QString message = line;
            if (message.startsWith(QLatin1String("PHP ")))
                message = message.mid(4);
            TRunErrorRow row{QLatin1String(kind), number, message, documentPath};
            // Rows equal in kind, line, message and path are listed once, so a notice raised
            // repeatedly in a loop gives one row.
            if (std::find(rows.cbegin(), rows.cend(), row) == rows.cend())
                rows.push_back(row);
        }
    }
    return rows;
}

TRunJumpTarget runErrorTarget(const TRunErrorRow &row)
{
    static const QRegularExpression named(QStringLiteral("^.* in (.+) on line ([0-9]+)"));
    const QRegularExpressionMatch m = named.match(row.message);
    if (m.hasMatch() && QFileInfo(m.captured(1)).isFile())
        return {m.captured(1), m.captured(2).toInt()};
    return {row.path, row.line};
}

TRunPaths runPaths(const QString &documentPath, bool savedLocal, const QString &extension,
                   const QString &privateFolder)
{
    TRunPaths p;
    if (savedLocal) {
        p.workingDir = QFileInfo(documentPath).absolutePath();
        QString ext = extension;
        if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
            ext.prepend(QLatin1Char('.'));
        p.script = QDir(p.workingDir).filePath(QLatin1String(kRunScriptName) + ext);
    } else {
        p.workingDir = privateFolder;
        p.script = QDir(privateFolder).filePath(QLatin1String(kRunScriptName) +
                                                QStringLiteral(".php"));
    }
    p.output = QDir(p.workingDir).filePath(QLatin1String(kRunOutputName));
    return p;
}

TScriptRunner::TScriptRunner(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Result>();
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (!m_process)
            return;
        qCInfo(lcApp) << "run: time limit reached, ending the script";
        // Set before the kill, which only asks for the end; the process's finished signal arrives
        // later and passes this flag on.
        m_result.timedOut = true;
        m_process->kill();
    });
}

TScriptRunner::~TScriptRunner()
{
    if (m_process) {
        // Disconnected first, so that the kill does not reach finish() and emit from an object
        // being destroyed; a run cut off here reports nothing.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
    }
}

bool TScriptRunner::start(const PhpCommand &command, const QString &workingDir,
                          const QString &outputFile, int timeLimitMs)
{
    if (m_process)
        return false;
    m_result = Result();
    m_result.outputFile = outputFile;
    m_process = new QProcess(this);
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    if (!command.extraEnvironment.isEmpty())
        m_process->setProcessEnvironment(command.environment());
    m_process->setWorkingDirectory(workingDir);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // With the null device as input, a script that reads standard input sees its end at once
    // instead of waiting.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(outputFile, QIODevice::Truncate);
    connect(m_process, &QProcess::started, this, [this] { m_result.started = true; });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus st) {
        // After a crash or a kill exitCode keeps its -1.
        if (st == QProcess::NormalExit)
            m_result.exitCode = code;
        finish();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return; // crashes and kills end in finished()
        // QProcess sends no finished signal after a failed start, so the run is closed here; the
        // text is read first because finish() clears m_process.
        m_result.error = m_process->errorString();
        finish();
    });
    // Armed before the process, because a start that fails at once can reach finish() inside the
    // call below, and the timer must already be running for finish() to stop it.
    m_limit.start(timeLimitMs);
    m_process->start();
    return true;
}

void TScriptRunner::stop()
{
    if (!m_process)
        return;
    m_result.stopped = true;
    m_process->kill();
}

void TScriptRunner::finish()
{
    if (!m_process)
        return;
    m_limit.stop();
    // This runs inside a signal of the process, which therefore may not be deleted directly.
    // Clearing the pointer and copying the result before the emit lets a slot call start() again,
    // which resets m_result, without changing what other slots receive.
    m_process->deleteLater();
    m_process = nullptr;
    const Result result = m_result;
    emit finished(result);
}

QString localhostAddress(const QString &file, const TLocalServer &server)
{
    const QString root = QDir::cleanPath(server.root);
    const QString path = QDir::cleanPath(file);
    if (root.isEmpty() || path.isEmpty())
        return {};
    // The added slash keeps "/srv/www2/a.php" from counting as inside "/srv/www".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return {};
    QString base = server.address.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    base += server.port.trimmed().isEmpty() ? QStringLiteral("/")
                                            : QLatin1Char(':') + server.port.trimmed() +
                                                  QLatin1Char('/');
    const QString relative = path.mid(prefix.size());
    // Slashes stay as separators: with port 8080, "a b/x.php" under the root ends the address as
    // ":8080/a%20b/x.php".
    return base + QString::fromLatin1(QUrl::toPercentEncoding(relative, "/"));
}

QString localhostCopyPath(const QString &file, int counter)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    return file + QStringLiteral("_tsln_tmp") + QString::number(counter) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString browserFileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

std::vector<TBrowserChoice> browserChoices(const QStringList &configuredPrograms,
                                           const QStringList &settingKeys)
{
    static const char *const kNames[] = {"Internet Explorer", "Firefox", "Netscape", "Opera",
                                         "Safari"};
    std::vector<TBrowserChoice> choices;
    QStringList programs;
    for (int i = 0; i < configuredPrograms.size(); ++i) {
        const QString &configured = configuredPrograms.at(i);
        if (configured.trimmed().isEmpty())
            continue;
        const QString program = resolvePhpInterpreter(configured); // a file or a PATH name
        if (program.isEmpty())
            continue;
        // The first five settings are named by position, so configuredPrograms must follow the
        // order of kNames, with empty entries holding their place; later ones show their file
        // name.
        const QString name = i < 5 ? QString::fromLatin1(kNames[i])
                                   : QFileInfo(program).fileName();
        choices.push_back({name, program, settingKeys.value(i)});
        // Canonical paths resolve symbolic links, so two names for one program compare equal and
        // the search below does not offer it again.
        programs << QFileInfo(program).canonicalFilePath();
    }
    static const char *const kCandidates[][2] = {
        {"firefox", "Firefox"},   {"firefox-esr", "Firefox ESR"},
        {"chromium", "Chromium"}, {"chromium-browser", "Chromium"},
        {"google-chrome", "Google Chrome"}, {"epiphany-browser", "Web"},
        {"falkon", "Falkon"},     {"konqueror", "Konqueror"},
        {"opera", "Opera"},
    };
    for (const auto &c : kCandidates) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(c[0]));
        if (program.isEmpty() || programs.contains(QFileInfo(program).canonicalFilePath()))
            continue;
        programs << QFileInfo(program).canonicalFilePath();
        choices.push_back({QLatin1String(c[1]), program, {}});
    }
    return choices;
}

} // namespace tessellon
