/*
 * Connects the snippet and template trees to the main window's life cycle and to the editors. The
 * form's create step builds the panels and loads both trees, and its destroy step saves them. Text
 * reaches an editor in two ways: insertion from a panel settles the queries beforehand through a
 * question, while Tab expansion inserts the defaults and lets the user walk the fields. One field
 * tracker serves all editors, so only one snippet is being filled in at a time, and each watched
 * editor reports its edits to keep the ranges right.
 */
#include "app/ui/templatecontroller.h"

#include "app/autocorrectlists.h"
#include "app/log.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "templates/codetemplatetypes.h"
#include "templates/snippetname.h"
#include "templates/ui/templateeditor.h"
#include "templates/ui/templatepanel.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// Converts an index into a QString to the UTF-8 byte offset that Scintilla positions use in a
// UTF-8 document. For "é=x" and index 2 the result is 3, because "é" is one character but two
// bytes.
long bytesBefore(const QString &text, qsizetype at)
{
    return long(QStringView(text).left(at).toUtf8().size());
}

} // namespace

// Only registers actions with the form; the panel pointers stay null until the create step has
// run.
TTemplateController::TTemplateController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("templateController"));
    form->createSteps().setAction(QStringLiteral("snippets and templates"), [this] {
        // The panels must exist before loading, since loadTrees() goes straight to their models.
        createPanels();
        loadTrees();
    });
    form->destroySteps().setAction(QStringLiteral("save snippets and templates"),
                                   [this] { saveTrees(); });
}

const QList<TCodeTemplateHLType> &TTemplateController::highlighterTypes()
{
    // Static storage keeps the entries in place, so the pointers handed out by highlighterType()
    // stay valid after the call.
    static const QList<TCodeTemplateHLType> types{
        {QStringLiteral("PHP"), HighlighterKind::Php},
        {QStringLiteral("HTML"), HighlighterKind::Html},
        {QStringLiteral("CSS"), HighlighterKind::Css},
        {QStringLiteral("XML"), HighlighterKind::Xml},
        {QStringLiteral("JavaScript"), HighlighterKind::JavaScript},
        {QStringLiteral("VBScript"), HighlighterKind::VBScript},
        {QStringLiteral("SQL"), HighlighterKind::Sql},
        {QStringLiteral("PERL"), HighlighterKind::Perl},
        {QStringLiteral("Java"), HighlighterKind::Java},
        {QStringLiteral("Ruby"), HighlighterKind::Ruby},
        {QStringLiteral("Python"), HighlighterKind::Python},
        {QStringLiteral("C#"), HighlighterKind::CSharp},
    };
    return types;
}

