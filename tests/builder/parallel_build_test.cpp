// A build on several workers makes the same bytes as on one: outputs, piece files, the scratch
// file, the report and the status texts, on every road.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "builder/build_driver.h"
#include "builder/piece_pool.h"
#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::Slurp;
using test::W;

// Articles of markup, entities, line ends and tabs, some of their headings cut by a piece
// boundary at the small piece size of the tests.
std::string ManyArticles() {
    std::string s = "<html><head><title>x</title></head><body>\r\n";
    // The divisors 3, 4, 5, 7 and 11 share no factor, so the variants meet in changing
    // combinations. Article 0 takes every rarer form at once: the two-word heading, the italic
    // reference, the tab with entities and quotes, the note and the stray end.
    for (int i = 0; i < 90; ++i) {
        s += "<p><b>" + W(i % 3 ? "Слово" : "ДВА слова") + std::to_string(i) + "</b> ";
        s +=
            i % 4 ? W("текст &laquo;в кавычках&raquo;") : "<i>Gen. 1:" + std::to_string(i) + "</i>";
        s += i % 5 ? " <br>\r\n" : "\t&nbsp;&#151; \"q\"\r\n";
        if (i % 7 == 0) s += "<!-- note --> </p>\r\n<p>more; text, here:\r\n";
        // "</b>" is also the end marker of these builds, so here an end comes with no start of its
        // own.
        if (i % 11 == 0) s += "</b> a stray end\r\n";
    }
    return s + "</body></html>";
}

// What one build leaves behind, copied into plain values so that two builds can be compared after
// the temporary folders of BuildWith have gone out of scope.
struct Built {
    std::map<std::string, std::string> srcFolder, pieceFolder;  // after the build
    std::map<std::string, std::string> saved;                   // the source folder after save
    std::vector<std::string> statuses, report;
    std::string viewText;
    int pieces = 0;
};

// Keys are bare file names, so snapshots of two different temporary folders can be equal.
// Subfolders are skipped, and a folder that does not exist throws.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = Slurp(e.path());
    return files;
}

// `inMemory`: the pieces in memory, and nothing kept for an undo, as the command line builds;
// any step of the file store under the program folder then fails the build.
Built BuildWith(int type, int jobs, const std::string& source, size_t pieceSize,
                int16_t curPiece = 1, bool inMemory = false) {
    test::TempDir dir, win;
    test::Spit(dir / "lexicon.htm", source);
    const PieceStore store =
        inMemory ? PieceStore::InMemory(win.Path(), pieceSize) : PieceStore(win.Path(), pieceSize);
    // The hook is set before Split, so splitting is held to the same rule as the build and the
    // save. The "/" at the end of the prefix limits it to paths below the program folder; the
    // source folder gets 0, since the outputs must still be written there.
    if (inMemory)
        SetFileFaultHook(
            [folder = win.Path().string() + "/"](const std::filesystem::path& p, FileStep) {
                return p.string().starts_with(folder) ? EACCES : 0;
            });
    const int pieces = store.Split(source);
    AppState state;
    state.SrcName = "lexicon.htm";
    state.SrcFolder = dir.Path();
    state.CurPiece = curPiece;
    BuildInputs inputs;
    inputs.name = W("Словарь");
    inputs.startMarker = "<p><b>";
    inputs.endMarker = "</b>";
    inputs.outputType = type;
    inputs.pieceEntries = PieceEntries(pieces);
    BuildRequest request = MakeBuildRequest(state, inputs);
    request.jobs = jobs;
    request.undo = !inMemory;
    test::RecordingProgress progress;
    // Pieces are numbered from 1, and a count of 0 stands for a source that was not split, whose
    // view is the whole text.
    const std::string view = pieces ? store.LoadPiece(curPiece) : source;
    BuildResult r = StartBuild(request, view, store, progress);
    Built b;
    // The folders, statuses and report are copied before SaveAndExit, which works on the same
    // source folder and reports to the same progress object; taken later, they would mix the
    // results of the build with those of the save.
    b.srcFolder = Files(dir.Path());
    // In memory there is no piece folder to list, and Files would throw on it.
    if (!inMemory) b.pieceFolder = Files(store.Folder());
    b.pieces = pieces;
    b.statuses = progress.statuses;
    b.report = r.reportLines;
    b.viewText = r.viewText;
    SaveAndExit(MakeSaveRequest(request, r), r.viewText, r.curPiece, store, progress);
    b.saved = Files(dir.Path());
    if (inMemory) {
        // The hook outlives this call unless it is cleared, and would then act on later builds. It
        // stays set until the save is done, so that the save is covered too.
        SetFileFaultHook({});
        EXPECT_TRUE(test::Names(win.Path()).empty());
    }
    return b;
}

