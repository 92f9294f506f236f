// tessellon-cli format PATH... [--write | --check] [--verify-php] [--profile NAME]
//                     [--profiles FILE] [--option ELEMENT=VALUE]... [--php PROGRAM]
//                     [--short-tags] [--stats]
// Formats PHP files headless: one file to standard output, or many files and folders in place
// (--write) or as a list of the files that would change (--check).
#include "beautifier/codeformat.h"
#include "beautifier/xmlcodeformat.h"
#include "cli/clicommand.h"
#include "common/atomicfile.h"
#include "common/paths.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace tessellon;

namespace {

// PHP's own view of a formatted file: the token stream of original and result (whitespace
// aside) must agree. Reads lines "ORIGINAL<TAB>FORMATTED" and prints one line per file that
// differs: "MISMATCH <n>: <detail>", then "CHECKED <count>".
const char *const kTokenCheckScript = R"php(<?php
$list = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$lower = in_array('lower', $argv, true);
$noComments = in_array('nocomments', $argv, true);
$noDocComments = in_array('nodoccomments', $argv, true);
$casts = [T_INT_CAST, T_BOOL_CAST, T_DOUBLE_CAST, T_STRING_CAST, T_ARRAY_CAST,
    T_OBJECT_CAST, T_UNSET_CAST];
function stream($code, $lower, $noComments, $noDocComments, $casts) {
    $out = [];
    foreach (token_get_all($code) as $t) {
        if (is_string($t)) { $out[] = $t; continue; }
        [$id, $text] = $t;
        if ($id === T_WHITESPACE) continue;
        if ($id === T_COMMENT || $id === T_DOC_COMMENT) {
            $attr = strncmp($text, '#[', 2) === 0;
            if (!$attr && ($id === T_COMMENT ? $noComments : $noDocComments)) continue;
            $out[] = 'comment:' . preg_replace('/[\s*]+/', '', $text);
            continue;
        }
        if (in_array($id, [T_OPEN_TAG, T_CLOSE_TAG, T_START_HEREDOC], true)) $text = trim($text);
        if (in_array($id, $casts, true)) $text = preg_replace('/\s+/', '', $text);
        // Keywords (and the constants true, false, null) may be lower-cased; names may not.
        if ($lower && ($id !== T_STRING || in_array(strtolower($text), ['true', 'false', 'null'],
                true)) && preg_match('/^[A-Za-z_]+$/', $text)) {
            $text = strtolower($text);
        }
        $out[] = token_name($id) . ':' . $text;
    }
    return $out;
}
$n = 0;
foreach ($list as $index => $line) {
    [$orig, $formatted] = explode("\t", $line);
    $sa = stream(file_get_contents($orig), $lower, $noComments, $noDocComments, $casts);
    $sb = stream(file_get_contents($formatted), $lower, $noComments, $noDocComments, $casts);
    $n++;
    if ($sa === $sb) continue;
    $count = min(count($sa), count($sb));
    for ($i = 0; $i < $count && $sa[$i] === $sb[$i]; $i++);
    echo "MISMATCH $index: PHP's token ", json_encode($sa[$i] ?? '<end>'), ' would become ',
        json_encode($sb[$i] ?? '<end>'), "\n";
}
echo "CHECKED $n\n";
)php";

// A file's text and how to turn it back into the same kind of bytes. UTF-8 and UTF-16 with a
// byte order mark, UTF-8 without one, and anything else byte for byte (Latin-1 maps every byte
// to one character, and PHP reads its source byte by byte anyway).
struct FileText {
    QString text;
    // The mark as it was read, or empty. It is kept out of the text so that the formatter does not
    // see it and encodeFile can put it back unchanged.
    QByteArray bom;
    enum Kind { Bytes, Utf8, Utf16LE, Utf16BE } kind = Bytes;
};

