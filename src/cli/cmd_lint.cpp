// tessellon-cli lint FILE... [--php PATH] [--ini FILE] [--no-php] [--no-web] [--items]
//                            [--timeout MS]
// The live syntax check run headless: the interpreter's lint mode and the web check, one line
// per finding as FILE:LINE:COL: KIND: MESSAGE. Exit 1 when any error was found.
#include "app/documentsettings.h"
#include "app/encoding.h"
#include "app/syntaxcheckoptions.h"
#include "cli/clicommand.h"
#include "insight/syntaxcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tessellon;

namespace {

// Checks each file in turn and merges the findings of the PHP interpreter and the web check into
// one output format. A file is read, decoded and split into lines, its highlighter decides which
// checks suit it, and lintText returns the findings of both. All files share the parsed settings
// and one temporary folder. Two flags collect the outcome over the loop: an unreadable file gives
// exit code 2 and outranks a found error, which gives 1.
int runLint(const QStringList &args, QTextStream &out, QTextStream &err)
{
    TSynWebSyntaxCheckSettings settings;
    bool items = false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Guards the ++i in the branches below: an option missing its value reaches the "--"
        // branch and ends the run with 2.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--php") && hasValue) {
            settings.PhpPath = args.at(++i);
        } else if (a == QLatin1String("--ini") && hasValue) {
            settings.PhpConfigPath = args.at(++i);
        } else if (a == QLatin1String("--timeout") && hasValue) {
            // At least 1 ms is kept, which is also what zero, a negative number or unreadable text
            // turns into.
            settings.TimeoutMs = qMax(1, args.at(++i).toInt());
        } else if (a == QLatin1String("--no-php")) {
            settings.PhpSyntaxCheck = false;
        } else if (a == QLatin1String("--no-web")) {
            settings.SynWebSyntaxCheck = false;
        } else if (a == QLatin1String("--items")) {
            items = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "lint: unexpected argument '" << a << "'\n";
            return 2;
        } else {
            files << a;
        }
    }
    if (files.isEmpty()) {
        err << "lint: no file given\n";
        return 2;
    }
    // The interpreter is looked up once before any file is opened, so a wrong path gives one
    // message instead of one per file. With --no-php none has to be installed.
    if (settings.PhpSyntaxCheck && resolvePhpInterpreter(settings.PhpPath).isEmpty()) {
        err << "lint: the PHP interpreter '" << settings.PhpPath << "' was not found\n";
        return 2;
    }
    // QTemporaryDir deletes its folder when it is destroyed, so it is declared outside the loop
    // and lives until the last lintText call is done.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        err << "lint: no temporary folder: " << temp.errorString() << "\n";
        return 2;
    }
    const DocumentSettings documentSettings;
    bool anyError = false;
    bool unreadable = false;
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            err << "lint: " << file << ": " << in.errorString() << "\n";
            // The remaining files are still checked; the flag only decides the exit code after the
            // loop.
            unreadable = true;
            continue;
        }
        const DecodedText decoded = decodeFileBytes(in.readAll(), documentSettings.encoding);
        // Empty pieces are kept, so positions in the list match the line numbers of the file:
        // "a\nb\n" gives three entries, the last one empty.
        const QStringList lines = decoded.text.split(QLatin1Char('\n'));
        const FileTypeSettings types;
        const TCheckTarget target =
            checkTargetFor(effectiveHighlighter(chooseHighlighter(file, types), types));
        TSynWebSyntaxCheckSettings fileSettings = settings;
        // Changed in a copy for each file. Written back to settings, the first file that doesn't
        // suit the web check would switch it off for all files after it.
        fileSettings.SynWebSyntaxCheck = settings.SynWebSyntaxCheck && target.web;
        const TLintResult r = lintText(lines, target.options, target.mode, fileSettings,
                                       temp.path());
        // A time-out is reported on the error stream and sets neither flag; findings of the web
        // check for the same file are still printed below.
        if (r.phpTimedOut)
            err << "lint: " << file << ": the interpreter did not answer within "
                << settings.TimeoutMs << " ms\n";
        for (const TCodeSyntaxErrorItem &e : r.php) {
            out << file << ':' << e.line << ':' << e.column << ": " << e.kind << ": "
                << e.message << '\n';
            // Every finding is printed, but only kinds that isPhpErrorKind accepts lead to exit
            // code 1. Findings of the web check below count without such a test.
            anyError = anyError || isPhpErrorKind(e.kind);
        }
        for (const TCodeSyntaxErrorItem &e : r.web.errors) {
            out << file << ':' << e.line << ':' << e.column << ": " << e.kind << ": "
                << e.message << '\n';
            anyError = true;
        }
        // These notes are printed only on request and never affect the exit code.
        if (items) {
            for (const TCodeUserItem &t : r.web.todo)
                out << file << ':' << t.line << ':' << t.column << ": TODO: " << t.text << '\n';
            for (const TCodeUserItem &b : r.web.bugs)
                out << file << ':' << b.line << ':' << b.column << ": BUG: " << b.text << '\n';
        }
    }
    if (unreadable)
        return 2;
    return anyError ? 1 : 0;
}

cli::Registrar reg({"lint",
                    "lint FILE... [--php PATH] [--ini FILE] [--no-php] [--no-web] [--items] "
                    "[--timeout MS]",
                    runLint});

} // namespace
