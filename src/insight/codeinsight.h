#pragma once

// Code completion providers: one per language the web lexer recognises at the caret (markup,
// style sheet, script, PHP). A provider looks at the tokens before the caret, chooses a list
// and a typed prefix, filters the list by the prefix and, when an entry is accepted, says how
// the text changes. Everything here is headless: the editor hands over its lines and caret,
// and applies the returned edit itself (as one undo step).

#include "insight/codecontainer.h"
#include "insight/weblexer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tessellon {

class CodeManager;
class CodeParser;

// Option bits; the bit number is the position in the stored option set.
enum TCodeCompletionOption : quint32 {
    ccoPhpUseBuildinConstants = 1u << 0,
    ccoSpaceCancel = 1u << 1,
    ccoSelectFullMatch = 1u << 2,
    ccoAutoTrigger = 1u << 3,
    ccoHtmlTriggerTagOpen = 1u << 4,
    ccoHtmlTriggerTagClose = 1u << 5,
    ccoHtmlTriggerSpecialEntity = 1u << 6,
    ccoHtmlAutoCompleteTags = 1u << 7,
    ccoPhpTriggerClassMethod = 1u << 8,
    ccoPhpTriggerObjectMethod = 1u << 9,
    ccoPhpTriggerVariable = 1u << 10,
    ccoPhpRemoveDuplicatedVariables = 1u << 11,
    ccoPhpShowFunctionParameters = 1u << 12,
    ccoPhpUseKeywords = 1u << 13,
    ccoAcceptByTab = 1u << 14,
    ccoAcceptOnlyByEnter = 1u << 15,
    ccoCloseIfEmpty = 1u << 16,
    ccoPhpShowDescInParamHint = 1u << 17,
    ccoPhpSortItems = 1u << 18,
    ccoSelectFirstIfNoMatch = 1u << 19,
    ccoReplaceKeyword = 1u << 20,
    ccoPhpAddClosingBraceAtEnd = 1u << 21,
    ccoDisablePhpCompletion = 1u << 22,
    ccoDisableHtmlCompletion = 1u << 23,
    ccoDisableCssCompetion = 1u << 24,
    ccoDisableJsCompetion = 1u << 25,
    ccoDisablePhpCodeHint = 1u << 26,
    // Not a classic bit: accepting a class from another namespace adds its "use" line.
    ccoPhpAddUseImport = 1u << 27,
};
using TCodeCompletionOptions = quint32;
// A new engine offers nothing until its owner assigns the user's choice (the disabling bits
// are set).
inline constexpr TCodeCompletionOptions kDefaultCompletionOptions = 131760125;

enum class TCodeCompletionImage : quint8 {
    cciDefault, cciHtmlOpenTag, cciHtmlCloseTag, cciHtmlSpecialEntity, cciHtmlAttribute,
    cciHtmlTemplate, cciHtmlAttributeValue, cciCssProperty, cciCssPropertyValue, cciPhpVariable,
    cciPhpConstant, cciPhpFunction, cciPhpClass, cciPhpInterface, cciPhpKeyword, cciPhpDoc,
    cciSmartyTag, cciSmartyVariable, cciSmartyFunction, cciJsFunction, cciJsIdentifier,
};

// List kinds. The numbers are shown by the command line and used by the window's painter.
enum CompletionListKind : int {
    ListNone = -1,
    ListEntities = 0,
    ListOpenTags = 1,
    ListCloseTags = 2,
    ListAttributes = 3,
    ListTemplates = 4,
    ListAttributeValues = 5,
    ListSelectors = 6,
    ListProperties = 7,
    ListPropertyValues = 8,
    ListPhp = 9,
    ListPhpStatic = 10,   // after "::"
    ListPhpMember = 11,   // after "->"
    ListScript = 13,
};
const char *completionListKindName(int kind);

// The marker between the category and the name of a display text.
inline constexpr QChar kDisplayMarker = QChar(27);

// What a request sees of the editor. Lines are without line breaks; the caret is 0-based,
// its column counted in UTF-16 units.
struct CompletionRequest {
    QStringList lines;
    int line = 0;
    int column = 0;
    // 0 explicit (Ctrl+Space), 1 auto timer, else the character just typed (already in the
    // text, left of the caret).
    QChar typed = QChar(0);
    WebStartMode startMode = StartMarkup;
    QString fileName;      // the document's location: its stale model is not read
    bool smarty = false;   // the editor's highlighter is the Smarty one
};

