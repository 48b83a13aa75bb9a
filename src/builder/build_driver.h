// The build button's two modes: the build of the view or the pieces into the dictionary files,
// and the save of the reviewed result.
#pragma once

#include <string>
#include <string_view>

#include "app/piece_store.h"
#include "builder/build_types.h"

namespace dravik {

// The source name with everything from its last "." replaced by ".htm" (".htm" appended when
// it has no ".").
std::string InitialOutFile(std::string_view srcName);

// The build button in build mode: runs the road of the request's output type over the view
// (one piece) or the piece files (several), writes the outputs into the source folder and
// returns the report and the review state. File errors come out as FileError.
BuildResult StartBuild(const BuildRequest& request, std::string viewText, const PieceStore& store,
                       BuildProgress& progress);

struct SaveRequest {
    std::string viewText;  // Windows-1251, possibly edited
    std::string outFile;
    std::filesystem::path srcFolder;
    int pieceCount = 1;
    int typeListIndex = 0;  // a HeadingCase after a Bible-program build, else 0
    int16_t curPiece = 1;
    std::string srcName;    // the loaded source, which the first write over it keeps as a backup
    FileStamp sourceStamp;  // the source as it was loaded
    // The build has already kept the source (BuildResult::sourceBackup): the output file is the
    // build's own and is written over as it is.
    bool sourceKept = false;
};

struct SaveResult {
    // As BuildResult::sourceBackup: set when this save was the run's first write over the
    // source (a text output of several pieces whose file is the source).
    std::filesystem::path sourceBackup;
};

// The build button in save mode: writes the reviewed result. The caller then ends the program.
SaveResult SaveAndExit(const SaveRequest& request, const PieceStore& store,
                       BuildProgress& progress);

}  // namespace dravik
