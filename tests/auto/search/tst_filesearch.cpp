// Find all and replace all over a real folder tree: the editor's encodings (UTF-8 with and
// without a mark, windows-1252, UTF-16), CR LF / LF / CR and mixed line breaks, a binary file,
// a symbolic-link loop and a link out of the tree, an unwritable file, masks and subfolders,
// files open in an editor, cancelling; the engine's document operations; tessellon-cli search.
#include "app/documentsettings.h"
#include "app/searchfiletext.h"
#include "common/atomicfile.h"
#include "search/filesearch.h"
#include "search/searchengine.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessellon;

namespace {

// The two mark bytes are put in front by hand, because QStringEncoder writes no byte order mark
// unless it is asked to.
QByteArray utf16le(const QString &text)
{
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
}

// Every fixture file and its bytes; "$name" is what the tests look for.
QMap<QString, QByteArray> fixtureFiles()
{
    // none.php is searched but has no hit. The files under CVS and .svn hold the text, yet are in
    // no expected list: folders of these names are passed over. Adding a file or a hit here
    // changes the counts that several tests expect.
    return {
        {"utf8.php", "<?php\n$name = 'caf\xC3\xA9';\necho $name;\n"},
        {"bom.php", "\xEF\xBB\xBF<?php\r\n$name = 1;\r\n"},
        {"ansi.php", "<?php\r$name = 'caf\xE9';\r"},
        {"utf16.php", utf16le(QStringLiteral("<?php\n$name = '\u00e9';\n"))},
        {"mixed.txt", "$name\r\nx\n$name\ry\xE2\x80\xA8$name"},
        {"binary.bin", QByteArray("\x7F" "ELF\x00\x01$name", 10)},
        {"none.php", "<?php echo 1;\n"},
        {"sub/inner.php", "<?php $name;"},
        {"sub/CVS/entries.php", "$name"},
        {"sub/.svn/x.php", "$name"},
        {"locked/ro.php", "$name"},
    };
}

// Gathers what the callbacks of one job report, so that a test can look at it after the job has
// ended.
struct Run {
    QList<SearchFileResult> results;
    QStringList skipped;
    QStringList failed;
    QStringList openDocuments;
    FileSearchSummary summary;

