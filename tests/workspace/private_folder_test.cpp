// The program folder, the piece folder and the files in them are the user's own: never a folder
// that another user made first or may write, never a write through a link planted there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "scoped_env.h"
#include "test_support.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::TempDir;

using Env = test::ScopedEnv;

mode_t Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The message of the FileError that `f` throws, or "" when it throws none.
template <class F>
std::string Refusal(F f) {
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

bool Root() {
    return ::geteuid() == 0;
}

TEST(ProgramFolder, TheUsersOwnFolderOrANewPrivateOne) {
    TempDir base;
    fs::create_directory(base / "home");
    fs::create_directory(base / "runtime", base.Path());
    ::chmod((base / "runtime").c_str(), 0700);
    fs::create_directory(base / "shared");
    ::chmod((base / "shared").c_str(), 01777);
    using V = std::optional<std::string>;
    struct Case {
        const char* what;
        V cache, home, runtime;
        std::optional<fs::path> want;  // nullopt: a new private folder for this run
    } cases[] = {
        {"cache folder", (base / "cache").string(), (base / "home").string(), V{},
         base / "cache" / "dravik"},
        {"home", V{}, (base / "home").string(), V{}, base / "home" / ".cache" / "dravik"},
        {"relative cache folder", "cache", (base / "home").string(), V{},
         base / "home" / ".cache" / "dravik"},
        {"no home: runtime folder", V{}, V{}, (base / "runtime").string(),
         base / "runtime" / "dravik"},
        {"relative home", V{}, "home", (base / "runtime").string(), base / "runtime" / "dravik"},
        {"missing home", V{}, (base / "gone").string(), (base / "runtime").string(),
         base / "runtime" / "dravik"},
        {"nothing", V{}, V{}, V{}, std::nullopt},
        {"runtime folder open to all", V{}, V{}, (base / "shared").string(), std::nullopt},
    };
    for (const Case& c : cases) {
        // A folder that another user made where the old fallback looked, in the temporary
        // folder: it must not be taken.
        fs::create_directories(base / "shared" / ".cache" / "dravik");
        Env env({{"XDG_CACHE_HOME", c.cache},
                 {"HOME", c.home},
                 {"XDG_RUNTIME_DIR", c.runtime},
                 {"TMPDIR", (base / "shared").string()}});
        ProgramFolder got = DefaultProgramFolder();
        if (c.want) {
            EXPECT_EQ(got.path, *c.want) << c.what;
            EXPECT_FALSE(got.temporary) << c.what;
        } else {
            EXPECT_TRUE(got.temporary) << c.what;
            EXPECT_EQ(got.path.parent_path(), base / "shared") << c.what;
            EXPECT_TRUE(got.path.filename().string().starts_with("dravik-")) << c.what;
            EXPECT_NE(DefaultProgramFolder().path, got.path) << "each run its own: " << c.what;
        }
        EXPECT_EQ(Mode(got.path), 0700u) << c.what;
    }
}

// A run as root that kept the user's variables leaves nothing of root's in the user's folders.
TEST(ProgramFolder, RootDoesNotFillAnotherUsersCacheOrHome) {
    if (!Root()) GTEST_SKIP() << "needs root to give folders away";
    TempDir base;
    for (const char* name : {"cache", "home"}) {
        fs::create_directory(base / name);
        ASSERT_EQ(::chown((base / name).c_str(), 65534, 65534), 0);
    }
    Env env({{"XDG_CACHE_HOME", (base / "cache").string()},
             {"HOME", (base / "home").string()},
             {"XDG_RUNTIME_DIR", std::nullopt},
             {"TMPDIR", base.Path().string()}});
    ProgramFolder got = DefaultProgramFolder();
    EXPECT_TRUE(got.temporary);
    EXPECT_TRUE(fs::is_empty(base / "cache"));
    EXPECT_TRUE(fs::is_empty(base / "home"));
}

// A run as root with another user's HOME or cache folder that does not stand yet, or with a
// cache folder of another user's in a HOME of root's: no folder of root's is made in them.
TEST(ProgramFolder, RootMakesNoFolderInAnotherUsersFolders) {
    if (!Root()) GTEST_SKIP() << "needs root to give folders away";
    using V = std::optional<std::string>;
    struct Case {
        const char* what;
        V cache;               // under the test's folder
        V home;                // under the test's folder
        const char* nobodys;   // made there first, the other user's (nobody's)
        const char* rootOwns;  // made there first, root's own
    } cases[] = {
        {"a cache folder yet to be made in another user's home", "home/.cache", V{}, "home", ""},
        {"a cache folder deeper down", "home/a/b/cache", V{}, "home", ""},
        {"another user's cache folder in root's home", V{}, "home", "home/.cache", "home"},
        {"both", "home/.cache", "home", "home", ""},
    };
    for (const Case& c : cases) {
        TempDir base;
        if (*c.rootOwns) fs::create_directories(base / c.rootOwns);
        fs::create_directories(base / c.nobodys);
        ASSERT_EQ(::chown((base / c.nobodys).c_str(), 65534, 65534), 0);
        Env env({{"XDG_CACHE_HOME", c.cache ? V((base / *c.cache).string()) : V{}},
                 {"HOME", c.home ? V((base / *c.home).string()) : V{}},
                 {"XDG_RUNTIME_DIR", std::nullopt},
                 {"TMPDIR", base.Path().string()}});
        const ProgramFolder got = DefaultProgramFolder();
        EXPECT_TRUE(got.temporary) << c.what;
        EXPECT_EQ(got.path.parent_path(), base.Path()) << c.what;
        EXPECT_TRUE(fs::is_empty(base / c.nobodys)) << c.what;
    }
}

// Whether the user may make or write a path without leaving anything in another user's folder:
// the first of it and the folders above it that stands decides, and is named when it refuses.
TEST(OwnPlace, TheFirstThatStandsMustBeTheUsers) {
    if (!Root()) GTEST_SKIP() << "needs root to give files away";
    TempDir base;
    fs::create_directories(base / "own" / "sub");
    Spit(base / "own" / "file", "x");
    fs::create_directories(base / "other" / "sub");
    Spit(base / "other" / "sub" / "file", "x");
    Spit(base / "own" / "given", "x");
    for (const char* name : {"other", "other/sub", "other/sub/file", "own/given"})
        ASSERT_EQ(::chown((base / name).c_str(), 65534, 65534), 0);
    const std::string other = "Не удалось использовать папку ";
    const std::string owner = ": её владелец - другой пользователь";
    struct Case {
        std::string path, refusal;  // "" when the user may make or write it
    } cases[] = {
        {"own/file", ""},
        {"own/new/deeper/file", ""},
        {"own/sub", ""},
        {"other", other + (base / "other").string() + owner},
        {"other/new/file", other + (base / "other").string() + owner},
        {"other/sub/new", other + (base / "other" / "sub").string() + owner},
        {"other/sub/file", "Не удалось записать файл " + (base / "other/sub/file").string() +
                               ": его владелец - другой пользователь"},
        {"own/given", "Не удалось записать файл " + (base / "own/given").string() +
                          ": его владелец - другой пользователь"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal([&] { CheckOwnPlace(base / c.path); }), c.refusal) << c.path;
}

// What stands where the program folder goes, and whether it may be used.
TEST(ProgramFolder, AFolderThatIsNotTheUsersOwnIsRefusedByName) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string reason;  // "" when the folder is used
        bool needsRoot = false;
    } cases[] = {
        {"own, open to reading", [](const fs::path& d) { fs::create_directory(d); }, ""},
        {"writable by all",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0777);
         },
         "в неё могут писать другие пользователи"},
        {"writable by the group",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0770);
         },
         "в неё могут писать другие пользователи"},
        {"a link to a folder of the user's",
         [](const fs::path& d) {
             fs::create_directory(d.parent_path() / "real", d.parent_path());
             fs::create_directory_symlink(d.parent_path() / "real", d);
         },
         "это символическая ссылка, а не папка"},
        {"a file", [](const fs::path& d) { Spit(d, "x"); }, "это не папка"},
        {"another user's",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0700);
             EXPECT_EQ(::chown(d.c_str(), 65534, 65534), 0);
         },
         "её владелец - другой пользователь", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !Root()) continue;  // only root gives a folder away
        TempDir base;
        c.make(base / "dravik");
        Env env({{"XDG_CACHE_HOME", base.Path().string()}});
        const std::string got = Refusal([] { DefaultProgramFolder(); });
        if (c.reason.empty()) {
            EXPECT_EQ(got, "") << c.what;
            EXPECT_EQ(Mode(base / "dravik"), 0700u) << c.what;
        } else {
            EXPECT_EQ(got, "Не удалось использовать папку " + (base / "dravik").string() + ": " +
                               c.reason)
                << c.what;
        }
        // The same rule for the piece folder in a program folder of the user's own.
        TempDir win;
        c.make(win / "Temp");
        PieceStore store(win.Path());
        const std::string piece = Refusal([&] { store.SavePiece(1, "secret"); });
        if (c.reason.empty()) {
            EXPECT_EQ(piece, "") << c.what;
            EXPECT_EQ(Slurp(win / "Temp" / "tz1"), "secret");
        } else {
            EXPECT_EQ(piece,
                      "Не удалось использовать папку " + (win / "Temp").string() + ": " + c.reason)
                << c.what;
            EXPECT_EQ(Refusal([&] { store.ScratchPath(); }), piece) << c.what;
        }
    }
}

