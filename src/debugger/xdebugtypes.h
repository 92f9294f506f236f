#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tessellon {

// An error of the debugger engine: a packet that cannot be read or interpreted. It ends the
// session concerned and its message goes to the fatal-error event.
class EXdebugError : public std::runtime_error
{
public:
    explicit EXdebugError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The process-wide counter that numbers DBGp commands, debug sessions, breakpoints and
// watches. Thread-safe; the first value given is 1.
int NextTransactionId();

// Decodes base64 leniently: characters outside the standard alphabet (padding, blanks, line
// breaks) are skipped; a trailing group of three characters gives two bytes, of two one byte.
QByteArray decodeBase64Lenient(const QByteArray &text);

// Converts an engine file URI to a local path: percent escapes are decoded, "file:" and the
// slashes after it are dropped, and a POSIX path keeps its leading "/".
QString FileUriToPath(const QString &uri);

// Converts a local path to a file URI the engine accepts: each UTF-8 byte that is a control
// character, non-ASCII or one of " %<>[\]^_`{|}~#&+:;=?@" is percent-encoded. The "/"
// separators of a POSIX path stay literal so the engine maps the URI back to the same file.
QString PathToFileUri(const QString &path);

} // namespace tessellon
