/*
 * Holds the program's settings as typed values by key and moves them to and from an XML file. The
 * table from settingDefs() gives each key its type, default text and radio group; parseValue and
 * formatValue convert between text and value by that type. Changes made between beginUpdate and
 * endUpdate are gathered and announced in one changed signal when the outermost update ends, so
 * the two calls must be paired on each path. Loading starts from the defaults and lays the file
 * over them. A damaged file is set aside first, and saving is blocked if that fails.
 */
#include "app/settings.h"

#include "app/log.h"
#include "common/atomicfile.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <optional>

namespace tessellon {

namespace {

// Null until setGlobal is called. The object is not owned here, so whoever made it must clear or
// replace the pointer before deleting it.
Settings *g_settings = nullptr;

struct NamedColor
{
    const char *name;
    // Red is in the high byte here (0xRRGGBB), unlike the numbers in setting texts, which have red
    // in the low byte.
    quint32 rgb;
};

// The system colours the settings use, with the values of the classic light scheme.
const NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},      {"clWhite", 0xFFFFFF},      {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clMaroon", 0x800000},     {"clGreen", 0x008000},
    {"clOlive", 0x808000},      {"clNavy", 0x000080},       {"clPurple", 0x800080},
    {"clTeal", 0x008080},       {"clRed", 0xFF0000},        {"clLime", 0x00FF00},
    {"clYellow", 0xFFFF00},     {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF},
    {"clAqua", 0x00FFFF},       {"clInfoBk", 0xFFFFE1},     {"clMenu", 0xF0F0F0},
    {"clWindowText", 0x000000}, {"clWindow", 0xFFFFFF},     {"clBtnFace", 0xF0F0F0},
    {"clHighlight", 0x3399FF},  {"clHighlightText", 0xFFFFFF}, {"clInfoText", 0x000000},
    {"clMenuText", 0x000000},   {"clGrayText", 0x6D6D6D},
};

// Settings file element names, one per known key.
const QHash<QString, const SettingDef *> &defsByElement()
{
    // Built once, on first use. It keeps pointers into the table settingDefs() returns, so that
    // table must not move or change afterwards.
    static const QHash<QString, const SettingDef *> index = [] {
        QHash<QString, const SettingDef *> h;
        for (const SettingDef &def : settingDefs())
            h.insert(settingElementName(QString::fromLatin1(def.key)), &def);
        return h;
    }();
    return index;
}

// Case and surrounding spaces do not matter. Other text, "1" and "0" included, gives no value, so
// the caller can keep its default instead of taking it for false.
std::optional<bool> parseBool(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N"))
        return false;
    return std::nullopt;
}

// Empty text, trailing characters ("12px") and numbers outside the int range give no value, which
// keeps them apart from a real 0.
std::optional<int> parseInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString childText(const QDomElement &parent, const char *name)
{
    // A missing child and an empty one both give empty text; a caller that must tell them apart
    // has to look for the element itself.
    return parent.firstChildElement(QLatin1String(name)).text();
}

} // namespace

// Never fails: missing or unreadable fields become empty or 0. "Arial|-11" gives that name and
// height -11, with charset 0, no colour and style 0.
SettingFont SettingFont::fromText(const QString &text)
{
    SettingFont f;
    const QStringList parts = text.split(QLatin1Char('|'));
    f.name = parts.value(0);
    f.height = parts.value(1).toInt();
    f.charset = parts.value(2).toInt();
    f.color = parts.value(3);
    f.style = parts.value(4).toInt();
    return f;
}

QString SettingFont::toText() const
{
    // The field order must match fromText. The bar is the separator, so a name containing one
    // would shift the fields after it.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(name)
        .arg(height)
        .arg(charset)
        .arg(color)
        .arg(style);
}