// How the text changes on acceptance: replace [startColumn, endColumn) of `line` by `text`,
// then put the caret `caret` characters into `text`. `reopen` asks to open completion again;
// `swallow` tells that the accepting character must not be typed.
struct CompletionEdit {
    int line = 0;
    int startColumn = 0;
    int endColumn = 0;
    QString text;
    int caret = 0;
    bool reopen = false;
    bool swallow = false;
    // A second, independent insertion (an added "use" line); line < 0 when none.
    int importLine = -1;
    QString importText;
};

// Applies an edit to lines (headless callers and tests); returns the caret (line, column).
std::pair<int, int> applyCompletionEdit(QStringList &lines, const CompletionEdit &edit);

// The attribute values of "html_attr.xml": entries with comma-separated attribute names, tag
// names (empty: every tag) and a list of values.
class HtmlAttributeValueTable
{
public:
    // Reads the document; false (and an empty table) when it is not well formed.
    bool load(const QByteArray &xml, QString *error = nullptr);
    // The values of the first entry whose names hold `attribute` and whose tags are empty or
    // hold `tag` (whole items, without case).
    QStringList values(const QString &tag, const QString &attribute) const;
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        QString names;
        QString tags;
        QStringList values;
    };
    std::vector<Entry> m_entries;
};

// Shared state of the providers of one engine.
struct CodeInsightContext {
    TCodeCompletionOptions options = kDefaultCompletionOptions;
    WebLexerOptions lexerOptions;
    // Answers "id"/"class" and further attribute values (tag, attribute) -> values.
    std::function<QStringList(const QString &tag, const QString &attribute)> attributeValues;
};

// The base provider: a list of entries (insertion text, optionally "~" and display text),
// a prefix and the filtered index list.
class TCodeInsight
{
public:
    explicit TCodeInsight(CodeInsightContext *context) : m_context(context) {}
    virtual ~TCodeInsight() = default;
    TCodeInsight(const TCodeInsight &) = delete;
    TCodeInsight &operator=(const TCodeInsight &) = delete;

    virtual int Count() const { return int(m_items.size()); }
    virtual int FilteredCount() const { return int(m_filtered.size()); }
    virtual void Filter(const QString &prefix);
    virtual void Clear();
    // Inspects the text before the caret; true when a list should be shown.
    virtual bool Prepare(const CompletionRequest &request) = 0;
    // The edit that accepting filtered entry `index` with `ch` (0: Enter, Tab, double click)
    // makes.
    virtual CompletionEdit Accept(int index, QChar ch);
    virtual bool IsWordBreak(QChar ch) const;
    // 0 extends the prefix, 1 accepts, 2 closes.
    virtual int CharAction(QChar ch) const;
    virtual QString GetItemText(int index) const;
    virtual QString GetFilteredText(int index) const;
    virtual QString GetHint(int index) const;
    virtual QString GetDisplayText(int index) const;
    virtual TCodeCompletionImage GetImage(int index) const;
    // The insertion text of a filtered entry.
    virtual QString GetInsertText(int index) const;

    const QString &prefix() const { return m_prefix; }
    int listKind() const { return m_listKind; }
    int selected() const { return m_selected; }
    // Column of the caret line where the prefix starts.
    int prefixColumn() const { return m_request.column - int(m_prefix.size()); }
    const CompletionRequest &request() const { return m_request; }
    TCodeCompletionOptions options() const { return m_context->options; }
    // Moves the request's caret after the window changed the prefix in the editor.
    void setCaretColumn(int column) { m_request.column = column; }
    void setLine(const QString &text);

protected:
    bool option(TCodeCompletionOption o) const { return (m_context->options & o) != 0; }
    QChar charAfterCaret(bool skipBlanks) const;
    CompletionEdit baseEdit(const QString &insert) const;

    CodeInsightContext *m_context;
    CompletionRequest m_request;
    QString m_prefix;
    QStringList m_items;
    std::vector<int> m_filtered;
    int m_selected = -1;
    int m_listKind = ListNone;
    int m_tagOrProperty = 0;   // tag or property number plus one
    QString m_hintTag;          // tag name for attribute-value requests
};

// The token at the caret and the lexer states around it.
struct CaretToken {
    WebTokenKind kind = WebTokenKind::EndOfLine;
    WebLanguage language = WebLanguage::Markup;
    QString text;          // up to the caret
    int start = 0;         // column
    int keyword = -1;
    int symbol = -1;
    int markupState = 0;
    int cssState = 0;
    int phpState = 0;
    int tag = -1;
    int cssProp = -1;
    bool valid = false;
};

