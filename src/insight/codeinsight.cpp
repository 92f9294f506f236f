/*
 * Turns the text around the caret into a completion list, and the chosen entry into a text edit.
 * The engine lexes the document up to the caret, picks one provider by the language of the token
 * found there and lets that provider's prepareAt fill and filter its list. The providers share a
 * base that keeps the items apart from m_filtered, a list of indexes into them, and most accessors
 * take a position in m_filtered. Accept builds a CompletionEdit, which applyCompletionEdit carries
 * out on the lines. For PHP classes, a model view lays a fresh parse of the open document over the
 * project's parsed files and falls back to the built-in classes. The stored request must be in
 * place before any edit is built, because the edit columns come from it.
 */
#include "insight/codeinsight.h"

#include "insight/codeinsight_p.h"
#include "insight/codemanager.h"
#include "insight/langdata.h"
#include "insight/log.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace tessellon {

// ListNone and unknown kinds both come out as "none".
const char *completionListKindName(int kind)
{
    switch (kind) {
    case ListEntities: return "entities";
    case ListOpenTags: return "tags";
    case ListCloseTags: return "closing-tags";
    case ListAttributes: return "attributes";
    case ListTemplates: return "templates";
    case ListAttributeValues: return "attribute-values";
    case ListSelectors: return "selectors";
    case ListProperties: return "properties";
    case ListPropertyValues: return "property-values";
    case ListPhp: return "php";
    case ListPhpStatic: return "php-static";
    case ListPhpMember: return "php-member";
    case ListScript: return "script";
    default: return "none";
    }
}

// Changes the lines in place and returns the caret as line and column, counted in the changed text
// once the import and any line breaks in the insertion are in.
std::pair<int, int> applyCompletionEdit(QStringList &lines, const CompletionEdit &edit)
{
    int shift = 0;
    // A negative importLine means there is no import. A value equal to the line count is allowed
    // and appends the import at the end.
    if (edit.importLine >= 0 && edit.importLine <= lines.size()) {
        // The import goes in first; it lies above the edited line.
        const QStringList added = edit.importText.split(u'\n');
        for (int i = 0; i < added.size(); ++i)
            lines.insert(edit.importLine + i, added[i]);
        if (edit.importLine <= edit.line)
            shift = int(added.size());
    }
    const int lineNo = edit.line + shift;
    // With no such line nothing is replaced, and the caret stays at the start position the edit
    // came with.
    if (lineNo < 0 || lineNo >= lines.size())
        return {edit.line, edit.startColumn};
    const QString line = lines[lineNo];
    const QString before = line.left(edit.startColumn);
    const QString after = line.mid(edit.endColumn);
    // The insertion may hold line breaks, so the joined line is split again and one line can
    // become several. The text after the caret's word ends up on the last part.
    const QStringList parts = (before + edit.text + after).split(u'\n');
    lines.removeAt(lineNo);
    for (int i = 0; i < parts.size(); ++i)
        lines.insert(lineNo + i, parts[i]);
    // Caret: count through the inserted text.
    const QString upToCaret = before + edit.text.left(edit.caret);
    // For "<?php\n\n\n\n?>" inserted at column 0 with caret 7, the text up to the caret is
    // "<?php\n\n". It has two breaks, so the caret goes two lines down, and its last break is at
    // 6, so the column is 7 - 7 = 0. Without a break lastIndexOf gives -1 and the column is the
    // whole length.
    const int breaks = int(upToCaret.count(u'\n'));
    const int column = int(upToCaret.size() - (upToCaret.lastIndexOf(u'\n') + 1));
    return {lineNo + breaks, column};
}

// ---- html_attr.xml ----------------------------------------------------------------------

bool HtmlAttributeValueTable::load(const QByteArray &xml, QString *error)
{
    // Loading replaces the table as a whole: old entries go first, and a parse error empties it
    // again, so a half-read table is not kept.
    m_entries.clear();
    QXmlStreamReader reader(xml);
    // Counts the open elements. readElementText consumes the closing tag of the element it reads,
    // so the branches that call it lower the depth themselves; without that the count would drift
    // up with each name, tags or value.
    int depth = 0;
    Entry entry;
    QString element;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The limit bounds the nesting that is accepted. raiseError makes hasError true after
            // the loop, so too deep a file fails like malformed XML does, with this message.
            if (++depth > 16) {
                reader.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            element = reader.name().toString();
            if (element == QLatin1String("attrib"))
                entry = Entry();
            else if (element == QLatin1String("name") && depth == 4)
                entry.names = reader.readElementText().trimmed(), --depth;
            else if (element == QLatin1String("tags") && depth == 4)
                entry.tags = reader.readElementText().trimmed(), --depth;
            else if (element == QLatin1String("value"))
                entry.values << reader.readElementText().trimmed(), --depth;
        } else if (reader.isEndElement()) {
            // The entry is stored when attrib closes, so its names, tags and values may come in
            // whatever order inside it.
            if (reader.name() == QLatin1String("attrib"))
                m_entries.push_back(entry);
            // Reached for elements whose end tag the reader delivers here, not for those whose
            // text was read in one go above.
            --depth;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = reader.errorString();
        m_entries.clear();
        return false;
    }
    return true;
}

// Returns the values of the first entry, in file order, that lists the attribute and either has no
// tags, which makes it fit any tag, or lists this tag. Later matching entries are not merged in.
// No match gives an empty list.
QStringList HtmlAttributeValueTable::values(const QString &tag, const QString &attribute) const
{
    // Both names come from the document: escaped, they can only match themselves.
    auto item = [](const QString &name) {
        // The names are comma-separated, so a match must be bounded by commas or the ends of the
        // text: "type" is found in "name,type" but not in "enctype".
        return QRegularExpression(
            QStringLiteral("(^|,)%1(,|$)").arg(QRegularExpression::escape(name)),
            QRegularExpression::CaseInsensitiveOption);
    };
    const QRegularExpression attr = item(attribute);
    const QRegularExpression tagRe = item(tag);
    for (const Entry &e : m_entries) {
        QString names = e.names;
        // Spaces are taken out so that "name, type" also matches, as the pattern allows nothing
        // between the comma and the name.
        names.remove(u' ');
        QString tags = e.tags;
        tags.remove(u' ');
        if (attr.match(names).hasMatch() && (tags.isEmpty() || tagRe.match(tags).hasMatch()))
            return e.values;
    }
    return {};
}

// ---- Base provider -----------------------------------------------------------------------

void TCodeInsight::Clear()
{
    // The filtered indexes refer to the items, so both are emptied together. m_request is left as
    // it was.
    m_items.clear();
    m_filtered.clear();
    m_prefix.clear();
    m_selected = -1;
    m_listKind = ListNone;
    m_tagOrProperty = 0;
}

// Replaces the caret line in the stored request, so that charAfterCaret and baseEdit work on the
// given text. The column is not touched, and a request line outside the text is ignored.
void TCodeInsight::setLine(const QString &text)
{
    if (m_request.line >= 0 && m_request.line < m_request.lines.size())
        m_request.lines[m_request.line] = text;
}

