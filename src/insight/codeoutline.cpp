/*
 * Renders the parsed model of a file as indented text, and picks the lexer's start mode from a
 * file name. codeOutline hands the file to a Writer, which keeps a stack of pending containers and
 * items instead of recursing. Popping a container queues its items; popping an item writes its
 * line, then queues its parameters and body. Both queue in reverse, since the stack gives back the
 * last entry first. The helpers before the class turn kinds, flag bits and names into fields.
 */
#include "insight/codeoutline.h"

#include <QTextStream>

#include <vector>

namespace tessellon {

namespace {

// These words are part of the output format, so changing one changes the outline text of files
// that have not changed. A kind without a word of its own comes out as "item".
const char *kindWord(CodeItemKind kind)
{
    switch (kind) {
    case CodeItemKind::Function: return "function";
    case CodeItemKind::Parameter: return "parameter";
    case CodeItemKind::Variable: return "variable";
    case CodeItemKind::Constant: return "constant";
    case CodeItemKind::Interface: return "interface";
    case CodeItemKind::Class: return "class";
    case CodeItemKind::Include: return "include";
    case CodeItemKind::CssId: return "css-id";
    case CodeItemKind::CssClass: return "css-class";
    case CodeItemKind::DocComment: return "doc";
    case CodeItemKind::Namespace: return "namespace";
    case CodeItemKind::Trait: return "trait";
    case CodeItemKind::Enum: return "enum";
    case CodeItemKind::EnumCase: return "enum-case";
    case CodeItemKind::Import: return "use";
    default: return "item";
    }
}

// The backslash must be replaced first. Were it done last, the backslash that stands for a tab
// would itself be doubled and a reader could not tell a tab from a literal backslash followed by
// "t".
QString escaped(const QByteArray &utf8)
{
    QString s = QString::fromUtf8(utf8);
    s.replace(u'\\', QLatin1String("\\\\"));
    s.replace(u'\t', QLatin1String("\\t"));
    s.replace(u'\r', QLatin1String("\\r"));
    s.replace(u'\n', QLatin1String("\\n"));
    return s;
}

// Joins the words in the fixed order of the tests below, so equal items give equal text. The
// generic bytes of an item mean something different for each kind, which is why they are read
// under the kind switch.
QString flagWords(const CodeItem *item)
{
    QStringList w;
    const uint8_t f = item->flags;
    if (f & CodeFlagPublic) w << "public";
    if (f & CodeFlagProtected) w << "protected";
    if (f & CodeFlagPrivate) w << "private";
    if (f & CodeFlagStatic) w << "static";
    if (f & CodeFlagAbstract) w << "abstract";
    if (f & CodeFlagFinal) w << "final";
    if (f & CodeFlagVar) w << "var";
    if (f & CodeFlagReadonly) w << "readonly";
    switch (item->kind) {
    case CodeItemKind::Function:
        if (item->returnsReference()) w << "ref";
        if (item->isMethod()) {
            w << "method";
            // A method may also belong to an interface, which has no constructor or destructor
            // fields, so the container type is checked before the cast. The comparison is by item,
            // not by name.
            if (item->methodClass->type() == CodeContainerType::Class) {
                auto *c = static_cast<const CodePhpClassContainer *>(item->methodClass);
                if (c->constructor == item) w << "constructor";
                if (c->destructor == item) w << "destructor";
            }
        }
        break;
    case CodeItemKind::Parameter:
        if (item->byReference()) w << "ref";
        if (item->optional()) w << "optional";
        if (item->variadic()) w << "variadic";
        if (item->byte2 & 2) w << "promoted";
        break;
    case CodeItemKind::Variable:
        if (item->byte0) w << "initialised";
        if (item->byte1) w << "promoted";
        break;
    case CodeItemKind::Import: {
        static const char *const kinds[] = {"class", "function", "const"};
        // byte0 holds the import kind that the parser stored; a value past the table falls back to
        // "class" instead of reading beyond its end.
        w << (item->byte0 < 3 ? kinds[item->byte0] : "class");
        break;
    }
    case CodeItemKind::Include: {
        static const char *const kinds[] = {"include", "include_once", "require",
                                            "require_once"};
        // byte0 indexes the table in the order in which the parser numbers the four statements, so
        // 2 gives "require". byte1 marks a path that was not a plain string literal.
        w << (item->byte0 < 4 ? kinds[item->byte0] : "include");
        if (item->byte1) w << "expression";
        break;
    }
    case CodeItemKind::Class:
    case CodeItemKind::Trait:
    case CodeItemKind::Enum: {
        auto *c = static_cast<const CodePhpClassContainer *>(item->container);
        // The parser stores 1 for abstract and 2 for final; these words describe the class itself,
        // apart from the flag bits tested above.
        if (c && c->modifier == 1) w << "abstract-class";
        if (c && c->modifier == 2) w << "final-class";
        break;
    }
    default:
        break;
    }
    return w.isEmpty() ? QStringLiteral("-") : w.join(u',');
}

// Writes the tree with an explicit stack of pending work: classes, functions and closures may
// nest thousands of levels deep.
class Writer
{
public:
    explicit Writer(QString *out) : m_out(out) {}

    // Works last in, first out until nothing is pending. A task with an item writes that item; a
    // task without one expands its container.
    void run(const CodeFileContainer *file)
    {
        m_tasks.push_back({file, nullptr, 0});
        while (!m_tasks.empty()) {
            const Task t = m_tasks.back();
            m_tasks.pop_back();
            if (t.item)
                item(t.item, t.depth);
            else
                container(t.container, t.depth);
        }
    }

private:
    struct Task {
        const CodeContainer *container;
        const CodeItem *item;
        int depth;
    };

