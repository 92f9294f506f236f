#pragma once

#include "app/documentsettings.h"
#include "app/encoding.h"
#include "app/filetypes.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QsciScintilla;
class QsciLexer;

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
    bool isFtp() const;
    QString defaultName() const { return m_defaultName; }
    void setDefaultName(const QString &name);
    QString defaultExtension() const { return m_defaultExtension; }
    void setDefaultExtension(const QString &ext) { m_defaultExtension = ext; }

    // Binds the document to a location (after Open, Save As or a rename).
    void setFileLocation(const QString &location);

    TextFormat format() const { return m_format; }
    void setFormat(const TextFormat &format);
    bool isModified() const;
    void setModified(bool modified);

    HighlighterKind highlighter() const { return m_highlighterKind; }
    void setHighlighter(HighlighterKind kind);
    void chooseHighlighterByName();

    // Load: decodes the bytes and replaces the text (not an undo step).
    void loadFromBytes(const QByteArray &bytes);
    // Write to stream: applies the save-time rewrites (also to the editor) and encodes.
    QByteArray writeToBytes(bool *lossless = nullptr);

    // Save commands. They return false when nothing was started (cancelled or refused);
    // completion is reported by saveFinished().
    bool actSave();
    bool actSaveAs();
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
    QDateTime fileAge() const { return m_fileAge; }

    // Status texts of the main window's status bar.
    QString positionText() const;
    QString formatText() const { return formatStatusText(m_format); }
    QString tokenText() const;
    QString title() const;

    void insertAroundSelection(const QString &before, const QString &after);
    // Files dropped on the editor at a point of its viewport: pictures become image tags at
    // that place, other files are handed on through filesDropped().
    void dropFiles(const QStringList &paths, const QPoint &at);

signals:
    void statusChanged();
    void modifiedChanged();
    void titleChanged();
    void locationChanged(const QString &oldLocation, const QString &newLocation);
    void saveFinished(bool ok);
    void loadFinished(bool ok);
    void activateRequested();
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool startSave(const QString &target, bool saveAs);
    void finishSave(bool ok, const QString &error, const QString &target, bool saveAs,
                    quint64 generation);
    void recordFileAge();
    void onCharAdded(int ch);
    QString imageTag(const QString &path) const;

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
    quint64 m_generation = 0; // counts edits; a save only clears "modified" if none came since
    bool m_loading = false;
};

} // namespace tessellon
