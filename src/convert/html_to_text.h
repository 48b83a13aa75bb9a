// The HTML -> text conversion: tags to line marks and text, entities to their characters.
#pragma once

#include <filesystem>
#include <string>

namespace dravik {

// An HTML piece as plain text with "<br>" as its line mark. The strip step goes through the
// scratch file; when that cannot be written the text keeps its markup and the conversion goes on.
// An empty path names no scratch file (see StripMarkupInPlace).
std::string HtmlToText(std::string text, const std::filesystem::path& scratchFile);

}  // namespace dravik
