// The claims of a run on the files it writes: exclusive for a file written, shared for a file
// read, keyed by the real path, kept over a rename of the file and let go by a run that dies.
#include "workspace/file_claims.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "scoped_env.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Spit;

class FileClaimsTest : public ::testing::Test {
  protected:
    // Claims `path` for writing or for reading; the message of the refusal, or empty.
    std::string Refusal(const fs::path& path, bool write) {
        try {
            const fs::path one[] = {path};
            FileClaims c = write ? FileClaims(one) : FileClaims({}, one);
        } catch (const FileBusyError& e) {
            return e.what();
        }
        return {};
    }
    static std::vector<std::string> Names(const fs::path& folder) { return test::Names(folder); }
    test::TempDir dir, temp;
    test::ScopedEnv env{{{"TMPDIR", temp.Path().string()}}};
};

TEST_F(FileClaimsTest, AFileWrittenStandsAloneAndAFileReadIsShared) {
    const fs::path file = dir / "g.htm";
    Spit(file, "x");
    const fs::path one[] = {file};
    struct Case {
        const char* what;
        bool firstWrites, secondWrites, refused;
    } cases[] = {
        {"written beside written", true, true, true},
        {"read beside written", true, false, true},
        {"written beside read", false, true, true},
        {"read beside read", false, false, false},
    };
    for (const Case& c : cases) {
        std::optional<FileClaims> first;
        if (c.firstWrites)
            first.emplace(one);
        else
            first.emplace(std::span<const fs::path>{}, one);
        const std::string refusal = Refusal(file, c.secondWrites);
        EXPECT_EQ(refusal.empty(), !c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(refusal, "Файл " + file.string() + " сейчас собирает другая копия программы")
                << c.what;
        }
    }
}

// Whatever way a path names the file, it is the file's claim.
TEST_F(FileClaimsTest, EveryNameOfTheFileIsItsClaim) {
    fs::create_directory(dir / "sub");
    Spit(dir / "g.htm", "x");
    fs::create_symlink(dir / "g.htm", dir / "link.htm");
    fs::create_symlink(dir / "new.htm", dir / "dangling.htm");
    fs::create_directory_symlink(dir.Path(), dir / "sub" / "up");
    struct Case {
        const char* what;
        fs::path claimed, other;
    } cases[] = {
        {"a link to it", dir / "g.htm", dir / "link.htm"},
        {"its folder through . and ..", dir / "g.htm", dir / "sub" / ".." / "." / "g.htm"},
        {"its folder through a link", dir / "g.htm", dir / "sub" / "up" / "g.htm"},
        {"a link to a file not there yet", dir / "new.htm", dir / "dangling.htm"},
        {"a file not there yet through ..", dir / "new.htm", dir / "sub" / ".." / "new.htm"},
    };
    for (const Case& c : cases) {
        const fs::path one[] = {c.claimed};
        const FileClaims held(one);
        EXPECT_FALSE(Refusal(c.other, true).empty()) << c.what;
        EXPECT_FALSE(Refusal(c.other, false).empty()) << c.what;
    }
    // Another file of the folder is free.
    const fs::path g[] = {dir / "g.htm"};
    const FileClaims held(g);
    EXPECT_EQ(Refusal(dir / "g.idx", true), "");
}

// A whole-file write renames a new file over the old one: the claim is of the name and holds.
TEST_F(FileClaimsTest, AClaimHoldsWhenANewFileIsRenamedOverTheFile) {
    const fs::path file = dir / "g.txt";
    Spit(file, "old");
    const fs::path one[] = {file};
    const FileClaims held(one);
    const ino_t before = test::InodeOf(file);
    Spit(dir / "g.txt.part", "new");
    RenameFile(dir / "g.txt.part", file);
    ASSERT_NE(test::InodeOf(file), before);
    EXPECT_FALSE(Refusal(file, true).empty());
    fs::remove(file);
    EXPECT_FALSE(Refusal(file, true).empty());
}

// Every claim or none: a run refused over its second file holds nothing of its first, and names
// the file held. Let go, every lock file is gone with its claim.
TEST_F(FileClaimsTest, ClaimsAreTakenAllOrNoneAndLeaveNoLockFileBehind) {
    const fs::path a = dir / "a.htm", b = dir / "b.idx";
    const fs::path held[] = {b};
    std::optional<FileClaims> other(std::in_place, held);
    const fs::path both[] = {a, b};
    try {
        FileClaims c(both);
        ADD_FAILURE() << "claimed beside another run";
    } catch (const FileBusyError& e) {
        EXPECT_EQ(e.Path(), b);
    }
    EXPECT_EQ(Refusal(a, true), "");
    other.reset();
    {
        const FileClaims all(both);
        EXPECT_TRUE(fs::exists(LockFileOf(a)));
        EXPECT_TRUE(fs::exists(LockFileOf(b)));
    }
    EXPECT_FALSE(fs::exists(LockFileOf(a)));
    EXPECT_FALSE(fs::exists(LockFileOf(b)));
    // Readers leave it to the last of them.
    const fs::path one[] = {a};
    std::optional<FileClaims> r1(std::in_place, std::span<const fs::path>{}, one);
    { const FileClaims r2({}, one); }
    EXPECT_FALSE(Refusal(a, true).empty());
    r1.reset();
    EXPECT_EQ(Refusal(a, true), "");
    EXPECT_FALSE(fs::exists(LockFileOf(a)));
}

// The kernel lets go of a dead run's locks: a build killed in any way leaves no file claimed.
TEST_F(FileClaimsTest, ARunKilledLeavesNothingClaimed) {
    const fs::path file = dir / "g.htm";
    for (int sig : {SIGKILL, SIGTERM, SIGINT}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const fs::path one[] = {file};
            const FileClaims held(one);
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_FALSE(Refusal(file, true).empty()) << sig;
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(Refusal(file, true), "") << sig;
    }
}

// The claims live in the system's folder for locks, shared by every user; not in TMPDIR,
// which may be a user's own.
TEST_F(FileClaimsTest, TheClaimsLiveInTheSystemsFolderForLocks) {
    struct stat st {};
    const bool lockFolder = ::lstat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode);
    EXPECT_EQ(ClaimsFolder(), lockFolder ? "/run/lock/dravik-locks" : "/tmp/dravik-locks");
    const fs::path one[] = {dir / "g.htm"};
    const FileClaims held(one);
    EXPECT_EQ(LockFileOf(dir / "g.htm").parent_path(), ClaimsFolder());
    EXPECT_TRUE(fs::exists(LockFileOf(dir / "g.htm")));
    EXPECT_TRUE(Names(temp.Path()).empty());
}

// The shared folder is made for every user, with the sticky bit; one that others could empty
// is left for a folder of the user's own.
TEST_F(FileClaimsTest, TheFolderOfTheClaimsIsSharedOrElseTheUsersOwn) {
    const fs::path shared = ClaimsFolderIn(temp.Path());
    EXPECT_EQ(shared, temp / "dravik-locks");
    struct stat st {};
    ASSERT_EQ(::lstat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    EXPECT_EQ(ClaimsFolderIn(temp.Path()), shared);

    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const fs::path own = ClaimsFolderIn(temp.Path());
    EXPECT_EQ(own, temp / ("dravik-locks-" + std::to_string(::geteuid())));
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    fs::remove(shared);
    fs::create_directory_symlink(own, shared);
    EXPECT_EQ(ClaimsFolderIn(temp.Path()), own);
}

}  // namespace
}  // namespace dravik