// Rebuilds m_filtered from scratch with the items that start with the prefix, ignoring case. The
// selection is a position in m_filtered: the first item equal to the whole prefix, else the first
// match, else -1. For the items "abbr" and "a" and the prefix "a" both stay and position 1 is
// selected.
void TCodeInsight::Filter(const QString &prefix)
{
    m_prefix = prefix;
    m_filtered.clear();
    m_selected = -1;
    const int n = Count();
    // An empty prefix keeps the items in their order and selects the first, or nothing when there
    // are none.
    if (prefix.isEmpty()) {
        m_filtered.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            m_filtered.push_back(i);
        m_selected = n > 0 ? 0 : -1;
        return;
    }
    for (int i = 0; i < n; ++i) {
        const QString text = GetItemText(i);
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            if (m_selected < 0 && text.size() == prefix.size())
                m_selected = int(m_filtered.size());
            m_filtered.push_back(i);
        }
    }
    if (m_selected < 0 && !m_filtered.empty())
        m_selected = 0;
}

// An item may be written as "text~display". The part before the tilde is matched and inserted, so
// "color/dialog~[color]" gives "color/dialog" here and "[color]" in GetDisplayText. The index
// counts unfiltered items.
QString TCodeInsight::GetItemText(int index) const
{
    const QString &s = m_items[index];
    const qsizetype tilde = s.indexOf(u'~');
    return tilde < 0 ? s : s.left(tilde);
}

// Takes a position in the filtered list and maps it back to the item; a position outside that list
// is not checked for.
QString TCodeInsight::GetFilteredText(int index) const
{
    return GetItemText(m_filtered[size_t(index)]);
}

QString TCodeInsight::GetInsertText(int index) const
{
    return GetFilteredText(index);
}

// Shows what follows the tilde, or the whole item when it has none.
QString TCodeInsight::GetDisplayText(int index) const
{
    const QString &s = m_items[m_filtered[size_t(index)]];
    const qsizetype tilde = s.indexOf(u'~');
    return tilde < 0 ? s : s.mid(tilde + 1);
}

QString TCodeInsight::GetHint(int) const
{
    return {};
}

TCodeCompletionImage TCodeInsight::GetImage(int) const
{
    return TCodeCompletionImage::cciDefault;
}

bool TCodeInsight::IsWordBreak(QChar ch) const
{
    return !(ch.isLetterOrNumber() || ch == u'_');
}

// Gives 2 for a character that ends a word and 0 for one that continues it. Overrides also return
// 1 for certain characters of their list kinds, and because IsWordBreak is overridden too, the
// same character may count differently per provider.
int TCodeInsight::CharAction(QChar ch) const
{
    return IsWordBreak(ch) ? 2 : 0;
}

// Returns the null character when the request line does not exist or nothing follows the caret.
// With skipBlanks, spaces and tabs are stepped over, so a ">" after a few blanks is still noticed
// and not inserted twice.
QChar TCodeInsight::charAfterCaret(bool skipBlanks) const
{
    if (m_request.line < 0 || m_request.line >= m_request.lines.size())
        return QChar(0);
    const QString &line = m_request.lines[m_request.line];
    int i = m_request.column;
    if (skipBlanks)
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
    return i < line.size() ? line[i] : QChar(0);
}

// Builds the common edit: the range from the start of the prefix to the caret is replaced by the
// insertion, and the caret goes behind it. The caret is an offset into the inserted text, not a
// column, so providers that lengthen the text must set it again.
CompletionEdit TCodeInsight::baseEdit(const QString &insert) const
{
    CompletionEdit e;
    e.line = m_request.line;
    e.startColumn = prefixColumn();
    e.endColumn = m_request.column;
    // With this option the rest of the word behind the caret is replaced as well. In "color" with
    // the caret at 3, the end moves from 3 to 5 and "or" goes too. IsWordBreak decides what
    // belongs to the word, so it depends on the provider.
    if (option(ccoReplaceKeyword) && m_request.line < m_request.lines.size()) {
        const QString &line = m_request.lines[m_request.line];
        int end = m_request.column;
        while (end < line.size() && !IsWordBreak(line[end]))
            ++end;
        e.endColumn = end;
    }
    e.text = insert;
    e.caret = int(insert.size());
    return e;
}

CompletionEdit TCodeInsight::Accept(int index, QChar)
{
    return baseEdit(GetInsertText(index));
}

// ---- Lexing up to the caret -------------------------------------------------------------

namespace {

// Tokens that carry no meaning for an expression; collectPhpTokens drops them, doc comments
// included.
bool isTrivia(WebTokenKind k)
{
    return k == WebTokenKind::PhpWhitespace || k == WebTokenKind::PhpComment
           || k == WebTokenKind::PhpDocComment || k == WebTokenKind::PhpDocCommentTag
           || k == WebTokenKind::EndOfLine;
}

} // namespace

std::vector<PhpTok> collectPhpTokens(const CompletionRequest &request,
                                     const WebLexerOptions &options, int fromLine,
                                     int excludeFrom)
{
    std::vector<PhpTok> out;
    WebLexer lexer(options);
    lexer.setStartMode(request.startMode);
    lexer.resetRange();
    const int last = std::min(request.line, int(request.lines.size()) - 1);
    for (int l = 0; l <= last; ++l) {
        const QString &text = request.lines[l];
        lexer.setLine(text, l);
        for (;;) {
            // A token that starts at the caret or behind it is not part of what was typed so far.
            if (l == last && lexer.tokenStart() >= request.column)
                break;
            if (l == last && excludeFrom >= 0 && lexer.tokenStart() >= excludeFrom)
                break;
            if (l >= fromLine && isPhpLanguage(lexer.language())
                && !isTrivia(lexer.tokenKind())) {
                PhpTok t;
                t.kind = lexer.tokenKind();
                t.keyword = lexer.phpKeyword();
                t.symbol = lexer.phpSymbol();
                t.line = l;
                t.column = lexer.tokenStart();
                int len = lexer.tokenLength();
                // A token that runs across the caret is cut there: "foobar" at column 4 with the
                // caret at 7 is kept as "foo".
                if (l == last && t.column + len > request.column)
                    len = request.column - t.column;
                t.text = text.mid(t.column, len);
                out.push_back(std::move(t));
            } else if (l >= fromLine && !isPhpLanguage(lexer.language())
                       && lexer.tokenKind() != WebTokenKind::EndOfLine) {
                // Markup between PHP blocks ends any expression.
                PhpTok t;
                // A markup token is kept as a mere boundary, with its kind and position but no
                // text.
                t.kind = lexer.tokenKind();
                t.line = l;
                t.column = lexer.tokenStart();
                out.push_back(std::move(t));
            }
            if (lexer.eol())
                break;
            lexer.next();
        }
    }
    return out;
}

