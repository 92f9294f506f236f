/*
 * Reads PHP, and the style sheet selectors around it, into a file's container in one forward pass
 * over the lexer's tokens. parse() resets the state and runs fileLoop(), which hands each PHP
 * stretch to statementLoop(); that dispatches on the current token to the declaration readers.
 * They share one cursor (the lexer's current token), a scope stack changed by push() and pop(),
 * and the last doc comment, which waits until a declaration takes it. When the text ends inside
 * PHP, step() throws, and parse() keeps what was read up to there.
 */
#include "insight/codeparser.h"

#include <QSet>

#include <exception>

namespace tessellon {

namespace {

// Trims characters below code 33, the way doc comment pieces are cleaned.
QStringView trimLow(QStringView s)
{
    // Both ends move inwards while the range is non-empty, so a string of low characters alone
    // gives an empty view. For " a " the range 0..3 shrinks to 1..2. The result points into the
    // caller's text and must not outlive it.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < 33)
        ++b;
    while (e > b && s[e - 1].unicode() < 33)
        --e;
    return s.mid(b, e - b);
}

// Leaves the right side alone, because more pieces of the same comment line may follow and the
// spaces between them belong to the text.
QStringView trimLowLeft(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() < 33)
        ++b;
    return s.mid(b);
}

// Takes off one star at most, so a comment line "** note" keeps its second star.
QStringView dropStar(QStringView s)
{
    return s.startsWith(u'*') ? s.mid(1) : s;
}

} // namespace

// Default options are applied at once so that the PHP version and the number of "define" are set
// before a first parse. Slot 0 of the scope stack belongs to the file itself.
CodeParser::CodeParser(CodeItemManager *manager) : m_manager(manager)
{
    setLexerOptions({});
    m_stack.resize(32);
}

void CodeParser::setLexerOptions(const WebLexerOptions &options)
{
    WebLexerOptions o = options;
    // Switched on whatever the caller asked for, since isOpenTag() and fileLoop() treat "<%" as
    // the start of PHP.
    o.phpAspTags = true;
    m_lexer.setOptions(o);
    m_phpVersion = o.phpVersion;
    // Looked up again because the lexer has just been given new options. A negative number makes
    // statementLoop() leave calls of define() alone.
    m_defineNumber = m_lexer.phpIdentifierNumber(u"define");
}

bool CodeParser::isNameLike() const
{
    switch (kind()) {
    case WebTokenKind::PhpIdentifier:
    case WebTokenKind::PhpFunction:
    case WebTokenKind::PhpConst:
    case WebTokenKind::PhpMethod:
        return true;
    case WebTokenKind::PhpKey: {
        // Signs can arrive as keys too, such as the "$" before a variable or the "=" after "<?".
        // The first character decides: a letter, "_" or anything from 0x80 up makes it a word that
        // can serve as a name.
        const QStringView t = text();
        if (t.isEmpty())
            return false;
        const char16_t c = t[0].unicode();
        return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
    }
    default:
        return false;
    }
}

bool CodeParser::isWord(QStringView word) const
{
    // Member names after "->" are excluded, so that "$x->enum" or "$x->readonly" does not start a
    // declaration.
    return kind() != WebTokenKind::PhpMethod && isNameLike()
           && text().compare(word, Qt::CaseInsensitive) == 0;
}

bool CodeParser::isNamespaceSep() const
{
    return (kind() == WebTokenKind::PhpError || kind() == WebTokenKind::PhpSymbol)
           && text() == u"\\";
}

QByteArray CodeParser::readClassName()
{
    // Reads "Name", "A\B" or "\A\B"; leaves the token after it current.
    QByteArray name;
    // Two names in a row end the loop, since only a separator lets it continue. For "\A\B $x" the
    // result grows as "\", "\A", "\A\", "\A\B" and "$" is left current; for "A B" only "A" is
    // read.
    for (;;) {
        if (isNamespaceSep()) {
            name += '\\';
            advance();
            continue;
        }
        if (isNameLike()) {
            name += textUtf8();
            advance();
            if (isNamespaceSep())
                continue;
        }
        break;
    }
    return name;
}

// Reads a type by switching between two states: a name is wanted, or an operator is. "(A&B)|null"
// goes "(" at depth 1, A, "&", B, ")" at depth 0, "|", null. The first token that does not fit the
// state ends the type and stays current, so a missing type gives an empty result without moving
// the cursor.
QByteArray CodeParser::readType(bool paramContext, bool *byRef)
{
    QByteArray type;
    int depth = 0;
    bool wantName = true; // after "?", "|", "&", "(" or at the start
    for (;;) {
        if (wantName && isSym(PhpSymQuestion)) {
            type += '?';
            advance();
        } else if (wantName && isSym(PhpSymParenOpen)) {
            type += '(';
            ++depth;
            advance();
        } else if (wantName && isClassName() && !isVariableSign()) {
            type += readClassName();
            wantName = false;
        } else if (!wantName && depth > 0 && isSym(PhpSymParenClose)) {
            type += ')';
            --depth;
            advance();
        } else if (!wantName && isSym(PhpSymPipe)) {
            type += '|';
            wantName = true;
            advance();
        } else if (!wantName && isSym(PhpSymAmp)) {
            advance();
            // The "&" is already consumed here, and only the token after it tells the two meanings
            // apart. In "Foo &$x" a "$" follows, so the type is "Foo" and the parameter is by
            // reference; in "Foo&Bar $x" a name follows and the "&" joins the type.
            if (paramContext && depth == 0 && (isVariableSign() || isEllipsis() ||
                                               isSym(PhpSymDot))) {
                if (byRef)
                    *byRef = true;
                return type; // "Type &$x": by reference, not an intersection
            }
            type += '&';
            wantName = true;
        } else {
            return type;
        }
    }
}

// ---- Stepping --------------------------------------------------------------------------

bool CodeParser::step()
{
    // Moves one token on, crossing to the next line when the current one is used up; an empty line
    // can leave an end-of-line token current. Line numbers given to the lexer are one higher than
    // the index m_line.
    if (m_atEnd)
        return false;
    m_lexer.next();
    if (!m_lexer.eol())
        return true;
    if (m_line + 1 >= int(m_lines->size())) {
        // The flag is set before the throw, so a later call returns false instead of reading on.
        // Inside PHP the exception unwinds all nested readers at once, which is why loops such as
        // the one in skipGroup() have no test for the end of the text. Outside PHP the end is
        // normal and only false is returned.
        m_atEnd = true;
        if (m_insidePhp)
            throw EndOfText{};
        return false;
    }
    ++m_line;
    m_lexer.setLine((*m_lines)[m_line], m_line + 1);
    return true;
}

// Stops at the first token that means something to a declaration and returns true, or false at the
// end of the text. Doc comments passed on the way are stored in m_doc, where each new one replaces
// the one before, so the comment nearest to a declaration wins.
bool CodeParser::skipTrivia()
{
    for (;;) {
        switch (kind()) {
        case WebTokenKind::PhpWhitespace:
        case WebTokenKind::PhpComment:
        case WebTokenKind::EndOfLine:
            if (!step())
                return false;
            break;
        case WebTokenKind::PhpDocComment:
            if (!collectDoc())
                return false;
            break;
        case WebTokenKind::PhpSymbol:
            if (!isAttributeStart())
                return true;
            skipAttribute();
            if (m_atEnd)
                return false;
            break;
        default:
            return true;
        }
    }
}

void CodeParser::skipAttribute()
{
    // "#[" ... "]" with nested brackets; attributes never open or close a scope. A doc
    // comment inside one is not the declaration's.
    int depth = 1;
    // Uses step() and not advance(), because advance() would collect doc comments on the way and
    // overwrite the one waiting for the declaration behind the attribute. For "#[A([1, 2])]" the
    // depth runs 1, 2, 1, 0, and the last step() leaves the token behind the bracket current.
    while (depth > 0) {
        if (!step() || isCloseTag())
            return;
        if (isSym(PhpSymBracketOpen) || isAttributeStart())
            ++depth;
        else if (isSym(PhpSymBracketClose))
            --depth;
    }
    step();
}