    // Paths relative to root and sorted, so they can be compared with a fixed list whatever order
    // the results came in.
    QStringList files(const QString &root) const
    {
        QStringList out;
        for (const SearchFileResult &r : results)
            out.append(QDir(root).relativeFilePath(r.fileName));
        out.sort();
        return out;
    }
    // The pointer leads into results and is valid as long as this Run lives and the list is not
    // changed; it is null when the file gave no result.
    const SearchFileResult *file(const QString &suffix) const
    {
        for (const SearchFileResult &r : results) {
            // The slash in front makes the suffix match whole path parts: asking for b.php does
            // not find ab.php.
            if (r.fileName.endsWith(u'/' + suffix))
                return &r;
        }
        return nullptr;
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so a test may change or lock files without the next one noticing.
class TestFileSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void decoderAgreesWithTheEditor_data();
    void decoderAgreesWithTheEditor();
    void asciiFilesGiveTheSameHits_data();
    void asciiFilesGiveTheSameHits();
    void findsInEveryEncodingAndSkipsWhatItMust();
    void followsLinksOnlyWhenAsked();
    void masksAndSubfolders_data();
    void masksAndSubfolders();
    void replaceKeepsEveryOtherByte();
    void replaceReportsUnwritableFiles();
    void openDocumentsAreLeftToTheEditor();
    void cancelStopsEarly();
    void engineFindAndReplaceInDocument();
    void engineFolderSearchMergesOpenDocuments();
    void commandLine();

private:
    Run search(FileSearchRequest request);
    FileSearchRequest request(const QString &pattern) const;

    // Held by pointer so that init() can make new folders for each run; deleting a QTemporaryDir
    // removes the folder with its content.
    QTemporaryDir *m_dir = nullptr;
    QTemporaryDir *m_outside = nullptr;
    QString m_root;
};

void TestFileSearch::init()
{
    m_dir = new QTemporaryDir;
    m_outside = new QTemporaryDir;
    m_root = m_dir->path();
    const auto files = fixtureFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = m_root + u'/' + it.key();
        // Creates the parent folders first, since keys such as sub/CVS/entries.php name folders
        // that do not exist yet.
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(writeFile(path, it.value()));
    }
    // A loop back to the top and a link to a folder outside the tree.
    QVERIFY(QFile::link(m_root, m_root + QStringLiteral("/sub/loop")));
    QVERIFY(writeFile(m_outside->filePath(QStringLiteral("secret.php")), "$name"));
    QVERIFY(QFile::link(m_outside->path(), m_root + QStringLiteral("/certs")));
    QVERIFY(QFile::link(m_outside->filePath(QStringLiteral("secret.php")),
                        m_root + QStringLiteral("/secret-link.php")));
}

// The folder's write permission is restored first: replaceReportsUnwritableFiles takes it away,
// and without it the files inside could not be removed with the temporary folder. cleanup() also
// runs after a failed test.
void TestFileSearch::cleanup()
{
    ::chmod(QFile::encodeName(m_root + QStringLiteral("/locked")).constData(), 0755);
    delete m_dir;
    delete m_outside;
    m_dir = m_outside = nullptr;
}

// The starting point of the tests: a plain-text pattern over the whole fixture tree, with the
// decoder built from the editor's default encoding settings. Tests change the copy they get.
FileSearchRequest TestFileSearch::request(const QString &pattern) const
{
    FileSearchRequest r;
    r.pattern = SearchPattern{pattern, SearchMethod::Plain, true, false};
    r.folders = {m_root};
    r.decoder = editorFileDecoder(DocumentSettings().encoding);
    return r;
}

Run TestFileSearch::search(FileSearchRequest request)
{
    Run run;
    FileSearchCallbacks cb;
    // The callbacks refer to the local run. That holds because wait() below does not return before
    // the job is done, so none of them can outlive it.
    cb.fileResult = [&run](const SearchFileResult &r) { run.results.append(r); };
    cb.fileSkipped = [this, &run](const QString &p, const QString &why) {
        run.skipped.append(QDir(m_root).relativeFilePath(p) + QStringLiteral(": ") + why);
    };
    // The reason is dropped and the path stays absolute, unlike the skipped entries, which read
    // like "binary.bin: binary file".
    cb.fileFailed = [&run](const QString &p, const QString &) { run.failed.append(p); };
    cb.openDocument = [&run](const QString &p) { run.openDocuments.append(p); };
    cb.finished = [&run](const FileSearchSummary &s) { run.summary = s; };
    FileSearchJob job(std::move(request), std::move(cb));
    // A job that does not start gives an empty Run, with all lists empty.
    if (!job.start())
        return run;
    job.wait();
    run.skipped.sort();
    return run;
}

void TestFileSearch::decoderAgreesWithTheEditor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII, LF") << QByteArray("<?php\necho 1;\n");
    QTest::newRow("ASCII, CR LF") << QByteArray("<?php\r\necho 1;\r\n");
    QTest::newRow("UTF-8, LF") << QByteArray("caf\xC3\xA9\n");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBFx\n");
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the escape.
    QTest::newRow("UTF-8, U+2028") << QByteArray("a\xE2\x80\xA8" "b");
    QTest::newRow("windows-1252") << QByteArray("caf\xE9\n");
    // The first pair is valid, but the second \xC3 is followed by a bracket instead of a
    // continuation byte, so the text as a whole is not UTF-8.
    QTest::newRow("broken UTF-8") << QByteArray("\xC3\xA9 \xC3(\n");
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: FF FE, h 0, line break 0 make 6 bytes.
    QTest::newRow("UTF-16 mark") << QByteArray("\xFF\xFEh\0\n\0", 6);
    // The same form without a mark: just the zero in every second byte hints at UTF-16.
    QTest::newRow("UTF-16 zeros") << QByteArray("h\0i\0\n\0", 6);
}

