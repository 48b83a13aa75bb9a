/*
 * Checks a conversion that turns HTML into text with "<br>" as its line mark, by way of a scratch
 * file. Fixed inputs pin down single rules, the scratch file is read to see the stage between
 * stripping and the last replacements, and an unusable path shows what is left when the strip
 * cannot run. Reference spells the same conversion out as whole-text passes, and generated texts
 * are run through both, with and without the strip.
 */
#include "convert/html_to_text.h"

#include <gtest/gtest.h>

#include <random>

#include "convert/strip_markup.h"
#include "test_support.h"
#include "text/compare.h"

namespace dravik {
namespace {
using test::W;

class HtmlToTextTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path scratch = dir / "tz00";
};

TEST_F(HtmlToTextTest, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<HTML><BODY BGCOLOR=white><P>One<BR>Two</BODY></HTML>", "<br>One<br>Two"},
        {"a</body>b", "ab"},  // no "<body": nothing is cut
        {"<p class=x>Text</p>", "<br>Text"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "<br>a | b | <br>"},
        {"<ul><li>one<li class=z>two</ul>", "<br>\x95one<br>\x95two"},
        {"&lt;b&gt;", "<b>"},
        {"AT&T builds", "AT"},
        {"a; b > c", "a b  c"},
        {"&laquo;word&raquo;", "word"},
        {"[p]x", "<br>x"},
        {"", ""},
        {"<a b>x", "x"},  // "<a " leaves "<b>", which the next rule removes
        {"<A HREF=#z>Link</A> <B>b</B><I>i</I><u>u</u><br/>", "Link biu"},
        {"<div class=d>a</div><DIV>b</pre>", "<br>a<br><br>b<br>"},
        {W("<body x=1>Ж<b>Ё</b></BODY>tail"), W("ЖЁ")},
        // A "<body" that no ">" ends: the text from "<body" on stays, the strip takes the
        // tag up to the ";".
        {"x<body no end; y", " y"},
        {"<body no end", ""},
    };
    // Named references such as "&laquo;" vanish here because the strip runs before the entity rows
    // can see them; "&lt;" and "&gt;" survive because they are turned into bracketed marks first.
    // In "AT&T builds" no semicolon ends the strip that starts at "&", so the rest of the text is
    // lost. All rows share one scratch path, so text of an earlier row must not show up in a later
    // one.
    for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.in, scratch), c.out) << c.in;
}

TEST_F(HtmlToTextTest, ScratchFileHoldsTheStrippedText) {
    EXPECT_EQ(HtmlToText("<p>a<i>b</i>&amp;c;d", scratch), "<br>abcd");
    // The file holds the text after the strip but before the last pass, so the paragraph mark is
    // still "[p]". The reference is gone as a whole, and the lone semicolon after "c" is dropped
    // too.
    EXPECT_EQ(test::Slurp(scratch), "[p]abcd");
}

// Without a scratch file the strip step is skipped and the entity rows do their work.
TEST_F(HtmlToTextTest, FailedStripKeepsMarkupAndConvertsEntities) {
    // The directory "no" is not created, so the scratch file cannot be opened for writing.
    auto missing = dir / "no" / "tz00";
    EXPECT_EQ(HtmlToText("<p>a&nbsp;b<u>c</u>", missing), "<br>a b<u>c</u>");
    EXPECT_EQ(HtmlToText("&laquo;x&raquo; &#151; &copy;&amp;", missing), "\xABx\xBB \x97 \xA9&");
    // The accent rows match just the tail of a reference: in "&eacute;" the part "acute;" becomes
    // an apostrophe, and "&e" stays in front of it. The ligature row likewise leaves the "&"
    // before "Ae".
    EXPECT_EQ(HtmlToText("&eacute;&ouml;&Aelig;&quot;", missing), "&e'&o\\:&Ae\"");
    EXPECT_EQ(HtmlToText("&lt;i&gt;", missing), "<i>");
    EXPECT_EQ(HtmlToText("x<body no end", missing), "<body no end");
}

