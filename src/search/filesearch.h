#pragma once

#include "search/filetext.h"
#include "search/searchresults.h"
#include "search/textmatcher.h"

#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tessellon {

// True when `name` fits `mask`: "*" any run of characters (also none), "?" exactly one;
// everything else compares exactly (case matters).
bool fileMaskMatches(QStringView mask, QStringView name);
// The masks of a ";"-separated list; empty pieces and blanks are dropped.
QStringList splitFileMasks(const QString &masks);

// What one search over files does.
struct FileSearchRequest {
    SearchPattern pattern;
    bool replace = false;
    QString replaceText;
    QStringList folders; // walked (the folder scope)
    QStringList files;   // searched as given (the project scope)
    QStringList masks;   // empty: every file
    bool includeSubfolders = true;
    bool followSymlinks = false;
    // Files open in an editor: reported through `openDocument` instead of being read or
    // written, so their unsaved text is what gets searched and replaced.
    QSet<QString> openDocuments;
    FileTextDecoder decoder; // the editor's decoding; a simple default when empty
    // Writes a changed file; `writeFileAtomically` when empty.
    std::function<bool(const QString &path, const QByteArray &data, QString *error)> writer;
    int threads = 0;         // 0: one per core (at least 8 when replacing)
};

struct FileSearchSummary {
    int filesSearched = 0;
    int filesMatched = 0;
    int matches = 0;
    int filesChanged = 0;  // replace: files written
    int filesFailed = 0;   // unreadable, or (replace) not written
    int filesBinary = 0;   // skipped as binary
    bool cancelled = false;
};

// Reports of a running search. Every call comes from a worker thread, one at a time (the job
// serialises them), so a receiver needs no lock of its own but must not touch widgets.
struct FileSearchCallbacks {
    std::function<void(const SearchFileResult &)> fileResult;
    std::function<void(const QString &path, const QString &reason)> fileSkipped;
    std::function<void(const QString &path, const QString &error)> fileFailed;
    std::function<void(const QString &path)> openDocument;
    std::function<void(int filesSearched)> progress;
    std::function<void(const FileSearchSummary &)> finished; // last call, once
};

// Find all or replace all over files: one thread walks the folders, worker threads (one per
// core) read, search and write files. The walk does not follow symbolic links unless asked,
// never enters "CVS", ".svn", ".git" or ".hg" folders (any case) and never visits a folder
// twice. Memory is bounded by the files in flight, not by the tree.
class FileSearchJob
{
public:
    FileSearchJob(FileSearchRequest request, FileSearchCallbacks callbacks);
    ~FileSearchJob(); // cancels and waits

    // False (and nothing runs) when the pattern is invalid; see errorString().
    bool start();
    void cancel();
    bool isCancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    void wait();
    bool isFinished() const { return m_finished.load(); }
    QString errorString() const { return m_matcher.errorString(); }

private:
    void walk();
    void walkFolder(const QString &folder, int depth);
    void offer(const QString &path);
    void work();
    void searchFile(const QString &path, QByteArray &buffer);
    void finishOne();
    bool mayMatch(const QByteArray &bytes) const;
    void searchAsciiBytes(const QByteArray &bytes, SearchFileResult &result) const;

    FileSearchRequest m_request;
    FileSearchCallbacks m_callbacks;
    TextMatcher m_matcher;
    // Plain ASCII patterns are first looked for in the bytes of files in ASCII-compatible
    // encodings, so files without a match are never decoded.
    QByteArray m_asciiNeedle;
    bool m_asciiCaseless = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<QString> m_queue;
    bool m_walkDone = false;
    std::set<std::pair<quint64, quint64>> m_seenFolders; // walker thread only

    std::mutex m_reportLock; // serialises callbacks and guards m_summary
    FileSearchSummary m_summary;
    int m_running = 0; // threads still working, under m_reportLock

    std::vector<std::thread> m_threads;
};

} // namespace tessellon