void TestFileSearch::decoderAgreesWithTheEditor()
{
    QFETCH(QByteArray, bytes);
    const EncodingOptions options = DocumentSettings().encoding;
    const DecodedText editor = decodeFileBytes(bytes, options);
    const DecodedFileText ours = editorFileDecoder(options)(bytes);
    QCOMPARE(ours.text, editor.text);
    // Translates the editor's encoding number into the search's kind by position, so the order
    // here must be that of the editor's enum.
    const FileTextFormat::Kind kinds[] = {FileTextFormat::Kind::Utf8,
                                          FileTextFormat::Kind::Utf16LE,
                                          FileTextFormat::Kind::Utf16BE,
                                          FileTextFormat::Kind::Charset};
    QCOMPARE(int(ours.format.kind), int(kinds[int(editor.format.encoding)]));
    // The editor notes just whether there was a mark, while the search keeps its bytes; what can
    // be compared is whether there are any.
    QCOMPARE(!ours.format.byteOrderMark.isEmpty(), editor.format.byteOrderMark);
}

void TestFileSearch::asciiFilesGiveTheSameHits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("words");
    QTest::newRow("several per line") << QByteArray("abab ab\nx\nab") << false;
    // One hit at the first byte and one at the last with no break after it, with empty lines in
    // between that shift the line number.
    QTest::newRow("at both ends") << QByteArray("ab\n\n\nzzab") << false;
    QTest::newRow("trailing break") << QByteArray("ab\nab\n") << false;
    QTest::newRow("whole words") << QByteArray("ab abc _ab ab\n(ab)\nxab") << true;
    QTest::newRow("none") << QByteArray("a\nb\n") << false;
}

void TestFileSearch::asciiFilesGiveTheSameHits()
{
    // ASCII files with LF breaks are searched as bytes; the hits must be those of the text.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, words);
    const QString path = m_outside->filePath(QStringLiteral("ascii.txt"));
    QVERIFY(writeFile(path, bytes));
    FileSearchRequest r = request(QStringLiteral("ab"));
    r.pattern.wholeWords = words;
    // With the folders cleared the job reads just this one file, which lies outside the fixture
    // tree.
    r.folders.clear();
    r.files = {path};
    const Run run = search(r);
    SearchFileResult expected;
    // The expected hits come from the text search itself, so the rows need no hand-written
    // positions and the two ways are compared directly.
    searchText(TextMatcher(r.pattern), QString::fromLatin1(bytes), expected);
    // A file without hits gives no result at all. This is settled first because first() must not
    // be called on an empty list.
    QCOMPARE(run.results.isEmpty(), expected.lines.isEmpty());
    if (expected.lines.isEmpty())
        return;
    const SearchFileResult &got = run.results.first();
    QCOMPARE(got.matchCount, expected.matchCount);
    QCOMPARE(got.lines.size(), expected.lines.size());
    for (qsizetype i = 0; i < got.lines.size(); ++i) {
        QCOMPARE(got.lines[i].line, expected.lines[i].line);
        QCOMPARE(got.lines[i].text, expected.lines[i].text);
        QCOMPARE(got.lines[i].spans, expected.lines[i].spans);
    }
}

