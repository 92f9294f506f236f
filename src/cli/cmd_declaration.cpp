// tessellon-cli declaration FILE LINE:COL [--project DIR]... [--repeat N]
// Prints where Ctrl+click at that place would lead: one line per target with the file, line,
// column, kind and qualified name separated by tabs, after a line "answer KIND" (code,
// selector, file or nothing; "code-fallback" when only same-named declarations were found).
// --repeat runs the look-up N times and prints the median time (for the benchmark).
#include "cli/clicommand.h"
#include "cli/clirequest.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"
#include "insight/declarationfinder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

using namespace tessellon;

namespace {

const char *answerName(const DeclarationAnswer &a)
{
    switch (a.type) {
    case DeclarationAnswer::Code: return a.fallback ? "code-fallback" : "code";
    case DeclarationAnswer::Selector: return "selector";
    case DeclarationAnswer::FilePath: return "file";
    default: return "nothing";
    }
}

} // namespace

static tessellon::cli::Registrar reg({
    "declaration",
    "declaration FILE LINE:COL [--project DIR]  where Ctrl+click at LINE:COL leads",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        QString file;
        QString position;
        std::vector<CodeProjectRoot> roots;
        int repeat = 0;
        for (int i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            const bool hasValue = i + 1 < args.size();
            if (a == QLatin1String("--project") && hasValue) {
                const QString dir = args[++i];
                if (!QFileInfo(dir).isDir()) {
                    err << "tessellon-cli declaration: not a folder: " << dir << "\n";
                    return 1;
                }
                roots.push_back({QFileInfo(dir).absoluteFilePath(), true});
            } else if (a == QLatin1String("--repeat") && hasValue) {
                repeat = std::max(0, args[++i].toInt());
            } else if (file.isEmpty()) {
                file = a;
            } else if (position.isEmpty()) {
                position = a;
            } else {
                err << "tessellon-cli declaration: unexpected argument: " << a << "\n";
                return 2;
            }
        }
        CompletionRequest request;
        if (const int rc = cli::readRequestAt(
                QStringLiteral("declaration"), file, position,
                QStringLiteral("tessellon-cli declaration FILE LINE:COL [--project DIR]"), err,
                &request))
            return rc;

        CodeManager manager;
        manager.loadProjectAndWait(roots, CodeExtensionFilter());
        CodeInsightEngine engine(&manager);
        DeclarationFinder finder(&manager, &engine);
        DeclarationAnswer answer = finder.find(request);
        if (repeat > 0) {
            std::vector<qint64> ns;
            for (int i = 0; i < repeat; ++i) {
                QElapsedTimer t;
                t.start();
                answer = finder.find(request);
                ns.push_back(t.nsecsElapsed());
            }
            std::sort(ns.begin(), ns.end());
            out << "median_ms " << QString::number(double(ns[ns.size() / 2]) / 1e6, 'f', 3)
                << "\n";
        }
        out << "answer " << answerName(answer) << "\n";
        for (const DeclarationTarget &t : answer.targets)
            out << t.fileName << "\t" << t.line << "\t" << t.column << "\t"
                << declarationKindName(t) << "\t" << QString::fromUtf8(t.qualifiedName) << "\n";
        return 0;
    }});
