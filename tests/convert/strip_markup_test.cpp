/*
 * Checks StripBytes against worked cases and against a slow reference machine on random strings,
 * then checks that StripMarkup returns its result and leaves the same bytes in a scratch file. The
 * fixed seed makes a random mismatch repeatable.
 */
#include "convert/strip_markup.h"

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

namespace dravik {
namespace {

TEST(StripBytes, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b>c", "ac"},
        {"x&amp;y", "xy"},
        {"1 > 0; ok", "1  0 ok"},
        {"<a href='x;y'>link</a>", "y'link"},
        {"AT&T", "AT"},
        {"<", ""},
        {"a<<b>c", "ac"},
        {"a&<b;c", "ac"},
        {"\r\n\t<i>x</i>\r\n", "\r\n\tx\r\n"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripBytes(c.in), c.out) << c.in;
}

// The byte-at-a-time machine, against which the faster scan is checked.
std::string StripOneByOne(const std::string& in) {
    std::string out;
    bool run = false;
    for (char c : in) {
        // The byte that ends a run is dropped with it, and a second '<' or '&' inside a run
        // changes nothing: "a<<b>c" gives "ac".
        if (run)
            run = !(c == ';' || c == '>');
        else if (c == '<' || c == '&')
            run = true;
        else if (c != ';' && c != '>')
            out.push_back(c);
    }
    return out;
}

TEST(StripBytes, AgreesWithTheMachineByteByByte) {
    std::mt19937 rng(5);
    // Without the explicit length the string would end at the zero byte and lose the three
    // characters behind it.
    const std::string alphabet("<&;>ab\0\r\n\xFF", 10);
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % 70, ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        EXPECT_EQ(StripBytes(s), StripOneByOne(s));
    }
}

TEST(StripMarkup, ScratchFileHoldsTheResult) {
    test::TempDir dir;
    auto scratch = dir / "tz00";
    test::Spit(scratch, std::string(5000, 'z'));  // longer than what comes next
    auto out = StripMarkup("a<b>c", scratch);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "ac");
    EXPECT_EQ(test::Slurp(scratch), "ac");
    // An empty result still counts as success, and the scratch file is emptied.
    EXPECT_EQ(StripMarkup("<x>", scratch), std::string());
    EXPECT_EQ(test::Slurp(scratch), "");
    EXPECT_FALSE(StripMarkup("a", dir / "missing" / "tz00"));
}

}  // namespace
}  // namespace dravik