// The usual way forward for the readers: afterwards the current token is significant, so they can
// test it without caring about spaces, comments or attributes. Code that needs the raw tokens
// calls step() instead.
void CodeParser::advance()
{
    if (step())
        skipTrivia();
}

// Expects to start on the opening bracket and ends on the token after its partner. The three
// bracket kinds share one counter: "(a, [1])" gives 1, 2, 1, 0. A PHP close tag stops it early and
// is left for statementLoop(). Nothing inside the group is recorded.
void CodeParser::skipGroup()
{
    int depth = 0;
    for (;;) {
        if (isCloseTag())
            return;
        if (isSym(PhpSymParenOpen) || isSym(PhpSymBracketOpen) || isSym(PhpSymBraceOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose) || isSym(PhpSymBracketClose)
                   || isSym(PhpSymBraceClose)) {
            if (--depth <= 0) {
                advance();
                return;
            }
        }
        advance();
    }
}

bool CodeParser::atSetGroup() const
{
    // "(set)" after a visibility keyword, as opposed to a DNF type "(A&B)|null".
    if (!isSym(PhpSymParenOpen))
        return false;
    // Looks ahead in the raw line, because the lexer has no step back if the guess turns out
    // wrong. "(set) string $x" passes; "(Settings&B) $x" fails, as "tings" follows the three
    // letters and not ")". Only the rest of the current line is seen.
    QStringView rest = (*m_lines)[size_t(m_line)].mid(m_lexer.tokenStart() + 1).trimmed();
    if (!rest.startsWith(u"set", Qt::CaseInsensitive))
        return false;
    return rest.mid(3).trimmed().startsWith(u')');
}

bool CodeParser::skipEllipsis()
{
    if (isEllipsis()) {
        advance();
        return true;
    }
    if (!isSym(PhpSymDot))
        return false;
    // Without an ellipsis token the three dots arrive singly; up to three are skipped.
    for (int i = 0; i < 3 && isSym(PhpSymDot); ++i)
        advance();
    return true;
}

// ---- Parse -----------------------------------------------------------------------------

bool CodeParser::parse(const QStringList &lines, CodeFileContainer *file, WebStartMode mode)
{
    // The views point into the strings of `lines`, which stay alive for the whole call, so no line
    // is copied.
    std::vector<QStringView> views;
    views.reserve(size_t(lines.size()));
    for (const QString &line : lines)
        views.emplace_back(line);
    return parse(views, file, mode);
}

bool CodeParser::parse(const std::vector<QStringView> &lines, CodeFileContainer *file,
                       WebStartMode mode)
{
    // The container is emptied and the leftovers of the previous parse are dropped before the
    // check for empty input, so an empty text gives an empty model and not the old one.
    file->clear();
    // A doc comment that no declaration took belongs to this file only.
    m_doc.resize(0);
    m_pendingType.clear();
    m_namespace = nullptr;
    m_namespaceBraced = false;
    m_namespaceTop = -1;
    m_afterNew = false;
    if (lines.empty())
        return true;

    m_defineNumber = m_lexer.phpIdentifierNumber(u"define");
    m_lines = &lines;
    m_line = 0;
    m_insidePhp = false;
    m_atEnd = false;
    m_root = file;
    m_current = file;
    // Slot m_top holds the container of the innermost scope and equals m_current; slot 0 is the
    // file, so m_top == 0 means file level. push() and pop() rely on this.
    m_stack.assign(32, nullptr);
    m_top = 0;
    m_stack[0] = file;
    m_arrows.clear();
    m_arrowSeen = {-1, -1};
    m_lexer.setStartMode(mode);
    m_lexer.resetRange();
    m_lexer.setLine(lines[0], 1);

    m_manager->setCurrentFile(file);
    try {
        fileLoop();
    } catch (const EndOfText &) {
        // The text ended inside PHP: keep what was read.
    } catch (const std::exception &) {
        // Never reject a file; keep what was read.
    }
    // Scopes still open at the end of the text are closed here so that their containers get an end
    // position.
    while (m_top > 0)
        pop();
    // A line number of 0 means the end was not set yet, since real lines count from 1. This is the
    // usual way out for "namespace A;", which has no closing brace and lasts until the next
    // namespace or the end of the text.
    if (m_namespace && !m_namespace->container->end.y)
        closeNamespace(pos());
    m_namespace = nullptr;
    // Must come after the pops above: they write end positions into these containers through raw
    // pointers on the stack.
    m_scratch.clear(); // closures and anonymous classes with everything in them
    file->packAll();
    m_manager->setCurrentFile(nullptr);
    m_lines = nullptr;
    m_root = nullptr;
    m_current = nullptr;
    return true;
}

// Runs over everything outside PHP and hands over as soon as PHP begins. Scopes survive the
// change: for "<?php if ($a) { ?> text <?php } ?>" the block pushed in the first stretch is popped
// in the second.
void CodeParser::fileLoop()
{
    while (!m_atEnd) {
        const WebLanguage language = m_lexer.language();
        if (isPhpLanguage(language) || (kind() == WebTokenKind::MLTag && isOpenTag())) {
            if (kind() == WebTokenKind::MLTag && isOpenTag()) {
                // "<?" can come as a token of its own with "php" or "=" behind it. That second
                // token belongs to the tag and is stepped over, or the statement loop would see it
                // as code.
                const bool shortTag = text() == u"<?" || text() == u"<%";
                if (!step())
                    return;
                if (shortTag && kind() == WebTokenKind::PhpKey
                    && (text().compare(u"php", Qt::CaseInsensitive) == 0 || text() == u"=")) {
                    if (!step())
                        return;
                }
            }
            // Set only after the tag itself was passed, so a text that ends right behind the tag
            // ends quietly, without the exception.
            m_insidePhp = true;
            statementLoop();
            continue;
        }
        if (language == WebLanguage::Css) {
            if (kind() == WebTokenKind::CssSelectorClass)
                addSelector(CodeFileContainer::CssClasses, CodeItemKind::CssClass);
            else if (kind() == WebTokenKind::CssSelectorId)
                addSelector(CodeFileContainer::CssIds, CodeItemKind::CssId);
        }
        if (!step())
            return;
    }
}

bool CodeParser::isOpenTag() const
{
    const QStringView t = text();
    return t == u"<?" || t == u"<%" || t == u"<?="
           || t.compare(u"<?php", Qt::CaseInsensitive) == 0;
}

// Stores the name without its "." or "#", while the position stays that of the whole token. A lone
// sign gives no item.
void CodeParser::addSelector(CodeFileContainer::FileListId list, CodeItemKind itemKind)
{
    QStringView name = text();
    if (name.startsWith(u'.') || name.startsWith(u'#'))
        name = name.mid(1);
    if (name.isEmpty())
        return;
    CodeItem *item = m_root->addToFileList(list, name.toUtf8(), itemKind);
    const CodePos p = pos();
    item->x = p.x;
    item->y = p.y;
}

void CodeParser::setPos(CodeItem *item) const
{
    const CodePos p = pos();
    item->x = p.x;
    item->y = p.y;
}

