/*
 * Turns command-line text into values the commands can use, parser refusals into Russian messages,
 * and manages the temporary folder a run works in. Arguments pass through EmptyValuesApart before
 * parsing, and ParseErrorText words what the parser then refuses. A build starts with BuildSource,
 * which creates a RunFolder, puts a PieceStore on its path and loads the source through both.
 * Problems found here are thrown as Failure, which main prints before returning kBadInput.
 */
#include "cli/cli_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cli/commands.h"
#include "text/codepage.h"
#include "workspace/file_store.h"
#include "workspace/leftovers.h"
#include "workspace/piece_store.h"

namespace dravik::cli {

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The pair is consumed together, so an escaped backslash cannot start a second escape: two
        // backslashes and an n give one backslash and an n, not a line feed. A backslash at the
        // very end has no partner and is copied as it is.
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

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash has to be escaped too: otherwise a literal backslash followed by n would
        // come back from Unescape as a line feed.
        const char* rep = c == '\r'   ? "\\r"
                          : c == '\n' ? "\\n"
                          : c == '\t' ? "\\t"
                          : c == '\\' ? "\\\\"
                                      : nullptr;
        if (rep)
            out += rep;
        else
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
// Shared by the sweep and the creation of folders; if the two used different prefixes, dead
// folders would no longer be found.
constexpr const char* kRunPrefix = "dravik-cli-";
}

std::string ChangedSourceRefusal(const std::string& what) {
    return what + " Чтобы записать поверх, добавьте --force.";
}

RunFolder::RunFolder() {
    // Without a temporary path the sweep is skipped and the run goes on, since clearing old
    // folders is not needed for this one.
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

// After this neither the destructor nor a signal removes the folder. The lock ends with the
// object, so from then on the mark is what tells later runs to leave the folder alone.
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
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Forgotten after the removal, so a signal halfway through still finds the folder registered.
    // The lock is released last, so another run does not take a half-removed folder for a dead
    // one.
    ForgetLeftover(slot_);
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace dravik::cli

namespace dravik::cli {

std::vector<Registrar>& Registry() {
    // A local static is built on first call. RegisterCommand objects in other files call this
    // during static initialization, whose order across files is not fixed, so a namespace-level
    // vector might not exist yet.
    static std::vector<Registrar> registry;
    return registry;
}

std::vector<std::string> EmptyValuesApart(CLI::App& app, int argc, const char* const* argv) {
    std::vector<std::string> out;
    CLI::App* current = &app;
    bool optionsEnd = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i == 0 || optionsEnd) {
            out.emplace_back(arg);
            continue;
        }
        if (arg == "--") optionsEnd = true;
        // Once a subcommand is found the search stops, so a later argument that happens to equal a
        // command name does not change where options are looked up.
        if (current == &app) {
            for (CLI::App* sub : app.get_subcommands({}))
                if (sub->check_name(std::string(arg))) current = sub;
        }
        // The first "=" must also be the last character: "--end=" is split, while "--end=a="
        // already has the value "a=" and stays whole. The length test leaves out "--=", which
        // names no option.
        if (arg.size() > 3 && arg.starts_with("--") && arg.ends_with('=') &&
            arg.find('=') == arg.size() - 1) {
            const std::string name(arg.substr(0, arg.size() - 1));
            const CLI::Option* option = current->get_option_no_throw(name);
            // A flag takes no value, so its maximum is 0 and the argument is left for the parser
            // to judge.
            if (option && option->get_items_expected_max() > 0) {
                out.push_back(name);
                out.emplace_back();
                continue;
            }
        }
        out.emplace_back(arg);
    }
    return out;
}