// The name is matched without regard to case, so "php" finds "PHP"; an unknown name gives null,
// which callers must check.
const TCodeTemplateHLType *TTemplateController::highlighterType(const QString &name)
{
    for (const TCodeTemplateHLType &t : highlighterTypes()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString TTemplateController::snippetsPath() const
{
    return m_form->userDataFolder() + QStringLiteral("codeSnippets.xml");
}

QString TTemplateController::templatesPath() const
{
    return m_form->userDataFolder() + QStringLiteral("codeTemplates.xml");
}

void TTemplateController::createPanels()
{
    QStringList names;
    for (const TCodeTemplateHLType &t : highlighterTypes())
        names << t.name;
    m_snippets = new TfrmCodeTemplates(TCTFactoryKind::Snippets, names);
    m_templates = new TfrmCodeTemplates(TCTFactoryKind::Templates, names);
    m_snippetsDock = new QDockWidget(tr("Code Snippets"), m_form);
    // Qt's main window state saving identifies docks by object name, so changing these names would
    // detach them from a saved layout.
    m_snippetsDock->setObjectName(QStringLiteral("dockCodeSnippets"));
    // The panel is created without a parent; setWidget() makes the dock its owner.
    m_snippetsDock->setWidget(m_snippets);
    m_templatesDock = new QDockWidget(tr("Templates"), m_form);
    m_templatesDock->setObjectName(QStringLiteral("dockTemplates"));
    m_templatesDock->setWidget(m_templates);
    m_form->addDockWidget(Qt::RightDockWidgetArea, m_snippetsDock);
    // Tabifying needs the first dock to be placed already, hence the order of these two calls.
    m_form->tabifyDockWidget(m_snippetsDock, m_templatesDock);
    m_snippetsDock->hide();
    m_templatesDock->hide();
    QMenu *view = m_form->menu(QStringLiteral("menuView"), tr("&View"));
    view->addAction(m_snippetsDock->toggleViewAction());
    view->addAction(m_templatesDock->toggleViewAction());

    // The active document is looked up when the request arrives, not when connecting, so the
    // snippet goes to whichever document is active then.
    connect(m_snippets, &TfrmCodeTemplates::insertRequested, this, [this](const TCTNode *node) {
        TDocumentWorkspace *ws = m_form->workspace();
        if (TMainChildForm *doc = ws ? ws->activeDocument() : nullptr)
            insertTemplateText(node, doc->EditMemo());
    });
    connect(m_templates, &TfrmCodeTemplates::insertRequested, this, [this](const TCTNode *node) {
        newDocumentFromTemplate(node);
    });
    connect(m_templates, &TfrmCodeTemplates::newDocumentRequested, this,
            [this](const TCTNode *node) { newDocumentFromTemplate(node); });
    // Without a workspace at this point no editor is ever watched, and Tab, Ctrl+J and Escape
    // handling stay off. Both signals may report the same editor; watchActiveEditor() ignores
    // repeats.
    if (TDocumentWorkspace *ws = m_form->workspace()) {
        connect(ws, &TDocumentWorkspace::activeDocumentChanged, this,
                &TTemplateController::watchActiveEditor);
        connect(ws, &TDocumentWorkspace::documentOpened, this,
                &TTemplateController::watchActiveEditor);
    }
}

void TTemplateController::loadTrees()
{
    // Each row carries a pointer to its save flag, so the loader's verdict on a file lands in the
    // member that saveTrees() later checks.
    const struct {
        TfrmCodeTemplates *panel;
        QString path;
        bool *saveAllowed;
    } trees[] = {{m_snippets, snippetsPath(), &m_saveSnippets},
                 {m_templates, templatesPath(), &m_saveTemplates}};
    for (const auto &t : trees) {
        TCTNode root;
        QString warning;
        LoadOrCreateCodeTemplates(t.path, t.panel->kind(), &root, t.saveAllowed, &warning);
        if (!warning.isEmpty())
            qCWarning(lcApp) << "templates:" << warning;
        t.panel->model()->replaceAll(root);
    }
}

void TTemplateController::saveTrees()
{
    const struct {
        TfrmCodeTemplates *panel;
        QString path;
        bool allowed;
    } trees[] = {{m_snippets, snippetsPath(), m_saveSnippets},
                 {m_templates, templatesPath(), m_saveTemplates}};
    // The trees are handled independently: a skipped or failed file does not keep the other from
    // being saved.
    for (const auto &t : trees) {
        // A damaged file that could not be moved aside is never overwritten.
        if (!t.panel || !t.allowed)
            continue;
        QString error;
        if (!SaveCodeTemplates(t.path, t.panel->model()->root(), &error)) {
            qCWarning(lcApp) << "cannot save" << t.path << error;
            m_form->reportUnsavedFile(t.path, error);
        }
    }
}

// Expansion comes before any change to the editor, so a cancelled question leaves the text, the
// selection and a running field walk as they were.
bool TTemplateController::insertTemplateText(const TCTNode *node, QsciScintilla *editor)
{
    if (!node || node->isFolder() || !editor || editor->isReadOnly())
        return false;
    TemplateExpansionContext ctx;
    ctx.ask = m_ask ? m_ask : Asker([this](const QString &prompt, const QString &def) {
        return askUserData(m_form, prompt, def);
    });
    QString text = node->data().data;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const TemplateExpansion e = ExpandTemplateVariables(text, ctx);
    if (!e.ok)
        return false;
    // Ends the field walk first; otherwise the edits below would reach the tracker through
    // SCN_MODIFIED and shift its ranges.
    m_fields.stop();
    editor->beginUndoAction();
    editor->removeSelectedText();
    // Read only after the selection is gone, because the caret may have stood at either end of it;
    // now it marks where the text goes in.
    const long at = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    editor->insert(e.text);
    // The caret offset counts from 1, hence the subtraction: an offset of 3 in "abc" puts the
    // caret two bytes past the insertion point.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                          at + bytesBefore(e.text, e.caretOffset - 1));
    editor->endUndoAction();
    editor->setFocus();
    return true;
}

TMainChildForm *TTemplateController::newDocumentFromTemplate(const TCTNode *node)
{
    if (!node || node->isFolder())
        return nullptr;
    const TCodeTemplateHLType *type = highlighterType(node->data().type);
    TDocumentWorkspace *ws = m_form->workspace();
    // Checked before anything is created, so an unregistered type leaves no stray document behind.
    if (!type || !ws)
        return nullptr;
    TMainChildForm *doc = ws->newDocumentOfKind(type->kind);
    if (!doc)
        return nullptr;
    // The template replaces the default content of the new document.
    doc->EditMemo()->selectAll();
    // The insertion removes the current selection, which is how the default content selected above
    // gives way to the template.
    insertTemplateText(node, doc->EditMemo());
    return doc;
}

void TTemplateController::watchActiveEditor()
{
    TDocumentWorkspace *ws = m_form->workspace();
    TMainChildForm *doc = ws ? ws->activeDocument() : nullptr;
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    // A second connection for the same editor would count every edit twice and push the field
    // ranges off.
    if (m_watched.contains(editor))
        return;
    m_watched.insert(editor);
    // The pointer serves only as a key here. Dropping it matters because a later editor may get
    // the same address and would then be taken for one already watched.
    connect(editor, &QObject::destroyed, this, [this, editor] { m_watched.remove(editor); });
    // Installed after the document's own key handling and the completion binding, so Tab is
    // seen here first; everything but a snippet Tab is passed on untouched.
    editor->installEventFilter(this);
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this, editor](int position, int type, const char *, int length, int, int, int, int,
                           int, int) {
                // Edits in other editors must not move the fields. Positions and lengths arrive in
                // bytes, the unit the tracker's ranges are kept in.
                if (editor != m_fieldEditor || !m_fields.active())
                    return;
                if (type & QsciScintillaBase::SC_MOD_INSERTTEXT)
                    m_fields.inserted(position, length);
                else if (type & QsciScintillaBase::SC_MOD_DELETETEXT)
                    m_fields.removed(position, length);
            });
}

