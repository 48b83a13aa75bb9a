// The markers proposed from one selected article, without a window.
#include "builder/suggest_markers.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// The proposals for the article that begins at the `nth` (from 0) occurrence of `articleStart`
// in `text` and runs to the next one (or the end), its first `skip` characters left out of the
// selection, with the text cut into pieces of `pieceSize`.
std::vector<MarkerProposal> Suggest(const std::string& text, std::string_view articleStart, int nth,
                                    size_t skip = 0, size_t pieceSize = 1 << 20) {
    // Positions here are byte offsets into the encoded text. The marker has to occur more than
    // `nth` times: the result of the search is used as an offset with no check behind it.
    size_t p = text.find(articleStart);
    // Each step searches from one byte past the last hit, so `nth` 0 keeps the first occurrence
    // and 2 gives the third.
    for (int i = 0; i < nth; ++i) p = text.find(articleStart, p + 1);
    size_t next = text.find(articleStart, p + 1);
    // The last article has no next start to stop at, so it runs to the end of the text and takes
    // in what stands behind it, such as the closing tags of the page.
    if (next == std::string::npos) next = text.size();
    const size_t from = p + skip;
    SuggestSource source;
    // The pieces are views into `text`, so the caller's string has to outlive the search. With the
    // default size the short texts of these tests make a single piece.
    for (size_t at = 0; at < text.size(); at += pieceSize)
        source.pieces.push_back(std::string_view(text).substr(at, pieceSize));
    // The index counts from 0. With pieces of 97 bytes and a selection at byte 200, the piece is
    // 200 / 97 = 2, it begins at byte 194, and `before` holds the 6 bytes between.
    source.piece = from / pieceSize;
    const size_t pieceStart = source.piece * pieceSize;
    source.before = std::string_view(text).substr(pieceStart, from - pieceStart);
    // The selection is cut from the whole text and not from its piece, so it may run over the
    // piece's end; `before`, in contrast, never reaches back past the piece's start.
    source.selected = std::string_view(text).substr(from, next - from);
    const std::atomic<bool> never{false};
    return SuggestMarkers(source, never);
}

// Eight articles behind a title and an introduction. "<p><b>" stands once in each article, while a
// bare "<b>" stands twice, at the heading and at a word of the text, and the introduction has a
// "<p>" with no bold behind it: the shorter markers are there to be the worse choice.
std::string Glossary() {
    std::string g =
        W("<html><head><title>Словарь</title></head><body>\r\n"
          "<h1>Словарь</h1>\r\n<p>Введение в словарь: статьи ниже.</p>\r\n");
    const char* heads[] = {"Аарон", "Авва", "Авель", "Авен, или Он", "Агарь", "Ад", "Адам", "Азот"};
    for (const char* h : heads)
        g += W(std::string("<p><b>") + h + "</b> слово о нём, <b>важное</b> и <i>Быт. 1:2</i>; " +
               "ещё одна фраза.</p>\r\n");
    return g + "</body></html>\r\n";
}

// A dictionary of plain text: an empty line, the headword on a line, the article indented.
std::string Indented() {
    std::string t;
    // Every second article has a pronunciation before its part of speech, so what follows the
    // headword in all six is just the line end and three blanks. That common part is the end
    // marker the test wants.
    bool pronounced = false;
    for (const char* h : {"append", "appendage", "apple", "apply", "appoint", "apron"}) {
        // An article ends in a line end and the next begins with one, which makes the empty line
        // between them. The first article has nothing before it, so six headwords give five
        // "\r\n\r\n".
        t += std::string("\r\n") + h + (pronounced ? "\r\n   [pron] _v." : "\r\n   _n.") +
             "\r\n   1) one; two\r\n   2) three\r\n";
        pronounced = !pronounced;
    }
    return t;
}

// The headword shares its line with the pronunciation, so the heading ends at " /" and not at the
// line end. As in the indented text, the first article has no empty line before it.
std::string Slashed() {
    std::string t;
    for (const char* h : {"again", "against", "age", "agent", "ago", "agree"})
        t += std::string("\r\n") + h + " /pron/\r\n" + W("перевод, слово") + "\r\n";
    return t;
}

// Each term stands in the id, in the visible text, in the link and in the sentence of its article.
// The first of these follows `<dt id="term-`, so the wanted pair takes the heading out of the
// attribute.
std::string Terms() {
    std::string t = "<dl>\n";
    for (const char* h : {"annotation", "argument", "attribute", "awaitable", "bytecode"})
        t += std::string("<dt id=\"term-") + h + "\">" + h +
             "<a class=\"headerlink\" href=\"#term-" + h + "\">#</a></dt><dd><p>About " + h +
             ". More text here.</p></dd>\n";
    return t + "</dl>\n";
}