// Finds the token at the caret together with the lexer states, from which the engine picks a
// provider and the provider its list. The result is not valid when the request line is outside the
// text.
CaretToken CodeInsightEngine::caretToken(const CompletionRequest &request) const
{
    CaretToken out;
    if (request.line < 0 || request.line >= request.lines.size())
        return out;
    WebLexer lexer(m_context.lexerOptions);
    lexer.setStartMode(request.startMode);
    lexer.resetRange();
    // After a typed space the token before the space decides.
    int column = request.column;
    if (request.typed == u' ' && column > 0)
        --column;
    for (int l = 0; l <= request.line; ++l) {
        const QString &text = request.lines[l];
        lexer.setLine(text, l);
        if (l < request.line) {
            // The lines above are lexed just to carry the state into the caret line, such as an
            // open PHP block or style sheet.
            while (!lexer.eol())
                lexer.next();
            continue;
        }
        for (;;) {
            const int start = lexer.tokenStart();
            const int end = start + lexer.tokenLength();
            // On the border of two tokens the left one wins: with tokens at 0 to 3 and 3 to 5 and
            // the column at 3, the first is taken. At column 0 there is no left one, so the first
            // token counts. The end of the line is accepted in any case, which makes sure the loop
            // ends.
            const bool atCaret = (start < column && end >= column)
                                 || (column == 0 && start == 0) || lexer.eol();
            if (atCaret) {
                out.kind = lexer.tokenKind();
                out.language = lexer.language();
                out.start = start;
                // Only the part before the caret is kept, since it serves the providers as the
                // prefix.
                out.text = text.mid(start, std::max(0, column - start));
                out.keyword = lexer.phpKeyword();
                out.symbol = lexer.phpSymbol();
                out.markupState = lexer.markupRangeState();
                out.cssState = lexer.cssRangeState();
                out.phpState = lexer.phpRangeState();
                out.tag = lexer.currentTag();
                out.cssProp = lexer.currentCssProperty();
                out.valid = true;
                // The text is dropped, but the states, language and tag stay filled in, so a
                // provider can still choose a list by state.
                if (lexer.eol() && !(start < column || column == 0)) {
                    // Past the end of the line: nothing at the caret.
                    out.text.clear();
                }
                return out;
            }
            lexer.next();
        }
    }
    return out;
}

// ---- Markup ------------------------------------------------------------------------------

namespace {

// The caret is a negative offset from the end of the text, counted with its "\r\n" breaks as two
// characters each.
struct HtmlTemplate {
    const char *text;
    int caret;
};

// In "<? ; ?>", seven characters long, -4 puts the caret at 3, right before the semicolon.
// Changing a text means checking its offset too; the position in this table is also the item text
// that fillTemplates creates.
const HtmlTemplate kTemplates[] = {
    {"<?php\r\n\r\n\r\n\r\n?>", -6},
    {"<? ; ?>", -4},
    {"<?= ; ?>", -4},
    {"<script language=\"php\">\r\n\r\n\r\n\r\n</script>", -13},
    {"<script language=\"javascript\" type=\"text/javascript\">\r\n\r\n\r\n\r\n</script>", -13},
    {"<style type=\"text/css\">\r\n\r\n\r\n\r\n</style>", -12},
    {"<!--  -->", -4},
};

} // namespace

// The names are listed without "&" and ";". The "&" already stands before the prefix, and Accept
// adds the ";" where it is missing.
void TCodeInsightHtml::fillEntities()
{
    m_listKind = ListEntities;
    for (int i = 0; i < langdata::htmlEntityCount(); ++i)
        if (langdata::htmlEntityValid(i, m_htmlVersion))
            m_items << langdata::htmlEntity(i).name;
}

// Lists the tags known to the active HTML version. For closing tags, those that have no end tag
// are left out.
void TCodeInsightHtml::fillTags(bool closing)
{
    m_listKind = closing ? ListCloseTags : ListOpenTags;
    for (int i = 0; i < langdata::htmlTagCount(); ++i) {
        if (!langdata::htmlTagValid(i, m_htmlVersion))
            continue;
        if (closing && !langdata::htmlTagHasEndTag(i))
            continue;
        m_items << langdata::htmlTag(i).name;
    }
}

void TCodeInsightHtml::fillAttributes(int tag)
{
    m_listKind = ListAttributes;
    // Stored one higher, so that 0 stands for no known tag: a tag of -1 becomes 0 and tag 0
    // becomes 1. In that case the list stays empty.
    m_tagOrProperty = tag + 1;
    if (tag < 0)
        return;
    for (int a : langdata::htmlTagAttributes(tag, m_htmlVersion))
        m_items << langdata::htmlAttribute(a).name;
}

// The items are positions in kTemplates written as text, "0" to "6". Accept and GetDisplayText
// turn them back into numbers, so a template is not found by typing its text.
void TCodeInsightHtml::fillTemplates()
{
    m_listKind = ListTemplates;
    for (int i = 0; i < int(std::size(kTemplates)); ++i)
        m_items << QString::number(i);
}

// Offers the values of the attribute the caret is in. The caret token does not tell the
// attribute's name, so the text is lexed again from the start to find it.
void TCodeInsightHtml::fillValues(const CompletionRequest &request, int tag)
{
    m_listKind = ListAttributeValues;
    m_tagOrProperty = tag + 1;
    // The attribute is the last key before the caret on the line.
    WebLexer lexer(m_context->lexerOptions);
    lexer.setStartMode(request.startMode);
    lexer.resetRange();
    QString attribute;
    for (int l = 0; l <= request.line && l < request.lines.size(); ++l) {
        lexer.setLine(request.lines[l], l);
        for (;;) {
            if (l == request.line && lexer.tokenStart() >= request.column)
                break;
            // Later keys overwrite earlier ones, which leaves the one nearest to the caret. Keys
            // on earlier lines are not considered, so a value that stands on a line of its own
            // gets no list.
            if (l == request.line && (lexer.tokenKind() == WebTokenKind::MLTagKey
                                      || lexer.tokenKind() == WebTokenKind::MLTagKeyUndef))
                attribute = lexer.tokenText().toString();
            if (lexer.eol())
                break;
            lexer.next();
        }
    }
    if (attribute.isEmpty())
        return;
    const QString tagName = tag >= 0 ? langdata::htmlTag(tag).name : QString();
    m_hintTag = tagName;
    QStringList values;
    const int attr = langdata::findHtmlAttribute(attribute);
    // The language tables come first and the context's own values follow. removeDuplicates keeps
    // the first occurrence, so the tables decide the order. The second source is asked even for a
    // tag or attribute the tables do not know.
    if (tag >= 0 && attr >= 0)
        values = langdata::htmlAttributeValues(tag, attr, m_htmlVersion);
    if (m_context->attributeValues)
        values += m_context->attributeValues(tagName, attribute.toLower());
    values.removeDuplicates();
    m_items = values;
}

