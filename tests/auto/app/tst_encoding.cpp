// Reading and writing document bytes: detection, marks, line breaks, code pages and the
// save-time rewrites, on real fixture files.
#include "app/documentsettings.h"
#include "app/documenttext.h"
#include "app/encoding.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace tessellon;

Q_DECLARE_METATYPE(tessellon::TextEncoding)
Q_DECLARE_METATYPE(tessellon::LineBreakStyle)
Q_DECLARE_METATYPE(tessellon::TrimMode)

class TestEncoding : public QObject
{
    Q_OBJECT
private slots:
    void fixturesRoundTrip_data();
    void fixturesRoundTrip();
    void utf8Scan_data();
    void utf8Scan();
    void decisionAndRoundTrip_data();
    void decisionAndRoundTrip();
    void detectionOffReadsAnsi();
    void unrepresentableTextIsReported();
    void codePagesAreAvailable();
    void saveRewrites_data();
    void saveRewrites();
    void cliDetect();
};

static QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(TESSELLON_TEST_DIR "/editor/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

void TestEncoding::fixturesRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<LineBreakStyle>("lineBreak");
    QTest::addColumn<QString>("firstLine");

    using E = TextEncoding;
    using L = LineBreakStyle;
    QTest::newRow("utf-8 with mark") << "utf8_bom.txt" << E::Utf8 << true << L::Windows
                                     << QString::fromUtf8("<?php echo \"h\u00e9\"; ?>");
    QTest::newRow("utf-8 without mark") << "utf8_nobom.txt" << E::Utf8 << false << L::Unix
                                        << QString::fromUtf8("caf\u00e9 au lait");
    QTest::newRow("pure ascii is ansi") << "ascii.txt" << E::Ansi << false << L::Windows
                                        << "plain ascii text";
    QTest::newRow("A0B0 is utf-16 le") << "utf16le_nomark.txt" << E::Utf16LE << false
                                       << L::Windows << "AB";
    QTest::newRow("FF FE") << "utf16le_mark.txt" << E::Utf16LE << true << L::Windows << "hi";
    QTest::newRow("FE FF") << "utf16be_mark.txt" << E::Utf16BE << true << L::Unix << "hi";
    QTest::newRow("invalid utf-8 falls back") << "invalid_utf8.txt" << E::Ansi << false
                                              << L::Windows
                                              << QString::fromUtf8("caf\u00c3\u00a9 ");
    QTest::newRow("latin-1 bytes") << "latin1.txt" << E::Ansi << false << L::Windows
                                   << QString::fromUtf8("na\u00efve caf\u00e9");
    QTest::newRow("CR") << "mac_cr.txt" << E::Ansi << false << L::Mac << "one";
    QTest::newRow("LF") << "unix_lf.txt" << E::Ansi << false << L::Unix << "one";
    QTest::newRow("CR LF") << "windows_crlf.txt" << E::Ansi << false << L::Windows << "one";
    // U+2028 is text: the lines it separates stay one line, and nothing else changes.
    QTest::newRow("U+2028") << "unicode_ls.txt" << E::Utf8 << false << L::Windows
                            << QString::fromUtf8("one\u2028two");
    QTest::newRow("no final break") << "no_final_break.txt" << E::Ansi << false << L::Windows
                                    << "one";
    QTest::newRow("no break at all") << "no_break.txt" << E::Ansi << false << L::Windows
                                     << "single line";
}

void TestEncoding::fixturesRoundTrip()
{
    QFETCH(QString, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, mark);
    QFETCH(LineBreakStyle, lineBreak);
    QFETCH(QString, firstLine);

    // Defaults chosen unlike any fixture, so that only detection can give the expected values.
    EncodingOptions options{true, {TextEncoding::Utf16BE, true, LineBreakStyle::Mac}, 0};
    const QByteArray bytes = fixture(file);
    const DecodedText decoded = decodeFileBytes(bytes, options);
    QCOMPARE(decoded.format.encoding, encoding);
    QCOMPARE(decoded.format.byteOrderMark, mark);
    QCOMPARE(decoded.format.lineBreak, lineBreak);
    QVERIFY2(decoded.text.startsWith(firstLine), qPrintable(decoded.text));
    QVERIFY(!decoded.text.contains(u'\r'));

    bool lossless = false;
    const QByteArray saved = encodeFileText(decoded.text, decoded.format, true, 0, &lossless);
    QVERIFY(lossless);
    QCOMPARE(saved.toHex(' '), bytes.toHex(' '));
}

