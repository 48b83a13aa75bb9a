/*
 * Turns a caught exception into one Russian message, testing its dynamic type from the program's
 * own errors down to a general fallback. For a file system error it joins a verb found in the
 * library's message, the paths and the system's reason. No state is kept, but the environment may
 * be read to name the temporary folder.
 */
#include "workspace/failure_text.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "text/codepage.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

// The folder the standard library takes for temporary files, as it looks for it.
std::string TemporaryFolder() {
    // The first variable that is set and not empty wins, in the order libstdc++ tries them.
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "/tmp";
}

// What the library was doing, from the operation its message names.
std::string Action(std::string_view what) {
    // The operations are matched as substrings, so "create_director" covers both create_directory
    // and create_directories, and "canonical" also weakly_canonical.
    struct Row {
        std::string_view operation, action;
    } rows[] = {
        {"temp_directory_path", "найти папку временных файлов"},
        {"create_director", "создать папку"},
        {"create director", "создать папку"},
        {"remove", "удалить"},
        {"rename", "переименовать"},
        {"copy", "скопировать"},
        {"directory iterator", "прочитать папку"},
        {"current_path", "найти текущую папку"},
        {"permissions", "изменить права"},
        {"resize_file", "изменить размер файла"},
        {"file_size", "узнать размер файла"},
        {"last_write_time", "узнать время изменения файла"},
        {"canonical", "найти файл"},
        {"absolute", "найти файл"},
    };
    for (const Row& r : rows)
        if (what.find(r.operation) != std::string_view::npos) return std::string(r.action);
    return "обратиться к";
}

}  // namespace

std::string FailureText(const std::exception& e, const std::string& subject) {
    if (dynamic_cast<const ProgramMessage*>(&e)) return e.what();
    // The leading blank is part of `about`, so that an empty subject leaves no stray blank.
    const std::string about = subject.empty() ? std::string() : " " + subject;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "Недостаточно памяти для обработки" + (about.empty() ? " файла" : about);
    // Must come before the std::system_error test: filesystem_error derives from it, and its paths
    // would be lost there.
    if (const auto* f = dynamic_cast<const fs::filesystem_error*>(&e)) {
        const std::string_view what = f->what();
        std::string path = f->path1().string();
        if (path.empty() && what.find("temp_directory_path") != std::string_view::npos)
            path = TemporaryFolder();
        // The subject is the last resort, used when neither the exception nor the temporary folder
        // gave a path.
        if (path.empty()) path = subject;
        std::string text = "Не удалось " + Action(what);
        if (!path.empty()) text += " " + path;
        if (!f->path2().empty()) text += " (" + f->path2().string() + ")";
        // The code's value is read as an errno number: a rename of a to b failing with EACCES
        // gives "Не удалось переименовать a (b): нет доступа".
        return text + ": " + SystemMessage(f->code().value());
    }
    if (const auto* s = dynamic_cast<const std::system_error*>(&e))
        return "Системная ошибка при обработке" + (about.empty() ? " файла" : about) + ": " +
               SystemMessage(s->code().value());
    return "Внутренняя ошибка программы при обработке" + (about.empty() ? " файла" : about) + " (" +
           e.what() + ")";
}

}  // namespace dravik
