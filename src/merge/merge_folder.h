// The files of a merge folder as the merge window lists them at first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Web pages, texts and RTF files: *.htm;*.html;*.txt;*.php;*.asp;*.xml;*.rtf, the extension
// matched without regard to case.
bool MatchesMergePattern(std::string_view fileName);

// The order of the list: names compared by the Windows-1251 upper-case table (a name that is
// not Windows-1251 text after its UTF-8 decoding sorts by its characters' code points after
// the code page's), then by their bytes.
bool MergeNameLess(std::string_view a, std::string_view b);

// The bare names of the folder's files that match the pattern, in list order, without
// `leaveOut` (the merged file itself) when it is given. Throws FileError when the folder cannot
// be read.
std::vector<std::string> MergeFolderEntries(const std::filesystem::path& folder,
                                            std::string_view leaveOut = {});

}  // namespace dravik
