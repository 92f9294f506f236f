// The PHP provider and the parameter hint.
#include "insight/codeinsight.h"

#include "insight/codeinsight_p.h"
#include "insight/codemanager.h"
#include "insight/langdata.h"
#include "insight/log.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tessellon {

namespace {

// Ancestor walks stop here even without a cycle (deep generated hierarchies).
constexpr int kMaxClassDepth = 64;
// Variables typed by other expressions are followed this deep.
constexpr int kMaxTypeDepth = 4;

// Letters and digits are judged by Unicode, so "é" continues a word. "$", "@" and "\" do not
// count, which is why the callers that scan back for a prefix test the sign on their own.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Null gives false, so list entries that carry no item, such as the "class" entry added after
// "::", are treated as non-variables by Filter and Accept.
bool isVariableItem(const CodeItem *i)
{
    return i && (i->kind == CodeItemKind::Variable || i->kind == CodeItemKind::Parameter
                 || i->kind == CodeItemKind::SmartyVariable);
}

// "?Foo", "Foo|null", "\A\Foo", "Foo[]" (none) -> "A\Foo" style class name, or empty.
QByteArray cleanTypeName(QByteArray type)
{
    // Works on its own copy and picks one class out of a union: the first part that is not a
    // scalar, a pseudo type or an array. For "?int|\A\Foo" the "?" goes first, "int" is skipped,
    // and "\A\Foo" loses its leading backslash and is returned as "A\Foo".
    type = type.trimmed();
    if (type.startsWith('?'))
        type.remove(0, 1);
    for (const QByteArray &part : type.split('|')) {
        QByteArray p = part.trimmed();
        if (p.startsWith('?'))
            p.remove(0, 1);
        if (p.startsWith('\\'))
            p.remove(0, 1);
        const QByteArray u = p.toUpper();
        // The comparison uses the upper-cased copy, so "Null" and "NULL" are both skipped, while
        // the name is returned in its written case. "self" and "static" are not in the list on
        // purpose of the look-ups: classesOfType and memberType give them their meaning.
        if (p.isEmpty() || p.endsWith("[]") || u == "NULL" || u == "FALSE" || u == "VOID"
            || u == "MIXED" || u == "ARRAY" || u == "INT" || u == "STRING" || u == "BOOL"
            || u == "FLOAT" || u == "CALLABLE" || u == "ITERABLE" || u == "TRUE")
            continue;
        return p;
    }
    // Empty means "no class known", and the callers then go on to their next source of a type.
    return {};
}

// The type a doc comment gives with `tag` ("@var", "@return", "@param"), for `variable`
// when the tag names one.
QByteArray docType(const CodeItem *doc, const char *tag, const QByteArray &variable = {})
{
    if (!doc)
        return {};
    // The text of a doc comment is stored in the name of its item.
    const QByteArray text = doc->name;
    const QByteArray t(tag);
    qsizetype at = 0;
    while ((at = text.indexOf(t, at)) >= 0) {
        at += t.size();
        // The tag must end here: with "@var", the text "@variable" is passed over. The position
        // already stands behind the tag, so the search moves on and the loop ends.
        if (at < text.size() && isWordChar(QChar::fromLatin1(text[at])))
            continue;
        // At most 200 bytes behind the tag are looked at, and simplified() turns line breaks and
        // runs of blanks into single spaces. "@var  Foo   $x" therefore gives the words "Foo" and
        // "$x", type first.
        const QByteArray rest = text.mid(at, 200).simplified();
        const QList<QByteArray> words = rest.split(' ');
        if (words.isEmpty())
            continue;
        // A tag that names another variable is skipped. A tag without a "$name", or a call without
        // `variable`, accepts the type as it stands.
        if (!variable.isEmpty() && words.size() > 1 && words[1].startsWith('$')
            && words[1].mid(1) != variable)
            continue;
        // The first tag that gets here decides, even when its type cleans to nothing: "@return
        // int" ends the search with an empty result.
        return cleanTypeName(words[0]);
    }
    return {};
}

// Gives the class name an item stands for, or empty. The name is as written in the item's own
// file, so callers pass it through resolveIn with that item, or through inDocument, before they
// look it up.
QByteArray itemType(const CodeItem *item)
{
    if (!item)
        return {};
    // The declared type as written, then the inferred one ("new X"), then the doc comment.
    if (!item->detail.isEmpty() && item->kind != CodeItemKind::Import) {
        // A declared scalar such as "int" cleans to empty and does not end the search; the
        // inferred type and the doc comment still get their turn.
        const QByteArray declared = cleanTypeName(item->detail);
        if (!declared.isEmpty())
            return declared;
    }
    // Once an inferred type with a name exists it is final: the doc comment is not asked, even if
    // the name cleans to empty.
    if (item->typeItem && !item->typeItem->name.isEmpty())
        return cleanTypeName(item->typeItem->name);
    if (item->kind == CodeItemKind::Function)
        return docType(item->doc, "@return");
    return docType(item->doc, "@var");
}

// Each word brings its own trailing space, so the result can be put straight in front of
// "function", "var" or "const", and no flags give an empty string.
QString modifierText(quint8 flags)
{
    QString s;
    if (flags & CodeFlagPublic)
        s += QStringLiteral("public ");
    if (flags & CodeFlagProtected)
        s += QStringLiteral("protected ");
    if (flags & CodeFlagPrivate)
        s += QStringLiteral("private ");
    if (flags & CodeFlagStatic)
        s += QStringLiteral("static ");
    if (flags & CodeFlagAbstract)
        s += QStringLiteral("abstract ");
    if (flags & CodeFlagFinal)
        s += QStringLiteral("final ");
    return s;
}

// The order of the steps shapes the text: sign, "&", default, then the brackets around the whole.
// A by-reference optional parameter "x" with default 5 becomes "[&$x = 5]".
QString parameterText(const CodeItem *p)
{
    QString name = QString::fromUtf8(p->name);
    // Catalogue parameters carry their label ("int $x"); parsed ones the bare name.
    if (!name.contains(u'$'))
        name.prepend(u'$');
    if (p->byReference())
        name.prepend(u'&');
    if (p->defaultValue)
        name += QStringLiteral(" = ") + QString::fromUtf8(p->defaultValue->name);
    if (p->optional())
        name = u'[' + name + u']';
    return name;
}

// The kind is checked before the cast, since the container's static type does not tell what it is.
// Interfaces give null here, so callers use the result also as the test for "can have a parent and
// traits".
const CodePhpClassContainer *classContainerOf(const CodeItem *cls)
{
    if (!cls || !cls->container || !isClassLikeKind(cls->kind))
        return nullptr;
    return static_cast<const CodePhpClassContainer *>(cls->container);
}

// The wider sister of classContainerOf: it accepts interfaces too and returns the view both share,
// enough to read the member lists and interfaceNames().
const CodePhpInterfaceContainer *typeContainerOf(const CodeItem *cls)
{
    if (!cls || !cls->container)
        return nullptr;
    if (!isClassLikeKind(cls->kind) && cls->kind != CodeItemKind::Interface)
        return nullptr;
    return static_cast<const CodePhpInterfaceContainer *>(cls->container);
}

// A class name written in the file of `context` (a declaration), made qualified by that file's
// namespace and imports. Built-ins have no file: their names are global.
QByteArray resolveIn(const CodeItem *context, const QByteArray &name)
{
    // Without a file there is no namespace or import to apply, so the name is taken as global and
    // a leading backslash is dropped. Null contexts and empty names take this way too.
    if (!context || !context->fileContainer || name.isEmpty())
        return name.startsWith('\\') ? name.mid(1) : name;
    const QByteArray u = name.toUpper();
    // These words are no class names. They go back unchanged so that classesOfType and memberType
    // can still recognise them.
    if (u == "SELF" || u == "STATIC" || u == "PARENT" || u == "$THIS")
        return name;
    // The leading backslash marks the name as fully qualified, and inDocument leaves such a name
    // alone. The position of the declaration is passed because imports and namespaces depend on
    // the place in the file.
    return '\\' + context->fileContainer->resolveName(name, CodeImportClass,
                                                       CodePos{context->x, context->y});
}

} // namespace

// ---- Walking classes ------------------------------------------------------------------------

namespace {

// Visits a class or interface and its ancestors (parents, interfaces) once each, bounded in
// depth, so `class A extends B` / `class B extends A` ends.
struct ClassWalker {
    PhpModelView *model;
    // Holds the containers already seen. It belongs to the walker and not to one walk, so with one
    // walker for several classes a shared ancestor is visited once.
    QSet<const void *> visited;

    // Calls f for the class itself, then goes into its traits, parent and interfaces in that
    // order. Both addItem, which keeps the first of equal members, and findMember, which takes the
    // first hit, rest on this order. `visibility` is the mask of flags the caller may see in the
    // class at hand.
    template<typename F>
    void walk(const CodeItem *cls, quint8 visibility, F &&f, int depth = 0)
    {
        // A null item, or one that is neither class-like nor an interface, ends the walk here.
        // Depth 64 is still visited, 65 is not.
        const CodePhpInterfaceContainer *c = typeContainerOf(cls);
        if (!c || depth > kMaxClassDepth || visited.contains(c))
            return;
        // Marked before f and the recursion run: with A extends B and B extends A, the way back to
        // A finds it here and stops.
        visited.insert(c);
        // False from f cuts off the ancestors of this class, but not the siblings still queued in
        // the callers' loops. A callback that wants to stop for good must keep answering false.
        if (!f(cls, c, visibility))
            return;
        // Private members do not pass to a child class, so this bit is cleared for parents and
        // interfaces. Starting from public, protected and private, the parent is walked with
        // public and protected.
        const quint8 inherited = visibility & ~CodeFlagPrivate;
        // Names are resolved in the file that declares the class, not in the document at the
        // caret, since they were written under that file's imports. One name can give several
        // classes; all of them are walked, except the class itself.
        if (const CodePhpClassContainer *cc = classContainerOf(cls)) {
            // A trait's members become the using class's own, private ones included.
            for (const QByteArray &name : cc->traitNames())
                for (const CodeItem *p : model->findClasses(resolveIn(cls, name)))
                    if (p != cls)
                        walk(p, visibility, f, depth + 1);
            if (!cc->parentName.isEmpty())
                for (const CodeItem *p : model->findClasses(resolveIn(cls, cc->parentName)))
                    if (p != cls)
                        walk(p, inherited, f, depth + 1);
        }
        // Interfaces are followed for classes and for interfaces that extend others, so this
        // stands outside the class-only block.
        for (const QByteArray &name : c->interfaceNames())
            for (const CodeItem *p : model->findClasses(resolveIn(cls, name)))
                if (p != cls)
                    walk(p, inherited, f, depth + 1);
    }
};

// PHP treats a member without a visibility word, or one declared with "var", as public, so both
// cases are mapped to the public flag before the mask is applied.
bool visible(const CodeItem *item, quint8 visibility)
{
    quint8 flags = item->flags & CodeFlagVisibility;
    if (flags == 0 || (item->flags & CodeFlagVar))
        flags = CodeFlagPublic;
    return (flags & visibility) != 0;
}

} // namespace

