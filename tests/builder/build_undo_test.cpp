// A build taken back leaves the source folder and the piece files byte for byte as they were
// before it, and the same build then writes what it wrote the first time.
#include "builder/build_undo.h"

#include <gtest/gtest.h>

#include <map>

#include "app/file_store.h"
#include "app/load_source.h"
#include "builder/build_driver.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

const std::string kSource = W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я");

// Every file under the folders, by its path, with its bytes; a file with a second name says so.
// The copies kept for taking the build back are left out.
std::map<std::string, std::string> Snapshot(const std::vector<fs::path>& folders) {
    std::map<std::string, std::string> files;
    for (const fs::path& folder : folders)
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && !e.path().filename().string().starts_with("undo."))
                files[e.path().string()] =
                    Slurp(e.path()) + (fs::hard_link_count(e.path()) > 1 ? "+link" : "");
    return files;
}

struct Case {
    const char* what;
    std::string source;  // its name; it holds kSource
    int type;
    size_t pieceSize;
    std::string edit;           // appended to the view before the build
    std::string earlierOutput;  // a file standing where the output goes, holding "earlier"
};

const Case kCases[] = {
    {"bible, htm source with its CR LF added", "lex.htm", BibleDictionary, kPieceSize, "", ""},
    {"bible, edited view: the source is kept", "lex.htm", BibleDictionary, kPieceSize,
     "<p><b>Ах</b> ой", "lex.idx"},
    {"bible, idx source kept", "lex.idx", BibleDictionary, kPieceSize, "", ""},
    {"bible, several pieces", "lex.htm", BibleDictionary, 16, "<p><b>Ах</b> ой", ""},
    {"table over an earlier output", "lex.htm", Table, kPieceSize, "", "lex.txt"},
    {"table, the source is the output", "lex.txt", Table, kPieceSize, "", ""},
    {"csv, one piece", "lex.htm", Csv, kPieceSize, "", ""},
    {"dsl, one piece, edited", "lex.dsl", Dsl, kPieceSize, "<p><b>Ах</b> ой", ""},
    {"table, several pieces", "lex.htm", Table, 16, "<p><b>Ах</b> ой", ""},
    {"csv, several pieces", "lex.csv", Csv, 16, "", ""},
    {"dsl, several pieces", "lex.htm", Dsl, 16, "", "lex.dsl"},
};

TEST(BuildUndoTest, BackGivesTheFilesAsTheyWereAndTheNextBuildWritesTheSame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir, win;
        Spit(dir / c.source, kSource);
        Spit(dir / (c.source + ".bak"), "an older backup");
        if (!c.earlierOutput.empty()) Spit(dir / c.earlierOutput, "earlier");
        PieceStore store(win.Path(), c.pieceSize);
        AppState state;
        LoadedSource loaded = LoadSource(dir / c.source, store, state);
        BuildRequest request;
        request.name = W("Словарь");
        request.startMarker = "<p><b>";
        request.endMarker = "</b>";
        request.outputType = c.type;
        request.typeCaption = kOutputTypeCaptions[c.type];
        request.srcName = state.SrcName;
        request.srcFolder = state.SrcFolder;
        request.pieceEntries = loaded.entries;
        request.sourceStamp = state.SrcStamp;
        ASSERT_EQ(request.Split(), c.pieceSize == 16);
        const std::string view = loaded.viewText + c.edit;
        store.EnsureFolder();
        const std::vector<fs::path> folders{dir.Path(), store.Folder()};
        const auto before = Snapshot(folders);

        // The progress refuses to write over a changed source: the second build would throw
        // if the source put back were not the one loaded.
        test::RecordingProgress progress;
        BuildResult first = StartBuild(request, view, store, progress);
        const auto built = Snapshot(folders);
        ASSERT_NE(built, before);
        UndoOutcome outcome = UndoBuild(first.undo);
        EXPECT_TRUE(outcome.notRestored.empty());
        EXPECT_FALSE(outcome.sourceStamp);
        EXPECT_TRUE(first.undo.Empty());
        EXPECT_EQ(Snapshot(folders), before);

        BuildResult second = StartBuild(request, view, store, progress);
        const auto again = Snapshot(folders);
        EXPECT_EQ(second.sourceBackup, first.sourceBackup);
        EXPECT_EQ(second.viewText, first.viewText);
        EXPECT_EQ(again, built);
        DropUndo(second.undo);
        for (const std::string& name : test::Names(store.Folder()))
            EXPECT_FALSE(name.starts_with("undo.")) << name;
    }
}

}  // namespace
}  // namespace dravik
