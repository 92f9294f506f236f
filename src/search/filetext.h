#pragma once

#include "search/searchresults.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessellon {

class TextMatcher;

// How a file's bytes hold its text, as far as writing it back needs to know.
struct FileTextFormat {
    enum class Kind { Utf8, Utf16LE, Utf16BE, Charset };
    Kind kind = Kind::Utf8;
    QByteArray charset;    // converter name for Kind::Charset (e.g. "windows-1252")
    QByteArray byteOrderMark; // the mark the file starts with (kept as it is), may be empty
};

struct DecodedFileText {
    QString text; // lines joined by '\n', whatever breaks the file uses
    FileTextFormat format;
};

// Turns a file's bytes into text. The program plugs in the editor's own detection, so a file
// is searched and written back exactly as the editor would read and save it.
using FileTextDecoder = std::function<DecodedFileText(const QByteArray &bytes)>;

// A simple stand-in when none is given: byte-order marks, then UTF-8 when the bytes are valid
// UTF-8, else windows-1252.
DecodedFileText decodeFileTextDefault(const QByteArray &bytes);

// True when the first 8 KiB hold a NUL byte and the file is not UTF-16 text (by its mark, or
// by every NUL falling on the same side of a two-byte unit as in UTF-16 text without one).
bool looksBinary(const QByteArray &bytes);

// True when the bytes hold no CR and no NUL; `ascii` tells whether every byte is below 0x80.
// Such ASCII bytes read the same in every encoding the editor picks for them (UTF-8 and the
// single-byte code pages), and their only line break is LF.
bool hasNoCrOrNul(QByteArrayView bytes, bool *ascii);

// Text of the file with its line breaks as they are (no BOM); false when the bytes do not
// convert back to themselves, so a rewrite could not keep the rest of the file byte for byte.
bool decodeExact(const QByteArray &bytes, const FileTextFormat &format, QString *text);
// The bytes for `text` (BOM included); `lossless` is false when a character cannot be held.
QByteArray encodeExact(const QString &text, const FileTextFormat &format, bool *lossless);

// The outcome of replacing in one file's bytes.
struct ReplaceOutcome {
    enum class Status { Unchanged, Changed, Failed };
    Status status = Status::Unchanged;
    QByteArray bytes;       // the new content when Changed
    SearchFileResult result; // replaced lines with the replacements' spans
    QString error;
};

// Replaces every match in a file's bytes. Only the replaced spans change: line breaks (every
// one as it was, also mixed ones), encoding and byte-order mark are kept byte for byte.
ReplaceOutcome replaceInFileBytes(const QByteArray &bytes, const TextMatcher &matcher,
                                  const QString &replaceText, const FileTextDecoder &decoder);

} // namespace tessellon
