/*
 * Draws the start-up picture in code, with a gradient, the program name and the version, and hands
 * it to the splash screen's constructor.
 */
#include "app/ui/splash.h"

#include "common/paths.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace tessellon {

TSplash::TSplash()
    : QSplashScreen(picture())
{
    setObjectName(QStringLiteral("Splash"));
}

// Static, because the base class needs the finished picture before the object itself is
// constructed.
QPixmap TSplash::picture()
{
    QPixmap pixmap(420, 220);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, pixmap.height());
    gradient.setColorAt(0, QColor(0x2b, 0x3e, 0x6b));
    gradient.setColorAt(1, QColor(0x14, 0x1d, 0x33));
    // A new pixmap has undefined contents, so the gradient has to cover all of it.
    painter.fillRect(pixmap.rect(), gradient);

    QFont title = painter.font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect().adjusted(0, 50, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Tessellon"));

    QFont small = painter.font();
    small.setPointSize(10);
    small.setBold(false);
    painter.setFont(small);
    painter.setPen(QColor(0xc8, 0xd2, 0xe8));
    // Raising the rectangle's bottom edge by 24 pixels keeps the text clear of the border.
    painter.drawText(pixmap.rect().adjusted(0, 0, 0, -24), Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Version %1").arg(versionString()));
    return pixmap;
}

} // namespace tessellon
