#pragma once

namespace tessellon {

// Marker numbers of the editors' gutter, kept apart so no two features share one: 0-9 are
// left for bookmarks, 21 is the search results' mark, 22 and 23 the syntax error's gutter
// mark and line colour; Scintilla keeps 25-31 for folding.
namespace editormarkers {
inline constexpr int kFirstBookmark = 0;
inline constexpr int kBookmarkCount = 10;
inline constexpr int kBreakpoint = 10;
inline constexpr int kBreakpointDisabled = 11;
inline constexpr int kBreakpointConditional = 12;
inline constexpr int kExecutionPoint = 13;
inline constexpr int kExecutionLine = 14; // a line background, drawn in the text
inline constexpr int kSearchResult = 21;
inline constexpr int kSyntaxGutter = 22;

// What the symbol margin (margin 1) shows. Line backgrounds stay out of every margin's mask:
// Scintilla colours the text only with markers no visible margin takes.
inline constexpr int kSymbolMarginMask = (((1 << kBookmarkCount) - 1) << kFirstBookmark)
    | (1 << kBreakpoint) | (1 << kBreakpointDisabled)
    | (1 << kBreakpointConditional) | (1 << kExecutionPoint) | (1 << kSearchResult)
    | (1 << kSyntaxGutter);
inline constexpr int kSymbolMarginWidth = 16;
} // namespace editormarkers

} // namespace tessellon
