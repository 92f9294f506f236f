/*
 * Runs, checks and previews the main window's documents. A run writes the editor's text to a
 * temporary script, starts the interpreter through m_runner and ends in onRunFinished(), which
 * turns the output file into error rows and a page. Separately, a background checker fetches the
 * active document through activeDocumentForCheck() and reports to onPhpChecked() and
 * onWebChecked(), which share the status bar panel. Both paths remember the document they began
 * with, since another may be active when the result arrives. The checker lives from
 * attachWorkspace() to shutdown(), so code using it tests the pointer first.
 */
#include "app/ui/runcontroller.h"

#include "app/log.h"
#include "app/settings.h"
#include "app/startupfiles.h"
#include "app/syntaxcheckoptions.h"
#include "app/ui/dlgoptionscontroller.h"
#include "app/ui/dlgrunapplications.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/previewbrowser.h"
#include "app/ui/syntaxmarks.h"
#include "common/atomicfile.h"
#include "common/location.h"
#include "insight/ui/editortext.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// rebuildBrowserMenus() builds two lists in this order, the program texts and the keys they were
// read under; an entry's position is what ties the two together.
const char *const kBrowserKeys[] = {"edt_browser_ie.Text", "edt_browser_firefox.Text",
                                    "edt_browser_netscape.Text", "edt_browser_opera.Text",
                                    "edt_browser_safari.Text"};

Settings *settings()
{
    return Settings::global();
}

QString settingText(const char *key)
{
    Settings *s = settings();
    // Without a settings object the key's default value is used, so callers get a text either way
    // and need no null check of their own.
    return s ? s->text(QString::fromLatin1(key)) : Settings::defaultValue(
                                                         QString::fromLatin1(key)).toString();
}

bool settingBool(const char *key)
{
    Settings *s = settings();
    return s ? s->boolValue(QString::fromLatin1(key))
             : Settings::defaultValue(QString::fromLatin1(key)).toBool();
}

// Decides where copies may go: previewHtml() writes beside the file only when this holds and
// otherwise uses the private folder, and tidy() refuses to work without it.
bool isSavedLocal(const TMainChildForm *doc)
{
    return doc->hasFile() && !doc->isFtp();
}

// The result starts with a dot. A name such as "a.inc.php" gives ".php", as only the part after
// the last dot counts. Without a suffix, a default extension of "htm" or ".htm" gives ".htm" in
// both cases, and an empty one falls back to ".php".
QString documentExtension(const TMainChildForm *doc)
{
    const QString suffix = QFileInfo(doc->fileName()).suffix();
    if (!suffix.isEmpty())
        return QLatin1Char('.') + suffix;
    const QString ext = doc->defaultExtension();
    return ext.isEmpty() ? QStringLiteral(".php")
                         : (ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext);
}

bool holdsPhp(HighlighterKind kind)
{
    return kind == HighlighterKind::Php || kind == HighlighterKind::Intelligent;
}

// The items have no owner until the caller passes the list to a model's appendRow(), which takes
// them over; a list that is not appended would leak.
QList<QStandardItem *> row(const QStringList &texts)
{
    QList<QStandardItem *> items;
    for (const QString &t : texts) {
        auto *item = new QStandardItem(t);
        item->setEditable(false);
        items << item;
    }
    return items;
}

} // namespace

TRunController::TRunController(TMainForm *form)
    : QObject(form)
    , m_form(form)
    , m_runner(new TScriptRunner(this))
    , m_private(QDir(QDir::tempPath()).filePath(QStringLiteral("tessellon-run-XXXXXX")))
    , m_errorModel(new QStandardItemModel(0, 4, this))
    , m_syntaxModel(new QStandardItemModel(0, 3, this))
    , m_tidyModel(new QStandardItemModel(0, 1, this))
{
    setObjectName(QStringLiteral("runController"));
    m_errorModel->setHorizontalHeaderLabels({tr("Kind"), tr("Line"), tr("Message"),
                                             tr("File")});
    m_syntaxModel->setHorizontalHeaderLabels({tr("Language"), tr("Position"), tr("Message")});
    m_tidyModel->setHorizontalHeaderLabels({tr("Message")});

    connect(m_runner, &TScriptRunner::finished, this, &TRunController::onRunFinished);

    // The menus come first: buildPanels() adds a separator to m_runMenu at once, and addPanel()
    // puts the docks' toggle actions there.
    buildMenus();
    buildPanels();

    // After "start page": the workspace exists then.
    form->createSteps().append(QStringLiteral("syntax check and run views"),
                               [this] { attachWorkspace(); });
    form->closeSteps().setAction(QStringLiteral("save debug_arguments.txt"),
                                 [this] { saveArgumentHistory(); });
    // Ending the worker runs its pending calls on this thread, so it must happen while the
    // window is still whole, not while Qt deletes the window's children.
    form->destroySteps().append(QStringLiteral("stop syntax check and runs"),
                                [this] { shutdown(); });
    // Emitted after the settings restore and after Options OK.
    if (Settings *s = settings()) {
        // The two signals differ in reach: applyRequested also hands new options to the checker
        // and restarts it, while changed does no more than refill the browser menus.
        connect(s, &Settings::applyRequested, this, &TRunController::applySettings);
        connect(s, &Settings::changed, this, [this] { rebuildBrowserMenus(); });
    }
}

TRunController::~TRunController()
{
    // Normally the destroy step has been here already. A second call then finds m_checker null and
    // skips it, and m_runner still exists, because child objects are deleted later, in the QObject
    // base destructor.
    shutdown();
}