class TCodeInsightHtml : public TCodeInsight
{
public:
    using TCodeInsight::TCodeInsight;
    bool Prepare(const CompletionRequest &request) override;
    CompletionEdit Accept(int index, QChar ch) override;
    int CharAction(QChar ch) const override;
    bool IsWordBreak(QChar ch) const override;
    QString GetHint(int index) const override;
    QString GetDisplayText(int index) const override;
    TCodeCompletionImage GetImage(int index) const override;

    // Prepare from an already analysed caret token (the engine lexes once).
    bool prepareAt(const CompletionRequest &request, const CaretToken &token);

private:
    void fillEntities();
    void fillTags(bool closing);
    void fillAttributes(int tag);
    void fillTemplates();
    void fillValues(const CompletionRequest &request, int tag);
    int m_htmlVersion = 4;
};

class TCodeInsightCss : public TCodeInsight
{
public:
    using TCodeInsight::TCodeInsight;
    bool Prepare(const CompletionRequest &request) override;
    CompletionEdit Accept(int index, QChar ch) override;
    int CharAction(QChar ch) const override;
    bool IsWordBreak(QChar ch) const override;
    QString GetDisplayText(int index) const override;
    TCodeCompletionImage GetImage(int index) const override;
    bool prepareAt(const CompletionRequest &request, const CaretToken &token);
    // The "!" typed in a value completes to "important" at once.
    bool insertsImportant() const { return m_important; }

private:
    bool m_important = false;
};

// Base of the item-based providers: entries are model items, never copied.
class TCodeInsightCodeContainer : public TCodeInsight
{
public:
    using TCodeInsight::TCodeInsight;

    struct Entry {
        const CodeItem *item = nullptr;
        const char *category = nullptr;   // for items without a kind of their own
        const CodeItem *owner = nullptr;  // members: their class or interface item
        QByteArray name;                  // what is filtered and inserted
        quint8 image = 0;
        bool member = false;
        bool foreign = false;             // a class from another namespace
        QByteArray qualified;             // its fully qualified name (for "use")
        // The entry's name: the item's own (not copied), or `name` for items-less entries.
        const QByteArray &text() const { return item ? item->name : name; }
    };

    int Count() const override { return int(m_entries.size()); }
    void Clear() override;
    QString GetItemText(int index) const override;
    QString GetFilteredText(int index) const override;
    QString GetInsertText(int index) const override;
    TCodeCompletionImage GetImage(int index) const override;
    const Entry &filteredEntry(int index) const { return m_entries[size_t(m_filtered[size_t(index)])]; }

protected:
    std::vector<Entry> m_entries;
};

class TCodeInsightJS : public TCodeInsightCodeContainer
{
public:
    TCodeInsightJS(CodeInsightContext *context, CodeManager *manager)
        : TCodeInsightCodeContainer(context), m_manager(manager) {}
    bool Prepare(const CompletionRequest &request) override;
    CompletionEdit Accept(int index, QChar ch) override;
    int CharAction(QChar ch) const override;
    bool IsWordBreak(QChar ch) const override;
    QString GetDisplayText(int index) const override;
    bool prepareAt(const CompletionRequest &request, const CaretToken &token);

private:
    CodeManager *m_manager;
};

class PhpModelView;

class TCodeInsightPhp : public TCodeInsightCodeContainer
{
public:
    TCodeInsightPhp(CodeInsightContext *context, PhpModelView *model);
    ~TCodeInsightPhp() override;
    bool Prepare(const CompletionRequest &request) override;
    void Filter(const QString &prefix) override;
    CompletionEdit Accept(int index, QChar ch) override;
    int CharAction(QChar ch) const override;
    bool IsWordBreak(QChar ch) const override;
    QString GetHint(int index) const override;
    QString GetDisplayText(int index) const override;
    void Clear() override;

    bool prepareAt(const CompletionRequest &request, const CaretToken &token);
    // Builds the list from the model (the fresh parse of the document and every parsed file).
    void build();
    // 0 code, 1 doc comment, 2 Smarty template.
    int context() const { return m_caretContext; }
    QString chainText() const;
    // For declaration look-ups: analyses the request like an explicit one whose caret ends a
    // member name, and answers the classes the chain before the name evaluates to ("$a->b()->"
    // or "Foo::"; empty when unknown or when there is none) and the connector ("->", "::" or
    // empty).
    std::vector<const CodeItem *> receiverAt(const CompletionRequest &request,
                                             const CaretToken &token, QByteArray *connector);

private:
    struct ChainElement {
        QByteArray name;
        bool variable = false;
        bool call = false;
    };
    enum Place { PlaceFile, PlaceClassBody, PlaceFunction, PlaceGlobal, PlaceNew,
                 PlaceExtends, PlaceImplements, PlaceInterfaceExtends, PlaceUse };

