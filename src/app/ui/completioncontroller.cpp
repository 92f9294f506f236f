/*
 * Connects the code insight engine to the document editors and keeps its options in step with the
 * settings. Nothing is built until the form is first shown with both a code manager and a
 * workspace; attach then creates the engine, the shared window and the hint, applies the settings
 * and binds the open documents. Later documents arrive through documentOpened. Bindings hold a raw
 * pointer to the engine, so release deletes them before it, both when the manager dies and when
 * the controller does.
 */
#include "app/ui/completioncontroller.h"

#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "insight/codemanager.h"
#include "insight/ui/completionwindow.h"
#include "common/paths.h"

#include <QEvent>
#include <QFile>

namespace tessellon {

TCodeCompletionOptions completionOptionsFromSettings(const Settings &s)
{
    TCodeCompletionOptions o = 0;
    // A bit is set when the setting differs from invert. With invert false, a checked box sets it.
    // With invert true, as for ccoReplaceKeyword, a checked box gives true != true, so the bit
    // stays clear, and an unchecked box sets it.
    auto set = [&](const char *key, TCodeCompletionOption bit, bool invert = false) {
        if (s.boolValue(QString::fromLatin1(key)) != invert)
            o |= bit;
    };
    set("chk_codemanager_completion_buildin.Checked", ccoPhpUseBuildinConstants);
    set("chk_codemanager_completion_space.Checked", ccoSpaceCancel);
    set("chk_codemanager_completion_fullmatch.Checked", ccoSelectFullMatch);
    set("chk_codemanager_completion_autotrigger.Checked", ccoAutoTrigger);
    set("chk_codemanager_completion_trigger_html_open.Checked", ccoHtmlTriggerTagOpen);
    set("chk_codemanager_completion_trigger_html_close.Checked", ccoHtmlTriggerTagClose);
    set("chk_codemanager_completion_trigger_entity.Checked", ccoHtmlTriggerSpecialEntity);
    set("chk_codemanager_completion_autoclose.Checked", ccoHtmlAutoCompleteTags);
    set("chk_codemanager_completion_trigger_php_classes.Checked", ccoPhpTriggerClassMethod);
    set("chk_codemanager_completion_trigger_php_objects.Checked", ccoPhpTriggerObjectMethod);
    set("chk_codemanager_completion_trigger_php_variables.Checked", ccoPhpTriggerVariable);
    set("chk_codemanager_completion_remove_duplicate_variables.Checked",
        ccoPhpRemoveDuplicatedVariables);
    set("chk_codemanager_completion_show_php_functions_parameters.Checked",
        ccoPhpShowFunctionParameters);
    set("chk_codemanager_completion_keywords.Checked", ccoPhpUseKeywords);
    set("chk_codemanager_completion_accepttab.Checked", ccoAcceptByTab);
    set("chk_codemanager_completion_accept_enter.Checked", ccoAcceptOnlyByEnter);
    set("chk_codemanager_completion_closeifempty.Checked", ccoCloseIfEmpty);
    set("chkEditorTooltipExtendedInformation.Checked", ccoPhpShowDescInParamHint);
    set("chk_codemanager_completion_sort.Checked", ccoPhpSortItems);
    set("chk_codemanager_completion_add_use.Checked", ccoPhpAddUseImport);
    set("chk_codemanager_completion_nomatch.Checked", ccoSelectFirstIfNoMatch);
    // "Keep text" keeps the rest of the word after the caret.
    set("chk_codemanager_completion_keep_function.Checked", ccoReplaceKeyword, true);
    set("chk_codemanager_completion_keepfunction_closebrace.Checked",
        ccoPhpAddClosingBraceAtEnd);
    set("chkDisableCodeCompletionPHP.Checked", ccoDisablePhpCompletion);
    set("chkDisableCodeCompletionHTML.Checked", ccoDisableHtmlCompletion);
    set("chkDisableCodeCompletionCSS.Checked", ccoDisableCssCompetion);
    set("chkDisableCodeTip.Checked", ccoDisablePhpCodeHint);
    return o;
}

TCompletionController::TCompletionController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("completionController"));
    // The workspace and the code manager exist once the window has been created: attach on
    // the first show.
    form->installEventFilter(this);
}

TCompletionController::~TCompletionController()
{
    release();
}

bool TCompletionController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is watched, not consumed: the base class result is returned either way. Once
    // m_attached is set, later shows do nothing here.
    if (watched == m_form && event->type() == QEvent::Show && !m_attached)
        attach();
    return QObject::eventFilter(watched, event);
}