void TRunController::shutdown()
{
    // The checker's worker and a running script end before the documents they report to.
    if (m_checker)
        m_checker->disconnect(this);
    // The disconnect has to come first: results still pending when the worker ends are delivered
    // during this reset, and would otherwise reach the result handlers while the window is being
    // taken down.
    m_checker.reset();
    m_runner->stop();
}

void TRunController::applySettings()
{
    // Before attachWorkspace() has made the checker nothing is applied, not even the browser
    // menus; buildMenus() has filled those itself, and attachWorkspace() calls this method once
    // the checker exists.
    if (!m_checker)
        return;
    if (Settings *s = settings()) {
        m_checker->setSettings(syntaxCheckSettings(*s));
        // This value and the two after it are kept as members because the result handlers read
        // them later, when a check reports back.
        m_markErrors = syntaxCheckMarksErrors(*s);
        m_reportMode = syntaxReportMode(*s);
        m_markColour = QColor::fromRgb(s->colorRgb(u"colEditorSyntaxErrorColorPanel.Color"));
    }
    rebuildBrowserMenus();
    // Checks the open text again, so that new options show their effect without the user having to
    // type first.
    if (m_checker && activeDocument())
        m_checker->restart();
}

// ---- wiring ---------------------------------------------------------------------------------

void TRunController::attachWorkspace()
{
    TDocumentWorkspace *workspace = m_form->workspace();
    if (!workspace || m_attached)
        return;
    // Guards against a second call, which would replace the checker and connect the workspace's
    // signals twice.
    m_attached = true;
    // Made here, once creation has got this far: the destroy steps then end it again.
    m_checker = std::make_unique<TSyntaxChecker>();
    // The checker is not handed a text; it asks for one through this callback. The provider is set
    // before applySettings() below, because that restarts the checker if a document is active.
    m_checker->setDocumentProvider([this] { return activeDocumentForCheck(); });
    connect(m_checker.get(), &TSyntaxChecker::phpSyntaxChecked, this,
            &TRunController::onPhpChecked);
    connect(m_checker.get(), &TSyntaxChecker::webSyntaxChecked, this,
            &TRunController::onWebChecked);
    applySettings();
    connect(workspace, &TDocumentWorkspace::activeDocumentChanged, this,
            &TRunController::onActiveDocumentChanged);
    connect(workspace, &TDocumentWorkspace::documentOpened, this,
            [this](TMainChildForm *doc) {
                attachDocument(doc);
                if (m_checker && doc == activeDocument())
                    m_checker->restart();
            });
    // Documents opened before the connection above was made sent no signal to this object, so they
    // are attached here.
    for (TMainChildForm *doc : workspace->documents())
        attachDocument(doc);
}

void TRunController::attachDocument(TMainChildForm *doc)
{
    // A document can arrive here from the loop in attachWorkspace(), from documentOpened and again
    // on each activation. The property on the document marks it as done; without it the
    // connections would pile up and one click on a view would start several runs.
    if (!doc || doc->property("tessellonRunAttached").toBool())
        return;
    doc->setProperty("tessellonRunAttached", true);
    TDocumentViews *views = TDocumentViews::of(doc);
    connect(views, &TDocumentViews::viewRequested, this,
            [this, views](TDocumentViews::View v) { onViewRequested(views, v); });
    connect(views, &TDocumentViews::stopRequested, this, &TRunController::stopRun);
    QsciScintilla *editor = doc->EditMemo();
    connect(editor, &QsciScintilla::textChanged, this, [this, doc] {
        // Edits to a document in the background start no check, as the checker looks at the active
        // one; activating the document restarts it anyway.
        if (m_checker && doc == activeDocument())
            m_checker->restart();
    });
}

void TRunController::onActiveDocumentChanged()
{
    TMainChildForm *doc = activeDocument();
    if (!m_checker)
        return;
    // The status shown was the previous document's.
    m_lastPhpErrors.clear();
    m_lastWebErrors.clear();
    showCheckStatus();
    if (!doc) {
        // With no document there is nothing to wait for, so the panel is emptied here. Rows and
        // m_syntaxPositions have to go together: a row's number is its index in that list.
        m_checker->stop();
        m_syntaxModel->removeRows(0, m_syntaxModel->rowCount());
        m_syntaxPositions.clear();
        return;
    }
    attachDocument(doc);
    m_checker->restart();
}

TMainChildForm *TRunController::activeDocument() const
{
    TDocumentWorkspace *workspace = m_form->workspace();
    return workspace ? workspace->activeDocument() : nullptr;
}

TSyntaxChecker::Document TRunController::activeDocumentForCheck() const
{
    TSyntaxChecker::Document d;
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return d;
    Settings *s = settings();
    // The stored combo box index for CSS is raised by one to get the value passed on, so index 1
    // gives 2. Without settings the fallbacks are 4 for HTML and 2 for CSS, the latter already in
    // its final form.
    const TCheckTarget target =
        checkTargetFor(doc->highlighter(), s ? s->intValue(u"cbVersionHTML.ItemIndex") : 4,
                       s ? s->intValue(u"cbVersionCSS.ItemIndex") + 1 : 2);
    d.valid = true;
    d.text = editorTextUtf8(doc->EditMemo());
    d.options = target.options;
    d.mode = target.mode;
    d.webCheck = target.web;
    d.phpCheck = target.php;
    // Remembered at the moment the text is taken, so that marks and jumps go to the editor whose
    // text was checked, even if the user has changed to another document by the time the result
    // arrives. The cast is needed because the method is const.
    const_cast<TRunController *>(this)->m_checkedDocument = doc;
    return d;
}

