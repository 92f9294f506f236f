#pragma once

#include "app/desktopdefaults.h"

#include <QIcon>
#include <QString>

class QApplication;
class QPalette;
class QsciLexer;
class QsciScintilla;

namespace tessellon {

struct DocumentSettings;

// The name of the desktop entry and of the application icon in the icon theme.
inline constexpr const char *kDesktopAppId = "org.korvane.Tessellon";

// True when the palette shows light text on a dark window.
bool isDarkPalette(const QPalette &palette);
// The desktop's fixed-width font and palette, as the platform reports them.
DesktopDefaults readDesktopDefaults();

// Ties the program to its desktop entry and icon, records the desktop defaults and keeps them
// current: when the desktop's palette or fonts change, the documents apply their settings
// again. Call once, after the application object exists.
void installDesktopIntegration(QApplication *app);

// The program's icon: the icon theme's, else the icon files installed beside the program
// (share/icons/hicolor of the prefix, or of the build tree).
QIcon applicationIcon();

// Icons from the desktop's icon theme: a file's by its MIME type (from the name alone, so
// FTP and unsaved documents work), and a folder's; the style's standard icons without a theme.
QIcon fileIcon(const QString &fileName);
QIcon folderIcon();

// What the lexer does not colour (caret, line numbers), and on the dark default paper every
// lexer colour that would not read on it, made readable.
void applyDesktopColours(QsciScintilla *editor, QsciLexer *lexer, const DocumentSettings &s);

} // namespace tessellon
