/*
 * Holds a main window's open documents in two orders: the tabs keep the order on screen, m_order
 * the order of last use with the active document in front. New documents are built at once, while
 * opening starts an asynchronous load that returns to finishOpen(); both use createDocument(). A
 * tab change reaches onCurrentTabChanged(), which reorders m_order, informs the code insight and
 * refreshes panels and commands. Closing asks the document first, then removeDocument() brings the
 * next in m_order forward. Menu commands act on activeDocument(), so a document has to be
 * activated before a command can reach it.
 */
#include "app/ui/documentworkspace.h"

#include "app/documentlocation.h"
#include "app/documenttemplates.h"
#include "app/settings.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/dlgnewdocument.h"
#include "app/ui/documentcodeeditor.h"
#include "app/ui/documentfileaccess.h"
#include "app/ui/documentprinter.h"
#include "app/ui/documentprompts.h"
#include "app/ui/filedrop.h"
#include "app/ui/mainchildform.h"
#include "app/ui/menus.h"
#include "common/location.h"
#include "common/paths.h"
#include "insight/codemanager.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QClipboard>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tessellon {

namespace {

// New documents add a running number to this, as in "Untitled 3"; a document being opened has it
// bare until its location is set.
const QString kUntitled = QStringLiteral("Untitled");
const QString kNoProject = QStringLiteral("No project loaded");

// The kinds offered by "New" and the start page, in their order.
const QList<HighlighterKind> kNewKinds = {
    HighlighterKind::Php,   HighlighterKind::Html,     HighlighterKind::Css,
    HighlighterKind::Xml,   HighlighterKind::JavaScript, HighlighterKind::VBScript,
    HighlighterKind::Sql,   HighlighterKind::Perl,     HighlighterKind::Java,
    HighlighterKind::CSharp, HighlighterKind::Python,  HighlighterKind::Ruby,
    HighlighterKind::Smarty, HighlighterKind::Intelligent, HighlighterKind::None,
};

// The label is made without a parent; the status bar takes ownership when buildStatusBar() adds
// it.
QLabel *panel(int minWidth = 0)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText); // locations are shown as they are, never as markup
    label->setMinimumWidth(minWidth);
    return label;
}

} // namespace

TDocumentWorkspace::TDocumentWorkspace(QMainWindow *window)
    : QObject(window), m_window(window), m_clock([] { return QDateTime::currentDateTime(); })
{
    // Without a global settings object m_settings keeps its defaults. With one, the values are
    // read here directly, since the panels that setSettings() refreshes do not exist yet, and
    // later changes arrive through the signal.
    if (Settings *global = Settings::global()) {
        m_settings = DocumentSettings::fromSettings(*global);
        connect(global, &Settings::applyRequested, this,
                [this, global] { setSettings(DocumentSettings::fromSettings(*global)); });
    }
    m_stack = new QStackedWidget(window);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("DocumentTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setUsesScrollButtons(true);
    // Captions are shortened by the document itself, keeping the file name; the bar scrolls
    // rather than cutting them further.
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->tabBar()->installEventFilter(this);
    applyTabSettings();
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) {
                // tabAt() gives -1 beside the tabs, for which widget() returns null, so no menu
                // opens there.
                const int index = m_tabs->tabBar()->tabAt(at);
                auto *doc = qobject_cast<TMainChildForm *>(m_tabs->widget(index));
                if (!doc)
                    return;
                // The menu's commands work on the active document, so the clicked tab has to come
                // forward first; otherwise Close would hit whichever document was in front before.
                activate(doc);
                std::unique_ptr<QMenu> menu(createTabMenu());
                menu->exec(m_tabs->tabBar()->mapToGlobal(at));
            });
    buildStartPage();
    // The first widget added to a stacked widget becomes its current one, so the window opens with
    // the start page rather than an empty tab area.
    m_stack->addWidget(m_startPage);
    m_stack->addWidget(m_tabs);
    window->setCentralWidget(m_stack);
    window->setAcceptDrops(true);
    // File drags and drops on the window arrive in eventFilter(), which hands the dropped paths to
    // openLocations().
    window->installEventFilter(this);

    connect(m_tabs, &QTabWidget::currentChanged, this, &TDocumentWorkspace::onCurrentTabChanged);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (auto *doc = qobject_cast<TMainChildForm *>(m_tabs->widget(index)))
            closeDocument(doc);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && m_settings.detectOutsideChanges)
                    checkDocuments();
            });

    // The order matters from here on: the recent list is loaded before the menu and start page are
    // filled from it, and the actions and panels have to exist before updateCommands() and
    // updateStatus(), which use them without checking.
    m_recent.load(recentFilesPath());
    buildActions();
    buildStatusBar();
    rebuildRecentMenu();
    rebuildStartPage();
    updateCommands();
    updateStatus();
}

TDocumentWorkspace::~TDocumentWorkspace() = default;

QString TDocumentWorkspace::recentFilesPath() const
{
    // The name is appended without a separator, so the folder text has to end in one.
    return userDataFolder() + QStringLiteral("mru.ini");
}

void TDocumentWorkspace::setCodeInsight(CodeManager *manager, TXdebugBreakpointList *breakpoints)
{
    // The former link goes before a new one is made, so two never follow the same documents. When
    // both parts are null m_insight stays null, which the other methods test before using it.
    delete m_insight;
    m_insight = nullptr;
    if (!manager && !breakpoints)
        return;
    m_insight = new TDocumentInsight(manager, breakpoints, this);
    m_insight->setEncodingOptions(m_settings.encoding);
    // Set before the documents are registered below, so that the manager already has the
    // configured PHP version when they arrive.
    if (manager)
        manager->setPhpVersion(m_settings.phpVersion);
    // Walks from the least to the most recently used document: with A in front of B and C, the
    // order is C, B, A. The active document is thus registered last, and it alone is passed as
    // active.
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        if ((*it)->hasFile())
            m_insight->documentLoaded(*it, *it == activeDocument());
        else
            m_insight->documentCreated(*it, *it == activeDocument());
    }
}

void TDocumentWorkspace::applyTabSettings()
{
    m_tabs->setTabPosition(m_settings.tabsAtBottom ? QTabWidget::South : QTabWidget::North);
    m_tabs->setTabsClosable(m_settings.tabCloseButtons);
    m_tabs->setMovable(m_settings.tabReorder);
}

void TDocumentWorkspace::setSettings(const DocumentSettings &settings)
{
    const QString browserFolder = m_settings.fileBrowserFolder; // not part of the store
    // Has to be compared before m_settings is overwritten in the next step; afterwards the two
    // versions would be equal and the code manager would not hear of a change.
    const bool phpVersionChanged = settings.phpVersion != m_settings.phpVersion;
    m_settings = settings;
    m_settings.fileBrowserFolder = browserFolder;
    applyTabSettings();
    if (m_insight)
        m_insight->setEncodingOptions(m_settings.encoding);
    if (phpVersionChanged && m_insight && m_insight->codeManager())
        m_insight->codeManager()->setPhpVersion(m_settings.phpVersion);
    // The documents were given the address of m_settings when they were made, so they see the new
    // values already; this pass has them act on those values and redraws their tabs.
    for (TMainChildForm *doc : std::as_const(m_order)) {
        doc->actUpdate();
        updateTab(doc);
    }
    updateStatus();
}