void TestEncoding::utf8Scan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("two-byte then more") << QByteArray("\xc3\xa9x") << true;
    QTest::newRow("sequence ends at last byte") << QByteArray("ab\xc3\xa9") << true;
    QTest::newRow("sequence cut off at the end") << QByteArray("ab\xc3\xa9\xc3") << false;
    QTest::newRow("C0 overlong") << QByteArray("\xc0\xafxx") << false;
    QTest::newRow("stray continuation first") << QByteArray("a\x80\xc3\xa9x") << false;
    QTest::newRow("E0 needs A0 or more") << QByteArray("\xe0\x80\x80xx") << false;
    QTest::newRow("ED surrogate range") << QByteArray("\xed\xa0\x80xx") << false;
    QTest::newRow("F4 above U+10FFFF") << QByteArray("\xf4\x90\x80\x80x") << false;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80x") << true;
    QTest::newRow("F5 lead") << QByteArray("\xf5\x80\x80\x80x") << false;
    QTest::newRow("only ascii") << QByteArray("hello") << false;
    QByteArray late(16384, 'a');
    late += "\xc3\xa9x";
    QTest::newRow("beyond the first 16384 bytes") << late << true;
    QByteArray lateBad(100000, 'a');
    lateBad.prepend("\xc3\xa9");
    lateBad += "\xe9x";
    QTest::newRow("late windows-1252 byte") << lateBad << false;
}

void TestEncoding::utf8Scan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(looksLikeUtf8(bytes), utf8);
}

void TestEncoding::decisionAndRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("defaultEncoding");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<LineBreakStyle>("lineBreak");
    QTest::addColumn<QString>("typed");      // appended to the text before saving
    QTest::addColumn<QByteArray>("savedTail"); // how the typed text ends the saved file
    using E = TextEncoding;
    using L = LineBreakStyle;
    QByteArray late(40000, 'a');
    late += "\r\ncaf\xc3\xa9\r\n";
    QTest::newRow("late utf-8") << late << E::Ansi << E::Utf8 << L::Windows
                                << QString::fromUtf8("\u00e9") << QByteArray("\r\n\xc3\xa9");
    QTest::newRow("windows-1252") << QByteArray("caf\xe9\nna\xefve\n") << E::Utf8 << E::Ansi
                                  << L::Unix << QString::fromUtf8("\u00e9")
                                  << QByteArray("\n\xe9");
    QTest::newRow("ascii takes a utf-8 default") << QByteArray("<?php\n") << E::Utf8 << E::Utf8
                                                 << L::Unix << QString::fromUtf8("\u00e9")
                                                 << QByteArray("\n\xc3\xa9");
    QTest::newRow("ascii keeps an ansi default") << QByteArray("<?php\n") << E::Ansi << E::Ansi
                                                 << L::Unix << QString::fromUtf8("\u00e9")
                                                 << QByteArray("\n\xe9");
    QTest::newRow("ascii is not utf-16") << QByteArray("<?php\n") << E::Utf16LE << E::Ansi
                                         << L::Unix << QString() << QByteArray("\n");
    QTest::newRow("U+2028 U+2029 U+0085 are text")
        << QByteArray("<?php echo '\xe2\x80\xa8';\n// \xe2\x80\xa9 \xc2\x85\n") << E::Ansi
        << E::Utf8 << L::Unix << QStringLiteral("x") << QByteArray("\xc2\x85\nx");
    QTest::newRow("utf-16 le with mark") << QByteArray("\xff\xfe" "a\0\r\0\n\0", 8) << E::Utf8
                                         << E::Utf16LE << L::Windows << QStringLiteral("b")
                                         << QByteArray("\r\0\n\0b\0", 6);
}

void TestEncoding::decisionAndRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, defaultEncoding);
    QFETCH(TextEncoding, encoding);
    QFETCH(LineBreakStyle, lineBreak);
    QFETCH(QString, typed);
    QFETCH(QByteArray, savedTail);
    const EncodingOptions options{true, {defaultEncoding, false, LineBreakStyle::Mac}, 0};
    const DecodedText decoded = decodeFileBytes(bytes, options);
    QCOMPARE(decoded.format.encoding, encoding);
    QCOMPARE(decoded.format.lineBreak, lineBreak);
    QVERIFY(!decoded.format.byteOrderMark || bytes.startsWith("\xff\xfe"));
    // Unchanged text saves back byte for byte.
    bool lossless = false;
    QCOMPARE(encodeFileText(decoded.text, decoded.format, true, 0, &lossless).toHex(' '),
             bytes.toHex(' '));
    QVERIFY(lossless);
    // What the user types is written in the file's own encoding.
    const QByteArray saved = encodeFileText(decoded.text + typed, decoded.format, true, 0);
    QVERIFY2(saved.endsWith(savedTail), saved.right(16).toHex(' ').constData());
    if (encoding == TextEncoding::Utf8)
        QVERIFY(looksLikeUtf8(saved) || isAscii(saved));
}

