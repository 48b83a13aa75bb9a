/*
 * Converts between Windows-1251, Unicode and UTF-8. The upper half of the code page is defined
 * once, in kHigh, and the reverse table is filled from it through Cp1251ToUnicode, so the two
 * directions agree. NextUtf8 is the decoding step under both conversions from UTF-8: the strict
 * one throws for whatever does not fit, the one for names keeps raw bytes and writes references.
 */
#include "text/codepage.h"

#include <array>
#include <cstdio>

namespace dravik {
namespace {

// Upper half of the code page; 0x98 has no character of its own and maps to U+0098 so that
// every byte survives a round trip through Unicode.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

std::string Describe(char32_t c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// The code page's byte of every character up to U+2122, its highest; 0 where it has none (and
// for U+0000 itself).
const std::array<unsigned char, 0x2200>& Cp1251Bytes() {
    // Built once, at the first call. The loop starts at 1 because a 0 entry means that the
    // character has no byte.
    static const auto table = [] {
        std::array<unsigned char, 0x2200> t{};
        for (int b = 1; b < 256; ++b) t[Cp1251ToUnicode(static_cast<unsigned char>(b))] = b;
        return t;
    }();
    return table;
}

}  // namespace

// U+0416 takes the two-byte branch and gives D0 96: 416 >> 6 is 10, the low six bits are 16 (all
// hexadecimal). The code point is not checked here, so the caller keeps it within U+10FFFF.
size_t PutUtf8(char* w, char32_t c) {
    if (c < 0x80) {
        w[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        w[0] = static_cast<char>(0xC0 | (c >> 6));
        w[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        w[0] = static_cast<char>(0xE0 | (c >> 12));
        w[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        w[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    w[0] = static_cast<char>(0xF0 | (c >> 18));
    w[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    w[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    w[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, PutUtf8(bytes, c));
}

char32_t Cp1251ToUnicode(unsigned char byte) {
    return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

int UnicodeToCp1251(char32_t c) {
    // ASCII returns before the table is asked, which also keeps U+0000 from being read as an
    // absent character.
    if (c < 0x80) return static_cast<int>(c);
    if (c < 0x2200) {
        if (unsigned char b = Cp1251Bytes()[c]) return b;
    }
    return -1;
}

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    // Two bytes a character fit Cyrillic letters; a few signs, such as the euro, take three, and
    // then the string grows by itself.
    out.reserve(text.size() * 2);
    for (unsigned char b : text) AppendUtf8(out, Cp1251ToUnicode(b));
    return out;
}

void AppendCp1251(std::string& out, char32_t c) {
    if (int b = UnicodeToCp1251(c); b >= 0) {
        out.push_back(static_cast<char>(b));
    } else {
        // U+1F600, for example, is written as &#128512; in decimal.
        out += "&#";
        out += std::to_string(static_cast<unsigned long>(c));
        out += ';';
    }
}

Utf8Char NextUtf8(std::string_view s, size_t& at, Utf8Mode mode) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        ++at;
        return {b, false};
    }
    // Lead byte: how many continuation bytes follow and the least code point of that length,
    // below which the form is overlong. C0, C1 and F5-FF begin nothing.
    const int extra = b >= 0xC2 && b <= 0xDF   ? 1
                      : b >= 0xE0 && b <= 0xEF ? 2
                      : b >= 0xF0 && b <= 0xF4 ? 3
                                               : 0;
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The count from `at` includes the lead byte, so it must exceed the number of continuation
    // bytes; otherwise the loop below would read past the end.
    if (extra > 0 && s.size() - at > static_cast<size_t>(extra)) {
        // Keeps the payload bits of the lead byte: masks 1F, 0F and 07 for one, two and three
        // continuation bytes.
        char32_t c = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            const auto n = static_cast<unsigned char>(s[at + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 AF has the right shape but decodes to
        // 2F, below the 800 that three bytes require.
        if (ok && c >= kLeast[extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            at += 1 + extra;
            return {c, false};
        }
    }
    // Thrown before `at` moves, so it still points at the malformed sequence. U+FFFD stands in the
    // error because there is no character to name.
    if (mode == Utf8Mode::Strict) throw EncodingError("неверная последовательность UTF-8", 0xFFFD);
    // Only one byte is passed, so the next one gets its own chance to begin a character: D0 41
    // yields a raw D0 and then the letter A.
    ++at;
    return {b, true};
}

std::string Utf8ToCp1251(std::string_view in) {
    std::string out;
    // Each character becomes exactly one byte, so the result is no longer than the input.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const char32_t c = NextUtf8(in, i, Utf8Mode::Strict).codePoint;
        int byte = UnicodeToCp1251(c);
        if (byte < 0) {
            throw EncodingError("символ " + Describe(c) + " не входит в кодировку Windows-1251", c);
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

std::string Utf8NameToCp1251(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const Utf8Char c = NextUtf8(in, i, Utf8Mode::Lenient);
        // A raw byte must bypass AppendCp1251, which would take it for a code point: C6 would come
        // out as &#198; instead of staying the byte C6.
        if (c.raw) {
            out.push_back(static_cast<char>(c.codePoint));
        } else {
            AppendCp1251(out, c.codePoint);
        }
    }
    return out;
}

}  // namespace dravik