TMainChildForm *TDocumentWorkspace::activeDocument() const
{
    // The front of m_order decides, not the current tab; onCurrentTabChanged() keeps the two in
    // step. With no document open the result is null, which callers have to expect.
    return m_order.isEmpty() ? nullptr : m_order.first();
}

QAction *TDocumentWorkspace::action(const QString &name) const
{
    // An unknown name gives null. The loops over name lists in this class use the result
    // unchecked, so a name listed there has to match one registered in buildActions().
    return m_actions.value(name);
}

// ---------------------------------------------------------------------------------------------
// Building the window parts

void TDocumentWorkspace::buildActions()
{
    // Registers a command: the window owns the action, and the name serves both as object name and
    // as the key that action() looks up. A standard key may have no binding on a platform; the
    // action then goes without a shortcut.
    auto add = [this](const QString &name, const QString &text, const QKeySequence &keys,
                      auto slot) {
        auto *action = new QAction(text, m_window);
        action->setObjectName(name);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        m_actions.insert(name, action);
        return action;
    };
    add(QStringLiteral("actNew"), QStringLiteral("&New"), QKeySequence::New,
        [this] { newDocument(); });
    add(QStringLiteral("actOpen"), QStringLiteral("&Open..."), QKeySequence::Open,
        [this] { openWithDialog(); });
    add(QStringLiteral("actNewDialog"), QStringLiteral("New..."),
        QKeySequence(QStringLiteral("Ctrl+Shift+N")), [this] { showNewDialog(); });
    add(QStringLiteral("actPrintPdf"), QStringLiteral("Print to PD&F..."), QKeySequence(),
        [this] { printToPdf(); });
    add(QStringLiteral("actPrintPreview"), QStringLiteral("Print Pre&view..."), QKeySequence(),
        [this] { printPreview(); });
    add(QStringLiteral("actClone"), QStringLiteral("Clo&ne"), QKeySequence(),
        [this] { cloneDocument(); });
    add(QStringLiteral("actSave"), QStringLiteral("&Save"), QKeySequence::Save,
        [this] { saveActive(); });
    add(QStringLiteral("actSaveAs"), QStringLiteral("Save &As..."), QKeySequence::SaveAs,
        [this] { saveActiveAs(); });
    add(QStringLiteral("actSaveAll"), QStringLiteral("Save A&ll"),
        QKeySequence(QStringLiteral("Ctrl+Alt+S")), [this] { saveAll(); });
    add(QStringLiteral("actClose"), QStringLiteral("&Close"), QKeySequence(QStringLiteral("Ctrl+W")),
        [this] { closeActive(); });
    add(QStringLiteral("actCloseAll"), QStringLiteral("Close All"),
        QKeySequence(QStringLiteral("Ctrl+Shift+W")), [this] { closeAll(); });
    add(QStringLiteral("actCloseOther"), QStringLiteral("Close Other"), QKeySequence(),
        [this] { closeOther(); });
    add(QStringLiteral("actRevert"), QStringLiteral("&Revert"), QKeySequence(),
        [this] { revert(); });
    add(QStringLiteral("actRename"), QStringLiteral("Rena&me..."), QKeySequence(),
        [this] { rename(); });
    add(QStringLiteral("actPrint"), QStringLiteral("&Print..."), QKeySequence::Print,
        [this] { print(); });
    // Goes through the window's close event rather than quitting directly, so whatever handles
    // that event can still refuse.
    add(QStringLiteral("actExit"), QStringLiteral("E&xit"), QKeySequence::Quit,
        [this] { m_window->close(); });
    // Window-wide shortcut; the debugger's menu shows the same action.
    m_window->addAction(add(QStringLiteral("acDebugToggleBreakpoint"),
                            QStringLiteral("Toggle breakpoint"), QKeySequence(Qt::Key_F5),
                            [this] { toggleBreakpoint(); }));

    m_newMenu = new QMenu(QStringLiteral("New &Document"), m_window);
    // These actions are owned by the menu but also entered in m_actions, under "actNew_" followed
    // by the highlighter's id, so they can be fetched by name like the others.
    for (HighlighterKind kind : kNewKinds) {
        QAction *a = m_newMenu->addAction(highlighterName(kind));
        a->setObjectName(QStringLiteral("actNew_") + highlighterId(kind));
        connect(a, &QAction::triggered, this, [this, kind] { newDocumentOfKind(kind); });
        m_actions.insert(a->objectName(), a);
    }
    m_recentMenu = new QMenu(QStringLiteral("&Recent Files"), m_window);
    // Refilled each time the menu is about to open, so it shows the list as it stands then.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TDocumentWorkspace::rebuildRecentMenu);

    // "File" comes first in the menu bar even when other menus were added before it.
    m_fileMenu = topLevelMenu(m_window, QStringLiteral("menuFile"), QStringLiteral("&File"));
    // From here on actions are fetched by name and used at once, so the add() calls above have to
    // come first. The order of these calls is the order of the menu.
    m_fileMenu->addAction(action(QStringLiteral("actNew")));
    m_fileMenu->addAction(action(QStringLiteral("actNewDialog")));
    m_fileMenu->addMenu(m_newMenu);
    m_fileMenu->addAction(action(QStringLiteral("actOpen")));
    m_fileMenu->addMenu(m_recentMenu);
    m_fileMenu->addAction(action(QStringLiteral("actClone")));
    m_fileMenu->addSeparator();
    for (const char *name : {"actSave", "actSaveAs", "actSaveAll"})
        m_fileMenu->addAction(action(QLatin1String(name)));
    m_fileMenu->addSeparator();
    for (const char *name : {"actRevert", "actRename"})
        m_fileMenu->addAction(action(QLatin1String(name)));
    m_fileMenu->addSeparator();
    for (const char *name : {"actClose", "actCloseAll", "actCloseOther"})
        m_fileMenu->addAction(action(QLatin1String(name)));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action(QStringLiteral("actPrint")));
    m_fileMenu->addAction(action(QStringLiteral("actPrintPreview")));
    m_fileMenu->addAction(action(QStringLiteral("actPrintPdf")));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action(QStringLiteral("actExit")));

    m_toolBar = m_window->addToolBar(QStringLiteral("File"));
    // QMainWindow::saveState() tells tool bars apart by object name, so a changed name would no
    // longer match a stored layout.
    m_toolBar->setObjectName(QStringLiteral("FileToolBar"));
    m_toolBar->setMovable(false);
    setToolBarIcons();
    for (const char *name : {"actNew", "actOpen", "actSave", "actClose"})
        m_toolBar->addAction(action(QLatin1String(name)));
}

