#include "app/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace tessellon {

namespace {

constexpr char16_t kLineSeparator = 0x2028;

// Entry 0 has to stay first because charsetForCodePage falls back to it by index. The size 21 is
// also part of the accessor's type in the header, so adding a row means changing it there too.
const std::array<CodePageInfo, 21> kCodePages = {{
    {0, "(System default)", "windows-1252"},
    {28591, "ISO 8859-1 Latin 1; Western European", "ISO-8859-1"},
    {28592, "ISO 8859-2 Central European", "ISO-8859-2"},
    {28593, "ISO 8859-3 Latin 3", "ISO-8859-3"},
    {28594, "ISO 8859-4 Baltic", "ISO-8859-4"},
    {28595, "ISO 8859-5 Cyrillic", "ISO-8859-5"},
    {28596, "ISO 8859-6 Arabic", "ISO-8859-6"},
    {28597, "ISO 8859-7 Greek", "ISO-8859-7"},
    {28598, "ISO 8859-8 Hebrew", "ISO-8859-8"},
    {28599, "ISO 8859-9 Turkish", "ISO-8859-9"},
    {28603, "ISO 8859-13 Estonian", "ISO-8859-13"},
    {28605, "ISO 8859-15 Latin 9", "ISO-8859-15"},
    {1250, "Windows-1250 Central European", "windows-1250"},
    {1251, "Windows-1251 Cyrillic", "windows-1251"},
    {1252, "Windows-1252 Western European", "windows-1252"},
    {1253, "Windows-1253 Greek", "windows-1253"},
    {1254, "Windows-1254 Turkish", "windows-1254"},
    {1255, "Windows-1255 Hebrew", "windows-1255"},
    {1256, "Windows-1256 Arabic", "windows-1256"},
    {1257, "Windows-1257 Baltic)", "windows-1257"},
    {1258, "Windows-1258 Vietnamese", "windows-1258"},
}};

bool isContinuation(uchar c)
{
    // The top two bits of a continuation byte are 10, so 0xA9 passes and 0xC3 does not.
    return (c & 0xC0) == 0x80;
}

QString decodeAnsi(const QByteArray &bytes, int codePage)
{
    QStringDecoder decoder(charsetForCodePage(codePage).constData());
    // Without a converter each byte becomes the code point of the same value. encodeFileText has
    // the matching Latin-1 branch, so such text goes back to the same byte values.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// Decodes with a UTF decoder; returns false when the bytes are not valid in that encoding.
bool decodeUtf(QStringDecoder::Encoding encoding, QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    // The decoding happens when the result is converted to a QString, so the error flag can be
    // read only after the assignment above.
    return !decoder.hasError();
}

} // namespace

const std::array<CodePageInfo, 21> &availableCodePages()
{
    return kCodePages;
}

// For example, 28605 gives ISO-8859-15, while 0 and an unlisted code such as 437 both give
// windows-1252.
QByteArray charsetForCodePage(int code)
{
    for (const CodePageInfo &info : kCodePages) {
        if (info.code == code)
            return QByteArray(info.charset);
    }
    return QByteArray(kCodePages[0].charset);
}

bool isCodePageInstalled(int code)
{
    // An unlisted code resolves to the fallback charset first, so for it the answer is the one for
    // windows-1252.
    return QStringDecoder(charsetForCodePage(code).constData()).isValid();
}

bool looksLikeUtf8(const QByteArray &bytes)
{
    // The whole file is scanned: one late "é" decides as much as an early one, and a scan
    // over bytes costs far less than the decoding that follows anyway.
    const qsizetype n = bytes.size();
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    bool multiByte = false;
    // At the top of the outer loop this index stands on the first byte of a character, never
    // inside a sequence.
    qsizetype i = 0;
    while (i < n) {
        // ASCII runs are the bulk of source text: skip them eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            // Copied instead of read through a cast pointer, because p + i need not be aligned for
            // a 64-bit read.
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of all eight bytes at once. Byte order does not matter,
            // since the only question is whether one of them is set.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The eight-byte steps can end exactly at n, where p[i] would lie past the data.
        if (i >= n)
            break;
        const uchar c = p[i];
        // Takes the ASCII bytes in front of a multi-byte sequence, and the last few that do not
        // fill a word, one at a time.
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Four lead bytes narrow this range: E0 and F0 to refuse overlong forms, ED to refuse
        // surrogates, F4 to stay within U+10FFFF. So E2 82 AC passes, but E0 80 80 fails because
        // 0x80 is below 0xA0.
        uchar low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false; // C0, C1, F5-FF or a stray continuation byte
        }
        // Has to come before the reads of p[i + 1] and p[i + k], which it keeps inside the data.
        if (i + length > n)
            return false; // a sequence cut off by the end of the file
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        // Starts at the third byte, as the second was already held against its narrower range.
        for (int k = 2; k < length; ++k) {
            if (!isContinuation(p[i + k]))
                return false;
        }
        multiByte = true;
        i += length;
    }
    // Pure ASCII and empty input give false, which leaves the choice to the caller's default
    // encoding.
    return multiByte;
}