// ---- Provider --------------------------------------------------------------------------------

TCodeInsightPhp::TCodeInsightPhp(CodeInsightContext *context, PhpModelView *model)
    : TCodeInsightCodeContainer(context)
    , m_model(model)
{
}

TCodeInsightPhp::~TCodeInsightPhp() = default;

// Drops the state of the last request. m_noPrefilter is not touched, because Filter sets and
// resets it around its own call of build().
void TCodeInsightPhp::Clear()
{
    TCodeInsightCodeContainer::Clear();
    m_gatherLetter = 0;
    m_chain.clear();
    m_connector.clear();
    m_caretContext = 0;
    m_typedParen = false;
    m_place = PlaceFile;
    m_placeName.clear();
    m_scopes.clear();
    m_seen.clear();
}

// This way in has no caret token, so it stores the request and answers false. The decision and the
// analysis are made in prepareAt.
bool TCodeInsightPhp::Prepare(const CompletionRequest &request)
{
    Clear();
    m_request = request;
    return false;
}

// Puts the chain back into readable text: the elements "a" (a variable) and "b" (a call) give
// "$a->b()". One connector is stored for the whole chain, and "->" stands in when there is none.
QString TCodeInsightPhp::chainText() const
{
    QStringList parts;
    for (const ChainElement &e : m_chain)
        parts << (e.variable ? u'$' + QString::fromUtf8(e.name)
                             : QString::fromUtf8(e.name) + (e.call ? QStringLiteral("()")
                                                                   : QString()));
    return parts.join(QString::fromUtf8(m_connector.isEmpty() ? QByteArray("->") : m_connector));
}

// Decides from the typed character and the token at the caret whether a list is wanted, and if so
// parses the document and analyses the caret. True means that prefix, chain and place are set and
// build() can run.
bool TCodeInsightPhp::prepareAt(const CompletionRequest &request, const CaretToken &token)
{
    Clear();
    m_request = request;
    const QChar ch = request.typed;
    // The lexer state is asked as well as the token kind, so a blank spot inside a doc comment
    // still counts as one.
    const bool inDoc = token.kind == WebTokenKind::PhpDocComment
                       || token.kind == WebTokenKind::PhpDocCommentTag
                       || token.phpState == PhpStateDocComment;
    const bool inText = inDoc || token.kind == WebTokenKind::PhpComment
                        || token.kind == WebTokenKind::PhpString
                        || token.kind == WebTokenKind::PhpStringSpecial;
    // The numbers steer analyse and build: 2 is Smarty, 1 a doc comment, 0 plain code. Smarty wins
    // over a doc comment.
    m_caretContext = request.smarty ? 2 : inDoc ? 1 : 0;
    bool show = false;
    if (ch.unicode() == 0) {
        // Character code 0 shows the list wherever the caret is, comments and strings included;
        // code 1 leaves those out. Neither depends on a trigger option.
        show = true;
    } else if (ch.unicode() == 1) {
        show = !inText;
    } else if (ch == u'{') {
        show = token.kind == WebTokenKind::MLTag && option(ccoAutoTrigger);
    } else if (ch == u'$') {
        // The token must be the bare sign, "$" or "$$". A "$" that the lexer did not read as the
        // variable sign, such as one in a plain string, does not open the list.
        show = token.kind == WebTokenKind::PhpKey && token.keyword == PhpKwVariableSign
               && (token.text == u"$" || token.text == u"$$") && option(ccoPhpTriggerVariable);
    } else if (ch == u'@') {
        const QString &line = request.lines[request.line];
        // Counts the "@" up to the caret, the typed one included, so the first on a line opens the
        // tag list and a second, as in a mail address behind a tag, does not.
        show = inDoc && line.left(request.column).count(u'@') == 1 && option(ccoAutoTrigger);
    } else if (ch == u'>') {
        show = token.kind == WebTokenKind::PhpSymbol
               && (token.symbol == PhpSymArrow || token.symbol == PhpSymNullsafeArrow)
               && option(ccoPhpTriggerObjectMethod);
    } else if (ch == u':') {
        show = token.kind == WebTokenKind::PhpSymbol && token.symbol == PhpSymDoubleColon
               && option(ccoPhpTriggerClassMethod);
    } else if (ch == u' ') {
        // A space opens the list just behind keywords that must be followed by a class or a
        // variable; the token at the caret is then still the keyword.
        show = token.kind == WebTokenKind::PhpKey
               && (token.keyword == PhpKwExtends || token.keyword == PhpKwGlobal
                   || token.keyword == PhpKwImplements || token.keyword == PhpKwInstanceof
                   || token.keyword == PhpKwNew)
               && option(ccoAutoTrigger);
    }
    if (!show)
        return false;
    m_typedParen = ch == u'(';
    // The parse comes after the decision, so a keystroke that opens no list costs no parse, and
    // before analyse, which reads the scopes out of the fresh container.
    m_model->refresh(request);
    analyse(token);
    return true;
}

// Splits the text before the caret into the prefix being typed, the chain and connector before it,
// and the place, from which build() chooses its lists. Needs the fresh parse of refresh() when no
// construct such as "new" decides the place.
void TCodeInsightPhp::analyse(const CaretToken &token)
{
    const QString &line = m_request.lines[m_request.line];
    int prefixStart = m_request.column;
    QString prefix;
    // After a typed space the token at the caret is the finished keyword. It must not become the
    // prefix, or the list after "new " would be filtered for "new".
    const bool afterSpace = m_request.typed == u' ';
    if (!afterSpace) {
        switch (token.kind) {
        case WebTokenKind::PhpVariable:
            // The token holds the name without its sign, and its start is the column behind the
            // sign. For "$$foo" at column 4 the name starts at 6: the prefix is first "$foo" from
            // 5, then the check below finds the second sign and makes it "$$foo" from 4.
            prefix = u'$' + token.text;
            prefixStart = token.start - 1;
            if (prefixStart > 0 && line[prefixStart - 1] == u'$') {
                prefix.prepend(u'$');
                --prefixStart;
            }
            break;
        case WebTokenKind::PhpKey:
            // A lone sign is its own token; as the prefix "$" it makes Filter show variables
            // alone.
            if (token.keyword == PhpKwVariableSign) {
                prefix = token.text;
                prefixStart = token.start;
                break;
            }
            // A half-typed word can happen to be a keyword, so other keywords are taken as a
            // prefix like any identifier.
            [[fallthrough]];
        case WebTokenKind::PhpIdentifier:
        case WebTokenKind::PhpFunction:
        case WebTokenKind::PhpConst:
        case WebTokenKind::PhpMethod:
            prefix = token.text;
            prefixStart = token.start;
            break;
        case WebTokenKind::PhpString:
        case WebTokenKind::PhpStringSpecial:
        case WebTokenKind::PhpComment:
        case WebTokenKind::PhpDocComment:
        case WebTokenKind::PhpDocCommentTag: {
            // In strings and comments the token can span much more than a word, so the prefix is
            // found by scanning back from the caret, with one "$" in front taken along. In "see
            // $na" it is "$na"; in "@par" it is "par", as the scan stops at "@".
            int i = m_request.column;
            while (i > 0 && isWordChar(line[i - 1]))
                --i;
            if (i > 0 && line[i - 1] == u'$')
                --i;
            prefix = line.mid(i, m_request.column - i);
            prefixStart = i;
            break;
        }
        default:
            break;
        }
    }
    m_prefix = prefix;

    // The chain before the prefix: tokens of the last 20 lines.
    const int from = std::max(0, m_request.line - 20);
    // Tokens from the start of the prefix on are left out, so the last one in the list is what
    // stands directly before the word being typed.
    const std::vector<PhpTok> toks =
        collectPhpTokens(m_request, m_model->lexerOptions(), from, prefixStart);
    // Holds pointers into `toks`, which is const and lives to the end of the method, so they stay
    // valid.
    std::vector<const PhpTok *> code;
    for (const PhpTok &t : toks)
        code.push_back(&t);
    int i = int(code.size()) - 1;
    // Inside a doc comment no chain is read, since an arrow before the comment has nothing to do
    // with the word in it.
    if (m_caretContext != 1 && i >= 0
        && (code[i]->isSym(PhpSymArrow) || code[i]->isSym(PhpSymNullsafeArrow)
            || code[i]->isSym(PhpSymDoubleColon))) {
        m_connector = code[i]->isSym(PhpSymDoubleColon) ? "::" : "->";
        --i;
        if (i >= 0 && code[i]->isSym(PhpSymQuestion) && m_connector == "->")
            --i; // "?->"
        // The chain is read from right to left and turned round at the end. For "$a->b()->" the
        // walk meets the parentheses, takes "b" as a call, steps over the arrow and ends at "$a";
        // the chain becomes "$a", "b()".
        std::vector<ChainElement> reversed;
        for (;;) {
            if (i < 0)
                break;
            ChainElement e;
            if (code[i]->isSym(PhpSymParenClose)) {
                // Looks for the parenthesis that matches the closing one; inner pairs raise and
                // lower the depth, so in "f(g())" the walk ends at the one behind "f". The
                // arguments themselves are not kept.
                int depth = 0;
                int j = i;
                for (; j >= 0; --j) {
                    if (code[j]->isSym(PhpSymParenClose))
                        ++depth;
                    else if (code[j]->isSym(PhpSymParenOpen) && --depth == 0)
                        break;
                }
                // Without a matching parenthesis, or with no name before it, there is nothing to
                // call and the walk ends with what it has.
                if (j <= 0 || !code[j - 1]->isName())
                    break;
                e.call = true;
                i = j - 1;
            }
            // The lexer gives sign and name as two tokens, and both must be there. A variable ends
            // the walk.
            if (code[i]->kind == WebTokenKind::PhpVariable && i > 0
                && code[i - 1]->isVariableSign()) {
                e.name = code[i]->text.toUtf8();
                e.variable = true;
                reversed.push_back(e);
                break;
            }
            if (!code[i]->isName())
                break;
            e.name = code[i]->text.toUtf8();
            --i;
            // Takes a qualified name apart from its end: for "A\B" the name starts as "B" and gets
            // "A\" put in front. A leading backslash with no name before it is added after the
            // loop and keeps the name fully qualified.
            while (i >= 1 && code[i]->isNamespaceSep() && code[i - 1]->isName()) {
                e.name.prepend(code[i - 1]->text.toUtf8() + '\\');
                i -= 2;
            }
            if (i >= 0 && code[i]->isNamespaceSep()) {
                e.name.prepend('\\');
                --i;
            }
            reversed.push_back(e);
            // Another connector means the expression goes on to the left. Step over it, and over a
            // "?" that came as a token of its own, and read the next element.
            if (i >= 0 && (code[i]->isSym(PhpSymArrow) || code[i]->isSym(PhpSymNullsafeArrow)
                           || code[i]->isSym(PhpSymDoubleColon))) {
                --i;
                if (i >= 0 && code[i]->isSym(PhpSymQuestion))
                    --i;
                continue;
            }
            break;
        }
        // From here on the first element is the start of the expression and the last one stands
        // directly before m_connector.
        m_chain.assign(reversed.rbegin(), reversed.rend());
    }
    // The connector alone chooses the kind of list. Filter and Accept use it to decide whether
    // variables show up without a "$" and whether the sign is inserted.
    m_listKind = m_connector == "->" ? ListPhpMember : m_connector == "::" ? ListPhpStatic
                                                                            : ListPhp;

    // The place of the caret: the last construct of the window, else the scopes.
    m_place = PlaceFile;
    // Holds the construct that is still open while the tokens are read forward; what is left after
    // the last token is the construct the caret stands in.
    enum { None, New, Extends, Implements, IfaceExtends, Global } construct = None;
    QByteArray constructName;
    for (size_t k = 0; k < code.size(); ++k) {
        const PhpTok &t = *code[k];
        if (t.isKey(PhpKwNew)) {
            construct = New;
        } else if (t.isKey(PhpKwExtends)) {
            // Counts just for "class Name extends" and "interface Name extends", so the two tokens
            // before it are checked. The name in between is kept, as a class is not to be offered
            // as its own parent.
            construct = None;
            if (k >= 2 && code[k - 2]->isKey(PhpKwClass)) {
                construct = Extends;
                constructName = code[k - 1]->text.toUtf8();
            } else if (k >= 2 && code[k - 2]->isKey(PhpKwInterface)) {
                construct = IfaceExtends;
                constructName = code[k - 1]->text.toUtf8();
            }
        } else if (t.isKey(PhpKwImplements)) {
            construct = Implements;
        } else if (t.isKey(PhpKwGlobal)) {
            construct = Global;
        } else if (construct == Global) {
            // A "global" list goes on over variables, signs and commas; the semicolon or any other
            // token closes it.
            if (t.isSym(PhpSymSemicolon) || !(t.kind == WebTokenKind::PhpVariable
                                              || t.isVariableSign() || t.isSym(PhpSymComma)))
                construct = None;
        } else if (construct == Implements || construct == IfaceExtends) {
            // Several names can follow here, so names, separators and commas keep the construct
            // open: after "class A implements B, " it still holds. The "{" ends it.
            if (!(t.isName() || t.isNamespaceSep() || t.isSym(PhpSymComma)))
                construct = None;
        } else if (construct == New || construct == Extends) {
            // Here a single name is expected, so one token behind the keyword is enough to close
            // the construct. The name being typed is not among the tokens, hence "new Fo" still
            // counts as open.
            if (!(t.isName() || t.isNamespaceSep()))
                construct = None;
            else if (construct == Extends)
                construct = None; // the parent name is complete
            else if (construct == New)
                construct = None;
        }
    }
    // findPlace runs just when no construct is open, so in the other cases m_scopes stays empty
    // and resolveChain has to fill it itself.
    switch (construct) {
    case New: m_place = PlaceNew; break;
    case Extends: m_place = PlaceExtends; m_placeName = constructName; break;
    case Implements: m_place = PlaceImplements; break;
    case IfaceExtends: m_place = PlaceInterfaceExtends; m_placeName = constructName; break;
    case Global: m_place = PlaceGlobal; break;
    default: findPlace(); break;
    }
    // After "new Fo|" the name being typed is the prefix: still the place "new".
    if (construct == None && !code.empty() && m_chain.empty() && m_connector.isEmpty()) {
        const PhpTok &last = *code.back();
        if (last.isKey(PhpKwNew))
            m_place = PlaceNew;
        else if (last.isKey(PhpKwImplements))
            m_place = PlaceImplements;
    }
}

