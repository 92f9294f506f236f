#pragma once

// Conversions between setting values and Qt GUI types. Header-only, so the settings library
// itself stays free of Qt Gui; only window code includes this.

#include "app/settings.h"

#include <QColor>
#include <QFont>

namespace tessellon {

inline QColor toQColor(quint32 rgb)
{
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

inline QColor settingQColor(const QString &colorText)
{
    return toQColor(settingColorRgb(colorText));
}

inline quint32 fromQColor(const QColor &color)
{
    return color.rgb() & 0xFFFFFFu;
}

inline QFont toQFont(const SettingFont &f)
{
    QFont font(f.name);
    if (f.height > 0)
        font.setPixelSize(f.height);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

// Keeps the character set and colour of `base`, which QFont does not carry.
inline SettingFont fromQFont(const QFont &font, const SettingFont &base = {})
{
    SettingFont f = base;
    f.name = font.family();
    f.height = font.pixelSize() > 0 ? font.pixelSize()
                                     : qRound(font.pointSizeF() * 96.0 / 72.0);
    f.style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0)
        | (font.strikeOut() ? 8 : 0);
    return f;
}

} // namespace tessellon
