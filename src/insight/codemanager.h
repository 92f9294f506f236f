#pragma once

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon {

class CodeParser;

// What the code manager needs of an editor: its text, caret and location. The real editor
// implements it; tests use a plain object. Called on the UI thread only.
class CodeEditorInterface
{
public:
    virtual ~CodeEditorInterface() = default;
    // The whole text in UTF-8, lines separated as in the editor. The parse takes this one
    // buffer (decoded and split on the worker) so that the UI thread only copies bytes.
    virtual QByteArray textUtf8() const = 0;
    virtual CodePos caret() const = 0;
    virtual QString location() const = 0;
    // The highlighter's language when it is a style sheet or script editor, else markup.
    virtual WebStartMode startMode() const { return StartMarkup; }
};

// Which project files are parsed and which are listed. The real filter comes with projects.
class CodeProjectFilter
{
public:
    virtual ~CodeProjectFilter() = default;
    virtual bool parseFile(const QString &path) const = 0;
    virtual bool parseFolder(const QString &path) const = 0;
    virtual bool listFile(const QString &path) const = 0;
    virtual bool listFolder(const QString &path) const = 0;
};

// Parses and lists every file whose extension is in a set, and every folder.
class CodeExtensionFilter : public CodeProjectFilter
{
public:
    explicit CodeExtensionFilter(QStringList parseExtensions = {QStringLiteral("php"),
                                                                 QStringLiteral("inc")});
    bool parseFile(const QString &path) const override;
    bool parseFolder(const QString &) const override { return true; }
    bool listFile(const QString &) const override { return true; }
    bool listFolder(const QString &) const override { return true; }

private:
    QStringList m_extensions;
};

// A root item of a project: a local folder (scanned) or a local file.
struct CodeProjectRoot {
    QString path;
    bool isFolder = false;
};

// The answer of declaration and selector searches.
struct CodeSearchRec {
    QString fileName;
    int x = 0;
    int y = 0;
    QByteArray name;
    CodeItem *item = nullptr;
};

enum class CodeProcessState { Begin, Failed, Processing, End };

enum CodeFileState : int {
    FileWaiting = 0,     // to be parsed
    FileParsing = 1,
    FileParsed = 2,      // model fresh
    FileDropped = 3,     // removed (or failed): invisible to look-ups
    FileInCompletion = 4,
    FileDeferred = 5,    // changed while the completion list was open
};

// Kinds for findDeclarations.
enum CodeDeclarationKind : unsigned {
    DeclFunctions = 1,
    DeclVariables = 2,
    DeclConstants = 4,
    DeclInterfaces = 8,
    DeclClasses = 16,
    DeclAll = 31,
};

// Turns a closed file's bytes into text. The editor's decoder can be plugged in; by default
// codeDecodeFileBytes() is used.
using CodeFileDecoder = std::function<QString(const QByteArray &)>;

// The editor's detection rules in short: a UTF-8 mark or well-formed UTF-8 sequences give
// UTF-8, a UTF-16 mark or zero bytes in the first four give UTF-16, else windows-1252.
QString codeDecodeFileBytes(const QByteArray &bytes);
// Splits text at CR LF, LF, CR and U+2028.
QStringList codeSplitLines(const QString &text);
// The same as views into `text`, without copying the lines.
std::vector<QStringView> codeSplitLineViews(QStringView text);

// Keeps a parsed model of every known file up to date in the background. Lives on the UI
// thread; its worker thread owns the parser and the item manager. The list lock guards the
// file list, entry states and every read of file containers from other threads; the parse
// lock is held by the worker while it parses.
class CodeManager : public QObject
{
    Q_OBJECT

public:
    explicit CodeManager(QObject *parent = nullptr);
    ~CodeManager() override;

    // File list (UI thread, except loadProject/stopLoading which any thread may call).
    void addFile(const QString &name);
    void removeFile(const QString &name);
    // The same for many files at once (a project opening or closing): one pass over the list
    // and one wake-up or filesRemoved(), however many files.
    void addFiles(const QStringList &names);
    void removeFiles(const QStringList &names);
    void clearFiles();
    // Scans the roots with the filter; may run on a background thread. Returns the number of
    // files added.
    int loadProject(const std::vector<CodeProjectRoot> &roots, const CodeProjectFilter &filter);
    void stopLoading() { m_stopLoading = true; }
    // Loads the roots, starts the workers and waits on a local event loop until every file
    // queued by the load was processed once. For the command line and benchmarks, which have
    // nothing to show meanwhile; the window never waits. Returns the files loaded and how many
    // of them could not be read.
    struct LoadResult
    {
        int files = 0;
        int failed = 0;
    };
    LoadResult loadProjectAndWait(const std::vector<CodeProjectRoot> &roots,
                                  const CodeProjectFilter &filter);
    QStringList projectFiles() const;

    // Editors.
    void documentOpened(const QString &name, CodeEditorInterface *editor);
    // addFile() and documentOpened() in one step, so that the worker never takes a document
    // just registered for a closed file (a new document has no file to read).
    void addOpenFile(const QString &name, CodeEditorInterface *editor);
    void documentChanged(CodeEditorInterface *editor);
    void documentRenamed(const QString &name, CodeEditorInterface *editor);
    void editorClosed(CodeEditorInterface *editor);
    bool setActiveEditor(CodeEditorInterface *editor);
    CodeEditorInterface *activeEditor() const;

    // Blocks (pumping UI events) until the file's model is fresh; false on a dropped entry or
    // after `timeoutMs`.
    bool waitForFile(const QString &name, int timeoutMs);

    void setLexerOptions(const WebLexerOptions &options);
    void setPhpVersion(int phpVersion);
    bool builtInsLoaded() const { return m_builtInsLoaded; }
    void loadBuiltIns();
    CodePhpBuiltInContainer *builtIns() const { return m_builtIns.get(); }

    void setFileDecoder(CodeFileDecoder decoder);
    void setWaitAfterFileChange(int ms);
    int waitAfterFileChange() const { return m_changeTimer.interval(); }
    void setThreadWaitAfterProcess(int ms) { m_waitAfterProcess = ms; }

    void startThread();
    bool isWorking() const { return m_busyWorkers.load() > 0; }
    // Parsing threads (each with its own lexer, parser and spare container); set before
    // startThread(). Default: one per processor, at most 8.
    void setWorkerCount(int count);
    int workerCount() const { return int(m_workers.size()); }
    qint64 itemCount() const;
    CodeItemManager *itemManager() const { return m_items.get(); }

    // Declarations of `name` (all when empty) in parsed files (only `file` when given).
    // Returns whether the worker is busy (false: the answer is complete).
    bool findDeclarations(unsigned kinds, std::vector<CodeSearchRec> &out,
                          const QByteArray &name = {}, const QString &file = {});
    // ".x" classes, "#x" ids, else both; the name after the sign matches without case.
    bool findCssSelectors(const QString &text, std::vector<CodeSearchRec> &out);

    // Read access to one file's model: `f` runs under the list lock with the container of a
    // parsed file (or none).
    void withFile(const QString &name, const std::function<void(const CodeFileContainer *,
                                                                int state)> &f) const;
    int fileCount() const;
    // Read access to every file with a fresh model: `f` runs under the list lock once per
    // file, in priority order.
    void forEachParsedFile(const std::function<void(const QString &name,
                                                    const CodeFileContainer *)> &f) const;
    std::mutex &listLock() const { return m_listLock; }
    // Guards the lexer options the workers copy before each parse (not held while parsing:
    // every worker parses into its own spare container that nobody else sees).
    std::mutex &parseLock() const { return m_parseLock; }

signals:
    // Progress of the workers per file, emitted on the UI thread in the order the workers
    // reported it (through the manager's own queue, and only while someone listens). A load
    // that only needs to know how far it got listens to batchProcessed instead.
    void fileProcessed(const QString &name, tessellon::CodeProcessState state);
    // Progress per hand-off, on the UI thread: `files` entries ended since the last report
    // (published, failed or dropped), `failed` of them could not be read. One report covers
    // every file of a batch, so the UI thread is woken once per batch, not per file.
    void batchProcessed(int files, int failed);
    void threadStatus(bool working);
    // A new model of the file was swapped in (on the UI thread).
    void filePublished(const QString &name);
    // Emitted once after the filePublished signals of one hand-off: whoever rebuilds something
    // from every model (an open completion list) does it once per batch, not once per file.
    void batchPublished();
    // Files and their models were taken out (removeFile, clearFiles): whoever keeps pointers
    // into models (an open completion list) gathers again. Emitted after the list lock is
    // released, from the thread that removed them.
    void filesRemoved();

private slots:
    void runUiRequests();
    void runReports();

private:
    struct UiRequest {
        std::function<void()> run;
        bool done = false;
    };

    struct Entry {
        QString fileName;
        int state = FileWaiting;
        bool isOpen = false;
        CodeEditorInterface *editor = nullptr;
        bool busy = false; // a worker is parsing it (it frees a dropped entry afterwards)
        // Its text changed while a worker parsed the older one: queued again once published.
        bool again = false;
        std::unique_ptr<CodeFileContainer> container;
    };

    // A parsed file waiting in a worker's batch to be swapped in.
    struct Parsed {
        Entry *entry = nullptr;
        QString name;
        std::unique_ptr<CodeFileContainer> model; // after the swap: the replaced model
        bool published = false;
    };

    struct Worker {
        std::thread thread;
        std::unique_ptr<CodeParser> parser;
        std::vector<std::unique_ptr<CodeFileContainer>> spares; // empty models to parse into
        int optionsGeneration = -1;
        // Files parsed and not yet published, and the files ended since the last report.
        std::vector<Parsed> batch;
        int ended = 0;
        int failed = 0;
        bool releaseHeap = false; // a big text went through: give freed heap back after it
        // Where the last look for a waiting entry stopped: every entry before it was not
        // takeable then. Valid while neither the list's layout nor the work generation moved.
        size_t scanFrom = 0;
        quint64 scanLayout = 0;
        quint64 scanGeneration = 0;
    };

    void wake();
    void threadMain(Worker *worker);
    void startWorkers(int count);
    void stopWorkers();
    Entry *takeNextEntry(Worker *worker, QString *name, WebStartMode *mode, bool *open);
    void processEntry(Worker *worker, Entry *e, const QString &name, WebStartMode mode,
                      bool open);
    void publishBatch(Worker *worker);
    // Before many entries are deleted together (list lock held).
    void unindexEntries(const QSet<Entry *> &entries);
    bool callOnUi(const std::function<void()> &f);
    void reportProcess(const QString &name, CodeProcessState state);

    // Under the list lock.
    Entry *findByName(const QString &name) const;
    Entry *findByEditor(CodeEditorInterface *editor) const;
    void removeLocked(Entry *entry);
    // Taken out while a worker parses it (see Entry::busy).
    void dropBusyLocked(Entry *entry);
    void moveToFront(Entry *entry);
    void moveToEnd(Entry *entry);
    void deactivateLocked();
    Entry *insertLocked(const QString &name);
    // Queues a file again after its text changed; one being parsed is queued once published.
    void requeueLocked(Entry *entry);
    void openLocked(Entry *entry, CodeEditorInterface *editor);
    int addFilesLocked(const QStringList &names);

    void onChangeTimer();
    struct Scan;
    void scanFolder(const QString &path, bool parse, Scan &scan);
    void addScanned(Scan &scan);

    std::unique_ptr<CodeItemManager> m_items;
    std::unique_ptr<CodePhpBuiltInContainer> m_builtIns;
    bool m_builtInsLoaded = false;
    int m_phpVersion = 8;

    mutable std::mutex m_listLock;
    mutable std::mutex m_parseLock;
    std::vector<Entry *> m_files; // priority order
    quint64 m_layout = 0;         // raised whenever entries are added, moved or taken out
    QHash<QString, Entry *> m_byName;
    Entry *m_active = nullptr;
    bool m_changed = false;
    QStringList m_projectFiles;   // sorted, no duplicates
    std::atomic<bool> m_stopLoading{false};

    QTimer m_changeTimer;
    std::atomic<int> m_waitAfterProcess{0};

    // Worker state.
    std::vector<std::unique_ptr<Worker>> m_workers;
    int m_optionsGeneration = 0; // guarded by m_parseLock
    std::mutex m_decoderLock;
    CodeFileDecoder m_decoder;
    WebLexerOptions m_lexerOptions;
    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    std::deque<UiRequest *> m_uiRequests; // guarded by m_eventMutex
    struct Report {
        QString name;
        CodeProcessState state;
    };
    std::vector<Report> m_reports; // guarded by m_eventMutex; emitted by runReports()
    // Raised by wake() under m_eventMutex; each worker remembers what it saw.
    std::atomic<quint64> m_workGeneration{0};
    bool m_startSignal = false;
    std::atomic<bool> m_terminated{false};
    std::atomic<int> m_busyWorkers{0};
};

} // namespace tessellon

Q_DECLARE_METATYPE(tessellon::CodeProcessState)
