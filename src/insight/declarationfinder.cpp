/*
 * Finds where the thing under a caret is declared. The lexer's token at the caret decides first: a
 * markup attribute value becomes a selector look-up and a PHP string becomes a file path. Anything
 * else goes on to a look-up that reads the word and its surroundings from the raw line, refreshes
 * the model, and then searches for a member, a variable or a plain name. The look-ups gather code
 * items, and one shared last step turns these into targets and drops repeated places. The context
 * behind this lives for one request, because it caches container pointers and the places already
 * answered.
 */
#include "insight/declarationfinder.h"

#include "insight/codeinsight_p.h"
#include "insight/codemanager.h"
#include "insight/log.h"
#include "insight/weblexer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace tessellon {

namespace {

// Ancestors are followed this deep, so that `class A extends B` / `class B extends A` ends.
constexpr int kMaxAncestorDepth = 64;

// Works on UTF-16 units, so both halves of a surrogate pair pass through the 0x80 test and a name
// is not cut in the middle of such a character. A digit passes too, so a number under the caret is
// also taken as a word.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

// Start and length are 0-based columns within one line. `valid` stays false when no token covers
// the column, as on an empty line, and the other fields then mean nothing.
struct TokenSpan {
    WebTokenKind kind = WebTokenKind::EndOfLine;
    WebLanguage language = WebLanguage::Markup;
    int start = 0;
    int length = 0;
    bool valid = false;
};

// The token that covers `column` of `line` (the lexer runs from the top of the document, as
// the highlighter does).
TokenSpan tokenCovering(const CompletionRequest &request, const WebLexerOptions &options,
                        int column)
{
    TokenSpan out;
    WebLexer lexer(options);
    lexer.setStartMode(request.startMode);
    lexer.resetRange();
    // Lines above the caret are lexed too because the state at a line's start depends on them, for
    // instance inside a comment or string opened earlier. The caller must have checked that
    // `request.line` is a valid index.
    for (int l = 0; l <= request.line; ++l) {
        lexer.setLine(request.lines[l], l);
        while (!lexer.eol()) {
            if (l == request.line) {
                const int start = lexer.tokenStart();
                const int end = start + lexer.tokenLength();
                // The end is exclusive: a token at column 4 with length 3 covers 4, 5 and 6, and
                // column 7 belongs to the next one.
                if (start <= column && column < end) {
                    out.kind = lexer.tokenKind();
                    out.language = lexer.language();
                    out.start = start;
                    out.length = lexer.tokenLength();
                    out.valid = true;
                    return out;
                }
            }
            lexer.next();
        }
    }
    return out;
}

// The kind test must come before the cast, since a `static_cast` checks nothing at run time and
// the parent and trait data exist only in this container type.
const CodePhpClassContainer *classContainer(const CodeItem *cls)
{
    if (!cls || !cls->container || !isClassLikeKind(cls->kind))
        return nullptr;
    return static_cast<const CodePhpClassContainer *>(cls->container);
}

// Accepts interfaces as well and exposes just the part they share with classes. Member searches
// use this for the lists and `classContainer` for traits and the parent.
const CodePhpInterfaceContainer *typeContainer(const CodeItem *cls)
{
    if (!cls || !cls->container)
        return nullptr;
    if (!isClassLikeKind(cls->kind) && cls->kind != CodeItemKind::Interface)
        return nullptr;
    return static_cast<const CodePhpInterfaceContainer *>(cls->container);
}

// A class name written in the declaration file of `context`, qualified with a leading "\".
QByteArray resolvedFrom(const CodeItem *context, const QByteArray &name)
{
    // Without a file container there are no imports or namespace to apply, so "Foo" becomes
    // "\Foo". Otherwise the name is resolved at the place where `context` is declared, so the
    // imports of that file count and not those of the file being edited.
    if (!context || !context->fileContainer)
        return name.startsWith('\\') ? name : '\\' + name;
    return '\\' + context->fileContainer->resolveName(name, CodeImportClass,
                                                       CodePos{context->x, context->y});
}

bool sameName(const QByteArray &a, const QByteArray &b, bool noCase)
{
    return noCase ? a.compare(b, Qt::CaseInsensitive) == 0 : a == b;
}

// "App\Http\Kernel" gives "Kernel"; a name without a backslash comes back whole.
QByteArray lastSegment(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('\\');
    return slash >= 0 ? name.mid(slash + 1) : name;
}

} // namespace

