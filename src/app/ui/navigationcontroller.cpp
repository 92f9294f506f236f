/*
 * Moves the user between places in source code: jumps with a back and forward history, searches
 * for declarations, the code explorer dock, the toolbar lists of classes and functions, and the
 * insertion of documentation comments. Little happens until the main window is first shown; then
 * attach() creates the insight objects and the explorer, binds the open documents and builds the
 * actions. A recorded jump runs recordOrigin(), moveTo() and recordArrival() in that order, while
 * moves within the active document call show() directly and leave the history alone. Code-model
 * and history positions count from 1 and editor positions from 0, so the conversions sit where the
 * two meet. Models are read inside withFile() callbacks, and editors are changed after those have
 * returned.
 */
#include "app/ui/navigationcontroller.h"

#include "app/log.h"
#include "app/startupfiles.h"
#include "app/ui/documentcodeeditor.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "insight/codeinsight.h"
#include "insight/codemanager.h"
#include "insight/codenavigator.h"
#include "insight/declarationfinder.h"
#include "insight/declarationlist.h"
#include "insight/ui/codeexplorerpanel.h"
#include "insight/ui/globalcodefilterform.h"
#include "search/ui/qscisearcheditor.h"
#include "search/ui/searchlistform.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QSet>
#include <QMenu>
#include <QStringListModel>
#include <QToolBar>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// Appended to userDataFolder() without a separator, so the folder text has to end with one.
constexpr const char *kDeclarationHistoryFile = "declarations_history.txt";
// How long the code navigator waits for a fresh model of the document.
constexpr int kFreshModelWaitMs = 2000;

// The values double as indexes: buildActions() passes the row number of its table as the command,
// and updateDocumentationMenu() indexes the menu's actions with them. The order also carries
// meaning, since values up to DocClass work at the caret and values from DocOpenClasses on work on
// the open documents. A new command needs the same position in the enum and in the table.
enum DocCommand {
    DocFunction, DocSimpleFunction, DocClass, DocAllClasses, DocAllFunctions,
    DocAllSimpleFunctions, DocOpenClasses, DocOpenFunctions, DocOpenSimpleFunctions,
};

// A code-model column (1-based, characters) as the editor's 0-based column.
int editorColumn(int column)
{
    // Column 1 becomes 0 and column 5 becomes 4; a column of 0, meaning no known place, also gives
    // 0 instead of -1.
    return std::max(0, column - 1);
}

} // namespace

TNavigationController::TNavigationController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("navigationController"));
    // A step through the history calls moveTo() without a callback, so going back or forward is
    // not itself recorded as a new jump. Length 0 sets the caret without selecting text.
    connect(&m_history, &TJumpHistoryManager::executeRequested, this,
            [this](const QString &file, int line, int column) { moveTo(file, line, column, 0); });
    connect(&m_history, &TJumpHistoryManager::listsChanged, this,
            &TNavigationController::rebuildHistoryMenus);
    // Other features bracket their own moves (search hits, call-stack frames, project files).
    connect(form, &TMainForm::jumpStarting, this, &TNavigationController::recordOrigin);
    // Together with the connection above, this gives moves made by other features the same
    // before-and-after recording that jump() does for its own.
    connect(form, &TMainForm::jumpFinished, this, &TNavigationController::recordArrival);
    form->closeSteps().setAction(QStringLiteral("save declarations_history.txt"),
                                 [this] { saveDeclarationHistory(); });
    // The workspace and the code manager exist once the window has been created.
    form->installEventFilter(this);
}

// Defaulted here and not inline because std::unique_ptr needs the complete types of the engine and
// the finder to delete them, and this file includes both.
TNavigationController::~TNavigationController() = default;

// Waits for the window's Show event to run the second half of the setup. While attach() has not
// succeeded, each later Show tries again. The event is passed on to the base class, so the window
// still handles it.
bool TNavigationController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::Show && !m_attached)
        attach();
    return QObject::eventFilter(watched, event);
}

