// tessellon-cli detect FILE...: what the editor would make of each file, by the same code.
#include "app/documentsettings.h"
#include "app/encoding.h"
#include "app/filetypes.h"
#include "cli/clicommand.h"

#include <QFile>
#include <QTextStream>

using namespace tessellon;

// Decodes each file named and prints one tab-separated line with its encoding, byte order mark,
// line breaks and highlighter. The settings are default-constructed, so a user's own choices play
// no part. A file that cannot be opened is reported and makes the exit code 1, but the files after
// it are still handled.
static cli::Registrar reg({"detect", "detect FILE...  (encoding, byte-order mark, line breaks, "
                                     "highlighter)",
                           [](const QStringList &args, QTextStream &out, QTextStream &err) {
    if (args.isEmpty()) {
        err << "detect: no file given\n";
        return 2;
    }
    const DocumentSettings settings;
    int status = 0;
    for (const QString &path : args) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << path << ": " << file.errorString() << "\n";
            status = 1;
            continue;
        }
        const DecodedText decoded = decodeFileBytes(file.readAll(), settings.encoding);
        // An Ansi file is reported without a mark whatever the decoded format's flag says.
        const bool hasMark = decoded.format.encoding != TextEncoding::Ansi
            && decoded.format.byteOrderMark;
        out << path << "\tencoding=" << encodingName(decoded.format.encoding)
            << "\tbom=" << (hasMark ? "yes" : "no")
            << "\tlinebreak=" << lineBreakName(decoded.format.lineBreak)
            << "\thighlighter=" << highlighterId(chooseHighlighter(path, settings.fileTypes))
            << "\n";
    }
    return status;
}});
