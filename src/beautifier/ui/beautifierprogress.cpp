/*
 * Shows formatter progress in a small window-modal window: a show report builds it, later reports
 * move its bar, and a hide report destroys it.
 */
#include "beautifier/ui/beautifierprogress.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace tessellon {

TBeautifierProgress::TBeautifierProgress(QWidget *parent)
    : m_parent(parent)
{
}

TBeautifierProgress::~TBeautifierProgress()
{
    delete m_window;
}

void TBeautifierProgress::report(TCodeFormatCallbackType type, qint64 progress, qint64 max)
{
    if (type == cfctShow && !m_window) {
        m_window = new QWidget(m_parent, Qt::Dialog);
        m_window->setWindowTitle(QObject::tr("Code Beautifier"));
        m_window->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(m_window);
        m_bar = new QProgressBar(m_window);
        m_bar->setMinimumWidth(300);
        layout->addWidget(m_bar);
        m_window->show();
    }
    // The bar is a child of the window and its guarded pointer turns null with it, so reports
    // before show or after hide end here.
    if (!m_bar)
        return;
    // QProgressBar holds ints: scale texts above 2 GB characters down.
    qint64 scale = 1;
    // A max of 3,000,000,000 exceeds the int limit of 2,147,483,647, so scale becomes 2 and the
    // bar runs to 1,500,000,000.
    while (max / scale > std::numeric_limits<int>::max())
        scale *= 2;
    m_bar->setMaximum(int(max / scale));
    m_bar->setValue(int(std::clamp<qint64>(progress, 0, max) / scale));
    m_bar->repaint();
    if (type == cfctHide) {
        delete m_window;
        m_window = nullptr;
    }
}

TCodeFormatCallback TBeautifierProgress::callback()
{
    return [this](TCodeFormatCallbackType type, qint64 progress, qint64 max) {
        report(type, progress, max);
    };
}

} // namespace tessellon
