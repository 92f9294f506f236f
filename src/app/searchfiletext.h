#pragma once

#include "app/encoding.h"
#include "search/filetext.h"

namespace tessellon {

// The editor's decoding rules as the search engine's file decoder, so files are searched and
// replaced in the encoding the editor would open them with.
FileTextDecoder editorFileDecoder(const EncodingOptions &options);

} // namespace tessellon
