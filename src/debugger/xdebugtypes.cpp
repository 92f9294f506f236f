/*
 * Turns data between the forms used on the debugger wire and the forms used locally: base64 and
 * raw bytes to text, file URIs to paths and back, and server paths to local paths. The path map
 * and the skip patterns compare plain strings, so a URI has to go through FileUriToPath before
 * toLocal, and a path from toServer through PathToFileUri to become a URI again. Malformed input
 * does not throw here; it is skipped, kept as it stands or reported by the return value. The
 * transaction counter is the only state that changes between calls.
 */
#include "debugger/xdebugtypes.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace tessellon {

// One counter serves the whole process, so ids differ across sessions as well. The lock lets
// several threads draw ids at once; the first id is 1.
int NextTransactionId()
{
    static QMutex lock;
    static int counter = 0;
    QMutexLocker locker(&lock);
    return ++counter;
}

// Characters outside the alphabet, line breaks and "=" included, are skipped, so the end of the
// data is found by counting leftover characters, not by padding.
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
    // Three leftover characters hold 18 bits, which make two bytes; two hold 12, which make one.
    // For "QUI=" the values 16, 20, 8 shift up to 0x414200, giving "AB". A single leftover
    // character has only 6 bits and is dropped.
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

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the byte there does not
// start one (overlong forms, surrogates and values above U+10FFFF are not valid).
int utf8SequenceLength(const QByteArray &b, qsizetype i)
{
    const auto at = [&](qsizetype k) { return quint8(b.at(k)); };
    const quint8 c = at(i);
    if (c < 0x80)
        return 1;
    int len;
    quint32 cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // This must come before the loop below, which reads up to len bytes without checking the end.
    if (i + len > b.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by len. C0 80 decodes to 0, below 0x80,
    // so it is rejected as overlong.
    static const quint32 minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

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

// Works on bytes, not characters, because one UTF-8 character may be spread over several escapes.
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
        // Not an escape: only the "%" is copied, and the next two characters go through the loop
        // as ordinary input.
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

// Valid stretches are converted in one go; each invalid byte becomes a visible escape, so the
// bytes 61 FF 62 give the text a\xffb.
QString escapeNonUtf8(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0, run = 0; // [run, i) is valid UTF-8 not yet appended
    while (i < bytes.size()) {
        const int len = utf8SequenceLength(bytes, i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + run, i - run);
        out += QStringLiteral("\\x%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0'));
        // Moves on by one byte only, so a valid sequence right after a broken one is still
        // recognised.
        run = ++i;
    }
    out += QString::fromUtf8(bytes.constData() + run, bytes.size() - run);
    return out;
}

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
        // Unsigned, so that bytes from 0x80 up pass the range test and c >> 4 stays a valid index
        // into hex.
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

namespace {

// A lone "/" is kept, so the root stays a usable folder.
QString trimSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// `path` with the folder prefix `from` replaced by `to`; empty when `from` does not match.
QString replacePrefix(const QString &path, const QString &from, const QString &to)
{
    const QString f = trimSlash(from);
    if (path == f)
        return trimSlash(to);
    // The slash makes the prefix end at a folder boundary: "/srv/app" must not match
    // "/srv/application/x.php".
    const QString folder = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    if (!path.startsWith(folder))
        return {};
    QString t = trimSlash(to);
    if (!t.endsWith(QLatin1Char('/')))
        t += QLatin1Char('/');
    return t + path.mid(folder.size());
}

// The mapped path of the best entry for `path`: lowest rank, then longest prefix; `path`
// itself when no entry matches.
QString mapPath(const QList<TXdebugPathMap::Entry> &entries, const QString &path, bool toServer)
{
    QString best;
    int bestRank = 0, bestLen = -1;
    for (const TXdebugPathMap::Entry &e : entries) {
        const QString &from = toServer ? e.local : e.server;
        const QString mapped = replacePrefix(path, from, toServer ? e.server : e.local);
        if (mapped.isEmpty())
            continue;
        // Rank wins over length: a rank 0 entry for "/srv" beats a rank 1 entry for "/srv/app". On
        // a full tie the earlier entry stays.
        const bool better = bestLen < 0 || e.rank < bestRank
            || (e.rank == bestRank && from.size() > bestLen);
        if (better) {
            best = mapped;
            bestRank = e.rank;
            bestLen = int(from.size());
        }
    }
    return bestLen < 0 ? path : best;
}

} // namespace

QString TXdebugPathMap::toServer(const QString &localPath) const
{
    return mapPath(entries, localPath, true);
}

QString TXdebugPathMap::toLocal(const QString &serverPath) const
{
    return mapPath(entries, serverPath, false);
}

// Shifts the ranks of the second map past the highest in the first. With ranks 0 and 1 in first, a
// rank 0 entry of then becomes 2 and is used only where no entry of first matches.
TXdebugPathMap TXdebugPathMap::layered(const TXdebugPathMap &first, const TXdebugPathMap &then)
{
    TXdebugPathMap map = first;
    int next = 0;
    for (const Entry &e : first.entries)
        next = std::max(next, e.rank + 1);
    for (Entry e : then.entries) {
        e.rank += next;
        map.entries.append(e);
    }
    return map;
}

// Splits at the first "=", so only the local path may contain one. Both sides must be absolute;
// out is untouched on failure.
bool TXdebugPathMap::parse(const QString &text, Entry &out)
{
    const int eq = int(text.indexOf(QLatin1Char('=')));
    if (eq <= 0)
        return false;
    const QString server = text.left(eq).trimmed(), local = text.mid(eq + 1).trimmed();
    const auto absolute = [](const QString &p) {
        return p.startsWith(QLatin1Char('/')) || isWindowsDrivePath(p);
    };
    if (!absolute(server) || !absolute(local))
        return false;
    out = {server, local};
    return true;
}

// Writes the "server=local" form that parse reads. Ranks are not part of the text.
QStringList TXdebugPathMap::toStringList() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.server + QLatin1Char('=') + e.local;
    return out;
}

TXdebugPathMap TXdebugPathMap::fromStringList(const QStringList &items)
{
    TXdebugPathMap map;
    for (const QString &item : items) {
        Entry e;
        // Items that do not parse are left out without notice.
        if (parse(item, e))
            map.entries.append(e);
    }
    return map;
}

namespace {

// Everything but "*" and "?" is escaped, so the dot in "*.php" is literal. "*" also runs across
// "/", which matters for patterns that contain one.
QString globToRegex(const QString &glob)
{
    QString re;
    for (QChar c : glob) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return re;
}

} // namespace

bool matchesSkipPattern(const QString &path, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (pattern.isEmpty())
            continue;
        if (!pattern.contains(QLatin1Char('/'))) {
            // A bare name matches any one folder or file name along the path.
            const QRegularExpression re(QLatin1Char('^') + globToRegex(pattern)
                                        + QLatin1Char('$'));
            const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (const QString &part : parts) {
                if (re.match(part).hasMatch())
                    return true;
            }
            continue;
        }
        // With a "/": an absolute pattern matches from the root, a relative one after any
        // folder; either may be followed by more of the path ("vendor/" skips all below).
        QString body = pattern;
        while (body.endsWith(QLatin1Char('/')))
            body.chop(1);
        const QString head = body.startsWith(QLatin1Char('/')) ? QStringLiteral("^")
                                                              : QStringLiteral("(^|.*/)");
        // The optional tail must begin with "/", so "lib/gen/" matches "/srv/lib/gen/a.php" but
        // not "/srv/lib/general.php".
        const QRegularExpression re(head + globToRegex(body) + QStringLiteral("(/.*)?$"));
        if (re.match(path).hasMatch())
            return true;
    }
    return false;
}

} // namespace tessellon
