/*
 * Runs the code formatter over open editors with options taken from a profiles file. Loading fills
 * m_profiles, and reloadOptions carries the profile's values into m_formatter, which
 * formatDocument then applies to one editor at a time. openBeautifier ties these together: it
 * shows the dialog over m_profiles, reloads the options and formats the scope the dialog reports.
 * m_saveAllowed is written by the load and read by the save, so what the load found decides
 * whether the file may be written at the end.
 */
#include "app/ui/beautifiercontroller.h"

#include "app/log.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "beautifier/ui/beautifierdialog.h"
#include "beautifier/ui/beautifierprogress.h"
#include "beautifier/ui/formateditor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

TBeautifierController::TBeautifierController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("beautifierController"));
    form->createSteps().setAction(QStringLiteral("beautifier profiles"),
                                  [this] { loadProfiles(); });
    form->destroySteps().setAction(QStringLiteral("save beautifier profiles"),
                                   [this] { saveProfiles(); });

    m_beautifierAction = new QAction(tr("PHP Code Beautifier..."), this);
    m_beautifierAction->setObjectName(QStringLiteral("actBeautifier"));
    connect(m_beautifierAction, &QAction::triggered, this, [this] { openBeautifier(); });
    // The menu is looked up by object name. When it has to be created here it gets that same name,
    // so a later lookup finds this one instead of adding a second Tools menu.
    QMenu *tools = form->findChild<QMenu *>(QStringLiteral("menuTools"));
    if (!tools) {
        tools = form->menuBar()->addMenu(tr("&Tools"));
        tools->setObjectName(QStringLiteral("menuTools"));
    }
    tools->addAction(m_beautifierAction);
}

QString TBeautifierController::profilesPath() const
{
    return m_form->userDataFolder() + QStringLiteral("phpCodeBeautifer.xml");
}

void TBeautifierController::loadProfiles()
{
    QString warning;
    m_profiles = LoadOrCreateProfiles(profilesPath(), &warning, &m_saveAllowed);
    if (!warning.isEmpty())
        qCWarning(lcApp) << "beautifier profiles:" << warning;
    reloadOptions();
}

void TBeautifierController::saveProfiles()
{
    if (m_profiles.isNull() || !m_saveAllowed)
        return; // a damaged file that could not be moved aside is never overwritten
    QString error;
    if (!SaveProfiles(m_profiles, profilesPath(), &error))
        qCWarning(lcApp) << "cannot save beautifier profiles:" << error;
}

void TBeautifierController::reloadOptions()
{
    // A missing profile leaves the options as they were (the defaults at first).
    TCodeFormatOptions options = m_formatter.Options();
    LoadOptions(&options, m_profiles);
    m_formatter.setOptions(options);
}

bool TBeautifierController::formatDocument(TMainChildForm *document)
{
    if (!document)
        return false;
    QsciScintilla *editor = document->EditMemo();
    if (TDocumentWorkspace *workspace = m_form->workspace()) {
        // The options are copied, changed and set back so that the other lexer options survive.
        // This happens on each call, so a changed PHP version setting applies to the next format.
        WebLexerOptions lexerOptions = m_formatter.lexerOptions();
        lexerOptions.phpVersion = workspace->settings().phpVersion;
        m_formatter.setLexerOptions(lexerOptions);
    }
    TBeautifierProgress progress(m_form);
    m_formatter.OnProgress = progress.callback();
    QString error;
    const bool ok = FormatEditor(m_formatter, editor, editor, true, &error);
    // The callback belongs to the local progress object, while m_formatter outlives this call, so
    // it is cleared before progress goes out of scope.
    m_formatter.OnProgress = nullptr;
    if (ok)
        return true;
    qCInfo(lcApp) << "formatting failed:" << error;
    if (TDocumentWorkspace *workspace = m_form->workspace())
        workspace->activate(document);
    const QString message = tr("Formatting failed!");
    if (m_failureMessage)
        m_failureMessage(message);
    else
        QMessageBox::warning(m_form, QStringLiteral("Tessellon"), message);
    return false;
}

void TBeautifierController::openBeautifier()
{
    TDocumentWorkspace *workspace = m_form->workspace();
    TMainChildForm *active = workspace ? workspace->activeDocument() : nullptr;
    if (m_profiles.isNull())
        loadProfiles();
    const QString text = active ? active->EditMemo()->text() : QString();
    TBeautifierDialog dialog(m_profiles, text, m_form);
    dialog.exec();
    // Reloaded whatever scope was chosen, so the formatter follows m_profiles even when nothing is
    // formatted now.
    reloadOptions();
    if (dialog.scope() == TBeautifierDialog::ScopeCurrentFile) {
        formatDocument(active);
    } else if (dialog.scope() == TBeautifierDialog::ScopeAllFiles && workspace) {
        for (TMainChildForm *document : workspace->documents()) {
            // The first failure ends the run, so one message is shown at most; documents formatted
            // before it stay formatted.
            if (!formatDocument(document))
                break;
        }
    }
}

} // namespace tessellon
