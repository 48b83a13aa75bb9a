// The HTML -> text conversion: tags to line marks and text, entities to their characters.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "text/compare.h"

namespace dravik {

// An HTML piece as plain text with "<br>" as its line mark. The strip step goes through the
// scratch file; when that cannot be written the text keeps its markup and the conversion goes on.
// An empty path names no scratch file (see StripMarkupInPlace).
std::string HtmlToText(std::string text, const std::filesystem::path& scratchFile);

// The steps of HtmlToText, for a caller that makes the same replacements in a way of its own:
// HtmlToText is CutToBody, then `tags` in order, then the strip (StripMarkupInPlace), then
// `entitiesAfterStrip` in order when the strip was made, else `entities`.
void CutToBody(std::string& text);
// What CutToBody leaves of the text.
std::string_view BodyOf(std::string_view text);
struct HtmlToTextSteps {
    std::span<const TextRule> tags;
    std::span<const TextRule> entities;
    std::span<const TextRule> entitiesAfterStrip;
};
HtmlToTextSteps HtmlToTextRules();

}  // namespace dravik
