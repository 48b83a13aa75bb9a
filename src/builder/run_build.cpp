#include "builder/run_build.h"

#include <stdexcept>
#include <utility>

#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/unicode_driver.h"
#include "workspace/file_claims.h"
#include "workspace/state.h"

namespace dravik {
namespace {

// An exact road's build: its check looks at each piece on the worker that builds it, before the
// build changes it.
BuildResult RunExact(BuildOrder& order, std::string viewText, const PieceStore& store,
                     BuildProgress& progress, std::vector<std::string>& check) {
    BuildRequest& request = order.request;
    if (request.outputType != order.output.Row())
        throw std::invalid_argument("RunBuild: the request is of another output");
    const std::filesystem::path source = request.srcFolder / request.srcName;
    // Held while the build runs: another run over the same files meanwhile refuses, and this
    // build refuses beside one.
    FileClaims claims;
    if (order.claim) claims = ClaimRun(source, OutputFiles(source, request.outputType));
    PieceCheck pieceCheck(request, viewText, store, order.convertedAtLoad, order.checkScratch);
    pieceCheck.Attach(request);
    BuildResult result = StartBuild(request, std::move(viewText), store, progress);
    try {
        if (order.built) order.built(result);
        check = CheckBuild(request, result, pieceCheck.Findings());
    } catch (...) {
        // A build that fails is not left behind to be kept.
        if (request.undo) TakeBack(result.undo, request.srcFolder, result);
        throw;
    }
    return result;
}

// The Unicode road's build: its check is of what the road found itself.
BuildResult RunUnicode(BuildOrder& order, const std::string& viewText, const PieceStore& store,
                       BuildProgress& progress, std::vector<std::string>& check) {
    const BuildRequest& request = order.request;
    const int row = order.output.Row();
    if (order.unicode.row != row)
        throw std::invalid_argument("RunBuild: the inputs are of another output");
    UnicodeBuildRequest unicode = UnicodeRequestOf(request, order.unicode, viewText, store);
    unicode.jobs = request.jobs;
    unicode.takePieces = order.takePieces;
    const std::filesystem::path source = request.srcFolder / request.srcName;
    FileClaims claims;  // as the exact road's
    if (order.claim)
        claims = ClaimRun(source, UnicodeOutputFiles(source, row, FileChoiceOf(order.unicode)));
    BuildResult result =
        StartUnicodeBuild(unicode, row, request.curPiece, request.undo, store, progress, check);
    try {
        if (order.built) order.built(result);
    } catch (...) {
        if (request.undo) TakeBack(result.undo, request.srcFolder, result);
        throw;
    }
    return result;
}

}  // namespace

BuildOutcome RunBuild(BuildOrder order, std::string viewText, const PieceStore& store,
                      BuildProgress& progress) {
    BuildOutcome outcome;
    std::vector<std::string> check;
    outcome.result = order.output.IsUnicode()
                         ? RunUnicode(order, viewText, store, progress, check)
                         : RunExact(order, std::move(viewText), store, progress, check);
    if (!order.request.undo) DropUndo(outcome.result.undo);  // nobody takes the build back
    outcome.check = std::move(order.loadCheck);
    outcome.check.insert(outcome.check.end(), check.begin(), check.end());
    return outcome;
}

std::string PrintedReport(const BuildOutcome& outcome) {
    const std::vector<std::string>& lines = outcome.result.reportLines;
    std::string text;
    for (size_t k = 0; k < lines.size(); ++k)
        if (!(outcome.result.noArticles && k + 1 == lines.size())) text += lines[k] + "\n";
    for (const std::string& line : outcome.check) text += line + "\n";
    return text;
}

SaveResult SaveReviewed(const BuildRequest& request, const BuildResult& result, int headingCase,
                        std::string viewText, int16_t viewPiece, const PieceStore& store,
                        BuildProgress& progress) {
    const std::filesystem::path source = request.srcFolder / request.srcName;
    const FileClaims claims = ClaimRun(source, OutputFiles(source, request.outputType));
    return SaveAndExit(MakeSaveRequest(request, result, headingCase), std::move(viewText),
                       viewPiece, store, progress);
}

UndoOutcome TakeBack(BuildUndo& undo, const std::filesystem::path& srcFolder,
                     const BuildResult& result) {
    UndoOutcome undone = UndoBuild(undo);
    // A build that found nothing made no folder: one there is not its own.
    if (!result.noArticles) RemoveEmptyOutputFolder(srcFolder, result.outFile);
    return undone;
}

}  // namespace dravik
