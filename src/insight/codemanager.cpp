#include "insight/codemanager.h"

#include "common/heap.h"
#include "insight/codeparser.h"
#include "insight/log.h"
#include "insight/weblexer_scan.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaObject>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tessellon {

namespace {
// Texts from this size on give their freed memory back to the system after the parse.
constexpr qsizetype kReleaseHeapAfterChars = 1024 * 1024;
} // namespace

// ---- Text of closed files --------------------------------------------------------------

namespace {

// Index of the first byte from `from` with the high bit set, or `size`; eight bytes a step
// (source files are mostly ASCII).
qsizetype firstNonAscii(const unsigned char *p, qsizetype from, qsizetype size)
{
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < size && p[i] < 0x80)
        ++i;
    return i;
}

// One well-formed multi-byte sequence before any byte that cannot belong to one. A sequence
// that ends on the last byte examined does not decide.
bool looksLikeUtf8(const QByteArray &bytes)
{
    const qsizetype limit = std::min<qsizetype>(bytes.size(), 16384);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype i = 0;
    while (i < limit) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i = firstNonAscii(p, i, limit);
            continue;
        }
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + extra >= limit)
            return false; // cut off by the limit (or ends on the last byte): no decision
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        return true;
    }
    return false;
}

} // namespace

QString codeDecodeFileBytes(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    if (looksLikeUtf8(bytes)) {
        QString text = QString::fromUtf8(bytes);
        if (!text.isEmpty() || n <= 3)
            return text;
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        QStringDecoder d(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return d(bytes.mid(2));
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        QStringDecoder d(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return d(bytes.mid(2));
    } else if (n >= 4 && p[1] == 0 && p[3] == 0) {
        QStringDecoder d(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return d(bytes);
    } else if (n >= 4 && p[0] == 0 && p[2] == 0) {
        QStringDecoder d(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return d(bytes);
    }
    // Ansi: the Western code page the stored files were written in. Plain ASCII (most
    // source files) converts the same way in every code page, without a converter.
    if (firstNonAscii(p, 0, n) == n)
        return QString::fromLatin1(bytes);
    static const bool haveCp1252 = QStringDecoder("windows-1252").isValid();
    if (haveCp1252) {
        QStringDecoder d("windows-1252");
        return d(bytes);
    }
    return QString::fromLatin1(bytes);
}

QStringList codeSplitLines(const QString &text)
{
    QStringList lines;
    for (QStringView line : codeSplitLineViews(text))
        lines.append(line.toString());
    return lines;
}

std::vector<QStringView> codeSplitLineViews(QStringView text)
{
    std::vector<QStringView> lines;
    const auto *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        const qsizetype end = webscan::lineEnd(d, start, n, true);
        lines.push_back(text.mid(start, end - start));
        if (end >= n)
            break;
        start = end + (d[end] == u'\r' && end + 1 < n && d[end + 1] == u'\n' ? 2 : 1);
    }
    return lines;
}

// ---- Filter ----------------------------------------------------------------------------

CodeExtensionFilter::CodeExtensionFilter(QStringList parseExtensions)
    : m_extensions(std::move(parseExtensions))
{
}

bool CodeExtensionFilter::parseFile(const QString &path) const
{
    // The extension is what follows the last dot of the file name. In "lib.d/readme" the last
    // slash comes after the dot, so the file has no extension and is refused. The entries of
    // m_extensions are compared without a dot and regardless of case.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.lastIndexOf(u'/') > dot)
        return false;
    const QStringView ext = QStringView(path).mid(dot + 1);
    for (const QString &e : m_extensions)
        if (ext.compare(e, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- CodeManager -----------------------------------------------------------------------

CodeManager::CodeManager(QObject *parent)
    : QObject(parent),
      m_items(std::make_unique<CodeItemManager>()),
      m_builtIns(std::make_unique<CodePhpBuiltInContainer>(m_items.get())),
      m_decoder(codeDecodeFileBytes)
{
    // Workers emit fileProcessed from their own threads, and a queued connection can carry the
    // state only if its type is registered.
    qRegisterMetaType<tessellon::CodeProcessState>();
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(1500);
    connect(&m_changeTimer, &QTimer::timeout, this, &CodeManager::onChangeTimer);
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // worker and caps large machines at eight.
    startWorkers(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
}

void CodeManager::startWorkers(int count)
{
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->parser = std::make_unique<CodeParser>(m_items.get());
        Worker *raw = w.get();
        m_workers.push_back(std::move(w));
        raw->thread = std::thread([this, raw] { threadMain(raw); });
    }
}

void CodeManager::stopWorkers()
{
    {
        // The flag is set under the mutex the waits use; otherwise a worker that had just tested
        // its condition could go to sleep after the notification and never be joined.
        std::lock_guard lk(m_eventMutex);
        m_terminated = true;
    }
    m_eventCv.notify_all();
    for (auto &w : m_workers)
        if (w->thread.joinable())
            w->thread.join();
}

void CodeManager::setWorkerCount(int count)
{
    // Only before the workers were released: they wait for startThread().
    count = std::max(1, count);
    // Workers still held at the start gate also wake on termination, so the join does not need
    // startThread.
    stopWorkers();
    m_workers.clear();
    // Cleared only after the old threads have been joined and before new ones start, which would
    // otherwise end at once.
    m_terminated = false;
    startWorkers(count);
}

CodeManager::~CodeManager()
{
    // The shutdown order matters. clearFiles frees idle entries and marks those a worker holds;
    // stopWorkers then releases workers waiting for the UI thread, which is busy here, and joins
    // them. Only after that can the marked entries be deleted without a worker still using them.
    m_stopLoading = true;
    m_changeTimer.stop();
    clearFiles();
    stopWorkers();
    // The worker has ended: everything left is freed here, before the item manager.
    for (Entry *e : m_files)
        delete e;
    m_files.clear();
    m_byName.clear();
    // The spare containers and the built-in catalogue were created with m_items, so they go before
    // it.
    m_workers.clear();
    m_builtIns.reset();
    m_items.reset();
}

void CodeManager::wake()
{
    {
        std::lock_guard lk(m_eventMutex);
        m_workGeneration.fetch_add(1);
    }
    m_eventCv.notify_all();
}

void CodeManager::startThread()
{
    {
        std::lock_guard lk(m_eventMutex);
        m_startSignal = true;
    }
    m_eventCv.notify_all();
}

qint64 CodeManager::itemCount() const
{
    return m_items->itemCount();
}

// An empty decoder restores the default. Workers copy the decoder and call the copy without the
// lock, so it may run on several threads at once, and the previous one may still be finishing a
// file after this returns.
void CodeManager::setFileDecoder(CodeFileDecoder decoder)
{
    std::lock_guard lock(m_decoderLock); // the worker reads it for every closed file
    m_decoder = decoder ? std::move(decoder) : CodeFileDecoder(codeDecodeFileBytes);
}

void CodeManager::setWaitAfterFileChange(int ms)
{
    m_changeTimer.setInterval(ms);
}

void CodeManager::setLexerOptions(const WebLexerOptions &options)
{
    std::lock_guard lock(m_parseLock);
    // The catalogue depends on the language version alone, so other option changes leave it
    // loaded.
    if (options.phpVersion != m_lexerOptions.phpVersion)
        m_builtInsLoaded = false;
    m_lexerOptions = options;
    m_phpVersion = options.phpVersion;
    ++m_optionsGeneration; // each worker takes the options before its next parse
}

// Goes through setLexerOptions so that the built-ins flag and the options generation change along
// with the version.
void CodeManager::setPhpVersion(int phpVersion)
{
    WebLexerOptions o = m_lexerOptions;
    o.phpVersion = phpVersion;
    setLexerOptions(o);
}

void CodeManager::loadBuiltIns()
{
    // Items made here must not be taken for items of the file the worker parses.
    std::lock_guard lock(m_parseLock);
    // Set before the attempt: after a failure the flag stays true and the catalogue is left empty.
    m_builtInsLoaded = true;
    try {
        // Versions up to 4 pass 0, versions from 8 on pass 2, and those between, such as 5 or 7,
        // pass 1.
        m_builtIns->load(m_phpVersion <= 4 ? 0 : m_phpVersion >= 8 ? 2 : 1);
    } catch (const std::exception &e) {
        qCWarning(lcInsight) << "built-in catalogue failed to load:" << e.what();
        m_builtIns->clear();
    }
}

// ---- File list (under the list lock) ---------------------------------------------------

CodeManager::Entry *CodeManager::findByName(const QString &name) const
{
    // An exact, case-sensitive match. Entries that were dropped or failed are taken out of the
    // map, so they are not found here even while they are still in m_files.
    return m_byName.value(name, nullptr);
}

CodeManager::Entry *CodeManager::findByEditor(CodeEditorInterface *editor) const
{
    // Closed files have a null editor, so without this test a null argument would match one of
    // them.
    if (!editor)
        return nullptr;
    for (Entry *e : m_files)
        if (e->editor == editor && e->state != FileDropped)
            return e;
    return nullptr;
}

CodeManager::Entry *CodeManager::insertLocked(const QString &name)
{
    addFilesLocked({name});
    return findByName(name);
}

int CodeManager::addFilesLocked(const QStringList &names)
{
    // Each new entry goes to the front, the last name first, as if inserted one by one; the
    // list moves once for the whole set instead of once per file.
    std::vector<Entry *> added;
    added.reserve(size_t(names.size()));
    for (const QString &name : names) {
        if (findByName(name))
            continue;
        auto *e = new Entry;
        e->fileName = name;
        e->container = std::make_unique<CodeFileContainer>(m_items.get());
        m_byName.insert(name, e);
        added.push_back(e);
    }
    m_files.insert(m_files.begin(), added.rbegin(), added.rend());
    ++m_layout;
    return int(added.size());
}

void CodeManager::requeueLocked(Entry *entry)
{
    if (entry->state == FileParsed)
        entry->state = FileWaiting;
    else if (entry->state == FileParsing)
        entry->again = true; // the worker read the text before this change
}

void CodeManager::removeLocked(Entry *entry)
{
    auto it = std::find(m_files.begin(), m_files.end(), entry);
    if (it != m_files.end())
        m_files.erase(it);
    ++m_layout;
    auto h = m_byName.find(entry->fileName);
    if (h != m_byName.end() && h.value() == entry)
        m_byName.erase(h);
    if (m_active == entry)
        m_active = nullptr;
    delete entry;
}

void CodeManager::dropBusyLocked(Entry *entry)
{
    // A worker is parsing it: the worker frees the entry afterwards and never publishes it.
    entry->state = FileDropped;
    entry->isOpen = false;
    entry->editor = nullptr;
}

void CodeManager::moveToFront(Entry *entry)
{
    auto it = std::find(m_files.begin(), m_files.end(), entry);
    if (it != m_files.end())
        std::rotate(m_files.begin(), it, it + 1);
    ++m_layout;
}

void CodeManager::moveToEnd(Entry *entry)
{
    auto it = std::find(m_files.begin(), m_files.end(), entry);
    if (it != m_files.end())
        std::rotate(it, it + 1, m_files.end());
    ++m_layout;
}

// A parsed file that stops being active is queued once more, which also covers edits the change
// timer was still waiting for; m_changed can therefore be cleared, and a timer that fires later
// finds nothing to do. The caller holds the list lock.
void CodeManager::deactivateLocked()
{
    if (!m_active)
        return;
    if (m_active->state == FileParsed)
        m_active->state = FileWaiting;
    m_active = nullptr;
    m_changed = false;
    wake();
}

void CodeManager::addFile(const QString &name)
{
    addFiles({name});
}

void CodeManager::addFiles(const QStringList &names)
{
    {
        std::lock_guard lock(m_listLock);
        if (addFilesLocked(names) == 0)
            return;
    }
    wake();
}

void CodeManager::removeFiles(const QStringList &names)
{
    {
        std::lock_guard lock(m_listLock);
        QSet<Entry *> gone;
        bool removed = false;
        for (const QString &name : names) {
            Entry *e = findByName(name);
            if (!e)
                continue;
            removed = true;
            if (e == m_active)
                deactivateLocked();
            m_byName.remove(name);
            if (e->busy)
                dropBusyLocked(e);
            else
                gone.insert(e);
        }
        if (!removed)
            return;
        std::erase_if(m_files, [&gone](Entry *e) { return gone.contains(e); });
        ++m_layout;
        unindexEntries(gone);
        qDeleteAll(gone);
    }
    emit filesRemoved();
}

void CodeManager::unindexEntries(const QSet<Entry *> &entries)
{
    QSet<const CodeFileContainer *> files;
    files.reserve(entries.size());
    for (const Entry *e : entries) {
        if (e->container)
            files.insert(e->container.get());
    }
    m_items->unindexFiles(files);
}

void CodeManager::removeFile(const QString &name)
{
    {
        std::lock_guard lock(m_listLock);
        Entry *e = findByName(name);
        if (!e)
            return;
        if (e == m_active)
            deactivateLocked();
        if (e->busy) {
            dropBusyLocked(e);
            m_byName.remove(name);
        } else {
            removeLocked(e);
        }
    }
    emit filesRemoved();
}

void CodeManager::clearFiles()
{
    {
        std::lock_guard lock(m_listLock);
        if (m_files.empty() && m_projectFiles.isEmpty())
            return;
        m_projectFiles.clear();
        deactivateLocked();
        std::vector<Entry *> keep;
        QSet<Entry *> gone;
        for (Entry *e : m_files) {
            if (e->busy) {
                dropBusyLocked(e);
                keep.push_back(e);
            } else {
                gone.insert(e);
            }
        }
        unindexEntries(gone);
        qDeleteAll(gone);
        m_files = std::move(keep);
        ++m_layout;
        m_byName.clear();
        m_active = nullptr;
    }
    emit filesRemoved();
}

int CodeManager::fileCount() const
{
    std::lock_guard lock(m_listLock);
    // Counts names rather than entries, which leaves out files that failed and files removed while
    // a worker still holds them.
    return int(m_byName.size());
}

QStringList CodeManager::projectFiles() const
{
    std::lock_guard lock(m_listLock);
    return m_projectFiles;
}

// ---- Project loading -------------------------------------------------------------------

namespace {

// Files found by a project load are handed to the workers in parts of this size, so that
// parsing starts while the walk goes on.
constexpr qsizetype kLoadPart = 256;
// Closed files are published in batches of at most this many files or this much parsing
// time: the UI thread is woken once per batch, and a batch never waits long to be seen.
constexpr size_t kBatchFiles = 64;
constexpr auto kBatchTime = std::chrono::milliseconds(20);

} // namespace

struct CodeManager::Scan {
    const CodeProjectFilter &filter;
    QSet<QString> visited;  // canonical paths of the folders walked
    QStringList toParse;    // found since the last hand-over
    QStringList toList;
    int added = 0;
};

void CodeManager::addScanned(Scan &scan)
{
    if (scan.toParse.isEmpty())
        return;
    {
        std::lock_guard lock(m_listLock);
        scan.added += addFilesLocked(scan.toParse);
    }
    scan.toParse.clear();
    wake();
}

void CodeManager::scanFolder(const QString &path, bool parse, Scan &scan)
{
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (m_stopLoading)
            return;
        const QString p = fi.absoluteFilePath();
        if (fi.isDir()) {
            // A folder reached twice (a symbolic link back up the tree) is scanned once.
            const QString canonical = fi.canonicalFilePath();
            if (canonical.isEmpty() || scan.visited.contains(canonical))
                continue;
            scan.visited.insert(canonical);
            if (parse && scan.filter.parseFolder(p))
                scanFolder(p, true, scan);
            else if (scan.filter.listFolder(p))
                scanFolder(p, false, scan);
        } else {
            if (parse && scan.filter.parseFile(p)) {
                scan.toParse.append(p);
                if (scan.toParse.size() >= kLoadPart)
                    addScanned(scan);
            }
            if (scan.filter.listFile(p))
                scan.toList.append(p);
        }
    }
}

int CodeManager::loadProject(const std::vector<CodeProjectRoot> &roots,
                             const CodeProjectFilter &filter)
{
    clearFiles();
    m_stopLoading = false;
    // The walk runs without the list lock; only handing over what it found takes it.
    Scan scan{filter, {}, {}, {}, 0};
    for (const CodeProjectRoot &root : roots) {
        if (m_stopLoading)
            break;
        QFileInfo fi(root.path);
        if (root.isFolder) {
            if (!fi.isDir())
                continue;
            const QString canonical = fi.canonicalFilePath();
            if (scan.visited.contains(canonical))
                continue;
            scan.visited.insert(canonical);
            scanFolder(fi.absoluteFilePath(), true, scan);
        } else {
            if (filter.parseFile(root.path))
                scan.toParse.append(root.path);
            if (filter.listFile(root.path))
                scan.toList.append(root.path);
        }
    }
    addScanned(scan);
    scan.toList.sort();
    scan.toList.removeDuplicates();
    {
        std::lock_guard lock(m_listLock);
        m_projectFiles = std::move(scan.toList);
    }
    return scan.added;
}

CodeManager::LoadResult CodeManager::loadProjectAndWait(
    const std::vector<CodeProjectRoot> &roots, const CodeProjectFilter &filter)
{
    LoadResult result;
    int ended = 0;
    QEventLoop loop;
    // Reports arrive only while this thread runs events, so not before the load returned.
    const QMetaObject::Connection c =
        connect(this, &CodeManager::batchProcessed, &loop, [&](int files, int failed) {
            ended += files;
            result.failed += failed;
            if (ended >= result.files)
                loop.quit();
        });
    // Released first, so that the workers parse the first files while the walk goes on.
    startThread();
    result.files = roots.empty() ? 0 : loadProject(roots, filter);
    if (ended < result.files)
        loop.exec();
    disconnect(c);
    return result;
}

// ---- Editors ---------------------------------------------------------------------------

void CodeManager::documentOpened(const QString &name, CodeEditorInterface *editor)
{
    {
        std::lock_guard lock(m_listLock);
        Entry *e = findByName(name);
        if (!e)
            return;
        openLocked(e, editor);
    }
    wake();
}

void CodeManager::openLocked(Entry *e, CodeEditorInterface *editor)
{
    e->isOpen = true;
    e->editor = editor;
    requeueLocked(e); // its text now comes from the editor
}

void CodeManager::addOpenFile(const QString &name, CodeEditorInterface *editor)
{
    {
        std::lock_guard lock(m_listLock);
        Entry *e = findByName(name);
        if (!e)
            e = insertLocked(name);
        openLocked(e, editor);
    }
    wake();
}

void CodeManager::documentChanged(CodeEditorInterface *editor)
{
    std::lock_guard lock(m_listLock);
    Entry *e = findByEditor(editor);
    if (!e)
        return;
    if (e != m_active) {
        requeueLocked(e);
        moveToFront(e);
        wake();
        return;
    }
    m_changed = true;
    m_changeTimer.start(); // restarts: one re-parse after the last of a burst of edits
}

void CodeManager::onChangeTimer()
{
    std::lock_guard lock(m_listLock);
    // The request may have been settled in the meantime by a change of the active editor or by
    // waitForFile.
    if (!m_changed || !m_active)
        return;
    Entry *e = m_active;
    if (e->state == FileParsing) {
        // Its text was taken before these edits: try again after the parse, so that the
        // edits are not lost from the model.
        m_changeTimer.start();
        return;
    }
    if (e->state == FileParsed || e->state == FileWaiting || e->state == FileInCompletion
        || e->state == FileDeferred)
        e->state = FileWaiting;
    moveToFront(e);
    m_changed = false;
    wake();
}

// The state is left alone, so the rename itself queues no parse. A worker already busy with the
// file holds a copy of the old name and reports under it.
void CodeManager::documentRenamed(const QString &name, CodeEditorInterface *editor)
{
    std::lock_guard lock(m_listLock);
    Entry *e = findByEditor(editor);
    if (!e)
        return;
    auto h = m_byName.find(e->fileName);
    if (h != m_byName.end() && h.value() == e)
        m_byName.erase(h);
    e->fileName = name;
    m_byName.insert(name, e);
}

void CodeManager::editorClosed(CodeEditorInterface *editor)
{
    {
        std::lock_guard lock(m_listLock);
        Entry *e = findByEditor(editor);
        if (!e)
            return;
        if (e == m_active)
            deactivateLocked();
        e->isOpen = false;
        e->editor = nullptr;
        requeueLocked(e); // re-read from disk; only declarations stay
    }
    wake();
}

bool CodeManager::setActiveEditor(CodeEditorInterface *editor)
{
    std::lock_guard lock(m_listLock);
    bool wakeWorker = false;
    for (Entry *e : m_files) {
        // Any call, even one that names the current editor, ends completion states: files in
        // completion count as parsed again, deferred ones are queued.
        if (e->state == FileInCompletion) {
            e->state = FileParsed;
        } else if (e->state == FileDeferred) {
            e->state = FileWaiting;
            wakeWorker = true;
        }
    }
    if (wakeWorker)
        wake();
    const CodeEditorInterface *current = m_active ? m_active->editor : nullptr;
    // Returns false when nothing changes. A null editor counts as no change only if no entry is
    // active; if an active entry has lost its editor, the code goes on and deactivates it.
    if (current == editor && (editor || !m_active))
        return false;
    deactivateLocked();
    if (!editor)
        return true;
    Entry *e = findByEditor(editor);
    // An editor without an entry leaves no active file, yet the result is still true because the
    // previous one was deactivated.
    if (e) {
        m_active = e;
        if (e->state == FileWaiting)
            moveToFront(e);
    }
    return true;
}

CodeEditorInterface *CodeManager::activeEditor() const
{
    std::lock_guard lock(m_listLock);
    return m_active ? m_active->editor : nullptr;
}

// Waits in steps of 100 ms while running an event loop, since workers need the UI thread to fetch
// editor text and publish models. The time is rounded up to whole steps: 250 gives three rounds.
// Unknown and failed files return false at once.
bool CodeManager::waitForFile(const QString &name, int timeoutMs)
{
    bool requeued = false;
    while (timeoutMs > 0) {
        {
            std::lock_guard lock(m_listLock);
            Entry *e = findByName(name);
            if (!e)
                return false;
            const bool fresh = e->state == FileParsed || e->state == FileInCompletion;
            if (fresh && (e != m_active || !m_changed))
                return true;
            // Pending edits of the active file are queued now instead of after the timer, at most
            // once per call. If the file is being parsed, they are left to the timer.
            if (e == m_active && m_changed && !requeued) {
                requeued = true;
                if (e->state != FileParsing) {
                    e->state = FileWaiting;
                    moveToFront(e);
                    m_changed = false;
                    m_changeTimer.stop();
                    wake();
                }
            }
        }
        // The lock has been released by now; the slots and UI requests this loop runs need it.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        timeoutMs -= 100;
    }
    return false;
}

// ---- Searches --------------------------------------------------------------------------

namespace {

// An empty name takes the whole list, otherwise the match is case-sensitive. Each entry is
// followed along its nextSame chain, so duplicate declarations are reported too. The records point
// at the items and are good only while that file's model is in place.
void collect(const CodeItemSortedList *list, const QByteArray &name, const QString &file,
             std::vector<CodeSearchRec> &out)
{
    if (!list)
        return;
    auto add = [&](CodeItem *first) {
        for (CodeItem *i = first; i; i = i->nextSame)
            out.push_back({file, i->x, i->y, i->name, i});
    };
    if (name.isEmpty()) {
        for (CodeItem *i : list->items())
            add(i);
        return;
    }
    int index = 0;
    if (list->find(name, &index))
        add(list->get(index));
}

void collectFrom(const CodeContainer *c, unsigned kinds, const QByteArray &name,
                 const QString &file, std::vector<CodeSearchRec> &out)
{
    if (kinds & DeclFunctions)
        collect(c->list(CodeContainer::Functions), name, file, out);
    if (kinds & DeclClasses)
        collect(c->list(CodeContainer::Classes), name, file, out);
    if (kinds & DeclInterfaces)
        collect(c->list(CodeContainer::Interfaces), name, file, out);
    if (kinds & DeclConstants)
        collect(c->list(CodeContainer::Constants), name, file, out);
    if (kinds & DeclVariables)
        collect(c->list(CodeContainer::Variables), name, file, out);
}

} // namespace

// Returns isWorking(), so true hints that more results may follow. Files that wait for a new parse
// are skipped although their old model still exists.
bool CodeManager::findDeclarations(unsigned kinds, std::vector<CodeSearchRec> &out,
                                   const QByteArray &name, const QString &file)
{
    out.clear();
    std::lock_guard lock(m_listLock);
    for (const Entry *e : m_files) {
        if (e->state != FileParsed && e->state != FileInCompletion)
            continue;
        if (!file.isEmpty() && e->fileName != file)
            continue;
        const CodeFileContainer *c = e->container.get();
        collectFrom(c, kinds, name, e->fileName, out);
        // The file's own lists hold top-level declarations; methods, properties and constants sit
        // in the containers of their class or interface and are searched here.
        for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces}) {
            const CodeItemSortedList *l = c->list(id);
            if (!l)
                continue;
            for (CodeItem *first : l->items())
                for (CodeItem *i = first; i; i = i->nextSame)
                    if (i->container)
                        collectFrom(i->container, kinds, name, e->fileName, out);
        }
    }
    return isWorking();
}

// ".box" looks among classes, "#box" among ids and "box" among both; a lone "." lists every class.
// The result is the negation of isWorking(), the opposite sense of findDeclarations.
bool CodeManager::findCssSelectors(const QString &text, std::vector<CodeSearchRec> &out)
{
    out.clear();
    bool classes = true;
    bool ids = true;
    QString rest = text;
    if (rest.startsWith(u'.')) {
        ids = false;
        rest.remove(0, 1);
    } else if (rest.startsWith(u'#')) {
        classes = false;
        rest.remove(0, 1);
    }
    const QString wanted = rest.toUpper();
    std::lock_guard lock(m_listLock);
    for (const Entry *e : m_files) {
        if (e->state != FileParsed && e->state != FileInCompletion)
            continue;
        auto take = [&](CodeFileContainer::FileListId id) {
            const CodeItemSortedList *l = e->container->fileList(id);
            if (!l)
                return;
            // The lists are sorted case-sensitively, so a search that ignores case has to go
            // through all items instead of using find().
            for (CodeItem *first : l->items())
                for (CodeItem *i = first; i; i = i->nextSame)
                    if (wanted.isEmpty() || QString::fromUtf8(i->name).toUpper() == wanted)
                        out.push_back({e->fileName, i->x, i->y, i->name, i});
        };
        if (classes)
            take(CodeFileContainer::CssClasses);
        if (ids)
            take(CodeFileContainer::CssIds);
    }
    return !isWorking();
}

// Calls f exactly once, with the list lock held: the container must not be kept after f returns,
// and a slow f holds up the workers. An unknown name gives null with FileDropped, a file without a
// current model gives null with its real state.
void CodeManager::withFile(
    const QString &name,
    const std::function<void(const CodeFileContainer *, int state)> &f) const
{
    std::lock_guard lock(m_listLock);
    const Entry *e = findByName(name);
    if (!e) {
        f(nullptr, FileDropped);
        return;
    }
    const bool fresh = e->state == FileParsed || e->state == FileInCompletion;
    f(fresh ? e->container.get() : nullptr, e->state);
}

void CodeManager::forEachParsedFile(
    const std::function<void(const QString &, const CodeFileContainer *)> &f) const
{
    std::lock_guard lock(m_listLock);
    for (const Entry *e : m_files)
        if ((e->state == FileParsed || e->state == FileInCompletion) && e->container)
            f(e->fileName, e->container.get());
}

// ---- Worker ----------------------------------------------------------------------------

bool CodeManager::callOnUi(const std::function<void()> &f)
{
    // Runs `f` on the UI thread and waits for it; gives up when the manager is being
    // destroyed. No lock the UI thread takes is held while waiting. The request lives on this
    // stack and is handed over through our own queue, so the hand-off is visible to race
    // checkers; the posted call carries no data.
    UiRequest request{f};
    {
        // The event mutex guards the queue, and the wait below gives it up, so the UI thread can
        // take the request out.
        std::lock_guard lk(m_eventMutex);
        m_uiRequests.push_back(&request);
    }
    QMetaObject::invokeMethod(this, "runUiRequests", Qt::QueuedConnection);
    std::unique_lock lk(m_eventMutex);
    // The same condition variable also serves wake() and other requests, so the wait tests its own
    // done flag each time.
    m_eventCv.wait(lk, [&] { return request.done || m_terminated.load(); });
    if (!request.done) {
        // Destruction has begun on the UI thread, which therefore is not running requests.
        auto it = std::find(m_uiRequests.begin(), m_uiRequests.end(), &request);
        // The request lives on this stack, so it must leave the queue before the function returns.
        if (it != m_uiRequests.end())
            m_uiRequests.erase(it);
    }
    return request.done && !m_terminated;
}

void CodeManager::runUiRequests()
{
    // Drains the queue, so one posted call may serve several workers and the calls posted by the
    // others then find it empty.
    for (;;) {
        UiRequest *request = nullptr;
        {
            std::lock_guard lk(m_eventMutex);
            if (m_uiRequests.empty())
                return;
            request = m_uiRequests.front();
            m_uiRequests.pop_front();
        }
        // Runs without the event mutex, because the function takes the list lock and may call
        // wake(), which needs that mutex.
        if (!m_terminated)
            request->run();
        {
            std::lock_guard lk(m_eventMutex);
            // Once done is set and the mutex released, the worker may return and the request is
            // gone; it must not be touched after this block.
            request->done = true;
        }
        m_eventCv.notify_all();
    }
}

void CodeManager::reportProcess(const QString &name, CodeProcessState state)
{
    // The window does not listen: no queue, no wake-up.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&CodeManager::fileProcessed);
    if (!isSignalConnected(signal))
        return;
    // Our own queue rather than a queued signal: one posted call drains every report made
    // meanwhile, and the hand-over is visible to race checkers.
    bool post = false;
    {
        std::lock_guard lk(m_eventMutex);
        post = m_reports.empty();
        m_reports.push_back({name, state});
    }
    if (post)
        QMetaObject::invokeMethod(this, "runReports", Qt::QueuedConnection);
}

void CodeManager::runReports()
{
    std::vector<Report> reports;
    {
        std::lock_guard lk(m_eventMutex);
        reports.swap(m_reports);
    }
    for (const Report &r : reports)
        emit fileProcessed(r.name, r.state);
}

CodeManager::Entry *CodeManager::takeNextEntry(Worker *worker, QString *name,
                                               WebStartMode *mode, bool *open)
{
    // Read before the list: a file queued after this read raises the generation again, so
    // the next look starts from the front.
    const quint64 generation = m_workGeneration.load();
    std::lock_guard lock(m_listLock);
    // Entries before the point where this worker last stopped looking were taken, parsed or
    // busy then; nothing made one takeable since unless the layout or generation moved. A
    // load of thousands of files so costs one pass over the list, not one per file.
    size_t i = 0;
    if (worker->scanLayout == m_layout && worker->scanGeneration == generation)
        i = std::min(worker->scanFrom, m_files.size());
    worker->scanLayout = m_layout;
    worker->scanGeneration = generation;
    for (; i < m_files.size(); ++i) {
        Entry *e = m_files[i];
        // A published entry queued again by an edit stays with its worker until that worker
        // lets go of it (it may still be finishing the last parse).
        if (e->state != FileWaiting || e->busy)
            continue;
        worker->scanFrom = i + 1;
        e->state = FileParsing;
        e->busy = true;
        e->again = false;
        *name = e->fileName;
        *open = e->isOpen && e->editor;
        *mode = StartMarkup;
        if (e->fileName.endsWith(QLatin1String(".css"), Qt::CaseInsensitive))
            *mode = StartCss;
        else if (e->fileName.endsWith(QLatin1String(".js"), Qt::CaseInsensitive))
            *mode = StartScript;
        // An open editor's own language is asked on the UI thread, with its lines.
        return e;
    }
    worker->scanFrom = m_files.size();
    return nullptr;
}

void CodeManager::processEntry(Worker *worker, Entry *e, const QString &name,
                               WebStartMode mode, bool open)
{
    reportProcess(name, CodeProcessState::Begin);
    enum { Success, Retry, Failed } outcome = Failed;
    QString text; // the text, viewed line by line
    std::vector<QStringView> views;
    bool haveText = false;
    if (open) {
        QByteArray bytes; // an open editor's text, copied on the UI thread, decoded here
        callOnUi([&] {
            std::lock_guard lock(m_listLock);
            if (e->state == FileParsing && e->isOpen && e->editor) {
                bytes = e->editor->textUtf8();
                if (mode == StartMarkup)
                    mode = e->editor->startMode();
                haveText = true;
            }
        });
        outcome = haveText ? Success : Retry;
        if (haveText) {
            text = QString::fromUtf8(bytes);
            bytes = QByteArray();
            views = codeSplitLineViews(text);
        }
    } else {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError) {
                CodeFileDecoder decoder;
                {
                    std::lock_guard lock(m_decoderLock);
                    decoder = m_decoder;
                }
                text = decoder(bytes);
                views = codeSplitLineViews(text);
                haveText = true;
            }
        }
        outcome = haveText ? Success : Failed;
    }
    std::unique_ptr<CodeFileContainer> model;
    if (haveText) {
        reportProcess(name, CodeProcessState::Processing);
        {
            std::lock_guard lock(m_parseLock);
            if (worker->optionsGeneration != m_optionsGeneration) {
                worker->parser->setLexerOptions(m_lexerOptions);
                worker->optionsGeneration = m_optionsGeneration;
            }
        }
        if (worker->spares.empty()) {
            model = std::make_unique<CodeFileContainer>(m_items.get());
        } else {
            model = std::move(worker->spares.back());
            worker->spares.pop_back();
        }
        // A closed file keeps only its declarations: its bodies are neither made nor kept.
        worker->parser->setDeclarationsOnly(!open);
        worker->parser->parse(views, model.get(), mode);
        if (!open)
            model->freeBodies();
    } else {
        reportProcess(name, CodeProcessState::Failed);
    }
    // A big file's text and the model it replaces leave hundreds of megabytes of free heap
    // behind, spread over the threads' arenas, that the allocator would keep for the process:
    // given back once the batch's old models are freed.
    if (text.size() >= kReleaseHeapAfterChars)
        worker->releaseHeap = true;
    views = {};
    text = QString();

    {
        std::lock_guard lock(m_listLock);
        if (e->state == FileDropped) {
            removeLocked(e);
            e = nullptr;
        } else if (outcome == Success) {
            // Stays "being parsed" until its batch is swapped in.
            worker->batch.push_back({e, name, std::move(model)});
            return;
        } else if (outcome == Retry) {
            e->state = FileWaiting;
            e->busy = false;
            moveToEnd(e);
        } else {
            e->state = FileDropped; // failed: kept, but invisible to look-ups
            auto h = m_byName.find(e->fileName);
            if (h != m_byName.end() && h.value() == e)
                m_byName.erase(h);
            e->busy = false;
        }
    }
    if (model) {
        model->clear();
        worker->spares.push_back(std::move(model));
    }
    ++worker->ended;
    if (outcome == Failed)
        ++worker->failed;
    reportProcess(name, CodeProcessState::End);
}

void CodeManager::publishBatch(Worker *worker)
{
    std::vector<Parsed> &batch = worker->batch;
    if (batch.empty() && worker->ended == 0)
        return;
    const int files = worker->ended + int(batch.size());
    const int failed = worker->failed;
    worker->ended = 0;
    worker->failed = 0;
    if (!m_terminated) {
        // One hand-off for the whole batch; each swap is O(1) on the UI thread.
        callOnUi([&] {
            {
                std::lock_guard lock(m_listLock);
                for (Parsed &p : batch) {
                    // Re-checked under the lock: a file removed since the parse is never
                    // revived.
                    if (p.entry->state != FileParsing)
                        continue;
                    std::swap(p.entry->container, p.model);
                    p.entry->state = FileParsed;
                    p.published = true;
                }
            }
            bool any = false;
            for (const Parsed &p : batch) {
                if (p.published) {
                    emit filePublished(p.name);
                    any = true;
                }
            }
            if (any)
                emit batchPublished();
            emit batchProcessed(files, failed);
        });
    }
    bool again = false;
    {
        std::lock_guard lock(m_listLock);
        for (Parsed &p : batch) {
            Entry *e = p.entry;
            e->busy = false;
            if (e->state == FileDropped) {
                removeLocked(e);
                continue;
            }
            if (e->again && e->state == FileParsed)
                e->state = FileWaiting; // changed while it was parsed
            e->again = false;
            again = again || e->state == FileWaiting; // queued again meanwhile
        }
    }
    if (again)
        wake();
    // The replaced models are freed here, not on the UI thread: freeing a big file's items
    // took the UI thread seconds.
    for (Parsed &p : batch) {
        if (p.model) {
            p.model->clear();
            if (worker->spares.size() < kBatchFiles)
                worker->spares.push_back(std::move(p.model));
            p.model.reset();
        }
        reportProcess(p.name, CodeProcessState::End);
    }
    batch.clear();
    if (std::exchange(worker->releaseHeap, false))
        releaseFreedHeap();
}

void CodeManager::threadMain(Worker *worker)
{
    {
        std::unique_lock lk(m_eventMutex);
        m_eventCv.wait_for(lk, std::chrono::seconds(30),
                           [&] { return m_startSignal || m_terminated.load(); });
    }
    quint64 seen = 0;
    while (!m_terminated) {
        {
            std::unique_lock lk(m_eventMutex);
            // Every worker wakes for new work (files queued before the start included).
            m_eventCv.wait(lk, [&] { return m_workGeneration != seen || m_terminated.load(); });
            seen = m_workGeneration;
        }
        if (m_terminated)
            break;
        if (m_busyWorkers.fetch_add(1) == 0)
            emit threadStatus(true);
        QString name;
        WebStartMode mode = StartMarkup;
        bool open = false;
        auto batchStart = std::chrono::steady_clock::now();
        while (!m_terminated) {
            Entry *e = takeNextEntry(worker, &name, &mode, &open);
            if (!e)
                break;
            if (worker->batch.empty() && worker->ended == 0)
                batchStart = std::chrono::steady_clock::now();
            processEntry(worker, e, name, mode, open);
            // Closed files are published together, a batch at a time; an editor's text at
            // once, since someone is looking at it.
            const int pause = m_waitAfterProcess.load();
            if (open || pause > 0 || worker->batch.size() >= kBatchFiles
                || std::chrono::steady_clock::now() - batchStart >= kBatchTime)
                publishBatch(worker);
            if (pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        publishBatch(worker);
        if (m_busyWorkers.fetch_sub(1) == 1)
            emit threadStatus(false);
    }
}

} // namespace tessellon
