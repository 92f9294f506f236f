/*
 * Turns the embedded text tables for PHP, HTML and CSS into look-up structures and answers
 * questions about names and versions from them. Each language has one static table object, built
 * at the first query and only read after that: readResource() loads a file, readTable() cuts it
 * into rows, and the constructor fills lists and a NameIndex per kind of name. A find function
 * turns a name into an index or -1, and the other queries take that index. Versions are bit masks
 * throughout, so a query tests the mask of an entry against the bit of the wanted version, and an
 * unknown version has bit 0 and matches nothing.
 */
#include "insight/langdata.h"

#include "insight/langdata_index.h"
#include "insight/langdata_p.h"
#include "insight/log.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <cctype>

// Resources of a static library are registered by an initialiser that the linker may drop;
// registering them explicitly keeps the embedded tables reachable in every executable.
static void initLangdataResources()
{
    // The macro declares an external function and calls it, so it has to be expanded outside any
    // namespace; inside tessellon the linker would look for the wrong symbol.
    Q_INIT_RESOURCE(langdata);
}

namespace tessellon::langdata {

using detail::NameIndex;

// ---------------------------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------------------------

void NameIndex::build(const QList<QString> &names, bool foldCase)
{
    // Set before the first hash() call below, because hash() reads it; find() must later hash
    // under the same setting.
    m_foldCase = foldCase;
    m_chars.clear();
    m_maxLength = 0;
    quint32 size = 16;
    // Keeps the table less than half full: 100 names need at least 201 slots and get 256. A free
    // slot therefore always remains, which is what ends the probing loops here and in find(). The
    // power of two lets m_mask replace a modulo.
    while (size < quint32(names.size()) * 2 + 1)
        size <<= 1;
    m_mask = size - 1;
    // Both probing loops take a negative index as the free slot, so a default Slot has to carry
    // -1.
    m_slots.assign(size, Slot{});
    for (int i = 0; i < names.size(); ++i) {
        const QString name = foldCase ? names.at(i).toLower() : names.at(i);
        m_maxLength = std::max(m_maxLength, name.size());
        const quint32 h = hash(name);
        quint32 at = h & m_mask;
        bool duplicate = false;
        while (m_slots[at].index != -1) {
            const Slot &other = m_slots[at];
            // Hash and length are compared first, so the characters are read only for a probable
            // match. The comparison is between folded names, so in a folding index "Foo" and "foo"
            // are duplicates.
            if (other.hash == h && other.length == quint32(name.size())
                && std::equal(name.utf16(), name.utf16() + name.size(),
                              m_chars.data() + other.offset)) {
                duplicate = true;
                break;
            }
            at = (at + 1) & m_mask;
        }
        // The first of several equal names keeps the slot. Later ones get none, but still use up
        // their position, so an index found here remains a position in `names`.
        if (duplicate)
            continue;
        // The slot stores an offset rather than a pointer because m_chars may reallocate as it
        // grows. The offset is the size before the name is appended, so this line must precede the
        // insert.
        m_slots[at] = Slot{h, i, quint32(m_chars.size()), quint32(name.size())};
        m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
    }
}

namespace {

// Whether `n` UTF-16 units at `a` and `b` are the same, four at a time.
inline bool sameUnits(const char16_t *a, const char16_t *b, quint32 n)
{
    // Short names go unit by unit; the overlapping read at the end would start before the buffer
    // if n were below 4.
    if (n < 4) {
        for (quint32 i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    quint64 x = 0;
    quint64 y = 0;
    for (quint32 i = 0; i + 4 <= n; i += 4) {
        // memcpy reads eight bytes from an address that need not be aligned for a quint64, which a
        // pointer cast would not allow.
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    // With n = 6 the loop compares units 0 to 3 and this read covers 2 to 5. When n is a multiple
    // of four it repeats the last block, which does no harm.
    std::memcpy(&x, a + n - 4, 8); // the last four, overlapping what was compared
    std::memcpy(&y, b + n - 4, 8);
    return x == y;
}

} // namespace

quint32 NameIndex::hash(QStringView name) const
{
    // FNV-1a (64-bit) over pairs of UTF-16 units. For case-folding indexes bit 0x20 is set on
    // every unit: the same for both cases of a letter, one operation instead of a range test.
    const char16_t *p = name.utf16();
    const qsizetype n = name.size();
    // One 0x20 for each of the two units in a pair. Setting the bit also merges some non-letters,
    // such as "@" and "`", but that only makes their hashes equal; find() still compares the
    // characters.
    const quint32 fold = m_foldCase ? 0x00200020u : 0u;
    quint64 h = 14695981039346656037ull;
    qsizetype i = 0;
    for (; i + 2 <= n; i += 2) {
        quint32 pair = 0;
        std::memcpy(&pair, p + i, 4);
        h = (h ^ (pair | fold)) * 1099511628211ull;
    }
    // An odd length leaves one unit, which is folded with the single-unit part of the mask. "abc"
    // is hashed as the pair "ab" and then "c".
    if (i < n)
        h = (h ^ (quint32(p[i]) | (fold & 0x20u))) * 1099511628211ull;
    return quint32(h ^ (h >> 29)); // the high bits mixed into the slot bits
}

int NameIndex::find(QStringView name) const
{
    // An index that was never built has no slots, and probing it would read out of bounds. A name
    // longer than the longest stored one cannot match, so it is turned away before it is hashed.
    if (m_slots.empty() || name.isEmpty() || name.size() > m_maxLength)
        return -1;
    const quint32 h = hash(name);
    const quint32 length = quint32(name.size());
    const char16_t *b = name.utf16();
    // Walks the same slot sequence as build() and wraps at the end of the table. Reaching a free
    // slot proves the name is absent, because build() would have placed it there at the latest.
    for (quint32 at = h & m_mask;; at = (at + 1) & m_mask) {
        const Slot &slot = m_slots[at];
        if (slot.index < 0)
            return -1;
        if (slot.hash != h || slot.length != length)
            continue;
        const char16_t *a = m_chars.data() + slot.offset;
        if (sameUnits(a, b, length)) // names are mostly written as stored
            return slot.index;
        if (!m_foldCase)
            continue;
        quint32 i = 0;
        // Only the queried name is folded here, since build() stored its names in lower case
        // already.
        while (i < length && a[i] == fold(b[i]))
            ++i;
        if (i == length)
            return slot.index;
    }
}

namespace detail {

QByteArray readResource(const QString &relativePath)
{
    // The initialiser of a static local runs once, even when several threads arrive together, so
    // the resources are registered before the first file is opened and not again.
    static const bool registered = [] {
        initLangdataResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile f(QStringLiteral(":/tessellon/langdata/") + relativePath);
    // A missing table is logged and read as empty. The callers then build empty indexes and their
    // look-ups return -1, so the program goes on without that data.
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcInsight) << "language data missing:" << relativePath;
        return {};
    }
    return f.readAll();
}

// Gives the tab-separated cells of each line that is neither empty nor starts with "#". Empty
// cells are kept, so columns do not shift, but rows may differ in length and callers must check
// the size before they use a cell.
QList<QStringList> readTable(const QString &relativePath)
{
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(readResource(relativePath));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Without this the last cell of a row would end in a carriage return when the table has
        // CRLF line ends, and would no longer equal the expected text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        rows.append(line.split(QLatin1Char('\t')));
    }
    return rows;
}

// Each character stands alone and order does not matter: "5N" gives PhpVersion5 | PhpVersionNewer.
// Other characters are ignored, and a text without a known one gives 0, an entry valid in no
// version.
quint8 parsePhpVersions(QStringView text)
{
    quint8 mask = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('4'))
            mask |= PhpVersion4;
        else if (c == QLatin1Char('5'))
            mask |= PhpVersion5;
        else if (c == QLatin1Char('N'))
            mask |= PhpVersionNewer;
    }
    return mask;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// PHP identifier table
// ---------------------------------------------------------------------------------------------

namespace {

// Keywords and functions in one numbering, keywords first. `entries`, `versions` and the names
// given to `index` must stay in step, since one position is used for all three.
struct PhpIdentTable {
    QList<PhpIdent> entries;
    std::vector<quint8> versions; // of each entry, side by side for the lexer's look-ups
    NameIndex index;

