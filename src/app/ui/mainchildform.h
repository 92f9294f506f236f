#pragma once

#include "app/documentsettings.h"
#include "app/encoding.h"
#include "app/filetypes.h"
#include "app/typingaids.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QsciScintilla;
class QsciLexer;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace tessellon {

// One open document: its text in the editor control `EditMemo`, where the text lives (a local
// path, an "ftp://" location, or nothing for a new document), how its bytes are encoded, its
// highlighter, saving, outside-change checks and the close question.
class TMainChildForm : public QWidget
{
    Q_OBJECT
public:
    TMainChildForm(const QString &defaultName, const DocumentSettings *settings,
                   QWidget *parent = nullptr);
    ~TMainChildForm() override;

    QsciScintilla *EditMemo() const { return m_editor; }

    // Location: the bound path or FTP location, else the default name.
    QString location() const;
    QString fileName() const;
    QString fullPath() const { return location(); }
    bool hasFile() const { return !m_file.isEmpty(); }
    // On a server (FTP or SFTP) rather than on the disk.
    bool isFtp() const;
    QString defaultName() const { return m_defaultName; }
    void setDefaultName(const QString &name);
    QString defaultExtension() const { return m_defaultExtension; }
    void setDefaultExtension(const QString &ext) { m_defaultExtension = ext; }

    // Binds the document to a location (after Open, Save As or a rename).
    void setFileLocation(const QString &location);

    TextFormat format() const { return m_format; }
    void setFormat(const TextFormat &format);
    // The user's choice of line breaks, encoding or mark: like an edit, it marks the
    // document modified.
    void changeFormat(const TextFormat &format);
    bool isModified() const;
    void setModified(bool modified);

    HighlighterKind highlighter() const { return m_highlighterKind; }
    void setHighlighter(HighlighterKind kind);
    void chooseHighlighterByName();

    // Load: decodes the bytes and replaces the text (not an undo step).
    void loadFromBytes(const QByteArray &bytes);
    // True while loadFromBytes replaces the text (marks that follow edits ignore it).
    bool isLoading() const { return m_loading; }
    // Write to stream: applies the save-time rewrites (also to the editor) and encodes.
    QByteArray writeToBytes(bool *lossless = nullptr);

    // Save commands. They return false when nothing was started (cancelled or refused);
    // completion is reported by saveFinished().
    bool actSave();
    bool actSaveAs();
    // Saves to `target` (a path or an "ftp://" location) and binds the document to it once the
    // save has completed.
    bool saveToLocation(const QString &target) { return startSave(target, true); }
    // Saves and waits until the save has completed; true only when it was written.
    bool saveAndWait();
    void actCheckChanges();
    void actUpdate();
    // Reloads the file (Revert and the answer Yes to an outside change).
    void reload();
    // Asks about an outside change when the file's stamp differs from the recorded one.
    void checkForOutsideChange();

    // The close question: true when the document may close (saved, discarded or unmodified).
    bool closeRequest();

    int pendingSaves() const { return m_pendingSaves; }
    // Files above this size are shown without word wrap, whatever the setting says.
    static constexpr qint64 kLargeFileBytes = 2 * 1024 * 1024;
    // True when word wrap is on in the settings but off here because the file is large.
    bool wrapSuppressed() const;
    QDateTime fileAge() const { return m_fileAge; }

    // Status texts of the main window's status bar.
    QString positionText() const;
    QString formatText() const { return formatStatusText(m_format); }
    QString tokenText() const;
    QString title() const;
    // The tab's text: like the title, with a long location shortened in its middle.
    QString tabCaption() const;

    void insertAroundSelection(const QString &before, const QString &after);
    // Files dropped on the editor at a point of its viewport: pictures become image tags at
    // that place, other files are handed on through filesDropped().
    void dropFiles(const QStringList &paths, const QPoint &at);

    // The editor's context menu: QScintilla's standard entries and the "Web Search" sub-menu.
    // The caller owns the menu.
    QMenu *createContextMenu();
    // Opens the query address followed by the selected text, or by the word at the caret.
    void webSearch(const QString &queryAddress);
    // What a web search looks for: the selection, else the word at the caret.
    QString searchText() const;
    // How addresses are opened (the system's handler unless a test installs its own; an empty
    // function restores the system's handler).
    using UrlOpener = std::function<bool(const QUrl &url)>;
    static void setUrlOpener(UrlOpener opener);

    const TypingAids &typingAids() const { return m_typingAids; }
    const AutoCorrector &autoCorrector() const { return m_autoCorrector; }

signals:
    void statusChanged();
    void modifiedChanged();
    void titleChanged();
    void locationChanged(const QString &oldLocation, const QString &newLocation);
    void saveFinished(bool ok);
    void loadFinished(bool ok);
    void activateRequested();
    void filesDropped(const QStringList &paths);
    // Ctrl+click on a word, an attribute value or a quoted path: the text under the mouse
    // (quotes kept) and its start position in the editor.
    void declarationRequested(const QString &text, int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool startSave(const QString &target, bool saveAs);
    void finishSave(bool ok, const QString &error, const QString &target, bool saveAs,
                    quint64 generation);
    void recordFileAge();
    void onCharAdded(int ch);
    QString imageTag(const QString &path) const;
    void applyTypingSettings();
    CaretContext caretContext() const;
    bool handleTypedKey(QKeyEvent *key);
    void forwardKey(QKeyEvent *key);
    void insertAfterCaret(const QString &text, bool autoCloser);
    // Auto-inserted closers carry a hidden indicator, so a closer typed right before one steps
    // over it instead of doubling it (the indicator moves with the text on every edit).
    void markAutoCloser(long pos, long length);
    bool isAutoCloser(long pos, QChar ch) const;
    bool stepOverAutoCloser(QChar ch);
    // "}" typed with only blanks before it on its line: takes the auto-inserted "}" below, or
    // de-indents to the line of the opening brace.
    bool closeBraceOnOwnLine(QKeyEvent *key);
    bool applyAutoCorrect(bool atWordEndOnly);
    bool handleCtrlClick(QMouseEvent *mouse);

    const DocumentSettings *m_settings;
    QsciScintilla *m_editor;
    QsciLexer *m_lexer = nullptr;
    HighlighterKind m_highlighterKind = HighlighterKind::None;
    QString m_file; // the bound location; empty for a new document
    QString m_defaultName;
    QString m_defaultExtension;
    TextFormat m_format;
    QDateTime m_fileAge;
    int m_pendingSaves = 0;
    bool m_checking = false;
    bool m_lastSaveOk = false;
    bool m_formatChanged = false; // line breaks or encoding changed since the last save
    quint64 m_generation = 0; // counts edits; a save only clears "modified" if none came since
    bool m_loading = false;
    bool m_largeFile = false;
    TypingAids m_typingAids;
    AutoCorrector m_autoCorrector;
    bool m_forwardingKey = false; // a key handed on to the editor by the typing aids
    int m_autoCloserIndicator = -1;
};

} // namespace tessellon
