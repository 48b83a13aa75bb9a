/*
 * Tests the reading of Windows-1251 HTML and plain text into RichText, whose lines index runs and
 * whose runs index one UTF-8 text. A table of small inputs is checked twice: Show() writes the
 * result as a string to compare with one written by hand, and a second reading of the same input
 * must give equal lines. Random input has no expected string, so there the two readings are
 * compared with each other. For conversion in parts, JoinedParts() glues the parts together in the
 * order they arrive and ExpectSameRichText() holds the outcome against the conversion done in one
 * go. The remaining tests cover the counters, the renderers, a sample file and the choice between
 * plain text and HTML.
 */
#include "convert/html_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert/html_entities.h"
#include "convert/html_text_reference.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// Lines joined with "\n"; a formatted run as "{b}text{/}", with b, i, u, _ (sub) and ^ (sup).
std::string Show(const RichText& rich) {
    std::string out;
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        // The line end goes before each line but the first, so an empty line between two others
        // shows as "\n\n" and an empty line left at the end would show as a trailing "\n".
        if (i > 0) out += '\n';
        for (const auto& run : rich.RunsOf(rich.lines[i])) {
            std::string marks;
            // Letter k stands for bit k of the format, so the order must follow the bits: format 1
            // gives "{b}", 3 gives "{bi}" and 16 gives "{^}".
            const char letters[] = "biu_^";
            for (int k = 0; k < 5; ++k)
                if (run.format & (1 << k)) marks += letters[k];
            // Marks are written for each run on its own. Two bold runs side by side show as
            // "{b}a{/}{b}b{/}", while two unformatted ones show as "ab", just like a single run.
            if (!marks.empty()) out += "{" + marks + "}";
            out += rich.TextOf(run);
            if (!marks.empty()) out += "{/}";
        }
    }
    return out;
}

// The input is a std::string and not a char pointer because one case holds a NUL byte in its
// middle and needs its length given.
struct Case {
    const char* label;
    std::string in;   // Windows-1251
    std::string out;  // UTF-8, as Show() writes it
};

