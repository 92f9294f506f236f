#include "app/ui/panelscontroller.h"

#include "app/log.h"
#include "app/settings.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/documentviews.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/previewbrowser.h"
#include "app/ui/runcontroller.h"
#include "common/secretstore.h"
#include "insight/syntaxchecker.h"
#include "panels/ui/dbconnectionspanel.h"
#include "panels/ui/inlinelistpanel.h"
#include "panels/ui/listgridpanel.h"
#include "panels/ui/manualpanel.h"
#include "panels/ui/snapshotspanel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// A help file of exactly this size is an old manual release that lacks the entry pages.
constexpr qint64 kOutdatedManualSize = 5245542;

// Characters from 0x80 upwards count even when they are not letters, in line with PHP, which
// accepts such bytes in names.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

// Copies the checker's items into the panel's own item type field by field, keeping their order;
// an empty input gives an empty list, which clears what the panel showed.
QList<TInlineItem> toInline(const TCodeUserItems &items)
{
    QList<TInlineItem> list;
    for (const TCodeUserItem &i : items)
        list << TInlineItem{i.line, i.column, i.text};
    return list;
}

} // namespace

// The docks have to exist before buildMenus() runs, because it looks them up by name and
// dereferences the result. The form is the QObject parent and so deletes the controller.
TPanelsController::TPanelsController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("panelsController"));
    // The panels are made without a parent; each gets one when addDock() puts it into its dock,
    // which then owns it.
    m_todo = new TListGridPanel(TListKind::Todo);
    m_bug = new TListGridPanel(TListKind::Bug);
    m_inlineTodo = new TInlineListPanel(false);
    m_inlineBug = new TInlineListPanel(true);
    m_database = new TDbConnectionsPanel();
    m_manual = new TManualPanel();
    m_snapshots = new TSnapshotsPanel();
    // The panel keeps a pointer to the controller's own manual object, so a manual opened by
    // manualPresent() is the one the panel reads its pages from.
    m_manual->setManual(&m_phpManual);

    addDock(m_todo, tr("ToDo Manager"), QStringLiteral("dockTodoManager"),
            Qt::BottomDockWidgetArea);
    addDock(m_bug, tr("Bug Manager"), QStringLiteral("dockBugManager"), Qt::BottomDockWidgetArea);
    addDock(m_inlineTodo, tr("Inline Todo"), QStringLiteral("dockInlineTodoList"),
            Qt::BottomDockWidgetArea);
    addDock(m_inlineBug, tr("Inline Bug"), QStringLiteral("dockInlineBugList"),
            Qt::BottomDockWidgetArea);
    addDock(m_database, tr("Database Connections"), QStringLiteral("dockDatabaseConnections"),
            Qt::RightDockWidgetArea);
    // The database manager's browser is made when its panel is first shown.
    addDock(new QWidget, tr("phpMyAdmin"), QStringLiteral("dockDatabaseManager"),
            Qt::RightDockWidgetArea);
    addDock(m_manual, tr("PHP Manual"), QStringLiteral("dockPhpManual"), Qt::RightDockWidgetArea);
    addDock(m_snapshots, tr("File Browser Snapshots"), QStringLiteral("dockFileBrowserSnapshots"),
            Qt::LeftDockWidgetArea);
    // The file browser's view is its folder.
    m_snapshots->setCurrentView([this] {
        return m_form->workspace() ? m_form->workspace()->fileBrowserFolder() : QString();
    });
    m_snapshots->setApplyView([this](const QString &folder) {
        if (m_form->workspace())
            m_form->workspace()->setFileBrowserFolder(folder);
    });

    // These callbacks are evaluated whenever a panel calls them, so they follow the currently
    // active document and settings instead of the state at construction.
    auto location = [this] {
        TMainChildForm *doc = activeDocument();
        return doc ? doc->location() : QString();
    };
    // The configured user name wins; when it is empty or there is no workspace yet, the USER
    // environment variable is used.
    auto userName = [this] {
        const TDocumentWorkspace *workspace = m_form->workspace();
        const QString name = workspace ? workspace->settings().userName : QString();
        return name.isEmpty() ? qEnvironmentVariable("USER") : name;
    };
    auto documentOpen = [this] { return activeDocument() != nullptr; };
    for (TListGridPanel *grid : {m_todo, m_bug}) {
        grid->setDocumentLocation(location);
        grid->setUserName(userName);
        connect(grid, &TListGridPanel::openFileRequested, m_form, &TMainForm::openDocument);
    }
    m_database->setDocumentOpen(documentOpen);
    connect(m_database, &TDbConnectionsPanel::insertCodeRequested, this,
            [this](const QString &before, const QString &after) {
                TMainChildForm *doc = activeDocument();
                if (!doc)
                    return;
                // The document is switched to its edit view first, so that the inserted code and
                // the focus land in a visible editor.
                if (TDocumentViews *views = TDocumentViews::of(doc))
                    views->setView(TDocumentViews::Edit);
                doc->insertAroundSelection(before, after);
                doc->EditMemo()->setFocus();
            });
    for (TInlineListPanel *list : {m_inlineTodo, m_inlineBug}) {
        const bool bug = list == m_inlineBug;
        list->setDocumentOpen(documentOpen);
        connect(list, &TInlineListPanel::newItemRequested, this,
                [this, bug](bool html) { newInlineItem(bug, html); });
        auto select = [this](int line, int column, int length, bool focus) {
            TMainChildForm *doc = activeDocument();
            if (!doc)
                return;
            QsciScintilla *editor = doc->EditMemo();
            editor->setSelection(line - 1, column - 1, line - 1, column - 1 + length);
            // Unfolds the line if it sits inside a folded block, where the selection would
            // otherwise stay hidden.
            editor->ensureLineVisible(line - 1);
            if (focus)
                editor->setFocus();
        };
        connect(list, &TInlineListPanel::itemSelected, this,
                [select](int l, int c, int n) { select(l, c, n, false); });
        connect(list, &TInlineListPanel::itemActivated, this,
                [select](int l, int c, int n) { select(l, c, n, true); });
    }

    form->settingsRestoreSteps().setAction(QStringLiteral("per-user lists"),
                                           [this] { loadLists(); });
    // With false, this loads the page only if the dock is already visible at this step; otherwise
    // loading waits for the visibility signal.
    form->settingsRestoreSteps().setAction(QStringLiteral("php manual and database list"),
                                           [this] { loadDatabaseManager(false); });
    form->showSteps().setAction(QStringLiteral("code library"), [this] { attachChecker(); });
    // The rows files are already current (each change is written); the layouts go at close.
    form->closeSteps().setAction(QStringLiteral("save todo.ini"), [this] { saveGrids(); });

    buildMenus();
}

