#pragma once

// Language knowledge shared by the lexer, the parser, the code model and completion: the PHP
// identifier table and catalogue of built-ins, the HTML tag/attribute/entity tables and the CSS
// property tables. All of it is generated data (tools/gen_*) embedded in the library as Qt
// resources, parsed once on first use (thread-safe static initialisation) and immutable
// afterwards, so any thread may read it without locking.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace tessellon::langdata {

// ---------------------------------------------------------------------------------------------
// PHP identifier table
// ---------------------------------------------------------------------------------------------

// Version bits of identifier table and catalogue entries.
enum PhpVersionBit : quint8 {
    PhpVersion4 = 0x01,
    PhpVersion5 = 0x02,
    // Known to the PHP 8 language level (the PHP installation the catalogue was generated
    // from). Entries known to be newer than PHP 5 carry only this bit.
    PhpVersionNewer = 0x04,
};

enum class PhpIdentKind : quint8 { Keyword, Function };

// Keywords come first, numbered 0..kPhpKeywordCount-1 in a fixed order that token consumers
// rely on; the built-in functions follow from kPhpKeywordCount on, sorted by lower-case name.
inline constexpr int kPhpKeywordCount = 80;

// Keyword numbers that callers test for by number.
enum PhpKeyword : int {
    PhpKwClassConst = 0,    // __CLASS__
    PhpKwAbstract = 5,
    PhpKwClass = 15,
    PhpKwConst = 17,
    PhpKwExtends = 37,
    PhpKwFinal = 39,
    PhpKwFunction = 43,
    PhpKwGlobal = 44,
    PhpKwImplements = 46,
    PhpKwInclude = 47,
    PhpKwIncludeOnce = 48,
    PhpKwInstanceof = 49,
    PhpKwInterface = 52,
    PhpKwNew = 55,
    PhpKwPrivate = 62,
    PhpKwProtected = 63,
    PhpKwPublic = 64,
    PhpKwRequire = 66,
    PhpKwRequireOnce = 67,
    PhpKwStatic = 69,
    PhpKwVar = 77,
    PhpKwXor = 79,
};

struct PhpIdent {
    QString name;          // as written in the language (keywords keep their case, e.g. __FILE__)
    PhpIdentKind kind = PhpIdentKind::Keyword;
    quint8 versions = 0;   // PhpVersionBit mask
};

int phpIdentCount();
// `index` must be in [0, phpIdentCount()).
const PhpIdent &phpIdent(int index);
// Case-insensitive lookup of a keyword or built-in function name; -1 when unknown. Allocation
// free; meant to be called for every identifier the lexer meets.
int findPhpIdent(QStringView name);
// Same, but -1 also when the entry is unknown to `phpVersion` (4, 5 or 8).
int findPhpIdent(QStringView name, int phpVersion);
// The PhpVersionBit of a selectable PHP version (4 -> PhpVersion4, 5 -> PhpVersion5,
// 8 -> PhpVersionNewer), 0 else.
quint8 phpVersionBit(int phpVersion);

// ---------------------------------------------------------------------------------------------
// PHP catalogue (built-in functions, classes, interfaces and constants) for the code model
// ---------------------------------------------------------------------------------------------

// Member flags, the same bit values the code model uses.
enum PhpModifier : quint8 {
    PhpModPublic = 1,
    PhpModProtected = 2,
    PhpModPrivate = 4,
    PhpModStatic = 8,
    PhpModAbstract = 16,
    PhpModFinal = 32,
};

struct PhpParameter {
    QString name;          // without "$"
    QString type;          // declared type as PHP reports it, empty when none
    QString defaultValue;  // PHP source text of the default, empty when none is known
    bool optional = false;
    bool byReference = false;
    bool variadic = false;
};

struct PhpFunctionInfo {
    QString name;
    QString extension;     // e.g. "standard", "Core", "pcre"
    QList<PhpParameter> parameters;
    QString returnType;    // empty when none is declared
    bool returnsReference = false;
    quint8 versions = PhpVersion4 | PhpVersion5;
    quint8 modifiers = PhpModPublic;  // methods only; plain functions are public
    int identIndex = -1;   // index in the identifier table (plain functions), -1 for methods
};

