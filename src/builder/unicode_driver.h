// The build of the Unicode outputs, for the window and the command line alike (through
// RunBuild): the record that takes the build back, the report and the check; and the live
// count of the articles as the Unicode road finds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builder/article_count.h"
#include "builder/build_types.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

namespace dravik {

// The build `r` of Unicode output `row` (the view on piece `curPiece`), as StartBuild gives an
// exact road's: the report, the review (the output, read-only) and, with `keepForUndo`, the
// record that takes it back (UndoBuild) or keeps it; `check` gets the check of the build
// (CheckUnicodeBuild). The claims of the run's files are the caller's (RunBuild).
BuildResult StartUnicodeBuild(const UnicodeBuildRequest& r, int row, int16_t curPiece,
                              bool keepForUndo, const PieceStore& store, BuildProgress& progress,
                              std::vector<std::string>& check);

// What the files of a build that `inputs` ask for depend on beyond its row (UnicodeFilesOf).
UnicodeFileChoice FileChoiceOf(const UnicodeInputs& inputs);

// After a build is taken back: the folder of an output written into a folder of its own
// (`outFile` "FOLDER/FILE") is removed once it is empty again.
void RemoveEmptyOutputFolder(const std::filesystem::path& srcFolder, const std::string& outFile);

// The Unicode build that `inputs` ask for of the source of `request` (its name, folder, stamp
// and piece in the view), over `viewText` (the view) and the other pieces in `store`, which must
// outlive it: the request the build driver hands the road (MakeUnicodeBuildRequest).
UnicodeBuildRequest UnicodeRequestOf(const BuildRequest& request, const UnicodeInputs& inputs,
                                     std::string_view viewText, const PieceStore& store);

// The live count of a Unicode build: the articles as the road finds them for `request`, the
// first of them as cards of `form` (none when null), read by the build's rules (ReadingRules:
// a plain text's wrapped lines joined unless keepLines) and with the labels of its table of
// abbreviations marked as the build marks them. A table that cannot be read marks nothing here:
// the build says so.
ArticleCount CountUnicodeArticles(const UnicodeBuildRequest& request,
                                  const std::atomic<bool>& cancel, const UnicodeOutputForm* form);

}  // namespace dravik
