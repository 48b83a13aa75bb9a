// The Unicode road: its writers' escaping, the articles it finds, and its files.
#include "builder/unicode_road.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builder/build_check.h"
#include "convert/dictzip.h"
#include "references.h"
#include "test_support.h"
#include "text/compare.h"
#include "text/encoding.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

// One text goes through four escapes, and they differ on purpose. The table writes tabs, line ends
// and backslashes as two characters and makes CR LF one "\\n"; CSV keeps everything and doubles
// the quotes. A DSL heading escapes round brackets but not square ones, and DSL text does the
// reverse; both escape braces and backslashes.
TEST(UnicodeWriters, EachWriterEscapesWhatItsReadersReadAsMarkup) {
    struct Case {
        std::string text, table, csv, dslHeading, dslText;
    } cases[] = {
        {"plain текст", "plain текст", "\"plain текст\"", "plain текст", "plain текст"},
        {"a\\b", "a\\\\b", "\"a\\b\"", "a\\\\b", "a\\\\b"},
        {"tab\there", "tab\\there", "\"tab\there\"", "tab\there", "tab\there"},
        {"two\nlines", "two\\nlines", "\"two\nlines\"", "two\nlines", "two\nlines"},
        {"cr\r\nlf\rcr", "cr\\nlf\\ncr", "\"cr\r\nlf\rcr\"", "cr\r\nlf\rcr", "cr\r\nlf\rcr"},
        {"say \"hi\", ok", "say \"hi\", ok", "\"say \"\"hi\"\", ok\"", "say \"hi\", ok",
         "say \"hi\", ok"},
        {"colo(u)r", "colo(u)r", "\"colo(u)r\"", "colo\\(u\\)r", "colo(u)r"},
        {"[koz] {x} ~ @ #", "[koz] {x} ~ @ #", "\"[koz] {x} ~ @ #\"", "[koz] \\{x\\} ~ @ #",
         "\\[koz\\] \\{x\\} \\~ \\@ \\#"},
        {"<<ref>> ^~ ; > &", "<<ref>> ^~ ; > &", "\"<<ref>> ^~ ; > &\"", "<<ref>> ^~ ; > &",
         "\\<\\<ref\\>\\> \\^\\~ ; \\> &"},
        {"", "", "\"\"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableEscape(c.text), c.table) << c.text;
        EXPECT_EQ(CsvField(c.text), c.csv) << c.text;
        EXPECT_EQ(DslEscapeHeading(c.text), c.dslHeading) << c.text;
        EXPECT_EQ(DslEscapeText(c.text), c.dslText) << c.text;
    }
}

// The cards go through one writer, so the body shows also that a card closes before the next
// begins, whether it has paragraphs, nothing, or line ends of its own.
TEST(UnicodeWriters, DslCardsWithParagraphsAndFormatting) {
    UnicodeWriter dsl(UnicodeOutput::Dsl);
    // The two "<p>" in a row give one new paragraph and no empty one between. The superscript
    // inside the italics closes and opens the italic tag again, since each run of one format is
    // written with its own tags.
    dsl.Add("colo(u)r", HtmlToRichText(W("<b>жирный</b> и <i>курсив<sup>2</sup></i><p><p>[1] ~")));
    // An article with no text still gets an indented line, "[m1][/m]", so its heading does not run
    // into the next card.
    dsl.Add("пусто", HtmlToRichText(""));
    // A line end that a plain text's reference makes inside a run parts two lines of the card.
    RichText plain;
    PlainToRichText("a&#13;&#10;b&#10;c", plain);
    dsl.Add("ref", plain);
    // The name stands in a quoted header line, so what would break that line is replaced: the
    // quotes become apostrophes, and CR and LF a blank each, which is why two blanks follow 'x'.
    EXPECT_EQ(WholeUtf8(dsl, "Имя \"x\"\r\n", "Russian", "English"),
              "#NAME \"Имя 'x'  \"\r\n#INDEX_LANGUAGE \"Russian\"\r\n"
              "#CONTENTS_LANGUAGE \"English\"\r\n\r\n"
              "colo\\(u\\)r\r\n"
              "\t[m1][b]жирный [/b]и [i]курсив[/i][i][sup]2[/sup][/i][/m]\r\n"
              "\t[m1]\\[1\\] \\~[/m]\r\n"
              "пусто\r\n\t[m1][/m]\r\nref\r\n\t[m1]a[/m]\r\n\t[m1]b[/m]\r\n\t[m1]c[/m]\r\n");
    // UTF-8 output starts with the three bytes of the byte order mark, and the text follows
    // unchanged.
    EXPECT_EQ(EncodeOutput("#A\r\nβ", UnicodeOutput::Dsl, DslEncoding::Utf8),
              "\xEF\xBB\xBF#A\r\nβ");
    // The length 10 is given because the bytes hold a zero, at which a plain C string would end.
    // They are FF FE, two bytes for "#", two for U+03B2, and four for U+1D11E, which UTF-16 writes
    // as the pair D834 DD1E, low byte first.
    EXPECT_EQ(EncodeOutput("#β\U0001D11E", UnicodeOutput::Dsl, DslEncoding::Utf16LE),
              std::string("\xFF\xFE#\0\xB2\x03\x34\xD8\x1E\xDD", 10));
    // The encoding is an option of the DSL alone: a table asked for in UTF-16 comes out as the
    // same UTF-8 bytes, with no byte order mark.
    EXPECT_EQ(EncodeOutput("a\tb\n", UnicodeOutput::Table, DslEncoding::Utf16LE), "a\tb\n");
    // The writers' own conversions agree with the program's.
    const Encoding utf16{EncodingKind::Utf16LE, "UTF-16LE", true};
    // The texts run from an empty one over plain ASCII to a character outside the basic plane, and
    // the last already holds a reference and a no-break blank.
    for (std::string text : {"", "ascii", "ёж Ж №", "α ≈ ɪ \U0001D11E €", "&#945; & \xC2\xA0"}) {
        EXPECT_EQ(EncodeOutput(text, UnicodeOutput::Dsl, DslEncoding::Utf16LE),
                  EncodeText(*Utf8ToUnicode(text), utf16))
            << text;
        EXPECT_EQ(ReviewText(text), ToCp1251WithReferences(*Utf8ToUnicode(text))) << text;
    }
}

// The writers look at several bytes in a step: each character that matters, at every place of
// a text around such a step, comes out as a writer that looks at one byte at a time makes it.
TEST(UnicodeWriters, WhatMattersIsFoundAtEveryPlaceOfTheText) {
    // The plain model of the table's escape, one byte at a time. After a CR it steps over an LF
    // that follows, so "\r\r\n\n" gives three "\\n": one for the lone CR, one for the pair, one
    // for the last LF.
    auto table = [](std::string_view t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\\')
                out += "\\\\";
            else if (t[i] == '\t')
                out += "\\t";
            else if (t[i] == '\n')
                out += "\\n";
            else if (t[i] == '\r')
                out += "\\n", i += i + 1 < t.size() && t[i + 1] == '\n';
            else
                out += t[i];
        }
        return out;
    };
    // The model of a CSV field: the whole in quotes, each quote inside doubled, nothing else
    // touched.
    auto csv = [](std::string_view t) {
        std::string out = "\"";
        for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    const Encoding utf16{EncodingKind::Utf16LE, "UTF-16LE", true};
    // "ԯ" is U+052F, the last letter of the range counted as Cyrillic below. The last text puts
    // several characters that matter side by side, so that one step of the writer meets more than
    // one of them.
    for (std::string c : {"\\", "\t", "\n", "\r", "\r\n", "\"", "ж", "Ѣ", "ԯ", "€", "\U0001D11E",
                          "\\\t\r\r\n\n\"\""}) {
        // Offsets 0 to 17 put the character at every place of a 16-byte step, and at the first
        // places of the next.
        for (size_t k = 0; k < 18; ++k) {
            // The tail changes with k as well, none to two letters and then a two-byte one, so the
            // character also stands at different distances from the text's end. For k = 4 the text
            // is "xxxx", the character, "y" and "ж".
            const std::string text = std::string(k, 'x') + c + std::string(k % 3, 'y') + "ж";
            EXPECT_EQ(TableEscape(text), table(text)) << k;
            EXPECT_EQ(CsvField(text), csv(text)) << k;
            EXPECT_EQ(EncodeOutput(text, UnicodeOutput::Dsl, DslEncoding::Utf16LE),
                      EncodeText(*Utf8ToUnicode(text), utf16))
                << k;
            LetterCount count;
            count.Add(text);
            size_t letters = 0, cyrillic = 0;
            const std::u32string unicode = *Utf8ToUnicode(text);
            for (char32_t u : unicode) {
                // Setting bit 0x20 makes a capital small. The texts here have no Latin letters but
                // x and y, so the model need not know the rest of the alphabet.
                const bool cyr = u >= 0x400 && u <= 0x52F;
                letters += cyr || (u | 0x20) == 'x' || (u | 0x20) == 'y';
                cyrillic += cyr;
            }
            EXPECT_EQ(count.letters, letters) << k;
            EXPECT_EQ(count.cyrillic, cyrillic) << k;
        }
    }
}

// Russian needs more than half of the letters: "слово word" has 5 Cyrillic of 9, while "слово
// words" has 5 of 10 and counts as English. So does a text with no letters at all. Digits and
// signs weigh nothing, and the Ukrainian letters count as Cyrillic.
TEST(UnicodeWriters, LanguageIsRussianWhenMostLettersAreCyrillic) {
    struct Case {
        std::string text, language;
    } cases[] = {
        {"слово word", "Russian"}, {"слово words", "English"}, {"ёж, 123, ...!", "Russian"},
        {"αβγ ɪpə ж", "English"},  {"123 — ≈ …", "English"},   {"Україна і ґанок", "Russian"},
    };
    for (const Case& c : cases) {
        LetterCount count;
        count.Add(c.text);
        EXPECT_EQ(count.Language(), c.language) << c.text;
    }
}

// An article whose body comes in parts of any size is written as the whole body is: by each
// writer, and as StarDict's HTML; formats, empty lines, line breaks inside runs (of "&#10;"),
// escapes and a run over many parts.
TEST(UnicodeWriters, AnArticleInPartsIsWrittenAsTheWholeArticle) {
    // Ten times in the text a bold word and an empty line come in; between them 49 copies of
    // "слово [x] " make one long run, which every small part size has to cut, brackets to be
    // escaped included.
    std::string longRun;
    for (int i = 0; i < 500; ++i) longRun += i % 50 ? "слово [x] " : "<b>жирно</b><br><br>";
    const std::vector<std::string> bodies = {"",
                                             "a",
                                             "<br><br>",
                                             "a<br><br>b",
                                             "<b>a</b>b<i>c</i>",
                                             "<b>bold [1]</b> \"q\" &lt;\\&gt;",
                                             "x&#10;y<b>z&#13;&#10;w</b>&#10;",
                                             "<pre>a\n\nb\n</pre><p>c",
                                             longRun};
    for (const std::string& html : bodies) {
        const RichText whole = HtmlToRichText(W(html));
        for (UnicodeOutput output :
             {UnicodeOutput::Table, UnicodeOutput::Csv, UnicodeOutput::Dsl}) {
            UnicodeWriter once(output);
            once.Add("h", whole);
            // A second article follows the first, so that anything a writer carries over from the
            // last part of one body would show in the next.
            once.Add("g", whole);
            // Size 1 cuts at every possible place, and 65536 lets each of these bodies pass in few
            // parts or one. The result may not depend on the size.
            for (size_t size : {size_t{1}, size_t{2}, size_t{5}, size_t{64}, size_t{1} << 16}) {
                UnicodeWriter parts(output);
                // One buffer serves both articles of a writer, so what the first left in it must
                // not come out in the second.
                RichText scratch;
                for (const char* h : {"h", "g"}) {
                    parts.Begin(h);
                    // The body comes to the writer between Begin and End, in the order of the
                    // text; each part is handed on with the flag it came with.
                    HtmlToRichTextInParts(W(html), scratch, size,
                                          [&](const RichText& p, bool on) { parts.Part(p, on); });
                    parts.End();
                }
                ASSERT_EQ(parts.Body(), once.Body()) << html << ", parts of " << size;
                // The letters decide the language named in the DSL header, so they too must be the
                // same however the body was cut; a letter counted twice at a cut would show here.
                ASSERT_EQ(parts.Articles().letters, once.Articles().letters) << html;
                ASSERT_EQ(parts.Count(), once.Count());
            }
        }
        for (size_t size : {size_t{1}, size_t{3}, size_t{64}}) {
            // The same text read as plain text, with its "&#13;&#10;" line ends.
            RichText plain;
            // Here the tags are text like any other. The end added behind them has a line break,
            // an "x" and two line breaks, so a part may begin or end between the two halves of a
            // CR LF.
            PlainToRichText(W(html) + "&#13;&#10;x&#13;&#10;&#13;&#10;", plain);
            UnicodeWriter once(UnicodeOutput::Table), parts(UnicodeOutput::Table);
            once.Add("h", plain);
            parts.Begin("h");
            RichText scratch;
            PlainToRichTextInParts(W(html) + "&#13;&#10;x&#13;&#10;&#13;&#10;", scratch, size,
                                   [&](const RichText& p, bool on) { parts.Part(p, on); });
            parts.End();
            ASSERT_EQ(parts.Body(), once.Body()) << html << ", plain, parts of " << size;
        }
        for (size_t size : {size_t{1}, size_t{3}, size_t{64}}) {
            // The object is made anew for each size because it remembers how the last part ended;
            // `got` gathers the HTML of all parts of the one body.
            HtmlInParts inParts;
            std::string got;
            RichText scratch;
            HtmlToRichTextInParts(W(html), scratch, size,
                                  [&](const RichText& p, bool on) { inParts.Add(p, on, got); });
            ASSERT_EQ(got, RichTextToHtml(whole)) << html << ", parts of " << size;
        }
    }
}

struct Found {
    std::vector<std::pair<std::string, std::string>> articles;  // heading, plain body
    ArticleScan scan;
};

Found Scan(const std::string& text, ArticleRules rules) {
    Found f;
    // Heading and body are copied while the scan runs, so the result stays good after the scan has
    // ended.
    f.scan = ScanArticles(text, rules, [&](std::string_view h, const RichText& body) {
        f.articles.emplace_back(std::string(h), RichTextToPlain(body));
    });
    return f;
}

// Each text is scanned twice, once with the bodies and once for the headings alone, and both scans
// have to agree on the articles and on what was left out.
TEST(UnicodeRoad, ArticlesAreFoundByTheMarkerRulesOfTheBuild) {
    using A = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* label;
        std::string text;
        // The fields are the start marker, the end marker, whether a line end must stand before
        // the start, and whether the source is plain text. The last two are off when a case does
        // not give them.
        ArticleRules rules;
        A articles;
        // Articles that are found but not handed over are counted in these two. In "Один…Два…" the
        // first has no end marker before the next start, and the one with a blank between its
        // markers has an empty heading; "Три" has a heading and no body, and is still an article.
        long emptyHeadings = 0, endMissing = 0;
    } cases[] = {
        {"markers ignore case, the head goes, the text behind the body's end stays",
         W("<html><p><b>не статья</b><BODY><P><B>Аарон</b> брат; a > b &amp; c"
           "<p><b>Авва</B> отец</body><p><b>после</b> конца"),
         {"<p><b>", "</b>"},
         {{"Аарон", "брат; a > b & c"}, {"Авва", "отец"}, {"после", "конца"}}},
        {"new line: CR LF before the start marker",
         W("<body>\r\n<b>Вече</b> собрание <b>не</b> статья\r\n<b>Дьяк</b> чиновник\r\n"),
         {"<b>", "</b>", true},
         {{"Вече", "собрание не статья"}, {"Дьяк", "чиновник"}}},
        {"headings trimmed, joined, references decoded",
         W("<p><b> &nbsp;colo(u)r<br>цвет&#8776;&#945; </b> текст"),
         {"<p><b>", "</b>"},
         {{"colo(u)r цвет≈α", "текст"}}},
        {"no heading end before the next article; an empty heading",
         W("<p><b>Один текст без конца<p><b>Два</b> два<p><b> </b> пусто<p><b>Три</b>"),
         {"<p><b>", "</b>"},
         {{"Два", "два"}, {"Три", ""}},
         1,
         1},
        {"equal markers: the end is the next article's start",
         W("<b>A<b>B"),
         {"<b>", "<b>"},
         {},
         0,
         2},
        {"a marker with a tab", W("<p>\t<b>A</b>\tтекст"), {"\t<b>", "</b>"}, {{"A", "текст"}}},
        {"plain text: no body cut, inner blanks and references kept",
         W("*Ад:  место \t &amp; &#945;\r\n<body>*Рай: сад\r\n"),
         {"*", ":", false, true},
         {{"Ад", "место \t &amp; α\n<body>"}, {"Рай", "сад"}}},
    };
    for (const Case& c : cases) {
        Found f = Scan(c.text, c.rules);
        EXPECT_EQ(f.articles, c.articles) << c.label;
        // The count covers just the articles handed over, so it must equal the length of the list
        // and leave out the two kinds counted below.
        EXPECT_EQ(f.scan.articles, static_cast<long>(c.articles.size())) << c.label;
        EXPECT_EQ(f.scan.emptyHeadings, c.emptyHeadings) << c.label;
        EXPECT_EQ(f.scan.headingEndMissing, c.endMissing) << c.label;
        long articles = 0;
        const ArticleScan only =
            ScanHeadings(c.text, c.rules, [&](std::string_view h, std::string_view) {
                // `at` throws when this scan finds more headings than the other did, so a surplus
                // fails the test instead of reading past the list. Too few are caught by the count
                // after the scan.
                EXPECT_EQ(h, f.articles.at(static_cast<size_t>(articles)).first) << c.label;
                ++articles;
            });
        EXPECT_EQ(only.articles, f.scan.articles) << c.label;
        EXPECT_EQ(only.emptyHeadings, c.emptyHeadings) << c.label;
        EXPECT_EQ(only.headingEndMissing, c.endMissing) << c.label;
    }
}