struct PhpConstantInfo {
    QString name;
    QString value;         // PHP source text of the value (strings quoted), empty if not scalar
    QString type;          // "int", "string", "float", "bool", "null", "array" ...
    QString extension;     // global constants only
    quint8 modifiers = PhpModPublic;
};

struct PhpPropertyInfo {
    QString name;          // without "$"
    QString type;
    QString defaultValue;
    quint8 modifiers = PhpModPublic;
};

struct PhpClassInfo {
    QString name;
    QString extension;
    bool isInterface = false;
    quint8 modifiers = 0;  // PhpModAbstract / PhpModFinal for classes
    quint8 versions = PhpVersion4 | PhpVersion5;
    QString parent;        // classes: parent class; empty when none
    QStringList interfaces;  // classes: implemented; interfaces: extended
    QList<PhpConstantInfo> constants;
    QList<PhpPropertyInfo> properties;
    QList<PhpFunctionInfo> methods;
};

struct PhpCatalogue {
    QString phpVersion;    // version of the interpreter the data was generated from
    QStringList extensions;  // its loaded extensions at generation time
    // Plain functions in identifier-table order: functions[i].identIndex == kPhpKeywordCount + i.
    QList<PhpFunctionInfo> functions;
    QList<PhpClassInfo> classes;       // classes and interfaces, sorted by lower-case name
    QList<PhpConstantInfo> constants;  // global constants, sorted by name
    bool valid = false;    // false when the embedded catalogue could not be read

    // Case-insensitive; nullptr when unknown.
    const PhpFunctionInfo *findFunction(QStringView name) const;
    const PhpClassInfo *findClass(QStringView name) const;
    // Case-sensitive (constants are); nullptr when unknown.
    const PhpConstantInfo *findConstant(QStringView name) const;
};

// Parsed on first call (a few tens of milliseconds), then shared.
const PhpCatalogue &phpCatalogue();
// The function of an identifier table index, nullptr for keywords and out-of-range indexes.
const PhpFunctionInfo *phpFunctionForIdent(int identIndex);

// ---------------------------------------------------------------------------------------------
// HTML 4.01 and XHTML 1.0
// ---------------------------------------------------------------------------------------------

// Markup versions, as the HTML version setting numbers them.
enum HtmlVersion : int {
    Html401Strict = 0,
    Html401Transitional = 1,
    Html401Frameset = 2,
    Xhtml10Strict = 3,
    Xhtml10Transitional = 4,
    Xhtml10Frameset = 5,
};
inline constexpr int kHtmlVersionCount = 6;
inline constexpr quint8 kAllHtmlVersions = 0x3f;
inline constexpr bool isXhtml(int htmlVersion) { return htmlVersion >= Xhtml10Strict; }

struct HtmlTag {
    QString name;          // lower case
    quint8 versions = 0;   // bit n: valid in HtmlVersion n
    bool empty = false;    // declared EMPTY: no content and no end tag (XHTML: "<br />")
    bool endTagOptional = false;    // HTML 4.01 may omit the end tag (p, li, td ...)
    bool startTagOptional = false;  // HTML 4.01 may omit the start tag (html, head, body, tbody)
};

struct HtmlAttribute {
    QString name;          // lower case
};

struct HtmlEntity {
    QString name;          // case-sensitive, without "&" and ";"
    char32_t codePoint = 0;
    quint8 versions = 0;   // "apos" is XHTML only
};

// Tags, sorted by name; indexes are stable for one build of the data.
int htmlTagCount();
const HtmlTag &htmlTag(int tag);
// Case-insensitive (HTML 4.01 tag names are; the lexer checks lower case for XHTML); -1 when
// unknown in every version.
int findHtmlTag(QStringView name);
bool htmlTagValid(int tag, int htmlVersion);
// Tags without an end tag ("br", "img" ...): the closing-tag list leaves them out.
bool htmlTagHasEndTag(int tag);

