// tessellon-cli complete FILE LINE:COL [--project DIR]... [--hint] [--typed C]
//                        [--options N] [--html N] [--css N]
// Prints what the completion window would show at the caret: the list kind, the prefix and
// one line per entry (insertion text, a tab, the display text with its markers as "|"), or,
// with --hint, the parameter-hint lines (the highlighted argument between asterisks).
#include "cli/clicommand.h"
#include "cli/clirequest.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"

#include <QFileInfo>
#include <QTextStream>

using namespace tessellon;

// Registers the complete command at program start. Its handler first collects the file, position,
// project folders and switches, and readRequestAt then turns file and position into a request or
// an exit code that is passed straight on. After that a code manager loads the projects, and an
// engine built over it answers the request as parameter-hint lines or as a completion list. A null
// completion provider still ends in exit code 0, so a caller has to read the "kind" line to tell.
static tessellon::cli::Registrar reg({
    "complete",
    "complete FILE LINE:COL [--project DIR] [--hint] [--typed C]  completion list or hint",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        QString file;
        QString position;
        std::vector<CodeProjectRoot> roots;
        bool hint = false;
        QChar typed(0);
        // Starts from the defaults, adds the descriptions in parameter hints and clears the
        // disable flags listed here, so that a default which switches one of these completions off
        // does not silence the command. --options replaces this whole set rather than adding to
        // it.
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
                // The word "space" stands for a blank. Otherwise only the first character counts,
                // so "abc" gives 'a', and an empty value leaves the null character that typed
                // starts with.
                const QString t = args[++i];
                typed = t == QLatin1String("space") ? QChar(u' ') : t.isEmpty() ? QChar(0)
                                                                                 : t[0];
            } else if (a == QLatin1String("--options") && hasValue) {
                // Base 0 lets the prefix choose the radix: "0x10" and "16" both give 16. Text that
                // is not a number gives 0, which clears every flag.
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
        CompletionRequest request;
        if (const int rc = cli::readRequestAt(
                QStringLiteral("complete"), file, position,
                QStringLiteral("tessellon-cli complete FILE LINE:COL [--project DIR] [--hint] "
                               "[--typed C] [--options N]"),
                err, &request))
            return rc;
        request.typed = typed;

        CodeManager manager;
        // The lexer options go in before the projects are loaded, and the engine gets the same
        // ones below, so both work with the same HTML and CSS versions. The manager is declared
        // before the engine that points to it and therefore outlives it.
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
