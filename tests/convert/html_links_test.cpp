// The links and media points that HtmlToRichText keeps for the writers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/abbreviations.h"
#include "convert/html_text.h"
#include "convert/link_text.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// Gives the word that Show writes for a kind, so the expected strings depend on these spellings;
// an href still waiting for its target reads as "place". Without a default label a compiler can
// point out an enumerator that has no case.
const char* KindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::kUnresolved:
            return "place";
        case LinkKind::kArticle:
            return "article";
        case LinkKind::kSelf:
            return "self";
        case LinkKind::kNowhere:
            return "nowhere";
        case LinkKind::kExternal:
            return "external";
        case LinkKind::kFile:
            return "file";
        case LinkKind::kText:
            return "text";
    }
    // Reached only by a value that is none of the enumerators, so a bad kind shows up as "?" in a
    // failed comparison.
    return "?";
}

const char* MediaName(MediaKind kind) {
    switch (kind) {
        case MediaKind::kPicture:
            return "picture";
        case MediaKind::kSound:
            return "sound";
        case MediaKind::kVideo:
            return "video";
        case MediaKind::kFile:
            return "file";
    }
    return "?";
}

// Lines joined with "\n"; a link's text as "[text](kind href)", a media point as
// "<kind src|alt>" where it stands; a bold run as "{b}text{/}".
std::string Show(const RichText& rich) {
    std::string out;
    // One cursor serves the whole text and moves only forward, so the media points must be sorted
    // by line and, within a line, by offset. A point out of order stops the cursor, and the check
    // at the end then fails.
    size_t m = 0;
    // Writes the points of a line up to and including an offset. A point at the very start of a
    // run therefore comes before that run's text, and one inside a run would show up only after
    // it.
    auto points = [&](size_t line, size_t at) {
        for (; m < rich.media.size() && rich.media[m].line == line && rich.media[m].at <= at; ++m) {
            const RichText::Media& p = rich.media[m];
            out += std::string("<") + MediaName(p.kind) + " " + std::string(rich.SrcOf(p));
            if (p.altSize) out += "|" + std::string(rich.AltOf(p));
            out += ">";
        }
    };
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out += '\n';
        // Link numbers in the runs count from 1 and 0 means no link, hence the "- 1" when the list
        // of links is indexed.
        uint32_t open = 0;
        auto close = [&] {
            if (!open) return;
            const RichText::Link& l = rich.links[open - 1];
            out += std::string("](") + KindName(l.kind) + " " + std::string(rich.HrefOf(l)) + ")";
            open = 0;
        };
        for (const auto& run : rich.RunsOf(rich.lines[i])) {
            points(i, run.begin);
            // The numbers are compared, not the hrefs: two neighbouring links to #x stay two pairs
            // of brackets, while a link with a bold run inside stays one.
            if (run.link != open) {
                close();
                if (run.link) out += "[";
                open = run.link;
            }
            if (run.format & kRunBold) out += "{b}";
            out += rich.TextOf(run);
            if (run.format & kRunBold) out += "{/}";
        }
        // A link that goes on over a line break is closed here and opened again by the first run
        // of the next line, as its number is the same there.
        close();
        // The largest offset takes all points left on the line, including those of a line that has
        // no runs, such as a picture alone in its paragraph.
        points(i, std::string::npos);
    }
    EXPECT_EQ(m, rich.media.size()) << "every point stands on a line";
    return out;
}

struct Case {
    const char* name;
    const char* html;
    const char* shown;
};