// Attributes (the union over all tags and versions), sorted by name.
int htmlAttributeCount();
const HtmlAttribute &htmlAttribute(int attr);
int findHtmlAttribute(QStringView name);  // case-insensitive, -1 when unknown
// Whether `attr` is declared for `tag` in `htmlVersion`.
bool htmlAttributeValid(int tag, int attr, int htmlVersion);
// Attributes valid for the tag in the version, sorted by name.
QList<int> htmlTagAttributes(int tag, int htmlVersion);
// Enumerated values the DTD allows ("left", "right" ...), empty for free text.
QStringList htmlAttributeValues(int tag, int attr, int htmlVersion);
// Required by the DTD for this tag in this version (e.g. "alt" of "img").
bool htmlAttributeRequired(int tag, int attr, int htmlVersion);

int htmlEntityCount();
const HtmlEntity &htmlEntity(int entity);
int findHtmlEntity(QStringView name);     // case-sensitive, -1 when unknown
bool htmlEntityValid(int entity, int htmlVersion);

// ---------------------------------------------------------------------------------------------
// CSS 1 and CSS 2.1
// ---------------------------------------------------------------------------------------------

// Style-sheet versions as the CSS version option numbers them.
inline constexpr int kCss1 = 1;
inline constexpr int kCss21 = 2;

// Kinds of value a property accepts besides its keywords.
enum CssValueType : quint32 {
    CssTypeLength = 1u << 0,
    CssTypePercentage = 1u << 1,
    CssTypeNumber = 1u << 2,
    CssTypeInteger = 1u << 3,
    CssTypeColor = 1u << 4,      // named colours, "#rgb"/"#rrggbb", rgb()
    CssTypeUri = 1u << 5,        // url()
    CssTypeString = 1u << 6,
    CssTypeIdentifier = 1u << 7,  // any name (font families, counter names)
    CssTypeAngle = 1u << 8,
    CssTypeTime = 1u << 9,
    CssTypeFrequency = 1u << 10,
    CssTypeShape = 1u << 11,     // rect()
    CssTypeCounter = 1u << 12,   // counter(), counters()
    CssTypeAttr = 1u << 13,      // attr()
};

struct CssProperty {
    QString name;
    quint8 versions = 0;         // bit 0: CSS 1, bit 1: CSS 2.1
    quint32 valueTypes = 0;      // CssValueType mask
    QList<int> keywords;         // indexes into the value keyword table
    QList<quint8> keywordVersions;  // parallel to keywords: versions accepting each keyword
};

struct CssValueKeyword {
    QString name;
    quint8 versions = 0;         // versions in which some property accepts it
};

quint8 cssVersionBit(int cssVersion);  // 1 -> 0x1, 2 -> 0x2, else 0

int cssPropertyCount();
const CssProperty &cssProperty(int prop);
int findCssProp(QStringView name);      // case-insensitive, -1 when unknown
bool cssPropValid(int prop, int cssVersion);

int cssValueKeywordCount();
const CssValueKeyword &cssValueKeyword(int keyword);
int findCssValueKeyword(QStringView name);  // case-insensitive, -1 when unknown
// Keywords of the property valid in the version, sorted by name (for completion); "inherit",
// which every property takes in CSS 2.1, is not among them.
QStringList cssPropertyValueKeywords(int prop, int cssVersion);
bool cssPropTakesColor(int prop);

// Whether a single value word is acceptable for the property in the version: its keywords,
// "inherit" (CSS 2.1), a colour name or "#hex" when it takes colours, any name when it takes
// identifiers, a number with a unit or "%" that fits its value types. Functions ("url(" ...)
// are checked by name only. Case-insensitive for keywords and units.
bool cssValueValid(int prop, QStringView word, int cssVersion);

// Named colours (CSS 2.1's 17 plus the CSS 2 system colours, per version).
bool isCssColorName(QStringView name, int cssVersion);

} // namespace tessellon::langdata