// Just stores the request. The list needs the token at the caret as well, which is handed to
// prepareAt.
bool TCodeInsightHtml::Prepare(const CompletionRequest &request)
{
    Clear();
    m_request = request;
    return false;
}

// Chooses the list by the kind of the caret token and, where that says too little, by the markup
// state. Returns whether a list is to be shown. The fill methods set the list kind and the items;
// the prefix is gathered beside them and applied once at the end.
bool TCodeInsightHtml::prepareAt(const CompletionRequest &request, const CaretToken &token)
{
    Clear();
    m_request = request;
    m_htmlVersion = m_context->lexerOptions.htmlVersion;
    const QChar ch = request.typed;
    // Character codes 0 and 1 stand for a request without a typed character. Such a request may
    // open lists that typing opens only with certain characters and options.
    const bool explicitRequest = ch.unicode() <= 1;
    QString prefix;
    WebTokenKind kind = token.kind;
    // A typed space ends the name before it: the markup state decides (attributes).
    if (ch == u' ' && kind != WebTokenKind::MLComment)
        kind = WebTokenKind::MLWhitespace;
    // Error tokens are treated like text, so they reach the default branch, where the markup state
    // and the characters before the caret decide.
    if (kind == WebTokenKind::MLError)
        kind = WebTokenKind::MLText;
    switch (kind) {
    case WebTokenKind::MLComment:
        return false;
    case WebTokenKind::MLTag:
        if (ch == u'>')
            return false;
        // Behind a finished tag the caret is in plain content, where an explicit request gets the
        // templates.
        if (token.text == u">" || token.text == u"/>") {
            if (!explicitRequest)
                return false;
            fillTemplates();
        } else if (token.text == u"</") {
            if (!explicitRequest && !(ch == u'/' && option(ccoHtmlTriggerTagClose)))
                return false;
            fillTags(true);
        } else if (token.text == u"<") {
            if (!explicitRequest && !(ch == u'<' && option(ccoHtmlTriggerTagOpen)))
                return false;
            fillTags(false);
        } else {
            return false;
        }
        break;
    case WebTokenKind::MLTagName:
    case WebTokenKind::MLTagNameUndef: {
        // "</na" is a closing tag name.
        const QString &line = request.lines[request.line];
        const bool closing = token.start >= 2 && line.mid(token.start - 2, 2) == u"</";
        fillTags(closing);
        prefix = token.text;
        break;
    }
    case WebTokenKind::MLTagKey:
    case WebTokenKind::MLTagKeyUndef:
        fillAttributes(token.tag);
        prefix = token.text;
        break;
    case WebTokenKind::MLTagKeyValue:
    case WebTokenKind::MLTagKeyValueQuoted: {
        fillValues(request, token.tag);
        prefix = token.text;
        // A quoted value includes its quotes, while the listed values have none. Thus "\"te" gives
        // the prefix "te".
        if (token.kind == WebTokenKind::MLTagKeyValueQuoted && !prefix.isEmpty()
            && (prefix[0] == u'"' || prefix[0] == u'\''))
            prefix.remove(0, 1);
        if (prefix.endsWith(u'"') || prefix.endsWith(u'\''))
            prefix.chop(1);
        break;
    }
    default: {
        const int state = token.markupState;
        // Between attributes a typed space opens the list; other characters need an explicit
        // request.
        if (state == MarkupTagBeforeKey || state == MarkupTagAfterKey) {
            if (!explicitRequest && ch != u' ')
                return false;
            fillAttributes(token.tag);
        } else if (state >= MarkupTagBeforeValue && state <= MarkupTagValueSingle) {
            // The range test depends on the order of the markup states in their enum: the states
            // from before the value up to the single-quoted value must stay next to each other.
            fillValues(request, token.tag);
            if (state != MarkupTagBeforeValue) {
                prefix = token.text;
                // Whatever stands after the last quote is the value typed so far, so the text
                // before the quote does not get into the prefix.
                const qsizetype q = std::max(prefix.lastIndexOf(u'"'), prefix.lastIndexOf(u'\''));
                if (q >= 0)
                    prefix = prefix.mid(q + 1);
            }
        } else {
            // Outside tags the lexer splits "&am" and "</" into several tokens: read the
            // line's text before the caret instead.
            const QString &line = request.lines[request.line];
            // Walks back over the word before the caret and looks at the character in front of it.
            // In "x &am" with the caret at 5, w stops at 3, the character at 2 is "&", and the
            // entities are filtered by "am".
            int w = request.column;
            while (w > 0 && (line[w - 1].isLetterOrNumber() || line[w - 1] == u'_'))
                --w;
            const QString word = line.mid(w, request.column - w);
            if (w > 0 && line[w - 1] == u'&') {
                if (!explicitRequest && !(ch == u'&' && option(ccoHtmlTriggerSpecialEntity)))
                    return false;
                fillEntities();
                prefix = word;
            } else if (w > 1 && line.mid(w - 2, 2) == u"</") {
                if (!explicitRequest && !(ch == u'/' && option(ccoHtmlTriggerTagClose)))
                    return false;
                fillTags(true);
                prefix = word;
            } else if (w > 0 && line[w - 1] == u'<') {
                if (!explicitRequest && !(ch == u'<' && option(ccoHtmlTriggerTagOpen)))
                    return false;
                fillTags(false);
                prefix = word;
            } else if (explicitRequest) {
                fillTemplates();
            } else {
                return false;
            }
        }
        break;
    }
    }
    // The caret token may start before the prefix (a quoted value); the prefix is what lies
    // right before the caret.
    Filter(prefix);
    // The unfiltered items count here, so a prefix without a match still opens the list. An
    // explicit request is answered even when there is nothing to offer.
    return !m_items.isEmpty() || explicitRequest;
}