// Answers which classes stand before the connector at a caret, without building a list. It uses
// the provider's own fields and clears them before and after, so a list in progress does not
// survive the call.
std::vector<const CodeItem *> TCodeInsightPhp::receiverAt(const CompletionRequest &request,
                                                          const CaretToken &token,
                                                          QByteArray *connector)
{
    Clear();
    m_request = request;
    // A typed space would make analyse ignore the token at the caret; this query has no typed
    // character, so it is set to 0.
    m_request.typed = QChar(0);
    m_model->refresh(m_request);
    analyse(token);
    // Must be copied before the second Clear, which empties it.
    if (connector)
        *connector = m_connector;
    std::vector<const CodeItem *> classes = resolveChain();
    Clear();
    return classes;
}

void TCodeInsightPhp::findPlace()
{
    CodeFileContainer *file = m_model->fresh();
    // Request positions are 0-based and CodePos is 1-based with the column first, hence the two
    // additions.
    m_scopes = CodeContainer::scopesAt(file, CodePos{m_request.column + 1, m_request.line + 1});
    m_place = PlaceFile;
    if (m_scopes.empty())
        return;
    // The last scope is the innermost: inside a method that is the function and not its class.
    // Other scope types keep the place at file level.
    switch (m_scopes.back()->type()) {
    case CodeContainerType::Class:
    case CodeContainerType::Interface:
        m_place = PlaceClassBody;
        break;
    case CodeContainerType::Function:
        m_place = PlaceFunction;
        break;
    default:
        break;
    }
}

// Turns an item into a list entry, unless the gather letter, the "this" rule or an earlier entry
// of the same name shuts it out. `owner` is the class that declares a member and is used by
// GetHint; `member` also sets the double marker in GetDisplayText.
void TCodeInsightPhp::addItem(const CodeItem *item, const CodeItem *owner, bool member)
{
    if (!item)
        return;
    if (m_gatherLetter) {
        // Gathering only what the typed prefix can match (see Filter).
        const QByteArray &n = item->name;
        // The first byte is folded to upper case for ASCII letters, as m_gatherLetter is stored
        // that way. An empty name gives 0, which differs from a set letter, so it is dropped.
        char c = n.isEmpty() ? 0 : n[0];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != m_gatherLetter)
            return;
    }
    // Class scopes can hold a variable "this"; among the members of an object it would be offered
    // as a property.
    if (item->kind == CodeItemKind::Variable && item->name == "this" && member)
        return;
    // The variable being typed is declared by itself in the fresh parse: not a candidate.
    if (isVariableItem(item) && item->fileContainer == m_model->fresh()
        && item->y == m_request.line + 1 && item->x >= prefixColumn()
        && item->x <= prefixColumn() + 2)
        return;
    Entry e;
    e.item = item;
    e.owner = owner;
    e.member = member;
    switch (item->kind) {
    case CodeItemKind::Function: e.image = quint8(TCodeCompletionImage::cciPhpFunction); break;
    case CodeItemKind::Variable:
    case CodeItemKind::Parameter: e.image = quint8(TCodeCompletionImage::cciPhpVariable); break;
    case CodeItemKind::Constant: e.image = quint8(TCodeCompletionImage::cciPhpConstant); break;
    case CodeItemKind::Class:
    case CodeItemKind::Trait:
    case CodeItemKind::Enum: e.image = quint8(TCodeCompletionImage::cciPhpClass); break;
    case CodeItemKind::EnumCase:
        e.image = quint8(TCodeCompletionImage::cciPhpConstant);
        break;
    case CodeItemKind::Interface: e.image = quint8(TCodeCompletionImage::cciPhpInterface); break;
    case CodeItemKind::Keyword: e.image = quint8(TCodeCompletionImage::cciPhpKeyword); break;
    case CodeItemKind::DocTag: e.image = quint8(TCodeCompletionImage::cciPhpDoc); break;
    case CodeItemKind::SmartyFunction:
        e.image = quint8(TCodeCompletionImage::cciSmartyTag);
        break;
    case CodeItemKind::SmartyVariable:
        e.image = quint8(TCodeCompletionImage::cciSmartyVariable);
        break;
    case CodeItemKind::SmartyMethod:
        e.image = quint8(TCodeCompletionImage::cciSmartyFunction);
        break;
    default: e.image = quint8(TCodeCompletionImage::cciDefault); break;
    }
    // One entry per kind and name: the nearest declaration wins (own scope, then child class
    // over parent).
    // One entry per kind and name only where repeats happen: members (a child's member
    // hides its parent's) and variables (every function has its own $this, $i ...).
    if (!member && !isVariableItem(item)) {
        // Functions, classes and other plain items go in without the duplicate check, so those of
        // the same name in two files both appear.
        m_entries.push_back(std::move(e));
        return;
    }
    // Builds the key for "already listed". PHP tells variables and constants apart by case but not
    // methods, so names of the latter kinds are upper-cased: a child's getId hides a parent's
    // getID.
    QByteArray key = item->name;
    if (item->kind != CodeItemKind::Variable && item->kind != CodeItemKind::Parameter
        && item->kind != CodeItemKind::Constant)
        key = key.toUpper();
    key.prepend(char('A' + int(isVariableItem(item) ? 1 : 0)));
    // The kind is part of the key, so a property and a method of the same name both stay in the
    // list.
    key.prepend(char('a' + int(item->kind)));
    if (m_seen.contains(key))
        return;
    m_seen.insert(key, 1);
    m_entries.push_back(std::move(e));
}

// Adds a sorted list with all items of equal name. Null is accepted, so callers can pass a
// container's list without checking that it has one.
void TCodeInsightPhp::addList(const CodeItemSortedList *list, const CodeItem *owner, bool member)
{
    if (!list)
        return;
    if (m_gatherLetter) {
        // Lists are sorted by bytes: the names of one letter are two runs (upper, lower).
        const char upperLetter = m_gatherLetter;
        // "F" gives the runs "F" and "f". For a letter without case, such as "_", both are the
        // same and the loop ends after one round, or its names would be added twice.
        const char lowerLetter = (upperLetter >= 'A' && upperLetter <= 'Z')
                                     ? char(upperLetter + 32) : upperLetter;
        for (char c : {upperLetter, lowerLetter}) {
            int index = 0;
            // The result is ignored on purpose of the run search: `index` serves as the place
            // where names with this letter begin, whether or not one equals the single letter.
            list->find(QByteArray(1, c), &index);
            for (; index < list->count(); ++index) {
                CodeItem *first = list->get(index);
                // The list is sorted, so the first name with another letter ends the run.
                if (first->name.isEmpty() || first->name[0] != c)
                    break;
                // Items that share a name hang together by nextSame; the list itself holds the
                // first of them.
                for (CodeItem *i = first; i; i = i->nextSame)
                    addItem(i, owner, member);
            }
            if (lowerLetter == upperLetter)
                break;
        }
        return;
    }
    for (CodeItem *first : list->items())
        for (CodeItem *i = first; i; i = i->nextSame)
            addItem(i, owner, member);
}