std::string ParseErrorText(const CLI::App& app, const CLI::Error& e) {
    const std::string what = e.what();
    // By exit code: an error's name may be the subcommand's.
    const int code = e.get_exit_code();
    // The tests below match the English wording of CLI11's messages as well as the code; a message
    // worded differently falls through to the general text at the end.
    auto is = [code](CLI::ExitCodes c) { return code == static_cast<int>(c); };
    auto ends = [&](std::string_view tail) { return std::string_view(what).ends_with(tail); };
    if (is(CLI::ExitCodes::RequiredError) && what.starts_with("A subcommand")) {
        std::string list;
        const auto subs = app.get_subcommands([](const CLI::App*) { return true; });
        // Three commands a, b and c are joined as "a, b или c"; a single one gets no separator.
        for (size_t i = 0; i < subs.size(); ++i)
            list += (i == 0 ? "" : i + 1 == subs.size() ? " или " : ", ") + subs[i]->get_name();
        return "не задана команда: " + list;
    }
    // 12 is the length of " is required", so "FILE is required" leaves "FILE".
    if (is(CLI::ExitCodes::RequiredError) && ends(" is required"))
        return "не задан обязательный аргумент " + what.substr(0, what.size() - 12);
    if (is(CLI::ExitCodes::ArgumentMismatch) && ends(" missing")) {
        const size_t colon = what.find(':');
        return what.substr(0, colon) + ": не задано значение";
    }
    if (is(CLI::ExitCodes::ExtrasError)) {
        const size_t colon = what.find(": ");
        return "лишние аргументы: " + (colon == std::string::npos ? what : what.substr(colon + 2));
    }
    if (is(CLI::ExitCodes::ValidationError)) {
        // "--type: Check x value in {bible->0,csv->2} OR {0,2} FAILED"
        const size_t colon = what.find(": Check ");
        // In the example the value is "x" and the list runs to the first closing brace, which
        // leaves out the repeated numbers in {0,2}. The offsets 8 and 11 are the lengths of ":
        // Check " and " value in {".
        const size_t valueEnd = what.find(" value in {");
        const size_t listEnd = what.find('}', valueEnd);
        if (colon != std::string::npos && valueEnd != std::string::npos &&
            listEnd != std::string::npos) {
            const std::string value = what.substr(colon + 8, valueEnd - colon - 8);
            std::string allowed;
            std::string_view list(what);
            list = list.substr(valueEnd + 11, listEnd - valueEnd - 11);
            // Each item is cut at "->", so "bible->0,csv->2" becomes "bible, csv"; an item without
            // an arrow is kept whole.
            while (!list.empty()) {
                const size_t comma = list.find(',');
                std::string_view item = list.substr(0, comma);
                allowed +=
                    (allowed.empty() ? "" : ", ") + std::string(item.substr(0, item.find("->")));
                list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
            }
            return what.substr(0, colon) + ": недопустимое значение \"" + value +
                   "\"; допустимы: " + allowed;
        }
    }
    return "неверные аргументы (" + what + ")";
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
    // write may take fewer bytes than asked, for instance on a pipe, so the rest is sent again
    // from where it stopped. A call interrupted by a signal before writing anything is repeated.
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure{"не удалось вывести результат в стандартный вывод: " +
                          SystemMessage(errno)};
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void RefuseEmptyMarkers(std::string_view name, std::string_view start, std::string_view end) {
    if (name.empty()) throw Failure{"название словаря (--name) не может быть пустым"};
    if (start.empty()) throw Failure{"признак начала статьи (--start) не может быть пустым"};
    if (end.empty()) throw Failure{"признак конца заголовка (--end) не может быть пустым"};
}

// The store is built from the folder's path, so the folder must stay declared before it; it is
// then also destroyed after the store. If the body throws, the members already built are destroyed
// and the run folder is removed with them.
BuildSource::BuildSource(const std::string& path, std::string_view encoding, bool pieceFiles)
    : store(pieceFiles ? PieceStore(folder.Path()) : PieceStore::InMemory(folder.Path())) {
    state.WinDir = folder.Path();
    // In memory, the source is never held as one text: each piece goes once it is worked.
    loaded = store.InMemory() ? LoadSourceInPieces(path, store, state, encoding)
                              : LoadSource(path, store, state, encoding);
    // The window offers no build of an empty source either.
    if (!loaded.split && loaded.viewText.empty())
        throw Failure{"исходный файл пуст, словарь собирать не из чего: " + path};
    CheckWritableFolder(state.SrcFolder);
}

}  // namespace dravik::cli
