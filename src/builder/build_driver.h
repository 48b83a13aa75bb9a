// The build button's two modes: the build of the view or the pieces into the dictionary files,
// and the save of the reviewed result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik {

// The source name with everything from its last "." replaced by ".htm" (".htm" appended when
// it has no ".").
std::string InitialOutFile(std::string_view srcName);

// The report's five lines of a build of either family, from its stats and the files it names
// (BuildResult::namesShown): the source's size, the articles, the times, and the files written
// (or, when no article was found, that nothing was written).
std::vector<std::string> ReportLines(const BuildResult& result);

// What the user has set for a build: the boxes of the main window, or the options of the
// command line. Texts are Windows-1251.
struct BuildInputs {
    std::string name;
    std::string startMarker;  // as the box holds it: beginning with CR LF for "new line"
    std::string endMarker;
    int outputType = BibleDictionary;
    std::string indexLanguage = "Russian";
    std::string contentsLanguage = "Russian";
    std::vector<std::string> pieceEntries{"000"};  // the piece list of the loaded source
};

// The build of the source that `state` has loaded, as `inputs` ask for it.
BuildRequest MakeBuildRequest(const AppState& state, const BuildInputs& inputs);

// The build button in build mode: runs the road of the request's output type over the view
// (one piece) or the piece files (several), writes the outputs into the source folder and
// returns the report and the review state. File errors come out as FileError.
BuildResult StartBuild(const BuildRequest& request, std::string viewText, const PieceStore& store,
                       BuildProgress& progress);

struct SaveRequest {
    std::string outFile;
    std::filesystem::path srcFolder;
    int pieceCount = 1;
    int typeListIndex = 0;  // a HeadingCase after a Bible-program build, else 0
    std::string srcName;    // the loaded source, which the first write over it keeps as a backup
    FileStamp sourceStamp;  // the source as it was loaded
    // The build has already kept the source (BuildResult::sourceBackup): the output file is the
    // build's own and is written over as it is.
    bool sourceKept = false;
    // The build found no article and wrote nothing (BuildResult::noArticles): neither does the
    // save.
    bool noArticles = false;
};

struct SaveResult {
    // As BuildResult::sourceBackup: set when this save was the run's first write over the
    // source (a text output of several pieces whose file is the source).
    std::filesystem::path sourceBackup;
};

// The save of what `request` built into `result`, with the heading format `headingCase` chosen
// in review (a HeadingCase; it counts after a Bible-program build only).
SaveRequest MakeSaveRequest(const BuildRequest& request, const BuildResult& result,
                            int headingCase = AsInFile);

// Review left without the save ("X", or the command line's --no-save): the outputs stay as the
// build wrote them. The Bible program's index, which the build kept back in its first form
// (BuildResult::builtIndex), is put under its name now, with the source kept first as the save
// keeps it; the other roads' files are on the disk already and nothing is written.
SaveResult LeaveAsBuilt(const SaveRequest& request, const BuildResult& result,
                        BuildProgress& progress);

// The build button in save mode: writes the reviewed result. `viewText` is the view as review
// leaves it (Windows-1251, possibly edited; at first BuildResult::viewText) and `viewPiece` the
// piece it holds (at first BuildResult::curPiece). The caller then ends the program.
SaveResult SaveAndExit(const SaveRequest& request, std::string viewText, int16_t viewPiece,
                       const PieceStore& store, BuildProgress& progress);

}  // namespace dravik
