// Helpers shared by the fuzz targets.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "workspace/piece_store.h"

namespace dravik::fuzz {

// A broken property is a finding: say which and stop, so that libFuzzer saves the input.
#define DRAVIK_FUZZ_CHECK(cond)                                                           \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut into `count` fields at the byte 0x00: the last field takes the rest, NUL bytes
// included, and fields the input has no room for are empty. Readable in a corpus file and easy
// for the mutator to shift from one field to another.
inline std::vector<std::string> Fields(std::string_view in, size_t count) {
    std::vector<std::string> fields;
    for (size_t i = 0; i + 1 < count; ++i) {
        size_t end = in.find('\0');
        fields.emplace_back(in.substr(0, end));
        in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
    }
    fields.emplace_back(in);
    return fields;
}

// The markup stripper's rule read one byte at a time, the reference the fast strippers are held
// to: "<" or "&" opens a run that the next ">" or ";" closes; runs and stray closing bytes go,
// everything else stays.
inline std::string ReferenceStrip(std::string_view in) {
    std::string out;
    bool inRun = false;
    for (char c : in) {
        if (inRun) {
            inRun = c != '>' && c != ';';
        } else if (c == '<' || c == '&') {
            inRun = true;
        } else if (c != '>' && c != ';') {
            out.push_back(c);
        }
    }
    return out;
}

// A private folder of this process under the system's temporary folder, removed at exit (a
// crashing run leaves it for a look). `inMemory`: under /dev/shm where the system has it, for a
// target that writes many small files for each input (on a disk their syncs cost more than the
// rest of the target).
class ProcessFolder {
  public:
    explicit ProcessFolder(std::string_view prefix, bool inMemory = false)
        : path_(inMemory ? InMemory(prefix) : MakePrivateFolder(prefix)) {}
    ~ProcessFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    // Empties the folder, so that no run sees the files of the one before.
    void Clear() const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) EmptyFolder(fd);
    }

  private:
    // Removes everything in the folder open as `fd` (and closes it), each entry by its name
    // relative to the folder and its type as the listing gives it: no path is walked again from
    // the root, and no entry is looked at twice. A link is removed, never followed.
    static void EmptyFolder(int fd) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            bool folder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder =
                    ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder) {
                const int sub =
                    ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) EmptyFolder(sub);
                ::unlinkat(fd, e->d_name, AT_REMOVEDIR);
            } else {
                ::unlinkat(fd, e->d_name, 0);
            }
        }
        ::closedir(dir);
    }
    static std::filesystem::path InMemory(std::string_view prefix) {
        std::string tmpl = "/dev/shm/" + std::string(prefix) + "XXXXXX";
        if (::mkdtemp(tmpl.data())) return tmpl;
        return MakePrivateFolder(prefix);
    }
    std::filesystem::path path_;
};

}  // namespace dravik::fuzz
