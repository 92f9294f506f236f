#pragma once

#include "app/filetypes.h"
#include "insight/syntaxcheck.h"

namespace tessellon {

class Settings;

// How a document of a highlighter is checked: whether the web check applies (the web
// highlighters) and the lexer options and start mode it walks the text with.
struct TCheckTarget {
    bool web = false;
    bool php = false; // the text may hold PHP
    WebLexerOptions options;
    WebStartMode mode = StartMarkup;
};
TCheckTarget checkTargetFor(HighlighterKind kind, int htmlVersion = 4, int cssVersion = 2);

// The live check's settings from the settings registry ("Syntax Check" and "Inline Todo/Bug"
// pages). An empty interpreter path means "php" on the search path; the delay item "0" means
// the default 1000 ms.
TSynWebSyntaxCheckSettings syntaxCheckSettings(const Settings &settings);
// Whether PHP errors are marked in the editor.
bool syntaxCheckMarksErrors(const Settings &settings);

// Where check results are shown. Silent mode keeps them out of the editor text and the panel:
// only the status bar, or the status bar and the gutter.
enum class SyntaxReportMode { Full, StatusBarOnly, StatusBarAndGutter };
SyntaxReportMode syntaxReportMode(const Settings &settings);

} // namespace tessellon
