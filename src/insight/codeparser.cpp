#include "insight/codeparser.h"

#include <exception>

namespace tessellon {

namespace {

// Trims characters below code 33, the way doc comment pieces are cleaned.
QStringView trimLow(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < 33)
        ++b;
    while (e > b && s[e - 1].unicode() < 33)
        --e;
    return s.mid(b, e - b);
}

QStringView trimLowLeft(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() < 33)
        ++b;
    return s.mid(b);
}

QStringView dropStar(QStringView s)
{
    return s.startsWith(u'*') ? s.mid(1) : s;
}

} // namespace

CodeParser::CodeParser(CodeItemManager *manager) : m_manager(manager)
{
    setLexerOptions({});
    m_stack.resize(32);
}

void CodeParser::setLexerOptions(const WebLexerOptions &options)
{
    WebLexerOptions o = options;
    o.phpAspTags = true;
    m_lexer.setOptions(o);
    m_defineNumber = m_lexer.phpIdentifierNumber(u"define");
}

bool CodeParser::isName() const
{
    const WebTokenKind k = kind();
    return k == WebTokenKind::PhpIdentifier || k == WebTokenKind::PhpFunction
           || k == WebTokenKind::PhpConst;
}

bool CodeParser::isClassName() const
{
    // A class name may lex as a keyword of the table ("Exception"), or be qualified ("\A\B").
    return isName() || (kind() == WebTokenKind::PhpKey && keyword() >= 0) || isNamespaceSep();
}

bool CodeParser::isNamespaceSep() const
{
    return kind() == WebTokenKind::PhpError && text() == u"\\";
}

QByteArray CodeParser::readClassName()
{
    // Reads "Name", "A\B" or "\A\B"; leaves the token after it current.
    QByteArray name;
    for (;;) {
        if (isNamespaceSep()) {
            name += '\\';
            advance();
            continue;
        }
        if (isName() || (kind() == WebTokenKind::PhpKey && keyword() >= 0)) {
            name += textUtf8();
            advance();
            if (isNamespaceSep())
                continue;
        }
        break;
    }
    return name;
}

// ---- Stepping --------------------------------------------------------------------------

bool CodeParser::step()
{
    if (m_atEnd)
        return false;
    m_lexer.next();
    if (!m_lexer.eol())
        return true;
    if (m_line + 1 >= int(m_lines->size())) {
        m_atEnd = true;
        if (m_insidePhp)
            throw EndOfText{};
        return false;
    }
    ++m_line;
    m_lexer.setLine((*m_lines)[m_line], m_line + 1);
    return true;
}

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
        default:
            return true;
        }
    }
}

void CodeParser::advance()
{
    if (step())
        skipTrivia();
}

// ---- Parse -----------------------------------------------------------------------------

bool CodeParser::parse(const QStringList &lines, CodeFileContainer *file, WebStartMode mode)
{
    std::vector<QStringView> views;
    views.reserve(size_t(lines.size()));
    for (const QString &line : lines)
        views.emplace_back(line);
    return parse(views, file, mode);
}

bool CodeParser::parse(const std::vector<QStringView> &lines, CodeFileContainer *file,
                       WebStartMode mode)
{
    file->clear();
    // A doc comment that no declaration took belongs to this file only.
    m_doc.clear();
    m_pendingType.clear();
    if (lines.empty())
        return true;

    m_defineNumber = m_lexer.phpIdentifierNumber(u"define");
    m_lines = &lines;
    m_line = 0;
    m_insidePhp = false;
    m_atEnd = false;
    m_root = file;
    m_current = file;
    m_stack.assign(32, nullptr);
    m_top = 0;
    m_stack[0] = file;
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
    while (m_top > 0)
        pop();
    file->packAll();
    m_manager->setCurrentFile(nullptr);
    m_lines = nullptr;
    m_root = nullptr;
    m_current = nullptr;
    return true;
}

