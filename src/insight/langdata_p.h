#pragma once

// Internal to the language data: reading the embedded tables.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tessellon::langdata::detail {

// The embedded file data/<relativePath>; empty (with a warning) when it is missing.
QByteArray readResource(const QString &relativePath);
// Tab-separated rows of an embedded table, without blank lines and '#' comment lines.
QList<QStringList> readTable(const QString &relativePath);
// "45N" style version letters -> PhpVersionBit mask.
quint8 parsePhpVersions(QStringView text);

} // namespace tessellon::langdata::detail
