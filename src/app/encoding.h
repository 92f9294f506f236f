#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

namespace tessellon {

// How a document's text is stored as bytes. The numeric values are the ones kept in settings.
enum class TextEncoding : quint8 { Utf8 = 0, Utf16LE = 1, Utf16BE = 2, Ansi = 3 };

// The line break written between lines: CR LF, LF, CR or the Unicode line separator U+2028.
enum class LineBreakStyle : quint8 { Windows = 0, Unix = 1, Mac = 2, Unicode = 3 };

struct TextFormat {
    TextEncoding encoding = TextEncoding::Ansi;
    bool byteOrderMark = false; // meaningless for Ansi
    LineBreakStyle lineBreak = LineBreakStyle::Windows;
    bool operator==(const TextFormat &) const = default;
};

// One choice of the code-page setting. Code 0 is the system's own code page, which on Linux
// is taken to be windows-1252 (the common Western default the stored files were written in).
struct CodePageInfo {
    int code;
    const char *name;    // the text shown in Options
    const char *charset; // the converter name
};

const std::array<CodePageInfo, 21> &availableCodePages();
// The converter name for a code; unknown codes fall back to the system default.
QByteArray charsetForCodePage(int code);
// Whether this system can convert with the code page.
bool isCodePageInstalled(int code);

// Everything that steers reading and writing a file's bytes.
struct EncodingOptions {
    bool detect = true;  // detect encoding and mark from the bytes (else everything is Ansi)
    TextFormat defaults; // used where the bytes do not decide
    int codePage = 0;    // for Ansi text in both directions
};

struct DecodedText {
    QString text; // lines joined by '\n', whatever the file used
    TextFormat format;
    bool decodingFellBack = false; // looked like UTF-8 but failed to decode; loaded as Ansi
};

// True when the first `limit` bytes hold a well-formed multi-byte UTF-8 sequence before any
// byte that cannot belong to one. A sequence that ends on the last byte examined does not
// count, so that a sequence cut off by the limit never decides.
bool looksLikeUtf8(const QByteArray &bytes, qsizetype limit = 16384);

// The style of the first line break in `text`; no break at all gives Windows. Any U+2028
// makes the whole text Unicode-separated.
LineBreakStyle detectLineBreakStyle(QStringView text);

// Replaces CR LF, CR and U+2028 by LF.
QString normalizeLineBreaks(QStringView text);

// Turns a file's bytes into text, following the detection rules the editor has always used.
DecodedText decodeFileBytes(const QByteArray &bytes, const EncodingOptions &options);

// Turns text (lines joined by '\n') into the file's bytes. `lossless` (when given) is set to
// false when the encoding cannot represent some character and a substitute was written.
QByteArray encodeFileText(const QString &text, const TextFormat &format, bool detect,
                          int codePage, bool *lossless = nullptr);

// The status-bar text, e.g. " Windows | UTF-8".
QString formatStatusText(const TextFormat &format);
QString encodingName(TextEncoding encoding);
QString lineBreakName(LineBreakStyle style);

} // namespace tessellon