// Piece and scratch files are the user's alone whatever the umask, and a link, a second name
// or a pipe planted in the piece folder is never written through.
TEST(ProgramFolder, PieceAndScratchFilesArePrivateAndNeverWrittenThroughALink) {
    TempDir win, elsewhere;
    const fs::path victim = elsewhere / "victim.txt";
    PieceStore store(win.Path());
    store.EnsureFolder();
    const fs::path temp = store.Folder();
    const mode_t oldMask = ::umask(0);
    store.SavePiece(1, "piece");
    OverwriteScratch(store.ScratchPath(), "scratch");
    ::umask(oldMask);
    EXPECT_EQ(Mode(temp / "tz1"), 0600u);
    EXPECT_EQ(Mode(temp / "tz00"), 0600u);
    EXPECT_EQ(Mode(temp), 0700u);
    EXPECT_EQ(Mode(win.Path()), 0700u);

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        std::string reason;
    } cases[] = {
        {"a link", [&](const fs::path& p) { fs::create_symlink(victim, p); },
         "это символическая ссылка, а не файл"},
        {"a second name of another file",
         [&](const fs::path& p) { fs::create_hard_link(victim, p); },
         "это не собственный файл программы"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "это канал, а не файл"},
    };
    for (const Case& c : cases) {
        Spit(victim, "the user's own words");
        ::chmod(victim.c_str(), 0644);
        fs::remove(temp / "tz00");
        fs::remove(temp / "tz2");
        c.plant(temp / "tz00");
        EXPECT_EQ(Refusal([&] { OverwriteScratch(temp / "tz00", "scratch"); }),
                  "Не удалось записать файл " + (temp / "tz00").string() + ": " + c.reason)
            << c.what;
        // A piece file is written anew beside the name and renamed over it: what stood there
        // is replaced, never written through.
        c.plant(temp / "tz2");
        store.SavePiece(2, "piece two");
        EXPECT_EQ(Slurp(temp / "tz2"), "piece two") << c.what;
        EXPECT_FALSE(fs::is_symlink(temp / "tz2")) << c.what;
        EXPECT_EQ(Mode(temp / "tz2"), 0600u) << c.what;
        EXPECT_EQ(Slurp(victim), "the user's own words") << c.what;
        EXPECT_EQ(Mode(victim), 0644u) << c.what;
    }
}