void TestFileSearch::findsInEveryEncodingAndSkipsWhatItMust()
{
    const Run run = search(request(QStringLiteral("$name")));
    QCOMPARE(run.files(m_root),
             (QStringList{"ansi.php", "bom.php", "locked/ro.php", "mixed.txt", "sub/inner.php",
                          "utf16.php", "utf8.php"}));
    QCOMPARE(run.summary.filesBinary, 1);
    QCOMPARE(run.summary.filesFailed, 0);
    // The eight are the seven files listed above and none.php, which is searched without a hit.
    QCOMPARE(run.summary.filesSearched, 8); // binary and linked files are not searched
    QVERIFY(run.skipped.contains(QStringLiteral("binary.bin: binary file")));
    QVERIFY(run.skipped.contains(QStringLiteral("certs: symbolic link not followed")));
    QVERIFY(run.skipped.contains(QStringLiteral("sub/loop: symbolic link not followed")));

    // Lines and columns are the editor's: CR LF, LF and CR each count once; U+2028 is text.
    const SearchFileResult *mixed = run.file(QStringLiteral("mixed.txt"));
    QVERIFY(mixed);
    QCOMPARE(mixed->matchCount, 3);
    QCOMPARE(mixed->lines.size(), 3);
    QCOMPARE(mixed->lines[0].line, 0);
    QCOMPARE(mixed->lines[1].line, 2);
    QCOMPARE(mixed->lines[2].line, 3);
    QCOMPARE(mixed->lines[2].spans.first().start, 2);
    const SearchFileResult *utf8 = run.file(QStringLiteral("utf8.php"));
    QCOMPARE(utf8->lines[0].text, QStringLiteral("$name = 'café';"));
    QCOMPARE(utf8->lines[1].line, 2);
    QCOMPARE(utf8->lines[1].spans.first().start, 5);
    QCOMPARE(run.file(QStringLiteral("ansi.php"))->lines[0].text,
             QStringLiteral("$name = 'café';"));
    QCOMPARE(run.file(QStringLiteral("utf16.php"))->lines[0].text,
             QStringLiteral("$name = 'é';"));
    // mixed.txt has 3, utf8.php 2 and the other five files 1 each: 3 + 2 + 5 = 10.
    QCOMPARE(run.summary.matches, 10);
}

void TestFileSearch::followsLinksOnlyWhenAsked()
{
    FileSearchRequest r = request(QStringLiteral("$name"));
    r.followSymlinks = true;
    const Run run = search(r);
    // The outside folder is searched through its link (once, also via the file link); the
    // loop back to the top is walked once and stops.
    QVERIFY(run.files(m_root).contains(QStringLiteral("certs/secret.php")));
    QVERIFY(run.files(m_root).contains(QStringLiteral("secret-link.php")));
    // Walking through the loop would find the same file again as sub/loop/sub/inner.php, which
    // would make two.
    QCOMPARE(run.files(m_root).filter(QStringLiteral("inner.php")).size(), 1);
}

void TestFileSearch::masksAndSubfolders_data()
{
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected");
    // The semicolon at the end must not yield an empty mask; one that let every name through would
    // bring in mixed.txt.
    QTest::newRow("php, deep") << "*.php;" << true
                               << QStringList{"ansi.php", "bom.php", "locked/ro.php",
                                              "sub/inner.php", "utf16.php", "utf8.php"};
    QTest::newRow("two masks") << "*.txt;ro.*;" << true
                               << QStringList{"locked/ro.php", "mixed.txt"};
    QTest::newRow("top only") << "*.php" << false
                              << QStringList{"ansi.php", "bom.php", "utf16.php", "utf8.php"};
    // Masks compare names with regard to case, so *.PHP does not find the .php files.
    QTest::newRow("case matters") << "*.PHP" << true << QStringList{};
}

void TestFileSearch::masksAndSubfolders()
{
    QFETCH(QString, masks);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    FileSearchRequest r = request(QStringLiteral("$name"));
    r.masks = splitFileMasks(masks);
    r.includeSubfolders = subfolders;
    QCOMPARE(search(r).files(m_root), expected);
}