// Each row pins one rule. For "a <a href=#b> b </a> c" the blank inside the start of the link
// falls together with the one before it, and the blank after "b" stays in the link's run, which
// gives "a [b ](place #b)c". In an href, "&eacute" at the end of the value is decoded, but "&copy"
// before "=" stays as written.
const Case kCases[] = {
    {"anchor link", "see <a href=\"#beta\">beta</a>.", "see [beta](place #beta)."},
    {"link to another file", "<a href='b.htm#x'>b</a>", "[b](place b.htm#x)"},
    {"link to a page", "<a href=page.html>p</a>", "[p](place page.html)"},
    {"external", "<a href=\"http://x.org/a?b=1&amp;c\">x</a> <a href=\"MAILTO:a@b\">m</a>",
     "[x ](external http://x.org/a?b=1&c)[m](external MAILTO:a@b)"},
    {"a script is no link", "<a href=\"javascript:go()\">go</a>", "[go](text javascript:go())"},
    {"empty href", "<a href=\"\">e</a>", "[e](text )"},
    {"name only is no link", "<a name=\"x\">x</a>y", "xy"},
    {"blank goes with the run before", "a <a href=#b> b </a> c", "a [b ](place #b)c"},
    {"link over formats", "<a href=#x>a<b>b</b>c</a>", "[a{b}b{/}c](place #x)"},
    {"link over lines", "<a href=#x>a<br>b</a>", "[a](place #x)\n[b](place #x)"},
    {"a start tag ends the open link", "<a href=#x>a<a href=#y>b</a>c",
     "[a](place #x)[b](place #y)c"},
    {"neighbouring links stay apart", "<a href=#x>a</a><a href=#x>b</a>",
     "[a](place #x)[b](place #x)"},
    {"first href counts, case ignored", "<A HREF=#x href=#y>a</A>", "[a](place #x)"},
    {"references of the href", "<a href=\"#&#1073;&eacute\">b</a>", "[b](place #бé)"},
    {"legacy name before = stays", "<a href=\"?a=1&copy=2\">c</a>", "[c](place ?a=1&copy=2)"},
    {"Windows-1251 href", "<a href=\"#б\">b</a>", "[b](place #б)"},
    {"picture", "a <img src=\"p.png\" alt=\"a &amp; b\"> b", "a<picture p.png|a & b> b"},
    {"picture alone keeps its line", "<p>a</p><p><img src=p.png></p><p>b</p>",
     "a\n<picture p.png>\nb"},
    {"picture at the start and the end", "<p><img src=1.png></p>a<p><img src=2.png>",
     "<picture 1.png>\na\n<picture 2.png>"},
    {"img without src", "a<img alt=x>b", "ab"},
    {"sound", "<audio src=s.mp3></audio><audio><source src=t.ogg><source src=u.mp3></audio>",
     "<sound s.mp3><sound t.ogg><sound u.mp3>"},
    {"video", "<video src=v.mp4><source src=w.webm></video>", "<video v.mp4><video w.webm>"},
    {"source of a picture element", "<picture><source srcset=a.webp><img src=a.png></picture>",
     "<picture a.png>"},
    {"link to a sound file", "<a href=\"snd/a.wav\">play</a>",
     "<file snd/a.wav>[play](file snd/a.wav)"},
    {"link to a file with a fragment", "<a href=\"x.pdf#p2\">pdf</a>",
     "<file x.pdf#p2>[pdf](file x.pdf#p2)"},
    {"a cut tag has no link", "a<a href=#x", "a"},
    {"in a script no link", "<script><a href=#x>s</a></script>t", "t"},
};

TEST(HtmlLinks, Cases) {
    for (const Case& c : kCases) {
        RichText rich;
        HtmlToRichText(W(c.html), rich);
        EXPECT_EQ(Show(rich), c.shown) << c.name;
    }
}

// The kind is read from the href alone. The ending counts only in the path: "a.php?x=1.png" stays
// unresolved although its query ends like a picture, and "../snd/b.WAV?x#y" is a file whatever
// follows the path. Blanks around the href and the case of the ending make no difference.
TEST(HtmlLinks, KindOfHref) {
    const struct {
        const char* href;
        LinkKind kind;
    } cases[] = {
        {"#a", LinkKind::kUnresolved},
        {"a.htm", LinkKind::kUnresolved},
        {"dir/a.HTML#x", LinkKind::kUnresolved},
        {"a", LinkKind::kUnresolved},
        {"a.php?x=1.png", LinkKind::kUnresolved},
        {"https://a", LinkKind::kExternal},
        {"ftp://a", LinkKind::kExternal},
        {" http://a ", LinkKind::kExternal},
        {"data:image/png,x", LinkKind::kText},
        {"file:///a.htm", LinkKind::kText},
        {"//host/a", LinkKind::kText},
        {"  ", LinkKind::kText},
        {"a.mp3", LinkKind::kFile},
        {"../snd/b.WAV?x#y", LinkKind::kFile},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOfHref(c.href), c.kind) << c.href;
}

