#include "app/searchfiletext.h"

#include <QStringDecoder>

#include <cstring>

namespace tessellon {

namespace {

DecodedFileText decodeFull(const QByteArray &bytes, const EncodingOptions &options);

// True when there is no CR and no NUL; `ascii` tells whether every byte is below 0x80.
bool withoutCrOrNul(const QByteArray &bytes, bool *ascii)
{
    const char *d = bytes.constData();
    const size_t n = size_t(bytes.size());
    if (std::memchr(d, '\r', n) || std::memchr(d, 0, n))
        return false;
    // Eight bytes at a time: the compiler turns this into vector code.
    quint64 high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, d + i, 8);
        high |= word;
    }
    for (; i < n; ++i)
        high |= uchar(d[i]);
    *ascii = (high & 0x8080808080808080ULL) == 0;
    return true;
}

} // namespace

FileTextDecoder editorFileDecoder(const EncodingOptions &options)
{
    return [options](const QByteArray &bytes) {
        // Most source files are ASCII with LF breaks: every encoding the editor may pick reads
        // them alike and there is no break to fold, so the general path (which copies the
        // text once more to fold breaks) is not needed to know what they say.
        bool ascii = false;
        if (withoutCrOrNul(bytes, &ascii)) {
            DecodedFileText out;
            if (ascii) {
                // Without a byte >= 0x80 or a NUL the editor's detection always says Ansi.
                out.text = QString::fromLatin1(bytes);
                out.format.kind = FileTextFormat::Kind::Charset;
                out.format.charset = charsetForCodePage(options.codePage);
                return out;
            }
            // UTF-8 by mark or by its sequences, as the editor decides; only U+2028 would
            // still need folding, and a decoding error sends the file the general way.
            const bool mark = bytes.startsWith("\xEF\xBB\xBF");
            if (options.detect && (mark || looksLikeUtf8(bytes))) {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                out.text = decoder.decode(QByteArrayView(bytes).sliced(mark ? 3 : 0));
                if (!decoder.hasError() && !out.text.contains(QChar(0x2028))) {
                    out.format.kind = FileTextFormat::Kind::Utf8;
                    if (mark)
                        out.format.byteOrderMark = bytes.left(3);
                    return out;
                }
            }
        }
        return decodeFull(bytes, options);
    };
}

namespace {

DecodedFileText decodeFull(const QByteArray &bytes, const EncodingOptions &options)
{
    const DecodedText decoded = decodeFileBytes(bytes, options);
    DecodedFileText out;
    out.text = decoded.text;
    const TextFormat &f = decoded.format;
    switch (f.encoding) {
    case TextEncoding::Utf8:
        out.format.kind = FileTextFormat::Kind::Utf8;
        if (f.byteOrderMark)
            out.format.byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
        break;
    case TextEncoding::Utf16LE:
        out.format.kind = FileTextFormat::Kind::Utf16LE;
        if (f.byteOrderMark && bytes.startsWith("\xFF\xFE"))
            out.format.byteOrderMark = QByteArrayLiteral("\xFF\xFE");
        break;
    case TextEncoding::Utf16BE:
        out.format.kind = FileTextFormat::Kind::Utf16BE;
        if (f.byteOrderMark && bytes.startsWith("\xFE\xFF"))
            out.format.byteOrderMark = QByteArrayLiteral("\xFE\xFF");
        break;
    case TextEncoding::Ansi:
        out.format.kind = FileTextFormat::Kind::Charset;
        out.format.charset = charsetForCodePage(options.codePage);
        break;
    }
    return out;
}

} // namespace

} // namespace tessellon