// Only the first proposal is compared, so the order of the list is under test; what follows it may
// change freely.
TEST(SuggestMarkers, TheFirstProposalIsThePairACarefulUserChooses) {
    struct Case {
        const char* what;
        std::string text;
        std::string articleStart;
        int nth;
        // For the plain texts 2 steps over the line end that closes the previous article, so the
        // selection begins with the empty line and the first half of the start marker lies in
        // `before`.
        size_t skip;
        std::string start, end;
    } cases[] = {
        {"HTML, bold headings in paragraphs", Glossary(), "<p><b>", 3, 0, "<p><b>", "</b>"},
        {"HTML, the first article", Glossary(), "<p><b>", 0, 0, "<p><b>", "</b>"},
        {"plain text, the headword after an empty line", Indented(), "\r\n\r\n", 2, 2, "\r\n\r\n",
         "\r\n   "},
        {"plain text, the headword before its pronunciation", Slashed(), "\r\n\r\n", 1, 2,
         "\r\n\r\n", " /"},
        {"HTML, the heading in an attribute", Terms(), "<dt ", 2, 0, "<dt id=\"term-", "\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto proposals = Suggest(c.text, c.articleStart, c.nth, c.skip);
        ASSERT_FALSE(proposals.empty());
        EXPECT_EQ(proposals[0].startMarker, c.start);
        EXPECT_EQ(proposals[0].endMarker, c.end);
    }
}

// A selection a little off the article's edges: the markup before a heading left out of it, or
// the next article's start marker taken into it.
TEST(SuggestMarkers, ASelectionOffTheArticlesEdgesStillFindsThePair) {
    const std::string text = Glossary();
    // The third article is taken, so there are articles on both sides of the selection.
    const size_t article = text.find(W("<p><b>Авель"));
    const size_t next = text.find("<p><b>", article + 1);
    struct Case {
        const char* what;
        // Offsets are counted from "<p><b>", which is six bytes: +6 starts at the heading's first
        // letter, +3 behind "<p>" but before "<b>", and next + 6 takes the whole next start marker
        // into the selection.
        size_t from, to;
    } cases[] = {
        {"from the heading's first letter", article + 6, next},
        {"from the bold tag", article + 3, next},
        {"on to the next article's start marker", article, next + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SuggestSource source;
        source.pieces = {text};
        source.before = std::string_view(text).substr(0, c.from);
        source.selected = std::string_view(text).substr(c.from, c.to - c.from);
        const std::atomic<bool> never{false};
        const auto proposals = SuggestMarkers(source, never);
        ASSERT_FALSE(proposals.empty());
        EXPECT_EQ(proposals[0].startMarker, "<p><b>");
        EXPECT_EQ(proposals[0].endMarker, "</b>");
    }
}

TEST(SuggestMarkers, AProposalCountsAsTheLiveCountDoes) {
    const std::string text = Glossary();
    const auto proposals = Suggest(text, "<p><b>", 1);
    ASSERT_FALSE(proposals.empty());
    // The counter is filled by a separate call with the proposed pair, so the numbers shown beside
    // a proposal cannot drift from those the count gives for the same markers.
    ArticleCount want;
    CountIndexedText(want, text, proposals[0].startMarker, proposals[0].endMarker);
    EXPECT_EQ(proposals[0].count.articles, 8);
    EXPECT_EQ(proposals[0].count.articles, want.articles);
    // Three headings are held for eight articles: the list is a sample of the first ones, not all
    // of them.
    EXPECT_EQ(proposals[0].count.firstHeadings, want.firstHeadings);
    EXPECT_EQ(proposals[0].count.firstHeadings,
              (std::vector<std::string>{W("Аарон"), W("Авва"), W("Авель")}));
    EXPECT_EQ(proposals[0].goodHeadings, 8);
    EXPECT_EQ(proposals[0].badArticles, 0);
}

TEST(SuggestMarkers, EveryPieceIsCountedAsOneTextIs) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += Slashed();  // the same headings again: distinct ones count
    // Occurrence 5 is the first one of the second copy: the five before it stand in the first
    // copy, whose opening headword has no empty line.
    const auto whole = Suggest(text, "\r\n\r\n", 5, 2);
    // Pieces of 97 bytes cut articles and markers at changing places, yet the pair proposed first
    // has to be the one found in the whole text.
    const auto pieces = Suggest(text, "\r\n\r\n", 5, 2, 97);
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces[0].startMarker, whole[0].startMarker);
    EXPECT_EQ(pieces[0].endMarker, whole[0].endMarker);
    // Each piece is counted as the build counts it, so an article cut by a piece's end is not.
    ArticleCount perPiece;
    // The counter is not reset between the pieces: each call adds to the same totals.
    for (size_t at = 0; at < text.size(); at += 97)
        CountIndexedText(perPiece, std::string_view(text).substr(at, 97), pieces[0].startMarker,
                         pieces[0].endMarker);
    EXPECT_EQ(pieces[0].count.articles, perPiece.articles);
    // Eight copies of six headwords make 48 articles, but a heading that comes again adds nothing
    // here.
    EXPECT_EQ(whole[0].goodHeadings, 6);
}

