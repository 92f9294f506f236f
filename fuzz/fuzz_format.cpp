// libFuzzer target for the PHP format engine. Checks, for any input:
// - formatting ends (run with -timeout to catch hangs) without crashing;
// - a failed format hands back the input unchanged (its lines joined with its line break).
// The first input byte chooses the options: bit 0 flips every boolean option, bits 1-2 and 3-4
// set the line counts around the PHP tags and the blank-line limit (-1 to 2), bit 5 makes every
// line wrap early, bit 6 indents with tabs and an initial indent, bit 7 turns on "<%" tags.
// The rest is the text (UTF-8, with invalid sequences replaced).

#include "beautifier/codeformat.h"

#include <QString>

#include <cstdlib>

using namespace tessellon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    TCodeFormatOptions o;
    if (choice & 1) {
        for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
            if (f.isBool)
                o.*f.boolMember = !(o.*f.boolMember);
        }
    }
    o.setNewLineAfterPhpStart(((choice >> 1) & 3) - 1);
    o.setNewLineBeforePhpEnd(((choice >> 3) & 3) - 1);
    o.setMaxEmpytLines(((choice >> 1) & 3) - 1);
    if (choice & 0x20) {
        o.WordwrapStart = 0;
        o.WordwrapAfter = 8;
    }
    if (choice & 0x40) {
        o.IndentAsTabs = true;
        o.InitialIndent = 2;
        o.InitialIndentAsTabs = true;
    }
    WebLexerOptions lexerOptions;
    lexerOptions.phpAspTags = (choice & 0x80) != 0;

    const QString input =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    TSynWebCodeFormat formatter;
    formatter.setOptions(o);
    formatter.setLexerOptions(lexerOptions);
    QString output;
    QString error;
    // A refusal hands back the text exactly as it came.
    if (!formatter.FormatText(input, &output, &error) && output != input)
        abort();
    return 0;
}