// ---- check results ----------------------------------------------------------------------

void TRunController::onPhpChecked(const TCodeSyntaxErrorItems &errors)
{
    TMainChildForm *doc = m_checkedDocument;
    if (!doc)
        return;
    m_lastPhpErrors = errors;
    showCheckStatus();
    const bool silent = m_reportMode != SyntaxReportMode::Full;
    // In Full mode the user's option m_markErrors decides about the mark. In the quieter modes
    // that option is ignored: StatusBarAndGutter marks, and the others do not.
    const bool mark = silent ? m_reportMode == SyntaxReportMode::StatusBarAndGutter
                             : m_markErrors;
    if (!mark || errors.empty()) {
        setSyntaxErrorMark(doc->EditMemo(), 0, {}, m_markColour);
        return;
    }
    const TCodeSyntaxErrorItem &first = errors.front();
    setSyntaxErrorMark(doc->EditMemo(), first.line,
                       first.kind + QStringLiteral(": ") + first.message, m_markColour, silent);
}

void TRunController::showCheckStatus()
{
    // The syntax panel of the status bar: a mark and the first finding in its tooltip; in
    // silent mode, where the panel and the editor stay quiet, the finding itself.
    TDocumentWorkspace *workspace = m_form->workspace();
    QLabel *panel = workspace ? workspace->syntaxPanel() : nullptr;
    if (!panel)
        return;
    // PHP findings take precedence: a web finding is shown here only while the PHP list is empty.
    const TCodeSyntaxErrorItems &errors = m_lastPhpErrors.empty() ? m_lastWebErrors
                                                                  : m_lastPhpErrors;
    if (errors.empty()) {
        panel->clear();
        panel->setToolTip(tr("No syntax error found!"));
        return;
    }
    const TCodeSyntaxErrorItem &first = errors.front();
    const QString text = tr("%1: %2 (Ln %3)").arg(first.kind, first.message).arg(first.line);
    // Counts both lists less the one shown. With 2 PHP and 3 web errors the first PHP error is
    // shown "and 4 more". The subtraction cannot wrap below zero, because an empty result has
    // returned above.
    const size_t more = m_lastPhpErrors.size() + m_lastWebErrors.size() - 1;
    const QString tip = more ? tr("%1 (and %n more)", nullptr, int(more)).arg(text) : text;
    panel->setToolTip(tip);
    panel->setText(m_reportMode == SyntaxReportMode::Full
                       ? QStringLiteral("\u2716")
                       : QStringLiteral("\u2716 ") + tip);
}

void TRunController::onWebChecked(const TCodeSyntaxErrorItems &errors)
{
    // Rows and positions are cleared before any of the returns below, so findings of an earlier
    // check do not stay behind when the document has no web check or the mode is not Full.
    m_syntaxModel->removeRows(0, m_syntaxModel->rowCount());
    m_syntaxPositions.clear();
    TMainChildForm *doc = m_checkedDocument;
    const bool web = doc && checkTargetFor(doc->highlighter()).web;
    m_lastWebErrors = web ? errors : TCodeSyntaxErrorItems();
    showCheckStatus();
    if (!web || m_reportMode != SyntaxReportMode::Full)
        return;
    int count = 0;
    for (const TCodeSyntaxErrorItem &e : errors) {
        // The panel takes at most 100 rows: with 250 errors the loop ends at the 101st. The status
        // bar still counts all 250, because it works from m_lastWebErrors.
        if (++count > 100)
            break;
        m_syntaxModel->appendRow(
            row({e.kind, tr("Ln %1 : Col %2").arg(e.line).arg(e.column), e.message}));
        // Added in step with the row above, since jumpToSyntaxError() uses the row number as
        // index. The order is column, then line. The column is limited to 4095 for the jump, while
        // the row's text shows it unchanged.
        m_syntaxPositions.emplace_back(qMin(e.column, 4095), e.line);
    }
}

void TRunController::jumpToSyntaxError(int r)
{
    TMainChildForm *doc = m_checkedDocument;
    if (!doc || r < 0 || size_t(r) >= m_syntaxPositions.size())
        return;
    const auto [column, line] = m_syntaxPositions[size_t(r)];
    // As many characters as the text between the message's first and last double quote.
    const QString message = m_syntaxModel->item(r, 2)->text();
    // For a message like Unknown tag "blink" the quotes are at 12 and 18, which gives 18 - 12 - 1
    // = 5 characters. With no quote, or just one, the length is 0 and the cursor is placed without
    // a selection.
    const int open = message.indexOf(QLatin1Char('"'));
    const int close = message.lastIndexOf(QLatin1Char('"'));
    const int length = open >= 0 && close > open ? close - open - 1 : 0;
    QsciScintilla *editor = doc->EditMemo();
    editor->setSelection(line - 1, column - 1, line - 1, column - 1 + length);
    editor->ensureLineVisible(line - 1);
    editor->setFocus();
}

// ---- menus and panels -------------------------------------------------------------------

