// tessellon-cli outline FILE: the parsed model of one file as an indented tree.
#include "cli/clicommand.h"
#include "insight/codemanager.h"
#include "insight/codeoutline.h"
#include "insight/codeparser.h"

#include <QFile>
#include <QTextStream>

using namespace tessellon;

static tessellon::cli::Registrar reg({
    "outline", "outline FILE  print the code model of a PHP/HTML/CSS file",
    [](const QStringList &args, QTextStream &out, QTextStream &err) {
        if (args.size() != 1) {
            err << "usage: tessellon-cli outline FILE\n";
            return 2;
        }
        QFile file(args.first());
        if (!file.open(QIODevice::ReadOnly)) {
            err << "tessellon-cli outline: cannot read " << args.first() << ": "
                << file.errorString() << "\n";
            return 1;
        }
        const QStringList lines = codeSplitLines(codeDecodeFileBytes(file.readAll()));
        CodeItemManager manager;
        CodeFileContainer container(&manager);
        CodeParser parser(&manager);
        parser.parse(lines, &container, codeStartModeFor(args.first()));
        // Streamed: the indentation of a deeply nested file makes the text grow with the
        // square of its depth.
        codeOutline(container, [&out](QStringView line) { out << line; });
        return 0;
    }});