// What a browser shows of a document is taken whole: the text behind a "</body>" or "</html>"
// too (copies of one document joined into one file), and what no article takes is counted:
// the text before the first article, and what a browser hides (comments, scripts, styles, the
// title of a head in the middle).
struct LeftOutCase {
    const char* label;
    std::string text;
    std::vector<std::string> headings;
    // Characters are counted without blanks: "<!-- x y -->" gives 2, "f()" and "p{}" 3 each and
    // "z" 1, which makes the 9 of the preface case.
    size_t outside = 0, hidden = 0;
    bool plain = false;  // a plain text source, "*" and ":" its markers
};

std::vector<LeftOutCase> LeftOutCases() {
    // The title has seven letters. In three joined copies the first title stands before the body
    // and does not count, and the other two lie in the middle of the text: 2 * 7 = 14 hidden
    // characters.
    const std::string copy =
        W("<html><head><title>Словарь</title></head><body>\r\n<p><b>Ад</b> место\r\n"
          "<p><b>Рай</b> сад\r\n</body></html>\r\n");
    return {
        {"three copies joined", copy + copy + copy, {"Ад", "Рай", "Ад", "Рай", "Ад", "Рай"}, 0, 14},
        {"text behind </body> and </html>",
         W("<body><p><b>Ад</b> место</body>\r\n<p><b>Рай</b> сад</html><p><b>Ёж</b> зверь"),
         {"Ад", "Рай", "Ёж"}},
        {"a preface, a comment, a script and a style",
         W("<body><h1>Вступление</h1><!-- x y --><p><b>Ад</b> место<script>f()</script>"
           "<style>p{}</style> <!--z-->"),
         {"Ад"},
         10,
         2 + 3 + 3 + 1},
        {"the head before the body is not counted",
         W("<html><head><title>Имя</title><style>p{}</style></head><body><p><b>Ад</b> место"),
         {"Ад"}},
        {"no article: all of the body is before one",
         W("<html><head><title>Имя</title></head><body><p>Ад <!--a--> место</body>после"),
         {},
         12,
         1},
        {"plain text: the text before the first article",
         W("Предисловие\r\n*Ад: место\r\n</body>*Рай: сад"),
         {"Ад", "Рай"},
         11,
         0,
         true},
    };
}

