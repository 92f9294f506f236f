// tessellon-cli search PATTERN PATH... [--regex|--wildcards] [--case] [--word] [--mask M]...
//     [--follow] [--threads N] [--replace R (--dry-run|--write)]
#include "app/documentsettings.h"
#include "app/searchfiletext.h"
#include "cli/clicommand.h"
#include "search/filesearch.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace tessellon;

namespace {

// Turns the arguments into a FileSearchRequest, runs it as a FileSearchJob and prints each match
// as name, line, column and text. Options are checked for conflicts first, then paths are sorted
// into folders and files and the pattern is tested before any worker starts. The job reports
// through callbacks that write to standard output or the error stream and store the final summary,
// which is read after wait(). As with grep, the exit code is 0 for matches, 1 for none and 2 for
// an error.
int runSearch(const QStringList &args, QTextStream &out, QTextStream &err)
{
    FileSearchRequest request;
    QStringList paths;
    bool havePattern = false;
    bool dryRun = false;
    bool write = false;
    bool haveReplace = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--regex")) {
            request.pattern.method = SearchMethod::RegularExpression;
        } else if (a == QLatin1String("--wildcards")) {
            request.pattern.method = SearchMethod::Wildcards;
        } else if (a == QLatin1String("--case")) {
            request.pattern.caseSensitive = true;
        } else if (a == QLatin1String("--word")) {
            request.pattern.wholeWords = true;
        } else if (a == QLatin1String("--follow")) {
            request.followSymlinks = true;
        } else if (a == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (a == QLatin1String("--write")) {
            write = true;
        } else if (a == QLatin1String("--mask") && hasValue) {
            // Masks add up over repeated options, whereas of --regex and --wildcards the last one
            // given wins.
            request.masks += splitFileMasks(args.at(++i));
        } else if (a == QLatin1String("--threads") && hasValue) {
            request.threads = args.at(++i).toInt();
        } else if (a == QLatin1String("--replace") && hasValue) {
            request.replaceText = args.at(++i);
            haveReplace = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "search: unknown option '" << a << "'\n";
            return 2;
        } else if (!havePattern) {
            // The first plain word is the pattern and all later ones are paths, wherever options
            // stand between them.
            request.pattern.text = a;
            havePattern = true;
        } else {
            paths.append(a);
        }
    }
    if (!havePattern || request.pattern.text.isEmpty() || paths.isEmpty()) {
        err << "search: a pattern and at least one path are needed\n";
        return 2;
    }
    // Equal flags mean that both or neither were given, and both cases are refused. So --replace
    // alone never changes a file; writing has to be asked for.
    if (haveReplace && dryRun == write) {
        err << "search: --replace needs exactly one of --dry-run and --write\n";
        return 2;
    }
    if (!haveReplace && (dryRun || write)) {
        err << "search: --dry-run and --write go with --replace\n";
        return 2;
    }
    // A path that doesn't exist is reported and left out, while the others are still searched.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            request.folders.append(path);
        else if (info.exists())
            request.files.append(path);
        else
            err << "search: " << path << ": no such file or folder\n";
    }
    // Only --write makes the job replace text. A dry run is an ordinary search for the job, and
    // the replacement is applied to the printed lines in the callback.
    request.replace = write;
    request.decoder = editorFileDecoder(DocumentSettings().encoding);
    // Built here to report a bad pattern before the search, and used again by the dry run. The
    // callback refers to it, so it has to outlive the job.
    const TextMatcher matcher(request.pattern);
    if (!matcher.isValid()) {
        err << "search: invalid pattern: " << matcher.errorString() << "\n";
        return 2;
    }
    // Copied because the request is moved into the job below, while the callback needs the text
    // during the search.
    const QString replaceText = request.replaceText;

    FileSearchSummary summary;
    FileSearchCallbacks callbacks;
    // Calls come one at a time from the workers; each file's lines are printed together.
    // Lines go straight to standard output as UTF-8, one write per file.
    out.flush();
    callbacks.fileResult = [&](const SearchFileResult &file) {
        QList<MatchSpan> spans;
        QString replaced;
        const QByteArray name = QFile::encodeName(file.fileName);
        QByteArray chunk;
        for (const SearchLineResult &line : file.lines) {
            const QString *text = &line.text;
            if (dryRun) {
                // Searches the single line again to get its text with the replacements made;
                // file.lines itself stays unchanged.
                searchLine(matcher, line.text, spans, replaceText, &replaced);
                text = &replaced;
            }
            // Line and column are counted from 0 in the result and printed from 1, so a match
            // starting at 4 shows column 5. A line without spans shows column 1. In a dry run the
            // column still refers to the text before the replacement.
            const int column = line.spans.isEmpty() ? 1 : int(line.spans.first().start) + 1;
            chunk += name;
            chunk += ':';
            chunk += QByteArray::number(line.line + 1);
            chunk += ':';
            chunk += QByteArray::number(column);
            chunk += ':';
            chunk += text->toUtf8();
            chunk += '\n';
        }
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
    };
    callbacks.fileFailed = [&](const QString &path, const QString &error) {
        err << "search: " << path << ": " << error << "\n";
    };
    // The summary is copied out because the reference is only good for the call. It is read after
    // wait() has returned.
    callbacks.finished = [&](const FileSearchSummary &s) { summary = s; };
    FileSearchJob job(std::move(request), std::move(callbacks));
    if (!job.start()) {
        err << "search: " << job.errorString() << "\n";
        return 2;
    }
    job.wait();
    // The matches bypassed out and went through the C stream, so that buffer is emptied before the
    // totals are written.
    std::fflush(stdout);
    if (write || dryRun) {
        // The totals go to the error stream and leave only matching lines on standard output. A
        // dry run shows 0 changed files.
        err << summary.matches << " matches in " << summary.filesMatched << " files; "
            << (write ? summary.filesChanged : 0) << " files changed; " << summary.filesFailed
            << " failed\n";
    }
    // A failed file outranks any matches, so 0 and 1 are returned only when no file failed.
    if (summary.filesFailed > 0)
        return 2;
    return summary.matches > 0 ? 0 : 1;
}

const cli::Registrar registrar({
    "search",
    "search PATTERN PATH... [--regex|--wildcards] [--case] [--word] [--mask M] [--follow] "
    "[--threads N] [--replace R --dry-run|--write]",
    runSearch,
});

} // namespace
