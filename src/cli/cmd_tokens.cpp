// tessellon-cli tokens: the web lexer's view of a file, one token per line, or lexing
// statistics over files and folders. The window into the lexer for tests, benchmarks and bug
// reports.

#include "cli/clicommand.h"
#include "insight/weblexer.h"
#include "insight/webtokenizer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>

namespace {

using namespace tessellon;

// UTF-8 when the bytes are valid UTF-8, otherwise Latin-1 (one character per byte), so that
// any file can be lexed.
QString decodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the data count as an error too. The bytes
    // 63 61 66 E9 end in a lead byte with nothing after it, so they are read again as Latin-1 and
    // give "café".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // decode() only prepares the conversion; assigning it to a QString runs it. The error flag
    // therefore means something only after that assignment.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// Filled by parseArgs() and only read afterwards by printTokens() and printStats().
struct TokenArgs {
    WebLexerOptions options;
    WebStartMode mode = StartMarkup;
    // Tells an explicit "--mode markup" from the default value of mode. Only when it is false does
    // the file suffix choose the start mode.
    bool modeGiven = false;
    bool stats = false;
    QStringList paths;
};

// Options and paths may come in any order, and a repeated option overwrites the earlier value. On
// failure one message has gone to err and `a` may be partly filled, so the caller must drop it.
bool parseArgs(const QStringList &args, TokenArgs *a, QTextStream &err)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value again as an option or a path. `arg` refers to the list element, not to i, and
        // still names the option in messages. The value is not checked for a leading dash: "--mode
        // --stats" fails as unknown mode "--stats".
        auto value = [&](QString *v) {
            if (i + 1 >= args.size()) {
                err << "tokens: " << arg << " needs a value\n";
                return false;
            }
            *v = args.at(++i);
            return true;
        };
        QString v;
        bool ok = true;
        if (arg == QLatin1StringView("--stats")) {
            a->stats = true;
        } else if (arg == QLatin1StringView("--mode")) {
            if (!value(&v))
                return false;
            // The position in this list is cast to WebStartMode below ("css" is 1), so the order
            // here must follow the order of the enumerators.
            static const char *const names[] = {"markup", "css", "js", "php"};
            int m = -1;
            for (int k = 0; k < 4; ++k)
                if (v == QLatin1StringView(names[k]))
                    m = k;
            if (m < 0) {
                err << "tokens: unknown mode \"" << v << "\" (markup, css, js, php)\n";
                return false;
            }
            a->mode = WebStartMode(m);
            a->modeGiven = true;
        } else if (arg == QLatin1StringView("--php")) {
            if (!value(&v))
                return false;
            // Text that is not a whole number, such as "8.1", gives 0 with ok false and is refused
            // with the same message as an unsupported version.
            a->options.phpVersion = v.toInt(&ok);
            if (!ok || (a->options.phpVersion != 4 && a->options.phpVersion != 5
                        && a->options.phpVersion != 8)) {
                err << "tokens: --php takes 4, 5 or 8\n";
                return false;
            }
        } else if (arg == QLatin1StringView("--html")) {
            if (!value(&v))
                return false;
            a->options.htmlVersion = v.toInt(&ok);
            if (!ok || a->options.htmlVersion < 0 || a->options.htmlVersion > 5) {
                err << "tokens: --html takes 0 to 5\n";
                return false;
            }
        } else if (arg == QLatin1StringView("--css")) {
            if (!value(&v))
                return false;
            a->options.cssVersion = v.toInt(&ok);
            if (!ok || (a->options.cssVersion != 1 && a->options.cssVersion != 2)) {
                err << "tokens: --css takes 1 or 2\n";
                return false;
            }
        } else if (arg == QLatin1StringView("--asp")) {
            a->options.phpAspTags = true;
        } else if (arg == QLatin1StringView("--no-short-tags")) {
            // A lone "-" is not an option: it falls through to the paths and is opened as a file
            // of that name.
            a->options.phpShortTags = false;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            err << "tokens: unknown option " << arg << "\n";
            return false;
        } else {
            a->paths.append(arg);
        }
    }
    if (a->paths.isEmpty()) {
        err << "tokens: no file given\n";
        return false;
    }
    // printTokens() takes paths.first() without looking further, so this check is what guarantees
    // it one path and no ignored extras.
    if (!a->stats && a->paths.size() != 1) {
        err << "tokens: give exactly one file (or --stats PATH...)\n";
        return false;
    }
    return true;
}