void TestFileSearch::replaceKeepsEveryOtherByte()
{
    FileSearchRequest r = request(QStringLiteral("$name"));
    r.replace = true;
    r.replaceText = QStringLiteral("$persön");
    const Run run = search(r);
    QCOMPARE(run.summary.filesFailed, 0);
    QCOMPARE(run.summary.filesChanged, 7);

    // The expected bytes are the fixtures with just the hits exchanged. Files without a hit or
    // passed over stay in the map unchanged, so the loop below also proves that they were left
    // alone.
    QMap<QString, QByteArray> expected = fixtureFiles();
    // The replacement is passed as bytes already in the file's encoding: the letter ö is C3 B6 in
    // UTF-8 but F6 in windows-1252.
    const auto swap = [&expected](const QString &file, const QByteArray &with) {
        expected[file].replace("$name", with);
    };
    for (const char *f : {"utf8.php", "bom.php", "mixed.txt"})
        swap(QLatin1String(f), "$pers\xC3\xB6n");
    // windows-1252 as the editor reads it (CR breaks kept); plain ASCII files take the
    // editor's default encoding, UTF-8.
    swap(QStringLiteral("ansi.php"), "$pers\xF6n");
    for (const char *f : {"sub/inner.php", "locked/ro.php"})
        swap(QLatin1String(f), "$pers\xC3\xB6n");
    // Built anew as a whole, because in UTF-16 a zero byte follows each of these letters and a
    // search for the bytes $name would find nothing.
    expected[QStringLiteral("utf16.php")] = utf16le(QStringLiteral("<?php\n$persön = 'é';\n"));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(readFile(m_root + u'/' + it.key()), it.value());
    QCOMPARE(readFile(m_outside->filePath(QStringLiteral("secret.php"))), QByteArray("$name"));

    // Replaced lines carry the replacement's spans; a second run finds nothing to change.
    const SearchFileResult *bom = run.file(QStringLiteral("bom.php"));
    QCOMPARE(bom->lines.first().text, QStringLiteral("$persön = 1;"));
    // A span is start and length in characters: $persön has 7, although it takes 8 bytes in UTF-8.
    QCOMPARE(bom->lines.first().spans.first(), (MatchSpan{0, 7}));
    QCOMPARE(search(r).summary.filesChanged, 0);
}

void TestFileSearch::replaceReportsUnwritableFiles()
{
    // A file in a folder nobody may write to.
    const QString locked = m_root + QStringLiteral("/locked");
    // Without write permission on the folder no new file can be created in it, so a writer that
    // goes through a temporary file beside the target fails, even though ro.php itself is
    // writable.
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const bool root = ::geteuid() == 0; // root writes anyway: the writer refuses instead
    FileSearchRequest r = request(QStringLiteral("$name"));
    r.replace = true;
    r.replaceText = QStringLiteral("$x");
    if (root) {
        // Fails for paths in the locked folder, with an error text as a real failure would have,
        // and hands the others to the normal writer, so the expected counts are the same for both
        // kinds of user.
        r.writer = [locked](const QString &path, const QByteArray &data, QString *error) {
            if (path.startsWith(locked)) {
                *error = QStringLiteral("Permission denied");
                return false;
            }
            return writeFileAtomically(path, data, error);
        };
    }
    Run run = search(r);
    QCOMPARE(run.summary.filesFailed, 1);
    QCOMPARE(run.failed, QStringList{locked + QStringLiteral("/ro.php")});
    // Seven files have hits and one of them fails; the failure does not stop the remaining six.
    QCOMPARE(run.summary.filesChanged, 6);
    QCOMPARE(readFile(locked + QStringLiteral("/ro.php")), QByteArray("$name"));
    QCOMPARE(QDir(locked).entryList(QDir::Files).size(), 1); // no temporary file left

    // A character the file's encoding cannot hold: the file stays as it was.
    r = request(QStringLiteral("$x"));
    r.replace = true;
    // U+0416 is a Cyrillic letter. ansi.php is read as windows-1252, which has no place for it,
    // while utf8.php can store it.
    r.replaceText = QStringLiteral("$\u0416");
    r.masks = {QStringLiteral("ansi.php"), QStringLiteral("utf8.php")};
    const QByteArray ansi = readFile(m_root + QStringLiteral("/ansi.php"));
    run = search(r);
    QCOMPARE(run.failed, QStringList{m_root + QStringLiteral("/ansi.php")});
    QCOMPARE(readFile(m_root + QStringLiteral("/ansi.php")), ansi);
    QCOMPARE(run.summary.filesChanged, 1); // the UTF-8 file
}

void TestFileSearch::openDocumentsAreLeftToTheEditor()
{
    FileSearchRequest r = request(QStringLiteral("$name"));
    r.replace = true;
    r.replaceText = QStringLiteral("$x");
    // A file named here is reported through the openDocument callback instead of being searched,
    // since its text in the editor may differ from the one on disk.
    r.openDocuments = {m_root + QStringLiteral("/utf8.php")};
    const Run run = search(r);
    QCOMPARE(run.openDocuments, QStringList{m_root + QStringLiteral("/utf8.php")});
    QCOMPARE(readFile(m_root + QStringLiteral("/utf8.php")), fixtureFiles()["utf8.php"]);
    QVERIFY(!run.file(QStringLiteral("utf8.php")));
}

