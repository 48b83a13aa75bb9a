// A long text converted in parts holds each link and each italic run short enough to be a
// label whole in one part, wherever the end of a part would fall.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/abbreviations.h"
#include "convert/html_text.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// The links (href and whole text) and the short italic labels of a text, in their order.
struct Held {
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> labels;
    void Add(const RichText& rich) {
        const size_t first = links.size();
        for (const RichText::Link& link : rich.links) links.emplace_back(rich.HrefOf(link), "");
        for (const RichText::Run& run : rich.runs) {
            if (run.link) links[first + run.link - 1].second += rich.TextOf(run);
            if ((run.format & kRunItalic) && IsShortLabel(rich.TextOf(run)))
                labels.emplace_back(LabelText(rich.TextOf(run)));
        }
    }
};

TEST(PartsHold, LinksAndLabelsAreWholeInTheirPart) {
    struct Case {
        const char* what;
        const char* unit;  // Windows-1251 HTML, repeated
    };
    const Case cases[] = {
        {"a label begun by a reference", "w <i>&#1091;ст.</i> и"},
        {"a label of two italic elements", "<i>ус</i><i>т.</i> x "},
        {"a label of words with a no-break space", "<i>и т.&nbsp;п.</i>y "},
        {"a label before a blank", "<i>разг.</i> <b>b</b>"},
        {"a link with a reference", "<a href=\"#none\">n&#111; link</a> z "},
        {"a link over formats", "<a href=\"#b\">be<b>t</b>a</a>, "},
        {"a link over a line break", "<a href=\"#b\">one<br>two</a>."},
        {"a label inside a link", "<a href=\"#b\">see <i>уст.</i></a> "},
    };
    for (const Case& c : cases) {
        std::string html;
        for (int k = 0; k < 60; ++k) html += W(c.unit);
        Held whole;
        whole.Add(HtmlToRichText(html));
        ASSERT_FALSE(whole.links.empty() && whole.labels.empty()) << c.what;
        // Parts of every size up to a few units: the end of a part falls at every place of one.
        for (size_t size = 1; size <= 64; ++size) {
            Held parts;
            RichText scratch;
            HtmlToRichTextInParts(html, scratch, size,
                                  [&](const RichText& part, bool) { parts.Add(part); });
            EXPECT_EQ(parts.links, whole.links) << c.what << ", parts of " << size;
            EXPECT_EQ(parts.labels, whole.labels) << c.what << ", parts of " << size;
        }
    }
}

// A link that never ends is cut at last: a part stays within a bounded size.
TEST(PartsHold, ALinkThatNeverEndsIsCutAtLast) {
    std::string html = "<a href=\"#x\">";
    while (html.size() < (size_t{1} << 20)) html += "word ";
    size_t largest = 0, parts = 0;
    RichText scratch;
    HtmlToRichTextInParts(html, scratch, 4096, [&](const RichText& part, bool) {
        largest = std::max(largest, part.text.size());
        ++parts;
    });
    EXPECT_GT(parts, 4U);
    EXPECT_LE(largest, size_t{4096} + (size_t{1} << 17));
}

}  // namespace
}  // namespace dravik