// Completes the chosen name with the punctuation its list kind needs. What already follows the
// caret is left in place and not added again, and the typed character influences the caret
// position and the flags.
CompletionEdit TCodeInsightHtml::Accept(int index, QChar ch)
{
    const QString name = GetInsertText(index);
    // Blanks are skipped, so a delimiter a few spaces further on also counts as present.
    QChar next = charAfterCaret(true);
    CompletionEdit e;
    switch (m_listKind) {
    case ListEntities:
        e = baseEdit(name);
        if (next != u';')
            e.text += u';';
        e.caret = int(e.text.size());
        e.swallow = ch == u';';
        break;
    case ListOpenTags: {
        e = baseEdit(name);
        const int tag = langdata::findHtmlTag(name);
        // An unknown tag counts as not empty and gets an end tag or ">" like other tags.
        const bool empty = tag >= 0 && langdata::htmlTag(tag).empty;
        if (empty && !langdata::isXhtml(m_htmlVersion)) {
            if (next != u'>')
                e.text += u'>';
            e.caret = int(e.text.size());
        } else if (empty) {
            // For XHTML, "br" becomes "br />" with the caret at 5. After a typed space it becomes
            // "br/>" with the caret at 4 - 2 = 2, right behind the name, where the space belongs.
            if (next != u'/') {
                e.text += ch == u' ' ? QStringLiteral("/>") : QStringLiteral(" />");
                e.caret = int(e.text.size());
                if (ch == u' ')
                    e.caret -= 2;
            }
        } else if (next != u'>') {
            if (option(ccoHtmlAutoCompleteTags)) {
                // "div" becomes "div></div>" with the caret at 4, between the tags. After a typed
                // space it is 3, in front of the first ">", where attributes go.
                e.text += QStringLiteral("></") + name + u'>';
                e.caret = int(name.size()) + 1;
                if (ch == u' ')
                    e.caret -= 1;
            } else {
                e.text += u'>';
                e.caret = int(e.text.size());
            }
        }
        e.swallow = ch == u'/' || ch == u'>';
        break;
    }
    case ListCloseTags:
        e = baseEdit(name);
        if (next != u'>')
            e.text += u'>';
        e.caret = int(e.text.size());
        e.swallow = ch == u'>';
        break;
    case ListAttributes:
        e = baseEdit(name);
        // "href" becomes href="" with the caret at 7 - 1 = 6, between the quotes. If "=" already
        // follows, just the name is inserted. The reopen flag is set when no character was typed.
        if (next != u'=') {
            e.text += QStringLiteral("=\"\"");
            e.caret = int(e.text.size()) - 1;
            e.reopen = ch.unicode() == 0;
        } else {
            e.caret = int(e.text.size());
        }
        e.swallow = ch == u'"' || ch == u'\'' || ch == u'=';
        break;
    case ListTemplates: {
        const int t = m_items[m_filtered[size_t(index)]].toInt();
        const QString crlf = QString::fromLatin1(kTemplates[t].text);
        // The offset holds for the "\r\n" text, while the insertion uses "\n". The first template
        // has 15 characters, so the caret is at 9; the two "\r" before it are dropped, which makes
        // 7.
        const int caretCrlf = int(crlf.size()) + kTemplates[t].caret;
        QString text = crlf;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        e = baseEdit(text);
        e.caret = int(crlf.left(caretCrlf).remove(u'\r').size());
        break;
    }
    default:
        e = baseEdit(name);
        break;
    }
    return e;
}

int TCodeInsightHtml::CharAction(QChar ch) const
{
    switch (m_listKind) {
    case ListEntities:
        if (ch == u';')
            return 1;
        break;
    case ListOpenTags:
        if (ch == u' ')
            return 1;
        // Must come before the next test, which gives 1 for "/". Right after "<", a "!", "/" or
        // "?" begins something other than an open tag, so no entry may be taken; after "br" the
        // "/" does get 1.
        if ((ch == u'!' || ch == u'/' || ch == u'?') && m_prefix.isEmpty())
            return 2;
        if (ch == u'/' || ch == u'>')
            return 1;
        break;
    case ListCloseTags:
        if (ch == u'>')
            return 1;
        break;
    case ListAttributes:
        if (ch == u'"' || ch == u'\'' || ch == u'=')
            return 1;
        if (ch == u'/' || ch == u'>')
            return 2;
        if (ch == u'-' || ch == u':')
            return 0;
        break;
    case ListTemplates:
        // The items are numbers, so no typed character can narrow the list.
        return 2;
    default:
        break;
    }
    return IsWordBreak(ch) ? 2 : 0;
}

// Attribute names and values may hold "-" and ":", as in "http-equiv" or "xml:lang". This affects
// both CharAction and the end of the range that baseEdit replaces.
bool TCodeInsightHtml::IsWordBreak(QChar ch) const
{
    if (m_listKind == ListAttributes || m_listKind == ListAttributeValues)
        return !(ch.isLetterOrNumber() || ch == u'_' || ch == u'-' || ch == u':');
    return TCodeInsight::IsWordBreak(ch);
}

// Shows roughly what Accept will produce, with the same conditions for empty tags, XHTML and
// automatic end tags, so the two should be changed together.
QString TCodeInsightHtml::GetDisplayText(int index) const
{
    const QString name = GetFilteredText(index);
    switch (m_listKind) {
    case ListEntities:
        return u'&' + name + u';';
    case ListOpenTags: {
        const int tag = langdata::findHtmlTag(name);
        if (tag >= 0 && langdata::htmlTag(tag).empty)
            return langdata::isXhtml(m_htmlVersion) ? u'<' + name + QStringLiteral(" />")
                                                    : u'<' + name + u'>';
        if (option(ccoHtmlAutoCompleteTags))
            return u'<' + name + QStringLiteral("></") + name + u'>';
        return u'<' + name + u'>';
    }
    case ListCloseTags:
        return QStringLiteral("</") + name + u'>';
    case ListAttributes:
        return name + QStringLiteral(" = \"\"");
    case ListTemplates: {
        QString text = QString::fromLatin1(kTemplates[m_items[m_filtered[size_t(index)]]
                                                          .toInt()].text);
        // Entries take one line, so the template's line breaks are removed for display; the first
        // one reads "<?php?>".
        return text.remove(QStringLiteral("\r\n"));
    }
    default:
        return name;
    }
}

// Open tags get a hint with the attributes valid for the active HTML version; other lists get
// none.
QString TCodeInsightHtml::GetHint(int index) const
{
    if (m_listKind != ListOpenTags)
        return {};
    const int tag = langdata::findHtmlTag(GetFilteredText(index));
    if (tag < 0)
        return {};
    QStringList names;
    for (int a : langdata::htmlTagAttributes(tag, m_htmlVersion))
        names << langdata::htmlAttribute(a).name;
    if (names.isEmpty())
        return QStringLiteral("Attributes: (none)");
    return QStringLiteral("Attributes: ") + names.join(QStringLiteral(", "));
}

TCodeCompletionImage TCodeInsightHtml::GetImage(int) const
{
    switch (m_listKind) {
    case ListEntities: return TCodeCompletionImage::cciHtmlSpecialEntity;
    case ListOpenTags: return TCodeCompletionImage::cciHtmlOpenTag;
    case ListCloseTags: return TCodeCompletionImage::cciHtmlCloseTag;
    case ListAttributes: return TCodeCompletionImage::cciHtmlAttribute;
    case ListTemplates: return TCodeCompletionImage::cciHtmlTemplate;
    case ListAttributeValues: return TCodeCompletionImage::cciHtmlAttributeValue;
    default: return TCodeCompletionImage::cciDefault;
    }
}

// ---- Style sheets ------------------------------------------------------------------------

bool TCodeInsightCss::Prepare(const CompletionRequest &request)
{
    Clear();
    m_request = request;
    return false;
}

