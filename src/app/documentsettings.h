#pragma once

#include "app/documenttext.h"
#include "app/encoding.h"
#include "app/filetypes.h"

#include <QString>

namespace tessellon {

// How a document is printed (Options, page "Print").
struct PrintSettings {
    bool blackAndWhite = false;
    bool useHighlighter = true;
    bool lineNumbers = false;
    bool wordWrap = true;
    QString header = QStringLiteral("$DATE$ $TIME$");
    QString footer = QStringLiteral("$PAGENUM$ / $PAGECOUNT$");
    QString title;
    int fontSize = 10; // points
};

// The settings a document reads, gathered in one place. Values are the factory defaults;
// the main window fills them from the settings store when it has one.
struct DocumentSettings {
    EncodingOptions encoding{true, {TextEncoding::Ansi, false, LineBreakStyle::Windows}, 0};
    FileTypeSettings fileTypes;
    bool updateTimestamp = false;
    TrimMode trim = TrimMode::None;
    bool showFullPath = true;          // title and tab show the location, not the file name
    bool detectOutsideChanges = true;  // check open files on every activation
    int htmlVersion = 4;               // 0..2 HTML 4.01, 3..5 XHTML 1.0
    bool autoCloseTags = true;
    bool phpDocAutoInsert = true;
    // Editor appearance and behaviour.
    int tabWidth = 4;
    bool tabsToSpaces = false;
    bool showGutter = true;
    bool wordWrap = false;
    bool showSpecialChars = false;
    int rightEdge = 80;
    QString fontFamily = QStringLiteral("Monospace");
    int fontSize = 10;
    // User details for new-document templates.
    QString userName;
    QString userEmail;
    QString userCompany;
    PrintSettings print;
    // Where the open and save dialogs start: the file browser panel's folder (true) or the
    // active document's folder (false).
    bool fileDialogFromBrowser = false;
    // The folder the file browser panel shows; set by the workspace, not read from settings.
    // Empty means no preference.
    QString fileBrowserFolder;

    // The folder a file dialog starts in for a document at `location` (empty: no preference).
    QString fileDialogFolder(const QString &location, bool localFile) const;

    // Reads every value above from the settings registry.
    static DocumentSettings fromSettings(const class Settings &settings);
};

} // namespace tessellon
