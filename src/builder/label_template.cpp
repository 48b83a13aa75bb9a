/*
 * Refuses a path for the label template or writes the template there. WriteTemplateFile repeats
 * the whole check before it compares the path with the build's own files, so the file is touched
 * only after every refusal has had its turn.
 */
#include "builder/label_template.h"

#include <string>
#include <system_error>

#include "builder/roads.h"

namespace dravik {

void CheckTemplateFile(const std::filesystem::path& file, const TemplateGuard& guard) {
    auto refuse = [&](const std::string& why) {
        throw FileError(file, "Список помет не будет записан в " + file.string() + ": " + why);
    };
    // With `ec` the queries do not throw for a path that is missing or unreadable; they answer
    // false.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) refuse("это папка");
    // A bare file name has no parent path and means the current folder.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (!std::filesystem::is_directory(folder, ec)) refuse("нет папки " + folder.string());
    if (SourceGuard{guard.source, guard.sourceStamp}.IsSource(file)) refuse("это исходный файл");
    if (!guard.table.empty() && std::filesystem::equivalent(file, guard.table, ec))
        refuse("это таблица сокращений (--abbreviations), её расшифровки пропали бы");
}

void WriteTemplateFile(const std::filesystem::path& file, const LabelCounts& labels,
                       const TemplateGuard& guard) {
    CheckTemplateFile(file, guard);
    std::error_code ec;
    // equivalent compares the files themselves, so another spelling of the path or a link to a
    // written file is refused too.
    for (const std::filesystem::path& written : guard.written)
        if (std::filesystem::equivalent(file, written, ec))
            throw FileError(file, "Список помет не записан в " + file.string() +
                                      ": это файл словаря, только что записанный");
    WriteExact(file, AbbreviationsTemplate(labels));
}

}  // namespace dravik