void TCodeInsightPhp::addMembers(const std::vector<const CodeItem *> &classes, quint8 visibility,
                                 bool staticOnly, bool instance)
{
    // One walker serves all classes, so an ancestor common to several is listed once, under the
    // visibility it was first reached with.
    ClassWalker walker{m_model, {}};
    for (const CodeItem *cls : classes) {
        walker.walk(cls, visibility,
                    [&](const CodeItem *owner, const CodePhpInterfaceContainer *c, quint8 vis) {
                        auto take = [&](const CodeItemSortedList *list, bool isConst) {
                            if (!list)
                                return;
                            for (CodeItem *first : list->items())
                                for (CodeItem *i = first; i; i = i->nextSame) {
                                    if (!visible(i, vis))
                                        continue;
                                    const bool isStatic = (i->flags & CodeFlagStatic) != 0;
                                    // After a class name, members that are not static are left
                                    // out. Constants do not carry the static flag and so are let
                                    // through by isConst.
                                    if (staticOnly && !isStatic && !isConst)
                                        continue;
                                    // PHP lets an object call a static method with "->", but a
                                    // static property cannot be reached that way, so just the
                                    // properties are dropped.
                                    if (instance && i->kind == CodeItemKind::Variable
                                        && isStatic)
                                        continue;
                                    addItem(i, owner, true);
                                }
                        };
                        take(c->list(CodeContainer::Variables), false);
                        take(c->list(CodeContainer::Functions), false);
                        // Constants are reached with "::", so a list after "->" has none.
                        if (!instance)
                            take(c->list(CodeContainer::Constants), true);
                        // Answering true lets the walker go on to the ancestors, from which the
                        // inherited members come.
                        return true;
                    });
    }
}

namespace {

// Everything the type inference needs besides the provider itself.
struct TypeResolver {
    PhpModelView *model;
    // Scopes and tokens are references: the caller's vectors must live as long as the resolver,
    // and a change made to them after its construction is seen by it.
    const std::vector<CodeContainer *> &scopes;
    const std::vector<PhpTok> &tokens;   // from the function's start (or the window) on
    const QStringList *lines = nullptr;  // the document, for "@var Type $name" comments
    CodePos caret;                        // 1-based, for names written in the document
    int fromLine = 0;
    int toLine = -1;
    // Counts nested look-ups through assignments. In "$a = $a->next();" the type of "$a" leads
    // back to the same assignment, and kMaxTypeDepth is what ends that circle.
    int depth = 0;

    // "@var Type $name" in a comment between fromLine and toLine, the nearest first. The
    // name comes from the document, so it is escaped before it goes into the pattern.
    QByteArray docVariableType(const QByteArray &name) const
    {
        if (!lines)
            return {};
        // The type comes before the name, and the word boundary keeps "$item" from matching a
        // comment about "$items". Both must stand on one line, as the lines are matched singly.
        const QRegularExpression re(
            QStringLiteral("@var\\s+(\\S+)\\s+\\$%1\\b")
                .arg(QRegularExpression::escape(QString::fromUtf8(name))));
        // Starts at toLine, clipped to the end of the document, and goes up, so the comment
        // nearest above the caret wins. With the default toLine of -1 the loop does not run.
        for (int l = std::min(toLine, int(lines->size()) - 1); l >= fromLine && l >= 0; --l) {
            const QString &text = lines->at(l);
            // A cheap test first; the pattern is run just on lines that have the tag.
            if (!text.contains(QLatin1String("@var")))
                continue;
            const QRegularExpressionMatch m = re.match(text);
            if (m.hasMatch())
                return cleanTypeName(m.captured(1).toUtf8());
        }
        return {};
    }

    // Walks outwards from the caret, so a method or a closure inside it is passed until its class
    // is found. Null outside of classes.
    const CodeItem *currentClass() const
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
            if ((*it)->type() == CodeContainerType::Class
                || (*it)->type() == CodeContainerType::Interface)
                return static_cast<CodePhpFunctionContainer *>(*it)->owner();
        return nullptr;
    }

    // `self` is what "self", "static" and "this" stand for at this point, and the caller chooses
    // it: the receivers of a member call, or the class around the caret.
    std::vector<const CodeItem *> classesOfType(const QByteArray &type,
                                                const std::vector<const CodeItem *> &self)
    {
        const QByteArray u = type.toUpper();
        if (u == "SELF" || u == "STATIC" || u == "$THIS" || u == "THIS")
            return self;
        return model->findClasses(type);
    }

    // A class name written in the document at the caret: qualified by its imports.
    QByteArray inDocument(const QByteArray &name) const
    {
        // A leading backslash means already qualified, and the keywords must reach classOfName and
        // classesOfType unchanged. Other names get the namespace and imports valid at the caret,
        // plus a backslash as the mark of it.
        const QByteArray u = name.toUpper();
        if (name.isEmpty() || name.startsWith('\\') || u == "SELF" || u == "STATIC"
            || u == "PARENT" || u == "$THIS" || u == "THIS")
            return name;
        return '\\' + model->fresh()->resolveName(name, CodeImportClass, caret);
    }

    // A member (property or method) of the classes or their ancestors.
    const CodeItem *findMember(const std::vector<const CodeItem *> &classes,
                               const QByteArray &name, bool method,
                               std::vector<const CodeItem *> *owner)
    {
        // The first hit wins, and as the walker goes from a class to its traits, parent and
        // interfaces, that is the nearest declaration. Visibility is not a matter here: the mask
        // lets all flags through and the callback ignores it.
        const CodeItem *found = nullptr;
        ClassWalker walker{model, {}};
        for (const CodeItem *cls : classes) {
            walker.walk(cls, CodeFlagVisibility,
                        [&](const CodeItem *o, const CodePhpInterfaceContainer *c, quint8) {
                            // The walker still visits siblings after a false, so without this test
                            // a later class could replace the member already found.
                            if (found)
                                return false;
                            const CodeItemSortedList *list = c->list(
                                method ? CodeContainer::Functions : CodeContainer::Variables);
                            if (!list)
                                return true;
                            int index = 0;
                            // PHP method names ignore case and property names do not, hence the
                            // two searches. `index` is checked against the count before it is used
                            // for a method.
                            if (method ? list->findNoCase(name.toLower(), &index)
                                             && index < list->count()
                                       : list->find(name, &index)) {
                                found = list->get(index);
                                // The declaring class is handed back because memberType needs it
                                // for a return type of "self".
                                if (owner)
                                    owner->assign(1, o);
                                return false;
                            }
                            return true;
                        });
            if (found)
                break;
        }
        return found;
    }

