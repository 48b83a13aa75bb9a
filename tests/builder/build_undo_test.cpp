// A build taken back leaves the source folder and the piece files byte for byte as they were
// before it, and the same build then writes what it wrote the first time.
#include "builder/build_undo.h"
#include "builder/output_types.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "builder/build_driver.h"
#include "test_support.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

bool SameDevice(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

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

// Builds the case in `folder`, takes the build back, and builds again. With several pieces the
// window writes a piece file in review, as a switch to another piece does.
void RoundTrip(const Case& c, const fs::path& folder) {
    SCOPED_TRACE(c.what);
    Spit(folder / c.source, kSource);
    Spit(folder / (c.source + ".bak"), "an older backup");
    if (!c.earlierOutput.empty()) Spit(folder / c.earlierOutput, "earlier");
    test::TempDir win;
    PieceStore store(win.Path(), c.pieceSize);
    AppState state;
    LoadedSource loaded = LoadSource(folder / c.source, store, state);
    BuildRequest request;
    request.name = W("Словарь");
    request.startMarker = "<p><b>";
    request.endMarker = "</b>";
    request.outputType = c.type;
    request.typeCaption = std::string(OutputOf(c.type).caption);
    request.srcName = state.SrcName;
    request.srcFolder = state.SrcFolder;
    request.pieceEntries = loaded.entries;
    request.sourceStamp = state.SrcStamp;
    ASSERT_EQ(request.Split(), c.pieceSize == 16);
    const std::string view = loaded.viewText + c.edit;
    store.EnsureFolder();
    const std::vector<fs::path> folders{folder, store.Folder()};
    const auto before = Snapshot(folders);
    const bool links = SameDevice(folder, store.Folder());

    // The progress refuses to write over a changed source: the second build would throw if the
    // source put back were not the one loaded.
    test::RecordingProgress progress;
    BuildResult first = StartBuild(request, view, store, progress);
    const auto built = Snapshot(folders);
    ASSERT_NE(built, before);
    if (request.Split()) store.SavePiece(2, "edited in review");
    UndoOutcome outcome = UndoBuild(first.undo);
    EXPECT_TRUE(outcome.notRestored.empty());
    const std::string source = (folder / c.source).string();
    // A source put back from a copy is a new file, stamped anew; from a link it is the one loaded.
    EXPECT_EQ(outcome.sourceStamp.has_value(), !links && built.at(source) != before.at(source));
    if (outcome.sourceStamp) request.sourceStamp = *outcome.sourceStamp;
    EXPECT_TRUE(first.undo.Empty());
    EXPECT_EQ(Snapshot(folders), before);

    BuildResult second = StartBuild(request, view, store, progress);
    EXPECT_EQ(second.sourceBackup, first.sourceBackup);
    EXPECT_EQ(second.viewText, first.viewText);
    EXPECT_EQ(Snapshot(folders), built);
    DropUndo(second.undo);
    for (const std::string& name : test::Names(store.Folder()))
        EXPECT_FALSE(name.starts_with("undo.")) << name;
}

TEST(BuildUndoTest, BackGivesTheFilesAsTheyWereAndTheNextBuildWritesTheSame) {
    for (const Case& c : kCases) {
        test::TempDir dir;
        RoundTrip(c, dir.Path());
    }
}

// A store in memory has no piece file to keep: the undo keeps the outputs alone, and "Назад"
// gives the source folder back as it was.
TEST(BuildUndoTest, PiecesInMemoryAreNotKeptOnlyTheOutputs) {
    for (const Case& c : kCases) {
        if (c.pieceSize != 16) continue;
        SCOPED_TRACE(c.what);
        test::TempDir dir, win;
        Spit(dir / c.source, kSource);
        if (!c.earlierOutput.empty()) Spit(dir / c.earlierOutput, "earlier");
        const PieceStore store = PieceStore::InMemory(win.Path(), c.pieceSize);
        AppState state;
        LoadedSource loaded = LoadSource(dir / c.source, store, state);
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = c.type;
        inputs.pieceEntries = loaded.entries;
        const BuildRequest request = MakeBuildRequest(state, inputs);
        ASSERT_TRUE(request.Split());
        const auto before = Snapshot({dir.Path()});
        test::RecordingProgress progress;
        BuildResult built = StartBuild(request, loaded.viewText + c.edit, store, progress);
        for (const auto* files : {&built.undo.created, &built.undo.replaced})
            for (const BuildUndo::Written& w : *files)
                EXPECT_EQ(w.path.parent_path(), dir.Path()) << w.path;
        EXPECT_TRUE(built.undo.notKept.empty());
        for (const std::string& name : test::Names(store.Folder()))
            EXPECT_TRUE(name.starts_with("undo.")) << name;
        EXPECT_TRUE(UndoBuild(built.undo).notRestored.empty());
        EXPECT_EQ(Snapshot({dir.Path()}), before);
    }
}

// A source folder on another file system than the piece folder: the old files are kept as
// copies, and put back from them.
TEST(BuildUndoTest, OnAnotherFileSystemTheOldFilesArePutBackFromCopies) {
    char shm[] = "/dev/shm/dravik-undo-XXXXXX";
    test::TempDir win;
    if (!fs::is_directory("/dev/shm") || !::mkdtemp(shm)) GTEST_SKIP() << "no /dev/shm";
    if (SameDevice(shm, win.Path())) {
        fs::remove_all(shm);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    for (const Case& c : kCases) {
        fs::remove_all(shm);
        fs::create_directory(shm);
        RoundTrip(c, shm);
    }
    fs::remove_all(shm);
}

// A file another program wrote in review is not written over: its bytes stay, it is named, and
// the backup of the source stays while the source's name does not hold the old bytes.
TEST(BuildUndoTest, AFileAnotherProgramChangedInReviewIsLeftAsItIs) {
    test::TempDir dir, win;
    Spit(dir / "lex.txt", kSource);
    Spit(dir / "lex.idx", "earlier");
    PieceStore store(win.Path());
    AppState state;
    LoadedSource loaded = LoadSource(dir / "lex.txt", store, state);
    BuildRequest request;
    request.name = W("Словарь");
    request.startMarker = "<p><b>";
    request.endMarker = "</b>";
    request.outputType = Table;
    request.typeCaption = std::string(OutputOf(Table).caption);
    request.srcName = state.SrcName;
    request.srcFolder = state.SrcFolder;
    request.sourceStamp = state.SrcStamp;
    test::RecordingProgress progress;
    BuildResult r = StartBuild(request, loaded.viewText, store, progress);
    ASSERT_EQ(r.sourceBackup, dir / "lex.txt.bak");
    Spit(dir / "lex.txt", "another program's, longer than the table");
    UndoOutcome outcome = UndoBuild(r.undo);
    EXPECT_EQ(outcome.notRestored, std::vector<fs::path>{dir / "lex.txt"});
    EXPECT_EQ(Slurp(dir / "lex.txt"), "another program's, longer than the table");
    EXPECT_EQ(Slurp(dir / "lex.txt.bak"), kSource);
    EXPECT_EQ(Slurp(dir / "lex.idx"), "earlier");  // never an output of this road
    for (const std::string& name : test::Names(store.Folder()))
        EXPECT_FALSE(name.starts_with("undo.")) << name;

    // A file the build made and another program then wrote stays too.
    request.outputType = BibleDictionary;
    Spit(dir / "lex.txt", kSource);
    state = {};
    loaded = LoadSource(dir / "lex.txt", store, state);
    request.sourceStamp = state.SrcStamp;
    fs::remove(dir / "lex.idx");
    r = StartBuild(request, loaded.viewText, store, progress);
    EXPECT_FALSE(fs::exists(dir / "lex.idx"));  // the index waits for the save
    Spit(dir / "lex.htm", "another program's page, longer than the build's");
    Spit(dir / "lex.idx", "another program's index");
    outcome = UndoBuild(r.undo);
    EXPECT_EQ(outcome.notRestored, std::vector<fs::path>{dir / "lex.htm"});
    EXPECT_EQ(Slurp(dir / "lex.htm"), "another program's page, longer than the build's");
    EXPECT_EQ(Slurp(dir / "lex.idx"), "another program's index");
}

}  // namespace
}  // namespace dravik
