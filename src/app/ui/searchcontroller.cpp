/*
 * Connects one search engine to the main window's documents, menus, toolbar box, Find and Replace
 * window and results panel. The engine's settings object is the shared state: the window, the
 * toolbar box and the commands write the search text and scope there, and the engine then runs
 * with them. Single steps go through findAgain(), while the window's buttons go through run(),
 * which resets the results model before starting. A search over files may still be going when
 * run() returns; its results, skips and progress then arrive by signals until fileSearchFinished()
 * writes the final status.
 */
#include "app/ui/searchcontroller.h"

#include "app/log.h"
#include "app/searchfiletext.h"
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "search/searchresultsmodel.h"
#include "search/ui/confirmreplacedialog.h"
#include "search/ui/qscisearcheditor.h"
#include "search/ui/searchreplaceform.h"
#include "search/ui/searchresultsform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

TSearchController::TSearchController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("searchController"));
    // The constructor only registers these steps. Settings are loaded, saved and shown in the
    // toolbar box when the form runs its create, destroy and show steps, so the engine starts with
    // its default settings.
    form->createSteps().setAction(QStringLiteral("search history"), [this] { loadSettings(); });
    form->destroySteps().setAction(QStringLiteral("save search history"),
                                   [this] { saveSettings(); });
    form->showSteps().setAction(QStringLiteral("search box history"),
                                [this] {
                                    attachEditMenu();
                                    refreshToolbarBox();
                                });

    // The engine asks for documents through these callbacks when it needs them, so it sees what is
    // open at that moment. With no workspace or no active document, the reference is an empty one.
    m_engine.currentDocument = [this] {
        TDocumentWorkspace *ws = m_form->workspace();
        return documentRef(ws ? ws->activeDocument() : nullptr);
    };
    m_engine.allDocuments = [this] {
        QList<SearchDocumentRef> docs;
        if (TDocumentWorkspace *ws = m_form->workspace()) {
            for (TMainChildForm *doc : ws->documents())
                docs.append(documentRef(doc));
        }
        return docs;
    };
    // The provider is looked up at each call, so it can be set after construction. No value means
    // that no project is open, which differs from an open project with an empty file list.
    m_engine.projectFiles = [this]() -> std::optional<QStringList> {
        return m_projectFiles ? m_projectFiles() : std::nullopt;
    };
    // An installed confirm handler replaces the dialog completely. Otherwise the dialog gets the
    // caret's screen position as its anchor, or a null point when the editor is not a QScintilla
    // one.
    m_engine.confirmReplace = [this](SearchEditor *editor, const QString &found) {
        if (m_confirm)
            return m_confirm(found);
        QPoint anchor;
        if (auto *q = dynamic_cast<QsciSearchEditor *>(editor); q && q->editor()) {
            QsciScintilla *e = q->editor();
            const long pos = e->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
            // Both messages take the position as their second argument and ignore the first, hence
            // the 0. The coordinates they return are relative to the text area, so they must be
            // mapped from the viewport to the screen.
            const int x = int(e->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, pos));
            const int y = int(e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, pos));
            anchor = e->viewport()->mapToGlobal(QPoint(x, y));
        }
        return TConfirmReplaceDialog::ask(found, m_form, anchor);
    };
    connect(&m_engine, &SearchEngine::message, this, &TSearchController::showMessage);

    // The model must exist before the next connection, which uses it as the context object.
    m_model = new SearchResultsModel(this);
    connect(&m_engine, &SearchEngine::fileResultAdded, m_model,
            [this](const SearchFileResult &r) { m_model->addFile(r); });
    // Progress can only be shown once ensureResultsPanel() has made the panel, so the pointer is
    // checked first.
    connect(&m_engine, &SearchEngine::fileSearchProgress, this, [this](int done) {
        if (m_results)
            m_results->setProgress(done);
    });
    connect(&m_engine, &SearchEngine::fileSkipped, this,
            [this](const QString &path, const QString &reason) {
                // Skipped and failed files share this one list, in order of arrival. run() empties
                // it before a Find All or Replace All, and fileSearchFinished() shows its first
                // entries.
                m_skipped.append(path + QStringLiteral(": ") + reason);
            });
    connect(&m_engine, &SearchEngine::fileFailed, this,
            [this](const QString &path, const QString &error) {
                m_skipped.append(path + QStringLiteral(": ") + error);
                qCWarning(lcApp) << "search:" << path << error;
            });
    connect(&m_engine, &SearchEngine::fileSearchFinished, this,
            &TSearchController::fileSearchFinished);
    buildActions();
}