void TRunController::buildMenus()
{
    m_runMenu = m_form->menu(QStringLiteral("menuRun"), tr("&Run"));
    const auto add = [this](QMenu *menu, const QString &text, const char *name,
                            auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(m_runMenu, tr("Run without Xdebug"), "actRunWithoutDebug",
        [this] { runPhp(activeDocument()); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    add(m_runMenu, tr("Run without Xdebug and with Parameters..."), "actRunWithParameters",
        [this] { runWithParameters(); });
    m_stopAction = add(m_runMenu, tr("Stop"), "actRunStop", [this] { stopRun(); });
    // Enabled by runPhp() and checkSyntax() just before the runner starts, and disabled again in
    // onRunFinished().
    m_stopAction->setEnabled(false);
    add(m_runMenu, tr("Check Syntax"), "actCheckSyntax",
        [this] { checkSyntax(activeDocument()); });
    m_runMenu->addSeparator();
    m_runInBrowser = m_runMenu->addMenu(tr("PHP :: Run in Browser"));
    m_runInBrowser->setObjectName(QStringLiteral("menuRunInBrowser"));
    m_previewInBrowser = m_runMenu->addMenu(tr("HTML :: Preview in Browser"));
    m_previewInBrowser->setObjectName(QStringLiteral("menuPreviewInBrowser"));
    m_localhostInBrowser = m_runMenu->addMenu(tr("Localhost in Browser"));
    m_localhostInBrowser->setObjectName(QStringLiteral("menuLocalhostInBrowser"));
    m_runMenu->addSeparator();
    add(m_runMenu, tr("Application Manager..."), "actApplicationManager",
        [this] { openApplicationManager(); });

    QMenu *tools = m_form->menu(QStringLiteral("menuTools"), tr("&Tools"));
    QMenu *tidyMenu = tools->addMenu(tr("HTML Tidy"));
    tidyMenu->setObjectName(QStringLiteral("menuHtmlTidy"));
    const std::pair<const char *, TidyVariant> variants[] = {
        {"Tidy (Default)", TidyVariant::Default}, {"Tidy (XHTML)", TidyVariant::Xhtml},
        {"Tidy (XML)", TidyVariant::Xml}, {"Tidy (CSS)", TidyVariant::Css}};
    // Matched to the variants above by position through the counter i, so both lists must keep the
    // same order and length.
    static const char *const kTidyNames[] = {"actTidyDefault", "actTidyXhtml", "actTidyXml",
                                             "actTidyCss"};
    int i = 0;
    for (const auto &[text, variant] : variants) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const TidyVariant v = variant;
        add(tidyMenu, tr(text), kTidyNames[i++], [this, v] { tidy(activeDocument(), v); });
    }
    rebuildBrowserMenus();
}

void TRunController::rebuildBrowserMenus()
{
    QStringList programs;
    QStringList keys;
    for (const char *key : kBrowserKeys) {
        programs << settingText(key);
        keys << QString::fromLatin1(key);
    }
    const std::vector<TBrowserChoice> choices = browserChoices(programs, keys);
    const auto fill = [&](QMenu *menu, auto run) {
        // Clearing deletes the actions the menu owns and their connections with them, so the
        // refill leaves no entry for a browser that has since been removed from the settings.
        menu->clear();
        QAction *def = menu->addAction(tr("Default Browser"));
        // An empty program stands for the desktop's default browser; openExternal() tests for
        // exactly that.
        connect(def, &QAction::triggered, this, [run] { run(QString()); });
        for (const TBrowserChoice &c : choices) {
            QAction *a = menu->addAction(c.name);
            a->setToolTip(c.program);
            const QString program = c.program;
            connect(a, &QAction::triggered, this, [run, program] { run(program); });
        }
    };
    fill(m_runInBrowser,
         [this](const QString &b) { runPhp(activeDocument(), {}, true, b); });
    fill(m_previewInBrowser,
         [this](const QString &b) { previewHtml(activeDocument(), true, b); });
    fill(m_localhostInBrowser,
         [this](const QString &b) { previewLocalhost(activeDocument(), true, b); });
}

QDockWidget *TRunController::addPanel(const QString &title, const QString &name,
                                      QTreeView **viewOut, QStandardItemModel *model)
{
    auto *dock = new QDockWidget(title, m_form);
    dock->setObjectName(name);
    auto *view = new QTreeView(dock);
    view->setObjectName(name + QStringLiteral("View"));
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(true);
    dock->setWidget(view);
    m_form->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    if (m_runMenu)
        m_runMenu->addAction(dock->toggleViewAction());
    // Callers that do not need the view again pass nullptr, as the Tidy panel does; the dock owns
    // the view in any case.
    if (viewOut)
        *viewOut = view;
    return dock;
}

void TRunController::buildPanels()
{
    m_runMenu->addSeparator();
    m_syntaxDock = addPanel(tr("Syntax Check"), QStringLiteral("dockSyntaxCheck"),
                            &m_syntaxView, m_syntaxModel);
    connect(m_syntaxView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &i) { jumpToSyntaxError(i.row()); });

    // The PHP output panel: a state line above the error list.
    m_outputDock = addPanel(tr("PHP Output"), QStringLiteral("dockPhpOutput"), &m_errorView,
                            m_errorModel);
    // addPanel() has already made the error view the dock's widget. Adding it to this layout moves
    // it into the box, and the box then takes its place in the dock.
    auto *box = new QWidget(m_outputDock);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outputStatus = new QLabel(box);
    m_outputStatus->setObjectName(QStringLiteral("phpOutputStatus"));
    layout->addWidget(m_outputStatus);
    layout->addWidget(m_errorView);
    m_outputDock->setWidget(box);
    connect(m_errorView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &i) { jumpToError(i.row()); });

    m_tidyDock = addPanel(tr("HTML Tidy"), QStringLiteral("dockHtmlTidy"), nullptr,
                          m_tidyModel);
    // Puts the three panels in one place as tabs. Whoever wants to show one therefore calls
    // raise() as well as show(), as it could otherwise stay hidden behind another tab.
    m_form->tabifyDockWidget(m_syntaxDock, m_outputDock);
    m_form->tabifyDockWidget(m_outputDock, m_tidyDock);
}

