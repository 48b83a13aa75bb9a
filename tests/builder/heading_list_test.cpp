// The headings a build keeps for its check, in one block: each comes back as it was given, the
// empty ones, the long ones and those holding NUL or line ends too.
#include "builder/heading_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

TEST(HeadingList, EachHeadingComesBackAsItWasGiven) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"", "a", ""},
        {"слово", std::string("a\0b", 3), "line\r\nend", std::string(70000, 'x'), " blank "},
    };
    for (const auto& headings : cases) {
        HeadingList list;
        size_t bytes = 0;
        for (const std::string& h : headings) {
            list.push_back(h);
            bytes += h.size();
        }
        ASSERT_EQ(list.size(), headings.size());
        EXPECT_EQ(list.empty(), headings.empty());
        EXPECT_EQ(list.Bytes(), bytes);
        for (size_t i = 0; i < headings.size(); ++i) EXPECT_EQ(list[i], headings[i]) << i;
        EXPECT_EQ(list, headings);
        EXPECT_EQ(list, HeadingList(headings));
        std::vector<std::string> walked(list.begin(), list.end());
        EXPECT_EQ(walked, headings);
    }
    // A list differs from another of the same bytes cut elsewhere.
    EXPECT_FALSE((HeadingList{"ab", "c"} == HeadingList{"a", "bc"}));
    EXPECT_FALSE((HeadingList{"ab", "c"} == std::vector<std::string>{"ab"}));
}

}  // namespace
}  // namespace dravik
