#pragma once

#include <QList>
#include <QString>

namespace tessellon {

// One token attribute of a highlighter as the colour files store it. Colours are integers with
// red in the low byte (kNoColor: the attribute leaves the colour to the editor); `style` is a
// bit set: 1 bold, 2 italic, 4 underline, 8 strike-out.
struct SyntaxAttribute
{
    QString name; // the section name, e.g. "Global: Inactive"
    qint64 background;
    qint64 foreground;
    int style = 0;
    bool operator==(const SyntaxAttribute &other) const = default;
};

inline constexpr qint64 kNoColor = 0x1FFFFFFF;

// The colours of one highlighter and the file in the "Syntax" folder that keeps them.
struct SyntaxScheme
{
    QString fileName; // "syntax_php2.dat"
    QString title;    // shown in Options
    QList<SyntaxAttribute> attributes;
    bool operator==(const SyntaxScheme &other) const = default;

    SyntaxAttribute *find(const QString &name);
    const SyntaxAttribute *find(const QString &name) const;
};

// Every highlighter with its built-in colours, in the order Options lists them.
QList<SyntaxScheme> builtinSyntaxSchemes();
// The built-in colours of the scheme stored in `fileName`.
SyntaxScheme builtinSyntaxScheme(const QString &fileName);

// Reads a colour file over `scheme`: a section or key that is missing leaves the value in
// place, as do unknown sections and values that are not numbers. False when unreadable.
bool loadSyntaxFile(const QString &path, SyntaxScheme *scheme);
// Writes every attribute of `scheme` (INI text, CR LF), atomically.
bool saveSyntaxFile(const QString &path, const SyntaxScheme &scheme, QString *error = nullptr);

// The user data folder's "Syntax" sub-folder with a trailing '/', created when missing.
QString syntaxFolder();
// Every scheme with the user's colours applied from the "Syntax" folder.
QList<SyntaxScheme> loadSyntaxSchemes(const QString &folder);

} // namespace tessellon
