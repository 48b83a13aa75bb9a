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

}  // namespace
}  // namespace dravik
