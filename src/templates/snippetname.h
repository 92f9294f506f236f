#pragma once

#include <QString>

namespace tessellon {

// The snippet name that Tab may expand: the run of letters, digits, '_' and '-' that ends at
// `caret` in `line` (0-based index); empty when the caret follows another character.
QString snippetNameBefore(const QString &line, int caret);

} // namespace tessellon