bool isAscii(const QByteArray &bytes)
{
    // NUL bytes mean UTF-16 (or binary), never plain ASCII text.
    for (const char c : bytes) {
        if (uchar(c) >= 0x80 || c == 0)
            return false;
    }
    // Empty input also gets here, so an empty file counts as UTF-8 where that is the default.
    return true;
}

LineBreakStyle detectLineBreakStyle(QStringView text)
{
    // The first break decides for the whole text: "a\nb\r\n" is Unix, and a CR as the very last
    // character is Mac.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? LineBreakStyle::Windows
                                                                  : LineBreakStyle::Mac;
        if (c == u'\n')
            return LineBreakStyle::Unix;
    }
    return LineBreakStyle::Windows;
}

QString normalizeLineBreaks(QString text)
{
    // Most texts hold no CR at all and come back as they are, without a copy; the others
    // are rewritten in place (a 10 MB file is opened and saved through here).
    qsizetype from = text.indexOf(u'\r');
    if (from < 0)
        return text;
    QChar *d = text.data();
    const qsizetype n = text.size();
    qsizetype to = from;
    while (from < n) {
        if (d[from] == u'\r') {
            d[to++] = u'\n';
            from += (from + 1 < n && d[from + 1] == u'\n') ? 2 : 1;
        } else {
            d[to++] = d[from++];
        }
    }
    text.truncate(to);
    return text;
}

DecodedText decodeFileBytes(const QByteArray &bytes, const EncodingOptions &options)
{
    DecodedText result;
    result.format = options.defaults;
    QString raw;
    if (!options.detect) {
        result.format.encoding = TextEncoding::Ansi;
        raw = decodeAnsi(bytes, options.codePage);
    } else {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
        TextEncoding encoding;
        if (utf8Mark || looksLikeUtf8(bytes))
            encoding = TextEncoding::Utf8;
        else if (options.defaults.encoding == TextEncoding::Utf8 && isAscii(bytes))
            encoding = TextEncoding::Utf8; // plain ASCII is UTF-8 where that is the default
        else if (bytes.size() < 2)
            encoding = TextEncoding::Ansi;
        else if (p[0] == 0xFF && p[1] == 0xFE)
            encoding = TextEncoding::Utf16LE;
        else if (p[0] == 0xFE && p[1] == 0xFF)
            encoding = TextEncoding::Utf16BE;
        else
            encoding = TextEncoding::Ansi;

        bool mark = false;
        if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
            mark = true; // only a leading FF FE or FE FF selects UTF-16 here
        } else if (encoding == TextEncoding::Ansi && bytes.size() >= 4) {
            // Text without a mark that has every second byte zero is UTF-16 after all.
            if (p[1] == 0 && p[3] == 0)
                encoding = TextEncoding::Utf16LE;
            else if (p[0] == 0 && p[2] == 0)
                encoding = TextEncoding::Utf16BE;
        }

        switch (encoding) {
        case TextEncoding::Utf8:
            mark = utf8Mark;
            if (!decodeUtf(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(mark ? 3 : 0),
                           &raw)) {
                // Qt replaces bad sequences instead of failing; a decoding error is the sign
                // that the bytes were not UTF-8 after all, so nothing gets mangled on save.
                encoding = TextEncoding::Ansi;
                mark = false;
                raw = decodeAnsi(bytes, options.codePage);
                result.decodingFellBack = true;
            }
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            decodeUtf(encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                        : QStringDecoder::Utf16BE,
                      QByteArrayView(bytes).sliced(mark ? 2 : 0), &raw);
            break;
        case TextEncoding::Ansi:
            raw = decodeAnsi(bytes, options.codePage);
            break;
        }
        result.format.encoding = encoding;
        result.format.byteOrderMark = mark;
    }
    // The text decides the style; a text without any break is Windows-style.
    result.format.lineBreak = detectLineBreakStyle(raw);
    result.text = normalizeLineBreaks(std::move(raw));
    return result;
}

