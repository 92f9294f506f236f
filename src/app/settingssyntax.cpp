/*
 * Supplies the highlighter colour schemes and keeps the user's changes to them in small
 * section-and-value text files. The built-in table comes first and fixes which schemes and
 * attributes exist; loadSyntaxSchemes then lays each file's values over it, so a missing file or a
 * missing line leaves the built-in value in place. Attributes are matched by name and schemes by
 * file name, which makes both part of the stored format: renaming one in the table cuts it off
 * from values already saved. saveSyntaxFile writes the form that loadSyntaxFile reads.
 */
#include "app/settingssyntax.h"

#include "common/atomicfile.h"
#include "common/paths.h"

#include <QDir>
#include <QFile>

namespace tessellon {

namespace {

// Colours with red in the low byte.
constexpr qint64 bgr(int r, int g, int b)
{
    // Orange, bgr(255, 128, 0), gives 255 + 128 * 256 = 33023. The parts must be 0 to 255, or they
    // spill into the next colour's byte.
    return qint64(r) | (qint64(g) << 8) | (qint64(b) << 16);
}

// One table row in a form that can be written as a literal; seeds turns it into a SyntaxAttribute
// with a QString name.
struct AttrSeed
{
    const char *name;
    qint64 background;
    qint64 foreground;
    int style;
};

QList<SyntaxAttribute> seeds(std::initializer_list<AttrSeed> list)
{
    QList<SyntaxAttribute> out;
    for (const AttrSeed &s : list)
        out.append({QString::fromLatin1(s.name), s.background, s.foreground, s.style});
    return out;
}

// Attributes shared by the plain highlighters of other languages.
QList<SyntaxAttribute> codeAttributes()
{
    return seeds({{"Comment", kNoColor, bgr(0, 128, 0), 2},
                  {"Identifier", kNoColor, bgr(0, 0, 0), 0},
                  {"Reserved Word", kNoColor, bgr(0, 0, 128), 1},
                  {"Number", kNoColor, bgr(255, 0, 0), 0},
                  {"String", kNoColor, bgr(0, 0, 255), 0},
                  {"Symbol", kNoColor, bgr(0, 0, 128), 0},
                  {"Space", kNoColor, kNoColor, 0}});
}

} // namespace

// The match is exact, including case. The pointer refers to the element inside this scheme, so
// changes through it alter the scheme, and it must not be kept once attributes are added or
// removed.
SyntaxAttribute *SyntaxScheme::find(const QString &name)
{
    for (SyntaxAttribute &a : attributes) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

const SyntaxAttribute *SyntaxScheme::find(const QString &name) const
{
    // Borrows the non-const search so that the matching rule exists once; the result becomes const
    // again on return.
    return const_cast<SyntaxScheme *>(this)->find(name);
}

// Builds a fresh list on each call, so a caller may change its copy without altering the defaults
// that others receive.
QList<SyntaxScheme> builtinSyntaxSchemes()
{
    const qint64 inactive = bgr(128, 128, 128);
    QList<SyntaxScheme> list;
    list.append({QStringLiteral("syntax_php2.dat"), QStringLiteral("PHP"),
                 seeds({{"Global: Inactive", kNoColor, inactive, 0},
                        {"Php: Comment", kNoColor, bgr(255, 128, 0), 2},
                        {"Php: Doc Comment", kNoColor, bgr(0, 128, 128), 2},
                        {"Php: Identifier", kNoColor, bgr(0, 0, 0), 0},
                        {"Php: Keyword", kNoColor, bgr(0, 0, 128), 1},
                        {"Php: Function", kNoColor, bgr(0, 0, 160), 0},
                        {"Php: Variable", kNoColor, bgr(0, 0, 255), 0},
                        {"Php: Number", kNoColor, bgr(255, 0, 0), 0},
                        {"Php: String", kNoColor, bgr(255, 0, 0), 0},
                        {"Php: String Special", kNoColor, bgr(128, 0, 0), 0},
                        {"Php: Symbol", kNoColor, bgr(0, 128, 0), 0},
                        {"Php: Markup", kNoColor, bgr(255, 0, 0), 0},
                        {"Php: Whitespace", kNoColor, kNoColor, 0}})});
    list.append({QStringLiteral("syntax_html2.dat"), QStringLiteral("HTML"),
                 seeds({{"Global: Inactive", kNoColor, inactive, 0},
                        {"Html: Comment", kNoColor, bgr(128, 128, 128), 2},
                        {"Html: Tag Name", kNoColor, bgr(0, 0, 255), 0},
                        {"Html: Tag Name Undef", kNoColor, bgr(255, 0, 0), 0},
                        {"Html: Tag Key", kNoColor, bgr(255, 0, 0), 0},
                        {"Html: Tag Value", kNoColor, bgr(0, 0, 255), 0},
                        {"Html: Text", kNoColor, bgr(0, 0, 0), 0},
                        {"Html: Escape", kNoColor, bgr(128, 0, 128), 0},
                        {"Html: Symbol", kNoColor, bgr(0, 0, 128), 0},
                        {"Html: Whitespace", kNoColor, kNoColor, 0}})});
    list.append({QStringLiteral("syntax_css2.dat"), QStringLiteral("CSS"),
                 seeds({{"Global: Inactive", kNoColor, inactive, 0},
                        {"Css: Comment", kNoColor, bgr(128, 128, 128), 2},
                        {"Css: Selector", kNoColor, bgr(0, 0, 128), 1},
                        {"Css: Property", kNoColor, bgr(0, 0, 255), 0},
                        {"Css: Value", kNoColor, bgr(128, 0, 0), 0},
                        {"Css: Number", kNoColor, bgr(255, 0, 0), 0},
                        {"Css: String", kNoColor, bgr(0, 128, 0), 0},
                        {"Css: Symbol", kNoColor, bgr(0, 0, 0), 0},
                        {"Css: Whitespace", kNoColor, kNoColor, 0}})});
    list.append({QStringLiteral("syntax_js2.dat"), QStringLiteral("JavaScript"),
                 seeds({{"Global: Inactive", kNoColor, inactive, 0},
                        {"Es: Comment", kNoColor, bgr(0, 128, 0), 2},
                        {"Es: Identifier", kNoColor, bgr(0, 0, 0), 0},
                        {"Es: Keyword", kNoColor, bgr(0, 0, 128), 1},
                        {"Es: Number", kNoColor, bgr(255, 0, 0), 0},
                        {"Es: String", kNoColor, bgr(0, 0, 255), 0},
                        {"Es: Symbol", kNoColor, bgr(0, 0, 128), 0},
                        {"Es: Whitespace", kNoColor, kNoColor, 0}})});
    // These eight languages start from the same attributes and differ only in file and title. Each
    // still gets its own list, so a colour changed for one does not affect the rest.
    const struct
    {
        const char *file;
        const char *title;
    } plain[] = {
        {"syntax_xml.dat", "XML"},       {"syntax_sql.dat", "SQL"},
        {"syntax_csharp.dat", "C#"},     {"syntax_java.dat", "Java"},
        {"syntax_perl.dat", "Perl"},     {"syntax_vb.dat", "VBScript"},
        {"syntax_python.dat", "Python"}, {"syntax_ruby.dat", "Ruby"},
    };
    for (const auto &p : plain)
        list.append({QString::fromLatin1(p.file), QString::fromLatin1(p.title), codeAttributes()});
    list.append({QStringLiteral("syntax_uri.dat"), QStringLiteral("No syntax (addresses)"),
                 seeds({{"URI", kNoColor, bgr(0, 0, 255), 4},
                        {"Visited URI", kNoColor, bgr(128, 0, 128), 4},
                        {"Space", kNoColor, kNoColor, 0}})});
    // The separator is the only attribute in the whole table that starts with a background colour.
    list.append({QStringLiteral("syntax_multi.dat"), QStringLiteral("Intelligent highlighting"),
                 seeds({{"Global: Inactive", kNoColor, inactive, 0},
                        {"Global: Separator", bgr(255, 255, 255), bgr(0, 0, 0), 0}})});
    return list;
}

// Gives the defaults of one scheme, untouched by stored files. An unknown file name gives a
// default-constructed scheme.
SyntaxScheme builtinSyntaxScheme(const QString &fileName)
{
    for (const SyntaxScheme &s : builtinSyntaxSchemes()) {
        if (s.fileName == fileName)
            return s;
    }
    return {};
}

// Overwrites values in a scheme that must already hold its attributes; it adds none. False means
// the file could not be opened, and the scheme is then unchanged. Lines that do not fit are
// skipped and the result is still true.
bool loadSyntaxFile(const QString &path, SyntaxScheme *scheme)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    SyntaxAttribute *current = nullptr;
    const QString text = QString::fromUtf8(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting at LF leaves the CR of a CR LF line end, which would otherwise hide the
        // closing bracket of a section line.
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // An unknown section sets this to null, so its values are skipped instead of landing
            // on the attribute before it.
            current = scheme->find(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines ahead of the first known section, lines without '=' and lines with nothing
        // before it.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        bool ok = false;
        const qint64 v = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        if (key.compare(QLatin1String("Background"), Qt::CaseInsensitive) == 0)
            current->background = v;
        else if (key.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0)
            current->foreground = v;
        else if (key.compare(QLatin1String("Style"), Qt::CaseInsensitive) == 0)
            current->style = int(v & 0xF);
    }
    return true;
}

// Writes each attribute in full, even when it equals the default. A foreground of bgr(0, 0, 128)
// becomes "Foreground=8388608".
bool saveSyntaxFile(const QString &path, const SyntaxScheme &scheme, QString *error)
{
    QString text;
    for (const SyntaxAttribute &a : scheme.attributes) {
        text += QLatin1Char('[') + a.name + QLatin1String("]\r\n");
        text += QLatin1String("Background=") + QString::number(a.background);
        text += QLatin1String("\r\nForeground=") + QString::number(a.foreground);
        text += QLatin1String("\r\n");
        text += QLatin1String("Style=") + QString::number(a.style) + QLatin1String("\r\n\r\n");
    }
    return writeFileAtomically(path, text.toUtf8(), error);
}

QString syntaxFolder()
{
    const QString data = userDataFolder();
    if (data.isEmpty())
        return QString();
    // The trailing slash matters, because loadSyntaxSchemes joins folder and file name without
    // adding one.
    const QString folder = data + QStringLiteral("Syntax/");
    QDir().mkpath(folder);
    return folder;
}

QList<SyntaxScheme> loadSyntaxSchemes(const QString &folder)
{
    QList<SyntaxScheme> list = builtinSyntaxSchemes();
    if (folder.isEmpty())
        return list;
    // The load result is not needed: a file that cannot be opened leaves that scheme at its
    // defaults, and the list keeps its built-in order and length.
    for (SyntaxScheme &s : list)
        loadSyntaxFile(folder + s.fileName, &s);
    return list;
}

} // namespace tessellon
