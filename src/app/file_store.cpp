#include "app/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace dravik {
namespace fs = std::filesystem;
namespace {

// The hook is asked from every thread that reads or writes files (the window's article count
// reads pieces on a thread of its own): each call takes its own reference, so that a hook set or
// cleared meanwhile stays alive until the call is done.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const FileFaultHook> hook;
};
HookSlot& Hook() {
    static HookSlot slot;
    return slot;
}

int Fault(const fs::path& path, FileStep step) {
    std::shared_ptr<const FileFaultHook> hook;
    {
        std::lock_guard<std::mutex> lock(Hook().mutex);
        hook = Hook().hook;
    }
    return hook ? (*hook)(path, step) : 0;
}

// The umask can only be read by setting it, for the whole process: it is read once before main,
// while the program has one thread, so that no file another thread creates meanwhile gets a mask
// of 0.
const mode_t kNewFileMode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}();

mode_t NewFileMode() {
    return kNewFileMode;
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

// Writes the spans one after the other; a fault of the hook stops after half of the bytes.
bool WriteSpans(int fd, const fs::path& path, std::initializer_list<std::string_view> spans) {
    const int fault = Fault(path, FileStep::Write);
    size_t left = SIZE_MAX;
    if (fault) {
        left = 0;
        for (std::string_view span : spans) left += span.size();
        left /= 2;
    }
    for (std::string_view span : spans) {
        const size_t n = std::min(span.size(), left);
        if (!WriteAll(fd, span.data(), n)) return false;
        left -= n;
        if (left == 0) break;
    }
    if (fault) errno = fault;
    return !fault;
}

// Writes the parts one after the other into a temporary file in the target's folder and renames
// it over the target.
void WriteAtomic(const fs::path& path, std::initializer_list<std::string_view> parts) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "записать файл", SystemMessage(fault));
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw FileError(path, "записать файл", SystemMessage(errno));
    struct stat old {};
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    (void)::fchmod(fd, mode);
    bool ok = WriteSpans(fd, path, parts);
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

FileError::FileError(fs::path path, const std::string& message)
    : std::runtime_error(message), path_(std::move(path)) {}

std::string SystemMessage(int err) {
    switch (err) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
            return "нет доступа";
        case EPERM:
            return "действие не разрешено";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути - не папка";
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "превышена дисковая квота";
        case EROFS:
            return "файловая система только для чтения";
        case EFBIG:
            return "файл слишком велик";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case ELOOP:
            return "слишком много символических ссылок";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EIO:
            return "ошибка ввода-вывода";
        case ENOMEM:
            return "недостаточно памяти";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        default:
            return std::strerror(err);
    }
}

std::string ReadText(const fs::path& path) {
    if (int fault = Fault(path, FileStep::Read))
        throw FileError(path, "прочитать файл", SystemMessage(fault));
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
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "записать файл", SystemMessage(fault));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(path, "записать файл", SystemMessage(errno));
    bool ok = WriteSpans(fd, path, {bytes});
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
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "дополнить файл", SystemMessage(fault));
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, "дополнить файл", SystemMessage(errno));
    off_t oldSize = ::lseek(fd, 0, SEEK_END);
    bool ok = oldSize >= 0 && WriteSpans(fd, path, {text, "\r\n"});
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
    if (int fault = Fault(f / ".dravik-check", FileStep::Create))
        throw FileError(f, "создать файл в папке", SystemMessage(fault));
    std::string tmpl = (f / ".dravik-check.XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw FileError(f, "создать файл в папке", SystemMessage(errno));
    ::close(fd);
    ::unlink(tmpl.c_str());
}

void RenameFile(const fs::path& from, const fs::path& to) {
    int err = Fault(to, FileStep::Create);
    if (!err && ::rename(from.c_str(), to.c_str()) != 0) err = errno;
    if (err)
        throw FileError(from, "Не удалось переименовать файл " + from.string() + " в " +
                                  to.string() + ": " + SystemMessage(err));
}

void SetFileFaultHook(FileFaultHook hook) {
    auto set = hook ? std::make_shared<const FileFaultHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(Hook().mutex);
    Hook().hook = std::move(set);
}

}  // namespace dravik