// The order matters: the explorer must exist before buildActions(), which takes its toggle action
// and connects to its treeUpdated signal. The closing refreshExplorer() comes after that
// connection, so the first tree can also fill the toolbar lists.
void TNavigationController::attach()
{
    CodeManager *manager = m_form->codeManager();
    TDocumentWorkspace *workspace = m_form->workspace();
    if (!manager || !workspace)
        return;
    // Set only after both objects were found, so an early return above leaves the setup open for
    // the next Show event, and a finished setup is not repeated.
    m_attached = true;
    // The engine comes first because the finder is given a raw pointer to it.
    m_engine = std::make_unique<CodeInsightEngine>(manager);
    m_finder = std::make_unique<DeclarationFinder>(manager, m_engine.get());
    // Both objects were built on the manager and must not outlive it. The finder goes first
    // because it points to the engine; declarationAtCaret() tests m_finder and does nothing once
    // it is gone.
    connect(manager, &QObject::destroyed, this, [this] {
        m_finder.reset();
        m_engine.reset();
    });
    m_explorer = new TfrmDockCodeExplorer(m_form);
    m_form->addDockWidget(Qt::LeftDockWidgetArea, m_explorer);
    connect(m_explorer, &TfrmDockCodeExplorer::jumpRequested, this,
            [this](const QString &file, int line, int column, int length) {
                jump(file, line, column, length);
            });
    connect(m_explorer, &TfrmDockCodeExplorer::declarationsRequested, this,
            &TNavigationController::explorerDeclarations);
    // Files other than the active one are parsed too; their models are ignored here, because the
    // explorer shows the active document only.
    connect(manager, &CodeManager::filePublished, this, [this](const QString &name) {
        TMainChildForm *doc = activeDocument();
        if (doc && doc->location() == name)
            refreshExplorer();
    });
    connect(workspace, &TDocumentWorkspace::activeDocumentChanged, this, [this] {
        // A document can arrive here as well as through documentOpened and the loop below;
        // bindDocument() ignores one it already knows, so the overlap is harmless.
        if (TMainChildForm *doc = activeDocument())
            bindDocument(doc);
        refreshExplorer();
    });
    connect(workspace, &TDocumentWorkspace::documentOpened, this,
            [this](TMainChildForm *d) { bindDocument(d); });
    // Documents opened before this point sent their documentOpened signal when nothing was
    // connected to it.
    for (TMainChildForm *d : workspace->documents())
        bindDocument(d);
    buildActions();
    refreshExplorer();
}

void TNavigationController::buildActions()
{
    // Registers each action in m_actions under its object name, which is how action() finds it
    // later. An empty key leaves the action without a shortcut.
    auto make = [this](const char *name, const QString &text, const QKeySequence &key = {}) {
        auto *a = new QAction(text, m_form);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        m_actions.push_back(a);
        return a;
    };
    QMenu *search = m_form->menu(QStringLiteral("menuSearch"), tr("&Search"));
    search->addSeparator();
    QAction *back = make("acJumpBack", tr("Back"), QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction *forward = make("acJumpForward", tr("Forward"),
                            QKeySequence(Qt::ALT | Qt::Key_Right));
    // Nothing can be visited yet; rebuildHistoryMenus() sets the real state at the end of this
    // method and whenever the history lists change.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, &m_history, &TJumpHistoryManager::Back);
    connect(forward, &QAction::triggered, &m_history, &TJumpHistoryManager::Forward);
    search->addAction(back);
    search->addAction(forward);

    // "File Declarations" and "Project | All Opened Files Declarations".
    struct Entry { const char *suffix; const char *text; unsigned kinds; };
    static const Entry entries[] = {{"all", "All", KindAll},
                                    {"functions", "Functions", KindFunctions},
                                    {"classes", "Classes and Interfaces", KindClasses},
                                    {"constants", "Constants", KindConstants},
                                    {"variables", "Variables", KindVariables}};
    // The first pass builds the menu for the active file, the second the one for the project or
    // the open files. The flag is also captured by the actions and decides what showDeclarations()
    // searches.
    for (bool fileOnly : {true, false}) {
        QMenu *sub = search->addMenu(fileOnly ? tr("File Declarations")
                                              : tr("Project | All Opened Files Declarations"));
        sub->setObjectName(fileOnly ? QStringLiteral("menuFileDeclarations")
                                    : QStringLiteral("menuProjectDeclarations"));
        for (const Entry &e : entries) {
            // Object names are put together from scope and kind, for example
            // "btn_declaration_file_all" or "btn_declaration_project_classes". Code that looks an
            // action up by name depends on both parts.
            const QByteArray name = QByteArray(fileOnly ? "btn_declaration_file_"
                                                        : "btn_declaration_project_")
                                    + e.suffix;
            // Stays empty for the entries that list a single kind, so only the two "All" entries
            // get a shortcut.
            QKeySequence key;
            // Ctrl+G stays Go to Line; the project list takes Ctrl+Shift+G.
            if (e.kinds == KindAll)
                key = fileOnly ? QKeySequence(Qt::ALT | Qt::Key_G)
                               : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
            QAction *a = make(name.constData(), tr(e.text), key);
            const unsigned kinds = e.kinds;
            connect(a, &QAction::triggered, this,
                    [this, kinds, fileOnly] { showDeclarations(kinds, fileOnly); });
            sub->addAction(a);
        }
    }
    QAction *next = make("btn_declaration_next", tr("Next Declaration"),
                         QKeySequence(Qt::ALT | Qt::Key_Down));
    QAction *previous = make("btn_declaration_previous", tr("Previous Declaration"),
                             QKeySequence(Qt::ALT | Qt::Key_Up));
    connect(next, &QAction::triggered, this, [this] { nextDeclaration(true); });
    connect(previous, &QAction::triggered, this, [this] { nextDeclaration(false); });
    search->addAction(next);
    search->addAction(previous);

    m_docMenu = search->addMenu(tr("Documentation"));
    m_docMenu->setObjectName(QStringLiteral("menuDocumentation"));
    static const std::pair<const char *, const char *> docs[] = {
        {"acDocFunction", "Add function documentation"},
        {"acDocSimpleFunction", "Add simple function documentation"},
        {"acDocClass", "Add class documentation"},
        {"acDocAllClasses", "Add documentation to all classes in file"},
        {"acDocAllFunctions", "Add Documentation to all functions in file"},
        {"acDocAllSimpleFunctions", "Add simple documentation to all functions in file"},
        {"acDocOpenClasses", "Add documentation to all classes in all opened files"},
        {"acDocOpenFunctions", "Add documentation to all functions in all opened files"},
        {"acDocOpenSimpleFunctions",
         "Add simple documentation to all functions in all opened files"}};
    // The row number is the DocCommand value handed to addDocumentation(), so the rows above must
    // keep the order of the enum.
    for (int i = 0; i < int(std::size(docs)); ++i) {
        QAction *a = make(docs[i].first, tr(docs[i].second));
        connect(a, &QAction::triggered, this, [this, i] { addDocumentation(i); });
        m_docMenu->addAction(a);
    }
    // What can be documented depends on the caret and the current text, so the entries are enabled
    // afresh each time the menu opens.
    connect(m_docMenu, &QMenu::aboutToShow, this, &TNavigationController::updateDocumentationMenu);

    QMenu *view = m_form->menu(QStringLiteral("menuView"), tr("&View"));
    // The dock widget's own action: Qt keeps its check mark in step with the dock, also when the
    // user closes the dock by its title bar.
    QAction *toggle = m_explorer->toggleViewAction();
    toggle->setObjectName(QStringLiteral("acViewCodeExplorer"));
    toggle->setText(tr("Code Explorer"));
    view->addAction(toggle);

    // The "Jump History" toolbar: Back and Forward with drop-down lists of their places.
    QToolBar *bar = m_form->addToolBar(tr("Jump History"));
    bar->setObjectName(QStringLiteral("JumpHistoryToolBar"));
    // A click on the button runs the action; the arrow beside it opens the menu. The menu starts
    // empty and is filled by rebuildHistoryMenus().
    auto button = [&](QAction *a, const char *name) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(a);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(new QMenu(b));
        bar->addWidget(b);
        return b;
    };
    m_backButton = button(back, "tbiBack");
    m_forwardButton = button(forward, "tbiForward");
    bar->addAction(previous);
    bar->addAction(next);
    // The flag tells toolbarListChosen() which vector of places the index belongs to, as both
    // boxes share that method.
    auto list = [&](const char *name, const QString &tip, bool classes) {
        auto *box = new QComboBox(bar);
        // Filled in one step by refillToolbarLists (tens of thousands of entries in big files).
        box->setModel(new QStringListModel(box));
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        box->setMinimumContentsLength(16);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        bar->addWidget(box);
        // QComboBox sends activated only when the user picks an entry. The setCurrentIndex() call
        // in refillToolbarLists() does not raise it, so a re-parse never moves the caret.
        connect(box, &QComboBox::activated, this,
                [this, classes](int index) { toolbarListChosen(classes, index); });
        return box;
    };
    m_classList = list("ClassList", tr("Classes"), true);
    m_functionList = list("FunctionList", tr("Functions"), false);
    // Queued: the explorer reports from inside the code manager's list lock, which the
    // declaration search takes again.
    connect(m_explorer, &TfrmDockCodeExplorer::treeUpdated, this,
            &TNavigationController::refillToolbarLists, Qt::QueuedConnection);
    // Needs the two buttons and the two actions created above: it fills the drop-down lists and
    // enables Back and Forward where there is somewhere to go.
    rebuildHistoryMenus();
}

