/*
 * Works out where declarations lie in a parsed PHP file and builds doc comment blocks for them.
 * Every entry point takes a CodeFileContainer, gathers items from its lists as raw pointers and
 * turns their 1-based x and y into caret stops or insertions. The functions for a single
 * declaration pick the nearest start at or before the caret, then run a lexer over the text to see
 * whether the caret is still inside the body. Those for a whole file skip that scan and return
 * insertions from the bottom up. The lines passed in must be the text the model was parsed from,
 * and the container must stay alive during the call, as it does inside CodeManager::withFile.
 */
#include "insight/codenavigator.h"

#include <algorithm>

namespace tessellon {

namespace {

// Strict order by row, then by column. Equal positions are not before each other; std::sort needs
// that, and the caret checks below use it to treat a caret exactly on a boundary as inside.
bool before(CodePos a, CodePos b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Appends without clearing, so callers can gather several lists into one vector. A missing list
// adds nothing.
void firstOfChains(const CodeItemSortedList *list, std::vector<const CodeItem *> &out)
{
    if (!list)
        return;
    for (const CodeItem *i : list->items())
        out.push_back(i);
}

// Classes come first, then interfaces if asked for. The file must not be null; the public
// functions check that before calling.
std::vector<const CodeItem *> fileClasses(const CodeFileContainer *file, bool interfaces)
{
    std::vector<const CodeItem *> out;
    firstOfChains(file->list(CodeContainer::Classes), out);
    if (interfaces)
        firstOfChains(file->list(CodeContainer::Interfaces), out);
    return out;
}

// Paired by index with kModifierFlags below; functionStart walks both with a fixed count of six,
// so a new modifier needs a change in all three places.
const char *const kModifiers[] = {"public", "protected", "private", "static", "abstract",
                                  "final"};
const uint8_t kModifierFlags[] = {CodeFlagPublic, CodeFlagProtected, CodeFlagPrivate,
                                  CodeFlagStatic, CodeFlagAbstract, CodeFlagFinal};

// Where a declaration's text starts: its name less the keyword and the modifiers before it.
CodePos functionStart(const CodeItem *f)
{
    // Steps back over "function " (9 characters), then over each modifier and one space. For
    // "public static function foo" at column 1 the name is at 24: 24 - 9 = 15, less 7 for "public
    // " is 8, less 7 for "static " is 1. The sum assumes single spaces and one row.
    int x = f->x - 9;
    uint8_t flags = f->flags;
    // A method with no visibility flag is measured as if "public" were written.
    if (f->isMethod() && !(flags & CodeFlagVisibility))
        flags |= CodeFlagPublic;
    for (int i = 0; i < 6; ++i)
        if (flags & kModifierFlags[i])
            x -= int(qstrlen(kModifiers[i])) + 1;
    return CodePos{x, f->y};
}

CodePos classStart(const CodeItem *c)
{
    // "class " takes 6 characters. In "abstract class A" the name is at column 16, so 16 - 6 - 9
    // gives column 1.
    int x = c->x - 6;
    // The kind is tested first because the static_cast below is valid only for class-like
    // containers.
    if (c->container && isClassLikeKind(c->kind)) {
        const auto *cc = static_cast<const CodePhpClassContainer *>(c->container);
        if (cc->modifier == 1)
            x -= 9;
        else if (cc->modifier == 2)
            x -= 6;
    }
    return CodePos{x, c->y};
}

// The end of the body that follows the name of `item`: the brace that closes the first one
// opened after the name. `returns` tells whether a `return` came on the way.
CodePos bodyEnd(const QStringList &lines, const CodeItem *item, const WebLexerOptions &options,
                WebStartMode mode, bool *returns)
{
    // Lexing starts at the first line rather than at the item, because whether a token is PHP
    // depends on the text before it.
    WebLexer lexer(options);
    lexer.setStartMode(mode);
    lexer.resetRange();
    int depth = 0;
    bool started = false;
    if (returns)
        *returns = false;
    for (int l = 0; l < lines.size(); ++l) {
        lexer.setLine(lines[l], l);
        for (; !lexer.eol(); lexer.next()) {
            if (!started) {
                // Item positions count from 1, lexer lines and token starts from 0. A name of 3
                // characters at column 10 lets counting begin with a token at column 13 or later,
                // so braces and returns ahead of the name are ignored.
                if (l + 1 == item->y && lexer.tokenStart() + 1 >= item->x + int(item->name.size()))
                    started = true;
                else
                    continue;
            }
            // Braces in markup, styles or scripts between PHP sections must not change the depth.
            if (!isPhpLanguage(lexer.language()))
                continue;
            if (lexer.tokenKind() == WebTokenKind::PhpSymbol) {
                if (lexer.phpSymbol() == PhpSymBraceOpen) {
                    // For "{ if (a) { } }" the depth runs 1, 2, 1, 0, and the last brace is the
                    // answer. The depth > 0 test ignores a closing brace that comes before any
                    // opening one.
                    ++depth;
                } else if (lexer.phpSymbol() == PhpSymBraceClose && depth > 0 && --depth == 0) {
                    return CodePos{lexer.tokenStart() + 1, l + 1};
                }
            } else if (returns && lexer.tokenKind() == WebTokenKind::PhpKey
                       && lexer.phpKeyword() == PhpKwReturn) {
                *returns = true;
            }
        }
    }
    // Without a closing brace the body is taken to run past the last line, so no caret within the
    // text lies after it.
    return CodePos{1, int(lines.size()) + 1};
}

// Leading characters up to code 32, which covers spaces and tabs, copied as they are so that mixed
// indentation survives. A row outside the text gives an empty indent.
QString indentOf(const QStringList &lines, int line)
{
    if (line < 1 || line > lines.size())
        return {};
    const QString &text = lines[line - 1];
    int i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    return text.left(i);
}

// Each comment line gets the indent of the row holding the item's name, which is also the row
// recorded for the insertion.
DocInsertion insertion(const QStringList &lines, const CodeItem *item, const QStringList &text)
{
    DocInsertion d;
    d.line = item->y;
    const QString indent = indentOf(lines, item->y);
    for (const QString &t : text)
        d.lines << indent + t;
    return d;
}

// File-level functions come before methods. This order matters in functionDoc, where the later
// candidate wins a tie.
std::vector<const CodeItem *> functionCandidates(const CodeFileContainer *file, bool interfaces)
{
    std::vector<const CodeItem *> out;
    firstOfChains(file->list(CodeContainer::Functions), out);
    for (const CodeItem *c : fileClasses(file, interfaces))
        if (c->container)
            firstOfChains(c->container->list(CodeContainer::Functions), out);
    return out;
}

} // namespace

// Stops are the positions of names, not of the keywords before them. Members are read from each
// class's or interface's own container, because the file's lists are searched only for top-level
// items.
std::vector<CodePos> TCodeNavigator::declarationStops(const CodeFileContainer *file)
{
    std::vector<const CodeItem *> items;
    if (!file)
        return {};
    firstOfChains(file->fileList(CodeFileContainer::Includes), items);
    for (auto id : {CodeContainer::Functions, CodeContainer::Constants,
                    CodeContainer::Interfaces, CodeContainer::Classes})
        firstOfChains(file->list(id), items);
    for (const CodeItem *c : fileClasses(file, true))
        if (c->container) {
            firstOfChains(c->container->list(CodeContainer::Functions), items);
            firstOfChains(c->container->list(CodeContainer::Constants), items);
        }
    std::vector<CodePos> stops;
    // Items without a row in the text have no place for the caret to go.
    for (const CodeItem *i : items)
        if (i->y > 0)
            stops.push_back(CodePos{i->x, i->y});
    // The lists are joined kind by kind, while nextDeclaration needs text order to stop at the
    // first match.
    std::sort(stops.begin(), stops.end(), before);
    return stops;
}

// A stop exactly at the caret is skipped both ways, so repeated calls move on. With stops at rows
// 3 and 8 and the caret on the first, forward gives row 8 and backward gives false. On false,
// target is left untouched.
bool TCodeNavigator::nextDeclaration(const CodeFileContainer *file, CodePos caret, bool forward,
                                     CodePos *target)
{
    const std::vector<CodePos> stops = declarationStops(file);
    if (forward) {
        for (const CodePos &p : stops)
            if (before(caret, p)) {
                *target = p;
                return true;
            }
        return false;
    }
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (before(*it, caret)) {
            *target = *it;
            return true;
        }
    return false;
}

// Judges only by the text of the default value: TRUE gives bool, 'a' gives string, -1 gives
// integer. No default, or one such as null or array(), gives mixed.
QString TCodeNavigator::parameterTypeGuess(const CodeItem *parameter)
{
    if (!parameter || !parameter->defaultValue)
        return QStringLiteral("mixed");
    const QString v = QString::fromUtf8(parameter->defaultValue->name).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("bool");
    if (v.startsWith(u'\'') || v.startsWith(u'"'))
        return QStringLiteral("string");
    if (!v.isEmpty() && (v[0] == u'-' || v[0] == u'+' || v[0] == u'.' || v[0].isDigit()))
        return QStringLiteral("integer");
    return QStringLiteral("mixed");
}

// A method is titled Class::name(), a plain function name(). Parameters follow the nextSame chain
// in order; simple leaves them out but keeps the return line.
QStringList TCodeNavigator::functionCommentLines(const CodeItem *f, bool returnsValue,
                                                 bool simple)
{
    QStringList out{QStringLiteral("/**")};
    const CodeItem *owner = f->methodClass ? f->methodClass->owner() : nullptr;
    if (owner)
        out << QStringLiteral(" * %1::%2()").arg(QString::fromUtf8(owner->name),
                                                  QString::fromUtf8(f->name));
    else
        out << QStringLiteral(" * %1()").arg(QString::fromUtf8(f->name));
    out << QStringLiteral(" * ");
    if (!simple)
        for (const CodeItem *p = f->firstParam; p; p = p->nextSame)
            out << QStringLiteral(" * @param %1 $%2").arg(parameterTypeGuess(p),
                                                          QString::fromUtf8(p->name));
    out << (returnsValue ? QStringLiteral(" * @return") : QStringLiteral(" * @return void"));
    out << QStringLiteral(" */");
    return out;
}

// The values are inserted unchecked, so an empty one still leaves its tag in the block.
QStringList TCodeNavigator::classCommentLines(const CodeItem *cls, const ClassDocValues &v)
{
    return {QStringLiteral("/**"), QStringLiteral(" * %1").arg(QString::fromUtf8(cls->name)),
            QStringLiteral(" * "), QStringLiteral(" * @package %1").arg(v.package),
            QStringLiteral(" * @author %1").arg(v.author),
            QStringLiteral(" * @copyright %1").arg(v.copyright),
            QStringLiteral(" * @version %1").arg(v.version),
            QStringLiteral(" * @access %1").arg(v.access), QStringLiteral(" */")};
}

// Interface methods are not candidates here. On false, out is left untouched; it may also be null
// when only the yes or no answer is wanted.
bool TCodeNavigator::functionDoc(const CodeFileContainer *file, const QStringList &lines,
                                 CodePos caret, bool simple, const WebLexerOptions &options,
                                 WebStartMode mode, DocInsertion *out)
{
    if (!file)
        return false;
    const CodeItem *chosen = nullptr;
    CodePos chosenStart;
    for (const CodeItem *f : functionCandidates(file, false)) {
        if (f->y <= 0)
            continue;
        const CodePos s = functionStart(f);
        // Not after the caret; the later candidate wins on equal starts.
        if (before(caret, s))
            continue;
        // Keeps the latest start seen so far, whatever the order of the lists.
        if (!chosen || !before(s, chosenStart)) {
            chosen = f;
            chosenStart = s;
        }
    }
    if (!chosen)
        return false;
    bool returns = false;
    const CodePos end = bodyEnd(lines, chosen, options, mode, &returns);
    // The nearest start may belong to a body that has already ended. With functions starting on
    // rows 3 and 10, the first closing on row 7, a caret on row 8 picks the first and is then
    // refused. A caret on the closing brace still counts as inside.
    if (before(end, caret))
        return false;
    if (out)
        *out = insertion(lines, chosen, functionCommentLines(chosen, returns, simple));
    return true;
}

// Chooses as functionDoc does, but among classes only, and needs no return flag from the body
// scan.
bool TCodeNavigator::classDoc(const CodeFileContainer *file, const QStringList &lines,
                              CodePos caret, const ClassDocValues &values,
                              const WebLexerOptions &options, WebStartMode mode,
                              DocInsertion *out)
{
    if (!file)
        return false;
    const CodeItem *chosen = nullptr;
    CodePos chosenStart;
    for (const CodeItem *c : fileClasses(file, false)) {
        if (c->y <= 0)
            continue;
        const CodePos s = classStart(c);
        if (before(caret, s))
            continue;
        if (!chosen || !before(s, chosenStart)) {
            chosen = c;
            chosenStart = s;
        }
    }
    if (!chosen)
        return false;
    const CodePos end = bodyEnd(lines, chosen, options, mode, nullptr);
    if (before(end, caret))
        return false;
    if (out)
        *out = insertion(lines, chosen, classCommentLines(chosen, values));
    return true;
}

// Includes interface methods. Bodies are not scanned, so the return line is written without void
// for each function.
std::vector<DocInsertion> TCodeNavigator::allFunctionsDoc(const CodeFileContainer *file,
                                                          const QStringList &lines, bool simple)
{
    std::vector<DocInsertion> out;
    if (!file)
        return out;
    std::vector<const CodeItem *> all = functionCandidates(file, true);
    all.erase(std::remove_if(all.begin(), all.end(), [](const CodeItem *f) { return f->y <= 0; }),
              all.end());
    // Descending order: inserting at row 20 before row 5 leaves the row numbers still to be used
    // valid, so a caller should apply the result in the order given.
    std::sort(all.begin(), all.end(), [](const CodeItem *a, const CodeItem *b) {
        return before(CodePos{b->x, b->y}, CodePos{a->x, a->y});
    });
    for (const CodeItem *f : all)
        out.push_back(insertion(lines, f, functionCommentLines(f, true, simple)));
    return out;
}

// Interfaces are left out, and each class gets the same values. The order is bottom-up for the
// same reason as in allFunctionsDoc.
std::vector<DocInsertion> TCodeNavigator::allClassesDoc(const CodeFileContainer *file,
                                                        const QStringList &lines,
                                                        const ClassDocValues &values)
{
    std::vector<DocInsertion> out;
    if (!file)
        return out;
    std::vector<const CodeItem *> all = fileClasses(file, false);
    all.erase(std::remove_if(all.begin(), all.end(), [](const CodeItem *c) { return c->y <= 0; }),
              all.end());
    std::sort(all.begin(), all.end(), [](const CodeItem *a, const CodeItem *b) {
        return before(CodePos{b->x, b->y}, CodePos{a->x, a->y});
    });
    for (const CodeItem *c : all)
        out.push_back(insertion(lines, c, classCommentLines(c, values)));
    return out;
}

} // namespace tessellon