// `again` says that the current token still has to be examined; otherwise the loop advances past
// it. Most declaration readers return true when they stop on a token that is finished with, such
// as the "{" of a scope they just pushed, hence the negations below. A reader that gives up
// returns false, and the token that stopped it gets its own turn, so a "{" or "}" is not lost to
// the scope count.
void CodeParser::statementLoop()
{
    m_pendingType.clear();
    while (!isCloseTag()) {
        if (!m_arrows.empty() && kind() == WebTokenKind::PhpSymbol) {
            // A handler may hand the same token back to this loop: count it once.
            const CodePos here = pos();
            if (here.x != m_arrowSeen.x || here.y != m_arrowSeen.y) {
                m_arrowSeen = here;
                endArrowFunctions(false);
            }
        }
        bool again = false;
        // The mark holds for one round only. It was set by the round that read `new`, so the
        // `class` in "new class" is told from a declaration, and a later `class` is not affected.
        const bool afterNew = m_afterNew;
        m_afterNew = false;
        switch (kind()) {
        case WebTokenKind::PhpKey:
            switch (keyword()) {
            case PhpKwAbstract:
            case PhpKwFinal:
            case PhpKwPrivate:
            case PhpKwProtected:
            case PhpKwPublic:
            case PhpKwStatic:
                again = modifierStatement();
                break;
            case PhpKwClass:
                again = afterNew ? !anonymousClass()
                                 : !classLikeDeclaration(CodeItemKind::Class, 0, 0);
                break;
            case PhpKwInterface:
                again = !interfaceDeclaration();
                break;
            case PhpKwFunction:
                again = !functionDeclaration(0);
                break;
            case PhpKwConst:
                advance();
                if (innermostClassLike())
                    again = !classConstants(0);
                else if (atFileLevel())
                    fileConstants(), again = true;
                break;
            case PhpKwGlobal:
                if (m_top > 0 && innermostIsFunction())
                    globalList();
                break;
            case PhpKwInclude:
                again = !includeStatement(0);
                break;
            case PhpKwIncludeOnce:
                again = !includeStatement(1);
                break;
            case PhpKwRequire:
                again = !includeStatement(2);
                break;
            case PhpKwRequireOnce:
                again = !includeStatement(3);
                break;
            case PhpKwNew:
                // `new class ...` is an anonymous class; otherwise skip the class name.
                advance();
                if (isKey(PhpKwClass)) {
                    m_afterNew = true;
                    again = true;
                } else if (!isSym(PhpSymParenOpen)) {
                    // For a plain name `again` stays false and the name is skipped, so a class
                    // named like a keyword starts no declaration. In "new $type" the "$" is kept,
                    // so that the variable is still recorded.
                    again = isVariableSign() || isAttributeStart();
                } else {
                    again = true;
                }
                break;
            case PhpKwInstanceof:
                // Moves onto the class name; the advance at the end of the round then skips it.
                advance();
                break;
            case PhpKwVar:
                advance();
                variableDeclaration(CodeFlagVar, readType(false));
                again = true;
                break;
            case PhpKwVariableSign:
                variableDeclaration(0);
                again = true;
                break;
            case PhpKwUse:
                // The same word has two meanings here: inside a class body it brings in traits, at
                // file level it imports names. The `use` of a closure does not come this far,
                // since closure() consumes it.
                if (CodePhpInterfaceContainer *cls = innermostClassLike()) {
                    traitUse(cls);
                    again = true;
                } else if (atFileLevel()) {
                    importStatement();
                    again = true;
                }
                break;
            default:
                again = false;
                if (isWord(u"readonly"))
                    again = modifierStatement();
                else if (isWord(u"namespace"))
                    again = !namespaceDeclaration();
                else if (isWord(u"case") && innermostClass()
                         && innermostClass()->owner()
                         && innermostClass()->owner()->kind == CodeItemKind::Enum) {
                    enumCase();
                    again = true;
                } else if (isWord(u"trait")) {
                    again = !classLikeDeclaration(CodeItemKind::Trait, 0, 0);
                } else if (isWord(u"enum")) {
                    again = !classLikeDeclaration(CodeItemKind::Enum, 0, 0);
                } else if (isWord(u"fn")) {
                    arrowFunction();
                    again = true;
                }
                break;
            }
            break;
        case WebTokenKind::PhpIdentifier:
        case WebTokenKind::PhpConst:
            // Words PHP 8 made keywords may reach us as plain names.
            if (isWord(u"namespace"))
                again = !namespaceDeclaration();
            else if (isWord(u"readonly"))
                again = modifierStatement();
            else if (isWord(u"trait"))
                again = !classLikeDeclaration(CodeItemKind::Trait, 0, 0);
            else if (isWord(u"enum"))
                again = !classLikeDeclaration(CodeItemKind::Enum, 0, 0);
            else if (isWord(u"fn"))
                arrowFunction(), again = true;
            break;
        case WebTokenKind::PhpFunction:
            if (m_defineNumber >= 0 && keyword() == m_defineNumber)
                again = !defineConstant();
            break;
        case WebTokenKind::PhpSymbol:
            if (symbol() == PhpSymDoubleColon) {
                // In "Foo::$x" the "$" is skipped together with the "::", so the static property
                // does not become a variable of the current scope.
                advance();
                again = !isVariableSign();
                if (again && isNameLike()) {
                    advance(); // `Foo::class`, `Foo::function()`: a member name, not a keyword
                    again = true;
                }
            } else if (symbol() == PhpSymBraceOpen) {
                // A block that no declaration opened. Directly in a class body that means a
                // construct we could not read: keep its contents out of the class.
                if (innermostClassLike())
                    push(scratch<CodePhpFunctionContainer>());
                else
                    push(nullptr);
            } else if (symbol() == PhpSymBraceClose) {
                pop();
            } else if (isAttributeStart()) {
                skipAttribute();
                skipTrivia();
                again = true;
            }
            break;
        case WebTokenKind::PhpDocComment:
            // A doc comment right at the start of a block.
            if (!collectDoc())
                return;
            skipTrivia();
            again = true;
            break;
        default:
            break;
        }
        if (!again)
            advance();
        if (m_atEnd)
            return;
    }
    // The close tag.
    endArrowFunctions(true);
    // Still counted as inside PHP: if the text ends with the close tag, step() throws and parse()
    // finishes normally. Open blocks stay on the stack for the next PHP stretch.
    step();
    m_insidePhp = false;
    if (!m_atEnd && atLineEnd())
        step();
}

bool CodeParser::modifierStatement()
{
    // A run of modifiers, then what they apply to. Returns "again".
    uint8_t flags = 0;
    uint8_t classModifier = 0;
    for (;;) {
        // keyword() numbers function tokens too (see the test for "define"), so the number is used
        // for key tokens only. Everything else counts as no keyword and can still match "readonly"
        // by its text.
        const int kw = kind() == WebTokenKind::PhpKey ? keyword() : PhpKwNone;
        if (kw == PhpKwPublic)
            flags |= CodeFlagPublic;
        else if (kw == PhpKwProtected)
            flags |= CodeFlagProtected;
        else if (kw == PhpKwPrivate)
            flags |= CodeFlagPrivate;
        else if (kw == PhpKwStatic)
            flags |= CodeFlagStatic;
        else if (kw == PhpKwAbstract)
            flags |= CodeFlagAbstract, classModifier = 1;
        else if (kw == PhpKwFinal)
            flags |= CodeFlagFinal, classModifier = 2;
        else if (isWord(u"readonly"))
            flags |= CodeFlagReadonly;
        else
            break;
        advance();
        // Asymmetric visibility: "private(set)" restricts writing only.
        if ((kw == PhpKwPublic || kw == PhpKwProtected || kw == PhpKwPrivate)
            && atSetGroup())
            skipGroup();
    }
    if (isVariableSign()) {
        variableDeclaration(flags);
        return true;
    }
    // `abstract` and `final` travel in the class modifier, where the last one read counts; of the
    // flags only readonly is passed on. For "final readonly class A" that is modifier 2 and the
    // readonly flag.
    if (isKey(PhpKwClass))
        return !classLikeDeclaration(CodeItemKind::Class, classModifier,
                                     flags & CodeFlagReadonly);
    if (isKey(PhpKwFunction))
        return !functionDeclaration(flags);
    if (isKey(PhpKwConst)) {
        advance();
        if (innermostClassLike())
            return !classConstants(flags);
        return true;
    }
    if (isWord(u"fn")) {
        arrowFunction();
        return true;
    }
    // A typed property: "public ?Foo $x", "private A|B $y", "readonly int $z".
    if (innermostClassLike() && (isClassName() || isSym(PhpSymQuestion)
                                 || isSym(PhpSymParenOpen))
        && !isKey(PhpKwUse)) {
        // For "private ?Foo $x" the type is "?Foo" and the "$" is current. If no "$" follows,
        // nothing is recorded and the loop goes on from the token that ended the type.
        const QByteArray type = readType(false);
        if (isVariableSign())
            variableDeclaration(flags, type);
    }
    return true;
}