TPanelsController::~TPanelsController() = default;

// The object name serves twice: dock() finds the widget by it, and QMainWindow uses it to identify
// the dock when saving and restoring the window layout. Renaming one therefore breaks both the
// lookups here and stored layouts. Docks start hidden.
QDockWidget *TPanelsController::addDock(QWidget *panel, const QString &title,
                                        const QString &name, Qt::DockWidgetArea area)
{
    auto *dock = new QDockWidget(title, m_form);
    dock->setObjectName(name);
    dock->setWidget(panel);
    m_form->addDockWidget(area, dock);
    dock->hide();
    return dock;
}

// Gives null when no dock has that name. Most callers dereference the result directly, so the
// names they pass must match those given to addDock().
QDockWidget *TPanelsController::dock(const QString &objectName) const
{
    return m_form->findChild<QDockWidget *>(objectName);
}

// Adds the docks' toggle actions to the View menu, the inline item commands to Edit and the manual
// commands to Help. The first loads of the manual and of the database page are tied to their docks
// becoming visible, so neither costs anything until it is looked at.
void TPanelsController::buildMenus()
{
    QMenu *view = m_form->menu(QStringLiteral("menuView"), tr("&View"));
    for (const char *name : {"dockTodoManager", "dockBugManager", "dockInlineTodoList",
                             "dockInlineBugList", "dockDatabaseConnections",
                             "dockDatabaseManager", "dockPhpManual", "dockFileBrowserSnapshots"})
        view->addAction(dock(QLatin1String(name))->toggleViewAction());
    connect(dock(QStringLiteral("dockPhpManual")), &QDockWidget::visibilityChanged, this,
            [this](bool visible) {
                // Opens the default page only when nothing has been shown yet; hiding and showing
                // the dock again keeps the page the user was on.
                if (visible && m_manual->lastPage().isEmpty())
                    openManual();
            });
    connect(dock(QStringLiteral("dockDatabaseManager")), &QDockWidget::visibilityChanged, this,
            [this](bool visible) {
                if (visible)
                    loadDatabaseManager(false);
            });

    QMenu *edit = m_form->menu(QStringLiteral("menuEdit"), tr("&Edit"));
    QMenu *todoBug = edit->addMenu(tr("Todo && Bug"));
    todoBug->setObjectName(QStringLiteral("menuTodoBug"));
    auto add = [this, todoBug](const QString &text, const char *name, bool bug, bool html) {
        QAction *a = todoBug->addAction(text, this,
                                        [this, bug, html] { newInlineItem(bug, html); });
        a->setObjectName(QLatin1String(name));
    };
    add(tr("New inline todo # PHP..."), "actInlineTodoPhp", false, false);
    add(tr("New inline todo # HTML..."), "actInlineTodoHtml", false, true);
    add(tr("New inline bug # PHP..."), "actInlineBugPhp", true, false);
    add(tr("New inline bug # HTML..."), "actInlineBugHtml", true, true);
    // Enabled state is worked out each time the menu opens, so no signal for document changes is
    // needed. newInlineItem() checks for a document again itself.
    connect(todoBug, &QMenu::aboutToShow, this, [this, todoBug] {
        for (QAction *a : todoBug->actions())
            a->setEnabled(activeDocument() != nullptr);
    });

    QMenu *help = m_form->menu(QStringLiteral("menuHelp"), tr("&Help"));
    m_lookupAction = help->addAction(tr("Lookup Function"), this, [this] { lookupFunction(); });
    m_lookupAction->setObjectName(QStringLiteral("actLookupFunction"));
    m_lookupAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    // Application-wide, so the key also works while the focus is in a floating dock or another
    // window of the program.
    m_lookupAction->setShortcutContext(Qt::ApplicationShortcut);
    const QList<std::pair<QString, QString>> entries = {
        {tr("Table of Contents"), QStringLiteral("index")},
        {tr("Getting Started"), QStringLiteral("getting-started")},
        {tr("Function Reference"), QStringLiteral("funcref")},
        {tr("Language Reference"), QStringLiteral("langref")}};
    // The page name is captured by copy because the entries list is gone once buildMenus()
    // returns.
    for (const auto &[text, page] : entries)
        help->addAction(text, this, [this, page] { openEntryPage(page); });
    // Refreshes only the caption, to show the word under the caret; lookupFunction() reads the
    // word afresh when it runs, so the shortcut works without the menu having been opened.
    connect(help, &QMenu::aboutToShow, this, [this] {
        const QString word = lookupWord();
        m_lookupAction->setText(activeDocument() ? tr("Lookup function") + QStringLiteral(": \"")
                                                       + word + QStringLiteral("\" ")
                                                       + tr("in the PHP manual")
                                                 : tr("Lookup Function"));
    });
}

