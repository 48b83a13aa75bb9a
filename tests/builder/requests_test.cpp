// The build's request made of the loaded source and the boxes, the save's of the build, and the
// table of outputs that both go by.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "app/load_source.h"
#include "builder/build_driver.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

TEST(Outputs, OneRowPerTypeInListOrder) {
    std::set<std::string_view> options, extensions;
    for (size_t t = 0; t < Outputs().size(); ++t) {
        const OutputForm& output = Outputs()[t];
        EXPECT_EQ(output.type, static_cast<int>(t));
        EXPECT_EQ(&OutputOf(static_cast<int>(t)), &output);
        EXPECT_FALSE(output.caption.empty()) << t;
        EXPECT_NE(output.road, nullptr) << t;
        EXPECT_TRUE(options.insert(output.option).second) << output.option;
        EXPECT_TRUE(extensions.insert(output.extension).second) << output.extension;
    }
    EXPECT_THROW(OutputOf(-1), std::out_of_range);
    EXPECT_THROW(OutputOf(static_cast<int>(Outputs().size())), std::out_of_range);
}

TEST(MakeBuildRequest, TakesTheSourceFromTheStateAndTheRestFromTheInputs) {
    test::TempDir dir;
    Spit(dir / "lexicon.htm", "x");
    AppState state;
    state.SrcFolder = dir.Path();
    state.SrcName = "lexicon.htm";
    state.SrcStamp = StampOf(dir / "lexicon.htm");
    state.CurPiece = 2;
    for (const OutputForm& output : Outputs()) {
        BuildInputs inputs;
        inputs.name = W("Словарь");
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
        EXPECT_EQ(r.curPiece, 2);
        EXPECT_EQ(r.indexLanguage, "English");
        EXPECT_EQ(r.contentsLanguage, "German");
        EXPECT_TRUE(r.sourceStamp.known);
        EXPECT_EQ(r.sourceStamp.inode, state.SrcStamp.inode);
        EXPECT_EQ(r.sourceStamp.hash, state.SrcStamp.hash);
    }
}

// A build and its save as the command-line tool drives them, the heading format asked for.
class SaveOfTheBuild : public ::testing::Test {
  protected:
    std::string BuildAndSave(const std::string& sourceName, int type, int headingCase) {
        Spit(dir / sourceName, W("<p><b>аарон</b> брат<p><b>авва</b> отец"));
        PieceStore store(win.Path());
        AppState state;
        LoadedSource loaded = LoadSource(dir / sourceName, store, state);
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = type;
        inputs.pieceEntries = loaded.entries;
        const BuildRequest request = MakeBuildRequest(state, inputs);
        BuildResult result = StartBuild(request, std::move(loaded.viewText), store, progress);
        save = MakeSaveRequest(request, result, headingCase);
        SaveAndExit(save, result.viewText, result.curPiece, store, progress);
        return Slurp(dir / result.outFile);
    }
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
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), W("<p><b>аарон</b> брат<p><b>авва</b> отец"));
}

}  // namespace
}  // namespace dravik
