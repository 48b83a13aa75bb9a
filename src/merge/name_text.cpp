#include "merge/name_text.h"

#include "text/codepage.h"
#include "text/compare.h"

namespace dravik {
namespace {

constexpr uint32_t kNotUtf8 = 0x80000000u;  // marks a byte that begins no UTF-8 character

// The character at `i` and its length; a byte that begins no well-formed character is returned
// alone, marked.
uint32_t NextChar(std::string_view s, size_t& i) {
    unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    if (extra > 0 && i + extra < s.size()) {
        uint32_t c = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            unsigned char n = s[i + k];
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (ok && c >= kMin[extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            i += extra + 1;
            return c;
        }
    }
    ++i;
    return kNotUtf8 | b;
}

}  // namespace

std::string FileNameText(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        uint32_t c = NextChar(name, i);
        if (c & kNotUtf8) {
            out.push_back(static_cast<char>(c & 0xFF));
        } else if (int b = UnicodeToCp1251(c); b >= 0) {
            out.push_back(static_cast<char>(b));
        } else {
            out += "&#" + std::to_string(c) + ";";
        }
    }
    return out;
}

std::vector<uint32_t> FileNameSortKey(std::string_view name) {
    std::vector<uint32_t> key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        uint32_t c = NextChar(name, i);
        if (c & kNotUtf8) {
            key.push_back(0x100 + 0x110000 + (c & 0xFF));
        } else if (int b = UnicodeToCp1251(c); b >= 0) {
            key.push_back(ToUpperByte(static_cast<unsigned char>(b)));
        } else {
            key.push_back(0x100 + c);
        }
    }
    return key;
}

}  // namespace dravik
