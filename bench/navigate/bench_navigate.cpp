// Indexes a folder with the code manager, then measures, many times over: declaration
// look-ups from a document that uses the folder's classes and functions, the dialog list's
// refilter per typed character over every declaration of the index, and the code explorer
// model's refresh of a 5,000-line file after an edit. Prints median and 99th percentile in
// milliseconds (wall clock and thread processor time).
#include "insight/codeexplorermodel.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"
#include "insight/codeparser.h"
#include "insight/declarationfinder.h"
#include "insight/declarationlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tessellon;

namespace {

// Result of one measure() call, all three values in milliseconds: wall clock for median and p99,
// processor time of the calling thread for cpuMedian.
struct Figures {
    double median = 0;
    double p99 = 0;
    double cpuMedian = 0;
};

// Reads the processor time used so far by the calling thread alone. Time spent waiting, or work
// done on other threads, shows up only in the wall clock figures. For example, 2 s and 500,000 ns
// give 2000.5 ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times each call of f on its own and passes it the run index, so a caller can vary the work per
// run. runs must be at least 1, because the figures are read from the sorted samples by index.
Figures measure(int runs, const std::function<void(int)> &f)
{
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        f(i);
        // The processor time is read inside the wall clock interval, so the small cost of reading
        // it counts towards the wall time.
        cpu.push_back(threadCpuMs() - c0);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The two series are sorted independently, so the medians may come from different runs.
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    // With 200 samples this is index 198, with 140 it is 138, and with 100 it is 99, the slowest
    // run. The min keeps the index inside the vector.
    const size_t p99 = std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99));
    return {ms[ms.size() / 2], ms[p99], cpu[cpu.size() / 2]};
}

void print(const char *what, const Figures &f, const char *extra = "")
{
    std::printf("%-34s median %7.3f ms  p99 %7.3f ms  cpu median %7.3f ms %s\n", what, f.median,
                f.p99, f.cpuMedian, extra);
}

