// What a user should know about a finished build beyond its report: headings that readers will
// show badly or not at all, and articles or text that the build could not take. Every line is a
// finding; none means there is nothing to say beyond the report's article count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/piece_store.h"
#include "builder/build_types.h"
#include "builder/unicode_road.h"

namespace dravik {

inline constexpr size_t kDuplicatesShown = 3;  // duplicate headings named in the check

// The text the build of an exact road was made from, only read.
struct BuiltText {
    std::string_view viewText;  // the view as the build took it: piece `curPiece` when split
    const PieceStore* store = nullptr;
    // The source was converted at load: the characters Windows-1251 lacks are in it as "&#N;".
    bool convertedAtLoad = false;
    // A file the CSV and DSL text conversion may write (as CountArticles' scratch file).
    std::filesystem::path scratchFile;
};

// The check of a build of the four exact roads (UTF-8 lines). Besides the headings, it compares
// the articles found piece by piece with those found over the joined text, and counts what the
// text roads lose of a later piece before its "<body". A text that cannot be read gives one
// line that says so.
std::vector<std::string> CheckBuild(const BuildRequest& request, const BuildResult& result,
                                    const BuiltText& text);

// The check of a build of the Unicode road, StarDict included (UTF-8 lines).
std::vector<std::string> CheckUnicodeBuild(const UnicodeBuildRequest& request,
                                           const UnicodeBuildResult& result);

// The lines joined by CR LF, for a message box.
std::string CheckText(const std::vector<std::string>& lines);

}  // namespace dravik
