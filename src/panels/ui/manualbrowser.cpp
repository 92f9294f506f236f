/*
 * Displays manual pages inside a widget, with Qt WebEngine when it is compiled in and with
 * QTextBrowser otherwise. Either way, a requested URL is turned into a page name by
 * TPhpManual::pageOfUrl() and the bytes come from readPage(). The wrapper hides the choice:
 * callers set a manual, load a URL and listen to the same signals. With WebEngine,
 * prepareApplication() has to run before the application object is created.
 */
#include "panels/ui/manualbrowser.h"

#include "panels/phpmanual.h"

#include <QBuffer>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifdef TESSELLON_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#endif

namespace tessellon {

namespace {

#ifdef TESSELLON_HAVE_WEBENGINE
// Answers the browser's requests for manual pages from the manual file or folder. Runs on the
// user-interface thread, where the manual is read.
class ManualSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Not owned. While it is null, each request fails as an invalid URL.
    const TPhpManual *manual = nullptr;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QString page = TPhpManual::pageOfUrl(job->requestUrl());
        if (!manual || page.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlInvalid);
            return;
        }
        const auto bytes = manual->readPage(page);
        if (!bytes) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The reply is read after this method has returned, so the buffer must outlive it. As a
        // child of the job it is deleted together with the request.
        auto *buffer = new QBuffer(job);
        buffer->setData(*bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(TPhpManual::mimeType(page).toUtf8(), buffer);
    }
};
#else
// Reads the manual's pages and their images and style sheets straight from the manual.
class ManualTextBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    const TPhpManual *manual = nullptr;

    // Handles manual URLs itself and leaves all others to the base class. HTML is returned as text
    // decoded from UTF-8, while images and style sheets stay raw bytes. A missing page or manual
    // gives an empty result.
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QString page = TPhpManual::pageOfUrl(name);
        if (!page.isEmpty()) {
            if (!manual)
                return {};
            const auto bytes = manual->readPage(page);
            if (!bytes)
                return {};
            if (type == QTextDocument::HtmlResource)
                return QString::fromUtf8(*bytes);
            return *bytes;
        }
        return QTextBrowser::loadResource(type, name);
    }
};
#endif

} // namespace

struct TManualBrowser::Private
{
#ifdef TESSELLON_HAVE_WEBENGINE
    QWebEngineView *view = nullptr;
    QWebEngineProfile *profile = nullptr;
    ManualSchemeHandler *handler = nullptr;
#else
    ManualTextBrowser *view = nullptr;
#endif
};

TManualBrowser::TManualBrowser(QWidget *parent)
    : QWidget(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("manualBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#ifdef TESSELLON_HAVE_WEBENGINE
    // A profile of its own: only this browser can reach the manual's scheme.
    d->profile = new QWebEngineProfile(this);
    d->handler = new ManualSchemeHandler(this);
    d->profile->installUrlSchemeHandler(QByteArray(TPhpManual::kScheme), d->handler);
    d->view = new QWebEngineView(this);
    // The page is tied to the private profile here; the view's default page would use the default
    // profile, where the handler is not installed.
    d->view->setPage(new QWebEnginePage(d->profile, d->view));
    connect(d->view, &QWebEngineView::urlChanged, this, &TManualBrowser::urlChanged);
    connect(d->view, &QWebEngineView::loadFinished, this, &TManualBrowser::loadFinished);
#else
    d->view = new ManualTextBrowser(this);
    d->view->setOpenExternalLinks(false);
    connect(d->view, &QTextBrowser::sourceChanged, this, &TManualBrowser::urlChanged);
#endif
    layout->addWidget(d->view);
}

TManualBrowser::~TManualBrowser()
{
#ifdef TESSELLON_HAVE_WEBENGINE
    // The page must go before the profile it uses.
    delete d->view;
#endif
    // Comes last, as the view is reached through it. Profile and handler are children of this
    // widget and go later, in the base destructor.
    delete d;
}

// Qt requires custom schemes to be registered before the application object exists. Without
// WebEngine this does nothing.
void TManualBrowser::prepareApplication()
{
#ifdef TESSELLON_HAVE_WEBENGINE
    QWebEngineUrlScheme scheme(QByteArray(TPhpManual::kScheme));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
#endif
}

bool TManualBrowser::hasWebEngine()
{
#ifdef TESSELLON_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

// Only the pointer is stored, so the manual must outlive its use here or be replaced first. It
// affects later requests; the page on display is not reloaded.
void TManualBrowser::setManual(const TPhpManual *manual)
{
#ifdef TESSELLON_HAVE_WEBENGINE
    d->handler->manual = manual;
#else
    d->view->manual = manual;
#endif
}

void TManualBrowser::load(const QUrl &url)
{
#ifdef TESSELLON_HAVE_WEBENGINE
    d->view->load(url);
#else
    d->view->setSource(url);
    // QTextBrowser has no such signal of its own and loads within setSource(), so it is sent here,
    // before load() returns. With WebEngine it arrives later.
    emit loadFinished(true);
#endif
}

QUrl TManualBrowser::url() const
{
#ifdef TESSELLON_HAVE_WEBENGINE
    return d->view->url();
#else
    return d->view->source();
#endif
}

} // namespace tessellon