// A 5,000-line file of classes with methods, properties and constants; `variant` renames one
// method, as an edit between two parses does.
QStringList bigFile(int variant)
{
    QStringList lines{QStringLiteral("<?php"), QStringLiteral("namespace Bench;")};
    int c = 0;
    // Each class adds 46 lines (4 of header, 10 methods of 4, 2 at the end), and the check runs
    // only between classes. The loop therefore stops after 109 classes, at 2 + 109 * 46 = 5016
    // lines.
    while (lines.size() < 5000) {
        lines << QStringLiteral("class Generated%1 extends Base implements Countable").arg(c)
              << QStringLiteral("{") << QStringLiteral("    const LIMIT_%1 = %1;").arg(c)
              << QStringLiteral("    private $value%1;").arg(c);
        // Only the fourth method of Generated7 depends on variant: it becomes method7_1 for 1 and
        // method7_2 for 2. The line count stays the same, so two variants differ in a single line.
        for (int m = 0; m < 10; ++m)
            lines << QStringLiteral("    public function method%1_%2($a, $b = 5)")
                         .arg(c)
                         .arg(m == 3 && c == 7 ? variant : m)
                  << QStringLiteral("    {") << QStringLiteral("        return $a + $b;")
                  << QStringLiteral("    }");
        lines << QStringLiteral("}") << QString();
        ++c;
    }
    return lines;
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
    // Started before loadProject(), so the printed indexing time includes collecting the files as
    // well as parsing them.
    indexTimer.start();
    const int files = manager.loadProject({{folder, true}}, filter);
    int ended = 0;
    QEventLoop loop;
    // Connected before the thread starts, so no End is missed. With loop as the context object,
    // signals from another thread are queued to this one, so ended needs no lock.
    QObject::connect(&manager, &CodeManager::fileProcessed, &loop,
                     [&](const QString &, CodeProcessState state) {
                         if (state == CodeProcessState::End && ++ended >= files)
                             loop.quit();
                     });
    manager.startThread();
    // With no files there is no End to quit the loop, so it must not be entered.
    if (files > 0)
        loop.exec();
    std::printf("indexed %d files in %lld ms\n", files, indexTimer.elapsed());

    // A class with a method and a function of the index, to click on.
    QByteArray className, methodName, functionName;
    // Keeps the first match and ignores later ones, since the callback has no way to stop the
    // walk. The class needs a namespace, so that the use line below has something to import, and
    // at least one method.
    manager.forEachParsedFile([&](const QString &, const CodeFileContainer *file) {
        if (className.isEmpty())
            if (const CodeItemSortedList *l = file->list(CodeContainer::Classes))
                for (CodeItem *c : l->items())
                    if (className.isEmpty() && c->ns && c->container
                        && c->container->listCount(CodeContainer::Functions) > 0) {
                        className = c->qualifiedName();
                        methodName = c->container->list(CodeContainer::Functions)->get(0)->name;
                    }
        // Looks only at the first function of each file's list and takes it if it has no
        // namespace, so that the document can call it by its bare name.
        if (functionName.isEmpty())
            if (const CodeItemSortedList *l = file->list(CodeContainer::Functions))
                if (l->count() > 0 && !l->get(0)->ns)
                    functionName = l->get(0)->name;
    });
    // Without a backslash lastIndexOf() gives -1, and mid(0) keeps the whole name.
    const QByteArray shortName = className.mid(className.lastIndexOf('\\') + 1);
    CompletionRequest request;
    request.fileName = QStringLiteral("/bench/click.php");
    request.lines = QStringList{QStringLiteral("<?php"),
                                QStringLiteral("use %1;").arg(QString::fromUtf8(className)),
                                QStringLiteral("function run(%1 $x) {")
                                    .arg(QString::fromUtf8(shortName)),
                                QStringLiteral("    $x->%1();").arg(QString::fromUtf8(methodName)),
                                QStringLiteral("    %1();").arg(QString::fromUtf8(functionName)),
                                QStringLiteral("}")};
    CodeInsightEngine engine(&manager);
    DeclarationFinder finder(&manager, &engine);
    std::printf("clicks on %s::%s and %s\n", className.constData(), methodName.constData(),
                functionName.constData());
    struct Click { const char *what; int line; int column; };
    // Lines and columns count from 0, and each column lies one past the start of the name. Four
    // spaces and "$x->" put the method name at 8, hence 9; the plain call starts at 4, hence 5.
    const Click clicks[] = {{"declaration: method via parameter", 3, 9},
                            {"declaration: class of type hint", 2, 0},
                            {"declaration: plain function", 4, 5}};
    for (const Click &c : clicks) {
        request.line = c.line;
        request.column = c.column;
        // The type hint's column is found at run time; the 0 in the table is only a placeholder.
        if (c.line == 2)
            request.column = int(request.lines[2].indexOf(QString::fromUtf8(shortName))) + 1;
        size_t targets = 0;
        // The lambda overwrites targets on every run, so the count printed is that of the last
        // look-up.
        const Figures f =
            measure(200, [&](int) { targets = finder.find(request).targets.size(); });
        char extra[64];
        std::snprintf(extra, sizeof extra, "(%zu targets)", targets);
        print(c.what, f, extra);
    }

    // The dialog's list over every declaration of the index.
    std::vector<CodeSearchRec> found;
    QElapsedTimer copy;
    copy.start();
    manager.findDeclarations(DeclAll, found);
    // The timer keeps running through all three steps, and the steps are told apart by
    // subtraction. Readings of 5, 8 and 20 ms print as search 5, copy 3 and sort 12.
    const qint64 searched = copy.elapsed();
    std::vector<DeclarationPlace> places = declarationPlaces(found);
    const qint64 copied = copy.elapsed();
    DeclarationListModel list;
    list.setPlaces(std::move(places));
    std::printf("dialog list: %d declarations: search %lld ms, copy %lld ms, sort %lld ms\n",
                list.totalCount(), searched, copied - searched, copy.elapsed() - copied);
    const QStringList typed{QStringLiteral("g"), QStringLiteral("ge"), QStringLiteral("get"),
                            QStringLiteral("getN"), QStringLiteral("getNa"),
                            QStringLiteral("getNam"), QStringLiteral("getName")};
    // 7 texts times 20 rounds make 140 runs. Six of every seven calls narrow the previous text by
    // a letter; the seventh goes from "getName" back to "g", which widens the list again.
    const Figures keys = measure(int(typed.size()) * 20, [&](int i) {
        list.setFilter(typed[i % typed.size()], QString(), KindAll);
    });
    print("dialog refilter per keystroke", keys);

    // The explorer's refresh after an edit: two parses that differ in one method name.
    CodeItemManager items;
    // items is declared before the parser and the containers that point to it, so it is destroyed
    // after them. The model comes last and goes first, before the containers it shows.
    CodeParser parser(&items);
    CodeFileContainer a(&items), b(&items);
    parser.parse(bigFile(1), &a, StartMarkup);
    parser.parse(bigFile(2), &b, StartMarkup);
    CodeExplorerModel model;
    // The first fill happens outside the measurement, so only refreshes are timed.
    model.showContainer(QStringLiteral("/bench/big.php"), &a);
    // Run 0 shows b because a is already on display. From then on the two alternate, so every run
    // has a changed method to deal with.
    const Figures refresh = measure(100, [&](int i) {
        model.showContainer(QStringLiteral("/bench/big.php"), i % 2 ? &a : &b);
    });
    print("explorer refresh (5,000 lines)", refresh);
    return 0;
}