void TCompletionController::attach()
{
    CodeManager *manager = m_form->codeManager();
    TDocumentWorkspace *workspace = m_form->workspace();
    // m_attached is still false at this point, so if either object is absent the next show tries
    // again.
    if (!manager || !workspace)
        return;
    m_attached = true;
    m_engine = std::make_unique<CodeInsightEngine>(manager);
    // The engine reads the manager's models: it goes first.
    connect(manager, &QObject::destroyed, this, [this] { release(); });
    m_window = new TSynWebCodeCompletion(m_form);
    m_hint = new TCodeParamHint(m_form);
    // Attribute values of the installation's "html_attr.xml", when there is one.
    auto table = std::make_shared<HtmlAttributeValueTable>();
    QFile file(shareFolder() + QStringLiteral("html_attr.xml"));
    if (file.open(QIODevice::ReadOnly))
        table->load(file.readAll());
    m_engine->setAttributeValues([table, manager](const QString &tag, const QString &attr) {
        QStringList values;
        // For id and class the project's own CSS selectors come first, searched by their "#" or
        // "." prefix, and the table's values follow. Other attributes get the table's values
        // alone.
        if (attr == QLatin1String("id") || attr == QLatin1String("class")) {
            std::vector<CodeSearchRec> found;
            manager->findCssSelectors(attr == QLatin1String("id") ? QStringLiteral("#")
                                                                  : QStringLiteral("."),
                                      found);
            for (const CodeSearchRec &r : found)
                values << QString::fromUtf8(r.name);
        }
        return values + table->values(tag, attr);
    });
    // Must come before the bind calls below, because each new binding takes its timer interval
    // from m_autoTimerMs.
    applySettings();
    if (Settings *s = Settings::global())
        connect(s, &Settings::applyRequested, this, [this] { applySettings(); });
    connect(workspace, &TDocumentWorkspace::documentOpened, this,
            [this](TMainChildForm *d) { bind(d); });
    // The signal covers documents opened from now on, and this loop those already open. A document
    // reached both ways is bound once, since bind skips one that has a binding.
    for (TMainChildForm *d : workspace->documents())
        bind(d);
}

void TCompletionController::release()
{
    // An entry is null when its binding has already been destroyed, and deleting null does
    // nothing. A second call finds an empty list and no engine, so the manager's destroyed signal
    // and the destructor can both end up here.
    for (const QPointer<TCodeCompletionBinding> &b : m_bindings)
        delete b.data();
    m_bindings.clear();
    if (m_window)
        m_window->Close();
    m_engine.reset();
}

void TCompletionController::applySettings()
{
    Settings *s = Settings::global();
    if (!m_engine || !s)
        return;
    m_engine->setOptions(completionOptionsFromSettings(*s));
    static const int delays[] = {250, 500, 1000, 1500, 2000, 3000};
    const int index = s->intValue(u"cb_codemanager_completion_autotimer.ItemIndex");
    // The combo box index is clamped to the table: 2 gives 1000 ms, -1 (no selection) gives 250
    // and 9 gives 3000. Without the clamp such an index would read outside the array.
    m_autoTimerMs = delays[std::clamp(index, 0, int(std::size(delays)) - 1)];
    for (const QPointer<TCodeCompletionBinding> &b : m_bindings)
        if (b)
            b->setAutoTimerInterval(m_autoTimerMs);
}

TCodeCompletionBinding *TCompletionController::bindingFor(TMainChildForm *document) const
{
    // Documents are matched through their editor, since a binding knows its editor and not the
    // document. Entries whose binding is gone are skipped.
    for (const QPointer<TCodeCompletionBinding> &b : m_bindings)
        if (b && document && b->editor() == document->EditMemo())
            return b;
    return nullptr;
}

void TCompletionController::bind(TMainChildForm *document)
{
    // After release there is no engine, so documents opened later are left without a binding.
    if (!m_engine || !document || bindingFor(document))
        return;
    auto *binding = new TCodeCompletionBinding(m_engine.get(), document->EditMemo(), m_window,
                                               m_hint, document->EditMemo());
    binding->setAutoTimerInterval(m_autoTimerMs);
    // The decorator may run after the document has been destroyed; the guarded pointer then reads
    // null and the request is left unchanged.
    QPointer<TMainChildForm> doc(document);
    binding->setRequestDecorator([doc](CompletionRequest &r) {
        if (!doc)
            return;
        r.fileName = doc->location();
        // The start mode tells the engine which language the text begins in. A Smarty document
        // takes the default branch, so it starts as markup and also gets the smarty flag below.
        switch (doc->highlighter()) {
        case HighlighterKind::Css: r.startMode = StartCss; break;
        case HighlighterKind::JavaScript: r.startMode = StartScript; break;
        default: r.startMode = StartMarkup; break;
        }
        r.smarty = doc->highlighter() == HighlighterKind::Smarty;
    });
    m_bindings.emplace_back(binding);
}

} // namespace tessellon
