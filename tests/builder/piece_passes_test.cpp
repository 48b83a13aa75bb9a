// The one-scan replacements of the text roads against the plain sequence they stand for:
// NormaliseSourcePlain, MarkArticles and FinishOutput, each replacement over the whole text in
// turn.
#include "builder/piece_passes.h"

#include <gtest/gtest.h>

#include <random>

#include "builder/output_types.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "convert/html_to_text.h"
#include "references.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

const std::string S(kStartPlaceholder), E(kEndPlaceholder);

BuildRequest Request(int type, const std::string& start, const std::string& end) {
    BuildRequest r;
    r.name = W("Словарь");
    r.startMarker = start;
    r.endMarker = end;
    r.outputType = type;
    return r;
}

class PiecePassesTest : public ::testing::Test {
  protected:
    // The piece through both forms, as the text road takes it; the two must agree to the byte.
    ::testing::AssertionResult Same(const std::string& piece, const BuildRequest& r,
                                    int position = 0, bool last = true) {
        const PiecePasses passes(r);
        QuietBuildProgress quiet;
        std::string plain = NormaliseSourcePlain(piece, r, dir.Path() / "plain");
        std::string fused = passes.Normalise(piece, dir.Path() / "fused");
        if (plain != fused)
            return ::testing::AssertionFailure() << "normalised: " << Show(fused) << " instead of "
                                                 << Show(plain) << " from " << Show(piece);
        if (test::Slurp(dir.Path() / "plain") != test::Slurp(dir.Path() / "fused"))
            return ::testing::AssertionFailure() << "scratch file differs for " << Show(piece);
        const long plainCount = MarkArticles(plain, r.outputType, piece.size(), quiet);
        const long fusedCount = MarkArticles(fused, r.outputType, piece.size(), quiet);
        if (plainCount != fusedCount) return ::testing::AssertionFailure() << "article count";
        plain = FinishOutput(std::move(plain), r, position, last);
        fused = passes.Finish(std::move(fused), position, last);
        if (plain != fused)
            return ::testing::AssertionFailure() << "finished: " << Show(fused) << " instead of "
                                                 << Show(plain) << " from " << Show(piece);
        return ::testing::AssertionSuccess();
    }
    // FinishOutput of any text, placeholders and all, against the fused form.
    ::testing::AssertionResult SameFinish(const std::string& text, const BuildRequest& r,
                                          int position, bool last) {
        const std::string plain = FinishOutput(text, r, position, last);
        const std::string fused = PiecePasses(r).Finish(text, position, last);
        if (plain == fused) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << Show(fused) << " instead of " << Show(plain) << " from " << Show(text);
    }
    static std::string Show(const std::string& s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                out += static_cast<char>(c);
            } else {
                static const char* const kHex = "0123456789abcdef";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
        return out + "\"";
    }
    test::TempDir dir;
};

constexpr int kTextTypes[] = {Table, Csv, Dsl};