// ---- Declarations ----------------------------------------------------------------------

bool CodeParser::classLikeDeclaration(CodeItemKind itemKind, uint8_t modifier, uint8_t flags)
{
    advance();
    // `enum` and `trait` are also ordinary names, so the word counts as a declaration only when
    // another name follows. On false nothing was created, and the token behind the word is
    // examined by the loop.
    if (!isNameLike() || isKey(PhpKwExtends) || isKey(PhpKwImplements))
        return false;
    CodeItem *item = m_manager->newItem(textUtf8(), itemKind);
    // The item is listed before its header is complete. A class whose "{" has not been typed yet
    // therefore still shows up by name; it just opens no scope.
    m_current->ensureList(CodeContainer::Classes)->add(item);
    item->ns = m_namespace;
    item->flags = flags;
    setPos(item);
    takeDoc(item);
    auto *cls = static_cast<CodePhpClassContainer *>(item->container);
    cls->modifier = modifier;
    advance();
    if (itemKind == CodeItemKind::Enum && isSym(PhpSymColon)) {
        advance();
        item->detail = readType(false); // the backing type
    }
    if (isKey(PhpKwExtends)) {
        advance();
        if (!isClassName())
            return false;
        cls->parentName = readClassName();
    }
    if (isKey(PhpKwImplements)) {
        advance();
        if (!interfaceList(cls))
            return false;
    }
    if (!isSym(PhpSymBraceOpen))
        return false;
    push(cls);
    return true;
}

bool CodeParser::anonymousClass()
{
    // `new class(args) extends A implements B { ... }`: a class of its own whose members
    // never reach the enclosing class or file.
    advance();
    // The constructor arguments are skipped as a whole, so variables and closures inside them are
    // not recorded.
    if (isSym(PhpSymParenOpen))
        skipGroup();
    auto *cls = scratch<CodePhpClassContainer>();
    if (isKey(PhpKwExtends)) {
        advance();
        cls->parentName = readClassName();
    }
    if (isKey(PhpKwImplements)) {
        advance();
        interfaceList(cls);
    }
    if (!isSym(PhpSymBraceOpen))
        return false;
    // A comment waiting from before the expression would otherwise be taken by the first member of
    // this class.
    m_doc.resize(0);
    push(cls);
    return true;
}

// Reads "A, B\C, ..." after `implements` (classes) or `extends` (interfaces).
bool CodeParser::interfaceList(CodePhpInterfaceContainer *target)
{
    for (;;) {
        if (!isClassName())
            return false;
        // Names are added as they are read, so "implements A, B," followed by something else keeps
        // A and B although the result is false.
        target->addInterfaceName(readClassName());
        if (!isSym(PhpSymComma))
            return true;
        advance();
    }
}

bool CodeParser::interfaceDeclaration()
{
    advance();
    if (!isNameLike() || isKey(PhpKwExtends))
        return false;
    CodeItem *item = m_current->addInterface(textUtf8());
    item->ns = m_namespace;
    setPos(item);
    takeDoc(item);
    auto *body = static_cast<CodePhpInterfaceContainer *>(item->container);
    advance();
    if (isKey(PhpKwExtends)) {
        advance();
        if (!interfaceList(body))
            return false;
    }
    if (!isSym(PhpSymBraceOpen))
        return false;
    push(body);
    return true;
}

// Reads a named function or method and, when a body follows, opens its scope and fills in the
// names known there. The item is made as soon as the name is read; abstract and interface methods
// end at ";" and so have an item with parameters but no open body.
bool CodeParser::functionDeclaration(uint8_t flags)
{
    advance();
    bool byRef = false;
    if (isSym(PhpSymAmp)) {
        byRef = true;
        advance();
    }
    if (isSym(PhpSymParenOpen))
        return closure();
    if (!isNameLike())
        return false;
    // Added to the current container: a method goes into its class, a function declared inside
    // another function into that function's body.
    CodeItem *f = m_current->addFunction(textUtf8());
    setPos(f);
    f->byte0 = byRef ? 1 : 0;
    takeDoc(f);
    CodePhpInterfaceContainer *owner = innermostClassLike();
    CodePhpClassContainer *cls = owner && owner->type() == CodeContainerType::Class
                                     ? static_cast<CodePhpClassContainer *>(owner)
                                     : nullptr;
    bool promotes = false;
    if (owner) {
        f->methodClass = owner;
        if (!(flags & CodeFlagVisibility))
            flags |= CodeFlagPublic;
        // `cls` is null in an interface, so a constructor signature declared there is listed as a
        // plain method and its parameters are not promoted.
        if (cls && f->name == "__construct") {
            cls->constructor = f;
            promotes = true;
        } else if (cls && m_phpVersion < 8 && cls->owner() && !cls->owner()->ns
                   && f->name == cls->owner()->name) {
            // PHP 4 style constructors ended with namespaces and PHP 8.
            cls->constructor = f;
        } else if (cls && f->name == "__destruct") {
            cls->destructor = f;
        }
    } else {
        f->ns = m_namespace;
    }
    f->flags = flags;

    advance();
    if (!isSym(PhpSymParenOpen))
        return false;
    advance();
    CodeItem *last = nullptr;
    // `last` carries the tail of the parameter chain from one call to the next. A trailing comma
    // is fine: after it the ")" ends the loop.
    while (!isSym(PhpSymParenClose)
           && parameter(f, &last, promotes && cls ? cls : nullptr)) {
        if (!isSym(PhpSymComma))
            break;
        advance();
    }
    if (!isSym(PhpSymParenClose)) {
        // A parameter we could not read: find the list's end rather than lose the body.
        int depth = 0;
        while (!isCloseTag()) {
            if (isSym(PhpSymParenOpen) || isSym(PhpSymBracketOpen) || isSym(PhpSymBraceOpen)) {
                ++depth;
            } else if (isSym(PhpSymParenClose) || isSym(PhpSymBracketClose)
                       || isSym(PhpSymBraceClose)) {
                // A closer at depth 0 ends the search, and only ")" is accepted as the list's end.
                // A "}" here belongs to an outer scope, so it is handed back to the loop, which
                // pops that scope.
                if (depth == 0)
                    break;
                --depth;
            } else if (isSym(PhpSymSemicolon) && depth == 0) {
                return false;
            }
            advance();
        }
        if (!isSym(PhpSymParenClose))
            return false;
    }
    advance();
    if (isSym(PhpSymColon)) {
        advance();
        f->detail = readType(false);
    }
    if (!isSym(PhpSymBraceOpen))
        return false;

    CodePhpFunctionContainer *body = f->body;
    push(body);
    // Asked for even when there are no parameters. The list receives "this" first, for methods,
    // and then the parameters in order of declaration.
    CodeItemSortedList *arguments = body->ensureList(CodeContainer::Arguments);
    if (owner) {
        // An anonymous class has no item behind its container, so there is no name to use and
        // "$this" stays without a class type.
        const QByteArray ownerName = owner->owner() ? owner->owner()->name : QByteArray();
        CodeItem *self = body->addVariable("this");
        if (!ownerName.isEmpty())
            m_manager->setType(ownerName, self);
        body->ensureList(CodeContainer::Classes)
            ->add(m_manager->newItem("self", CodeItemKind::Class, false));
        if (cls && !cls->parentName.isEmpty())
            body->ensureList(CodeContainer::Classes)
                ->add(m_manager->newItem("parent", CodeItemKind::Class, false));
        CodeItem *arg = m_manager->newItem("this", CodeItemKind::Variable);
        if (!ownerName.isEmpty())
            m_manager->setType(ownerName, arg);
        arguments->add(arg);
    }
    // Parameters are chained through nextSame. Each gets a separate variable item here that
    // carries its name only; type and default remain on the parameter.
    for (CodeItem *p = f->firstParam; p; p = p->nextSame)
        arguments->add(m_manager->newItem(p->name, CodeItemKind::Variable));
    return true;
}

