#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tessellon {

using ParameterHandler = std::function<void(const QString &)>;

// What a later start hands to the first instance: how many command-line parameters it had and
// one text holding them. With exactly one parameter the text is that parameter alone (so a
// name with spaces or line breaks arrives whole); with several, each is followed by CR LF.
struct THandOverRecord
{
    quint32 count = 0;
    QString text;

    bool operator==(const THandOverRecord &other) const = default;
};

THandOverRecord makeHandOverRecord(const QStringList &parameters);

// Calls `onParameter` for each parameter in order and appends each to `memo` (when given).
void ProcessParameters(const QStringList &parameters, const ParameterHandler &onParameter,
                       QStringList *memo = nullptr);

// Calls `onParameter` once with the whole text when the record holds one parameter; otherwise
// once per line of the text (CR LF, LF or CR end a line; no empty trailing line is produced).
void ReceiveParameters(const THandOverRecord &record, const ParameterHandler &onParameter);

// The record on the local socket: "TSLN", count (32-bit big-endian), size (32-bit big-endian:
// bytes of the text plus one), the text in the local 8-bit encoding, a terminating zero byte.
inline constexpr qsizetype kMaxHandOverTextBytes = 1024 * 1024;

QByteArray encodeHandOver(const THandOverRecord &record);

enum class HandOverDecode { Incomplete, Complete, Invalid };

// Decodes one record from the start of `buffer`. `Incomplete` asks for more bytes; `Invalid`
// means the peer does not speak this format (or announces an oversized text).
HandOverDecode decodeHandOver(const QByteArray &buffer, THandOverRecord *record,
                              qsizetype *consumed = nullptr);

} // namespace tessellon