// ---- messages, options, browsers ----------------------------------------------------------

void TRunController::showMessage(QMessageBox::Icon icon, const QString &text)
{
    // A handler that has been set receives the message instead of the modal box, so the call does
    // not wait for a user.
    if (m_message) {
        m_message(icon, text);
        return;
    }
    QMessageBox box(icon, QStringLiteral("Tessellon"), text, QMessageBox::Ok, m_form);
    // Messages carry paths and error texts from other programs; without this Qt would guess the
    // format and could render parts of them as HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TRunController::openOptions(const QString &page)
{
    if (m_openOptions) {
        m_openOptions(page);
        return;
    }
    // The settings controller is looked up at the time of the call. If the window has none, the
    // request is dropped without a message.
    if (auto *options = m_form->findChild<TSettingsController *>())
        options->openOptions(page);
}

bool TRunController::openExternal(const QString &browser, const QString &path, bool isUrl)
{
    const QString address = isUrl ? path : browserFileUrl(path);
    // An empty browser means the desktop's own choice. A named one is resolved below by the same
    // lookup as the interpreter, and if that fails the user gets a message and the options page
    // for browsers.
    if (browser.isEmpty()) {
        const QUrl url(address);
        return m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(url);
    }
    const QString program = resolvePhpInterpreter(browser);
    if (program.isEmpty()) {
        showMessage(QMessageBox::Critical, QString::fromLatin1(kBrowserNotFound));
        openOptions(QStringLiteral("browsers"));
        return false;
    }
    // The address travels as one argument and without a shell, so spaces in it do not split it.
    // The browser is started detached and outlives the application.
    return m_launcher ? m_launcher(program, {address})
                      : QProcess::startDetached(program, {address});
}

QString TRunController::phpInterpreter() const
{
    // Trimmed, so that a setting of nothing but blanks counts as not configured.
    const QString configured = settingText("editDebugPathPHPInterpreter.Text").trimmed();
    // Nothing configured: the interpreter on the search path, as a shell would find it.
    return resolvePhpInterpreter(configured.isEmpty() ? QStringLiteral("php") : configured);
}

bool TRunController::writeDocumentCopy(TMainChildForm *doc, const QString &path)
{
    QString error;
    // The bytes come from the document itself, not from its file on disk. A failure is reported
    // here, so callers just return, or go back to the Edit view, without a message of their own.
    if (writeFileAtomically(path, doc->writeToBytes(), &error))
        return true;
    showMessage(QMessageBox::Critical, tr("Cannot write %1: %2").arg(path, error));
    return false;
}

void TRunController::recordTemp(TDocumentViews *views, const QString &path)
{
    // Recorded in two places: the document's views drop their files before the next run or
    // localhost preview through deleteTempFiles(), while the main window's list covers the files
    // of all documents.
    views->addTempFile(path);
    m_form->tempFiles().add(path);
}

// ---- PHP run ----------------------------------------------------------------------------

void TRunController::runPhp(TMainChildForm *doc, const QString &parameters, bool external,
                            const QString &browser)
{
    if (!doc)
        return;
    TDocumentViews *views = TDocumentViews::of(doc);
    if (m_runner->isRunning()) {
        showMessage(QMessageBox::Information, tr("A script is running. Stop it first."));
        return;
    }
    // Documents without a highlighter are run as PHP like those that hold it; the remaining kinds
    // go to the preview and need no interpreter.
    if (!holdsPhp(doc->highlighter()) && doc->highlighter() != HighlighterKind::None) {
        // HTML and XML documents are shown as they are.
        previewHtml(doc, external, browser);
        return;
    }
    const QString php = phpInterpreter();
    if (php.isEmpty()) {
        showMessage(QMessageBox::Critical, QString::fromLatin1(kPhpInterpreterNotFound));
        openOptions(QStringLiteral("debugger"));
        views->setView(TDocumentViews::Edit);
        return;
    }
    const TRunPaths paths = runPaths(doc->location(), isSavedLocal(doc), documentExtension(doc),
                                     m_private.path());
    // Has to stay ahead of the recordTemp() calls below, or the new script and output would be
    // deleted together with the old ones.
    views->deleteTempFiles(); // the previous run's files
    if (!writeDocumentCopy(doc, paths.script)) {
        views->setView(TDocumentViews::Edit);
        return;
    }
    recordTemp(views, paths.script);
    // Recorded before the run has written it, so that the file is known for removal however the
    // run ends.
    recordTemp(views, paths.output);
    m_errorRows.clear();
    m_errorModel->removeRows(0, m_errorModel->rowCount());
    m_outputDock->show();
    m_outputDock->raise();
    PhpCommand command = previewRunCommand(php, settingText("editDebugPathIni.Text"),
                                           settingBool("chkDebugUsePHP.Checked"), paths.script,
                                           parameters);
    // Errors once, as text in the output (Debian's interpreter would log them a second time
    // to standard error); the CGI interpreter without its HTTP headers.
    command.arguments = QStringList{QStringLiteral("-d"), QStringLiteral("display_errors=1"),
                                    QStringLiteral("-d"), QStringLiteral("log_errors=0")} +
                        command.arguments;
    // PHP reads its options ahead of the script name, hence the additions at the front. The test
    // is for a prefix, so "php-cgi8" matches too. The command then begins with -q -d
    // display_errors=1 -d log_errors=0.
    if (QFileInfo(php).fileName().startsWith(QLatin1String("php-cgi")))
        command.arguments.prepend(QStringLiteral("-q"));
    // onRunFinished() reads these members to place the result, so they are set before start(); a
    // start that fails is reported through the same slot.
    m_runDocument = doc;
    m_runScript = paths.script;
    m_runDocumentPath = doc->location();
    m_runExternal = external;
    m_runBrowser = browser;
    m_runIsCheck = false;
    if (!external)
        views->setView(TDocumentViews::Run);
    views->setRunning(true);
    m_stopAction->setEnabled(true);
    m_outputStatus->setText(tr("Running %1...").arg(doc->fileName()));
    m_runner->start(command, paths.workingDir, paths.output, m_runLimitMs);
}

void TRunController::checkSyntax(TMainChildForm *doc)
{
    // A check asked for during a run is ignored without a message, unlike in runPhp(). Both use
    // the same runner and the same m_run members, so they cannot overlap.
    if (!doc || m_runner->isRunning())
        return;
    const QString php = phpInterpreter();
    if (php.isEmpty()) {
        showMessage(QMessageBox::Critical, QString::fromLatin1(kPhpInterpreterNotFound));
        openOptions(QStringLiteral("debugger"));
        return;
    }
    TDocumentViews *views = TDocumentViews::of(doc);
    const TRunPaths paths = runPaths(doc->location(), isSavedLocal(doc), documentExtension(doc),
                                     m_private.path());
    if (!writeDocumentCopy(doc, paths.script))
        return;
    recordTemp(views, paths.script);
    recordTemp(views, paths.output);
    m_errorRows.clear();
    m_errorModel->removeRows(0, m_errorModel->rowCount());
    m_outputDock->show();
    m_outputDock->raise();
    // The configured ini file is left out unless the user has switched it on, in which case the
    // command is built anew with it.
    PhpCommand command = lintCommand(php, {}, paths.script);
    if (settingBool("chkDebugUsePHP.Checked"))
        command = lintCommand(php, settingText("editDebugPathIni.Text"), paths.script);
    m_runDocument = doc;
    m_runScript = paths.script;
    m_runDocumentPath = doc->location();
    m_runExternal = false;
    // Keeps onRunFinished() from changing the view or loading a page; a check reports through the
    // output panel alone.
    m_runIsCheck = true;
    views->setRunning(true);
    m_stopAction->setEnabled(true);
    m_runner->start(command, paths.workingDir, paths.output, m_runLimitMs);
}

void TRunController::stopRun()
{
    // Changes no state of its own: the action, the view and the status text are put back in
    // onRunFinished().
    m_runner->stop();
}

void TRunController::onRunFinished(const TScriptRunner::Result &result)
{
    m_stopAction->setEnabled(false);
    TMainChildForm *doc = m_runDocument;
    // Without a document the panel still gets its status and error rows; the steps that touch the
    // document's views are skipped.
    TDocumentViews *views = doc ? TDocumentViews::of(doc) : nullptr;
    if (views)
        views->setRunning(false);
    if (!result.started) {
        m_outputStatus->setText(tr("The PHP interpreter could not be started: %1")
                                    .arg(result.error));
        if (views && !m_runIsCheck)
            views->setView(TDocumentViews::Edit);
        // Sent on both ways out of this slot, so that a listener also hears of a run that never
        // began.
        emit runFinished(result);
        return;
    }
    QFile file(result.outputFile);
    // An output file that cannot be opened counts as empty output and so yields no error rows from
    // the text.
    const QString output = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                           : QString();
    // Must come before the status is chosen, because it fills m_errorRows, and an empty list is
    // what lets a check say that no error was found.
    showErrorRows(parseRunErrors(output, m_runScript, m_runDocumentPath));
    QString status;
    if (result.timedOut)
        status = tr("The script was ended after %1 seconds.").arg(m_runLimitMs / 1000.0);
    else if (result.stopped)
        status = tr("The script was stopped.");
    else if (m_runIsCheck && m_errorRows.empty())
        status = tr("No syntax error found!");
    else
        status = tr("Finished with exit code %1.").arg(result.exitCode);
    m_outputStatus->setText(status);
    if (doc && views && !m_runIsCheck) {
        if (m_runExternal) {
            openExternal(m_runBrowser, result.outputFile, false);
        } else {
            views->browser()->load(QUrl::fromLocalFile(result.outputFile));
            // The page is loaded in either case; with errors the editor comes to the front, where
            // the lines named in the rows can be seen.
            if (!m_errorRows.empty())
                views->setView(TDocumentViews::Edit);
        }
    }
    if (!m_errorRows.empty()) {
        m_outputDock->show();
        m_outputDock->raise();
    }
    emit runFinished(result);
}

void TRunController::showErrorRows(const TRunErrorRows &rows)
{
    // The list and the model's rows are replaced together, since jumpToError() takes the row
    // number as index into m_errorRows.
    m_errorRows = rows;
    m_errorModel->removeRows(0, m_errorModel->rowCount());
    for (const TRunErrorRow &r : rows)
        m_errorModel->appendRow(row({r.kind, QString::number(r.line), r.message, r.path}));
    // The message is what the user reads: give it its width rather than leave it elided.
    if (m_errorView && !rows.empty()) {
        m_errorView->resizeColumnToContents(0);
        m_errorView->resizeColumnToContents(1);
        m_errorView->resizeColumnToContents(2);
    }
}

void TRunController::jumpToError(int index)
{
    if (index < 0 || size_t(index) >= m_errorRows.size())
        return;
    const TRunJumpTarget target = runErrorTarget(m_errorRows[size_t(index)]);
    TDocumentWorkspace *workspace = m_form->workspace();
    if (!workspace)
        return;
    // Captures the target by value, because the lambda may run long after this method has
    // returned, once the file has been opened. Lines count from one in the target and from zero in
    // the editor; qMax keeps a line of 0 at the top instead of passing -1.
    const auto go = [target](TMainChildForm *doc) {
        TDocumentViews::of(doc)->setView(TDocumentViews::Edit);
        doc->EditMemo()->setCursorPosition(qMax(0, target.line - 1), 0);
        doc->EditMemo()->ensureLineVisible(qMax(0, target.line - 1));
        doc->EditMemo()->setFocus();
    };
    if (TMainChildForm *open = workspace->documentAt(target.path)) {
        workspace->activate(open);
        go(open);
        return;
    }
    // Covers a run document that documentAt() does not find by this path, before the path is
    // opened as a file.
    if (m_runDocument && m_runDocument->location() == target.path) {
        workspace->activate(m_runDocument);
        go(m_runDocument);
        return;
    }
    // Not open yet: go to the line once the file has been read.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(workspace, &TDocumentWorkspace::documentOpened, this,
                          [connection, target, go](TMainChildForm *doc) {
                              // Another document may be opened in the meantime; it is passed over
                              // and the connection keeps waiting for the right path.
                              if (doc->location() != target.path)
                                  return;
                              // Makes this a one-time jump; otherwise each later opening of the
                              // file would move the cursor again. The handle sits in a shared
                              // pointer because connect() returns it only after the lambda has
                              // been built.
                              QObject::disconnect(*connection);
                              go(doc);
                          });
    // Comes after the connection, so that a file opened within this very call is not missed.
    m_form->openDocument(target.path);
}

