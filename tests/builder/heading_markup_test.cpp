// Headings that are the words themselves: a marker that ends inside a tag, and the blanks of a
// heading, as the Unicode road reads them.
#include "builder/heading_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builder/unicode_road.h"
#include "convert/html_text.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// The result is the offset of the "<" whose tag the marker leaves unclosed, or npos. In "</p><a
// class=..." the closed tag takes four bytes, so the open one starts at 4. A "<" with a blank
// behind it is text and opens nothing.
TEST(HeadingMarkup, AMarkerLeavesATagOpenWhenItsLastLessThanBeginsOne) {
    constexpr size_t none = std::string_view::npos;
    struct Case {
        const char* label;
        const char* marker;
        // The character that follows the marker in the text. It settles the case of a marker
        // ending in "<": with 'b' behind it "<p><" opens a tag at 3, while a blank, or '\0' for
        // the end of the text, leaves the sign as text.
        char next;
        size_t open;
    } cases[] = {
        {"an attribute's value begun", "<dt id=\"term-", 'a', 0},
        {"an attribute behind a closed tag", "</p><a class=\"headerlink\"", ' ', 4},
        {"a tag's name", "<p><b", '>', 3},
        {"an end tag", "</b", '>', 0},
        {"a comment", "<!--", ' ', 0},
        {"closed tags", "<p><b>", 'x', none},
        {"a less-than sign as text", "a < b", 'c', none},
        {"no markup", "term:", ' ', none},
        {"a last less-than, a letter behind the marker", "<p><", 'b', 3},
        {"a last less-than, a blank behind the marker", "x <", ' ', none},
        {"a last less-than at the end of the text", "x <", '\0', none},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenTagStart(c.marker, c.next), c.open) << c.label;
}

using Articles = std::vector<std::pair<std::string, std::string>>;  // heading, body's HTML

// Reads the text by both roads, whole articles and then headings with raw bodies converted one by
// one, and expects equal bodies. Every case that goes through here therefore tests the two
// scanners against each other as well.
Articles Scan(const std::string& text, const ArticleRules& rules) {
    Articles found;
    ScanArticles(text, rules, [&](std::string_view h, const RichText& body) {
        found.emplace_back(std::string(h), RichTextToHtml(body));
    });
    std::vector<std::string> headings;
    ScanHeadings(text, rules, [&](std::string_view h, std::string_view raw) {
        headings.emplace_back(h);
        RichText body;
        ConvertArticleBody(raw, rules, body);
        // The heading was added just before, so its index is size() - 1. With more headings than
        // articles, at() throws and fails the test instead of reading past the end; fewer headings
        // show in the size comparison below.
        EXPECT_EQ(RichTextToHtml(body), found.at(headings.size() - 1).second) << h;
    });
    EXPECT_EQ(headings.size(), found.size());
    return found;
}

// A glossary as documentation generators write it: the term's anchor in the <dt>, then a link
// to it with a mark.
const std::string kGlossary =
    W("<html><body><dl>\r\n"
      "<dt id=\"term-abstract-base-class\">abstract base class<a class=\"headerlink\" "
      "href=\"#term-abstract-base-class\" title=\"Permalink to this term\">¶</a></dt>"
      "<dd><p>Abstract base classes complement <em>duck-typing</em>.</p></dd>\r\n"
      "<dt id=\"term-argument\">argument<a class=\"headerlink\" href=\"#term-argument\" "
      "title=\"Permalink to this term\">¶</a></dt><dd><p>A value passed.</p></dd>\r\n"
      "</dl></body></html>\r\n");

