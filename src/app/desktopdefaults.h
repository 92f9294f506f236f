#pragma once

#include <QString>

namespace tessellon {

class Settings;
struct DocumentSettings;

// What the desktop prefers where the user has not chosen: its fixed-width font and whether
// its palette is dark. The window layer reads them from the platform and sets them here, so
// the headless settings code can use them without knowing about widgets.
struct DesktopDefaults
{
    QString fixedFontFamily; // empty: the desktop named none, the settings' default stays
    int fixedFontPointSize = 0;
    bool darkPalette = false;
    bool operator==(const DesktopDefaults &other) const = default;
};

DesktopDefaults desktopDefaults();
void setDesktopDefaults(const DesktopDefaults &defaults);

// The editor colours used on a dark desktop while the user keeps the default background.
namespace darkeditor {
inline constexpr quint32 kBackground = 0x1E2127;
inline constexpr quint32 kActiveLine = 0x2A2F38;
inline constexpr quint32 kEdge = 0x3B4150;
inline constexpr quint32 kGutter = 0x252932;
inline constexpr quint32 kText = 0xD7DAE0;
inline constexpr quint32 kGutterText = 0x8A919E;
} // namespace darkeditor

// Puts the desktop's preferences into `d` for every editor setting that still holds its
// default: the fixed-width font (editor and gutter) and, on a dark desktop, the dark editor
// colours, which sets `d.darkPaper`. A value the user has set is never replaced.
void applyDesktopDefaults(const Settings &settings, DocumentSettings &d,
                          const DesktopDefaults &desktop = desktopDefaults());

// WCAG contrast ratio of two 0xRRGGBB colours (1 to 21).
double contrastRatio(quint32 a, quint32 b);
// `color` when it reads well on `background` (contrast at least 4.5); otherwise the same hue
// made lighter or darker, away from the background, until it does.
quint32 readableColor(quint32 color, quint32 background);

} // namespace tessellon