// Each case is also read by the plain reference reading, which must agree.
const Case kCases[] = {
    // named references
    {"named with ;", "a&amp;b &lt;i&gt; &laquo;x&raquo;", "a&b <i> «x»"},
    {"legacy without ;", "&amp &copy2026 &ltx &eacutex", "& ©2026 <x éx"},
    {"longest legacy prefix", "&notit; &notin; &notin", "¬it; ∉ ¬in"},
    {"no legacy form without ;", "&alpha &alpha; &hellip &hellip;", "&alpha α &hellip …"},
    {"two code points", "&NotEqualTilde; &fjlig;", "\u2242\u0338 fj"},
    {"unknown names kept", "&foo; &; & x &&amp; AT&T", "&foo; &; & x && AT&T"},
    {"case matters", "&AMP; &Amp; &QUOT", "& &Amp; \""},
    {"nbsp is no blank", "a&nbsp; &nbsp;b", "a\u00A0 \u00A0b"},
    // numeric references
    {"decimal and hex", "&#1078;&#x416;&#X436;&#937", "жЖжΩ"},
    {"C1 read as Windows-1252", "&#151; &#128; &#x9f; &#129; &#157;", "— € Ÿ \u0081 \u009D"},
    {"bad numbers", "&#0; &#xD800; &#1114112; &#99999999999999999999;",
     "\uFFFD \uFFFD \uFFFD \uFFFD"},
    {"astral and nonchar", "&#128512; &#xFFFF;", "\U0001F600 \uFFFF"},
    {"no digits", "&#; &#x; &#xg; &# x", "&#; &#x; &#xg; &# x"},
    {"reference blanks collapse", "a&#32;&#9;&#10;&#13;b &NewLine;c", "a b c"},
    // text kept as it is
    {"; and > kept", W("а; б > в;; >>"), "а; б > в;; >>"},
    {"bare <", "a < b <3 <= c <", "a < b <3 <= c <"},
    {"odd tag openings", "a</ x>b</>c<?php x?>d<!x>e", "abcde"},
    {"end of text in openings", "x</", "x</"},
    {"tag cut by the end goes", "x<b class='y", "x"},
    {"quoted > in attribute", "<a title=\"a>b\" x='>'>link</a>", "link"},
    {"unquoted values", "<a href=x>y <p a=b=c>z", "y\nz"},
    {"Windows-1251 bytes", W("Ёж № «ы» — €"), "Ёж № «ы» — €"},
    {"byte 0x98 kept", "\x98", "\u0098"},
    {"NUL goes", std::string("a\0b", 3), "ab"},
    // formatting
    {"bold italic nested", "<b>a<i>b</i></b>c", "{b}a{/}{bi}b{/}c"},
    {"strong em u ins sub sup",
     "<strong>s</strong><em>e</em><u>u</u><ins>n</ins>H<sub>2</sub>x<sup>2</sup>",
     "{b}s{/}{i}e{/}{u}un{/}H{_}2{/}x{^}2{/}"},
    {"upper-case tags", "<B>A</B><I CLASS=x>I</I>", "{b}A{/}{i}I{/}"},
    {"nested same tag", "<b><b>x</b>y</b>z</b>w", "{b}xy{/}zw"},
    {"stray end tags", "</i></u>a", "a"},
    {"formatting across lines", "<b>a<p>b</b>c", "{b}a{/}\n{b}b{/}c"},
    {"blank goes with the text before", "<b>a </b>b<i> c</i>", "{b}a {/}b {i}c{/}"},
    // lines
    {"block tags", "<p>a</p><div>b</div><li>c<tr>d<h3>e</h3><dt>f<dd>g<blockquote>h</blockquote>i",
     "a\nb\nc\nd\ne\nf\ng\nh\ni"},
    {"hr and table", "a<hr>b<table><tr><td>c<td>d</table>e", "a\nb\nc d\ne"},
    {"br always breaks", "a<br>b<br><br>c<br/>d</br>e", "a\nb\n\nc\nd\ne"},
    {"empty blocks make no lines", "<p></p><p> </p><div><p>a</p></div><p><p>b", "a\nb"},
    {"no empty lines at the ends", "<br><br>a<br><br>", "a"},
    {"unknown tags go", "<span>a</span><font color=red>b</font><x-y>c", "abc"},
    // dropped contents
    {"comments", "a<!-- b -->c<!---->d<!-->e<!--->f<!-- x --!>g<!--a--->h", "acdefgh"},
    {"comment to the end", "a<!-- b", "a"},
    {"doctype and cdata", "<!DOCTYPE html>a<![CDATA[b]]>c",
     "ac"},  // the bogus comment ends at the first ">"
    {"script and style", "a<script>if (a<b) x='</p>';</script>b<STYLE>p{}</style >c", "abc"},
    {"script not ended by a longer name", "a<script>x</scripts>y</script>b", "ab"},
    {"script to the end", "a<script>x", "a"},
    {"script escaped by <!--", "a<script><!-- x </script>b", "ab"},
    {"script double escaped", "a<script><!--<script>x</script>y--></script>b<!-- z -->c", "abc"},
    {"script escape ends at -->", "a<script><!--<script></script>b</script>c", "ac"},
    {"script escape <!--> ends at once", "a<script><!-->x<script></script>y", "ay"},

    {"title noscript iframe", "<title>T</title>a<noscript>n</noscript>b<iframe>i</iframe>c", "abc"},
    {"textarea and xmp keep text", "<textarea>\n a&amp;<b></textarea><xmp>&amp;<i></xmp>",
     " a&<b>\n&amp;<i>"},
    {"plaintext to the end", "a<plaintext></plaintext><b>", "a\n</plaintext><b>"},
    // blanks
    {"blanks collapse", "  a \t\r\n b  \r\n", "a b"},
    {"no blank at line ends", "a <br> b <p> c </p>", "a\nb\nc"},
    {"blank around tags", "a <b> b </b> c", "a {b}b {/}c"},
    {"pre keeps blanks", "a <pre>\n x  y\r\n\tz\r\n</pre> b", "a\n x  y\n\tz\nb"},
    {"pre drops only the first line end", "<pre>\n\nx</pre>", "x"},
    {"pre after a tag keeps it", "<pre><b>\nx</b></pre>", "{b}x{/}"},
    {"pre and references", "<pre>a&#10;b&#13;c</pre>", "a\nb c"},
    {"lone CR in pre", "<pre>a\rb</pre>", "a\nb"},
    {"listing like pre", "<listing>\na  b</listing>", "a  b"},
    {"empty", "", ""},
};

