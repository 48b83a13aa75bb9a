#include "merge/merge_files.h"

#include <system_error>

#include "convert/text_to_html.h"
#include "merge/name_text.h"
#include "text/compare.h"
#include "workspace/file_claims.h"
#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

bool IsSeparator(char c) {
    return c == '/' || (fs::path::preferred_separator == '\\' && c == '\\');
}

std::string Kind(std::string_view entry) {
    std::string kind(entry.substr(entry.size() < 4 ? 0 : entry.size() - 4));
    for (char& c : kind)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return kind;
}

// A file of the list that cannot be read stops the merge; nothing is written.
[[noreturn]] void Unreadable(const std::string& entry, const FileError& e) {
    throw MergeError(std::string(e.what()) + " (файл из списка «" + entry +
                     "»). Ничего не записано.");
}

// Everything after the first occurrence of `from`, found without regard to case (the same as
// upper-casing both and comparing exactly: the case table pairs letters one to one).
void CutAfter(std::string& text, std::string_view from) {
    size_t at = Find(text, from, Compare::Text);
    if (at != std::string::npos) text.erase(0, at + from.size());
}

// Everything before the first occurrence of `to`. An empty `to` is never found: no end marker.
void CutBefore(std::string& text, std::string_view to) {
    size_t at = Find(text, to, Compare::Text);
    if (at != std::string::npos) text.resize(at);
}

}  // namespace

bool IsPathEntry(std::string_view entry) {
    for (char c : entry)
        if (IsSeparator(c)) return true;
    return false;
}

fs::path EntryPath(const fs::path& mergeFolder, const std::string& entry) {
    return IsPathEntry(entry) ? fs::path(entry) : mergeFolder / entry;
}

std::string AnchorName(std::string_view entry) {
    size_t start = entry.size();
    while (start > 0 && !IsSeparator(entry[start - 1])) --start;
    std::string_view name = entry.substr(start);
    return std::string(name.substr(0, name.find('.')));
}

MergeResult MergeFiles(const MergeRequest& request, Progress& progress) {
    // Refusals first: nothing is written unless the whole merge can be done.
    if (request.outputName.empty()) throw MergeError("Не задано имя файла словаря.");
    if (IsPathEntry(request.outputName) || request.outputName.find('\0') != std::string::npos)
        throw MergeError("Имя файла словаря «" + request.outputName +
                         "» не должно содержать разделителя пути: файл пишется в папку слияния.");
    const std::string outFile = request.outputName + ".htm";
    const fs::path outPath = request.mergeFolder / outFile;

    std::vector<fs::path> paths;
    paths.reserve(request.entries.size());
    for (const std::string& entry : request.entries) {
        paths.push_back(EntryPath(request.mergeFolder, entry));
        // Every entry is looked at before anything is written. Only a regular file will do: a
        // blank entry names the merge folder itself.
        try {
            CheckReadable(paths.back());
        } catch (const FileError& e) {
            Unreadable(entry, e);
        }
    }
    std::error_code ec;
    if (fs::exists(outPath, ec)) {
        for (size_t i = 0; i < paths.size(); ++i) {
            if (fs::equivalent(paths[i], outPath, ec))
                throw MergeError("Файл " + outFile + " стоит в списке слияния («" +
                                 request.entries[i] +
                                 "»): слияние записало бы его поверх, не дочитав. Выберите "
                                 "другое имя файла словаря.");
        }
    }
    CheckWritableFolder(request.mergeFolder.empty() ? fs::path(".") : request.mergeFolder);
    CheckReplaceable(outPath);
    // Held until the merged file is written: another merge into it, or a run writing over it
    // or building from it, refuses meanwhile.
    const fs::path written[] = {outPath};
    const FileClaims claims(written);

    // Anchor names come from file names; in the document they are Windows-1251 text.
    std::vector<std::string> anchors;
    anchors.reserve(request.entries.size());
    for (const std::string& entry : request.entries)
        anchors.push_back(FileNameText(AnchorName(entry)));

    // The header, with the contents list when asked for, and the line end of its own write.
    std::string merged = "<html><title>" + request.title + "</title><body>";
    if (request.contents) {
        merged += "\r\n<h1>" + request.title + "</h1>\r\n<center>";
        for (size_t i = 0; i < anchors.size(); ++i) {
            merged += "<a href=#" + anchors[i] + ">" + anchors[i] + "</a>";
            if (i + 1 < anchors.size()) merged += " | ";
        }
        merged += "</center>\r\n\r\n<p></p>";
    }
    merged += "\r\n";

    progress.SetStatus(std::string(kMergeStatus));
    const size_t n = request.entries.size();
    for (size_t i = 0; i < n; ++i) {
        progress.ShowProgress(n == 1 ? 1.0 : static_cast<double>(i) / static_cast<double>(n - 1));
        const std::string& entry = request.entries[i];
        const std::string kind = Kind(entry);
        std::string text;
        try {
            text = kind == ".rtf" ? ConvertRtfPiece(paths[i]) : ReadText(paths[i]);
        } catch (const FileError& e) {
            // Gone or changed since it was looked at.
            Unreadable(entry, e);
        }
        CutAfter(text, request.fromText);
        CutBefore(text, request.toText);
        if (kind == ".txt" && text.find("<pre>") == std::string::npos)
            text = ConvertTextPiece(std::move(text));
        if (request.contents) merged += "<a name=" + anchors[i] + ">";
        merged += text;
        merged += "\r\n";  // each piece is one append, with its line end
    }
    merged += "\r\n</body></html>\r\n";

    // One write of the whole file: the same bytes as the header write and the appends, and a
    // failure leaves an earlier file of that name as it was. That earlier file is the user's:
    // it is kept as a backup.
    MergeResult result;
    if (fs::exists(outPath, ec))
        result.backup = WriteKept(outPath, merged, false, true);
    else
        WriteExact(outPath, merged);
    result.mergedFile = outPath;
    result.srcName = outFile;
    result.srcFolder = request.mergeFolder;
    result.titleCaption = outFile + " в " + request.mergeFolder.string();
    result.title = request.title;
    return result;
}

std::string MergeKeptMessage(const MergeResult& result) {
    return "Файл " + result.mergedFile.string() + " уже был; прежний файл сохранён как " +
           result.backup.string() + ".";
}

LoadedSource HandOffMerge(const MergeResult& result, const PieceStore& store, AppState& state) {
    LoadedSource loaded = LoadSource(result.mergedFile, store, state);
    state.SrcName = result.srcName;
    state.SrcFolder = result.srcFolder;
    loaded.caption = result.titleCaption;
    loaded.title = result.title;
    return loaded;
}

}  // namespace dravik
