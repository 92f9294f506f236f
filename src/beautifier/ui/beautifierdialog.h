#pragma once

#include "beautifier/codeformat.h"
#include "beautifier/xmlcodeformat.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QAbstractButton;
class QComboBox;
class QPushButton;
class QsciScintilla;

namespace tessellon {

// The "PHP Code Beautifier" dialog: a live preview of the active document formatted with the
// controls' options, the profile box and the profile commands. It edits the profiles document
// it is given in place (the views share the DOM); the caller saves the file. The controls are
// kept in their profile whenever another profile is chosen and when the dialog closes, so
// lastProfileName always names the profile the user saw last, with the values they set.
class TBeautifierDialog : public QDialog
{
    Q_OBJECT
public:
    enum Scope { ScopeNone, ScopeCurrentFile, ScopeAllFiles };

    // Asks for a profile name with `prompt` and `defaultName`; false when cancelled.
    using NamePrompt = std::function<bool(const QString &prompt, const QString &defaultName,
                                          QString *name)>;
    // Asks a question; returns the button chosen among `buttons`.
    using Question = std::function<QMessageBox::StandardButton(
        const QString &text, QMessageBox::StandardButtons buttons)>;

    TBeautifierDialog(TXMLCodeFormatType profiles, const QString &documentText,
                      QWidget *parent = nullptr);

    // Replace the interactive prompts (tests answer them).
    void setNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }
    void setQuestion(Question question) { m_question = std::move(question); }

    // What the user chose: format the current file, all files, or nothing ("Close").
    Scope scope() const { return m_scope; }

    QString currentProfileName() const { return m_current; }
    // The options the controls show.
    TCodeFormatOptions controlOptions() const;
    QsciScintilla *preview() const { return m_preview; }
    QComboBox *profileBox() const { return m_profileBox; }

    // The profile commands (also the buttons' slots).
    void addProfile();
    void duplicateProfile();
    void deleteProfile();
    void moveProfile(int delta);
    void chooseProfile(int index);

    void done(int result) override;

private:
    void buildControls(QWidget *host);
    void setControlOptions(const TCodeFormatOptions &options);
    void controlChanged();
    void updatePreview();
    void refreshProfiles();
    void loadCurrentIntoControls();
    void saveControlsIntoCurrent();
    TXMLCodeFormatProfileType profileNamed(const QString &name);
    bool askName(const QString &defaultName, QString *name);
    void finish(Scope scope);

    TXMLCodeFormatType m_profiles;
    QString m_current;
    Scope m_scope = ScopeNone;
    bool m_loading = false;

    TSynWebCodeFormat m_formatter;
    QsciScintilla *m_source;  // the document's text, never shown
    QsciScintilla *m_preview;
    QComboBox *m_profileBox;
    QPushButton *m_moveUp;
    QPushButton *m_moveDown;
    QList<QWidget *> m_controls; // one per option, in option order

    NamePrompt m_namePrompt;
    Question m_question;
};

} // namespace tessellon