// `member` is what separates a method from a function and a property from a variable, as each pair
// shares one item kind. Kinds without a case here become "other".
QString declarationKindName(const DeclarationTarget &t)
{
    switch (t.kind) {
    case CodeItemKind::Function: return t.member ? QStringLiteral("method")
                                                 : QStringLiteral("function");
    case CodeItemKind::Class: return QStringLiteral("class");
    case CodeItemKind::Interface: return QStringLiteral("interface");
    case CodeItemKind::Trait: return QStringLiteral("trait");
    case CodeItemKind::Enum: return QStringLiteral("enum");
    case CodeItemKind::Constant: return QStringLiteral("constant");
    case CodeItemKind::EnumCase: return QStringLiteral("enum-case");
    case CodeItemKind::Variable: return t.member ? QStringLiteral("property")
                                                 : QStringLiteral("variable");
    case CodeItemKind::Parameter: return QStringLiteral("parameter");
    case CodeItemKind::CssClass:
    case CodeItemKind::CssId: return QStringLiteral("selector");
    case CodeItemKind::Include: return QStringLiteral("file");
    default: return QStringLiteral("other");
    }
}

// What one look-up shares: the model view, the request and the file names of containers.
struct DeclarationFinder::Context {
    PhpModelView *model = nullptr;
    const CompletionRequest *request = nullptr;
    CodePos pos;                                    // 1-based caret
    // Kept apart from `files` so that a map that turned out empty is not built again for each
    // item.
    bool filesMapped = false;
    QHash<const CodeFileContainer *, QString> files;
    QSet<QString> seen;                             // "file:line:column" already answered
};

// `manager` may be null, in which case selector targets and the names of other files are missing.
// `engine` is used without a test and must outlive the finder.
DeclarationFinder::DeclarationFinder(CodeManager *manager, CodeInsightEngine *engine)
    : m_manager(manager)
    , m_engine(engine)
{
}

