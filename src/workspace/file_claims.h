// The files a run of the program is about to write, claimed for the run, so that a second run
// (of dravik-cli or of the window, of this user or another) that would write over one of them
// meanwhile refuses at once instead of mixing its files with the first run's.
//
// A claim is an advisory lock (flock) on a lock file of its own, named by a hash of the file's
// real path (links followed, "." and ".." gone), in the folder ClaimsFolder(). A lock on the
// file itself would not do: every whole-file write renames a new file over the old one, and a
// lock on the old inode then guards nothing. The kernel lets go of the locks of a run that
// ends in any way, killed too, so that a crash never leaves a file claimed.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "workspace/file_store.h"

namespace dravik {

// A file another run holds: "Файл <path> сейчас собирает другая копия программы".
class FileBusyError : public FileError {
  public:
    explicit FileBusyError(const std::filesystem::path& path);
};

// Held from construction to destruction (or Release). A file written is claimed alone; a file
// only read (a source that is not written over) is claimed together with other readers, so
// that two builds of one source into different outputs both run, but none beside a run that
// writes over that source.
class FileClaims {
  public:
    FileClaims() = default;
    // Claims every file or none: throws FileBusyError naming the first that another run holds
    // (a file both written and read is written). A file whose lock cannot be had for another
    // reason (the folder of the claims not usable, a lock file another user made unreadable) is
    // left unclaimed: the run goes on as it would without claims.
    explicit FileClaims(std::span<const std::filesystem::path> written,
                        std::span<const std::filesystem::path> read = {});
    ~FileClaims();
    FileClaims(FileClaims&& other) noexcept;
    FileClaims& operator=(FileClaims&& other) noexcept;
    FileClaims(const FileClaims&) = delete;
    FileClaims& operator=(const FileClaims&) = delete;

    // Lets go of every claim.
    void Release();

  private:
    struct Held {
        int fd;
        std::filesystem::path lockFile;
    };
    std::vector<Held> held_;
};

// The claims of a build, a replace or a save: on the files it may write (`written`) and on its
// source, which it reads (and writes when it is one of `written`). Taken before the source is
// loaded and held to the end of the run.
FileClaims ClaimRun(const std::filesystem::path& source,
                    std::span<const std::filesystem::path> written);

// The lock file of a claim on `path`, in ClaimsFolder(); there only while it is claimed.
std::filesystem::path LockFileOf(const std::filesystem::path& path);

// The folder of the lock files: ClaimsFolderIn the system's folder for lock files (/run/lock),
// else in /tmp; never in TMPDIR, which may be the user's own, so that two users building one
// shared file see each other.
std::filesystem::path ClaimsFolder();
// "dravik-locks" in `base`, made shared by every user (world-writable with the sticky bit, as
// the folders of locks and of temporary files are). Where that folder cannot be trusted (not a
// folder, a link, writable by others without the sticky bit), the user's own
// "dravik-locks-UID" there.
std::filesystem::path ClaimsFolderIn(const std::filesystem::path& base);

// The path a claim of `path` is keyed by: absolute, every link followed, "." and ".." gone; of a
// file not there yet, its folder's real path and its name.
std::filesystem::path RealPathOf(const std::filesystem::path& path);

}  // namespace dravik