void TestFileSearch::cancelStopsEarly()
{
    // 300 more files with a hit, so that plenty of work is left when the fifth result asks the job
    // to stop.
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFile(m_root + QStringLiteral("/many%1.txt").arg(i), "$name\n"));
    Run run;
    FileSearchCallbacks cb;
    std::atomic<int> seen{0};
    // The callback needs the job, but the job is built from the callbacks. The pointer bridges
    // this and is set before start(), so no result can arrive while it is null.
    FileSearchJob *self = nullptr;
    cb.fileResult = [&](const SearchFileResult &) {
        // The atomic counter makes the comparison true exactly once, even if results are reported
        // from several threads.
        if (++seen == 5)
            self->cancel();
    };
    cb.finished = [&run](const FileSearchSummary &s) { run.summary = s; };
    FileSearchJob job(request(QStringLiteral("$name")), std::move(cb));
    self = &job;
    QVERIFY(job.start());
    job.wait();
    QVERIFY(job.isFinished());
    // A cancelled job still calls finished; the summary carries the flag and the number of files
    // searched up to then.
    QVERIFY(run.summary.cancelled);
    QVERIFY(run.summary.filesSearched < 300);
}

namespace {

// An editor as a list of lines, for the engine's own document logic; the real editor adapter
// is checked by the window tests.
class LinesEditor : public SearchEditor
{
public:
    QStringList lines;
    // The selection lies between the two positions, in either direction; when they are equal
    // nothing is selected.
    TextPosition anchor, caretPos;
    QList<int> marks;
    int undoDepth = 0;
    int undoSteps = 0;

    int lineCount() const override { return int(lines.size()); }
    // value() gives an empty string for a line outside the list instead of failing.
    QString lineText(int line) const override { return lines.value(line); }
    TextPosition caret() const override { return caretPos; }
    bool hasSelection() const override { return anchor != caretPos; }
    void selection(TextPosition *from, TextPosition *to) const override
    {
        *from = std::min(anchor, caretPos);
        *to = std::max(anchor, caretPos);
    }
    void select(TextPosition from, TextPosition to, bool caretAtEnd) override
    {
        anchor = caretAtEnd ? from : to;
        caretPos = caretAtEnd ? to : from;
    }
    // Works within a single line: the column range is taken on from.line, which suits hits that do
    // not cross a line break.
    void replace(TextPosition from, TextPosition to, const QString &text) override
    {
        lines[from.line].replace(from.column, to.column - from.column, text);
        // Outside an undo action each replacement is a step of its own; inside one,
        // beginUndoAction has already counted it.
        if (undoDepth == 0)
            ++undoSteps;
    }
    void beginUndoAction() override
    {
        // Only the outermost begin counts, so nested actions make one step, as long as each begin
        // has its end.
        if (undoDepth++ == 0)
            ++undoSteps;
    }
    void endUndoAction() override { --undoDepth; }
    void setResultMarks(const QList<int> &l) override { marks = l; }
};

} // namespace

