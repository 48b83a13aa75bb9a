/*
 * Drives a dictionary build from a loaded source to the files on disk, then through review to the
 * save, and compares exact bytes, report lines, statuses and progress fractions. The fixture loads
 * a text whole or cut into pieces, builds it on one of four roads and passes the result on to the
 * save. The request made by the last build is kept and used again by the save, so a build has to
 * come first. The Bible-program road writes its .htm at once and holds the index back, while a
 * text road over several pieces leaves its output in the pieces until the save joins them.
 */
#include "builder/build_driver.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::Slurp;
using test::W;

// What follows the last dot is replaced by htm, so earlier dots stay in the name, and a name
// without a dot gets the extension appended.
TEST(OutFile, ExtensionReplacedFromTheLastDot) {
    EXPECT_EQ(InitialOutFile("lexicon.htm"), "lexicon.htm");
    EXPECT_EQ(InitialOutFile("lexicon"), "lexicon.htm");
    EXPECT_EQ(InitialOutFile("my.lexicon.txt"), "my.lexicon.htm");
}

// Holds what the main window would hold between load, build and save. Load must run before Build,
// which dereferences the store, and Build before Save, which reads the request Build left behind.
// Loading again replaces the store, but the state, the boxes and the recorded progress carry over
// within one test.
class BuildTest : public ::testing::Test {
  protected:
    // A source as the main window holds it after loading: whole, or cut into pieces.
    void Load(const std::string& source, size_t pieceSize = kPieceSize) {
        store = std::make_unique<PieceStore>(win.Path(), pieceSize);
        // Split gives 0 for a text that stays whole. The list of pieces is then empty and the view
        // holds the full source; otherwise the view starts as piece 1.
        int pieces = store->Split(source);
        inputs.pieceEntries = PieceEntries(pieces);
        view = pieces ? store->LoadPiece(1) : source;
    }
    BuildResult Build(int type) {
        inputs.outputType = type;
        // The request is made anew here, so a test may change the state or the boxes between Load
        // and Build and the change takes effect.
        request = MakeBuildRequest(state, inputs);
        return StartBuild(request, view, *store, progress);
    }
    // With no edited text the view goes back exactly as the build left it. The case index matters
    // to the heading forms of the Bible index, where AllUpper and FirstUpper are passed.
    SaveResult Save(const BuildResult& r, int caseIndex = 0, const std::string* edited = nullptr) {
        return SaveAndExit(MakeSaveRequest(request, r, caseIndex), edited ? *edited : r.viewText,
                           r.curPiece, *store, progress);
    }
    std::string Out(const std::string& name) { return Slurp(dir / name); }

    void SetUp() override {
        // The source is named .txt, so the table road's output bears the source's own name, while
        // the .htm, .idx, .csv and .dsl outputs do not.
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        state.SrcName = "lexicon.txt";
        state.SrcFolder = dir.Path();
    }
    // Outputs go to dir and the pieces to win, so a snapshot of dir's bytes is not disturbed by
    // piece or scratch files.
    test::TempDir dir, win;
    std::unique_ptr<PieceStore> store;
    // The loaded source and the boxes; the request is made of them at each build.
    AppState state;
    BuildInputs inputs;
    BuildRequest request;
    std::string view;
    test::RecordingProgress progress;
};