// Brings both boxes and their place vectors in line with the latest model of one file. An empty
// file name finds nothing and so empties them.
void TNavigationController::refillToolbarLists(const QString &fileName)
{
    CodeManager *manager = m_form->codeManager();
    // Runs after every re-parse of the active file, so it must stay cheap for a file with tens
    // of thousands of functions: the places are plain records, and the list's entries are
    // replaced (in one model reset) only when the names changed, which typing rarely does.
    auto refill = [&](QComboBox *box, std::vector<ToolbarPlace> &places, unsigned kinds) {
        if (!box)
            return;
        // Records without an item or a valid line are left out before both the vector and the
        // names are made, so a box index is also the index of its place.
        std::vector<ToolbarPlace> now;
        if (manager && !fileName.isEmpty()) {
            std::vector<CodeSearchRec> found;
            manager->findDeclarations(kinds, found, {}, fileName);
            now.reserve(found.size());
            for (const CodeSearchRec &r : found)
                if (r.item && r.y > 0)
                    now.push_back({r.name, r.y, r.x});
        }
        const bool sameNames = std::equal(now.begin(), now.end(), places.begin(), places.end(),
                                          [](const ToolbarPlace &a, const ToolbarPlace &b) {
                                              return a.name == b.name;
                                          });
        // Must come before the early return: the positions can change while the names stay the
        // same, and toolbarListChosen() has to jump to the new ones.
        places = std::move(now);
        if (sameNames)
            return;
        // Read before the model is reset, which drops the selection. If the name is gone,
        // findText() returns -1 and the box shows no entry; with duplicate names the first match
        // is selected.
        const QString remembered = box->currentText();
        QStringList names;
        names.reserve(qsizetype(places.size()));
        for (const ToolbarPlace &p : places)
            names << QString::fromUtf8(p.name);
        if (auto *model = qobject_cast<QStringListModel *>(box->model()))
            model->setStringList(names);
        // The same entry stays selected when its name survived the re-parse.
        box->setCurrentIndex(box->findText(remembered));
    };
    refill(m_classList, m_classPlaces, DeclClasses);
    refill(m_functionList, m_functionPlaces, DeclFunctions);
}

