#pragma once

#include <QUrl>
#include <QWidget>

namespace tessellon {

// The embedded browser of the run and preview views: a web engine view where the build has
// one, else a plain rich-text view that shows local pages without scripts or style sheets.
class TPreviewBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TPreviewBrowser(QWidget *parent = nullptr);

    void load(const QUrl &url);
    QUrl url() const { return m_url; }
    // Whether the full web engine is behind this view.
    static bool hasWebEngine();
    // The text of the page shown (for tests); asynchronous with the web engine.
    void pageText(const std::function<void(const QString &)> &callback) const;
    // Prepares the process for the web engine before the application object exists (the
    // shared OpenGL contexts it needs; no sandbox as root, where the engine refuses to run
    // with one).
    static void prepareApplication();

signals:
    void loadFinished(bool ok);

private:
    QWidget *m_view = nullptr;
    QUrl m_url;
};

} // namespace tessellon