// Cancelling in the destructor body stops the search while the members used by the engine's
// callbacks and signal handlers still exist.
TSearchController::~TSearchController()
{
    m_engine.cancelFileSearch();
}

TfrmSearchReplace *TSearchController::searchWindow() const
{
    return m_window;
}

// The folder and the file name are joined without adding a separator, so one of them has to supply
// it.
QString TSearchController::settingsPath() const
{
    return m_form->userDataFolder() + QLatin1String(SearchSettings::kFileName);
}

void TSearchController::setProjectFilesProvider(
    std::function<std::optional<QStringList>()> provider)
{
    m_projectFiles = std::move(provider);
}

// Calls the provider and tests only whether there is a value, so a project without files still
// counts as open.
bool TSearchController::projectOpen() const
{
    return m_projectFiles && m_projectFiles().has_value();
}

// Only a damaged file is logged; the other load results pass silently. The toolbar box is
// refreshed in every case, so it shows whatever the settings hold after the attempt.
void TSearchController::loadSettings()
{
    QString error;
    const auto result = m_engine.settings().load(settingsPath(), &error);
    if (result == SearchSettings::LoadResult::Damaged)
        qCWarning(lcApp) << "search history:" << error;
    refreshToolbarBox();
}

void TSearchController::saveSettings()
{
    // The window is closed before the settings are written, so that its closing handler can still
    // store its position and its close-after-run choice.
    if (m_window)
        m_window->close();
    m_engine.cancelFileSearch();
    // With an empty user data folder the path would be the bare file name, relative to the working
    // directory, so nothing is saved then.
    if (!m_form->userDataFolder().isEmpty())
        m_engine.saveSettings(settingsPath());
}

// Wraps the document's editor in a new search adapter at each call, so two references to one
// document share the editor but not the adapter.
SearchDocumentRef TSearchController::documentRef(TMainChildForm *document) const
{
    if (!document)
        return {};
    return SearchDocumentRef{document->location(),
                             std::make_shared<QsciSearchEditor>(document->EditMemo())};
}

// Finds an action by its object name and gives null for an unknown one. updateActions() uses the
// result unchecked, so the names there must match those given in buildActions().
QAction *TSearchController::action(const QString &name) const
{
    for (QAction *a : m_actions) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

void TSearchController::buildActions()
{
    // Each action is owned by the controller, named for action(), and recorded in m_actions, which
    // later puts it on the main window. The slot may take the checked state or no argument at all.
    const auto make = [this](const QString &text, const char *name, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        m_actions.append(a);
        return a;
    };
    QAction *findReplace = make(tr("Find and replace..."), "acSearchReplace",
                                [this] { openSearchWindow(); });
    findReplace->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F),
                               QKeySequence(Qt::CTRL | Qt::Key_H)});
    QAction *next = make(tr("Search/Replace next"), "acSearchNext",
                         [this] { findAgain(SearchKind::FindNext); });
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction *prev = make(tr("Search/Replace previous"), "acSearchPrev",
                         [this] { findAgain(SearchKind::FindPrevious); });
    prev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    make(tr("Find the toolbar box's text"), "acSearchToolbar", [this] { toolbarCommand(); });
    QAction *inFiles = make(tr("Find in Files..."), "acSearchInFiles",
                            [this] { openSearchWindow(SearchScope::Directory); });
    inFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QAction *clearMarksDoc = make(tr("Clear search marks in current document"),
                                  "acSearchClearMarks", [this] { clearMarks(false); });
    QAction *clearMarksAll = make(tr("Clear search marks in all documents"),
                                  "acSearchClearAllMarks", [this] { clearMarks(true); });
    QAction *clearHist = make(tr("Clear the search history"), "acSearchClearHistory",
                              [this] { clearHistory(); });
    // The handler follows triggered, which a user's click sends but setChecked() does not.
    // Restoring the stored state below therefore doesn't write it straight back.
    m_silent = make(tr("Silent"), "acSearchSilent", [this](bool on) {
        if (Settings *s = Settings::global())
            s->setValue(u"btn_search_options_silent.Checked", on);
    });
    m_silent->setCheckable(true);
    if (Settings *s = Settings::global())
        m_silent->setChecked(s->boolValue(u"btn_search_options_silent.Checked"));
    // The panel is created on demand, so it can be opened from the menu before a search has been
    // run.
    QAction *showResults = make(tr("Search Results"), "acSearchShowResults", [this] {
        ensureResultsPanel();
        m_results->show();
        m_results->raise();
    });

    QMenu *search = m_form->menu(QStringLiteral("menuSearch"), tr("&Search"));
    search->addAction(findReplace);
    search->addAction(next);
    search->addAction(prev);
    search->addAction(inFiles);
    search->addSeparator();
    search->addAction(showResults);
    search->addAction(clearMarksDoc);
    search->addAction(clearMarksAll);
    search->addAction(clearHist);
    search->addAction(m_silent);
    // The enabled state of find next and previous is worked out just before the Search menu opens.
    connect(search, &QMenu::aboutToShow, this, &TSearchController::updateActions);
    // attachEditMenu() looks its entries up by name, so it has to come after the actions are made.
    attachEditMenu();
    // The main window handles the shortcuts wherever the focus is.
    for (QAction *a : m_actions)
        m_form->addAction(a);
}