void TDocumentWorkspace::setToolBarIcons()
{
    // The desktop's icon theme first, the style's own icons where the theme has none.
    const QStyle *style = m_window->style();
    const struct
    {
        const char *action;
        const char *themeName;
        QStyle::StandardPixmap standard;
    } icons[] = {
        {"actNew", "document-new", QStyle::SP_FileIcon},
        {"actOpen", "document-open", QStyle::SP_DialogOpenButton},
        {"actSave", "document-save", QStyle::SP_DialogSaveButton},
        {"actClose", "window-close", QStyle::SP_DialogCloseButton},
    };
    for (const auto &i : icons) {
        // The style's icon is passed as the fallback, which fromTheme() returns when the current
        // theme has no icon of that name.
        const QIcon standard = style->standardIcon(i.standard);
        action(QLatin1String(i.action))->setIcon(QIcon::fromTheme(QLatin1String(i.themeName),
                                                                  standard));
    }
}

void TDocumentWorkspace::buildStartPage()
{
    m_startPage = new QWidget;
    m_startPage->setObjectName(QStringLiteral("StartPage"));
    auto *layout = new QHBoxLayout(m_startPage);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto *recentBox = new QVBoxLayout;
    auto *recentTitle = new QLabel(QStringLiteral("Recent files"));
    recentTitle->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13pt;"));
    m_startRecent = new QListWidget;
    m_startRecent->setObjectName(QStringLiteral("StartRecent"));
    m_startRecent->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_startOpen = new QPushButton(QStringLiteral("&Open..."));
    m_startOpen->setEnabled(false);
    recentBox->addWidget(recentTitle);
    recentBox->addWidget(m_startRecent, 1);
    recentBox->addWidget(m_startOpen, 0, Qt::AlignLeft);

    auto *newBox = new QVBoxLayout;
    auto *newTitle = new QLabel(QStringLiteral("New document"));
    newTitle->setStyleSheet(recentTitle->styleSheet());
    // Each item carries its kind and, for SQL dialects and HTML skeletons, a variant.
    m_startNew = new QTreeWidget;
    m_startNew->setObjectName(QStringLiteral("StartNew"));
    m_startNew->setHeaderHidden(true);
    // Adds an entry at the top level when parent is null, else below it. The kind goes into
    // Qt::UserRole and the variant into the role after it, where the activation handler reads
    // them; -1 stands for no variant.
    auto addNew = [this](QTreeWidgetItem *parent, const QString &text, HighlighterKind kind,
                         int variant) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_startNew);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, int(kind));
        item->setData(0, Qt::UserRole + 1, variant);
        return item;
    };
    for (HighlighterKind kind : kNewKinds) {
        const QString name = kind == HighlighterKind::Intelligent
            ? QStringLiteral("Intelligent highlighting")
            : highlighterName(kind);
        QTreeWidgetItem *item = addNew(nullptr, name, kind, -1);
        if (kind == HighlighterKind::Sql) {
            // The dialect's enum value is the variant, so the handler can turn it straight back
            // into a SqlDialect.
            for (SqlDialect dialect : sqlDialects())
                addNew(item, sqlDialectName(dialect), kind, int(dialect));
        } else if (kind == HighlighterKind::Html) {
            // The position in this array is the HTML version handed to newHtmlDocument(), so
            // "XHTML 1.0 Strict" is version 3. Reordering the names alone would make entries
            // produce the wrong skeleton.
            static const char *const kVersions[6] = {
                "HTML 4.01 Strict",  "HTML 4.01 Transitional",  "HTML 4.01 Frameset",
                "XHTML 1.0 Strict", "XHTML 1.0 Transitional", "XHTML 1.0 Frameset"};
            for (int v = 0; v < 6; ++v)
                addNew(item, QString::fromLatin1(kVersions[v]), kind, v);
        }
    }
    m_startNew->expandAll();
    newBox->addWidget(newTitle);
    newBox->addWidget(m_startNew, 1);
    layout->addLayout(recentBox, 2);
    layout->addLayout(newBox, 1);

    auto openSelected = [this] {
        // The locations are copied out before anything is opened, because a later
        // saveRecentFiles() rebuilds the list and deletes the items they come from.
        QStringList locations;
        for (QListWidgetItem *item : m_startRecent->selectedItems())
            locations << item->data(Qt::UserRole).toString();
        openLocations(locations);
    };
    connect(m_startRecent, &QListWidget::itemDoubleClicked, this, openSelected);
    connect(m_startOpen, &QPushButton::clicked, this, openSelected);
    connect(m_startRecent, &QListWidget::itemSelectionChanged, this,
            [this] { m_startOpen->setEnabled(!m_startRecent->selectedItems().isEmpty()); });
    connect(m_startNew, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const auto kind = HighlighterKind(item->data(0, Qt::UserRole).toInt());
        const int variant = item->data(0, Qt::UserRole + 1).toInt();
        // A top entry has variant -1 and goes to newDocumentOfKind(), even for SQL and HTML; only
        // their child entries carry a variant of 0 or more. The plain HTML entry therefore uses
        // the version from the settings.
        if (variant >= 0 && kind == HighlighterKind::Sql)
            newSqlDocument(SqlDialect(variant));
        else if (variant >= 0 && kind == HighlighterKind::Html)
            newHtmlDocument(variant);
        else
            newDocumentOfKind(kind);
    });
}

void TDocumentWorkspace::buildStatusBar()
{
    QStatusBar *bar = m_window->statusBar();
    m_formatPanel = panel(112);
    m_formatPanel->setObjectName(QStringLiteral("FormatPanel"));
    m_formatPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_formatPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        TMainChildForm *doc = activeDocument();
        if (!doc)
            return;
        QMenu menu;
        // A copy of the document's format. The choice changes one field of it, and the whole is
        // handed back in a single changeFormat() call, so the other fields keep their values.
        TextFormat format = doc->format();
        for (int i = 0; i < 4; ++i) {
            QAction *a = menu.addAction(lineBreakName(LineBreakStyle(i)));
            a->setCheckable(true);
            a->setChecked(int(format.lineBreak) == i);
            a->setData(i);
        }
        menu.addSeparator();
        for (int i = 0; i < 4; ++i) {
            QAction *a = menu.addAction(encodingName(TextEncoding(i)));
            a->setCheckable(true);
            a->setChecked(int(format.encoding) == i);
            // Offset by 10 to keep encodings apart from the line breaks, which use 0 to 3. A
            // chosen value of 12 is read back as TextEncoding(2), a value of 2 as
            // LineBreakStyle(2).
            a->setData(10 + i);
        }
        QAction *bom = nullptr;
        // The byte-order mark is not offered for Ansi text; bom then stays null and cannot equal
        // the chosen action.
        if (format.encoding != TextEncoding::Ansi) {
            menu.addSeparator();
            bom = menu.addAction(QStringLiteral("Byte-order mark"));
            bom->setCheckable(true);
            bom->setChecked(format.byteOrderMark);
        }
        QAction *chosen = menu.exec(m_formatPanel->mapToGlobal(at));
        if (!chosen)
            return;
        // Tested before the numbers, because this action carries no data: its toInt() would give 0
        // and be taken for the first line-break style.
        if (chosen == bom)
            format.byteOrderMark = !format.byteOrderMark;
        else if (chosen->data().toInt() >= 10)
            format.encoding = TextEncoding(chosen->data().toInt() - 10);
        else
            format.lineBreak = LineBreakStyle(chosen->data().toInt());
        doc->changeFormat(format);
    });
    m_modifiedPanel = panel(64);
    m_positionPanel = panel(150);
    m_tokenPanel = panel(120);
    m_syntaxPanel = panel(20);
    m_syntaxPanel->setObjectName(QStringLiteral("SyntaxPanel"));
    m_projectPanel = panel(120);
    m_projectPanel->setObjectName(QStringLiteral("ProjectPanel"));
    m_projectPanel->setText(kNoProject);
    // A label has no click signal, so releases of the mouse button are caught in eventFilter().
    m_projectPanel->installEventFilter(this);
    m_infoPanel = panel();
    bar->addWidget(m_formatPanel);
    bar->addWidget(m_modifiedPanel);
    bar->addWidget(m_positionPanel);
    bar->addWidget(m_tokenPanel);
    bar->addWidget(m_syntaxPanel);
    bar->addWidget(m_projectPanel);
    // The only panel with a stretch factor, so it takes the width the others leave and has room
    // for a long location.
    bar->addWidget(m_infoPanel, 1);
}