// Feeds the inline lists from the syntax checker, which belongs to the run controller and may not
// exist yet. In that case the flag stays false and a later call tries again; once connected, the
// flag keeps a repeated show step from connecting twice.
void TPanelsController::attachChecker()
{
    if (m_checkerAttached)
        return;
    auto *run = m_form->findChild<TRunController *>();
    if (!run || !run->checker())
        return;
    m_checkerAttached = true;
    connect(run->checker(), &TSyntaxChecker::userItemsChecked, this,
            [this](const TCodeUserItems &todo, const TCodeUserItems &bugs) {
                m_inlineTodo->setItems(toInline(todo));
                m_inlineBug->setItems(toInline(bugs));
            });
}

// Null when there is no workspace or no open document; callers have to check.
TMainChildForm *TPanelsController::activeDocument() const
{
    TDocumentWorkspace *workspace = m_form->workspace();
    return workspace ? workspace->activeDocument() : nullptr;
}

// Falls back to the built-in default when no global settings object exists, so callers need no
// null check of their own.
QString TPanelsController::setting(const char *key) const
{
    Settings *s = Settings::global();
    const QString name = QString::fromLatin1(key);
    return s ? s->text(name) : Settings::defaultValue(name).toString();
}

bool TPanelsController::boolSetting(const char *key) const
{
    Settings *s = Settings::global();
    return s ? s->boolValue(QString::fromLatin1(key))
             : Settings::defaultValue(QString::fromLatin1(key)).toBool();
}

