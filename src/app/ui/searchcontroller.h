#pragma once

#include "search/searchengine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QComboBox;

namespace tessellon {

class SearchResultsModel;
class TMainChildForm;
class TMainForm;
class TfrmSearchReplace;
class TfrmSearchResults;

// Binds the search engine to the main window: the history file is read while the window is
// created and written when it is destroyed; the Search menu (and Find/Replace in the Edit menu
// when there is one) runs the Find and Replace window, find next and previous with
// wrap-around, and the results panel, which fills while a search over files runs.
class TSearchController : public QObject
{
    Q_OBJECT
public:
    explicit TSearchController(TMainForm *form);
    ~TSearchController() override;

    SearchEngine *engine() { return &m_engine; }
    QString settingsPath() const;
    TfrmSearchReplace *searchWindow() const;
    TfrmSearchResults *resultsPanel() const { return m_results; }
    SearchResultsModel *resultsModel() const { return m_model; }
    QAction *action(const QString &name) const;
    QComboBox *toolbarSearchBox() const { return m_searchBox; }

    // Opens (or raises) the Find and Replace window; by default a one-line selection of the
    // active document becomes the search text.
    void openSearchWindow(std::optional<SearchScope> scope = std::nullopt,
                          bool takeSelection = true);
    // The toolbar box's command: find its text again from the caret, or, for a new text,
    // remember it and open the window with it.
    void toolbarCommand();
    // Runs an operation as the window's buttons do.
    void run(SearchKind kind);
    // Find next (kind 5) or previous (kind 6) in the active document, asking to start over
    // at its end unless "Silent" is on.
    void findAgain(SearchKind kind);
    // Shows a result's place: opens the file (or brings its document forward) and selects it.
    void openResult(const QString &file, int line, int column);

    // Hooks for tests and for the projects subsystem.
    void setMessageHandler(std::function<void(const QString &)> show) { m_message = std::move(show); }
    void setQuestionHandler(std::function<bool(const QString &)> ask) { m_question = std::move(ask); }
    void setConfirmHandler(std::function<ReplaceAnswer(const QString &)> ask)
    {
        m_confirm = std::move(ask);
    }
    // The open project's files; until projects exist no project is ever open.
    void setProjectFilesProvider(std::function<std::optional<QStringList>()> provider);

private:
    void buildActions();
    void attachEditMenu();
    void loadSettings();
    void saveSettings();
    void showMessage(const QString &text);
    bool askYesNo(const QString &text);
    SearchDocumentRef documentRef(TMainChildForm *document) const;
    void ensureResultsPanel();
    void fileSearchFinished(const FileSearchSummary &summary);
    void clearMarks(bool all);
    void clearHistory();
    void toolbarSearch();
    void refreshToolbarBox();
    bool projectOpen() const;
    void updateActions();

    TMainForm *m_form;
    SearchEngine m_engine;
    bool m_saveAllowed = true;
    QPointer<TfrmSearchReplace> m_window;
    TfrmSearchResults *m_results = nullptr;
    SearchResultsModel *m_model = nullptr;
    QComboBox *m_searchBox = nullptr;
    QList<QAction *> m_actions;
    QAction *m_silent = nullptr;
    bool m_editMenuAttached = false;
    std::function<void(const QString &)> m_message;
    std::function<bool(const QString &)> m_question;
    std::function<ReplaceAnswer(const QString &)> m_confirm;
    std::function<std::optional<QStringList>()> m_projectFiles;
    QStringList m_skipped; // files skipped or failed in the last search over files
};

} // namespace tessellon