// The parts of HtmlToRichTextInParts joined into one text: a line that goes on takes the next
// part's first line, its first run joined to the last one when their formats are the same (and
// so are their links: none, or one link cut by the part's end).
RichText JoinedParts(std::string_view in, size_t partBytes, bool plain = false) {
    RichText all, scratch;
    // True while the last line seen so far is still open, as told by the second argument of the
    // previous call. It starts false, so the first part always begins a new line.
    bool goesOn = false;
    std::string lastHref;  // of the last run: "" for none
    auto inParts = plain ? PlainToRichTextInParts : HtmlToRichTextInParts;
    // The callback runs once for each part, in text order. It must copy what it needs into "all",
    // because the parts are views of a buffer the conversion uses again: afterwards scratch is
    // expected to hold no text and no lines.
    inParts(in, scratch, partBytes, [&](const RichText& part, bool on) {
        EXPECT_TRUE(!part.lines.empty() || !on) << "a part that goes on holds a line";
        for (size_t i = 0; i < part.lines.size(); ++i) {
            // Just the first line of a part can carry on an open line; the lines after it follow a
            // real line end.
            const bool joined = i == 0 && goesOn;
            // A new line starts as an empty range at the end of the runs. Its endRun is moved once
            // its runs are in, so a line without runs keeps firstRun equal to endRun.
            if (!joined) all.lines.push_back({all.runs.size(), all.runs.size()});
            bool first = true;
            for (const RichText::Run& run : part.RunsOf(part.lines[i])) {
                const size_t at = all.text.size();
                all.text += part.TextOf(run);
                // The "=" keeps a link with an empty address apart from no link at all: the first
                // gives "=", the second "".
                const std::string href =
                    run.link ? "=" + std::string(part.HrefOf(*part.LinkOf(run))) : std::string();
                // Link numbers count from 1 within a part, with 0 for none. A link cut by the end
                // of a part comes back as link 1 of the next, so a run with link 2 is a different
                // link even when its address is the same.
                const bool sameLink = href == lastHref && (run.link == 0 || run.link == 1);
                lastHref = href;
                // A run is extended only across a cut: it must be the first run of a continued
                // line and begin where the last run's text ended. Merging more freely would hide
                // runs that the conversion wrongly split inside one part. Example: "wo" and "rd"
                // from two parts, both without format, become one run "word".
                if (joined && first && !all.runs.empty() && all.runs.back().end == at &&
                    all.runs.back().format == run.format && sameLink &&
                    all.lines.back().endRun == all.runs.size()) {
                    all.runs.back().end = all.text.size();
                } else {
                    // Offsets are taken in the joined text, not in the part: a run of 4 bytes
                    // added when 10 are already there becomes 10 to 14. Its link is not carried
                    // over, as the later comparison looks at text, formats and ranges but not at
                    // links.
                    all.runs.push_back({at, all.text.size(), run.format});
                }
                first = false;
            }
            // Done for joined lines too, since a continued line may have gained runs that its old
            // endRun does not cover.
            all.lines.back().endRun = all.runs.size();
        }
        goesOn = on;
    });
    // The last part must close its line. With no part delivered at all, goesOn keeps its first
    // value and this holds as well.
    EXPECT_FALSE(goesOn);
    EXPECT_TRUE(scratch.text.empty() && scratch.lines.empty());
    // Unlike text and lines, the two counters are not emptied between parts. After the last one
    // they must hold the totals of the whole input, which is why they are read here and not summed
    // up in the callback.
    all.numericReferences = scratch.numericReferences;
    all.hiddenText = scratch.hiddenText;
    return all;
}