// Accepts a colour name in any case, a "$" hexadecimal number or a decimal one, and returns
// 0xRRGGBB. Failure returns 0, which is also black, so only ok tells the two apart; ok may be
// null.
quint32 settingColorRgb(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (ok)
        *ok = true;
    for (const NamedColor &c : kNamedColors) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.rgb;
    }
    bool good = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&good, 16);
    else
        v = t.toLongLong(&good);
    // Negative numbers and anything needing more than 24 bits are refused, so "-1" and "$1000000"
    // are no colours.
    if (good && v >= 0 && v <= 0xFFFFFF) {
        // Stored with red in the low byte.
        const quint32 bgr = quint32(v);
        // Swaps the outer bytes: "$0000FF" has 0xFF in the low byte and becomes 0xFF0000, pure
        // red.
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    }
    if (ok)
        *ok = false;
    return 0;
}

QString settingColorText(quint32 rgb)
{
    // The same swap the other way; bits above the low 24 are dropped. 0xFF8000 becomes 0x0080FF
    // and is written as "33023".
    const quint32 bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    return QString::number(bgr);
}

bool isSettingColorText(const QString &text)
{
    bool ok = false;
    settingColorRgb(text, &ok);
    return ok;
}

Settings::Settings(QObject *parent)
    : QObject(parent)
{
    // Gives every known key a value from the start. The changed signal this emits reaches nobody,
    // as nothing can be connected yet.
    resetToDefaults();
}

Settings *Settings::global()
{
    return g_settings;
}

void Settings::setGlobal(Settings *settings)
{
    g_settings = settings;
}

// An invalid variant means the text was refused, and callers test for that before storing. Font,
// Text and Set accept any text.
QVariant Settings::parseValue(SettingType type, const QString &text)
{
    switch (type) {
    case SettingType::Bool:
        if (const auto b = parseBool(text))
            return *b;
        return {};
    case SettingType::Int:
        if (const auto i = parseInt(text))
            return *i;
        return {};
    case SettingType::Color:
        if (!isSettingColorText(text))
            return {};
        // Kept as text and not as a number, so a name such as "clRed" is saved as the same name.
        return text.trimmed();
    case SettingType::Font:
        return QVariant::fromValue(SettingFont::fromText(text));
    case SettingType::Text:
    case SettingType::Set:
        return text;
    }
    return {};
}

// Bools are written as "True" and "False", which parseBool reads back.
QString Settings::formatValue(SettingType type, const QVariant &value)
{
    switch (type) {
    case SettingType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case SettingType::Int:
        return QString::number(value.toInt());
    case SettingType::Font:
        return value.value<SettingFont>().toText();
    case SettingType::Color:
    case SettingType::Text:
    case SettingType::Set:
        return value.toString();
    }
    return {};
}

QVariant Settings::defaultValue(QStringView key)
{
    const SettingDef *def = findSettingDef(key);
    if (!def)
        return {};
    return parseValue(def->type, QString::fromUtf8(def->defaultText));
}

QVariant Settings::factoryValue(QStringView key)
{
    const SettingDef *def = findSettingDef(key);
    if (!def)
        return {};
    // Settings without a factory text of their own fall back to the ordinary default.
    return parseValue(def->type,
                      QString::fromUtf8(def->factoryText ? def->factoryText : def->defaultText));
}

void Settings::resetToDefaults()
{
    beginUpdate();
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        const QVariant v = parseValue(def.type, QString::fromUtf8(def.defaultText));
        // Only keys whose value really differs are stored and reported.
        if (m_values.value(key) != v) {
            m_values.insert(key, v);
            noteChanged(key);
        }
    }
    // Placement and stored values have no key, so resetting them is not announced.
    m_placement = WindowPlacement();
    m_stored = StoredValues();
    endUpdate();
}

QVariant Settings::value(QStringView key) const
{
    // An unknown key gives an invalid variant, which the typed getters turn into false, 0 or empty
    // text.
    return m_values.value(key.toString());
}

bool Settings::boolValue(QStringView key) const
{
    return value(key).toBool();
}

