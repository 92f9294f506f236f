#pragma once

#include "app/documenttext.h"
#include "app/encoding.h"
#include "app/filetypes.h"
#include "app/settingssyntax.h"

#include <QString>

#include <memory>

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
    EncodingOptions encoding{true, {TextEncoding::Utf8, false, LineBreakStyle::Windows}, 0};
    FileTypeSettings fileTypes;
    bool updateTimestamp = false;
    TrimMode trim = TrimMode::None;
    bool showFullPath = true;          // title and tab show the location, not the file name
    bool tabsAtBottom = false;         // the document tabs below the editors
    bool tabCloseButtons = true;
    bool tabReorder = true;
    bool detectOutsideChanges = true;  // check open files on every activation
    int htmlVersion = 4;               // 0..2 HTML 4.01, 3..5 XHTML 1.0
    int phpVersion = 8;                // language level of every PHP lexer: 4, 5 or 8
    bool autoCloseTags = true;
    bool phpDocAutoInsert = true;
    // Bracket and quote aids: the master switch, then "{}", "()", "[]", '"' and "'".
    bool autoCloseBracket = true;
    bool autoCloseBrackets[5] = {true, true, true, true, true};
    // Auto-correct switches; the list itself is "AutoCorrect.dat" in the user data folder.
    bool autoCorrectEnabled = true;
    bool autoCorrectMaintainCase = true;
    bool autoCorrectIgnoreCase = true;
    bool autoCorrectOnMouseDown = false;
    bool ctrlClick = true; // Ctrl+click asks for the declaration under the mouse
    // Query addresses of the editor's web search; the search text is appended.
    QString searchGoogle = QStringLiteral("https://www.google.com/search?q=");
    QString searchLive = QStringLiteral("https://www.bing.com/search?q=");
    QString searchYahoo = QStringLiteral("https://search.yahoo.com/search?p=");
    QString searchAltavista = QStringLiteral("http://www.altavista.com/web/results?q=");
    QString searchWikipedia =
        QStringLiteral("https://en.wikipedia.org/wiki/Special:Search?search=");
    QString searchKoders = QStringLiteral("http://www.koders.com/default.aspx?s=");
    // Editor appearance and behaviour.
    int tabWidth = 4;
    bool tabsToSpaces = false;
    bool showGutter = true;
    // What a click in the gutter does (Breakpoint also for the "Breakpoint/bookmark" choice).
    enum class GutterClick { Breakpoint, Bookmark, SelectLine, None };
    GutterClick gutterClick = GutterClick::Breakpoint;
    bool wordWrap = false;
    bool showSpecialChars = false;
    int rightEdge = 80;
    QString fontFamily = QStringLiteral("Monospace");
    int fontSize = 10;
    // Further editor settings; colours are 0xRRGGBB.
    int extraLineSpacing = 0;     // pixels between lines
    int undoLimit = 1024;         // steps the user expects to undo at least
    bool wantTabs = true;         // the Tab key types a tab instead of moving the focus
    quint32 backgroundColor = 0xFFFFFF;
    quint32 activeLineColor = 0xFFFFE1;
    quint32 edgeColor = 0xF0F0F0;
    quint32 gutterColor = 0xF8F8F8;
    bool darkPaper = false;       // the dark default colours of a dark desktop are in use
    QString gutterFontFamily = QStringLiteral("Monospace");
    int gutterFontSize = 8;
    int insertCaret = 3;          // 0 block, 1 half block, 2 horizontal line, 3 vertical line
    int overwriteCaret = 0;       // same choices
    int selectionMode = 2;        // 0 column, 1 line, 2 normal
    bool smartHome = true;
    bool smartEnd = true;
    bool dragDrop = true;
    bool autoIndent = true;
    bool groupUndo = true;
    bool scrollPastEol = false;
    // The highlighter colours, read from the "Syntax" folder once per apply and shared by every
    // document; null means the built-in colours.
    std::shared_ptr<const QList<SyntaxScheme>> syntaxSchemes;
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

    // Reads every value above from the settings registry, and the highlighter colours from
    // `syntaxFolder` (empty: the user's "Syntax" folder).
    static DocumentSettings fromSettings(const class Settings &settings,
                                         const QString &syntaxFolder = QString());
};

} // namespace tessellon
