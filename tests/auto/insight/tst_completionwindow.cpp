// The completion window and parameter hint on a real editor, driven by key events on the
// offscreen platform.
#include "insight/ui/completionwindow.h"

#include <QListView>
#include <QScreen>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

namespace {

// Clears the disable flags from the defaults, so the tests do not depend on whether the defaults
// switch a language or the hint off.
TCodeCompletionOptions userOptions()
{
    return kDefaultCompletionOptions
           & ~(ccoDisablePhpCompletion | ccoDisableHtmlCompletion | ccoDisableCssCompetion
               | ccoDisableJsCompetion | ccoDisablePhpCodeHint);
}

// The text must hold one ¦, which is taken out and marks the caret. Scintilla positions count
// bytes, so the part before the mark is measured in UTF-8: `<p><d¦` puts the caret at 5.
void setTextWithCaret(QsciScintilla *editor, const QString &textWithCaret)
{
    const qsizetype at = textWithCaret.indexOf(u'¦');
    QString text = textWithCaret;
    text.remove(at, 1);
    editor->setText(text);
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, long(text.left(at).toUtf8().size()));
}

// The reverse of setTextWithCaret(), so one comparison checks both text and caret. The cut is made
// in the UTF-8 bytes because the position is a byte offset.
QString textWithCaret(QsciScintilla *editor)
{
    const long pos = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const QByteArray bytes = editor->text().toUtf8();
    return QString::fromUtf8(bytes.left(pos)) + u'¦' + QString::fromUtf8(bytes.mid(pos));
}

// A provider whose list kind no painter knows.
class OddProvider : public TCodeInsight
{
public:
    explicit OddProvider(CodeInsightContext *c) : TCodeInsight(c)
    {
        // The items have to be in place before Filter() runs with an empty prefix; the test then
        // expects "beta" as the second row.
        m_listKind = 77;
        m_items << QStringLiteral("alpha") << QStringLiteral("beta");
        Filter({});
    }
    bool Prepare(const CompletionRequest &) override { return true; }
};

} // namespace

class TestCompletionWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void acceptIsOneUndoStep();
    void keysLeftWithTheEditorReachTheList();
    void unknownListKindPaintsPlainRow();
    void opensAboveNearScreenBottom();
    void paramHintHighlightsArgument();

private:
    QWidget *m_top = nullptr;
    QsciScintilla *m_editor = nullptr;
    CodeInsightEngine *m_engine = nullptr;
    TSynWebCodeCompletion *m_window = nullptr;
    TCodeParamHint *m_hint = nullptr;
    TCodeCompletionBinding *m_binding = nullptr;
};

// Qt Test calls this before each test function and each data row, so no options, text or undo
// steps carry over from one row to the next.
void TestCompletionWindow::init()
{
    m_top = new QWidget;
    m_top->resize(600, 300);
    m_editor = new QsciScintilla(m_top);
    m_editor->resize(600, 300);
    // Created without a parent, so cleanup() has to delete it. That happens after m_top is gone,
    // which keeps the engine alive while the widgets working with it are destroyed.
    m_engine = new CodeInsightEngine(nullptr);
    m_engine->setOptions(userOptions());
    m_window = new TSynWebCodeCompletion(m_top);
    m_hint = new TCodeParamHint(m_top);
    m_binding = new TCodeCompletionBinding(m_engine, m_editor, m_window, m_hint);
    m_top->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_top));
    m_editor->setFocus();
}

void TestCompletionWindow::cleanup()
{
    delete m_top;
    delete m_engine;
}

void TestCompletionWindow::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("addOptions");
    QTest::addColumn<uint>("removeOptions");
    QTest::addColumn<QString>("keys");   // "E" Enter, "T" Tab, "X" Escape, "B" Backspace
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("open");

    QTest::newRow("enter accepts") << "<p><tabl¦" << 0u << 0u << "E" << "<p><table>¦</table>"
                                   << false;
    QTest::newRow("tab accepts") << "<p><tabl¦" << 0u << 0u << "T" << "<p><table>¦</table>"
                                 << false;
    // Tab counts as an ordinary character here: it goes into the text and the list closes.
    QTest::newRow("tab only by enter")
        << "<p><tabl¦" << uint(ccoAcceptOnlyByEnter) << 0u << "T" << "<p><tabl\t¦" << false;
    // Unlike the row above, Tab closes the list without leaving a tab character in the text.
    QTest::newRow("tab without accept by tab")
        << "<p><di¦" << 0u << uint(ccoAcceptByTab) << "T" << "<p><di¦" << false;
    QTest::newRow("escape closes") << "<p><di¦" << 0u << 0u << "X" << "<p><di¦" << false;
    QTest::newRow("backspace shortens the prefix")
        << "<p><di¦" << 0u << 0u << "B" << "<p><d¦" << true;
    // The first Backspace deletes the "d" and leaves the list open with an empty prefix. The
    // second only closes the list: had it reached the text, the `<` would be gone too.
    QTest::newRow("backspace past the prefix closes")
        << "<p><d¦" << 0u << 0u << "BB" << "<p><¦" << false;
    QTest::newRow("typing refilters") << "<p><d¦" << 0u << 0u << "ivE" << "<p><div>¦</div>"
                                      << false;
    // The space first accepts the tag and is then typed inside it, ready for an attribute.
    QTest::newRow("space accepts a tag") << "<p><tabl¦" << 0u << 0u << " "
                                         << "<p><table ¦></table>" << false;
    QTest::newRow("space cancels") << "<p><di¦" << uint(ccoSpaceCancel) << 0u << " "
                                   << "<p><di ¦" << false;
    QTest::newRow("php variable keeps its sign")
        << "<?php\n$abcdef = 1;\n$ab¦" << 0u << 0u << "E" << "<?php\n$abcdef = 1;\n$abcdef¦"
        << false;
    // Accepting adds the quotes, puts the caret between them and opens a new list for the value,
    // hence the window is open at the end.
    QTest::newRow("attribute reopens for values")
        << "<form meth¦" << 0u << 0u << "E" << "<form method=\"¦\"" << true;
}