// Returning true swallows the key, and anything else goes on to the editor. Tab is swallowed only
// when handleTab() used it, Ctrl+J in every case, and Escape never: it ends the field walk and
// still does its usual work.
bool TTemplateController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *editor = qobject_cast<QsciScintilla *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored so that it cannot make a plain key look modified.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Qt usually delivers Shift+Tab as Key_Backtab, but Tab with the Shift modifier is
        // accepted as well. Other combinations such as Ctrl+Tab pass through.
        if (editor && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            if (handleTab(editor, key->key() == Qt::Key_Backtab || mods == Qt::ShiftModifier))
                return true;
        } else if (editor && key->key() == Qt::Key_J && mods == Qt::ControlModifier) {
            completeShortcut(editor);
            return true;
        } else if (editor && key->key() == Qt::Key_Escape && editor == m_fieldEditor) {
            m_fields.stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TTemplateController::completeShortcut(QsciScintilla *editor)
{
    if (!editor || editor->isReadOnly())
        return false;
    QList<TAutoCompleteItem> items = m_autoCompleteItems;
    if (!m_autoCompleteFixed) {
        items.clear();
        const QList<AutoCompleteEntry> entries =
            loadOrCreateAutoComplete(autoCompleteFilePath(), factoryAutoCompletePath());
        for (const AutoCompleteEntry &e : entries)
            items.append({e.name, e.result});
    }
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QString lineText = editor->text(line);
    // QScintilla's index is a byte offset within the line.
    const QString before = QString::fromUtf8(lineText.toUtf8().left(index));
    const int start = autoCompleteTokenStart(before, int(before.size()));
    const QString token = before.mid(start);
    const int match = matchAutoComplete(items, token);
    if (match < 0)
        return false;
    const TAutoCompleteExpansion e = expandAutoComplete(items.at(match).text, start);
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // The token is measured in bytes before being subtracted from the byte position: "für" is
    // three characters but four bytes, so with the caret at 20 it starts at 16.
    const long tokenStart = pos - long(token.toUtf8().size());
    editor->beginUndoAction();
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, tokenStart, pos);
    editor->replaceSelectedText(e.text);
    editor->endUndoAction();
    // A negative caret means the entry asks for no particular place, and the caret stays where the
    // replacement left it. Unlike the template caret offset, this one counts from 0.
    if (e.caret >= 0)
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              tokenStart + bytesBefore(e.text, e.caret));
    return true;
}

