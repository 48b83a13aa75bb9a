// The build's request made of the loaded source and the boxes, the save's of the build, and the
// table of outputs that both go by.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "test_support.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

// The position in the list doubles as the type number, so a row inserted in the middle, or moved,
// fails here unless the type numbers follow it.
TEST(Outputs, OneRowPerTypeInListOrder) {
    std::set<std::string_view> options, extensions;
    for (size_t t = 0; t < Outputs().size(); ++t) {
        const OutputForm& output = Outputs()[t];
        EXPECT_EQ(output.type, static_cast<int>(t));
        // Addresses are compared, so the lookup must hand back the row of the table itself and not
        // an equal copy.
        EXPECT_EQ(&OutputOf(static_cast<int>(t)), &output);
        EXPECT_FALSE(output.caption.empty()) << t;
        EXPECT_NE(output.road, nullptr) << t;
        // The insert reports false when the value is already in the set, so a second row with the
        // same option fails at the row that repeats it. Extensions are held to the same rule.
        EXPECT_TRUE(options.insert(output.option).second) << output.option;
        EXPECT_TRUE(extensions.insert(output.extension).second) << output.extension;
    }
    // The two nearest numbers outside the table, one below the first row and one past the last,
    // must throw rather than read beyond it.
    EXPECT_THROW(OutputOf(-1), std::out_of_range);
    EXPECT_THROW(OutputOf(static_cast<int>(Outputs().size())), std::out_of_range);
}

TEST(MakeBuildRequest, TakesTheSourceFromTheStateAndTheRestFromTheInputs) {
    test::TempDir dir;
    Spit(dir / "lexicon.htm", "x");
    AppState state;
    state.SrcFolder = dir.Path();
    state.SrcName = "lexicon.htm";
    // The stamp is taken from a file that really exists, which is why the request's stamp can be
    // expected to be known further down.
    state.SrcStamp = StampOf(dir / "lexicon.htm");
    state.CurPiece = 2;
    for (const OutputForm& output : Outputs()) {
        BuildInputs inputs;
        inputs.name = W("Словарь");
        // The leading line break must come through unchanged here. The Unicode request below
        // treats the same marker differently: it cuts the break off and keeps it as a flag.
        inputs.startMarker = "\r\n<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = output.type;
        inputs.indexLanguage = "English";
        inputs.contentsLanguage = "German";
        inputs.pieceEntries = {"000", "001", "002"};
        const BuildRequest r = MakeBuildRequest(state, inputs);
        EXPECT_EQ(r.name, inputs.name);
        EXPECT_EQ(r.startMarker, inputs.startMarker);
        EXPECT_EQ(r.endMarker, inputs.endMarker);
        EXPECT_EQ(r.outputType, output.type);
        EXPECT_EQ(r.typeCaption, output.caption);
        EXPECT_EQ(r.srcName, "lexicon.htm");
        EXPECT_EQ(r.srcFolder, dir.Path());
        EXPECT_EQ(r.pieceEntries, inputs.pieceEntries);
        // The piece number comes from the state. The inputs carry only the list of entries, here
        // three of them.
        EXPECT_EQ(r.curPiece, 2);
        EXPECT_EQ(r.indexLanguage, "English");
        EXPECT_EQ(r.contentsLanguage, "German");
        EXPECT_TRUE(r.sourceStamp.known);
        EXPECT_EQ(r.sourceStamp.inode, state.SrcStamp.inode);
        EXPECT_EQ(r.sourceStamp.hash, state.SrcStamp.hash);
    }
}

// The Unicode outputs: each --type value reaches one row, those taken with --unicode share the
// value of an exact output and the others have one of their own.
TEST(UnicodeOutputs, EachRowIsReachedByItsTypeValue) {
    // Captions start out filled with those of the exact outputs, so a Unicode caption may repeat
    // neither those nor another Unicode one. The options set starts empty, because sharing a value
    // with an exact output is allowed and is checked separately.
    std::set<std::string_view> exact, captions, options;
    for (const OutputForm& output : Outputs()) {
        exact.insert(output.option);
        captions.insert(output.caption);
    }
    for (size_t k = 0; k < UnicodeOutputs().size(); ++k) {
        const UnicodeOutputForm& output = UnicodeOutputs()[k];
        SCOPED_TRACE(output.option);
        EXPECT_EQ(&UnicodeOutputAt(static_cast<int>(k)), &output);
        EXPECT_TRUE(captions.insert(output.caption).second);
        EXPECT_TRUE(options.insert(output.option).second);
        // The equality works both ways: a shared value without the flag fails, and so does the
        // flag on a value that no exact output has.
        EXPECT_EQ(exact.contains(output.option), output.withUnicodeFlag);
        EXPECT_EQ(UnicodeOutputRow(output.option), static_cast<int>(k));
        // The lookup must ignore case, so "csv" and "CSV" give the same row.
        std::string upper(output.option);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(UnicodeOutputRow(upper), static_cast<int>(k));
        // A folder name and its list of files are either both given or both empty.
        EXPECT_EQ(output.folder.empty(), output.folderFiles.empty());
        EXPECT_EQ(output.stardict, (output.options & StarDictOption) != 0);
    }
    // An unknown or empty value gives -1 and does not throw, whereas the access by row number
    // below throws. A caller therefore has to test the row before using it.
    EXPECT_EQ(UnicodeOutputRow("bible"), -1);
    EXPECT_EQ(UnicodeOutputRow(""), -1);
    EXPECT_THROW(UnicodeOutputAt(-1), std::out_of_range);
    EXPECT_THROW(UnicodeOutputAt(static_cast<int>(UnicodeOutputs().size())), std::out_of_range);
}

