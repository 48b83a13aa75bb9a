#include "builder/build_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;
using Lines = std::vector<std::string>;

// Builds `source` cut into pieces of `pieceSize` on the road `type` and checks the result.
class BuildCheckTest : public ::testing::Test {
  protected:
    Lines Check(const std::string& source, int type, size_t pieceSize = kPieceSize,
                bool convertedAtLoad = false) {
        PieceStore store(win.Path(), pieceSize);
        BuildRequest request;
        request.name = W("Словарь");
        request.startMarker = "<p><b>";
        request.endMarker = "</b>";
        request.srcName = "lexicon.htm";
        request.srcFolder = dir.Path();
        request.outputType = type;
        request.typeCaption = std::string(OutputOf(type).caption);
        const int pieces = store.Split(source);
        request.pieceEntries = PieceEntries(pieces);
        const std::string view = pieces ? store.LoadPiece(1) : source;
        const BuildFindings found =
            FindBeforeBuild(request, view, store, convertedAtLoad, win / "scratch");
        return CheckBuild(request, StartBuild(request, view, store, progress), found);
    }
    test::TempDir dir, win;
    test::RecordingProgress progress;
};

// Every finding about headings, on both kinds of exact road: two headings twice or more, one
// empty, one long, one with a tag inside and one start with no heading end.
TEST_F(BuildCheckTest, HeadingsReadersShowBadly) {
    const std::string source =
        W("<body><p><b>Авва</b> a<p><b>Ад</b> b<p><b>Авва</b> c<p><b>Ад</b> d<p><b>Ад</b> e"
          "<p><b> </b> f<p><b>x<i>y</i></b> g<p><b>") +
        std::string(101, 'z') + W("</b> h<p><b>Без конца</body>");
    Lines expected{
        "Статей с пустым заголовком: 1",
        "Повторяющихся заголовков: 2 (статей с ними: 5), например: «Авва», «Ад»",
        "Заголовков длиннее 100 знаков: 1",
        "Заголовков с разметкой (<…>): 1",
        "Статей без признака конца заголовка: 1",
    };
    for (int type : {BibleDictionary, Table}) EXPECT_EQ(Check(source, type), expected) << type;
    // The text conversion of CSV and DSL takes the tags out of the headings too.
    expected.erase(expected.begin() + 3);
    for (int type : {Csv, Dsl}) EXPECT_EQ(Check(source, type), expected) << type;
    // A clean dictionary gives nothing to say beyond the report.
    for (int type : {BibleDictionary, Table, Csv, Dsl})
        EXPECT_EQ(Check("<body><p><b>one</b> 1<p><b>two</b> 2</body>", type), Lines{}) << type;
}

// Each article is 16 characters; pieces of 20 cut the start marker of the second article and
// the heading of the third between its markers, so the build finds one of three; pieces of 7
// cut the first heading and the markers of the other two. A duplicate is named cut short.
TEST_F(BuildCheckTest, ArticlesLostToMarkersCutByAPieceBoundary) {
    const std::string source = "<p><b>one</b> 1 <p><b>two</b> 2 <p><b>six</b> 6 ";
    for (int type : {BibleDictionary, Table, Csv, Dsl}) {
        EXPECT_EQ(Check(source, type, 20),
                  (Lines{"Статей потеряно на границах кусков (признак разрезан границей): 1",
                         "Статей потеряно на границах кусков (заголовок разрезан границей): 1"}))
            << type;
        EXPECT_EQ(Check(source, type, 7),
                  (Lines{"Статей потеряно на границах кусков (признак разрезан границей): 2",
                         "Статей потеряно на границах кусков (заголовок разрезан границей): 1"}))
            << type;
        EXPECT_EQ(Check(source, type, 16), Lines{}) << type;  // the cuts fall between articles
    }
    const std::string longHeading(70, 'q');
    const std::string twice = "<p><b>" + longHeading + "</b> 1<p><b>" + longHeading + "</b> 2";
    EXPECT_EQ(Check(twice, BibleDictionary),
              Lines{"Повторяющихся заголовков: 1 (статей с ними: 2), например: «" +
                    std::string(60, 'q') + "…»"});
}

