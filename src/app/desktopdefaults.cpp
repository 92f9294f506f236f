#include "app/desktopdefaults.h"

#include "app/documentsettings.h"
#include "app/settings.h"

#include <QMutex>

#include <algorithm>
#include <cmath>

namespace tessellon {

namespace {

// Set on the UI thread at start and whenever the desktop's palette or fonts change; a lock
// keeps a reader on another thread from seeing half a string.
QMutex g_lock;
DesktopDefaults g_defaults;

bool atDefault(const Settings &s, const QString &key)
{
    return s.value(key) == Settings::defaultValue(key);
}

double channel(quint32 c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(quint32 rgb)
{
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
}

} // namespace

DesktopDefaults desktopDefaults()
{
    QMutexLocker lock(&g_lock);
    return g_defaults;
}

void setDesktopDefaults(const DesktopDefaults &defaults)
{
    QMutexLocker lock(&g_lock);
    g_defaults = defaults;
}

void applyDesktopDefaults(const Settings &s, DocumentSettings &d, const DesktopDefaults &desktop)
{
    const QString editorFont = QStringLiteral("FontDialog1.Font");
    const QString gutterFont = QStringLiteral("FontDialogGutter.Font");
    if (!desktop.fixedFontFamily.isEmpty() && desktop.fixedFontPointSize > 0) {
        if (atDefault(s, editorFont)) {
            d.fontFamily = desktop.fixedFontFamily;
            d.fontSize = desktop.fixedFontPointSize;
        }
        // The gutter's numbers stay a little smaller than the text, as with the stored
        // defaults (11 and 13 pixels).
        if (atDefault(s, gutterFont)) {
            d.gutterFontFamily = desktop.fixedFontFamily;
            d.gutterFontSize = std::max(6, (desktop.fixedFontPointSize * 85 + 50) / 100);
        }
    }

    // Dark colours only while the background is the default one: the other colours were
    // chosen to go with whatever background the user picked.
    d.darkPaper = false;
    if (!desktop.darkPalette || !atDefault(s, QStringLiteral("colEditorBackground.SelectedColor")))
        return;
    d.darkPaper = true;
    d.backgroundColor = darkeditor::kBackground;
    const struct
    {
        const char *key;
        quint32 *value;
        quint32 dark;
    } colours[] = {
        {"colEditorActiveLineColor.SelectedColor", &d.activeLineColor, darkeditor::kActiveLine},
        {"colEditorEdgeColor.SelectedColor", &d.edgeColor, darkeditor::kEdge},
        {"colEditorGutter.SelectedColor", &d.gutterColor, darkeditor::kGutter},
    };
    for (const auto &c : colours) {
        if (atDefault(s, QString::fromLatin1(c.key)))
            *c.value = c.dark;
    }
}

double contrastRatio(quint32 a, quint32 b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

quint32 readableColor(quint32 color, quint32 background)
{
    constexpr double kEnough = 4.5;
    if (contrastRatio(color, background) >= kEnough)
        return color;
    // Mix the colour with white (on a dark background) or black in small steps: the hue stays
    // recognisable, and the end of the mix always reaches the contrast.
    const bool lighter = luminance(background) < 0.18;
    const quint32 target = lighter ? 0xFFFFFF : 0x000000;
    for (int step = 1; step <= 20; ++step) {
        quint32 rgb = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int from = int((color >> shift) & 0xFF);
            const int to = int((target >> shift) & 0xFF);
            rgb |= quint32(from + (to - from) * step / 20) << shift;
        }
        if (contrastRatio(rgb, background) >= kEnough)
            return rgb;
    }
    return lighter ? 0xFFFFFF : 0x000000;
}

} // namespace tessellon
