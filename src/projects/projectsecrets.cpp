/*
 * Keeps passwords in the secret service or turns them into hex text, handing each call to
 * secretstore when its header is found at build time. Without the header the service counts as
 * unavailable, storing reports failure, loading gives an empty text and the cipher is worked out
 * here. Callers fall back to encipherHex when storeSecret returns false.
 */
#include "projects/projectsecrets.h"

#if __has_include("common/secretstore.h")
#include "common/secretstore.h"
#define TESSELLON_HAVE_SECRETSTORE 1
#endif

namespace tessellon::projectsecrets {

QByteArray defaultKey()
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    return secretstore::defaultCipherKey();
#else
    return QByteArrayLiteral("TsLn26");
#endif
}

bool serviceAvailable()
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    return secretstore::serviceAvailable();
#else
    return false;
#endif
}

QString accountOf(const QString &itemId)
{
    return QStringLiteral("project-ftp/") + itemId;
}

bool storeSecret(const QString &account, const QString &secret)
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    // An empty secret deletes the entry instead of storing an empty one.
    if (secret.isEmpty()) {
        secretstore::remove(account);
        return true;
    }
    return secretstore::store(account, secret);
#else
    Q_UNUSED(account);
    Q_UNUSED(secret);
    return false;
#endif
}

QString loadSecret(const QString &account)
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    // A missing entry reads as an empty text, just like no password.
    return secretstore::load(account).value_or(QString());
#else
    Q_UNUSED(account);
    return QString();
#endif
}

QString encipherHex(const QString &plain, const QByteArray &key)
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    return secretstore::encipherHex(plain, key);
#else
    const QByteArray bytes = plain.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        // The key repeats over the text and the sum wraps at 256: byte 0x41 with key byte 0x02
        // gives "43". An empty key adds nothing.
        const quint8 k = key.isEmpty() ? 0 : quint8(key.at(i % key.size()));
        out.append(char(quint8(bytes.at(i)) + k));
    }
    return QString::fromLatin1(out.toHex().toUpper());
#endif
}

QString decipherHex(const QString &hex, const QByteArray &key)
{
#ifdef TESSELLON_HAVE_SECRETSTORE
    return secretstore::decipherHex(hex, key);
#else
    QByteArray bytes;
    const int pairs = hex.size() / 2;
    for (int i = 0; i < pairs; ++i) {
        bool ok = false;
        const int value = hex.mid(i * 2, 2).toInt(&ok, 16);
        // toInt takes a sign, so "+5" would otherwise pass as a hex pair.
        if (!ok || hex.at(i * 2) == QLatin1Char('+') || hex.at(i * 2) == QLatin1Char('-'))
            return QString();
        const quint8 k = key.isEmpty() ? 0 : quint8(key.at(i % key.size()));
        bytes.append(char(quint8(value) - k));
    }
    return QString::fromUtf8(bytes);
#endif
}

} // namespace tessellon::projectsecrets
