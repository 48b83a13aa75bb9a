// The count while marking reads the articles as the build of the same request does: its cards
// are the cards of the files the build writes, whatever the reading options (a plain text's
// wrapped lines joined or kept, a table of abbreviations) and with the links of the source.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string_view>

#include "builder/cards.h"
#include "builder/output_types.h"
#include "builder/unicode_driver.h"
#include "builder/unicode_road.h"
#include "test_support.h"
#include "workspace/state.h"

namespace dravik {
namespace {
using test::Spit;
using test::W;

int RowOf(std::string_view option) {
    for (size_t row = 0; row < UnicodeOutputs().size(); ++row)
        if (UnicodeOutputs()[row].option == option) return static_cast<int>(row);
    ADD_FAILURE() << option;
    return 0;
}

// Four articles of paragraphs wrapped at 40 columns (their longest lines 39) and a list.
std::string Wrapped() {
    std::string text;
    for (const char* heading : {"Слово", "Дело", "Тело", "Мело"})
        text += std::string("*") + heading +
                ":\r\n"
                "the quick brown fox jumps over the lazy\r\n"
                "dog and runs off into the old dark wood\r\n"
                "where nobody sees it.\r\n\r\n"
                "съешь же ещё этих мягких французских\r\n"
                "булок да выпей чаю.\r\n"
                "- один\r\n- два\r\n";
    return W(text);
}

TEST(CountAsBuilt, TheCountsCardsAreTheCardsOfTheBuiltFiles) {
    struct Case {
        const char* what;
        std::string source, srcName, start, end;
        const char* output;
        bool keepLines;
        bool table;  // with a table of abbreviations
    };
    const std::string labelled =
        W("<body><p><b>кот</b> <i>разг.</i> котяра, <i>м.</i> кот<p><b>ад</b> <i>разг.</i> "
          "x<p><b>ар</b> <i>м.</i> y</body>");
    const std::string linked =
        W("<body><p><b>кот</b> см. <a href=\"#ad\">ад</a><p><b>ад</b> <a name=\"ad\"></a>x "
          "<a href=\"#ar\">дальше</a><p><b>ар</b> <a name=\"ar\"></a>y</body>");
    const Case cases[] = {
        {"wrapped csv", Wrapped(), "s.txt", "*", ":", "csv", false, false},
        {"wrapped csv, lines kept", Wrapped(), "s.txt", "*", ":", "csv", true, false},
        {"wrapped dsl", Wrapped(), "s.txt", "*", ":", "dsl", false, false},
        {"wrapped dsl, lines kept", Wrapped(), "s.txt", "*", ":", "dsl", true, false},
        {"wrapped stardict", Wrapped(), "s.txt", "*", ":", "stardict", false, false},
        {"labels dsl", labelled, "s.htm", "<p><b>", "</b>", "dsl", false, true},
        {"labels stardict", labelled, "s.htm", "<p><b>", "</b>", "stardict", false, true},
        {"links dsl", linked, "s.htm", "<p><b>", "</b>", "dsl", false, false},
        {"links stardict", linked, "s.htm", "<p><b>", "</b>", "stardict", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        Spit(dir / c.srcName, c.source);
        Spit(dir / "table.txt", "разг.\tразговорное\n");
        AppState state;
        state.SrcFolder = dir.Path();
        state.SrcName = c.srcName;
        state.SrcStamp = StampOf(dir / c.srcName);
        PieceStore store(dir.Path() / "win");
        UnicodeInputs in;
        in.row = RowOf(c.output);
        in.name = "Словарь";
        in.startMarker = c.start;
        in.endMarker = c.end;
        in.dslEncoding = DslEncoding::Utf8;
        in.keepLines = c.keepLines;
        if (c.table) in.abbreviationsFile = (dir / "table.txt").string();
        const UnicodeBuildRequest request = MakeUnicodeBuildRequest(state, in, c.source, store);
        const std::atomic<bool> cancel = false;
        const ArticleCount count = CountUnicodeArticles(request, cancel, &UnicodeOutputAt(in.row));
        ASSERT_TRUE(count.error.empty()) << count.error;
        test::RecordingProgress progress;
        const UnicodeBuildResult built = BuildUnicode(request, progress);
        ASSERT_FALSE(built.noArticles);
        const UnicodeOutputForm& form = UnicodeOutputAt(in.row);
        const CardDeck deck = CardDeck::Open(dir / built.outFile, form.output, form.stardict);
        EXPECT_EQ(count.articles, static_cast<long>(deck.Size()));
        ASSERT_EQ(count.firstCards.size(), 3u);
        // A StarDict's entries stand in the order of its index: each is found by its heading.
        for (size_t k = 0; k < count.firstCards.size(); ++k) {
            const std::optional<size_t> at =
                form.stardict ? deck.Find(count.firstCards[k].heading) : k;
            ASSERT_TRUE(at) << k;
            EXPECT_EQ(count.firstCards[k], deck.At(*at)) << k;
        }
    }
}

// A table that is gone since it was chosen: the count goes on and the cards mark nothing; the
// build refuses the table and says why.
TEST(CountAsBuilt, ATableThatCannotBeReadLeavesTheCountAsWithout) {
    test::TempDir dir;
    const std::string source = W("<body><p><b>кот</b> <i>разг.</i> котяра</body>");
    Spit(dir / "s.htm", source);
    AppState state;
    state.SrcFolder = dir.Path();
    state.SrcName = "s.htm";
    state.SrcStamp = StampOf(dir / "s.htm");
    PieceStore store(dir.Path() / "win");
    UnicodeInputs in;
    in.row = RowOf("dsl");
    in.startMarker = "<p><b>";
    in.endMarker = "</b>";
    const std::atomic<bool> cancel = false;
    const ArticleCount without = CountUnicodeArticles(
        MakeUnicodeBuildRequest(state, in, source, store), cancel, &UnicodeOutputAt(in.row));
    in.abbreviationsFile = (dir / "gone.txt").string();
    const UnicodeBuildRequest request = MakeUnicodeBuildRequest(state, in, source, store);
    const ArticleCount count = CountUnicodeArticles(request, cancel, &UnicodeOutputAt(in.row));
    EXPECT_TRUE(count.error.empty()) << count.error;
    EXPECT_EQ(count.articles, 1);
    EXPECT_EQ(count.firstCards, without.firstCards);
    test::RecordingProgress progress;
    EXPECT_THROW(BuildUnicode(request, progress), FileError);
}

}  // namespace
}  // namespace dravik
