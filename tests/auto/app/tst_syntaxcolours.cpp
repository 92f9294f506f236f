// Highlighter colour files and editor settings applied to real, open editor documents
// (offscreen), the address highlighter of documents without syntax, and the list of changed
// keys after Options OK.
#include "app/settings.h"
#include "app/settingssyntax.h"
#include "app/ui/dlgoptions.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/editorsettings.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/syntaxcolours.h"
#include "app/ui/urilexer.h"
#include "app/ui/weblexeradapter.h"
#include "common/paths.h"

#include "testfiles.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessellon;

namespace {

// A colour as the colour files store it: red in the low byte.
qint64 bgrOf(const QColor &c)
{
    // For example red 0x12, green 0x34, blue 0x56 gives 0x563412, or 5649426 in decimal. Scintilla
    // uses the same layout, so one value serves both for writing a file and for checking what the
    // editor reports.
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

// Real documents in a workspace bound to a settings registry of their own.
struct Desk
{
    // Declared before the window and therefore destroyed after it, so the registry still exists
    // while the window and its contents are taken down.
    Settings settings;
    QMainWindow window;
    TDocumentWorkspace *workspace = nullptr;

    Desk()
    {
        // The registry is made global before the workspace is built, so that the workspace and its
        // documents find this one from the start. The destructor clears the pointer again, so no
        // later test sees a registry that is gone.
        Settings::setGlobal(&settings);
        workspace = new TDocumentWorkspace(&window);
        window.resize(800, 500);
        window.show();
    }
    ~Desk() { Settings::setGlobal(nullptr); }

    TMainChildForm *open(HighlighterKind kind)
    {
        TMainChildForm *doc = workspace->newDocument();
        doc->setHighlighter(kind);
        return doc;
    }
};

// The style of a lexer that shows `attribute` of `file`.
int styleOf(const QsciLexer *lexer, const QString &file, const QString &attribute)
{
    // Walks the style numbers from 0 to 127. A lexer returns an empty description for a number it
    // does not use, and those are skipped. The first match wins; -1 means that the lexer shows
    // this attribute nowhere.
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty())
            continue;
        const SyntaxAttributeRef ref = styleAttribute(lexer, style);
        if (ref.fileName == file && ref.attribute == attribute)
            return style;
    }
    return -1;
}

} // namespace

class TestSyntaxColours : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, so each row starts with an empty
    // config folder and cannot see a colour or settings file left by another.
    void init();
    void cleanup();
    void colourFileReachesOpenDocuments_data();
    void colourFileReachesOpenDocuments();
    void badFileKeepsBuiltinColours_data();
    void badFileKeepsBuiltinColours();
    void addressHighlighter_data();
    void addressHighlighter();
    void editorSettingsReachEveryDocument_data();
    void editorSettingsReachEveryDocument();
    void caretShapesAndTabKey();
    void changedKeysAfterOptions();

private:
    // Held by pointer because a QTemporaryDir keeps one folder for its lifetime; a fresh folder
    // per row needs a fresh object.
    QTemporaryDir *m_home = nullptr;
};

void TestSyntaxColours::init()
{
    delete m_home;
    m_home = new QTemporaryDir;
    // Must be set before a test writes a colour file or creates a registry, as the settings and
    // syntax folders are looked up below it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
}

void TestSyntaxColours::cleanup()
{
    delete m_home;
    m_home = nullptr;
}