// Picks selectors, properties or values by the token kind, and for symbols and blanks by the CSS
// state. A token that is already a word opens its list whatever was typed, while the state
// branches ask for an explicit request or, for values, a space or ":".
bool TCodeInsightCss::prepareAt(const CompletionRequest &request, const CaretToken &token)
{
    Clear();
    m_request = request;
    m_important = false;
    const QChar ch = request.typed;
    const bool explicitRequest = ch.unicode() <= 1;
    const int cssVersion = m_context->lexerOptions.cssVersion;
    const int htmlVersion = m_context->lexerOptions.htmlVersion;
    // The selectors offered are the tag names of the active HTML version; classes and ids are not
    // gathered.
    auto selectors = [&] {
        m_listKind = ListSelectors;
        for (int i = 0; i < langdata::htmlTagCount(); ++i)
            if (langdata::htmlTagValid(i, htmlVersion))
                m_items << langdata::htmlTag(i).name;
    };
    auto properties = [&] {
        m_listKind = ListProperties;
        for (int i = 0; i < langdata::cssPropertyCount(); ++i)
            if (langdata::cssPropValid(i, cssVersion))
                m_items << langdata::cssProperty(i).name;
    };
    // "!important" goes with any property, so it is listed even when the property is unknown (-1).
    // The property is stored one higher, as with tags, so that 0 means unknown.
    auto values = [&](int prop) {
        m_listKind = ListPropertyValues;
        m_tagOrProperty = prop + 1;
        m_items << QStringLiteral("!important");
        if (prop < 0)
            return;
        if (langdata::cssPropTakesColor(prop))
            m_items << QStringLiteral("color/dialog~[color]");
        m_items << langdata::cssPropertyValueKeywords(prop, cssVersion);
    };
    QString prefix;
    switch (token.kind) {
    case WebTokenKind::CssComment:
    case WebTokenKind::CssValString:
        return false;
    case WebTokenKind::CssSelector:
    case WebTokenKind::CssSelectorUndef:
        selectors();
        prefix = token.text;
        break;
    case WebTokenKind::CssProp:
    case WebTokenKind::CssPropUndef:
        properties();
        prefix = token.text;
        break;
    case WebTokenKind::CssVal:
    case WebTokenKind::CssValUndef:
        values(token.cssProp);
        prefix = token.text;
        break;
    case WebTokenKind::CssSymbol:
        // The "!" is already in the line, so the item here is "important" without it, unlike in
        // the general value list. The empty prefix keeps the typed "!" out of the filter.
        if (ch == u'!' && token.cssState == CssValues) {
            m_important = true;
            m_listKind = ListPropertyValues;
            m_items << QStringLiteral("important");
            Filter({});
            return true;
        }
        [[fallthrough]];
    default:
        // Reached by the remaining symbols and by tokens of other kinds, with an empty prefix, so
        // the whole list of the state is shown.
        if (token.cssState == CssSelectors) {
            if (!explicitRequest)
                return false;
            selectors();
        } else if (token.cssState == CssProperties) {
            if (!explicitRequest)
                return false;
            properties();
        } else if (token.cssState == CssValues) {
            if (!explicitRequest && ch != u' ' && ch != u':')
                return false;
            values(token.cssProp);
        } else {
            return false;
        }
        break;
    }
    Filter(prefix);
    // Unlike the HTML provider, this one shows nothing for an explicit request without items.
    return !m_items.isEmpty();
}

CompletionEdit TCodeInsightCss::Accept(int index, QChar)
{
    const QString name = GetInsertText(index);
    CompletionEdit e = baseEdit(name);
    // A property is completed up to the place where its value goes. In "col : red;" with the caret
    // at 3, the blanks lead to the colon at 4 and the range ends at 6, behind the colon and one
    // space. The line becomes "color: red;" with the caret at 7.
    if (m_listKind == ListProperties) {
        const QString &line = m_request.lines[m_request.line];
        int i = e.endColumn;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i < line.size() && line[i] == u':') {
            // Move past ":" and one space.
            e.endColumn = i + 1;
            if (i + 1 < line.size() && line[i + 1] == u' ')
                e.endColumn = i + 2;
            e.text += QStringLiteral(": ");
            e.caret = int(e.text.size());
        } else {
            // With no colon in sight, "color" becomes "color: ;" and the caret goes to 7, before
            // the semicolon.
            e.text += QStringLiteral(": ;");
            e.caret = int(e.text.size()) - 1;
        }
    }
    return e;
}

int TCodeInsightCss::CharAction(QChar ch) const
{
    if (m_listKind == ListProperties && (ch == u':' || ch == u';'))
        return 1;
    if (m_listKind == ListPropertyValues && ch == u'#')
        return 2;
    if (ch == u'-')
        return 0;
    return IsWordBreak(ch) ? 2 : 0;
}

bool TCodeInsightCss::IsWordBreak(QChar ch) const
{
    // "-" is part of names like "background-color", and "!" starts the item "!important", so both
    // narrow the list instead of ending the word.
    return !(ch.isLetterOrNumber() || ch == u'_' || ch == u'-' || ch == u'!');
}

QString TCodeInsightCss::GetDisplayText(int index) const
{
    if (m_listKind == ListProperties)
        return GetFilteredText(index) + u':';
    return TCodeInsight::GetDisplayText(index);
}

TCodeCompletionImage TCodeInsightCss::GetImage(int) const
{
    switch (m_listKind) {
    case ListSelectors: return TCodeCompletionImage::cciHtmlOpenTag;
    case ListProperties: return TCodeCompletionImage::cciCssProperty;
    case ListPropertyValues: return TCodeCompletionImage::cciCssPropertyValue;
    default: return TCodeCompletionImage::cciDefault;
    }
}

// ---- Item-based base -----------------------------------------------------------------------

void TCodeInsightCodeContainer::Clear()
{
    // For this family m_filtered refers to m_entries, so the two must be emptied together.
    TCodeInsight::Clear();
    m_entries.clear();
}

// Replaces the string items of the base by entries. Filter reads its texts through this method, so
// the prefix logic of the base works here unchanged.
QString TCodeInsightCodeContainer::GetItemText(int index) const
{
    return QString::fromUtf8(m_entries[size_t(index)].text());
}

QString TCodeInsightCodeContainer::GetFilteredText(int index) const
{
    return GetItemText(m_filtered[size_t(index)]);
}

QString TCodeInsightCodeContainer::GetInsertText(int index) const
{
    return GetFilteredText(index);
}

TCodeCompletionImage TCodeInsightCodeContainer::GetImage(int index) const
{
    return TCodeCompletionImage(filteredEntry(index).image);
}

// ---- Script ----------------------------------------------------------------------------------

bool TCodeInsightJS::Prepare(const CompletionRequest &request)
{
    Clear();
    m_request = request;
    return false;
}

