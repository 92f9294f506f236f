#pragma once

#include <QUrl>
#include <QWidget>

namespace tessellon {

class TPhpManual;

// The browser of the "PHP Manual" panel. Pages of the manual are served under the scheme
// "tessellon-manual:" from the manual given here, by a handler that only this browser's own
// profile knows; other addresses load as in any browser. Without the web engine, a rich-text
// view reads the manual's pages directly.
class TManualBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TManualBrowser(QWidget *parent = nullptr);
    ~TManualBrowser() override;

    // Registers the manual's scheme with the web engine; before the application object.
    static void prepareApplication();
    static bool hasWebEngine();

    void setManual(const TPhpManual *manual);
    void load(const QUrl &url);
    QUrl url() const;

signals:
    void urlChanged(const QUrl &url);
    void loadFinished(bool ok);

private:
    struct Private;
    Private *d;
};

} // namespace tessellon