// File names are appended directly to the folder, so userDataFolder() has to end with a separator.
// An empty folder means there is nowhere to load from, and the panels are left as they are.
void TPanelsController::loadLists()
{
    const QString folder = m_form->userDataFolder();
    if (folder.isEmpty())
        return;
    m_todo->loadFiles(folder + QStringLiteral("todo.txt"), folder + QStringLiteral("todo.ini"));
    m_bug->loadFiles(folder + QStringLiteral("bug.txt"), folder + QStringLiteral("bug.ini"));
    // The file cipher's key is a setting; its default is the key older files were written with.
    QByteArray key;
    if (Settings *s = Settings::global())
        key = s->value(u"PasswordCipherKey").toString().toUtf8();
    if (key.isEmpty())
        key = secretstore::defaultCipherKey();
    m_database->load(folder + QStringLiteral("database.xml"), key);
    m_snapshots->load(folder);
    // A new database manager address (from Options) is opened when the panel shows.
    if (Settings *s = Settings::global(); s && !m_settingsWatched) {
        // Loading can run more than once, but the change signal must be connected only once, or
        // each change would be handled several times.
        m_settingsWatched = true;
        connect(s, &Settings::changed, this, [this](const QStringList &keys) {
            if (keys.contains(QStringLiteral("edt_database.Text"))) {
                // The remembered address takes precedence over the setting in
                // loadDatabaseManager(), so it has to be cleared first or the old page would come
                // back. With the dock hidden the call returns early, and the next showing then
                // finds no remembered address and uses the new setting.
                m_dbAddress.clear();
                loadDatabaseManager(false);
            }
        });
    }
}

// A failure is logged and the loop goes on, so one grid that cannot be written does not stop the
// other from being saved.
void TPanelsController::saveGrids()
{
    for (TListGridPanel *grid : {m_todo, m_bug}) {
        QString error;
        if (!grid->saveLayout(&error))
            qCWarning(lcApp) << "cannot save the grid layout:" << error;
    }
}

// Does nothing while no address is configured, or while the dock is hidden unless force is set.
void TPanelsController::loadDatabaseManager(bool force)
{
    QDockWidget *d = dock(QStringLiteral("dockDatabaseManager"));
    const QString address = setting("edt_database.Text");
    if (address.isEmpty() || !d || (!d->isVisible() && !force))
        return;
    if (!m_dbBrowser) {
        m_dbBrowser = new TPreviewBrowser();
        m_dbBrowser->setObjectName(QStringLiteral("BrowserDB"));
        // Records where the browser ended up after redirects or clicked links, so that a later
        // call aims at this page rather than the start address.
        connect(m_dbBrowser, &TPreviewBrowser::loadFinished, this,
                [this] { m_dbAddress = m_dbBrowser->url().toString(); });
        d->setWidget(m_dbBrowser);
    }
    const QUrl url = m_dbAddress.isEmpty() ? QUrl::fromUserInput(address) : QUrl(m_dbAddress);
    // Showing the dock again must not reload a page that is already open, which would discard its
    // state, such as a half-filled form.
    if (m_dbBrowser->url() == url)
        return;
    m_dbBrowser->load(url);
    m_dbAddress = url.toString();
}