TEST_F(PiecePassesTest, HardCasesGiveThePlainSequencesBytes) {
    struct Case {
        std::string piece, start, end;
    } cases[] = {
        // Ordinary pieces, with and without a body, a piece's first and last rows.
        {"<html><body><p><b>h</b> text</p><p><b>g</b> more</body>tail", "<p><b>", "</b>"},
        {"", "<p><b>", "</b>"},
        {"<p><b>", "<p><b>", "</b>"},
        {"</b>", "<p><b>", "</b>"},
        {"no markers at all, \"quoted\" (\"x\") \"", "<p><b>", "</b>"},
        // Markers that overlap the rules and the placeholders, or hold quotes, tabs, line ends.
        {"a\"b\" c \"d\"", "\"", "\" "},
        {"x\t\ty\tz", "\t", "y"},
        {"a\r\nb\r\n\r\nc", "\r\n", "\r"},
        {"a\rb\nc\r\n", "\n", "\r"},
        {"{%@%@%}{%#%#%}x{%@x", "{%", "%}"},
        {"{%@<b>%@%}h</b>{%#&amp;%#%}", "@", "#"},
        {"<br>a<BR>b<br >c", "<br>", "r>"},
        {"<B>h</B> t <b >x</b >", "<b", "</B"},
        {W("<p>ЖУК</p> жук: Жук"), W("жук"), W(": ж")},
        {"  two  blanks   three    four", "  ", " "},
        {" \r\n \r\n\r\n  \r\n", " \r\n", "\r\n "},
        // "<!--" and "-->" made into "<br>{{" and "}}", and what the later rules make of them.
        {"<!-- c --><!---->h<!--<br>-->", "<!--", "-->"},
        {"<!--%@%@%}x-->", "{", "}"},
        {"<b>h</b><!-- <i>x</i> -->", "<b>", "</b>"},
        // Tags that one rule makes and another takes, entities and the strip's runs.
        {"<a b>x</a><a href=1>y</a><p class=z>q</p><li>one<li x>two", "<p", "</a>"},
        {"&lt;b&gt; &quot;x&quot; &amp;lt; [lt] [p] &#171;a&#187;", "&lt;", "&gt;"},
        {"<td>a</td><tr>b</tr><table x>c</table>", "<td>", "</td>"},
        {"<sub>1</SUB><sup x>2</sup><u>3</u><i x>4</i>", "<sub>", "</sup>"},
        {"{%@<x>%@%}h{%#<y>%#%}", "<x>", "<y>"},
        {"<body><p><b>h</b>x</body>after<body>", "<body>", "</body>"},
        {"a</BODY>b<body x>c</body>d<body", "<b", "</b>"},
        {"a</body>b<body", "<p", "</p>"},
        {"<b ody>x</body", "<i", "</i>"},
        {"\"<br>\"\r\n\" \"\r\n", "<br>", "\"\r\n"},
        {" \"h\",\"b\" ", "\",\"", " \""},
        {"a;b>c&d<e", ";", ">"},
    };
    for (const Case& c : cases)
        for (int type : kTextTypes)
            for (int position : {0, 1})
                for (bool last : {false, true})
                    EXPECT_TRUE(Same(c.piece, Request(type, c.start, c.end), position, last))
                        << "type " << type << " markers " << Show(c.start) << " " << Show(c.end);
}

TEST_F(PiecePassesTest, FinishOfAnyTextGivesThePlainSequencesBytes) {
    const std::string texts[] = {
        "",
        S,
        E + S + E,
        "a \r\n" + S + " \r\n" + E + "  x",
        "{%@%@%" + E + "}{" + S + "%#%#%}",
        "<br><br > <br>\"\r\n \"\r\n",
        "    \r\r\n\n \"",
        S + "<br>    " + E + "\t" + S,
    };
    for (const std::string& t : texts)
        for (int type : kTextTypes)
            for (const auto& end : {std::string("</b>"), std::string("\"q\""), E, S + "x"})
                for (int position : {0, 3})
                    for (bool last : {false, true})
                        EXPECT_TRUE(SameFinish(t, Request(type, "<b>", end), position, last))
                            << "type " << type;
}

// When the strip cannot write its scratch file the text keeps its markup and every entity rule
// applies: the fused form takes the same turn.
TEST_F(PiecePassesTest, AFailedStripGivesThePlainSequencesBytes) {
    const std::filesystem::path nowhere = dir.Path() / "missing" / "tz00";
    for (int type : {Csv, Dsl}) {
        const BuildRequest r = Request(type, "<b>", "</b>");
        const std::string piece = "<b>h</b> &amp;lt; uml; &quot;a&quot; <i>x</i>;";
        EXPECT_EQ(PiecePasses(r).Normalise(piece, nowhere),
                  NormaliseSourcePlain(piece, r, nowhere));
    }
}

