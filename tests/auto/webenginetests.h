#pragma once

// For tests whose windows hold an embedded web engine: software rendering on the offscreen
// platform and no sandbox (the tests may run as root). Call before the application object,
// after the browsers' own prepareApplication().

#include <QByteArray>
#include <QtGlobal>

inline void prepareWebEngineTests()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QT_QUICK_BACKEND", "software");
}