QString DeclarationFinder::resolveQuotedPath(const QString &documentPath, const QString &written)
{
    QString path = written;
    path.replace(u'\\', u'/');
    if (documentPath.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        const int hostEnd = documentPath.indexOf(u'/', 6);
        if (path.startsWith(u'/'))
            return (hostEnd < 0 ? documentPath : documentPath.left(hostEnd)) + path;
        const int slash = documentPath.lastIndexOf(u'/');
        QString folder = slash >= 6 ? documentPath.left(slash) : documentPath;
        return folder + u'/' + path;
    }
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    const QString start = QFileInfo(documentPath).absolutePath();
    // Tries the document's folder and then each one above it. For "/w/app/a.php" and "inc/b.php"
    // the candidates are "/w/app/inc/b.php", "/w/inc/b.php" and "/inc/b.php"; the nearest existing
    // file wins.
    QDir dir(start);
    for (;;) {
        const QString candidate = QDir::cleanPath(dir.absoluteFilePath(path));
        if (QFileInfo(candidate).isFile())
            return candidate;
        // Ends at the root, or earlier when `cdUp` fails, which it does if the parent folder
        // cannot be entered. Without the second test the loop could stay on one folder forever.
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    // Nothing exists, so the path beside the document is returned. Callers therefore get a path
    // that may name no file.
    return QDir::cleanPath(QDir(start).absoluteFilePath(path));
}

DeclarationAnswer DeclarationFinder::find(const CompletionRequest &request)
{
    DeclarationAnswer answer;
    if (request.line < 0 || request.line >= request.lines.size())
        return answer;
    const QString &line = request.lines[request.line];
    // The upper bound is the line's size and not the last index, as a caret can stand behind the
    // last character.
    const int column = std::clamp(request.column, 0, int(line.size()));
    const WebLexerOptions options = m_engine->model()->lexerOptions();

    // The token under the caret decides first: selectors and quoted paths are not words.
    const int probe = column < line.size() ? column : std::max(0, column - 1);
    // At the line's end the probe steps back one column, so a token that the caret has just passed
    // is still found: in a line of 10 characters, caret 10 probes column 9.
    const TokenSpan token = tokenCovering(request, options, probe);
    if (token.valid && (token.kind == WebTokenKind::MLTagKeyValue
                        || token.kind == WebTokenKind::MLTagKeyValueQuoted)) {
        QString text = line.mid(token.start, token.length);
        if (token.kind == WebTokenKind::MLTagKeyValueQuoted && text.size() >= 2)
            text = text.mid(1, text.size() - 2);
        // A class attribute lists several names: the one under the caret is meant.
        if (text.contains(u' ')) {
            // Turns the line column into an index into the unquoted text. With the value "btn big"
            // in quotes starting at column 10 and the probe at 16, the offset is 16 - 10 - 1 = 5,
            // which lies in "big". On the opening quote it is -1, which the clamp raises to 0.
            const int offset = probe - token.start
                               - (token.kind == WebTokenKind::MLTagKeyValueQuoted ? 1 : 0);
            int b = std::clamp(offset, 0, int(text.size()));
            int e = b;
            // With the offset on a space, the word that ends there is taken; between two spaces
            // the result is empty and no search is made.
            while (b > 0 && !text[b - 1].isSpace())
                --b;
            while (e < text.size() && !text[e].isSpace())
                ++e;
            text = text.mid(b, e - b);
        }
        answer.type = DeclarationAnswer::Selector;
        answer.text = text;
        if (m_manager && !text.isEmpty()) {
            std::vector<CodeSearchRec> recs;
            m_manager->findCssSelectors(text, recs);
            for (const CodeSearchRec &r : recs) {
                DeclarationTarget t;
                t.fileName = r.fileName;
                t.line = r.y;
                t.column = r.x;
                // A record can come without an item, and it then counts as a class selector.
                t.kind = r.item ? r.item->kind : CodeItemKind::CssClass;
                t.name = r.name;
                t.qualifiedName = (t.kind == CodeItemKind::CssId ? "#" : ".") + r.name;
                answer.targets.push_back(t);
            }
        }
        return answer;
    }
    if (token.valid && token.kind == WebTokenKind::PhpString) {
        // Each end is tested by itself, because a string that runs over a line break has only one
        // of its quotes, or neither, on this line.
        QString text = line.mid(token.start, token.length);
        if (text.startsWith(u'\'') || text.startsWith(u'"'))
            text.remove(0, 1);
        if (text.endsWith(u'\'') || text.endsWith(u'"'))
            text.chop(1);
        if (text.isEmpty())
            return answer;
        answer.type = DeclarationAnswer::FilePath;
        answer.text = text;
        DeclarationTarget t;
        t.fileName = resolveQuotedPath(request.fileName, text);
        // A file has no declaration line, so the target is its very start.
        t.line = 1;
        t.column = 1;
        t.kind = CodeItemKind::Include;
        t.name = text.toUtf8();
        t.qualifiedName = t.fileName.toUtf8();
        answer.targets.push_back(t);
        return answer;
    }

    Context cx;
    cx.model = m_engine->model();
    cx.request = &request;
    findCode(request, cx, answer);
    return answer;
}

void DeclarationFinder::findCode(const CompletionRequest &request, Context &cx,
                                 DeclarationAnswer &answer)
{
    const QString &line = request.lines[request.line];
    int column = std::clamp(request.column, 0, int(line.size()));
    // The word under the caret, or the one the caret ends; "$" belongs to the name after it.
    if (column < line.size() && line[column] == u'$')
        ++column;
    // A caret directly behind a word still means that word, so "foo|(" looks up "foo".
    if ((column >= line.size() || !isNameChar(line[column])) && column > 0
        && isNameChar(line[column - 1]))
        --column;
    if (column >= line.size() || !isNameChar(line[column]))
        return;
    int b = column;
    int e = column;
    // Only the left scan crosses backslashes. In "App\Http\Kernel" a caret in "Kernel" gives the
    // full name, while one in "Http" gives "App\Http", the part up to the caret's segment.
    while (b > 0 && (isNameChar(line[b - 1]) || line[b - 1] == u'\\'))
        --b;
    while (e < line.size() && isNameChar(line[e]))
        ++e;
    QByteArray word = line.mid(b, e - b).toUtf8();
    if (word.isEmpty() || word == "\\")
        return;
    // Remembered because a name written with a backslash gets no second try in the global
    // namespace, as in PHP.
    const bool qualified = word.contains('\\');
    const QByteArray shortWord = lastSegment(word);
    answer.type = DeclarationAnswer::Code;
    answer.word = shortWord;

    // What stands around the word: "$", "->", "::" before it, "(" after it.
    QString before = line.left(b).trimmed();
    // When the word opens its line, the nearest non-blank line among the three above supplies the
    // context, so "$a->" at the end of one line still marks the name on the next as a member.
    for (int l = request.line - 1; before.isEmpty() && l >= 0 && l >= request.line - 3; --l)
        before = request.lines[l].trimmed();
    int a = e;
    while (a < line.size() && line[a].isSpace())
        ++a;
    const bool call = a < line.size() && line[a] == u'(';
    // The tests build on each other. "Foo::$bar" is both a variable and a double-colon member, so
    // it means a static property. "$a->$b" is not an arrow member, since the name there is held by
    // the variable $b. "?->" also ends in "->" and counts as an arrow.
    const bool variable = before.endsWith(u'$');
    const QString beforeVar = variable ? before.left(before.size() - 1).trimmed() : before;
    const bool arrow = !variable && beforeVar.endsWith(QLatin1String("->"));
    const bool doubleColon = beforeVar.endsWith(QLatin1String("::"));
    // The word before this one on the same line, in lower case, such as "new" or "function". In
    // "$foo" the scan stops at the "$" and leaves it empty.
    QString prevWord;
    {
        int k = b - 1;
        while (k >= 0 && line[k].isSpace())
            --k;
        const int pe = k + 1;
        while (k >= 0 && isNameChar(line[k]))
            --k;
        prevWord = line.mid(k + 1, pe - k - 1).toLower();
    }

    CompletionRequest atEnd = request;
    // The caret is moved to the end of the word so that the inference works from the complete
    // name, wherever in it the user clicked.
    atEnd.column = e;
    atEnd.typed = QChar(0);
    // Must run before `fresh()` and the scope look-up: the items and scopes used below belong to
    // the container that this call brings up to date.
    cx.model->refresh(atEnd);
    cx.pos = CodePos{b + 1, request.line + 1};
    CodeFileContainer *fresh = cx.model->fresh();
    const std::vector<CodeContainer *> scopes = CodeContainer::scopesAt(fresh, cx.pos);
    const CodeItem *currentClass = nullptr;
    // Walks from the innermost scope outwards, so inside a method body this still finds the class
    // around it.
    for (auto it = scopes.rbegin(); it != scopes.rend() && !currentClass; ++it)
        if ((*it)->type() == CodeContainerType::Class
            || (*it)->type() == CodeContainerType::Interface)
            currentClass = static_cast<CodePhpFunctionContainer *>(*it)->owner();
    // True only when the class is itself the innermost scope. In a method body it is false, which
    // keeps a `case` of a switch there apart from an enum case.
    const bool inClassBody = !scopes.empty()
                             && (scopes.back()->type() == CodeContainerType::Class
                                 || scopes.back()->type() == CodeContainerType::Interface);

    std::vector<const CodeItem *> found;
    std::vector<const CodeItem *> owners;
    // `owners` is filled by member searches alone, so a missing entry means no owner. The result
    // depends on targets and not on `found`: items without a place to go to are dropped, and the
    // caller then carries on searching.
    auto answerFound = [&]() {
        for (size_t i = 0; i < found.size(); ++i)
            addItem(cx, found[i], i < owners.size() ? owners[i] : nullptr, answer);
        return !answer.targets.empty();
    };

    if (arrow || doubleColon) {
        // A member: the type inference of completion tells what the chain before it is.
        QByteArray connector;
        const CaretToken caretToken = m_engine->tokenAt(atEnd);
        std::vector<const CodeItem *> classes =
            m_engine->php()->receiverAt(atEnd, caretToken, &connector);
        // "Foo::class" names the class itself.
        if (doubleColon && !variable && word.compare("class", Qt::CaseInsensitive) == 0) {
            for (const CodeItem *c : classes)
                addItem(cx, c, nullptr, answer);
            return;
        }
        // The spelling picks the list: "->x" and "::$x" search properties, "x(" methods and "::X"
        // constants. Only method names ignore case.
        int listId = CodeContainer::Variables;
        bool noCase = false;
        if (call) {
            listId = CodeContainer::Functions;
            noCase = true;
        } else if (doubleColon && !variable) {
            listId = CodeContainer::Constants;
        }
        if (!classes.empty()) {
            findMember(cx, classes, shortWord, listId, noCase, found, owners);
            // A method named without a call ("[$this, 'name']" style callables aside).
            if (found.empty() && !call && listId == CodeContainer::Variables)
                findMember(cx, classes, shortWord, CodeContainer::Functions, true, found,
                           owners);
            if (answerFound())
                return;
        }
        // The receiver is unknown: every member of that name is a candidate.
        anyMember(cx, shortWord, listId, noCase, answer);
        // Ends here even without a hit, so a member name is never looked up as a plain name.
        return;
    }

    if (variable) {
        if (word == "this") {
            if (currentClass)
                addItem(cx, currentClass, nullptr, answer);
            return;
        }
        // The innermost scope that declares it, its first occurrence.
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            // Within one scope parameters go before variables, so a parameter assigned again in
            // the body still leads to the signature.
            for (auto id : {CodeContainer::Arguments, CodeContainer::Variables}) {
                const CodeItemSortedList *list = (*it)->list(id);
                int index = 0;
                if (!list || !list->find(word, &index))
                    continue;
                const CodeItem *best = nullptr;
                for (const CodeItem *v = list->get(index); v; v = v->nextSame)
                    if (v->y > 0 && (!best || v->y < best->y
                                     || (v->y == best->y && v->x < best->x)))
                        best = v;
                if (best) {
                    addItem(cx, best, nullptr, answer);
                    return;
                }
            }
            // Functions do not see the variables of the scopes around them.
            if ((*it)->type() == CodeContainerType::Function)
                break;
        }
        // Also reached when the walk stopped at a function. File-level variables of that name are
        // then offered from the files the model visits.
        findTopLevel(cx, CodeContainer::Variables, word, false, found);
        if (answerFound())
            return;
    } else {
        const QByteArray lower = word.toLower();
        if (lower == "self" || lower == "static") {
            if (currentClass)
                addItem(cx, currentClass, nullptr, answer);
            return;
        }
        if (lower == "parent") {
            if (const CodePhpClassContainer *c = classContainer(currentClass))
                for (const CodeItem *p : cx.model->findClasses(
                         resolvedFrom(currentClass, c->parentName)))
                    addItem(cx, p, nullptr, answer);
            return;
        }
        // A top-level "use" names fully qualified things; a "use" in a class body a trait.
        const QString trimmed = line.trimmed();
        // The `inClassBody` test matters because trait names in a class body follow the normal
        // name resolution.
        const bool importLine = !inClassBody
                                && trimmed.startsWith(QLatin1String("use "), Qt::CaseInsensitive);
        // Import names are already complete. Resolving "App\Foo" on a `use` line inside the
        // namespace Lib would put Lib in front of it. The leading backslash is dropped to match
        // the form of `qualifiedName()`.
        auto resolve = [&](CodeImportKind kind) {
            if (importLine)
                return word.startsWith('\\') ? word.mid(1) : word;
            return fresh->resolveName(word, kind, cx.pos);
        };
        auto findClass = [&]() {
            const QByteArray q = resolve(CodeImportClass);
            // The candidates are narrowed to those whose full name equals `q` in any case; the
            // whole set is kept only when none does.
            std::vector<const CodeItem *> all = cx.model->findClasses('\\' + q);
            for (const CodeItem *c : all)
                if (c->qualifiedName().compare(q, Qt::CaseInsensitive) == 0)
                    found.push_back(c);
            // A namespace the model does not know: the classes of the short name.
            if (found.empty())
                found = all;
        };
        auto findFunction = [&]() {
            const QByteArray q = resolve(CodeImportFunction);
            findTopLevel(cx, CodeContainer::Functions, q, true, found);
            // PHP falls back to the global function of that name.
            if (found.empty() && !qualified && q != word)
                findTopLevel(cx, CodeContainer::Functions, word, true, found);
        };
        auto findConstant = [&]() {
            // In the namespace App, "LIMIT" is tried as "App\LIMIT" and then as "LIMIT". When both
            // spellings are equal the second search would only repeat the first, so it is skipped.
            // Unlike functions, constants are compared with case.
            const QByteArray q = resolve(CodeImportConstant);
            findTopLevel(cx, CodeContainer::Constants, q, false, found);
            if (found.empty() && !qualified && q != word)
                findTopLevel(cx, CodeContainer::Constants, word, false, found);
        };
        // A function is tried first, but a name before "(" can also be a class, as in an attribute
        // with arguments. After `new` it cannot be a function, so that case goes to the general
        // search below.
        if (call && prevWord != QLatin1String("new") && prevWord != QLatin1String("function")) {
            findFunction();
            if (found.empty())
                findClass();
        } else if (prevWord == QLatin1String("function")) {
            // The name of a declaration: a method leads to itself.
            if (inClassBody && currentClass)
                findMember(cx, {currentClass}, shortWord, CodeContainer::Functions, true, found,
                           owners);
            else
                findFunction();
        } else if (prevWord == QLatin1String("const") && inClassBody && currentClass) {
            findMember(cx, {currentClass}, shortWord, CodeContainer::Constants, false, found,
                       owners);
        } else if (prevWord == QLatin1String("case") && inClassBody && currentClass) {
            // Enum cases are searched in the same list as constants.
            findMember(cx, {currentClass}, shortWord, CodeContainer::Constants, false, found,
                       owners);
        } else {
            // A bare name does not tell its meaning, so the order decides: a class hides a
            // constant of the same name, and a constant hides a function.
            findClass();
            if (found.empty())
                findConstant();
            if (found.empty())
                findFunction();
        }
        if (answerFound())
            return;
    }

    // Nothing of that meaning: every declaration of the word, for the user to choose from.
    answer.fallback = true;
    const bool isVar = variable;
    cx.model->forEachFile([&](const CodeFileContainer *file) {
        // The file goes first with no owner, followed by each class or interface that has a
        // container. The owner is carried along so that a hit inside it is shown as its member.
        std::vector<std::pair<const CodeContainer *, const CodeItem *>> containers{
            {file, nullptr}};
        for (auto id : {CodeContainer::Classes, CodeContainer::Interfaces})
            if (const CodeItemSortedList *l = file->list(id))
                for (CodeItem *first : l->items())
                    for (CodeItem *i = first; i; i = i->nextSame)
                        if (i->container)
                            containers.push_back({i->container, i});
        for (const auto &[c, owner] : containers)
            for (auto id : {CodeContainer::Functions, CodeContainer::Classes,
                            CodeContainer::Interfaces, CodeContainer::Constants,
                            CodeContainer::Variables}) {
                // A word with "$" searches the variable lists alone, and any other word searches
                // all lists but those.
                if (isVar != (id == CodeContainer::Variables))
                    continue;
                const CodeItemSortedList *l = c->list(id);
                if (!l)
                    continue;
                const bool noCase = id == CodeContainer::Functions
                                    || id == CodeContainer::Classes
                                    || id == CodeContainer::Interfaces;
                for (CodeItem *first : l->items())
                    if (sameName(first->name, shortWord, noCase))
                        for (CodeItem *i = first; i; i = i->nextSame)
                            addItem(cx, i, owner, answer);
            }
    });
}

