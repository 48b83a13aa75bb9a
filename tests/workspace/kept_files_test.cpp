// Files the user owns: backups that never replace a file, a name that holds the old bytes or
// the new ones at every instant, flushed writes, read-only files left alone, links written
// through, changes by other programs seen, and what dead runs left behind tidied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "test_support.h"
#include "workspace/file_store.h"
#include "workspace/leftovers.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Names;
using test::Slurp;
using test::Spit;
using test::TempDir;

ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

void Age(const fs::path& p, int seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(KeptWrite, TheBackupTakesTheFirstFreeNameAndReplacesNothing) {
    struct Case {
        std::vector<std::string> taken;  // backup names already there
        std::string backup;
    } cases[] = {
        {{}, "s.txt.bak"},
        {{"s.txt.bak"}, "s.txt.1.bak"},
        {{"s.txt.bak", "s.txt.1.bak"}, "s.txt.2.bak"},
        {{"s.txt.1.bak"}, "s.txt.bak"},
        {{"s.txt.bak", "s.txt.2.bak"}, "s.txt.1.bak"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Spit(dir / "s.txt", "old");
        for (const std::string& t : c.taken) Spit(dir / t, "taken " + t);
        const ino_t old = Inode(dir / "s.txt");
        EXPECT_EQ(WriteKept(dir / "s.txt", "new", false, true), dir / c.backup);
        EXPECT_EQ(Slurp(dir / "s.txt"), "new");
        EXPECT_EQ(Slurp(dir / c.backup), "old");
        EXPECT_EQ(Inode(dir / c.backup), old) << "a second link, not a copy";
        for (const std::string& t : c.taken) EXPECT_EQ(Slurp(dir / t), "taken " + t);
    }
    // A name taken by a link (to nowhere, or to another file) is taken too; nothing is written
    // through it.
    TempDir dir;
    Spit(dir / "s.txt", "old");
    Spit(dir / "other", "other");
    fs::create_symlink(dir / "nowhere", dir / "s.txt.bak");
    fs::create_symlink(dir / "other", dir / "s.txt.1.bak");
    EXPECT_EQ(WriteKept(dir / "s.txt", "new", true, true), dir / "s.txt.2.bak");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(Slurp(dir / "other"), "other");
    EXPECT_EQ(Slurp(dir / "s.txt"), "new\r\n");
    // No file of that name yet: nothing to keep.
    EXPECT_TRUE(WriteKept(dir / "fresh.txt", "x", false, true).empty());
    // Without keepOld the file is written over, flushed, and nothing is kept.
    EXPECT_TRUE(WriteKept(dir / "fresh.txt", "y", false, false).empty());
    EXPECT_FALSE(fs::exists(dir / "fresh.txt.bak"));
}

TEST(KeptWrite, WhereNoLinkCanBeMadeTheBackupIsACopy) {
    for (int err : {EPERM, EXDEV, EMLINK}) {
        TempDir dir;
        Spit(dir / "s.txt", "old");
        ::chmod((dir / "s.txt").c_str(), 0640);
        const ino_t old = Inode(dir / "s.txt");
        // The hook stands for link(2) failing as it does on a file system without links.
        auto noLinks = test::FailIn::File(dir / "s.txt.bak", FileStep::Create, err);
        EXPECT_EQ(WriteKept(dir / "s.txt", "new", false, true), dir / "s.txt.bak");
        EXPECT_EQ(Slurp(dir / "s.txt.bak"), "old");
        EXPECT_NE(Inode(dir / "s.txt.bak"), old);
        EXPECT_EQ(fs::status(dir / "s.txt.bak").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

// The write is killed (SIGKILL, no clean-up at all) at each of its steps in turn: the name then
// holds the old bytes or the new ones, and the old ones are never only in a partial file.
TEST(KeptWrite, AKillAtAnyStepLeavesTheOldOrTheNewBytesUnderTheName) {
    TempDir probe;
    Spit(probe / "s.txt", "old");
    int steps = 0;
    SetFileFaultHook([&](const fs::path&, FileStep) { return ++steps, 0; });
    WriteKept(probe / "s.txt", "new", false, true);
    SetFileFaultHook({});
    ASSERT_GE(steps, 6);  // create, write, flush, flush of the old file, backup, rename, folder

    for (int kill = 1; kill <= steps + 1; ++kill) {
        TempDir dir;
        Spit(dir / "s.txt", "old");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int n = 0;
            SetFileFaultHook([&](const fs::path&, FileStep) {
                if (++n == kill) ::raise(SIGKILL);
                return 0;
            });
            WriteKept(dir / "s.txt", "new", false, true);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = Slurp(dir / "s.txt");
        EXPECT_TRUE(now == "old" || now == "new") << "killed at step " << kill << ": " << now;
        if (now == "new") {
            EXPECT_EQ(Slurp(dir / "s.txt.bak"), "old") << kill;
        }
        for (const std::string& name : Names(dir.Path()))
            EXPECT_TRUE(name == "s.txt" || name == "s.txt.bak" || IsPartialName(name)) << name;
    }
}

TEST(KeptWrite, TheSourcesReplacementIsFlushedAnOutputThatCanBeBuiltAgainIsNot) {
    TempDir dir;
    Spit(dir / "s.txt", "old");
    std::vector<std::string> flushed;
    SetFileFaultHook([&](const fs::path& p, FileStep s) {
        if (s == FileStep::Flush) flushed.push_back(p.lexically_relative(dir.Path()).string());
        return 0;
    });
    WriteKept(dir / "s.txt", "new", false, true);
    // The new file before its rename, the old file (now the backup), then the folder.
    EXPECT_EQ(flushed, (std::vector<std::string>{"s.txt", "s.txt", "."}));
    flushed.clear();
    WriteExact(dir / "out.txt", "output");
    WriteText(dir / "out.txt", "output");
    EXPECT_TRUE(flushed.empty());
    SetFileFaultHook({});

    // A flush that fails fails the write: the old file stays, no backup, no partial file.
    {
        auto failing = test::FailIn::File(dir / "s.txt", FileStep::Flush, EIO);
        EXPECT_THROW(WriteKept(dir / "s.txt", "newer", false, true), FileError);
    }
    EXPECT_EQ(Slurp(dir / "s.txt"), "new");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out.txt", "s.txt", "s.txt.bak"}));
}

// Permission bits do not stop root: for root a file without any write bit counts as read-only,
// as the user marked it so; for another user the system's own answer decides.
TEST(FileStore, AFileItsUserMayNotWriteIsNotReplaced) {
    struct Case {
        fs::perms mode;
        bool replaced;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
        {fs::perms::owner_read, false},
        {fs::perms::owner_read | fs::perms::owner_write, true},
        {fs::perms::owner_write, true},
    };
    using Write = std::function<void(const fs::path&)>;
    const Write writes[] = {
        [](const fs::path& p) { WriteExact(p, "new"); },
        [](const fs::path& p) { WriteText(p, "new"); },
        [](const fs::path& p) { WriteKept(p, "new", false, true); },
        [](const fs::path& p) { CheckReplaceable(p); },
    };
    for (const Case& c : cases) {
        for (const Write& write : writes) {
            TempDir dir;
            Spit(dir / "s.txt", "old");
            fs::permissions(dir / "s.txt", c.mode);
            if (c.replaced) {
                EXPECT_NO_THROW(write(dir / "s.txt"));
                EXPECT_EQ(fs::status(dir / "s.txt").permissions(), c.mode) << "the mode is kept";
                continue;
            }
            try {
                write(dir / "s.txt");
                ADD_FAILURE() << "replaced a read-only file";
            } catch (const FileError& e) {
                EXPECT_EQ(std::string(e.what()), "Не удалось записать файл " +
                                                     (dir / "s.txt").string() +
                                                     ": нет доступа (файл только для чтения)");
            }
            fs::permissions(dir / "s.txt", fs::perms::owner_all);
            EXPECT_EQ(Slurp(dir / "s.txt"), "old");
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"s.txt"});
        }
    }
}

TEST(FileStore, RootReplacingAnotherUsersFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    for (bool kept : {false, true}) {
        Spit(dir / "s.txt", "old");
        ASSERT_EQ(::chown((dir / "s.txt").c_str(), 65534, 65534), 0);
        ::chmod((dir / "s.txt").c_str(), 0640);
        if (kept)
            WriteKept(dir / "s.txt", "new", false, true);
        else
            WriteExact(dir / "s.txt", "new");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "s.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Slurp(dir / "s.txt"), "new");
    }
}

TEST(FileStore, ATargetThatIsALinkIsWrittenWhereItPoints) {
    TempDir dir;
    fs::create_directory(dir / "real");
    Spit(dir / "real" / "a.txt", "old");
    fs::create_symlink("real/a.txt", dir / "link.txt");        // relative
    fs::create_symlink(dir / "link.txt", dir / "chain.txt");   // a link to a link
    fs::create_symlink("real/new.txt", dir / "dangling.txt");  // to a file not there yet
    struct Case {
        std::string link, real;
    } cases[] = {
        {"link.txt", "real/a.txt"}, {"chain.txt", "real/a.txt"}, {"dangling.txt", "real/new.txt"}};
    for (const Case& c : cases) {
        EXPECT_EQ(LinkTarget(dir / c.link), dir / c.real) << c.link;
        for (bool kept : {false, true}) {
            const std::string bytes = c.link + (kept ? " kept" : " plain");
            if (kept)
                WriteKept(dir / c.link, bytes, false, true);
            else
                WriteExact(dir / c.link, bytes);
            EXPECT_TRUE(fs::is_symlink(dir / c.link)) << c.link;
            EXPECT_EQ(Slurp(dir / c.real), bytes) << c.link;
        }
    }
    // The backup is made beside the file itself.
    EXPECT_TRUE(fs::exists(dir / "real" / "a.txt.bak"));
    EXPECT_FALSE(fs::exists(dir / "link.txt.bak"));
}

// A name of 255 bytes, the most a folder entry may have, is written like any other: the partial
// file's name does not grow with it.
TEST(FileStore, TheLongestNameIsWrittenAndPartialNamesHaveAFixedLength) {
    TempDir dir;
    std::string name;
    while (name.size() + 2 <= 251) name += "ж";
    name += std::string(255 - 4 - name.size(), 'x') + ".txt";
    ASSERT_EQ(name.size(), 255u);
    WriteExact(dir / name, "one");
    WriteKept(dir / name, "two", false, false);
    EXPECT_EQ(Slurp(dir / name), "two");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
    // A backup's name is cut to make room for ".bak", at a whole letter.
    std::string letters;
    for (int i = 0; i < 127; ++i) letters += "ж";
    letters += "a";
    ASSERT_EQ(letters.size(), 255u);
    Spit(dir / letters, "one");
    for (const std::string suffix : {".bak", ".1.bak"}) {
        const fs::path backup = WriteKept(dir / letters, "two", false, true);
        const std::string b = backup.filename().string();
        EXPECT_LE(b.size(), 255u);
        EXPECT_TRUE(b.ends_with(suffix)) << b;
        EXPECT_TRUE(letters.starts_with(b.substr(0, b.size() - suffix.size())));
        EXPECT_NO_THROW(test::W(b)) << "cut inside a letter";
        EXPECT_EQ(Slurp(backup), suffix == ".bak" ? "one" : "two");
    }

    struct Case {
        std::string name;
        bool partial;
    } cases[] = {{".dravik-a1B2c3.part", true},   {".dravik-a1B2c.part", false},
                 {".dravik-a1B2c3.parts", false}, {"dravik-a1B2c3.part", false},
                 {".dravik-a1-2c3.part", false},  {".s.txt.a1B2c3", false}};
    for (const Case& c : cases) EXPECT_EQ(IsPartialName(c.name), c.partial) << c.name;
}

TEST(FileStamp, ChangesByAnotherProgramAreSeen) {
    TempDir dir;
    struct Case {
        std::string what;
        bool oldTime;  // the file was last written long before the load
        std::function<void(const fs::path&)> change;
        bool changed;
    } cases[] = {
        {"nothing", false, [](const fs::path&) {}, false},
        {"nothing, old file", true, [](const fs::path&) {}, false},
        {"an article appended", true, [](const fs::path& p) { Spit(p, "abc def"); }, true},
        {"same size, same second", false, [](const fs::path& p) { Spit(p, "xyz"); }, true},
        {"replaced by another file", true,
         [](const fs::path& p) {
             Spit(fs::path(p) += ".new", "abc");
             fs::rename(fs::path(p) += ".new", p);
         },
         true},
        {"removed", true, [](const fs::path& p) { fs::remove(p); }, true},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / "s.txt";
        Spit(p, "abc");
        if (c.oldTime) Age(p, 3600);
        FileStamp stamp = StampOf(p);
        NoteContent(stamp, ReadText(p));
        c.change(p);
        if (c.oldTime && c.what != "an article appended" && fs::exists(p)) Age(p, 3600);
        EXPECT_EQ(ChangedSince(p, stamp), c.changed) << c.what;
    }
    EXPECT_FALSE(ChangedSince(dir / "s.txt", FileStamp{})) << "nothing loaded, nothing to compare";
}

// A file written in the last seconds may change within its clock's tick: a change of one byte,
// size and time as they were, is still seen, wherever it is in a long file.
TEST(FileStamp, AChangeWithinTheClocksTickIsSeenAnywhere) {
    TempDir dir;
    const fs::path p = dir / "s.htm";
    for (size_t size : {size_t{3}, size_t{1} << 20, (size_t{5} << 20) + 7}) {
        std::string text(size, 'a');
        for (size_t i = 0; i < size; i += 97) text[i] = static_cast<char>('0' + i % 10);
        const size_t mid = size / 2;
        for (std::optional<size_t> at :
             {std::optional<size_t>(), std::optional<size_t>(0), std::optional<size_t>(mid),
              std::optional<size_t>(size - 1)}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, changed at " +
                         (at ? std::to_string(*at) : "none"));
            Spit(p, text);
            FileStamp stamp = StampOf(p);
            ASSERT_TRUE(stamp.recent);
            NoteContent(stamp, ReadText(p));
            std::string changed = text;
            if (at) changed[*at] = changed[*at] == 'z' ? 'y' : 'z';
            Spit(p, changed);
            const timespec times[2] = {
                {0, UTIME_OMIT},
                {static_cast<time_t>(stamp.seconds), static_cast<long>(stamp.nanoseconds)}};
            ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
            EXPECT_EQ(ChangedSince(p, stamp), at.has_value());
        }
    }
}

// A signal in the middle of a write (here from the write's own step) removes the partial file
// and the registered run folder, and ends the process with 128 + the signal.
TEST(Leftovers, ASignalDuringAWriteRemovesThePartialFileAndTheRunFolder) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        TempDir dir;
        fs::create_directories(dir / "run" / "Temp");
        Spit(dir / "run" / "Temp" / "tz1", "piece");
        Spit(dir / "s.txt", "old");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RemoveLeftoversOnSignals();
            RegisterLeftover(dir / "run", true);
            SetFileFaultHook([sig](const fs::path&, FileStep s) {
                if (s == FileStep::Write) ::raise(sig);
                return 0;
            });
            WriteKept(dir / "s.txt", "new", false, true);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"s.txt"}) << sig;
        EXPECT_EQ(Slurp(dir / "s.txt"), "old");
    }
}

