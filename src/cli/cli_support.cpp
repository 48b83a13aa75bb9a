#include "cli/cli_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/leftovers.h"
#include "app/piece_store.h"
#include "cli/commands.h"
#include "text/codepage.h"

namespace dravik::cli {

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[i + 1];
            const char* rep = n == 'r'    ? "\r"
                              : n == 'n'  ? "\n"
                              : n == 't'  ? "\t"
                              : n == '\\' ? "\\"
                                          : nullptr;
            if (rep) {
                out += rep;
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string ClockTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

namespace {
constexpr const char* kRunPrefix = "dravik-cli-";
}

std::string ChangedSourceRefusal(const std::string& what) {
    return what + " Чтобы записать поверх, добавьте --force.";
}

RunFolder::RunFolder() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec) RemoveDeadRunFolders(temp, kRunPrefix);
    path_ = MakePrivateFolder(kRunPrefix).string();
    slot_ = RegisterLeftover(path_, true);
    // Held while the run lives: a later run leaves a locked folder alone.
    lock_ = ::open((std::filesystem::path(path_) / kRunLock).c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0) (void)::flock(lock_, LOCK_EX | LOCK_NB);
}

void RunFolder::Keep() {
    keep_ = true;
    ForgetLeftover(slot_);
    // Kept for the user: a later run must not take it for a dead run's.
    int fd = ::open((std::filesystem::path(path_) / kKeptMark).c_str(),
                    O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

RunFolder::~RunFolder() {
    if (!keep_) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ForgetLeftover(slot_);
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace dravik::cli

namespace dravik::cli {

std::vector<Registrar>& Registry() {
    static std::vector<Registrar> registry;
    return registry;
}

std::string ToCp1251(const std::string& what, const std::string& utf8) {
    try {
        return Utf8ToCp1251(utf8);
    } catch (const EncodingError& e) {
        throw Failure{what + ": " + e.what()};
    }
}

void WriteStdout(std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure{std::string("не удалось вывести результат: ") + std::strerror(errno)};
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace dravik::cli