void DeclarationFinder::findMember(Context &cx, const std::vector<const CodeItem *> &classes,
                                   const QByteArray &name, int listId, bool noCase,
                                   std::vector<const CodeItem *> &found,
                                   std::vector<const CodeItem *> &owners)
{
    // Breadth first over the class, its traits, parent and interfaces: the nearest
    // declaration wins, as PHP's own look-up does.
    QSet<const void *> visited;
    std::vector<std::pair<const CodeItem *, int>> queue;
    for (const CodeItem *c : classes)
        queue.push_back({c, 0});
    for (size_t q = 0; q < queue.size(); ++q) {
        // The pair is copied on purpose: the pushes below can reallocate the queue, which would
        // leave a reference dangling.
        const auto [cls, depth] = queue[q];
        const CodePhpInterfaceContainer *c = typeContainer(cls);
        // Visited containers are skipped, which ends cycles and keeps an interface reached by two
        // routes from being searched twice. A null container means an item with no body to search.
        if (!c || depth > kMaxAncestorDepth || visited.contains(c))
            continue;
        visited.insert(c);
        if (const CodeItemSortedList *list = c->list(CodeContainer::ListId(listId))) {
            const CodeItem *hit = nullptr;
            int index = 0;
            // `find` serves the exact comparison; a search that ignores case goes through the
            // whole list instead.
            if (!noCase && list->find(name, &index)) {
                hit = list->get(index);
            } else if (noCase) {
                for (const CodeItem *i : list->items())
                    if (sameName(i->name, name, true)) {
                        hit = i;
                        break;
                    }
            }
            if (hit) {
                found.push_back(hit);
                owners.push_back(cls);
                // The first hit ends the whole search, so a receiver that may be one of several
                // classes still gives a single declaration.
                return;
            }
        }
        // The push order is the precedence within a level: traits, then the parent, then
        // interfaces. A trait's method therefore hides an inherited one. The names are resolved
        // from `cls`, since they were written in its file.
        if (const CodePhpClassContainer *cc = classContainer(cls)) {
            for (const QByteArray &t : cc->traitNames())
                for (const CodeItem *p : cx.model->findClasses(resolvedFrom(cls, t)))
                    queue.push_back({p, depth + 1});
            if (!cc->parentName.isEmpty())
                for (const CodeItem *p : cx.model->findClasses(resolvedFrom(cls, cc->parentName)))
                    queue.push_back({p, depth + 1});
        }
        for (const QByteArray &i : c->interfaceNames())
            for (const CodeItem *p : cx.model->findClasses(resolvedFrom(cls, i)))
                queue.push_back({p, depth + 1});
    }
}