// Turns the chosen row into a place in the active document. A negative index or one beyond the
// vector is ignored, as is a choice made with no document active.
void TNavigationController::toolbarListChosen(bool classes, int index)
{
    const std::vector<ToolbarPlace> &places = classes ? m_classPlaces : m_functionPlaces;
    TMainChildForm *doc = activeDocument();
    if (!doc || index < 0 || index >= int(places.size()))
        return;
    // A move within the document: not a jump the history records.
    const ToolbarPlace &p = places[size_t(index)];
    show(doc, p.line, p.column, int(p.name.size()));
}

// Looks through the actions by object name; the result is null for an unknown name and also before
// buildActions() has run, so callers have to check it.
QAction *TNavigationController::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Null when there is no workspace yet, so callers need a single test for both cases.
TMainChildForm *TNavigationController::activeDocument() const
{
    TDocumentWorkspace *ws = m_form->workspace();
    return ws ? ws->activeDocument() : nullptr;
}

// Connects a document's declaration request exactly once. A second connection would run the
// search, and perhaps open its dialog, twice for one request. The signal's own arguments are
// ignored, because the search starts from the caret.
void TNavigationController::bindDocument(TMainChildForm *document)
{
    for (const QPointer<TMainChildForm> &d : m_bound)
        if (d == document)
            return;
    // The guarded pointers turn null when their documents are deleted. Dropping them here keeps
    // the list from growing with every document opened and closed.
    std::erase_if(m_bound, [](const QPointer<TMainChildForm> &d) { return d.isNull(); });
    m_bound.emplace_back(document);
    connect(document, &TMainChildForm::declarationRequested, this,
            [this, document](const QString &, int) { declarationAtCaret(document); });
}

// ---- Jumps and the history --------------------------------------------------------------

void TNavigationController::recordOrigin()
{
    if (TMainChildForm *doc = activeDocument()) {
        const TextPosition caret = QsciSearchEditor(doc->EditMemo()).caret();
        m_history.SetOrigin(doc->location(), caret.line + 1, caret.column + 1);
    } else {
        // With no document there is no place to come back to, and an origin left from an earlier
        // jump would be wrong for this one.
        m_history.ClearOrigin();
    }
}

// Records where the caret now is, not where the jump was aimed, so positions that show() had to
// clamp enter the history as they really ended up. It must run after the target document has been
// activated.
void TNavigationController::recordArrival()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    const TextPosition caret = QsciSearchEditor(doc->EditMemo()).caret();
    m_history.AddJump(doc->location(), caret.line + 1, caret.column + 1);
}

// The origin is read first because the move changes the caret. The arrival is passed as a
// callback, since a file that is not open yet is shown only after this method has returned.
void TNavigationController::jump(const QString &fileName, int line, int column, int length)
{
    recordOrigin();
    moveTo(fileName, line, column, length, [this] { recordArrival(); });
}

