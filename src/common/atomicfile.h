#pragma once

#include <QByteArray>
#include <QString>

namespace tessellon {

// Writes `data` to `path` through a temporary file in the same folder that is renamed over
// the target only after everything was written and flushed. A failure at any point leaves the
// old content untouched. Permissions of an existing file are kept.
// Returns false and fills `error` (when given) on failure.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// Whether `path` is a regular file with more than one hard link.
bool hasSeveralLinks(const QString &path);

// Overwrites an existing file in place, so every hard link to it sees the new content: a
// safety copy beside it is written first, then the file is rewritten, truncated and synced;
// on failure the old content is put back (or, if even that fails, stays in the copy).
bool writeFileInPlace(const QString &path, const QByteArray &data, QString *error = nullptr);

// Moves a user file that failed to load out of the way ("name.damaged-YYYYMMDD-hhmmss"), so
// that the defaults used instead never overwrite it. Returns the new path, or an empty string
// when the file could not be moved (then callers must not write over it either).
QString setAsideDamagedFile(const QString &path);

} // namespace tessellon
