// The markup stripper: tags and entities dropped, byte by byte, through the scratch file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Drops every run from "<" or "&" to the next ">" or ";" (both ends included) and every ">" and
// ";" outside such runs. A run still open at the end swallows the rest.
std::string StripBytes(std::string_view bytes);

// StripBytes through the scratch file: afterwards the file holds exactly the returned text.
// Returns nothing when the scratch file cannot be written. An empty path names no scratch file:
// the text is stripped in memory alone (for a build whose pieces are in memory).
std::optional<std::string> StripMarkup(std::string_view text,
                                       const std::filesystem::path& scratchFile);
// The same on the text itself; false, and the text unchanged, when the file cannot be written.
bool StripMarkupInPlace(std::string& text, const std::filesystem::path& scratchFile);

}  // namespace dravik
