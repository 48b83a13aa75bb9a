// Headings a reader can take: the check counts and names those past each reader's limit, and
// --alternates parts no long heading.
#include "builder/heading_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/build_check.h"
#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "formats/stardict/stardict_writer.h"

namespace dravik {
namespace {
using Lines = std::vector<std::string>;

// Repeats a whole UTF-8 string, so n counts characters even where one takes several bytes: 257
// times "ж" is 257 characters in 514 bytes.
std::string Times(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Options are filled in only for the forms that need them. The name and srcName also enter the
// dictd limit worked out below, 6 and 8 bytes of it, so changing either one moves dictMost.
UnicodeBuildRequest RequestOf(std::string_view type) {
    UnicodeBuildRequest request;
    const int row = UnicodeOutputRow(type);
    EXPECT_GE(row, 0) << type;
    const UnicodeOutputForm& form = UnicodeOutputAt(row);
    request.writerOutput = &form;
    if (form.stardict) request.stardict = StarDictOptions{};
    if (form.mdict) request.mdict.emplace();
    request.name = "Имя";
    request.srcName = "glossary.htm";
    return request;
}

// Only the lines of the readers' limits, the rest of the check aside.
Lines LimitLines(std::string_view type, const std::vector<std::string>& headings) {
    Lines lines;
    SayHeadingsPastReaders(lines, RequestOf(type), headings);
    return lines;
}

TEST(HeadingLimits, TheCheckCountsAndNamesTheHeadingsPastEachReader) {
    // Pairs on both sides of the limit: 256 characters pass, 257 do not. The 256 "ж" take 512
    // bytes and still pass, so the limit is one of characters.
    const std::string a256 = Times("a", 256), a257 = Times("a", 257);
    const std::string zh256 = Times("ж", 256), zh257 = Times("ж", 257);
    const std::string far257 = Times("\xF0\x9D\x92\x9C", 257);  // outside the BMP
    // a257 stands twice: the check counts it both times, which makes 4, yet names it once. Each
    // name is cut to 60 bytes at a character's end: 60 "a", 30 "ж" or 15 of the four-byte letters.
    const std::vector<std::string> headings = {"слово", a256, a257, zh256, zh257, far257, a257};
    const std::string named = ", например: «" + Times("a", 60) + "…», «" + Times("ж", 30) +
                              "…», «" + Times("\xF0\x9D\x92\x9C", 15) + "…»";
    // The dictd answer line `151 "HEADING" glossary "Имя"`: 2047 bytes at most.
    const size_t dictMost = 2047 - 10 - 8 - 6;
    // The fixed signs of the answer line take 10 bytes, which leaves 2047 - 10 - 8 - 6 = 2023 for
    // the heading. The first heading just fits; the second, and the 1012 "ж" with their 2024
    // bytes, are one byte past.
    const std::vector<std::string> dictHeadings = {Times("b", dictMost), Times("c", dictMost + 1),
                                                   Times("ж", dictMost / 2 + 1)};
    // The dictd limit is in bytes: the longest of the common headings has 257 * 4 = 1028, well
    // under 2023, so that row expects no line. The table and the CSV have no limit to report.
    struct Case {
        const char* type;
        std::vector<std::string> headings;
        Lines lines;
    } cases[] = {
        {"dsl", headings, {"Заголовков длиннее 256 знаков (GoldenDict их пропускает): 4" + named}},
        {"mdict",
         headings,
         {"Заголовков длиннее 256 знаков (GoldenDict их пропускает): 4" + named}},
        {"dsl", {"слово", a256, zh256}, {}},
        {"dictd",
         dictHeadings,
         {"Заголовков длиннее " + std::to_string(dictMost) + " байт (dict их не читает): 2, " +
          "например: «" + Times("c", 60) + "…», «" + Times("ж", 30) + "…»"}},
        {"dictd", headings, {}},
        {"table", headings, {}},
        {"csv", headings, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LimitLines(c.type, c.headings), c.lines) << c.type;
}

// The result is filled by hand, without a build. The number in the line comes from cutHeadings,
// while the example is looked up in the headings by size, so the two have to agree: only the
// 256-byte heading is past 255.
TEST(HeadingLimits, TheStarDictLineNamesTheHeadingsItsWriterCut) {
    UnicodeBuildResult result;
    result.stardict = StarDictResult{};
    result.stardict->entries = 3;
    result.stardict->cutHeadings = 1;
    result.headings = {"a", Times("ж", 127) + "b", Times("ж", 128)};  // 255 bytes, 256
    const Lines lines = CheckUnicodeBuild(RequestOf("stardict"), result);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Заголовков укорочено до 255 байт: 1, например: «" + Times("ж", 30) + "…»"),
              lines.end())
        << ::testing::PrintToString(lines);
}

// The limit is 100 characters: 14 * 7 + 3 = 101 stays whole, 13 * 7 + 9 = 100 is parted. A long
// heading still loses its trailing blank.
TEST(HeadingLimits, AlternatesPartOnlyHeadingsThatAreNotLong) {
    const std::string words101 = Times("слово, ", 14) + "ещё";
    const std::string words100 = Times("слово, ", 13) + "слово ещё";
    // These guard the sums above: if the samples were edited, the expectations below would no
    // longer test the limit itself.
    ASSERT_EQ(Utf8Chars(words101), 101u);
    ASSERT_EQ(Utf8Chars(words100), 100u);
    const std::vector<std::string> separators = {", или ", ", "};
    EXPECT_EQ(SplitAlternates(words101, separators), std::vector<std::string>{words101});
    EXPECT_EQ(SplitAlternates(words101 + " ", separators), std::vector<std::string>{words101});
    // Thirteen separators give 14 parts, so equal parts are kept, and the blank in "слово ещё"
    // parts nothing.
    EXPECT_EQ(SplitAlternates(words100, separators).size(), 14u);
}

}  // namespace
}  // namespace dravik
