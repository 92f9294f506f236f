#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// Text for display: valid UTF-8 sequences as characters, every other byte as "\\xNN", so
// binary data stays visible and distinct instead of turning into replacement characters.
// A backslash is kept as it is.
QString escapeNonUtf8(const QByteArray &bytes);

// Converts an engine file URI to a local path: percent escapes are decoded, "file:" and the
// slashes after it are dropped, and a POSIX path keeps its leading "/".
QString FileUriToPath(const QString &uri);

// Converts a local path to a file URI the engine accepts: each UTF-8 byte that is a control
// character, non-ASCII or one of " %<>[\]^_`{|}~#&+:;=?@" is percent-encoded. The "/"
// separators of a POSIX path stay literal so the engine maps the URI back to the same file.
QString PathToFileUri(const QString &path);

// Server path <-> local path pairs, so breakpoints work for code that runs in a container or
// on another machine: breakpoints go out with the server path, locations come back local.
// Prefixes match whole folder names. Among the matching entries those of the lowest rank
// win (a project's own pairs before the global ones), then the longest prefix.
class TXdebugPathMap
{
public:
    struct Entry
    {
        QString server;
        QString local;
        int rank = 0;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> entries;

    QString toServer(const QString &localPath) const;
    QString toLocal(const QString &serverPath) const;
    bool isEmpty() const { return entries.isEmpty(); }
    // Parses "SERVER=LOCAL" (both absolute); false for anything else.
    static bool parse(const QString &text, Entry &out);
    // One "SERVER=LOCAL" per item, and back; items that do not parse are dropped.
    QStringList toStringList() const;
    static TXdebugPathMap fromStringList(const QStringList &items);
    // `first`'s pairs ahead of `then`'s: where both match a path, `first` decides.
    static TXdebugPathMap layered(const TXdebugPathMap &first, const TXdebugPathMap &then);
    bool operator==(const TXdebugPathMap &) const = default;
};

// Glob patterns over local paths ("*" any text, "?" one character; a pattern without "/"
// also matches any folder name in the path, so "vendor" skips every vendor/ folder).
bool matchesSkipPattern(const QString &path, const QStringList &patterns);

} // namespace tessellon