TEST_F(BuildTest, BibleDictionaryOfOnePiece) {
    Load(W("<p><b>Авва</b> отец<p><b>Ад</b> место"));
    BuildResult r = Build(BibleDictionary);
    EXPECT_EQ(Out("lexicon.htm"), view + "\r\n");
    // The index as built is kept back: no Bible program finds it under the name.
    EXPECT_FALSE(std::filesystem::exists(dir / "lexicon.idx"));
    // Offsets count bytes of the one-byte encoded text: the first article takes 6 for the start
    // marker, 4 for the heading, 4 for the end marker and 5 for the rest, so the second begins at
    // 19.
    EXPECT_EQ(r.builtIndex, W("Словарь\r\n\r\nАвва \r\n0\r\nАд \r\n19\r\n"));
    EXPECT_EQ(r.outFile, "lexicon.idx");
    EXPECT_EQ(r.namesShown, "lexicon.idx + lexicon.htm");
    EXPECT_EQ(r.reportTitle, "Словарь");
    EXPECT_EQ(ReportText(r),
              "Объём исходного файла: 0Кб.\r\nСтатей: 2\r\nОбработка начата в 12:34:56\r\n"
              "Окончена в 12:34:56\r\nКонечный файл lexicon.idx + lexicon.htm");
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Создаётся Словарь для \"Версалия\"...",
                                                           "[000]: Индексирую заголовки..."}));
    EXPECT_EQ(r.statusText, "Как бы готово...");
    EXPECT_EQ(r.titleCaption, "lexicon.idx + lexicon.htm в " + dir.Path().string());
    EXPECT_EQ(r.typeListEntries, (std::vector<std::string>{"Как в файле", "ВСЕ ПРОПИСНЫЕ",
                                                           "все строчные", "Первые Прописные"}));
    EXPECT_EQ(r.outputTypeCaption, "Выберите формат заголовков словарных статей");
    EXPECT_FALSE(r.pieceListVisible);
    EXPECT_EQ(r.viewWidthTwips, 7095);
    // The view differs from the index as built in one place here: the blank line after the name is
    // gone. The space after each heading stays until the save takes it off.
    EXPECT_EQ(r.viewText, W("Словарь\r\nАвва \r\n0\r\nАд \r\n19\r\n"));
    EXPECT_EQ(r.selectionStart, 1);

    Save(r, AllUpper);
    // The case change reaches the dictionary's name as well as the headings. The blank line at the
    // end comes from the line break the save adds to a text that already ends with one.
    EXPECT_EQ(Out("lexicon.idx"), W("СЛОВАРЬ\r\nАВВА\r\n0\r\nАД\r\n19\r\n\r\n"));
    EXPECT_EQ(Out("lexicon.htm"), view + "\r\n");
}

TEST_F(BuildTest, BibleDictionaryFirstCapitals) {
    inputs.name = W("мой словарь");
    Load(W("<p><b>аарон и моисей</b> x"));
    BuildResult r = Build(BibleDictionary);
    Save(r, FirstUpper);
    // Each word is raised, the one-letter one in the middle of the heading too, and the name in
    // the first line gets the same treatment.
    EXPECT_EQ(Out("lexicon.idx"), W("Мой Словарь\r\nАарон И Моисей\r\n0\r\n\r\n"));
}

TEST_F(BuildTest, BibleDictionaryOfSeveralPiecesIndexesTheJoinedText) {
    // Pieces of 20; piece 2 holds no whole start marker and piece 4 no article.
    const std::string source = "<p><b>A</b> 12345 <p><b>B</b> 1234567890123456789<p><b>C</b>.";
    // The 61 characters give pieces of 20, 20, 20 and 1. Piece 1 ends in the first two characters
    // of B's start marker, so B is found in neither piece; C's markers lie whole at the end of
    // piece 3.
    Load(source, 20);
    ASSERT_EQ(inputs.pieceEntries.size(), 4u);
    // The shown piece was edited in the view, one character shorter: the build takes the edit
    // and the later offsets follow it.
    state.CurPiece = 1;
    view = "<p><b>A</b> 1234 <p";
    BuildResult r = Build(BibleDictionary);
    const std::string joined = view + source.substr(20);
    // C stood at 49 in the source, and the edit made piece 1 one character shorter, hence 48.
    // Offsets taken from the uncut source would point one character past the article.
    const std::string c = std::to_string(joined.find("<p><b>C"));
    EXPECT_EQ(c, "48");
    EXPECT_EQ(Out("lexicon.htm"), joined + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "lexicon.idx"));
    // Each piece adds its entries and then a line break, even when it has none. Piece 2 therefore
    // leaves an extra blank line before C, and piece 4 leaves one at the end.
    EXPECT_EQ(r.builtIndex, W("Словарь\r\n\r\nA \r\n0\r\n\r\n\r\nC \r\n48\r\n\r\n"));
    EXPECT_EQ(r.stats.articleCount, 2);
    // The two extra bytes are the line break written after the joined text: 60 characters give a
    // size of 62.
    EXPECT_EQ(r.stats.sourceSize, joined.size() + 2);
    EXPECT_EQ(progress.statuses[1], "Обновляю исходный файл...");
    EXPECT_EQ(progress.statuses.back(), "[*4]: Индексирую заголовки...");
    // Joining n pieces reports (k - 1) / (n - 1) for piece k, so four pieces run from 0 to exactly
    // 1.
    EXPECT_EQ(std::vector<double>(progress.fractions.begin(), progress.fractions.begin() + 4),
              (std::vector<double>{0, 1 / 3.0, 2 / 3.0, 1}));
    // Doubled line breaks are halved in a single pass: the three before C become two, so one blank
    // line is still seen here. The save's own clean-up removes it.
    EXPECT_EQ(r.viewText, W("Словарь\r\nA \r\n0\r\n\r\nC \r\n48\r\n"));
    Save(r);
    EXPECT_EQ(Out("lexicon.idx"), W("Словарь\r\nA\r\n0\r\nC\r\n48\r\n\r\n"));
}