// The text roads cut every piece to its body; a later piece holding "<body" loses the three
// characters before it. The Bible-program road scans the text as it is.
TEST_F(BuildCheckTest, TextLostToABodyInALaterPiece) {
    const std::string source = "<body><p><b>one</b> 1 <p><b>two</b> 2 <body><p><b>six</b> 6 ";
    for (int type : {Table, Csv, Dsl})
        EXPECT_EQ(Check(source, type, 35),
                  Lines{"Текста потеряно перед «<body» в следующих кусках: 3 знаков (кусков: 1)"})
            << type;
    EXPECT_EQ(Check(source, BibleDictionary, 35), Lines{});
}

// A source converted at load holds the characters Windows-1251 lacks as "&#N;"; the CSV and
// DSL conversion drops them, the table keeps them, and a Windows-1251 source's own references
// are the user's text.
TEST_F(BuildCheckTest, CharactersDroppedByTheTextConversion) {
    const std::string source = W("<body><p><b>Омега</b> &#937; и &#x3A9; &amp; &#; &#12</body>");
    const Lines dropped{
        "Символов, которых нет в Windows-1251 (&#N;), выброшено преобразованием текста: 2; их "
        "сохраняет юникодный вариант (--unicode, тип «… (UTF-8)»)"};
    struct Case {
        int type;
        bool converted;
        Lines lines;
    } cases[] = {{Csv, true, dropped},        {Dsl, true, dropped}, {Table, true, {}},
                 {BibleDictionary, true, {}}, {Csv, false, {}},     {Dsl, false, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(Check(source, c.type, kPieceSize, c.converted), c.lines)
            << c.type << " " << c.converted;
}

// The check gathered piece by piece on the build's workers finds what the check of the whole
// text read before the build finds, for every road, one worker and eight, and pieces cut at
// every place of the markers, the tags, the body tags and the references.
class PieceCheckTest : public BuildCheckTest {
  protected:
    struct Both {
        BuildFindings before, pieces;
        Lines beforeLines, pieceLines;
    };
    // `inMemory`: the pieces in memory and no scratch file, as the command line builds; the
    // check then merges the pieces on a thread of its own while the build runs.
    Both Run(const std::string& source, int type, size_t pieceSize, int jobs,
             const std::string& start = "<p><b>", const std::string& end = "</b>",
             bool inMemory = false) {
        PieceStore store = inMemory ? PieceStore::InMemory(win.Path(), pieceSize)
                                    : PieceStore(win.Path(), pieceSize);
        const std::filesystem::path scratch = inMemory ? std::filesystem::path() : win / "scratch";
        BuildRequest request;
        request.name = W("Словарь");
        request.startMarker = start;
        request.endMarker = end;
        request.srcName = "lexicon.htm";
        request.srcFolder = dir.Path();
        request.outputType = type;
        request.typeCaption = std::string(OutputOf(type).caption);
        request.jobs = jobs;
        const int pieces = store.Split(source);
        request.pieceEntries = PieceEntries(pieces);
        const std::string view = pieces ? store.LoadPiece(1) : source;
        Both both;
        both.before = FindBeforeBuild(request, view, store, true, scratch);
        PieceCheck check(request, view, store, true, scratch);
        BuildRequest hooked = request;
        check.Attach(hooked);
        const BuildResult result = StartBuild(hooked, view, store, progress);
        both.pieces = check.Findings();
        both.beforeLines = CheckBuild(request, result, both.before);
        both.pieceLines = CheckBuild(request, result, both.pieces);
        return both;
    }
    void Same(const std::string& source, int type, size_t pieceSize, int jobs,
              const std::string& start = "<p><b>", const std::string& end = "</b>",
              bool inMemory = false) {
        const Both b = Run(source, type, pieceSize, jobs, start, end, inMemory);
        const std::string where = "type " + std::to_string(type) + ", pieces of " +
                                  std::to_string(pieceSize) + ", jobs " + std::to_string(jobs) +
                                  (inMemory ? ", in memory" : "") + ", source " + source;
        EXPECT_EQ(b.pieces.error, b.before.error) << where;
        EXPECT_EQ(b.pieces.whole.articles, b.before.whole.articles) << where;
        EXPECT_EQ(b.pieces.headingLines, b.before.headingLines) << where;
        EXPECT_EQ(b.pieces.bodyLoss, b.before.bodyLoss) << where;
        EXPECT_EQ(b.pieces.bodyPieces, b.before.bodyPieces) << where;
        EXPECT_EQ(b.pieces.references, b.before.references) << where;
        EXPECT_EQ(b.pieces.headingCuts, b.before.headingCuts) << where;
        EXPECT_EQ(b.pieceLines, b.beforeLines) << where;
    }
};

// Articles of every length cut at every position: the text is shifted by one byte at a time
// under pieces of 16 and 20.
TEST_F(PieceCheckTest, MarkersCutAtEveryPosition) {
    std::string articles;
    for (int i = 0; i < 7; ++i)
        articles += "<p><b>h" + std::string(static_cast<size_t>(i % 4), 'a') +
                    std::to_string(i % 5) + "</b> t&#93" + std::to_string(i) + "; <i>x</i>\r\n";
    for (size_t shift = 0; shift < 20; ++shift)
        for (size_t size : {16u, 20u})
            for (int type : {BibleDictionary, Table, Csv, Dsl})
                for (int jobs : {1, 8}) Same(std::string(shift, 'y') + articles, type, size, jobs);
}

// Pieces large enough to hold stretches of their own, around texts that strain the cut: tags and
// entities left open, "<body" and "</body>" early, late, twice and in later pieces, starts with
// no heading end, a heading end that is a start too, tabs, and duplicates across pieces.
TEST_F(PieceCheckTest, TextsThatStrainTheCuts) {
    std::string body;
    for (int i = 0; i < 30; ++i)
        body += "<p><b>w" + std::to_string(i % 13) + "</b> " +
                (i % 7 == 3 ? "AT&T and more " : "") + (i % 11 == 5 ? "a < b " : "") +
                (i % 9 == 4 ? "\tq\t " : "") + (i % 10 == 6 ? "<p><b>open " : "") +
                "<font color=red>r</font> &amp; &#" + std::to_string(900 + i) + ";\r\n";
    const std::string sources[] = {
        body,
        "<html><body bgcolor=white>" + body + "</body></html>",
        "<html><head><title>t</title></head><body>" + body + body + "</body>",
        body + "<body>" + body,
        "<body>" + body + "</body>" + body + "<body>" + body,
        body + "</body>" + body,
        "<body" + body,
        "<body>" + body.substr(0, 400) + "<i body" + body.substr(400),
        "<body>" + body + "<b /body>" + body,
        body + "&#12345",
    };
    for (const std::string& source : sources)
        for (size_t size : {97u, 301u, 1000u})
            for (int type : {BibleDictionary, Table, Csv, Dsl})
                for (int jobs : {1, 8}) Same(source, type, size, jobs);
    // The scratch files of the check's workers go with the check.
    for (const auto& entry : std::filesystem::directory_iterator(win.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("scratch.")) << entry.path();
}

// With the pieces in memory (no scratch file) and several workers the check merges each piece on
// a thread of its own as soon as it and those before it are taken, while the build goes on (with
// one worker, after it): the same findings as the check of the whole text, with duplicates,
// body tags and open references across the pieces.
TEST_F(PieceCheckTest, MergedWhileTheBuildRunsWithPiecesInMemory) {
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "<p><b>w" + std::to_string(i % 9) + "</b> " + (i % 7 == 3 ? "AT&T " : "") +
                (i % 10 == 6 ? "<p><b>open " : "") + "<font color=red>r</font> &#" +
                std::to_string(900 + i) + ";\r\n";
    const std::string sources[] = {
        body,
        "<html><body bgcolor=white>" + body + "</body></html>",
        body + "<body>" + body,
        "<body>" + body + "</body>" + body,
        body + "&#12345",
    };
    for (const std::string& source : sources)
        for (size_t size : {97u, 1000u})
            for (int type : {BibleDictionary, Table, Csv, Dsl})
                for (int jobs : {1, 8}) Same(source, type, size, jobs, "<p><b>", "</b>", true);
}

// A check attached to a build that never ran (it failed before its first piece) says that a
// piece did not reach it, and one let go of without its findings stops its merging thread.
TEST_F(PieceCheckTest, ABuildThatNeverRanLeavesTheCheckWithoutItsPieces) {
    const std::string source = "<p><b>one</b> 1 <p><b>two</b> 2 <p><b>six</b> 6 ";
    PieceStore store = PieceStore::InMemory(win.Path(), 16);
    BuildRequest request;
    request.startMarker = "<p><b>";
    request.endMarker = "</b>";
    request.srcName = "lexicon.htm";
    request.srcFolder = dir.Path();
    request.outputType = Table;
    request.jobs = 8;
    request.pieceEntries = PieceEntries(store.Split(source));
    const std::string view = store.LoadPiece(1);
    {
        PieceCheck check(request, view, store, false, {});
        check.Attach(request);
        EXPECT_EQ(check.Findings().error, "кусок текста не дошёл до проверки");
    }
    PieceCheck unused(request, view, store, false, {});
    unused.Attach(request);
}

// Markers of every kind: markers that could mix with the placeholders or a body tag are checked
// before the build, the others piece by piece, and both give the same.
TEST_F(PieceCheckTest, MarkersOfEveryKind) {
    std::string text = "<body>";
    for (int i = 0; i < 30; ++i)
        text += "\r\n#" + std::to_string(i % 6) + "# x{y} 50% @ b&#" + std::to_string(i) + "; ";
    const std::pair<std::string, std::string> markers[] = {
        {"\r\n#", "# "}, {"\r\n", "#"}, {"{", "}"}, {"x", "y"}, {"b", "@"}, {"%", " "}, {";", "&"},
    };
    for (const auto& [start, end] : markers)
        for (size_t size : {20u, 64u, 250u})
            for (int type : {BibleDictionary, Table, Csv, Dsl})
                for (int jobs : {1, 8}) Same(text, type, size, jobs, start, end);
}

// Texts put together at random from the pieces of markup the steps of the build look at, under
// random markers and pieces: the same findings either way, or the check says it cannot tell.
// DRAVIK_RANDOM_SEED and DRAVIK_RANDOM_CASES make a longer run (9,000 cases of three seeds
// passed, 14 of them with the check saying it cannot tell).
TEST_F(PieceCheckTest, TextsMadeOfMarkupAtRandom) {
    const char* const bits[] = {"<p><b>", "</b>",  "<body>", "<body ", "</body>", "&",    ";",
                                "<",      ">",     "&#12;",  "&#x4F",  "\t",      "x",    "\xC6",
                                " ",      "\r\n",  "<i ",    "body",   "\"",      "<!--", "-->",
                                "<br>",   "&amp;", "zz",     "yy y"};
    const std::pair<std::string, std::string> markers[] = {
        {"<p><b>", "</b>"}, {"\r\n", " "}, {"x", "y"}, {"<b", ">"}, {"z", ";"}};
    auto setting = [](const char* name, int otherwise) {
        const char* value = std::getenv(name);
        return value ? std::atoi(value) : otherwise;
    };
    std::mt19937 random(static_cast<unsigned>(setting("DRAVIK_RANDOM_SEED", 20261222)));
    const int cases = setting("DRAVIK_RANDOM_CASES", 150);
    for (int c = 0; c < cases; ++c) {
        const auto& [start, end] = markers[random() % std::size(markers)];
        // Articles, most with both markers, of a few bits each.
        std::string text;
        auto some = [&](unsigned most) {
            for (unsigned i = random() % (most + 1); i > 0; --i)
                text += bits[random() % std::size(bits)];
        };
        for (int a = 5 + static_cast<int>(random() % 60); a > 0; --a) {
            if (random() % 8) text += start;
            some(2);
            if (random() % 8) text += end;
            some(6);
        }
        const int type = static_cast<int>(random() % 4);
        const size_t size = 7 + random() % 400;
        const int jobs = random() % 2 ? 1 : 4;
        const Both b = Run(text, type, size, jobs, start, end);
        const std::string where = "case " + std::to_string(c) + " type " + std::to_string(type) +
                                  " size " + std::to_string(size) + " markers " + start + "|" +
                                  end + " text " + text;
        if (b.pieces.error == "разметка текста не дала проверить его по кускам") continue;
        EXPECT_EQ(b.pieceLines, b.beforeLines) << where;
        EXPECT_EQ(b.pieces.whole.articles, b.before.whole.articles) << where;
        EXPECT_EQ(b.pieces.headingCuts, b.before.headingCuts) << where;
    }
}

// A "<body" whose tag no ">" closes makes the conversion drop the text up to the first ">" of
// any later piece: where that is cannot be seen from the stretch around the first piece's cut,
// and the check says so instead of guessing. The table keeps its tags and is checked.
TEST_F(PieceCheckTest, ABodyTagThatNeverClosesIsNotGuessed) {
    std::string source = "<body";
    for (int i = 0; i < 60; ++i) source += "<p><b>h" + std::to_string(i) + "</b> t; ";
    for (int type : {Csv, Dsl}) {
        const Both b = Run(source, type, 300, 1);
        EXPECT_EQ(b.pieceLines,
                  Lines{"Проверка сборки не выполнена: разметка текста не дала проверить его по "
                        "кускам"})
            << type;
    }
    Same(source, Table, 300, 1);
}

// Many headings, some of them again and again, some of the same length and beginning: the line
// on duplicates counts them as a count of each text does, and names the first ones met twice.
TEST(UnicodeBuildCheck, DuplicatesAmongManyHeadings) {
    struct Case {
        int headings, every;  // heading i is "w" + (i % every), or unique when every is 0
    } cases[] = {{5000, 0}, {5000, 3},   {20000, 4999}, {70000, 65537},
                 {300, 1},  {120000, 0}, {90000, 7}};
    for (const Case& c : cases) {
        UnicodeBuildResult r;
        std::map<std::string, int> count;
        std::vector<std::string> named;
        for (int i = 0; i < c.headings; ++i) {
            std::string h = "w" + std::to_string(c.every ? i % c.every : i);
            if (i % 7 == 0) h = " " + h + "\t";  // the same heading, its blanks left out
            r.headings.push_back(h);
            const std::string t = "w" + std::to_string(c.every ? i % c.every : i);
            if (++count[t] == 2 && named.size() < kDuplicatesShown) named.push_back("«" + t + "»");
        }
        long distinct = 0, articles = 0;
        for (const auto& [t, n] : count)
            if (n > 1) ++distinct, articles += n;
        Lines want;
        if (distinct > 0) {
            std::string line = "Повторяющихся заголовков: " + std::to_string(distinct) +
                               " (статей с ними: " + std::to_string(articles) + "), например: ";
            for (size_t k = 0; k < named.size(); ++k) line += (k ? ", " : "") + named[k];
            want.push_back(line);
        }
        for (int jobs : {1, 4}) {
            UnicodeBuildRequest request;
            request.jobs = jobs;
            EXPECT_EQ(CheckUnicodeBuild(request, r), want)
                << c.headings << " headings, every " << c.every << ", jobs " << jobs;
        }
    }
}

// The Unicode road's check: what the scan and the StarDict writer counted, and the headings.
TEST(UnicodeBuildCheck, CountsOfTheRoadAndItsHeadings) {
    UnicodeBuildResult table;
    table.scan.emptyHeadings = 1;
    table.scan.headingEndMissing = 2;
    std::string cyrillic101;
    for (int i = 0; i < 101; ++i) cyrillic101 += "ж";
    table.headings = {"a", "b", " a ", cyrillic101, cyrillic101.substr(2)};
    EXPECT_EQ(CheckUnicodeBuild({}, table),
              (Lines{"Статей с пустым заголовком (не записаны): 1",
                     "Статей без признака конца заголовка (не записаны): 2",
                     "Повторяющихся заголовков: 1 (статей с ними: 2), например: «a»",
                     "Заголовков длиннее 100 знаков: 1"}));

    UnicodeBuildRequest merged;
    merged.stardict = StarDictOptions{};
    merged.stardict->mergeDuplicates = true;
    UnicodeBuildResult stardict;
    stardict.scan.emptyHeadings = 1;
    stardict.stardict = StarDictResult{};
    stardict.stardict->entries = 3;
    stardict.stardict->synonyms = 2;
    stardict.stardict->mergedDuplicates = 1;
    stardict.stardict->emptyHeadings = 1;
    stardict.headings = {"a", "a", "b"};
    const Lines counts{"Записей в словаре StarDict: 3", "Синонимов (файл .syn): 2",
                       "Повторов заголовков объединено: 1",
                       "Статей с пустым заголовком (не записаны): 2"};
    EXPECT_EQ(CheckUnicodeBuild(merged, stardict), counts);  // merged: no duplicates left
    merged.stardict->mergeDuplicates = false;
    Lines kept = counts;
    kept.push_back("Повторяющихся заголовков: 1 (статей с ними: 2), например: «a»");
    EXPECT_EQ(CheckUnicodeBuild(merged, stardict), kept);

    // A plain-text source's references are no markup, but the user hears of them.
    UnicodeBuildResult plain;
    plain.scan.numericReferences = 4;
    EXPECT_EQ(CheckUnicodeBuild({}, plain), Lines{});
    plain.plainText = true;
    EXPECT_EQ(CheckUnicodeBuild({}, plain),
              Lines{"Ссылок &#N; в простом тексте прочитано как символы: 4"});
}

}  // namespace
}  // namespace dravik
