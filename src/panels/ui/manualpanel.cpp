/*
 * Shows manual pages in a browser widget, with a bar that appears when a page is missing. showPage
 * does the work: it asks the manual for the page, records it and loads its address, while showLast
 * just picks which page to pass on. Navigation inside the browser comes back through urlChanged,
 * so m_lastPage follows links as well.
 */
#include "panels/ui/manualpanel.h"

#include "panels/phpmanual.h"
#include "panels/ui/manualbrowser.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessellon {

TManualPanel::TManualPanel(QWidget *parent)
    : QWidget(parent)
    , m_notFound(new QLabel(tr("Function not found!"), this))
{
    setObjectName(QStringLiteral("PhpManual"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notFound->setObjectName(QStringLiteral("pnlFunctionNotFound"));
    m_notFound->setStyleSheet(QStringLiteral("background: #FFFFE1; padding: 4px;"));
    m_notFound->hide();
    layout->addWidget(m_notFound);
    layout->addStretch();
}

TManualBrowser *TManualPanel::browser()
{
    if (m_browser)
        return m_browser;
    m_browser = new TManualBrowser(this);
    // A manual set before the browser existed was merely stored, so it is handed over here.
    m_browser->setManual(m_manual);
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->takeAt(1); // the stretch that held the place
    box->addWidget(m_browser);
    // Pages reached through links inside the manual become the page last shown.
    connect(m_browser, &TManualBrowser::urlChanged, this, [this](const QUrl &url) {
        const QString page = TPhpManual::pageOfUrl(url);
        // An address that yields no page name leaves the remembered page as it was.
        if (!page.isEmpty())
            m_lastPage = page;
    });
    return m_browser;
}

void TManualPanel::setManual(const TPhpManual *manual)
{
    m_manual = manual;
    if (m_browser)
        m_browser->setManual(manual);
}

bool TManualPanel::showPage(const QString &page)
{
    if (m_manual && m_manual->hasPage(page)) {
        m_notFound->hide();
        m_lastPage = TPhpManual::cleanPage(page);
        browser()->load(TPhpManual::pageUrl(page));
        return true;
    }
    // m_lastPage is not set on this path, so a missed name does not become the page that showLast
    // asks for.
    browser()->load(QUrl(QStringLiteral("about:blank")));
    m_notFound->show();
    return false;
}

void TManualPanel::showLast(const QString &fallback)
{
    showPage(m_lastPage.isEmpty() ? fallback : m_lastPage);
}

} // namespace tessellon