    // Queues the container's items so that they come out in list order.
    void container(const CodeContainer *c, int depth)
    {
        std::vector<const CodeItemSortedList *> lists;
        const bool isFile = c->type() == CodeContainerType::File;
        // The cast is made for any container, but f is used only under isFile.
        auto *f = static_cast<const CodeFileContainer *>(c);
        if (isFile) {
            lists.push_back(f->fileList(CodeFileContainer::Namespaces));
            lists.push_back(f->fileList(CodeFileContainer::Imports));
            lists.push_back(f->fileList(CodeFileContainer::Includes));
        }
        // The Arguments list is left out on purpose of order and content: parameters are written
        // from the function item itself, so listing their copies would show them twice.
        for (auto id : {CodeContainer::Constants, CodeContainer::Variables,
                        CodeContainer::Functions, CodeContainer::Interfaces,
                        CodeContainer::Classes})
            lists.push_back(c->list(id));
        if (isFile) {
            lists.push_back(f->fileList(CodeFileContainer::CssIds));
            lists.push_back(f->fileList(CodeFileContainer::CssClasses));
        }
        std::vector<Task> tasks;
        for (const CodeItemSortedList *l : lists) {
            if (!l)
                continue;
            for (const CodeItem *first : l->items())
                for (const CodeItem *i = first; i; i = i->nextSame)
                    tasks.push_back({nullptr, i, depth});
        }
        // Inserted back to front so that the first item ends on top of the stack and is written
        // first, with its whole subtree, before its neighbour.
        m_tasks.insert(m_tasks.end(), tasks.rbegin(), tasks.rend());
    }

    void line(int depth, const QStringList &fields)
    {
        m_out->append(QString(depth * 2, u' '));
        m_out->append(fields.join(u'\t'));
        m_out->append(u'\n');
    }

    static QString displayName(const CodeItem *i)
    {
        switch (i->kind) {
        case CodeItemKind::Class:
        case CodeItemKind::Trait:
        case CodeItemKind::Enum:
        case CodeItemKind::Interface:
            return escaped(i->qualifiedName());
        case CodeItemKind::Function:
        case CodeItemKind::Constant:
            // Methods and class constants show the bare name, since their place in the tree
            // already tells the class; those at file level show the qualified one.
            return escaped(i->isMethod() || i->container ? i->name : i->qualifiedName());
        default:
            return escaped(i->name);
        }
    }

    void item(const CodeItem *i, int depth)
    {
        QString type;
        if (i->typeItem)
            type = escaped(i->typeItem->name);
        else if (!i->detail.isEmpty())
            type = escaped(i->detail);
        // For classes and traits the parent name replaces whatever was chosen above, even when it
        // is empty. Enums are not included, so their backing type from detail stays.
        if ((i->kind == CodeItemKind::Class || i->kind == CodeItemKind::Trait) && i->container)
            type = escaped(static_cast<const CodePhpClassContainer *>(i->container)->parentName);
        QString def;
        if (i->kind == CodeItemKind::Parameter && i->defaultValue)
            def = escaped(i->defaultValue->name);
        QStringList fields{QString::fromLatin1(kindWord(i->kind)), displayName(i),
                           QString::number(i->y), QString::number(i->x), flagWords(i),
                           type.isEmpty() ? QStringLiteral("-") : type,
                           def.isEmpty() ? QStringLiteral("-") : def};
        const CodeContainer *body = nullptr;
        if (i->kind == CodeItemKind::Function)
            body = i->body;
        else if (isClassLikeKind(i->kind) || i->kind == CodeItemKind::Interface
                 || i->kind == CodeItemKind::Namespace)
            body = i->container;
        // A scope that was never opened, such as the body of an abstract method, still has zero
        // positions and gets no block field.
        if (body && (body->start.y || body->end.y))
            fields << QStringLiteral("%1:%2-%3:%4")
                          .arg(body->start.y).arg(body->start.x)
                          .arg(body->end.y).arg(body->end.x);
        line(depth, fields);
        // Written at once rather than queued, so the doc line comes directly under its item and
        // before the queued children.
        if (i->doc)
            line(depth + 1, {QStringLiteral("doc"), escaped(i->doc->name)});
        if (isClassLikeKind(i->kind) || i->kind == CodeItemKind::Interface) {
            auto *ic = static_cast<const CodePhpInterfaceContainer *>(i->container);
            for (const QByteArray &n : ic->interfaceNames())
                line(depth + 1, {QStringLiteral("implements"), escaped(n)});
        }
        // The body comes after the parameters: queue it first.
        if (body && i->kind != CodeItemKind::Namespace)
            m_tasks.push_back({body, nullptr, depth + 1});
        // For f($a, $b) the stack now holds the body, then $b, then $a, so the output order is $a,
        // $b, body. A namespace body is not queued, because its declarations sit in the lists of
        // the file.
        if (i->kind == CodeItemKind::Function) {
            std::vector<const CodeItem *> params;
            for (const CodeItem *p = i->firstParam; p; p = p->nextSame)
                params.push_back(p);
            for (auto it = params.rbegin(); it != params.rend(); ++it)
                m_tasks.push_back({nullptr, *it, depth + 1});
        }
    }

    // Not owned; the string must outlive the writer.
    QString *m_out;
    std::vector<Task> m_tasks;
};

} // namespace

QString codeOutline(const CodeFileContainer &file)
{
    QString out;
    Writer(&out).run(&file);
    return out;
}

// Looks at the ending alone and ignores case, so "A.CSS" starts as a style sheet and "a.css.php"
// as markup.
WebStartMode codeStartModeFor(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".css"), Qt::CaseInsensitive))
        return StartCss;
    if (fileName.endsWith(QLatin1String(".js"), Qt::CaseInsensitive))
        return StartScript;
    return StartMarkup;
}

} // namespace tessellon
