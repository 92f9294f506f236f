/*
 * Carries out find and replace commands, in editors through SearchEditor or over files through a
 * FileSearchJob. execute() checks the settings and sends the command on by kind and scope. Work in
 * an editor is done when the call returns; a file search runs on, and its worker threads post
 * their reports to this object's thread, where results are stored and signals emitted. m_job is
 * set from a successful start until jobFinished() and tells the other methods that a search is
 * running. Files open in an editor come back through openDocumentReached(), so their unsaved text
 * is used.
 */
#include "search/searchengine.h"

#include "search/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessellon {

namespace {

// A piece of one line that the operation covers: [from, to) in UTF-16 columns.
struct Segment {
    int line;
    int from;
    int to;
};

// The lines (or parts of lines) an operation covers, from the selection, the caret or the
// whole document.
QList<Segment> segmentsBetween(const SearchEditor &editor, TextPosition lo, TextPosition hi)
{
    QList<Segment> out;
    for (int line = lo.line; line <= hi.line && line < editor.lineCount(); ++line) {
        const int length = int(editor.lineText(line).size());
        const int from = line == lo.line ? std::min(lo.column, length) : 0;
        const int to = line == hi.line ? std::min(hi.column, length) : length;
        // Empty pieces are kept, so a pattern that matches an empty line can still be tried on
        // one.
        if (to >= from)
            out.append(Segment{line, from, to});
    }
    return out;
}

TextPosition documentEnd(const SearchEditor &editor)
{
    // An editor that reports no lines is treated as having one, so the result is not line -1.
    const int last = std::max(0, editor.lineCount() - 1);
    return TextPosition{last, int(editor.lineText(last).size())};
}

} // namespace

SearchEngine::SearchEngine(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<tessellon::FileSearchSummary>();
}

SearchEngine::~SearchEngine()
{
    // The threads are joined here and not left to member destruction, because the callbacks use
    // this object from the workers until the join is over. Cancelling first keeps the wait short.
    if (m_job)
        m_job->cancel();
    m_job.reset(); // joins the threads; their queued reports die with this object
}

QString SearchEngine::noMatchMessage(const QString &text)
{
    return tr("No matches were found for") + QStringLiteral(" \"") + text + u'"';
}

bool SearchEngine::loadSettings(const QString &path)
{
    // Only a Damaged result counts as failure; any other load result returns true.
    return m_settings.load(path) != SearchSettings::LoadResult::Damaged;
}

bool SearchEngine::saveSettings(const QString &path) const
{
    QString error;
    if (m_settings.save(path, &error))
        return true;
    qCWarning(lcSearch) << "cannot save" << path << ":" << error;
    return false;
}

bool SearchEngine::execute(int kind)
{
    // Checked before the cast, so a number outside 1 to 6 does not become a SearchKind.
    if (kind < 1 || kind > 6)
        return false;
    return execute(SearchKind(kind));
}

// Returns true only when a single find or a prompted replace ran and met no match. Find all,
// replace all, an empty search text and an invalid pattern all return false, so false does not
// mean that something was found.
bool SearchEngine::execute(SearchKind kind)
{
    const bool all = kind == SearchKind::FindAll || kind == SearchKind::ReplaceAll;
    if (m_job && all) {
        emit message(tr("A search in files is still running."));
        return false;
    }
    // While files are searched their results stay; a find in the document may still run.
    if (!m_job) {
        // m_kind must keep the value of the running job: openDocumentReached() reads it later to
        // choose between finding and replacing, and a find next in between must not change that
        // choice.
        m_kind = kind;
        m_results.clear();
        emit resultsCleared();
    }
    if (m_settings.searchText.isEmpty())
        return false;
    // Tested once here, so the methods called below build their own matcher from the same settings
    // without checking it again.
    const TextMatcher probe(m_settings.pattern());
    if (!probe.isValid()) {
        emit message(tr("Invalid search expression: %1").arg(probe.errorString()));
        return false;
    }
    const SearchScope scope = m_settings.scope;
    if (all) {
        if (scope == SearchScope::ProjectFiles || scope == SearchScope::Directory) {
            // The return value is not needed: a failed start has already sent its message, and
            // results arrive later through signals.
            startFileSearch(kind);
            return false;
        }
        QList<SearchDocumentRef> docs;
        if (scope == SearchScope::OpenDocuments) {
            if (allDocuments)
                docs = allDocuments();
        } else if (currentDocument) {
            docs.append(currentDocument());
        }
        for (const SearchDocumentRef &doc : docs) {
            if (!doc.editor)
                continue;
            // For all open documents the last argument of the replace makes it ignore selection
            // and caret and leave out the "no matches" message, which would otherwise come once
            // per document.
            if (kind == SearchKind::FindAll)
                findAllInDocument(doc.fileName, doc.editor.get());
            else
                replaceAllInDocument(doc.fileName, doc.editor.get(),
                                     scope == SearchScope::OpenDocuments);
        }
        return false;
    }
    const SearchDocumentRef doc = currentDocument ? currentDocument() : SearchDocumentRef{};
    if (!doc.editor)
        return false;
    if (kind == SearchKind::Replace)
        return replaceInDocument(doc.editor.get(), true);
    return findInDocument(doc.editor.get(), kind);
}