bool CodeParser::closure()
{
    // At the "(" of `function (...) use (...): T { ... }`. The body is a scope of its own.
    skipGroup();
    // The comma expression moves past `use` before the test for "(". The captured names are
    // skipped and so are not recorded, neither in the closure nor outside it.
    if (isKey(PhpKwUse) && (advance(), isSym(PhpSymParenOpen)))
        skipGroup();
    if (isSym(PhpSymColon)) {
        advance();
        readType(false);
    }
    if (!isSym(PhpSymBraceOpen))
        return false;
    // A comment waiting from before the closure must not be taken by something declared in its
    // body.
    m_doc.resize(0);
    push(scratch<CodePhpFunctionContainer>());
    return true;
}

void CodeParser::arrowFunction()
{
    // `fn (...) => expr`: the parameters are not variables of the enclosing scope.
    advance();
    if (isSym(PhpSymAmp))
        advance();
    if (!isSym(PhpSymParenOpen))
        return;
    skipGroup();
    if (isSym(PhpSymColon)) {
        advance();
        readType(false);
    }
    if (!isSym(PhpSymDoubleArrow))
        return;
    // The body is one expression; its variables (the parameters among them) belong to the
    // arrow function, not to the enclosing scope. It ends where the expression does.
    advance();
    push(scratch<CodePhpFunctionContainer>());
    // Remembers the stack level of the body just pushed. No brace will close this scope, so
    // endArrowFunctions() compares this level with m_top to know when the symbols it sees belong
    // to the body.
    m_arrows.push_back({m_top, 0});
}

void CodeParser::endArrowFunctions(bool atCloseTag)
{
    // Called at each symbol while an arrow function body is open at the current block level:
    // "(" and "[" nest, and a ";", "," or a closer at the body's own level ends the body (and
    // every arrow function nested directly in it, as in `fn () => fn () => $x;`).
    while (!m_arrows.empty() && m_arrows.back().top == m_top) {
        // In "fn () => h(fn () => $x)" the "(" sets the outer depth to 1. At ")" the inner body,
        // at depth 0, ends and is popped; the loop then looks at the outer one with the same token
        // and lowers its depth to 0. Braces need no counting, since a "{" raises m_top and the
        // body is out of reach until the matching "}".
        ArrowScope &a = m_arrows.back();
        if (!atCloseTag) {
            const int sym = symbol();
            if (sym == PhpSymParenOpen || sym == PhpSymBracketOpen) {
                ++a.depth;
                return;
            }
            const bool closer = sym == PhpSymParenClose || sym == PhpSymBracketClose;
            if (closer && a.depth > 0) {
                --a.depth;
                return;
            }
            if (a.depth > 0 || !(closer || sym == PhpSymSemicolon || sym == PhpSymComma
                                 || sym == PhpSymBraceClose))
                return;
        }
        m_arrows.pop_back();
        pop();
    }
}

bool CodeParser::parameter(CodeItem *function, CodeItem **last,
                           CodePhpInterfaceContainer *promoteTo)
{
    // Promoted constructor parameters carry modifiers; any parameter may carry a type.
    uint8_t flags = 0;
    // Modifiers may come in any order and number, and each one may be followed by "(set)", which
    // is skipped without changing the flags.
    for (;;) {
        const int kw = kind() == WebTokenKind::PhpKey ? keyword() : PhpKwNone;
        if (kw == PhpKwPublic)
            flags |= CodeFlagPublic;
        else if (kw == PhpKwProtected)
            flags |= CodeFlagProtected;
        else if (kw == PhpKwPrivate)
            flags |= CodeFlagPrivate;
        else if (isWord(u"readonly"))
            flags |= CodeFlagReadonly;
        else if (kw == PhpKwFinal)
            flags |= CodeFlagFinal;
        else
            break;
        advance();
        if (atSetGroup()) // "private(set)"
            skipGroup();
    }
    bool byRef = false;
    // readType() takes the "&" of "Foo &$x" with it. Without a type it returns at once, so the "&"
    // of a bare "&$x" is still current and is handled below.
    const QByteArray type = readType(true, &byRef);
    if (!byRef && isSym(PhpSymAmp)) {
        byRef = true;
        advance();
    }
    const bool variadic = skipEllipsis();
    // parameterTail() links the parameter before it reads the default value. When it fails there,
    // the parameter stays in the chain, but without the type and marks set below.
    if (!parameterTail(function, last, byRef))
        return false;
    CodeItem *p = *last;
    p->detail = type;
    if (variadic)
        p->byte2 |= 1;
    // `promoteTo` is given for class constructors only. Any modifier is enough to promote:
    // "readonly int $id" has no visibility and becomes a public property.
    if (flags && promoteTo) {
        // The parameter is also a property of the class, with its own visibility.
        p->byte2 |= 2;
        if (!(flags & CodeFlagVisibility))
            flags |= CodeFlagPublic;
        CodeItem *prop = promoteTo->addVariable(p->name);
        prop->flags = flags;
        prop->x = m_paramPos.x;
        prop->y = m_paramPos.y;
        prop->detail = type;
        prop->container = promoteTo;
        prop->byte1 = 1;
        // A single class type also becomes the property's class type (for "->" lists).
        static const QSet<QByteArray> builtin{"array", "bool", "callable", "false", "float",
                                              "int", "iterable", "mixed", "never", "null",
                                              "object", "parent", "self", "static", "string",
                                              "true", "void"};
        // "?Foo" is reduced to "Foo" and typed. "Foo|null" and "A&B" name no single class and are
        // left out, as are the built-in words, which are compared in lower case.
        const QByteArray plain = QByteArray(type).replace('?', "");
        if (!plain.isEmpty() && !plain.contains('|') && !plain.contains('&')
            && !builtin.contains(plain.toLower()))
            m_manager->setType(plain, prop);
    }
    return true;
}

bool CodeParser::parameterTail(CodeItem *function, CodeItem **last, bool byRef)
{
    if (!isVariableSign())
        return false;
    advance();
    if (kind() != WebTokenKind::PhpVariable)
        return false;
    CodeItem *p = m_manager->newItem(textUtf8(), CodeItemKind::Parameter);
    m_paramPos = pos(); // parameters carry no position; a promoted property does
    p->byte0 = byRef ? 1 : 0;
    // The chain is singly linked in declaration order: the first parameter hangs on the function,
    // each later one on its predecessor.
    if (*last)
        (*last)->nextSame = p;
    else
        function->firstParam = p;
    *last = p;
    advance();
    if (!isSym(PhpSymAssign))
        return true;
    advance();
    // Tokens are joined without the spaces and comments between them, so "array(1, 2)" is kept as
    // "array(1,2)". The comma inside is at depth 1 and does not end the value; the ")" of the
    // parameter list arrives at depth 0 and is left for the caller.
    QString value;
    int depth = 0;
    for (;;) {
        if (isCloseTag())
            return false;
        if (isSym(PhpSymParenOpen) || isSym(PhpSymBracketOpen) || isSym(PhpSymBraceOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose) || isSym(PhpSymBracketClose)
                   || isSym(PhpSymBraceClose)) {
            if (depth == 0)
                break;
            --depth;
        } else if (isSym(PhpSymComma) && depth == 0) {
            break;
        }
        value += text();
        advance();
    }
    if (!value.isEmpty()) {
        p->byte1 = 1;
        p->defaultValue = m_manager->newItem(value.toUtf8(), CodeItemKind::DefaultValue);
    }
    return true;
}

