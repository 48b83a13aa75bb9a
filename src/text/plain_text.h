// Small shapes of text that several writers of dictionary files share.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Runs of blanks as one blank, none at the ends. NUL counts as a blank: it ends a heading or a
// key in the formats that store them.
std::string OneLine(std::string_view text);

// `text` with &, <, > and " written as their entities, appended to `out` (HTML text and XML
// attribute values alike).
void AppendMarkupEscaped(std::string_view text, std::string& out);

}  // namespace dravik