// Takes a 1-based line and column. A positive length selects that many characters, 0 only sets the
// caret and a negative one selects the whole line.
void TNavigationController::show(TMainChildForm *document, int line, int column, int length)
{
    QsciScintilla *editor = document->EditMemo();
    QsciSearchEditor target(editor);
    const int l = std::clamp(line - 1, 0, std::max(0, target.lineCount() - 1));
    const int size = int(target.lineText(l).size());
    if (length < 0) {
        // A whole line (an include whose name is an expression).
        target.select(TextPosition{l, 0}, TextPosition{l, size});
    } else {
        // Start and end are both cut to the line. With 10 characters in the line, column 8 and
        // length 5 select from 7 to 10, not to 12.
        const int c = std::min(editorColumn(column), size);
        target.select(TextPosition{l, c}, TextPosition{l, std::min(c + length, size)});
    }
    // Centred in the view.
    const int visible = int(editor->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    editor->setFirstVisibleLine(std::max(0, l - visible / 2));
    editor->setFocus();
}

// Shows a place in a document, opening it if necessary. The callback runs once the outcome is
// known, whether the place was shown, the open failed or there was nothing to go to, and that may
// be after this method has returned.
void TNavigationController::moveTo(const QString &fileName, int line, int column, int length,
                                   const std::function<void()> &after)
{
    TDocumentWorkspace *ws = m_form->workspace();
    if (!ws || fileName.isEmpty()) {
        if (after)
            after();
        return;
    }
    TMainChildForm *doc = ws->documentAt(fileName);
    if (!doc) {
        // A document that has never been saved is known by its name only.
        for (TMainChildForm *d : ws->documents())
            if (d->location() == fileName)
                doc = d;
    }
    if (doc) {
        // Activated before the callback runs, because recordArrival() reads the caret of the
        // active document.
        ws->activate(doc);
        show(doc, line, column, length);
        if (after)
            after();
        return;
    }
    // Opening completes from the event loop; the place is shown (and the jump recorded,
    // also when the open fails) once it has.
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    // Success and failure are two connections of which only one may act. The shared vector lets
    // either handler remove both, itself included, so a later opening of the same file does not
    // repeat this jump.
    auto finish = [connections]() {
        for (const QMetaObject::Connection &c : *connections)
            QObject::disconnect(c);
    };
    // Other documents may finish opening in the meantime, so the handler waits for the one whose
    // location equals the requested name.
    connections->push_back(connect(ws, &TDocumentWorkspace::documentOpened, this,
                                   [=, this](TMainChildForm *opened) {
                                       if (opened->location() != fileName)
                                           return;
                                       finish();
                                       m_form->workspace()->activate(opened);
                                       show(opened, line, column, length);
                                       if (after)
                                           after();
                                   }));
    // No place is shown after a failure, but the callback still runs, so the recording begun by
    // recordOrigin() is completed with the caret of whichever document is active.
    connections->push_back(connect(ws, &TDocumentWorkspace::openFailed, this,
                                   [=](const QString &location) {
                                       if (location != fileName)
                                           return;
                                       finish();
                                       if (after)
                                           after();
                                   }));
    // Called after both connections are in place, so a result reported during the call itself
    // would not be missed.
    ws->openLocation(fileName);
}

// Runs on every change of the history and once at the end of buildActions(). It tolerates actions
// and buttons that have not been created yet.
void TNavigationController::rebuildHistoryMenus()
{
    if (QAction *a = action(QStringLiteral("acJumpBack")))
        a->setEnabled(!m_history.backList().empty());
    if (QAction *a = action(QStringLiteral("acJumpForward")))
        a->setEnabled(!m_history.forwardList().empty());
    auto fill = [this](QToolButton *button, const std::vector<JumpPlace> &list, bool back) {
        if (!button)
            return;
        QMenu *menu = button->menu();
        menu->clear();
        // The newest place first.
        for (int i = int(list.size()) - 1; i >= 0; --i) {
            // The number kept is the index in the history list, not the row in the menu. For three
            // places the rows from top to bottom carry 2, 1 and 0, which is what BackTo() and
            // ForwardTo() are given.
            QAction *a = menu->addAction(TJumpHistoryManager::caption(list[size_t(i)]));
            a->setData(i);
            connect(a, &QAction::triggered, this, [this, i, back] {
                if (back)
                    m_history.BackTo(i);
                else
                    m_history.ForwardTo(i);
            });
        }
    };
    fill(m_backButton, m_history.backList(), true);
    fill(m_forwardButton, m_history.forwardList(), false);
}

// ---- Declarations ------------------------------------------------------------------------

void TNavigationController::declarationAtCaret(TMainChildForm *document)
{
    TDocumentWorkspace *ws = m_form->workspace();
    // The finder exists only between attach() and the destruction of the code manager; outside
    // that time the request is dropped.
    if (!m_finder || !ws || !document)
        return;
    // The request carries the editor's current text and its 0-based caret, so the search also sees
    // edits that have not been parsed yet. The start mode keeps its default when the document has
    // no code editor.
    CompletionRequest request;
    request.fileName = document->location();
    if (TDocumentInsight *insight = ws->insight())
        if (TDocumentCodeEditor *e = insight->editorOf(document))
            request.startMode = e->startMode();
    QsciSearchEditor editor(document->EditMemo());
    for (int l = 0; l < editor.lineCount(); ++l)
        request.lines << editor.lineText(l);
    const TextPosition caret = editor.caret();
    request.line = caret.line;
    request.column = caret.column;
    const DeclarationAnswer answer = m_finder->find(request);
    switch (answer.type) {
    case DeclarationAnswer::FilePath:
        if (!answer.targets.empty()) {
            recordOrigin();
            moveTo(answer.targets.front().fileName, 1, 1, 0, [this] { recordArrival(); });
        }
        return;
    case DeclarationAnswer::Selector: {
        if (answer.targets.size() == 1) {
            const DeclarationTarget &t = answer.targets.front();
            jump(t.fileName, t.line, t.column, int(t.name.size()));
            return;
        }
        QList<TSearchListPlace> places;
        for (const DeclarationTarget &t : answer.targets)
            places.append({t.fileName, t.line, t.column});
        // The list is filled in the order of answer.targets, so the chosen index is valid for
        // both. Without a choice nothing moves and nothing is recorded.
        if (const std::optional<int> i = TSearchListForm::choose(places, m_form)) {
            const DeclarationTarget &t = answer.targets[size_t(*i)];
            jump(t.fileName, t.line, t.column, int(t.name.size()));
        }
        return;
    }
    case DeclarationAnswer::Code:
        break;
    default:
        return;
    }
    // A single certain meaning needs no question. A fallback answer is not certain, so it goes on
    // to the dialog even with one target.
    if (!answer.fallback && answer.targets.size() == 1) {
        const DeclarationTarget &t = answer.targets.front();
        jump(t.fileName, t.line, t.column, int(t.name.size()));
        return;
    }
    std::vector<DeclarationPlace> places;
    if (!answer.fallback) {
        // Several meanings (an unknown receiver): the dialog over those alone.
        for (const DeclarationTarget &t : answer.targets) {
            // Builds the dialog's record by hand, because these targets come from the finder and
            // not from a search of the manager. The upper-case copies have to match their
            // originals, so they are made right after them.
            DeclarationPlace p;
            p.fileName = t.fileName;
            p.line = t.line;
            p.column = t.column;
            p.kind = t.kind;
            p.name = t.name;
            p.display = QString::fromUtf8(t.qualifiedName);
            // Cuts the namespace off the shown name: App\Models\User becomes User, and a name
            // without a backslash stays whole.
            const qsizetype slash = p.display.lastIndexOf(u'\\');
            if (slash >= 0)
                p.display = p.display.mid(slash + 1);
            p.upperDisplay = p.display.toUpper();
            p.upperFile = p.fileName.toUpper();
            p.pathText = QStringLiteral("%1 (Ln %2: Col %3)").arg(p.fileName).arg(p.line)
                             .arg(p.column);
            p.upperPath = p.pathText.toUpper();
            // Sorts each kind into one of the dialog's four groups: parameters count as variables
            // and enum cases as constants, while whatever is not named here falls under classes.
            p.kindBit = t.kind == CodeItemKind::Function ? KindFunctions
                        : t.kind == CodeItemKind::Variable || t.kind == CodeItemKind::Parameter
                            ? KindVariables
                        : t.kind == CodeItemKind::Constant || t.kind == CodeItemKind::EnumCase
                            ? KindConstants
                            : KindClasses;
            places.push_back(std::move(p));
        }
        choosePlace(places, QString(), KindAll, QString(), false);
        return;
    }
    // Declared nowhere as such: every declaration, filtered by the word.
    std::vector<CodeSearchRec> found;
    // The return value says that the manager was still busy, so the list may lack entries. The
    // dialog is told before choosePlace() shows it.
    const bool busy = m_form->codeManager()->findDeclarations(DeclAll, found);
    places = declarationPlaces(found);
    dialog()->setComplete(!busy);
    choosePlace(places, QString::fromUtf8(answer.word), KindAll, QString(), true);
}

// Creates the dialog on first use and reads the saved history only then, so a session that never
// searches does not touch the file. The history is handed over on every call, which keeps the
// dialog in step with m_declarationHistory.
TGlobalCodeFilterForm *TNavigationController::dialog()
{
    if (!m_dialog) {
        m_dialog = new TGlobalCodeFilterForm(m_form);
        m_dialog->setComplete(true);
    }
    if (!m_historyLoaded) {
        // Set before reading, so a missing or unreadable file is tried only once. It also tells
        // saveDeclarationHistory() that there is something to write.
        m_historyLoaded = true;
        m_historyFile = std::make_unique<TUserTextFile>(
            m_form->userDataFolder() + QLatin1String(kDeclarationHistoryFile));
        if (!m_form->userDataFolder().isEmpty() && m_historyFile->load())
            m_declarationHistory = m_historyFile->lines();
    }
    m_dialog->setHistory(m_declarationHistory);
    return m_dialog;
}

// Shows the places in the dialog and jumps to the chosen one. A name, or byName with an empty
// name, starts the dialog by name; otherwise it starts with the given kinds and file. Returns
// whether a place was chosen.
bool TNavigationController::choosePlace(const std::vector<DeclarationPlace> &places,
                                        const QString &name, unsigned kinds,
                                        const QString &file, bool byName)
{
    TGlobalCodeFilterForm *d = dialog();
    DeclarationPlace chosen;
    const bool ok = byName || !name.isEmpty() ? d->ShowByName(name, places, &chosen)
                                              : d->ShowByKinds(kinds, file, places, &chosen);
    // Taken back whether or not a place was chosen, so the dialog's history also survives a
    // cancelled search and is there to be saved.
    m_declarationHistory = d->history();
    if (ok)
        jump(chosen.fileName, chosen.line, chosen.column, int(chosen.name.size()));
    return ok;
}

// Searches for every kind and passes the requested ones to the dialog as a filter, so the places
// of the other kinds are at hand there too.
void TNavigationController::showDeclarations(unsigned kinds, bool fileOnly)
{
    CodeManager *manager = m_form->codeManager();
    if (!manager)
        return;
    std::vector<CodeSearchRec> found;
    const bool busy = manager->findDeclarations(DeclAll, found);
    // Copied at once: the places outlive the models they come from.
    std::vector<DeclarationPlace> places = declarationPlaces(found);
    // With a project open the project entries keep to its files.
    if (!fileOnly && m_projectFiles) {
        // The callback may be unset or may return no list; in both cases the places stay
        // unfiltered. A returned list keeps only places whose file name matches an entry exactly,
        // including upper and lower case, so an empty list removes them all.
        if (const std::optional<QStringList> files = m_projectFiles()) {
            const QSet<QString> inProject(files->cbegin(), files->cend());
            std::erase_if(places, [&](const DeclarationPlace &place) {
                return !inProject.contains(place.fileName);
            });
        }
    }
    TMainChildForm *doc = activeDocument();
    dialog()->setComplete(!busy);
    choosePlace(places, QString(), kinds, fileOnly && doc ? doc->location() : QString(), false);
}

// Looks up a class or interface named in the explorer. No match does nothing, one match is jumped
// to directly, and several open the dialog with the name filled in.
void TNavigationController::explorerDeclarations(const QString &name)
{
    CodeManager *manager = m_form->codeManager();
    if (!manager)
        return;
    std::vector<CodeSearchRec> found;
    manager->findDeclarations(DeclClasses | DeclInterfaces, found, name.toUtf8());
    std::vector<DeclarationPlace> places = declarationPlaces(found);
    if (places.empty())
        return;
    if (places.size() == 1) {
        jump(places[0].fileName, places[0].line, places[0].column, int(places[0].name.size()));
        return;
    }
    choosePlace(places, name, KindAll, QString(), true);
}

void TNavigationController::saveDeclarationHistory()
{
    // An empty user folder means there is nowhere to write, so the history then lasts for the
    // session only.
    if (!m_historyLoaded || !m_historyFile || m_form->userDataFolder().isEmpty())
        return; // never read: nothing changed
    QString error;
    if (!m_historyFile->saveLines(m_declarationHistory, &error))
        qCWarning(lcApp) << "not saved:" << error;
}

// ---- Explorer ----------------------------------------------------------------------------

void TNavigationController::refreshExplorer()
{
    // The explorer is created in attach(); there is nothing to refresh before that.
    if (!m_explorer)
        return;
    TMainChildForm *doc = activeDocument();
    CodeManager *manager = m_form->codeManager();
    if (!doc || !manager) {
        m_explorer->clear();
        return;
    }
    const QString name = doc->location();
    bool shown = false;
    // The model is read under the list lock and copied by the explorer's refresh.
    manager->withFile(name, [&](const CodeFileContainer *file, int) {
        if (file) {
            m_explorer->showContainer(name, file);
            shown = true;
        }
    });
    // Without a model the explorer must not go on showing another file's tree. If it already shows
    // this file, the old tree stays until a new model is published, which avoids an empty panel in
    // between.
    if (!shown && m_explorer->model()->fileName() != name)
        m_explorer->showContainer(name, nullptr);
}

// ---- Code navigator ----------------------------------------------------------------------

void TNavigationController::nextDeclaration(bool forward)
{
    TMainChildForm *doc = activeDocument();
    CodeManager *manager = m_form->codeManager();
    if (!doc || !manager)
        return;
    const QString name = doc->location();
    // The document is compared again because the active one may have changed during the wait, and
    // the caret must not move in a document the user has left.
    if (!manager->waitForFile(name, kFreshModelWaitMs) || doc != activeDocument())
        return;
    const TextPosition caret = QsciSearchEditor(doc->EditMemo()).caret();
    CodePos target;
    bool found = false;
    // CodePos takes the column first and the line second, the reverse of TextPosition. Only the
    // resulting position leaves the callback, so the editor is moved after the model has been
    // released.
    manager->withFile(name, [&](const CodeFileContainer *file, int) {
        found = file && TCodeNavigator::nextDeclaration(
                            file, CodePos{caret.column + 1, caret.line + 1}, forward, &target);
    });
    // Length 0 places the caret without selecting, and calling show() instead of jump() keeps
    // these small steps out of the history.
    if (found)
        show(doc, target.y, target.x, 0);
    doc->EditMemo()->setFocus();
}

// Enables each documentation entry by asking the navigator whether it would produce something. The
// entries are first switched together by whether a document is active, then set one by one below.
void TNavigationController::updateDocumentationMenu()
{
    TDocumentWorkspace *ws = m_form->workspace();
    TMainChildForm *doc = activeDocument();
    // Indexed below by DocCommand, so this menu may hold only the actions from buildActions(), in
    // their order; a separator would shift the indexes.
    const QList<QAction *> actions = m_docMenu->actions();
    for (QAction *a : actions)
        a->setEnabled(doc != nullptr);
    if (!doc || !ws || !m_form->codeManager())
        return;
    CodeManager *manager = m_form->codeManager();
    const QString name = doc->location();
    const bool fresh = manager->waitForFile(name, kFreshModelWaitMs);
    QsciSearchEditor editor(doc->EditMemo());
    QStringList lines;
    for (int l = 0; l < editor.lineCount(); ++l)
        lines << editor.lineText(l);
    const TextPosition caret = editor.caret();
    const CodePos at{caret.column + 1, caret.line + 1};
    WebStartMode mode = StartMarkup;
    if (TDocumentInsight *insight = ws->insight())
        if (TDocumentCodeEditor *e = insight->editorOf(doc))
            mode = e->startMode();
    // These stay false when no fresh model arrives in time, which disables the commands for the
    // active file: positions from an old model would not match the text.
    bool function = false, cls = false, allFunctions = false, allClasses = false;
    if (fresh)
        manager->withFile(name, [&](const CodeFileContainer *file, int) {
            if (!file)
                return;
            const WebLexerOptions options;
            // With a null result pointer the call only answers whether the caret is at a function
            // that can be documented. addDocumentation() makes the same call with a real pointer.
            function = TCodeNavigator::functionDoc(file, lines, at, false, options, mode,
                                                   nullptr);
            cls = TCodeNavigator::classDoc(file, lines, at, {}, options, mode, nullptr);
            // A trial run whose insertions are thrown away; only whether there are any counts.
            allFunctions = !TCodeNavigator::allFunctionsDoc(file, lines, false).empty();
            allClasses = !TCodeNavigator::allClassesDoc(file, lines, {}).empty();
        });
    actions[DocFunction]->setEnabled(function);
    actions[DocSimpleFunction]->setEnabled(function);
    actions[DocClass]->setEnabled(cls);
    actions[DocAllClasses]->setEnabled(allClasses);
    actions[DocAllFunctions]->setEnabled(allFunctions);
    actions[DocAllSimpleFunctions]->setEnabled(allFunctions);
    // The commands for the open files need at least two documents. Their contents are not checked
    // here, since that would mean waiting for a model of each file whenever the menu opens.
    const bool several = ws->documents().size() > 1;
    for (int i : {DocOpenClasses, DocOpenFunctions, DocOpenSimpleFunctions})
        actions[i]->setEnabled(several);
}

// Runs one DocCommand in two stages for each document: the insertions are worked out from the
// model, then written to the editor. The caret commands and those for one file use the active
// document.
void TNavigationController::addDocumentation(int command)
{
    TDocumentWorkspace *ws = m_form->workspace();
    CodeManager *manager = m_form->codeManager();
    if (!ws || !manager)
        return;
    ClassDocValues values;
    values.author = ws->userName();
    if (ws->hasProjectLabel())
        values.package = ws->projectLabel();
    values.copyright = QString::number(QDate::currentDate().year());
    const bool openFiles = command >= DocOpenClasses;
    QList<TMainChildForm *> documents;
    if (openFiles)
        documents = ws->documents();
    else if (TMainChildForm *doc = activeDocument())
        documents << doc;
    for (TMainChildForm *doc : documents) {
        const QString name = doc->location();
        // A file whose model is not ready in time is skipped, and the remaining documents are
        // still handled.
        if (!manager->waitForFile(name, kFreshModelWaitMs))
            continue;
        QsciScintilla *sci = doc->EditMemo();
        QsciSearchEditor editor(sci);
        QStringList lines;
        for (int l = 0; l < editor.lineCount(); ++l)
            lines << editor.lineText(l);
        const TextPosition caret = editor.caret();
        const CodePos at{caret.column + 1, caret.line + 1};
        WebStartMode mode = StartMarkup;
        if (TDocumentInsight *insight = ws->insight())
            if (TDocumentCodeEditor *e = insight->editorOf(doc))
                mode = e->startMode();
        // Filled inside withFile() but applied after it, so the model is not held while the editor
        // changes.
        std::vector<DocInsertion> inserts;
        manager->withFile(name, [&](const CodeFileContainer *file, int) {
            if (!file)
                return;
            const WebLexerOptions options;
            DocInsertion one;
            switch (command) {
            case DocFunction:
            case DocSimpleFunction:
                if (TCodeNavigator::functionDoc(file, lines, at, command == DocSimpleFunction,
                                                options, mode, &one))
                    inserts.push_back(one);
                break;
            case DocClass:
                if (TCodeNavigator::classDoc(file, lines, at, values, options, mode, &one))
                    inserts.push_back(one);
                break;
            case DocAllClasses:
            case DocOpenClasses:
                inserts = TCodeNavigator::allClassesDoc(file, lines, values);
                break;
            // Takes the four function commands, for the file or the open files; the test below
            // separates the simple form from the full one.
            default:
                inserts = TCodeNavigator::allFunctionsDoc(
                    file, lines, command == DocAllSimpleFunctions
                                     || command == DocOpenSimpleFunctions);
                break;
            }
        });
        if (inserts.empty())
            continue;
        // One undo step; the document's own line breaks.
        const QString eol = sci->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                            : sci->eolMode() == QsciScintilla::EolMac ? QStringLiteral("\r")
                                                                      : QStringLiteral("\n");
        sci->beginUndoAction();
        for (const DocInsertion &d : inserts)
            sci->insertAt(d.lines.join(eol) + eol, d.line - 1, 0);
        sci->endUndoAction();
        if (inserts.size() == 1 && command <= DocClass) {
            const int line = std::max(0, inserts.front().line - 2);
            sci->setCursorPosition(line, 0);
            const int visible = int(sci->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
            sci->setFirstVisibleLine(std::max(0, line - visible / 2));
        } else {
            // After the bulk commands the caret goes back to the line and column numbers it had
            // before, with no text selected.
            sci->setCursorPosition(caret.line, 0);
            editor.select(caret, caret);
        }
    }
}

} // namespace tessellon
