#include "convert/strip_markup.h"

#include <gtest/gtest.h>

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

TEST(StripMarkup, ScratchFileHoldsTheResult) {
    test::TempDir dir;
    auto scratch = dir / "tz00";
    test::Spit(scratch, std::string(5000, 'z'));  // longer than what comes next
    auto out = StripMarkup("a<b>c", scratch);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "ac");
    EXPECT_EQ(test::Slurp(scratch), "ac");
    EXPECT_EQ(StripMarkup("<x>", scratch), std::string());
    EXPECT_EQ(test::Slurp(scratch), "");
    EXPECT_FALSE(StripMarkup("a", dir / "missing" / "tz00"));
}

}  // namespace
}  // namespace dravik