// Returns a selection spanning several lines unchanged; otherwise the identifier around the caret,
// even if part of one line is selected. Without a document, or with no identifier at the caret,
// the result is empty.
QString TPanelsController::lookupWord() const
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return {};
    QsciScintilla *editor = doc->EditMemo();
    int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    if (editor->hasSelectedText() && fromLine != toLine)
        return editor->selectedText();
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QString text = editor->text(line);
    // The editor's line text includes its line ending, which is removed so that the scan sees only
    // the visible characters.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    // Grows a range from the caret in both directions. In "x = str_replace($a)" with the caret at
    // index 6, start moves back to 4 and end forward to 15, giving "str_replace". A caret directly
    // behind the name, at 15, finds it too, since the scan to the left begins with the character
    // before the caret.
    int start = std::min<int>(index, text.size());
    int end = start;
    while (start > 0 && isIdentifierChar(text[start - 1]))
        --start;
    while (end < text.size() && isIdentifierChar(text[end]))
        ++end;
    return text.mid(start, end - start);
}

// Not just a test: on success the manual is also open and ready for page requests. The path is
// read from the settings on each call, so a change takes effect at the next use. With entryPage
// set, a file of the outdated size counts as absent; a folder is never judged by size.
bool TPanelsController::manualPresent(bool entryPage)
{
    const QString path = setting("edtHelpPHP.Text");
    const QFileInfo info(path);
    const bool present = !path.isEmpty() && info.exists()
                         && !(entryPage && info.isFile() && info.size() == kOutdatedManualSize);
    if (!present)
        return false;
    const bool extended = boolSetting("chk_extended_phpmanual.Checked");
    // Reopens only when the path or the extended option differs from what was opened last, since
    // opening on each lookup would be wasted work. Both values are stored only after a successful
    // open, so a failed change is tried again next time.
    if (!m_phpManual.isOpen() || m_openedManualPath != path || m_openedExtended != extended) {
        QString error;
        if (!m_phpManual.open(path, extended, &error)) {
            qCWarning(lcApp) << "PHP manual:" << error;
            return false;
        }
        m_openedManualPath = path;
        m_openedExtended = extended;
    }
    return true;
}

