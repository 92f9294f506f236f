/*
 * Reads file bytes as text, writes text back in the same encoding, and builds on both to replace
 * matches inside a file's bytes. A FileTextFormat carries the encoding and byte-order mark from
 * detection to the later conversions. The same bytes give two texts: one with its breaks turned
 * into LF, and one from decodeExact with the breaks as found, which is what replaceInFileBytes
 * edits. A replace goes ahead once the bytes have been shown to survive decoding and encoding
 * unchanged. The functions share no state.
 */
#include "search/filetext.h"

#include "search/textmatcher.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace tessellon {

namespace {

constexpr qsizetype kBinaryProbe = 8192;
constexpr char16_t kLineSeparator = 0x2028;

// The charset name goes to Qt's lookup by name; an unknown name gives an invalid decoder, which
// decodeExact tests with isValid() before decoding.
QStringDecoder decoderFor(const FileTextFormat &format)
{
    switch (format.kind) {
    case FileTextFormat::Kind::Utf8: return QStringDecoder(QStringDecoder::Utf8);
    case FileTextFormat::Kind::Utf16LE: return QStringDecoder(QStringDecoder::Utf16LE);
    case FileTextFormat::Kind::Utf16BE: return QStringDecoder(QStringDecoder::Utf16BE);
    case FileTextFormat::Kind::Charset: break;
    }
    return QStringDecoder(format.charset.constData());
}

QStringEncoder encoderFor(const FileTextFormat &format)
{
    switch (format.kind) {
    case FileTextFormat::Kind::Utf8: return QStringEncoder(QStringEncoder::Utf8);
    case FileTextFormat::Kind::Utf16LE: return QStringEncoder(QStringEncoder::Utf16LE);
    case FileTextFormat::Kind::Utf16BE: return QStringEncoder(QStringEncoder::Utf16BE);
    case FileTextFormat::Kind::Charset: break;
    }
    return QStringEncoder(format.charset.constData());
}

QString joinBreaks(QString raw)
{
    // CR LF, CR and U+2028 end lines like LF.
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\r') {
            out += u'\n';
            // The LF of a CR LF pair is skipped, so "a\r\nb" becomes "a\nb" and does not gain an
            // empty line.
            if (i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
        } else if (c == QChar(kLineSeparator)) {
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

DecodedFileText decodeFileTextDefault(const QByteArray &bytes)
{
    DecodedFileText d;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        d.format.byteOrderMark = bytes.left(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        d.format.kind = FileTextFormat::Kind::Utf16LE;
        d.format.byteOrderMark = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        d.format.kind = FileTextFormat::Kind::Utf16BE;
        d.format.byteOrderMark = bytes.left(2);
    }
    QStringDecoder decoder = decoderFor(d.format);
    QString raw = decoder.decode(QByteArrayView(bytes).sliced(d.format.byteOrderMark.size()));
    // Only failed UTF-8 falls back; bytes with a UTF-16 mark keep that format even when they hold
    // errors. The new format has an empty mark, so all the bytes are decoded again, including a
    // UTF-8 mark if there was one.
    if (decoder.hasError() && d.format.kind == FileTextFormat::Kind::Utf8) {
        d.format = FileTextFormat{FileTextFormat::Kind::Charset, "windows-1252", {}};
        QStringDecoder ansi(d.format.charset.constData());
        raw = ansi.decode(bytes);
    }
    d.text = joinBreaks(std::move(raw));
    return d;
}

bool hasNoCrOrNul(QByteArrayView bytes, bool *ascii)
{
    const char *d = bytes.data();
    const size_t n = size_t(bytes.size());
    // `ascii` is left unwritten on this path, so callers may read it only after a true result.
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
    // The last 0 to 7 bytes land in the lowest byte of `high`, which the mask also tests: 20 bytes
    // make two words and four single steps.
    for (; i < n; ++i)
        high |= uchar(d[i]);
    *ascii = (high & 0x8080808080808080ULL) == 0;
    return true;
}

bool looksBinary(const QByteArray &bytes)
{
    const qsizetype n = std::min(bytes.size(), kBinaryProbe);
    const char *p = bytes.constData();
    const void *nul = std::memchr(p, 0, size_t(n));
    if (!nul)
        return false;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    // UTF-16 without a mark: NULs only at odd offsets (little endian) or only at even ones.
    bool odd = false;
    bool even = false;
    // The bytes 41 00 42 00 have NULs at offsets 1 and 3, so just `odd` is set.
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == 0)
            (i % 2 ? odd : even) = true;
    }
    if (odd == even)
        return true;
    // The editor takes such bytes for UTF-16 only when the first two units say so.
    if (n < 4)
        return true;
    // A stray NUL at offset 101 of ASCII text sets just `odd`, but the bytes at 1 and 3 are not
    // zero, so the file still counts as binary.
    return !((p[1] == 0 && p[3] == 0) || (p[0] == 0 && p[2] == 0));
}

bool decodeExact(const QByteArray &bytes, const FileTextFormat &format, QString *text)
{
    if (!bytes.startsWith(format.byteOrderMark))
        return false;
    QStringDecoder decoder = decoderFor(format);
    if (!decoder.isValid())
        return false;
    *text = decoder.decode(QByteArrayView(bytes).sliced(format.byteOrderMark.size()));
    if (decoder.hasError())
        return false;
    // Decoding without an error is not proof enough, since some charsets hold one character under
    // several byte sequences; encoding again and comparing shows whether the original bytes come
    // back.
    bool lossless = true;
    return encodeExact(*text, format, &lossless) == bytes && lossless;
}

QByteArray encodeExact(const QString &text, const FileTextFormat &format, bool *lossless)
{
    QStringEncoder encoder = encoderFor(format);
    if (!encoder.isValid()) {
        *lossless = false;
        return {};
    }
    // The encoder writes no mark by itself, so the stored one is put in front.
    QByteArray out = format.byteOrderMark;
    out += encoder.encode(text);
    *lossless = !encoder.hasError();
    return out;
}

ReplaceOutcome replaceInFileBytes(const QByteArray &bytes, const TextMatcher &matcher,
                                  const QString &replaceText, const FileTextDecoder &decoder)
{
    ReplaceOutcome outcome;
    const DecodedFileText decoded = decoder ? decoder(bytes) : decodeFileTextDefault(bytes);
    QString raw;
    if (!decodeExact(bytes, decoded.format, &raw)) {
        // Checked on the text as found, so nothing is lost when the encoding cannot round-trip
        // (bytes that are invalid in it): such a file is left alone and reported.
        outcome.status = ReplaceOutcome::Status::Failed;
        outcome.error = QStringLiteral("the file's encoding does not convert back unchanged");
        return outcome;
    }
    // Line by line, each line's own break kept as it was.
    QString out;
    out.reserve(raw.size() + raw.size() / 8);
    QList<MatchSpan> spans;
    QString replaced;
    int line = 0;
    qsizetype start = 0;
    bool changed = false;
    // The `<=` gives an empty file one pass, as a single empty line.
    while (start <= raw.size()) {
        qsizetype end = start;
        while (end < raw.size() && raw[end] != u'\n' && raw[end] != u'\r' &&
               raw[end] != QChar(kLineSeparator))
            ++end;
        qsizetype breakEnd = end;
        if (breakEnd < raw.size()) {
            breakEnd += (raw[end] == u'\r' && end + 1 < raw.size() && raw[end + 1] == u'\n') ? 2
                                                                                            : 1;
        }
        const QStringView text = QStringView(raw).mid(start, end - start);
        const int n = searchLine(matcher, text, spans, replaceText, &replaced);
        if (n > 0) {
            out += replaced;
            // A match whose replacement equals it is counted and reported but does not mark the
            // file as changed.
            changed = changed || replaced != text;
            outcome.result.lines.append(SearchLineResult{line, replaced, spans});
            outcome.result.matchCount += n;
        } else {
            out += text;
        }
        out += QStringView(raw).mid(end, breakEnd - end);
        ++line;
        if (breakEnd >= raw.size())
            break;
        start = breakEnd;
    }
    if (!changed)
        return outcome;
    bool lossless = true;
    outcome.bytes = encodeExact(out, decoded.format, &lossless);
    if (!lossless) {
        outcome.status = ReplaceOutcome::Status::Failed;
        outcome.error = QStringLiteral("the replacement cannot be written in the file's encoding");
        outcome.bytes.clear();
        return outcome;
    }
    outcome.status = outcome.bytes == bytes ? ReplaceOutcome::Status::Unchanged
                                            : ReplaceOutcome::Status::Changed;
    return outcome;
}

} // namespace tessellon
