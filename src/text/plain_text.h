// Small shapes of text that several writers of dictionary files share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

// Runs of blanks as one blank, none at the ends. NUL counts as a blank: it ends a heading or a
// key in the formats that store them.
std::string OneLine(std::string_view text);

// `text` with &, <, > and " written as their entities, appended to `out` (HTML text and XML
// attribute values alike).
void AppendMarkupEscaped(std::string_view text, std::string& out);

// `text` with each line end (CR LF, LF or CR) as `lineBreak`.
std::string LineBreaks(std::string_view text, std::string_view lineBreak);

// "%XX" as its byte, as a browser decodes a URL's path or fragment; a "%" without two hex
// digits behind it stays as it is.
std::string PercentDecoded(std::string_view text);

// The moment `seconds` after 1970 in UTC, written by strftime's `format` (at most 31 bytes).
std::string DateOf(int64_t seconds, const char* format);

}  // namespace dravik