    PhpIdentTable()
    {
        QList<QString> names;
        auto add = [&](const QStringList &row, PhpIdentKind kind) {
            // A skipped row takes no position, so a malformed keyword row would move the numbers
            // of the entries after it. The count check below reports that.
            if (row.size() < 2 || row.at(0).isEmpty())
                return;
            PhpIdent e;
            e.name = row.at(0);
            e.kind = kind;
            e.versions = detail::parsePhpVersions(row.at(1));
            entries.append(e);
            names.append(e.name);
        };
        const QList<QStringList> keywords = detail::readTable(QStringLiteral("php/keywords.txt"));
        for (const QStringList &row : keywords)
            add(row, PhpIdentKind::Keyword);
        if (entries.size() != kPhpKeywordCount)
            qCWarning(lcInsight) << "PHP keyword table has" << entries.size() << "entries";
        const QList<QStringList> functions =
            detail::readTable(QStringLiteral("php/functions.txt"));
        for (const QStringList &row : functions)
            add(row, PhpIdentKind::Function);
        // Built once over both lists. A function spelled like a keyword keeps its entry, but
        // looking up the name gives the keyword, which came first.
        index.build(names, true);
        for (const PhpIdent &e : std::as_const(entries))
            versions.push_back(e.versions);
    }
};

const PhpIdentTable &identTable()
{
    static const PhpIdentTable table;
    return table;
}

} // namespace

int phpIdentCount()
{
    return int(identTable().entries.size());
}

// `index` must be from 0 to phpIdentCount() - 1; a -1 from findPhpIdent() has to be sorted out
// before. The reference points into the static table and stays good while the program runs.
const PhpIdent &phpIdent(int index)
{
    return identTable().entries.at(index);
}

int findPhpIdent(QStringView name)
{
    return identTable().index.find(name);
}

int findPhpIdent(QStringView name, int phpVersion)
{
    const PhpIdentTable &t = identTable();
    const int idx = t.index.find(name);
    // A name that exists only in other PHP versions is reported like an unknown one. The negative
    // index must be tested first, as it would become a huge subscript.
    if (idx < 0 || !(t.versions[size_t(idx)] & phpVersionBit(phpVersion)))
        return -1;
    return idx;
}

// Only 4, 5 and 8 are accepted version numbers. Any other gives 0, with which the versioned
// findPhpIdent() finds no name at all.
quint8 phpVersionBit(int phpVersion)
{
    switch (phpVersion) {
    case 4:
        return PhpVersion4;
    case 5:
        return PhpVersion5;
    case 8:
        return PhpVersionNewer;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// HTML
// ---------------------------------------------------------------------------------------------

namespace {

// Tags, attributes and entities with their indexes, plus a tag-by-attribute matrix stored row by
// row in flat vectors. With 100 attributes, tag 2 and attribute 5 meet in cell 205. The matrix can
// only be sized once both lists are complete, which fixes the order of work in the constructor.
struct HtmlTables {
    QList<HtmlTag> tags;
    QList<HtmlAttribute> attributes;
    QList<HtmlEntity> entities;
    NameIndex tagIndex;
    NameIndex attrIndex;
    NameIndex entityIndex;
    // tag * attributes.size() + attr -> version masks
    std::vector<quint8> valid;
    std::vector<quint8> required;
    QHash<quint32, QStringList> values;  // (tag << 16 | attr) -> enumerated values

    HtmlTables()
    {
        QList<QString> names;
        for (const QStringList &row : detail::readTable(QStringLiteral("html/tags.txt"))) {
            if (row.size() < 3)
                continue;
            HtmlTag t;
            t.name = row.at(0).toLower();
            t.versions = quint8(row.at(1).toUInt() & kAllHtmlVersions);
            t.empty = row.at(2).contains(QLatin1Char('E'));
            t.endTagOptional = row.at(2).contains(QLatin1Char('O'));
            t.startTagOptional = row.at(2).contains(QLatin1Char('S'));
            tags.append(t);
            names.append(t.name);
        }
        tagIndex.build(names, true);

        const QList<QStringList> attrRows =
            detail::readTable(QStringLiteral("html/attributes.txt"));
        QList<QString> attrNames;
        for (const QStringList &row : attrRows) {
            if (row.size() >= 2)
                attrNames.append(row.at(1).toLower());
        }
        // An attribute occurs in one row per tag that has it, so the names are sorted and reduced
        // to distinct ones. The resulting position is the attribute's index, which makes ascending
        // indexes alphabetical.
        std::sort(attrNames.begin(), attrNames.end());
        attrNames.erase(std::unique(attrNames.begin(), attrNames.end()), attrNames.end());
        for (const QString &n : attrNames)
            attributes.append(HtmlAttribute{n});
        attrIndex.build(attrNames, true);

        const size_t cells = size_t(tags.size()) * size_t(attributes.size());
        valid.assign(cells, 0);
        required.assign(cells, 0);
        for (const QStringList &row : attrRows) {
            if (row.size() < 4)
                continue;
            // Uses the member indexes directly. findHtmlTag() would call html() again while its
            // static object is still being constructed, which C++ does not allow.
            const int tag = tagIndex.find(row.at(0));
            const int attr = attrIndex.find(row.at(1));
            if (tag < 0 || attr < 0)
                continue;
            const size_t cell = size_t(tag) * size_t(attributes.size()) + size_t(attr);
            // Several rows for the same pair add up their versions: masks 1 and 4 give 5. The
            // value list below does not add up; a later row replaces it.
            valid[cell] |= quint8(row.at(2).toUInt() & kAllHtmlVersions);
            required[cell] |= quint8(row.at(3).toUInt() & kAllHtmlVersions);
            // The key packs both indexes into 32 bits, so an attribute index must stay below
            // 65536. A lone "-" means the attribute has no fixed list of values.
            if (row.size() >= 5 && !row.at(4).isEmpty() && row.at(4) != QLatin1String("-"))
                values.insert(quint32(tag) << 16 | quint32(attr), row.at(4).split('|'));
        }

        QList<QString> entityNames;
        for (const QStringList &row : detail::readTable(QStringLiteral("html/entities.txt"))) {
            if (row.size() < 3)
                continue;
            HtmlEntity e;
            e.name = row.at(0);
            e.codePoint = char32_t(row.at(1).toUInt());
            e.versions = quint8(row.at(2).toUInt() & kAllHtmlVersions);
            entities.append(e);
            entityNames.append(e.name);
        }
        // Case matters for entities: "Aacute" and "aacute" are different characters, so this index
        // must not fold.
        entityIndex.build(entityNames, false);
    }

    // Indexes out of range, including the -1 of a failed find, give an empty mask. The attribute
    // queries rely on this and do no range checks of their own.
    quint8 cellOf(const std::vector<quint8> &table, int tag, int attr) const
    {
        if (tag < 0 || attr < 0 || tag >= tags.size() || attr >= attributes.size())
            return 0;
        return table[size_t(tag) * size_t(attributes.size()) + size_t(attr)];
    }
};

const HtmlTables &html()
{
    static const HtmlTables tables;
    return tables;
}

// Version n owns bit n, so version 2 gives 4. The range check also prevents a shift by a negative
// count.
quint8 htmlVersionBit(int htmlVersion)
{
    return (htmlVersion >= 0 && htmlVersion < kHtmlVersionCount) ? quint8(1u << htmlVersion)
                                                                  : quint8(0);
}

} // namespace

int htmlTagCount()
{
    return int(html().tags.size());
}

const HtmlTag &htmlTag(int tag)
{
    return html().tags.at(tag);
}

int findHtmlTag(QStringView name)
{
    return html().tagIndex.find(name);
}

bool htmlTagValid(int tag, int htmlVersion)
{
    const HtmlTables &h = html();
    return tag >= 0 && tag < h.tags.size()
        && (h.tags.at(tag).versions & htmlVersionBit(htmlVersion));
}

// True also for tags whose end tag may be left out; only empty elements and invalid indexes give
// false.
bool htmlTagHasEndTag(int tag)
{
    const HtmlTables &h = html();
    return tag >= 0 && tag < h.tags.size() && !h.tags.at(tag).empty;
}

int htmlAttributeCount()
{
    return int(html().attributes.size());
}

const HtmlAttribute &htmlAttribute(int attr)
{
    return html().attributes.at(attr);
}

int findHtmlAttribute(QStringView name)
{
    return html().attrIndex.find(name);
}

bool htmlAttributeValid(int tag, int attr, int htmlVersion)
{
    return html().cellOf(html().valid, tag, attr) & htmlVersionBit(htmlVersion);
}

// The result is in alphabetical order of the names, because attribute indexes are. An invalid tag
// gives an empty list.
QList<int> htmlTagAttributes(int tag, int htmlVersion)
{
    QList<int> result;
    const HtmlTables &h = html();
    for (int a = 0; a < h.attributes.size(); ++a) {
        if (h.cellOf(h.valid, tag, a) & htmlVersionBit(htmlVersion))
            result.append(a);
    }
    return result;
}

// The versions belong to the attribute and not to its single values, so the list is the same in
// each version that has the attribute. An empty result can mean either an invalid attribute or one
// with free values.
QStringList htmlAttributeValues(int tag, int attr, int htmlVersion)
{
    if (!htmlAttributeValid(tag, attr, htmlVersion))
        return {};
    return html().values.value(quint32(tag) << 16 | quint32(attr));
}

bool htmlAttributeRequired(int tag, int attr, int htmlVersion)
{
    return html().cellOf(html().required, tag, attr) & htmlVersionBit(htmlVersion);
}

int htmlEntityCount()
{
    return int(html().entities.size());
}

const HtmlEntity &htmlEntity(int entity)
{
    return html().entities.at(entity);
}

int findHtmlEntity(QStringView name)
{
    return html().entityIndex.find(name);
}

bool htmlEntityValid(int entity, int htmlVersion)
{
    const HtmlTables &h = html();
    return entity >= 0 && entity < h.entities.size()
        && (h.entities.at(entity).versions & htmlVersionBit(htmlVersion));
}

// ---------------------------------------------------------------------------------------------
// CSS
// ---------------------------------------------------------------------------------------------

namespace {

// Reads digit by digit, so "12" gives 3, both versions. The bits must agree with those of
// cssVersionBit().
quint8 parseCssVersions(QStringView text)
{
    quint8 mask = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('1'))
            mask |= 0x1;
        else if (c == QLatin1Char('2'))
            mask |= 0x2;
    }
    return mask;
}

// Names must match exactly and in lower case. An unknown one is logged and adds no bit, so the
// rest of the property's types still count.
quint32 parseCssType(QStringView name)
{
    static const struct {
        const char *name;
        quint32 bit;
    } kTypes[] = {
        {"length", CssTypeLength},     {"percentage", CssTypePercentage},
        {"number", CssTypeNumber},     {"integer", CssTypeInteger},
        {"color", CssTypeColor},       {"uri", CssTypeUri},
        {"string", CssTypeString},     {"identifier", CssTypeIdentifier},
        {"angle", CssTypeAngle},       {"time", CssTypeTime},
        {"frequency", CssTypeFrequency}, {"shape", CssTypeShape},
        {"counter", CssTypeCounter},   {"attr", CssTypeAttr},
    };
    for (const auto &t : kTypes) {
        if (name == QLatin1String(t.name))
            return t.bit;
    }
    qCWarning(lcInsight) << "unknown CSS value type" << name;
    return 0;
}

// Properties refer to their keywords by index into one shared sorted list. That list is known only
// after the last row, so the constructor works in two passes: `pending` holds each property's
// keywords as text until the indexes exist.
struct CssTables {
    QList<CssProperty> properties;
    QList<CssValueKeyword> keywords;
    NameIndex propIndex;
    NameIndex keywordIndex;
    NameIndex colorIndex;
    QList<quint8> colorVersions;

    CssTables()
    {
        const QList<QStringList> rows = detail::readTable(QStringLiteral("css/properties.txt"));
        // Keyword table: every keyword of every property, sorted, with the union of versions.
        QMap<QString, quint8> keywordVersions;
        struct Pending {
            QList<QPair<QString, quint8>> keywords;
        };
        QList<Pending> pending;
        QList<QString> propNames;
        for (const QStringList &row : rows) {
            if (row.size() < 4)
                continue;
            CssProperty p;
            p.name = row.at(0).trimmed().toLower();
            p.versions = parseCssVersions(row.at(1));
            const QString types = row.at(2).trimmed();
            if (types != QLatin1String("-")) {
                for (const QString &t : types.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    p.valueTypes |= parseCssType(t.trimmed());
            }
            Pending pend;
            for (const QString &word :
                 row.at(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (word == QLatin1String("-"))
                    continue;
                QString kw = word.toLower();
                quint8 v = p.versions;
                const qsizetype slash = kw.indexOf(QLatin1Char('/'));
                // A suffix narrows the versions of one keyword: for a property with mask 3,
                // "word/2" gives 3 & 2 = 2. It cannot add a version that the property itself
                // lacks.
                if (slash > 0) {
                    v &= parseCssVersions(QStringView(kw).mid(slash + 1));
                    kw.truncate(slash);
                }
                pend.keywords.append({kw, v});
                keywordVersions[kw] |= v;
            }
            properties.append(p);
            pending.append(pend);
            propNames.append(p.name);
        }
        QList<QString> keywordNames;
        // QMap iterates in key order, so the position in `keywords` is both the alphabetical rank
        // and the index that keywordIndex returns.
        for (auto it = keywordVersions.cbegin(); it != keywordVersions.cend(); ++it) {
            keywords.append(CssValueKeyword{it.key(), it.value()});
            keywordNames.append(it.key());
        }
        keywordIndex.build(keywordNames, true);
        for (int i = 0; i < properties.size(); ++i) {
            for (const auto &kw : pending.at(i).keywords) {
                // The two lists grow together: entry i of keywordVersions says where entry i of
                // keywords applies to this property. The shared keyword list holds the union over
                // the properties and would be too generous here.
                properties[i].keywords.append(keywordIndex.find(kw.first));
                properties[i].keywordVersions.append(kw.second);
            }
        }
        propIndex.build(propNames, true);

        QList<QString> colorNames;
        for (const QStringList &row : detail::readTable(QStringLiteral("css/colors.txt"))) {
            if (row.size() < 2)
                continue;
            colorNames.append(row.at(0).trimmed().toLower());
            colorVersions.append(parseCssVersions(row.at(1)));
        }
        colorIndex.build(colorNames, true);
    }
};

const CssTables &css()
{
    static const CssTables tables;
    return tables;
}

bool validProp(int prop)
{
    return prop >= 0 && prop < css().properties.size();
}

// Accepts the forms "#abc" and "#aabbcc". The loop starts behind the first character because the
// caller has already checked the "#".
bool isHexColor(QStringView word)
{
    if (word.size() != 4 && word.size() != 7)
        return false;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (!isxdigit(word.at(i).toLatin1()) || word.at(i).unicode() > 127)
            return false;
    }
    return true;
}

// The value types a number with this unit (lower case, may be empty) can stand for.
quint32 typesOfNumber(QStringView unit, bool integral, bool zero)
{
    // A bare number is a number, and an integer if it had no dot. Zero may also stand for a
    // length, angle, time or frequency: "0" suits a length property, "5" does not.
    if (unit.isEmpty()) {
        quint32 t = CssTypeNumber;
        if (integral)
            t |= CssTypeInteger;
        if (zero)
            t |= CssTypeLength | CssTypeAngle | CssTypeTime | CssTypeFrequency;
        return t;
    }
    if (unit == u"%")
        return CssTypePercentage;
    static const char *const kLength[] = {"em", "ex", "px", "in", "cm", "mm", "pt", "pc"};
    for (const char *u : kLength) {
        if (unit.compare(QLatin1String(u), Qt::CaseInsensitive) == 0)
            return CssTypeLength;
    }
    static const char *const kAngle[] = {"deg", "rad", "grad"};
    for (const char *u : kAngle) {
        if (unit.compare(QLatin1String(u), Qt::CaseInsensitive) == 0)
            return CssTypeAngle;
    }
    if (unit.compare(QLatin1String("ms"), Qt::CaseInsensitive) == 0
        || unit.compare(QLatin1String("s"), Qt::CaseInsensitive) == 0)
        return CssTypeTime;
    if (unit.compare(QLatin1String("hz"), Qt::CaseInsensitive) == 0
        || unit.compare(QLatin1String("khz"), Qt::CaseInsensitive) == 0)
        return CssTypeFrequency;
    // An unknown unit stands for no type, so the caller's test against the property's types fails.
    return 0;
}

} // namespace

quint8 cssVersionBit(int cssVersion)
{
    return cssVersion == kCss1 ? 0x1 : cssVersion == kCss21 ? 0x2 : 0;
}

int cssPropertyCount()
{
    return int(css().properties.size());
}

const CssProperty &cssProperty(int prop)
{
    return css().properties.at(prop);
}

int findCssProp(QStringView name)
{
    return css().propIndex.find(name);
}

bool cssPropValid(int prop, int cssVersion)
{
    return validProp(prop) && (css().properties.at(prop).versions & cssVersionBit(cssVersion));
}

int cssValueKeywordCount()
{
    return int(css().keywords.size());
}

const CssValueKeyword &cssValueKeyword(int keyword)
{
    return css().keywords.at(keyword);
}

int findCssValueKeyword(QStringView name)
{
    return css().keywordIndex.find(name);
}

QStringList cssPropertyValueKeywords(int prop, int cssVersion)
{
    QStringList result;
    if (!validProp(prop))
        return result;
    // The row order of the table is lost on purpose by the sort below; callers get names in
    // alphabetical order.
    const CssProperty &p = css().properties.at(prop);
    const quint8 bit = cssVersionBit(cssVersion);
    for (int i = 0; i < p.keywords.size(); ++i) {
        if (p.keywordVersions.at(i) & bit)
            result.append(css().keywords.at(p.keywords.at(i)).name);
    }
    result.sort();
    return result;
}

bool cssPropTakesColor(int prop)
{
    return validProp(prop) && (css().properties.at(prop).valueTypes & CssTypeColor);
}

bool isCssColorName(QStringView name, int cssVersion)
{
    const int idx = css().colorIndex.find(name);
    return idx >= 0 && (css().colorVersions.at(idx) & cssVersionBit(cssVersion));
}

// Checks one word of a value, not a whole declaration. The tests run from the most specific form
// to the most general, and the forms known by their first character or a parenthesis return at
// once, so they never reach the name test at the end.
bool cssValueValid(int prop, QStringView word, int cssVersion)
{
    if (!cssPropValid(prop, cssVersion) || word.isEmpty())
        return false;
    const CssProperty &p = css().properties.at(prop);
    const quint8 bit = cssVersionBit(cssVersion);
    const quint32 types = p.valueTypes;

    // Keywords of the property, and "inherit", which CSS 2.1 allows everywhere.
    const int kw = findCssValueKeyword(word);
    // A keyword that belongs to other properties, or to this one in another version, is not
    // refused here; it may still pass below as a colour name or free identifier.
    if (kw >= 0) {
        for (int i = 0; i < p.keywords.size(); ++i) {
            if (p.keywords.at(i) == kw && (p.keywordVersions.at(i) & bit))
                return true;
        }
    }
    if (word.compare(QLatin1String("inherit"), Qt::CaseInsensitive) == 0)
        return bit & 0x2;

    const QChar first = word.at(0);
    if (first == QLatin1Char('#'))
        return (types & CssTypeColor) && isHexColor(word);
    // Has to come before the search for "(", or a quoted text containing one would be taken for a
    // function call. Only the opening quote is looked at.
    if (first == QLatin1Char('"') || first == QLatin1Char('\''))
        return types & CssTypeString;

    const qsizetype paren = word.indexOf(QLatin1Char('('));
    // The function name alone decides, in any case; its arguments are not examined. A name not
    // listed here is refused even for properties that take identifiers.
    if (paren > 0) {
        const QStringView fn = word.left(paren);
        auto is = [&](const char *n) {
            return fn.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
        };
        if (is("url"))
            return types & CssTypeUri;
        if (is("rgb"))
            return types & CssTypeColor;
        if (is("rect"))
            return types & CssTypeShape;
        if (is("counter") || is("counters"))
            return types & CssTypeCounter;
        if (is("attr"))
            return types & CssTypeAttr;
        return false;
    }

    // Numbers: optional sign, digits with at most one '.', then a unit or '%'.
    qsizetype i = 0;
    if (first == QLatin1Char('+') || first == QLatin1Char('-'))
        ++i;
    const qsizetype numStart = i;
    bool digits = false, dot = false, nonZero = false;
    // For "-1.50em" this stops at index 5 with digits, dot and nonZero set, leaving the unit "em".
    // In "1.2.3" the second dot ends the number, and ".3" is then an unknown unit.
    while (i < word.size()) {
        const QChar c = word.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            digits = true;
            nonZero = nonZero || c != QLatin1Char('0');
        } else if (c == QLatin1Char('.') && !dot) {
            dot = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits) {
        // No dot means integral and no digit other than 0 means zero, so "0.0" counts as zero but
        // not as an integer.
        const quint32 t = typesOfNumber(word.mid(i), !dot, !nonZero);
        return t & types;
    }
    if (dot)
        return false;  // a lone "." is no value

    // Any other name: a colour name or a free identifier (font family, counter name).
    if ((types & CssTypeColor) && isCssColorName(word, cssVersion))
        return true;
    // numStart is 1 after a sign, so a word such as "+abc" is not taken as an identifier.
    return (types & CssTypeIdentifier) && numStart == 0;
}

} // namespace tessellon::langdata
