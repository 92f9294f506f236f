// Indexes a folder with the code manager, then asks the completion engine for lists in a
// real file of that folder, many times over. Prints the median and 99th percentile of each
// case in milliseconds. A request includes everything the window waits for: the fresh parse
// of the document, the lexing before the caret, gathering, filtering and the display texts
// of the rows a window shows.
#include "insight/codeinsight.h"
#include "insight/codemanager.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tessellon;

namespace {

struct Figures {
    double median = 0;
    double p99 = 0;
    double cpuMedian = 0;
    double cpuP99 = 0;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall-clock and processor time per run: on a shared machine the processor time is the
// figure that does not depend on the other processes.
Figures measure(int runs, const std::function<void()> &f)
{
    std::vector<double> ms;
    std::vector<double> cpu;
    ms.reserve(size_t(runs));
    cpu.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        f();
        cpu.push_back(threadCpuMs() - c0);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    const size_t p99 = std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99));
    return {ms[ms.size() / 2], ms[p99], cpu[cpu.size() / 2], cpu[p99]};
}

void showRows(TCodeInsight *p)
{
    for (int i = 0; p && i < std::min(8, p->FilteredCount()); ++i)
        (void)p->GetDisplayText(i);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral("/usr/share/php");
    CodeManager manager;
    CodeExtensionFilter filter;
    QElapsedTimer indexTimer;
    indexTimer.start();
    const int files = manager.loadProjectAndWait({{folder, true}}, filter).files;
    const qint64 indexMs = indexTimer.elapsed();

    // The document: a real file of the project with a function added at its end.
    QString docPath = folder + QStringLiteral("/Illuminate/Database/Eloquent/Builder.php");
    QFile f(docPath);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_complete: cannot read %s\n", qPrintable(docPath));
        return 1;
    }
    CompletionRequest base;
    base.lines = codeSplitLines(codeDecodeFileBytes(f.readAll()));
    base.fileName = docPath;
    base.lines << QStringLiteral("function bench_caret(\\Illuminate\\Database\\Eloquent\\Model "
                                 "$model) {")
               << QString() << QStringLiteral("}");
    const int caretLine = int(base.lines.size()) - 2;
    auto at = [&](const QString &text, QChar typed) {
        CompletionRequest r = base;
        r.lines[caretLine] = text;
        r.line = caretLine;
        r.column = int(text.size());
        r.typed = typed;
        return r;
    };

    CodeInsightEngine engine(&manager);
    engine.setOptions((kDefaultCompletionOptions)
                      & ~(ccoDisablePhpCompletion | ccoDisableHtmlCompletion
                          | ccoDisableCssCompetion | ccoDisableJsCompetion
                          | ccoDisablePhpCodeHint));
    const int runs = 200;
    const CompletionRequest arrow = at(QStringLiteral("    $model->"), u'>');
    const CompletionRequest one = at(QStringLiteral("    s"), QChar(0));
    const CompletionRequest two = at(QStringLiteral("    st"), QChar(0));
    int arrowCount = 0;
    int oneCount = 0;
    int twoCount = 0;
    engine.complete(arrow); // the class index is built once after indexing
    const Figures fa = measure(runs, [&] {
        TCodeInsight *p = engine.complete(arrow);
        arrowCount = p ? p->FilteredCount() : -1;
        showRows(p);
    });
    const Figures f1 = measure(runs, [&] {
        TCodeInsight *p = engine.complete(one);
        oneCount = p ? p->FilteredCount() : -1;
        showRows(p);
    });
    const Figures f2 = measure(runs, [&] {
        TCodeInsight *p = engine.complete(two);
        twoCount = p ? p->FilteredCount() : -1;
        showRows(p);
    });
    // Refiltering: the plain list at an empty prefix, then one typed character after another.
    TCodeInsight *plain = engine.complete(at(QStringLiteral("    "), QChar(0)));
    const int allCount = plain ? plain->FilteredCount() : -1;
    const QString word = QStringLiteral("str_replace");
    int step = 0;
    const Figures fr = measure(runs * 4, [&] {
        if (!plain)
            return;
        step = step % int(word.size()) + 1;
        plain->Filter(word.left(step));
        showRows(plain);
    });
    std::printf("files %d index_ms %lld items %lld\n", files, qlonglong(indexMs),
                qlonglong(manager.itemCount()));
    auto line = [](const char *name, int count, const Figures &f) {
        std::printf("%-22s entries %5d  median_ms %6.2f p99_ms %6.2f  cpu median_ms %6.2f "
                    "p99_ms %6.2f\n", name, count, f.median, f.p99, f.cpuMedian, f.cpuP99);
    };
    line("arrow_typed_variable", arrowCount, fa);
    line("plain_prefix_1", oneCount, f1);
    line("plain_prefix_2", twoCount, f2);
    line("refilter_per_char", allCount, fr);
    const double worstMedian = std::max({fa.cpuMedian, f1.cpuMedian, f2.cpuMedian});
    const double worstP99 = std::max({fa.cpuP99, f1.cpuP99, f2.cpuP99});
    std::printf("targets (processor time): trigger median <= 20 ms (%s), p99 <= 50 ms (%s), "
                "refilter median <= 5 ms (%s)\n",
                worstMedian <= 20 ? "met" : "missed", worstP99 <= 50 ? "met" : "missed",
                fr.cpuMedian <= 5 ? "met" : "missed");
    return 0;
}