TEST(UnicodeRoad, TheWholeDocumentIsReadAndWhatNoArticleTakesIsCounted) {
    for (const LeftOutCase& c : LeftOutCases()) {
        // The fourth field turns on the reading as plain text, where "<body>" and "</body>" are
        // ordinary characters and no part of the text is hidden.
        const ArticleRules rules =
            c.plain ? ArticleRules{"*", ":", false, true} : ArticleRules{"<p><b>", "</b>"};
        const Found f = Scan(c.text, rules);
        std::vector<std::string> headings;
        for (const auto& a : f.articles) headings.push_back(a.first);
        EXPECT_EQ(headings, c.headings) << c.label;
        EXPECT_EQ(f.scan.outsideText, c.outside) << c.label;
        EXPECT_EQ(f.scan.hiddenText, c.hidden) << c.label;
        // The count of the window finds the same without converting the bodies.
        std::vector<std::string> counted;
        const ArticleScan only = ScanHeadings(
            c.text, rules,
            [&](std::string_view heading, std::string_view) { counted.emplace_back(heading); });
        EXPECT_EQ(counted, c.headings) << c.label;
        EXPECT_EQ(only.articles, f.scan.articles) << c.label;
    }
}

// The folders are kept apart: `dir` is the source's folder, where the outputs land and are listed
// by name, and `win` takes the pieces and what the tests write to compare with.
class UnicodeBuildTest : public ::testing::Test {
  protected:
    // Turns an output into the name under which its row is looked up. Whatever is neither DSL nor
    // CSV gets the table's row, so StarDict and MDict tests have to set the row themselves.
    static const char* RowOption(UnicodeOutput output) {
        return output == UnicodeOutput::Dsl   ? "dsl"
               : output == UnicodeOutput::Csv ? "csv"
                                              : "table";
    }
    // Leaves the source text for the test to fill in: a build without a store needs `viewText`
    // with all of it, and one over pieces needs the store, the piece count and the view as well.
    UnicodeBuildRequest Request(UnicodeOutput output, const std::string& srcName = "s.htm") {
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow(RowOption(output)));
        r.name = "Словарь";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = srcName;
        r.srcFolder = dir.Path();
        return r;
    }
    test::TempDir dir, win;
    test::RecordingProgress progress;
};

// Three articles that give each writer something to do: italics, a line break, quotes, square
// brackets, "&", "~" and a reference to a letter outside Windows-1251. The word before the first
// article belongs to none of them.
const std::string kSource =
    W("<html><head><title>t</title></head><body>\r\n<h1>Вступление</h1>\r\n"
      "<p><b>Аарон</b> брат <i>Моисея</i>; см. &laquo;Исход&raquo; &#945;\r\n"
      "<p><b>Авва</b> отец<br>\"Отче наш\"\r\n<p><b>Ёж [1]</b> зверёк &amp; ~\r\n</body></html>");

// Each cut of the source into pieces gives the bytes of the whole.
TEST_F(UnicodeBuildTest, NoArticleIsLostAtAPieceCut) {
    for (UnicodeOutput output : {UnicodeOutput::Table, UnicodeOutput::Csv, UnicodeOutput::Dsl}) {
        UnicodeBuildRequest whole = Request(output);
        whole.viewText = kSource;
        const UnicodeBuildResult r = BuildUnicode(whole, progress);
        ASSERT_EQ(r.scan.articles, 3);
        // The bytes are read into memory before the loop, as every later build writes over the
        // same file.
        const std::string want = Slurp(dir / r.outFile);
        // The scan is the same for every output: the table is cut everywhere, the others at a
        // few sizes.
        for (size_t size = 1; size < kSource.size();
             size += output == UnicodeOutput::Table ? 1 : 37) {
            // The step makes the table run through every size from 1 up to one byte less than the
            // source, so that each marker and each reference is cut at each of its places.
            PieceStore store(win.Path(), size);
            const int pieces = store.Split(kSource);
            // Pieces are numbered from 1. The view holds the first piece or the last, since the
            // text before the first article and the text at the end are treated apart.
            for (int cur : {1, pieces}) {
                UnicodeBuildRequest split = Request(output);
                const std::string view = store.LoadPiece(cur);
                // The view carries one piece, and the build has to fit it in at its place among
                // those of the store.
                split.viewText = view;
                split.store = &store;
                split.pieceCount = pieces;
                split.curPiece = cur;
                const UnicodeBuildResult s = BuildUnicode(split, progress);
                ASSERT_TRUE(test::SameBytes(Slurp(dir / s.outFile), want))
                    << "piece size " << size << ", view piece " << cur;
                ASSERT_EQ(store.LoadPiece(cur), view);  // the pieces are only read
            }
        }
    }
}