TEST(ParallelBuild, EveryRoadGivesTheBytesOfOneWorker) {
    const std::string source = ManyArticles();
    for (int type : {BibleDictionary, Table, Csv, Dsl}) {
        for (size_t pieceSize : {size_t{64}, size_t{1000}}) {
            SCOPED_TRACE("road " + std::to_string(type) + ", pieces of " +
                         std::to_string(pieceSize));
            const Built one = BuildWith(type, 1, source, pieceSize, 2);
            // Guards against an empty comparison: with too few pieces, several workers would have
            // little to share and the equalities below would prove nothing.
            ASSERT_GT(one.pieces, pieceSize == 64 ? 80 : 4);
            ASSERT_GE(one.pieceFolder.size(), static_cast<size_t>(one.pieces));
            for (int jobs : {8, 0}) {
                const Built many = BuildWith(type, jobs, source, pieceSize, 2);
                EXPECT_EQ(many.srcFolder, one.srcFolder);
                EXPECT_EQ(many.pieceFolder, one.pieceFolder);  // tz00 holds the last piece's text
                EXPECT_EQ(many.saved, one.saved);
                EXPECT_EQ(many.statuses, one.statuses);
                EXPECT_EQ(many.report, one.report);
                EXPECT_EQ(many.viewText, one.viewText);
            }
        }
    }
}

// The pieces in memory give the bytes of the piece files, with nothing written beside the
// outputs: no piece file, no finished piece, no scratch file, not even the piece folder.
TEST(ParallelBuild, PiecesInMemoryGiveTheBytesOfThePieceFiles) {
    const std::string source = ManyArticles();
    for (int type : {BibleDictionary, Table, Csv, Dsl}) {
        // The second size equals the length of the source, the boundary case where the whole text
        // just fits into one piece.
        for (size_t pieceSize : {size_t{64}, source.size()}) {
            SCOPED_TRACE("road " + std::to_string(type) + ", pieces of " +
                         std::to_string(pieceSize));
            // One worker on piece files is the reference, and the in-memory builds must match it
            // with one worker and with eight. The piece folders are not compared, since an
            // in-memory build has none.
            const Built files = BuildWith(type, 1, source, pieceSize, 2);
            for (int jobs : {1, 8}) {
                const Built memory = BuildWith(type, jobs, source, pieceSize, 2, true);
                EXPECT_EQ(memory.pieces, files.pieces);
                EXPECT_EQ(memory.srcFolder, files.srcFolder);
                EXPECT_EQ(memory.saved, files.saved);
                EXPECT_EQ(memory.statuses, files.statuses);
                EXPECT_EQ(memory.report, files.report);
                EXPECT_EQ(memory.viewText, files.viewText);
            }
        }
    }
}

