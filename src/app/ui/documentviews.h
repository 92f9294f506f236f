#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QToolBar;

namespace tessellon {

class TMainChildForm;
class TPreviewBrowser;

// The view bar of one document: "Edit" (the editor), "PHP :: Run", "HTML :: Preview" and
// "Localhost" (the embedded browser), with a running state and Stop. It installs itself above
// the document's editor. The temporary files made for the document's runs and previews are
// recorded here and deleted when the Edit view comes back and when the document goes.
class TDocumentViews : public QObject
{
    Q_OBJECT
public:
    enum View { Edit, Run, Preview, Localhost };

    explicit TDocumentViews(TMainChildForm *document);
    ~TDocumentViews() override;

    // The views of a document (made on first use).
    static TDocumentViews *of(TMainChildForm *document);

    TMainChildForm *document() const { return m_document; }
    View view() const { return m_view; }
    // Shows a view; the buttons follow (the current one bold). Leaving a preview view deletes
    // the temporary files.
    void setView(View view);
    TPreviewBrowser *browser();
    QAction *action(View view) const { return m_actions[view]; }
    QAction *stopAction() const { return m_stop; }
    QToolBar *bar() const { return m_bar; }

    void setRunning(bool running);
    bool isRunning() const { return m_running; }

    void addTempFile(const QString &path);
    QStringList tempFiles() const { return m_tempFiles; }
    void deleteTempFiles();

signals:
    // A view button was pressed (the controller runs the view's command).
    void viewRequested(tessellon::TDocumentViews::View view);
    void stopRequested();

private:
    void updateButtons();

    TMainChildForm *m_document;
    QToolBar *m_bar;
    QAction *m_actions[4];
    QAction *m_stop;
    QLabel *m_state;
    QPointer<TPreviewBrowser> m_browser;
    View m_view = Edit;
    bool m_running = false;
    QStringList m_tempFiles;
};

} // namespace tessellon