TEST_F(UnicodeBuildTest, FilesOfEachOutputAndTheReview) {
    struct Case {
        UnicodeOutput output;
        DslEncoding encoding;
        std::string file, bytes;
    } cases[] = {
        {UnicodeOutput::Table, DslEncoding::Utf16LE, "s.txt",
         "Аарон\tбрат Моисея; см. «Исход» α\nАвва\tотец\\n\"Отче наш\"\nЁж [1]\tзверёк & ~\n"},
        {UnicodeOutput::Csv, DslEncoding::Utf16LE, "s.csv",
         "headword,definition\r\n\"Аарон\",\"брат Моисея; см. «Исход» α\"\r\n"
         "\"Авва\",\"отец\n\"\"Отче наш\"\"\"\r\n\"Ёж [1]\",\"зверёк & ~\"\r\n"},
        {UnicodeOutput::Dsl, DslEncoding::Utf8, "s.dsl",
         "\xEF\xBB\xBF#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n"
         "#CONTENTS_LANGUAGE \"Russian\"\r\n\r\nАарон\r\n\t[m1]брат [i]Моисея[/i]; см. «Исход» "
         "α[/m]\r\nАвва\r\n\t[m1]отец[/m]\r\n\t[m1]\"Отче наш\"[/m]\r\nЁж [1]\r\n"
         "\t[m1]зверёк & \\~[/m]\r\n"},
    };
    for (const Case& c : cases) {
        UnicodeBuildRequest r = Request(c.output);
        // The encoding is set for every output, but the table and the CSV come out in UTF-8
        // although their cases ask for UTF-16.
        r.dsl.encoding = c.encoding;
        r.viewText = kSource;
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        EXPECT_EQ(result.outFile, c.file);
        EXPECT_EQ(Slurp(dir / c.file), c.bytes) << c.file;
        // One file is written and no backup made, since none of the three names is that of the
        // source, "s.htm".
        ASSERT_EQ(result.written, std::vector<std::filesystem::path>{dir / c.file});
        EXPECT_TRUE(result.sourceBackup.empty());
        // The view holds what Windows-1251 can hold, the rest as references.
        std::string review = c.bytes.starts_with("\xEF\xBB\xBF") ? c.bytes.substr(3) : c.bytes;
        review = W(ReplaceAll(review, "α", "&#945;"));
        EXPECT_EQ(result.reviewText, review) << c.file;
    }
}

TEST_F(UnicodeBuildTest, LanguagesGivenOrFoundFromTheLetters) {
    UnicodeBuildRequest r = Request(UnicodeOutput::Dsl);
    // The headings have four Latin letters against two Cyrillic, so the index is English; the
    // articles have 13 Cyrillic (5 and 8) against 8 Latin, so the contents are Russian. The two
    // are counted apart.
    const std::string source = W("<p><b>word</b> слово, значение<p><b>ёж</b> hedgehog");
    r.viewText = source;
    UnicodeBuildResult found = BuildUnicode(r, progress);
    EXPECT_EQ(found.indexLanguage, "English");
    EXPECT_EQ(found.contentsLanguage, "Russian");
    // A language that is given goes before the one the letters suggest; the same source would
    // otherwise name English and Russian again.
    r.dsl.indexLanguage = "German";
    r.dsl.contentsLanguage = "French";
    UnicodeBuildResult given = BuildUnicode(r, progress);
    EXPECT_NE(given.reviewText.find("#INDEX_LANGUAGE \"German\"\r\n#CONTENTS_LANGUAGE \"French\""),
              std::string::npos);
}

// A plain-text source named NAME.txt is replaced by its own table: it is kept first.
TEST_F(UnicodeBuildTest, AnOutputOverTheSourceKeepsItAsABackup) {
    const std::string source = W("*Ад: место &#945;\r\n*Рай: сад\r\n");
    Spit(dir / "s.txt", source);
    UnicodeBuildRequest r = Request(UnicodeOutput::Table, "s.txt");
    r.startMarker = "*";
    r.endMarker = ":";
    // The stamp records the file as it was loaded, and the content is noted with it. Both are
    // needed before the build, which compares them with the file on disk before it replaces it.
    r.sourceStamp = StampOf(dir / "s.txt");
    NoteContent(r.sourceStamp, source);
    r.viewText = source;
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    // The backup keeps the source's full name and adds ".bak", and it holds the source's bytes,
    // reference and line ends included.
    EXPECT_EQ(result.sourceBackup, dir / "s.txt.bak");
    EXPECT_EQ(Slurp(dir / "s.txt.bak"), source);
    EXPECT_EQ(Slurp(dir / "s.txt"), "Ад\tместо α\nРай\tсад\n");

    // Changed by another program since the load: not written over.
    Spit(dir / "s.txt", source + "x");
    // The request still carries the stamp of the first load, and the file now has one byte more
    // than that, so the build stops before it writes.
    EXPECT_THROW(BuildUnicode(r, progress), SourceChangedError);
    EXPECT_EQ(Slurp(dir / "s.txt"), source + "x");
}

// The StarDict output of the whole source, whatever piece the view holds, and its review.
TEST_F(UnicodeBuildTest, StarDictOfTheWholeSourceAndItsReview) {
    StarDictOptions options;
    // A fixed time makes the files of two builds comparable byte for byte; the current time would
    // make them differ from run to run.
    options.time = 86400;
    // Without dictzip the articles lie in the .dict file as plain text and can be compared with a
    // string.
    options.dictzip = false;
    UnicodeBuildRequest whole = Request(UnicodeOutput::Table);
    whole.stardict = options;
    // The options alone do not choose the output: the row has to be changed to StarDict's as well,
    // since Request gave the table's.
    if (whole.stardict) whole.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("stardict"));
    whole.viewText = kSource;
    const UnicodeBuildResult r = BuildUnicode(whole, progress);
    EXPECT_EQ(r.outFile, "s.stardict/s.ifo");
    const std::filesystem::path folder = dir / "s.stardict";
    EXPECT_EQ(r.written, (std::vector<std::filesystem::path>{folder / "s.ifo", folder / "s.idx",
                                                             folder / "s.dict"}));
    ASSERT_TRUE(r.stardict);
    EXPECT_EQ(r.stardict->entries, 3u);
    EXPECT_EQ(r.scan.articles, 3);
    // The articles stand one behind another with nothing between them; a reader finds each by the
    // offset and size kept in the .idx file. "α" next to "отец" is therefore right.
    EXPECT_EQ(Slurp(folder / "s.dict"),
              "брат <i>Моисея</i>; см. «Исход» αотец<br>&quot;Отче наш&quot;зверёк &amp; ~");
    EXPECT_NE(Slurp(folder / "s.ifo").find("\nbookname=Словарь\n"), std::string::npos);
    // The review is no copy of a StarDict file: it shows one line for each article, heading, tab
    // and plain text, with the table's escapes and CR LF at the end.
    EXPECT_EQ(r.reviewText, W("Аарон\tбрат Моисея; см. «Исход» &#945;\r\nАвва\tотец\\n\"Отче "
                              "наш\"\r\nЁж [1]\tзверёк & ~\r\n"));
    // Kept in memory because the second build writes the same names in the same folder.
    const std::string ifo = Slurp(folder / "s.ifo"), dict = Slurp(folder / "s.dict");

    PieceStore store(win.Path(), 100);
    const int pieces = store.Split(kSource);
    // More than two pieces are needed so that piece 2, the view of the second build, is a middle
    // one with text on both sides.
    ASSERT_GT(pieces, 2);
    UnicodeBuildRequest split = whole;
    const std::string view = store.LoadPiece(2);
    split.viewText = view;
    split.store = &store;
    split.pieceCount = pieces;
    split.curPiece = 2;
    // With the review turned off its text stays empty, and the files must not change for it.
    split.review = false;
    const UnicodeBuildResult s = BuildUnicode(split, progress);
    EXPECT_EQ(s.reviewText, "");
    EXPECT_EQ(Slurp(folder / "s.ifo"), ifo);
    EXPECT_EQ(Slurp(folder / "s.dict"), dict);
    // The folder holds the one output folder and nothing else, so no file used on the way is left
    // beside it.
    EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"s.stardict"});
}