// ---------------------------------------------------------------------------------------------
// Documents

TMainChildForm *TDocumentWorkspace::createDocument(const QString &defaultName)
{
    // Shared first half of New and Open. The document keeps a pointer to m_settings, so the
    // settings object has to outlive it; ownership passes to the tab widget in addTab(). The
    // caller still has to set the highlighter and content and register the document with the code
    // insight.
    auto *doc = new TMainChildForm(defaultName, &m_settings);
    connect(doc, &TMainChildForm::titleChanged, this, [this, doc] { updateTab(doc); });
    // The tab shows a document's state even in the background, but the status bar describes only
    // the active one, so it is left alone for the others.
    connect(doc, &TMainChildForm::modifiedChanged, this, [this, doc] {
        updateTab(doc);
        if (doc == activeDocument())
            updateStatus();
    });
    connect(doc, &TMainChildForm::statusChanged, this, [this, doc] {
        if (doc == activeDocument())
            updateStatus();
    });
    connect(doc, &TMainChildForm::activateRequested, this, [this, doc] { activate(doc); });
    // A load that ends in a background document must not pull the keyboard focus away from the one
    // in front.
    connect(doc, &TMainChildForm::loadFinished, this, [this, doc] {
        if (doc == activeDocument())
            focusActiveEditor();
    });
    connect(doc, &TMainChildForm::filesDropped, this, &TDocumentWorkspace::openLocations);
    // Breakpoints take gutter clicks themselves (the debugger's marks); the other choices
    // are handled here.
    connect(doc->EditMemo(), &QsciScintilla::marginClicked, this,
            [this, doc](int, int line, Qt::KeyboardModifiers) {
                using Click = DocumentSettings::GutterClick;
                if (m_settings.gutterClick == Click::SelectLine) {
                    QsciScintilla *editor = doc->EditMemo();
                    const int last = editor->lines() - 1;
                    if (line < last)
                        editor->setSelection(line, 0, line + 1, 0);
                    else
                        editor->setSelection(line, 0, line, editor->text(line).size());
                } else if (m_settings.gutterClick == Click::Bookmark) {
                    emit gutterBookmarkClicked(doc, line);
                }
            });
    connect(doc, &TMainChildForm::locationChanged, this,
            [this, doc](const QString &, const QString &now) {
                // A document without a file is not entered in the recent list, but its tab and the
                // status bar are still refreshed.
                if (doc->hasFile())
                    m_recent.add(now);
                saveRecentFiles();
                updateTab(doc);
                updateStatus();
            });
    // Has to happen before addTab(): the first tab becomes current at once and triggers
    // onCurrentTabChanged(), which works on m_order and asks for the active document. Code insight
    // therefore hears of the activation before the caller registers the document.
    m_order.prepend(doc);
    const int index = m_tabs->addTab(doc, defaultName);
    m_stack->setCurrentWidget(m_tabs);
    m_tabs->setCurrentIndex(index);
    updateTab(doc);
    updateCommands();
    return doc;
}

TMainChildForm *TDocumentWorkspace::newDocument()
{
    // Closing a document does not lower the counter, so after "Untitled 2" is closed the next one
    // is "Untitled 3" and numbers do not repeat within a run.
    ++m_newCounter;
    TMainChildForm *doc = createDocument(kUntitled + QLatin1Char(' ') + QString::number(m_newCounter));
    doc->actUpdate();
    doc->setHighlighter(m_settings.fileTypes.intelligentHighlighting ? HighlighterKind::Intelligent
                                                                     : HighlighterKind::Php);
    doc->EditMemo()->setFocus();
    // Clears any modified mark left by the setup, so an untouched new document does not count as
    // changed.
    doc->setModified(false);
    // Comes after the highlighter is set, so the document is registered with its starting syntax
    // already in place.
    if (m_insight)
        m_insight->documentCreated(doc, doc == activeDocument());
    updateStatus();
    return doc;
}

QString TDocumentWorkspace::phpTemplate() const
{
    // The user's own template wins if it can be opened, and is then used whatever it holds, even
    // when it is empty. The built-in one serves only when opening fails.
    QFile file(userDataFolder() + QStringLiteral("new_template_php.txt"));
    if (file.open(QIODevice::ReadOnly))
        return decodeFileBytes(file.readAll(), m_settings.encoding).text;
    return builtinPhpTemplate();
}

TMainChildForm *TDocumentWorkspace::newDocumentOfKind(HighlighterKind kind)
{
    // Starts from a complete new document, already registered and in front, and then replaces its
    // highlighter, format and text.
    TMainChildForm *doc = newDocument();
    // The settings may map the kind to another highlighter, but the tests below use the kind that
    // was asked for, so a PHP document gets its template whichever highlighter is in effect.
    doc->setHighlighter(effectiveHighlighter(kind, m_settings.fileTypes));
    doc->setFormat(m_settings.encoding.defaults);
    QsciScintilla *editor = doc->EditMemo();
    if (kind == HighlighterKind::Php) {
        // projectLabel() is never empty: with no project open the template receives the text "No
        // project loaded". The time comes from m_clock, which can stand in for the system clock.
        TemplateValues values{userName(), m_settings.userEmail, m_settings.userCompany,
                              projectLabel(), doc->fileName(), m_clock()};
        int cursor = 0;
        // Line breaks are unified before the expansion, so that the returned cursor index counts
        // characters of exactly the text the editor gets.
        const QString text =
            expandPhpTemplate(normalizeLineBreaks(phpTemplate()), values, &cursor);
        editor->setText(text);
        // Scintilla positions count UTF-8 bytes, while cursor counts QString units. Converting the
        // text before the cursor gives the byte offset: if that text is the single letter "é",
        // cursor is 1 but the position is 2.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              long(text.left(cursor).toUtf8().size()));
        // Filling in the template counts as an edit, so the mark is cleared; otherwise closing an
        // untouched document could ask about saving.
        doc->setModified(false);
    } else if (kind == HighlighterKind::Html) {
        fillHtmlSkeleton(doc, m_settings.htmlVersion);
    }
    // Without this the first undo would take the template away and leave the user with an empty
    // document.
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    updateStatus();
    return doc;
}