TEST(HtmlLinks, TextWithoutLinksKeepsItsRunsAndHtml) {
    // The runs and the HTML of a text without links are those made before links were kept.
    const RichText rich = HtmlToRichText(W("<b>a</b> <a name=x>b</a><i>c</i>"));
    // The three runs are "a ", "b" and "c". A named anchor without an href must not set a link
    // number, and a failed count ends the test before the later checks.
    ASSERT_EQ(rich.runs.size(), 3U);
    EXPECT_TRUE(rich.links.empty());
    EXPECT_TRUE(rich.refs.empty());
    // The blank between the two elements belongs to the run before it, so it lands inside the bold
    // element.
    EXPECT_EQ(RichTextToHtml(rich), "<b>a </b>b<i>c</i>");
}

TEST(HtmlLinks, ReusedResultStartsAfresh) {
    RichText rich;
    HtmlToRichText(W("<a href=#x>a</a><img src=p.png>"), rich);
    HtmlToRichText(W("b"), rich);
    EXPECT_TRUE(rich.links.empty() && rich.media.empty() && rich.refs.empty());
    // A number left over from the first conversion would point into a list of links that is now
    // empty.
    EXPECT_EQ(rich.runs[0].link, 0U);
}

TEST(HtmlLinks, ResolvedTargetIsKept) {
    RichText rich = HtmlToRichText(W("<a href=#x>a</a>"));
    // Setting a target also turns the kind into an article, while the href as written must stay
    // readable beside it.
    rich.SetTarget(rich.links[0], "Альфа");
    EXPECT_EQ(rich.links[0].kind, LinkKind::kArticle);
    EXPECT_EQ(rich.TargetOf(rich.links[0]), "Альфа");
    EXPECT_EQ(rich.HrefOf(rich.links[0]), "#x");
}

// The text as stretches of one link (its href, or none), neighbouring stretches of one href
// joined, and the media points' sources: what the parts of a text joined must give as the whole.
struct Flat {
    std::vector<std::pair<std::string, std::string>> stretches;  // href ("" none), text
    std::vector<std::string> media;
    // Can be called for one part after another. Stretches are joined by href and not by link
    // number, because the numbers start again in each part. Two neighbouring links with the same
    // href would become one stretch, so the text under test gives each link its own.
    void Add(const RichText& rich) {
        for (const RichText::Run& run : rich.runs) {
            const std::string href =
                run.link ? std::string(rich.HrefOf(rich.links[run.link - 1])) : std::string();
            if (!stretches.empty() && stretches.back().first == href)
                stretches.back().second += rich.TextOf(run);
            else
                stretches.emplace_back(href, std::string(rich.TextOf(run)));
        }
        for (const RichText::Media& m : rich.media) media.emplace_back(rich.SrcOf(m));
    }
};

// The parts of a long text each hold their own links and points; a link cut by the end of a
// part goes on as the first link of the next, with its href.
TEST(HtmlLinks, InPartsEachPartHoldsItsLinks) {
    // Each paragraph is 57 to 65 bytes of source and has its own href and picture name, so a lost,
    // doubled or swapped piece changes the comparison.
    std::string html;
    for (int k = 0; k < 200; ++k)
        html += "<p>w" + std::to_string(k) + " <a href=\"#t" + std::to_string(k) + "\">link text " +
                std::to_string(k) + "</a><img src=\"p" + std::to_string(k) + ".png\"></p>";
    Flat whole;
    whole.Add(HtmlToRichText(html));
    // Without this count the comparisons below could pass on two equally incomplete results.
    ASSERT_EQ(whole.media.size(), 200U);
    // The sizes run from far below one paragraph to many paragraphs, so cuts are asked for at very
    // different places.
    for (size_t partBytes : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
        Flat joined;
        RichText scratch;
        HtmlToRichTextInParts(html, scratch, partBytes, [&](const RichText& part, bool) {
            // A link number must be valid within its own part. A failed ASSERT here leaves only
            // the lambda, so that part is not added and the comparisons after it fail too.
            for (const RichText::Run& run : part.runs) ASSERT_LE(run.link, part.links.size());
            for (const RichText::Media& m : part.media) {
                ASSERT_LT(m.line, part.lines.size());
                // The offset may equal the size of the text, as a point can stand after the last
                // character.
                EXPECT_LE(m.at, part.text.size());
            }
            joined.Add(part);
        });
        EXPECT_EQ(joined.stretches, whole.stretches) << partBytes;
        EXPECT_EQ(joined.media, whole.media) << partBytes;
    }
}

