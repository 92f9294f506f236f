/*
 * Puts one of two view widgets, chosen when the program is built, behind the same load, pageText
 * and loadFinished interface. With the web engine, loading is asynchronous and the engine's own
 * signal is passed on. Without it, load() fills a text browser and emits loadFinished before it
 * returns, so receivers must be connected before load() is called.
 */
#include "app/ui/previewbrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifdef TESSELLON_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <unistd.h>

namespace tessellon {

TPreviewBrowser::TPreviewBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#ifdef TESSELLON_HAVE_WEBENGINE
    auto *view = new QWebEngineView(this);
    connect(view, &QWebEngineView::loadFinished, this, &TPreviewBrowser::loadFinished);
    m_view = view;
#else
    auto *view = new QTextBrowser(this);
    // Clicked links are not followed, so the page shown stays the one that load() recorded in
    // m_url.
    view->setOpenLinks(false);
    m_view = view;
#endif
    layout->addWidget(m_view);
}

bool TPreviewBrowser::hasWebEngine()
{
#ifdef TESSELLON_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

void TPreviewBrowser::prepareApplication()
{
#ifdef TESSELLON_HAVE_WEBENGINE
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A value already present in the environment is kept.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

void TPreviewBrowser::load(const QUrl &url)
{
    m_url = url;
#ifdef TESSELLON_HAVE_WEBENGINE
    static_cast<QWebEngineView *>(m_view)->load(url);
#else
    auto *view = static_cast<QTextBrowser *>(m_view);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        const bool ok = file.open(QIODevice::ReadOnly);
        view->setHtml(ok ? QString::fromUtf8(file.readAll()) : QString());
        emit loadFinished(ok);
    } else {
        // This view fetches no remote pages: the address itself is shown as text and the load is
        // reported as failed.
        view->setPlainText(url.toString());
        emit loadFinished(false);
    }
#endif
}

void TPreviewBrowser::pageText(const std::function<void(const QString &)> &callback) const
{
#ifdef TESSELLON_HAVE_WEBENGINE
    static_cast<QWebEngineView *>(m_view)->page()->toPlainText(callback);
#else
    callback(static_cast<QTextBrowser *>(m_view)->toPlainText());
#endif
}

} // namespace tessellon
