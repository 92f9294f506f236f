#pragma once

// Stored FTP passwords of project items: kept in the desktop's secret service when it is
// reachable, else enciphered as hex digits in the file (the older form is still read).

#include <QByteArray>
#include <QString>

namespace tessellon::projectsecrets {

// The key used when none is configured.
QByteArray defaultKey();
bool serviceAvailable();
// The secret-service account of a workspace item.
QString accountOf(const QString &itemId);
bool storeSecret(const QString &account, const QString &secret);
QString loadSecret(const QString &account);

// Byte-wise additive cipher over the UTF-8 bytes, two upper-case hex digits per byte. A text
// with a non-hex pair reads as empty; an odd trailing digit is ignored.
QString encipherHex(const QString &plain, const QByteArray &key);
QString decipherHex(const QString &hex, const QByteArray &key);

} // namespace tessellon::projectsecrets
