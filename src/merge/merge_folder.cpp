/*
 * Lists the files a merge starts from: one pass over the folder keeps regular files whose name has
 * a known extension, then sorts them. The name test and the ordering are free functions without
 * state, so they can be called alone. A folder that fails to open or fails midway ends in
 * FileError, so a partial list is never returned.
 */
#include "merge/merge_folder.h"

#include <algorithm>
#include <system_error>

#include "merge/name_text.h"
#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;

bool MatchesMergePattern(std::string_view name) {
    static constexpr std::string_view kExtensions[] = {".htm", ".html", ".txt", ".php",
                                                       ".asp", ".xml",  ".rtf"};
    // Tails are compared whole, so ".htm" does not cover "a.html" and both need an entry. Only the
    // bytes A to Z are folded: "A.HTM" matches.
    for (std::string_view ext : kExtensions) {
        if (name.size() < ext.size()) continue;
        std::string_view tail = name.substr(name.size() - ext.size());
        bool same = std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
        });
        if (same) return true;
    }
    return false;
}

bool MergeNameLess(std::string_view a, std::string_view b) {
    std::vector<uint32_t> ka = FileNameSortKey(a), kb = FileNameSortKey(b);
    // Names that differ only in case can share a key; the byte comparison then decides, "A.txt"
    // (0x41) before "a.txt" (0x61), so the sorted list does not depend on the order the directory
    // is read in.
    if (ka != kb) return ka < kb;
    return a < b;  // std::string_view compares bytes as unsigned char
}

std::vector<std::string> MergeFolderEntries(const fs::path& folder, std::string_view leaveOut) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw FileError(folder, "прочитать папку", ec.message());
    std::vector<std::string> names;
    // A failed increment turns the iterator into the end iterator, so the loop just stops; the
    // check of ec after it tells a read error from a finished folder.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A separate code, so that one entry whose type cannot be read is skipped without ending
        // the listing.
        std::error_code fileEc;
        if (!MatchesMergePattern(name) || !it->is_regular_file(fileEc)) continue;
        if (!leaveOut.empty() && name == leaveOut) continue;
        names.push_back(std::move(name));
    }
    if (ec) throw FileError(folder, "прочитать папку", ec.message());
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return MergeNameLess(a, b); });
    return names;
}

}  // namespace dravik