    // The type of a variable at the caret: the function's typed variables and parameters,
    // the last assignment before the caret, "@var" comments, then the file's globals.
    QByteArray variableType(const QByteArray &name, std::vector<const CodeItem *> *self)
    {
        // Tokens: the last assignment "$name = ..." or a typed parameter "Type $name".
        for (int k = int(tokens.size()) - 1; k >= 1; --k) {
            // Runs back from the caret, so the nearest use that tells a type decides. Uses that
            // are neither typed nor assigned are passed over.
            const PhpTok &t = tokens[size_t(k)];
            if (t.kind != WebTokenKind::PhpVariable || t.text.toUtf8() != name
                || !tokens[size_t(k - 1)].isVariableSign())
                continue;
            // A typed parameter or catch variable: "Type $name" after "(" or ",".
            if (k >= 2 && tokens[size_t(k - 2)].isName()) {
                // Reads the type backwards. For "(?\A\B $x" it starts at "B", puts "A\" in front,
                // steps over the leading backslash and the "?", and finds the "(".
                int b = k - 2;
                QByteArray type = tokens[size_t(b)].text.toUtf8();
                while (b >= 2 && tokens[size_t(b - 1)].isNamespaceSep()
                       && tokens[size_t(b - 2)].isName()) {
                    type.prepend(tokens[size_t(b - 2)].text.toUtf8() + '\\');
                    b -= 2;
                }
                if (b >= 1 && tokens[size_t(b - 1)].isNamespaceSep())
                    --b; // fully qualified: "\A\B $name"
                if (b >= 1 && tokens[size_t(b - 1)].isSym(PhpSymQuestion))
                    --b;
                // Only a parenthesis or comma in front proves a parameter. In "echo $x" the word
                // before the variable also counts as a name, but what stands before "echo" is
                // neither, so it is not taken for a type.
                if (b >= 1 && (tokens[size_t(b - 1)].isSym(PhpSymParenOpen)
                               || tokens[size_t(b - 1)].isSym(PhpSymComma)))
                    return cleanTypeName(type);
            }
            // A use without an assignment, such as "$x->run()", says nothing about the type; look
            // further up.
            if (size_t(k + 1) >= tokens.size() || !tokens[size_t(k + 1)].isSym(PhpSymAssign))
                continue;
            // "$name = new Type" or "$name = <chain>;"
            size_t r = size_t(k + 2);
            if (r < tokens.size() && tokens[r].isKey(PhpKwNew)) {
                QByteArray type;
                // Collects the name with its separators: "new \A\B(" gives "\A\B", and the "("
                // ends it.
                for (++r; r < tokens.size()
                          && (tokens[r].isName() || tokens[r].isNamespaceSep()); ++r)
                    type += tokens[r].isNamespaceSep() ? QByteArray("\\")
                                                       : tokens[r].text.toUtf8();
                return cleanTypeName(type);
            }
            size_t end = r;
            int parens = 0;
            // The value ends at the first semicolon outside of parentheses, so one inside a
            // closure passed as an argument does not cut it short.
            while (end < tokens.size() && !(parens == 0 && tokens[end].isSym(PhpSymSemicolon))) {
                if (tokens[end].isSym(PhpSymParenOpen))
                    ++parens;
                else if (tokens[end].isSym(PhpSymParenClose))
                    --parens;
                ++end;
            }
            // An assignment without its semicolon is the one still being typed at the caret and is
            // not resolved. The depth is raised around the call, because resolving the value can
            // come back to this method.
            if (depth < kMaxTypeDepth && end < tokens.size()) {
                ++depth;
                std::vector<const CodeItem *> classes = resolveForward(r, end, self);
                --depth;
                if (!classes.empty())
                    return classes.front()->name;
            }
            // Just the nearest assignment counts. If its value cannot be resolved, older ones
            // would tell an outdated type, so the search goes on with the comments and the model.
            break;
        }
        const QByteArray documented = docVariableType(name);
        if (!documented.isEmpty())
            return documented;
        // The model: typed variables and arguments of the enclosing scopes, innermost first.
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            // Takes the first declaration that has a type; those of the same name without one are
            // passed over, and so is a scope that does not know the name.
            for (auto id : {CodeContainer::Variables, CodeContainer::Arguments}) {
                const CodeItemSortedList *list = (*it)->list(id);
                int index = 0;
                if (list && list->find(name, &index))
                    for (const CodeItem *v = list->get(index); v; v = v->nextSame) {
                        const QByteArray type = itemType(v);
                        if (!type.isEmpty())
                            return type;
                    }
            }
        }
        // Globals of every file.
        QByteArray found;
        // forEachFile cannot be stopped, so once a type is found the callback returns at once for
        // the remaining files. The document comes first and so has precedence.
        model->forEachFile([&](const CodeFileContainer *file) {
            if (!found.isEmpty())
                return;
            const CodeItemSortedList *list = file->list(CodeContainer::Variables);
            int index = 0;
            if (list && list->find(name, &index))
                for (const CodeItem *v = list->get(index); v && found.isEmpty(); v = v->nextSame)
                    found = itemType(v);
        });
        return found;
    }

    // Resolves the expression tokens [b, e) ("$a->b()->c", "Foo::make()", "new X") to the
    // classes of its value.
    std::vector<const CodeItem *> resolveForward(size_t b, size_t e,
                                                 std::vector<const CodeItem *> *self)
    {
        // The first part of the expression gives the starting classes, and each further step
        // replaces them by the classes of the member named. `self` must not be null, as it is
        // dereferenced; the vector it points to may be empty.
        std::vector<const CodeItem *> none;
        if (b >= e)
            return none;
        std::vector<const CodeItem *> current;
        size_t k = b;
        if (tokens[k].isVariableSign() && k + 1 < e
            && tokens[k + 1].kind == WebTokenKind::PhpVariable) {
            const QByteArray name = tokens[k + 1].text.toUtf8();
            // "$this" needs no type look-up: it is the class around the caret. Outside of a class
            // the result stays empty, and the loop below does not start.
            if (name == "this") {
                if (const CodeItem *c = currentClass())
                    current = {c};
            } else {
                // The type comes back as a name and is qualified at the caret before the class is
                // looked up.
                current = classesOfType(inDocument(variableType(name, self)), *self);
            }
            k += 2;
        } else if (tokens[k].isName() || tokens[k].isNamespaceSep()) {
            QByteArray name;
            while (k < e && (tokens[k].isName() || tokens[k].isNamespaceSep())) {
                name += tokens[k].isNamespaceSep() ? QByteArray("\\") : tokens[k].text.toUtf8();
                ++k;
            }
            // `k` stays on the "::", as the loop below expects to begin with a connector.
            if (k < e && tokens[k].isSym(PhpSymDoubleColon)) {
                current = classOfName(inDocument(name));
            } else if (k < e && tokens[k].isSym(PhpSymParenOpen)) {
                // A plain function call.
                const CodeItem *f = findFunction(name);
                // The return type was written in the file of the function, so its namespace and
                // imports apply, not those of the document.
                current = classesOfType(resolveIn(f, itemType(f)), *self);
                k = skipParens(k, e);
            } else {
                // A bare name that is neither a class before "::" nor a call has no class to
                // offer.
                return none;
            }
        } else {
            return none;
        }
        // One round takes a connector, a member name and, for a call, its parentheses. With
        // "$a->b()->c" the first round gives the classes b() returns, the second those of the
        // property c. No classes left means no result.
        while (k < e && !current.empty()) {
            // Any other token, such as the "+" in "$a->b() + 1", makes the value something else
            // than a member, so the whole answer is empty.
            if (!(tokens[k].isSym(PhpSymArrow) || tokens[k].isSym(PhpSymNullsafeArrow)
                  || tokens[k].isSym(PhpSymDoubleColon)))
                return none;
            ++k;
            if (k >= e)
                return none;
            bool variable = false;
            if (tokens[k].isVariableSign() && k + 1 < e) {
                variable = true;
                ++k;
            }
            const QByteArray name = tokens[k].text.toUtf8();
            ++k;
            // The parenthesis tells a method from a property of the same name, which findMember
            // searches in different lists.
            const bool call = k < e && tokens[k].isSym(PhpSymParenOpen);
            if (call)
                k = skipParens(k, e);
            Q_UNUSED(variable);
            current = memberType(current, name, call);
        }
        return current;
    }

    // Expects `k` on an opening parenthesis and returns the index behind the matching one; for
    // "(", "a", ")" at 5 that is 8. If it is not closed before `e`, the result is `e`, which ends
    // the caller's loop.
    size_t skipParens(size_t k, size_t e) const
    {
        int depth = 0;
        for (; k < e; ++k) {
            if (tokens[k].isSym(PhpSymParenOpen))
                ++depth;
            else if (tokens[k].isSym(PhpSymParenClose) && --depth == 0)
                return k + 1;
        }
        return e;
    }

    // For a name in front of "::". "self" and "static" are the class at the caret, "parent" is
    // looked up by the name that class gives, resolved in its own file. Outside of a class, and
    // for "parent" in an interface, the result is empty.
    std::vector<const CodeItem *> classOfName(const QByteArray &name)
    {
        const QByteArray u = name.toUpper();
        const CodeItem *cur = currentClass();
        if (u == "SELF" || u == "STATIC")
            return cur ? std::vector<const CodeItem *>{cur} : std::vector<const CodeItem *>{};
        if (u == "PARENT") {
            const CodePhpClassContainer *c = classContainerOf(cur);
            return c ? model->findClasses(resolveIn(cur, c->parentName))
                     : std::vector<const CodeItem *>{};
        }
        return model->findClasses(name);
    }

    // Compares just the last segment, lower-cased for the case-insensitive search, so "\A\run"
    // finds a function "run" of whatever namespace. The document comes first, then the other
    // files, and the built-ins when no file has it.
    const CodeItem *findFunction(const QByteArray &name)
    {
        const QByteArray key = shortClassKey(name).toLower();
        const CodeItem *found = nullptr;
        model->forEachFile([&](const CodeFileContainer *file) {
            if (found)
                return;
            const CodeItemSortedList *list = file->list(CodeContainer::Functions);
            int index = 0;
            if (list && list->findNoCase(key, &index) && index < list->count())
                found = list->get(index);
        });
        if (!found) {
            const CodeItemSortedList *list = model->builtIns()->list(CodeContainer::Functions);
            int index = 0;
            if (list && list->findNoCase(key, &index) && index < list->count())
                found = list->get(index);
        }
        return found;
    }

    // The class type of one member, found in the classes or their ancestors. Empty if the member
    // or its type is unknown, which ends the chain in resolveForward.
    std::vector<const CodeItem *> memberType(const std::vector<const CodeItem *> &classes,
                                             const QByteArray &name, bool call)
    {
        std::vector<const CodeItem *> owner;
        const CodeItem *m = findMember(classes, name, call, &owner);
        if (!m)
            return {};
        const QByteArray type = itemType(m);
        if (type.isEmpty())
            return {};
        // "static" and "$this" mean the class the call was made on; "self" the declaring one.
        if (type.toUpper() == "SELF" && !owner.empty())
            return owner;
        // The type is read in the file that declares the member. If B extends A and A::make()
        // returns "static", a call on B gives B, since `classes` and not the owner stands for it.
        return classesOfType(resolveIn(m, type), classes);
    }
};

} // namespace

// Finds the classes of the expression before the connector. The chain is rebuilt as tokens and put
// behind the real ones, so that a single resolver can walk the chain and also search the code
// before the caret for the types of its variables.
std::vector<const CodeItem *> TCodeInsightPhp::resolveChain()
{
    std::vector<const CodeItem *> none;
    if (m_chain.empty())
        return none;
    // When analyse found a construct such as "new", findPlace did not run and the scopes are still
    // missing.
    if (m_scopes.empty())
        m_scopes = CodeContainer::scopesAt(m_model->fresh(),
                                           CodePos{m_request.column + 1, m_request.line + 1});
    // Tokens for type inference: from the enclosing function's start (at most 400 lines up).
    int from = std::max(0, m_request.line - 20);
    // Takes the earliest start among the functions around the caret, so inside a closure the
    // assignments of the outer function are in the window too. The start is 1-based, the lines
    // here 0-based.
    for (const CodeContainer *s : m_scopes)
        if (s->type() == CodeContainerType::Function && s->start.y > 0)
            from = std::max(0, std::min(from, s->start.y - 1));
    from = std::max(from, m_request.line - 400);
    const std::vector<PhpTok> toks = collectPhpTokens(m_request, m_model->lexerOptions(), from,
                                                      prefixColumn());
    // Rebuild the chain as tokens and resolve forward.
    std::vector<PhpTok> chainToks;
    // Makes a symbol token by hand; line, column and text stay at their defaults, since the
    // resolver tests symbols by kind and number.
    auto sym = [](int s) {
        PhpTok t;
        t.kind = WebTokenKind::PhpSymbol;
        t.symbol = s;
        return t;
    };
    for (size_t k = 0; k < m_chain.size(); ++k) {
        const ChainElement &e = m_chain[k];
        if (k > 0)
            chainToks.push_back(sym(m_connector == "::" && k + 1 == m_chain.size()
                                        ? PhpSymDoubleColon : PhpSymArrow));
        // Sign and name become two tokens, as the lexer gives them, because resolveForward looks
        // for that pair.
        if (e.variable) {
            PhpTok s;
            s.kind = WebTokenKind::PhpKey;
            s.keyword = PhpKwVariableSign;
            chainToks.push_back(s);
            PhpTok v;
            v.kind = WebTokenKind::PhpVariable;
            v.text = QString::fromUtf8(e.name);
            chainToks.push_back(v);
        } else {
            // A qualified name goes in as one identifier with its backslashes in the text;
            // resolveForward joins name tokens by their text, so the result is the same.
            PhpTok n;
            n.kind = WebTokenKind::PhpIdentifier;
            n.text = QString::fromUtf8(e.name);
            chainToks.push_back(n);
            // Empty parentheses are enough: the resolver wants to know that it is a call and skips
            // what is inside.
            if (e.call) {
                chainToks.push_back(sym(PhpSymParenOpen));
                chainToks.push_back(sym(PhpSymParenClose));
            }
        }
    }
    // A single plain name, as in "Foo::", is itself the class and needs no walk; it also covers
    // "self", "static" and "parent".
    if (m_chain.size() == 1 && !m_chain[0].variable && !m_chain[0].call) {
        TypeResolver r1{m_model, m_scopes, toks, &m_request.lines,
                        CodePos{m_request.column + 1, m_request.line + 1}, from,
                        m_request.line};
        return r1.classOfName(r1.inDocument(m_chain[0].name));
    }
    // Join the caller's tokens for variable look-ups with the chain's own.
    std::vector<PhpTok> all = toks;
    // Marks where the chain begins in the joined list. What lies before it is there for
    // variableType alone, which searches back over it.
    const size_t b = all.size();
    all.insert(all.end(), chainToks.begin(), chainToks.end());
    TypeResolver r2{m_model, m_scopes, all, &m_request.lines,
                    CodePos{m_request.column + 1, m_request.line + 1}, from, m_request.line};
    // Stays empty outside of a class, but it must exist, as resolveForward dereferences the
    // pointer it gets.
    std::vector<const CodeItem *> self;
    if (const CodeItem *c = r2.currentClass())
        self = {c};
    // A chain element that is a qualified class ("Foo::bar()->") is resolved by the forward
    // walk, which needs "::" between the class and its member.
    if (m_chain.size() > 1 && !m_chain[0].variable && !m_chain[0].call)
        all[b + 1] = sym(PhpSymDoubleColon);
    return r2.resolveForward(b, all.size(), &self);
}

