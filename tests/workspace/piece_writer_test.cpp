// The window's piece files written behind, on the store's own threads: what is handed over is
// what every reader sees until its file holds it, the newest text wins, and a write that fails
// keeps its text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "test_support.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::TempDir;

// While it lives, every write of a file in `folder` waits at its start until Open is called.
// The hook holds what it waits on, since a write let go by the destructor may look at it after.
class HeldWrites {
  public:
    explicit HeldWrites(const fs::path& folder) {
        SetFileFaultHook(
            [state = state_, f = folder.lexically_normal()](const fs::path& p, FileStep s) {
                if (s != FileStep::Create || p.lexically_normal().parent_path() != f) return 0;
                std::unique_lock<std::mutex> lock(state->mutex);
                ++state->held;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->open; });
                return 0;
            });
    }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;
    ~HeldWrites() {
        Open();
        SetFileFaultHook({});
    }
    // Waits until `n` writes have come to their start.
    void WaitFor(int n) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->held >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(PieceWriter, EveryReaderSeesTheNewestTextUntilItsFileHoldsIt) {
    TempDir dir;
    PieceStore store(dir.Path(), 4);
    store.WriteBehind();
    const fs::path tz = dir / "Temp";
    {
        HeldWrites held(tz);
        ASSERT_EQ(store.SplitGiven("abcdefghij"), 3);
        held.WaitFor(1);  // a write of the split is under way
        store.HandOver(2, "XY");
        store.HandOver(4, "new");
        store.HandOver(4, "newest");
        EXPECT_EQ(store.Unwritten(), 4u);
        for (int k = 1; k <= 4; ++k) EXPECT_FALSE(fs::exists(tz / ("tz" + std::to_string(k))));
        EXPECT_EQ(store.LoadPiece(1), "abcd");
        EXPECT_EQ(store.LoadPiece(2), "XY");
        EXPECT_EQ(store.TakePiece(4), "newest");
        EXPECT_EQ(store.TotalSize(4), 4u + 2 + 2 + 6);
        EXPECT_EQ(store.Join(4), "abcdXYijnewest");
        std::vector<std::string> loaded;
        const std::vector<std::string_view> views = store.Views(3, loaded);
        EXPECT_EQ(std::string(views[0]) + std::string(views[1]) + std::string(views[2]),
                  "abcdXYij");
    }
    store.Flush();
    EXPECT_EQ(store.Unwritten(), 0u);
    EXPECT_EQ(test::FolderBytes(tz),
              (std::map<std::string, std::string>{
                  {"tz1", "abcd"}, {"tz2", "XY"}, {"tz3", "ij"}, {"tz4", "newest"}}));
    // A piece saved at once wins over one handed over before it.
    store.HandOver(1, "later");
    store.SavePiece(1, "now");
    store.Flush();
    EXPECT_EQ(Slurp(tz / "tz1"), "now");
    EXPECT_EQ(store.TakeFailure(), nullptr);
}

TEST(PieceWriter, AWriteThatFailsKeepsItsTextAndIsToldUntilItIsWritten) {
    TempDir dir;
    PieceStore store(dir.Path(), 4);
    std::atomic<int> told = 0;
    store.WriteBehind([&] { ++told; });
    const fs::path tz2 = dir / "Temp" / "tz2";
    {
        auto full = test::FailIn::File(tz2, FileStep::Write, ENOSPC);
        ASSERT_EQ(store.SplitGiven("abcdefghij"), 3);
        ASSERT_TRUE(Eventually([&] { return told > 0 && store.Unwritten() == 1; }));
        EXPECT_FALSE(fs::exists(tz2));
        EXPECT_EQ(store.LoadPiece(2), "efgh");
        const std::exception_ptr failure = store.TakeFailure();
        ASSERT_NE(failure, nullptr);
        try {
            std::rethrow_exception(failure);
        } catch (const FileError& e) {
            EXPECT_EQ(e.Path(), tz2);
            EXPECT_NE(std::string(e.what()).find(SystemMessage(ENOSPC)), std::string::npos);
        }
        EXPECT_EQ(store.TakeFailure(), nullptr);  // told once
        // Flush writes it again on its own thread and throws what it meets.
        EXPECT_THROW(store.Flush(), FileError);
        EXPECT_EQ(store.LoadPiece(2), "efgh");
        // Another piece handed over has the failed one tried again, and told again.
        told = 0;
        store.HandOver(3, "IJ");
        ASSERT_TRUE(Eventually([&] { return told > 0 && store.Unwritten() == 1; }));
        EXPECT_EQ(Slurp(dir / "Temp" / "tz3"), "IJ");
    }
    store.Flush();
    EXPECT_EQ(Slurp(tz2), "efgh");
    EXPECT_EQ(store.Unwritten(), 0u);
}

TEST(PieceWriter, TheLastCopyOfTheStoreWritesWhatIsLeftAndRunsItsTasks) {
    TempDir dir;
    std::string source;
    for (int i = 0; i < 300; ++i) source += "piece " + std::to_string(i) + "\r\n";
    {
        PieceStore store(dir.Path(), 16);
        store.WriteBehind();
        const PieceStore copy = store;
        ASSERT_GT(copy.SplitGiven(source), 100);
        copy.HandOver(7, "seven");
        // A task behind is waited for by Flush, and by the end of the store.
        std::atomic<int> tasks = 0;
        store.Behind([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++tasks;
        });
        store.Flush();
        EXPECT_EQ(tasks, 1);
        store.Behind([tz = dir / "Temp"] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            test::Spit(tz / "task", "done");
        });
    }
    EXPECT_EQ(Slurp(dir / "Temp" / "task"), "done");
    PieceStore later(dir.Path(), 16);
    std::string joined;
    for (int k = 1; k <= static_cast<int>((source.size() + 15) / 16); ++k)
        joined += k == 7 ? source.substr(6 * 16, 16) : later.LoadPiece(k);
    EXPECT_EQ(joined, source);
    EXPECT_EQ(later.LoadPiece(7), "seven");
}

}  // namespace
}  // namespace dravik