// Called for each "$" the statement loop meets, so the uses of a variable come through here as
// well as declarations. In a class body it reads a whole property list; elsewhere it reads one
// name and learns a class type from "= new Foo" or "$this->p = new Foo".
void CodeParser::variableDeclaration(uint8_t flags, const QByteArray &type)
{
    CodePhpInterfaceContainer *cls = innermostClassLike();
    if (cls && !(flags & CodeFlagVisibility))
        flags |= CodeFlagPublic;
    // Locals of a function body that will be dropped: read, not made.
    const bool skip = m_declarationsOnly && innermostIsFunction();
    while (isVariableSign()) {
        advance();
        if (kind() != WebTokenKind::PhpVariable)
            return;
        CodeItem *item = bodyVariable(skip);
        // The type of a preceding "@var" goes to the first variable after it and is cleared, so
        // the next variable does not inherit it.
        if (!m_pendingType.isEmpty()) {
            if (!skip)
                m_manager->setType(m_pendingType, item);
            m_pendingType.clear();
        }
        item->flags = flags;
        item->detail = type;
        setPos(item);
        if (cls)
            item->container = cls;
        if (skip)
            m_doc.resize(0); // taken all the same, so that no later declaration gets it
        else
            takeDoc(item);
        advance();
        if (isSym(PhpSymAssign)) {
            item->byte0 = 1;
            advance();
            // Outside a class body only the class name after `new` is read. The rest of the
            // expression goes back to the statement loop, which finds the closures, anonymous
            // classes and further variables in it. A property's default is skipped instead.
            if (!cls) {
                if (isKey(PhpKwNew)) {
                    advance();
                    if (isKey(PhpKwClass)) {
                        m_afterNew = true; // an anonymous class: the statement loop reads it
                    } else if (isClassName()) {
                        const QByteArray typeName = readClassName();
                        if (!skip)
                            m_manager->setType(typeName, item);
                    }
                }
                return;
            }
            skipExpression();
        } else if (isSym(PhpSymArrow) && item->name == "this") {
            // Found only at the outermost level of a method body, where the slot below the
            // function is the class. Inside an `if` block the slot below is the function again, so
            // assignments there give no type.
            CodePhpClassContainer *owner = classBelowInnermost();
            if (!owner)
                return;
            advance();
            if (kind() != WebTokenKind::PhpMethod)
                return;
            int index = 0;
            // The property must already be in the list, so one that is declared further down than
            // this method gets no type from here.
            CodeItemSortedList *vars = owner->list(CodeContainer::Variables);
            if (!vars || !vars->find(textUtf8(), &index))
                return;
            CodeItem *property = vars->get(index);
            advance();
            if (!isSym(PhpSymAssign))
                return;
            advance();
            if (!isKey(PhpKwNew))
                return;
            advance();
            if (isKey(PhpKwClass))
                m_afterNew = true; // an anonymous class: the statement loop reads it
            else if (isClassName())
                m_manager->setType(readClassName(), property);
            return;
        }
        if (cls && isSym(PhpSymBraceOpen)) {
            skipGroup(); // property hooks
            return;
        }
        // In "public $a, $b = 2;" both names share flags and type, while the doc comment was taken
        // by the first.
        if (cls && isSym(PhpSymComma)) {
            advance();
            continue;
        }
        return;
    }
}

// In skip mode all callers write into the one item m_unmade, which is reset for each variable. The
// pointer is good only until the next call and must not be stored.
CodeItem *CodeParser::bodyVariable(bool skip)
{
    if (!skip)
        return m_current->addVariable(textUtf8());
    m_unmade = CodeItem();
    m_unmade.kind = CodeItemKind::Variable;
    m_unmade.name = textUtf8(); // "$this->x = new C" types the property named after it
    return &m_unmade;
}

void CodeParser::skipExpression()
{
    // To the "," or ";" that ends it, over nested (), [] and {} (array constants hold commas).
    int depth = 0;
    for (;;) {
        if (isSym(PhpSymParenOpen) || isSym(PhpSymBracketOpen) || isSym(PhpSymBraceOpen)
            || isAttributeStart()) {
            ++depth;
        } else if (isSym(PhpSymParenClose) || isSym(PhpSymBracketClose)
                   || isSym(PhpSymBraceClose)) {
            // The closer belongs to an enclosing group, so it stays current for the caller, just
            // as "," and ";" do.
            if (depth == 0)
                return;
            --depth;
        } else if ((isSym(PhpSymComma) || isSym(PhpSymSemicolon)) && depth == 0) {
            return;
        } else if (isCloseTag()) {
            return;
        }
        advance();
    }
}

bool CodeParser::classConstants(uint8_t flags)
{
    // PHP 8 constants are public unless declared otherwise; the older levels also marked
    // them static, as completion after "::" expects of them.
    if (!(flags & CodeFlagVisibility))
        flags |= CodeFlagPublic;
    if (m_phpVersion < 8)
        flags |= CodeFlagStatic;
    CodePhpInterfaceContainer *cls = innermostClassLike();
    for (;;) {
        // "X", "int X", "?A X", "A|B X": the last name before "=" is the constant's.
        QByteArray name;
        QByteArray type;
        CodePos at;
        while (isNameLike() || isNamespaceSep() || isSym(PhpSymQuestion)
               || isSym(PhpSymPipe) || isSym(PhpSymAmp) || isSym(PhpSymParenOpen)
               || isSym(PhpSymParenClose)) {
            // Each new name pushes the previous one into the type. For "?A X": "?" goes to the
            // type, A becomes the name, then X moves A over, leaving type "?A" and name X. An
            // operator clears the name, so in "A|B X" B starts afresh and the type ends as "A|B".
            if (isNameLike()) {
                type += name;
                name = textUtf8();
                at = pos();
            } else {
                type += name + textUtf8();
                name.clear();
            }
            advance();
        }
        if (name.isEmpty())
            return false;
        CodeItem *item = m_current->addConstant(name);
        item->flags = flags;
        item->x = at.x;
        item->y = at.y;
        item->detail = type;
        item->container = cls;
        takeDoc(item);
        if (isSym(PhpSymAssign)) {
            advance();
            skipExpression();
        }
        if (!isSym(PhpSymComma))
            return true;
        advance();
    }
}

void CodeParser::fileConstants()
{
    // `const A = 1, B = 2;` at file or namespace level.
    while (isNameLike()) {
        // Goes into the file's own list also inside a braced namespace; the namespace is kept on
        // the item through `ns`.
        CodeItem *item = m_root->addConstant(textUtf8());
        item->flags = CodeFlagPublic;
        item->ns = m_namespace;
        setPos(item);
        takeDoc(item);
        advance();
        if (!isSym(PhpSymAssign))
            return;
        advance();
        skipExpression();
        if (!isSym(PhpSymComma))
            return;
        advance();
    }
}

// Reached only directly in an enum body. A `case` of a switch stands inside a function, where the
// innermost scope is no class. Cases are listed among the constants; their values are skipped.
void CodeParser::enumCase()
{
    advance();
    if (!isNameLike())
        return;
    CodePhpInterfaceContainer *cls = innermostClassLike();
    CodeItem *item = m_manager->newItem(textUtf8(), CodeItemKind::EnumCase);
    m_current->ensureList(CodeContainer::Constants)->add(item);
    item->flags = CodeFlagPublic;
    item->container = cls;
    setPos(item);
    takeDoc(item);
    advance();
    if (isSym(PhpSymAssign)) {
        advance();
        skipExpression();
    }
}