void TestEncoding::detectionOffReadsAnsi()
{
    EncodingOptions options{false, {TextEncoding::Utf8, true, LineBreakStyle::Windows}, 0};
    const QByteArray bytes = fixture(QStringLiteral("utf8_bom.txt"));
    const DecodedText decoded = decodeFileBytes(bytes, options);
    QCOMPARE(decoded.format.encoding, TextEncoding::Ansi);
    QVERIFY(decoded.text.startsWith(QString::fromUtf8("\u00ef\u00bb\u00bf<?php")));
    // Written back as Ansi with no mark added: the same bytes.
    QCOMPARE(encodeFileText(decoded.text, decoded.format, false, 0), bytes);
}

void TestEncoding::unrepresentableTextIsReported()
{
    const QString text = QString::fromUtf8("price \u20ac and \u0416");
    const TextFormat ansi{TextEncoding::Ansi, false, LineBreakStyle::Windows};
    bool lossless = true;
    encodeFileText(text, ansi, true, 28591, &lossless); // Latin-1 has neither
    QVERIFY(!lossless);
    encodeFileText(QString::fromUtf8("price \u20ac"), ansi, true, 0, &lossless);
    QVERIFY(lossless); // windows-1252 has the euro sign
    encodeFileText(text, {TextEncoding::Utf8, false, LineBreakStyle::Unix}, true, 0, &lossless);
    QVERIFY(lossless);
    // The chosen code page is used in both directions.
    const QByteArray cyrillic = encodeFileText(QString::fromUtf8("\u0416"), ansi, true, 1251);
    QCOMPARE(cyrillic, QByteArray("\xc6"));
    const EncodingOptions options{true, ansi, 1251};
    QCOMPARE(decodeFileBytes(cyrillic, options).text, QString::fromUtf8("\u0416"));
}

void TestEncoding::codePagesAreAvailable()
{
    QCOMPARE(availableCodePages().size(), size_t(21));
    for (const CodePageInfo &info : availableCodePages())
        QVERIFY2(isCodePageInstalled(info.code), info.name);
    QCOMPARE(charsetForCodePage(0), QByteArray("windows-1252"));
}

void TestEncoding::saveRewrites_data()
{
    QTest::addColumn<bool>("timestamp");
    QTest::addColumn<TrimMode>("trim");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString block = QStringLiteral("<!-- Tessellon :: Timestamp -->%1<!-- /Timestamp -->");
    const QString tag = QStringLiteral("<!-- Tessellon :: Timestamp [%1] -->");
    QTest::newRow("block refreshed, outside kept")
        << true << TrimMode::None << "a " + block.arg("old") + " b\nnext"
        << "a " + block.arg("STAMP") + " b\nnext";
    QTest::newRow("tag refreshed") << true << TrimMode::None << tag.arg("x") + tag.arg("y")
                                   << tag.arg("STAMP") + tag.arg("STAMP");
    QTest::newRow("block and tag keep their forms")
        << true << TrimMode::None << block.arg("1") + " " + tag.arg("2")
        << block.arg("STAMP") + " " + tag.arg("STAMP");
    QTest::newRow("empty tag is no marker") << true << TrimMode::None << tag.arg("")
                                            << tag.arg("");
    QTest::newRow("trim both") << false << TrimMode::Both << " \ta \t\n  \nb"
                               << "a\n\nb";
    QTest::newRow("trim left: blank line empties") << false << TrimMode::Left << "   \n  x  "
                                                   << "\nx  ";
    QTest::newRow("trim right") << false << TrimMode::Right << "  x \x01" << "  x";
}

void TestEncoding::saveRewrites()
{
    QFETCH(bool, timestamp);
    QFETCH(TrimMode, trim);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 5));
    expected.replace(QStringLiteral("STAMP"), timestampText(when));
    bool changed = false;
    const QString out = prepareTextForSave(text, {timestamp, trim, when}, &changed);
    QCOMPARE(out, expected);
    QCOMPARE(changed, text != expected);
}

void TestEncoding::cliDetect()
{
    QProcess cli;
    const QString dir = QStringLiteral(TESSELLON_TEST_DIR "/editor/");
    cli.start(QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli"),
              {QStringLiteral("detect"), dir + "utf8_bom.txt", dir + "utf16le_nomark.txt",
               dir + "missing.php"});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 1); // one file could not be read
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n',
                                                                       Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], dir + "utf8_bom.txt\tencoding=UTF-8\tbom=yes\tlinebreak=Windows"
                             "\thighlighter=none");
    QCOMPARE(lines[1], dir + "utf16le_nomark.txt\tencoding=UTF-16 LE\tbom=no"
                             "\tlinebreak=Windows\thighlighter=none");
    QVERIFY(cli.readAllStandardError().contains("missing.php"));
}

QTEST_GUILESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
