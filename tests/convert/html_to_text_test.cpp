#include "convert/html_to_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
using test::W;

class HtmlToTextTest : public ::testing::Test {
  protected:
    test::TempDir dir;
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
        {"<body no end", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.in, scratch), c.out) << c.in;
}

TEST_F(HtmlToTextTest, ScratchFileHoldsTheStrippedText) {
    EXPECT_EQ(HtmlToText("<p>a<i>b</i>&amp;c;d", scratch), "<br>abcd");
    EXPECT_EQ(test::Slurp(scratch), "[p]abcd");
}

// Without a scratch file the strip step is skipped and the entity rows do their work.
TEST_F(HtmlToTextTest, FailedStripKeepsMarkupAndConvertsEntities) {
    auto missing = dir / "no" / "tz00";
    EXPECT_EQ(HtmlToText("<p>a&nbsp;b<u>c</u>", missing), "<br>a b<u>c</u>");
    EXPECT_EQ(HtmlToText("&laquo;x&raquo; &#151; &copy;&amp;", missing), "\xABx\xBB \x97 \xA9&");
    EXPECT_EQ(HtmlToText("&eacute;&ouml;&Aelig;&quot;", missing), "&e'&o\\:&Ae\"");
    EXPECT_EQ(HtmlToText("&lt;i&gt;", missing), "<i>");
}

}  // namespace
}  // namespace dravik
