// The build's roads and their steps.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "builder/build_types.h"
#include "workspace/piece_store.h"

namespace dravik {

// Markers to placeholders, cut to the body, and for CSV and DSL the text conversion: the
// replacements made in few scans (PiecePasses); the tests hold them to their plain form, one
// whole-text replacement after another (tests/support/references.h).
std::string NormaliseSource(std::string text, const BuildRequest& request,
                            const std::filesystem::path& scratchFile);

// Puts the output type's heading separator in place of the end placeholder that closes each
// heading. Returns the article count.
long MarkArticles(std::string& text, int outputType, size_t viewLength, BuildProgress& progress);

struct IndexedPiece {
    std::string entries;  // CR LF, heading, " ", CR LF, offset; per article
    long count = 0;
};
IndexedPiece IndexHeadings(std::string_view piece, std::string_view startMarker,
                           std::string_view endMarker, size_t baseOffset, BuildProgress& progress);

// The loaded source, as far as the writes of one run are concerned.
struct SourceGuard {
    std::filesystem::path source;  // empty once the run has nothing of the source left to keep
    FileStamp stamp;
    bool checked = false;
    bool unchanged = false;  // Check found the source as it was stamped at the load
    // `target` is the source itself (compared as files: a link or another spelling counts too).
    bool IsSource(const std::filesystem::path& target) const;
    // Before the first write over the source: when another program changed it since the load,
    // asks `progress` and throws SourceChangedError unless the answer is to write all the same.
    void Check(const std::filesystem::path& target, BuildProgress& progress);
};

// Writes an output file of the build (`text`, and CR LF when `lineEnd`). When the file is the
// source itself, the source is first checked (SourceGuard::Check) and kept under the first free
// backup name, and that path is returned; a failed write leaves the source as it was and no
// backup. Returns an empty path when no source was kept.
std::filesystem::path WriteOutput(const std::filesystem::path& target, std::string_view text,
                                  bool lineEnd, SourceGuard& guard, BuildProgress& progress);
// The same of the parts one after another, as of their joined text (the pieces of a build).
std::filesystem::path WriteOutput(const std::filesystem::path& target,
                                  std::span<const std::string_view> parts, bool lineEnd,
                                  SourceGuard& guard, BuildProgress& progress);

// The roads (OutputForm::road): each writes its output over the view (one piece) or the piece
// files and returns the result with the output file's name (the source's, with the output's
// extension), the counts and the review state; StartBuild adds the report and the view.
BuildResult BuildBibleDictionary(const BuildRequest& request, std::string viewText,
                                 const PieceStore& store, BuildProgress& progress);
BuildResult BuildTextOutput(const BuildRequest& request, std::string viewText,
                            const PieceStore& store, BuildProgress& progress);

}  // namespace dravik