void TSearchController::attachEditMenu()
{
    // The Edit menu, when the editor's commands have made one, offers the same entries. It
    // may appear only while the window is created, so this runs again on first showing.
    if (m_editMenuAttached)
        return;
    QMenu *edit = m_form->findChild<QMenu *>(QStringLiteral("menuEdit"));
    if (!edit)
        return;
    // Set only once the menu has been found: an attempt that came too early leaves the next one
    // free to work, and a call after success adds no duplicate entries.
    m_editMenuAttached = true;
    edit->addSeparator();
    edit->addAction(action(QStringLiteral("acSearchReplace")));
    edit->addAction(action(QStringLiteral("acSearchNext")));
    edit->addAction(action(QStringLiteral("acSearchPrev")));
}

// Repeating a search needs both a search text and an active document. The Edit menu holds the same
// action objects, so its entries change along with these.
void TSearchController::updateActions()
{
    TDocumentWorkspace *ws = m_form->workspace();
    const bool canAgain =
        !m_engine.settings().searchText.isEmpty() && ws && ws->activeDocument();
    action(QStringLiteral("acSearchNext"))->setEnabled(canAgain);
    action(QStringLiteral("acSearchPrev"))->setEnabled(canAgain);
}

void TSearchController::showMessage(const QString &text)
{
    QApplication::beep();
    if (m_message)
        m_message(text);
    else
        QMessageBox::information(m_form, QStringLiteral("Tessellon"), text);
}

