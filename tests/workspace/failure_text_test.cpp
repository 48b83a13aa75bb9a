/*
 * Checks how one function turns a caught exception and the name of the file in work into the
 * message a user reads. A table pairs ready-made exceptions with a subject and the exact text
 * wanted; one loop throws each of them again and compares the result. The wording must match to
 * the letter, since whole strings are compared.
 */
#include "workspace/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "merge/merge_files.h"
#include "test_support.h"
#include "text/codepage.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

// Builds the code from an errno value in the generic category, so a case can state its cause
// without a real system failure.
std::error_code Err(int e) {
    return {e, std::generic_category()};
}

// Every failure a run may end with reads in Russian and names the file or resource; the
// program's own messages pass unchanged.
TEST(FailureText, RussianAndNamingTheFileOrResource) {
    ::setenv("TMPDIR", "/nonexistent/tmp", 1);
    struct Case {
        // An exception_ptr keeps the concrete type, which lets unrelated exception classes share
        // one table.
        std::exception_ptr error;
        // The subject shows only where the error names no file itself: "status" without a path
        // gives "/d/s.htm", while the rename reads "/a (/b)" and its "s" is dropped.
        std::string subject, want;
    } cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "/d/big.rtf",
         "Недостаточно памяти для обработки /d/big.rtf"},
        {std::make_exception_ptr(std::bad_alloc()), "", "Недостаточно памяти для обработки файла"},
        {std::make_exception_ptr(fs::filesystem_error("temp_directory_path", Err(ENOENT))), "s",
         "Не удалось найти папку временных файлов /nonexistent/tmp: нет такого файла или папки"},
        {std::make_exception_ptr(
             fs::filesystem_error("cannot create directories", "/ro/Temp", Err(EROFS))),
         "s", "Не удалось создать папку /ro/Temp: файловая система только для чтения"},
        {std::make_exception_ptr(fs::filesystem_error("cannot rename", "/a", "/b", Err(EACCES))),
         "s", "Не удалось переименовать /a (/b): нет доступа"},
        {std::make_exception_ptr(fs::filesystem_error("status", Err(ENOSPC))), "/d/s.htm",
         "Не удалось обратиться к /d/s.htm: на диске нет места"},
        {std::make_exception_ptr(std::system_error(Err(EACCES))), "/d/s.htm",
         "Системная ошибка при обработке /d/s.htm: нет доступа"},
        {std::make_exception_ptr(std::length_error("basic_string::_M_create")), "/d/s.htm",
         "Внутренняя ошибка программы при обработке /d/s.htm (basic_string::_M_create)"},
        {std::make_exception_ptr(FileError("/d/s.htm", "прочитать файл", "нет доступа")), "x",
         "Не удалось прочитать файл /d/s.htm: нет доступа"},
        {std::make_exception_ptr(MergeError("Не задано имя файла словаря.")), "x",
         "Не задано имя файла словаря."},
        {std::make_exception_ptr(EncodingError("символ U+03C9 не входит в кодировку", U'\u03C9')),
         "x", "символ U+03C9 не входит в кодировку"},
    };
    for (const Case& c : cases) {
        try {
            // A stored exception can be examined only by throwing it; the catch by reference
            // avoids slicing, so its real type reaches FailureText.
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(FailureText(e, c.subject), c.want) << e.what();
        }
    }
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace dravik
