// The PHP catalogue: built-in functions, classes, interfaces and constants, read from the
// embedded XML that tools/gen_php_data.php writes from the interpreter's reflection.

#include "insight/langdata.h"

#include "insight/langdata_p.h"
#include "insight/log.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace tessellon::langdata {

namespace {

// The fallback applies only when the attribute is absent or empty; an explicit "0" is kept as 0.
// The number is a PhpModifier mask, so "9" reads as public plus static (1 + 8), and text that is
// not a number becomes 0.
quint8 modifiersAttr(const QXmlStreamAttributes &a, quint8 fallback)
{
    const QStringView v = a.value(QLatin1String("modifiers"));
    return v.isEmpty() ? fallback : quint8(v.toUInt());
}

// Only the exact text "1" counts as set; a missing attribute or "true" reads as false.
bool flagAttr(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)) == QLatin1String("1");
}

QString textAttr(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)).toString();
}

// An entry without version letters counts as known to all three levels, which is wider than the
// default in the structs (PHP 4 and 5 only).
quint8 versionsAttr(const QXmlStreamAttributes &a)
{
    const QStringView v = a.value(QLatin1String("versions"));
    return v.isEmpty() ? quint8(PhpVersion4 | PhpVersion5 | PhpVersionNewer)
                       : detail::parsePhpVersions(v);
}

// Expects the reader on the element's start tag and leaves it on the matching end tag, as the
// other read functions do, so the caller's loop goes on with the next sibling. The attributes are
// copied before the reader moves on.
PhpParameter readParameter(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    PhpParameter p;
    p.name = textAttr(a, "name");
    p.type = textAttr(a, "type");
    p.defaultValue = textAttr(a, "default");
    p.optional = flagAttr(a, "optional");
    p.byReference = flagAttr(a, "ref");
    p.variadic = flagAttr(a, "variadic");
    xml.skipCurrentElement();
    return p;
}

// Serves plain functions and methods alike. identIndex stays -1 here; the catalogue loop fills it
// in for plain functions, and modifiers in the XML count for methods only.
PhpFunctionInfo readFunction(QXmlStreamReader &xml, bool method)
{
    const QXmlStreamAttributes a = xml.attributes();
    PhpFunctionInfo f;
    f.name = textAttr(a, "name");
    f.extension = textAttr(a, "ext");
    f.returnType = textAttr(a, "returns");
    f.returnsReference = flagAttr(a, "ref");
    f.versions = versionsAttr(a);
    f.modifiers = method ? modifiersAttr(a, PhpModPublic) : quint8(PhpModPublic);
    // The loop ends at the first end tag it meets that no child has consumed. Each branch must
    // therefore read its child to the end, or the child's own end tag would stop the loop early.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("param"))
            f.parameters.append(readParameter(xml));
        else
            xml.skipCurrentElement();
    }
    return f;
}

PhpConstantInfo readConstant(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    PhpConstantInfo c;
    c.name = textAttr(a, "name");
    c.value = textAttr(a, "value");
    c.type = textAttr(a, "type");
    c.extension = textAttr(a, "ext");
    c.modifiers = modifiersAttr(a, PhpModPublic);
    xml.skipCurrentElement();
    return c;
}

PhpClassInfo readClass(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    PhpClassInfo c;
    c.name = textAttr(a, "name");
    c.extension = textAttr(a, "ext");
    c.isInterface = a.value(QLatin1String("kind")) == QLatin1String("interface");
    c.modifiers = modifiersAttr(a, 0);
    c.versions = versionsAttr(a);
    c.parent = textAttr(a, "parent");
    const QString ifaces = textAttr(a, "interfaces");
    // Splitting an empty string yields a list with one empty name, hence the test.
    if (!ifaces.isEmpty())
        c.interfaces = ifaces.split(QLatin1Char(','));
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("constant")) {
            c.constants.append(readConstant(xml));
        } else if (xml.name() == QLatin1String("property")) {
            const QXmlStreamAttributes pa = xml.attributes();
            PhpPropertyInfo p;
            p.name = textAttr(pa, "name");
            p.type = textAttr(pa, "type");
            p.defaultValue = textAttr(pa, "default");
            p.modifiers = modifiersAttr(pa, PhpModPublic);
            c.properties.append(p);
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("method")) {
            c.methods.append(readFunction(xml, true));
        } else {
            xml.skipCurrentElement();
        }
    }
    return c;
}

// The two hashes hold positions in the catalogue's lists, not copies, so those lists must not be
// reordered or changed once the hashes are filled. After an early return the hashes stay empty.
struct CatalogueHolder {
    PhpCatalogue catalogue;
    QHash<QString, int> classByLowerName;
    QHash<QString, int> constantByName;

