/*
 * Checks that a dictionary entry is shown as the reader of the chosen output would render it.
 * DslCard, HtmlCard and TableCard turn one heading and body into a Card, which is blocks of
 * formatted runs, while a CardDeck splits a whole output into entries that are then reached by
 * index or through Find. Decks are made here from text, from files written to a temporary folder,
 * and from the index and page of the Bible program. Expected cards are spelled out with the small
 * run makers below and compared whole, so a wrong indent, an unmerged run or a stray blank fails a
 * test.
 */
#include "builder/cards.h"

#include <gtest/gtest.h>

#include "convert/dictzip.h"
#include "formats/stardict/stardict_writer.h"
#include "test_support.h"

namespace dravik {
namespace {

using test::TempDir;

// The braces fill a run by position: text, format, link target, picture file. A change in the
// order of CardRun's fields has to be followed in all three makers.
CardRun Plain(std::string text, uint8_t format = 0) {
    return {std::move(text), format, {}, {}};
}
CardRun Link(std::string text, std::string to) {
    return {std::move(text), 0, std::move(to), {}};
}
// A picture run has no text; the file name stands alone in the last field.
CardRun Picture(std::string file) {
    return {{}, 0, {}, std::move(file)};
}

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, which does not look inside an
// unnamed namespace. That is why the unnamed namespace is closed before it and opened again after
// it; moved inside, it would no longer be picked up for failure messages. A card "a" with one
// plain run "deep" at indent 2 prints as {a | 2: [deep/0//]}.
void PrintTo(const Card& c, std::ostream* os) {
    *os << "{" << c.heading;
    for (const CardBlock& b : c.blocks) {
        *os << " | " << b.indent << (b.rule ? " rule" : "") << ":";
        // The format is a small set of bits held in a uint8_t, which a stream would write as a
        // character; the cast makes it a number.
        for (const CardRun& r : b.runs)
            *os << " [" << r.text << "/" << int(r.format) << "/" << r.link << "/" << r.picture
                << "]";
    }
    *os << "}";
}

namespace {

// One row for both parameterized suites below: the body is DSL in the first and HTML in the
// second. The label is printed only when the comparison fails.
struct CardCase {
    const char* label;
    const char* heading;
    const char* body;
    Card want;
};

class DslCardTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(DslCardTest, ShowsTheCardAsTheReaderRendersIt) {
    const CardCase& c = GetParam();
    EXPECT_EQ(DslCard(c.heading, c.body), c.want) << c.label;
}

// Neighbouring text of one format has to come out as a single run. In the [s] row the dropped
// [trn] and [c] tags leave "x" and the blank after it joined as "x ". In the escapes row "~" takes
// the heading after its own escapes and braces are resolved, so the line becomes "[b] [дом]
// (уст.)!" in one run, and the escaped brackets never act as a bold tag.
INSTANTIATE_TEST_SUITE_P(
    Tags, DslCardTest,
    ::testing::Values(
        CardCase{
            "bold, italic and plain runs",
            "дом",
            "\t[m1][b]сущ.[/b] [i]м.[/i] жильё[/m]",
            {"дом",
             {{1,
               {Plain("сущ.", kRunBold), Plain(" "), Plain("м.", kRunItalic), Plain(" жильё")}}}}},
        CardCase{"each line its own indent; a line without [m] at none",
                 "a",
                 "\t[m2]deep[/m]\r\n\tflat\r\n\t[m1]one",
                 {"a", {{2, {Plain("deep")}}, {0, {Plain("flat")}}, {1, {Plain("one")}}}}},
        CardCase{
            "[ref] and <<...>> lead to the entry they name",
            "a",
            "\tсм. [ref]дом[/ref], <<кров>>",
            {"a", {{0, {Plain("см. "), Link("дом", "дом"), Plain(", "), Link("кров", "кров")}}}}},
        CardCase{"[s] is a picture, [c] and [trn] only go, [p] is italic",
                 "a",
                 "\t[s]pic.png[/s][trn][c red]x[/c][/trn] [p]сущ.[/p]",
                 {"a", {{0, {Picture("pic.png"), Plain("x "), Plain("сущ.", kRunItalic)}}}}},
        CardCase{"escapes are plain, ~ is the heading, comments go",
                 "\\[дом\\]{ (уст.)}",
                 "\t\\[b\\] ~{{скрыто}}!",
                 {"[дом] (уст.)", {{0, {Plain("[b] [дом] (уст.)!")}}}}},
        CardCase{"a tag left open ends with its line",
                 "a",
                 "\t[b]one\r\n\ttwo",
                 {"a", {{0, {Plain("one", kRunBold)}}, {0, {Plain("two")}}}}}));

class HtmlCardTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(HtmlCardTest, ShowsTheHtmlAsTheReaderRendersIt) {
    const CardCase& c = GetParam();
    EXPECT_EQ(HtmlCard(c.heading, c.body), c.want) << c.label;
}

// Blanks are dropped at the ends of a line, and a run of them, line ends included, shrinks to one.
// Decoded entities stay text: &lt;b&gt; shows as <b> and turns nothing bold. &#1078; and &#x436;
// are the same letter, since hexadecimal 436 is 1078. The rule drawn by hr is a block without runs
// whose flag is set, and the "<" inside the script must not be taken for a tag.
INSTANTIATE_TEST_SUITE_P(
    Html, HtmlCardTest,
    ::testing::Values(
        CardCase{"formats and line breaks",
                 "дом",
                 "<b>сущ.</b> <i>м.</i><br>жильё <strong>и</strong> <sub>2</sub>",
                 {"дом",
                  {{0, {Plain("сущ.", kRunBold), Plain(" "), Plain("м.", kRunItalic)}},
                   {0, {Plain("жильё "), Plain("и", kRunBold), Plain(" "), Plain("2", kRunSub)}}}}},
        CardCase{"entities decoded, blanks collapsed",
                 "a",
                 "  a &amp;\r\n  &lt;b&gt; &#1078;&#x436; &quot;q&quot;  ",
                 {"a", {{0, {Plain("a & <b> жж \"q\"")}}}}},
        CardCase{"links lose bword://, pictures keep their file",
                 "a",
                 "<a href=\"bword://дом\">дом</a> <img src='p.png'>",
                 {"a", {{0, {Link("дом", "дом"), Plain(" "), Picture("p.png")}}}}},
        CardCase{
            "block tags start lines, hr draws one, scripts go",
            "a",
            "<p>one</p><p>two</p><hr><div>three<script>x<y</script></div>",
            {"a",
             {{0, {Plain("one")}}, {0, {Plain("two")}}, {0, {}, true}, {0, {Plain("three")}}}}}));

// After C++ has read the literals, the body holds a backslash and "n", which starts a new block,
// and later two backslashes, which become one. The heading is unescaped too: its backslash and "t"
// turn into a real tab.
TEST(TableCardTest, UndoesTheTableEscapes) {
    EXPECT_EQ(TableCard("a\\tb", "line 1\\nline\\\\2"),
              (Card{"a\tb", {{0, {Plain("line 1")}}, {0, {Plain("line\\2")}}}}));
}

TEST(CardDeckTest, ReadsTheEntriesOfEachTextOutput) {
    // The second entry is the one compared whole, because that is where each sample puts its
    // difficulty: an escaped line end, a doubled quote with a line end inside the field, or a
    // heading that shares its body.
    struct Case {
        const char* label;
        UnicodeOutput output;
        std::string text;
        std::vector<std::string> headings;
        Card second;
    };
    // In the DSL sample "кров" and "жильё" stand over one body, so two articles give three
    // entries, and entry 1 has to carry the body written below the heading after it. The byte
    // order mark and the # lines must not show up as headings.
    const Case cases[] = {
        {"table",
         UnicodeOutput::Table,
         "one\tfirst\nдва\tвто\\nрой\n",
         {"one", "два"},
         Card{"два", {{0, {Plain("вто")}}, {0, {Plain("рой")}}}}},
        {"CSV: its header row is no entry, a quoted field keeps its line ends",
         UnicodeOutput::Csv,
         "headword,definition\r\n\"one\",\"a\"\r\n\"t\"\"wo\",\"b\r\nc\"\r\n",
         {"one", "t\"wo"},
         Card{"t\"wo", {{0, {Plain("b")}}, {0, {Plain("c")}}}}},
        {"DSL: the header goes, two headings share a body",
         UnicodeOutput::Dsl,
         "\xEF\xBB\xBF#NAME \"n\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n\r\nдом\r\n\t[m1]x[/m]\r\n"
         "кров\r\nжильё\r\n\t[m1][b]y[/b][/m]\r\n",
         {"дом", "кров", "жильё"},
         Card{"кров", {{1, {Plain("y", kRunBold)}}}}},
    };
    for (const Case& c : cases) {
        const CardDeck deck = CardDeck::FromText(c.output, c.text);
        std::vector<std::string> headings;
        for (size_t i = 0; i < deck.Size(); ++i) headings.push_back(deck.Heading(i));
        EXPECT_EQ(headings, c.headings) << c.label;
        // Stops this test before At(1) is asked of a deck too short to have it.
        ASSERT_GE(deck.Size(), 2u) << c.label;
        EXPECT_EQ(deck.At(1), c.second) << c.label;
    }
}

TEST(CardDeckTest, TwoColumnsForTheTablesAnArticleForTheDsl) {
    EXPECT_EQ(CardDeck::FromText(UnicodeOutput::Table, "a\tb\n").Layout(), CardLayout::TwoColumns);
    EXPECT_EQ(CardDeck::FromText(UnicodeOutput::Csv, "a,b\r\n").Layout(), CardLayout::TwoColumns);
    EXPECT_EQ(CardDeck::FromText(UnicodeOutput::Dsl, "a\r\n\tb\r\n").Layout(), CardLayout::Article);
}

TEST(CardDeckTest, FindsAHeadingAsGoldenDictFoldsIt) {
    // Entries are numbered in file order from 0: Ёлка, Café, замок with a combining accent after
    // its "о", дом, домик. Case, accents and the dots of "ё" are ignored on both sides, so "елка"
    // finds 0 and "замок" finds 2. A beginning is enough: "ЁЛ" finds 0 and "доми" finds 4, while
    // "дом" stops at 3 although 4 begins with it as well. Blanks around the query are ignored, and
    // an empty query finds nothing.
    const CardDeck deck = CardDeck::FromText(UnicodeOutput::Dsl,
                                             "Ёлка\r\n\tx\r\nCafé\r\n\tx\r\nзамо\xCC\x81к\r\n\tx\r"
                                             "\nдом {уст.}\r\n\tx\r\nдомик\r\n\tx\r\n");
    struct Case {
        const char* query;
        std::optional<size_t> found;
    } cases[] = {
        {"елка", 0}, {"ЁЛ", 0},   {"cafe", 1},  {"CAFÉ", 1},           {"замок", 2},
        {"дом", 3},  {"доми", 4}, {" дом ", 3}, {"кот", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(deck.Find(c.query), c.found) << c.query;
}

// The exact roads' review texts: what comes before the first article is no entry.
TEST(CardDeckTest, ReadsTheReviewTextsOfTheExactRoads) {
    // The expected first card shows how the three kinds differ. The table keeps <i> as visible
    // text and the blank after the tab, the CSV starts a new block at "|", and the DSL obeys [i]
    // and drops the five leading blanks without giving the block an indent.
    struct Case {
        const char* label;
        int type;
        std::string text;
        CardLayout layout;
        Card first;
    } cases[] = {
        {"table: its text as written, tags and all", 1,
         "G\r\n<body> <h1>T</h1>\r\nАарон\t брат <i>x</i>\r\nАвва\t отец\r\n",
         CardLayout::TwoColumns, Card{"Аарон", {{0, {Plain(" брат <i>x</i>")}}}}},
        {"CSV: \"|\" breaks its lines", 2,
         "G\r\n\" T |x\"\r\n\"Аарон\",\" брат|Моисея\"\r\n\"Авва\",\" отец\"\r\n",
         CardLayout::TwoColumns, Card{"Аарон", {{0, {Plain(" брат")}}, {0, {Plain("Моисея")}}}}},
        {"DSL", 3,
         "#NAME \"G\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n T\r\n  x\r\nАарон\r\n     брат "
         "[i]x[/i]\r\nАвва\r\n     отец\r\n",
         CardLayout::Article, Card{"Аарон", {{0, {Plain("брат "), Plain("x", kRunItalic)}}}}},
    };
    for (const Case& c : cases) {
        const CardDeck deck = CardDeck::FromExactText(c.type, test::W(c.text));
        // The count of two also proves that the title lines before "Аарон" were passed over.
        ASSERT_EQ(deck.Size(), 2u) << c.label;
        EXPECT_EQ(deck.Layout(), c.layout) << c.label;
        EXPECT_EQ(deck.At(0), c.first) << c.label;
        EXPECT_EQ(deck.Heading(1), "Авва") << c.label;
        EXPECT_EQ(deck.Find("АВВА"), 1u) << c.label;
    }
}

// The Bible program opens the .htm at the offset its index gives for a heading.
TEST(CardDeckTest, TheBibleProgramShowsTheHtmFromTheArticlesOffset) {
    // The offsets are searched for in the string W returns, which is the one the deck reads, and
    // not in the literal; they must count the bytes of that very page. The first is 16: 6 bytes of
    // <body> and 10 of the title.
    const std::string htm =
        test::W("<body><h1>T</h1><p><b>Аарон</b> брат\r\n<p><b>Авва</b> <i>отец</i></body>");
    const size_t first = htm.find("<p>"), second = htm.find("<p>", first + 1);
    // The index is a name line followed by pairs of lines, a heading and then its offset. The
    // blank after the heading is not part of it, as Heading(0) shows below.
    const std::string idx = test::W("Словарь\r\nАарон \r\n" + std::to_string(first) +
                                    "\r\nАвва \r\n" + std::to_string(second) + "\r\n");
    const CardDeck deck = CardDeck::FromBible(idx, htm, "/d");
    ASSERT_EQ(deck.Size(), 2u);
    EXPECT_EQ(deck.Layout(), CardLayout::HeadingList);
    EXPECT_EQ(deck.Heading(0), "Аарон");
    // The heading field comes from the index and the bold word from the page, so the name is there
    // twice. The article ends where the next one starts, and the line end before that leaves no
    // run behind.
    EXPECT_EQ(deck.At(0), (Card{"Аарон", {{0, {Plain("Аарон", kRunBold), Plain(" брат")}}}}));
    EXPECT_EQ(
        deck.At(1),
        (Card{"Авва", {{0, {Plain("Авва", kRunBold), Plain(" "), Plain("отец", kRunItalic)}}}}));
    EXPECT_EQ(deck.Find("аВВа"), 1u);
    // Read from its file an article at a time, the same cards.
    TempDir dir;
    test::Spit(dir.Path() / "d.htm", htm);
    // Only the page is read from disk; the index is still handed over as text.
    const CardDeck file = CardDeck::FromBibleFile(idx, dir.Path() / "d.htm");
    ASSERT_EQ(file.Size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(file.At(i), deck.At(i)) << i;
    // A missing page is reported when the deck is made, not when the first article is asked for.
    EXPECT_THROW(CardDeck::FromBibleFile(idx, dir.Path() / "lost.htm"), FileError);
    // An offset past the end of the .htm gives an empty article, not a fault.
    const CardDeck cut = CardDeck::FromBible(test::W("С\r\nА\r\n999\r\n"), htm, "/d");
    // The entry is kept with its heading and has no blocks, so the bad offset does not shift the
    // numbering of the deck.
    ASSERT_EQ(cut.Size(), 1u);
    EXPECT_EQ(cut.At(0), (Card{"А", {}}));
}

// The reader finds an entry by a synonym of its .syn too.
TEST(CardDeckTest, FindsAStarDictEntryByItsSynonym) {
    TempDir dir;
    StarDictOptions options;
    options.bookName = "t";
    options.time = 0;
    // With this on, "colour, color" is written as one entry, "colour", with "color" as its synonym
    // in the .syn file.
    options.alternates = true;
    StarDictWriter w(options);
    w.AddHtml("colour, color", "hue");
    w.AddHtml("дом", "жильё");
    w.Write(dir.Path(), "t");
    // Without the .syn file the search below would not be testing synonyms at all.
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "t.syn"));
    const CardDeck deck = CardDeck::Open(dir.Path() / "t.ifo", UnicodeOutput::Table, true);
    // A synonym is no entry of its own: two articles give a size of two, and Find("COLOR") answers
    // with the number of "colour".
    ASSERT_EQ(deck.Size(), 2u);
    const auto found = deck.Find("COLOR");
    ASSERT_TRUE(found);
    EXPECT_EQ(deck.Heading(*found), "colour");
    EXPECT_EQ(deck.Find("дом"), deck.Find("до"));
}

// A StarDict dictionary as the writer makes it, in `folder`, with a chunk so small that an
// article runs over several.
std::filesystem::path WriteStarDict(const std::filesystem::path& folder, size_t chunk,
                                    bool dictzip) {
    StarDictOptions options;
    options.bookName = "t";
    options.time = 0;
    options.dictzipChunk = chunk;
    options.dictzip = dictzip;
    StarDictWriter w(options);
    // The writer puts entries in its own order: "Яблоко" is added first here, yet the deck opens
    // with "apple".
    w.AddHtml("Яблоко", "<b>плод</b> см. <a href=\"bword://apple\">apple</a>");
    w.AddHtml("apple", "an <i>apple</i><br>fruit");
    w.AddHtml("дом", "жильё");
    w.Write(folder, "t");
    // The .ifo is the file a StarDict deck is opened by.
    return folder / "t.ifo";
}

TEST(CardDeckTest, ReadsStarDictAsItsReaderDoes) {
    // The body of "apple" is 24 bytes long, so with chunks of 5 it cannot fit in fewer than five,
    // and reading it means joining pieces. The usual chunk size and the uncompressed form must
    // give the same cards.
    for (size_t chunk : {size_t{5}, kDictzipChunk}) {
        for (bool dictzip : {true, false}) {
            TempDir dir;
            const std::filesystem::path ifo = WriteStarDict(dir.Path(), chunk, dictzip);
            const CardDeck deck = CardDeck::Open(ifo, UnicodeOutput::Table, true);
            ASSERT_EQ(deck.Size(), 3u);
            EXPECT_EQ(deck.Layout(), CardLayout::Article);
            // The reader's order: ASCII letters first, by StarDict's comparison.
            EXPECT_EQ(deck.Heading(0), "apple");
            EXPECT_EQ(
                deck.At(0),
                (Card{"apple",
                      {{0, {Plain("an "), Plain("apple", kRunItalic)}}, {0, {Plain("fruit")}}}}));
            // The position is asked of Find, so the card is checked without assuming how the two
            // Cyrillic headings are ordered.
            const auto apple = deck.Find("Яблоко");
            ASSERT_TRUE(apple) << chunk;
            EXPECT_EQ(
                deck.At(*apple),
                (Card{"Яблоко",
                      {{0, {Plain("плод", kRunBold), Plain(" см. "), Link("apple", "apple")}}}}))
                << chunk << dictzip;
            // Its index folds the case of ASCII letters only.
            EXPECT_EQ(deck.Find("APPLE"), 0u);
            // Unlike the DSL deck above, where "елка" finds "Ёлка", a Cyrillic letter in the wrong
            // case finds nothing here.
            EXPECT_FALSE(deck.Find("яблоко"));
        }
    }
}

TEST(CardDeckTest, ATextOutputFileIsReadInItsEncoding) {
    TempDir dir;
    // "дом" / "x 𝄞" in UTF-16LE with its BOM, as the DSL is written by default.
    const std::string dsl = std::string("\xFF\xFE", 2) + Utf8ToUtf16LE("дом\r\n\t[m1]x 𝄞[/m]\r\n");
    test::Spit(dir.Path() / "a.dsl", dsl);
    // A chunk of 7 bytes cuts through a two-byte UTF-16 unit, and the clef takes two such units.
    // The text comes out right only if the chunks are joined before decoding.
    test::Spit(dir.Path() / "a.dsl.dz", DictzipCompress(dsl, 7));
    for (const char* name : {"a.dsl", "a.dsl.dz"}) {
        const CardDeck deck = CardDeck::Open(dir.Path() / name, UnicodeOutput::Dsl, false);
        ASSERT_EQ(deck.Size(), 1u) << name;
        EXPECT_EQ(deck.At(0), (Card{"дом", {{1, {Plain("x 𝄞")}}}})) << name;
        EXPECT_EQ(deck.Folder(), dir.Path());
    }
}

TEST(CardDeckTest, AFileThatIsNoneOfOursIsSaidSo) {
    TempDir dir;
    test::Spit(dir.Path() / "t.ifo", "not a dictionary\n");
    test::Spit(dir.Path() / "t.dsl.dz", "not gzip");
    // A StarDict index entry is a word, a zero byte, then 8 bytes of offset and size. This one
    // stops 2 bytes after the zero.
    test::Spit(dir.Path() / "t.idx", std::string("cut\0\0\0", 6));
    EXPECT_THROW(CardDeck::Open(dir.Path() / "t.ifo", UnicodeOutput::Table, true),
                 std::runtime_error);
    EXPECT_THROW(CardDeck::Open(dir.Path() / "t.dsl.dz", UnicodeOutput::Dsl, false),
                 std::runtime_error);
    // A DSL in UTF-16LE with a lone surrogate, or an odd byte at its end.
    for (const std::string& bad : {std::string("\xFF\xFE"
                                               "a\0\x00\xD8"
                                               "b\0",
                                               8),
                                   std::string("\xFF\xFE"
                                               "a\0b",
                                               5)}) {
        // Both strings hold zero bytes, so their lengths are given by hand. Their literals are
        // broken before "a" and "b" because those letters are hexadecimal digits and would be read
        // as part of the escape before them. In the first, the unit D800 needs a low surrogate
        // after it and gets "b"; the second has 5 bytes, which leaves half a unit.
        test::Spit(dir.Path() / "t.dsl", bad);
        EXPECT_THROW(CardDeck::Open(dir.Path() / "t.dsl", UnicodeOutput::Dsl, false),
                     std::runtime_error);
    }
    // The first line is now StarDict's own, so the refusal has to come from what follows it. The
    // cut .idx written above still lies beside this file.
    test::Spit(dir.Path() / "t.ifo", "StarDict's dict ifo file\nversion=3.0.0\n");
    EXPECT_THROW(CardDeck::Open(dir.Path() / "t.ifo", UnicodeOutput::Table, true),
                 std::runtime_error);
}

// The card of an article found while marking is what each output's reader will show of it.
TEST(ArticleCardTest, IsTheArticleAsTheOutputWillShowIt) {
    // The letters are given as single bytes, while the expected cards are in UTF-8, so the
    // conversion is tested too. The blank after </b> is expected inside the bold run, which makes
    // "жильё " with its blank one run and "[1]" the next.
    const RichText body = HtmlToRichText("<b>\xe6\xe8\xeb\xfc\xb8</b> [1]<br><i>\xf3\xf1\xf2.</i>");
    struct Case {
        const char* label;
        UnicodeOutput output;
        bool stardict;
        Card want;
    } cases[] = {
        {"DSL: formats kept, each line set in", UnicodeOutput::Dsl, false,
         Card{"дом",
              {{1, {Plain("жильё ", kRunBold), Plain("[1]")}}, {1, {Plain("уст.", kRunItalic)}}}}},
        {"StarDict: the HTML's formats", UnicodeOutput::Table, true,
         Card{"дом",
              {{0, {Plain("жильё ", kRunBold), Plain("[1]")}}, {0, {Plain("уст.", kRunItalic)}}}}},
        {"table: plain lines", UnicodeOutput::Table, false,
         Card{"дом", {{0, {Plain("жильё [1]")}}, {0, {Plain("уст.")}}}}},
        {"CSV: plain lines", UnicodeOutput::Csv, false,
         Card{"дом", {{0, {Plain("жильё [1]")}}, {0, {Plain("уст.")}}}}},
    };
    // The StarDict and table rows pass the same output and differ only in the flag, which decides
    // whether formats survive. Where they are dropped, the two runs of the first line merge into
    // "жильё [1]". In the DSL row "[1]" has to come through as text and not vanish as a tag.
    for (const Case& c : cases)
        EXPECT_EQ(ArticleCard("дом", body, c.output, c.stardict), c.want) << c.label;
}

}  // namespace
}  // namespace dravik
