// tessellon-cli declaration FILE LINE:COL [--project DIR]... [--repeat N]
// Prints where Ctrl+click at that place would lead: one line per target with the file, line,
// column, kind and qualified name separated by tabs, after a line "answer KIND" (code,
// selector, file or nothing; "code-fallback" when only same-named declarations were found).
// --repeat runs the look-up N times and prints the median time (for the benchmark).
#include "cli/clicommand.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"
#include "insight/declarationfinder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

using namespace tessellon;

namespace {

void loadAndWait(CodeManager &manager, const std::vector<CodeProjectRoot> &roots)
{
    CodeExtensionFilter filter;
    const int files = roots.empty() ? 0 : manager.loadProject(roots, filter);
    int ended = 0;
    QEventLoop loop;
    QObject::connect(&manager, &CodeManager::fileProcessed, &loop,
                     [&](const QString &, CodeProcessState state) {
                         if (state == CodeProcessState::End && ++ended >= files)
                             loop.quit();
                     });
    manager.startThread();
    if (files > 0)
        loop.exec();
}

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
        const QStringList lc = position.split(u':');
        bool okLine = false;
        bool okCol = false;
        const int line = lc.size() == 2 ? lc[0].toInt(&okLine) : 0;
        const int column = lc.size() == 2 ? lc[1].toInt(&okCol) : 0;
        if (file.isEmpty() || !okLine || !okCol || line < 1 || column < 1) {
            err << "usage: tessellon-cli declaration FILE LINE:COL [--project DIR]\n";
            return 2;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "tessellon-cli declaration: cannot read " << file << ": " << f.errorString()
                << "\n";
            return 1;
        }
        CompletionRequest request;
        request.lines = codeSplitLines(codeDecodeFileBytes(f.readAll()));
        if (request.lines.isEmpty())
            request.lines << QString();
        request.line = line - 1;
        request.column = column - 1;
        if (request.line >= request.lines.size()
            || request.column > request.lines[request.line].size()) {
            err << "tessellon-cli declaration: position " << position
                << " is outside the file\n";
            return 1;
        }
        request.fileName = QFileInfo(file).absoluteFilePath();
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("css"))
            request.startMode = StartCss;
        else if (suffix == QLatin1String("js"))
            request.startMode = StartScript;

        CodeManager manager;
        loadAndWait(manager, roots);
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