void CodeParser::fileLoop()
{
    while (!m_atEnd) {
        const WebLanguage language = m_lexer.language();
        if (isPhpLanguage(language) || (kind() == WebTokenKind::MLTag && isOpenTag())) {
            if (kind() == WebTokenKind::MLTag && isOpenTag()) {
                const bool shortTag = text() == u"<?" || text() == u"<%";
                if (!step())
                    return;
                if (shortTag && kind() == WebTokenKind::PhpKey
                    && (text().compare(u"php", Qt::CaseInsensitive) == 0 || text() == u"=")) {
                    if (!step())
                        return;
                }
            }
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

void CodeParser::statementLoop()
{
    m_pendingType.clear();
    while (!isCloseTag()) {
        bool again = false;
        switch (kind()) {
        case WebTokenKind::PhpKey:
            switch (keyword()) {
            case PhpKwAbstract:
            case PhpKwFinal:
            case PhpKwPrivate:
            case PhpKwProtected:
            case PhpKwPublic:
            case PhpKwStatic: {
                uint8_t flags = 0;
                uint8_t classModifier = 0;
                while (kind() == WebTokenKind::PhpKey) {
                    const int kw = keyword();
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
                    else
                        break;
                    advance();
                }
                if (isVariableSign()) {
                    variableDeclaration(flags);
                    again = true;
                } else if (isKey(PhpKwClass)) {
                    again = !classDeclaration(classModifier);
                } else if (isKey(PhpKwFunction)) {
                    again = !functionDeclaration(flags);
                } else {
                    again = true;
                }
                break;
            }
            case PhpKwClass:
                again = !classDeclaration(0);
                break;
            case PhpKwInterface:
                again = !interfaceDeclaration();
                break;
            case PhpKwFunction:
                again = !functionDeclaration(0);
                break;
            case PhpKwConst:
                advance();
                if (innermostClass())
                    again = !classConstants(CodeFlagPublic | CodeFlagStatic);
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
            case PhpKwInstanceof:
                advance();
                break;
            case PhpKwVar:
                advance();
                variableDeclaration(CodeFlagVar);
                again = true;
                break;
            case PhpKwVariableSign:
                variableDeclaration(0);
                again = true;
                break;
            default:
                break;
            }
            break;
        case WebTokenKind::PhpFunction:
            if (m_defineNumber >= 0 && keyword() == m_defineNumber)
                again = !defineConstant();
            break;
        case WebTokenKind::PhpSymbol:
            if (symbol() == PhpSymDoubleColon) {
                advance();
                again = !isVariableSign();
            } else if (symbol() == PhpSymBraceOpen) {
                push(nullptr);
            } else if (symbol() == PhpSymBraceClose) {
                pop();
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
    step();
    m_insidePhp = false;
    if (!m_atEnd && atLineEnd())
        step();
}

// ---- Declarations ----------------------------------------------------------------------

bool CodeParser::classDeclaration(uint8_t modifier)
{
    advance();
    if (!isName())
        return false;
    CodeItem *item = m_current->addClass(textUtf8());
    setPos(item);
    takeDoc(item);
    auto *cls = static_cast<CodePhpClassContainer *>(item->container);
    cls->modifier = modifier;
    advance();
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

// Reads "A, B\C, ..." after `implements` (classes) or `extends` (interfaces).
bool CodeParser::interfaceList(CodePhpInterfaceContainer *target)
{
    for (;;) {
        if (!isClassName())
            return false;
        target->addInterfaceName(readClassName());
        if (!isSym(PhpSymComma))
            return true;
        advance();
    }
}

bool CodeParser::interfaceDeclaration()
{
    advance();
    if (!isName())
        return false;
    CodeItem *item = m_current->addInterface(textUtf8());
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

bool CodeParser::functionDeclaration(uint8_t flags)
{
    advance();
    bool byRef = false;
    if (isSym(PhpSymAmp)) {
        byRef = true;
        advance();
    }
    if (!isName())
        return false;
    CodeItem *f = m_current->addFunction(textUtf8());
    setPos(f);
    f->byte0 = byRef ? 1 : 0;
    takeDoc(f);
    CodePhpClassContainer *cls = innermostClass();
    if (cls) {
        f->methodClass = cls;
        if (!(flags & CodeFlagVisibility))
            flags |= CodeFlagPublic;
        if (f->name == "__construct")
            cls->constructor = f;
        else if (cls->owner() && f->name == cls->owner()->name)
            cls->constructor = f;
        else if (f->name == "__destruct")
            cls->destructor = f;
    }
    f->flags = flags;

    advance();
    if (!isSym(PhpSymParenOpen))
        return false;
    advance();
    CodeItem *last = nullptr;
    while (parameter(f, &last)) {
        if (!isSym(PhpSymComma))
            break;
        advance();
    }
    if (!isSym(PhpSymParenClose)) {
        advance();
        return false;
    }
    advance();
    if (isSym(PhpSymColon)) {
        // A declared return type: "?Type", "Type", "\A\B".
        advance();
        if (isSym(PhpSymQuestion))
            advance();
        if (isClassName())
            readClassName();
    }
    if (!isSym(PhpSymBraceOpen))
        return false;

    CodePhpFunctionContainer *body = f->body;
    push(body);
    CodeItemSortedList *arguments = body->ensureList(CodeContainer::Arguments);
    if (cls) {
        CodeItem *self = body->addVariable("this");
        if (cls->owner())
            m_manager->setType(cls->owner()->name, self);
        body->addClass("self");
        if (!cls->parentName.isEmpty())
            body->addClass("parent");
        CodeItem *arg = m_manager->newItem("this", CodeItemKind::Variable);
        if (cls->owner())
            m_manager->setType(cls->owner()->name, arg);
        arguments->add(arg);
    }
    for (CodeItem *p = f->firstParam; p; p = p->nextSame)
        arguments->add(m_manager->newItem(p->name, CodeItemKind::Variable));
    return true;
}

bool CodeParser::parameter(CodeItem *function, CodeItem **last)
{
    if (isSym(PhpSymQuestion))
        advance();
    if (isName() || isNamespaceSep() || (kind() == WebTokenKind::PhpKey && !isVariableSign()))
        readClassName(); // the type hint is not stored
    if (isSym(PhpSymAmp)) {
        advance();
        return parameterTail(function, last, true);
    }
    return parameterTail(function, last, false);
}

bool CodeParser::parameterTail(CodeItem *function, CodeItem **last, bool byRef)
{
    if (!isVariableSign())
        return false;
    advance();
    if (kind() != WebTokenKind::PhpVariable)
        return false;
    CodeItem *p = m_manager->newItem(textUtf8(), CodeItemKind::Parameter);
    p->byte0 = byRef ? 1 : 0;
    if (*last)
        (*last)->nextSame = p;
    else
        function->firstParam = p;
    *last = p;
    advance();
    if (!isSym(PhpSymAssign))
        return true;
    advance();
    QString value;
    int depth = 0;
    for (;;) {
        if (isCloseTag())
            return false;
        if (isSym(PhpSymParenOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose)) {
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

void CodeParser::variableDeclaration(uint8_t flags)
{
    CodePhpClassContainer *cls = innermostClass();
    if (cls && !(flags & CodeFlagVisibility))
        flags |= CodeFlagPublic;
    while (isVariableSign()) {
        advance();
        if (kind() != WebTokenKind::PhpVariable)
            return;
        CodeItem *item = m_current->addVariable(textUtf8());
        if (!m_pendingType.isEmpty()) {
            m_manager->setType(m_pendingType, item);
            m_pendingType.clear();
        }
        item->flags = flags;
        setPos(item);
        if (cls)
            item->container = cls;
        takeDoc(item);
        advance();
        if (isSym(PhpSymAssign)) {
            item->byte0 = 1;
            advance();
            if (!cls) {
                if (isKey(PhpKwNew)) {
                    advance();
                    if (isClassName())
                        m_manager->setType(readClassName(), item);
                }
                return;
            }
            skipExpression();
        } else if (isSym(PhpSymArrow) && item->name == "this") {
            CodePhpClassContainer *owner = classBelowInnermost();
            if (!owner)
                return;
            advance();
            if (kind() != WebTokenKind::PhpMethod)
                return;
            int index = 0;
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
            if (isClassName())
                m_manager->setType(readClassName(), property);
            return;
        }
        if (cls && isSym(PhpSymComma)) {
            advance();
            continue;
        }
        return;
    }
}

void CodeParser::skipExpression()
{
    int depth = 0;
    for (;;) {
        if (isSym(PhpSymParenOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose)) {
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
    if (!(flags & CodeFlagVisibility))
        flags |= CodeFlagPublic;
    CodePhpClassContainer *cls = innermostClass();
    while (isName() || kind() == WebTokenKind::PhpKey) {
        CodeItem *item = m_current->addConstant(textUtf8());
        item->flags = flags;
        setPos(item);
        item->container = cls;
        takeDoc(item);
        advance();
        if (isSym(PhpSymAssign)) {
            advance();
            skipExpression();
        }
        if (!isSym(PhpSymComma))
            return true;
        advance();
    }
    return false;
}

void CodeParser::globalList()
{
    advance();
    for (;;) {
        if (isVariableSign()) {
            advance();
            if (kind() != WebTokenKind::PhpVariable)
                return;
            CodeItem *item = m_current->addVariable(textUtf8());
            setPos(item);
            advance();
        } else if (isSym(PhpSymComma)
                   || (kind() == WebTokenKind::PhpError && text() == u"$")) {
            advance();
        } else {
            return;
        }
    }
}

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
        if (!parenPending && (isSym(PhpSymSemicolon) || isCloseTag())) {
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
    for (;;) {
        if (isSym(PhpSymParenOpen)) {
            ++depth;
        } else if (isSym(PhpSymParenClose)) {
            if (depth == 0)
                break;
            --depth;
        } else if (isSym(PhpSymSemicolon) && depth == 0) {
            break;
        } else if (isCloseTag()) {
            break;
        }
        advance();
        expr += text();
    }
    if (expr.endsWith(u';'))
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
    if (kind() == WebTokenKind::PhpString && m_lexer.phpRangeState() == PhpStateComplete
        && t.size() >= 3) {
        CodeItem *item = m_root->addConstant(t.mid(1, t.size() - 2).toUtf8());
        setPos(item);
        item->x += 1; // past the quote
        takeDoc(item);
    }
    return true;
}

// ---- Scopes ----------------------------------------------------------------------------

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
    if (m_stack[size_t(m_top)] != m_current) {
        CodePos p = pos();
        p.x -= 1;
        m_current->end = p;
    }
    m_stack[size_t(m_top) + 1] = nullptr;
    m_current = m_stack[size_t(m_top)];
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

// ---- Doc comments ----------------------------------------------------------------------

bool CodeParser::collectDoc()
{
    m_doc.clear();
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
        QStringView last = t.endsWith(u"*/") ? t.left(t.size() - 2) : t;
        last = lineStart ? trimLow(dropStar(trimLow(last))) : last;
        m_doc += last;
    }
    return step();
}

void CodeParser::takeDoc(CodeItem *item)
{
    if (m_doc.isEmpty())
        return;
    const QStringView text = trimLow(m_doc);
    if (!text.isEmpty())
        item->doc = m_manager->newItem(text.toUtf8(), CodeItemKind::DocComment);
    m_doc.clear();
}

} // namespace tessellon