QStringList TRunController::argumentHistory()
{
    if (!m_argumentsLoaded) {
        // Set before the attempt to load, so the file is read at most once; if that fails, the
        // history starts empty.
        m_argumentsLoaded = true;
        m_argumentsFile = std::make_unique<TUserTextFile>(
            m_form->userDataFolder() + QLatin1String(kRunArgumentsFile));
        if (m_argumentsFile->load())
            m_argumentHistory = m_argumentsFile->lines();
    }
    return m_argumentHistory;
}

void TRunController::saveArgumentHistory()
{
    if (!m_argumentsLoaded || !m_argumentsFile)
        return; // never read: nothing changed
    QString error;
    // A failure is only logged, since this runs as a step of closing the window and should not
    // hold that up.
    if (!m_argumentsFile->saveLines(m_argumentHistory, &error))
        qCWarning(lcApp) << "not saved:" << error;
}

bool TRunController::askArguments(QString *arguments)
{
    QStringList history = argumentHistory();
    bool ok = false;
    if (m_askParameters) {
        ok = m_askParameters(&history, arguments);
        // A handler that stands in for the dialog returns the arguments alone, so they are added
        // to the history here; the dialog hands back its own updated history.
        history = addToHistory(history, *arguments);
    } else {
        TDlgRunParameters dialog(history, m_form);
        ok = dialog.exec() == QDialog::Accepted;
        *arguments = dialog.arguments();
        history = dialog.history();
    }
    // Stored whether or not the user accepted, and written to disk only by saveArgumentHistory()
    // when the window closes.
    m_argumentHistory = history;
    return ok;
}