void TPanelsController::showMissingManual()
{
    // A handler set here replaces the message box and the options dialog entirely.
    if (m_missingManual) {
        m_missingManual();
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tessellon"),
                    tr("The PHP manual could not be found! "), QMessageBox::NoButton, m_form);
    box.setObjectName(QStringLiteral("dlg_config_phpmanual"));
    box.setInformativeText(
        tr("Download the PHP manual as a compiled help file (.chm) or as a folder of HTML "
           "pages, then enter its path under Integrations > PHP Manual in the Options."));
    QPushButton *configure = box.addButton(tr("Configure Now"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    Q_UNUSED(configure);
    if (auto *options = m_form->findChild<TSettingsController *>())
        options->openOptions(QStringLiteral("php manual"));
}

void TPanelsController::openExternally(const QUrl &url)
{
    if (m_openExternal)
        m_openExternal(url);
    else
        QDesktopServices::openUrl(url);
}

// Runs when the dock becomes visible, so a missing manual is passed over without a message. The
// function reference is handed to the panel as its fallback page.
void TPanelsController::openManual()
{
    if (!manualPresent(false))
        return;
    m_manual->showLast(m_phpManual.entryPage(QStringLiteral("funcref")));
}

// Looks up the word at the caret, in order of preference: online when no manual path is set, in
// the default browser when external display is chosen, otherwise in the manual dock. A path that
// is set but unusable leads to the missing-manual message, not to the online manual.
void TPanelsController::lookupFunction()
{
    const QString word = lookupWord();
    // Only names made of identifier characters become page names: nothing from the text
    // can point the lookup outside the manual.
    const QString name = TPhpManual::lookupName(word);
    if (setting("edtHelpPHP.Text").isEmpty()) {
        // No manual configured: the online manual, when there is a name to look up.
        if (!name.isEmpty())
            openExternally(TPhpManual::onlineUrl(word));
        else
            showMissingManual();
        return;
    }
    if (!manualPresent(false)) {
        showMissingManual();
        return;
    }
    const QString page = name.isEmpty() ? QString() : m_phpManual.functionPage(name);
    if (boolSetting("rb_phpmanual_display_external.Checked")) {
        // External display has no page to fall back on, so an unknown function ends the command
        // silently.
        if (page.isEmpty() || !m_phpManual.hasPage(page))
            return;
        // Pages of a folder manual already exist as files and can be opened in place, without a
        // temporary copy.
        if (m_phpManual.isFolder()) {
            openExternally(QUrl::fromLocalFile(QDir(m_phpManual.path()).filePath(page)));
            return;
        }
        // A page of the help file is handed to the default browser as a temporary copy.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tessellon-manual-XXXXXX.html"));
        // The file object is destroyed when this function returns, while the browser may read the
        // file only later, so automatic removal is off and the name goes into the form's list of
        // temporary files instead.
        file.setAutoRemove(false);
        const auto bytes = m_phpManual.readPage(page);
        if (!bytes || !file.open() || file.write(*bytes) != bytes->size())
            return;
        // Closing flushes the buffered bytes to disk before another program is asked to read the
        // file.
        file.close();
        m_form->tempFiles().add(file.fileName());
        openExternally(QUrl::fromLocalFile(file.fileName()));
        return;
    }
    QDockWidget *d = dock(QStringLiteral("dockPhpManual"));
    // Showing the dock can trigger the visibility handler, which loads the function reference if
    // no page was open. The requested page is therefore set last, so that it wins.
    d->show();
    d->raise();
    m_manual->showPage(page);
}

// For a manual of the outdated size the first check fails and the message appears, but the second
// check ignores the size and the page is still opened. With no usable manual both checks fail and
// the command ends after the message.
void TPanelsController::openEntryPage(const QString &name)
{
    if (!manualPresent(true)) {
        showMissingManual();
        if (!manualPresent(false))
            return;
    }
    QDockWidget *d = dock(QStringLiteral("dockPhpManual"));
    d->show();
    d->raise();
    m_manual->showPage(m_phpManual.entryPage(name));
}

void TPanelsController::newInlineItem(bool bug, bool html)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    QString comment = editor->selectedText();
    bool ok = false;
    if (m_commentPrompt) {
        ok = m_commentPrompt(bug, &comment);
    } else {
        TInlineItemDialog dialog(bug, comment, m_form);
        ok = dialog.exec() == QDialog::Accepted;
        comment = dialog.comment();
    }
    if (!ok || comment.isEmpty())
        return;
    // The two flags pick one of four configurable prefixes; a bug in HTML, for example, uses
    // edt_bug_html_prefix.Text.
    const char *key = bug ? (html ? "edt_bug_html_prefix.Text" : "edt_bug_php_prefix.Text")
                          : (html ? "edt_todo_html_prefix.Text" : "edt_todo_php_prefix.Text");
    const QString text = inlineCommentText(html, setting(key), comment);
    // Grouped so that a single undo takes back the whole insertion.
    editor->beginUndoAction();
    if (editor->hasSelectedText()) {
        editor->replaceSelectedText(text);
    } else {
        // insert() leaves the caret in front of the text; it goes behind it.
        const long pos = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        editor->insert(text);
        // Scintilla positions count bytes, not characters, so the length is measured in the
        // editor's encoding. In UTF-8 the text "// é" has 4 characters but 5 bytes: inserted at
        // position 10, it puts the caret at 15. Using the character count would leave the caret
        // inside the last letter.
        const qsizetype length = editor->isUtf8() ? text.toUtf8().size() : text.toLatin1().size();
        editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, pos + long(length));
    }
    editor->endUndoAction();
}

} // namespace tessellon
