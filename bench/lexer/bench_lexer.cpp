// Lexes every .php file below a folder (default /usr/share/php) and prints the throughput in
// MB/s (file bytes per second). Files are read first; the timed part is what an editor does
// when it opens them: decoding, splitting into lines and lexing every line.

#include "insight/weblexer.h"
#include "insight/weblexer_scan.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <cstdio>

using namespace tessellon;

int main(int argc, char **argv)
{
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/usr/share/php");
    // At least one round is run, as text that is not a number gives 0 here, and with no round best
    // would stay at -1 and spoil the division below.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    QList<QByteArray> files;
    qint64 bytes = 0;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            files.append(f.readAll());
            bytes += files.last().size();
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no .php files below %s\n", qPrintable(root));
        return 1;
    }
    WebLexer lexer;
    // The fastest round is kept, because other work on the machine can only make a round slower.
    qint64 best = -1;
    qint64 tokens = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        tokens = 0;
        for (const QByteArray &data : files) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8.decode(data);
            // Bytes that are not valid UTF-8 are read again as Latin-1, which has a character for
            // every byte and so cannot fail.
            if (utf8.hasError())
                text = QString::fromLatin1(data);
            lexer.resetRange();
            const QStringView all(text);
            qsizetype start = 0;
            const char16_t *chars = reinterpret_cast<const char16_t *>(text.utf16());
            const qsizetype size = all.size();
            int line = 0;
            // The comparison includes size, so an empty file still gives one line and "a\n" gives
            // two, "a" and an empty one.
            while (start <= size) {
                const qsizetype end = webscan::lineEnd(chars, start, size);
                lexer.setLine(all.mid(start, end - start), ++line);
                // Each line adds one here besides one per next(), so a line with three calls of
                // next() adds four.
                ++tokens;
                while (!lexer.eol()) {
                    lexer.next();
                    ++tokens;
                }
                if (end >= all.size())
                    break;
                // CR LF counts as one break: in "a\r\nb" the line ends at 1 and the next starts at
                // 3. The bounds test comes first, so a CR at the very end is not read past.
                start = end + (all[end] == u'\r' && end + 1 < all.size()
                               && all[end + 1] == u'\n' ? 2 : 1);
            }
        }
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    const double seconds = double(best) / 1e9;
    std::printf("files %lld bytes %lld tokens %lld seconds %.4f MB/s %.1f\n",
                qint64(files.size()), bytes, tokens, seconds, double(bytes) / 1e6 / seconds);
    return 0;
}
