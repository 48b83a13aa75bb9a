// Two runs of dravik-cli over the same files at once: the second refuses before it loads
// anything, with exit status 2 and the file it would share named, and leaves every file as it
// was; the first goes on to its end as if alone.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "held_run.h"
#include "test_support.h"
#include "workspace/file_claims.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::CliRun;
using test::FolderBytes;
using test::Slurp;
using test::Spit;
using test::W;

const std::string kSource = W("<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>");

// A source of several pieces.
std::string ManyPieces() {
    std::string s = "<body>";
    for (int i = 0; s.size() < 2'000'000; ++i)
        s += "<p><b>Word" + std::to_string(i) + "</b> meaning of the word\r\n";
    return s + "</body>";
}

std::string Busy(const fs::path& file) {
    return "dravik-cli: Файл " + file.string() + " сейчас собирает другая копия программы\n";
}

class TwoRunsCliTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(temp); }
    CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, streams.Path(), {"env", "TMPDIR=" + temp.string()});
    }
    test::TempDir dir, alone, streams, firstStreams, work;
    fs::path temp = work / "tmp";
};

// On the roads whose output is the source, a second build started while the first is at work
// (held once it has read its source) would have kept the first one's output as the source's
// backup, or replaced it with its own.
TEST_F(TwoRunsCliTest, ASecondBuildOverTheSameSourceRefusesWhileTheFirstRuns) {
    const std::string source = ManyPieces();
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"g.htm", "bible"}, {"g.txt", "table"}, {"g.csv", "csv"}, {"g.dsl", "dsl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        const fs::path file = dir / c.name;
        Spit(file, source);
        const pid_t first =
            test::StartCli(test::BuildArgs(file, c.type), temp, firstStreams.Path());
        ASSERT_TRUE(test::StopOnceRead(first, source.size()));
        const auto before = FolderBytes(dir.Path());

        // Other markers too: the second run is refused whatever it would build.
        const CliRun second = Cli({"build", file.string(), "--name", "Другой", "--start", "<p>",
                                   "--end", "</b>", "--type", c.type});
        EXPECT_EQ(second.rc, 2);
        EXPECT_EQ(second.err, Busy(file));
        EXPECT_EQ(second.out, "");
        EXPECT_TRUE(FolderBytes(dir.Path()) == before);

        ::kill(first, SIGCONT);
        EXPECT_EQ(test::WaitFor(first), 0) << Slurp(firstStreams / "stderr");
        // Its files are those it makes alone: the output, and the source kept once where the
        // output is not the source with a line end added.
        fs::remove_all(alone.Path());
        fs::create_directory(alone.Path());
        Spit(alone / c.name, source);
        ASSERT_EQ(Cli(test::BuildArgs(alone / c.name, c.type)).rc, 0);
        const auto after = FolderBytes(dir.Path()), want = FolderBytes(alone.Path());
        EXPECT_EQ(test::Names(dir.Path()), test::Names(alone.Path()));
        EXPECT_TRUE(after == want);
    }
}

