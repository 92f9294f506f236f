/*
 * Finds the snippet name directly left of the caret by walking back over name characters, after
 * clamping the caret into the line.
 */
#include "templates/snippetname.h"

namespace tessellon {

QString snippetNameBefore(const QString &line, int caret)
{
    caret = std::clamp(caret, 0, int(line.size()));
    int start = caret;
    while (start > 0) {
        const QChar c = line.at(start - 1);
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            break;
        --start;
    }
    return line.mid(start, caret - start);
}

} // namespace tessellon