// The conversion as a plain sequence of whole-text passes, one per rule, in their order.
std::string Reference(std::string text, bool stripWorks) {
    // Cuts the text down to the body: everything before "<body" goes, then the tag up to its ">",
    // then everything from "</body>" on. "a<BODY x>b</body>c" becomes "b". The end tag is searched
    // for after the first cuts, so one that stands before the body has no effect, and without
    // "<body" nothing is cut.
    size_t body = Find(text, "<body", Compare::Text);
    if (body != std::string::npos) {
        text.erase(0, body);
        size_t close = text.find('>');
        text.erase(0, close == std::string::npos ? 0 : close + 1);
        size_t end = Find(text, "</body>", Compare::Text);
        if (end != std::string::npos) text.resize(end);
    }
    // The order of the rows is part of the result, since one row can produce input for a later
    // one. "<a p>" becomes "<p>" and then "[p]", but "<p a>" becomes "[p]<a>" after the row for
    // "<a>" has run, and that tag is left to the strip.
    const char* tags[][2] = {
        {"<a>", ""},       {"<a ", "<"},       {"</a>", ""},        {"<b>", ""},
        {"</b>", ""},      {"<i>", ""},        {"</i>", ""},        {"<p>", "[p]"},
        {"<p ", "[p]<"},   {"<br>", "[p]"},    {"<div>", "[p]"},    {"<div ", "[p]<"},
        {"</div>", "[p]"}, {"<table>", "[p]"}, {"<table ", "[p]<"}, {"</tr>", "[p]"},
        {"</td>", " | "},  {"</pre>", "[p]"},  {"<li>", "[p]\x95"}, {"<li ", "[p]\x95<"}};
    for (auto& r : tags) text = ReplaceAll(text, r[0], r[1], Compare::Text);
    text = ReplaceAll(text, "&lt;", "[lt]");
    text = ReplaceAll(text, "&gt;", "[gt]");
    if (stripWorks) text = StripBytes(text);
    // "&amp;" has to stay last. Without the strip, "&amp;quot;" ends as "&quot;"; were it replaced
    // first, the result would be a quotation mark.
    const char* entities[][2] = {
        {"&quot;", "\""},    {"[lt]", "<"},       {"[gt]", ">"},      {"&laquo;", "\xAB"},
        {"&raquo;", "\xBB"}, {"&#171;", "\xAB"},  {"&#187;", "\xBB"}, {"&#147;", "\x93"},
        {"&#148;", "\x94"},  {"&#132;", "\x84"},  {"&#150;", "\x96"}, {"&#151;", "\x97"},
        {"&sect;", "\xA7"},  {"&para;", "\xB6"},  {"&copy;", "\xA9"}, {"&reg;", "\xAE"},
        {"&#174;", "\xAE"},  {"&plusm;", "\xB1"}, {"&deg;", "\xB0"},  {"&not;", "\xAC"},
        {"&nbsp;", " "},     {"uml;", "\\:"},     {"acute;", "'"},    {"grave;", "`"},
        {"circ;", "^"},      {"tilde;", "~"},     {"oelig;", "oe"},   {"Oelig;", "Oe"},
        {"aelig;", "ae"},    {"Aelig;", "Ae"},    {"&amp;", "&"}};
    for (auto& r : entities) text = ReplaceAll(text, r[0], r[1]);
    return ReplaceAll(text, "[p]", "<br>");
}

// The conversion skips rules that cannot match; on many generated texts it still gives what
// the plain sequence of passes gives.
TEST_F(HtmlToTextTest, AgreesWithThePlainSequenceOfPasses) {
    // Besides whole tags the list holds pieces that form a tag once joined, as "<ta" and "ble>"
    // do, or once a row has removed something, as "<<a>b>" does when "<a>" is taken out. A rule
    // skipped too early because its tag is not in the input shows up on such texts.
    const std::vector<std::string> tokens = {
        "<a>",     "<A ",    "</a>",    "<b>",     "<B>",      "</b>",  "<i>",    "</I>",
        "<p>",     "<P ",    "<br>",    "<BR>",    "<div>",    "<div ", "</div>", "<table>",
        "<table ", "</tr>",  "</td>",   "</pre>",  "<li>",     "<li ",  "&lt;",   "&gt;",
        "&amp;",   "&quot;", "&laquo;", "&nbsp;",  "[p]",      "[lt]",  "[gt",    ";",
        ">",       "<",      "&",       "x",       " ",        "  ",    "\r\n",   "\xC6",
        "\xE6",    "uml;",   "<body>",  "</body>", "<BODY x>", "a",     "b",      "i",
        "p",       "l",      "d",       "/",       "<<",       "<a b>", "<<a>b>", "<a p>",
        "<p br>",  "<p li>", "<li p>",  "<a a b>", "t",        "r",     "e",      "<ta",
        "ble>"};
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) text += tokens[rng() % tokens.size()];
        EXPECT_EQ(HtmlToText(text, scratch), Reference(text, true)) << text;
        // Every eighth text, 500 in all, is also converted with the unusable path, so that the
        // entity rows meet references the strip would have removed.
        if (i % 8 == 0) {
            EXPECT_EQ(HtmlToText(text, dir / "no" / "tz00"), Reference(text, false)) << text;
        }
    }
}

}  // namespace
}  // namespace dravik
