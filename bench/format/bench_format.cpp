// Formats every .php file below a folder (default /usr/share/php) in one process and prints
// the throughput in MB/s (file bytes per second), by wall clock and by the process's CPU time
// (the fair figure on a shared machine). Files are read and decoded first; the timed part is
// the formatting, its safety check included, as the editor runs it.
//
//   bench_format [FOLDER [ROUNDS [PROFILE]]]   PROFILE: "default" or "PSR-12"
//   bench_format --memory FILE                 peak memory of formatting one file, as a
//                                              multiple of its size (a fresh process each)

#include "beautifier/codeformat.h"
#include "common/procstats.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <cstdio>
#include <ctime>

using namespace tessellon;

namespace {

QString decode(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    return text;
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int memory(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray data = f.readAll();
    const QString text = decode(data);
    TSynWebCodeFormat formatter;
    QString out;
    // The lexer's keyword and function tables are built once per process: a small text first,
    // so that the figure is what formatting this file takes.
    formatter.FormatText(QStringLiteral("<?php\nif ($a) { echo strlen($b); }\n"), &out);
    const long before = peakResidentKb();
    const bool ok = formatter.FormatText(text, &out);
    const long after = peakResidentKb();
    std::printf("file %s bytes %lld formatted %d peak growth KiB %ld ratio %.1f\n",
                qPrintable(path), qint64(data.size()), ok ? 1 : 0, after - before,
                double(after - before) * 1024.0 / double(std::max<qsizetype>(1, data.size())));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Refused files are counted, not logged one by one.
    QLoggingCategory::setFilterRules(QStringLiteral("tessellon.*.debug=false"));
    if (argc > 2 && QByteArray(argv[1]) == "--memory")
        return memory(QString::fromLocal8Bit(argv[2]));
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/usr/share/php");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    const bool psr12 = argc > 3 && QByteArray(argv[3]) == "PSR-12";
    QStringList texts;
    qint64 bytes = 0;
    QDirIterator it(root, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        texts << decode(data);
        bytes += data.size();
    }
    if (texts.isEmpty()) {
        std::fprintf(stderr, "no .php files below %s\n", qPrintable(root));
        return 1;
    }
    TSynWebCodeFormat formatter;
    if (psr12)
        formatter.setOptions(psr12CodeFormatOptions());
    qint64 best = -1;
    double bestCpu = -1;
    int failed = 0;
    for (int r = 0; r < rounds; ++r) {
        failed = 0;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuSeconds();
        for (const QString &text : texts) {
            QString out;
            if (!formatter.FormatText(text, &out))
                ++failed;
        }
        const double cpu = cpuSeconds() - cpu0;
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
        if (bestCpu < 0 || cpu < bestCpu)
            bestCpu = cpu;
    }
    const double seconds = double(best) / 1e9;
    std::printf("files %lld refused %d bytes %lld seconds %.3f cpu %.3f MB/s %.2f cpu-MB/s %.2f\n",
                qint64(texts.size()), failed, bytes, seconds, bestCpu,
                double(bytes) / 1e6 / seconds, double(bytes) / 1e6 / bestCpu);
    return 0;
}