// Offers the script functions and variables of the parsed project files, without regard to scope
// or to the object before a dot. A typed character opens the list only if it is "." and automatic
// triggering is on. Without a manager there are no entries and nothing is shown.
bool TCodeInsightJS::prepareAt(const CompletionRequest &request, const CaretToken &token)
{
    Clear();
    m_request = request;
    m_listKind = ListScript;
    const QChar ch = request.typed;
    if (ch.unicode() > 1 && !(ch == u'.' && option(ccoAutoTrigger)))
        return false;
    if (token.kind == WebTokenKind::EsComment || token.kind == WebTokenKind::EsString)
        return false;
    QString prefix;
    // Other tokens, such as the dot itself, leave the prefix empty, so the whole list appears.
    if (token.kind == WebTokenKind::EsIdentifier || token.kind == WebTokenKind::EsKey)
        prefix = token.text;
    if (m_manager) {
        m_manager->forEachParsedFile([&](const QString &, const CodeFileContainer *file) {
            for (auto id : {CodeFileContainer::ScriptFunctions,
                            CodeFileContainer::ScriptVariables}) {
                const CodeItemSortedList *list = file->fileList(id);
                if (!list)
                    continue;
                // The list holds the first item of a name, and further items of that name hang on
                // it through nextSame. Two functions of the same name therefore give two entries.
                for (CodeItem *first : list->items())
                    for (CodeItem *i = first; i; i = i->nextSame) {
                        Entry e;
                        e.item = i;
                        e.name = i->name;
                        e.image = quint8(id == CodeFileContainer::ScriptFunctions
                                             ? TCodeCompletionImage::cciJsFunction
                                             : TCodeCompletionImage::cciJsIdentifier);
                        m_entries.push_back(e);
                    }
            }
        });
    }
    Filter(prefix);
    return !m_entries.empty();
}

CompletionEdit TCodeInsightJS::Accept(int index, QChar ch)
{
    const Entry &entry = filteredEntry(index);
    CompletionEdit e = baseEdit(QString::fromUtf8(entry.text()));
    // Parentheses are added unless "(" follows the caret directly; blanks are not skipped here.
    // "foo()" has 5 characters: with parameters the caret goes to 4, inside, and without any to 5,
    // behind.
    if (entry.image == quint8(TCodeCompletionImage::cciJsFunction)
        && charAfterCaret(false) != u'(') {
        e.text += QStringLiteral("()");
        e.caret = int(e.text.size()) - (entry.item && entry.item->firstParam ? 1 : 0);
    }
    e.reopen = ch == u'.';
    return e;
}

int TCodeInsightJS::CharAction(QChar ch) const
{
    if (ch == u'.')
        return 1;
    return IsWordBreak(ch) ? 2 : 0;
}

bool TCodeInsightJS::IsWordBreak(QChar ch) const
{
    // "$" may be part of a script identifier, so it does not end the word.
    return !(ch.isLetterOrNumber() || ch == u'_' || ch == u'$');
}

QString TCodeInsightJS::GetDisplayText(int index) const
{
    const Entry &e = filteredEntry(index);
    if (e.image == quint8(TCodeCompletionImage::cciJsFunction)) {
        QStringList params;
        // Parameters are linked through nextSame too; here it leads to the next parameter, not to
        // a declaration of the same name.
        for (const CodeItem *p = e.item ? e.item->firstParam : nullptr; p; p = p->nextSame)
            params << QString::fromUtf8(p->name);
        return QStringLiteral("function") + kDisplayMarker + QString::fromUtf8(e.text()) + u'('
               + params.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("var") + kDisplayMarker + QString::fromUtf8(e.text());
}

// ---- Model view ------------------------------------------------------------------------------

QByteArray shortClassKey(const QByteArray &name)
{
    // PHP class names ignore case, so "App\Models\User" and "user" both give the key "USER". The
    // namespace is lost, which is why findClasses compares qualified names afterwards.
    const qsizetype slash = name.lastIndexOf('\\');
    return (slash >= 0 ? name.mid(slash + 1) : name).toUpper();
}

// The parser and the fresh container work on the same item manager, which has to exist before they
// are created and outlive them.
PhpModelView::PhpModelView(CodeManager *manager)
    : m_manager(manager)
    , m_items(std::make_unique<CodeItemManager>())
    , m_parser(std::make_unique<CodeParser>(m_items.get()))
    , m_fresh(std::make_unique<CodeFileContainer>(m_items.get()))
{
}

PhpModelView::~PhpModelView()
{
    // Both containers were created on m_items, so they are released while it still exists.
    m_fresh.reset();
    m_ownBuiltIns.reset();
}

void PhpModelView::setLexerOptions(const WebLexerOptions &options)
{
    m_lexerOptions = options;
    m_parser->setLexerOptions(options);
}

// Uses the manager's built-ins when there is a manager, loading them on first need. Without one,
// the view loads a set of its own for the configured PHP version and keeps it.
CodePhpBuiltInContainer *PhpModelView::builtIns()
{
    if (m_manager) {
        if (!m_manager->builtInsLoaded())
            m_manager->loadBuiltIns();
        return m_manager->builtIns();
    }
    if (!m_ownBuiltIns) {
        m_ownBuiltIns = std::make_unique<CodePhpBuiltInContainer>(m_items.get());
        m_ownBuiltIns->load(m_lexerOptions.phpVersion);
    }
    return m_ownBuiltIns.get();
}

// Parses the request's text into m_fresh, which then stands for the open document. The manager's
// container for the same file is remembered, so that lookups can pass over its older items.
void PhpModelView::refresh(const CompletionRequest &request)
{
    m_parser->parse(request.lines, m_fresh.get(), request.startMode);
    m_fileName = request.fileName;
    // Reset first, because the callback sets it only if the manager has the file.
    m_staleContainer = nullptr;
    if (m_manager && !request.fileName.isEmpty())
        m_manager->withFile(request.fileName, [&](const CodeFileContainer *c, int) {
            m_staleContainer = c;
        });
}

// Maps short class keys to the classes and interfaces of the parsed files. The index holds
// pointers into the manager's models, so it must be dropped when those change. The open file's
// older items go in as well and are skipped at lookup, which is why refresh need not rebuild the
// index.
void PhpModelView::buildClassIndex()
{
    m_projectClasses.clear();
    if (m_manager) {
        m_manager->forEachParsedFile([&](const QString &, const CodeFileContainer *file) {
            for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces}) {
                const CodeItemSortedList *list = file->list(id);
                if (!list)
                    continue;
                for (CodeItem *first : list->items())
                    for (CodeItem *i = first; i; i = i->nextSame)
                        m_projectClasses[shortClassKey(i->name)].push_back(i);
            }
        });
    }
    m_classesValid = true;
}

std::vector<const CodeItem *> PhpModelView::findClasses(const QByteArray &name)
{
    std::vector<const CodeItem *> all = findClassesByShortName(name);
    // A qualified name picks the declarations of that namespace; when the model knows none
    // (a namespace it could not read), every class of the short name stays a candidate.
    const QByteArray wanted = name.startsWith('\\') ? name.mid(1) : name;
    // A lone candidate is returned even if its namespace differs. With App\User and Admin\User
    // known, "\App\User" is stripped to "App\User" and gives the first alone, while "User" gives
    // both.
    if (!wanted.contains('\\') || all.size() < 2)
        return all;
    std::vector<const CodeItem *> exact;
    for (const CodeItem *i : all)
        if (i->qualifiedName().compare(wanted, Qt::CaseInsensitive) == 0)
            exact.push_back(i);
    return exact.empty() ? all : exact;
}