void CodeParser::traitUse(CodePhpInterfaceContainer *cls)
{
    // `use A, B;` or `use A, B { x insteadof y; A::z as protected w; }` in a class body.
    advance();
    while (isClassName()) {
        const QByteArray name = readClassName();
        // Only class containers keep trait names; traits and enums are of that type too. In an
        // interface the names are read but dropped, so that the cursor still ends up behind the
        // statement.
        if (cls->type() == CodeContainerType::Class)
            static_cast<CodePhpClassContainer *>(cls)->addTraitName(name);
        if (!isSym(PhpSymComma))
            break;
        advance();
    }
    if (isSym(PhpSymBraceOpen))
        skipGroup();
}

void CodeParser::importStatement()
{
    // use A\B [as C], ...;  use function A\f;  use const A\C;  use A\{B, function f, C as D};
    advance();
    auto kindWord = [this](uint8_t fallback) -> uint8_t {
        if (isKey(PhpKwFunction)) {
            advance();
            return CodeImportFunction;
        }
        if (isKey(PhpKwConst)) {
            advance();
            return CodeImportConstant;
        }
        return fallback;
    };
    // Without `as` the alias is the last part of the name: for "A\B\C" it is "C", and a name
    // without "\" is its own alias, since lastIndexOf() gives -1 and the cut starts at 0. With
    // `as` both the alias and the recorded position come from the word after it.
    auto addImport = [this](const QByteArray &target, uint8_t importKind, CodePos at) {
        QByteArray qualified = target.startsWith('\\') ? target.mid(1) : target;
        QByteArray alias = qualified.mid(qualified.lastIndexOf('\\') + 1);
        if (isKey(PhpKwAs)) {
            advance();
            if (isNameLike()) {
                alias = textUtf8();
                at = pos();
                advance();
            }
        }
        if (qualified.isEmpty() || alias.isEmpty())
            return;
        CodeItem *item = m_root->addToFileList(CodeFileContainer::Imports, alias,
                                               CodeItemKind::Import);
        item->detail = qualified;
        item->byte0 = importKind;
        item->ns = m_namespace;
        item->x = at.x;
        item->y = at.y;
    };
    const uint8_t statementKind = kindWord(CodeImportClass);
    while (isClassName()) {
        const CodePos at = pos();
        QByteArray name = readClassName();
        if (isSym(PhpSymBraceOpen)) {
            // A group: the prefix ends with "\".
            advance();
            while (isClassName() || isKey(PhpKwFunction) || isKey(PhpKwConst)) {
                // The kind of the statement is the default for each member, and a member may state
                // its own. For "use A\{B, function f, C as D}" the prefix is "A\" and the items
                // are A\B, the function A\f, and A\C under the alias D.
                const uint8_t k = kindWord(statementKind);
                const CodePos memberAt = pos();
                const QByteArray member = readClassName();
                addImport(name + member, k, memberAt);
                if (!isSym(PhpSymComma))
                    break;
                advance();
            }
            if (isSym(PhpSymBraceClose))
                advance();
        } else {
            addImport(name, statementKind, at);
        }
        if (!isSym(PhpSymComma))
            break;
        advance();
    }
}

bool CodeParser::namespaceDeclaration()
{
    // `namespace A\B;`, `namespace A\B { ... }`, `namespace { ... }`. `namespace\f()` is a
    // name relative to the current namespace, not a declaration.
    const CodePos keywordPos = pos();
    advance();
    if (isNamespaceSep())
        return false;
    QByteArray name;
    if (isNameLike())
        name = readClassName();
    // Checked before anything is changed, so a half-typed declaration leaves the current namespace
    // in force.
    if (!isSym(PhpSymSemicolon) && !isSym(PhpSymBraceOpen))
        return false;
    // PHP namespaces do not nest; a new one ends the one before it at the keyword.
    if (m_namespace)
        closeNamespace(keywordPos);
    CodeItem *item = m_root->addToFileList(CodeFileContainer::Namespaces, name,
                                           CodeItemKind::Namespace);
    item->x = keywordPos.x;
    item->y = keywordPos.y;
    takeDoc(item);
    m_namespace = item;
    if (isSym(PhpSymSemicolon)) {
        item->container->start = keywordPos;
        m_namespaceBraced = false;
        return false; // the ";" is examined again
    }
    item->container->start = pos();
    m_namespaceBraced = true;
    // The block gets no container of its own, so declarations inside still land in the file's
    // lists and are tied to the namespace by `ns`. Its stack level is remembered for atFileLevel()
    // and for pop(), which closes the namespace when that level is left.
    push(nullptr);
    m_namespaceTop = m_top;
    return true;
}

void CodeParser::closeNamespace(CodePos end)
{
    if (!m_namespace)
        return;
    m_namespace->container->end = end;
    m_namespace = nullptr;
    m_namespaceBraced = false;
    m_namespaceTop = -1;
}

// Makes each listed name a variable of the function, with its position but without flags or type.
// It stops on the first token that is not part of the list; the statement loop then advances past
// it.
void CodeParser::globalList()
{
    const bool skip = m_declarationsOnly && innermostIsFunction();
    advance();
    for (;;) {
        if (isVariableSign()) {
            advance();
            if (kind() != WebTokenKind::PhpVariable)
                return;
            setPos(bodyVariable(skip));
            advance();
        } else if (isSym(PhpSymComma)
                   || (kind() == WebTokenKind::PhpError && text() == u"$")) {
            advance();
        } else {
            return;
        }
    }
}

// Records an include in one of two forms. A plain string literal is stored without its quotes, at
// the literal's position and with byte1 0; anything else is stored as the expression's text, at
// the keyword and with byte1 1. byte0 tells the four keywords apart, from 0 for include to 3 for
// require_once.
bool CodeParser::includeStatement(uint8_t includeKind)
{
    const CodePos keywordPos = pos();
    advance();
    QString expr = text().toString();
    bool parenPending = false;
    if (isSym(PhpSymParenOpen)) {
        advance();
        expr += text();
        parenPending = true;
    }
    int depth = parenPending ? 1 : 0;
    if (kind() == WebTokenKind::PhpString && m_lexer.phpRangeState() == PhpStateComplete
        && text().size() >= 2) {
        const QStringView t = text();
        const QByteArray literal = t.mid(1, t.size() - 2).toUtf8();
        const CodePos literalPos = pos();
        advance();
        expr += text();
        if (parenPending && isSym(PhpSymParenClose)) {
            advance();
            expr += text();
            parenPending = false;
        }
        // The literal counts as the whole path only if the expression ends here. In "require 'a' .
        // $b;" a "." follows, so the work goes on below with the text gathered in `expr`.
        if (!parenPending && (isSym(PhpSymSemicolon) || isSym(PhpSymComma)
                              || isSym(PhpSymParenClose) || isCloseTag())) {
            CodeItem *item = m_root->addInclude(literal);
            item->byte0 = includeKind;
            item->byte1 = 0;
            item->x = literalPos.x;
            item->y = literalPos.y;
            return true;
        }
        depth = parenPending ? 1 : 0;
        if (isSym(PhpSymParenOpen)) {
            advance();
            expr = text().toString();
            ++depth;
        }
    }
    // The expression ends at ";", or at the "," or closer of an enclosing argument list
    // (`g(require "x.php", function () { ... })`); braces inside it nest.
    for (;;) {
        if (isSym(PhpSymParenOpen) || isSym(PhpSymBracketOpen) || isSym(PhpSymBraceOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose) || isSym(PhpSymBracketClose)
                   || isSym(PhpSymBraceClose)) {
            if (depth == 0)
                break;
            --depth;
        } else if ((isSym(PhpSymSemicolon) || isSym(PhpSymComma)) && depth == 0) {
            break;
        } else if (isCloseTag()) {
            break;
        }
        // The text of the next token is added before the token is examined, so the ";" or "," that
        // ends the loop is already in `expr` and is cut off afterwards. "require $dir . 'x.php';"
        // gives "$dir.'x.php';" and then "$dir.'x.php'".
        advance();
        expr += text();
    }
    if (expr.endsWith(u';') || expr.endsWith(u','))
        expr.chop(1);
    if (expr.size() >= 2 && expr.startsWith(u'(') && expr.endsWith(u')'))
        expr = expr.mid(1, expr.size() - 2);
    if (expr.isEmpty())
        return false;
    CodeItem *item = m_root->addInclude(expr.toUtf8());
    item->byte0 = includeKind;
    item->byte1 = 1;
    item->x = keywordPos.x;
    item->y = keywordPos.y;
    return true;
}