// In the first row the start marker stops inside the id, so abstract-base-class"> is the rest of a
// tag and is dropped, and the heading is the visible text. The end marker stops inside the link's
// tag, whose href and title go the same way, and the body begins at the ¶.
TEST(HeadingMarkup, TheTextBehindAMarkerThatEndsInATagIsTheRestOfThatTag) {
    struct Case {
        const char* label;
        std::string text;
        // The start marker, then the end marker. With "> as the end marker the match falls inside
        // the <dt> itself, so the id's value becomes the heading and the visible term moves into
        // the body.
        ArticleRules rules;
        // Bodies are compared as HTML so that formatting shows: an <i> whose tag the end marker
        // cuts must still make its text italic, though its attributes are lost.
        Articles articles;
    } cases[] = {
        {"both markers end inside a tag",
         kGlossary,
         {"<dt id=\"term-", "<a class=\"headerlink\""},
         {{"abstract base class", "¶<br>Abstract base classes complement <i>duck-typing</i>."},
          {"argument", "¶<br>A value passed."}}},
        {"the end marker ends inside a formatting tag, which formats the body",
         W("<body><p><b>слово</b><i class=\"ex\" lang=\"ru\">пример</i> и текст"),
         {"<p><b>", "</b><i class=\"ex\""},
         {{"слово", "<i>пример </i>и текст"}}},
        {"the end marker is an end tag without its \">\"",
         W("<body><p><b>Аарон</b> брат<p><b>Авва</b> отец"),
         {"<p><b>", "</b"},
         {{"Аарон", "брат"}, {"Авва", "отец"}}},
        {"a tag the end marker closes: the marked value is the heading",
         kGlossary,
         {"<dt id=\"term-", "\">"},
         {{"abstract-base-class",
           "abstract base class¶<br>Abstract base classes complement "
           "<i>duck-typing</i>."},
          {"argument", "argument¶<br>A value passed."}}},
        {"a \"<\" at the marker's end and a tag's name behind it",
         W("<body>= <b>x</b>: икс\r\n= <b>y</b>: игрек"),
         {"= <", ":"},
         {{"x", "икс"}, {"y", "игрек"}}},
        {"a less-than sign of the marker's text opens no tag",
         W("<body>1 < один: меньше\r\n1 < два: тоже"),
         {"1 <", ":"},
         {{"один", "меньше"}, {"два", "тоже"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.text, c.rules), c.articles) << c.label;
}

// Runs of blanks, line breaks and paragraph ends inside a heading become one blank, in <pre> too:
// "x   y", an empty line and " z" give "x y z". A no-break space isn't folded, and the ordinary
// blank beside it stays as well.
TEST(HeadingMarkup, AHeadingIsTheTextABrowserShowsOnOneLine) {
    struct Case {
        const char* label;
        std::string text;
        // The fourth value, set in the last row alone, has the text read as plain: both blanks of
        // "Ад  <i>" and the tags remain, and "<b" is a heading instead of an open tag.
        ArticleRules rules;
        std::vector<std::string> headings;
    } cases[] = {
        {"lines and blanks of markup joined by one blank",
         W("<body><p><b>a<br><br>b</b> x<p><b>c <br> <br> d</b> y<p><b>e<p>\r\n\r\nf</b> z"),
         {"<p><b>", "</b>"},
         {"a b", "c d", "e f"}},
        {"the blanks of preformatted text",
         W("<body><h2><pre>x   y\r\n\r\n z</pre></h2> w"),
         {"<h2>", "</h2>"},
         {"x y z"}},
        {"a no-break space is no blank to fold",
         W("<body><p><b>a&nbsp; b</b> x"),
         {"<p><b>", "</b>"},
         {"a\xC2\xA0 b"}},
        {"plain text keeps its blanks and its markup",
         W("*Ад  <i>место</i>:  текст\r\n*<b:рай\r\n"),
         {"*", ":", false, true},
         {"Ад  <i>место</i>", "<b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> headings;
        // Only the headings are compared here; the bodies are still checked inside Scan, where
        // both roads have to agree.
        for (const auto& [h, body] : Scan(c.text, c.rules)) headings.push_back(h);
        EXPECT_EQ(headings, c.headings) << c.label;
    }
}

}  // namespace
}  // namespace dravik