void TDocumentWorkspace::fillHtmlSkeleton(TMainChildForm *doc, int htmlVersion)
{
    // Replaces the whole text and then clears undo history and modified mark itself, because
    // newHtmlDocument() may call it a second time on a document that is already filled.
    QsciScintilla *editor = doc->EditMemo();
    editor->setText(
        normalizeLineBreaks(htmlSkeleton(htmlVersion, userName(), doc->fullPath())));
    doc->setDefaultExtension(QStringLiteral("html"));
    // Lines count from 0, so this is the thirteenth. It depends on the layout of htmlSkeleton():
    // lines added or removed above the body have to be matched here.
    editor->setCursorPosition(12, 0); // inside the body
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    doc->setModified(false);
}

TMainChildForm *TDocumentWorkspace::newHtmlDocument(int htmlVersion)
{
    TMainChildForm *doc = newDocumentOfKind(HighlighterKind::Html);
    // newDocumentOfKind() has already filled in the skeleton of the version in the settings, so
    // only a different one needs a second fill. Values out of range are clamped: 9 gives version
    // 5, -1 gives version 0.
    if (htmlVersion != m_settings.htmlVersion)
        fillHtmlSkeleton(doc, std::clamp(htmlVersion, 0, 5));
    return doc;
}

TMainChildForm *TDocumentWorkspace::newSqlDocument(SqlDialect dialect)
{
    TMainChildForm *doc = newDocumentOfKind(HighlighterKind::Sql);
    // Done after the SQL highlighter is in place, since the dialect is applied to the current
    // lexer as well as kept with the document for lexers made later.
    setDocumentSqlDialect(doc, doc->EditMemo()->lexer(), dialect);
    return doc;
}

TDlgNewDocument *TDocumentWorkspace::showNewDialog()
{
    auto *dialog = new TDlgNewDocument(m_window);
    // The dialog deletes itself after closing, so the returned pointer is good only while it is
    // open. The deletion is deferred, which leaves selectedKind() readable in the accepted
    // handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { newDocumentOfKind(dialog->selectedKind()); });
    // Window-modal but not blocking: the function returns at once and the document is made later,
    // when the dialog is accepted.
    dialog->open();
    return dialog;
}

QString TDocumentWorkspace::fileDialogFolder() const
{
    const TMainChildForm *doc = activeDocument();
    // The flag is true only for a document with a local file. For an FTP or unsaved document the
    // location names no local folder, so it is passed as false.
    return doc ? m_settings.fileDialogFolder(doc->location(), doc->hasFile() && !doc->isFtp())
               : m_settings.fileDialogFolder(QString(), false);
}

void TDocumentWorkspace::setFileBrowserFolder(const QString &folder)
{
    m_settings.fileBrowserFolder = folder;
}

void TDocumentWorkspace::openWithDialog()
{
    QStringList filters;
    for (const DialogFilter &f : dialogFilters(m_settings.fileTypes))
        filters << f.text;
    // Counted from 1, so this selects the entry at index 13 of filters. The number is tied to the
    // order of dialogFilters() and has to change with it.
    constexpr int kAllFormats = 14;
    openLocations(DocumentPrompts::openFileNames(m_window, fileDialogFolder(), filters,
                                                 kAllFormats));
}

TMainChildForm *TDocumentWorkspace::cloneDocument()
{
    TMainChildForm *source = activeDocument();
    if (!source)
        return nullptr;
    // Everything is read from the source before newDocument() brings the copy to the front; from
    // then on activeDocument() is the copy.
    const HighlighterKind kind = source->highlighter();
    const QString text = source->EditMemo()->text();
    int line = 0, col = 0;
    source->EditMemo()->getCursorPosition(&line, &col);
    const int top = source->EditMemo()->firstVisibleLine();
    TMainChildForm *doc = newDocument();
    // Overrides the starting highlighter that newDocument() has chosen, and is set while the
    // editor is still empty, as in finishOpen().
    doc->setHighlighter(kind);
    doc->setFormat(source->format());
    doc->EditMemo()->setText(text);
    doc->EditMemo()->setCursorPosition(line, col);
    // Comes after the caret, because placing the caret may scroll the view and would undo the
    // copied scroll position.
    doc->EditMemo()->setFirstVisibleLine(top);
    return doc;
}

TMainChildForm *TDocumentWorkspace::documentAt(const QString &location) const
{
    const QString normalized = normalizeLocation(location);
    for (TMainChildForm *doc : m_order) {
        // The location is compared as given and in its normalized form, so an FTP address matches
        // an open document whether or not it names the port. An empty normalized form means the
        // location was not accepted and is not compared.
        if (sameLocation(doc->location(), location)
            || (!normalized.isEmpty() && sameLocation(doc->location(), normalized)))
            return doc;
    }
    return nullptr;
}

bool TDocumentWorkspace::findDocument(const QString &location)
{
    // Despite the name this is more than a test: a match is also brought to the front. Use
    // documentAt() to look without switching tabs.
    TMainChildForm *doc = documentAt(location);
    if (doc)
        activate(doc);
    return doc != nullptr;
}