void TestSyntaxColours::colourFileReachesOpenDocuments_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("style"); // -1: found through the attribute
    QTest::addColumn<bool>("viaOptions");

    const int php = int(HighlighterKind::Php);
    const int sql = int(HighlighterKind::Sql);
    const int multi = int(HighlighterKind::Intelligent);
    // The style numbers come from the adapter, so the rows stay right if the numbering changes.
    const int keyword = WebLexerAdapter::styleForKind(WebTokenKind::PhpKey);
    const int tag = WebLexerAdapter::styleForKind(WebTokenKind::MLTagName);
    // Each of the four cases runs on both routes, giving eight rows: the file present before the
    // settings are applied, and the file written later and picked up through Options.
    for (bool options : {false, true}) {
        const char *when = options ? "options" : "restore";
        QTest::addRow("php keyword, %s", when)
            << php << "syntax_php2.dat" << "Php: Keyword" << keyword << options;
        // The mixed-language highlighter takes its colours from more than one file; this row
        // checks that a tag follows the HTML file and not the PHP one.
        QTest::addRow("html tag in intelligent, %s", when)
            << multi << "syntax_html2.dat" << "Html: Tag Name" << tag << options;
        QTest::addRow("sql keyword, %s", when) << sql << "syntax_sql.dat" << "Reserved Word"
                                               << int(QsciLexerSQL::Keyword) << options;
        QTest::addRow("sql comment, %s", when) << sql << "syntax_sql.dat" << "Comment"
                                               << int(QsciLexerSQL::Comment) << options;
    }
}

void TestSyntaxColours::colourFileReachesOpenDocuments()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, attribute);
    QFETCH(int, style);
    QFETCH(bool, viaOptions);

    // Every channel differs within and between the two colours, so swapping red with blue, or
    // foreground with background, would show.
    const QColor fg(0x12, 0x34, 0x56);
    const QColor bg(0xfe, 0xdc, 0xba);
    // For the PHP keyword this gives the section "[Php: Keyword]" with Foreground=5649426 and
    // Background=12246270, both decimal.
    const QByteArray text = "[" + attribute.toUtf8() + "]\r\nForeground="
        + QByteArray::number(bgrOf(fg)) + "\r\nBackground=" + QByteArray::number(bgrOf(bg))
        + "\r\nStyle=6\r\n"; // italic and underline, not bold
    const QString path = syntaxFolder() + file;
    if (!viaOptions) // the file is there when the settings are restored
        QVERIFY(writeFile(path, text));

    Desk desk;
    // Two documents of the same kind, because a change must reach every open one and not just the
    // current one.
    QList<TMainChildForm *> docs{desk.open(HighlighterKind(kind)),
                                 desk.open(HighlighterKind(kind))};
    if (viaOptions) {
        // The built-in look first, then the file written and Options confirmed.
        QVERIFY(docs[0]->EditMemo()->lexer()->color(style) != fg);
        QVERIFY(writeFile(path, text));
        // The dialog is not shown; accept() is called directly. No setting has been changed in it,
        // so the new colours can come only from the file being read again on confirmation.
        Tdlg_preferences dlg(desk.settings, &desk.window);
        dlg.accept();
    } else {
        desk.settings.requestApply();
    }
    // A document made after the change goes through the same checks, which shows that the colours
    // are used for new documents too and not only pushed into existing ones.
    docs.append(desk.open(HighlighterKind(kind))); // opened afterwards
    for (TMainChildForm *doc : docs) {
        QsciLexer *lexer = doc->EditMemo()->lexer();
        QVERIFY(lexer);
        // First the attribute must be shown by some style at all; the next line then checks that
        // the exact style of this row belongs to it.
        QCOMPARE(styleOf(lexer, file, attribute) >= 0, true);
        QCOMPARE(styleAttribute(lexer, style).attribute, attribute);
        QCOMPARE(lexer->color(style), fg);
        QCOMPARE(lexer->paper(style), bg);
        QCOMPARE(lexer->font(style).bold(), false);
        QCOMPARE(lexer->font(style).italic(), true);
        QCOMPARE(lexer->font(style).underline(), true);
        // What Scintilla paints is the lexer's colour.
        QCOMPARE(doc->EditMemo()->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style),
                 long(bgrOf(fg)));
    }
}