bool SearchEngine::findInDocument(SearchEditor *editor, SearchKind kind)
{
    const TextMatcher matcher(m_settings.pattern());
    // The two conditions cancel out: with "search backward" on, find previous gives true != true,
    // which is a forward search.
    const bool backwards = m_settings.searchBackward != (kind == SearchKind::FindPrevious);
    // A first find starts at the edge of the scope, while find next and find previous go on from
    // the selection or caret.
    const bool entireScope = kind != SearchKind::FindNext && kind != SearchKind::FindPrevious &&
                             m_settings.scope != SearchScope::DocumentFromCaret;
    TextPosition lo{0, 0};
    TextPosition hi = documentEnd(*editor);
    // Without a selection both ends are the caret, so the code below needs no separate case.
    TextPosition selFrom = editor->caret();
    TextPosition selTo = selFrom;
    if (editor->hasSelection())
        editor->selection(&selFrom, &selTo);
    if (m_settings.scope == SearchScope::Selection && editor->hasSelection()) {
        lo = selFrom;
        hi = selTo;
    }
    // With columns 4 to 9 selected, a forward search goes on from 9 and a backward one from 4, so
    // the selected match is not found again.
    TextPosition start = entireScope ? (backwards ? hi : lo) : (backwards ? selFrom : selTo);
    start = std::clamp(start, lo, hi);

    // The range runs from the start to the edge of the scope in the search direction; there is no
    // wrapping around to the other side.
    const QList<Segment> segments = backwards ? segmentsBetween(*editor, lo, start)
                                              : segmentsBetween(*editor, start, hi);
    std::optional<std::pair<int, MatchSpan>> found;
    if (!backwards) {
        for (const Segment &s : segments) {
            const QString line = editor->lineText(s.line);
            // The line is cut at the end of the range but not at its start; the start goes in as
            // an offset, so the match columns are those of the whole line.
            const auto m = matcher.findNext(QStringView(line).left(s.to), s.from);
            if (m) {
                found = std::make_pair(s.line, *m);
                break;
            }
        }
    } else {
        for (qsizetype i = segments.size() - 1; i >= 0 && !found; --i) {
            const Segment &s = segments[i];
            const QString line = editor->lineText(s.line);
            const auto m = matcher.findLast(QStringView(line).left(s.to), s.to);
            // A match that begins before the range is refused. Earlier matches on the line would
            // begin further left still, so the search moves on to the line above.
            if (m && m->start >= s.from)
                found = std::make_pair(s.line, *m);
        }
    }
    if (!found) {
        emit message(noMatchMessage(m_settings.searchText));
        // The selection collapses to the end that lies in the search direction, which is where a
        // repeated search would start.
        const TextPosition at = backwards ? selFrom : selTo;
        editor->select(at, at);
        return true;
    }
    const int line = found->first;
    const MatchSpan span = found->second;
    const TextPosition from{line, int(span.start)};
    const TextPosition to{line, int(span.start + span.length)};
    // The caret goes to the far side in the search direction. This matters for an empty match,
    // which leaves no selection, so the next find starts from the caret.
    editor->select(from, to, !backwards);
    return false;
}