class DeadRuns : public ::testing::Test {
  protected:
    // Folders and partial files as runs leave them; `held` ones stay locked by a live run.
    void Make(const std::string& name, bool folder, int age, bool held) {
        const fs::path p = dir / name;
        if (folder) {
            fs::create_directory(p);
            Spit(p / "tz1", "piece");
            if (name.find("nolock") == std::string::npos) Spit(p / kRunLock, "");
        } else {
            Spit(p, "partial");
        }
        if (held) {
            int fd = ::open((folder ? p / kRunLock : p).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
        if (age) Age(p, age);
    }
    ~DeadRuns() override {
        for (int fd : locks) ::close(fd);
    }
    TempDir dir;
    std::vector<int> locks;
};

TEST_F(DeadRuns, OnlyTheUsersOwnOldUnlockedLeftOversAreRemoved) {
    struct Case {
        std::string name;
        bool folder;
        int age;
        bool held, otherUser, removed;
    } cases[] = {
        {"dravik-cli-dead01", true, 60, false, false, true},
        {"dravik-cli-young1", true, 0, false, false, false},
        {"dravik-cli-live01", true, 60, true, false, false},
        {"dravik-cli-other1", true, 60, false, true, false},
        {"dravik-test-dead1", true, 60, false, false, false},
        {"dravik-cli-kept01", true, 60, false, false, false},  // kept by --no-save
        {"dravik-cli-nolock", true, 60, false, false, false},  // of a run that takes no lock
        {".dravik-dead01.part", false, 60, false, false, true},
        {".dravik-young1.part", false, 0, false, false, false},
        {".dravik-live01.part", false, 60, true, false, false},
        {".dravik-other1.part", false, 60, false, true, false},
        {".dravik-dead1.part", false, 60, false, false, false},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (c.otherUser && !root) continue;
        Make(c.name, c.folder, 0, c.held);
        if (c.name.find("kept") != std::string::npos) Spit(dir / c.name / kKeptMark, "");
        if (c.otherUser) {
            ASSERT_EQ(::lchown((dir / c.name).c_str(), 65534, 65534), 0);
        }
        if (c.age) Age(dir / c.name, c.age);
    }
    RemoveDeadRunFolders(dir.Path(), "dravik-cli-");
    RemoveDeadPartialFiles(dir.Path());
    for (const Case& c : cases) {
        if (c.otherUser && !root) continue;
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
}

}  // namespace
}  // namespace dravik