// Every command that writes claims what it writes before it loads: beside a run holding one of
// those files (here the test itself, as another copy of the program would) it refuses naming
// the file, and nothing is written. A run that only reads the same source goes on.
TEST_F(TwoRunsCliTest, EveryCommandRefusesBesideARunHoldingAFileItWouldWrite) {
    const fs::path g = dir / "g.htm", m = dir / "m";
    struct Case {
        const char* what;
        fs::path held;
        bool heldWritten;
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {"a table whose file another run writes", dir / "g.txt", true, test::BuildArgs(g, "table"),
         true},
        {"a build from a source another run writes over", g, true, test::BuildArgs(g, "table"),
         true},
        {"a build over a source another run builds from", g, false, test::BuildArgs(g, "bible"),
         true},
        {"the Bible program's index", dir / "g.idx", true, test::BuildArgs(g, "bible"), true},
        {"a packed Unicode DSL", dir / "g.dsl.dz", true,
         test::BuildArgs(g, "dsl", {"--unicode", "--dictzip"}), true},
        {"a StarDict dictionary's folder", dir / "g.stardict", true, test::BuildArgs(g, "stardict"),
         true},
        {"a replace in a file another run builds from",
         g,
         false,
         {"replace", g.string(), "--find", "Авва", "--with", "Ад"},
         true},
        {"a merge into a file another run writes", m / "m.htm", true, {"merge", m.string()}, true},
        {"a build beside another output's build of its source", g, false,
         test::BuildArgs(g, "table"), false},
        {"a build beside a run writing another file", dir / "g.idx", true,
         test::BuildArgs(g, "csv"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.Path());
        fs::create_directories(m);
        Spit(g, kSource);
        Spit(m / "a.htm", kSource);
        const auto before = FolderBytes(dir.Path()), mergeBefore = FolderBytes(m);
        const fs::path one[] = {c.held};
        const FileClaims held = c.heldWritten ? FileClaims(one) : FileClaims({}, one);
        const CliRun r = Cli(c.args);
        if (c.refused) {
            EXPECT_EQ(r.rc, 2);
            EXPECT_EQ(r.err, Busy(c.held));
            EXPECT_EQ(FolderBytes(dir.Path()), before);
            EXPECT_EQ(FolderBytes(m), mergeBefore);
        } else {
            EXPECT_EQ(r.rc, 0) << r.err;
        }
    }
}

// The claim is of the file's name: a new file renamed over the source by a third program does
// not free it.
TEST_F(TwoRunsCliTest, TheClaimHoldsOverAFileRenamedOverTheSource) {
    const fs::path g = dir / "g.txt";
    Spit(g, kSource);
    const fs::path one[] = {g};
    const FileClaims held(one);
    Spit(dir / "new", kSource + "\r\n");
    fs::rename(dir / "new", g);
    const CliRun r = Cli(test::BuildArgs(g, "table"));
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, Busy(g));
    EXPECT_EQ(Slurp(g), kSource + "\r\n");
}

// A run killed at any point, held or at work, leaves nothing claimed: the next build of the
// same source runs.
TEST_F(TwoRunsCliTest, ARunKilledAtAnyPointLeavesTheFilesFree) {
    const std::string source = ManyPieces();
    const fs::path g = dir / "g.htm";
    for (int delay : {-1, 0, 1, 3, 10, 30, 60}) {
        SCOPED_TRACE(delay);
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        Spit(g, source);
        const pid_t first =
            test::StartCli(test::BuildArgs(g, "bible"), temp, firstStreams.Path(), delay < 0);
        if (delay < 0)
            ASSERT_TRUE(test::StopOnceRead(first, source.size()));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(first, SIGKILL);
        test::WaitFor(first);
        const CliRun next = Cli(test::BuildArgs(g, "bible"));
        EXPECT_EQ(next.rc, 0) << next.err;
    }
}

// Two users building one shared file see each other, either way round; a lock file that one
// user's killed run left stops no other user.
TEST_F(TwoRunsCliTest, AnotherUsersRunIsSeenAndItsLeftLockFileStopsNobody) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the tool as another user";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    const std::vector<std::string> nobody{"setpriv",        "--reuid=65534", "--regid=65534",
                                          "--clear-groups", "env",           "TMPDIR=/tmp"};
    if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
                     std::string(DRAVIK_CLI) + "'")
                        .c_str()) != 0)
        GTEST_SKIP() << "the tool is out of reach of an unprivileged user: " << DRAVIK_CLI;
    ::chmod(dir.Path().c_str(), 0777);
    const fs::path g = dir / "g.htm", table = dir / "g.txt";
    Spit(g, kSource);
    ::chmod(g.c_str(), 0666);
    auto asNobody = [&] {
        return test::RunCli(test::BuildArgs(g, "table"), streams.Path(), nobody);
    };
    // Claims `table` in a process of its own as `uid`, until the returned process is killed.
    auto holder = [&](uid_t uid) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0))
                ::_exit(1);
            const fs::path one[] = {table};
            const FileClaims held(one);
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    };
    auto end = [](pid_t pid) {
        ::kill(pid, SIGKILL);
        test::WaitFor(pid);
    };

    const pid_t rootRun = holder(0);
    CliRun r = asNobody();
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, Busy(table));
    EXPECT_FALSE(fs::exists(table));
    end(rootRun);  // its lock file stays, root's
    ASSERT_TRUE(fs::exists(LockFileOf(table)));
    r = asNobody();
    EXPECT_EQ(r.rc, 0) << r.err;

    fs::remove(table);
    const pid_t nobodysRun = holder(65534);
    r = Cli(test::BuildArgs(g, "table"));
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, Busy(table));
    EXPECT_FALSE(fs::exists(table));
    end(nobodysRun);
    r = Cli(test::BuildArgs(g, "table"));
    EXPECT_EQ(r.rc, 0) << r.err;
}

}  // namespace
}  // namespace dravik
