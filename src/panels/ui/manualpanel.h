#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tessellon {

class TManualBrowser;
class TPhpManual;

// The "PHP Manual" panel: the manual's browser with the "Function not found!" bar above it.
class TManualPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TManualPanel(QWidget *parent = nullptr);

    void setManual(const TPhpManual *manual);
    // Made on first use: the web engine starts only when the manual is really shown.
    TManualBrowser *browser();
    bool hasBrowser() const { return m_browser != nullptr; }
    QLabel *notFoundBar() const { return m_notFound; }

    // Shows a page of the manual; a page the manual lacks leaves a blank page and the bar.
    bool showPage(const QString &page);
    // The page last shown, or `fallback` when none was shown in this session.
    void showLast(const QString &fallback);
    QString lastPage() const { return m_lastPage; }

private:
    const TPhpManual *m_manual = nullptr;
    TManualBrowser *m_browser = nullptr;
    QLabel *m_notFound;
    QString m_lastPage;
};

} // namespace tessellon
