// Opens and fully styles a large PHP file with embedded HTML in an offscreen editor, once with
// our web lexer and once with QScintilla's HTML lexer, then measures re-styling after one
// keystroke in the middle. Usage: bench_editor [FILE] (without FILE a 10 MB text is made).
#include "app/encoding.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

using namespace tessellon;

static QString makeText(qsizetype bytes)
{
    const QString block = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<title><?php echo $title; ?></title>\n"
        "<style type=\"text/css\">\nbody { color: #333; margin: 0 auto; }\n"
        ".item > a:hover { text-decoration: underline; }\n</style>\n"
        "<script type=\"text/javascript\">\nfunction toggle(id) {\n"
        "  var e = document.getElementById(id); // the row\n"
        "  e.style.display = e.style.display == 'none' ? '' : 'none';\n}\n</script>\n"
        "</head>\n<body>\n<?php\n/**\n * Lists the rows.\n * @param array $rows\n */\n"
        "function listRows(array $rows) {\n    foreach ($rows as $key => $row) {\n"
        "        printf(\"<tr><td>%s</td><td>%d</td></tr>\\n\", htmlspecialchars($row['name']), "
        "$key);\n    }\n}\n$data = array('a' => 1, 'b' => 2.5, \"c\" => null);\n"
        "listRows($data); // output\n?>\n<table class=\"list\" id=\"t1\">\n"
        "  <tr><th>Name</th><th>Key</th></tr>\n</table>\n</body>\n</html>\n");
    QString text;
    text.reserve(bytes + block.size());
    while (text.size() < bytes)
        text += block;
    return text;
}

static double styleAll(QsciScintilla &editor)
{
    QElapsedTimer timer;
    timer.start();
    // From where styling stopped, as painting does (SCI_COLOURISE restarts at its argument).
    const long from = editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, from, -1);
    return timer.nsecsElapsed() / 1e6;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString text;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            out << "cannot read " << argv[1] << "\n";
            return 1;
        }
        text = decodeFileBytes(file.readAll(), {}).text;
    } else {
        text = makeText(10 * 1024 * 1024);
    }

    QsciScintilla ours;
    ours.setUtf8(true);
    ours.resize(1000, 800);
    auto *adapter = new WebLexerAdapter(HighlighterKind::Intelligent, &ours);
    ours.setLexer(adapter);
    ours.setText(text);
    const double oursMs = styleAll(ours);

    QsciScintilla theirs;
    theirs.setUtf8(true);
    theirs.resize(1000, 800);
    theirs.setLexer(new QsciLexerHTML(&theirs));
    theirs.setText(text);
    const double theirsMs = styleAll(theirs);

    // One keystroke in the middle, then what a repaint needs (the changed line onwards for a
    // screenful), and the worst case of styling the whole rest of the text.
    const int middle = ours.lines() / 2;
    ours.insertAt(QStringLiteral("x"), middle, 0);
    QElapsedTimer timer;
    timer.start();
    ours.SendScintilla(QsciScintillaBase::SCI_COLOURISE,
                       ours.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED),
                       ours.positionFromLineIndex(std::min(middle + 60, ours.lines() - 1), 0));
    const double keyMs = timer.nsecsElapsed() / 1e6;
    ours.insertAt(QStringLiteral("y"), middle, 0);
    const double keyRestMs = styleAll(ours);

    out << "file_bytes=" << text.toUtf8().size() << " lines=" << ours.lines() << "\n";
    out << "web_lexer_full_style_ms=" << oursMs << "\n";
    out << "qscintilla_html_full_style_ms=" << theirsMs << "\n";
    out << "ratio_web_to_qscintilla=" << (theirsMs > 0 ? oursMs / theirsMs : 0) << "\n";
    out << "keystroke_restyle_screen_ms=" << keyMs << "\n";
    out << "keystroke_restyle_to_end_ms=" << keyRestMs << "\n";
    return 0;
}