// Walks the range match by match and asks about each until the answer is YesToAll or Cancel. With
// `prompt` false nothing is asked and the walk is forward. Returns true when no match was met at
// all; declined matches count as met.
bool SearchEngine::replaceInDocument(SearchEditor *editor, bool prompt)
{
    const TextMatcher matcher(m_settings.pattern());
    TextPosition lo{0, 0};
    TextPosition hi = documentEnd(*editor);
    // A selection scope without a selection keeps the whole document as its range.
    if (m_settings.scope == SearchScope::Selection && editor->hasSelection())
        editor->selection(&lo, &hi);
    else if (m_settings.scope == SearchScope::DocumentFromCaret)
        lo = editor->caret();
    const QString &with = m_settings.replaceText;
    int found = 0;
    bool toAll = !prompt;
    // Prompted replacing follows "Search backward" where that option applies: from the
    // selection's end, or from the caret to the start of the document.
    const bool backwards = prompt && m_settings.searchBackward &&
                           (m_settings.scope == SearchScope::Selection ||
                            m_settings.scope == SearchScope::DocumentFromCaret);
    if (backwards && m_settings.scope == SearchScope::DocumentFromCaret) {
        hi = editor->caret();
        lo = TextPosition{0, 0};
    }
    if (backwards) {
        TextPosition pos = hi;
        // The whole walk, questions included, is one undo step, so each way out of the loop must
        // reach endUndoAction() below.
        editor->beginUndoAction();
        for (;;) {
            // Read again on each pass, because the previous pass may have changed this line.
            const QString line = editor->lineText(pos.line);
            const int begin = pos.line == lo.line ? lo.column : 0;
            const int end = std::min<int>(pos.column, int(line.size()));
            const auto m = end >= begin ? matcher.findLast(QStringView(line), end)
                                        : std::optional<MatchSpan>();
            if (!m || m->start < begin) {
                if (pos.line <= lo.line)
                    break;
                // Nothing left on this line, so the walk goes on from the end of the line above.
                pos = TextPosition{pos.line - 1, int(editor->lineText(pos.line - 1).size())};
                continue;
            }
            ++found;
            const QString replacement = matcher.replacement(line, *m, with);
            const TextPosition from{pos.line, int(m->start)};
            const TextPosition to{pos.line, int(m->start + m->length)};
            // Text before the match is never changed, so the next place is simply its start;
            // an empty match steps one character back so the search never stands still.
            const int next = int(m->start) - (m->length > 0 ? 0 : 1);
            // A match that already equals its replacement counts as found but is neither asked
            // about nor written.
            const bool same = QStringView(line).mid(m->start, m->length) == replacement;
            bool replace = !same;
            if (replace && !toAll) {
                editor->select(from, to);
                const ReplaceAnswer answer =
                    confirmReplace ? confirmReplace(editor, line.mid(m->start, m->length))
                                   : ReplaceAnswer::Cancel;
                // Cancel leaves the loop only; replacements made so far stay and the undo step is
                // still closed.
                if (answer == ReplaceAnswer::Cancel)
                    break;
                replace = answer != ReplaceAnswer::No;
                toAll = answer == ReplaceAnswer::YesToAll;
            }
            if (replace) {
                editor->replace(from, to, replacement);
                editor->select(from, from);
            }
            // An empty match at column 0 gives next = -1, which lies before the line, so the walk
            // moves up or ends on the first line of the range.
            if (next < begin) {
                if (pos.line <= lo.line)
                    break;
                pos = TextPosition{pos.line - 1, int(editor->lineText(pos.line - 1).size())};
            } else {
                pos = TextPosition{pos.line, next};
            }
        }
        editor->endUndoAction();
        if (found == 0) {
            emit message(noMatchMessage(m_settings.searchText));
            return true;
        }
        return false;
    }
    TextPosition pos = lo;
    editor->beginUndoAction();
    // Positions compare by line and then by column. `hi` is moved along with edits on its own
    // line, so the test stays right while the text grows or shrinks.
    while (pos <= hi) {
        const QString line = editor->lineText(pos.line);
        const int end = pos.line == hi.line ? std::min<int>(hi.column, int(line.size()))
                                            : int(line.size());
        // Cutting the line at `end` keeps a match from reaching past the range on its last line.
        const auto m = matcher.findNext(QStringView(line).left(end), pos.column);
        if (!m) {
            if (pos.line >= hi.line)
                break;
            pos = TextPosition{pos.line + 1, 0};
            continue;
        }
        ++found;
        const QString replacement = matcher.replacement(line, *m, with);
        const TextPosition from{pos.line, int(m->start)};
        const TextPosition to{pos.line, int(m->start + m->length)};
        const int step = m->length > 0 ? 0 : 1; // never stand still on an empty match
        if (QStringView(line).mid(m->start, m->length) == replacement) {
            pos = TextPosition{pos.line, int(m->start + m->length) + step};
            continue; // nothing would change: not even asked
        }
        if (!toAll) {
            editor->select(from, to);
            const ReplaceAnswer answer =
                confirmReplace ? confirmReplace(editor, line.mid(m->start, m->length))
                               : ReplaceAnswer::Cancel;
            if (answer == ReplaceAnswer::Cancel)
                break;
            if (answer == ReplaceAnswer::No) {
                pos = TextPosition{pos.line, int(m->start + m->length) + step};
                continue;
            }
            toAll = answer == ReplaceAnswer::YesToAll;
        }
        editor->replace(from, to, replacement);
        const int delta = int(replacement.size() - m->length);
        // Replacing "cat" by "horse" on the last line moves an end column of 20 to 22. Edits on
        // earlier lines leave this column alone.
        if (pos.line == hi.line)
            hi.column += delta;
        // The search goes on behind the inserted text, so replacing "a" by "aa" does not match its
        // own output: a match at 0 continues at 2.
        pos = TextPosition{pos.line, int(m->start + replacement.size()) + step};
        editor->select(TextPosition{from.line, from.column + int(replacement.size())},
                       TextPosition{from.line, from.column + int(replacement.size())});
    }
    editor->endUndoAction();
    if (found == 0) {
        emit message(noMatchMessage(m_settings.searchText));
        return true;
    }
    return false;
}

