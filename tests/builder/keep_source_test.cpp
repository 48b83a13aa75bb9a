// A build whose output file is the loaded source itself keeps the source under the first free
// backup name (".bak", ".1.bak", ...), never replacing one; a build that
// fails half-way leaves the source, the old outputs and the piece files as they were, but for the
// Bible program's .htm, which it writes first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "builder/build_driver.h"
#include "builder/build_undo.h"
#include "test_support.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

const std::string kSource = W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я");

class KeepSourceTest : public ::testing::Test {
  protected:
    // Loads folder/name as the command-line tool does, for a build as `type`.
    void Load(const fs::path& folder, const std::string& name, int type,
              size_t pieceSize = kPieceSize) {
        store = std::make_unique<PieceStore>(win.Path(), pieceSize);
        AppState state;
        LoadedSource loaded = LoadSource(folder / name, *store, state);
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = type;
        inputs.pieceEntries = loaded.entries;
        request = MakeBuildRequest(state, inputs);
        view = loaded.viewText;
    }
    BuildResult Build(const std::string& name, int type, size_t pieceSize = kPieceSize) {
        Load(dir.Path(), name, type, pieceSize);
        return StartBuild(request, view, *store, progress);
    }
    SaveResult Save(const BuildResult& r) {
        return SaveAndExit(MakeSaveRequest(request, r), r.viewText, r.curPiece, *store, progress);
    }
    // What the same build writes, and then saves, for a source that is not in the way.
    std::pair<std::string, std::string> Plain(int type, size_t pieceSize = kPieceSize) {
        test::TempDir other;
        Spit(other / "plain.htm", kSource);
        Load(other.Path(), "plain.htm", type, pieceSize);
        BuildResult r = StartBuild(request, view, *store, progress);
        const std::string built = request.Split() ? ""
                                  : r.builtIndex  ? *r.builtIndex
                                                  : Slurp(other / r.outFile);
        Save(r);
        return {built, Slurp(other / r.outFile)};
    }
    test::TempDir dir, win;
    std::unique_ptr<PieceStore> store;
    BuildRequest request;
    std::string view;
    // Answers whether a changed source is written over, and records what it was asked.
    struct Answering : test::RecordingProgress {
        bool OverwriteChangedSource(const fs::path& path) override {
            asked.push_back(path);
            return yes;
        }
        bool yes = false;
        std::vector<fs::path> asked;
    } progress;
};

struct Road {
    std::string source;
    int type;
    // The build leaves the output for the save to write (the Bible program's index), so that the
    // save is the first write over the source and keeps it.
    bool savedOnly = false;
};
// Every output that can be the source itself; the Bible program's .htm cannot, it is the
// prepared source.
const Road kRoads[] = {
    {"glossary.txt", Table},
    {"glossary.csv", Csv},
    {"glossary.dsl", Dsl},
    {"glossary.idx", BibleDictionary, true},
};