// A source of many articles of every kind the scan meets: formatting, references, line ends,
// empty headings, headings without an end, alternates and repeats, markers before the body and
// behind its end.
std::string ManyArticles() {
    // The start marker in the head is ignored, because articles are looked for from "<body>" on;
    // the one behind "</body>" is taken.
    std::string s = W("<html><head><p><b>не статья</b> в заголовке</head><body>\r\n");
    const char* words[] = {"Аарон", "word", "Ёж", "colour, color", "Ель, или Ёлка", "x & y"};
    // Of the 4000 rounds 42 give an empty heading and 40 a heading with no end, and no round gives
    // both, which leaves 3918 whole articles from the loop.
    for (int i = 0; i < 4000; ++i) {
        s += W("<p><b>");
        if (i % 97 == 5) {
            s += W("  </b> пустой заголовок\r\n");  // left out
            continue;
        }
        s += W(words[i % 6]);
        // The word repeats every 6 rounds and the number every 500, so the same heading comes
        // again after 1500: rounds 1 and 1501 both make "word 1". Every seventh round leaves the
        // number out and gives many more repeats. The merging of duplicates needs them.
        if (i % 7) s += " " + std::to_string(i % 500);
        if (i % 101 == 3) {
            s += W(" без конца заголовка\r\n");
            continue;
        }
        s += W("</b> текст <i>статьи</i> &#945;&laquo;") + std::to_string(i) +
             W("&raquo;<br>вторая строка");
        // Every thirteenth article gets a second paragraph with characters that the table and the
        // DSL escape, and a tab.
        if (i % 13 == 0) s += W("\r\n<p>абзац <sup>2</sup> [x] {y} \\ ~\ttab");
        s += "\r\n";
    }
    s += W("</body><p><b>за телом</b> не статья</html>");
    return s;
}

// The files and the review of every output are the same, byte for byte, for the whole source
// and for the source in small pieces, with one worker, eight and one per processor.
TEST_F(UnicodeBuildTest, EveryWorkerCountWritesTheSameFiles) {
    const std::string source = ManyArticles();
    // Pieces of 509 bytes are short against the source, so many articles lie across a cut and
    // there is work for every one of the workers.
    PieceStore store(win.Path(), 509);
    const int pieces = store.Split(source);
    ASSERT_GT(pieces, 100);
    StarDictOptions sd;
    sd.time = 86400;
    sd.mergeDuplicates = true;
    sd.alternates = true;
    // The second set of options starts as a copy of the first: the time and the alternates stay,
    // and the merging and the packing are turned off.
    StarDictOptions plain = sd;
    plain.dictzip = false;
    plain.mergeDuplicates = false;
    struct Case {
        const char* label;
        UnicodeOutput output;
        DslEncoding encoding = DslEncoding::Utf16LE;
        bool dictzip = false;
        std::optional<StarDictOptions> stardict;
    } cases[] = {
        {"table", UnicodeOutput::Table, {}, false, {}},
        {"csv", UnicodeOutput::Csv, {}, false, {}},
        {"dsl utf-16", UnicodeOutput::Dsl, {}, false, {}},
        {"dsl utf-8", UnicodeOutput::Dsl, DslEncoding::Utf8, false, {}},
        {"dsl.dz", UnicodeOutput::Dsl, DslEncoding::Utf16LE, true, {}},
        {"stardict .dict.dz, merged, alternates", UnicodeOutput::Table, {}, false, sd},
        {"stardict .dict", UnicodeOutput::Table, {}, false, plain},
    };
    std::string dsl;  // the DSL in UTF-16 of the whole source
    // Every file the build wrote, by name.
    auto files = [&](const UnicodeBuildResult& r) {
        std::vector<std::pair<std::string, std::string>> all;
        // Only the file name is kept, without the folder, so that a wrong name and wrong bytes are
        // told apart in the comparison.
        for (const auto& path : r.written) all.emplace_back(path.filename(), Slurp(path));
        return all;
    };
    // The order of the cases matters: the UTF-16 DSL has to be built before the packed one, which
    // is compared with the bytes kept from it.
    for (const Case& c : cases) {
        UnicodeBuildRequest whole = Request(c.output);
        whole.dsl.encoding = c.encoding;
        whole.dsl.dictzip = c.dictzip;
        whole.stardict = c.stardict;
        if (whole.stardict) whole.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("stardict"));
        whole.viewText = source;
        const UnicodeBuildResult want = BuildUnicode(whole, progress);
        // These three checks guard the test itself: a source without articles, empty headings or
        // lost ends would let the comparisons below pass and prove little.
        ASSERT_GT(want.scan.articles, 3000) << c.label;
        ASSERT_GT(want.scan.emptyHeadings, 0) << c.label;
        ASSERT_GT(want.scan.headingEndMissing, 0) << c.label;
        const auto wantFiles = files(want);
        // The packed DSL is the dictzip of the DSL's own bytes.
        if (c.dictzip) {
            EXPECT_TRUE(test::SameBytes(wantFiles.at(0).second, DictzipCompress(dsl)));
        }
        if (c.output == UnicodeOutput::Dsl && !c.dictzip && c.encoding == DslEncoding::Utf16LE)
            dsl = wantFiles.at(0).second;
        // 0 asks for as many workers as there are processors, so that run differs from machine to
        // machine; its files may not.
        for (int jobs : {1, 8, 0}) {
            UnicodeBuildRequest split = whole;
            // The view is the middle piece, so its text has to be put in between pieces read from
            // the store.
            const std::string view = store.LoadPiece(pieces / 2);
            split.viewText = view;
            split.store = &store;
            split.pieceCount = pieces;
            split.curPiece = pieces / 2;
            split.jobs = jobs;
            const UnicodeBuildResult got = BuildUnicode(split, progress);
            const std::string where = std::string(c.label) + ", jobs " + std::to_string(jobs);
            EXPECT_EQ(got.sourceSize, source.size()) << where;
            EXPECT_EQ(got.scan.articles, want.scan.articles) << where;
            EXPECT_EQ(got.scan.emptyHeadings, want.scan.emptyHeadings) << where;
            EXPECT_EQ(got.scan.headingEndMissing, want.scan.headingEndMissing) << where;
            EXPECT_EQ(got.scan.numericReferences, want.scan.numericReferences) << where;
            EXPECT_EQ(got.headings, want.headings) << where;
            // Compared as a truth value, so that a difference does not print both long texts.
            EXPECT_TRUE(got.reviewText == want.reviewText) << where;
            const auto gotFiles = files(got);
            ASSERT_EQ(gotFiles.size(), wantFiles.size()) << where;
            for (size_t k = 0; k < gotFiles.size(); ++k) {
                EXPECT_EQ(gotFiles[k].first, wantFiles[k].first) << where;
                EXPECT_TRUE(test::SameBytes(gotFiles[k].second, wantFiles[k].second))
                    << where << ", " << gotFiles[k].first;
            }
        }
    }
}

