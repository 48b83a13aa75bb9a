#include "builder/article_count.h"

#include <gtest/gtest.h>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Names;
using test::Slurp;
using test::W;

// Six articles: one heading with a comma at its end, one start marker that meets the next start
// before an end, one empty heading and one of 120 characters.
std::string Source() {
    // Seven start markers stand against six end markers. The end after "Буки" serves the run
    // opened at "Без конца", which gives six articles and one unclosed start.
    return W("<html><head><title>t</title></head><body><p><b>Авва</b> отец\r\n"
             "<p><b>Ад,</b> место \"тьмы\"<br>вечной\r\n<p><b>Аз</b> я<p><b>Без конца\r\n"
             "<p><b>Буки</b> буквы <i>Быт. 1:1</i><p><b></b> пусто\r\n<p><b>") +
           std::string(120, 'x') + "</b> x<!-- c --></body></html>";
}

class CountTest : public ::testing::Test {
  protected:
    void Load(const std::string& source, size_t pieceSize) {
        store = std::make_unique<PieceStore>(win.Path(), pieceSize);
        const int pieces = store->Split(source);
        request.pieceEntries = PieceEntries(pieces);
        view = pieces ? store->LoadPiece(1) : source;
    }
    void SetUp() override {
        request.name = W("Словарь");
        request.startMarker = "<p><b>";
        request.endMarker = "</b>";
        request.srcName = "lexicon.htm";
        request.srcFolder = dir.Path();
        scratch = win / "count-scratch";
    }
    ArticleCount Count(int type) {
        request.outputType = type;
        return CountArticles(request, view, *store, scratch, cancel);
    }
    long BuildCount(int type) {
        request.outputType = type;
        request.typeCaption = std::string(OutputOf(type).caption);
        // The files as the build wrote them, the Bible program's index included.
        const BuildResult r = StartBuild(request, view, *store, progress);
        LeaveAsBuilt(MakeSaveRequest(request, r), r, progress);
        return r.stats.articleCount;
    }
    test::TempDir dir, win;
    std::unique_ptr<PieceStore> store;
    BuildRequest request;
    std::string view;
    std::filesystem::path scratch;
    std::atomic<bool> cancel{false};
    test::RecordingProgress progress;
};

// On every road and piece layout the count is the build's report, and counting writes nothing
// but its own scratch file: the piece files, the source folder and the build's tz00 stay as they
// were.
TEST_F(CountTest, EqualsTheBuildsReportOnEveryRoadAndPieceLayout) {
    // Articles 0 to 9 take 32 characters each and the later ones 34. After the 6 of "<body>" the
    // second article starts at 38, so a cut at 40 falls two characters into its start marker.
    const std::string glossary = [] {
        std::string s = "<body>";
        for (int i = 0; i < 40; ++i)
            s += "<p><b>w" + std::to_string(i) + "</b> text of article " + std::to_string(i) +
                 "\r\n";
        return s + "</body>";
    }();
    struct Layout {
        const char* what;
        std::string source;
        size_t pieceSize;
        int16_t curPiece;
        bool editView;
    };
    const Layout layouts[] = {
        {"one piece", Source(), kPieceSize, 1, false},
        {"pieces of 64, articles across cuts", Source(), 64, 1, false},
        {"pieces of 64, the third in the view", Source(), 64, 3, false},
        {"pieces of 100, the view edited", glossary, 100, 2, true},
        {"pieces of 40, markers cut", glossary, 40, 1, false},
    };
    for (const Layout& l : layouts) {
        for (int type : {BibleDictionary, Table, Csv, Dsl}) {
            SCOPED_TRACE(std::string(l.what) + ", road " + std::to_string(type));
            // Piece files of the previous layout would otherwise stay and mix with the new ones.
            std::filesystem::remove_all(win / "Temp");
            test::Spit(dir / "lexicon.htm", l.source);
            Load(l.source, l.pieceSize);
            request.curPiece = l.curPiece;
            // An uncut text may have no piece folder yet, and the listing below needs one.
            std::filesystem::create_directories(store->Folder());
            // Load left piece 1 in the view; it has to match curPiece, or one piece would be
            // counted twice and another missed.
            if (request.Split()) view = store->LoadPiece(l.curPiece);
            // The added article exists only in the view and not in the piece file, so the current
            // piece must be taken from the view.
            if (l.editView) view = "<p><b>new</b> an article typed in the view " + view;

            const auto pieceFiles = Names(store->Folder());
            const ArticleCount c = Count(type);
            EXPECT_TRUE(c.error.empty()) << c.error;
            EXPECT_FALSE(c.cancelled);
            EXPECT_FALSE(std::filesystem::exists(store->Folder() / "tz00"));
            EXPECT_EQ(Names(store->Folder()), pieceFiles);
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"lexicon.htm"});
            EXPECT_EQ(c.articles, BuildCount(type));
            // Without this, two counts of zero would pass as equal.
            EXPECT_GT(c.articles, 0);
            // Clears the build's output, so that the next round's listing again shows the source
            // alone.
            std::filesystem::remove_all(dir.Path());
            std::filesystem::create_directory(dir.Path());
        }
    }
}

