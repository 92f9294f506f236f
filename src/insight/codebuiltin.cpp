// The built-in container: fixed name lists and the PHP catalogue.
#include "insight/codecontainer.h"

#include "insight/langdata.h"

#include <iterator>

namespace tessellon {

namespace {

// Names are stored without the leading dollar sign, here and in the superglobal table below, so
// lookups must strip it first.
const char *const kLongSuperglobals[] = {
    "HTTP_SERVER_VARS", "HTTP_GET_VARS",  "HTTP_POST_VARS",   "HTTP_COOKIE_VARS",
    "HTTP_POST_FILES",  "HTTP_ENV_VARS",  "HTTP_SESSION_VARS",
};

const char *const kMagicMethods[] = {
    "__construct", "__get", "__call", "__set", "__clone", "__sleep", "__toString",
};

const char *const kDocTags[] = {
    "abstract", "access",  "author",     "category", "copyright", "deprecated", "example",
    "final",    "filesource", "global",  "ignore",   "internal",  "license",    "link",
    "name",     "package", "param",      "return",   "see",       "since",      "static",
    "staticvar", "subpackage", "todo",   "tutorial", "uses",      "var",        "version",
};

const char *const kSmartyFunctions[] = {
    "capture", "config_load", "foreach", "foreachelse", "if", "elseif", "else", "include",
    "include_php", "insert", "ldelim", "literal", "php", "config_load", "section", "strip",
    "assign", "counter", "cycle", "debug", "eval", "fetch", "html_checkboxes", "html_image",
    "html_options", "html_radios", "html_select_date", "html_select_time", "html_table",
    "mailto", "math", "popup_init", "popup", "textformat",
};

const char *const kSmartyVariables[] = {
    "template_dir", "compile_dir", "config_dir", "plugins_dir", "debugging", "debug_tpl",
    "debugging_ctrl", "autoload_filters", "compile_check", "force_compile", "caching",
    "cache_dir", "cache_lifetime", "cache_handler_func", "cache_modified_check",
    "config_overwrite", "config_booleanize", "config_read_hidden", "config_fix_newlines",
    "default_template_handler_func", "php_handling", "security", "secure_dir",
    "security_settings", "trusted_dir", "left_delimiter", "right_delimiter", "compiler_class",
    "request_vars_order", "request_use_auto_globals", "error_reporting", "compile_id",
    "use_sub_dirs", "default_modifiers", "default_resource_type",
};

const char *const kSmartyMethods[] = {
    "append", "append_by_ref", "assign", "assign_by_ref", "clear_all_assign",
    "clear_all_cache", "clear_assign", "clear_cache", "clear_compiled_tpl", "clear_config",
    "config_load", "display", "fetch", "get_config_vars", "get_registered_object",
    "get_template_vars", "is_cached", "load_filter", "register_block",
    "register_compiler_function", "register_function", "register_modifier",
    "register_object", "register_outputfilter", "register_outputfilter",
    "register_postfilter(register_prefilter)", "register_resource", "trigger_error",
    "template_exists", "unregister_block", "unregister_compiler_function",
    "unregister_function", "unregister_modifier", "unregister_outputfilter",
    "unregister_postfilter", "unregister_prefilter", "unregister_resource",
};

// Unlike the tables above, which the constructor loads, this one goes into the ordinary Variables
// list. Every clear() empties that list, so load() has to add these names again.
const char *const kSuperglobals[] = {
    "GLOBALS", "_SERVER", "_GET", "_POST", "_COOKIE", "_FILES", "_ENV", "_REQUEST", "_SESSION",
};

} // namespace

// Fills the lists that stay the same for every PHP version, so load() can be called repeatedly
// without touching them.
CodePhpBuiltInContainer::CodePhpBuiltInContainer(CodeItemManager *manager)
    : CodeContainer(manager)
{
    addFixed(LongSuperglobals, kLongSuperglobals, int(std::size(kLongSuperglobals)),
             CodeItemKind::Variable);
    addFixed(MagicMethods, kMagicMethods, int(std::size(kMagicMethods)),
             CodeItemKind::Function, CodeFlagPublic);
    addFixed(DocTags, kDocTags, int(std::size(kDocTags)), CodeItemKind::DocTag);
    // The three Smarty tables share one list, and only the item kind tells them apart. Names such
    // as "assign" and "fetch" occur both as a function and as a method, so a lookup by name alone
    // is not enough.
    addFixed(Smarty, kSmartyFunctions, int(std::size(kSmartyFunctions)),
             CodeItemKind::SmartyFunction);
    addFixed(Smarty, kSmartyVariables, int(std::size(kSmartyVariables)),
             CodeItemKind::SmartyVariable);
    addFixed(Smarty, kSmartyMethods, int(std::size(kSmartyMethods)), CodeItemKind::SmartyMethod);
    ensureList(Functions)->reserve(4397);
}

// Only the lists added by this class are freed here; the base destructor frees the rest. Both hand
// the items back to the manager, so the manager must outlive the container.
CodePhpBuiltInContainer::~CodePhpBuiltInContainer()
{
    for (auto &list : m_builtIn)
        clearList(list);
}

// Appends to the list instead of replacing it, which is what lets several tables share one id. The
// count has to be passed in because the array decays to a pointer here.
void CodePhpBuiltInContainer::addFixed(BuiltInListId id, const char *const *names, int count,
                                       CodeItemKind kind, uint8_t flags)
{
    if (!m_builtIn[id])
        m_builtIn[id] = std::make_unique<CodeItemSortedList>();
    for (int i = 0; i < count; ++i) {
        CodeItem *item = m_manager->newItem(QByteArray(names[i]), kind);
        item->flags = flags;
        m_builtIn[id]->add(item);
    }
}

void CodePhpBuiltInContainer::clear()
{
    // The fixed lists survive; keywords and the catalogue go.
    CodeContainer::clear();
    // load() refills the keywords on each call, so leaving them here would list them twice after a
    // second load.
    clearList(m_builtIn[Keywords]);
}

namespace {

// Builds a label such as "array ...$args" from type "array", variadic, name "args"; without a type
// it is just "...$args". Passing by reference is not part of the label; fillFunction records it in
// byte0.
QByteArray parameterLabel(const langdata::PhpParameter &p)
{
    // The label a hint shows: the declared type, a space, and the name.
    QByteArray label = p.type.toUtf8();
    if (!label.isEmpty())
        label += ' ';
    if (p.variadic)
        label += "...";
    label += '$';
    label += p.name.toUtf8();
    return label;
}

} // namespace

// Hangs the parameters on the function as a chain that starts at firstParam. Between parameters
// nextSame means "next parameter", not "same name" as it does for items in a list.
static void fillFunction(CodeItemManager *m, CodeItem *f, const langdata::PhpFunctionInfo &info)
{
    f->byte0 = info.returnsReference ? 1 : 0;
    CodeItem *last = nullptr;
    for (const langdata::PhpParameter &p : info.parameters) {
        CodeItem *param = m->newItem(parameterLabel(p), CodeItemKind::Parameter);
        // byte0 marks passing by reference and byte1 marks an optional parameter. The second is
        // kept apart from defaultValue, because a parameter can be optional while the catalogue
        // gives no default text for it.
        param->byte0 = p.byReference ? 1 : 0;
        param->byte1 = p.optional ? 1 : 0;
        if (!p.defaultValue.isEmpty())
            param->defaultValue = m->newItem(p.defaultValue.toUtf8(), CodeItemKind::DefaultValue);
        // Keeping the tail preserves the declared order without walking the chain again for each
        // parameter.
        if (last)
            last->nextSame = param;
        else
            f->firstParam = param;
        last = param;
    }
    if (!info.returnType.isEmpty())
        m->setType(info.returnType.toUtf8(), f);
}

// Turns the version into a bit mask and keeps the keywords, functions and classes that share a bit
// with it. Version 0 gives the PHP 4 bit and 1 the PHP 5 bit, while 2 or more gives PHP 5 and
// newer together, so an entry marked with either one passes.
bool CodePhpBuiltInContainer::load(int phpVersion)
{
    // Frees all items of an earlier load, so pointers to them that are held elsewhere become
    // invalid here.
    clear();
    quint8 bit = langdata::PhpVersion5;
    if (phpVersion <= 0)
        bit = langdata::PhpVersion4;
    else if (phpVersion >= 2)
        bit = langdata::PhpVersion5 | langdata::PhpVersionNewer;

    if (!m_builtIn[Keywords])
        m_builtIn[Keywords] = std::make_unique<CodeItemSortedList>();
    // The loop stops at the smaller of the two counts, so phpIdent() is not asked for an index
    // beyond its table.
    for (int i = 0; i < langdata::kPhpKeywordCount && i < langdata::phpIdentCount(); ++i) {
        const langdata::PhpIdent &ident = langdata::phpIdent(i);
        if (ident.kind == langdata::PhpIdentKind::Keyword && (ident.versions & bit))
            m_builtIn[Keywords]->add(
                m_manager->newItem(ident.name.toUtf8(), CodeItemKind::Keyword));
    }

    const langdata::PhpCatalogue &cat = langdata::phpCatalogue();
    // The keywords are already in place at this point, but the superglobals are added further down
    // and so are absent after a false return.
    if (!cat.valid)
        return false;

    CodeItemSortedList *functions = ensureList(Functions);
    for (const langdata::PhpFunctionInfo &info : cat.functions) {
        if (!(info.versions & bit))
            continue;
        CodeItem *f = m_manager->newItem(info.name.toUtf8(), CodeItemKind::Function);
        f->flags = CodeFlagPublic;
        fillFunction(m_manager, f, info);
        functions->insert(f);
    }
    // Constants are taken for every version; no mask is tested here.
    for (const langdata::PhpConstantInfo &info : cat.constants) {
        CodeItem *c = addConstant(info.name.toUtf8());
        c->flags = CodeFlagPublic;
    }
    for (const langdata::PhpClassInfo &info : cat.classes) {
        if (!(info.versions & bit))
            continue;
        CodeItem *cls = info.isInterface ? addInterface(info.name.toUtf8())
                                         : addClass(info.name.toUtf8());
        // The item's container is used at once, so the manager must have given the new class or
        // interface its body by now. The cast suits both kinds, as the class container derives
        // from the interface one.
        auto *body = static_cast<CodePhpInterfaceContainer *>(cls->container);
        if (!info.isInterface) {
            auto *classBody = static_cast<CodePhpClassContainer *>(body);
            classBody->parentName = info.parent.toUtf8();
            // Final is tested first, so it wins if both bits are set. The values 1 and 2 are those
            // the explorer model reads back as abstract and final.
            classBody->modifier = (info.modifiers & langdata::PhpModFinal) ? 2
                                  : (info.modifiers & langdata::PhpModAbstract) ? 1 : 0;
        }
        for (const QString &name : info.interfaces)
            body->addInterfaceName(name.toUtf8());
        for (const langdata::PhpConstantInfo &ci : info.constants) {
            CodeItem *c = body->addConstant(ci.name.toUtf8());
            // A modifier value of 0 becomes public; any other value is copied bit for bit into the
            // flags.
            c->flags = ci.modifiers ? ci.modifiers : uint8_t(CodeFlagPublic);
            // For a member, container names the enclosing body, whereas for a class item it is the
            // class's own body.
            c->container = body;
        }
        for (const langdata::PhpPropertyInfo &pi : info.properties) {
            CodeItem *v = body->addVariable(pi.name.toUtf8());
            v->flags = pi.modifiers ? pi.modifiers : uint8_t(CodeFlagPublic);
            v->container = body;
            if (!pi.type.isEmpty())
                m_manager->setType(pi.type.toUtf8(), v);
        }
        // Members are not checked against the version: once a class passes, all its methods,
        // properties and constants come with it.
        for (const langdata::PhpFunctionInfo &mi : info.methods) {
            CodeItem *f = m_manager->newItem(mi.name.toUtf8(), CodeItemKind::Function);
            f->flags = mi.modifiers ? mi.modifiers : uint8_t(CodeFlagPublic);
            if (!info.isInterface)
                f->methodClass = static_cast<CodePhpClassContainer *>(body);
            fillFunction(m_manager, f, mi);
            body->ensureList(Functions)->insert(f);
            // The comparison is case-sensitive. The constructor pointer refers to the same item as
            // the Functions list, so it owns nothing.
            if (!info.isInterface && mi.name == QLatin1String("__construct"))
                static_cast<CodePhpClassContainer *>(body)->constructor = f;
        }
    }
    for (const char *name : kSuperglobals) {
        CodeItem *v = addVariable(QByteArray(name));
        v->flags = CodeFlagPublic;
    }
    // Packing also drops lists that stayed empty, so list() can return null afterwards.
    packAll();
    return true;
}

} // namespace tessellon
