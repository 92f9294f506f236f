/*
 * Keeps passwords in the desktop's secret service and converts the enciphered text form used in
 * files. store(), load(), remove() and the availability probe each build a keychain job on the
 * stack and hand it to runJob(), which blocks until an answer or a timeout. The cipher functions
 * need no service: they add or subtract a repeating key byte by byte, and both directions must use
 * the same key.
 */
#include "common/secretstore.h"

#include "common/log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace tessellon::secretstore {

namespace {

// Entries are found by this name together with the account, so changing it would orphan the stored
// ones.
const char *const kService = "Tessellon";
// A locked keyring may ask the user to unlock it: allow for that, but never hang forever.
constexpr int kJobTimeoutMs = 60000;

// Runs a keychain job to its end on a local event loop. QtKeychain's jobs are asynchronous;
// callers here are file loads and saves that need the answer before they go on.
bool runJob(QKeychain::Job &job, QString *error)
{
    // The jobs live on the caller's stack, so the library must not delete them when they finish.
    job.setAutoDelete(false);
    // Never let the library fall back to a plain-text settings file.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The loop is the timer's context, so a timeout still pending when this function returns is
    // dropped with it.
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). Its quit() would then come before exec() and be lost,
    // leaving the loop to wait out the full timeout. While the loop runs, other events of this
    // thread are delivered too, so callers can be re-entered.
    if (!finished)
        loop.exec();
    if (!finished) {
        if (error)
            *error = QStringLiteral("The secret service did not answer.");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString();
        return false;
    }
    return true;
}

// Takes both cases, though encipherHex() writes capitals; -1 marks anything else.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Guarantees a key that is not empty, which the `% k.size()` in the cipher loops needs to avoid
// dividing by zero.
QByteArray effectiveKey(const QByteArray &key)
{
    return key.isEmpty() ? defaultCipherKey() : key;
}

} // namespace

bool serviceAvailable()
{
    // Probed once and remembered for the life of the process. A call made before the application
    // object exists would fix the answer at false.
    static const bool available = [] {
        if (!QCoreApplication::instance())
            return false;
        // Without a session bus there is no secret service to ask; asking would only wait.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setKey(QStringLiteral("availability-probe"));
        QString error;
        if (runJob(job, &error))
            return true;
        // The probe entry need not exist: "not found" is also an answer and shows that the service
        // is there.
        const bool answered = job.error() == QKeychain::EntryNotFound;
        if (!answered)
            qCInfo(lcCommon) << "no secret service, passwords stay in the files:" << error;
        return answered;
    }();
    return available;
}

bool store(const QString &account, const QString &secret, QString *error)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    job.setTextData(secret);
    return runJob(job, error);
}

// A missing entry gives nullopt just like a failed job; an empty secret that was stored comes back
// as an empty string.
std::optional<QString> load(const QString &account, QString *error)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    if (!runJob(job, error))
        return std::nullopt;
    return job.textData();
}

bool remove(const QString &account)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(account);
    QString error;
    // An entry that was not there counts as removed.
    return runJob(job, &error) || job.error() == QKeychain::EntryNotFound;
}

QString encipherHex(const QString &plain, const QByteArray &key)
{
    const QByteArray k = effectiveKey(key);
    const QByteArray bytes = plain.toUtf8();
    QString out;
    out.reserve(bytes.size() * 2);
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The sum wraps at 256: F0 plus key byte 20 is 110, kept as 10 and written "10".
        // decipherHex() undoes it because its subtraction wraps the same way.
        const auto b = static_cast<quint8>(static_cast<quint8>(bytes[i])
                                           + static_cast<quint8>(k[i % k.size()]));
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xF]);
    }
    return out;
}

QString decipherHex(const QString &hex, const QByteArray &key)
{
    const QByteArray k = effectiveKey(key);
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // Reads whole pairs only; an odd last digit is ignored. One bad digit makes the whole result
    // empty, so isEmpty() cannot tell damaged text from an empty secret.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return QString();
        const auto v = static_cast<quint8>(hi * 16 + lo);
        // The number of bytes decoded so far is also the position in the key, matching the index i
        // used by encipherHex().
        const qsizetype n = bytes.size();
        bytes += static_cast<char>(static_cast<quint8>(v - static_cast<quint8>(k[n % k.size()])));
    }
    return QString::fromUtf8(bytes);
}

QString decipherLegacyChars(const QString &text, const QByteArray &key)
{
    const QByteArray k = effectiveKey(key);
    // This form holds one character per enciphered byte instead of two hex digits, so Latin-1
    // gives the bytes back unchanged.
    const QByteArray in = text.toLatin1();
    QByteArray bytes(in.size(), '\0');
    for (qsizetype i = 0; i < in.size(); ++i)
        bytes[i] = static_cast<char>(
            static_cast<quint8>(static_cast<quint8>(in[i]) - static_cast<quint8>(k[i % k.size()])));
    // Older files held 8-bit text; take it as UTF-8 where it is, else as Latin-1.
    const QString utf8 = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, and finding one selects the Latin-1
    // reading.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

// Stands in wherever a caller passes an empty key. Text enciphered that way becomes unreadable if
// this value changes.
QByteArray defaultCipherKey()
{
    return QByteArrayLiteral("Tk7Qv2");
}

// Replaces the whole mode with owner read and write. The file must exist already; false means the
// mode was not changed.
bool restrictToOwner(const QString &path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace tessellon::secretstore
