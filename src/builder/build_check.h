// What a user should know about a finished build beyond its report: headings that readers will
// show badly or not at all, and articles or text that the build could not take. Every line is a
// finding; none means there is nothing to say beyond the report's article count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/article_count.h"
#include "builder/build_types.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

namespace dravik {

inline constexpr size_t kDuplicatesShown = 3;  // duplicate headings named in the check

// What the text of a build of the four exact roads holds, found before the build (which
// writes a text output of several pieces into the piece files): the articles over the joined
// text, as a scan across the cuts finds them, and what the text roads lose of a later piece
// before its "<body".
struct BuildFindings {
    ArticleCount whole;                     // its firstHeadings emptied once headingLines are found
    std::vector<std::string> headingLines;  // what the headings of the whole text say (UTF-8)
    long bodyLoss = 0;                      // characters before a "<body" in pieces after the first
    long bodyPieces = 0;
    long headingCuts = 0;  // piece boundaries inside a heading, between its two markers
    long references = 0;   // "&#N;" the CSV and DSL conversion drops, of a source converted at load
    std::string error;     // a piece could not be read
};

// `viewText` is the view as the build takes it (piece `curPiece` when split), the other pieces
// are read from `store`. `convertedAtLoad`: the source was converted from another encoding, the
// characters Windows-1251 lacks are in it as "&#N;". `scratchFile` is as CountArticles has it.
BuildFindings FindBeforeBuild(const BuildRequest& request, std::string_view viewText,
                              const PieceStore& store, bool convertedAtLoad,
                              const std::filesystem::path& scratchFile);

// FindBeforeBuild in its two steps, so that the count can run beside the build: the text read
// before the build changes the pieces, then the findings in it (which touch no file of the
// build: only `scratchFile`).
struct TextForCheck {
    std::string whole;  // the whole text as one piece
    BuildFindings found;
};
TextForCheck ReadForCheck(const BuildRequest& request, std::string_view viewText,
                          const PieceStore& store);
BuildFindings FindInText(const BuildRequest& request, TextForCheck text, const PieceStore& store,
                         bool convertedAtLoad, const std::filesystem::path& scratchFile);

// The same findings gathered as the build goes: each piece is looked at on the worker that builds
// it, from the text the worker holds, and the stretches around the piece cuts (as far as the
// articles that cross a cut reach) are looked at once the build is done, in piece order. No
// copy of the whole text is made and no piece is read twice. Markers that could mix with the
// placeholders or with a "<body>" tag are found before the build, as FindBeforeBuild finds them.
class PieceCheck {
  public:
    PieceCheck(const BuildRequest& request, std::string_view viewText, const PieceStore& store,
               bool convertedAtLoad, std::filesystem::path scratchFile);
    ~PieceCheck();
    PieceCheck(const PieceCheck&) = delete;
    PieceCheck& operator=(const PieceCheck&) = delete;

    // Sets `request.onPiece` for the build (left empty when the findings are already made).
    void Attach(BuildRequest& request);
    // Once the build has returned: the findings, as FindBeforeBuild makes them. The scratch
    // files of the check's workers go with the check.
    BuildFindings Findings();

  private:
    struct State;
    std::unique_ptr<State> m_;
};

// The check of a build of the four exact roads (UTF-8 lines): `findings` against the articles
// the build found piece by piece.
std::vector<std::string> CheckBuild(const BuildRequest& request, const BuildResult& result,
                                    const BuildFindings& findings);

// The check of a build of the Unicode road, StarDict included (UTF-8 lines).
std::vector<std::string> CheckUnicodeBuild(const UnicodeBuildRequest& request,
                                           const UnicodeBuildResult& result);

// The lines joined by CR LF, for a message box.
std::string CheckText(const std::vector<std::string>& lines);

}  // namespace dravik
