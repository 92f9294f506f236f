#pragma once

#include <QString>

#include <span>

namespace tessellon {

// The options of the PHP beautifier. Defaults are the values of a new profile.
struct TCodeFormatOptions {
    bool IndentAsTabs = false;
    int IndentLen = 4;
    bool InitialIndentComments = true;
    int InitialIndent = 0;
    bool InitialIndentAsTabs = false;
    int NewLineAfterPhpStart = 2;
    int NewLineBeforePhpEnd = 2;
    int MaxEmpytLines = 2;
    bool RemoveComments = false;
    bool RemoveDocComments = false;
    bool AddNewLineBeforeBrace = true;
    bool AddNewLineBeforeElse = false;
    bool AddNewLineBeforeElseIf = false;
    bool AddStarInMultiLineComment = false;
    bool AddStarInMultiLineDocComment = true;
    bool LowerCaseKeywords = true;
    bool SpaceAfterIf = true;
    bool SpaceAfterElseIf = true;
    bool SpaceAfterElse = true;
    bool SpaceAfterWhile = true;
    bool SpaceAfterDo = true;
    bool SpaceAfterFor = true;
    bool SpaceAfterForeach = true;
    bool SpaceAfterSwitch = true;
    bool SpaceAfterExclamation = false;
    bool SpaceAfterOpenParentheses = false;
    bool SpaceBeforeCloseParentheses = false;
    bool SpaceBeforeSemiColon = false;
    bool SpaceAfterComma = true;
    bool SpaceAroundQuestionMark = true;
    bool SpaceAroundColon = true;
    bool SpaceAroundPeriod = true;
    int WordwrapStart = 20;
    int WordwrapAfter = 80;
    bool WordwrapIndentCount = false;
    bool WordwrapObjectMethods = true;
    bool KeepSingleIfInstrInSingleLine = false;
    bool OneTrueBrace = true;

    // Finer layout, used by the built-in "PSR-12" profile. Profiles written without these
    // elements read the defaults, which keep the classic layout.
    bool SpaceAfterCast = false;  // "(int) $x"
    // Line breaks of the source inside a statement stay; continuation lines are indented by
    // the brackets still open, one level per line that opened some.
    bool KeepLineBreaks = false;
    // "{" of closures, anonymous classes and of a declaration whose signature spans lines
    // stays on the line of its ")"; nullable types ("?int"), return-type colons ("): int")
    // and "?:" are written tight.
    bool Psr12Rules = false;

    // The three counts accept -1 ("keep the source's count" / "no limit") but nothing lower.
    void setNewLineAfterPhpStart(int v) { NewLineAfterPhpStart = v < -1 ? -1 : v; }
    void setNewLineBeforePhpEnd(int v) { NewLineBeforePhpEnd = v < -1 ? -1 : v; }
    void setMaxEmpytLines(int v) { MaxEmpytLines = v < -1 ? -1 : v; }

    bool operator==(const TCodeFormatOptions &) const = default;
};

// One option as stored in a profile: its element name and where it lives in the options.
struct CodeFormatOptionField {
    const char *element; // element name in the profiles file, e.g. "indentAsTabs"
    bool isBool;
    bool TCodeFormatOptions::*boolMember;
    int TCodeFormatOptions::*intMember;
    bool optional = false; // may be missing from a profile: the default is used then
};

// Every option in the order the profiles file stores them.
std::span<const CodeFormatOptionField> codeFormatOptionFields();

// The built-in profile with the layout of the PSR-12 coding style.
inline constexpr const char *kPsr12ProfileName = "PSR-12";
TCodeFormatOptions psr12CodeFormatOptions();

} // namespace tessellon
