#include <algorithm>
#include <vector>

#include "builder/build_driver.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {

namespace {

// The finished pieces wait beside the piece files until the last is done, so that a build that
// fails half-way leaves every piece file holding its source and can be started again. A store in
// memory takes a finished piece in place of its source at once: its run ends with the build, so
// nothing is started again from it, and the source need not be held twice.
std::filesystem::path FinishedPiecePath(const PieceStore& store, int k) {
    std::filesystem::path p = store.PiecePath(k);
    p += ".out";
    return p;
}

void SaveFinishedPiece(const PieceStore& store, int k, std::string text) {
    if (store.InMemory())
        store.KeepPiece(k, std::move(text));
    else
        WritePrivate(FinishedPiecePath(store, k), text);
}

void RemoveFinishedPieces(const PieceStore& store, int count) {
    if (store.InMemory()) return;
    std::error_code ec;
    for (int k = 1; k <= count; ++k) std::filesystem::remove(FinishedPiecePath(store, k), ec);
}

// The walk over the pieces: one output file, or a finished file beside each piece file.
void BuildTextPieces(const BuildRequest& request, std::string& viewText, const PieceStore& store,
                     BuildProgress& progress, BuildResult& result);

}  // namespace

BuildResult BuildTextOutput(const BuildRequest& request, std::string viewText,
                            const PieceStore& store, BuildProgress& progress) {
    const OutputForm& output = OutputOf(request.outputType);
    BuildResult result;
    const std::string htmFile = InitialOutFile(request.srcName);
    result.outFile = htmFile.substr(0, htmFile.size() - 4) + std::string(output.extension);
    const int pieces = request.Pieces();
    if (request.Split()) store.SavePiece(request.curPiece, viewText);
    try {
        BuildTextPieces(request, viewText, store, progress, result);
    } catch (...) {
        if (request.Split()) RemoveFinishedPieces(store, pieces);
        throw;
    }
    // No article: nothing was written but the finished pieces, which go; the piece files keep
    // their source.
    result.noArticles = result.stats.articleCount == 0;
    if (request.Split() && result.noArticles)
        RemoveFinishedPieces(store, pieces);
    else if (request.Split() && !store.InMemory())
        for (int k = 1; k <= pieces; ++k)
            RenameFile(FinishedPiecePath(store, k), store.PiecePath(k));

    if (output.startBoxText) result.startBoxText = std::string(*output.startBoxText);
    if (output.endBoxText) result.endBoxText = std::string(*output.endBoxText);
    result.typeListVisible = false;
    result.tagRemovalVisible = output.tagRemoval;
    result.typeListIndex = 0;
    result.outputTypeCaption = "";
    return result;
}

namespace {

// The scratch file of worker `w`: the build's own for the first, one of its own for each other;
// none (an empty path) for a store in memory.
std::filesystem::path WorkerScratch(const PieceStore& store, int w) {
    std::filesystem::path p = store.ScratchPath();
    if (w > 0 && !p.empty()) p += "." + std::to_string(w);
    return p;
}

void BuildTextPieces(const BuildRequest& request, std::string& viewText, const PieceStore& store,
                     BuildProgress& progress, BuildResult& result) {
    const int pieces = request.Pieces();
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    const int workers = request.Split() ? std::min(BuildWorkers(request.jobs), pieces) : 1;
    const PiecePasses passes(request);
    if (workers <= 1) {
        for (int i = 0; i < pieces; ++i) {
            const std::string& entry = request.pieceEntries[i];
            // With several pieces the view is a working buffer holding the piece in hand; the
            // piece files receive the output.
            if (request.Split())
                viewText = request.onFinished ? store.TakePiece(i + 1) : store.LoadPiece(i + 1);
            result.stats.sourceSize += viewText.size();

            progress.SetStatus("[" + entry + "]: Замена по тексту");
            std::string text = passes.Normalise(viewText, store.ScratchPath());
            if (request.onPiece) request.onPiece(i, 0, viewText, text);

            progress.SetStatus("[" + entry + "]: Ищу заголовки статей...");
            result.stats.articleCount +=
                MarkArticles(text, request.outputType, viewText.size(), progress);
            progress.ShowProgress(1);

            progress.SetStatus("[" + entry + "]: Последние штрихи");
            text = passes.Finish(std::move(text), i, i == pieces - 1);
            if (request.Split() && request.onFinished)
                request.onFinished(i, std::move(text));
            else if (request.Split())
                SaveFinishedPiece(store, i + 1, std::move(text));
            else if (result.stats.articleCount > 0)  // one piece: its count is the build's
                result.sourceBackup =
                    WriteOutput(request.srcFolder / result.outFile, text, true, source, progress);
        }
        return;
    }

    // Several workers, each on whole pieces with a scratch file of its own; the finished pieces
    // go to their files as with one worker, and the counts and the status texts are taken in
    // piece order.
    struct Done {
        size_t size = 0;
        long articles = 0;
    };
    std::vector<Done> done(static_cast<size_t>(pieces));
    // The finished pieces that wait for their turn to go to `onFinished`.
    std::vector<std::string> finished(request.onFinished ? static_cast<size_t>(pieces) : 0);
    int lastWorker = 0;  // the one that worked the last piece, whose scratch file holds its text
    try {
        RunPieces(
            pieces, workers,
            [&](int i, int w) {
                QuietBuildProgress quiet;
                const std::string piece =
                    request.onFinished ? store.TakePiece(i + 1) : store.LoadPiece(i + 1);
                std::string text = passes.Normalise(piece, WorkerScratch(store, w));
                if (request.onPiece) request.onPiece(i, w, piece, text);
                Done& d = done[static_cast<size_t>(i)];
                d.size = piece.size();
                d.articles = MarkArticles(text, request.outputType, piece.size(), quiet);
                text = passes.Finish(std::move(text), i, i == pieces - 1);
                if (request.onFinished)
                    finished[static_cast<size_t>(i)] = std::move(text);
                else
                    SaveFinishedPiece(store, i + 1, std::move(text));
                if (i == pieces - 1) lastWorker = w;
            },
            [&](int i) {
                const std::string& entry = request.pieceEntries[i];
                const Done& d = done[static_cast<size_t>(i)];
                result.stats.sourceSize += d.size;
                progress.SetStatus("[" + entry + "]: Замена по тексту");
                progress.SetStatus("[" + entry + "]: Ищу заголовки статей...");
                result.stats.articleCount += d.articles;
                progress.ShowProgress(1);
                progress.SetStatus("[" + entry + "]: Последние штрихи");
                if (request.onFinished)
                    request.onFinished(i, std::move(finished[static_cast<size_t>(i)]));
            });
    } catch (...) {
        for (int w = 1; w < workers && !store.InMemory(); ++w) {
            std::error_code ec;
            std::filesystem::remove(WorkerScratch(store, w), ec);
        }
        throw;
    }
    // The build's scratch file ends holding the last piece's text, as with one worker.
    for (int w = 1; w < workers && !store.InMemory(); ++w) {
        const std::filesystem::path scratch = WorkerScratch(store, w);
        std::error_code ec;
        if (w == lastWorker && std::filesystem::is_regular_file(scratch, ec))
            RenameFile(scratch, store.ScratchPath());
        else
            std::filesystem::remove(scratch, ec);
    }
}

}  // namespace

}  // namespace dravik
