// The live check of a 5,000-line PHP page (or FILE): time from the timer tick to the delivered
// results (interpreter lint + web check + TODO/BUG items), beside the same file given to
// `php -l` alone. Prints medians over several rounds.
// Usage: bench_lint [FILE] [ROUNDS]
#include "insight/syntaxchecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessellon;

namespace {

// A page of mixed markup, style, script and PHP, 25 lines per block.
QStringList generatedPage(int lines)
{
    QStringList out = {QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<html><head>"),
                       QStringLiteral("<style>p { color: red; margin: 0 auto; }</style>"),
                       QStringLiteral("</head><body>")};
    // Blocks are added whole, so the page may overshoot: for 5000 lines the loop stops after 200
    // blocks at 4 + 200 * 25 = 5004, and the two closing lines make 5006.
    for (int i = 0; out.size() < lines - 2; ++i) {
        // The number keeps the function names apart, since PHP refuses a file that declares the
        // same function twice.
        const QString n = QString::number(i);
        out << QStringLiteral("<div class=\"item\" id=\"d%1\">").arg(n)
            << QStringLiteral("<?php")
            << QStringLiteral("// TODO: check block %1").arg(n)
            << QStringLiteral("function block%1(array $rows, int $limit = 10): string").arg(n)
            << QStringLiteral("{")
            << QStringLiteral("    $html = '';")
            << QStringLiteral("    foreach ($rows as $key => $row) {")
            << QStringLiteral("        if ($key >= $limit) {")
            << QStringLiteral("            break;")
            << QStringLiteral("        }")
            << QStringLiteral("        $html .= sprintf('<li>%s</li>', htmlspecialchars($row));")
            << QStringLiteral("    }")
            << QStringLiteral("    return \"<ul>$html</ul>\";")
            << QStringLiteral("}")
            << QStringLiteral("echo block%1(['a', 'b', 'c']);").arg(n)
            << QStringLiteral("?>")
            << QStringLiteral("<p>Block <b>%1</b> with a <a href=\"/x?i=%1\">link</a></p>")
                   .arg(n)
            << QStringLiteral("<script>")
            << QStringLiteral("var v%1 = document.getElementById('d%1');").arg(n)
            << QStringLiteral("if (v%1) { v%1.title = 'x'; }").arg(n)
            << QStringLiteral("</script>")
            << QStringLiteral("<table><tr><td>1</td><td>2</td></tr></table>")
            << QStringLiteral("<!-- BUG: layout %1 -->").arg(n)
            << QStringLiteral("<br />")
            << QStringLiteral("</div>");
    }
    out << QStringLiteral("</body>") << QStringLiteral("</html>");
    return out;
}

// Takes a copy, so the caller's samples stay in the order they were measured. For an even count it
// gives the upper of the two middle values, for 15 samples the one at index 7, and for none 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList lines;
    if (args.size() > 1) {
        QFile f(args.at(1));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
            return 2;
        }
        // Only the line feed is removed, so a CR stays at the end of its line and comes back in
        // place when the lines are joined again.
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    } else {
        lines = generatedPage(5000);
    }
    // At least one round is run, which also means that checkMs has an element when its maximum is
    // read at the end.
    const int rounds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 15;
    const QString php = resolvePhpInterpreter(QStringLiteral("php"));
    if (php.isEmpty()) {
        std::fprintf(stderr, "php not found\n");
        return 2;
    }

    TSyntaxChecker checker;
    TSynWebSyntaxCheckSettings settings;
    settings.Interval = 20;
    checker.setSettings(settings);
    // The provider refers to lines instead of holding a copy. That works because lines is declared
    // before the checker and so outlives it.
    checker.setDocumentProvider([&lines] {
        TSyntaxChecker::Document d;
        d.valid = true;
        d.text = lines.join(QLatin1Char('\n')).toUtf8();
        return d;
    });
    std::vector<double> checkMs;
    size_t phpErrors = 0, webErrors = 0, todo = 0;
    // These handlers overwrite their counts on each check, so the printed numbers are those of the
    // latest delivery and not sums over the rounds.
    QObject::connect(&checker, &TSyntaxChecker::phpSyntaxChecked, &app,
                     [&](const TCodeSyntaxErrorItems &e) { phpErrors = e.size(); });
    QObject::connect(&checker, &TSyntaxChecker::webSyntaxChecked, &app,
                     [&](const TCodeSyntaxErrorItems &e) { webErrors = e.size(); });
    QObject::connect(&checker, &TSyntaxChecker::userItemsChecked, &app,
                     [&](const TCodeUserItems &t, const TCodeUserItems &) { todo = t.size(); });
    for (int i = 0; i < rounds + 1; ++i) {
        QEventLoop loop;
        // The value -1 stands for no result yet, which is how a loop ended by the timeout is told
        // from one ended by checkFinished.
        qint64 ms = -1;
        auto c = QObject::connect(&checker, &TSyntaxChecker::checkFinished, &loop,
                                  [&](qint64 m) {
                                      ms = m;
                                      loop.quit();
                                  });
        // Started only after the handler is connected, so that the end of the check cannot be
        // missed.
        checker.restart();
        // The loop is the timer's context object, so a timer left over from an earlier round dies
        // with its loop and cannot quit a later one.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // The handler writes to ms, which is local to this round, so it is cut off before the
        // round ends.
        QObject::disconnect(c);
        if (ms < 0) {
            std::fprintf(stderr, "no result within 30 s\n");
            return 1;
        }
        if (i > 0) // the first round warms the lexer's tables up
            checkMs.push_back(double(ms));
    }

    // The peer: the interpreter's lint alone on the same text.
    QTemporaryDir temp;
    const QString file = QDir(temp.path()).filePath(QStringLiteral("page.php"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 2;
    }
    // Closing writes out what is still buffered, so the interpreter finds the whole page on disk.
    out.close();
    std::vector<double> phpMs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // Each sample covers a whole process, from its launch to its exit. Only a failed start
        // ends the run, so a page in which the lint finds errors is still timed.
        const TCapturedRun run =
            runCaptured({php, {QStringLiteral("-l"), file}, {}}, 30000);
        if (!run.started)
            return 1;
        phpMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Our own share: the web check and the user items alone.
    std::vector<double> webMs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // Called directly on this thread with the lines already split, so neither the interpreter
        // nor the event loop is part of this figure.
        const TWebCheckResult web = webSyntaxCheck(lines, {}, StartMarkup, settings);
        webMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // An empty list ends the program before any figure is printed, so a FILE needs at least
        // one to-do item. The generated page has one in every block.
        if (web.todo.empty())
            return 1;
    }
    const double ours = median(checkMs);
    const double theirs = median(phpMs);
    std::printf("lines %lld rounds %d (php errors %zu, web errors %zu, todo %zu)\n",
                qint64(lines.size()), rounds, phpErrors, webErrors, todo);
    std::printf("live check, tick to marks: median %.1f ms (max %.1f ms)\n", ours,
                *std::max_element(checkMs.begin(), checkMs.end()));
    std::printf("php -l alone:              median %.1f ms\n", theirs);
    std::printf("web check and items alone: median %.1f ms\n", median(webMs));
    // Above 1 the live check takes longer than the interpreter alone: 60 ms against 40 ms prints
    // 1.50. A zero divisor prints 0.00.
    std::printf("ratio (live check / php -l): %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    return 0;
}