// The first headings as each road writes them, with the long, empty and unclosed ones counted.
TEST_F(CountTest, HeadingsAsEachRoadWritesThem) {
    struct Case {
        int type;
        std::vector<std::string> headings;
        std::string rowBefore, rowAfter;  // around a heading in the output file
        const char* outFile;
    };
    // Only the Bible dictionary road drops the comma from "Ад,"; the other three keep it.
    const Case cases[] = {
        {BibleDictionary, {W("Авва"), W("Ад"), W("Аз")}, "\r\n", " \r\n", "lexicon.idx"},
        {Table, {W("Авва"), W("Ад,"), W("Аз")}, "\r\n", "\t", "lexicon.txt"},
        {Csv, {W("Авва"), W("Ад,"), W("Аз")}, "\"\r\n\"", "\",\"", "lexicon.csv"},
        {Dsl, {W("Авва"), W("Ад,"), W("Аз")}, "\r\n", "\r\n    ", "lexicon.dsl"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("road " + std::to_string(k.type));
        test::Spit(dir / "lexicon.htm", Source());
        Load(Source(), kPieceSize);
        const ArticleCount c = Count(k.type);
        EXPECT_EQ(c.articles, 6);
        EXPECT_EQ(c.firstHeadings, k.headings);
        EXPECT_EQ(c.longHeadings, 1);
        EXPECT_EQ(c.emptyHeadings, 1);
        EXPECT_EQ(c.unclosedStarts, 1);

        EXPECT_EQ(BuildCount(k.type), 6);
        const std::string out = Slurp(dir / k.outFile);
        size_t at = 0;
        for (const std::string& h : c.firstHeadings) {
            // Each search starts at the previous hit, so the headings must also appear in the file
            // in this order. After one miss the later ones fail too.
            at = out.find(k.rowBefore + h + k.rowAfter, at);
            EXPECT_NE(at, std::string::npos) << h;
        }
    }
}

// A heading that holds line marks and line ends is counted as each text road writes it: the
// table keeps its marks, the CSV lays them out as "|", a DSL heading ends at its first.
TEST_F(CountTest, HeadingsWithLineMarksAsEachTextRoadWritesThem) {
    const std::string source =
        W("<html><body><p><b>Ад<br>ский\r\nкотёл</b> жар<br>и дым\r\n"
          "<p><b>Аз</b> я</body></html>");
    struct Case {
        int type;
        std::string heading;
        std::string rowBefore, rowAfter;  // around the heading in the output file
        const char* outFile;
    };
    const Case cases[] = {
        {Table, W("Ад<br>ский котёл"), "\r\n", "\t", "lexicon.txt"},
        {Csv, W("Ад|ский котёл"), "\"", "\",\"", "lexicon.csv"},
        {Dsl, W("Ад"), "\r\n", "\r\n", "lexicon.dsl"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("road " + std::to_string(k.type));
        test::Spit(dir / "lexicon.htm", source);
        Load(source, kPieceSize);
        const ArticleCount c = Count(k.type);
        ASSERT_EQ(c.firstHeadings.size(), 2u);
        EXPECT_EQ(c.firstHeadings[0], k.heading);
        EXPECT_EQ(BuildCount(k.type), 2);
        const std::string out = Slurp(dir / k.outFile);
        EXPECT_NE(out.find(k.rowBefore + k.heading + k.rowAfter), std::string::npos) << out;
    }
}

// Each piece's first and last heading as its road writes them, in piece order; a piece without
// articles has none, and the view stands for its piece.
TEST_F(CountTest, EachPiecesFirstAndLastHeadings) {
    // Articles of 25 characters, four to a piece of 100; the third piece has only text.
    auto article = [](const std::string& heading) {
        std::string a = "<p><b>" + heading + "</b> ";
        return a + std::string(25 - a.size(), 'x');
    };
    std::string source;
    for (const char* h : {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"}) source += article(h);
    source += std::string(100, 'y') + article("d1");
    for (int type : {BibleDictionary, Table, Dsl}) {
        SCOPED_TRACE("road " + std::to_string(type));
        Load(source, 100);
        request.curPiece = 2;
        view = article("v1") + store->LoadPiece(2).substr(25);  // the view's own text
        const ArticleCount c = Count(type);
        ASSERT_EQ(c.pieces.size(), 4u);
        EXPECT_EQ(c.pieces[0].headings, 4);
        EXPECT_EQ(c.pieces[0].first, "a1");
        EXPECT_EQ(c.pieces[0].last, "a4");
        EXPECT_EQ(c.pieces[1].first, "v1");
        EXPECT_EQ(c.pieces[1].last, "b4");
        EXPECT_EQ(c.pieces[2].headings, 0);
        EXPECT_EQ(c.pieces[2].first, "");
        EXPECT_EQ(c.pieces[3].first, "d1");
        EXPECT_EQ(c.pieces[3].last, "d1");
    }
}

TEST_F(CountTest, NoArticlesAndUnclosedStarts) {
    Load(W("<p><b>один<p><b>два<p><b>три"), kPieceSize);
    for (int type : {BibleDictionary, Table, Csv, Dsl}) {
        const ArticleCount c = Count(type);
        EXPECT_EQ(c.articles, 0);
        EXPECT_TRUE(c.firstHeadings.empty());
        EXPECT_EQ(c.unclosedStarts, 3);
    }
    // Equal markers: every marker closes an empty heading of its own.
    request.endMarker = request.startMarker;
    const ArticleCount same = Count(BibleDictionary);
    EXPECT_EQ(same.articles, 3);
    EXPECT_EQ(same.emptyHeadings, 3);
    EXPECT_EQ(same.unclosedStarts, 0);
}

// The flag is looked at before each piece: set before the start nothing is read; set while a
// piece is read the pieces after it are never read.
TEST_F(CountTest, CancelStopsEarly) {
    std::string source;
    // Each article is 25 characters, so 200 of them make 50 pieces of 100, four articles to a
    // piece.
    for (int i = 0; i < 200; ++i) source += "<p><b>w</b> article text ";
    Load(source, 100);
    ASSERT_GT(request.Pieces(), 20);

    std::vector<std::string> read;
    // Installed after Load, so the reads made there are not recorded. Returning 0 injects no
    // fault.
    SetFileFaultHook([&](const std::filesystem::path& p, FileStep s) {
        if (s == FileStep::Read) read.push_back(p.filename().string());
        if (p.filename() == "tz5") cancel = true;
        return 0;
    });
    for (int type : {BibleDictionary, Csv}) {
        // The previous road's run left the flag set.
        cancel = false;
        read.clear();
        const ArticleCount c = Count(type);
        EXPECT_TRUE(c.cancelled);
        // Piece 1 is missing from the list because its text comes from the view.
        EXPECT_EQ(read, (std::vector<std::string>{"tz2", "tz3", "tz4", "tz5"}));
        // Five pieces hold 20 articles at most, far from the full 200.
        EXPECT_LT(c.articles, 30);
    }
    cancel = true;
    read.clear();
    const ArticleCount early = Count(Table);
    // The hook refers to the local list, so it must be removed before the test ends.
    SetFileFaultHook({});
    EXPECT_TRUE(early.cancelled);
    EXPECT_EQ(early.articles, 0);
    EXPECT_TRUE(read.empty());
}

TEST_F(CountTest, APieceThatCannotBeReadIsNamed) {
    Load(Source(), 64);
    // Piece 1 is in the view, which makes piece 2 the first one read from disk. The failure must
    // come back as an error with the path in it, not as a cancelled count.
    const test::FailIn fail = test::FailIn::File(store->PiecePath(2), FileStep::Read, EACCES);
    const ArticleCount c = Count(Table);
    EXPECT_FALSE(c.cancelled);
    EXPECT_NE(c.error.find(store->PiecePath(2).string()), std::string::npos) << c.error;
}

// The Bible program's first articles as it will show them: the source's HTML from each article's
// start to the next, on one piece and across a cut between pieces.
TEST_F(CountTest, TheBibleRoadsFirstArticlesAreCardsOfTheirHtml) {
    for (size_t pieceSize : {kPieceSize, size_t{60}}) {
        Load(Source(), pieceSize);
        const ArticleCount count = Count(BibleDictionary);
        ASSERT_EQ(count.firstCards.size(), 3u) << pieceSize;
        EXPECT_EQ(count.firstCards[0].heading, "Авва");
        ASSERT_FALSE(count.firstCards[0].blocks.empty());
        EXPECT_EQ(count.firstCards[0].blocks[0].runs.at(0), (CardRun{"Авва", kRunBold, {}, {}}));
        EXPECT_EQ(count.firstCards[1].heading, "Ад");
        EXPECT_EQ(count.firstCards[2].heading, "Аз");
        EXPECT_EQ(count.cardLayout, CardLayout::Article);
    }
}

// The exact text outputs' first articles as they will be written: the table's text as it is,
// the CSV's and DSL's converted, their line marks line breaks.
TEST_F(CountTest, TheTextRoadsFirstArticlesAreCardsOfTheirText) {
    struct Case {
        int type;
        CardLayout layout;
        std::string second;  // the text of the second card, its lines parted by "|"
    } cases[] = {
        {Table, CardLayout::TwoColumns, " место \"тьмы\"<br>вечной"},
        {Csv, CardLayout::TwoColumns, " место “тьмы“|вечной"},
        {Dsl, CardLayout::Article, "место \"тьмы\"|вечной"},
    };
    for (const Case& c : cases) {
        Load(Source(), kPieceSize);
        const ArticleCount count = Count(c.type);
        ASSERT_EQ(count.firstCards.size(), 3u) << c.type;
        EXPECT_EQ(count.cardLayout, c.layout) << c.type;
        EXPECT_EQ(count.firstCards[1].heading, "Ад,") << c.type;  // as the text roads write it
        std::string lines;
        for (const CardBlock& b : count.firstCards[1].blocks) {
            if (!lines.empty()) lines += "|";
            for (const CardRun& r : b.runs) lines += r.text;
        }
        EXPECT_EQ(lines, c.second) << c.type;
    }
}

}  // namespace
}  // namespace dravik
