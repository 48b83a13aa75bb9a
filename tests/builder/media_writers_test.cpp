// A DSL card's pictures and sounds: [s]NAME[/s] where the points stand, the same card whether the
// article comes whole or in parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/unicode/unicode_writers.h"
#include "test_support.h"

namespace dravik {
namespace {

using test::Spit;
using test::W;

// A picture whose file exists becomes its name between [s] tags and its alt text is dropped;
// gone.png is never written to the folder, so its alt text stands in the card instead.
TEST(DslMedia, CardsHoldTheCarriedNamesWholeOrInParts) {
    test::TempDir dir;
    Spit(dir / "a.png", "A");
    Spit(dir / "s.wav", "S");
    ResourceSet set(dir.Path());
    const MediaWriter media = DslMediaWriter(set);

    // The third card closes [b] before the sound and opens it again after, and the fourth escapes
    // the brackets of the alt text, so they are not read as DSL tags.
    const struct {
        const char* html;
        const char* card;
    } cases[] = {
        {"x <img src=a.png alt=\"[1]\"> y", "\t[m1]x[s]a.png[/s] y[/m]\r\n"},
        {"<p>a<p><img src=a.png><p>b", "\t[m1]a[/m]\r\n\t[m1][s]a.png[/s][/m]\r\n\t[m1]b[/m]\r\n"},
        {"<b>a<audio src=s.wav></audio>b</b>", "\t[m1][b]a[/b][s]s.wav[/s][b]b[/b][/m]\r\n"},
        {"<img src=gone.png alt=\"[нет]\">", "\t[m1]\\[нет\\][/m]\r\n"},
    };
    for (const auto& c : cases) {
        UnicodeWriter writer(UnicodeOutput::Dsl);
        writer.SetMedia(&media);
        writer.Add("h", HtmlToRichText(W(c.html)));
        EXPECT_EQ(writer.Body(), std::string("h\r\n") + c.card) << c.html;
    }

    std::string html;
    // Every fourth k, from 0 to 36, adds a paragraph holding a picture alone, ten in all.
    for (int k = 0; k < 40; ++k)
        html += "<p><i>w" + std::to_string(k) +
                "<img src=a.png>x</i>y<img src=gone.png alt=" + std::to_string(k) +
                "><audio src=s.wav></audio>" + (k % 4 ? "" : "<p><img src=a.png>");
    const RichText rich = HtmlToRichText(html);
    UnicodeWriter whole(UnicodeOutput::Dsl);
    whole.SetMedia(&media);
    whole.Add("h", rich);
    // Without this check the comparisons below would also pass if both ways lost the pictures.
    ASSERT_NE(whole.Body().find("[s]a.png[/s]"), std::string::npos);
    // The sizes run from one byte to 4096, more than the 3360 bytes of html.
    for (size_t partBytes : {size_t{1}, size_t{6}, size_t{40}, size_t{4096}}) {
        UnicodeWriter parts(UnicodeOutput::Dsl);
        parts.SetMedia(&media);
        parts.Begin("h");
        RichText scratch;
        HtmlToRichTextInParts(html, scratch, partBytes,
                              [&](const RichText& part, bool on) { parts.Part(part, on); });
        parts.End();
        EXPECT_EQ(parts.Body(), whole.Body()) << partBytes;
    }
}

}  // namespace
}  // namespace dravik