// Recognises the encoding by its byte order mark first and strips the mark from the body. UTF-16
// is accepted only with a mark; everything else is tried as UTF-8. The kind and mark stored here
// are what encodeFile needs to write the result the same way.
FileText decodeFile(const QByteArray &bytes)
{
    FileText f;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        f.bom = bytes.left(3);
        f.kind = FileText::Utf8;
    } else if (bytes.startsWith("\xFF\xFE")) {
        f.bom = bytes.left(2);
        f.kind = FileText::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        f.bom = bytes.left(2);
        f.kind = FileText::Utf16BE;
    }
    const QByteArray body = bytes.mid(f.bom.size());
    switch (f.kind) {
    case FileText::Utf16LE:
    case FileText::Utf16BE: {
        QStringDecoder d(f.kind == FileText::Utf16LE ? QStringDecoder::Utf16LE
                                                     : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
        f.text = d.decode(body);
        return f;
    }
    default: {
        // Stateless decoding reports a sequence cut off at the end as an error instead of waiting
        // for more bytes. Without a mark, a lone byte E9 is such an error: the kind stays Bytes,
        // Latin-1 turns it into U+00E9, and encodeFile turns that back into E9. Plain ASCII passes
        // as UTF-8, where both readings give the same bytes.
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        f.text = d.decode(body);
        if (!d.hasError()) {
            f.kind = FileText::Utf8;
            return f;
        }
        f.text = QString::fromLatin1(body);
        return f;
    }
    }
}

// The counterpart of decodeFile: takes only the kind and mark from f and the characters from text,
// which is normally the formatted version. The UTF-16 encoder is not asked for a mark, so the
// stored one is the only one written.
QByteArray encodeFile(const FileText &f, const QString &text)
{
    switch (f.kind) {
    case FileText::Bytes:
        return f.bom + text.toLatin1();
    case FileText::Utf8:
        return f.bom + text.toUtf8();
    default: {
        QStringEncoder e(f.kind == FileText::Utf16LE ? QStringEncoder::Utf16LE
                                                     : QStringEncoder::Utf16BE,
                         QStringEncoder::Flag::Stateless);
        return f.bom + QByteArray(e.encode(text));
    }
    }
}

