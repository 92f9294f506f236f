#pragma once

#include "app/filetypes.h"
#include "templates/autocomplete.h"
#include "templates/codetemplatesfile.h"
#include "templates/snippetfields.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class QDockWidget;
class QsciScintilla;

namespace tessellon {

class TMainChildForm;
class TMainForm;
class TfrmCodeTemplates;
class TCTNode;

// One entry of the template language registry: a type name and the kind of new document.
struct TCodeTemplateHLType {
    QString name;
    HighlighterKind kind;
};

// Binds snippets and templates to the main window: "codeSnippets.xml" and "codeTemplates.xml"
// are read while the window is created (factory content when absent; a damaged file is set
// aside) and written when it is destroyed; the two docking panels insert snippets and make
// new documents from templates; Tab after a snippet's name expands it in the editor and then
// walks its fields.
class TTemplateController : public QObject
{
    Q_OBJECT
public:
    explicit TTemplateController(TMainForm *form);

    // The registry in registration order: PHP, HTML, CSS, XML, JavaScript, VBScript, SQL,
    // PERL, Java, Ruby, Python, C#.
    static const QList<TCodeTemplateHLType> &highlighterTypes();
    static const TCodeTemplateHLType *highlighterType(const QString &name);

    TfrmCodeTemplates *snippetsPanel() const { return m_snippets; }
    TfrmCodeTemplates *templatesPanel() const { return m_templates; }
    QString snippetsPath() const;
    QString templatesPath() const;

    // Deletes the selection, inserts the expanded text and puts the caret where the first
    // cursor variable was; one undo step. False when nothing was inserted (a question was
    // cancelled).
    bool insertTemplateText(const TCTNode *node, QsciScintilla *editor);
    // A new document of the template's type holding the expanded template; null when the
    // type is not registered.
    TMainChildForm *newDocumentFromTemplate(const TCTNode *node);
    // Tab at the caret: expands the snippet named before it, or moves to the next field of
    // the snippet being filled in. False when Tab should do what it usually does.
    bool handleTab(QsciScintilla *editor, bool backwards);
    const TSnippetFields &fields() const { return m_fields; }
    // Ctrl+J: replaces the shortcut before the caret by its auto-complete entry (from
    // "autocomplete.xml", read at each use so edits in the preferences count at once). False
    // when nothing matched.
    bool completeShortcut(QsciScintilla *editor);
    // Uses these entries instead of the file (tests).
    void setAutoCompleteItems(const QList<TAutoCompleteItem> &items)
    {
        m_autoCompleteItems = items;
        m_autoCompleteFixed = true;
    }

    // Replaces the query question (tests); none = cancelled.
    using Asker = std::function<std::optional<QString>(const QString &, const QString &)>;
    void setAsker(Asker ask) { m_ask = std::move(ask); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPanels();
    void loadTrees();
    void saveTrees();
    void watchActiveEditor();
    bool completionOpen(QsciScintilla *editor) const;
    void selectRange(QsciScintilla *editor, const TSnippetFields::Range &range);

    TMainForm *m_form;
    TfrmCodeTemplates *m_snippets = nullptr;
    TfrmCodeTemplates *m_templates = nullptr;
    QDockWidget *m_snippetsDock = nullptr;
    QDockWidget *m_templatesDock = nullptr;
    bool m_saveSnippets = true;
    bool m_saveTemplates = true;
    QSet<QsciScintilla *> m_watched;
    QPointer<QsciScintilla> m_fieldEditor;
    TSnippetFields m_fields;
    Asker m_ask;
    QList<TAutoCompleteItem> m_autoCompleteItems;
    bool m_autoCompleteFixed = false;
};

} // namespace tessellon