TEST_F(KeepSourceTest, OnePieceTheBuildKeepsTheSourceAndTheSaveLeavesTheBackupAlone) {
    for (const Road& road : kRoads) {
        Spit(dir / road.source, kSource);
        Spit(dir / (road.source + ".bak"), "an older backup");
        const auto [built, saved] = Plain(road.type);
        BuildResult r = Build(road.source, road.type);
        ASSERT_EQ(r.outFile, road.source);
        if (road.savedOnly) {
            EXPECT_TRUE(r.sourceBackup.empty()) << road.source;
            EXPECT_EQ(*r.builtIndex, built) << road.source;
            EXPECT_EQ(Slurp(dir / road.source), kSource) << road.source;
            EXPECT_EQ(Save(r).sourceBackup, dir / (road.source + ".1.bak")) << road.source;
        } else {
            EXPECT_EQ(r.sourceBackup, dir / (road.source + ".1.bak")) << road.source;
            EXPECT_EQ(Slurp(dir / road.source), built) << road.source;
            EXPECT_TRUE(Save(r).sourceBackup.empty());
        }
        EXPECT_EQ(Slurp(dir / (road.source + ".1.bak")), kSource) << road.source;
        EXPECT_EQ(Slurp(dir / (road.source + ".bak")), "an older backup") << road.source;
        EXPECT_EQ(Slurp(dir / road.source), saved) << road.source;
        EXPECT_EQ(Slurp(dir / (road.source + ".1.bak")), kSource) << road.source;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

// Each build over the same name keeps what it found under a name of its own: the original is
// never lost, however often the build runs. (Each build after the first finds the output of the
// one before with the articles added again, so that it has articles to write.)
TEST_F(KeepSourceTest, RepeatedBuildsNeverOverwriteABackup) {
    for (const Road& road : kRoads) {
        Spit(dir / road.source, kSource);
        std::vector<std::string> seen{kSource};
        for (const std::string backup : {".bak", ".1.bak", ".2.bak"}) {
            if (backup != ".bak") {
                seen.back() += kSource;
                Spit(dir / road.source, seen.back());
            }
            BuildResult r = Build(road.source, road.type);
            const SaveResult s = Save(r);
            // The run's first write over the source keeps it: the build's, or the save's.
            EXPECT_EQ(road.savedOnly ? s.sourceBackup : r.sourceBackup,
                      dir / (road.source + backup))
                << road.source;
            seen.push_back(Slurp(dir / road.source));
        }
        EXPECT_EQ(Slurp(dir / (road.source + ".bak")), seen[0]) << road.source;
        EXPECT_EQ(Slurp(dir / (road.source + ".1.bak")), seen[1]) << road.source;
        EXPECT_EQ(Slurp(dir / (road.source + ".2.bak")), seen[2]) << road.source;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

TEST_F(KeepSourceTest, SeveralPiecesTheSaveIsTheFirstWriteAndKeepsTheSource) {
    for (const Road& road : {kRoads[0], kRoads[1], kRoads[2]}) {
        Spit(dir / road.source, kSource);
        const auto saved = Plain(road.type, 16).second;
        BuildResult r = Build(road.source, road.type, 16);
        ASSERT_GT(request.Pieces(), 2);
        EXPECT_TRUE(r.sourceBackup.empty());
        EXPECT_EQ(Slurp(dir / road.source), kSource);  // the output is still in the pieces
        EXPECT_EQ(Save(r).sourceBackup, dir / (road.source + ".bak")) << road.source;
        EXPECT_EQ(Slurp(dir / road.source), saved) << road.source;
        EXPECT_EQ(Slurp(dir / (road.source + ".bak")), kSource) << road.source;
        fs::remove_all(dir / road.source);
        fs::remove_all(dir / (road.source + ".bak"));
    }
}

TEST_F(KeepSourceTest, TheBibleProgramsHtmAndOtherOutputsKeepNothing) {
    const Road roads[] = {{"lexicon.htm", BibleDictionary},
                          {"lexicon.htm", Table},
                          {"lexicon.txt", Csv},
                          {"lexicon.csv", Dsl}};
    for (const Road& road : roads) {
        Spit(dir / road.source, kSource);
        BuildResult r = Build(road.source, road.type);
        EXPECT_TRUE(r.sourceBackup.empty()) << road.source << " " << road.type;
        EXPECT_TRUE(Save(r).sourceBackup.empty());
        for (const std::string& name : test::Names(dir.Path()))
            EXPECT_FALSE(name.ends_with(".bak")) << name;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

TEST_F(KeepSourceTest, AFailedWritePutsTheSourceBack) {
    Spit(dir / "glossary.txt", kSource);
    {
        auto full = test::FailIn::File(dir / "glossary.txt", FileStep::Write, ENOSPC);
        EXPECT_THROW(Build("glossary.txt", Table), FileError);
    }
    EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"glossary.txt"});
    EXPECT_EQ(Slurp(dir / "glossary.txt"), kSource);
    {
        // The source cannot be kept: nothing is written at all.
        auto locked = test::FailIn::File(dir / "glossary.txt.bak", FileStep::Create, EACCES);
        try {
            Build("glossary.txt", Table);
            FAIL();
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("glossary.txt.bak: нет доступа"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"glossary.txt"});
    EXPECT_EQ(Slurp(dir / "glossary.txt"), kSource);
}

// A source another program changed after the load is written over only when the user says so;
// a "no" writes nothing at all, on the Bible-program road not even the output that is not the
// source (its index points into the .htm).
TEST_F(KeepSourceTest, ASourceChangedSinceTheLoadIsWrittenOverOnlyWhenTheUserSaysSo) {
    const Road roads[] = {kRoads[0], kRoads[1], kRoads[3], {"glossary.htm", BibleDictionary}};
    const std::string changed = kSource + W("<p><b>Ах</b> ой");
    for (const Road& road : roads) {
        for (bool yes : {false, true}) {
            Spit(dir / road.source, kSource);
            Load(dir.Path(), road.source, road.type);
            Spit(dir / road.source, changed);
            progress.yes = yes;
            progress.asked.clear();
            if (!yes) {
                EXPECT_THROW(StartBuild(request, view, *store, progress), SourceChangedError);
                EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{road.source});
                EXPECT_EQ(Slurp(dir / road.source), changed);
            } else {
                BuildResult r = StartBuild(request, view, *store, progress);
                const SaveResult s = Save(r);
                EXPECT_EQ(road.savedOnly ? s.sourceBackup : r.sourceBackup,
                          dir / (road.source + ".bak"))
                    << road.source;
                EXPECT_EQ(Slurp(dir / (road.source + ".bak")), changed) << road.source;
            }
            EXPECT_EQ(progress.asked, std::vector<fs::path>{dir / road.source}) << road.source;
            fs::remove_all(dir.Path());
            fs::create_directory(dir.Path());
        }
        // Unchanged: nobody is asked.
        Spit(dir / road.source, kSource);
        progress.asked.clear();
        Save(Build(road.source, road.type));
        EXPECT_TRUE(progress.asked.empty()) << road.source;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
    // Several pieces: the save is the write over the source, and a "no" leaves it as it is.
    Spit(dir / "glossary.txt", kSource);
    Load(dir.Path(), "glossary.txt", Table, 16);
    BuildResult r = StartBuild(request, view, *store, progress);
    Spit(dir / "glossary.txt", changed);
    progress.yes = false;
    EXPECT_THROW(Save(r), SourceChangedError);
    EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"glossary.txt"});
    EXPECT_EQ(Slurp(dir / "glossary.txt"), changed);
}

// The Bible program's .htm over a .htm source is the source and its closing CR LF: the same
// bytes, nothing kept. A view edited before the build gives other bytes, and the source is kept.
TEST_F(KeepSourceTest, TheBibleProgramsHtmKeepsTheSourceOnlyWhenItsBytesDiffer) {
    Spit(dir / "lexicon.htm", kSource);
    Load(dir.Path(), "lexicon.htm", BibleDictionary);
    BuildResult same = StartBuild(request, view, *store, progress);
    EXPECT_TRUE(same.sourceBackup.empty());
    EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource + "\r\n");

    Load(dir.Path(), "lexicon.htm", BibleDictionary);
    BuildResult edited = StartBuild(request, view + W("<p><b>Ах</b> ой"), *store, progress);
    EXPECT_EQ(edited.sourceBackup, dir / "lexicon.htm.bak");
    EXPECT_EQ(Slurp(dir / "lexicon.htm.bak"), kSource + "\r\n");
    EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource + "\r\n" + W("<p><b>Ах</b> ой") + "\r\n");
}

// The .htm that already holds the text gets its closing CR LF in place, known without reading the
// file again where the text is the source as loaded: the bytes, report and statuses of the whole
// write. That is still made where the file has a second name (the copy kept for "Назад" is one),
// and "Назад" then puts the source back as before.
TEST_F(KeepSourceTest, TheBibleProgramsHtmHoldingTheTextGetsOnlyItsLineEnd) {
    struct Case {
        const char* what;
        bool asLoaded, undo, secondName, inPlace;
    } cases[] = {
        {"as loaded", true, false, false, true},
        {"read again", false, false, false, true},
        {"a second name", true, false, true, false},
        {"kept for undo", true, true, false, false},
    };
    std::optional<BuildResult> first;
    std::vector<std::string> firstStatuses;
    for (const Case& c : cases) {
        Spit(dir / "lexicon.htm", kSource);
        if (c.secondName) fs::create_hard_link(dir / "lexicon.htm", dir / "other.htm");
        const auto loadedInode = test::InodeOf(dir / "lexicon.htm");
        Load(dir.Path(), "lexicon.htm", BibleDictionary);
        request.sourceAsLoaded = c.asLoaded;
        request.undo = c.undo;
        progress.statuses.clear();
        BuildResult r = StartBuild(request, view, *store, progress);
        EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource + "\r\n") << c.what;
        EXPECT_EQ(test::InodeOf(dir / "lexicon.htm") == loadedInode, c.inPlace) << c.what;
        EXPECT_TRUE(r.sourceBackup.empty()) << c.what;
        if (c.secondName) {
            EXPECT_EQ(Slurp(dir / "other.htm"), kSource);
        }
        if (!first) {
            first = r;
            firstStatuses = progress.statuses;
        }
        EXPECT_EQ(r.reportLines, first->reportLines) << c.what;
        EXPECT_EQ(r.viewText, first->viewText) << c.what;
        EXPECT_EQ(progress.statuses, firstStatuses) << c.what;
        if (c.undo) {
            UndoBuild(r.undo);
            EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource);
            EXPECT_FALSE(fs::exists(dir / "lexicon.idx"));
        } else {
            DropUndo(r.undo);
        }
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

// Given the text as loaded too, a source another program changed since the load (longer, or of
// its size) is not taken for it: refused, and written over whole with a backup only when the user
// says so.
TEST_F(KeepSourceTest, AnHtmSourceChangedSinceTheLoadIsNotTakenForTheLoadedText) {
    std::string sameSize = kSource;
    sameSize[sameSize.size() - 1] = 'X';
    for (const std::string& changed : {kSource + W("<p><b>Ах</b> ой"), sameSize}) {
        for (bool yes : {false, true}) {
            Spit(dir / "lexicon.htm", kSource);
            Load(dir.Path(), "lexicon.htm", BibleDictionary);
            request.sourceAsLoaded = true;
            request.undo = false;
            Spit(dir / "lexicon.htm", changed);
            progress.yes = yes;
            if (!yes) {
                EXPECT_THROW(StartBuild(request, view, *store, progress), SourceChangedError);
                EXPECT_EQ(Slurp(dir / "lexicon.htm"), changed);
                EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"lexicon.htm"});
            } else {
                BuildResult r = StartBuild(request, view, *store, progress);
                EXPECT_EQ(r.sourceBackup, dir / "lexicon.htm.bak");
                EXPECT_EQ(Slurp(dir / "lexicon.htm.bak"), changed);
                EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource + "\r\n");
            }
            fs::remove_all(dir.Path());
            fs::create_directory(dir.Path());
        }
    }
}