void TestFileSearch::engineFindAndReplaceInDocument()
{
    SearchEngine engine;
    auto editor = std::make_shared<LinesEditor>();
    editor->lines = {QStringLiteral("ab ab"), QStringLiteral("x"), QStringLiteral("AB")};
    engine.currentDocument = [editor] { return SearchDocumentRef{QStringLiteral("doc"), editor}; };
    QSignalSpy messages(&engine, &SearchEngine::message);
    SearchSettings &s = engine.settings();
    s.searchText = QStringLiteral("ab");
    s.scope = SearchScope::DocumentFromCaret;

    // Find next walks on from the caret; find previous goes back, even with search backward
    // set it reverses to forwards.
    QVERIFY(!engine.execute(SearchKind::FindNext));
    QCOMPARE(editor->caretPos, (TextPosition{0, 2}));
    QVERIFY(!engine.execute(SearchKind::FindNext));
    QCOMPARE(editor->caretPos, (TextPosition{0, 5}));
    QVERIFY(!engine.execute(SearchKind::FindNext));
    QCOMPARE(editor->anchor, (TextPosition{2, 0}));
    // The caret stands at the end of the last line and the search does not start again from the
    // top, so the user gets a message.
    QVERIFY(engine.execute(SearchKind::FindNext)); // nothing further
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(),
             QStringLiteral("No matches were found for \"ab\""));
    // Going back from {2,2} finds the AB just selected and puts the caret at its start, ready for
    // a further step back.
    QVERIFY(!engine.execute(SearchKind::FindPrevious));
    QCOMPARE(editor->caretPos, (TextPosition{2, 0}));
    s.searchBackward = true;
    editor->select({0, 0}, {0, 0}, true);
    QVERIFY(!engine.execute(SearchKind::FindPrevious));
    QCOMPARE(editor->caretPos, (TextPosition{0, 2}));
    s.searchBackward = false;

    // Find all marks the lines; in the selection only, positions count from the selection.
    s.scope = SearchScope::DocumentGlobal;
    s.markResults = true;
    QVERIFY(!engine.execute(SearchKind::FindAll));
    QCOMPARE(engine.results().totalMatches(), 3);
    QCOMPARE(editor->marks, (QList<int>{0, 2}));
    s.scope = SearchScope::Selection;
    editor->select({0, 2}, {0, 5}, true);
    engine.execute(SearchKind::FindAll);
    QCOMPARE(engine.results().totalMatches(), 1);
    // The selected text is a space and ab, so the hit is at column 1 with length 2, although it is
    // at column 3 of the line.
    QCOMPARE(engine.results().file(0).lines.first().spans.first(), (MatchSpan{1, 2}));

    // Prompted replace: No, then Yes, then Cancel; an equal replacement is never asked about.
    s.scope = SearchScope::DocumentGlobal;
    s.replaceText = QStringLiteral("ab");
    int asked = 0;
    engine.confirmReplace = [&asked](SearchEditor *, const QString &) {
        ++asked;
        return ReplaceAnswer::Yes;
    };
    // Needed for the point of this step: with case ignored, AB would also be a hit and would
    // differ from the replacement ab.
    s.caseSensitive = true;
    QVERIFY(!engine.execute(SearchKind::Replace));
    QCOMPARE(asked, 0);
    s.caseSensitive = false;
    s.replaceText = QStringLiteral("xyz");
    // One answer per question: No keeps the first ab, Yes changes the second, Cancel ends it at
    // AB. A fourth question would take from an empty list.
    QList<ReplaceAnswer> answers{ReplaceAnswer::No, ReplaceAnswer::Yes, ReplaceAnswer::Cancel};
    engine.confirmReplace = [&answers](SearchEditor *, const QString &) {
        return answers.takeFirst();
    };
    QVERIFY(!engine.execute(SearchKind::Replace));
    QCOMPARE(editor->lines, (QStringList{"ab xyz", "x", "AB"}));

    // Replace all: one undo step, results hold the replaced lines.
    editor->undoSteps = 0;
    engine.execute(SearchKind::ReplaceAll);
    QCOMPARE(editor->lines, (QStringList{"xyz xyz", "x", "xyz"}));
    QCOMPARE(editor->undoSteps, 1);
    QCOMPARE(engine.results().totalMatches(), 2);
    QCOMPARE(engine.results().file(0).lines.first().text, QStringLiteral("xyz xyz"));
}

