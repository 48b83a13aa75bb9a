/*
 * Checks how pictures, sounds and links to files in an article come out as HTML. The source is
 * parsed to RichText, and RichTextToHtml asks a MediaWriter for each media point; the writer works
 * on a ResourceSet over a temporary folder, which decides whether a file exists and under which
 * name it is carried. The second test sends one long text through the conversion in parts and
 * wants the same string as from the whole.
 */
#include "formats/resources/media_markup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using test::Spit;
using test::W;

// One picture, one sound in a folder and one file of another kind. Their contents are single
// letters, so the results can't depend on real image or sound data.
class MediaHtmlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "snd");
        Spit(dir_ / "a.png", "A");
        Spit(dir_ / "snd" / "s.mp3", "S");
        Spit(dir_ / "doc.pdf", "D");
    }
    test::TempDir dir_;
};

// An article's HTML with its pictures and sounds (names fixed by their files; "snd/s.mp3" lies
// in a folder, so its name is made).
TEST_F(MediaHtmlTest, PointsBecomeReferencesToTheCarriedFiles) {
    ResourceSet names(dir_.Path());
    // The name comes from a set of its own, while each case below uses a new one: the made name
    // must therefore be the same in every set.
    const std::string sound = *names.Take("snd/s.mp3");
    const struct {
        const char* name;
        const char* html;
        std::string shown;
    } cases[] = {
        {"picture with its alt text", "x <img src=\"a.png\" alt=\"a &amp; &quot;b&quot;\"> y",
         "x<img src=\"a.png\" alt=\"a &amp; &quot;b&quot;\"> y"},
        {"picture in bold splits the run", "<b>a<img src=a.png>b</b>",
         "<b>a</b><img src=\"a.png\"><b>b</b>"},
        {"picture alone on its line", "<p>a<p><img src='./a.png'><p>b",
         "a<br><img src=\"a.png\"><br>b"},
        {"missing picture leaves its alt text", "<img src=gone.png alt=\"нет <картинки>\">",
         "нет &lt;картинки&gt;"},
        {"picture on the web leaves its alt text", "<img src=\"http://x.org/a.png\" alt=w>", "w"},
        {"sound", "<audio src=\"snd/s.mp3\"></audio>", "<a href=\"sound://" + sound + "\">▶</a>"},
        {"link to a sound, its text kept", "<a href=\"snd\\s.mp3\">звук</a>",
         "<a href=\"sound://" + sound + "\">▶</a>звук"},
        {"link to a picture shows it", "<a href=\"a.png\">p</a>", "<img src=\"a.png\">p"},
        {"link to another file", "<a href=\"doc.pdf\">d</a>", "<a href=\"doc.pdf\">▶</a>d"},
        {"picture inside a link ends it", "<a href=\"http://x.org/\">see <img src=a.png> it</a>",
         "<a href=\"http://x.org/\">see</a><img src=\"a.png\"><a href=\"http://x.org/\"> it</a>"},
        // Named by the hash of its bytes: only the start and the end are fixed here.
        {"data: picture", "<img src=\"data:image/png;base64,aGk=\">", "<img src=\"data--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so that Files() holds what this case alone took. The link form
        // gets the address of the media writer, so set and writer must outlive the conversion.
        ResourceSet set(dir_.Path());
        const MediaWriter media = HtmlMediaWriter(set);
        const std::string html =
            RichTextToHtml(HtmlToRichText(W(c.html)), HtmlLinkForm{"bword://", &media});
        if (std::string_view(c.name) == "data: picture") {
            EXPECT_TRUE(html.starts_with(c.shown) && html.ends_with(".png\">")) << html;
            ASSERT_EQ(set.Files().size(), 1u);
            EXPECT_EQ(set.Files()[0].bytes, "hi");
            continue;
        }
        EXPECT_EQ(html, c.shown);
    }
    // Without a writer the points are left out, as before pictures were carried.
    EXPECT_EQ(RichTextToHtml(HtmlToRichText(W("a<img src=a.png>b"))), "ab");
    EXPECT_EQ(RichTextToHtml(HtmlToRichText(W("a<img src=a.png>b")), HtmlLinkForm{"bword://"}),
              "ab");
}

// The HTML of a text made in parts is that of the whole, wherever the parts are cut.
TEST_F(MediaHtmlTest, PartsGiveTheHtmlOfTheWholeText) {
    std::string html;
    // Each round puts a picture inside bold and inside a link, a missing picture with its own alt
    // text, and a sound; every third adds a picture on a line of its own. Small parts thus get cut
    // near each kind.
    for (int k = 0; k < 60; ++k)
        html += "<p><b>w" + std::to_string(k) + "<img src=a.png>x</b><i>y</i><img src=gone.png " +
                "alt=\"" + std::to_string(k) + "\"><audio src=snd/s.mp3></audio>" +
                "<a href=\"http://x.org/\">u<img src=a.png>v</a>" +
                (k % 3 ? "" : "<br><img src=a.png>");
    ResourceSet set(dir_.Path());
    const MediaWriter media = HtmlMediaWriter(set);
    const HtmlLinkForm form{"bword://", &media};
    const std::string whole = RichTextToHtml(HtmlToRichText(html), form);
    // Without this, two results that both lost their pictures would still be equal.
    ASSERT_NE(whole.find("<img src=\"a.png\">"), std::string::npos);
    for (size_t partBytes : {size_t{1}, size_t{5}, size_t{33}, size_t{4096}}) {
        RichText scratch;
        // The converter carries state from one part to the next, so each part size starts with a
        // new one and an empty string.
        HtmlInParts toHtml(form);
        std::string joined;
        HtmlToRichTextInParts(html, scratch, partBytes,
                              [&](const RichText& part, bool on) { toHtml.Add(part, on, joined); });
        EXPECT_EQ(joined, whole) << partBytes;
    }
}

}  // namespace
}  // namespace dravik
