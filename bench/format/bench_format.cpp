// Formats every .php file below a folder (default /usr/share/php) with the default profile and
// prints the throughput in MB/s (file bytes per second). Files are read and decoded first; the
// timed part is the formatting, its safety check included, as the editor runs it.

#include "beautifier/codeformat.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <cstdio>

using namespace tessellon;

int main(int argc, char **argv)
{
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/usr/share/php");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    // Refused files are counted, not logged one by one.
    QLoggingCategory::setFilterRules(QStringLiteral("tessellon.*.debug=false"));
    QStringList texts;
    qint64 bytes = 0;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(data);
        if (utf8.hasError())
            text = QString::fromLatin1(data);
        texts << text;
        bytes += data.size();
    }
    if (texts.isEmpty()) {
        std::fprintf(stderr, "no .php files below %s\n", qPrintable(root));
        return 1;
    }
    TSynWebCodeFormat formatter;
    qint64 best = -1;
    int failed = 0;
    for (int r = 0; r < rounds; ++r) {
        failed = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString &text : texts) {
            QString out;
            if (!formatter.FormatText(text, &out))
                ++failed;
        }
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    const double seconds = double(best) / 1e9;
    std::printf("files %lld refused %d bytes %lld seconds %.3f MB/s %.2f\n",
                qint64(texts.size()), failed, bytes, seconds, double(bytes) / 1e6 / seconds);
    return 0;
}