void TestFileSearch::engineFolderSearchMergesOpenDocuments()
{
    SearchEngine engine;
    auto editor = std::make_shared<LinesEditor>();
    editor->lines = {QStringLiteral("unsaved $name $name")};
    const QString open = m_root + QStringLiteral("/utf8.php");
    // The document carries the path of a fixture file but other text, so it shows whether the
    // engine took the editor's text or the file's.
    engine.allDocuments = [editor, open] {
        return QList<SearchDocumentRef>{SearchDocumentRef{open, editor}};
    };
    engine.decoder = editorFileDecoder(DocumentSettings().encoding);
    SearchSettings &s = engine.settings();
    s.searchText = QStringLiteral("$name");
    s.caseSensitive = true;
    s.scope = SearchScope::Directory;
    s.directoryPath = m_root;
    s.directoryMasks = QStringLiteral("*.php");
    // The spies are set up before execute() because the file results arrive later, while
    // waitForFileSearch() runs.
    QSignalSpy finished(&engine, &SearchEngine::fileSearchFinished);
    QSignalSpy added(&engine, &SearchEngine::fileResultAdded);
    QVERIFY(!engine.execute(SearchKind::ReplaceAll));
    QVERIFY(engine.isSearchingFiles());
    engine.waitForFileSearch();
    QCOMPARE(finished.size(), 1);
    QVERIFY(added.size() >= 6);
    // The open document changed in the editor, not on disk; results are in name order.
    QCOMPARE(editor->lines.first(), QStringLiteral("unsaved  "));
    QCOMPARE(readFile(open), fixtureFiles()["utf8.php"]);
    QCOMPARE(engine.results().fileCount(), 6);
    for (int i = 1; i < engine.results().fileCount(); ++i)
        QVERIFY(SearchResultList::lessThan(engine.results().file(i - 1).fileName,
                                           engine.results().file(i).fileName));
    // The open document counts 2, and the five files on disk that match *.php and have a hit count
    // 1 each.
    QCOMPARE(engine.results().totalMatches(), 7);

    // No project open: nothing starts and the user is told.
    QSignalSpy messages(&engine, &SearchEngine::message);
    s.scope = SearchScope::ProjectFiles;
    engine.execute(SearchKind::FindAll);
    QVERIFY(!engine.isSearchingFiles());
    QCOMPARE(messages.size(), 1);
}

void TestFileSearch::commandLine()
{
    const QString cli = QStringLiteral(TESSELLON_BIN_DIR "/tessellon-cli");
    QProcess p;
    // The dollar is escaped because in a regular expression it would stand for the end of the
    // line.
    p.start(cli, {QStringLiteral("search"), QStringLiteral("\\$n[a-z]+"), m_root,
                  QStringLiteral("--regex"), QStringLiteral("--case"), QStringLiteral("--mask"),
                  QStringLiteral("*.php;*.txt")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    QVERIFY(lines.contains(m_root + QStringLiteral("/utf8.php:3:6:echo $name;")));
    QVERIFY(lines.contains(m_root + QStringLiteral("/ansi.php:2:1:$name = 'café';")));
    QCOMPARE(lines.size(), 10);

    // A dry run prints the replaced lines and writes nothing; --write does.
    p.start(cli, {QStringLiteral("search"), QStringLiteral("$name"), m_root + "/bom.php",
                  QStringLiteral("--case"), QStringLiteral("--replace"), QStringLiteral("$v"),
                  QStringLiteral("--dry-run")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // The whole output is compared, so a dry run prints nothing else to standard output; the UTF-8
    // mark does not shift the position.
    QCOMPARE(p.readAllStandardOutput(), m_root.toUtf8() + "/bom.php:2:1:$v = 1;\n");
    QCOMPARE(readFile(m_root + "/bom.php"), fixtureFiles()["bom.php"]);
    p.start(cli, {QStringLiteral("search"), QStringLiteral("$name"), m_root + "/bom.php",
                  QStringLiteral("--replace"), QStringLiteral("$v"), QStringLiteral("--write")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(readFile(m_root + "/bom.php"), QByteArray("\xEF\xBB\xBF<?php\r\n$v = 1;\r\n"));
    // The summary goes to standard error, which keeps standard output free for the hits.
    QVERIFY(p.readAllStandardError().contains("1 files changed; 0 failed"));

    p.start(cli, {QStringLiteral("search"), QStringLiteral("nothing-here"), m_root});
    QVERIFY(p.waitForFinished(30000));
    // Exit code 1 stands for a search without a hit, as with grep.
    QCOMPARE(p.exitCode(), 1);
    p.start(cli, {QStringLiteral("search"), QStringLiteral("$x"), m_root,
                  QStringLiteral("--replace"), QStringLiteral("y")});
    QVERIFY(p.waitForFinished(30000));
    // Replacing needs an explicit --write or --dry-run; without either the tool refuses with exit
    // code 2.
    QCOMPARE(p.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