void SearchEngine::findAllInDocument(const QString &fileName, SearchEditor *editor)
{
    const TextMatcher matcher(m_settings.pattern());
    QStringList lines;
    int first = 0;
    const int count = editor->lineCount();
    if (m_settings.scope == SearchScope::Selection) {
        if (editor->hasSelection()) {
            TextPosition from, to;
            editor->selection(&from, &to);
            // The line number of the first collected entry; searchLines() gets it so that results
            // and marks carry the document's line numbers and not positions in the list.
            first = from.line;
            for (const Segment &s : segmentsBetween(*editor, from, to))
                lines.append(editor->lineText(s.line).mid(s.from, s.to - s.from));
        }
    } else if (m_settings.scope == SearchScope::DocumentFromCaret) {
        const int caretLine = editor->caret().line;
        first = m_settings.searchBackward ? 0 : caretLine;
        const int last = m_settings.searchBackward ? caretLine : count - 1;
        for (int i = first; i <= last; ++i)
            lines.append(editor->lineText(i));
    } else {
        for (int i = 0; i < count; ++i)
            lines.append(editor->lineText(i));
    }
    SearchFileResult result;
    result.fileName = fileName;
    searchLines(matcher, lines, first, false, QString(), result);
    QList<int> marks;
    if (m_settings.markResults) {
        for (const SearchLineResult &line : result.lines)
            marks.append(line.line);
    }
    // Called with an empty list too, which clears the marks of an earlier search when marking is
    // off or nothing matched.
    editor->setResultMarks(marks);
    addResult(std::move(result));
}