// The assertions here end this function but not its caller, so callers that loop must check
// HasFatalFailure() themselves to stop at the first difference.
void ExpectSameRichText(const RichText& got, const RichText& want, const std::string& where) {
    ASSERT_EQ(Show(got), Show(want)) << where;
    // Show() cannot tell one unformatted run "ab" from the two runs "a" and "b", so the number of
    // runs is compared separately, and below it the range of runs of each line.
    ASSERT_EQ(got.runs.size(), want.runs.size()) << where;
    ASSERT_EQ(got.lines.size(), want.lines.size()) << where;
    for (size_t k = 0; k < got.lines.size(); ++k) {
        ASSERT_EQ(got.lines[k].firstRun, want.lines[k].firstRun) << where;
        ASSERT_EQ(got.lines[k].endRun, want.lines[k].endRun) << where;
    }
    ASSERT_EQ(got.numericReferences, want.numericReferences) << where;
    ASSERT_EQ(got.hiddenText, want.hiddenText) << where;
}

TEST(HtmlToRichText, Cases) {
    for (const Case& c : kCases) EXPECT_EQ(Show(HtmlToRichText(c.in)), c.out) << c.label;
}

TEST(HtmlToRichText, ReferenceReadingAgreesOnTheCases) {
    for (const Case& c : kCases)
        EXPECT_EQ(reference::LinesOf(HtmlToRichText(c.in)), reference::HtmlToLines(c.in))
            << c.label;
}

// Every name of the table, with and (where it has one) without its ";", between text.
TEST(HtmlToRichText, EveryNamedReference) {
    for (size_t i = 0; i < kHtmlEntityCount; ++i) {
        const HtmlEntity& e = kHtmlEntities[i];
        std::string expected(e.utf8);
        // &Tab; and &NewLine; stand for blanks, and outside pre a blank becomes one space. The "x"
        // and the "." around it keep that space from being dropped at a line end.
        if (expected == "\t" || expected == "\n") expected = " ";
        // No ";" is added here, because the names in the table carry their own where they have
        // one. The "." then ends a name that has none without being read as part of it.
        EXPECT_EQ(RichTextToPlain(HtmlToRichText("x&" + std::string(e.name) + ".y")),
                  "x" + expected + ".y")
            << e.name;
    }
}

TEST(HtmlToRichText, CountsNumericReferences) {
    // The three are &#1;, &#x2 without its ";" and &#937;. A named reference does not count, nor
    // does "&#;", which has no digits and stays text.
    EXPECT_EQ(HtmlToRichText("&#1; &#x2 &amp; &#; &#937;").numericReferences, 3u);
}

// One RichText used for article after article gives what a fresh one gives.
TEST(HtmlToRichText, ReusedResultStartsAfresh) {
    RichText rich;
    HtmlToRichText("<b>long bold text</b><br>and more &#937; lines<p>x", rich);
    // The second input is shorter, has one run and no numeric reference, so a run or a count left
    // from the first would show in the checks below.
    HtmlToRichText("<i>y</i>", rich);
    EXPECT_EQ(Show(rich), "{i}y{/}");
    EXPECT_EQ(rich.numericReferences, 0u);
    EXPECT_EQ(rich.runs.size(), 1u);
}

