// The window's start when its program folder cannot be used: one message box that names the
// folder and the reason, then the end, never a search without end or an abort.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "platform/program_folder.h"
#include "scoped_env.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

// Points the environment at a temporary folder, often spoiled in some way first, and checks what
// TakeProgramFolder gives: null with one message, or a lock on a piece folder. The environment has
// to be set before the call, since the program folder is found through it. A returned lock holds
// its piece folder for as long as it lives, so the tests keep or drop locks to fill and free
// folders. This lead opens the expected text of the refusals.
const QString kLead = "Программе негде хранить части файла, и она закрывается.\n";

// The effective user counts, as the system checks file rights by it. Root passes over mode bits,
// so some cases need another way to make a folder unusable.
bool Root() {
    return ::geteuid() == 0;
}

// A file system of its own mounted on `at` (root with mount rights only).
bool Mount(const fs::path& at, const std::string& options) {
    // For anyone but root no command is run. A mount that fails also gives false, and the case is
    // then skipped, not failed.
    return Root() && std::system(("mount -t tmpfs -o " + options + " tmpfs '" + at.string() +
                                  "' >/dev/null 2>&1")
                                     .c_str()) == 0;
}

TEST(ProgramFolderWindow, AFolderThatCannotBeUsedIsReportedAndTheProgramEnds) {
    struct Case {
        const char* what;
        // Joined to the test's folder to give XDG_CACHE_HOME; empty means that folder itself.
        std::string cache;  // under the test's folder
        // Prepares the cache folder `base`; returns false when this machine cannot.
        std::function<bool(const fs::path& base)> make;
        // A function, because the expected text holds a path known only once the temporary folder
        // is made.
        std::function<std::string(const fs::path& base)> message;
    } cases[] = {
        {"a file where the program folder goes", "",
         [](const fs::path& base) {
             Spit(base / "dravik", "x");
             return true;
         },
         [](const fs::path& base) {
             return "Не удалось использовать папку " + (base / "dravik").string() +
                    ": это не папка";
         }},
        {"a cache folder that cannot be made", "file/cache",
         [](const fs::path& base) {
             // A plain file stands where a parent folder is needed, so "file/cache" cannot be
             // made. The message names the cache folder, not the "dravik" inside it.
             Spit(base / "file", "x");
             return true;
         },
         [](const fs::path& base) {
             return "Не удалось создать папку " + (base / "file" / "cache").string() +
                    ": часть пути - не папка";
         }},
        {"a program folder of another user (left by a run as root)", "",
         [](const fs::path& base) {
             fs::create_directory(base / "dravik");
             // Only root may give a folder to another user, so for others this case is skipped.
             return Root() && ::chown((base / "dravik").c_str(), 65534, 65534) == 0;
         },
         [](const fs::path& base) {
             return "Не удалось использовать папку " + (base / "dravik").string() +
                    ": её владелец - другой пользователь";
         }},
        {"a piece folder open to all", "",
         [](const fs::path& base) {
             // The mode is set by chmod after the folder is made, since the umask would take bits
             // away from a mode given at creation.
             fs::create_directories(base / "dravik" / "Temp");
             ::chmod((base / "dravik" / "Temp").c_str(), 0777);
             return true;
         },
         [](const fs::path& base) {
             return "Не удалось использовать папку " + (base / "dravik" / "Temp").string() +
                    ": в неё могут писать другие пользователи";
         }},
        {"a read-only program folder", "",
         [](const fs::path& base) {
             fs::create_directory(base / "dravik");
             // Mode 0500 would not stop root from writing, so root gets a read-only mount. Its
             // mode 0700 leaves nothing to close to other users, and the failure comes only at the
             // lock file.
             if (Root()) return Mount(base / "dravik", "ro,mode=0700");
             return ::chmod((base / "dravik").c_str(), 0500) == 0;
         },
         [](const fs::path& base) {
             // The reason differs with the way it was made: a read-only file system for root,
             // denied access for others.
             return "Не удалось создать файл " + (base / "dravik" / "Temp.lock").string() + ": " +
                    (Root() ? "файловая система только для чтения" : "нет доступа");
         }},
        {"a program folder open to reading that cannot be closed (read-only)", "",
         [](const fs::path& base) {
             fs::create_directory(base / "dravik");
             // Mode 0755 lets others read, so the program tries to close the folder, and the
             // read-only mount refuses that change.
             return Mount(base / "dravik", "ro,mode=0755");
         },
         [](const fs::path& base) {
             return "Не удалось использовать папку " + (base / "dravik").string() +
                    ": не удалось закрыть её от других пользователей: файловая система только "
                    "для чтения";
         }},
        {"a full program folder", "",
         [](const fs::path& base) {
             fs::create_directory(base / "dravik");
             // The mount's own top folder uses up the single inode, so the first new file fails
             // for lack of space although no data was written.
             return Mount(base / "dravik", "nr_inodes=1,mode=0700");
         },
         [](const fs::path& base) {
             return "Не удалось создать файл " + (base / "dravik" / "Temp.lock").string() +
                    ": на диске нет места";
         }},
    };
    // Cases this machine cannot prepare are listed in the output at the end, so a skipped one is
    // not taken for a passed one.
    std::vector<std::string> notHere;
    for (const Case& c : cases) {
        TempDir base;
        if (!c.make(base.Path())) {
            notHere.push_back(c.what);
            continue;
        }
        {
            ScopedEnv env({{"XDG_CACHE_HOME", (base / c.cache).lexically_normal().string()}});
            FakePlatform platform;
            EXPECT_EQ(TakeProgramFolder(platform), nullptr) << c.what;
            ASSERT_EQ(platform.messages.size(), 1u) << c.what;
            EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
            EXPECT_EQ(platform.messages[0].text.toStdString(),
                      (kLead + QString::fromStdString(c.message(base.Path()))).toStdString())
                << c.what;
        }
        // Undone before `base` goes out of scope, because a mounted folder cannot be removed.
        // Cases without a mount fail the mountpoint test and skip the umount; the mode is then put
        // back for the removal.
        if (std::system(
                ("mountpoint -q '" + (base / "dravik").string() + "' 2>/dev/null").c_str()) == 0)
            (void)!std::system(("umount '" + (base / "dravik").string() + "'").c_str());
        ::chmod((base / "dravik").c_str(), 0700);
    }
    for (const std::string& what : notHere) std::cout << "not on this machine: " << what << "\n";
}

