#pragma once

#include "beautifier/codeformat.h"

#include <QPointer>

class QProgressBar;
class QWidget;

namespace tessellon {

// The small "Code Beautifier" window with one progress bar, driven by the formatter's progress
// reports. Formatting runs on the user-interface thread, so each report repaints the bar at
// once. Use callback() as the formatter's OnProgress.
class TBeautifierProgress
{
public:
    explicit TBeautifierProgress(QWidget *parent = nullptr);
    ~TBeautifierProgress();
    TBeautifierProgress(const TBeautifierProgress &) = delete;
    TBeautifierProgress &operator=(const TBeautifierProgress &) = delete;

    void report(TCodeFormatCallbackType type, qint64 progress, qint64 max);
    TCodeFormatCallback callback();

    // The window while it is shown; null before cfctShow and after cfctHide.
    QWidget *window() const { return m_window; }
    QProgressBar *bar() const { return m_bar; }

private:
    QWidget *m_parent;
    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
};

} // namespace tessellon
