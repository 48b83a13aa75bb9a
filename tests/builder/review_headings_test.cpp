// The review of a dictionary shown as "heading TAB text" lines: a heading as the dictionary
// holds it, whether its article came whole or, a long one, in parts.
#include <gtest/gtest.h>

#include <string>

#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

TEST(ReviewHeadings, AHeadingIsShownAsTheDictionaryHoldsItWholeOrInParts) {
    // The last article is longer than a part (a megabyte); the first is short, and the short
    // ones behind it keep it out of the long article's chunk.
    std::string longText;
    while (longText.size() < (size_t{3} << 19)) longText += "word ";
    std::string source = "<html><body>\r\n<p><b>a\\b</b> short\r\n";
    for (int k = 0; k < 6000; ++k) source += "<p><b>f</b> x\r\n";
    source += "<p><b>c\\d</b> " + longText + "\r\n</body></html>";
    struct Case {
        const char* type;
        const char* index;  // the file that holds the headings, in the output's folder
    };
    for (const Case& c : {Case{"stardict", "s.idx"}, Case{"dictd", "s.index"}}) {
        SCOPED_TRACE(c.type);
        test::TempDir dir;
        Spit(dir / "s.htm", source);
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow(c.type));
        if (r.writerOutput->stardict) {
            r.stardict.emplace();
            r.stardict->dictzip = false;
            r.stardict->time = 86400;
        }
        r.name = "R";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        r.viewText = source;
        test::RecordingProgress progress;
        const UnicodeBuildResult built = BuildUnicode(r, progress);
        const std::string index =
            Slurp(dir / ("s" + std::string(r.writerOutput->folder)) / c.index);
        EXPECT_NE(index.find("a\\b"), std::string::npos);
        EXPECT_NE(index.find("c\\d"), std::string::npos);
        EXPECT_EQ(index.find("\\\\"), std::string::npos);
        EXPECT_TRUE(built.reviewText.starts_with("a\\b\tshort\r\n"))
            << built.reviewText.substr(0, 20);
        const size_t at = built.reviewText.find("\r\nc\\");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(built.reviewText.substr(at, 11), "\r\nc\\d\tword ");
    }
}

}  // namespace
}  // namespace dravik