// Only the part after the last dot counts, in any case: "a.min.JS" starts as script. PHP files,
// unknown suffixes and names without one start in markup.
WebStartMode modeForFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1StringView("css"))
        return StartCss;
    if (suffix == QLatin1StringView("js"))
        return StartScript;
    return StartMarkup;
}

int printTokens(const TokenArgs &a, QTextStream &out, QTextStream &err)
{
    QFile file(a.paths.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "tokens: cannot read " << a.paths.first() << ": " << file.errorString() << "\n";
        return 1;
    }
    const QString text = decodeText(file.readAll());
    file.close();
    WebLexer lexer(a.options);
    // The mode must be set before the dump starts feeding text to the lexer.
    lexer.setStartMode(a.modeGiven ? a.mode : modeForFile(a.paths.first()));
    webTokenDumpTo(text, lexer, out);
    return 0;
}

// Works in two passes: first every path is expanded into a flat file list, then the files are
// lexed and timed. A path that does not exist ends the run before any lexing, so no partial
// figures are printed.
int printStats(const TokenArgs &a, QTextStream &out, QTextStream &err)
{
    QStringList files;
    for (const QString &path : a.paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Folders contribute only PHP files, at any depth; a file named directly is taken
            // whatever its suffix.
            QDirIterator it(path, {QStringLiteral("*.php")}, QDir::Files,
                            QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext())
                found.append(it.next());
            // The iterator promises no order. Sorting within each folder argument makes repeated
            // runs lex the files in the same sequence.
            found.sort();
            files += found;
        } else if (info.isFile()) {
            files.append(path);
        } else {
            err << "tokens: no such file or folder: " << path << "\n";
            return 1;
        }
    }
    // One lexer serves all files, so the start mode and the range are set again before the first
    // line of each.
    WebLexer lexer(a.options);
    qint64 bytes = 0;
    qint64 tokens = 0;
    qint64 nanos = 0;
    for (const QString &path : files) {
        QFile file(path);
        // An unreadable file is reported and skipped, adding nothing to bytes, tokens or time, so
        // the others are still measured.
        if (!file.open(QIODevice::ReadOnly)) {
            err << "tokens: cannot read " << path << ": " << file.errorString() << "\n";
            continue;
        }
        // The file is read before the timer starts, which keeps disk time out of the seconds.
        const QByteArray data = file.readAll();
        bytes += data.size();
        QElapsedTimer timer;
        timer.start();
        // Decoding and line splitting count: an editor pays for them too.
        const QStringList lines = WebLineStore::splitLines(decodeText(data));
        lexer.setStartMode(a.modeGiven ? a.mode : modeForFile(path));
        lexer.resetRange();
        for (int i = 0; i < lines.size(); ++i) {
            // Line numbers start at 1. setLine() counts as one token and each next() as another: a
            // line that needs three next() calls adds 4, and a line already at its end after
            // setLine() adds 1.
            lexer.setLine(lines.at(i), i + 1);
            ++tokens;
            while (!lexer.eol()) {
                lexer.next();
                ++tokens;
            }
        }
        nanos += timer.nsecsElapsed();
    }
    // Nanoseconds become seconds with six decimals: 1500000 prints as 0.001500.
    out << "files " << files.size() << "\nbytes " << bytes << "\ntokens " << tokens
        << "\nseconds " << QString::number(double(nanos) / 1e9, 'f', 6) << "\n";
    return 0;
}

// A namespace-scope object, so its constructor runs before main() looks the command up. The
// callback's result becomes the exit code: 2 for bad arguments, 1 for a path that cannot be used,
// 0 otherwise.
tessellon::cli::Registrar reg({
    "tokens",
    "tokens FILE [--mode markup|css|js|php] [--php 4|5|8] [--html N] [--css N] [--asp] "
    "[--no-short-tags] | tokens --stats PATH...",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        TokenArgs a;
        if (!parseArgs(args, &a, err))
            return 2;
        return a.stats ? printStats(a, out, err) : printTokens(a, out, err);
    },
});

} // namespace
