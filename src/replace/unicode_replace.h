// The replace command on a text decoded from UTF-8, UTF-16 or another code page: the same special
// codes and regions as the replace dialog, over Unicode characters, letter case compared by
// Unicode's simple case folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "replace/replace_engine.h"

namespace dravik {

// ExpandCodes over Unicode text: "^p", "^l", "^t", "^c" (the clipboard), "^N\^" (the character
// of Windows-1251 code N), "^&" (the find text, in the replace box) and "^^", in that order.
std::u32string ExpandCodesUnicode(std::u32string_view raw, CodeBox box, std::u32string_view find,
                                  std::u32string_view clipboard);

// Every occurrence of `find` in the region `mode` names (from the selection `start`, `length`,
// in characters, clamped to the text) replaced by `with`, left to right without overlap; an
// occurrence that crosses the region's edge is left alone. AllPieces is the whole text. Returns
// the number of replacements; an empty `find` changes nothing.
int64_t ReplaceUnicode(std::u32string& text, std::u32string_view find, std::u32string_view with,
                       bool matchCase, ReplaceMode mode, size_t start, size_t length);

}  // namespace dravik