// Every option is set in the inputs, as the window's options menu keeps them all: each output
// takes only its own, so that a choice kept for one never changes another.
TEST(MakeUnicodeBuildRequest, EachOutputTakesOnlyTheOptionsOfItsRow) {
    test::TempDir dir;
    Spit(dir / "lexicon.htm", "x");
    AppState state;
    state.SrcFolder = dir.Path();
    state.SrcName = "lexicon.htm";
    state.SrcStamp = StampOf(dir / "lexicon.htm");
    state.CurPiece = 2;
    PieceStore store(dir.Path() / "win");
    const std::string view = "<p><b>a</b> b";
    // What the request should hold for one output. An empty language means that nothing was passed
    // on, although the inputs name both languages every time.
    struct Case {
        const char* option;
        UnicodeOutput output;
        bool stardict, mdict;
        DslEncoding encoding;
        bool dictzip;
        std::optional<std::string> indexLanguage, contentsLanguage;
    };
    // The inputs always ask for Utf8 and dictzip, so Utf16LE and false in the other rows show that
    // the DSL choices were left out there. Only the "dsl" row keeps them.
    const Case cases[] = {
        {"table", UnicodeOutput::Table, false, false, DslEncoding::Utf16LE, false, {}, {}},
        {"csv", UnicodeOutput::Csv, false, false, DslEncoding::Utf16LE, false, {}, {}},
        {"dsl", UnicodeOutput::Dsl, false, false, DslEncoding::Utf8, true, "German", "French"},
        {"stardict", UnicodeOutput::Table, true, false, DslEncoding::Utf16LE, false, {}, {}},
        {"mdict", UnicodeOutput::Table, false, true, DslEncoding::Utf16LE, false, {}, {}},
        {"dictd", UnicodeOutput::Table, false, false, DslEncoding::Utf16LE, false, {}, {}},
    };
    // A row added to the Unicode table without a case here stops the test, so no output goes
    // unchecked.
    ASSERT_EQ(std::size(cases), UnicodeOutputs().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The second marker must give "<p><b>" with the new line flag set, the first the same
        // marker with the flag clear.
        for (const std::string start : {"<p><b>", "\r\n<p><b>"}) {
            UnicodeInputs in;
            in.row = UnicodeOutputRow(c.option);
            ASSERT_GE(in.row, 0);
            in.name = "Словарь";
            in.startMarker = start;
            in.endMarker = "</b>";
            in.pieceCount = 3;
            in.review = false;
            in.dslEncoding = DslEncoding::Utf8;
            in.dslDictzip = true;
            in.indexLanguage = "German";
            in.contentsLanguage = "French";
            in.stardict.author = "Иван";
            // Set opposite to the DSL switch above, so that a mix-up of the two dictzip settings
            // shows.
            in.stardict.dictzip = false;
            in.stardict.description = "Описание";
            in.stardict.mergeDuplicates = true;
            in.stardict.alternates = true;
            in.stardict.alternateSeparators = {"; "};
            const UnicodeBuildRequest r = MakeUnicodeBuildRequest(state, in, view, store);
            // Every output is built by its row's writer.
            ASSERT_EQ(r.writerOutput, &UnicodeOutputAt(in.row));
            EXPECT_EQ(r.writerOutput->output, c.output);
            EXPECT_EQ(r.stardict.has_value(), c.stardict);
            if (r.stardict) {
                EXPECT_EQ(r.stardict->author, "Иван");
                EXPECT_FALSE(r.stardict->dictzip);
            }
            EXPECT_EQ(r.mdict.has_value(), c.mdict);
            if (r.mdict) {
                // What it shares with StarDict, and nothing else.
                EXPECT_EQ(r.mdict->writer.description, "Описание");
                EXPECT_TRUE(r.mdict->writer.mergeDuplicates);
                EXPECT_TRUE(r.mdict->alternates);
                EXPECT_EQ(r.mdict->alternateSeparators, std::vector<std::string>{"; "});
            }
            EXPECT_EQ(r.dsl.encoding, c.encoding);
            EXPECT_EQ(r.dsl.dictzip, c.dictzip);
            EXPECT_EQ(r.dsl.indexLanguage, c.indexLanguage);
            EXPECT_EQ(r.dsl.contentsLanguage, c.contentsLanguage);
            EXPECT_EQ(r.name, "Словарь");
            EXPECT_EQ(r.startMarker, "<p><b>");
            EXPECT_EQ(r.newLine, start != "<p><b>");
            EXPECT_EQ(r.endMarker, "</b>");
            EXPECT_EQ(r.srcName, "lexicon.htm");
            EXPECT_EQ(r.srcFolder, dir.Path());
            EXPECT_EQ(r.sourceStamp.hash, state.SrcStamp.hash);
            // Equal data pointers mean that the request refers to the caller's text without
            // copying it. The text, like the store held by pointer, must outlive the request.
            EXPECT_EQ(r.viewText.data(), view.data());
            EXPECT_EQ(r.store, &store);
            EXPECT_EQ(r.pieceCount, 3);
            EXPECT_EQ(r.curPiece, 2);
            EXPECT_FALSE(r.review);
        }
    }
}