// Markers that find no article write no output file and keep no source, on every road, of one
// piece and of several, and whether an output is the source itself: earlier outputs stay as they
// were, the pieces keep their source, and the save writes nothing either.
TEST_F(BuildTest, ABuildThatFindsNoArticleWritesNothing) {
    struct Case {
        const char* what;
        std::string source;
        // The last source is built only in pieces of 10, whose cut falls after its first tag. In
        // one piece its markers would be whole and the article would be found.
        std::vector<size_t> pieceSizes;
    } sources[] = {
        {"no marker at all", "plain text with no marks at all", {10, kPieceSize}},
        {"an end marker only before the start", "x</b> y z <p><b>A", {10, kPieceSize}},
        // Articles are found within a piece.
        {"the start marker cut by the pieces' boundary", "1234567<p><b>A</b> x", {10}},
    };
    for (const Case& c : sources) {
        for (int type : {BibleDictionary, Table, Csv, Dsl}) {
            // Three of these names are also the output name of a road, .htm for the Bible program,
            // .txt for the table and .csv for CSV, so the loops meet both a source that is the
            // output and one that is not.
            for (const char* srcName : {"lexicon.htm", "lexicon.txt", "lexicon.csv"}) {
                for (size_t pieceSize : c.pieceSizes) {
                    SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type) + ", " +
                                 srcName + ", pieces of " + std::to_string(pieceSize));
                    std::filesystem::remove_all(dir.Path());
                    std::filesystem::create_directory(dir.Path());
                    for (const char* ext : {".htm", ".idx", ".txt", ".csv", ".dsl"})
                        test::Spit(dir / ("lexicon" + std::string(ext)),
                                   std::string("an earlier ") + ext);
                    // Written after the earlier outputs, so the file bearing the source's name
                    // holds the source and not the placeholder text. The snapshot below then
                    // covers both kinds.
                    test::Spit(dir / srcName, c.source);
                    state.SrcName = srcName;
                    const auto before = test::FolderBytes(dir.Path());
                    Load(c.source, pieceSize);
                    BuildResult r = Build(type);
                    EXPECT_TRUE(r.noArticles);
                    EXPECT_EQ(r.stats.articleCount, 0);
                    ASSERT_EQ(r.reportLines.size(), 5u);
                    EXPECT_EQ(r.reportLines[1], "Статей: 0");
                    // The message takes the fifth line of the report, where a build with articles
                    // names its final file.
                    EXPECT_EQ(r.reportLines[4], kNoArticlesMessage);
                    EXPECT_TRUE(r.sourceBackup.empty());
                    EXPECT_EQ(test::FolderBytes(dir.Path()), before);
                    // The pieces hold the source still, and no finished piece waits beside them.
                    if (request.Split()) {
                        std::string joined;
                        for (int k = 1; k <= request.Pieces(); ++k) joined += store->LoadPiece(k);
                        EXPECT_EQ(joined, c.source);
                        for (const std::string& name : test::Names(store->Folder()))
                            EXPECT_FALSE(name.ends_with(".out")) << name;
                    }
                    EXPECT_TRUE(Save(r).sourceBackup.empty());
                    EXPECT_EQ(test::FolderBytes(dir.Path()), before);
                }
            }
        }
    }
}