TEST(SuggestMarkers, AnArticleAloneInAShortLastPieceIsTriedOnAnother) {
    const std::string first = Slashed();
    // The last piece holds one article, so no marker can be confirmed by a second find inside it;
    // the search has to look at the other piece.
    const std::string last = "\r\n\r\nzebra /pron/\r\n" + W("зебра") + "\r\n";
    SuggestSource source;
    source.pieces = {first, last};
    source.piece = 1;
    // The four bytes of the empty line are left out of the selection, so the start marker can come
    // only from the text before it.
    source.before = std::string_view(last).substr(0, 4);
    source.selected = std::string_view(last).substr(4);
    const std::atomic<bool> never{false};
    const auto proposals = SuggestMarkers(source, never);
    ASSERT_FALSE(proposals.empty());
    EXPECT_EQ(proposals[0].startMarker, "\r\n\r\n");
    // The count of 6 below is five articles of the first piece and this one.
    EXPECT_EQ(proposals[0].endMarker, " /");
    EXPECT_EQ(proposals[0].count.articles,
              6);  // the first piece's first has no empty line before it
}

TEST(SuggestMarkers, NothingIsProposedWhereNoArticleIsFoundAgain) {
    const std::string text = Glossary();
    struct Case {
        const char* what;
        std::string selected;
    } cases[] = {
        {"two articles selected: no start marker stands once in them",
         W("<p><b>Авва</b> слово о нём.</p>\r\n<p><b>Авель</b> слово о нём.</p>\r\n")},
        {"a text found nowhere else", W("<p><q>Нечто</q> иное.</p>")},
        {"nothing but signs", "<>;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SuggestSource source;
        source.pieces = {text};
        source.selected = c.selected;
        const std::atomic<bool> never{false};
        // A list with other pairs in it would pass. What is ruled out is the pair that would be
        // right for the glossary, since none of these selections is one article of it.
        for (const MarkerProposal& p : SuggestMarkers(source, never))
            EXPECT_FALSE(p.startMarker == "<p><b>" && p.endMarker == "</b>");
    }
    // An empty selection is stricter than the cases above: the list itself must be empty.
    SuggestSource empty;
    empty.pieces = {text};
    const std::atomic<bool> never{false};
    EXPECT_TRUE(SuggestMarkers(empty, never).empty());
}

TEST(SuggestMarkers, ACancelledSearchReturnsNothing) {
    const std::string text = Glossary();
    SuggestSource source;
    source.pieces = {text};
    // The selection starts at the first article and the flag is set before the call, so an empty
    // list here comes from the cancel and not from a selection with nothing to find.
    source.selected = std::string_view(text).substr(text.find("<p><b>"));
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(SuggestMarkers(source, cancelled).empty());
}

TEST(HeadingKey, TellsHeadingsFromText) {
    struct Case {
        const char* what;
        // An empty key says that the text is no heading. Otherwise the key is the visible text in
        // small letters, with tags and comments out, runs of blanks made one and the last full
        // stop dropped. The cases also fix limits: nine words or 65 characters are already too
        // much.
        std::string heading, key;
    } cases[] = {
        {"a word", W("Аарон"), W("аарон")},
        {"two words and a comma", W("Авен, или Он"), W("авен, или он")},
        {"the last full stop dropped as the index drops it", W("Авва."), W("авва")},
        {"markup out, blanks joined", W("<i>Ад</i>  \r\n  ада"), W("ад ада")},
        {"a character reference is a letter", "caf&#233;", "caf&#233;"},
        {"a comment shows nothing", "<!-- x -->term", "term"},
        {"empty", "", ""},
        {"no word", " - ", ""},
        {"a sentence inside", "One thing. Another thing", ""},
        {"too many words", "a b c d e f g h i", ""},
        {"longer than a short line", std::string(65, 'x'), ""},
        {"a tag left open", "<b>word", ""},
        {"a tag closed without its opening", "word</b>", ""},
        {"the end of a tag begun before", "id\">word", ""},
        {"a line break", "word<br>more", ""},
        {"an empty line", "word\r\n\r\nmore", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeadingKey(c.heading), c.key);
    }
}

TEST(JudgeMarkers, CountsGoodHeadingsAndBadArticles) {
    const std::string text = Glossary();
    // This is the measure for the comparisons below: eight articles, each with a good heading and
    // none bad.
    const MarkerFinds careful = JudgeMarkers({text}, "<p><b>", "</b>");
    EXPECT_EQ(careful.articles, 8);
    EXPECT_EQ(careful.goodHeadings, 8);
    EXPECT_EQ(careful.badArticles, 0);
    // "<b>" finds the bold words of the articles too; "<p>" takes the first paragraph and
    // leaves the bold tag in each heading.
    EXPECT_LT(JudgeMarkers({text}, "<p>", "</b>").goodHeadings, careful.goodHeadings);
    // "<b>" with "</b>" fits sixteen places of the glossary, two in each article, against eight
    // for the careful pair.
    EXPECT_GT(JudgeMarkers({text}, "<b>", "</b>").articles, careful.articles);
    // An empty start marker would match everywhere; it has to give no articles and not an endless
    // search.
    EXPECT_EQ(JudgeMarkers({text}, "", "</b>").articles, 0);
}

}  // namespace
}  // namespace dravik
