#include "debugger/xdebugtypes.h"

#include <QMutex>
#include <QRegularExpression>

namespace tessellon {

int NextTransactionId()
{
    static QMutex lock;
    static int counter = 0;
    QMutexLocker locker(&lock);
    return ++counter;
}

QByteArray decodeBase64Lenient(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    quint32 acc = 0;
    int n = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            continue;
        acc = (acc << 6) | quint32(v);
        if (++n == 4) {
            out.append(char((acc >> 16) & 0xFF));
            out.append(char((acc >> 8) & 0xFF));
            out.append(char(acc & 0xFF));
            acc = 0;
            n = 0;
        }
    }
    if (n == 3) {
        acc <<= 6;
        out.append(char((acc >> 16) & 0xFF));
        out.append(char((acc >> 8) & 0xFF));
    } else if (n == 2) {
        acc <<= 12;
        out.append(char((acc >> 16) & 0xFF));
    }
    return out;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray percentDecode(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    const int n = in.size();
    for (int i = 0; i < n; ++i) {
        const char c = in.at(i);
        if (c != '%' || i >= n - 2) {
            out.append(c); // a "%" in the last two positions is kept
            continue;
        }
        const char a = in.at(i + 1), b = in.at(i + 2);
        if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) {
            i += 2; // soft line break: drop "%" and both characters
            continue;
        }
        if (a == '\r' || a == '\n') {
            i += 1;
            continue;
        }
        const int hi = hexValue(a), lo = hexValue(b);
        if (hi < 0 || lo < 0) {
            out.append(c);
            continue;
        }
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

bool isWindowsDrivePath(const QString &s)
{
    return s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).isLetter();
}

} // namespace

QString FileUriToPath(const QString &uri)
{
    const QString decoded = QString::fromUtf8(percentDecode(uri.toUtf8()));
    static const QRegularExpression fileRe(QStringLiteral("^file:[/]+(.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = fileRe.match(decoded);
    if (!m.hasMatch())
        return decoded;
    const QString rest = m.captured(1);
    // A drive path ("C:/...") stands as it is; anything else is an absolute POSIX path.
    return isWindowsDrivePath(rest) ? rest : QLatin1Char('/') + rest;
}

QString PathToFileUri(const QString &path)
{
    static const QByteArray special = QByteArrayLiteral("\"%<>[\\]^_`{|}~#&+:;=?@");
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = path.toUtf8();
    QByteArray out = bytes.startsWith('/') ? QByteArrayLiteral("file://")
                                           : QByteArrayLiteral("file:///");
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || special.contains(ch)) {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        } else {
            out.append(ch);
        }
    }
    return QString::fromLatin1(out);
}

} // namespace tessellon