void TestCompletionWindow::keys()
{
    QFETCH(QString, text);
    QFETCH(uint, addOptions);
    QFETCH(uint, removeOptions);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(bool, open);
    // Flags to remove are applied last, so a flag named in both columns ends up off.
    m_engine->setOptions((userOptions() | addOptions) & ~removeOptions);
    setTextWithCaret(m_editor, text);
    QTest::keyClick(m_editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->list()->model()->rowCount() > 0);
    for (QChar k : keys) {
        // The target is chosen again for each key, since an earlier key may have closed the list
        // and later ones then belong to the editor.
        QWidget *target = m_window->isVisible() ? static_cast<QWidget *>(m_window->list())
                                                : m_editor;
        if (k == u'E')
            QTest::keyClick(target, Qt::Key_Return);
        else if (k == u'T')
            QTest::keyClick(target, Qt::Key_Tab);
        else if (k == u'X')
            QTest::keyClick(target, Qt::Key_Escape);
        else if (k == u'B')
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClick(target, k.toLatin1());
    }
    QCoreApplication::processEvents(); // a reopen is queued
    QCOMPARE(textWithCaret(m_editor), expected);
    QCOMPARE(m_window->isVisible(), open);
}

void TestCompletionWindow::acceptIsOneUndoStep()
{
    setTextWithCaret(m_editor, QStringLiteral("<?php\nstr_repl¦"));
    // Setting the text may itself be undoable, so the history is emptied to leave the accepted
    // completion as the only step.
    m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    QTest::keyClick(m_editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_window->list(), Qt::Key_Return);
    QCOMPARE(textWithCaret(m_editor), QStringLiteral("<?php\nstr_replace(¦)"));
    m_editor->undo();
    QCOMPARE(m_editor->text(), QStringLiteral("<?php\nstr_repl"));
    // Nothing is left to undo, which shows that the name and its parentheses went in as a single
    // step.
    QVERIFY(!m_editor->isUndoAvailable());
}

void TestCompletionWindow::keysLeftWithTheEditorReachTheList()
{
    // Without a window manager the keyboard may stay with the editor.
    setTextWithCaret(m_editor, QStringLiteral("<p><d¦"));
    QTest::keyClick(m_editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_editor, 'i');
    QTest::keyClick(m_editor, 'v');
    // The "d" was in the text before the list opened; "i" and "v" went to the editor, and the
    // provider's prefix must have followed them.
    QCOMPARE(m_window->provider()->prefix(), QStringLiteral("div"));
    QTest::keyClick(m_editor, Qt::Key_Return);
    QCOMPARE(textWithCaret(m_editor), QStringLiteral("<p><div>¦</div>"));
    QVERIFY(!m_window->isVisible());
}

void TestCompletionWindow::unknownListKindPaintsPlainRow()
{
    CodeInsightContext context;
    OddProvider provider(&context);
    setTextWithCaret(m_editor, QStringLiteral("x¦"));
    QVERIFY(m_window->Show(&provider, m_editor));
    // Grabbing the window renders it, which runs the row painting for the unknown kind.
    const QImage image = m_window->grab().toImage();
    QVERIFY(!image.isNull());
    QCOMPARE(m_window->list()->model()->data(m_window->list()->model()->index(1, 0)).toString(),
             QStringLiteral("beta"));
    // The provider lives on this function's stack, so the window has to let go of it before the
    // function returns.
    m_window->Close();
}

void TestCompletionWindow::opensAboveNearScreenBottom()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only about 40 pixels remain below the top of the editor's window, too few for a list under
    // the caret.
    m_top->move(screen.left(), screen.bottom() - 40);
    QCoreApplication::processEvents();
    setTextWithCaret(m_editor, QStringLiteral("<p><¦"));
    QTest::keyClick(m_editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->placedAbove());
    const QPoint caret = m_editor->viewport()->mapToGlobal(QPoint(0, 0));
    // The point is the viewport's top left corner, where the only line of text begins, not the
    // exact caret. The list may reach at most 20 pixels below it.
    QVERIFY(m_window->geometry().bottom() <= caret.y() + 20);
    QTest::keyClick(m_window->list(), 'd');
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->placedAbove()); // stays above while refiltered
    QVERIFY(m_window->geometry().bottom() <= screen.bottom());
}

void TestCompletionWindow::paramHintHighlightsArgument()
{
    // The caret follows the first comma, so `$b` is the current parameter. The name foo1 begins
    // like foo but has other parameters.
    setTextWithCaret(m_editor,
                     QStringLiteral("<?php\nfunction foo($a, $b) {}\nfunction foo1($x) {}\n"
                                    "foo(1, ¦"));
    QTest::keyClick(m_editor, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_hint->isVisible());
    QVERIFY2(m_hint->text().contains(QStringLiteral("$a, <b>$b</b>")), qPrintable(m_hint->text()));
    // Ctrl closes the hint.
    QTest::keyClick(m_editor, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(!m_hint->isVisible());
}

// Widgets need a full application object, so the variant without a GUI used for the command line
// tests would not do.
QTEST_MAIN(TestCompletionWindow)
#include "tst_completionwindow.moc"