void TestSyntaxColours::badFileKeepsBuiltinColours_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    // The length is given because the literal contains a zero byte, at which the constructor would
    // otherwise stop reading.
    QTest::newRow("garbage") << QByteArray("\xff\xfe\x00garbage]]][[\n==\n", 17);
    // The section is right but neither value is a number. Each must fall back to its built-in
    // value instead of turning into 0, which would mean black and no bold.
    QTest::newRow("bad numbers") << QByteArray("[Php: Keyword]\nForeground=blue\nStyle=x\n");
    // The value is valid but the section is unknown. It must be ignored and not spill over into a
    // known attribute.
    QTest::newRow("unknown section") << QByteArray("[Php: Nothing]\nForeground=255\n");
}

void TestSyntaxColours::badFileKeepsBuiltinColours()
{
    QFETCH(QByteArray, content);
    if (!content.isEmpty())
        QVERIFY(writeFile(syntaxFolder() + QStringLiteral("syntax_php2.dat"), content));
    Desk desk;
    TMainChildForm *doc = desk.open(HighlighterKind::Php);
    desk.settings.requestApply();
    // The expected values come from the built-in scheme itself, so the test need not be edited
    // when those colours change. The scheme has to stay in scope, since find() returns a pointer
    // to one of its entries.
    const SyntaxScheme php = builtinSyntaxScheme(QStringLiteral("syntax_php2.dat"));
    const SyntaxAttribute *builtin = php.find(QStringLiteral("Php: Keyword"));
    QVERIFY(builtin);
    const int style = WebLexerAdapter::styleForKind(WebTokenKind::PhpKey);
    QsciLexer *lexer = doc->EditMemo()->lexer();
    QCOMPARE(bgrOf(lexer->color(style)), builtin->foreground);
    // Bit 1 of the style number is bold, as bit 2 is italic and bit 4 underline.
    QCOMPARE(lexer->font(style).bold(), bool(builtin->style & 1));
}

void TestSyntaxColours::addressHighlighter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("addresses");
    // A prefix alone is not an address: something has to follow "www" or "http" directly.
    QTest::newRow("plain text") << "nothing to see here, www or http alone"
                                << QStringList();
    // Closing punctuation is left out: the comma after "q=1" and the full stop after "b.example"
    // are not part of the addresses, while dots, "?" and "=" inside them are.
    QTest::newRow("schemes") << "see http://a.example/x?q=1, https://b.example. ftp://c.example"
                             << QStringList{"http://a.example/x?q=1", "https://b.example",
                                            "ftp://c.example"};
    // Case does not matter for the prefix, and the surrounding bracket and exclamation mark stay
    // outside.
    QTest::newRow("mail and www") << "(mailto:me@example.org) or WWW.Example.com!"
                                  << QStringList{"mailto:me@example.org", "WWW.Example.com"};
    // The prefix must begin a word. With a letter directly before it, as in "xhttp", nothing is
    // marked.
    QTest::newRow("inside a word") << "xhttp://no and awww.no" << QStringList();
    // A non-ASCII letter right after the scheme gives no address. The two accented letters take
    // two bytes each in UTF-8, so the address that is found starts two bytes later than its
    // character index, which catches a mix-up of bytes and characters.
    QTest::newRow("quoted, after text") << "héllo \"http://ü.example\" <www.q.example>"
                                        << QStringList{"www.q.example"};
}

