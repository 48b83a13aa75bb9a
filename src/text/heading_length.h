// How long a heading (UTF-8) is, and when it is called long: a run-on paragraph more than a word.
#pragma once

#include <cstddef>
#include <string_view>

namespace dravik {

// A heading longer than this many characters is called long by the check of a build
// ("Заголовков длиннее 100 знаков"); --alternates parts no long heading into alternates.
inline constexpr size_t kLongHeadingChars = 100;

// Characters of a UTF-8 text (its bytes that begin a character).
inline size_t Utf8Chars(std::string_view utf8) {
    size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

inline bool IsLongHeading(std::string_view utf8) {
    return Utf8Chars(utf8) > kLongHeadingChars;
}

}  // namespace dravik