// A permalink alone on its line (a glossary's "¶" before the definition) goes with its line, so
// the article does not begin with a line the reader shows empty; a line holding a picture or
// other text stays, and a break of the source inside the article stays.
TEST(HtmlLinks, APermalinksLineGoesWithIt) {
    struct Case {
        const char* html;
        const char* plain;  // the lines left, "|" between them
    };
    const Case cases[] = {
        {"<a href=\"#t\">¶</a><p>Text.</p>", "Text."},
        {"<p>Text.</p><p><a href=\"#t\">¶</a></p>", "Text."},
        {"<p>One.</p><p> <a href=\"#t\">¶</a> </p><p>Two.</p>", "One.|Two."},
        {"<a href=\"#t\">¶</a> see<p>Text.</p>", "¶ see|Text."},
        {"<p>One.<br><br>Two.</p>", "One.||Two."},
    };
    for (const Case& c : cases) {
        RichText rich = HtmlToRichText(W(c.html));
        // The kind is set by hand, since the conversion alone leaves "#t" unresolved and only
        // links of this kind are to take their line with them.
        for (RichText::Link& link : rich.links) link.kind = LinkKind::kSelf;
        DropSelfLinkLines(rich);
        std::string plain = RichTextToPlain(rich);
        for (char& ch : plain)
            if (ch == '\n') ch = '|';
        EXPECT_EQ(plain, c.plain) << c.html;
    }
    // The picture shares the line with the permalink, so neither the number of lines nor the point
    // may change.
    RichText pictured = HtmlToRichText(W("<a href=\"#t\">¶</a><img src=\"a.png\"><p>Text.</p>"));
    for (RichText::Link& link : pictured.links) link.kind = LinkKind::kSelf;
    const size_t lines = pictured.lines.size();
    DropSelfLinkLines(pictured);
    EXPECT_EQ(pictured.lines.size(), lines);
    ASSERT_EQ(pictured.media.size(), 1u);
    EXPECT_EQ(pictured.SrcOf(pictured.media[0]), "a.png");
}

// A label of the table of abbreviations marked inside a link stays the link's text.
TEST(HtmlLinks, AMarkedLabelKeepsItsLink) {
    const Abbreviations table = ParseAbbreviations("уст.\tустаревшее\n");
    RichText rich = HtmlToRichText(W("см. <a href=\"#x\"><i>уст. </i>слово</a>"));
    long marked = 0;
    ASSERT_TRUE(MarkLabels(rich, table, marked));
    std::vector<std::pair<std::string, uint32_t>> runs;
    for (const RichText::Run& run : rich.runs) runs.emplace_back(rich.TextOf(run), run.link);
    // The run "уст. " is split at the end of the label, and both pieces as well as the next word
    // must carry link number 1; a split that forgot the number would cut the link in the middle.
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, uint32_t>>{
                        {"см. ", 0}, {"уст.", 1}, {" ", 1}, {"слово", 1}}));
}

TEST(PlainToRichText, KeepsNoLinks) {
    RichText rich;
    PlainToRichText(W("<a href=#x>a</a><img src=p.png>"), rich);
    EXPECT_TRUE(rich.links.empty() && rich.media.empty());
    // The tags are ordinary characters here and come back unchanged.
    EXPECT_EQ(RichTextToPlain(rich), "<a href=#x>a</a><img src=p.png>");
}

}  // namespace
}  // namespace dravik