void TestSyntaxColours::addressHighlighter()
{
    QFETCH(QString, line);
    QFETCH(QStringList, addresses);
    Desk desk;
    TMainChildForm *doc = desk.open(HighlighterKind::None);
    QsciScintilla *editor = doc->EditMemo();
    // "None" does not mean without a lexer: such documents get the one that marks addresses.
    QVERIFY(qobject_cast<UriLexer *>(editor->lexer()));
    // The tested line stands between two others, so the highlighter must also cope with text that
    // neither starts nor ends the document.
    editor->setText(QStringLiteral("first line\n") + line + QStringLiteral("\nlast"));
    // Scintilla normally styles text only when it is about to be shown. This styles everything
    // now, so that the style bytes read below are up to date.
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);

    // Collect the runs of the address style on the second line.
    const QByteArray bytes = line.toUtf8();
    // A byte position, as Scintilla counts: "first line" plus its line break is 11 bytes, so start
    // is 11.
    const int start = int(editor->positionFromLineIndex(1, 0));
    QStringList found;
    QByteArray current;
    for (int i = 0; i <= bytes.size(); ++i) {
        const bool address = i < bytes.size()
            && editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, start + i)
                == UriLexer::Address;
        if (address) {
            // Collected as bytes and converted when the run ends, so a letter of several bytes is
            // not cut apart.
            current += bytes.at(i);
        } else if (!current.isEmpty()) {
            found << QString::fromUtf8(current);
            current.clear();
        }
    }
    QCOMPARE(found, addresses);
    // The address style wears the "URI" colours of its file.
    const SyntaxScheme scheme = builtinSyntaxScheme(QStringLiteral("syntax_uri.dat"));
    const SyntaxAttribute *uri = scheme.find(QStringLiteral("URI"));
    QCOMPARE(bgrOf(editor->lexer()->color(UriLexer::Address)), uri->foreground);
    QCOMPARE(editor->lexer()->font(UriLexer::Address).underline(), bool(uri->style & 4));
    // Only addresses may be underlined; plain text must not pick up the look of the address style.
    QCOMPARE(editor->lexer()->font(UriLexer::Default).underline(), false);
}

void TestSyntaxColours::editorSettingsReachEveryDocument_data()
{
    using B = QsciScintillaBase;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("message"); // Scintilla query, or 0 for the checks below
    QTest::addColumn<long>("expected");

    // Same byte order as bgrOf(): bgr(10, 20, 30) is 1971210. The settings hold the number as
    // decimal text, while the Scintilla query returns it as a number.
    auto bgr = [](int r, int g, int b) { return long(r | (g << 8) | (b << 16)); };
    QTest::newRow("caret line colour") << "colEditorActiveLineColor.SelectedColor"
                                       << QVariant(QString::number(bgr(10, 20, 30)))
                                       << int(B::SCI_GETCARETLINEBACK) << bgr(10, 20, 30);
    QTest::newRow("edge colour") << "colEditorEdgeColor.SelectedColor"
                                 << QVariant(QString::number(bgr(1, 2, 3)))
                                 << int(B::SCI_GETEDGECOLOUR) << bgr(1, 2, 3);
    QTest::newRow("background") << "colEditorBackground.SelectedColor"
                                << QVariant(QString::number(bgr(40, 40, 40)))
                                << int(B::SCI_STYLEGETBACK) << bgr(40, 40, 40);
    QTest::newRow("column selection") << "cbSelectionMode.ItemIndex" << QVariant(0)
                                      << int(B::SCI_GETSELECTIONMODE)
                                      << long(B::SC_SEL_RECTANGLE);
    QTest::newRow("line selection") << "cbSelectionMode.ItemIndex" << QVariant(1)
                                    << int(B::SCI_GETSELECTIONMODE) << long(B::SC_SEL_LINES);
    QTest::newRow("block caret") << "selEditorInsertCaret.ItemIndex" << QVariant(0)
                                 << int(B::SCI_GETCARETSTYLE) << long(B::CARETSTYLE_BLOCK);
    // Message 0, because one query is not enough here: the spacing is spread over two values,
    // which check() adds up.
    QTest::newRow("extra spacing") << "intEditorExtraLineSpacingUpDown.Position" << QVariant(5)
                                   << 0 << 5L;
    // Two flags are expected together: the caret may move beyond the line end, and rectangular
    // selections may extend there as well.
    QTest::newRow("scroll past end of line") << "chkEditorEOL.Checked" << QVariant(true)
                                             << int(B::SCI_GETVIRTUALSPACEOPTIONS)
                                             << long(B::SCVS_USERACCESSIBLE
                                                     | B::SCVS_RECTANGULARSELECTION);
    QTest::newRow("auto indent off") << "chkEditorAutoIndent.Checked" << QVariant(false) << 0
                                     << 0L;
    // Only the font name is compared, inside check(), so the expected number in this row is not
    // used.
    QTest::newRow("gutter font") << "FontDialogGutter.Font"
                                 << QVariant(QStringLiteral("DejaVu Serif|15|0|clWindowText|0"))
                                 << 0 << 0L;
    QTest::newRow("gutter colour") << "colEditorGutter.SelectedColor"
                                   << QVariant(QString::number(bgr(200, 100, 50))) << 0
                                   << bgr(200, 100, 50);
}