TEST(ParallelBuild, FailedPieceLeavesThePieceFilesAndNoScratchOfAWorker) {
    const std::string source = ManyArticles();
    for (int type : {Table, Dsl}) {
        test::TempDir dir, win;
        test::Spit(dir / "lexicon.htm", source);
        PieceStore store(win.Path(), 64);
        const int pieces = store.Split(source);
        ASSERT_GT(pieces, 40);
        // Taken after Split and before the build, so it holds the untouched source of each piece.
        const std::map<std::string, std::string> before = Files(store.Folder());
        AppState state;
        state.SrcName = "lexicon.htm";
        state.SrcFolder = dir.Path();
        BuildInputs inputs;
        inputs.name = "x";
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = type;
        inputs.pieceEntries = PieceEntries(pieces);
        BuildRequest request = MakeBuildRequest(state, inputs);
        request.jobs = 8;
        test::RecordingProgress progress;
        // Piece numbers start at 1 but pieceEntries at 0: of 100 pieces, number 50 fails and its
        // entry is pieceEntries[49]. A piece in the middle leaves others before and after it for
        // the eight workers.
        std::filesystem::path failed = store.PiecePath(pieces / 2);
        failed += ".out";
        {
            // Only the creation of this one file fails, as on a full disk, so other workers may
            // have finished pieces of their own by then.
            const auto fail = test::FailIn::File(failed, FileStep::Create, ENOSPC);
            try {
                StartBuild(request, store.LoadPiece(1), store, progress);
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.Path(), failed);
            }
        }
        // The pieces' statuses stop before the failed one; every piece file holds its source.
        for (const std::string& s : progress.statuses)
            EXPECT_EQ(s.find("[" + request.pieceEntries[pieces / 2 - 1] + "]"), std::string::npos)
                << s;
        std::map<std::string, std::string> after = Files(store.Folder());
        // The scratch file tz00 was not there before the build and may remain. Any other leftover,
        // such as a finished ".out" piece, makes the maps differ, as does a changed piece file.
        after.erase("tz00");
        EXPECT_EQ(after, before);
    }
}

TEST(ParallelBuild, PiecesAreReportedInOrderAndTheFirstFailureInOrderComesOut) {
    for (int jobs : {1, 3, 16}) {
        SCOPED_TRACE(jobs);
        // Workers write to worked without a lock, which holds because each piece touches only its
        // own element. The plain push_back on reported relies on RunPieces never running two
        // report calls at once.
        std::vector<int> worked(40, 0), reported;
        RunPieces(
            40, jobs,
            [&](int i, int w) {
                EXPECT_LT(w, jobs);
                ++worked[static_cast<size_t>(i)];
            },
            [&](int i) { reported.push_back(i); });
        // Each piece is worked exactly once, whichever worker takes it.
        EXPECT_EQ(worked, std::vector<int>(40, 1));
        ASSERT_EQ(reported.size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(reported[static_cast<size_t>(i)], i);

        reported.clear();
        try {
            RunPieces(
                40, jobs,
                [&](int i, int) {
                    // With several workers piece 30 may fail before piece 9 does, yet the error of
                    // 9 must come out, as it would with one worker.
                    if (i == 9 || i == 30) throw std::runtime_error(std::to_string(i));
                },
                [&](int i) { reported.push_back(i); });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "9");
        }
        // Pieces 0 to 8 come before the failure, which makes nine reports. Later pieces may have
        // been worked already but must not be reported.
        EXPECT_EQ(reported.size(), 9u);
    }
}

// The threads of this process now.
int ThreadsNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

// The workers are threads kept for every build: a second build runs on threads that were there
// before it, none started for it; a work that runs pieces of its own (its workers all busy) gets
// threads of its own and ends; builds on several threads at once all end.
TEST(ParallelBuild, TheWorkersOfOneBuildWorkTheNextAndNeverWaitForEachOther) {
    // The threads of the process while a build of `jobs` pieces has all its workers busy.
    auto threadsWhileBusy = [](int jobs) {
        std::atomic<int> in{0}, threads{0};
        RunPieces(
            jobs, jobs,
            [&](int i, int) {
                // Each piece holds its thread until every worker is in.
                ++in;
                while (in.load() < jobs) std::this_thread::yield();
                if (i == 0) threads = ThreadsNow();
            },
            [](int) {});
        return threads.load();
    };
    threadsWhileBusy(6);
    const int before = ThreadsNow();
    EXPECT_EQ(threadsWhileBusy(6), before);
    EXPECT_EQ(threadsWhileBusy(3), before);
    EXPECT_EQ(ThreadsNow(), before);

    std::atomic<int> inner{0};
    RunPieces(
        4, 4,
        [&](int, int) {
            RunPieces(
                5, 5, [&](int, int) { ++inner; }, [](int) {});
        },
        [](int) {});
    EXPECT_EQ(inner.load(), 20);

    std::vector<std::thread> builds;
    std::atomic<int> worked{0};
    for (int b = 0; b < 4; ++b)
        builds.emplace_back([&] {
            RunPieces(
                30, 8, [&](int, int) { ++worked; }, [](int) {});
        });
    for (std::thread& t : builds) t.join();
    EXPECT_EQ(worked.load(), 120);
}

}  // namespace
}  // namespace dravik
