// How long the UI thread stalls when the code manager swaps in a new model of a big open file:
// a generated PHP file (10 MB by default; classes with properties and methods) is open in an
// editor and re-parsed several times (arguments: re-parses, size in MB); a 1 ms timer on the
// UI thread records the longest gap between its ticks while the parses are published.
// Prints: file size, re-parses, longest stall in ms.
#include "insight/codemanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace tessellon;

namespace {

class TextEditor : public CodeEditorInterface
{
public:
    explicit TextEditor(const QStringList &lines) : m_utf8(lines.join(QLatin1Char('\n')).toUtf8())
    {
    }
    // Like the window's editor: a copy of its UTF-8 buffer, the one thing done on the UI
    // thread for a parse.
    QByteArray textUtf8() const override
    {
        return QByteArray(m_utf8.constData(), m_utf8.size());
    }
    CodePos caret() const override { return {1, 1}; }
    QString location() const override { return QStringLiteral("/bench/big.php"); }

private:
    QByteArray m_utf8;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 10.0;
    QStringList lines{QStringLiteral("<?php")};
    qint64 bytes = 0;
    for (int c = 0; double(bytes) < megabytes * 1024 * 1024; ++c) {
        lines << QStringLiteral("class Generated%1 extends Base implements Countable {").arg(c);
        lines << QStringLiteral("    public const LIMIT = 1; private array $items = [];");
        for (int m = 0; m < 6; ++m)
            lines << QStringLiteral("    public function method%1(int $a, ?Foo $b = null): int"
                                    " { $local = $a + 1; return $this->count(); }").arg(m);
        lines << QStringLiteral("}");
        for (int i = lines.size() - 9; i < lines.size(); ++i)
            bytes += lines[i].size() + 1;
    }
    TextEditor editor(lines);
    const QString name = editor.location();

    CodeManager manager;
    manager.setWaitAfterFileChange(10);
    manager.addOpenFile(name, &editor);
    manager.setActiveEditor(&editor);
    manager.startThread();
    if (!manager.waitForFile(name, 600000)) {
        std::fprintf(stderr, "the first parse did not finish\n");
        return 1;
    }

    // The longest gap between ticks of a 1 ms timer: what a keystroke would wait for.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    int published = 0;
    QObject::connect(&manager, &CodeManager::filePublished, [&] { ++published; });
    tick.start();
    for (int r = 0; r < rounds; ++r) {
        const int before = published;
        manager.documentChanged(&editor);
        while (published == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The old model is freed after the swap: let that finish inside the measurement.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    tick.stop();
    std::printf("file_mb %.1f lines %lld reparses %d items %lld longest_ui_stall_ms %lld\n",
                double(bytes) / (1024.0 * 1024.0), qlonglong(lines.size()), rounds,
                qlonglong(manager.itemCount()), qlonglong(worst));
    return 0;
}
