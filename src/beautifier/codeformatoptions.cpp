/*
 * Ties each beautifier option to the element name it is stored under, and supplies the built-in
 * PSR-12 preset. Code that shows or stores options can walk one table and reach the struct through
 * member pointers instead of naming every field. The row order is shared: it is the order of the
 * elements in a profile and also of the controls in the options dialog. The preset is built
 * separately, by changing a default-constructed options value.
 */
#include "beautifier/codeformatoptions.h"

namespace tessellon {

namespace {

// Each row fills one of the two member pointers and leaves the other null, so a reader must test
// isBool before dereferencing.
#define TS_BOOL(elem, member) {elem, true, &TCodeFormatOptions::member, nullptr}
#define TS_INT(elem, member) {elem, false, nullptr, &TCodeFormatOptions::member}
#define TS_OPTIONAL_BOOL(elem, member) {elem, true, &TCodeFormatOptions::member, nullptr, true}

// A new option needs a row here as well as a struct member; without one, code walking the table
// skips it.
const CodeFormatOptionField kFields[] = {
    TS_BOOL("indentAsTabs", IndentAsTabs),
    TS_INT("indentLen", IndentLen),
    TS_BOOL("initialIndentComments", InitialIndentComments),
    TS_INT("initialIndent", InitialIndent),
    TS_BOOL("initialIndentAsTabs", InitialIndentAsTabs),
    TS_INT("newLineAfterPhpStart", NewLineAfterPhpStart),
    TS_INT("newLineBeforePhpEnd", NewLineBeforePhpEnd),
    TS_INT("maxEmpytLines", MaxEmpytLines),
    TS_BOOL("removeComments", RemoveComments),
    TS_BOOL("removeDocComments", RemoveDocComments),
    TS_BOOL("addNewLineBeforeBrace", AddNewLineBeforeBrace),
    TS_BOOL("addNewLineBeforeElse", AddNewLineBeforeElse),
    TS_BOOL("addNewLineBeforeElseIf", AddNewLineBeforeElseIf),
    TS_BOOL("addStarInMultiLineComment", AddStarInMultiLineComment),
    TS_BOOL("addStarInMultiLineDocComment", AddStarInMultiLineDocComment),
    TS_BOOL("lowerCaseKeywords", LowerCaseKeywords),
    TS_BOOL("spaceAfterIf", SpaceAfterIf),
    TS_BOOL("spaceAfterElseIf", SpaceAfterElseIf),
    TS_BOOL("spaceAfterElse", SpaceAfterElse),
    TS_BOOL("spaceAfterWhile", SpaceAfterWhile),
    TS_BOOL("spaceAfterDo", SpaceAfterDo),
    TS_BOOL("spaceAfterFor", SpaceAfterFor),
    TS_BOOL("spaceAfterForeach", SpaceAfterForeach),
    TS_BOOL("spaceAfterSwitch", SpaceAfterSwitch),
    TS_BOOL("spaceAfterExclamation", SpaceAfterExclamation),
    TS_BOOL("spaceAfterOpenParentheses", SpaceAfterOpenParentheses),
    TS_BOOL("spaceBeforeCloseParentheses", SpaceBeforeCloseParentheses),
    TS_BOOL("spaceBeforeSemiColon", SpaceBeforeSemiColon),
    TS_BOOL("spaceAfterComma", SpaceAfterComma),
    TS_BOOL("spaceAroundQuestionMark", SpaceAroundQuestionMark),
    TS_BOOL("spaceAroundColon", SpaceAroundColon),
    TS_BOOL("spaceAroundPeriod", SpaceAroundPeriod),
    TS_INT("wordwrapStart", WordwrapStart),
    TS_INT("wordwrapAfter", WordwrapAfter),
    TS_BOOL("wordwrapIndentCount", WordwrapIndentCount),
    TS_BOOL("wordwrapObjectMethods", WordwrapObjectMethods),
    TS_BOOL("keepSingleIfInstrInSingleLine", KeepSingleIfInstrInSingleLine),
    TS_BOOL("oneTrueBrace", OneTrueBrace),
    TS_OPTIONAL_BOOL("spaceAfterCast", SpaceAfterCast),
    TS_OPTIONAL_BOOL("keepLineBreaks", KeepLineBreaks),
    TS_OPTIONAL_BOOL("psr12Rules", Psr12Rules),
};

#undef TS_BOOL
#undef TS_INT
#undef TS_OPTIONAL_BOOL

} // namespace

std::span<const CodeFormatOptionField> codeFormatOptionFields()
{
    // The span refers to a static array, so callers may keep it and own nothing.
    return kFields;
}

TCodeFormatOptions psr12CodeFormatOptions()
{
    // Several values below equal the struct's defaults, such as IndentLen 4. Assigning them anyway
    // keeps the preset fixed if a default changes; options not assigned here follow the defaults.
    TCodeFormatOptions o;
    o.IndentLen = 4;
    // The source decides blank lines and the line breaks after the open tag: PSR-12 allows
    // several layouts of a file's header.
    o.NewLineAfterPhpStart = -1;
    o.NewLineBeforePhpEnd = -1;
    o.MaxEmpytLines = -1;
    o.AddNewLineBeforeBrace = false;
    o.OneTrueBrace = true;
    o.AddStarInMultiLineDocComment = false;
    o.LowerCaseKeywords = true;
    o.SpaceAfterExclamation = false;
    o.SpaceAroundQuestionMark = true;
    o.SpaceAroundColon = true;
    o.SpaceAroundPeriod = true;
    // Lines are never wrapped: the source's own breaks are kept instead.
    o.WordwrapStart = 100000;
    o.WordwrapAfter = 100000;
    o.KeepSingleIfInstrInSingleLine = false;
    o.SpaceAfterCast = true;
    o.KeepLineBreaks = true;
    o.Psr12Rules = true;
    return o;
}

} // namespace tessellon
