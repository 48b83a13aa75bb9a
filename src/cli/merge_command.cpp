// dravik-cli merge: what the merge window's "Готово!" writes, for a folder given on the command
// line.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "merge/merge_files.h"
#include "merge/merge_folder.h"
#include "merge/name_text.h"
#include "workspace/file_store.h"

namespace dravik::cli {
namespace {
namespace fs = std::filesystem;

// The defaults cut each file to what lies between <body> and </body>. The two Option pointers are
// filled by AddMerge, and their count() tells an option given with an empty value from one not
// given at all, which the strings alone can't show.
struct MergeArgs {
    std::string folder, name, title, from = "<body>", to = "</body>";
    bool contents = false;
    std::vector<std::string> entries;
    CLI::Option* nameOption = nullptr;
    CLI::Option* titleOption = nullptr;
};

// MergeFiles needs a Progress to report to; a command-line run drops both kinds of report.
class QuietMerge : public Progress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
};

// The folder's own name: its last component, also when the path ends in a separator.
std::string FolderName(const fs::path& folder) {
    // Normalizing keeps a trailing separator: "a/b/" then has an empty file name, and its parent
    // path "a/b" gives "b".
    fs::path p = folder.lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    std::string name = p.filename().string();
    // Dots name no folder, so the path is made absolute first: "." in /home/x becomes "/home/x/"
    // and gives "x", ".." gives "home". The file system's root has no name and still comes out
    // empty.
    if (name.empty() || name == "." || name == "..")
        name = fs::absolute(folder).lexically_normal().parent_path().filename().string();
    return name;
}

int RunMerge(const MergeArgs& args) {
    std::error_code ec;
    // With the error_code overload a path that can't be examined counts as no folder and ends in
    // this Failure, not in a filesystem exception.
    if (!fs::is_directory(args.folder, ec)) throw Failure{"папка не найдена: " + args.folder};

    MergeRequest request;
    request.mergeFolder = args.folder;
    std::string folderName = FolderName(args.folder);
    // Decided by count(), so an empty --name= is passed on as given instead of falling back to the
    // folder's name.
    request.outputName = args.nameOption->count() ? args.name : folderName;
    // The folder's name as the merge window's title box shows it: a character the code page
    // lacks as &#N;.
    request.title = args.titleOption->count() ? ToCp1251("--title", Unescape(args.title))
                                              : FileNameText(folderName);
    // Escapes are read before the conversion, so a "\r\n" typed in the option reaches the search
    // as CR LF.
    request.fromText = ToCp1251("--from", Unescape(args.from));
    request.toText = ToCp1251("--to", Unescape(args.to));
    request.contents = args.contents;

    QuietMerge progress;
    MergeResult result;
    try {
        // The listing is told the output's name so that the result of an earlier merge isn't taken
        // as input of this one. It sits inside the try because its errors have to end as a
        // Failure, like those of the merge itself.
        request.entries = args.entries.empty()
                              ? MergeFolderEntries(args.folder, request.outputName + ".htm")
                              : args.entries;
        result = MergeFiles(request, progress);
    } catch (const MergeError& e) {
        throw Failure{e.what()};
    } catch (const FileError& e) {
        throw Failure{e.what()};
    }
    // The note about the kept file goes to stderr, so stdout holds just the merged file's path and
    // a script can read it.
    if (!result.backup.empty()) std::cerr << "dravik-cli: " << MergeKeptMessage(result) << "\n";
    WriteStdout(result.mergedFile.string() + "\n");
    return 0;
}

Command AddMerge(CLI::App& parent) {
    // Static because the parser keeps references to these fields and the returned lambda reads
    // them after AddMerge has returned.
    static MergeArgs m;
    CLI::App* merge = parent.add_subcommand("merge", "Слить файлы папки в один HTML-файл");
    merge->add_option("FOLDER", m.folder, "Папка слияния")->required();
    m.nameOption =
        merge->add_option("--name", m.name, "Имя файла словаря без .htm (по умолчанию имя папки)");
    m.titleOption =
        merge->add_option("--title", m.title, "Название словаря (по умолчанию имя папки)");
    merge->add_option("--from", m.from, "От текста: кусок файла начинается после него (<body>)");
    merge->add_option("--to", m.to,
                      "До текста: кусок файла кончается перед ним (</body>; пустой: до конца)");
    merge->add_flag("--toc", m.contents, "Вставлять оглавление");
    merge->add_option("ENTRY", m.entries,
                      "Файлы в порядке слияния: имя в папке или путь (по умолчанию файлы папки "
                      "*.htm;*.html;*.txt;*.php;*.asp;*.xml;*.rtf по имени, кроме самого "
                      "итогового файла)");
    merge->footer(
        "В --title, --from и --to \\r, \\n, \\t и \\\\ означают CR, LF, табуляцию и обратную "
        "косую черту.\nЗначение, начинающееся с \"-\", задаётся через \"=\": --to=-->; пустое "
        "значение: --to=\n");
    return {merge, [] { return RunMerge(m); }};
}

// Nothing here calls AddMerge directly: this object's constructor receives it during static
// initialization.
const RegisterCommand kMerge(AddMerge);

}  // namespace
}  // namespace dravik::cli