void TDocumentWorkspace::activate(TMainChildForm *document)
{
    const int index = m_tabs->indexOf(document);
    // Only switches the tab; the reordering, the status and the focus follow from
    // onCurrentTabChanged(). If the tab is already current no signal comes and nothing else
    // happens.
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

void TDocumentWorkspace::openLocations(const QStringList &locations)
{
    for (const QString &location : locations)
        openLocation(location);
}

void TDocumentWorkspace::openLocation(const QString &location)
{
    // A location that is already open is brought forward instead of being loaded twice.
    if (location.isEmpty() || findDocument(location))
        return;
    // FTP addresses lose any password and get their port before anything keeps them.
    const QString normalized = normalizeLocation(location);
    // m_opening holds the locations whose load is still under way. No document exists for them
    // yet, so findDocument() cannot see them, and a second request in that time would otherwise
    // open the file twice.
    if (normalized.isEmpty() || m_opening.contains(normalized) || findDocument(normalized))
        return;
    m_opening.insert(normalized);
    DocumentFileAccess::instance()->load(
        normalized, this, [this, normalized](bool ok, const QByteArray &data, const QString &) {
            finishOpen(normalized, ok, data);
        });
}

void TDocumentWorkspace::finishOpen(const QString &location, bool ok, const QByteArray &data)
{
    // Released before any of the exits below; a location left in the set would be ignored by
    // openLocation() from then on.
    m_opening.remove(location);
    if (documentAt(location)) // opened some other way meanwhile
        return;
    if (!ok) {
        // A location that cannot be loaded leaves the recent list, so neither the menu nor the
        // start page offers it again.
        m_recent.remove(location);
        saveRecentFiles();
        emit openFailed(location);
        return;
    }
    TMainChildForm *doc = createDocument(kUntitled);
    // The location has to be set first, because the highlighter is chosen by the file name.
    doc->setFileLocation(location);
    // The highlighter goes in while the editor is still empty: setting a lexer re-styles the
    // whole text at once, while text set afterwards is styled as it is shown.
    doc->chooseHighlighterByName();
    doc->loadFromBytes(data);
    doc->setModified(false);
    m_recent.add(location);
    saveRecentFiles();
    doc->actUpdate();
    // Cleared once more after actUpdate(), so that a file just opened does not appear as changed.
    doc->setModified(false);
    doc->EditMemo()->setCursorPosition(0, 0);
    // Waits until the text is in, because documentLoaded() takes the breakpoint snapshot that
    // belongs to the loaded text.
    if (m_insight)
        m_insight->documentLoaded(doc, doc == activeDocument());
    updateTab(doc);
    updateStatus();
    if (doc->wrapSuppressed()) {
        m_window->statusBar()->showMessage(
            QStringLiteral("Word wrap is off for %1: the file is larger than %2 MB.")
                .arg(doc->fileName())
                .arg(TMainChildForm::kLargeFileBytes / (1024 * 1024)),
            15000);
    }
    focusActiveEditor();
    emit documentOpened(doc);
}

void TDocumentWorkspace::saveRecentFiles()
{
    QString error;
    // A failed write is only reported. The list in memory stays as it is, and the start page is
    // rebuilt from it in either case.
    if (!m_recent.save(recentFilesPath(), &error)) {
        qWarning("Cannot write the recent files: %s", qPrintable(error));
        m_window->statusBar()->showMessage(
            QStringLiteral("The recent files could not be saved: %1").arg(error), 10000);
    }
    rebuildStartPage();
}

void TDocumentWorkspace::clearRecentFiles()
{
    if (DocumentPrompts::ask(m_window, QMessageBox::Question, QStringLiteral("Clear recent Files?"),
                             QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes) {
        m_recent.clear();
        saveRecentFiles();
    }
    rebuildStartPage();
}

bool TDocumentWorkspace::saveActive()
{
    TMainChildForm *doc = activeDocument();
    return doc && doc->actSave();
}

bool TDocumentWorkspace::saveActiveAs()
{
    TMainChildForm *doc = activeDocument();
    return doc && doc->actSaveAs();
}

void TDocumentWorkspace::saveAll()
{
    // A copy, because activate() leads to onCurrentTabChanged(), which reorders m_order; looping
    // over the member itself would skip or repeat documents.
    const QList<TMainChildForm *> docs = m_order;
    for (TMainChildForm *doc : docs) {
        if (!doc->hasFile())
            activate(doc); // a new document asks for its name while it is visible
        if (doc->isModified())
            doc->actSave();
    }
}

bool TDocumentWorkspace::closeDocument(TMainChildForm *document)
{
    if (!document)
        return false;
    // The document may refuse, for instance when the user cancels. The refusal is noted in
    // m_closingCancelled and the document stays open and registered.
    if (!document->closeRequest()) {
        m_closingCancelled = true;
        return false;
    }
    removeDocument(document);
    return true;
}

void TDocumentWorkspace::removeDocument(TMainChildForm *document)
{
    // Kept for the signal at the end, which goes out after the document has been taken out of the
    // window.
    const QString location = document->location();
    // The code insight is told while the document is still complete, since it puts breakpoints
    // back and forgets the editor by its location.
    if (m_insight)
        m_insight->documentClosing(document);
    m_order.removeAll(document);
    {
        // Unblocked, removing the current tab would make a neighbouring tab current and move it to
        // the front of m_order, so the neighbour would win over the document used last.
        const QSignalBlocker blocker(m_tabs); // the tab goes without a tab-change round
        m_tabs->removeTab(m_tabs->indexOf(document));
    }
    // removeTab() does not delete the page, so that is done here. Deferring it keeps the object
    // valid for callers further up, which may be handling one of its own signals.
    document->deleteLater();
    document->hide();
    if (m_order.isEmpty()) {
        m_stack->setCurrentWidget(m_startPage);
        rebuildStartPage();
    } else {
        // The next document in window order comes to the front.
        activate(m_order.first());
        // Called directly because the tab may have become current while signals were blocked;
        // activate() then changes nothing, and the status, code insight and focus would still
        // belong to the closed document.
        onCurrentTabChanged(m_tabs->currentIndex());
    }
    updateCommands();
    updateStatus();
    emit documentClosed(location);
}

bool TDocumentWorkspace::closeActive()
{
    return closeDocument(activeDocument());
}

bool TDocumentWorkspace::closeAll()
{
    m_closingCancelled = false;
    const QList<TMainChildForm *> docs = m_order;
    // Runs over a copy from the least recently used document to the active one, so the front
    // document stays in place until the last step. The first refusal stops the run; documents
    // closed before it stay closed.
    for (auto it = docs.crbegin(); it != docs.crend(); ++it) {
        if (!closeDocument(*it))
            return false;
    }
    return true;
}

bool TDocumentWorkspace::queryCloseAll()
{
    m_closingCancelled = false;
    const QList<TMainChildForm *> docs = m_order;
    for (auto it = docs.crbegin(); it != docs.crend(); ++it) {
        // Only asks; nothing is removed. If a later document refuses, the ones asked before it are
        // still open, unlike in closeAll().
        if (!(*it)->closeRequest()) {
            m_closingCancelled = true;
            return false;
        }
    }
    return true;
}

bool TDocumentWorkspace::closeOther()
{
    m_closingCancelled = false;
    // Remembered before the loop as the one document to spare. With no document open the loop has
    // nothing to do and the result is true.
    TMainChildForm *keep = activeDocument();
    const QList<TMainChildForm *> docs = m_order;
    for (auto it = docs.crbegin(); it != docs.crend(); ++it) {
        if (*it != keep && !closeDocument(*it))
            return false;
    }
    return true;
}

void TDocumentWorkspace::revert()
{
    TMainChildForm *doc = activeDocument();
    if (!doc || !doc->hasFile())
        return;
    if (DocumentPrompts::ask(m_window, QMessageBox::Question,
                             QStringLiteral("Do you wish to revert file: \"%1\"")
                                 .arg(doc->location()),
                             QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        doc->reload();
}

void TDocumentWorkspace::rename()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    bool ok = false;
    const QString name = DocumentPrompts::text(m_window, QStringLiteral("Rename File"),
                                               QStringLiteral("Enter a new filename and a file "
                                                              "extension:"),
                                               doc->fileName(), &ok)
                             .trimmed();
    // A cancelled dialog, a name of blanks only and an unchanged name end the command without a
    // message.
    if (!ok || name.isEmpty() || name == doc->fileName())
        return;
    // A name, not a path: a separator would move the file somewhere else.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String("..")) {
        DocumentPrompts::error(m_window,
                               QStringLiteral("The name \"%1\" is not valid: a file name cannot "
                                              "contain path separators.")
                                   .arg(name));
        return;
    }
    // Nothing exists on disk yet, so only the name shown and proposed for the document changes.
    if (!doc->hasFile()) {
        doc->setDefaultName(name);
        updateTab(doc);
        return;
    }
    if (doc->isFtp()) {
        DocumentPrompts::error(m_window, QStringLiteral("FTP files cannot be renamed in this build."));
        return;
    }
    // Built from the document's own folder, so "/srv/a.php" renamed to "b.css" becomes
    // "/srv/b.css".
    const QString target = QFileInfo(doc->location()).absoluteDir().filePath(name);
    if (QFileInfo::exists(target)) {
        DocumentPrompts::error(m_window, QStringLiteral("The file %1 already exists.").arg(target));
        return;
    }
    if (!QFile::rename(doc->location(), target)) {
        DocumentPrompts::error(m_window, QStringLiteral("The file %1 could not be renamed.")
                                             .arg(doc->location()));
        return;
    }
    // The document takes the new location only after the file has moved, so a failed rename leaves
    // it on its old path. The highlighter is then chosen again, since the extension may have
    // changed.
    doc->setFileLocation(target);
    doc->chooseHighlighterByName();
}

void TDocumentWorkspace::toggleBreakpoint()
{
    TMainChildForm *doc = activeDocument();
    TXdebugBreakpointList *breakpoints = m_insight ? m_insight->breakpoints() : nullptr;
    if (!doc || !breakpoints)
        return;
    int line = 0, col = 0;
    doc->EditMemo()->getCursorPosition(&line, &col);
    breakpoints->ToggleBreakpoint(doc->location(), line + 1);
}

QMenu *TDocumentWorkspace::createTabMenu()
{
    // The caller has to delete the menu, as the tab bar's handler does after showing it. The
    // window is also its parent, so an undeleted menu would stay until the window goes.
    auto *menu = new QMenu(m_window);
    menu->setObjectName(QStringLiteral("TabPopupMenu"));
    static const char *const kItems[] = {"actClose", "actCloseOther", "actCloseAll", nullptr,
                                         "actSave", "actSaveAs", "actRevert", "actRename",
                                         "actClone", nullptr, "actPrint", "actPrintPreview"};
    // The menu shares its actions with the File menu, so updateCommands() enables and disables
    // them in both; a null entry stands for a separator.
    for (const char *name : kItems) {
        if (name)
            menu->addAction(action(QLatin1String(name)));
        else
            menu->addSeparator();
    }
    menu->addSeparator();
    QAction *copy = menu->addAction(QStringLiteral("Copy Full Path"));
    copy->setObjectName(QStringLiteral("actCopyFullPath"));
    connect(copy, &QAction::triggered, this, [this] {
        if (TMainChildForm *doc = activeDocument())
            QGuiApplication::clipboard()->setText(doc->location());
    });
    return menu;
}

void TDocumentWorkspace::printPreview()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    TDocumentPrinter printer(m_settings.print);
    printer.setDocName(doc->fileName());
    printer.setDocumentName(doc->fileName());
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Print Preview - ") + doc->fileName());
    // The dialog may ask for painting several times, such as after a change of page layout, and
    // each time the whole text is printed again. The captured locals stay valid because exec()
    // returns only after the dialog has closed.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter *) {
        printer.printEditor(doc->EditMemo(), m_settings.fontSize);
    });
    dialog.exec();
}