int Settings::intValue(QStringView key) const
{
    return value(key).toInt();
}

// Goes by the type of the stored value: a font has no plain string form of its own, and a bool
// would read "true" instead of the file's "True".
QString Settings::text(QStringView key) const
{
    const QVariant v = value(key);
    if (v.metaType() == QMetaType::fromType<SettingFont>())
        return v.value<SettingFont>().toText();
    if (v.metaType() == QMetaType::fromType<bool>())
        return formatValue(SettingType::Bool, v);
    return v.toString();
}

quint32 Settings::colorRgb(QStringView key) const
{
    return settingColorRgb(value(key).toString());
}

SettingFont Settings::font(QStringView key) const
{
    return value(key).value<SettingFont>();
}

// Returns false for an unknown key or a value that does not parse, leaving everything as it was.
// True means accepted, even if the value was already the same.
bool Settings::setValue(QStringView key, const QVariant &value)
{
    const SettingDef *def = findSettingDef(key);
    if (!def)
        return false;
    QVariant v;
    // Values that already have the right type are stored directly. Strings are kept out of the Int
    // branch because toInt would turn "abc" into 0; parseValue refuses it instead.
    if (def->type == SettingType::Font && value.metaType() == QMetaType::fromType<SettingFont>())
        v = value;
    else if (def->type == SettingType::Bool && value.metaType() == QMetaType::fromType<bool>())
        v = value;
    else if (def->type == SettingType::Int && value.canConvert<int>()
             && value.metaType() != QMetaType::fromType<QString>())
        v = value.toInt();
    else
        v = parseValue(def->type, value.toString());
    if (!v.isValid())
        return false;

    const QString k = key.toString();
    beginUpdate();
    if (m_values.value(k) != v) {
        m_values.insert(k, v);
        noteChanged(k);
    }
    // Switching one button on switches off the others of its group inside the same update, so
    // listeners never see two on. Switching a button off does not pick another one.
    if (def->radioGroup && v.toBool()) {
        for (const SettingDef &other : settingDefs()) {
            if (&other == def || !other.radioGroup || qstrcmp(other.radioGroup, def->radioGroup))
                continue;
            const QString otherKey = QString::fromLatin1(other.key);
            if (m_values.value(otherKey).toBool()) {
                m_values.insert(otherKey, false);
                noteChanged(otherKey);
            }
        }
    }
    endUpdate();
    return true;
}

void Settings::beginUpdate()
{
    ++m_updateDepth;
}

void Settings::endUpdate()
{
    // Nested updates only lower the depth: in load, the reset inside goes from 2 back to 1 and
    // emits nothing, and the last endUpdate reaches 0 and emits.
    if (--m_updateDepth > 0 || m_pending.isEmpty())
        return;
    // The list is copied and emptied before the signal, so a slot that calls setValue starts a new
    // list and does not announce these keys again.
    const QStringList keys = m_pending;
    m_pending.clear();
    emit changed(keys);
}

void Settings::noteChanged(const QString &key)
{
    // Each key is listed once, in order of its first change. A key that changes and then returns
    // to its old value within one update is still reported.
    if (!m_pending.contains(key))
        m_pending.append(key);
}

// A group of radio buttons must have exactly one button on; a stored file that breaks that
// (edited by hand, or written by an older version) gets the group's defaults back.
void Settings::normaliseRadioGroups()
{
    // All groups are counted before any is repaired. With two buttons of a group on, the count is
    // 2 and every member goes back to its default, not just the surplus one.
    QHash<QString, int> onCount;
    for (const SettingDef &def : settingDefs()) {
        if (def.radioGroup) {
            onCount[QString::fromLatin1(def.radioGroup)] +=
                m_values.value(QString::fromLatin1(def.key)).toBool() ? 1 : 0;
        }
    }
    for (const SettingDef &def : settingDefs()) {
        if (!def.radioGroup || onCount.value(QString::fromLatin1(def.radioGroup)) == 1)
            continue;
        const QString key = QString::fromLatin1(def.key);
        const QVariant v = defaultValue(key);
        if (m_values.value(key) != v) {
            m_values.insert(key, v);
            noteChanged(key);
        }
    }
}

