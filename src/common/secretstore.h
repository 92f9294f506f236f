#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Stored passwords (FTP accounts, FTP items of projects, database connections).
// The desktop's secret service keeps them when one is running; otherwise the owning XML file
// keeps them enciphered as hexadecimal, for compatibility with files of earlier versions, and
// that file is written readable by its owner only.
namespace tessellon::secretstore {

// The desktop's secret service (reached through QtKeychain, service "Tessellon") answers.
// Probed once per process; a missing D-Bus session or secret service means false.
bool serviceAvailable();

// Keeps `secret` under `account` (for example "ftp/NAME" or "db/NAME").
bool store(const QString &account, const QString &secret, QString *error = nullptr);
// The secret kept under `account`; nullopt when there is none or the service failed.
std::optional<QString> load(const QString &account, QString *error = nullptr);
bool remove(const QString &account);

// File form: byte-wise additive cipher over the UTF-8 bytes with `key` (each byte plus the key
// byte, modulo 256, the key repeated), written as two upper-case hex digits per byte. It only
// keeps the password from being read at a glance; the real protection is the file mode.
QString encipherHex(const QString &plain, const QByteArray &key);
// Inverse of encipherHex: a pair that is not hexadecimal makes the whole password empty, an odd
// trailing digit is ignored.
QString decipherHex(const QString &hex, const QByteArray &key);
// Older form: each enciphered byte written as one Latin-1 character. Read only.
QString decipherLegacyChars(const QString &text, const QByteArray &key);

// The key used when the setting "PasswordCipherKey" holds nothing else. Files written by earlier
// versions were enciphered with it, so changing the setting makes their passwords unreadable.
QByteArray defaultCipherKey();

// Makes `path` readable and writable by its owner only (after an atomic write).
bool restrictToOwner(const QString &path);

} // namespace tessellon::secretstore