// Adds the classes or interfaces that fit a construct: for "new" the classes that are not
// abstract, for "extends" those that are not final and not the class being declared, for
// "implements" the interfaces.
void TCodeInsightPhp::addClasses(bool skipAbstract, bool skipFinal, const QByteArray &except,
                                 bool interfaces, bool classes)
{
    const QByteArray exceptKey = except.toUpper();
    auto consider = [&](const CodeItem *i) {
        if (i->kind != CodeItemKind::Class && i->kind != CodeItemKind::Interface)
            return; // traits and enums are neither made nor extended
        if (i->kind == CodeItemKind::Interface && !interfaces)
            return;
        if (i->kind == CodeItemKind::Class && !classes)
            return;
        // Interfaces have no class container and so skip the modifier tests. The modifier 1 is
        // abstract, 2 is final, as GetDisplayText shows them.
        if (const CodePhpClassContainer *c = classContainerOf(i)) {
            if (skipAbstract && c->modifier == 1)
                return;
            if (skipFinal && c->modifier == 2)
                return;
        }
        // The last segment of the name is compared, without regard to case, so a class of the same
        // short name in another namespace is left out as well.
        if (!exceptKey.isEmpty() && shortClassKey(i->name) == exceptKey)
            return;
        addItem(i);
    };
    m_model->forEachClass(consider);
    CodePhpBuiltInContainer *b = m_model->builtIns();
    for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces})
        if (const CodeItemSortedList *list = b->list(id))
            for (CodeItem *i : list->items())
                consider(i);
}

void TCodeInsightPhp::addKeywords()
{
    // Behind a connector just members can follow, so no keywords are added there.
    if (!option(ccoPhpUseKeywords) || !m_chain.empty() || !m_connector.isEmpty())
        return;
    addList(m_model->builtIns()->builtInList(CodePhpBuiltInContainer::Keywords));
}

// Gathers the entries for the caret context, connector or place that analyse found, sorts them if
// wanted and hands them to Filter. Filter can call it again, so it starts by emptying what the
// last run left.
void TCodeInsightPhp::build()
{
    m_entries.clear();
    m_seen.clear();
    CodePhpBuiltInContainer *b = m_model->builtIns();
    const QString prefix = m_prefix;
    // With a typed prefix only names of its first letter are gathered: a plain list over a
    // large project holds tens of thousands of names. A prefix that loses that letter later
    // gathers everything (Filter).
    m_gatherLetter = 0;
    // The signs are dropped because items are named without them: for "$$na" the letter is "N".
    QString bare = prefix;
    while (bare.startsWith(u'$'))
        bare.remove(0, 1);
    // A first character outside of ASCII takes no letter, since addItem compares a single byte and
    // such a character has several in UTF-8. Filter sets m_noPrefilter when it needs the complete
    // list.
    if (!bare.isEmpty() && bare[0].unicode() < 128 && !m_noPrefilter)
        m_gatherLetter = char(bare[0].toUpper().unicode());

    if (m_caretContext == 1) {
        // Inside a doc comment the tags are the complete list; nothing from the code is added.
        addList(b->builtInList(CodePhpBuiltInContainer::DocTags));
        Filter(prefix);
        return;
    }
    // In a Smarty request these come on top of the lists for the connector or place below.
    if (m_caretContext == 2)
        addList(b->builtInList(CodePhpBuiltInContainer::Smarty));

    auto addBuiltIns = [&] {
        addList(b->list(CodeContainer::Arguments));
        addList(b->list(CodeContainer::Variables));
        addList(b->list(CodeContainer::Functions));
        if (option(ccoPhpUseBuildinConstants))
            addList(b->list(CodeContainer::Constants));
        addList(b->list(CodeContainer::Classes));
        addList(b->list(CodeContainer::Interfaces));
    };
    // Variables come from the top level of each file, as variables within functions are not
    // global. With `declarations` false just these and the superglobals are added.
    auto addGlobals = [&](bool declarations) {
        m_model->forEachFile([&](const CodeFileContainer *file) {
            addList(file->list(CodeContainer::Variables));
            if (declarations) {
                addList(file->list(CodeContainer::Functions));
                addList(file->list(CodeContainer::Constants));
                addList(file->list(CodeContainer::Classes));
                addList(file->list(CodeContainer::Interfaces));
            }
        });
        addList(b->builtInList(CodePhpBuiltInContainer::LongSuperglobals));
    };

    if (m_connector == "->") {
        // Only the chain "$this" by itself opens private and protected members; "$this->a" is
        // another object, seen from outside.
        const bool onThis = m_chain.size() == 1 && m_chain[0].variable
                            && m_chain[0].name == "this";
        std::vector<const CodeItem *> classes = resolveChain();
        if (!classes.empty()) {
            const quint8 vis = onThis ? quint8(CodeFlagVisibility) : quint8(CodeFlagPublic);
            addMembers(classes, vis, false, true);
        } else {
            // Nothing resolved: the members of every class that could be meant.
            const quint8 vis = onThis ? quint8(CodeFlagVisibility)
                                      : quint8(CodeFlagPublic | CodeFlagProtected);
            // With an unknown receiver the members of all known classes are offered. Inside a
            // function protected ones are included, as the code may belong to a related class;
            // elsewhere only public ones.
            std::vector<const CodeItem *> all;
            m_model->forEachClass([&](const CodeItem *c) { all.push_back(c); });
            addMembers(all, m_place == PlaceFunction ? vis : quint8(CodeFlagPublic), false, true);
        }
        addList(b->builtInList(CodePhpBuiltInContainer::MagicMethods));
    } else if (m_connector == "::") {
        // Empty for longer chains, so the keywords below count just when they stand alone before
        // "::".
        const QByteArray first = m_chain.size() == 1 ? m_chain[0].name.toUpper() : QByteArray();
        std::vector<const CodeItem *> classes = resolveChain();
        // From within the class, "self::", "static::" and "parent::" can also name methods that
        // are not static, so staticOnly is false for them. Private members are left out for
        // "parent"; another class shows its public static members and constants.
        if (first == "SELF" || first == "STATIC")
            addMembers(classes, CodeFlagVisibility, false, false);
        else if (first == "PARENT")
            addMembers(classes, CodeFlagPublic | CodeFlagProtected, false, false);
        else
            addMembers(classes, CodeFlagPublic, true, false);
        // "Foo::class" is no member of any container, so it is added by hand, with a name and
        // category in place of an item. Code that reads entries must therefore expect a null item.
        if (!classes.empty()) {
            Entry e;
            e.name = "class";
            e.category = "keyword";
            e.image = quint8(TCodeCompletionImage::cciPhpKeyword);
            m_entries.push_back(e);
        }
    } else {
        switch (m_place) {
        case PlaceGlobal:
            m_model->forEachFile([&](const CodeFileContainer *file) {
                addList(file->list(CodeContainer::Variables));
            });
            addList(b->builtInList(CodePhpBuiltInContainer::LongSuperglobals));
            addList(b->list(CodeContainer::Variables));
            break;
        case PlaceNew:
            addClasses(true, false, {}, false, true);
            break;
        case PlaceExtends:
            addClasses(false, true, m_placeName, false, true);
            break;
        case PlaceImplements:
            addClasses(false, false, {}, true, false);
            break;
        case PlaceInterfaceExtends:
            addClasses(false, false, m_placeName, true, false);
            break;
        case PlaceClassBody:
            // A class body holds no statements, so it gets constants, which can stand in default
            // values, and the keywords, but no variables or functions.
            m_model->forEachFile([&](const CodeFileContainer *file) {
                addList(file->list(CodeContainer::Constants));
            });
            if (option(ccoPhpUseBuildinConstants))
                addList(b->list(CodeContainer::Constants));
            addKeywords();
            break;
        case PlaceFunction:
            // Only the innermost function is taken: a PHP function does not see the variables of
            // the one around it. Its names go in before the globals, and as addItem keeps the
            // first of equal variables, the local one wins.
            for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
                const CodeContainer *s = *it;
                if (s->type() != CodeContainerType::Function)
                    continue;
                addList(s->list(CodeContainer::Arguments));
                addList(s->list(CodeContainer::Variables));
                addList(s->list(CodeContainer::Functions));
                addList(s->list(CodeContainer::Constants));
                addList(s->list(CodeContainer::Classes));
                break;
            }
            addGlobals(true);
            addBuiltIns();
            addKeywords();
            break;
        case PlaceFile:
        default:
            addGlobals(true);
            addBuiltIns();
            addKeywords();
            break;
        }
    }
    if (option(ccoPhpRemoveDuplicatedVariables))
        dedupeVariables();
    // Must come before Filter, which stores indices into m_entries; a later sort would leave them
    // pointing at other entries. The sort is stable, so entries of equal text keep the order they
    // were gathered in.
    if (option(ccoPhpSortItems))
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry &a, const Entry &b) {
                             return QString::fromUtf8(a.text()).compare(QString::fromUtf8(b.text()),
                                                                      Qt::CaseInsensitive) < 0;
                         });
    Filter(prefix);
}

void TCodeInsightPhp::dedupeVariables()
{
    // addItem already keeps one entry per kind and name.
}