// Lists are searched by the short name, and each candidate is then compared by its full name: for
// "App\run" the key is "run" and an item "Lib\run" is rejected. Matches from all visited files are
// collected, not just the first.
void DeclarationFinder::findTopLevel(Context &cx, int listId, const QByteArray &qualified,
                                     bool noCase, std::vector<const CodeItem *> &found)
{
    const QByteArray shortName = lastSegment(qualified);
    const QByteArray wanted = qualified.startsWith('\\') ? qualified.mid(1) : qualified;
    cx.model->forEachFile([&](const CodeFileContainer *file) {
        const CodeItemSortedList *list = file->list(CodeContainer::ListId(listId));
        if (!list)
            return;
        auto take = [&](const CodeItem *first) {
            for (const CodeItem *i = first; i; i = i->nextSame)
                if (sameName(i->qualifiedName(), wanted, noCase))
                    found.push_back(i);
        };
        int index = 0;
        if (!noCase) {
            if (list->find(shortName, &index))
                take(list->get(index));
            return;
        }
        // The size test is a cheap filter ahead of the comparison. It loses nothing, as ignoring
        // case here does not change the number of bytes.
        for (const CodeItem *first : list->items())
            if (first->name.size() == shortName.size() && sameName(first->name, shortName, true))
                take(first);
    });
}

