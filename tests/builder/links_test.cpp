// Links of the source written as the outputs' links: anchors found and resolved to headings,
// and each output's form of a link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/build_check.h"
#include "builder/link_targets.h"
#include "builder/unicode_road.h"
#include "convert/link_text.h"
#include "formats/unicode/unicode_writers.h"
#include "test_support.h"

namespace dravik {
namespace {

// The row of the Unicode outputs that writes `output`'s text file.
const UnicodeOutputForm* RowOf(UnicodeOutput output) {
    return &UnicodeOutputAt(UnicodeOutputRow(output == UnicodeOutput::Dsl   ? "dsl"
                                             : output == UnicodeOutput::Csv ? "csv"
                                                                            : "table"));
}

using test::Slurp;
using test::W;

// The articles of a small source as a merge of "a.htm" and "b.htm" with its contents writes
// them ("<a name=FILE>" before each file's text), both files holding an anchor "x".
LinkTargets MergedTargets() {
    LinkTargets t;
    t.AddPreface(
        W("<h1>Словарь</h1><a name=\"top\"></a><p>вступление <span id=\"intro\">"
          "</span>текст<a name=a>"));
    t.AddArticle("alpha", W("<p><b id=\"alpha\">alpha</b> first <a name=\"x\"></a>text"));
    t.AddArticle("beta", W("<p><b>beta</b> <h2 id='sec'>second</h2>&nbsp;\r\n<a name=b>"));
    t.AddArticle("gamma", W("<p><b>gamma</b> third <span ID=\"x\">here</span>"));
    t.AddArticle("Ёлка", W("<p><b>Ёлка</b> <a name=\"ёл\"></a>дерево <i id=tail></i>"));
    t.Finish();
    return t;
}

TEST(LinkTargets, EachHrefLeadsToTheArticleThatHoldsItsAnchor) {
    const LinkTargets targets = MergedTargets();
    const struct {
        const char* href;
        LinkKind kind;
        const char* target;
    } cases[] = {
        {"#alpha", LinkKind::kArticle, "alpha"},
        {"#sec", LinkKind::kArticle, "beta"},
        {"#x", LinkKind::kArticle, "alpha"},       // the first anchor of the name
        {"b.htm#x", LinkKind::kArticle, "gamma"},  // the one in file b's text
        {"dir/a.html#x", LinkKind::kArticle, "alpha"},
        {"c.htm#sec", LinkKind::kArticle, "beta"},      // no file c: anywhere
        {"b.htm", LinkKind::kArticle, "gamma"},         // the merge's anchor before b's text
        {"a.htm", LinkKind::kArticle, "alpha"},         // an anchor after the preface's text
        {"#%D1%91%D0%BB", LinkKind::kArticle, "Ёлка"},  // percent-encoded UTF-8
        {"#ёл", LinkKind::kArticle, "Ёлка"},
        {"#intro", LinkKind::kNowhere, ""},  // the preface is no article
        {"#top", LinkKind::kNowhere, ""},
        {"#tail", LinkKind::kNowhere, ""},  // after the last article's text
        {"#X", LinkKind::kNowhere, ""},     // ids are case-sensitive
        {"#gamma", LinkKind::kNowhere, ""},
        {"#", LinkKind::kText, ""},
    };
    for (const auto& c : cases) {
        RichText rich = HtmlToRichText(W(std::string("<a href=\"") + c.href + "\">t</a>"));
        ASSERT_EQ(rich.links.size(), 1U) << c.href;
        LinkCount count;
        targets.Resolve("delta", rich, count);
        EXPECT_EQ(rich.links[0].kind, c.kind) << c.href;
        EXPECT_EQ(rich.TargetOf(rich.links[0]), c.target) << c.href;
        EXPECT_EQ(count.nowhere, c.kind == LinkKind::kNowhere ? 1U : 0U) << c.href;
    }
}

TEST(LinkTargets, ALinkToItsOwnArticleAndTheFirstOfThoseToNone) {
    const LinkTargets targets = MergedTargets();
    RichText rich = HtmlToRichText(
        W("<a href=#sec>¶</a> <a href=#no1>a</a> <a href=#no2>b</a> <a href=http://x>c</a>"));
    LinkCount count;
    targets.Resolve("beta", rich, count);
    EXPECT_EQ(rich.links[0].kind, LinkKind::kSelf);
    EXPECT_EQ(rich.links[3].kind, LinkKind::kExternal);
    EXPECT_EQ(count.nowhere, 2U);
    EXPECT_EQ(count.example, "#no1");
    EXPECT_EQ(count.exampleHeading, "beta");
    LinkCount sum;
    sum.Add(LinkCount{});
    sum.Add(count);
    sum.Add(LinkCount{1, "#later", "gamma"});
    EXPECT_EQ(sum.nowhere, 3U);
    EXPECT_EQ(sum.example, "#no1");
}

// An article whose links are resolved by hand: to "beta", to itself, to none, outside.
RichText LinkedArticle() {
    RichText rich = HtmlToRichText(
        W("see <a href=#b>beta</a>, <a href=#b2><b>the</b> second</a> <a href=#self>¶</a>"
          "<a href=#none>gone</a>; <a href=\"http://x.org/?a=1&amp;b\">site</a>"));
    rich.SetTarget(rich.links[0], "beta");
    rich.SetTarget(rich.links[1], "C# \"1\" & 50%?");
    rich.links[2].kind = LinkKind::kSelf;
    rich.links[3].kind = LinkKind::kNowhere;
    return rich;
}

TEST(LinkForms, StarDictAndMdictHtml) {
    const RichText rich = LinkedArticle();
    EXPECT_EQ(RichTextToHtml(rich, HtmlLinkForm{"bword://"}),
              "see <a href=\"bword://beta\">beta</a>, <a href=\"bword://C%23 &quot;1&quot; "
              "&amp; 50%25%3F\"><b>the </b>second</a> gone; "
              "<a href=\"http://x.org/?a=1&amp;b\">site</a>");
    EXPECT_TRUE(RichTextToHtml(rich, HtmlLinkForm{"entry://"})
                    .starts_with("see <a href=\"entry://beta\">beta</a>"));
    // Without a form the links are their text, and the HTML is as it was.
    EXPECT_EQ(RichTextToHtml(rich), "see beta, <b>the </b>second ¶gone; site");
    // A link over a line break is closed before it and opened again after it.
    RichText lines = HtmlToRichText(W("<a href=#b>a<br>b</a>"));
    lines.SetTarget(lines.links[0], "beta");
    EXPECT_EQ(RichTextToHtml(lines, HtmlLinkForm{"bword://"}),
              "<a href=\"bword://beta\">a</a><br><a href=\"bword://beta\">b</a>");
}

TEST(LinkForms, HtmlInPartsGivesTheWholeHtml) {
    std::string html;
    for (int k = 0; k < 60; ++k)
        html += "<p>w" + std::to_string(k) + " <a href=#t" + std::to_string(k % 3) + "><i>link " +
                std::to_string(k) + "</i> text</a> <a href=#s>¶</a>and <b>bold</b>";
    auto resolve = [](RichText& rich) {
        for (RichText::Link& l : rich.links) {
            const std::string href(rich.HrefOf(l));
            if (href == "#s")
                l.kind = LinkKind::kSelf;
            else if (href == "#t1")
                rich.SetTarget(l, "one");
            else if (href == "#t2")
                l.kind = LinkKind::kNowhere;
        }
    };
    const HtmlLinkForm form{"bword://"};
    RichText whole = HtmlToRichText(html);
    resolve(whole);
    const std::string want = RichTextToHtml(whole, form);
    ASSERT_NE(want.find("<a href=\"bword://one\"><i>link 1 </i>text</a> "), std::string::npos)
        << want;
    for (size_t partBytes : {size_t{1}, size_t{5}, size_t{33}, size_t{400}}) {
        std::string got;
        HtmlInParts toHtml(form);
        RichText scratch;
        HtmlToRichTextInParts(html, scratch, partBytes, [&](const RichText& part, bool on) {
            resolve(const_cast<RichText&>(part));
            toHtml.Add(part, on, got);
        });
        // A link cut by a part is closed there and opened again: the same text and links.
        std::string joined = got;
        for (const std::string cut : {"</a><a href=\"bword://one\">", "</i><i>", "</b><b>"})
            for (size_t at; (at = joined.find(cut)) != std::string::npos;)
                joined.erase(at, cut.size());
        std::string wanted = want;
        for (const std::string cut : {"</i><i>", "</b><b>"})
            for (size_t at; (at = wanted.find(cut)) != std::string::npos;)
                wanted.erase(at, cut.size());
        EXPECT_EQ(joined, wanted) << partBytes;
    }
}

TEST(LinkForms, DslAndDictd) {
    const RichText rich = LinkedArticle();
    std::string dsl;
    const AppendLinkText escape = [](std::string_view t, std::string& out) {
        out += DslEscapeText(t);
    };
    for (const RichText::Run& run : rich.RunsOf(rich.lines[0]))
        if (!AppendDslLink(rich, rich.lines[0], run, escape, dsl)) dsl += rich.TextOf(run);
    EXPECT_EQ(dsl,
              "see [ref]beta[/ref], the second ([ref]C\\# \"1\" & 50%?[/ref]) gone; "
              "site ([url]http://x.org/?a=1&b[/url])");
    EXPECT_EQ(RichTextToPlainWithLinks(rich),
              "see {beta}, the second {C# \"1\" & 50%?} gone; site");
    // The link's text as the heading, letter case aside, is the link alone.
    RichText same = HtmlToRichText(W("<a href=#x>Ёлка</a>"));
    same.SetTarget(same.links[0], "ЁЛКА");
    EXPECT_EQ(RichTextToPlainWithLinks(same), "{ЁЛКА}");
}

// A DSL card written a part at a time writes a link whole in its part, closing the formats
// held from the part before.
TEST(LinkForms, DslInPartsAsTheWholeCard) {
    const std::string html =
        W("<b>bold</b><a href=#b>beta</a> <b>x</b> <a href=#b><i>Beta</i></a>.<b>y</b>");
    auto resolve = [](RichText& rich) {
        for (RichText::Link& l : rich.links) rich.SetTarget(l, "beta");
    };
    RichText whole = HtmlToRichText(html);
    resolve(whole);
    UnicodeWriter once(UnicodeOutput::Dsl);
    once.Add("h", whole);
    EXPECT_EQ(once.Body(),
              "h\r\n\t[m1][b]bold[/b][ref]beta[/ref] [b]x [/b][ref]beta[/ref].[b]y[/b][/m]\r\n");
    // Parts that cut no link (a link cut by a part is written in each part it has text in).
    for (size_t size : {size_t{4}, size_t{1} << 16}) {
        UnicodeWriter parts(UnicodeOutput::Dsl);
        RichText scratch;
        parts.Begin("h");
        HtmlToRichTextInParts(html, scratch, size, [&](const RichText& p, bool on) {
            resolve(const_cast<RichText&>(p));
            parts.Part(p, on);
        });
        parts.End();
        if (size == 4) {
            EXPECT_NE(parts.Body().find("[b]bold[/b][ref]"), std::string::npos) << parts.Body();
            continue;
        }
        EXPECT_EQ(parts.Body(), once.Body()) << size;
    }
}

// An article too long to be held whole (many pages) is converted a part at a time: its links are
// looked up part by part.
TEST(LinksInParts, ALongArticlesLinksAreResolved) {
    test::TempDir dir;
    test::RecordingProgress progress;
    std::string source = "<html><body><p><b>alpha</b> ";
    const std::string link = "text <a href=\"#b\">beta</a> and <a href=\"#none\">no</a>. ";
    size_t links = 0;
    while (source.size() < (size_t{3} << 20)) {
        source += link;
        ++links;
    }
    source += "\r\n<p><b><a name=b></a>beta</b> second</body></html>";
    for (UnicodeOutput output : {UnicodeOutput::Dsl}) {
        UnicodeBuildRequest r;
        r.writerOutput = RowOf(output);
        r.dsl.encoding = DslEncoding::Utf8;
        r.name = "L";
        r.startMarker = "<p><b>";
        r.endMarker = "</b>";
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        r.viewText = source;
        r.review = false;
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        const std::string dsl = Slurp(dir / "s.dsl");
        size_t refs = 0;
        for (size_t at = dsl.find("[ref]beta[/ref]"); at != std::string::npos;
             at = dsl.find("[ref]beta[/ref]", at + 1))
            ++refs;
        EXPECT_EQ(refs, links);
        EXPECT_EQ(result.scan.links.nowhere, links);
    }
}

class LinksBuildTest : public ::testing::Test {
  protected:
    UnicodeBuildRequest Request(UnicodeOutput output) {
        UnicodeBuildRequest r;
        r.writerOutput = RowOf(output);
        r.dsl.encoding = DslEncoding::Utf8;
        r.name = "Словарь";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        return r;
    }
    test::TempDir dir, win;
    test::RecordingProgress progress;
};

const std::string kLinked =
    W("<html><body>\r\n<p><b>alpha</b> see <a href=\"#beta\">beta</a> and <a href=\"#gamma\">"
      "gamma</a>\r\n<p><b><a name=\"beta\"></a>beta</b> second <a href=\"#beta\">¶</a> "
      "<a href=\"#d\">the fourth</a>\r\n<p><b>delta</b> <span id=d></span>fourth "
      "<a href=\"#nil\">nil</a>\r\n</body></html>");

TEST_F(LinksBuildTest, DslLinksAndTheCountOfLinksToNoArticle) {
    UnicodeBuildRequest r = Request(UnicodeOutput::Dsl);
    r.viewText = kLinked;
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    const std::string dsl = Slurp(dir / "s.dsl");
    const std::string body = dsl.substr(dsl.find("\r\n\r\n") + 4);
    EXPECT_EQ(body,
              "alpha\r\n\t[m1]see [ref]beta[/ref] and gamma[/m]\r\n"
              "beta\r\n\t[m1]second the fourth ([ref]delta[/ref])[/m]\r\n"
              "delta\r\n\t[m1]fourth nil[/m]\r\n");
    EXPECT_EQ(result.scan.links.nowhere, 2U);
    const std::vector<std::string> check = CheckUnicodeBuild(r, result);
    EXPECT_NE(std::find(check.begin(), check.end(),
                        "Ссылок, которые не ведут ни к одной статье: 2, например «#gamma» в "
                        "статье «alpha»"),
              check.end());
    // The table keeps the text, and looks nothing up.
    UnicodeBuildRequest t = Request(UnicodeOutput::Table);
    t.viewText = kLinked;
    const UnicodeBuildResult table = BuildUnicode(t, progress);
    EXPECT_EQ(Slurp(dir / "s.txt"),
              "alpha\tsee beta and gamma\nbeta\tsecond ¶ the fourth\ndelta\tfourth nil\n");
    EXPECT_EQ(table.scan.links.nowhere, 0U);
}

// A page as documentation tools write it: each heading in a section whose id the links name, a
// permalink "¶" beside the heading. The permalinks go from the headings, the links lead to them.
TEST_F(LinksBuildTest, PermalinksOfTheHeadingsGo) {
    UnicodeBuildRequest r = Request(UnicodeOutput::Dsl);
    r.startMarker = "<h2>";
    r.endMarker = "</h2>";
    const std::string page =
        W("<html><body><section id=\"alpha\">\r\n<h2>alpha<a class=\"headerlink\" href=\"#alpha\">"
          "¶</a></h2><p>first, see <a href=\"#beta\">beta</a></p></section>\r\n"
          "<section id=\"beta\">\r\n<h2>beta<a class=\"headerlink\" href=\"#beta\">¶</a></h2>"
          "<p>second <a href=\"#alpha\">back</a> <dfn id=\"t\">term<a href=\"#t\">¶</a></dfn></p>"
          "</section></body></html>");
    for (int jobs : {1, 4}) {
        r.viewText = page;
        r.jobs = jobs;
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        const std::string dsl = Slurp(dir / "s.dsl");
        EXPECT_EQ(dsl.substr(dsl.find("\r\n\r\n") + 4),
                  "alpha\r\n\t[m1]first, see [ref]beta[/ref][/m]\r\n"
                  "beta\r\n\t[m1]second back ([ref]alpha[/ref]) term[/m]\r\n")
            << jobs;
        EXPECT_EQ(result.scan.links.nowhere, 0U);
    }
}

// A source cut into pieces resolves its links as the whole does: an anchor in a later piece.
TEST_F(LinksBuildTest, LinksAcrossPieces) {
    UnicodeBuildRequest whole = Request(UnicodeOutput::Dsl);
    whole.viewText = kLinked;
    BuildUnicode(whole, progress);
    const std::string want = Slurp(dir / "s.dsl");
    for (size_t size = 5; size < kLinked.size(); size += 29) {
        PieceStore store(win.Path(), size);
        const int pieces = store.Split(kLinked);
        UnicodeBuildRequest split = Request(UnicodeOutput::Dsl);
        const std::string view = store.LoadPiece(1);
        split.viewText = view;
        split.store = &store;
        split.pieceCount = pieces;
        split.curPiece = 1;
        split.jobs = 3;
        const UnicodeBuildResult s = BuildUnicode(split, progress);
        ASSERT_EQ(Slurp(dir / "s.dsl"), want) << "piece size " << size;
        EXPECT_EQ(s.scan.links.nowhere, 2U);
    }
}

// A source of many megabytes is read for its anchors a batch of chunks at a time, the anchors of
// one batch added while the next is read: a link finds an anchor many batches before or behind
// it, and a permalink beside a far heading goes, for every number of workers.
TEST_F(LinksBuildTest, LinksOverManyBatchesOfChunks) {
    std::string page = "<html><body>\r\n";
    page += "<p><b>first</b> <a name=\"top\"></a>to <a href=\"#far\">the last</a>\r\n";
    const std::string filler(1000, 'x');
    for (int i = 0; i < 7000; ++i)
        page += "<p><b>w" + std::to_string(i) + "</b> " + filler + "\r\n";
    page +=
        "<p><b>last<a href=\"#far\">¶</a></b> <span id=far></span>back to "
        "<a href=\"#top\">the start</a> and <a href=\"#nil\">nil</a>\r\n</body></html>";
    page = W(page);
    UnicodeBuildRequest r = Request(UnicodeOutput::Dsl);
    for (int jobs : {1, 2, 3}) {
        r.viewText = page;
        r.jobs = jobs;
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        const std::string dsl = Slurp(dir / "s.dsl");
        const std::string body = dsl.substr(dsl.find("\r\n\r\n") + 4);
        EXPECT_TRUE(body.starts_with("first\r\n\t[m1]to the last ([ref]last[/ref])[/m]\r\n"))
            << jobs;
        EXPECT_TRUE(
            body.ends_with("last\r\n\t[m1]back to the start ([ref]first[/ref]) and nil[/m]\r\n"))
            << jobs;
        EXPECT_EQ(result.scan.links.nowhere, 1U) << jobs;
    }
}

}  // namespace
}  // namespace dravik
