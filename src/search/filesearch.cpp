/*
 * Searches files for a pattern on several threads and can replace the matches. One walker thread
 * turns the requested files and folders into paths on a bounded queue; workers take them, read
 * each file, search it and report. m_queueLock guards the queue and m_walkDone, while m_reportLock
 * guards the summary and lets one callback run at a time. Callbacks run on the job's own threads,
 * so a slow one holds up the other reports. A job starts once, and the last thread to end delivers
 * the summary.
 */
#include "search/filesearch.h"

#include "common/atomicfile.h"
#include "search/log.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon {

namespace {

constexpr qsizetype kQueueLimit = 4096; // paths waiting for a worker
constexpr int kMaxDepth = 256;

// Asked only about entries found inside a folder, so a folder the user names is walked even if it
// is called ".git".
bool isSkippedFolder(const char *name)
{
    return strcasecmp(name, "CVS") == 0 || strcasecmp(name, ".svn") == 0 ||
           strcasecmp(name, ".git") == 0 || strcasecmp(name, ".hg") == 0;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Reads a whole file into `buffer`, reusing its storage.
bool readWhole(const QString &path, QByteArray &buffer, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISREG(st.st_mode) ? errnoText(errno) : QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    // The reported size is just a first guess; the loop below reads until read() returns 0, so a
    // file that reports size 0 but has content is still read whole.
    buffer.resize(qsizetype(st.st_size));
    qsizetype have = 0;
    for (;;) {
        // A full buffer needs spare room even to see the end of the file: a 100-byte file fills
        // 100, grows to 65636, reads 0 and is cut back to 100.
        if (have == buffer.size())
            buffer.resize(have + 65536); // the file grew while we read it
        const ssize_t n = ::read(fd, buffer.data() + have, size_t(buffer.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    buffer.truncate(have);
    return true;
}

} // namespace

// The whole name must match, with case significant. On a mismatch the last '*' takes one more
// character and matching resumes after it. For "*.cpp" against "a.cpp.cpp", the first ".cpp" uses
// up the mask at position 5 with name left over, so the star grows until it covers "a.cpp" and the
// second ".cpp" ends both.
bool fileMaskMatches(QStringView mask, QStringView name)
{
    // Iterative glob with one backtrack point: linear in practice, no recursion.
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which can stand for nothing, may remain: "a*" matches
    // "a".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// "*.c; *.h;" gives "*.c" and "*.h"; pieces that are empty or only spaces vanish. An empty result
// used as the request's masks lets every file through.
QStringList splitFileMasks(const QString &masks)
{
    QStringList out;
    for (const QString &piece : masks.split(u';', Qt::SkipEmptyParts)) {
        QString mask = piece;
        mask.remove(u' ');
        if (!mask.isEmpty())
            out.append(mask);
    }
    return out;
}

FileSearchJob::FileSearchJob(FileSearchRequest request, FileSearchCallbacks callbacks)
    : m_request(std::move(request))
    , m_callbacks(std::move(callbacks))
    , m_matcher(m_request.pattern)
{
    if (!m_request.decoder)
        m_request.decoder = decodeFileTextDefault;
    const SearchPattern &pattern = m_request.pattern;
    // The byte needle is set only for plain, non-empty text whose characters all lie in 1 to 127.
    // Otherwise it stays empty, which turns off both the byte search and the byte filter.
    bool ascii = pattern.method == SearchMethod::Plain && !pattern.text.isEmpty();
    for (const QChar c : pattern.text)
        ascii = ascii && c.unicode() > 0 && c.unicode() < 0x80;
    // Case-insensitive "k" and "s" also match the Kelvin sign and the long s, which are not
    // ASCII: such patterns go without the byte filter.
    if (ascii && !pattern.caseSensitive &&
        pattern.text.contains(QLatin1Char('k'), Qt::CaseInsensitive))
        ascii = false;
    if (ascii && !pattern.caseSensitive &&
        pattern.text.contains(QLatin1Char('s'), Qt::CaseInsensitive))
        ascii = false;
    if (ascii) {
        m_asciiNeedle = pattern.text.toLatin1();
        m_asciiCaseless = !pattern.caseSensitive;
        // mayMatch() derives the upper-case first byte from this needle, so it has to be lower
        // case here.
        if (m_asciiCaseless)
            m_asciiNeedle = m_asciiNeedle.toLower();
    }
    if (!m_request.writer) {
        m_request.writer = [](const QString &path, const QByteArray &data, QString *error) {
            return writeFileAtomically(path, data, error);
        };
    }
}

// The threads use this object's members, so they must be joined before those go away. Because
// wait() joins, the job must not be destroyed from one of its own callbacks.
FileSearchJob::~FileSearchJob()
{
    cancel();
    wait();
}

bool FileSearchJob::start()
{
    // m_threads is not emptied after a run, so a second start() returns false even when the first
    // has finished.
    if (!m_matcher.isValid() || !m_threads.empty())
        return false;
    int workers = m_request.threads;
    if (workers <= 0) {
        // hardware_concurrency() may return 0 when the count is unknown; one worker is then the
        // minimum.
        workers = int(std::max(1u, std::thread::hardware_concurrency()));
        // Replacing waits on the disk (each file is synced before its rename), not on the
        // processor: more writes in flight let the file system commit them together.
        if (m_request.replace)
            workers = std::max(workers, 8);
    }
    // Set before the first thread exists, or a thread that ended at once would count down from the
    // wrong number. The extra one is the walker: 8 workers give 9.
    m_running = workers + 1;
    m_threads.emplace_back([this] { walk(); });
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
    return true;
}

// Only raises the flag and wakes the waiters; threads stop at their next check, so a file already
// being searched is completed and reported. No callback runs with m_queueLock held, so a callback
// may call this.
void FileSearchJob::cancel()
{
    {
        std::lock_guard lock(m_queueLock); // so that no waiter misses the wake-up
        m_cancel.store(true, std::memory_order_relaxed);
    }
    m_queueChanged.notify_all();
}

void FileSearchJob::wait()
{
    for (std::thread &t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

// Called on the walker thread only. Masks are tested against the part after the last '/', and one
// matching mask is enough.
void FileSearchJob::offer(const QString &path)
{
    if (!m_request.masks.isEmpty()) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QStringView name = QStringView(path).mid(slash + 1);
        bool any = false;
        for (const QString &mask : m_request.masks) {
            if (fileMaskMatches(mask, name)) {
                any = true;
                break;
            }
        }
        if (!any)
            return;
    }
    std::unique_lock lock(m_queueLock);
    // A full queue holds the walker back, so a huge tree never sits in memory as paths.
    m_queueChanged.wait(lock, [this] {
        return qsizetype(m_queue.size()) < kQueueLimit || isCancelled();
    });
    m_queue.push_back(path);
    // The walker is the only thread that waits for room and it is running here, so only workers
    // can be waiting and one wake-up per path is enough.
    m_queueChanged.notify_one();
}

void FileSearchJob::walk()
{
    for (const QString &file : m_request.files) {
        if (isCancelled())
            break;
        offer(file);
    }
    for (QString folder : m_request.folders) {
        if (isCancelled())
            break;
        // "/src//" becomes "/src", while "/" keeps its one slash.
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        walkFolder(folder, 0);
    }
    {
        // The flag changes under the lock so that a worker cannot test it, find it false and then
        // sleep through the wake-up below.
        std::lock_guard lock(m_queueLock);
        m_walkDone = true;
    }
    m_queueChanged.notify_all();
    finishOne();
}

// Queues the regular files of one folder, then descends into its subfolders. The folders the user
// named have depth 0, so levels 0 to 256 are read and deeper ones are left out.
void FileSearchJob::walkFolder(const QString &folder, int depth)
{
    if (depth > kMaxDepth)
        return;
    const QByteArray native = QFile::encodeName(folder);
    // The folder named by the user is entered even when it is a link; below it links are
    // followed only when asked.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::lock_guard lock(m_reportLock);
        ++m_summary.filesFailed;
        if (m_callbacks.fileFailed)
            m_callbacks.fileFailed(folder, errnoText(errno));
        return;
    }
    struct stat st {};
    // Device and inode identify a folder whatever path led to it. If both "a" and "a/b" are
    // requested with subfolders on, "a/b" is walked once. The set needs no lock because only the
    // walker uses it.
    if (::fstat(fd, &st) == 0 &&
        !m_seenFolders.insert({quint64(st.st_dev), quint64(st.st_ino)}).second) {
        ::close(fd); // already walked (a link loop, or a link to a folder seen before)
        return;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Keeps entries of the root folder from getting a double slash, as in "//etc".
    const QString prefix = folder == QLatin1String("/") ? folder : folder + u'/';
    QStringList subfolders;
    while (dirent *entry = ::readdir(dir)) {
        if (isCancelled())
            break;
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = entry->d_type;
        // Some file systems do not fill in d_type, so an unknown type is looked up like a link.
        // The first lookup does not follow links, which is how a link is recognised.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat es {};
            if (::fstatat(dirfd(dir), name, &es, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISLNK(es.st_mode)) {
                if (!m_request.followSymlinks) {
                    std::lock_guard lock(m_reportLock);
                    if (m_callbacks.fileSkipped)
                        m_callbacks.fileSkipped(prefix + QFile::decodeName(name),
                                                QStringLiteral("symbolic link not followed"));
                    continue;
                }
                if (::fstatat(dirfd(dir), name, &es, 0) != 0)
                    continue; // dangling link
            }
            // Sockets, pipes and devices end up as DT_UNKNOWN, which is neither queued nor walked.
            type = S_ISDIR(es.st_mode) ? DT_DIR : S_ISREG(es.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (m_request.includeSubfolders && !isSkippedFolder(name))
                subfolders.append(prefix + QFile::decodeName(name));
        } else if (type == DT_REG) {
            offer(prefix + QFile::decodeName(name));
        }
    }
    ::closedir(dir);
    // Descending waits until the folder is closed, so the walk holds one folder descriptor open
    // however deep the tree is.
    for (const QString &sub : subfolders) {
        if (isCancelled())
            break;
        walkFolder(sub, depth + 1);
    }
}

void FileSearchJob::work()
{
    // One buffer per worker, passed to each searchFile() call so that its storage is reused from
    // file to file.
    QByteArray buffer;
    for (;;) {
        QString path;
        {
            std::unique_lock lock(m_queueLock);
            m_queueChanged.wait(lock, [this] {
                return !m_queue.empty() || m_walkDone || isCancelled();
            });
            // An empty queue after the wait means the walk is done, so workers drain what is
            // queued before leaving. After a cancel the remaining paths are dropped.
            if (isCancelled() || m_queue.empty())
                break;
            path = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The walker and the workers sleep on the same condition; waking just one could pick a
        // worker and leave the walker asleep although there is room.
        m_queueChanged.notify_all();
        searchFile(path, buffer);
        // A huge file must not keep its buffer for the rest of the run.
        if (buffer.capacity() > (64 << 20))
            buffer = QByteArray();
    }
    m_queueChanged.notify_all();
    finishOne();
}

// A cheap test to spare decoding: false means the needle cannot occur, true only that the file has
// to be decoded and searched properly.
bool FileSearchJob::mayMatch(const QByteArray &bytes) const
{
    if (m_asciiNeedle.isEmpty())
        return true;
    // UTF-16 (by mark, or by the zero bytes the editor takes for it) holds ASCII differently.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        return true;
    // Looks at the first four bytes only: "a", 0, "b", 0 counts as UTF-16 without a mark.
    if (n >= 4 && ((p[1] == 0 && p[3] == 0) || (p[0] == 0 && p[2] == 0)))
        return true;
    // UTF-8 and the single-byte code pages hold ASCII as itself, and an ASCII byte is never
    // part of a longer UTF-8 sequence.
    const char *needle = m_asciiNeedle.constData();
    const size_t m = size_t(m_asciiNeedle.size());
    if (!m_asciiCaseless)
        return memmem(bytes.constData(), size_t(n), needle, m) != nullptr;
    const uchar first = uchar(needle[0]);
    const uchar firstUpper = uchar(std::toupper(first));
    // The bound keeps the comparison inside the buffer. strncasecmp() would stop at a zero byte,
    // but the needle has none, so a hit covers its full length.
    for (qsizetype i = 0; i + qsizetype(m) <= n; ++i) {
        if (p[i] != first && p[i] != firstUpper)
            continue;
        if (strncasecmp(reinterpret_cast<const char *>(p + i), needle, m) == 0)
            return true;
    }
    return false;
}

void FileSearchJob::searchAsciiBytes(const QByteArray &bytes, SearchFileResult &result) const
{
    const char *d = bytes.constData();
    const size_t n = size_t(bytes.size());
    const char *needle = m_asciiNeedle.constData();
    const size_t m = size_t(m_asciiNeedle.size());
    const bool words = m_request.pattern.wholeWords;
    const auto isWord = [](char c) { return std::isalnum(uchar(c)) || c == '_'; };
    // The next hit at or after `from` (whole words checked), or n.
    const auto next = [&](size_t from) -> size_t {
        while (from + m <= n) {
            const void *hit = memmem(d + from, n - from, needle, m);
            if (!hit)
                return n;
            const size_t at = size_t(static_cast<const char *>(hit) - d);
            if (!words || ((at == 0 || !isWord(d[at - 1])) && (at + m >= n || !isWord(d[at + m]))))
                return at;
            // A rejected hit moves the search by one byte, not by the needle length, so an
            // overlapping candidate is still tried. For the whole word "foo" in "foobar foo", the
            // hit at 0 fails and the one at 7 is returned.
            from = at + 1;
        }
        return n;
    };
    int line = 0;
    size_t lineStart = 0;
    size_t at = next(0);
    while (at < n) {
        // Lines between the last hit line and this one are only counted.
        for (;;) {
            const void *nl = std::memchr(d + lineStart, '\n', at - lineStart);
            if (!nl)
                break;
            lineStart = size_t(static_cast<const char *>(nl) - d) + 1;
            ++line;
        }
        const void *nl = std::memchr(d + at, '\n', n - at);
        const size_t lineEnd = nl ? size_t(static_cast<const char *>(nl) - d) : n;
        SearchLineResult r{line, QString::fromLatin1(d + lineStart, qsizetype(lineEnd - lineStart)),
                           {}};
        while (at < lineEnd) {
            r.spans.append(MatchSpan{qsizetype(at - lineStart), qsizetype(m)});
            // Continues after the whole match, so spans do not overlap: "aa" in "aaaa" gives 0 and
            // 2.
            at = next(at + m);
        }
        result.matchCount += int(r.spans.size());
        result.lines.append(std::move(r));
        if (lineEnd >= n)
            break;
        lineStart = lineEnd + 1;
        ++line;
        if (at < lineStart)
            at = next(lineStart);
    }
}

void FileSearchJob::searchFile(const QString &path, QByteArray &buffer)
{
    // An open document is handed to its callback before the disk is touched, and is counted
    // neither as searched nor as failed.
    if (m_request.openDocuments.contains(path)) {
        std::lock_guard lock(m_reportLock);
        if (m_callbacks.openDocument)
            m_callbacks.openDocument(path);
        return;
    }
    QString error;
    if (!readWhole(path, buffer, &error)) {
        std::lock_guard lock(m_reportLock);
        ++m_summary.filesFailed;
        if (m_callbacks.fileFailed)
            m_callbacks.fileFailed(path, error);
        return;
    }
    if (looksBinary(buffer)) {
        std::lock_guard lock(m_reportLock);
        ++m_summary.filesBinary;
        if (m_callbacks.fileSkipped)
            m_callbacks.fileSkipped(path, QStringLiteral("binary file"));
        return;
    }
    SearchFileResult result;
    result.fileName = path;
    bool ascii = false;
    // hasNoCrOrNul() fills in `ascii`, so it has to stand before the test of that flag.
    if (!m_asciiNeedle.isEmpty() && !m_asciiCaseless && hasNoCrOrNul(buffer, &ascii) && ascii) {
        // ASCII text with LF breaks: searched as bytes, only hit lines become text.
        searchAsciiBytes(buffer, result);
    } else if (mayMatch(buffer)) {
        const DecodedFileText decoded = m_request.decoder(buffer);
        searchText(m_matcher, decoded.text, result);
    }

    bool failed = false;
    bool changed = false;
    // The search pass decides whether a replacement is tried at all, so files without a match are
    // neither run through the replacer nor written.
    if (m_request.replace && result.matchCount > 0) {
        ReplaceOutcome outcome =
            replaceInFileBytes(buffer, m_matcher, m_request.replaceText, m_request.decoder);
        outcome.result.fileName = path;
        if (outcome.status == ReplaceOutcome::Status::Failed) {
            failed = true;
            error = outcome.error;
        } else if (outcome.status == ReplaceOutcome::Status::Changed) {
            // Written only when something changed, through a temporary file and a rename.
            if (m_request.writer(path, outcome.bytes, &error))
                changed = true;
            else
                failed = true;
        }
        // The replacer's own result takes the place of the search result, so the counts and lines
        // reported below come from the replacement pass.
        result = std::move(outcome.result);
    }

    // Held to the end of the function, so the counters and the callbacks for this file stay
    // together. A failed replacement counts as both searched and failed, whereas an unreadable
    // file returned earlier and counts only as failed.
    std::lock_guard lock(m_reportLock);
    ++m_summary.filesSearched;
    if (failed) {
        ++m_summary.filesFailed;
        if (m_callbacks.fileFailed)
            m_callbacks.fileFailed(path, error);
    } else if (result.matchCount > 0) {
        ++m_summary.filesMatched;
        m_summary.matches += result.matchCount;
        if (changed)
            ++m_summary.filesChanged;
        if (m_callbacks.fileResult)
            m_callbacks.fileResult(result);
    }
    if (m_callbacks.progress)
        m_callbacks.progress(m_summary.filesSearched);
}

// Each thread calls this last. The one that brings the count to 0 reports the summary, when no
// other thread can still change it.
void FileSearchJob::finishOne()
{
    std::lock_guard lock(m_reportLock);
    if (--m_running > 0)
        return;
    m_summary.cancelled = isCancelled();
    if (m_callbacks.finished)
        m_callbacks.finished(m_summary);
    // Set after the callback, so whoever sees it true knows that `finished` has already returned.
    m_finished.store(true);
}

} // namespace tessellon
