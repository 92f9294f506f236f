#include "insight/codeoutline.h"

#include <QTextStream>

namespace tessellon {

namespace {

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
    default: return "item";
    }
}

QString escaped(const QByteArray &utf8)
{
    QString s = QString::fromUtf8(utf8);
    s.replace(u'\\', QLatin1String("\\\\"));
    s.replace(u'\t', QLatin1String("\\t"));
    s.replace(u'\r', QLatin1String("\\r"));
    s.replace(u'\n', QLatin1String("\\n"));
    return s;
}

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
    switch (item->kind) {
    case CodeItemKind::Function:
        if (item->returnsReference()) w << "ref";
        if (item->isMethod()) {
            w << "method";
            if (item->methodClass->constructor == item) w << "constructor";
            if (item->methodClass->destructor == item) w << "destructor";
        }
        break;
    case CodeItemKind::Parameter:
        if (item->byReference()) w << "ref";
        if (item->optional()) w << "optional";
        break;
    case CodeItemKind::Variable:
        if (item->byte0) w << "initialised";
        break;
    case CodeItemKind::Include: {
        static const char *const kinds[] = {"include", "include_once", "require",
                                            "require_once"};
        w << (item->byte0 < 4 ? kinds[item->byte0] : "include");
        if (item->byte1) w << "expression";
        break;
    }
    case CodeItemKind::Class: {
        auto *c = static_cast<const CodePhpClassContainer *>(item->container);
        if (c && c->modifier == 1) w << "abstract-class";
        if (c && c->modifier == 2) w << "final-class";
        break;
    }
    default:
        break;
    }
    return w.isEmpty() ? QStringLiteral("-") : w.join(u',');
}

class Writer
{
public:
    explicit Writer(QString *out) : m_out(out) {}

    void container(const CodeContainer *c, int depth)
    {
        if (c->type() == CodeContainerType::File) {
            auto *f = static_cast<const CodeFileContainer *>(c);
            list(f->fileList(CodeFileContainer::Includes), depth);
        }
        list(c->list(CodeContainer::Constants), depth);
        list(c->list(CodeContainer::Variables), depth);
        list(c->list(CodeContainer::Functions), depth);
        list(c->list(CodeContainer::Interfaces), depth);
        list(c->list(CodeContainer::Classes), depth);
        if (c->type() == CodeContainerType::File) {
            auto *f = static_cast<const CodeFileContainer *>(c);
            list(f->fileList(CodeFileContainer::CssIds), depth);
            list(f->fileList(CodeFileContainer::CssClasses), depth);
        }
    }

private:
    void list(const CodeItemSortedList *l, int depth)
    {
        if (!l)
            return;
        for (const CodeItem *first : l->items())
            for (const CodeItem *i = first; i; i = i->nextSame)
                item(i, depth);
    }

    void line(int depth, const QStringList &fields)
    {
        m_out->append(QString(depth * 2, u' '));
        m_out->append(fields.join(u'\t'));
        m_out->append(u'\n');
    }

    void item(const CodeItem *i, int depth)
    {
        QString type;
        if (i->typeItem)
            type = QString::fromUtf8(i->typeItem->name);
        if (i->kind == CodeItemKind::Class && i->container)
            type = QString::fromUtf8(
                static_cast<const CodePhpClassContainer *>(i->container)->parentName);
        QString def;
        if (i->kind == CodeItemKind::Parameter && i->defaultValue)
            def = escaped(i->defaultValue->name);
        QStringList fields{QString::fromLatin1(kindWord(i->kind)), escaped(i->name),
                           QString::number(i->y), QString::number(i->x), flagWords(i),
                           type.isEmpty() ? QStringLiteral("-") : type,
                           def.isEmpty() ? QStringLiteral("-") : def};
        const CodeContainer *body = nullptr;
        if (i->kind == CodeItemKind::Function)
            body = i->body;
        else if (i->kind == CodeItemKind::Class || i->kind == CodeItemKind::Interface)
            body = i->container;
        if (body && (body->start.y || body->end.y))
            fields << QStringLiteral("%1:%2-%3:%4")
                          .arg(body->start.y).arg(body->start.x)
                          .arg(body->end.y).arg(body->end.x);
        line(depth, fields);
        if (i->doc)
            line(depth + 1, {QStringLiteral("doc"), escaped(i->doc->name)});
        if (i->kind == CodeItemKind::Interface || i->kind == CodeItemKind::Class) {
            auto *ic = static_cast<const CodePhpInterfaceContainer *>(i->container);
            for (const QByteArray &n : ic->interfaceNames())
                line(depth + 1, {QStringLiteral("implements"), escaped(n)});
        }
        if (i->kind == CodeItemKind::Function)
            for (const CodeItem *p = i->firstParam; p; p = p->nextSame)
                item(p, depth + 1);
        if (body)
            container(body, depth + 1);
    }

    QString *m_out;
};

} // namespace

QString codeOutline(const CodeFileContainer &file)
{
    QString out;
    Writer(&out).container(&file, 0);
    return out;
}

WebStartMode codeStartModeFor(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".css"), Qt::CaseInsensitive))
        return StartCss;
    if (fileName.endsWith(QLatin1String(".js"), Qt::CaseInsensitive))
        return StartScript;
    return StartMarkup;
}

} // namespace tessellon