// Files given and the PHP files below the folders given, in a stable order.
QStringList collectFiles(const QStringList &paths, QStringList *missing)
{
    QStringList files;
    for (const QString &p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(p, {QStringLiteral("*.php"), QStringLiteral("*.phtml")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            // A directory iterator promises no order, so each folder's files are sorted. The order
            // of the arguments is kept, and a file reached through two arguments appears twice.
            found.sort();
            files << found;
        } else if (info.exists()) {
            // A file named directly is taken whatever its extension; the name filters apply only
            // to folders.
            files << p;
        } else {
            *missing << p;
        }
    }
    return files;
}

// One file on its way through the run: its bytes as read, and the bytes to write, in the file's
// own encoding. When the formatter refuses a file, failed is set and formatted stays empty.
// --verify-php can set failed later, with formatted filled, so failed has to be tested before
// formatted is used.
struct Job {
    QString path;
    QByteArray original;
    QByteArray formatted;
    bool failed = false;
};

// Checks formatted files with the real interpreter: the result must lint (where the original
// does) and PHP's own token stream must not change. Failed jobs are marked; false when the
// interpreter cannot run.
bool verifyWithPhp(std::vector<Job *> &jobs, const QString &php, const TCodeFormatOptions &o,
                   QTextStream &err)
{
    // With nothing to check the interpreter is not needed, so a missing one is no error here.
    if (jobs.empty())
        return true;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        err << "format: no temporary folder for --verify-php\n";
        return false;
    }
    QString list;
    // The position in jobs names both copies and is also the line's position in the list: job 0
    // becomes "0.orig.php" and "0.php" on the first line. The script reports that number back, so
    // the list must hold one line per job in the same order.
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QString a = dir.filePath(QStringLiteral("%1.orig.php").arg(i));
        const QString b = dir.filePath(QStringLiteral("%1.php").arg(i));
        if (!writeFileAtomically(a, jobs[i]->original) ||
            !writeFileAtomically(b, jobs[i]->formatted)) {
            err << "format: cannot write into the temporary folder\n";
            return false;
        }
        list += a + QLatin1Char('\t') + b + QLatin1Char('\n');
    }
    const QString listFile = dir.filePath(QStringLiteral("list.txt"));
    const QString script = dir.filePath(QStringLiteral("check.php"));
    if (!writeFileAtomically(listFile, list.toUtf8()) ||
        !writeFileAtomically(script, QByteArray(kTokenCheckScript))) {
        err << "format: cannot write into the temporary folder\n";
        return false;
    }

    // One interpreter for the token streams of all files. -n keeps debugger extensions out;
    // the tokenizer is a shared module on some systems and built in on others.
    QStringList args{QStringLiteral("-n"), QStringLiteral("-d"),
                     QStringLiteral("extension=tokenizer"), QStringLiteral("-d"),
                     QStringLiteral("memory_limit=-1"), QStringLiteral("-d"),
                     QStringLiteral("display_startup_errors=0"), script, listFile};
    // These words tell the script which differences the options intend: keywords in lower case, or
    // comments left out. Without them, each such change would be reported as a mismatch. They
    // follow the list file because the script reads that as its first argument.
    if (o.LowerCaseKeywords)
        args << QStringLiteral("lower");
    if (o.RemoveComments)
        args << QStringLiteral("nocomments");
    if (o.RemoveDocComments)
        args << QStringLiteral("nodoccomments");
    QProcess proc;
    proc.start(php, args);
    // The wait has no time limit, as the run takes as long as the number and size of the files
    // demand.
    if (!proc.waitForStarted() || !proc.waitForFinished(-1) ||
        proc.exitStatus() != QProcess::NormalExit) {
        err << "format: cannot run " << php << " for --verify-php\n";
        return false;
    }
    const QString report = QString::fromUtf8(proc.readAllStandardOutput());
    // The script prints this count as its last act. If it is missing, the script stopped early and
    // silence about a file would prove nothing, so the whole check fails.
    if (!report.contains(QStringLiteral("CHECKED %1").arg(jobs.size()))) {
        err << "format: the token check did not finish: "
            << QString::fromUtf8(proc.readAllStandardError()) << "\n";
        return false;
    }
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("MISMATCH ")))
            continue;
        // "MISMATCH " is 9 characters long. In "MISMATCH 3: PHP's token ..." the first colon is at
        // 10, so one character from position 9 gives job 3. The text after that colon, which may
        // hold further colons, becomes the message.
        const int colon = line.indexOf(QLatin1Char(':'));
        const int index = line.mid(9, colon - 9).toInt();
        if (index < 0 || size_t(index) >= jobs.size())
            continue;
        jobs[size_t(index)]->failed = true;
        err << jobs[size_t(index)]->path << ": error: refused by --verify-php:"
            << line.mid(colon + 1) << "\n";
    }

    // The interpreter's own syntax check, file by file.
    auto lints = [&](const QString &file) {
        QProcess lint;
        lint.start(php, {QStringLiteral("-n"), QStringLiteral("-l"), file});
        lint.waitForFinished(-1);
        return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Files refused by the token check are not linted again. The original is linted only when
        // the result fails, which saves a process for each file that passes.
        if (jobs[i]->failed || lints(dir.filePath(QStringLiteral("%1.php").arg(i))))
            continue;
        // A file that did not lint before is not the formatter's doing.
        if (!lints(dir.filePath(QStringLiteral("%1.orig.php").arg(i))))
            continue;
        jobs[i]->failed = true;
        err << jobs[i]->path << ": error: refused by --verify-php: the result does not pass "
            << "php -l\n";
    }
    return true;
}