void TRunController::runWithParameters()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QString arguments;
    const bool ok = askArguments(&arguments);
    // Cancelling the dialog does not cancel the run: the script then starts with empty parameters.
    runPhp(doc, ok ? arguments : QString());
}

// ---- previews -----------------------------------------------------------------------------

void TRunController::previewHtml(TMainChildForm *doc, bool external, const QString &browser)
{
    if (!doc)
        return;
    TDocumentViews *views = TDocumentViews::of(doc);
    // The comparison ignores case, so "Feed.XML" is previewed under an .xml name and the browser
    // treats it as XML; other documents get .htm.
    const bool xml = QFileInfo(doc->fileName()).suffix().compare(QLatin1String("xml"),
                                                                 Qt::CaseInsensitive) == 0;
    const QString name = QLatin1String(kPreviewName) +
                         (xml ? QStringLiteral(".xml") : QStringLiteral(".htm"));
    // Beside a saved file the copy's relative links to images and styles still resolve. Unsaved
    // and FTP documents have no local folder, so theirs goes to the private one.
    const QString folder = isSavedLocal(doc) ? QFileInfo(doc->location()).absolutePath()
                                             : m_private.path();
    const QString path = QDir(folder).filePath(name);
    if (!writeDocumentCopy(doc, path))
        return;
    recordTemp(views, path);
    if (external) {
        openExternal(browser, path, false);
        return;
    }
    views->setView(TDocumentViews::Preview);
    views->browser()->load(QUrl::fromLocalFile(path));
}