void SearchEngine::replaceAllInDocument(const QString &fileName, SearchEditor *editor,
                                        bool wholeDocument)
{
    const TextMatcher matcher(m_settings.pattern());
    TextPosition lo{0, 0};
    TextPosition hi = documentEnd(*editor);
    // With `wholeDocument` set the range stays the full text, whatever scope the settings hold.
    if (!wholeDocument) {
        if (m_settings.scope == SearchScope::Selection && editor->hasSelection()) {
            editor->selection(&lo, &hi);
        } else if (m_settings.scope == SearchScope::DocumentFromCaret) {
            if (m_settings.searchBackward)
                hi = editor->caret();
            else
                lo = editor->caret();
        }
    }
    SearchFileResult result;
    result.fileName = fileName;
    QList<MatchSpan> spans;
    QString replaced;
    bool began = false;
    // One undo step for the whole document.
    for (const Segment &s : segmentsBetween(*editor, lo, hi)) {
        // The segments were worked out before the first edit. There is one per line, so an edit
        // does not shift the columns of a later one.
        const QString line = editor->lineText(s.line);
        const QStringView piece = QStringView(line).mid(s.from, s.to - s.from);
        const int n = searchLine(matcher, piece, spans, m_settings.replaceText, &replaced);
        if (n == 0)
            continue;
        if (replaced != piece) {
            // The undo step is opened at the first real change, so a document that stays as it was
            // gets no empty step.
            if (!began) {
                editor->beginUndoAction();
                began = true;
            }
            editor->replace(TextPosition{s.line, s.from}, TextPosition{s.line, s.to}, replaced);
        }
        // The spans count from the start of the piece, but the whole line is reported: with a
        // piece from column 10, a span at 3 becomes 13.
        for (MatchSpan &span : spans)
            span.start += s.from;
        // The line is read again so that the result shows the text after the replacement.
        result.lines.append(SearchLineResult{s.line, editor->lineText(s.line), spans});
        result.matchCount += n;
    }
    if (began)
        editor->endUndoAction();
    if (result.matchCount == 0 && !wholeDocument)
        emit message(noMatchMessage(m_settings.searchText));
    addResult(std::move(result));
}

void SearchEngine::addResult(SearchFileResult result)
{
    if (result.lines.isEmpty())
        return;
    // Must come before the move below, which empties `result`. Receivers therefore run before
    // m_results holds this entry.
    emit fileResultAdded(result);
    m_results.add(std::move(result));
}

