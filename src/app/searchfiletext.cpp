#include "app/searchfiletext.h"

namespace tessellon {

namespace {

DecodedFileText decodeFull(const QByteArray &bytes, const EncodingOptions &options);

bool isPlainAsciiWithoutCr(const QByteArray &bytes)
{
    // One pass the compiler vectorises: any byte >= 0x80, any CR, any NUL.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    uchar high = 0;
    bool special = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        high |= p[i];
        special |= (p[i] == '\r') | (p[i] == 0);
    }
    return high < 0x80 && !special;
}

} // namespace

FileTextDecoder editorFileDecoder(const EncodingOptions &options)
{
    return [options](const QByteArray &bytes) {
        // Most source files are ASCII with LF breaks: every encoding the editor may pick reads
        // them alike and there is no break to fold, so the general path (which copies the
        // text once more to fold breaks) is not needed to know what they say.
        // (Without a byte >= 0x80 or a NUL the editor's detection always says Ansi.)
        if (isPlainAsciiWithoutCr(bytes)) {
            DecodedFileText out;
            out.text = QString::fromLatin1(bytes);
            out.format.kind = FileTextFormat::Kind::Charset;
            out.format.charset = charsetForCodePage(options.codePage);
            return out;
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
