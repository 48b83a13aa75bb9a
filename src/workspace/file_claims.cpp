#include "workspace/file_claims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace dravik {
namespace fs = std::filesystem;

FileBusyError::FileBusyError(const fs::path& path)
    : FileError(path, "Файл " + path.string() + " сейчас собирает другая копия программы") {}

namespace {

// A folder whose lock files stay as their runs made them: a real folder (not a link) of the
// user's own that nobody else may write, or one shared by everybody with the sticky bit, under
// which only a file's owner may remove or rename it (a folder writable by others without it
// would let anybody take a lock file away from under its run).
bool Trusted(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & S_ISVTX) != 0 && (st.st_mode & 0777) == 0777) return true;
    return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Two FNV-1a hashes of different bases, as 32 hexadecimal digits: a name for the lock file of a
// path that no other path shares in practice (two that did would only refuse each other).
std::string HashName(const std::string& text) {
    uint64_t a = 14695981039346656037ull, b = 1099511628211ull * 31;
    for (unsigned char c : text) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 1099511628211ull;
        b ^= b >> 29;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (uint64_t v : {a, b})
        for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(v >> shift) & 15];
    return name + ".lock";
}

bool SameFile(int fd, const fs::path& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Opens the lock file, made if missing: readable by every user, so that another user's run can
// lock it too (a lock needs no more than a descriptor open for reading). An existing file is
// opened without O_CREAT, which a sticky folder refuses for another user's file. -1 when it
// cannot be had.
int OpenLockFile(const fs::path& lockFile) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NONBLOCK: a pipe planted under the name must not hold the run.
        int fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
            if (fd < 0 && errno == EEXIST) continue;  // made meanwhile by another run
            if (fd >= 0) (void)::fchmod(fd, 0644);    // whatever the umask
        }
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// Removes the lock file when no other run holds it (taking it alone proves that), so that the
// folder does not fill with the lock files of every file ever built; then lets go. A run that
// opened it meanwhile finds the name no longer its file and opens it anew.
void LetGo(int fd, const fs::path& lockFile) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, lockFile))
        (void)::unlink(lockFile.c_str());
    ::close(fd);
}

}  // namespace

fs::path RealPathOf(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(LinkTarget(path), ec);
    if (ec) absolute = path;
    fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

fs::path ClaimsFolder() {
    // The system's folder for lock files, else the temporary folder: both shared by every user
    // with the sticky bit. Not TMPDIR, which may be a user's own: two users must find one folder.
    for (const char* base : {"/run/lock", "/tmp"}) {
        struct stat st {};
        if (::lstat(base, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 01777) == 01777)
            return ClaimsFolderIn(base);
    }
    return ClaimsFolderIn("/tmp");
}

fs::path ClaimsFolderIn(const fs::path& base) {
    fs::path shared = base / "dravik-locks";
    if (::mkdir(shared.c_str(), 0700) == 0) (void)::chmod(shared.c_str(), 01777);
    if (Trusted(shared)) return shared;
    fs::path own = base / ("dravik-locks-" + std::to_string(::geteuid()));
    (void)::mkdir(own.c_str(), 0700);
    return own;
}

fs::path LockFileOf(const fs::path& path) {
    return ClaimsFolder() / HashName(RealPathOf(path).string());
}

FileClaims::FileClaims(std::span<const fs::path> written, std::span<const fs::path> read) {
    // Keyed by the real path, each once: a file both read and written is written. The display
    // path of the message is the one the caller named first.
    std::map<std::string, std::pair<const fs::path*, bool>> claims;
    for (const fs::path& path : written)
        claims.emplace(RealPathOf(path).string(), std::pair{&path, true});
    for (const fs::path& path : read)
        claims.emplace(RealPathOf(path).string(), std::pair{&path, false});
    if (claims.empty()) return;
    const fs::path folder = ClaimsFolder();
    if (!Trusted(folder)) return;
    try {
        for (const auto& [real, claim] : claims) {
            const fs::path lockFile = folder / HashName(real);
            for (int attempt = 0;; ++attempt) {
                const int fd = OpenLockFile(lockFile);
                if (fd < 0) break;
                if (::flock(fd, (claim.second ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
                    const int err = errno;
                    ::close(fd);
                    if (err == EWOULDBLOCK) throw FileBusyError(*claim.first);
                    break;
                }
                // The run that held it before may have removed it after this run opened it.
                if (SameFile(fd, lockFile) || attempt == 100) {
                    held_.push_back({fd, lockFile});
                    break;
                }
                ::close(fd);
            }
        }
    } catch (...) {
        Release();
        throw;
    }
}

FileClaims::~FileClaims() {
    Release();
}

FileClaims::FileClaims(FileClaims&& other) noexcept : held_(std::exchange(other.held_, {})) {}

FileClaims& FileClaims::operator=(FileClaims&& other) noexcept {
    if (this != &other) {
        Release();
        held_ = std::exchange(other.held_, {});
    }
    return *this;
}

void FileClaims::Release() {
    for (const Held& h : held_) LetGo(h.fd, h.lockFile);
    held_.clear();
}

FileClaims ClaimRun(const fs::path& source, std::span<const fs::path> written) {
    const fs::path read[] = {source};
    return FileClaims(written, read);
}

}  // namespace dravik