void TDocumentWorkspace::print()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    TDocumentPrinter printer(m_settings.print);
    printer.setDocName(doc->fileName());
    printer.setDocumentName(doc->fileName());
    // The dialog writes the user's choices into this same printer, so what printEditor() uses
    // below already includes them.
    QPrintDialog dialog(&printer, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The editor's own font size is passed so that the printer can work out the magnification: a
    // print size of 10 with an editor size of 12 gives -2.
    if (!printer.printEditor(doc->EditMemo(), m_settings.fontSize))
        DocumentPrompts::error(m_window, QStringLiteral("The document could not be printed."));
}

bool TDocumentWorkspace::printToPdf()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return false;
    // Only the last extension is replaced: "index.php" is proposed as "index.pdf", "page.tpl.php"
    // as "page.tpl.pdf".
    const QString proposed = QFileInfo(doc->fileName()).completeBaseName()
        + QStringLiteral(".pdf");
    const QString path = DocumentPrompts::saveFileName(
        m_window, fileDialogFolder(), proposed, {QStringLiteral("PDF files (*.pdf)")}, 1,
        QStringLiteral("pdf"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!printActiveToPdf(path, &error)) {
        DocumentPrompts::error(m_window,
                               QStringLiteral("The file %1 could not be written.\r\n\r\n%2")
                                   .arg(path, error));
        return false;
    }
    return true;
}

// The part without dialogs. With no document open it returns false and leaves the error text
// untouched; m_clock supplies the date and time for the header and footer.
bool TDocumentWorkspace::printActiveToPdf(const QString &path, QString *error)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return false;
    return TDocumentPrinter::printToPdf(doc->EditMemo(), m_settings.fontSize, m_settings.print,
                                        doc->fileName(), path, error, m_clock);
}

void TDocumentWorkspace::checkDocuments()
{
    // A copy, since a check can open a question, and what happens while that is open may change
    // m_order.
    const QList<TMainChildForm *> docs = m_order;
    for (TMainChildForm *doc : docs)
        doc->checkForOutsideChange();
    // The question's box hands the focus back to whatever had it before; typing goes on in
    // the document in front.
    focusActiveEditor();
}

void TDocumentWorkspace::focusActiveEditor()
{
    // Also when the window is not active yet: the editor becomes the window's focus widget
    // and gets the keyboard as soon as the window is activated.
    if (TMainChildForm *doc = activeDocument())
        doc->EditMemo()->setFocus(Qt::OtherFocusReason);
}

void TDocumentWorkspace::insertAroundSelection(const QString &before, const QString &after)
{
    if (TMainChildForm *doc = activeDocument())
        doc->insertAroundSelection(before, after);
}

// ---------------------------------------------------------------------------------------------
// Keeping the window in step

void TDocumentWorkspace::onCurrentTabChanged(int index)
{
    // Without any tab the index is -1 and doc becomes null; the code insight is then told that no
    // document is in front.
    auto *doc = qobject_cast<TMainChildForm *>(m_tabs->widget(index));
    if (doc && m_order.contains(doc)) {
        // Moves the document to the front: with A, B, C in m_order, switching to C gives C, A, B.
        // This has to precede the calls below, because they ask activeDocument() for the front
        // entry.
        m_order.removeAll(doc);
        m_order.prepend(doc);
    }
    if (m_insight)
        m_insight->documentActivated(doc);
    updateStatus();
    updateCommands();
    focusActiveEditor();
    emit activeDocumentChanged();
}

