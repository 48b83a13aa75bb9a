// An article too long to be held whole is converted in parts of a MiB; its labels and links give
// what the same article gives whole, wherever the ends of its parts fall.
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

class LongArticleParts : public ::testing::Test {
  protected:
    // The DSL card of an article of `units` times `unit` (and its build's result).
    std::string Card(const std::string& unit, size_t units, UnicodeBuildResult& result) {
        std::string source = W("<html><body><p><b>alpha</b> ");
        for (size_t k = 0; k < units; ++k) source += unit;
        source += "\r\n<p><b><a name=b></a>beta</b> second</body></html>";
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("dsl"));
        r.dsl.encoding = DslEncoding::Utf8;
        r.name = "L";
        r.startMarker = "<p><b>";
        r.endMarker = "</b>";
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        r.viewText = source;
        r.review = false;
        Spit(dir / "table.txt", "уст.\tустаревшее\n");
        r.abbreviationsFile = dir / "table.txt";
        result = BuildUnicode(r, progress);
        const std::string dsl = Slurp(dir / "s.dsl");
        const size_t begin = dsl.find("alpha\r\n");
        return dsl.substr(begin, dsl.find("beta\r\n") - begin);
    }
    test::TempDir dir;
    test::RecordingProgress progress;
};

// Each unit holds a label and a link cut by a reference or a tag, and no blank at its ends, so
// that the card of many units is that of one with the unit's form repeated; 3 MiB of units put
// an end of a part inside some unit's label or link at each of the boundaries.
TEST_F(LongArticleParts, LabelsAndLinksAcrossTheBoundariesAreAsInTheWholeArticle) {
    struct Case {
        const char* what;
        const char* unit;  // Windows-1251 HTML
        long nowhere;      // links to no article in a unit
    };
    const Case cases[] = {
        {"references", "<i>&#1091;ст.</i><a href=\"#none\">n&#111;</a>", 1},
        {"tags", "<i>ус</i><i>т.</i><a href=\"#b\">b<b>e</b>ta</a>", 0},
        {"a link first", "<a href=\"#none\">n&#111;&#111;</a><i>&#1091;ст.</i>", 1},
        {"two links", "<a href=\"#none\">n&#111;</a><i>уст.</i><a href=\"#x\">&#109;e</a>", 2},
        {"a label in a link", "<a href=\"#none\">x<i>у&#1089;т.</i></a><a href=\"#b\">b&#101;</a>",
         1},
    };
    for (const Case& c : cases) {
        UnicodeBuildResult one, many;
        const std::string card = Card(W(c.unit), 1, one);
        const std::string head = "alpha\r\n\t[m1]", tail = "[/m]\r\n";
        ASSERT_TRUE(card.starts_with(head) && card.ends_with(tail)) << card;
        const std::string form = card.substr(head.size(), card.size() - head.size() - tail.size());
        ASSERT_NE(form.find("[p]"), std::string::npos) << c.what << ": " << form;
        // Each unit's text is 9 to 11 bytes of UTF-8.
        const size_t units = (size_t{3} << 20) / 9 + 7;
        const std::string long_card = Card(W(c.unit), units, many);
        std::string expected = head;
        for (size_t k = 0; k < units; ++k) expected += form;
        expected += tail;
        EXPECT_TRUE(long_card == expected) << c.what;
        EXPECT_EQ(many.labels.at("уст."), static_cast<long>(units)) << c.what;
        EXPECT_EQ(many.labelsMarked, static_cast<long>(units)) << c.what;
        EXPECT_EQ(many.scan.links.nowhere, static_cast<size_t>(units * c.nowhere)) << c.what;
    }
}

}  // namespace
}  // namespace dravik