// Builds the request from the settings and starts the job. When it returns false a message has
// been sent and m_job is empty.
bool SearchEngine::startFileSearch(SearchKind kind)
{
    FileSearchRequest request;
    request.pattern = m_settings.pattern();
    request.replace = kind == SearchKind::ReplaceAll;
    request.replaceText = m_settings.replaceText;
    request.masks = splitFileMasks(m_settings.directoryMasks);
    request.includeSubfolders = m_settings.includeSubDir;
    request.followSymlinks = followSymlinks;
    request.decoder = decoder;
    QStringList ftpFiles;
    if (m_settings.scope == SearchScope::ProjectFiles) {
        const std::optional<QStringList> files = projectFiles ? projectFiles() : std::nullopt;
        // A missing hook and a hook without a project end here alike, whereas a project with an
        // empty file list still starts a job.
        if (!files) {
            emit message(tr("No project is open."));
            return false;
        }
        for (const QString &file : *files) {
            if (file.startsWith(QLatin1String("ftp://")))
                ftpFiles.append(file); // FTP files are not read from here
            else
                request.files.append(file);
        }
    } else {
        const QString folder = m_settings.directoryPath;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            emit message(tr("The folder \"%1\" does not exist.").arg(folder));
            return false;
        }
        // An absolute, cleaned path gives the job one spelling of the folder;
        // openDocumentReached() later compares file names as plain strings.
        request.folders.append(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    }
    if (allDocuments) {
        for (const SearchDocumentRef &doc : allDocuments()) {
            if (doc.editor && !doc.fileName.startsWith(QLatin1String("ftp://")))
                request.openDocuments.insert(doc.fileName);
        }
    }
    m_jobMatcher = std::make_unique<TextMatcher>(request.pattern);
    m_openDocumentMatches = 0;

    // The job calls from its threads; everything is handed to this object's thread.
    FileSearchCallbacks callbacks;
    // The lambda captures `r` by value, because the reference belongs to the worker's call while
    // the queued function runs later.
    callbacks.fileResult = [this](const SearchFileResult &r) {
        QMetaObject::invokeMethod(this, [this, r] { addResult(r); }, Qt::QueuedConnection);
    };
    callbacks.fileSkipped = [this](const QString &path, const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, path, reason] { emit fileSkipped(path, reason); }, Qt::QueuedConnection);
    };
    callbacks.fileFailed = [this](const QString &path, const QString &error) {
        QMetaObject::invokeMethod(
            this, [this, path, error] { emit fileFailed(path, error); }, Qt::QueuedConnection);
    };
    callbacks.openDocument = [this](const QString &path) {
        QMetaObject::invokeMethod(
            this, [this, path] { openDocumentReached(path); }, Qt::QueuedConnection);
    };
    callbacks.progress = [this](int done) {
        // Every 64th file is enough for a progress indicator.
        if (done % 64 == 0)
            QMetaObject::invokeMethod(
                this, [this, done] { emit fileSearchProgress(done); }, Qt::QueuedConnection);
    };
    // Queued calls to one object are delivered in posting order. As the job makes this call last,
    // jobFinished() runs after the reports posted before it, and its totals include the open
    // documents.
    callbacks.finished = [this](const FileSearchSummary &summary) {
        QMetaObject::invokeMethod(
            this, [this, summary] { jobFinished(summary); }, Qt::QueuedConnection);
    };
    m_job = std::make_unique<FileSearchJob>(std::move(request), std::move(callbacks));
    if (!m_job->start()) {
        emit message(m_job->errorString());
        m_job.reset();
        return false;
    }
    // The reports are queued and wait for this thread's event loop, so this signal goes out ahead
    // of them.
    emit fileSearchStarted();
    for (const QString &file : ftpFiles)
        emit fileSkipped(file, tr("FTP files are not searched"));
    return true;
}

void SearchEngine::openDocumentReached(const QString &path)
{
    if (!allDocuments)
        return;
    // The list is fetched afresh, since a document may have been closed after the request was
    // built; one that is gone is passed over without a report.
    for (const SearchDocumentRef &doc : allDocuments()) {
        if (doc.fileName != path || !doc.editor)
            continue;
        // The difference in the total gives this document's share: 10 before and 13 after adds 3.
        const int before = m_results.totalMatches();
        // The document's own text, also unsaved edits; a replace is one undo step in it.
        if (m_kind == SearchKind::ReplaceAll) {
            replaceAllInDocument(path, doc.editor.get(), true);
        } else {
            const SearchScope scope = m_settings.scope;
            // findAllInDocument() takes its range from the settings, so the scope is switched to
            // the whole document for this call and then put back.
            m_settings.scope = SearchScope::DocumentGlobal;
            findAllInDocument(path, doc.editor.get());
            m_settings.scope = scope;
        }
        m_openDocumentMatches += m_results.totalMatches() - before;
        return;
    }
}

void SearchEngine::cancelFileSearch()
{
    // Only asks the job to stop. m_job stays set until the finished report has been delivered, so
    // a new search over files is refused until then.
    if (m_job)
        m_job->cancel();
}

void SearchEngine::waitForFileSearch()
{
    while (m_job) {
        // Waiting alone would not end the loop: jobFinished(), which clears m_job, sits in the
        // event queue until it is delivered by the next line. This must therefore run on the
        // object's own thread.
        m_job->wait();
        QCoreApplication::sendPostedEvents(this);
    }
}

void SearchEngine::jobFinished(const FileSearchSummary &summary)
{
    FileSearchSummary total = summary;
    // The job hands open documents over without searching them, so their matches are added here.
    total.matches += m_openDocumentMatches;
    // Released before the signal, so a receiver of fileSearchFinished can start the next search
    // straight away.
    m_job.reset();
    m_jobMatcher.reset();
    emit fileSearchFinished(total);
}

} // namespace tessellon
