// File names (as the system gives them: UTF-8 here) where the merge needs them as Windows-1251.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The name as document text: UTF-8 decoded to Windows-1251, a character the code page lacks as
// &#N;, and a byte that is not UTF-8 kept as it is (it is taken to be Windows-1251 already).
std::string FileNameText(std::string_view name);

// The name's sort key: a character of the code page as its upper-case Windows-1251 byte, any
// other character after all of those by its code point, a byte that is not UTF-8 after those.
std::vector<uint32_t> FileNameSortKey(std::string_view name);

}  // namespace dravik
