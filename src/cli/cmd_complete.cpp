// tessellon-cli complete FILE LINE:COL [--project DIR]... [--hint] [--typed C]
//                        [--options N] [--html N] [--css N]
// Prints what the completion window would show at the caret: the list kind, the prefix and
// one line per entry (insertion text, a tab, the display text with its markers as "|"), or,
// with --hint, the parameter-hint lines (the highlighted argument between asterisks).
#include "cli/clicommand.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace tessellon;

static tessellon::cli::Registrar reg({
    "complete",
    "complete FILE LINE:COL [--project DIR] [--hint] [--typed C]  completion list or hint",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        QString file;
        QString position;
        std::vector<CodeProjectRoot> roots;
        bool hint = false;
        QChar typed(0);
        TCodeCompletionOptions options =
            (kDefaultCompletionOptions | ccoPhpShowDescInParamHint)
            & ~(ccoDisablePhpCompletion | ccoDisableHtmlCompletion | ccoDisableCssCompetion
                | ccoDisableJsCompetion | ccoDisablePhpCodeHint);
        WebLexerOptions lexer;
        for (int i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            const bool hasValue = i + 1 < args.size();
            if (a == QLatin1String("--project") && hasValue) {
                roots.push_back({QFileInfo(args[++i]).absoluteFilePath(), true});
            } else if (a == QLatin1String("--hint")) {
                hint = true;
            } else if (a == QLatin1String("--typed") && hasValue) {
                const QString t = args[++i];
                typed = t == QLatin1String("space") ? QChar(u' ') : t.isEmpty() ? QChar(0)
                                                                                 : t[0];
            } else if (a == QLatin1String("--options") && hasValue) {
                options = args[++i].toUInt(nullptr, 0);
            } else if (a == QLatin1String("--html") && hasValue) {
                lexer.htmlVersion = args[++i].toInt();
            } else if (a == QLatin1String("--css") && hasValue) {
                lexer.cssVersion = args[++i].toInt();
            } else if (file.isEmpty()) {
                file = a;
            } else if (position.isEmpty()) {
                position = a;
            } else {
                err << "tessellon-cli complete: unexpected argument: " << a << "\n";
                return 2;
            }
        }
        const QStringList lc = position.split(u':');
        bool okLine = false;
        bool okCol = false;
        const int line = lc.size() == 2 ? lc[0].toInt(&okLine) : 0;
        const int column = lc.size() == 2 ? lc[1].toInt(&okCol) : 0;
        if (file.isEmpty() || !okLine || !okCol || line < 1 || column < 1) {
            err << "usage: tessellon-cli complete FILE LINE:COL [--project DIR] [--hint] "
                   "[--typed C] [--options N]\n";
            return 2;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "tessellon-cli complete: cannot read " << file << ": " << f.errorString()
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
            err << "tessellon-cli complete: position " << position << " is outside the file\n";
            return 1;
        }
        request.fileName = QFileInfo(file).absoluteFilePath();
        request.typed = typed;
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("css"))
            request.startMode = StartCss;
        else if (suffix == QLatin1String("js"))
            request.startMode = StartScript;

        CodeManager manager;
        manager.setLexerOptions(lexer);
        manager.loadProjectAndWait(roots, CodeExtensionFilter());
        CodeInsightEngine engine(&manager);
        engine.setOptions(options);
        engine.setLexerOptions(lexer);
        if (hint) {
            const ParamHint h = engine.paramHint(request);
            out << "function " << h.function << "\nargument " << h.argument << "\n";
            for (const ParamHintLine &l : h.lines)
                out << (l.description ? "doc " : "hint ") << l.plain() << "\n";
            return 0;
        }
        TCodeInsight *provider = engine.complete(request);
        if (!provider) {
            out << "kind none\n";
            return 0;
        }
        out << "kind " << completionListKindName(provider->listKind()) << " ("
            << provider->listKind() << ")\nprefix " << provider->prefix() << "\nselected "
            << provider->selected() << "\ncount " << provider->FilteredCount() << "\n";
        for (int i = 0; i < provider->FilteredCount(); ++i) {
            QString display = provider->GetDisplayText(i);
            display.replace(kDisplayMarker, u'|');
            out << "entry " << provider->GetInsertText(i) << "\t" << display << "\n";
        }
        return 0;
    }});
