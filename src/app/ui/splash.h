#pragma once

#include <QSplashScreen>

namespace tessellon {

// The start-up picture: borderless, centred, with the version text. It goes away as soon as
// the main window is shown (finish()).
class TSplash : public QSplashScreen
{
    Q_OBJECT
public:
    TSplash();

    static QPixmap picture();
};

} // namespace tessellon