void TestSyntaxColours::editorSettingsReachEveryDocument()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, message);
    QFETCH(long, expected);
    using B = QsciScintillaBase;

    Desk desk;
    // One document without syntax and two with different highlighters, since a lexer brings its
    // own fonts and colours and could cover up a setting made on the editor alone.
    const QList<TMainChildForm *> docs{desk.open(HighlighterKind::None),
                                       desk.open(HighlighterKind::Php),
                                       desk.open(HighlighterKind::Sql)};
    // Answers whether a document already shows the value of this row. Rows with a message go to
    // Scintilla directly; those with 0 are told apart by the start of their key, and what is left
    // is the gutter colour.
    auto check = [&](TMainChildForm *doc) -> bool {
        QsciScintilla *e = doc->EditMemo();
        // Comes before the general query because this message needs a style number. Setting the
        // default style alone would not be enough: style 0, which covers real text, must have the
        // background too.
        if (message == B::SCI_STYLEGETBACK) // behind the text and in every used style
            return e->SendScintilla(B::SCI_STYLEGETBACK, B::STYLE_DEFAULT) == expected
                && e->SendScintilla(B::SCI_STYLEGETBACK, 0L) == expected;
        if (message)
            return e->SendScintilla(message) == expected;
        // How the extra pixels are divided above and below the line is left open; only their sum
        // has to be 5.
        if (key.startsWith(QLatin1String("intEditorExtraLineSpacing")))
            return e->SendScintilla(B::SCI_GETEXTRAASCENT)
                + e->SendScintilla(B::SCI_GETEXTRADESCENT) == expected;
        if (key.startsWith(QLatin1String("chkEditorAutoIndent")))
            return !e->autoIndent();
        if (key.startsWith(QLatin1String("FontDialogGutter"))) {
            // Scintilla writes the name into the buffer, which starts out zeroed so that it can be
            // read as a string.
            char name[128] = {};
            e->SendScintilla(B::SCI_STYLEGETFONT, B::STYLE_LINENUMBER, name);
            return QByteArray(name) == "DejaVu Serif";
        }
        // The gutter colour: Scintilla reports the line number style's background.
        return e->SendScintilla(B::SCI_STYLEGETBACK, B::STYLE_LINENUMBER) == expected;
    };
    // The value must not be in force beforehand. Without this, a row whose value equals the
    // default would pass even if the setting were ignored.
    for (TMainChildForm *doc : docs)
        QVERIFY2(!check(doc), qPrintable(doc->location()));

    QVERIFY(desk.settings.setValue(key, value));
    desk.settings.requestApply();
    for (TMainChildForm *doc : docs)
        QVERIFY2(check(doc), qPrintable(doc->location()));
    // A document opened after the change, of a kind not among the first three, must have the
    // setting as well.
    QVERIFY(check(desk.open(HighlighterKind::Css)));
}