// The pieces a text is made of: the rules' own finds and what they make, the placeholders and
// pieces of them, quotes, line ends, letters in both cases.
const std::vector<std::string>& Fragments() {
    static const std::vector<std::string> fragments = [] {
        std::vector<std::string> f = {
            "\t",   " ",     "  ",   "\r",    "\n",     "\r\n",  "\"",     "<",       ">",
            "&",    ";",     "[",    "]",     "{",      "}",     "%",      "@",       "#",
            "{%@",  "%@%}",  "{%#",  "%#%}",  S,        E,       "<br>",   "<BR>",    "<!--",
            "-->",  "-",     "<b>",  "</b>",  "<B ",    "<p>",   "<body>", "</body>", "a",
            "b",    "B",     "r",    "x",     "(",      ")",     ".",      ",",       ":",
            "<a ",  "</a>",  "&lt;", "&gt;",  "[lt]",   "[p]",   "&quot;", "uml;",    "\x93",
            "<sub", "</SUP", "<li>", "</td>", "&#171;", "&amp;", W("Ж"),   W("ж"),    "|",
        };
        for (const TextRule& r : OutputOf(Csv).convertRules) f.emplace_back(r.find);
        for (const TextRule& r : OutputOf(Dsl).convertRules) f.emplace_back(r.find);
        for (const TextRule& r : HtmlToTextRules().tags) f.emplace_back(r.find);
        return f;
    }();
    return fragments;
}

std::string Glue(std::mt19937& rng, int most) {
    const auto& f = Fragments();
    std::uniform_int_distribution<size_t> pick(0, f.size() - 1);
    std::uniform_int_distribution<int> count(0, most);
    std::string s;
    for (int k = count(rng); k > 0; --k) s += f[pick(rng)];
    return s;
}

TEST_F(PiecePassesTest, RandomPiecesAndMarkersGiveThePlainSequencesBytes) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 1500; ++round) {
        const std::string piece = Glue(rng, 24);
        std::string start = Glue(rng, 3), end = Glue(rng, 3);
        if (start.empty()) start = "<b>";
        if (end.empty()) end = "</b>";
        const int type = kTextTypes[round % 3];
        const int position = (round / 3) % 2;
        ASSERT_TRUE(Same(piece, Request(type, start, end), position, round % 5 != 0))
            << "round " << round << " type " << type << " markers " << Show(start) << " "
            << Show(end);
    }
}

// The chain by itself, on rules made of the same fragments, compared as text or exactly: each
// rule's finds and makings overlap the others' in every way.
TEST(RuleChain, RandomRulesGiveThePlainSequencesBytes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<RuleChain::Rule> rules;
        for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; --k)
            rules.push_back(
                {Glue(rng, 2), Glue(rng, 2), (rng() & 1) != 0u ? Compare::Text : Compare::Exact});
        const RuleChain chain(rules);
        std::string text = Glue(rng, 30);
        std::string plain = text;
        chain.ApplyPlain(plain);
        std::string fused = text;
        chain.Apply(fused);
        ASSERT_EQ(fused, plain) << "round " << round;
        std::string out;
        chain.Apply(text, out);
        ASSERT_EQ(out, plain) << "round " << round;
    }
}

