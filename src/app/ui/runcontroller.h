#pragma once

#include "app/runscript.h"
#include "app/runtools.h"
#include "app/syntaxcheckoptions.h"
#include "app/ui/documentviews.h"
#include "insight/syntaxchecker.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QStandardItemModel;
class QTreeView;
class QUrl;

namespace tessellon {

class TMainChildForm;
class TMainForm;
class TUserTextFile;

// Binds the live syntax check, running scripts, previews, HTML Tidy and the Application
// Manager to the main window: the "Run" menu, HTML Tidy in the Tools menu, the view bar of each
// document, and the panels "Syntax Check", "PHP Output", "TODO", "Bug" and "HTML Tidy".
class TRunController : public QObject
{
    Q_OBJECT
public:
    explicit TRunController(TMainForm *form);
    ~TRunController() override;

    // Re-reads the settings the check and the runs use.
    void applySettings();

    // The live check; null once the window is being destroyed.
    TSyntaxChecker *checker() const { return m_checker.get(); }
    TScriptRunner *runner() const { return m_runner; }
    // The private folder (mode 0700) for copies of unsaved documents and Tidy's files.
    QString privateFolder() const { return m_private.path(); }

    // The document views' commands, also for menus. `browser`: a program to show the result
    // in instead of the embedded browser ("" with `external` = the desktop's default browser).
    void runPhp(TMainChildForm *document, const QString &parameters = {},
                bool external = false, const QString &browser = {});
    void runWithParameters();
    void checkSyntax(TMainChildForm *document);
    void previewHtml(TMainChildForm *document, bool external = false,
                     const QString &browser = {});
    void previewLocalhost(TMainChildForm *document, bool external = false,
                          const QString &browser = {});
    void stopRun();
    bool tidy(TMainChildForm *document, TidyVariant variant);
    void openApplicationManager();

    // Panels (tests and layouts).
    QStandardItemModel *errorListModel() const { return m_errorModel; }
    QStandardItemModel *syntaxModel() const { return m_syntaxModel; }
    QStandardItemModel *tidyModel() const { return m_tidyModel; }
    QTreeView *errorListView() const { return m_errorView; }
    QTreeView *syntaxView() const { return m_syntaxView; }
    QLabel *outputStatus() const { return m_outputStatus; }
    const TRunErrorRows &errorRows() const { return m_errorRows; }
    // Jumps to a row of the error list (its double click).
    void jumpToError(int row);
    void jumpToSyntaxError(int row);

    // Hooks that replace message boxes, Options pages, program starts and the desktop's URL
    // handler (tests).
    using MessageHook = std::function<void(QMessageBox::Icon, const QString &)>;
    void setMessageHook(MessageHook hook) { m_message = std::move(hook); }
    void setOptionsHook(std::function<void(const QString &page)> hook)
    {
        m_openOptions = std::move(hook);
    }
    using Launcher = std::function<bool(const QString &program, const QStringList &args)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }
    // The open project's local-server mapping, when it has one, replaces the global one.
    void setLocalServerProvider(std::function<std::optional<TLocalServer>()> provider)
    {
        m_localServer = std::move(provider);
    }
    void setRunTimeLimit(int ms) { m_runLimitMs = ms; }
    // Replaces the "Debug with Parameters" dialog: returns false for Cancel.
    void setParametersHook(std::function<bool(QStringList *history, QString *arguments)> hook)
    {
        m_askParameters = std::move(hook);
    }
    QStringList argumentHistory();
    // The "Debug with Parameters" dialog over the argument history (kept in
    // "debug_arguments.txt"); false for Cancel. Also used by the debugger's runs.
    bool askArguments(QString *arguments);

signals:
    // A run ended and its output and error list are shown.
    void runFinished(const tessellon::TScriptRunner::Result &result);

private:
    void attachWorkspace();
    void shutdown();
    void attachDocument(TMainChildForm *document);
    void onActiveDocumentChanged();
    void onViewRequested(TDocumentViews *views, TDocumentViews::View view);
    void onRunFinished(const TScriptRunner::Result &result);
    void onPhpChecked(const TCodeSyntaxErrorItems &errors);
    void onWebChecked(const TCodeSyntaxErrorItems &errors);
    TSyntaxChecker::Document activeDocumentForCheck() const;
    TMainChildForm *activeDocument() const;
    void buildMenus();
    void buildPanels();
    void rebuildBrowserMenus();
    QDockWidget *addPanel(const QString &title, const QString &name, QTreeView **view,
                          QStandardItemModel *model);
    void showMessage(QMessageBox::Icon icon, const QString &text);
    void openOptions(const QString &page);
    bool openExternal(const QString &browser, const QString &path, bool isUrl);
    QString phpInterpreter() const;
    bool writeDocumentCopy(TMainChildForm *document, const QString &path);
    void recordTemp(TDocumentViews *views, const QString &path);
    void showErrorRows(const TRunErrorRows &rows);
    void saveArgumentHistory();

    TMainForm *m_form;
    std::unique_ptr<TSyntaxChecker> m_checker;
    TScriptRunner *m_runner;
    QTemporaryDir m_private;
    bool m_attached = false;
    void showCheckStatus();

    bool m_markErrors = true;
    SyntaxReportMode m_reportMode = SyntaxReportMode::Full;
    // The last results of the active document, for the status bar's syntax panel.
    TCodeSyntaxErrorItems m_lastPhpErrors;
    TCodeSyntaxErrorItems m_lastWebErrors;
    QColor m_markColour = QColor(255, 192, 192);
    QPointer<TMainChildForm> m_checkedDocument; // the document the last check marked
    QPointer<TMainChildForm> m_runDocument;
    QString m_runScript;
    QString m_runDocumentPath;
    bool m_runExternal = false;
    QString m_runBrowser;
    bool m_runIsCheck = false;
    int m_runLimitMs = kRunTimeLimitMs;
    int m_localhostCounter = 0;
    TRunErrorRows m_errorRows;
    std::vector<std::pair<int, int>> m_syntaxPositions; // column, line per row
    std::unique_ptr<TUserTextFile> m_argumentsFile;
    QStringList m_argumentHistory;
    bool m_argumentsLoaded = false;

    QMenu *m_runMenu = nullptr;
    QMenu *m_runInBrowser = nullptr;
    QMenu *m_previewInBrowser = nullptr;
    QMenu *m_localhostInBrowser = nullptr;
    QAction *m_stopAction = nullptr;
    QStandardItemModel *m_errorModel;
    QStandardItemModel *m_syntaxModel;
    QStandardItemModel *m_tidyModel;
    QTreeView *m_errorView = nullptr;
    QTreeView *m_syntaxView = nullptr;
    QLabel *m_outputStatus = nullptr;
    QDockWidget *m_outputDock = nullptr;
    QDockWidget *m_syntaxDock = nullptr;
    QDockWidget *m_tidyDock = nullptr;

    MessageHook m_message;
    std::function<void(const QString &)> m_openOptions;
    Launcher m_launcher;
    std::function<bool(const QUrl &)> m_urlOpener;
    std::function<std::optional<TLocalServer>()> m_localServer;
    std::function<bool(QStringList *, QString *)> m_askParameters;
};

} // namespace tessellon