// Random articles made of the pieces the tokenizer turns on, read by both.
TEST(HtmlToRichText, AgreesWithTheReferenceOnRandomArticles) {
    const char* pieces[] = {
        "<",       ">",           "&",           ";",
        "#",       "x",           "/",           "=",
        "\"",      "'",           " ",           "\t",
        "\r",      "\n",          "-",           "!",
        "?",       "a",           "Z",           "1",
        "9",       "\xE6",        "\x98",        std::string_view("\0", 1).data(),
        "<b>",     "</b>",        "<i>",         "</i>",
        "<sub>",   "<sup>",       "</sup>",      "<p>",
        "</p>",    "<br>",        "<pre>",       "</pre>",
        "<td>",    "<script>",    "</script>",   "<style>",
        "</style", "<textarea>",  "</textarea>", "<xmp>",
        "</xmp>",  "<plaintext>", "<!--",        "-->",
        "--!>",    "<!",          "&amp",        "&amp;",
        "&not",    "&notin;",     "&#",          "&#x",
        "&#151",   "&#0;",        "&#10;",       "&#13;",
        "&nbsp;",  "&Tab;",       "<a href='",   "<B CLASS=",
        "<title>", "</title>",    "<hr/>",       "</ br>",
        "</>"};
    // The fixed seed makes a failing round come back on the next run. The standard fixes the
    // numbers of the engine but not those of the distributions, so another standard library may
    // build other articles.
    std::mt19937 rng(12345);
    // Both bounds are included: pick needs the "- 1" to stay inside the array, and a length of 0
    // gives an empty article.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string in;
        for (size_t n = length(rng); n > 0; --n) {
            const size_t k = pick(rng);
            // The NUL piece looks like an empty C string, and += would append nothing for it. It
            // is recognised by its first char and pushed as one byte.
            if (pieces[k][0] == '\0')
                in.push_back('\0');
            else
                in += pieces[k];
        }
        ASSERT_EQ(reference::LinesOf(HtmlToRichText(in)), reference::HtmlToLines(in)) << in;
        // Conversion in parts is tried on every eighth article to save time. As 8 and 5 share no
        // factor, all sizes from 1 to 5 come up: rounds 0, 8, 16, 24 and 32 give 1, 4, 2, 5 and 3.
        if (round % 8 == 0) {
            ExpectSameRichText(JoinedParts(in, 1 + round % 5), HtmlToRichText(in), in);
            if (HasFatalFailure()) return;
        }
    }
}

// A long article converted in parts of any size gives, joined, the text of its conversion
// whole: on the cases above, with empty lines, pre and blanks at every place of a cut, and on
// long texts of formatted runs and of one run.
TEST(HtmlToRichText, InPartsOfAnySizeJoinsToTheWholeText) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const Case& c : kCases) inputs.emplace_back(c.label, c.in);
    inputs.emplace_back("empty lines between", "a<br><br><br>b<br><br>");
    inputs.emplace_back("empty lines first", "<br><br><p>a b<pre>\n\n\n x</pre>");
    inputs.emplace_back("a blank before a format", W("Жж <b>ы</b> <i>э &amp; ю</i> я  "));
    std::string runs, one;
    for (int i = 0; i < 3000; ++i) {
        // Each third step writes formatted runs and a line break, the two after it plain words, so
        // the text is a thousand lines of the form "bold it" and "word word".
        runs += i % 3 ? "word " : "<b>bold</b> <i>it</i><br>";
        // The line end in "text\r\n" is a mere blank outside pre, so all 3000 pieces fall into a
        // single run on a single line, and a cut has to fall inside that run.
        one += i % 7 ? "plain " : "text\r\n";
    }
    inputs.emplace_back("long formatted", runs);
    inputs.emplace_back("one long run", one);
    // Sizes differ on the two sides: "ж b " takes 4 bytes in Windows-1251 and 5 in UTF-8, so 40000
    // bytes of input become 50000 bytes of text.
    std::string words;
    while (words.size() < 40000) words += W("ж b ");
    inputs.emplace_back("a run longer than a step of the reading", "<i>" + words + "</i>x");
    for (const auto& [label, in] : inputs) {
        const RichText whole = HtmlToRichText(in);
        // Sizes 1 to 5 bring cuts close together, down to less than one two-byte letter. The
        // largest, 2^20, is more than any text here reaches.
        for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{17}, size_t{4096},
                            size_t{1} << 20}) {
            ExpectSameRichText(JoinedParts(in, size), whole,
                               label + ", parts of " + std::to_string(size));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(PlainToRichText, InPartsOfAnySizeJoinsToTheWholeText) {
    std::string lines;
    // Each fifth piece holds the three kinds of line end, CR LF, LF and a lone CR: four ends in a
    // row, thus three empty lines. Small parts put cuts among them.
    for (int i = 0; i < 2000; ++i) lines += i % 5 ? W("строка &#945; ") : "\r\n\r\n\n\r";
    for (const std::string& in : {std::string("\r\n\r\n a\r\n\r\nb c\r\n\r\n"),
                                  std::string("one line"), std::string(""), lines}) {
        RichText whole;
        PlainToRichText(in, whole);
        for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
            // The third argument makes JoinedParts() use the plain reader, under which "&#945;" is
            // still decoded and counted.
            ExpectSameRichText(JoinedParts(in, size, true), whole,
                               in.substr(0, 20) + ", parts of " + std::to_string(size));
            if (HasFatalFailure()) return;
        }
    }
}