// A question handler takes the place of the message box. In the box, any result other than Yes
// counts as no.
bool TSearchController::askYesNo(const QString &text)
{
    if (m_question)
        return m_question(text);
    return QMessageBox::question(m_form, QStringLiteral("Tessellon"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TSearchController::openSearchWindow(std::optional<SearchScope> scope, bool takeSelection)
{
    SearchSettings &s = m_engine.settings();
    // The texts are copied before the selection can overwrite them, so that a newly created window
    // can still be told what was searched for and replaced last.
    const QString oldSearch = s.searchText;
    const QString oldReplace = s.replaceText;
    TDocumentWorkspace *ws = m_form->workspace();
    TMainChildForm *active = ws ? ws->activeDocument() : nullptr;
    if (active && takeSelection) {
        // A selection within one line is what the user wants to find.
        const QString selected = active->EditMemo()->selectedText();
        // Selecting "foo" makes "foo" the search text, while "foo" and "bar" on two lines make it
        // empty. Having nothing selected empties it too, because the selected text is then an
        // empty string.
        s.searchText = selected.contains(u'\n') || selected.contains(u'\r') ? QString()
                                                                              : selected;
    }
    if (scope)
        s.scope = *scope;
    const bool isNew = !m_window;
    if (isNew) {
        // The window gets a pointer to the engine's own settings, not a copy, so what it stores
        // there is what run() and findAgain() use.
        m_window = new TfrmSearchReplace(&s, m_form);
        m_window->rememberTexts(oldSearch, oldReplace);
        m_window->setRunCallback([this](SearchKind kind) { run(kind); });
        connect(m_window, &TfrmSearchReplace::findNextRequested, this,
                [this] { findAgain(SearchKind::FindNext); });
        connect(m_window, &TfrmSearchReplace::findPreviousRequested, this,
                [this] { findAgain(SearchKind::FindPrevious); });
        // The handler keeps a plain pointer to the window. That holds because the window is the
        // sender of the signal and the connection ends with it.
        TfrmSearchReplace *window = m_window;
        connect(m_window, &TfrmSearchReplace::closing, this, [window] {
            if (Settings *st = Settings::global()) {
                st->setValue(u"edt_search_pos_top.Text", QString::number(window->y()));
                st->setValue(u"edt_search_pos_left.Text", QString::number(window->x()));
                st->setValue(u"cbCloseDialog.Checked", window->closeAfterRun());
            }
        });
        if (Settings *st = Settings::global())
            m_window->setCloseAfterRun(st->boolValue(u"cbCloseDialog.Checked"));
    }
    // Availability is worked out at every opening, as documents and projects may have come or gone
    // since the last one.
    m_window->setAvailability(active != nullptr, projectOpen());
    // Must follow the changes to text and scope above, or the window would show the previous ones.
    m_window->loadSettings();
    // A window that is already visible stays where the user has put it; the stored position
    // applies only when it is about to appear.
    if (!m_window->isVisible()) {
        Settings *st = Settings::global();
        // The position is stored as text, so the conversion flags tell a missing value from a real
        // 0. Unless both numbers convert, the window is centred on the main form.
        bool okTop = false, okLeft = false;
        const int top = st ? st->text(u"edt_search_pos_top.Text").toInt(&okTop) : 0;
        const int left = st ? st->text(u"edt_search_pos_left.Text").toInt(&okLeft) : 0;
        // The size has to be settled before centring, which uses it. With a form at (100, 100) of
        // 800 by 600 and a window of 400 by 200, the centres are (499, 399) and (199, 99), so the
        // window goes to (300, 300).
        m_window->adjustSize();
        if (okTop && okLeft)
            m_window->move(left, top);
        else
            m_window->move(m_form->geometry().center() - m_window->rect().center());
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
    // The result is used unchecked, so the window must contain a combo box with this object name.
    m_window->findChild<QComboBox *>(QStringLiteral("cbSearch"))->setFocus();
}

// Builds the panel once and leaves it hidden; later calls return at once. run() calls this first,
// which is why fileSearchFinished() can use m_results without a check.
void TSearchController::ensureResultsPanel()
{
    if (m_results)
        return;
    m_results = new TfrmSearchResults(m_model, m_form);
    m_form->addDockWidget(Qt::BottomDockWidgetArea, m_results);
    m_results->hide();
    connect(m_results, &TfrmSearchResults::openRequested, this, &TSearchController::openResult);
    connect(m_results, &TfrmSearchResults::findRequested, this, [this] { openSearchWindow(); });
    connect(m_results, &TfrmSearchResults::stopRequested, &m_engine,
            &SearchEngine::cancelFileSearch);
}

void TSearchController::run(SearchKind kind)
{
    ensureResultsPanel();
    SearchSettings &s = m_engine.settings();
    const bool all = kind == SearchKind::FindAll || kind == SearchKind::ReplaceAll;
    // A second Find All or Replace All is refused here, before the model is reset, since the
    // running search is still filling it.
    if (all && m_engine.isSearchingFiles()) {
        showMessage(tr("A search in files is still running."));
        return;
    }
    if (all) {
        // Reset before execute(), because results can reach the model while the engine is running.
        m_model->reset(s.searchText, s.replaceText, kind == SearchKind::ReplaceAll);
        m_skipped.clear();
    }
    // Set before every run, so files are decoded with the encoding the workspace settings hold
    // now.
    if (TDocumentWorkspace *ws = m_form->workspace())
        m_engine.decoder = editorFileDecoder(ws->settings().encoding);
    m_engine.execute(kind);
    // A search still running at this point goes on from the event loop: the panel is shown at once
    // and fileSearchFinished() completes it. Otherwise the results are already there and the
    // status is written below.
    if (m_engine.isSearchingFiles()) {
        m_results->setRunning(true);
        m_results->setProgress(0);
        m_results->show();
        m_results->raise();
        return;
    }
    if (all) {
        m_results->setStatus(tr("%1 matches in %2 files")
                                 .arg(m_engine.results().totalMatches())
                                 .arg(m_engine.results().fileCount()));
        // An empty result gives a beep and does not bring up the panel.
        if (m_engine.results().isEmpty())
            QApplication::beep();
        else
            m_results->show();
    }
    TDocumentWorkspace *ws = m_form->workspace();
    if (TMainChildForm *active = ws ? ws->activeDocument() : nullptr)
        active->EditMemo()->setFocus();
}

// Builds the status from the parts that apply. Finding 12 matches in 3 of 40 files, with 2 binary
// ones and a stop by the user, gives "12 matches in 3 files, 40 files searched, 2 binary files
// skipped (stopped)".
void TSearchController::fileSearchFinished(const FileSearchSummary &summary)
{
    m_results->setRunning(false);
    QString text = tr("%1 matches in %2 files, %3 files searched")
                       .arg(m_engine.results().totalMatches())
                       .arg(m_engine.results().fileCount())
                       .arg(summary.filesSearched);
    if (m_engine.lastKind() == SearchKind::ReplaceAll)
        text += tr(", %1 files changed").arg(summary.filesChanged);
    if (summary.filesBinary)
        text += tr(", %1 binary files skipped").arg(summary.filesBinary);
    if (summary.filesFailed)
        text += tr(", %1 failed").arg(summary.filesFailed);
    if (summary.cancelled)
        text += tr(" (stopped)");
    m_results->setStatus(text);
    // The tooltip lists at most 50 entries, and the message below at most 10, to keep both to a
    // readable size.
    m_results->setToolTip(m_skipped.mid(0, 50).join(u'\n'));
    if (m_engine.results().isEmpty())
        QApplication::beep();
    if (summary.filesFailed && m_engine.lastKind() == SearchKind::ReplaceAll)
        showMessage(tr("%1 files could not be changed:\n%2")
                        .arg(summary.filesFailed)
                        .arg(m_skipped.mid(0, 10).join(u'\n')));
}

void TSearchController::findAgain(SearchKind kind)
{
    TDocumentWorkspace *ws = m_form->workspace();
    TMainChildForm *active = ws ? ws->activeDocument() : nullptr;
    const SearchScope scope = m_engine.settings().scope;
    // Stepping works only within the active document, so with a scope over several documents or
    // files this does nothing.
    if (!active || (scope != SearchScope::DocumentGlobal &&
                    scope != SearchScope::DocumentFromCaret))
        return;
    QsciScintilla *editor = active->EditMemo();
    // A true result from execute() is taken to mean that the search ran to the end of the document
    // without a find; anything else ends the command here.
    if (editor->lines() == 0 || !m_engine.execute(kind))
        return;
    const bool silent = m_silent->isChecked();
    // Silent mode skips the question and with it the restart, so the caret is not moved back to
    // the other end.
    if (silent)
        return;
    if (!askYesNo(tr("Finished searching the document.") + u' ' +
                  tr("Would you like to start over again?")))
        return;
    // Find previous turns the configured direction round. Forward settings with find previous go
    // backwards, and so do backward settings with find next; backward settings with find previous
    // go forwards again. The caret is then put at the end where that direction starts.
    const bool backwards = m_engine.settings().searchBackward != (kind == SearchKind::FindPrevious);
    if (backwards) {
        const int last = editor->lines() - 1;
        editor->setCursorPosition(last, editor->text(last).toUtf8().size());
    } else {
        editor->setCursorPosition(0, 0);
    }
    m_engine.execute(kind); // a second failure does not ask again
}

void TSearchController::openResult(const QString &file, int line, int column)
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws)
        return;
    // The jump history records the move.
    emit m_form->jumpStarting();
    TMainForm *form = m_form;
    // Captures by value, since a copy of this function is kept in the connection below and may run
    // after openResult() has returned.
    const auto show = [line, column, form](TMainChildForm *doc) {
        QsciSearchEditor editor(doc->EditMemo());
        const int length = int(editor.lineText(line).size());
        // The line may have become shorter since the search: column 80 in a line of 50 characters
        // becomes 50. Both ends are the same, so this places the caret without highlighting text.
        editor.select(TextPosition{line, std::min(column, length)},
                      TextPosition{line, std::min(column, length)});
        doc->EditMemo()->setFocus();
        emit form->jumpFinished();
    };
    if (TMainChildForm *doc = ws->documentAt(file)) {
        ws->activate(doc);
        show(doc);
        return;
    }
    // Opening completes from the event loop; the place is shown once the document is there.
    auto *connection = new QMetaObject::Connection;
    *connection = connect(ws, &TDocumentWorkspace::documentOpened, this,
                          [ws, file, show, connection](TMainChildForm *doc) {
                              // Some other document may open first; the handler then stays
                              // connected and waits for the one asked for.
                              if (doc->location() != file)
                                  return;
                              // The jump is to happen once, so the handler removes itself. Its
                              // connection handle lives on the heap because it is needed after
                              // openResult() has returned, and it is freed here after its last
                              // use.
                              QObject::disconnect(*connection);
                              delete connection;
                              ws->activate(doc);
                              show(doc);
                          });
    // Called after connecting, so the signal cannot be missed even if the document opens at once.
    ws->openLocation(file);
}

void TSearchController::clearMarks(bool all)
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws)
        return;
    if (!all) {
        TMainChildForm *active = ws->activeDocument();
        // Without an active document the question is not asked. Setting an empty list of marks is
        // what removes the existing ones.
        if (active &&
            askYesNo(tr("Do you want to clear all search marks in current document?")))
            QsciSearchEditor(active->EditMemo()).setResultMarks({});
        return;
    }
    if (!askYesNo(tr("Do you want to clear all search marks in all opened documents?")))
        return;
    for (TMainChildForm *doc : ws->documents())
        QsciSearchEditor(doc->EditMemo()).setResultMarks({});
}