QByteArray encodeFileText(const QString &text, const TextFormat &format, bool detect,
                          int codePage, bool *lossless)
{
    QString breakText;
    switch (format.lineBreak) {
    case LineBreakStyle::Windows: breakText = QStringLiteral("\r\n"); break;
    case LineBreakStyle::Unix: breakText = QStringLiteral("\n"); break;
    case LineBreakStyle::Mac: breakText = QStringLiteral("\r"); break;
    case LineBreakStyle::Unicode: breakText = QString(QChar(kLineSeparator)); break;
    }
    // Brings stray CR LF or CR down to LF first. Replacing the LF of "a\r\nb" directly would give
    // "a\r\r\nb" for Windows.
    QString joined = normalizeLineBreaks(text);
    if (breakText != QLatin1String("\n"))
        joined.replace(u'\n', breakText);

    // With detection off the format's encoding is ignored, just as decodeFileBytes reads
    // everything as Ansi then.
    const TextEncoding encoding = detect ? format.encoding : TextEncoding::Ansi;
    QByteArray out;
    bool ok = true;
    if (encoding == TextEncoding::Ansi) {
        QStringEncoder encoder(charsetForCodePage(codePage).constData());
        if (encoder.isValid()) {
            out = encoder.encode(joined);
            ok = !encoder.hasError();
        } else {
            out = joined.toLatin1();
        }
    } else {
        QStringEncoder::Encoding which = QStringEncoder::Utf8;
        if (encoding == TextEncoding::Utf16LE)
            which = QStringEncoder::Utf16LE;
        else if (encoding == TextEncoding::Utf16BE)
            which = QStringEncoder::Utf16BE;
        QStringEncoder encoder(which, QStringEncoder::Flag::Stateless);
        // The encoder is created without the flag for writing a mark, so the mark is put in front
        // by hand and appears once.
        if (format.byteOrderMark) {
            if (encoding == TextEncoding::Utf8)
                out = QByteArrayLiteral("\xEF\xBB\xBF");
            else if (encoding == TextEncoding::Utf16LE)
                out = QByteArrayLiteral("\xFF\xFE");
            else
                out = QByteArrayLiteral("\xFE\xFF");
        }
        out += encoder.encode(joined);
        ok = !encoder.hasError();
    }
    if (lossless)
        *lossless = ok;
    return out;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case TextEncoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    // Leaves the switch to share the final return with values outside the enum.
    case TextEncoding::Ansi: break;
    }
    return QStringLiteral("Ansi");
}

QString lineBreakName(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Windows: return QStringLiteral("Windows");
    case LineBreakStyle::Unix: return QStringLiteral("Unix");
    case LineBreakStyle::Mac: return QStringLiteral("Mac");
    case LineBreakStyle::Unicode: break;
    }
    return QStringLiteral("Unicode");
}

// The byte-order mark is not shown, so UTF-8 with and without one reads the same.
QString formatStatusText(const TextFormat &format)
{
    return QLatin1Char(' ') + lineBreakName(format.lineBreak) + QStringLiteral(" | ")
        + encodingName(format.encoding);
}

} // namespace tessellon