void TDocumentWorkspace::updateTab(TMainChildForm *document)
{
    const int index = m_tabs->indexOf(document);
    // A document that has no tab, such as one just removed, can still send signals; there is
    // nothing to update for it.
    if (index < 0)
        return;
    // A single ampersand in a tab text marks a shortcut letter and is not shown, so "a&b.php" is
    // set as "a&&b.php".
    m_tabs->setTabText(index,
                       document->tabCaption().replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Tooltips take markup; the location is escaped so a file name stays a file name.
    m_tabs->setTabToolTip(index, document->location().toHtmlEscaped());
    m_tabs->setTabIcon(index, fileIcon(document->location()));
    if (document == activeDocument())
        m_window->setWindowTitle(document->title() + QStringLiteral(" - Tessellon"));
}

void TDocumentWorkspace::updateStatus()
{
    TMainChildForm *doc = activeDocument();
    m_formatPanel->setVisible(doc != nullptr);
    // Clears the panels that describe a document. The project panel is left alone, because its
    // text does not depend on an open document.
    if (!doc) {
        m_modifiedPanel->clear();
        m_positionPanel->clear();
        m_tokenPanel->clear();
        m_infoPanel->clear();
        m_window->setWindowTitle(QStringLiteral("Tessellon"));
        return;
    }
    m_formatPanel->setText(doc->formatText());
    m_modifiedPanel->setText(doc->isModified() ? QStringLiteral("Modified") : QString());
    m_positionPanel->setText(doc->positionText());
    m_tokenPanel->setText(doc->tokenText());
    m_infoPanel->setText(doc->hasFile() ? QLatin1Char(' ') + doc->location() : QString());
    action(QStringLiteral("actSave"))->setEnabled(true);
    m_window->setWindowTitle(doc->title() + QStringLiteral(" - Tessellon"));
}

void TDocumentWorkspace::updateCommands()
{
    const int count = int(m_order.size());
    for (const char *name : {"actSave", "actSaveAs", "actClose", "actCloseAll", "actCloseOther",
                             "actPrint", "actPrintPreview", "actPrintPdf", "actClone",
                             "actRename",
                             "acDebugToggleBreakpoint"})
        action(QLatin1String(name))->setEnabled(count > 0);
    // Save All needs at least two documents; for a single one Save does the same.
    action(QStringLiteral("actSaveAll"))->setEnabled(count >= 2);
    // Reverting reads the file again, so a document never saved has nothing to go back to.
    action(QStringLiteral("actRevert"))->setEnabled(activeDocument() && activeDocument()->hasFile());
}

void TDocumentWorkspace::rebuildRecentMenu()
{
    // Deleted files leave the list when it is shown, so the menu offers only what opens.
    const qsizetype before = m_recent.items().size();
    m_recent.dropMissing();
    // The count is compared to see whether anything was dropped; the file is written and the start
    // page rebuilt only in that case.
    if (m_recent.items().size() != before)
        saveRecentFiles();
    // Also deletes the actions of the previous round, which belong to the menu, together with
    // their connections.
    m_recentMenu->clear();
    const QStringList items = m_recent.items();
    for (int i = 0; i < items.size(); ++i) {
        const QString location = items.at(i);
        QAction *a = m_recentMenu->addAction(fileIcon(location),
                                             RecentFiles::menuCaption(i, location));
        // The location is captured by value, as the list changes while the handler runs: add()
        // comes before the opening, and a failed load takes the entry out again in finishOpen().
        connect(a, &QAction::triggered, this, [this, location] {
            m_recent.add(location);
            saveRecentFiles();
            openLocation(location);
        });
    }
    m_recentMenu->addSeparator();
    QAction *clear = m_recentMenu->addAction(QStringLiteral("Clear..."));
    clear->setEnabled(!items.isEmpty());
    connect(clear, &QAction::triggered, this, &TDocumentWorkspace::clearRecentFiles);
}

void TDocumentWorkspace::rebuildStartPage()
{
    m_startRecent->clear();
    for (const QString &location : m_recent.items()) {
        // A missing local file is skipped here but stays in the list until the menu is rebuilt.
        // QFileInfo can look only at local paths, so remote addresses are shown unchecked.
        if (!isRemoteLocation(location) && !QFileInfo::exists(location))
            continue;
        auto *item = new QListWidgetItem(fileIcon(location), QFileInfo(location).fileName(),
                                         m_startRecent);
        // The opening handler reads the full location from here, because the visible text is
        // rearranged: "/srv/www/index.php" appears as the file name, a dash and "/srv/www".
        item->setData(Qt::UserRole, location);
        item->setToolTip(location.toHtmlEscaped());
        item->setText(QFileInfo(location).fileName() + QStringLiteral("   \u2014   ")
                      + QFileInfo(location).path());
    }
    // The new items start without a selection, so there is nothing to open until the user picks
    // one.
    m_startOpen->setEnabled(false);
}

void TDocumentWorkspace::setProjectLabel(const QString &name, const QString &hint)
{
    m_projectName = name;
    m_projectPanel->setText(projectLabel());
    m_projectPanel->setToolTip(hint);
    // An empty name means no project: the panel shows the standard text and has to lose the colour
    // left from the former project.
    if (name.isEmpty())
        setProjectLabelActive(false);
}

void TDocumentWorkspace::setProjectLabelActive(bool belongs)
{
    // Blue needs both a match and a project name, so the "No project loaded" text is never
    // coloured.
    m_projectPanel->setStyleSheet(belongs && !m_projectName.isEmpty()
                                      ? QStringLiteral("color: blue;")
                                      : QString());
}

QString TDocumentWorkspace::projectLabel() const
{
    return m_projectName.isEmpty() ? kNoProject : m_projectName;
}

QString TDocumentWorkspace::userName() const
{
    // The name from the settings comes first, then the USER environment variable; where neither is
    // set the result is empty.
    return m_settings.userName.isEmpty() ? qEnvironmentVariable("USER") : m_settings.userName;
}

bool TDocumentWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the handling of an event. This filter serves three objects, the project
    // panel, the tab bar and the window, so each branch checks the object as well as the event
    // type.
    if (watched == m_projectPanel && event->type() == QEvent::MouseButtonRelease) {
        emit projectLabelClicked();
        return true;
    }
    if (watched == m_tabs->tabBar() && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A negative index means the double click landed beside the tabs, which opens a new PHP
        // document. A double click on a tab falls through to the normal handling.
        if (m_tabs->tabBar()->tabAt(mouse->position().toPoint()) < 0) {
            newDocumentOfKind(HighlighterKind::Php);
            return true;
        }
    }
    if (watched == m_window) {
        // Drag events are accepted first, because Qt delivers the drop only to a window that has
        // accepted the drag.
        if (acceptFileDrag(event))
            return true;
        QStringList paths;
        if (takeFileDrop(event, &paths)) {
            openLocations(paths);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon
