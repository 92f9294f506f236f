#pragma once

#include "beautifier/codeformat.h"
#include "beautifier/xmlcodeformat.h"

#include <QObject>

#include <functional>

class QAction;

namespace tessellon {

class TMainChildForm;
class TMainForm;

// Binds the beautifier to the main window: the profiles file is loaded while the window is
// created and saved when it is destroyed, and the Tools menu gets "PHP Code Beautifier...",
// which opens the profile editor and formats the active document or every open document with
// the chosen profile.
class TBeautifierController : public QObject
{
    Q_OBJECT
public:
    explicit TBeautifierController(TMainForm *form);

    QString profilesPath() const;
    const TXMLCodeFormatType &profiles() const { return m_profiles; }
    const TCodeFormatOptions &options() const { return m_formatter.Options(); }

    // Formats one document as one undoable edit. On failure the document comes to the front
    // and "Formatting failed!" is shown with the engine's reason (through the message hook
    // when one is set); when the reason names a line, the user may go there.
    bool formatDocument(TMainChildForm *document);

    // Opens the profile editor on the active document and formats what it asks for.
    void openBeautifier();

    // Replaces the failure message box (tests).
    void setFailureMessage(std::function<void(const QString &)> show)
    {
        m_failureMessage = std::move(show);
    }

private:
    void loadProfiles();
    void saveProfiles();
    void reloadOptions();

    TMainForm *m_form;
    TXMLCodeFormatType m_profiles;
    bool m_saveAllowed = true;
    TSynWebCodeFormat m_formatter;
    QAction *m_beautifierAction = nullptr;
    std::function<void(const QString &)> m_failureMessage;
};

} // namespace tessellon
