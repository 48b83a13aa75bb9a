// The one build driver of both families of outputs, the exact roads and the Unicode one, for the
// window and the command line alike: the claims of the run's files, the build, its check, its
// report and the record that takes it back. The window hands it a finished order and shows what
// it gives back; the command line prints the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/build_driver.h"
#include "builder/build_types.h"
#include "builder/build_undo.h"
#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

namespace dravik {

// One build as the window's boxes and options or the command line's arguments ask for it.
struct BuildOrder {
    OutputId output = OutputId::ExactOutput(BibleDictionary);
    // Of an exact output: the request of its road (of the output's type). Of a Unicode one: its
    // source (srcName, srcFolder, sourceStamp, curPiece), its workers (jobs) and whether the
    // files it writes over are kept for "Назад" (undo); the rest is `unicode`'s.
    BuildRequest request;
    // Of a Unicode output: what its road is asked (UnicodeInputsOf, or the command line's).
    UnicodeInputs unicode;
    // The Unicode road lets go of the pieces as it converts them: nobody reads them afterwards.
    bool takePieces = false;
    // The run's files are claimed while the build runs; false where the caller holds the claims
    // already (the command line, from before the load to the end of the run).
    bool claim = true;
    // The exact roads' check: the source was converted from another encoding at load, and the
    // scratch file of its count (empty for a store in memory).
    bool convertedAtLoad = false;
    std::filesystem::path checkScratch;
    // What the load tells the check (LoadCheckLines): its first lines.
    std::vector<std::string> loadCheck;
    // Called with the result once the build is done and before the check's findings are taken,
    // which an exact road may still be gathering (the command line starts a save there).
    std::function<void(BuildResult&)> built;
};

// What the window shows of a build and the command line prints.
struct BuildOutcome {
    // The report (reportTitle, reportLines: ReportLines), the review and the record that takes
    // the build back (undo; empty when the order's request keeps nothing).
    BuildResult result;
    // The check: the load's lines, then the build's (UTF-8); empty when there is nothing to say.
    std::vector<std::string> check;
};

// Runs the build of `order` over `viewText` (the view, Windows-1251) and the pieces in `store`.
// A build that is not kept for "Назад" (BuildRequest::undo false) keeps nothing. File errors
// come out as FileError (FileBusyError when another run holds a file of it).
BuildOutcome RunBuild(BuildOrder order, std::string viewText, const PieceStore& store,
                      BuildProgress& progress);

// What the command line prints of a build: the report's lines, but for a build that wrote
// nothing its last one (the run's refusal on stderr says it), and then the check's, each line
// ended by "\n".
std::string PrintedReport(const BuildOutcome& outcome);

// The build button in save mode after an exact road's build `request` made into `result`: the
// reviewed view `viewText` of piece `viewPiece` saved with the heading format `headingCase`
// (SaveAndExit), while the run's files are claimed. (A Unicode build's files are written by the
// build: its save writes nothing.)
SaveResult SaveReviewed(const BuildRequest& request, const BuildResult& result, int headingCase,
                        std::string viewText, int16_t viewPiece, const PieceStore& store,
                        BuildProgress& progress);

// "Назад": the build of `result`, whose source folder is `srcFolder`, is taken back by its
// record `undo` (UndoBuild), and the folder of an output written into a folder of its own is
// removed once it is empty again.
UndoOutcome TakeBack(BuildUndo& undo, const std::filesystem::path& srcFolder,
                     const BuildResult& result);

}  // namespace dravik