// Another user (nobody) makes the folders first, open to all, with the scratch file a link to
// a file of the user's: the program refuses them, and the user's file is untouched.
TEST(ProgramFolder, FoldersAnotherUserMadeFirstAreRefused) {
    if (!Root()) GTEST_SKIP() << "needs root to act as another user";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    TempDir base, own;
    ::chmod(base.Path().c_str(), 01777);  // as the system's temporary folder
    const fs::path victim = own / "victim.txt";
    Spit(victim, "the user's own words");
    const std::string attack = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" +
                               std::string("umask 0; mkdir -p ") + (base / "dravik/Temp").string() +
                               " && ln -s " + victim.string() + " " +
                               (base / "dravik/Temp/tz00").string() + "'";
    ASSERT_EQ(std::system(attack.c_str()), 0);

    Env env({{"XDG_CACHE_HOME", base.Path().string()}});
    EXPECT_EQ(Refusal([] { DefaultProgramFolder(); }), "Не удалось использовать папку " +
                                                           (base / "dravik").string() +
                                                           ": её владелец - другой пользователь");
    // Without a home the folder is a new one of the user's, not the one that was made first.
    Env bare({{"XDG_CACHE_HOME", std::nullopt},
              {"HOME", std::nullopt},
              {"XDG_RUNTIME_DIR", std::nullopt},
              {"TMPDIR", base.Path().string()}});
    ProgramFolder folder = DefaultProgramFolder();
    EXPECT_TRUE(folder.temporary);
    EXPECT_NE(folder.path, base / "dravik");
    PieceStore store(folder.path);
    OverwriteScratch(store.ScratchPath(), "scratch");
    EXPECT_EQ(Slurp(victim), "the user's own words");
}

}  // namespace
}  // namespace dravik