// The sample glossary whole: the title and the comment of its head go, every ";" of its text
// stays, references and formatting come out as a reader shows them.
TEST(HtmlToRichText, SampleGlossary) {
    // The path starts from the test data directory given by the build, and goes two levels up to
    // the samples.
    const std::string source = test::Slurp(std::filesystem::path(DRAVIK_TEST_DATA) / ".." / ".." /
                                           "samples" / "glossary.htm");
    const RichText rich = HtmlToRichText(source);
    EXPECT_EQ(reference::LinesOf(rich), reference::HtmlToLines(source));
    const std::string text = RichTextToPlain(rich);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Библейский словарь");
    const std::string shown = Show(rich);
    for (const char* line :
         {"Небольшой пример словаря: каждая статья начинается с <p><b>, заголовок кончается </b>.",
          "{b}Авва {/}отец (арамейск.); так обращались к Богу в молитве. См. Отец.",
          "{b}Ад {/}место мучений; в Ветхом Завете «шеол», преисподняя.",
          "{b}Аминь {/}\"истинно\", \"да будет так\" — слово утверждения в конце молитвы.",
          "{b}Ангел {/}вестник; бесплотный дух, служащий Богу.\nАнгелы являлись"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    // These two strings come from the comment and the title in the head, which must not reach the
    // text.
    EXPECT_EQ(text.find("Пример исходного"), std::string::npos);
    EXPECT_EQ(text.find("(пример)"), std::string::npos);
    // Every ";" of the source but the head's and the references' reaches the text.
    size_t inSource = std::count(source.begin(), source.end(), ';');
    size_t references = 0;
    // An "&" counts as a reference when a ";" follows before any blank or "<". In "&amp; x" the
    // ";" comes first and it counts; in "a & b;" the blank comes first and it does not. With no
    // ";" left, find gives npos, which is less than nothing, so it does not count either.
    for (size_t at = source.find('&'); at != std::string::npos; at = source.find('&', at + 1))
        if (source.find(';', at) < source.find_first_of(" <", at)) ++references;
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), ';')),
              inSource - references - 1);  // the one in the meta tag's content
}

TEST(RichTextRender, PlainAndHtml) {
    const RichText rich = HtmlToRichText(
        W("<p><b>Ёж</b> &lt;x&gt; &amp; \"q\"<br><i>a<sup>2</sup></i><u>u</u><sub>n</sub></p>"));
    EXPECT_EQ(RichTextToPlain(rich), "Ёж <x> & \"q\"\na2un");
    // Runs are rendered one by one, each closing its own tags, so "<i>a<sup>2</sup></i>" comes
    // back with the italic closed and opened again around the "2". The blank after "Ёж" sits
    // inside the bold, as it belongs to the text before it. Lines are joined by <br> and the
    // paragraph itself is not written.
    EXPECT_EQ(RichTextToHtml(rich),
              "<b>Ёж </b>&lt;x&gt; &amp; &quot;q&quot;<br><i>a</i><i><sup>2</sup></i><u>u</u>"
              "<sub>n</sub>");
    EXPECT_EQ(RichTextToPlain(HtmlToRichText("")), "");
    EXPECT_EQ(RichTextToHtml(HtmlToRichText("a<br><br>b")), "a<br><br>b");
}

