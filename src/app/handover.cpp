/*
 * Carries command-line parameters from a later start to the first instance. The sending side calls
 * makeHandOverRecord and then encodeHandOver; the receiving side offers its collected bytes to
 * decodeHandOver until the answer is Complete, then gives the record to ReceiveParameters.
 * ProcessParameters calls the same kind of handler straight from a list, without a record.
 */
#include "app/handover.h"

#include <QtEndian>

#include <cstring>

namespace tessellon {

namespace {

// Has no terminating zero, so it is copied and compared with an explicit length.
constexpr char kMagic[4] = {'T', 'S', 'L', 'N'};
constexpr qsizetype kHeaderBytes = 12;

} // namespace

THandOverRecord makeHandOverRecord(const QStringList &parameters)
{
    THandOverRecord record;
    record.count = quint32(parameters.size());
    if (parameters.size() == 1) {
        record.text = parameters.first();
        return record;
    }
    for (const QString &parameter : parameters)
        record.text += parameter + QStringLiteral("\r\n");
    return record;
}

void ProcessParameters(const QStringList &parameters, const ParameterHandler &onParameter,
                       QStringList *memo)
{
    Q_ASSERT_X(onParameter, "ProcessParameters", "OnParameter cannot be nil");
    // The assertion above is compiled out of release builds; this check remains there.
    if (!onParameter)
        return;
    for (const QString &parameter : parameters) {
        onParameter(parameter);
        if (memo)
            memo->append(parameter);
    }
}

void ReceiveParameters(const THandOverRecord &record, const ParameterHandler &onParameter)
{
    Q_ASSERT_X(onParameter, "ReceiveParameters", "OnParameter cannot be nil");
    if (!onParameter)
        return;
    if (record.count == 1) {
        onParameter(record.text);
        return;
    }
    const QString &text = record.text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // An empty line between others is passed on as an empty parameter: "a\r\n\r\nb\r\n" gives
        // "a", "" and "b".
        onParameter(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        onParameter(text.mid(start));
}

QByteArray encodeHandOver(const THandOverRecord &record)
{
    const QByteArray text = record.text.toLocal8Bit();
    QByteArray out(kHeaderBytes, Qt::Uninitialized);
    memcpy(out.data(), kMagic, 4);
    qToBigEndian<quint32>(record.count, out.data() + 4);
    // Counts converted bytes, not characters. For "a.php" the field holds 6 and the whole message
    // is 18 bytes.
    qToBigEndian<quint32>(quint32(text.size() + 1), out.data() + 8);
    out += text;
    out += '\0';
    return out;
}

HandOverDecode decodeHandOver(const QByteArray &buffer, THandOverRecord *record,
                              qsizetype *consumed)
{
    // Compares only what has arrived, so "TS" is Incomplete while a wrong first byte is refused at
    // once.
    const qsizetype magicBytes = qMin<qsizetype>(buffer.size(), 4);
    if (memcmp(buffer.constData(), kMagic, size_t(magicBytes)) != 0)
        return HandOverDecode::Invalid;
    if (buffer.size() < kHeaderBytes)
        return HandOverDecode::Incomplete;
    const quint32 count = qFromBigEndian<quint32>(buffer.constData() + 4);
    const quint32 size = qFromBigEndian<quint32>(buffer.constData() + 8);
    // Refuses an oversized announcement before waiting for its text; the lower bound keeps size -
    // 1 from wrapping.
    if (size < 1 || qsizetype(size) > kMaxHandOverTextBytes + 1)
        return HandOverDecode::Invalid;
    if (buffer.size() < kHeaderBytes + qsizetype(size))
        return HandOverDecode::Incomplete;
    const char *text = buffer.constData() + kHeaderBytes;
    // The text ends with its zero byte and holds no other one.
    if (text[size - 1] != '\0' || memchr(text, '\0', size - 1) != nullptr)
        return HandOverDecode::Invalid;
    if (record) {
        record->count = count;
        record->text = QString::fromLocal8Bit(text, qsizetype(size) - 1);
    }
    // Lets the caller remove exactly this record and keep what follows it.
    if (consumed)
        *consumed = kHeaderBytes + qsizetype(size);
    return HandOverDecode::Complete;
}

} // namespace tessellon