// While a list or call tip is open, Tab belongs to it, so handleTab() backs off. The completion
// popup is recognised by object name, either as a top-level window or as a child at any depth
// inside one.
bool TTemplateController::completionOpen(QsciScintilla *editor) const
{
    if (editor->isListActive() || editor->isCallTipActive())
        return true;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"CodeCompletion" && top->isVisible())
            return true;
        const QList<QWidget *> lists =
            top->findChildren<QWidget *>(QStringLiteral("CodeCompletion"));
        for (QWidget *w : lists) {
            if (w->isVisible())
                return true;
        }
    }
    return false;
}

void TTemplateController::selectRange(QsciScintilla *editor, const TSnippetFields::Range &range)
{
    // The caret ends up at the end of the range; a range of zero length just places the caret.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(range.start), long(range.end));
}

// Tries the running field walk first and a new expansion second. A false result means nothing was
// changed in the text and the editor should treat the key normally.
bool TTemplateController::handleTab(QsciScintilla *editor, bool backwards)
{
    if (!editor || editor->isReadOnly() || completionOpen(editor))
        return false;
    const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // Walking the fields of the snippet being filled in.
    if (editor == m_fieldEditor && m_fields.active()) {
        const TSnippetFields::Range snippet = m_fields.snippet();
        // Both ends count as inside, so a caret right behind the snippet's last character still
        // walks the fields. Further away the walk ends, and the same Tab may expand another
        // snippet.
        if (pos >= snippet.start && pos <= snippet.end) {
            const auto to = backwards ? m_fields.previous() : m_fields.next();
            if (to)
                selectRange(editor, *to);
            // Tab is used up even when there is no further field, so it cannot put a tab character
            // into the snippet.
            return true;
        }
        m_fields.stop();
    }
    if (backwards || editor->hasSelectedText() || !m_snippets)
        return false;
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    QString lineText = editor->text(line);
    while (lineText.endsWith(u'\n') || lineText.endsWith(u'\r'))
        lineText.chop(1);
    // QScintilla's index is a byte offset within the line.
    const QString before = QString::fromUtf8(lineText.toUtf8().left(index));
    const QString name = snippetNameBefore(before, int(before.size()));
    if (name.isEmpty())
        return false;
    const TCTNode *node = m_snippets->model()->root().findItem(name);
    if (!node)
        return false;

    // Later lines take the indentation of the line the name stands on.
    qsizetype indentEnd = 0;
    while (indentEnd < before.size()
           && (before.at(indentEnd) == u' ' || before.at(indentEnd) == u'\t'))
        ++indentEnd;
    QString text = node->data().data;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // With a name indented by four spaces, "a\nb" becomes "a\n    b"; the first line needs nothing
    // because it starts where the name stood. The line ends were reduced to "\n" just before, so
    // one replacement covers them all.
    text.replace(QLatin1Char('\n'), QLatin1Char('\n') + before.left(indentEnd));
    // Inline fields: queries take their defaults and are filled in place.
    const TemplateExpansion e = ExpandTemplateVariables(text, TemplateExpansionContext{});
    const long nameBytes = long(name.toUtf8().size());
    const long start = pos - nameBytes;
    editor->beginUndoAction();
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, pos);
    editor->removeSelectedText();
    editor->insert(e.text);
    editor->endUndoAction();

    QList<TemplateField> fields;
    for (const TemplateField &f : e.fields) {
        const long s = bytesBefore(e.text, f.start);
        // The end is converted separately and the length taken as the difference, since the field
        // itself may hold multi-byte characters. In "é=x" a field at 2 of length 1 becomes start
        // 3, length 1, relative to the inserted text.
        const long end = bytesBefore(e.text, f.start + f.length);
        fields.append({int(s), int(end - s), f.cursor});
    }
    // Set only after the insertion, so that the change handler did not take the expansion itself
    // for an edit inside a field.
    m_fieldEditor = editor;
    const auto first = m_fields.start(int(start), int(bytesBefore(e.text, e.text.size())), fields);
    // When start() yields no first field, the tracker's caret stop is selected instead.
    selectRange(editor, first.value_or(m_fields.caretStop()));
    return true;
}

} // namespace tessellon
