/*
 * Adds a view bar above a document and switches it between its editor and an embedded browser. A
 * button press only emits viewRequested; the view changes when setView is called, which shows or
 * hides the two widgets and then updates the buttons. The browser is created the first time it is
 * needed. Recorded temporary files are deleted on the return to the editor and in the destructor.
 */
#include "app/ui/documentviews.h"

#include "app/templist.h"
#include "app/ui/mainchildform.h"
#include "app/ui/previewbrowser.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QToolBar>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

TDocumentViews::TDocumentViews(TMainChildForm *document)
    : QObject(document)
    , m_document(document)
{
    setObjectName(QStringLiteral("documentViews"));
    m_bar = new QToolBar(document);
    m_bar->setObjectName(QStringLiteral("documentViewBar"));
    m_bar->setIconSize(QSize(16, 16));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    static const char *const kTexts[] = {"Edit", "PHP :: Run", "HTML :: Preview", "Localhost"};
    static const char *const kNames[] = {"actViewEdit", "actViewRun", "actViewPreview",
                                         "actViewLocalhost"};
    // The View values index kTexts, kNames and m_actions alike, so all must keep the enum's order:
    // Run is 1 and takes "PHP :: Run" and "actViewRun".
    for (int v = Edit; v <= Localhost; ++v) {
        QAction *a = m_bar->addAction(tr(kTexts[v]));
        a->setObjectName(QLatin1String(kNames[v]));
        a->setCheckable(true);
        // Qt toggles a checkable action before it emits triggered. Pressing Preview in the Edit
        // view would leave Preview checked even if the request is turned down, so the marks are
        // reset first.
        connect(a, &QAction::triggered, this, [this, v] {
            updateButtons(); // the button shows the view, not the click
            emit viewRequested(View(v));
        });
        m_actions[v] = a;
    }
    m_bar->addSeparator();
    m_stop = m_bar->addAction(tr("Stop"));
    m_stop->setObjectName(QStringLiteral("actViewStop"));
    m_stop->setEnabled(false);
    connect(m_stop, &QAction::triggered, this, &TDocumentViews::stopRequested);
    m_state = new QLabel(m_bar);
    m_state->setObjectName(QStringLiteral("runState"));
    m_bar->addWidget(m_state);
    if (auto *layout = qobject_cast<QBoxLayout *>(document->layout()))
        layout->insertWidget(0, m_bar);
    updateButtons();
}

TDocumentViews::~TDocumentViews()
{
    deleteTempFiles();
}

TDocumentViews *TDocumentViews::of(TMainChildForm *document)
{
    if (!document)
        return nullptr;
    // The lookup relies on the object name set in the constructor; with another name each call
    // would add a further bar.
    if (auto *views = document->findChild<TDocumentViews *>(QStringLiteral("documentViews"),
                                                            Qt::FindDirectChildrenOnly))
        return views;
    return new TDocumentViews(document);
}

TPreviewBrowser *TDocumentViews::browser()
{
    // The QPointer turns null if the browser is destroyed elsewhere, and the next call then makes
    // a new one.
    if (!m_browser) {
        m_browser = new TPreviewBrowser(m_document);
        m_browser->hide();
        if (QLayout *layout = m_document->layout())
            layout->addWidget(m_browser);
    }
    return m_browser;
}

void TDocumentViews::setView(View view)
{
    const View before = m_view;
    m_view = view;
    const bool edit = view == Edit;
    if (!edit)
        browser()->show();
    else if (m_browser)
        m_browser->hide();
    m_document->EditMemo()->setVisible(edit);
    // Only a real change back to Edit deletes files and moves the focus; repeating setView(Edit)
    // does neither.
    if (edit && before != Edit) {
        deleteTempFiles();
        m_document->EditMemo()->setFocus();
    }
    updateButtons();
}

void TDocumentViews::setRunning(bool running)
{
    m_running = running;
    m_stop->setEnabled(running);
    m_state->setText(running ? tr("Running...") : QString());
    for (QAction *a : m_actions)
        a->setEnabled(!running);
}

void TDocumentViews::addTempFile(const QString &path)
{
    if (!m_tempFiles.contains(path))
        m_tempFiles << path;
}

void TDocumentViews::deleteTempFiles()
{
    // Files that could not be deleted stay listed, so the next call tries them again.
    QStringList kept;
    for (const QString &path : std::as_const(m_tempFiles)) {
        if (!TTempFileList::deleteWithRetries(path, 3, 5))
            kept << path;
    }
    m_tempFiles = kept;
}

void TDocumentViews::updateButtons()
{
    for (int v = Edit; v <= Localhost; ++v) {
        QAction *a = m_actions[v];
        a->setChecked(v == m_view);
        QFont font = a->font();
        font.setBold(v == m_view);
        a->setFont(font);
    }
}

} // namespace tessellon