TEST(ProgramFolderWindow, TheSearchForAFreePieceFolderEnds) {
    TempDir base;
    ScopedEnv env({{"XDG_CACHE_HOME", base.Path().string()}});
    FakePlatform platform;
    // Holds every lock taken, so each call finds the earlier folders busy and must go one further:
    // "Temp", "Temp2", up to "Temp100".
    std::vector<std::unique_ptr<PieceFolderLock>> windows;
    for (int n = 1; n <= kMaxPieceFolders; ++n) {
        windows.push_back(TakeProgramFolder(platform));
        ASSERT_NE(windows.back(), nullptr) << n;
        EXPECT_EQ(windows.back()->FolderName(), n == 1 ? "Temp" : QString("Temp%1").arg(n));
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(TakeProgramFolder(platform), nullptr);
    ASSERT_EQ(platform.messages.size(), 1u);
    // The number is written out in this text, so a change of kMaxPieceFolders has to be made here
    // too.
    EXPECT_EQ(platform.messages[0].text.toStdString(),
              (kLead + "В папке " + QString::fromStdString((base / "dravik").string()) +
               " заняты все 100 папок для частей файла: столько окон программы уже открыто")
                  .toStdString());
    // Keeps the first 41 locks, "Temp" to "Temp41", and frees the rest; the lowest free folder is
    // then "Temp42".
    windows.resize(41);  // windows end: their folders are free again
    auto next = TakeProgramFolder(platform);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->FolderName(), "Temp42");
    EXPECT_TRUE(fs::is_directory(base / "dravik" / "Temp42"));
}

TEST(ProgramFolderWindow, AFolderMadeForOneRunGoesWithIt) {
    TempDir tmp;
    // Without a cache, home or runtime folder in the environment, the program folder is made
    // directly under TMPDIR.
    ScopedEnv env({{"XDG_CACHE_HOME", std::nullopt},
                   {"HOME", std::nullopt},
                   {"XDG_RUNTIME_DIR", std::nullopt},
                   {"TMPDIR", tmp.Path().string()}});
    FakePlatform platform;
    auto lock = TakeProgramFolder(platform);
    ASSERT_NE(lock, nullptr);
    // Copied out first, as the lock is gone when the path is checked again; dropping the lock must
    // remove the whole folder, with the "Temp" inside it.
    const fs::path folder = lock->ProgramFolder().toStdString();
    EXPECT_EQ(folder.parent_path(), tmp.Path());
    EXPECT_TRUE(fs::is_directory(folder / "Temp"));
    lock.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace dravik::test
