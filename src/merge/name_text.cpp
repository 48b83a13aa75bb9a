/*
 * Turns UTF-8 file names into Windows-1251 text and into sort keys with one number per decoded
 * character.
 */
#include "merge/name_text.h"

#include "text/codepage.h"
#include "text/compare.h"

namespace dravik {

std::string FileNameText(std::string_view name) {
    return Utf8NameToCp1251(name);
}

std::vector<uint32_t> FileNameSortKey(std::string_view name) {
    std::vector<uint32_t> key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const Utf8Char c = NextUtf8(name, i, Utf8Mode::Lenient);
        if (c.raw) {
            // The key's ranges do not overlap: code page bytes end at 0xFF, other characters run
            // from 0x100 to at most 0x1100FF, and raw bytes start from 0x110100.
            key.push_back(0x100 + 0x110000 + c.codePoint);
        } else if (int b = UnicodeToCp1251(c.codePoint); b >= 0) {
            key.push_back(ToUpperByte(static_cast<unsigned char>(b)));
        } else {
            key.push_back(0x100 + c.codePoint);
        }
    }
    return key;
}

}  // namespace dravik