bool CodeParser::defineConstant()
{
    advance();
    if (!isSym(PhpSymParenOpen))
        return false;
    advance();
    const QStringView t = text();
    // Only a complete literal with at least one character between its quotes names a constant; a
    // size of 2 would be the quotes alone. The constant is added to the file even when define() is
    // called inside a function.
    if (kind() == WebTokenKind::PhpString && m_lexer.phpRangeState() == PhpStateComplete
        && t.size() >= 3) {
        CodeItem *item = m_root->addConstant(t.mid(1, t.size() - 2).toUtf8());
        setPos(item);
        item->x += 1; // past the quote
        takeDoc(item);
    }
    // True even if no constant was made. The loop then moves past the first argument's token and
    // examines the rest of the call as ordinary code.
    return true;
}

// ---- Scopes ----------------------------------------------------------------------------

template<typename T> T *CodeParser::scratch(CodeItem *owner)
{
    // The container lives in m_scratch until parse() ends, because the scope stack and m_current
    // hold plain pointers to it. It is used for scopes whose contents must not reach the model.
    auto c = std::make_unique<T>(m_manager, owner);
    T *raw = c.get();
    m_scratch.push_back(std::move(c));
    return raw;
}

// Opens a scope at the current token. With null the level repeats the current container: the
// braces are counted, but declarations still go where they went before.
void CodeParser::push(CodeContainer *container)
{
    ++m_top;
    if (m_top >= int(m_stack.size()))
        m_stack.resize(m_stack.size() + 32, nullptr);
    if (container) {
        m_current = container;
        container->start = pos();
    }
    m_stack[size_t(m_top)] = m_current;
}

void CodeParser::pop()
{
    // A "}" without a matching "{" (for example "<?php } ?>" in a template footer) leaves the
    // file scope as it is.
    if (m_top <= 0) {
        m_top = 0;
        m_current = m_root;
        return;
    }
    --m_top;
    // If the slot below holds the same container, this level was a plain block and nothing ends.
    // Otherwise the container ends here, one column before the current token.
    if (m_stack[size_t(m_top)] != m_current) {
        CodePos p = pos();
        p.x -= 1;
        m_current->end = p;
    }
    m_stack[size_t(m_top) + 1] = nullptr;
    m_current = m_stack[size_t(m_top)];
    if (m_namespaceBraced && m_top < m_namespaceTop)
        closeNamespace(pos());
}

// Answers only for code directly in a class or interface body. In a method the innermost slot is
// the function, and an unknown block in a class body is given a function container for the same
// effect.
CodePhpInterfaceContainer *CodeParser::innermostClassLike() const
{
    CodeContainer *c = m_stack[size_t(m_top)];
    if (!c)
        return nullptr;
    const CodeContainerType t = c->type();
    return t == CodeContainerType::Class || t == CodeContainerType::Interface
               ? static_cast<CodePhpInterfaceContainer *>(c)
               : nullptr;
}

CodePhpClassContainer *CodeParser::innermostClass() const
{
    CodeContainer *c = m_stack[size_t(m_top)];
    return c && c->type() == CodeContainerType::Class ? static_cast<CodePhpClassContainer *>(c)
                                                      : nullptr;
}

CodePhpClassContainer *CodeParser::classBelowInnermost() const
{
    if (m_top < 1)
        return nullptr;
    CodeContainer *c = m_stack[size_t(m_top) - 1];
    return c && c->type() == CodeContainerType::Class ? static_cast<CodePhpClassContainer *>(c)
                                                      : nullptr;
}

bool CodeParser::innermostIsFunction() const
{
    CodeContainer *c = m_stack[size_t(m_top)];
    return c && c->type() == CodeContainerType::Function;
}

bool CodeParser::atFileLevel() const
{
    // The file itself or the block of a braced namespace.
    return m_top == 0 || (m_namespaceBraced && m_top == m_namespaceTop);
}

// ---- Doc comments ----------------------------------------------------------------------

bool CodeParser::collectDoc()
{
    m_doc.resize(0); // keeps the buffer for the next doc comment
    QStringView t = text();
    if (m_lexer.phpRangeState() == PhpStateComplete) {
        // "/** text */" in one token; "/**/" is an empty comment, not a negative length.
        if (t.size() > 5)
            m_doc += trimLow(t.mid(3, t.size() - 5));
        return step();
    }
    m_doc += trimLow(t.size() > 3 ? t.mid(3) : QStringView());
    // Line breaks are taken from the line numbers of the pieces, so that the text does not
    // depend on whether the lexer reports line ends as tokens.
    int line = m_line;
    bool lineStart = false;
    auto next = [&]() {
        if (!step())
            return false;
        // One break is added for each line crossed, so blank lines inside the comment are kept.
        if (m_line != line) {
            for (; line < m_line; ++line)
                m_doc += u"\r\n";
            lineStart = true;
        }
        return true;
    };
    if (!next())
        return false;
    while (m_lexer.phpRangeState() != PhpStateComplete) {
        const WebTokenKind k = kind();
        if (k == WebTokenKind::EndOfLine) {
            // Handled by the line change.
        } else if (k == WebTokenKind::PhpDocComment || k == WebTokenKind::PhpDocCommentTag) {
            if (lineStart) {
                m_doc += trimLowLeft(dropStar(trimLowLeft(text())));
                lineStart = false;
            } else {
                m_doc += text();
            }
            if (k == WebTokenKind::PhpDocCommentTag && text() == u"@var") {
                if (!next())
                    return false;
                QStringView type = trimLow(text());
                const qsizetype space = type.indexOf(u' ');
                if (space >= 0)
                    type = type.left(space);
                if (type.endsWith(u"*/"))
                    type.chop(2);
                m_pendingType = type.toUtf8();
                continue; // that token is still part of the comment
            }
        } else {
            // The lexer left the comment without a last piece: stop collecting.
            return true;
        }
        if (!next())
            return false;
    }
    // The last piece, "... */".
    t = text();
    if (kind() == WebTokenKind::PhpDocComment || kind() == WebTokenKind::PhpDocCommentTag) {
        // At the start of a line the leading star is dropped as for the other lines. Otherwise the
        // piece continues a line and is added as it is, with its spaces; takeDoc() trims the ends
        // of the whole text.
        QStringView last = t.endsWith(u"*/") ? t.left(t.size() - 2) : t;
        last = lineStart ? trimLow(dropStar(trimLow(last))) : last;
        m_doc += last;
    }
    return step();
}

// Hands the waiting comment to `item` and empties the buffer, so one comment describes one
// declaration at most. A comment of blanks alone is used up as well but makes no doc item.
void CodeParser::takeDoc(CodeItem *item)
{
    if (m_doc.isEmpty())
        return;
    const QStringView text = trimLow(m_doc);
    if (!text.isEmpty())
        item->doc = m_manager->newItem(text.toUtf8(), CodeItemKind::DocComment);
    m_doc.resize(0);
}

} // namespace tessellon