// The command line's build: the pieces in memory as slices of loaded blocks, each dropped from
// the store (its own pages given back) once its chunks are converted. A page given back reads as
// zeros, so a read of one after its drop would change the files; they are those of the whole
// source, with one worker and with four, pieces a few pages long and chunks shorter than them.
TEST_F(UnicodeBuildTest, PiecesDroppedAsTheBuildGoesGiveTheSameFiles) {
    std::string source = ManyArticles();
    // An article longer than several pieces: the text carried on runs over their cuts.
    const size_t at = source.find(W("<p><b>word 7</b>"));
    // Without this check a heading that is no longer in the source would make the insert below
    // throw instead of naming the reason.
    ASSERT_NE(at, std::string::npos);
    // 70000 bytes are more than five pieces of 12295 bytes and more than eight of 8192, so some
    // pieces lie wholly inside this article and hold no marker.
    source.insert(at, W("<p><b>длинная</b> ") + std::string(70000, 'x') + "\r\n");
    StarDictOptions sd;
    sd.time = 86400;
    struct Case {
        const char* label;
        UnicodeOutput output;
        std::optional<StarDictOptions> stardict;
    } cases[] = {{"table", UnicodeOutput::Table, {}},
                 {"dsl", UnicodeOutput::Dsl, {}},
                 {"stardict", UnicodeOutput::Table, sd}};
    auto files = [](const UnicodeBuildResult& r) {
        std::vector<std::pair<std::string, std::string>> all;
        for (const auto& path : r.written) all.emplace_back(path.filename(), Slurp(path));
        return all;
    };
    for (const Case& c : cases) {
        UnicodeBuildRequest whole = Request(c.output);
        whole.stardict = c.stardict;
        if (whole.stardict) whole.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("stardict"));
        whole.viewText = source;
        // The files of the whole source are read at once, because each build below writes over
        // them.
        const auto want = files(BuildUnicode(whole, progress));
        // The first size is three pages and 7 bytes, so that the cuts move off the page bounds,
        // and pages are shared by neighbouring pieces; the second is two pages exactly.
        for (const size_t pieceSize : {size_t{3 * 4096 + 7}, size_t{2 * 4096}}) {
            for (const int jobs : {1, 4}) {
                const std::string where = std::string(c.label) + ", piece size " +
                                          std::to_string(pieceSize) + ", jobs " +
                                          std::to_string(jobs);
                // The store is made anew for every run, since the build empties it.
                const PieceStore store = PieceStore::InMemory(win.Path(), pieceSize);
                std::vector<std::string> blocks;
                // Each block holds four pieces, the last block perhaps fewer, so pieces have
                // neighbours in the same block that must stay readable when one is dropped.
                for (size_t b = 0; b < source.size(); b += 4 * pieceSize)
                    blocks.push_back(source.substr(b, 4 * pieceSize));
                const int pieces = store.SplitGivenBlocks(std::move(blocks));
                ASSERT_GT(pieces, 20) << where;
                UnicodeBuildRequest split = whole;
                // The view is a string of its own, taken before the build: afterwards piece 1
                // cannot be loaded any more.
                const std::string view = store.LoadPiece(1);
                split.viewText = view;
                split.store = &store;
                split.pieceCount = pieces;
                split.jobs = jobs;
                // This lets the build drop each piece once it is done with it.
                split.takePieces = true;
                const UnicodeBuildResult r = BuildUnicode(split, progress);
                EXPECT_EQ(r.sourceSize, source.size()) << where;
                const auto got = files(r);
                ASSERT_EQ(got.size(), want.size()) << where;
                for (size_t k = 0; k < got.size(); ++k)
                    EXPECT_TRUE(test::SameBytes(got[k].second, want[k].second))
                        << where << ", " << got[k].first;
                // Every piece, the first and the last included, must be gone after the build; one
                // that still loads would mean memory held to the end.
                for (int k = 1; k <= pieces; ++k)
                    EXPECT_THROW((void)store.LoadPiece(k), FileError) << where << ", piece " << k;
            }
        }
    }
}

// Markers the pieces may cut anywhere: one that overlaps itself, one that "</body>" holds, one
// behind a line end, and the body's own tags. Each cut, with one worker and with three, finds
// the articles the scan of the whole text finds.
TEST_F(UnicodeBuildTest, MarkersCutByPiecesAndChunksAnywhere) {
    struct Case {
        const char* label;
        std::string source, start, end;
        bool newLine = false;
    } cases[] = {
        {"overlapping", "<body>aaa1-x aaaa2-y aa3-z aaaaa4-w", "aa", "-", false},
        {"in </body>", "x<body><b1>one <b2>two </body><b3>three", "<", ">", false},
        {"behind CR LF", "<body>\r\n*a: 1\r\n*b: 2*c: 2\r\n\r\n*d: 4\r\n", "*", ":", true},
        {"no body", "*a: 1 </body> *b: 2", "*", ":", false},
        {"body twice", "*a: 1 <body> *b: 2 <BODY> *c: 3 </Body> *d: 4", "*", ":", false},
        {"markers ending inside tags",
         "<body><dt id=\"t-a\">A a<a class=\"h\" x>#</a>1<dt id=\"t-b\">B<a class=\"h\">#",
         "<dt id=\"t-", "<a class=\"h\"", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want;
        // The scan of the whole text is the measure, so the test does not fix which articles these
        // odd markers give, just that the cuts change nothing about them.
        const ArticleScan scan = ScanArticles(
            c.source, {c.start, c.end, c.newLine, false},
            [&](std::string_view heading, const RichText&) { want.emplace_back(heading); });
        // An empty list would make every comparison below pass without an article having been cut.
        ASSERT_FALSE(want.empty()) << c.label;
        // The sizes run up to one byte less than the source, so each case is cut at every place at
        // least once.
        for (size_t size = 1; size < c.source.size(); ++size) {
            PieceStore store(win.Path(), size);
            const int pieces = store.Split(c.source);
            // One worker shows faults of the cutting alone; three add the joining of chunks that
            // were converted side by side.
            for (int jobs : {1, 3}) {
                UnicodeBuildRequest r = Request(UnicodeOutput::Table);
                r.startMarker = c.start;
                r.endMarker = c.end;
                r.newLine = c.newLine;
                const std::string view = store.LoadPiece(1);
                r.viewText = view;
                r.store = &store;
                r.pieceCount = pieces;
                r.jobs = jobs;
                const UnicodeBuildResult got = BuildUnicode(r, progress);
                ASSERT_EQ(got.headings, want)
                    << c.label << ", piece size " << size << ", jobs " << jobs;
                ASSERT_EQ(got.scan.headingEndMissing, scan.headingEndMissing)
                    << c.label << ", piece size " << size << ", jobs " << jobs;
                ASSERT_EQ(got.scan.emptyHeadings, scan.emptyHeadings)
                    << c.label << ", piece size " << size << ", jobs " << jobs;
                ASSERT_EQ(got.scan.outsideText, scan.outsideText)
                    << c.label << ", piece size " << size << ", jobs " << jobs;
            }
        }
    }
}

// Random sources of markers, "<body>" and "</body>" (any case), in pieces of every kind: in
// files, in memory as slices of the loaded text, and the whole view; the build finds, on one
// worker and on three, the articles the scan of the whole text finds.
TEST_F(UnicodeBuildTest, TheCutFindsTheArticlesOfTheWholeText) {
    const char* tokens[] = {"a",       "aa", "<",      ">",        "-",      "x",     "\r\n",
                            "</body>", "*",  ":",      "<body>",   "</BoDy", "<bOdy", "y a",
                            "<x",      "a*", "</body", "</body>*", " ",      "\r\n*"};
    struct Markers {
        const char *start, *end;
        bool newLine;
    } markers[] = {{"aa", "-", false}, {"<", ">", false}, {"*", ":", false}, {"a*a", ":", false},
                   {"<x", ">", false}, {"*", ":", true},  {">", "-", false}, {"a<", ">", false}};
    // The start value is fixed, so every run makes the same sources, and a failure can be seen
    // again.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        // A linear congruential step; the unsigned product wraps at 32 bits, which the language
        // defines. The low eight bits repeat after short periods, so the next line drops them
        // before it takes the remainder.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto check = [&](const std::string& source, const Markers& m, const std::string& srcName) {
        // Whether the source is read as plain text is decided from its name and its text, so the
        // model has to ask the same function and not assume it.
        const ArticleRules rules{m.start, m.end, m.newLine, IsPlainTextSource(srcName, source)};
        std::vector<std::string> want;
        UnicodeWriter table(UnicodeOutput::Table);
        const ArticleScan scan =
            ScanArticles(source, rules, [&](std::string_view heading, const RichText& body) {
                want.emplace_back(heading);
                table.Add(heading, body);
            });
        // Size 1 cuts between all bytes, 4 leaves short pieces that can hold part of a marker, and
        // the full size leaves nothing to cut.
        for (size_t size : {size_t{1}, size_t{4}, source.size()}) {
            for (int kind = 0; kind < 2; ++kind) {
                const PieceStore store = kind == 0 ? PieceStore(win.Path(), size)
                                                   : PieceStore::InMemory(win.Path(), size);
                const int pieces = kind == 0 ? store.Split(source) : store.SplitGiven(source);
                for (int jobs : {1, 3}) {
                    UnicodeBuildRequest r = Request(UnicodeOutput::Table, srcName);
                    r.startMarker = m.start;
                    r.endMarker = m.end;
                    r.newLine = m.newLine;
                    // A split may give no pieces; then the view is the whole source, and the count
                    // below is raised to 1.
                    const std::string view = pieces > 0 ? store.LoadPiece(1) : source;
                    r.viewText = view;
                    r.store = &store;
                    r.pieceCount = std::max(pieces, 1);
                    r.jobs = jobs;
                    // Just the run with three workers lets go of the pieces. It comes second, so
                    // the run with one worker has found the store whole.
                    r.takePieces = jobs == 3;
                    // The output of an earlier source is still in the folder, as nothing clears it
                    // between rounds. "none" stands for no file, so that a file made by a build
                    // without articles shows as well.
                    const std::string earlier =
                        std::filesystem::exists(dir / "s.txt") ? Slurp(dir / "s.txt") : "none";
                    const UnicodeBuildResult got = BuildUnicode(r, progress);
                    const std::string where = "source \"" + source + "\", marker " + m.start +
                                              ", piece size " + std::to_string(size) +
                                              (kind ? " in memory" : " in files") + ", jobs " +
                                              std::to_string(jobs);
                    ASSERT_EQ(got.headings, want) << where;
                    ASSERT_EQ(got.scan.articles, scan.articles) << where;
                    ASSERT_EQ(got.scan.headingEndMissing, scan.headingEndMissing) << where;
                    ASSERT_EQ(got.scan.emptyHeadings, scan.emptyHeadings) << where;
                    ASSERT_EQ(got.scan.outsideText, scan.outsideText) << where;
                    ASSERT_EQ(got.scan.hiddenText, scan.hiddenText) << where;
                    ASSERT_EQ(got.sourceSize, source.size()) << where;
                    // No article: nothing written, the table of an earlier build stays.
                    ASSERT_EQ(got.noArticles, scan.articles == 0) << where;
                    if (got.noArticles) {
                        ASSERT_EQ(
                            std::filesystem::exists(dir / "s.txt") ? Slurp(dir / "s.txt") : "none",
                            earlier)
                            << where;
                        // Such a build has no output file to read, so the comparison with the
                        // table is left out.
                        continue;
                    }
                    ASSERT_EQ(Slurp(dir / got.outFile), table.Body()) << where;
                }
            }
        }
    };
    // A "</body>" in the next chunk's first start marker, and one that ends in it.
    check("x<body>a<1>t a</body>a<2>u", {"a<", ">", false}, "s.htm");
    check("x<body>*1:t</body>*2:u", {">*", ":", false}, "s.htm");
    // An ASSERT inside the lambda leaves the lambda alone; the loop has to look for the failure
    // itself, or it would go on with the next source.
    for (int round = 0; round < 30 && !HasFatalFailure(); ++round) {
        // One source in three on average has no "<body>" in front, though a token may still bring
        // one later.
        std::string source = next(3) == 0 ? "" : "x<body>";
        // The source gets 10 to 69 tokens, so it is never empty and the piece size taken from its
        // length is never 0.
        for (uint32_t k = 0, n = 10 + next(60); k < n; ++k)
            source += tokens[next(std::size(tokens))];
        // The rounds go through the eight marker pairs in turn, and every fourth is read as
        // "s.txt". As 4 divides 8, the text name falls on the fourth and the eighth pair each
        // time, "a*a" and "a<".
        check(source, markers[static_cast<size_t>(round) % std::size(markers)],
              round % 4 == 3 ? "s.txt" : "s.htm");
    }
}