// Runs in stages: arguments, options, file list, formatting, optional verification, output.
// Formatting keeps all results in memory, and files are written only in the last stage, so a
// verification that cannot run leaves every file untouched. Bad arguments, unreadable profiles and
// missing paths end the command before anything is formatted.
int runFormat(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList paths;
    QStringList overrides;
    QString profile;
    QString profilesFile;
    QString php = QStringLiteral("php");
    bool check = false;
    bool write = false;
    bool verify = false;
    bool shortTags = false;
    bool stats = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--check")) {
            check = true;
        } else if (a == QLatin1String("--write")) {
            write = true;
        } else if (a == QLatin1String("--verify-php")) {
            verify = true;
        } else if (a == QLatin1String("--short-tags")) {
            shortTags = true;
        } else if (a == QLatin1String("--stats")) {
            stats = true;
        } else if (a == QLatin1String("--option") && i + 1 < args.size()) {
            overrides << args.at(++i);
        } else if ((a == QLatin1String("--profile") || a == QLatin1String("--profiles") ||
                    a == QLatin1String("--php")) &&
                   i + 1 < args.size()) {
            (a == QLatin1String("--profile")    ? profile
             : a == QLatin1String("--profiles") ? profilesFile
                                                : php) = args.at(++i);
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "format: unexpected argument '" << a << "'\n";
            return 2;
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty()) {
        err << "format: no file given\n";
        return 2;
    }
    if (check && write) {
        err << "format: --check and --write exclude each other\n";
        return 2;
    }

    TCodeFormatOptions options;
    const bool builtInPsr12 = profile == QLatin1String(kPsr12ProfileName);
    // The profile file is read when one is named or when a profile other than the built-in PSR-12
    // one is asked for. With neither, the default options stand and no user file is needed.
    if (!profilesFile.isEmpty() || (!profile.isEmpty() && !builtInPsr12)) {
        if (profilesFile.isEmpty())
            profilesFile = userDataFolder() + QStringLiteral("phpCodeBeautifer.xml");
        QString error;
        const TXMLCodeFormatType doc = LoadProfiles(profilesFile, &error);
        if (doc.isNull()) {
            err << "format: cannot read profiles " << profilesFile << ": " << error << "\n";
            return 2;
        }
        if (!LoadOptions(&options, doc, profile)) {
            // With --profiles, a profile in that file bearing the built-in name comes first; the
            // built-in options step in only if it cannot be loaded.
            if (builtInPsr12) {
                options = psr12CodeFormatOptions();
            } else {
                err << "format: no readable profile '"
                    << (profile.isEmpty() ? doc.lastProfileName() : profile) << "' in "
                    << profilesFile << "\n";
                return 2;
            }
        }
    } else if (builtInPsr12) {
        options = psr12CodeFormatOptions();
    }

    // "--option element=value" sets one option by its profile element name.
    for (const QString &o : overrides) {
        // Splits at the first equals sign. Without one, eq is -1 and ok starts false, so the
        // option is refused; the same goes for an empty name.
        const int eq = o.indexOf(QLatin1Char('='));
        const QString name = o.left(eq);
        const QString value = o.mid(eq + 1);
        bool found = false;
        bool ok = eq > 0;
        for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
            if (name != QLatin1String(f.element))
                continue;
            found = true;
            // A boolean accepts exactly "true" or "false". A number is raised to at least -1, so
            // "-5" is stored as -1, while text that is not a number clears ok and is refused
            // below.
            if (f.isBool && (value == QLatin1String("true") || value == QLatin1String("false")))
                options.*f.boolMember = value == QLatin1String("true");
            else if (!f.isBool)
                options.*f.intMember = std::max(-1, value.toInt(&ok));
            else
                ok = false;
        }
        if (!found || !ok) {
            err << "format: bad --option '" << o << "'\n";
            return 2;
        }
    }

    QStringList missing;
    const QStringList files = collectFiles(paths, &missing);
    for (const QString &m : missing)
        err << "format: " << m << ": no such file or folder\n";
    if (!missing.isEmpty())
        return 2;
    const bool toStdout = !check && !write;
    // A folder is refused here even if it holds just one PHP file, so whether the command is
    // accepted does not depend on the folder's contents.
    if (toStdout && (files.size() != 1 || QFileInfo(paths.first()).isDir())) {
        err << "format: give --write or --check to format more than one file\n";
        return 2;
    }

    // Refusals are reported below, one line per file.
    QLoggingCategory::setFilterRules(QStringLiteral("tessellon.beautifier.debug=false"));
    TSynWebCodeFormat formatter;
    formatter.setOptions(options);
    // Taken from the formatter after its options are set, so only the short-tag switch is changed
    // and the remaining lexer options stay as the formatter has them.
    WebLexerOptions lexerOptions = formatter.lexerOptions();
    lexerOptions.phpShortTags = shortTags;
    formatter.setLexerOptions(lexerOptions);

    std::vector<Job> jobs;
    jobs.reserve(size_t(files.size()));
    bool ioError = false;
    qint64 bytes = 0;
    qint64 formatNs = 0;
    int failed = 0;
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            err << "format: " << file << ": " << in.errorString() << "\n";
            // The error is remembered and the remaining files are still processed; the exit code
            // becomes 2 at the end.
            ioError = true;
            continue;
        }
        Job job;
        job.path = file;
        job.original = in.readAll();
        bytes += job.original.size();
        const FileText decoded = decodeFile(job.original);
        QString result;
        QElapsedTimer timer;
        timer.start();
        const bool ok = formatter.FormatText(decoded.text, &result);
        // Only the formatter's own time is added up; reading, decoding and encoding are left out.
        // Refused files count too, as their bytes do.
        formatNs += timer.nsecsElapsed();
        if (!ok) {
            const TCodeFormatError &e = formatter.lastError();
            err << file << ": error: Formatting failed! " << e.message << "\n";
            job.failed = true;
            ++failed;
        } else {
            job.formatted = encodeFile(decoded, result);
        }
        jobs.push_back(std::move(job));
    }

    if (verify) {
        // A file whose bytes did not change needs no check. The pointers stay valid because
        // nothing is added to jobs after this point.
        std::vector<Job *> changed;
        for (Job &j : jobs) {
            if (!j.failed && j.formatted != j.original)
                changed.push_back(&j);
        }
        if (!verifyWithPhp(changed, php, options, err))
            return 2;
        // These jobs had not failed before the check, so none is counted twice.
        for (Job *j : changed)
            failed += j->failed ? 1 : 0;
    }

    int changes = 0;
    for (const Job &j : jobs) {
        if (j.failed)
            continue;
        const bool differs = j.formatted != j.original;
        if (toStdout) {
            // The bytes are already in the file's encoding, so they go straight to stdout; the
            // text stream would encode them again. It is flushed first so that text waiting in it
            // is not overtaken. A refused file prints nothing here.
            out.flush();
            fwrite(j.formatted.constData(), 1, size_t(j.formatted.size()), stdout);
            fflush(stdout);
        } else if (check && differs) {
            // The list names only files that would change; their contents stay as they are.
            out << j.path << "\n";
            ++changes;
        } else if (write && differs) {
            QString error;
            // The file is replaced in one go, so a failure does not leave it half written. The
            // other files are still handled.
            if (!writeFileAtomically(j.path, j.formatted, &error)) {
                err << "format: " << j.path << ": " << error << "\n";
                ioError = true;
                continue;
            }
            out << "formatted " << j.path << "\n";
            ++changes;
        }
    }
    if (stats) {
        // For example, 5,000,000 bytes formatted in 0.5 seconds give 5 / 0.5 = 10.00 MB/s; a time
        // of zero prints 0.00 instead of dividing. This goes to standard error, so standard output
        // holds just the result.
        const double seconds = double(formatNs) / 1e9;
        err << "files " << jobs.size() << " refused " << failed << " changed " << changes
            << " bytes " << bytes << " seconds " << QString::number(seconds, 'f', 3)
            << " MB/s "
            << QString::number(seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0, 'f', 2)
            << "\n";
    }
    // The order ranks the outcomes: a read or write error gives 2 even if files were also refused,
    // and a refusal gives 1. Otherwise --check gives 1 when a file would change, and --write gives
    // 0 however many files it changed.
    if (ioError)
        return 2;
    if (failed > 0)
        return 1;
    return check && changes > 0 ? 1 : 0;
}

cli::Registrar reg({"format",
                    "format PATH... [--write | --check] [--verify-php] [--profile NAME] "
                    "[--profiles FILE] [--option ELEMENT=VALUE]... [--php PROGRAM] "
                    "[--short-tags] [--stats]",
                    runFormat});

} // namespace
