#include "app/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dravik {
namespace fs = std::filesystem;
namespace {

std::string SystemMessage(int err) {
    return std::strerror(err);
}

mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the parts one after the other into a temporary file in the target's folder and renames
// it over the target.
void WriteAtomic(const fs::path& path, std::initializer_list<std::string_view> parts) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw FileError(path, "записать файл", SystemMessage(errno));
    struct stat old {};
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    (void)::fchmod(fd, mode);
    bool ok = true;
    for (std::string_view part : parts) {
        if (ok) ok = WriteAll(fd, part.data(), part.size());
    }
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw FileError(path, "записать файл", SystemMessage(err));
    }
}

}  // namespace

FileError::FileError(fs::path path, const std::string& action, const std::string& reason)
    : std::runtime_error("Не удалось " + action + " " + path.string() + ": " + reason),
      path_(std::move(path)) {}

std::string ReadText(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, "прочитать файл", SystemMessage(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw FileError(path, "прочитать файл", SystemMessage(err));
    }
    std::string text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    char more[4096];
    for (;;) {
        // Read into the string while it has room, then into a small buffer: a file read whole
        // must not cost twice its size in memory.
        const bool room = got < text.size();
        ssize_t n =
            room ? ::read(fd, text.data() + got, text.size() - got) : ::read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw FileError(path, "прочитать файл", SystemMessage(err));
        }
        if (n == 0) break;
        if (room) {
            got += static_cast<size_t>(n);
        } else {  // the file grew meanwhile
            text.append(more, static_cast<size_t>(n));
            got = text.size();
        }
    }
    ::close(fd);
    text.resize(got);
    return text;
}

void WriteText(const fs::path& path, std::string_view text) {
    WriteAtomic(path, {text, "\r\n"});
}

void WriteExact(const fs::path& path, std::string_view bytes) {
    WriteAtomic(path, {bytes});
}

void OverwriteScratch(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(path, "записать файл", SystemMessage(errno));
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw FileError(path, "записать файл", SystemMessage(err));
}

void AppendText(const fs::path& path, std::string_view text) {
    // Appending in place gives the same bytes as rewriting the old content with the text; a
    // failed append is cut back to the old length.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, "дополнить файл", SystemMessage(errno));
    off_t oldSize = ::lseek(fd, 0, SEEK_END);
    bool ok = oldSize >= 0 && WriteAll(fd, text.data(), text.size()) && WriteAll(fd, "\r\n", 2);
    int err = ok ? 0 : errno;
    if (!ok && oldSize >= 0) (void)!::ftruncate(fd, oldSize);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw FileError(path, "дополнить файл", SystemMessage(err));
}

void CheckWritableFolder(const fs::path& folder) {
    fs::path f = folder.empty() ? fs::path(".") : folder;
    std::string tmpl = (f / ".dravik-check.XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw FileError(f, "создать файл в папке", SystemMessage(errno));
    ::close(fd);
    ::unlink(tmpl.c_str());
}

}  // namespace dravik