// Narrows the gathered entries to those that fit the prefix and picks the selected one. m_filtered
// holds indices, so the entries stay in place and a longer or shorter prefix can be applied
// without gathering again.
void TCodeInsightPhp::Filter(const QString &prefix)
{
    // Stored first, because a rebuild below takes its prefix from this field.
    m_prefix = prefix;
    m_filtered.clear();
    m_selected = -1;
    QString bare = prefix;
    bool variables = false;
    if (bare.startsWith(u'$')) {
        variables = true;
        while (bare.startsWith(u'$'))
            bare.remove(0, 1);
    }
    const QByteArray key = bare.toUtf8().toUpper();
    // After gathering for "ar" the letter is "A"; when the prefix shrinks to nothing or changes to
    // "b", the entries lack the other names. The rebuild sets the letter to 0, so the nested
    // Filter does not come here again and later prefixes work on the complete list.
    if (m_gatherLetter && (key.isEmpty() || key[0] != m_gatherLetter)) {
        // The prefix no longer starts with the letter the list was gathered for.
        m_noPrefilter = true;
        build(); // filters again with the same prefix, over everything
        m_noPrefilter = false;
        return;
    }
    const bool membersToo = m_listKind == ListPhpMember || m_listKind == ListPhpStatic;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        const bool isVar = isVariableItem(e.item);
        // With a "$" just variables stay. Without it they are hidden in the plain list, where "na"
        // means a function or class, but kept in member lists, as "$this->na" names a property
        // without a sign.
        if (variables ? !isVar : (isVar && !membersToo && m_listKind == ListPhp))
            continue;
        if (!key.isEmpty()) {
            const QByteArray &name = e.text();
            // Also guards the byte loop below, which reads the name up to the length of the key.
            if (name.size() < key.size())
                continue;
            bool match = true;
            for (qsizetype k = 0; k < key.size() && match; ++k) {
                // The key is already upper case, so folding the name's ASCII letters is enough to
                // compare without regard to case.
                char c = name[k];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
                match = c == key[k];
            }
            if (!match)
                continue;
        }
        // The prefix matched and the lengths are equal, so this is the complete name. The first
        // such entry is selected; its position in m_filtered is stored, not the index into
        // m_entries.
        if (m_selected < 0 && e.text().size() == key.size() && !key.isEmpty())
            m_selected = int(m_filtered.size());
        m_filtered.push_back(int(i));
    }
    // Without a complete match the first entry is selected if the option says so or nothing has
    // been typed yet; otherwise nothing is, and m_selected stays at -1.
    if (m_selected < 0 && !m_filtered.empty()
        && (option(ccoSelectFirstIfNoMatch) || key.isEmpty()))
        m_selected = 0;
}

// "$" belongs to the word here, unlike in isWordChar, because the prefix of a variable includes
// its sign.
bool TCodeInsightPhp::IsWordBreak(QChar ch) const
{
    return !(isWordChar(ch) || ch == u'$');
}

int TCodeInsightPhp::CharAction(QChar ch) const
{
    if (isWordChar(ch))
        return 0;
    // A "$" counts like a word character just at the start; once there is a prefix it falls
    // through to the last return.
    if (ch == u'$' && m_prefix.isEmpty())
        return 0;
    if (ch == u'(' || ch == u';')
        return 1;
    return 2;
}

// Builds the edit for the chosen entry without touching the document: the range to replace, the
// new text, the caret as an offset into that text and, if needed, an import line. `index` counts
// within the filtered list.
CompletionEdit TCodeInsightPhp::Accept(int index, QChar ch)
{
    const Entry &entry = filteredEntry(index);
    const CodeItem *item = entry.item;
    QString name = QString::fromUtf8(entry.text());
    const bool isVar = isVariableItem(item);
    const bool isFunction = item && item->kind == CodeItemKind::Function;
    CompletionEdit e;
    e.line = m_request.line;
    e.startColumn = prefixColumn();
    e.endColumn = m_request.column;
    const QString &line = m_request.lines[m_request.line];
    // The range to replace begins at the sign, so the name needs it back, doubled if "$$" was
    // typed. After "->" a property is written without one.
    if (isVar && (m_listKind == ListPhp || m_listKind == ListPhpStatic)) {
        const QString sign = m_prefix.startsWith(QStringLiteral("$$")) ? QStringLiteral("$$")
                                                                       : QStringLiteral("$");
        name.prepend(sign);
    }
    if (item && item->kind == CodeItemKind::DocTag) {
        // The prefix of a tag starts behind the "@", so one that is already there is not written
        // twice: "@par" becomes "@param " and not "@@param ".
        const bool at = e.startColumn > 0 && line[e.startColumn - 1] == u'@';
        name = (at ? QString() : QStringLiteral("@")) + name + u' ';
    }
    // Extends the range over the rest of the word behind the caret, so accepting inside "fo|o"
    // replaces all of it. For functions this depends on the option.
    if (option(ccoReplaceKeyword) || !isFunction) {
        int end = m_request.column;
        while (end < line.size() && isWordChar(line[end]))
            ++end;
        e.endColumn = end;
    }
    e.text = name;
    e.caret = int(name.size());
    if (isFunction && ch != u'(') {
        // Reads what follows the replaced range; the end of the line gives a null character and
        // counts as free space.
        const QChar next = e.endColumn < line.size() ? line[e.endColumn] : QChar(0);
        if (next.isNull() || next == u' ' || next == u'\t' || next == u';' || next == u')'
            || next == u',') {
            // Nothing that could be an argument follows, so a full pair is added with the caret
            // between: "strlen" becomes "strlen()" with the caret at 7.
            e.text += QStringLiteral("()");
            e.caret = int(e.text.size()) - 1;
        } else if (next != u'(') {
            // Other text follows and is taken as the argument, so just the opening parenthesis is
            // added. An existing "(" is left as it is and nothing is added.
            e.text += u'(';
            e.caret = int(e.text.size());
            if (option(ccoPhpAddClosingBraceAtEnd)) {
                // The rest of the line moves inside the call.
                e.text += line.mid(e.endColumn) + u')';
                // The rest of the line is now part of the new text, so the range must reach its
                // end, or that rest would stand there twice. "strl" before "$x" gives
                // "strlen($x)".
                e.endColumn = int(line.size());
            }
        }
    }
    e.swallow = false;
    if (option(ccoPhpAddUseImport) && item
        && (isClassLikeKind(item->kind) || item->kind == CodeItemKind::Interface))
        addImport(item, e);
    return e;
}

void TCodeInsightPhp::addImport(const CodeItem *item, CompletionEdit &e) const
{
    // A class of another namespace that the document does not import yet gets a "use" line
    // after the document's last import (or its namespace statement, or its first line).
    const QByteArray qualified = item->qualifiedName();
    // Global names need no import, and items without a file are built-ins.
    if (!qualified.contains('\\') || !item->fileContainer)
        return;
    const CodeFileContainer *doc = m_model->fresh();
    const CodePos caret{m_request.column + 1, m_request.line + 1};
    // If the short name already means this class at the caret, by an import or by the same
    // namespace, there is nothing to add.
    if (doc->resolveName(item->name, CodeImportClass, caret)
            .compare(qualified, Qt::CaseInsensitive) == 0)
        return;
    const CodeItem *ns = doc->namespaceAt(caret);
    int after = -1;
    if (const CodeItemSortedList *imports = doc->fileList(CodeFileContainer::Imports))
        for (const CodeItem *first : imports->items())
            for (const CodeItem *i = first; i; i = i->nextSame)
                if (i->ns == ns && i->y <= caret.y)
                    after = std::max(after, i->y);
    if (after < 0 && ns)
        after = ns->y;
    if (after < 0) {
        after = 1;
        for (int l = 0; l < m_request.line; ++l)
            if (m_request.lines[l].contains(QLatin1String("<?php"))) {
                after = l + 1;
                break;
            }
    }
    // Import positions are 1-based: the new line goes right below that line.
    e.importLine = after;
    e.importText = QStringLiteral("use %1;").arg(QString::fromUtf8(qualified));
}

// Builds one row of the list: category and modifiers, the marker, then the name with its details.
// The marker separates the two parts and is doubled for members.
QString TCodeInsightPhp::GetDisplayText(int index) const
{
    const Entry &e = filteredEntry(index);
    const QString marker = e.member ? QString(2, kDisplayMarker) : QString(kDisplayMarker);
    const QString name = QString::fromUtf8(e.text());
    const CodeItem *i = e.item;
    // Entries without an item have just their category and name to show.
    if (!i)
        return QString::fromLatin1(e.category ? e.category : "") + marker + name;
    const QString mods = e.member ? modifierText(i->flags & ~CodeFlagVar) : QString();
    switch (i->kind) {
    case CodeItemKind::Function: {
        QString s = mods + QStringLiteral("function") + marker
                    + (i->returnsReference() ? QStringLiteral("&") : QString()) + name;
        if (option(ccoPhpShowFunctionParameters)) {
            QStringList params;
            // Parameters are linked by nextSame, the same link that joins items of equal name in a
            // list.
            for (const CodeItem *p = i->firstParam; p; p = p->nextSame)
                params << parameterText(p);
            s += u'(' + params.join(QStringLiteral(", ")) + u')';
        }
        return s;
    }
    case CodeItemKind::Variable:
    case CodeItemKind::Parameter:
        return mods + QStringLiteral("var") + marker + u'$' + name;
    case CodeItemKind::Constant:
        return mods + QStringLiteral("const") + marker + name;
    case CodeItemKind::EnumCase:
        return QStringLiteral("case") + marker + name;
    case CodeItemKind::Trait:
        return QStringLiteral("trait") + marker + name;
    case CodeItemKind::Enum:
        return QStringLiteral("enum") + marker + name;
    case CodeItemKind::Interface: {
        QString s = QStringLiteral("interface") + marker + name;
        // Only interfaces that extend others get the addition; the names are shown as written in
        // the source.
        if (const CodePhpInterfaceContainer *c = typeContainerOf(i))
            if (!c->interfaceNames().isEmpty())
                s += QStringLiteral(" extends ")
                     + QString::fromUtf8(c->interfaceNames().join(", "));
        return s;
    }
    case CodeItemKind::Class: {
        QString s;
        const CodePhpClassContainer *c = classContainerOf(i);
        // The modifier is a field of the class container, not one of the item flags, so
        // modifierText cannot supply it.
        if (c && c->modifier == 1)
            s += QStringLiteral("abstract ");
        else if (c && c->modifier == 2)
            s += QStringLiteral("final ");
        s += QStringLiteral("class") + marker + name;
        if (c && !c->parentName.isEmpty())
            s += QStringLiteral(" extends ") + QString::fromUtf8(c->parentName);
        if (c && !c->interfaceNames().isEmpty())
            s += QStringLiteral(" implements ")
                 + QString::fromUtf8(c->interfaceNames().join(", "));
        return s;
    }
    case CodeItemKind::Keyword:
        return QStringLiteral("keyword") + marker + name;
    case CodeItemKind::DocTag:
        return QStringLiteral("phpDocumentor") + marker + u'@' + name;
    case CodeItemKind::SmartyFunction:
        return QStringLiteral("smarty tag") + marker + name;
    case CodeItemKind::SmartyVariable:
        return QStringLiteral("smarty var") + marker + u'$' + name;
    case CodeItemKind::SmartyMethod:
        return QStringLiteral("smarty function") + marker + name + QStringLiteral("()");
    default:
        return marker + name;
    }
}