// The build over pieces and workers, StarDict and the table alike, takes what the scan of
// the whole text takes, and its check says how much text no article took.
TEST_F(UnicodeBuildTest, TheWholeDocumentIsBuiltOverPiecesAndWorkers) {
    for (const LeftOutCase& c : LeftOutCases()) {
        // Seven bytes are less than "</body>*" or a comment with its signs, so the places where
        // the hidden text begins and ends are often in different pieces.
        const PieceStore store = PieceStore::InMemory(win.Path(), 7);
        const int pieces = store.SplitGiven(c.text);
        for (const bool stardict : {false, true}) {
            for (const int jobs : {1, 3}) {
                const std::string where = std::string(c.label) +
                                          (stardict ? ", stardict" : ", table") + ", jobs " +
                                          std::to_string(jobs);
                UnicodeBuildRequest r = Request(UnicodeOutput::Table, c.plain ? "s.txt" : "s.htm");
                if (c.plain) {
                    r.startMarker = "*";
                    r.endMarker = ":";
                }
                if (stardict) r.stardict = StarDictOptions{};
                if (r.stardict) r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("stardict"));
                const std::string view = store.LoadPiece(1);
                r.viewText = view;
                r.store = &store;
                r.pieceCount = pieces;
                r.jobs = jobs;
                const UnicodeBuildResult got = BuildUnicode(r, progress);
                EXPECT_EQ(got.headings, c.headings) << where;
                EXPECT_EQ(got.scan.outsideText, c.outside) << where;
                EXPECT_EQ(got.scan.hiddenText, c.hidden) << where;
                const std::vector<std::string> check = CheckUnicodeBuild(r, got);
                // Looks for the whole line, number included, so a right sentence with a wrong
                // count is not found.
                auto said = [&](const std::string& line) {
                    return std::find(check.begin(), check.end(), line) != check.end();
                };
                // Holds in both directions: the line stands in the check when there is something
                // to tell, and a count of 0 must not produce it.
                EXPECT_EQ(said("Знаков текста перед первой статьёй (не записаны): " +
                               std::to_string(c.outside)),
                          c.outside > 0)
                    << where;
                EXPECT_EQ(said("Знаков в комментариях, скриптах, стилях и заголовках <title> "
                               "внутри <body> (браузер их не показывает; не записаны): " +
                               std::to_string(c.hidden)),
                          c.hidden > 0)
                    << where;
                // A build that finds no article writes no dictionary at all.
                EXPECT_EQ(got.noArticles, c.headings.empty()) << where;
                if (stardict && !c.headings.empty()) {
                    ASSERT_TRUE(got.stardict) << where;
                    // The joined copies have each of two headings three times, and the count
                    // wanted is 6: under the default options repeated headings stay separate
                    // entries.
                    EXPECT_EQ(got.stardict->entries, c.headings.size()) << where;
                }
            }
        }
    }
}