    void analyse(const CaretToken &token);
    void findPlace();
    void addItem(const CodeItem *item, const CodeItem *owner = nullptr, bool member = false);
    void addList(const CodeItemSortedList *list, const CodeItem *owner = nullptr,
                 bool member = false);
    void addMembers(const std::vector<const CodeItem *> &classes, quint8 visibility,
                    bool staticOnly, bool instance);
    std::vector<const CodeItem *> resolveChain();
    void addKeywords();
    void addClasses(bool skipAbstract, bool skipFinal, const QByteArray &except,
                    bool interfaces, bool classes);
    void dedupeVariables();
    void addImport(const CodeItem *item, CompletionEdit &e) const;

    PhpModelView *m_model;
    std::vector<ChainElement> m_chain;
    QByteArray m_connector;   // "->", "::" or empty
    int m_caretContext = 0;
    bool m_typedParen = false;
    Place m_place = PlaceFile;
    QByteArray m_placeName;   // class name of `class X extends`, `interface X extends`
    std::vector<CodeContainer *> m_scopes;
    QHash<QByteArray, int> m_seen;
    QByteArray m_prefixUpper;
    char m_gatherLetter = 0;   // upper-case first letter the entries were gathered for
    bool m_noPrefilter = false;
};

// One parameter-hint line: text with the argument to highlight (-1 none) and grey doc lines.
struct ParamHintLine {
    QString className;      // methods: the class
    QString functionName;
    QStringList params;     // one text per parameter ("void" when none)
    int highlight = -1;     // index into params
    bool description = false;
    QString text;           // description lines: the text
    QString plain() const;
};

struct ParamHint {
    QString function;       // the name looked up
    int argument = 0;       // highlighted argument, 1-based
    std::vector<ParamHintLine> lines;
    bool isEmpty() const { return lines.empty(); }
};

// Owns the providers, the fresh model of the requested document and the view of the code
// manager's parsed files. Lives on the UI thread.
class CodeInsightEngine
{
public:
    explicit CodeInsightEngine(CodeManager *manager = nullptr);
    ~CodeInsightEngine();
    CodeInsightEngine(const CodeInsightEngine &) = delete;
    CodeInsightEngine &operator=(const CodeInsightEngine &) = delete;

    void setOptions(TCodeCompletionOptions options) { m_context.options = options; }
    TCodeCompletionOptions options() const { return m_context.options; }
    void setLexerOptions(const WebLexerOptions &options);
    void setAttributeValues(
        std::function<QStringList(const QString &, const QString &)> f)
    {
        m_context.attributeValues = std::move(f);
    }

    // Picks the provider for the caret, prepares and builds its list. Returns the provider
    // (its list may be empty) or none when no list applies.
    TCodeInsight *complete(const CompletionRequest &request);
    // The parameter hint at the caret.
    ParamHint paramHint(const CompletionRequest &request);

    // Whether `ch`, typed with the list closed, may open completion.
    static bool isTriggerCharacter(QChar ch);
    // The project model changed (a file was parsed or removed): cached class lists go, and
    // an open PHP list is gathered anew.
    void modelChanged();
    TCodeInsight *current() const { return m_current; }
    void closed();
    // The token at the request's caret, as completion sees it.
    CaretToken tokenAt(const CompletionRequest &request) const { return caretToken(request); }
    // The PHP model the providers read (the fresh document and the parsed files).
    PhpModelView *model() const { return m_model.get(); }

    TCodeInsightHtml *html() const { return m_html.get(); }
    TCodeInsightCss *css() const { return m_css.get(); }
    TCodeInsightJS *js() const { return m_js.get(); }
    TCodeInsightPhp *php() const { return m_php.get(); }

private:
    CaretToken caretToken(const CompletionRequest &request) const;

    CodeInsightContext m_context;
    CodeManager *m_manager;
    std::unique_ptr<PhpModelView> m_model;
    std::unique_ptr<TCodeInsightHtml> m_html;
    std::unique_ptr<TCodeInsightCss> m_css;
    std::unique_ptr<TCodeInsightJS> m_js;
    std::unique_ptr<TCodeInsightPhp> m_php;
    TCodeInsight *m_current = nullptr;
    std::unique_ptr<QObject> m_connections;
};

} // namespace tessellon
