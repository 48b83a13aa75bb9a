/*
 * Checks the exact text NormaliseSource gives for small sources under the table, CSV and DSL
 * output types. Each test passes its source through Run, which wraps the type and the two markers
 * in a BuildRequest and names a scratch path in the fixture's temporary folder. Case tables
 * compare whole results, so the order of the replacements shows in the bytes, while the test of
 * the unended body tag mostly looks for words kept or cut.
 */
#include <gtest/gtest.h>

#include "builder/roads.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

const std::string S(kStartPlaceholder), E(kEndPlaceholder);

class NormaliseTest : public ::testing::Test {
  protected:
    std::string Run(const std::string& text, int type, const std::string& start = "<p><b>",
                    const std::string& end = "</b>") {
        BuildRequest r;
        r.outputType = type;
        r.startMarker = start;
        r.endMarker = end;
        return NormaliseSource(text, r, dir / "tz00");
    }
    test::TempDir dir;
};

TEST_F(NormaliseTest, TableKeepsMarkupAndCutsToBody) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<head>x</head><BODY bgcolor=white><P><B>h</b>t</body>after",
         "<BODY bgcolor=white>" + S + "h" + E + "t"},
        {"a</body>b", "a"},
        {"no body", "no body"},
        {"\t<p><b>h</b>", "   " + S + "h" + E},
        {W("<p><b>Ж</B>"), S + W("Ж") + E},
    };
    // Markers and body tags match in either case: "<P><B>" becomes S under the default "<p><b>". A
    // "</body>" cuts even without an opening tag, so "a</body>b" leaves "a".
    for (const Case& c : cases) EXPECT_EQ(Run(c.in, Table), c.out) << c.in;
    // Tabs become blanks before the markers are sought.
    EXPECT_EQ(Run("a\tb", Table, "\t", "b"), "a   " + E);
    // The start marker is replaced first.
    EXPECT_EQ(Run("xyz", Table, "xy", "yz"), S + "z");
}

TEST_F(NormaliseTest, CsvQuotes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {W("он сказал \"да\"."), W("он сказал ") + "\x93" + W("да") + "\x94."},
        {"\"a",
         "\x93"
         "a"},
        {"\r\n\"a\" b",
         "\r\n\x93"
         "a\x94 b"},
        {"(\"a\")",
         "(\x93"
         "a\x94)"},
        {"x\";\",\":\"-", "x\x94\x94,\x94:\x94-"},  // the text conversion then drops the ";"
        {"a\"b",
         "a\x93"
         "b"},
    };
    // The neighbours of a quote decide its form: before a blank, "." or ")" it closes as \x94, but
    // between two letters, as in a"b, it opens as \x93.
    for (const Case& c : cases) EXPECT_EQ(Run(c.in, Csv), c.out) << c.in;
}

TEST_F(NormaliseTest, DslTagsAndComments) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {W("<I>курсив</I>"), W("[i]курсив[/i]")},
        {"<b class=x>b</B>", "[b]b[/b]"},
        {"<SUB>2</sub><sup>3</SUP><u>u</u>", "[sub]2[/sub][sup]3[/sup][u]u[/u]"},
        {"<big>a<br>b", "a<br>b"},
        {"a<!-- note -->b", "a<br>{{ note }}b"},
    };
    // The markers "<h>" and "</h>" occur in none of the inputs, so "<b>" reaches the tag rules
    // instead of becoming a placeholder.
    for (const Case& c : cases) EXPECT_EQ(Run(c.in, Dsl, "<h>", "</h>"), c.out) << c.in;
}

// A "<body" that no ">" ends cuts nothing after it: the roads that convert to text keep what
// follows it as any text (the strip takes the unended tag up to its ";"), as the table keeps it.
TEST_F(NormaliseTest, ABodyTagWithoutItsEndKeepsTheTextAfterIt) {
    const std::string in = W("вступление<body bgcolor=white; <p><b>Аарон</b> брат");
    EXPECT_EQ(Run(in, Table), W("<body bgcolor=white; ") + S + W("Аарон") + E + W(" брат"));
    for (int type : {Csv, Dsl}) {
        const std::string out = Run(in, type);
        EXPECT_NE(out.find(W("Аарон")), std::string::npos) << type << ": " << out;
        EXPECT_NE(out.find(W(" брат")), std::string::npos) << type << ": " << out;
        EXPECT_EQ(out.find(W("вступление")), std::string::npos) << type << ": " << out;
    }
}

TEST_F(NormaliseTest, MarkerInsideATagIsLostForTextOutputs) {
    // The start marker takes the tag's own ">" with it and leaves "<p " without an end. The table
    // keeps that, while for CSV heading and text are both lost.
    EXPECT_EQ(Run("<p class=art>h</b>t", Table, "class=art>", "</b>"), "<p " + S + "h" + E + "t");
    EXPECT_EQ(Run("<p class=art>h</b>t", Csv, "class=art>", "</b>"), "<br>");
}

}  // namespace
}  // namespace dravik
