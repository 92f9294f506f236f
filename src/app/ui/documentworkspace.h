#pragma once

#include "app/documentsettings.h"
#include "app/filetypes.h"
#include "app/mru.h"
#include "app/ui/documenthighlighters.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace tessellon {

class TDlgNewDocument;
class CodeManager;
class TDocumentInsight;
class TMainChildForm;
class TXdebugBreakpointList;

// The main window's document management: the tabbed documents, the start page, the file
// commands (new by language, open, save, save as, save all, close, close all, close other,
// revert, rename, clone, print), recent files, the status bar panels and opening dropped or
// handed-over files. It installs itself into a QMainWindow.
class TDocumentWorkspace : public QObject
{
    Q_OBJECT
public:
    explicit TDocumentWorkspace(QMainWindow *window);
    ~TDocumentWorkspace() override;

    // Documents in window order: index 0 is the active one.
    QList<TMainChildForm *> documents() const { return m_order; }
    TMainChildForm *activeDocument() const;
    QTabWidget *tabs() const { return m_tabs; }
    QWidget *startPage() const { return m_startPage; }
    QTreeWidget *startNewTree() const { return m_startNew; }

    const DocumentSettings &settings() const { return m_settings; }
    void setSettings(const DocumentSettings &settings);
    // The code manager and the debugger's breakpoint list the documents report to; either may
    // be null (the workspace then works without code insight or breakpoints). Documents open
    // already are registered at once.
    void setCodeInsight(CodeManager *manager, TXdebugBreakpointList *breakpoints);
    TDocumentInsight *insight() const { return m_insight; }
    // The clock used for new-document templates (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    TMainChildForm *newDocument();
    TMainChildForm *newDocumentOfKind(HighlighterKind kind);
    // A new SQL document whose highlighter follows a dialect.
    TMainChildForm *newSqlDocument(SqlDialect dialect);
    // A new HTML document with the skeleton of an HTML version (0..5, as `cbVersionHTML`).
    TMainChildForm *newHtmlDocument(int htmlVersion);
    // File > New...: opens the kind chooser (not modal); accepting it makes the document.
    TDlgNewDocument *showNewDialog();
    TMainChildForm *cloneDocument();
    // Opens a location (a local path or "ftp://..."); the document appears when the file
    // has been read. An open location is brought to the front instead.
    void openLocation(const QString &location);
    void openLocations(const QStringList &locations);
    // Brings the document with this location to the front; false when none is open.
    bool findDocument(const QString &location);
    TMainChildForm *documentAt(const QString &location) const;
    void activate(TMainChildForm *document);

    bool saveActive();
    bool saveActiveAs();
    void saveAll();
    bool closeDocument(TMainChildForm *document);
    bool closeActive();
    bool closeAll();
    bool closeOther();
    // Asks every modified document its close question without closing any (program exit);
    // false as soon as one answer is Cancel or a save does not complete.
    bool queryCloseAll();
    bool closingCancelled() const { return m_closingCancelled; }
    void revert();
    void rename();
    void print();
    // Shows the active document as it would print, with the print settings.
    void printPreview();
    // The tab popup menu: close, save, revert, rename, clone, print, copy the full path. The
    // caller owns it.
    QMenu *createTabMenu();
    // Print to PDF...: asks for a file name and prints the active document into it.
    bool printToPdf();
    // Prints the active document into a PDF file; false (and `error`) on failure.
    bool printActiveToPdf(const QString &path, QString *error = nullptr);
    // The folder of the file browser panel, where file dialogs start when the setting says so.
    void setFileBrowserFolder(const QString &folder);
    QString fileBrowserFolder() const { return m_settings.fileBrowserFolder; }
    // Where the Open dialog starts (empty: no preference).
    QString fileDialogFolder() const;
    // Sets or removes a breakpoint on the caret line of the active document (F5).
    void toggleBreakpoint();
    // Asks about outside changes of every open document's file.
    void checkDocuments();
    void insertAroundSelection(const QString &before, const QString &after);
    // Gives the keyboard to the editor of the document in front.
    void focusActiveEditor();

    RecentFiles &recentFiles() { return m_recent; }
    QString recentFilesPath() const;
    void clearRecentFiles();

    QString phpTemplate() const;

    // The commands, for menus and toolbars.
    QAction *action(const QString &name) const;
    QMenu *fileMenu() const { return m_fileMenu; }
    QToolBar *toolBar() const { return m_toolBar; }

    // Status bar panels (plain text).
    QLabel *formatPanel() const { return m_formatPanel; }
    QLabel *modifiedPanel() const { return m_modifiedPanel; }
    QLabel *positionPanel() const { return m_positionPanel; }
    QLabel *tokenPanel() const { return m_tokenPanel; }
    QLabel *syntaxPanel() const { return m_syntaxPanel; }
    QLabel *projectPanel() const { return m_projectPanel; }
    QLabel *infoPanel() const { return m_infoPanel; }
    // The open project's name in the status bar ("No project loaded" for an empty name) with
    // its hint; new-document templates and documentation skeletons read it. Drawn blue while
    // `belongs` (the active document is one of the project's); a click emits
    // projectLabelClicked().
    void setProjectLabel(const QString &name, const QString &hint);
    void setProjectLabelActive(bool belongs);
    QString projectLabel() const;
    bool hasProjectLabel() const { return !m_projectName.isEmpty(); }
    // The user's name for templates: the setting, else the login name.
    QString userName() const;

signals:
    void documentOpened(tessellon::TMainChildForm *document);
    void documentClosed(const QString &location);
    void activeDocumentChanged();
    void projectLabelClicked();
    // A gutter click with the "Place bookmarks" choice (0-based line).
    void gutterBookmarkClicked(tessellon::TMainChildForm *document, int line);
    void openFailed(const QString &location);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMainChildForm *createDocument(const QString &defaultName);
    void fillHtmlSkeleton(TMainChildForm *doc, int htmlVersion);
    void openWithDialog();
    void finishOpen(const QString &location, bool ok, const QByteArray &data);
    void removeDocument(TMainChildForm *document);
    void updateTab(TMainChildForm *document);
    void updateStatus();
    void updateCommands();
    void rebuildRecentMenu();
    void rebuildStartPage();
    void saveRecentFiles();
    void buildActions();
    void buildStartPage();
    void setToolBarIcons();
    void buildStatusBar();
    void applyTabSettings();
    void onCurrentTabChanged(int index);

    QMainWindow *m_window;
    TDocumentInsight *m_insight = nullptr;
    DocumentSettings m_settings;
    std::function<QDateTime()> m_clock;
    QStackedWidget *m_stack;
    QTabWidget *m_tabs;
    QWidget *m_startPage;
    QListWidget *m_startRecent;
    QTreeWidget *m_startNew;
    QPushButton *m_startOpen;
    QList<TMainChildForm *> m_order;
    int m_newCounter = 0;
    bool m_closingCancelled = false;
    QSet<QString> m_opening;
    RecentFiles m_recent;
    QHash<QString, QAction *> m_actions;
    QMenu *m_fileMenu;
    QMenu *m_recentMenu;
    QMenu *m_newMenu;
    QToolBar *m_toolBar;
    QLabel *m_formatPanel;
    QLabel *m_modifiedPanel;
    QLabel *m_positionPanel;
    QLabel *m_tokenPanel;
    QLabel *m_syntaxPanel;
    QLabel *m_projectPanel;
    QString m_projectName;
    QLabel *m_infoPanel;
};

} // namespace tessellon