Settings::LoadResult Settings::load(const QString &path, QString *error)
{
    beginUpdate();
    // Starting from the defaults means a key absent from the file does not keep its value from
    // before the load. This reset is nested, so its changes join the signal at the end.
    resetToDefaults();
    m_saveBlocked = false;
    if (!QFileInfo::exists(path)) {
        endUpdate();
        return LoadResult::Missing;
    }

    QString problem;
    QDomDocument doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QString msg;
        int line = 0;
        int column = 0;
        if (!doc.setContent(&file, &msg, &line, &column))
            problem = QStringLiteral("%1 (line %2, column %3)").arg(msg).arg(line).arg(column);
        else if (doc.documentElement().tagName() != QLatin1String("Configuration"))
            problem = QStringLiteral("the root element is not \"Configuration\"");
        file.close();
    }
    if (!problem.isEmpty()) {
        qCWarning(lcApp) << "settings file" << path << "is damaged:" << problem;
        const QString aside = setAsideDamagedFile(path);
        // An empty name means the damaged file is still in place. Blocking save then keeps it from
        // being overwritten with defaults.
        m_saveBlocked = aside.isEmpty();
        if (error)
            *error = problem;
        endUpdate();
        return LoadResult::Damaged;
    }

    // Without a MainForm element this is a null element, the loop below does not run and the
    // defaults stand. If an element occurs twice, the later valid one wins.
    const QDomElement form = doc.documentElement().firstChildElement(QStringLiteral("MainForm"));
    const auto &byElement = defsByElement();
    for (QDomElement e = form.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        if (const SettingDef *def = byElement.value(name, nullptr)) {
            QVariant v;
            if (def->type == SettingType::Font) {
                // Each part is replaced only if its child element parses, so a font entry with
                // just a Height keeps the default name, colour, charset and style.
                SettingFont f = SettingFont::fromText(QString::fromUtf8(def->defaultText));
                if (const auto cs = parseInt(childText(e, "Charset")))
                    f.charset = *cs;
                const QString color = childText(e, "Color");
                if (isSettingColorText(color))
                    f.color = color.trimmed();
                if (const auto h = parseInt(childText(e, "Height")))
                    f.height = *h;
                // Any text is a valid name, so presence decides here: an empty Name element clears
                // the name, a missing one keeps the default.
                if (!e.firstChildElement(QStringLiteral("Name")).isNull())
                    f.name = childText(e, "Name");
                if (const auto st = parseInt(childText(e, "Style")))
                    f.style = *st;
                v = QVariant::fromValue(f);
            } else {
                v = parseValue(def->type, e.text());
            }
            const QString key = QString::fromLatin1(def->key);
            if (!v.isValid()) {
                qCWarning(lcApp) << "settings file: bad value for" << key << "kept the default";
                continue;
            }
            if (m_values.value(key) != v) {
                m_values.insert(key, v);
                noteChanged(key);
            }
            continue;
        }
        // What is left has no setting definition. Numbers that do not parse keep the default,
        // except the project index: it is stored one higher, so 0 or unreadable text gives -1.
        // Unknown elements are ignored.
        const QString text = e.text();
        if (name == QLatin1String("Left"))
            m_placement.left = parseInt(text).value_or(m_placement.left);
        else if (name == QLatin1String("Top"))
            m_placement.top = parseInt(text).value_or(m_placement.top);
        else if (name == QLatin1String("Width"))
            m_placement.width = parseInt(text).value_or(m_placement.width);
        else if (name == QLatin1String("Height"))
            m_placement.height = parseInt(text).value_or(m_placement.height);
        else if (name == QLatin1String("ShowCmd"))
            m_placement.showCmd = parseInt(text).value_or(m_placement.showCmd);
        else if (name == QLatin1String("LastProjectIdx"))
            m_stored.openProjectIndex = parseInt(text).value_or(0) - 1;
        else if (name == QLatin1String("FTPColumns"))
            m_stored.ftpColumns = text;
        else if (name == QLatin1String("FilBrowserColumns"))
            m_stored.filBrowserColumns = text;
        else if (name == QLatin1String("FtpSplitView"))
            m_stored.ftpSplitView = parseBool(text).value_or(m_stored.ftpSplitView);
        else if (name == QLatin1String("FtpSplitHeight"))
            m_stored.ftpSplitHeight = parseInt(text).value_or(m_stored.ftpSplitHeight);
    }
    // The window never starts minimised.
    if (m_placement.showCmd == 2)
        m_placement.showCmd = 3;
    // Other numbers, such as 0 or 7, become 1, so after this only 1 or 3 remains.
    if (m_placement.showCmd < 1 || m_placement.showCmd > 3)
        m_placement.showCmd = 1;
    // Has to follow the loop, when all buttons have their loaded values, and precede endUpdate, so
    // that repairs are part of the same signal.
    normaliseRadioGroups();
    endUpdate();
    return LoadResult::Loaded;
}