// Looks only at what a class lists itself and does not follow its ancestors, so the class shown
// with a hit is the one that declares it.
void DeclarationFinder::anyMember(Context &cx, const QByteArray &name, int listId, bool noCase,
                                  DeclarationAnswer &answer)
{
    cx.model->forEachClass([&](const CodeItem *cls) {
        const CodePhpInterfaceContainer *c = typeContainer(cls);
        if (!c)
            return;
        if (const CodeItemSortedList *list = c->list(CodeContainer::ListId(listId)))
            for (const CodeItem *first : list->items())
                if (sameName(first->name, name, noCase))
                    addItem(cx, first, cls, answer);
    });
}

QString DeclarationFinder::fileOf(Context &cx, const CodeItem *item)
{
    if (!item->fileContainer)
        return {};
    // The freshly read container is recognised by its address and takes the request's file name;
    // containers of other files get theirs from the manager's map.
    if (item->fileContainer == cx.model->fresh())
        return cx.request->fileName;
    // The map is built at the first item that needs it, so a look-up answered within the edited
    // file never pays for it.
    if (!cx.filesMapped) {
        cx.filesMapped = true;
        if (m_manager)
            m_manager->forEachParsedFile([&](const QString &name, const CodeFileContainer *c) {
                cx.files.insert(c, name);
            });
    }
    // An unknown container gives an empty name, which makes `addItem` drop the item.
    return cx.files.value(item->fileContainer);
}