QString TCodeInsightPhp::GetHint(int index) const
{
    const Entry &e = filteredEntry(index);
    if (!e.item)
        return {};
    QString hint = e.item->doc ? QString::fromUtf8(e.item->doc->name) : QString();
    // For a member the head names the class that declares it, which can be an ancestor of the
    // receiver, and the doc comment follows on the next line.
    if (e.member && e.owner) {
        const QString owner = QString::fromUtf8(e.owner->name);
        const QString head = e.item->kind == CodeItemKind::Function
                                 ? QStringLiteral("Method of %1 class.").arg(owner)
                                 : QStringLiteral("Field of %1 class.").arg(owner);
        hint = hint.isEmpty() ? head : head + u'\n' + hint;
    }
    return hint;
}

// ---- Parameter hint --------------------------------------------------------------------------

QString ParamHintLine::plain() const
{
    // Description lines are shown as they are; the others are put together as a signature with the
    // current parameter between asterisks, as in "Foo::bar($a, *$b*)". paramHint also uses this
    // text to spot duplicates.
    if (description)
        return text;
    QString s;
    if (!className.isEmpty())
        s += className + QStringLiteral("::");
    s += functionName + u'(';
    for (int i = 0; i < params.size(); ++i) {
        if (i)
            s += QStringLiteral(", ");
        s += i == highlight ? u'*' + params[i] + u'*' : params[i];
    }
    return s + u')';
}

// Finds the call whose argument list the caret is in by counting parentheses and commas over at
// most 20 lines above, then collects the functions and methods of that name and writes a line for
// each signature that fits. An empty list of lines means there is nothing to show.
ParamHint CodeInsightEngine::paramHint(const CompletionRequest &request)
{
    ParamHint hint;
    if (m_context.options & ccoDisablePhpCodeHint)
        return hint;
    if (request.line < 0 || request.line >= request.lines.size())
        return hint;
    // Needed before the files are searched below, so that functions of the document are found in
    // their present state.
    m_model->refresh(request);
    const std::vector<PhpTok> toks = collectPhpTokens(request, m_context.lexerOptions,
                                                      std::max(0, request.line - 20), -1);
    enum CallKind { Plain, Method, Constructor, Declaration };
    // One open parenthesis: the name before it, the number of commas seen at its level, and the
    // way it was called.
    struct Call {
        QByteArray name;
        int argument = 0;
        CallKind kind = Plain;
    };
    // Parentheses still open, the innermost last. In "foo($a, bar(1), " the "(" of bar is pushed
    // and popped again, so its contents do not count and foo stands at two commas.
    std::vector<Call> stack;
    stack.reserve(32);
    QByteArray lastName;
    CallKind kind = Plain;
    bool afterNew = false;
    for (const PhpTok &t : toks) {
        // Relies on the order of the enum: kinds before PhpWhitespace are not PHP. The stack is
        // kept, just the name and kind are forgotten.
        if (t.kind < WebTokenKind::PhpWhitespace) {
            // Markup between PHP blocks.
            lastName.clear();
            kind = Plain;
            continue;
        }
        if (t.isName() && !t.isKey(PhpKwNew) && !t.isKey(PhpKwFunction)) {
            lastName = t.text.toUtf8();
            // The kind stays when more segments follow, so "new A\B(" is pushed as a constructor
            // call with the last segment "B" as its name.
            if (afterNew)
                kind = Constructor;
            afterNew = false;
        } else if (t.isKey(PhpKwNew)) {
            afterNew = true;
        } else if (t.isKey(PhpKwFunction)) {
            // In "function foo(" the parenthesis opens a declaration. It is pushed like a call, so
            // that its closing one matches, but gives no hint.
            kind = Declaration;
            lastName.clear();
        } else if (t.isSym(PhpSymArrow) || t.isSym(PhpSymNullsafeArrow)
                   || t.isSym(PhpSymDoubleColon)) {
            kind = Method;
        } else if (t.isSym(PhpSymParenOpen)) {
            // A parenthesis that only groups, as in "(1 + 2)", is pushed with an empty name to
            // keep the count right.
            stack.push_back({lastName, 0, kind});
            lastName.clear();
            kind = Plain;
        } else if (t.isSym(PhpSymParenClose)) {
            // More closing than opening ones can occur, since the window may begin in the middle
            // of a call.
            if (!stack.empty())
                stack.pop_back();
            lastName.clear();
            kind = Plain;
        } else if (t.isSym(PhpSymComma)) {
            if (!stack.empty())
                ++stack.back().argument;
        } else if (!t.isNamespaceSep()) {
            // A "&" in "function &foo(" must not lose the declaration; for the other kinds a
            // foreign token resets to a plain call.
            if (t.kind != WebTokenKind::PhpVariable && !t.isVariableSign())
                kind = kind == Declaration ? Declaration : Plain;
            afterNew = false;
        }
    }
    const Call *call = nullptr;
    // Grouping parentheses have no name and are skipped: in "foo(1, (2" the hint belongs to foo
    // with one comma.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (!it->name.isEmpty()) {
            call = &*it;
            break;
        }
    if (!call || call->kind == Declaration)
        return hint;
    // Without a backslash this is -1 and mid(0) below takes the complete name.
    const qsizetype slash = call->name.lastIndexOf('\\');
    const QByteArray lookup = call->kind == Constructor ? QByteArray("__construct")
                                                        : call->name.mid(slash + 1);
    const QByteArray key = lookup.toLower();
    hint.function = QString::fromUtf8(lookup);
    // Counted from 1, while call->argument is the number of commas and begins at 0.
    hint.argument = call->argument + 1;

    // Candidates, case-insensitive: built-in functions and methods, then every file's.
    std::vector<const CodeItem *> candidates;
    // Goes through the complete list and compares in lower case. Equal names that differ in case
    // are separate groups here and are all taken.
    auto fromList = [&](const CodeItemSortedList *list) {
        if (!list)
            return;
        for (CodeItem *first : list->items())
            if (first->name.toLower() == key)
                for (CodeItem *i = first; i; i = i->nextSame)
                    candidates.push_back(i);
    };
    // The receiver of a method call is not resolved here, so methods of that name from all classes
    // are candidates, next to the top-level functions.
    auto fromContainer = [&](const CodeContainer *c) {
        fromList(c->list(CodeContainer::Functions));
        for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces})
            if (const CodeItemSortedList *classes = c->list(id))
                for (CodeItem *first : classes->items())
                    for (CodeItem *cls = first; cls; cls = cls->nextSame)
                        if (cls->container)
                            fromList(cls->container->list(CodeContainer::Functions));
    };
    fromContainer(m_model->builtIns());
    m_model->forEachFile([&](const CodeFileContainer *file) { fromContainer(file); });
    if (candidates.empty())
        return hint;

    const QByteArray constructorClass = call->kind == Constructor ? call->name : QByteArray();
    const int commas = call->argument;
    QSet<QString> seen;
    // A common name such as "__construct" can have very many candidates; only the first 16 are
    // looked at.
    const int n = std::min<int>(16, int(candidates.size()));
    std::vector<ParamHintLine> lines;
    std::vector<const CodeItem *> shown;
    // Runs from the last to the first, so the functions from files are shown above the built-ins,
    // which were collected first.
    for (int c = n - 1; c >= 0; --c) {
        const CodeItem *f = candidates[size_t(c)];
        const bool method = f->methodClass != nullptr;
        if (call->kind == Method && !method)
            continue;
        if (call->kind == Constructor) {
            // All constructors share one name, so the class is what tells them apart. Just the
            // last segment is compared, as the imports are not applied to the name at the call.
            const CodeItem *owner = f->methodClass ? f->methodClass->owner() : nullptr;
            if (!owner || shortClassKey(owner->name) != shortClassKey(constructorClass))
                continue;
        }
        int count = 0;
        for (const CodeItem *p = f->firstParam; p; p = p->nextSame)
            ++count;
        // With two parameters and two commas the caret is in a third argument, so this signature
        // cannot be meant. Functions without parameters stay and are shown with "void".
        if (count > 0 && commas >= count)
            continue;
        ParamHintLine line;
        if (f->methodClass && f->methodClass->owner())
            line.className = QString::fromUtf8(f->methodClass->owner()->name);
        line.functionName = QString::fromUtf8(f->name);
        for (const CodeItem *p = f->firstParam; p; p = p->nextSame) {
            QString name = QString::fromUtf8(p->name);
            if (!name.contains(u'$'))
                name.prepend(u'$');
            QString text;
            // Optional parameters stand in brackets, with the default if it is known: "[$x='5']".
            if (p->optional() || p->defaultValue)
                text = p->defaultValue ? QStringLiteral("[%1='%2']").arg(
                           name, QString::fromUtf8(p->defaultValue->name))
                                       : QStringLiteral("[%1]").arg(name);
            else
                text = name;
            text.replace(u'"', u'\'');
            line.params << text;
        }
        // "void" is a filler and no parameter, so nothing is highlighted for it.
        if (line.params.isEmpty())
            line.params << QStringLiteral("void");
        else
            line.highlight = std::min(commas, int(line.params.size()) - 1);
        // The same signature can come from several files; comparing the finished text shows it
        // once.
        const QString plain = line.plain();
        if (seen.contains(plain))
            continue;
        seen.insert(plain);
        lines.push_back(line);
        // Runs parallel to `lines`, so that index k below finds the function, and its doc comment,
        // that belongs to a line.
        shown.push_back(f);
    }
    const bool withDoc = (m_context.options & ccoPhpShowDescInParamHint) != 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        hint.lines.push_back(lines[k]);
        const CodeItem *f = shown[k];
        if (!withDoc || !f->doc)
            continue;
        QString doc = QString::fromUtf8(f->doc->name);
        // Without the multiline option "^" and "$" mean the ends of the complete text, so the
        // comment signs are removed there and not inside it.
        doc.remove(QRegularExpression(QStringLiteral("^\\s*/\\*\\*|\\*/\\s*$")));
        QStringList docLines;
        for (QString l : doc.split(u'\n')) {
            // Takes off the star that leads the lines of a doc comment; lines that are empty after
            // that are dropped.
            l = l.trimmed();
            if (l.startsWith(u'*'))
                l = l.mid(1).trimmed();
            if (!l.isEmpty())
                docLines << l;
        }
        if (docLines.isEmpty())
            continue;
        // With one or two signatures there is room for the doc comment line by line. From three on
        // it is joined into one line each, cut to 117 characters plus "...", so 120 at most.
        if (lines.size() < 3) {
            for (const QString &l : docLines) {
                ParamHintLine d;
                d.description = true;
                d.text = l;
                hint.lines.push_back(d);
            }
        } else {
            QString one = docLines.join(QStringLiteral(" / "));
            if (one.size() > 120)
                one = one.left(117) + QStringLiteral("...");
            ParamHintLine d;
            d.description = true;
            d.text = one;
            hint.lines.push_back(d);
        }
    }
    return hint;
}

} // namespace tessellon
