/*
 * Cleans up temporary files and folders in two ways that share no state. Paths registered in the
 * fixed slot table are removed by the signal handler, which walks the table with plain system
 * calls and then exits. The two directory scans deal with what earlier processes left, judging
 * each entry by name, owner, age and a lock they try to take. A path must be registered while it
 * exists and its slot forgotten afterwards, or a later signal would delete whatever then has that
 * name.
 */
#include "workspace/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <climits>
#include <csignal>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

namespace dravik {
namespace fs = std::filesystem;
namespace {

// What a signal handler may read: fixed storage, no allocation.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
    bool folder = false;
    char path[PATH_MAX] = {};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];

// A left-over younger than this may belong to a run that has made it and not yet locked it.
constexpr time_t kYoungSeconds = 10;

// The record layout getdents64 fills in: d_name is only the start of a null-terminated name, and
// d_reclen gives the distance to the next record.
struct LinuxDirent {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Empties the folder open as `fd` with system calls only (safe in a signal handler); folders
// inside are emptied and removed down to `depth` levels.
void EmptyFolderAt(int fd, int depth) {
    alignas(8) char buf[4096];
    // Deleting while reading can make the listing skip entries, so the folder is rewound and read
    // again until a pass removes nothing; 64 passes bound the work if another process keeps adding
    // files.
    for (int pass = 0; pass < 64; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        bool removed = false;
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                auto* e = reinterpret_cast<LinuxDirent*>(buf + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (::unlinkat(fd, name, 0) == 0) {
                    // Linux reports EISDIR when unlink meets a folder. At depth 0 such a folder
                    // stays, and so do its parents, since they are not empty.
                    removed = true;
                } else if (errno == EISDIR && depth > 0) {
                    int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub >= 0) {
                        EmptyFolderAt(sub, depth - 1);
                        ::close(sub);
                    }
                    if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
                }
            }
        }
        if (!removed) return;
    }
}

void RemoveFolder(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolderAt(fd, 4);
    ::close(fd);
    ::rmdir(path);
}

void OnSignal(int sig) {
    for (Slot& s : g_slots) {
        if (s.state.load() != 2) continue;
        if (s.folder)
            RemoveFolder(s.path);
        else
            ::unlink(s.path);
    }
    ::_exit(128 + sig);
}

// Strictly older: with a time of 100, the entry is still young at 110 and old at 111. A time in
// the future counts as young.
bool Old(const struct stat& st) {
    return st.st_mtime + kYoungSeconds < std::time(nullptr);
}

}  // namespace

bool IsPartialName(std::string_view name) {
    // 8 + 6 + 5 = 19 characters. Checking the length first keeps prefix and suffix from
    // overlapping.
    if (name.size() != kPartialPrefix.size() + 6 + kPartialSuffix.size()) return false;
    if (!name.starts_with(kPartialPrefix) || !name.ends_with(kPartialSuffix)) return false;
    for (char c : name.substr(kPartialPrefix.size(), 6))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

int RegisterLeftover(const fs::path& path, bool folder) {
    const std::string& p = path.native();
    if (p.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        // Reset on each turn, because a failed exchange overwrites it with the slot's state.
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_slots[i].path, p.c_str(), p.size() + 1);
        g_slots[i].folder = folder;
        // Published last, so a signal arriving during the copy skips the slot instead of deleting
        // a half-written path.
        g_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void ForgetLeftover(int slot) {
    // Accepts the -1 of a failed registration and does nothing.
    if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(0);
}

void RemoveLeftoversOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Blocks all four while the handler runs, so a second signal cannot interrupt the removal on
    // that thread.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

void RemoveDeadRunFolders(const fs::path& parent, std::string_view prefix) {
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        int fd = ::openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A folder without a lock file is no run's that locks: nothing tells whether it lives.
        int lock = ::openat(fd, kRunLock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (lock >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            Old(st) && ::faccessat(fd, kKeptMark, F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
            ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // With an error code remove_all reports failures without throwing a filesystem error,
            // so the descriptors below still get closed.
            std::error_code ec;
            fs::remove_all(parent / std::string(name), ec);
        }
        // Closed only after the removal, as closing gives up the lock.
        if (lock >= 0) ::close(lock);
        ::close(fd);
    }
    ::closedir(dir);
}

void RemoveDeadPartialFiles(const fs::path& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        if (!IsPartialName(e->d_name)) continue;
        int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, again{};
        // The name is looked up again once the lock is held: the file may have been renamed or
        // replaced since it was opened, and only the inode that was locked may be unlinked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && Old(st) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_ino == st.st_ino && again.st_dev == st.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace dravik
