// dravik-cli build --jobs N and the threads the build starts, counted by strace from the
// process's own clone and exit calls (no clock involved): with one job the build starts none, and
// with N no stage runs on more than N at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "scoped_env.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;

// What strace saw of the threads: how many were started, and how many lived at once at most.
struct Threads {
    size_t started = 0, most = 0;
};

// From the lines of `strace -f -e trace=clone,clone3,exit`, each led by the calling thread's id.
// Only clones of a thread count (CLONE_THREAD: not a helper process such as a sanitizer's); a
// thread lives from the clone's result (or its own first line) to its exit. A clone cut by
// another thread's line ends in a "resumed" line of the same caller.
Threads CountThreads(const std::string& log) {
    Threads t;
    std::istringstream in(log);
    std::string line;
    long main = -1;
    std::set<long> alive, seen, cloningThread;  // cloningThread: callers of an unfinished clone
    const auto live = [&](long id) {
        if (id == main || seen.count(id)) return;
        seen.insert(id);
        alive.insert(id);
        ++t.started;
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long id = 0;
        if (!(words >> id)) continue;
        if (main < 0) main = id;
        live(id);
        std::string call;
        words >> call;
        const bool clone = line.find("clone") != std::string::npos;
        const bool resumed = call == "<...";
        bool ofThread = line.find("CLONE_THREAD") != std::string::npos;
        if (clone && line.find("<unfinished ...>") != std::string::npos) {
            if (ofThread) cloningThread.insert(id);
            continue;
        }
        if (clone && resumed) ofThread = cloningThread.erase(id) > 0;
        const size_t result = line.rfind(") = ");
        if (clone && ofThread && result != std::string::npos) {
            const long child = std::atol(line.c_str() + result + 4);
            if (child > 0) live(child);
        }
        if (id != main && call.starts_with("exit(")) alive.erase(id);
        t.most = std::max(t.most, alive.size());
    }
    return t;
}

class JobsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace cannot trace here: the threads are not counted";
    }
    test::TempDir dir;
};

// Enough articles for several chunks of the conversion, many chunks of the .dict.dz and a sort
// of the headings in parts.
std::string ManyArticles() {
    std::string s = test::W("<html><body>\r\n");
    for (int i = 0; i < 40000; ++i)
        s += test::W("<p><b>слово " + std::to_string(i * 7919 % 100003) + "</b> статья " +
                     std::to_string(i) + " о <i>слове</i> и его смысле\r\n");
    return s + "</body></html>\r\n";
}

TEST_F(JobsCli, OneJobStartsNoThreadAndNJobsNoStageOfMoreThanN) {
    Spit(dir / "s.htm", ManyArticles());
    const struct {
        std::string type;
        std::vector<std::string> more;
        std::string packed;  // the file deflated
    } cases[] = {
        {"stardict", {}, "s.stardict/s.dict.dz"},
        {"stardict", {"--merge-duplicates"}, "s.stardict/s.dict.dz"},
        {"dsl", {"--unicode", "--dictzip"}, "s.dsl.dz"},
    };
    // A leak check at the end of a sanitized build traces the threads itself, which it cannot
    // under strace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const test::ScopedEnv noLeakCheck(
        {{"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"}});
    for (const auto& c : cases) {
        std::string first;
        for (const int jobs : {1, 3}) {
            std::vector<std::string> more = c.more;
            more.insert(more.end(), {"--jobs", std::to_string(jobs)});
            const fs::path log = dir / "strace.log";
            const test::CliRun r = test::RunCli(
                test::BuildArgs(dir / "s.htm", c.type, more), dir.Path(),
                {"strace", "-f", "-qq", "-e", "trace=clone,clone3,exit", "-o", log.string()});
            ASSERT_EQ(r.rc, 0) << r.err;
            const Threads t = CountThreads(Slurp(log));
            const std::string label = c.type + " " + (c.more.empty() ? "" : c.more[0]) +
                                      " --jobs " + std::to_string(jobs);
            if (jobs == 1) {
                EXPECT_EQ(t.started, 0u) << label;
                first = Slurp(dir / c.packed);
            } else {
                EXPECT_GT(t.started, 0u) << label << ": the build ran on one thread";
                // The conversion's N workers and the deflate's N, the caller's among them,
                // overlap: the articles are deflated as they come.
                EXPECT_LE(t.most, static_cast<size_t>(2 * jobs - 1)) << label;
                EXPECT_EQ(Slurp(dir / c.packed), first) << label;
            }
        }
    }
}

// A source long enough to be read in several blocks at once: the load and the hashes of the
// files keep to --jobs as the build does, on the exact roads and the Unicode ones.
TEST_F(JobsCli, ALongSourceIsReadOnNoMoreThreadsThanGiven) {
    std::string s = test::W("<html><body>\r\n");
    const std::string article = test::W("<p><b>слово ") + "%</b> " + std::string(400, 'x') + "\r\n";
    for (int i = 0; s.size() < (size_t{20} << 20); ++i) {
        std::string a = article;
        a.replace(a.find('%'), 1, std::to_string(i));
        s += a;
    }
    Spit(dir / "long.htm", s + "</body></html>\r\n");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const test::ScopedEnv noLeakCheck(
        {{"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"}});
    for (const std::vector<std::string>& type : {std::vector<std::string>{"--type", "table"},
                                                 {"--type", "table", "--unicode"},
                                                 {"--type", "bible"}}) {
        for (const int jobs : {1, 2}) {
            std::vector<std::string> args = test::BuildArgs(dir / "long.htm", type[1], {});
            args.insert(args.end(), type.begin() + 2, type.end());
            args.insert(args.end(), {"--jobs", std::to_string(jobs)});
            const fs::path log = dir / "strace.log";
            const test::CliRun r = test::RunCli(
                args, dir.Path(),
                {"strace", "-f", "-qq", "-e", "trace=clone,clone3,exit", "-o", log.string()});
            ASSERT_EQ(r.rc, 0) << r.err;
            const Threads t = CountThreads(Slurp(log));
            const std::string label =
                type[1] + (type.size() > 2 ? " --unicode" : "") + " --jobs " + std::to_string(jobs);
            if (jobs == 1)
                EXPECT_EQ(t.started, 0u) << label;
            else if (type[1] == "bible")
                // Beside its workers the Bible road writes its .htm, merges its check and
                // saves its index.
                EXPECT_LE(t.most, static_cast<size_t>(jobs + 3)) << label;
            else
                EXPECT_LE(t.most, static_cast<size_t>(2 * jobs - 1)) << label;
        }
    }
}

}  // namespace
}  // namespace dravik