// The Bible-program road writes the .htm, and the save the .idx: when the .idx then fails, the
// .htm is already the prepared source and the old index is as it was.
TEST_F(KeepSourceTest, ABibleBuildWhoseIndexFailsHasWrittenThePreparedSource) {
    Spit(dir / "lexicon.htm", kSource);
    Spit(dir / "lexicon.idx", "old index");
    {
        auto full = test::FailIn::File(dir / "lexicon.idx", FileStep::Write, ENOSPC);
        const BuildResult r = Build("lexicon.htm", BibleDictionary);
        EXPECT_THROW(Save(r), FileError);
        EXPECT_THROW(LeaveAsBuilt(MakeSaveRequest(request, r), r, progress), FileError);
    }
    EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource + "\r\n");
    EXPECT_EQ(Slurp(dir / "lexicon.idx"), "old index");
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"lexicon.htm", "lexicon.idx"}));
}

// The .htm is written while the pieces are indexed: when its write fails, the build fails with
// its error after the index, and writes no .idx; the old files stay as they were.
TEST_F(KeepSourceTest, ABibleBuildWhoseHtmFailsWritesNoIndex) {
    struct Case {
        const char* what;
        std::string source, edit;
    } cases[] = {
        {"over the source, edited", "lexicon.htm", W("<p><b>Ах</b> ой")},
        {"beside the source", "lexicon.txt", ""},
    };
    for (const Case& c : cases) {
        Spit(dir / c.source, kSource);
        Spit(dir / "lexicon.htm", kSource);
        Spit(dir / "lexicon.idx", "old index");
        const auto before = test::FolderBytes(dir.Path());
        Load(dir.Path(), c.source, BibleDictionary);
        {
            auto full = test::FailIn::File(dir / "lexicon.htm", FileStep::Write, ENOSPC);
            try {
                StartBuild(request, view + c.edit, *store, progress);
                ADD_FAILURE() << c.what << ": no failure";
            } catch (const FileError& e) {
                EXPECT_EQ(e.Path(), dir / "lexicon.htm") << c.what;
            }
        }
        EXPECT_EQ(test::FolderBytes(dir.Path()), before) << c.what;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

// A text build of several pieces that fails at one piece leaves every piece file holding its
// source, so that the next build gives what a build without the failure gives.
TEST_F(KeepSourceTest, ATextBuildThatFailsHalfWayLeavesThePiecesAsTheyWere) {
    for (int type : {Table, Csv, Dsl}) {
        Spit(dir / "s.htm", kSource);
        const std::string saved = Plain(type, 16).second;
        Load(dir.Path(), "s.htm", type, 16);
        std::vector<std::string> pieces;
        for (int k = 1; k <= request.Pieces(); ++k) pieces.push_back(store->LoadPiece(k));
        ASSERT_GT(pieces.size(), 3u);
        {
            auto full = test::FailIn::File(win / "Temp" / "tz3.out", FileStep::Write, ENOSPC);
            EXPECT_THROW(StartBuild(request, view, *store, progress), FileError);
        }
        for (int k = 1; k <= request.Pieces(); ++k)
            EXPECT_EQ(store->LoadPiece(k), pieces[k - 1]) << type << " piece " << k;
        for (const std::string& name : test::Names(win / "Temp"))
            EXPECT_FALSE(name.ends_with(".out")) << name;
        BuildResult r = StartBuild(request, view, *store, progress);
        Save(r);
        EXPECT_EQ(Slurp(dir / r.outFile), saved) << type;
    }
}

// The run is killed (SIGKILL, no clean-up at all) before each step of the file store in turn,
// through the build, review and the save: the index's name then holds the old index or the final
// one, never the index in the build's first form, which a Bible program would take for whole.
TEST_F(KeepSourceTest, AKillAnywhereInABibleBuildLeavesTheOldIndexOrTheFinalOne) {
    struct Case {
        const char* what;
        std::string source;
        size_t pieceSize;
        bool oldIndex;  // an index of an earlier build stands under the name
    } cases[] = {
        {"one piece, over an old index", "lexicon.htm", kPieceSize, true},
        {"several pieces, over an old index", "lexicon.htm", 16, true},
        {"one piece beside the source, no index before", "lexicon.txt", kPieceSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string final = Plain(BibleDictionary, c.pieceSize).second;
        const auto lay = [&] {
            fs::remove_all(dir.Path());
            fs::create_directory(dir.Path());
            Spit(dir / c.source, kSource);
            if (c.oldIndex) Spit(dir / "lexicon.idx", "old index");
        };
        const auto run = [&] { Save(Build(c.source, BibleDictionary, c.pieceSize)); };
        lay();
        std::atomic<int> steps = 0;
        SetFileFaultHook([&](const fs::path&, FileStep) { return ++steps, 0; });
        run();
        SetFileFaultHook({});
        ASSERT_EQ(Slurp(dir / "lexicon.idx"), final);
        ASSERT_GE(steps, 6);

        for (int kill = 1; kill <= steps + 1; ++kill) {
            lay();
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::atomic<int> n = 0;
                SetFileFaultHook([&](const fs::path&, FileStep) {
                    if (++n == kill) ::raise(SIGKILL);
                    return 0;
                });
                try {
                    run();
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(kill <= steps ? WIFSIGNALED(status) : WIFEXITED(status)) << kill;
            if (!fs::exists(dir / "lexicon.idx")) {
                EXPECT_FALSE(c.oldIndex) << "killed at step " << kill;
                continue;
            }
            const std::string now = Slurp(dir / "lexicon.idx");
            EXPECT_TRUE(now == final || (c.oldIndex && now == "old index"))
                << "killed at step " << kill << ": " << now;
        }
    }
}

}  // namespace
}  // namespace dravik