// Writes every known setting, defaults included, in table order. Elements that load ignored are
// not kept, so they vanish from the file at the next save.
QByteArray Settings::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Configuration"));
    w.writeStartElement(QStringLiteral("MainForm"));
    w.writeTextElement(QStringLiteral("Left"), QString::number(m_placement.left));
    w.writeTextElement(QStringLiteral("Top"), QString::number(m_placement.top));
    w.writeTextElement(QStringLiteral("Width"), QString::number(m_placement.width));
    w.writeTextElement(QStringLiteral("Height"), QString::number(m_placement.height));
    w.writeTextElement(QStringLiteral("ShowCmd"), QString::number(m_placement.showCmd));
    for (const SettingDef &def : settingDefs()) {
        const QString key = QString::fromLatin1(def.key);
        const QString element = settingElementName(key);
        const QVariant v = m_values.value(key);
        if (def.type == SettingType::Font) {
            const SettingFont f = v.value<SettingFont>();
            w.writeStartElement(element);
            w.writeTextElement(QStringLiteral("Charset"), QString::number(f.charset));
            w.writeTextElement(QStringLiteral("Color"), f.color);
            w.writeTextElement(QStringLiteral("Height"), QString::number(f.height));
            w.writeTextElement(QStringLiteral("Name"), f.name);
            w.writeTextElement(QStringLiteral("Style"), QString::number(f.style));
            w.writeEndElement();
        } else {
            w.writeTextElement(element, formatValue(def.type, v));
        }
    }
    // The counterpart of the subtraction in load: index -1 is written as 0 and index 0 as 1.
    w.writeTextElement(QStringLiteral("LastProjectIdx"),
                       QString::number(m_stored.openProjectIndex + 1));
    w.writeTextElement(QStringLiteral("FTPColumns"), m_stored.ftpColumns);
    w.writeTextElement(QStringLiteral("FilBrowserColumns"), m_stored.filBrowserColumns);
    w.writeTextElement(QStringLiteral("FtpSplitView"),
                       formatValue(SettingType::Bool, m_stored.ftpSplitView));
    w.writeTextElement(QStringLiteral("FtpSplitHeight"), QString::number(m_stored.ftpSplitHeight));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool Settings::save(const QString &path, QString *error) const
{
    // The block lasts until the next load, which clears it before looking at the file.
    if (m_saveBlocked) {
        if (error)
            *error = QStringLiteral("the damaged settings file could not be set aside");
        return false;
    }
    return writeFileAtomically(path, toXml(), error);
}

} // namespace tessellon