// Looks in the open document first, then in the project, and in the built-ins only if neither has
// the name. A class of the project thus hides a built-in one with the same short name. An empty
// name finds nothing.
std::vector<const CodeItem *> PhpModelView::findClassesByShortName(const QByteArray &name)
{
    std::vector<const CodeItem *> out;
    if (name.isEmpty())
        return out;
    const QByteArray key = shortClassKey(name);
    auto fromList = [&](const CodeItemSortedList *list) {
        if (!list)
            return;
        for (CodeItem *first : list->items())
            if (shortClassKey(first->name) == key)
                for (CodeItem *i = first; i; i = i->nextSame)
                    out.push_back(i);
    };
    fromList(m_fresh->list(CodeContainer::Classes));
    fromList(m_fresh->list(CodeContainer::Interfaces));
    if (!m_classesValid)
        buildClassIndex();
    auto it = m_projectClasses.constFind(key);
    // Items from the older container of the open file are left out; m_fresh has already supplied
    // the current ones.
    if (it != m_projectClasses.constEnd())
        for (const CodeItem *i : *it)
            if (!stale(i))
                out.push_back(i);
    if (out.empty()) {
        CodePhpBuiltInContainer *b = builtIns();
        for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces}) {
            int index = 0;
            const CodeItemSortedList *list = b->list(id);
            // The index is checked against the count besides the search result before it is used.
            if (list && list->findNoCase(key.toLower(), &index) && index < list->count())
                for (CodeItem *i = list->get(index); i; i = i->nextSame)
                    out.push_back(i);
        }
    }
    return out;
}

// Visits the classes and interfaces of the open document, then those of the project without the
// older ones of the same file. Built-ins are not visited.
void PhpModelView::forEachClass(const std::function<void(const CodeItem *)> &f)
{
    for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces})
        if (const CodeItemSortedList *list = m_fresh->list(id))
            for (CodeItem *first : list->items())
                for (CodeItem *i = first; i; i = i->nextSame)
                    f(i);
    if (!m_classesValid)
        buildClassIndex();
    for (auto it = m_projectClasses.cbegin(); it != m_projectClasses.cend(); ++it)
        for (const CodeItem *i : it.value())
            if (!stale(i))
                f(i);
}

// The open document comes first, from its fresh parse, and takes the place of the container the
// manager holds for it. Without a manager it is the only file.
void PhpModelView::forEachFile(const std::function<void(const CodeFileContainer *)> &f)
{
    f(m_fresh.get());
    if (!m_manager)
        return;
    m_manager->forEachParsedFile([&](const QString &, const CodeFileContainer *file) {
        if (file != m_staleContainer)
            f(file);
    });
}

// ---- Engine ----------------------------------------------------------------------------------

CodeInsightEngine::CodeInsightEngine(CodeManager *manager)
    : m_manager(manager)
    , m_model(std::make_unique<PhpModelView>(manager))
    , m_html(std::make_unique<TCodeInsightHtml>(&m_context))
    , m_css(std::make_unique<TCodeInsightCss>(&m_context))
    , m_js(std::make_unique<TCodeInsightJS>(&m_context, manager))
    , m_php(std::make_unique<TCodeInsightPhp>(&m_context, m_model.get()))
    , m_connections(std::make_unique<QObject>())
{
    m_model->setLexerOptions(m_context.lexerOptions);
    if (manager) {
        // m_connections is the context object of both connections. When it is destroyed, Qt
        // disconnects the lambdas, so they cannot run on an engine that is gone.
        QObject::connect(manager, &CodeManager::batchPublished, m_connections.get(),
                         [this] { modelChanged(); });
        QObject::connect(manager, &CodeManager::filesRemoved, m_connections.get(),
                         [this] { modelChanged(); });
    }
}

CodeInsightEngine::~CodeInsightEngine() = default;

void CodeInsightEngine::setLexerOptions(const WebLexerOptions &options)
{
    // The providers hold a pointer to m_context and see the new options at once, but the model
    // view has its own copy and must be told.
    m_context.lexerOptions = options;
    m_model->setLexerOptions(options);
}

bool CodeInsightEngine::isTriggerCharacter(QChar ch)
{
    // A match here says that asking for completion is worthwhile; the provider still decides by
    // context and options whether a list opens.
    static const QString set = QStringLiteral("</{&:.$@!> ");
    return set.contains(ch);
}

void CodeInsightEngine::modelChanged()
{
    // The class index must be dropped before the list is built again, or lookups would still use
    // pointers into the old models.
    m_model->invalidate();
    // Gathered entries point into the old models: gather again, keeping the prefix.
    if (m_current == m_php.get() && m_php->Count() > 0) {
        const QString prefix = m_php->prefix();
        m_php->build();
        m_php->Filter(prefix);
    }
}

// Ends the current list and empties its provider, so that no entries stay behind with pointers
// into the models.
void CodeInsightEngine::closed()
{
    if (m_current)
        m_current->Clear();
    m_current = nullptr;
}

// Closes the previous list, finds the caret token and asks the provider for its language. Returns
// null when nothing is to be shown. The provider belongs to the engine, and its list holds until
// the next call of complete or closed.
TCodeInsight *CodeInsightEngine::complete(const CompletionRequest &request)
{
    closed();
    if (request.line < 0 || request.line >= request.lines.size())
        return nullptr;
    const CaretToken token = caretToken(request);
    if (!token.valid)
        return nullptr;
    const TCodeCompletionOptions o = m_context.options;
    TCodeInsight *provider = nullptr;
    bool show = false;
    // In a Smarty file a typed "{" lexed as a markup tag token also goes to the PHP provider,
    // though the token's language is not PHP.
    if (isPhpLanguage(token.language)
        || (token.kind == WebTokenKind::MLTag && request.typed == u'{' && request.smarty)) {
        if (!(o & ccoDisablePhpCompletion)) {
            // For PHP the decision and the gathering are separate steps: build runs only once
            // prepareAt has agreed to show a list.
            show = m_php->prepareAt(request, token);
            provider = m_php.get();
            if (show)
                m_php->build();
        }
    } else if (token.language == WebLanguage::Css) {
        if (!(o & ccoDisableCssCompetion)) {
            show = m_css->prepareAt(request, token);
            provider = m_css.get();
        }
    } else if (token.language == WebLanguage::Script) {
        if (!(o & ccoDisableJsCompetion)) {
            show = m_js->prepareAt(request, token);
            provider = m_js.get();
        }
    } else if (!(o & ccoDisableHtmlCompletion)) {
        show = m_html->prepareAt(request, token);
        provider = m_html.get();
    }
    // A provider that declined may already have stored a request and items, so it is cleared here.
    // m_current is still null from the call of closed above.
    if (!provider || !show) {
        if (provider)
            provider->Clear();
        return nullptr;
    }
    m_current = provider;
    return provider;
}

} // namespace tessellon