// Articles of megabytes, longer than a worker's chunk (markup, one run of text, a text before
// the first article as long): on one worker and on three, from pieces in memory let go of as
// the build goes, every output, StarDict's files and the review hold the bytes of the same
// articles converted whole.
TEST_F(UnicodeBuildTest, ArticlesOfMegabytesGiveTheBytesOfTheirWholeConversion) {
    // Whole phrases are added until the size is reached, so no tag, comment or reference is cut at
    // the end. The size is counted before the conversion by W.
    auto repeat = [](const std::string& utf8, size_t bytes) {
        std::string out;
        while (out.size() < bytes) out += utf8;
        return W(out);
    };
    // Two long articles stand between three short ones, and a long text stands before them all, so
    // the build has to change from long to short and back. The comments inside give hidden text in
    // both the preface and the second article.
    const std::string source =
        "<html><body>" + repeat("<h1>Вступление</h1> <!-- c --> текст ", 1500000) +
        W("<p><b>Аз</b> я\r\n<p><b>Длинная</b> ") +
        repeat("<b>жирный</b> <i>курсив &amp; [x] \"q\"</i><br>строка &#945; <!--скрыто--> ",
               2500000) +
        W("<p><b>Буки</b> буквы\r\n<p><b>Веди</b> ") + repeat("слово ", 1500000) +
        W("<p><b>Глаголь</b> речь</body></html>");
    const ArticleRules rules{W("<p><b>"), W("</b>")};
    UnicodeWriter table(UnicodeOutput::Table), csv(UnicodeOutput::Csv), dsl(UnicodeOutput::Dsl);
    StarDictOptions sd;
    sd.time = 86400;
    sd.dictzip = false;
    StarDictWriter whole(sd);
    std::string stardictReview;
    // One scan feeds every model, so all of them are given the same articles in the same order.
    const ArticleScan scan =
        ScanArticles(source, rules, [&](std::string_view heading, const RichText& body) {
            table.Add(heading, body);
            csv.Add(heading, body);
            dsl.Add(heading, body);
            whole.AddHtml(heading, RichTextToHtml(body));
            // The StarDict review has no writer of its own to compare with, so it is put together
            // here by its rule: heading, tab, escaped plain text, CR LF.
            stardictReview +=
                std::string(heading) + "\t" + TableEscape(RichTextToPlain(body)) + "\r\n";
        });
    ASSERT_EQ(scan.articles, 5);
    const std::filesystem::path wholeFolder = win.Path() / "whole";
    // The model files go to the other folder, so that the builds below do not write over them.
    whole.Write(wholeFolder, "s");
    struct Case {
        const char* label;
        UnicodeOutput output;
        DslEncoding encoding;
        bool stardict;
    } cases[] = {
        {"table", UnicodeOutput::Table, DslEncoding::Utf8, false},
        {"csv", UnicodeOutput::Csv, DslEncoding::Utf8, false},
        {"dsl utf-8", UnicodeOutput::Dsl, DslEncoding::Utf8, false},
        {"dsl utf-16", UnicodeOutput::Dsl, DslEncoding::Utf16LE, false},
        {"stardict", UnicodeOutput::Table, DslEncoding::Utf8, true},
    };
    for (const Case& c : cases) {
        for (const int jobs : {1, 3}) {
            const std::string where = std::string(c.label) + ", jobs " + std::to_string(jobs);
            // Made for each run, as the build lets go of the pieces; the piece size is the store's
            // default.
            const PieceStore store = PieceStore::InMemory(win.Path());
            const int pieces = store.SplitGiven(source);
            UnicodeBuildRequest r = Request(c.output);
            r.dsl.encoding = c.encoding;
            if (c.stardict) r.stardict = sd;
            if (r.stardict) r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("stardict"));
            const std::string view = store.LoadPiece(1);
            r.viewText = view;
            r.store = &store;
            r.pieceCount = pieces;
            r.jobs = jobs;
            r.takePieces = true;
            const UnicodeBuildResult got = BuildUnicode(r, progress);
            EXPECT_EQ(got.scan.articles, scan.articles) << where;
            EXPECT_EQ(got.scan.outsideText, scan.outsideText) << where;
            EXPECT_EQ(got.scan.hiddenText, scan.hiddenText) << where;
            EXPECT_EQ(got.scan.numericReferences, scan.numericReferences) << where;
            if (c.stardict) {
                // The .idx is compared too, since its offsets and sizes would show an article
                // whose parts were joined wrongly in length. The .ifo is left out: it carries the
                // name of the book, which the build takes from the request.
                for (const char* name : {"s.dict", "s.idx"})
                    EXPECT_TRUE(test::SameBytes(Slurp(dir / "s.stardict" / name),
                                                Slurp(wholeFolder / name)))
                        << where << ", " << name;
                EXPECT_TRUE(test::SameBytes(got.reviewText, ReviewText(stardictReview))) << where;
                continue;
            }
            // Picks the model that was filled by the scan for this output; the two DSL encodings
            // share one, because the encoding comes in just when the bytes are made.
            UnicodeWriter& writer = c.output == UnicodeOutput::Table ? table
                                    : c.output == UnicodeOutput::Csv ? csv
                                                                     : dsl;
            if (c.output == UnicodeOutput::Dsl) {
                // The language rests on letters counted over all chunks and parts, so a text
                // counted twice or left out could change it.
                EXPECT_EQ(got.indexLanguage, dsl.Headings().Language()) << where;
                EXPECT_EQ(got.contentsLanguage, dsl.Articles().Language()) << where;
            }
            // The header takes the languages the build found, which for the DSL have just been
            // checked against the model's own.
            const std::string header =
                writer.Header(r.name, got.indexLanguage, got.contentsLanguage);
            const std::string want = EncodeOutput(header, writer.Body(), c.output, c.encoding);
            EXPECT_TRUE(test::SameBytes(Slurp(dir / got.outFile), want)) << where;
            EXPECT_TRUE(test::SameBytes(got.reviewText, ReviewText(header + writer.Body())))
                << where;
        }
    }
}

// MDict takes an article of many megabytes a part at a time and its alternates as redirects:
// the .mdx is that of the same articles' HTML given whole, for every worker count.
TEST_F(UnicodeBuildTest, MdictArticlesOfMegabytesGiveTheBytesOfTheirWholeHtml) {
    std::string big;
    while (big.size() < (size_t{3} << 20)) big += "<b>жирный</b> <i>курсив &amp;</i><br>строка ";
    const std::string source = W("<html><body><p><b>Аз, или Я</b> я\r\n<p><b>Длинная</b> " + big +
                                 "\r\n<p><b>Буки</b> буквы</body></html>");
    const ArticleRules rules{W("<p><b>"), W("</b>")};
    MdictOptions options;
    options.title = "Словарь";
    options.sourceName = "s.htm";
    // The time has to be the one set for the build below, as the two files are compared byte for
    // byte.
    options.time = 86400;
    MdictWriter whole(options);
    whole.Begin(win.Path(), "s");
    const ArticleScan scan =
        ScanArticles(source, rules, [&](std::string_view heading, const RichText& body) {
            // "Аз, или Я" gives "Аз" and "Я". With ", " as the one separator the second name would
            // be "или Я".
            std::vector<std::string> parts = SplitAlternates(heading, {", или ", ", "});
            // A heading that splits into nothing stands for itself, so that `parts[0]` is there to
            // be read.
            if (parts.empty()) parts.emplace_back(heading);
            // The first name gets the article, and the others are passed as its links; a heading
            // with one name passes an empty span.
            whole.Add(parts[0], RichTextToHtml(body),
                      std::span<const std::string>(parts).subspan(1));
        });
    ASSERT_EQ(scan.articles, 3);
    // The file has to be finished before the builds are compared with it.
    whole.Finish();
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const PieceStore store = PieceStore::InMemory(win.Path());
        const int pieces = store.SplitGiven(source);
        UnicodeBuildRequest r = Request(UnicodeOutput::Table);
        // The row and the options have to be set together; the table given to Request is replaced
        // here.
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("mdict"));
        r.mdict.emplace();
        r.mdict->writer.time = 86400;
        r.mdict->alternates = true;
        const std::string view = store.LoadPiece(1);
        r.viewText = view;
        r.store = &store;
        r.pieceCount = pieces;
        r.jobs = jobs;
        const UnicodeBuildResult got = BuildUnicode(r, progress);
        EXPECT_EQ(got.outFile, "s.mdx");
        ASSERT_TRUE(got.mdict);
        // One link in the whole dictionary: the second name of the first article. The other two
        // headings have a single name.
        EXPECT_EQ(got.mdict->links, 1u);
        EXPECT_TRUE(test::SameBytes(Slurp(dir / "s.mdx"), Slurp(win.Path() / "s.mdx")));
    }
}

TEST_F(UnicodeBuildTest, AFailedWriteLeavesTheOldOutput) {
    Spit(dir / "s.csv", "old");
    UnicodeBuildRequest r = Request(UnicodeOutput::Csv);
    r.viewText = kSource;
    {
        // Writes in the output's folder fail as on a full disk for as long as this object lives;
        // the braces end that before the folder is looked at.
        test::FailIn fail(dir.Path(), FileStep::Write, ENOSPC);
        EXPECT_THROW(BuildUnicode(r, progress), FileError);
    }
    EXPECT_EQ(Slurp(dir / "s.csv"), "old");
    // The old file is the single name left, so the file the build had begun to write is gone too.
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.csv"}));
}

}  // namespace
}  // namespace dravik