void TestSyntaxColours::caretShapesAndTabKey()
{
    using B = QsciScintillaBase;
    Desk desk;
    // A second widget that accepts focus; without one, Tab would have nowhere to go when it leaves
    // the editor.
    auto *other = new QLineEdit(&desk.window);
    other->move(0, 0);
    other->show();
    TMainChildForm *doc = desk.open(HighlighterKind::Php);
    QsciScintilla *editor = doc->EditMemo();
    // The two carets get different shapes, so a mix-up between insert and overwrite mode cannot go
    // unnoticed.
    desk.settings.setValue(u"selEditorInsertCaret.ItemIndex", 0);    // block
    desk.settings.setValue(u"selEditorOverwriteCaret.ItemIndex", 3); // vertical line
    desk.settings.setValue(u"chkEditorWantTabs.Checked", false);
    desk.settings.requestApply();
    QCOMPARE(editor->SendScintilla(B::SCI_GETCARETSTYLE), long(B::CARETSTYLE_BLOCK));

    // A widget has focus only in the active window, and activation may take a moment, hence the
    // wait before the first key is sent.
    desk.window.activateWindow();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Insert); // into overwrite mode: the other shape
    QVERIFY(editor->overwriteMode());
    QCOMPARE(editor->SendScintilla(B::SCI_GETCARETSTYLE), long(B::CARETSTYLE_LINE));
    // Back in insert mode the first shape must return; setting the caret once when the settings
    // are applied would not achieve that.
    QTest::keyClick(editor, Qt::Key_Insert);
    QCOMPARE(editor->SendScintilla(B::SCI_GETCARETSTYLE), long(B::CARETSTYLE_BLOCK));

    // Without want-tabs the Tab key leaves the editor and types nothing.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->text(), QString());
    QVERIFY(!editor->hasFocus());

    desk.settings.setValue(u"chkEditorWantTabs.Checked", true);
    desk.settings.requestApply();
    // The previous Tab moved the focus away, so it has to be brought back before the second half.
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Tab);
    // The document was still empty, so this is exactly what the key typed: one tab character, not
    // spaces.
    QCOMPARE(editor->text(), QStringLiteral("\t"));
}

void TestSyntaxColours::changedKeysAfterOptions()
{
    // A settings file exists, so no first-run dialog comes up.
    {
        // The registry lives only in this block: it writes its defaults to the file and is gone
        // before the form is created.
        Settings defaults;
        QVERIFY(defaults.save(settingsFilePath()));
    }
    TMainForm form;
    QVERIFY(form.create());
    form.show();
    auto *controller = form.findChild<TSettingsController *>();
    QVERIFY(controller);
    QSignalSpy spy(controller, &TSettingsController::settingsChanged);

    // openOptions() does not return until its dialog is closed, so the answer has to be arranged
    // first. The zero timer fires inside the dialog's own event loop, fills in the fields and
    // accepts. The flag is captured by value because answer() has returned by then.
    auto answer = [](bool change) {
        QTimer::singleShot(0, [change] {
            auto *dlg = qobject_cast<Tdlg_preferences *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            if (change) {
                dlg->findChild<QLineEdit *>(QStringLiteral("edt_database"))
                    ->setText(QStringLiteral("http://db.example/"));
                auto *tabs = dlg->findChild<QCheckBox *>(QStringLiteral("chkEditorWantTabs"));
                // Toggled rather than set to a fixed value, so it is a change whatever the stored
                // setting was.
                tabs->setChecked(!tabs->isChecked());
            }
            dlg->accept();
        });
    };
    answer(false);
    QVERIFY(controller->openOptions());
    // Nothing changed, nothing reported (the font dialog's options stay a set, not a font).
    QCOMPARE(spy.count(), 0);

    answer(true);
    QVERIFY(controller->openOptions());
    // Both changes are reported in a single signal, whose list is sorted below because the order
    // of keys is not part of what is tested.
    QCOMPARE(spy.count(), 1);
    QStringList keys = spy.at(0).at(0).toStringList();
    keys.sort();
    QCOMPARE(keys, (QStringList{"chkEditorWantTabs.Checked", "edt_database.Text"}));
}

// These tests open real widgets, so they need a full QApplication.
QTEST_MAIN(TestSyntaxColours)
#include "tst_syntaxcolours.moc"
