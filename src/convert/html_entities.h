// The named character references of HTML5 (generated into html_entities.cpp).
#pragma once

#include <cstddef>
#include <string_view>

namespace dravik {

struct HtmlEntity {
    // As written after the "&": "amp;", and "amp" for the legacy form without the ";".
    std::string_view name;
    // The one or two characters it stands for, in UTF-8.
    std::string_view utf8;
};

// Sorted by name, byte by byte.
extern const HtmlEntity kHtmlEntities[];
extern const size_t kHtmlEntityCount;

}  // namespace dravik
