// libFuzzer target for the PHP parser and the code model. Checks, for any input:
// - parsing ends (no recursion: deep nesting must not exhaust the stack);
// - the outline of the model can be written, and parsing the same text again with the same
//   parser (its state reused) gives the same outline;
// - freeing the model leaves nothing behind for the next parse;
// - a closed file's model (bodies freed) is the same whether the bodies' locals were made
//   and freed or never made (declarations-only parsing).
// The first input byte chooses the PHP level and the start mode; the rest is the text (UTF-8,
// with invalid sequences replaced).

#include "insight/codecontainer.h"
#include "insight/codemanager.h"
#include "insight/codeoutline.h"
#include "insight/codeparser.h"

#include <QString>

#include <cstdlib>

using namespace tessellon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                           qsizetype(size - 1));
    const QStringList lines = codeSplitLines(text);
    const WebStartMode start = (mode & 3) == 1 ? StartCss
                               : (mode & 3) == 2 ? StartScript
                                                 : StartMarkup;
    WebLexerOptions options;
    options.phpVersion = (mode & 4) ? 5 : 8;

    CodeItemManager manager;
    CodeParser parser(&manager);
    parser.setLexerOptions(options);
    QString first;
    {
        CodeFileContainer file(&manager);
        parser.parse(lines, &file, start);
        first = codeOutline(file);
    }
    CodeFileContainer again(&manager);
    parser.parse(lines, &again, start);
    if (codeOutline(again) != first)
        abort();
    again.freeBodies();
    const QString closed = codeOutline(again);
    const qint64 closedItems = manager.itemCount();
    again.clear();
    CodeParser declarations(&manager);
    declarations.setLexerOptions(options);
    declarations.setDeclarationsOnly(true);
    declarations.parse(lines, &again, start);
    again.freeBodies();
    if (codeOutline(again) != closed || manager.itemCount() != closedItems)
        abort();
    return 0;
}