// Review left without the save: the Bible program's index goes under its name in the build's
// first form, byte for byte; the other roads' files are written already and nothing changes.
TEST_F(BuildTest, LeavingWithoutTheSavePutsTheIndexAsBuiltUnderItsName) {
    // The 20 characters before B fill the first piece exactly, so the cut falls between the
    // articles and both are found either way. The two index cases differ only in the blank line
    // the end of piece 1 adds.
    struct Case {
        const char* what;
        int type;
        size_t pieceSize;
        std::string file, bytes;
    } cases[] = {
        {"one piece", BibleDictionary, kPieceSize, "lexicon.idx",
         W("Словарь\r\n\r\nA \r\n0\r\nB \r\n20\r\n")},
        {"several pieces", BibleDictionary, 20, "lexicon.idx",
         W("Словарь\r\n\r\nA \r\n0\r\n\r\nB \r\n20\r\n")},
        {"a table", Table, kPieceSize, "lexicon.txt",
         W("Словарь\r\n\r\nA\t one two\r\nB\t two\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load("<p><b>A</b> one two <p><b>B</b> two", c.pieceSize);
        const BuildResult r = Build(c.type);
        const std::string before = Out(c.file);
        EXPECT_TRUE(LeaveAsBuilt(MakeSaveRequest(request, r), r, progress).sourceBackup.empty());
        EXPECT_EQ(Out(c.file), c.bytes);
        if (c.type != BibleDictionary) {
            EXPECT_EQ(Out(c.file), before);
        }
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
    }
    // An index that is the source is kept first, as the save keeps it.
    state.SrcName = "lexicon.idx";
    test::Spit(dir / "lexicon.idx", "the source");
    Load("<p><b>A</b> one");
    const BuildResult r = Build(BibleDictionary);
    // The build alone must not touch a source that bears the index's name; it is copied to .bak
    // and replaced only on leaving.
    EXPECT_EQ(Out("lexicon.idx"), "the source");
    EXPECT_EQ(LeaveAsBuilt(MakeSaveRequest(request, r), r, progress).sourceBackup,
              dir / "lexicon.idx.bak");
    EXPECT_EQ(Out("lexicon.idx.bak"), "the source");
    EXPECT_EQ(Out("lexicon.idx"), W("Словарь\r\n\r\nA \r\n0\r\n"));
}

TEST_F(BuildTest, ReportSizeIsRoundedDownKilobytes) {
    // With the line break added the size is 700000 bytes, and 700000 / 1024 = 683.59, shown as
    // 683. The size is reported although the text has no article.
    Load(std::string(700000 - 2, 'x'), 1 << 20);
    EXPECT_EQ(Build(BibleDictionary).reportLines[0], "Объём исходного файла: 683Кб.");
}

TEST_F(BuildTest, TableOfOnePieceAndItsSave) {
    Load(W("<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>"));
    BuildResult r = Build(Table);
    // The text before the first article keeps a line of its own under the name, here just the body
    // tag, and the closing body tag is dropped. Start markers have become line breaks and end
    // markers tabs, which is what the two boxes show afterwards.
    const std::string table = W("Словарь\r\n<body>\r\nАарон\t брат Моисея\r\nАвва\t отец\r\n");
    EXPECT_EQ(Out("lexicon.txt"), table);
    EXPECT_FALSE(std::filesystem::exists(dir / "lexicon.htm"));
    EXPECT_EQ(r.namesShown, "lexicon.txt");
    EXPECT_EQ(progress.statuses,
              (std::vector<std::string>{"Создаётся Таблица \"Заголовок -> Статья\"...",
                                        "[000]: Замена по тексту", "[000]: Ищу заголовки статей...",
                                        "[000]: Последние штрихи"}));
    EXPECT_FALSE(r.typeListVisible);
    EXPECT_TRUE(r.tagRemovalVisible);
    EXPECT_EQ(r.startBoxText, "\r\n");
    EXPECT_EQ(r.endBoxText, "\t");
    EXPECT_EQ(r.viewText, table);

    const std::string edited = "a \r\n\r\n\r\nb  \r\nc";
    Save(r, 0, &edited);
    // Blank lines go, but only one space is taken before a line break, so "b" followed by two
    // spaces keeps one. The final line break is added after this clean-up, which is why the
    // unedited table below ends with two.
    EXPECT_EQ(Out("lexicon.txt"), "a\r\nb \r\nc\r\n");
    Save(r);
    EXPECT_EQ(Out("lexicon.txt"), table + "\r\n");
}

TEST_F(BuildTest, CsvAndDslOfOnePieceStripTheirMarkup) {
    Load(W("<p><b>Ад</b> <u>место</u>; &laquo;шеол&raquo;<br>ещё <i>и</i>"));
    Build(Csv);
    // The empty pair of quotes is the row for the text before the first article, which is empty
    // here. A br tag becomes a bar within the row, while DSL turns it into a new indented line and
    // keeps u and i as its own tags.
    EXPECT_EQ(Out("lexicon.csv"), W("Словарь\r\n\"\"\r\n\"Ад\",\" место шеол|ещё и\"\r\n"));
    Build(Dsl);
    EXPECT_TRUE(
        Out("lexicon.dsl").ends_with(W("\r\nАд\r\n     [u]место[/u] шеол\r\n  ещё [i]и[/i]\r\n")))
        << Out("lexicon.dsl");
    EXPECT_TRUE(std::filesystem::exists(store->ScratchPath()));
}

TEST_F(BuildTest, TextOutputOfSeveralPiecesGoesThroughThePieceFiles) {
    // Pieces of 20: the tail "three" of the first article is the preamble of piece 2.
    const std::string source = "<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x";
    Load(source, 20);
    ASSERT_EQ(inputs.pieceEntries.size(), 3u);
    state.CurPiece = 2;
    view = store->LoadPiece(2);
    BuildResult r = Build(Csv);
    // An article's closing quote is written where the next start marker stood, so piece 1 ends
    // with its quote open and piece 2 closes it after "three". The last piece closes its own
    // article. The pieces form valid rows only once joined in order.
    EXPECT_EQ(store->LoadPiece(1), W("Словарь\r\n\"\"\r\n\"A\",\" one two "));
    EXPECT_EQ(store->LoadPiece(2), "three\"\r\n\"B\",\" six");
    EXPECT_EQ(store->LoadPiece(3), "\"\r\n\"C\",\" x\"");
    EXPECT_FALSE(std::filesystem::exists(dir / "lexicon.csv"));
    EXPECT_EQ(r.outFile, "lexicon.csv");
    EXPECT_EQ(r.viewText, store->LoadPiece(1));
    // Piece 2 was on show before the build; afterwards the view and the current piece go back to
    // 1, and the save stores the view under that number.
    EXPECT_EQ(r.curPiece, 1);
    EXPECT_EQ(r.endBoxText, ",");
    EXPECT_FALSE(r.tagRemovalVisible);
    EXPECT_EQ(progress.statuses[4], "[*2]: Замена по тексту");
    EXPECT_EQ(r.stats.sourceSize, source.size());
    EXPECT_EQ(r.stats.articleCount, 3);

    progress.statuses.clear();
    progress.fractions.clear();
    Save(r);
    EXPECT_EQ(Out("lexicon.csv"), store->Join(3) + "\r\n");
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Собираю куски в файл..."});
    EXPECT_EQ(progress.fractions, (std::vector<double>{0, 0.5, 1}));
}

TEST_F(BuildTest, SaveOfSeveralPiecesTakesTheShownPieceFromTheView) {
    Load("<p><b>A</b> one<p><b>B</b> two", 20);
    BuildResult r = Build(Dsl);
    const std::string edited = "EDITED";
    Save(r, 0, &edited);
    // The edit is stored in its piece before the join, so the piece file and the output agree.
    EXPECT_EQ(store->LoadPiece(1), "EDITED");
    EXPECT_EQ(Out("lexicon.dsl"), "EDITED" + store->LoadPiece(2) + "\r\n");
}

TEST_F(BuildTest, BibleRoadOverwritesAnHtmSource) {
    state.SrcName = "lexicon.htm";
    test::Spit(dir / "lexicon.htm", "old");
    Load("<p><b>A</b> x");
    Build(BibleDictionary);
    // The output is made from the loaded text, not from the bytes on disk, so nothing of "old" is
    // left.
    EXPECT_EQ(Out("lexicon.htm"), "<p><b>A</b> x\r\n");
}

TEST_F(BuildTest, FailedWriteNamesTheFileAndKeepsWhatWasThere) {
    Load("<p><b>A</b> x");
    // A folder with something in it stands under the index's name, so no file can be written or
    // moved there.
    std::filesystem::create_directories(dir / "lexicon.idx" / "blocker");
    test::Spit(dir / "lexicon.htm", "keep");
    try {
        Build(BibleDictionary);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), dir / "lexicon.idx");
    }
    // Both outputs are looked at first: the .htm is not written either.
    EXPECT_EQ(Out("lexicon.htm"), "keep");
}

}  // namespace
}  // namespace dravik
