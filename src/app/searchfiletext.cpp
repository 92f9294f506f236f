#include "app/searchfiletext.h"

namespace tessellon {

FileTextDecoder editorFileDecoder(const EncodingOptions &options)
{
    return [options](const QByteArray &bytes) {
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
    };
}

} // namespace tessellon
