#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

namespace tessellon {

// How a document's text is stored as bytes. The numeric values are the ones kept in settings.
enum class TextEncoding : quint8 { Utf8 = 0, Utf16LE = 1, Utf16BE = 2, Ansi = 3 };

// The line break written between lines: CR LF, LF, CR or the Unicode line separator U+2028.
// Only CR and LF are read as line breaks; U+2028 is written only when the user picks it.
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

// True when the bytes are well-formed UTF-8 from the first to the last byte and hold at least
// one multi-byte sequence.
bool looksLikeUtf8(const QByteArray &bytes);
// True when every byte is between 0x01 and 0x7F.
bool isAscii(const QByteArray &bytes);

// The style of the first CR or LF in `text`; no break at all gives Windows. U+2028, U+2029
// and U+0085 are text, never line breaks.
LineBreakStyle detectLineBreakStyle(QStringView text);

// Replaces CR LF and CR by LF.
QString normalizeLineBreaks(QString text);

// Turns a file's bytes into text: a byte-order mark decides; else UTF-8 when the file is valid
// UTF-8 throughout (plain ASCII too when the default encoding is UTF-8); else UTF-16 when every
// second byte of the start is zero; else the Ansi code page.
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