    CatalogueHolder()
    {
        PhpCatalogue &cat = catalogue;
        // Plain functions sit at their identifier-table slot, so that the lexer's function
        // number leads straight to the signature; table entries the XML lacks keep a name.
        const int functionCount = std::max(0, phpIdentCount() - kPhpKeywordCount);
        // Filling all slots before the XML is opened means that even a missing resource leaves
        // every function findable by name. Identifier 83, for example, lands in slot 83 - 80 = 3.
        cat.functions.resize(functionCount);
        for (int i = 0; i < functionCount; ++i) {
            cat.functions[i].name = phpIdent(kPhpKeywordCount + i).name;
            cat.functions[i].versions = phpIdent(kPhpKeywordCount + i).versions;
            cat.functions[i].identIndex = kPhpKeywordCount + i;
        }

        const QByteArray data = detail::readResource(QStringLiteral("php/catalogue.xml"));
        QXmlStreamReader xml(data);
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("catalogue")) {
            qCWarning(lcInsight) << "PHP catalogue unreadable";
            return;
        }
        cat.phpVersion = textAttr(xml.attributes(), "php");
        while (xml.readNextStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("extensions")) {
                cat.extensions = xml.readElementText().split(QLatin1Char(','),
                                                             Qt::SkipEmptyParts);
            } else if (name == QLatin1String("constant")) {
                cat.constants.append(readConstant(xml));
            } else if (name == QLatin1String("function")) {
                PhpFunctionInfo f = readFunction(xml, false);
                const int ident = findPhpIdent(f.name);
                // The lower bound turns away both unknown names (-1) and names that match a
                // keyword. If a function appears twice in the XML, the later entry replaces the
                // earlier one.
                if (ident >= kPhpKeywordCount && ident - kPhpKeywordCount < functionCount) {
                    f.identIndex = ident;
                    // The identifier table has the last word on versions, so the lexer's lookup
                    // and the catalogue agree.
                    f.versions = phpIdent(ident).versions;
                    cat.functions[ident - kPhpKeywordCount] = std::move(f);
                } else {
                    qCWarning(lcInsight) << "catalogue function outside the table:" << f.name;
                }
            } else if (name == QLatin1String("class")) {
                cat.classes.append(readClass(xml));
            } else {
                xml.skipCurrentElement();
            }
        }
        // The loop above ends in the same way at the closing root tag and at a parse error, so
        // only this test tells the two apart.
        if (xml.hasError()) {
            // Half a catalogue would look complete to its readers; keep the names only.
            qCWarning(lcInsight) << "PHP catalogue damaged:" << xml.errorString();
            cat.classes.clear();
            cat.constants.clear();
            for (int i = 0; i < functionCount; ++i) {
                // A fresh object drops any parameters and return type already read into the slot.
                PhpFunctionInfo bare;
                bare.name = phpIdent(kPhpKeywordCount + i).name;
                bare.versions = phpIdent(kPhpKeywordCount + i).versions;
                bare.identIndex = kPhpKeywordCount + i;
                cat.functions[i] = bare;
            }
            return;
        }
        // Sorting must come before the hashes are built, because they record the final positions.
        std::sort(cat.classes.begin(), cat.classes.end(),
                  [](const PhpClassInfo &l, const PhpClassInfo &r) {
                      return l.name.compare(r.name, Qt::CaseInsensitive) < 0;
                  });
        std::sort(cat.constants.begin(), cat.constants.end(),
                  [](const PhpConstantInfo &l, const PhpConstantInfo &r) {
                      return l.name < r.name;
                  });
        // Keys are lowered here and again in findClass(), and the two must match. With duplicate
        // names the last position wins.
        for (int i = 0; i < cat.classes.size(); ++i)
            classByLowerName.insert(cat.classes.at(i).name.toLower(), i);
        for (int i = 0; i < cat.constants.size(); ++i)
            constantByName.insert(cat.constants.at(i).name, i);
        // Set last, so that each early return above leaves it false.
        cat.valid = true;
    }
};

// Construction happens inside the static's initialisation, so the constructor must not call
// phpCatalogue(), findClass() or findConstant(): they come back here and would re-enter it.
const CatalogueHolder &holder()
{
    static const CatalogueHolder h;
    return h;
}

} // namespace

const PhpCatalogue &phpCatalogue()
{
    return holder().catalogue;
}

// Index 80 gives slot 0, while keyword 79 gives -1 and returns nullptr. When the XML was
// unreadable, the result is an entry with a name and versions but no signature.
const PhpFunctionInfo *phpFunctionForIdent(int identIndex)
{
    const PhpCatalogue &cat = phpCatalogue();
    const int slot = identIndex - kPhpKeywordCount;
    if (slot < 0 || slot >= cat.functions.size())
        return nullptr;
    return &cat.functions.at(slot);
}

// Goes through the identifier table instead of a hash, so it relies on functions being in table
// order. The size check covers a catalogue whose list is shorter, such as a default-constructed
// one.
const PhpFunctionInfo *PhpCatalogue::findFunction(QStringView name) const
{
    const int ident = findPhpIdent(name);
    if (ident < kPhpKeywordCount)
        return nullptr;
    const int slot = ident - kPhpKeywordCount;
    return slot < functions.size() ? &functions.at(slot) : nullptr;
}

const PhpClassInfo *PhpCatalogue::findClass(QStringView name) const
{
    const CatalogueHolder &h = holder();
    // The hash positions fit only the shared catalogue. A copy may hold other contents, so it is
    // searched from front to back instead.
    if (this != &h.catalogue) {
        for (const PhpClassInfo &c : classes) {
            if (name.compare(c.name, Qt::CaseInsensitive) == 0)
                return &c;
        }
        return nullptr;
    }
    const auto it = h.classByLowerName.constFind(name.toString().toLower());
    return it == h.classByLowerName.cend() ? nullptr : &classes.at(it.value());
}

// Works like findClass(), but the key is used as written, so "e_all" does not find "E_ALL". The
// pointer refers into this catalogue's own list.
const PhpConstantInfo *PhpCatalogue::findConstant(QStringView name) const
{
    const CatalogueHolder &h = holder();
    if (this != &h.catalogue) {
        for (const PhpConstantInfo &c : constants) {
            if (name == c.name)
                return &c;
        }
        return nullptr;
    }
    const auto it = h.constantByName.constFind(name.toString());
    return it == h.constantByName.cend() ? nullptr : &constants.at(it.value());
}

} // namespace tessellon::langdata