void TRunController::previewLocalhost(TMainChildForm *doc, bool external,
                                      const QString &browser)
{
    if (!doc)
        return;
    TDocumentViews *views = TDocumentViews::of(doc);
    TLocalServer server{settingText("edt_localserverpath.Text"),
                        settingText("edt_serverpath.Text"), settingText("edt_port.Text")};
    // If a mapping is returned it replaces all three values from the settings, not just those that
    // differ.
    if (m_localServer) {
        if (const auto projectServer = m_localServer())
            server = *projectServer;
    }
    // The checks run from the document to the server: no file, FTP file, missing root folder, file
    // outside the root. Saving does not resume the preview; the user has to ask for it again.
    if (!doc->hasFile()) {
        showMessage(QMessageBox::Information, QString::fromLatin1(kLocalhostMustSave));
        views->setView(TDocumentViews::Edit);
        doc->actSave();
        return;
    }
    const QString notInRoot =
        tr("The file") + QLatin1Char(' ') + doc->fileName() + QLatin1Char(' ') +
        tr("was not found in the htdocs folder.") + QStringLiteral("\r\n\r\n") +
        tr("The file must be placed in your localhost htdocs folder in order to use the "
           "localhost preview.");
    if (doc->isFtp()) {
        showMessage(QMessageBox::Warning, notInRoot);
        views->setView(TDocumentViews::Edit);
        return;
    }
    if (server.root.trimmed().isEmpty() || !QFileInfo(server.root).isDir()) {
        views->setView(TDocumentViews::Edit);
        showMessage(QMessageBox::Warning, QString::fromLatin1(kLocalhostRootMissing));
        openOptions(QStringLiteral("debugger"));
        return;
    }
    // Tested with the document's own path before anything is written, so no copy is left in a
    // folder the server does not cover.
    if (localhostAddress(doc->location(), server).isEmpty()) {
        showMessage(QMessageBox::Warning, notInRoot);
        views->setView(TDocumentViews::Edit);
        return;
    }
    views->deleteTempFiles();
    // The counter rises with each copy, so successive previews pass different numbers. The copy's
    // address, not the document's, is what the browser gets below.
    const QString copy = localhostCopyPath(doc->location(), ++m_localhostCounter);
    if (!writeDocumentCopy(doc, copy)) {
        views->setView(TDocumentViews::Edit);
        return;
    }
    recordTemp(views, copy);
    const QString address = localhostAddress(copy, server);
    if (external) {
        openExternal(browser, address, true);
        return;
    }
    views->setView(TDocumentViews::Localhost);
    views->browser()->load(QUrl(address));
}

void TRunController::onViewRequested(TDocumentViews *views, TDocumentViews::View view)
{
    TMainChildForm *doc = views->document();
    // Only Edit is switched here directly. The other three change the view themselves after their
    // copy has been written, so a failed write does not bring up a page with nothing new in it.
    switch (view) {
    case TDocumentViews::Edit: views->setView(TDocumentViews::Edit); break;
    case TDocumentViews::Run: runPhp(doc); break;
    case TDocumentViews::Preview: previewHtml(doc); break;
    case TDocumentViews::Localhost: previewLocalhost(doc); break;
    }
}

// ---- HTML Tidy and applications -------------------------------------------------------------

bool TRunController::tidy(TMainChildForm *doc, TidyVariant variant)
{
    if (!doc)
        return false;
    // Saving is offered but the tidying is not resumed afterwards; the caller gets false and the
    // user has to start it again.
    if (!isSavedLocal(doc)) {
        showMessage(QMessageBox::Information, QString::fromLatin1(kTidyMustSave));
        doc->actSave();
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (program.isEmpty()) {
        showMessage(QMessageBox::Critical, QString::fromLatin1(kTidyNotFound));
        return false;
    }
    QsciScintilla *editor = doc->EditMemo();
    QStringList lines = editor->text().split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Splitting at the line feed leaves a carriage return on lines of Windows text: "a\r\nb"
        // becomes "a" and "b" here. The comparison below then sees changes to the text and not to
        // its line ends.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const TTidyResult result = runTidy(program, lines, variant, m_private.path());
    if (!result.ok) {
        showMessage(QMessageBox::Critical, result.error);
        return false;
    }
    const QString text = result.lines.join(QLatin1Char('\n'));
    // If Tidy changed nothing, the editor is left alone and gets no needless undo step.
    if (text != lines.join(QLatin1Char('\n'))) {
        int line = 0, col = 0;
        editor->getCursorPosition(&line, &col);
        // Groups the replacement, so a single undo brings the old text back.
        editor->beginUndoAction();
        editor->selectAll();
        editor->replaceSelectedText(text);
        editor->endUndoAction();
        editor->setCursorPosition(qMin(line, editor->lines() - 1), col);
    }
    m_tidyModel->removeRows(0, m_tidyModel->rowCount());
    for (const QString &m : result.messages)
        m_tidyModel->appendRow(row({m}));
    m_tidyDock->show();
    m_tidyDock->raise();
    return true;
}

void TRunController::openApplicationManager()
{
    TMainChildForm *doc = activeDocument();
    // Documents that are unsaved or on FTP have no local path a program could open, so the dialog
    // gets an empty one for them.
    const QString active = doc && isSavedLocal(doc) ? doc->location() : QString();
    TDlgApplications dialog(m_form->userDataFolder() + QLatin1String(kApplicationsFile), active,
                            m_form);
    if (m_launcher)
        dialog.setLauncher(m_launcher);
    dialog.exec();
}

} // namespace tessellon