// The scan takes 32 places at a time by the classes of each place's first three bytes, and the
// last places of a text one by one: each find placed at every offset of a long text (across
// the ends of the blocks, in the last bytes, after a near miss) is found where the search for
// it alone finds it, and the chain makes the plain sequence's bytes. The chains hold finds of
// one, two and three bytes or more, as text and exactly, and more than eight bytes to begin
// with (classes shared).
TEST(RuleChain, FindsAtEveryPlaceOfALongText) {
    const std::vector<std::vector<RuleChain::Rule>> chains = {
        {{"<body", "", Compare::Text}, {"</body>", "", Compare::Text}},
        {{"\t", "   ", Compare::Exact}, {"<p><b>", S, Compare::Text}, {"</b>", E, Compare::Text}},
        {{"\r\n", " ", Compare::Exact},
         {"\r", " ", Compare::Exact},
         {"  ", " ", Compare::Exact},
         {" \r\n", "\r\n", Compare::Exact},
         {S, "\r\n", Compare::Exact}},
        {{"ab", "x", Compare::Exact}, {"aB", "y", Compare::Text}, {"abc", "z", Compare::Exact}},
        {{"<i>", "[i]", Compare::Text},
         {"<i ", "[i]<", Compare::Text},
         {"&lt;", "[lt]", Compare::Exact},
         {"[p]", "<br>", Compare::Exact},
         {"\"", "\x93", Compare::Exact},
         {"(\"", "(\x93", Compare::Exact},
         {"x", "X", Compare::Exact},
         {W("ж"), W("Ж"), Compare::Text},
         {"q;", "Q", Compare::Exact},
         {"#1", "", Compare::Exact},
         {"%%", "%", Compare::Exact},
         {"\xfe\xffz", "", Compare::Exact}},
    };
    // Filler that holds no find's byte, and near misses of each find (all but its last byte).
    const std::string filler(40, '.');
    for (size_t c = 0; c < chains.size(); ++c) {
        const RuleChain chain(chains[c]);
        std::vector<std::string> finds;
        for (const RuleChain::Rule& r : chains[c]) {
            finds.push_back(r.find);
            std::string other = r.find;  // in the other case, where that is the same as text
            for (char& ch : other)
                ch = static_cast<char>(
                    r.cmp == Compare::Text ? ToUpperByte(static_cast<unsigned char>(ch)) : ch);
            finds.push_back(other);
        }
        for (const std::string& find : finds)
            for (size_t at = 0; at < 100; ++at)
                for (const std::string& tail : {std::string(), std::string("."), filler}) {
                    const std::string miss = find.size() > 1 ? find.substr(0, find.size() - 1) : "";
                    std::string text = std::string(at, '.') + miss + "." + find + tail;
                    text = text.substr(0, at + miss.size() + 1 + find.size() + tail.size());
                    size_t expected = std::string::npos;
                    for (const RuleChain::Rule& r : chains[c])
                        expected = std::min(expected, Find(text, r.find, r.cmp));
                    ASSERT_EQ(chain.Find(text), expected)
                        << "chain " << c << " find " << find.size() << " bytes at " << at;
                    std::string plain = text, fused = text;
                    chain.ApplyPlain(plain);
                    chain.Apply(fused);
                    ASSERT_EQ(fused, plain) << "chain " << c << " at " << at;
                }
        // Long texts of the fragments, every place found in turn.
        std::mt19937 rng(static_cast<unsigned>(c));
        for (int round = 0; round < 200; ++round) {
            const std::string text = Glue(rng, 120);
            for (size_t from = 0; from <= text.size(); from += 7) {
                size_t expected = std::string::npos;
                for (const RuleChain::Rule& r : chains[c])
                    expected = std::min(expected, Find(text, r.find, r.cmp, from));
                ASSERT_EQ(chain.Find(text, from), expected) << "chain " << c << " round " << round;
            }
            std::string plain = text, fused = text;
            chain.ApplyPlain(plain);
            chain.Apply(fused);
            ASSERT_EQ(fused, plain) << "chain " << c << " round " << round;
        }
    }
}

// The roads' own chains are the fused ones for ordinary markers; markers of many different
// letters, or a very long one, leave the chain of the source to the plain sequence, with the
// same bytes.
TEST_F(PiecePassesTest, OrdinaryMarkersAreFusedManyLettersAreNot) {
    for (int type : kTextTypes) EXPECT_TRUE(PiecePasses(Request(type, "<p><b>", "</b>")).Fused());
    std::string letters;
    for (char c = 'a'; c <= 'z'; ++c) letters += c;
    const std::string many = letters + W("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    const BuildRequest r = Request(Dsl, many, "</b>");
    EXPECT_FALSE(PiecePasses(r).Fused());
    EXPECT_TRUE(Same("<b>" + many + "</b> " + many + " x", r));
    // A long marker that nearly matches everywhere is left to the plain, linear search.
    const std::string nearly = std::string(999, 'a') + "b";
    const BuildRequest longMarker = Request(Table, nearly, "</b>");
    EXPECT_FALSE(PiecePasses(longMarker).Fused());
    EXPECT_TRUE(Same(std::string(5000, 'A') + nearly + "</b>", longMarker));
}

}  // namespace
}  // namespace dravik
