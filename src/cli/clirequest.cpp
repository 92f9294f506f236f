/*
 * Builds a completion request from a file and a "LINE:COLUMN" argument, returning 0 on success, 2
 * for bad arguments and 1 for an unreadable file or a position outside it.
 */
#include "cli/clirequest.h"

#include <QFile>
#include <QFileInfo>

namespace tessellon::cli {

int readRequestAt(const QString &command, const QString &file, const QString &position,
                  const QString &usage, QTextStream &err, CompletionRequest *request)
{
    const QStringList lc = position.split(u':');
    bool okLine = false;
    bool okCol = false;
    // Without exactly two parts both flags stay false, so "12" and "12:3:4" end in the usage
    // message.
    const int line = lc.size() == 2 ? lc[0].toInt(&okLine) : 0;
    const int column = lc.size() == 2 ? lc[1].toInt(&okCol) : 0;
    if (file.isEmpty() || !okLine || !okCol || line < 1 || column < 1) {
        err << "usage: " << usage << "\n";
        return 2;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "tessellon-cli " << command << ": cannot read " << file << ": "
            << f.errorString() << "\n";
        return 1;
    }
    request->lines = codeSplitLines(codeDecodeFileBytes(f.readAll()));
    // An empty file gets one empty line, which makes 1:1 a valid position.
    if (request->lines.isEmpty())
        request->lines << QString();
    request->line = line - 1;
    request->column = column - 1;
    // The column may equal the line's length: "abc" accepts columns 1 to 4, the last being after
    // the "c".
    if (request->line >= request->lines.size()
        || request->column > request->lines[request->line].size()) {
        err << "tessellon-cli " << command << ": position " << position
            << " is outside the file\n";
        return 1;
    }
    request->fileName = QFileInfo(file).absoluteFilePath();
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Other suffixes keep the start mode the request came with.
    if (suffix == QLatin1String("css"))
        request->startMode = StartCss;
    else if (suffix == QLatin1String("js"))
        request->startMode = StartScript;
    return 0;
}

} // namespace tessellon::cli