// The text a browser hides is counted (blanks aside), and only that: a doctype, a processing
// instruction or a bogus comment is no text, a textarea's and an xmp's text is shown.
TEST(HtmlToRichText, TextABrowserHidesIsCounted) {
    // Counts are of characters that are not blanks: " b c " gives 2, and "Жж Ё" gives 3 although
    // its letters take 6 bytes in UTF-8. In the escaped script the inner end tag is still content:
    // 4 for "<!--", 8 for "<script>", 9 for "</script>" and 1 for "x" make 22.
    struct {
        const char* label;
        std::string in, out;
        size_t hidden;
    } cases[] = {
        {"a comment", "a<!-- b c -->d", "ad", 2},
        {"a comment ended by --!>", "a<!--bc--!>d", "ad", 2},
        {"a comment to the end", "a<!-- bcd", "a", 3},
        {"script, style, title", "a<script>x<y</script><style>p{}</style><title>T t</title>b", "ab",
         3 + 3 + 2},
        {"a script's escaped end tag", "<script><!--<script></script>x</script>y", "y", 22},
        {"noscript, iframe, noembed, noframes",
         "<noscript>1</noscript><iframe>2</iframe><noembed>3</noembed><noframes>4</noframes>z", "z",
         4},
        {"no text: doctype, bogus comments, empty comments",
         "<!DOCTYPE html><?xml v?></ x><!--><!---><!---->a", "a", 0},
        {"shown: textarea, xmp", "<textarea><!--a--></textarea><xmp><!--b--></xmp>",
         "<!--a-->\n<!--b-->", 0},
        {"Windows-1251", W("<!--Жж Ё-->ж"), "ж", 3},
    };
    for (const auto& c : cases) {
        const RichText rich = HtmlToRichText(c.in);
        EXPECT_EQ(RichTextToPlain(rich), c.out) << c.label;
        EXPECT_EQ(rich.hiddenText, c.hidden) << c.label;
    }
    // The counter must start again from 0 with each conversion, also when the same RichText held
    // hidden text before.
    RichText reused = HtmlToRichText("<!--abc-->");
    HtmlToRichText("x", reused);
    EXPECT_EQ(reused.hiddenText, 0u);
}

TEST(PlainToRichText, OnlyDecimalReferencesDecoded) {
    // Among the references kept as text, 55296 is 0xD800, a surrogate, and 1114112 is 0x110000,
    // one past the last code point. &#151; becomes U+0097 itself here, where the HTML reader gives
    // a dash.
    struct {
        const char* label;
        std::string in, out;
        size_t references;
    } cases[] = {
        {"references from the load", "&#937;&#8776; x&#128512;", "Ω≈ x\U0001F600", 3},
        {"the rest kept", "&amp; <b>x</b> &#x416; &#937 &#0; &#55296; &#1114112;",
         "&amp; <b>x</b> &#x416; &#937 &#0; &#55296; &#1114112;", 0},
        {"C1 as written", "&#151;", "\u0097", 1},
        {"lines and blanks kept", "  a\t b \r\n\r\nc\rd\n", "  a\t b \n\nc\nd", 0},
        {"no empty lines at the ends", "\r\n\r\na\r\n\r\n", "a", 0},
        {"Windows-1251", W("Жж; > &"), "Жж; > &", 0},
    };
    for (const auto& c : cases) {
        RichText rich;
        PlainToRichText(c.in, rich);
        EXPECT_EQ(RichTextToPlain(rich), c.out) << c.label;
        EXPECT_EQ(rich.numericReferences, c.references) << c.label;
        // Tags are ordinary text to this reader, so even "<b>x</b>" must leave the format at 0.
        for (const auto& run : rich.runs) EXPECT_EQ(run.format, 0) << c.label;
    }
}

TEST(PlainToRichText, PlainTextSourceIsTxtWithoutHtmlOrBodyInItsHead) {
    // The tag begins at offset 4096, too far in to count as part of the head, so the file is still
    // taken as plain text.
    const std::string far = std::string(4096, 'x') + "<html>";
    // The ending is matched in any case and must be the last one, so "a.txt.htm" is not plain. An
    // empty .txt is plain, and "<htm" is too short to be the tag that would rule it out.
    struct {
        const char* name;
        std::string text;
        bool plain;
    } cases[] = {
        {"a.txt", "word <b>x</b>", true},
        {"a.TXT", "", true},
        {"a.txt", "x<HTML>", false},
        {"a.txt", "x <Body bgcolor=w>", false},
        {"a.txt", far, true},
        {"a.htm", "plain", false},
        {"a.txt.htm", "plain", false},
        {"a.txt", "<htm", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainTextSource(c.name, c.text), c.plain) << c.name << " " << c.text;
}

}  // namespace
}  // namespace dravik
