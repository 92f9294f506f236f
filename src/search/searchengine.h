#pragma once

#include "search/filesearch.h"
#include "search/searcheditor.h"
#include "search/searchresults.h"
#include "search/searchsettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tessellon {

// An open document as the engine sees it.
struct SearchDocumentRef {
    QString fileName;
    std::shared_ptr<SearchEditor> editor; // null: no document
};

enum class ReplaceAnswer { Yes, No, YesToAll, Cancel };

// Performs every find and replace: in the selection, the active document, all open documents,
// the project's files or a folder. Document operations run at once on the calling (UI) thread;
// operations over files run as a `FileSearchJob` and report through signals, which arrive on
// the engine's thread while the job runs. The engine owns the settings and the result list.
class SearchEngine : public QObject
{
    Q_OBJECT
public:
    explicit SearchEngine(QObject *parent = nullptr);
    ~SearchEngine() override;

    SearchSettings &settings() { return m_settings; }
    const SearchSettings &settings() const { return m_settings; }
    bool loadSettings(const QString &path);
    bool saveSettings(const QString &path) const;

    // Hooks the main window answers.
    std::function<SearchDocumentRef()> currentDocument;
    std::function<QList<SearchDocumentRef>()> allDocuments;
    // The project's local files; nullopt while no project is open.
    std::function<std::optional<QStringList>()> projectFiles;
    // Asked before each prompted replacement, with the match selected in the editor.
    std::function<ReplaceAnswer(SearchEditor *, const QString &found)> confirmReplace;
    // The editor's decoding of file bytes, used by the searches over files.
    FileTextDecoder decoder;
    bool followSymlinks = false;

    // Runs an operation (kinds 1-6). Document operations return true when nothing was found
    // (after the "No matches were found for" message); find all and replace all return false.
    // Over files, the results come later through the signals.
    bool execute(SearchKind kind);
    bool execute(int kind);

    SearchKind lastKind() const { return m_kind; }
    const SearchResultList &results() const { return m_results; }
    bool isSearchingFiles() const { return bool(m_job); }
    void cancelFileSearch();
    // Blocks until a running search over files has ended and its reports were delivered.
    void waitForFileSearch();

    // Removes the result marks of an editor (the clear-marks commands).
    static void clearMarks(SearchEditor *editor) { editor->setResultMarks({}); }

    static QString noMatchMessage(const QString &text);

signals:
    // "No matches were found for ..." and other user messages (e.g. an invalid expression).
    void message(const QString &text);
    void resultsCleared();
    // One file's (or document's) results as they were added to results().
    void fileResultAdded(const tessellon::SearchFileResult &result);
    void fileSearchStarted();
    void fileSearchProgress(int filesSearched);
    void fileSkipped(const QString &path, const QString &reason);
    void fileFailed(const QString &path, const QString &error);
    void fileSearchFinished(const tessellon::FileSearchSummary &summary);

private:
    bool findInDocument(SearchEditor *editor, SearchKind kind);
    bool replaceInDocument(SearchEditor *editor, bool prompt);
    void findAllInDocument(const QString &fileName, SearchEditor *editor);
    void replaceAllInDocument(const QString &fileName, SearchEditor *editor, bool wholeDocument);
    bool startFileSearch(SearchKind kind);
    void openDocumentReached(const QString &path);
    void addResult(SearchFileResult result);
    void jobFinished(const FileSearchSummary &summary);

    SearchSettings m_settings;
    SearchKind m_kind = SearchKind::Find;
    SearchResultList m_results;
    std::unique_ptr<FileSearchJob> m_job;
    std::unique_ptr<TextMatcher> m_jobMatcher; // for open documents met by a file search
    FileSearchSummary m_pendingSummary;
    int m_openDocumentMatches = 0;
};

} // namespace tessellon

Q_DECLARE_METATYPE(tessellon::FileSearchSummary)
