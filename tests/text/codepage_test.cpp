#include "text/codepage.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(Codepage, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Codepage, KnownCharacters) {
    struct Case {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"Ёё", "\xA8\xB8"},     {"АЯая", "\xC0\xDF\xE0\xFF"},
        {"“”", "\x93\x94"},     {"–—", "\x96\x97"},
        {"№", "\xB9"},          {"•", "\x95"},
        {"\u00A0", "\xA0"},     {"€", "\x88"},
        {"abc\r\n", "abc\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
    }
}

TEST(Codepage, CharactersOutsideTheCodePageAreErrors) {
    for (const char* bad : {"ω", "א", "😀", "\xC3", "\xE2\x82", "\xFF"}) {
        EXPECT_THROW(Utf8ToCp1251(bad), EncodingError) << bad;
    }
    try {
        Utf8ToCp1251("aωb");
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.CodePoint(), U'ω');
    }
}

// Every way a byte sequence fails to be UTF-8, each inside text that is otherwise fine: Strict
// refuses the whole text; Lenient keeps the bytes of the bad sequence as they are, one by one,
// and decodes what follows.
TEST(Codepage, MalformedUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string lenient;  // the whole text "a" + bytes + "Я" as Utf8NameToCp1251 gives it
    } cases[] = {
        {"overlong NUL", "\xC0\x80", "\xC0\x80"},
        {"overlong A", "\xC1\x81", "\xC1\x81"},
        {"overlong in three bytes", "\xE0\x81\x81", "\xE0\x81\x81"},
        {"overlong in four bytes", "\xF0\x80\x81\x81", "\xF0\x80\x81\x81"},
        {"overlong U+07FF", "\xE0\x9F\xBF", "\xE0\x9F\xBF"},
        {"high surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"low surrogate", "\xED\xBF\xBF", "\xED\xBF\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80", "\xF5\x80\x80\x80"},
        {"lead FF", "\xFF", "\xFF"},
        {"stray continuation", "\x80", "\x80"},
        {"two bytes cut", "\xD0", "\xD0"},
        {"three bytes cut", "\xE2\x82", "\xE2\x82"},
        {"four bytes cut", "\xF0\x9F\x98", "\xF0\x9F\x98"},
        {"cut by an ASCII byte",
         "\xD0"
         "b",
         "\xD0"
         "b"},
        {"Windows-1251 name", "\xC8\xEC\xFF", "\xC8\xEC\xFF"},  // "Имя"
    };
    for (const Case& c : cases) {
        const std::string text = "a" + c.bytes + "Я";
        EXPECT_THROW(Utf8ToCp1251(text), EncodingError) << c.what;
        EXPECT_EQ(Utf8NameToCp1251(text), "a" + c.lenient + "\xDF") << c.what;
    }
}

// The edges of what is well-formed, decoded by both modes alike.
TEST(Codepage, WellFormedUtf8AtTheEdges) {
    struct Case {
        std::string bytes;
        char32_t codePoint;
    } cases[] = {
        {std::string(1, '\0'), 0},
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        for (Utf8Mode mode : {Utf8Mode::Strict, Utf8Mode::Lenient}) {
            size_t at = 0;
            const Utf8Char got = NextUtf8(c.bytes, at, mode);
            EXPECT_EQ(got.codePoint, c.codePoint) << c.bytes;
            EXPECT_FALSE(got.raw) << c.bytes;
            EXPECT_EQ(at, c.bytes.size()) << c.bytes;
        }
    }
}

TEST(Codepage, FileNamesKeepEveryCharacter) {
    // A character the code page lacks as its reference; one it holds as its byte.
    EXPECT_EQ(Utf8NameToCp1251("Ω-Ж-😀.htm"), "&#937;-\xC6-&#128512;.htm");
    std::string out;
    for (char32_t c : {U'a', U'Ё', U'ω', U'\u2116'}) AppendCp1251(out, c);
    EXPECT_EQ(out, "a\xA8&#969;\xB9");
}

}  // namespace
}  // namespace dravik