void DeclarationFinder::addItem(Context &cx, const CodeItem *item, const CodeItem *owner,
                                DeclarationAnswer &answer)
{
    if (!item || item->y <= 0)
        return;
    DeclarationTarget t;
    t.fileName = fileOf(cx, item);
    if (t.fileName.isEmpty())
        return; // built-ins have no place to go to
    // The place is the identity, not the item pointer, so two routes to "a.php:10:5" yield one
    // target, described by whichever came first.
    const QString key = t.fileName + u':' + QString::number(item->y) + u':'
                        + QString::number(item->x);
    if (cx.seen.contains(key))
        return;
    cx.seen.insert(key);
    t.line = item->y;
    t.column = item->x;
    t.kind = item->kind;
    t.name = item->name;
    const bool isVar = item->kind == CodeItemKind::Variable
                       || item->kind == CodeItemKind::Parameter;
    const QByteArray shown = isVar ? '$' + item->name : item->name;
    // A class or interface found inside a container is shown under its own name, not as a member
    // of the owner.
    t.member = owner && !isClassLikeKind(item->kind) && item->kind != CodeItemKind::Interface;
    // Gives "App\User::$name" for a property, "$x" for a plain variable or parameter, and
    // "App\run" for a function.
    t.qualifiedName = t.member ? owner->qualifiedName() + "::" + shown
                               : isVar ? shown : item->qualifiedName();
    answer.targets.push_back(t);
}

} // namespace tessellon