// A build and its save as the command-line tool drives them, the heading format asked for.
class SaveOfTheBuild : public ::testing::Test {
  protected:
    // Runs load, build and save in turn and returns the bytes of the saved file. The save request
    // stays in the fixture, so a test can look at it until the next call replaces it.
    std::string BuildAndSave(const std::string& sourceName, int type, int headingCase) {
        Spit(dir / sourceName, W("<p><b>аарон</b> брат<p><b>авва</b> отец"));
        PieceStore store(win.Path());
        AppState state;
        // Loading has to come before the request is made, since it fills the state from which the
        // request takes its source.
        LoadedSource loaded = LoadSource(dir / sourceName, store, state);
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = type;
        inputs.pieceEntries = loaded.entries;
        const BuildRequest request = MakeBuildRequest(state, inputs);
        // The view text is moved out of the loaded source here, so it must not be read from there
        // afterwards. The entries were copied earlier.
        BuildResult result = StartBuild(request, std::move(loaded.viewText), store, progress);
        save = MakeSaveRequest(request, result, headingCase);
        SaveAndExit(save, result.viewText, result.curPiece, store, progress);
        return Slurp(dir / result.outFile);
    }
    // Sources and outputs share one folder and the piece store has its own. Two builds in one test
    // share both, hence the different source names.
    test::TempDir dir, win;
    test::RecordingProgress progress;
    SaveRequest save;
};

TEST_F(SaveOfTheBuild, HeadingFormatCountsAfterABibleProgramBuildOnly) {
    EXPECT_EQ(BuildAndSave("a.htm", BibleDictionary, AllUpper),
              W("СЛОВАРЬ\r\nААРОН\r\n0\r\nАВВА\r\n20\r\n\r\n"));
    EXPECT_EQ(save.typeListIndex, AllUpper);
    EXPECT_EQ(BuildAndSave("b.htm", Table, AllUpper),
              W("Словарь\r\nаарон\t брат\r\nавва\t отец\r\n\r\n"));
    // AllUpper was asked for, yet a table's save request falls back to AsInFile and the headings
    // keep their small letters.
    EXPECT_EQ(save.typeListIndex, AsInFile);
}

TEST_F(SaveOfTheBuild, CarriesTheSourceSoThatTheSaveKeepsIt) {
    // The table's file is the source itself: the build keeps it, and the save writes over the
    // build's own file as it is.
    BuildAndSave("lexicon.txt", Table, AsInFile);
    EXPECT_EQ(save.srcName, "lexicon.txt");
    EXPECT_EQ(save.srcFolder, dir.Path());
    EXPECT_EQ(save.outFile, "lexicon.txt");
    EXPECT_EQ(save.pieceCount, 1);
    EXPECT_TRUE(save.sourceKept);
    EXPECT_TRUE(save.sourceStamp.known);
    // The backup still has the markup that a table drops, which shows it to be the source and not
    // a copy of the built file.
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), W("<p><b>аарон</b> брат<p><b>авва</b> отец"));
}

}  // namespace
}  // namespace dravik
