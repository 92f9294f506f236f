#pragma once

#include <QDateTime>
#include <QString>

namespace tessellon {

// What the macros of a printed page's header and footer stand for.
struct PrintMacroValues {
    QDateTime now;     // $DATE$ and $TIME$, in the user's short formats
    int page = 1;      // $PAGENUM$ (also $PAGE$), 1-based
    int pageCount = 1; // $PAGECOUNT$
    QString title;     // $TITLE$
};

// Replaces every "$DATE$", "$TIME$", "$PAGENUM$", "$PAGE$", "$PAGECOUNT$" and "$TITLE$" in
// `text` (macro names compared without regard to case). The text is scanned once, so a
// title that itself contains a macro name stays as written. Unknown "$...$" stay unchanged.
QString expandPrintMacros(const QString &text, const PrintMacroValues &values);

} // namespace tessellon
