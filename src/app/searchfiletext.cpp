#include "app/searchfiletext.h"

#include <QStringDecoder>


namespace tessellon {

namespace {

DecodedFileText decodeFull(const QByteArray &bytes, const EncodingOptions &options);

} // namespace

FileTextDecoder editorFileDecoder(const EncodingOptions &options)
{
    return [options](const QByteArray &bytes) {
        // Most source files are ASCII with LF breaks: every encoding the editor may pick reads
        // them alike and there is no break to fold, so the general path (which copies the
        // text once more to fold breaks) is not needed to know what they say.
        bool ascii = false;
        if (hasNoCrOrNul(bytes, &ascii)) {
            DecodedFileText out;
            if (ascii) {
                // Without a byte >= 0x80 or a NUL the editor reads plain ASCII in its default
                // encoding when that is UTF-8, else as Ansi.
                out.text = QString::fromLatin1(bytes);
                if (options.detect && options.defaults.encoding == TextEncoding::Utf8) {
                    out.format.kind = FileTextFormat::Kind::Utf8;
                } else {
                    out.format.kind = FileTextFormat::Kind::Charset;
                    out.format.charset = charsetForCodePage(options.codePage);
                }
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