// Clears the lists and both current texts in memory and leaves scope and options alone. The
// toolbar box and an existing window are then reloaded, as they would otherwise keep showing the
// old entries.
void TSearchController::clearHistory()
{
    if (!askYesNo(tr("Clear the search history?")))
        return;
    SearchSettings &s = m_engine.settings();
    s.searchTextHistory.clear();
    s.replaceTextHistory.clear();
    s.searchText.clear();
    s.replaceText.clear();
    refreshToolbarBox();
    if (m_window)
        m_window->loadSettings();
}

// Creates the box the first time a workspace with a toolbar exists, and fills it from the settings
// on every call. Callers must store the box's text in the settings first, because it is replaced
// here.
void TSearchController::refreshToolbarBox()
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!m_searchBox && ws && ws->toolBar()) {
        m_searchBox = new QComboBox(m_form);
        m_searchBox->setObjectName(QStringLiteral("SearchList"));
        m_searchBox->setEditable(true);
        // The entries come from the settings' history; with another policy, pressing Enter would
        // make the box insert items of its own.
        m_searchBox->setInsertPolicy(QComboBox::NoInsert);
        m_searchBox->setMinimumContentsLength(16);
        m_searchBox->setToolTip(tr("Find"));
        ws->toolBar()->addWidget(m_searchBox);
        // The line edit exists only because the box was made editable above.
        connect(m_searchBox->lineEdit(), &QLineEdit::returnPressed, this,
                &TSearchController::toolbarSearch);
    }
    if (!m_searchBox)
        return;
    const SearchSettings &s = m_engine.settings();
    m_searchBox->clear();
    m_searchBox->addItems(s.searchTextHistory.mid(0, SearchSettings::kHistoryLimit));
    // Comes last, since clearing and refilling the list also changes the text in the edit field.
    m_searchBox->setEditText(s.searchText);
}

void TSearchController::toolbarCommand()
{
    if (!m_searchBox)
        return;
    SearchSettings &s = m_engine.settings();
    // findAgain() ignores scopes beyond the active document, so the scope is narrowed first.
    s.scope = SearchScope::DocumentFromCaret;
    const QString text = m_searchBox->currentText();
    if (text == s.searchText) {
        findAgain(SearchKind::FindNext);
        return;
    }
    s.searchText = text;
    if (!text.isEmpty())
        addToHistory(s.searchTextHistory, text);
    refreshToolbarBox();
    // The selection is not taken here, as it would overwrite the text just typed into the box.
    openSearchWindow(std::nullopt, false);
}

// Enter in the box searches at once, without opening the window, even for a new text. The text is
// stored before findAgain(), which reads it from the settings, and is added to the history
// afterwards.
void TSearchController::toolbarSearch()
{
    SearchSettings &s = m_engine.settings();
    const QString text = m_searchBox->currentText();
    s.scope = SearchScope::DocumentFromCaret;
    s.searchText = text;
    findAgain(SearchKind::FindNext);
    if (!text.isEmpty())
        addToHistory(s.searchTextHistory, text);
    refreshToolbarBox();
}

} // namespace tessellon
