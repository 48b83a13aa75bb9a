#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "builder/build_driver.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// The .htm, which is the source, holds the text of the pieces `htm`: known without reading it
// again when the text is the source as loaded and the check found the file unchanged since.
bool HoldsThePreparedSource(const BuildRequest& request, const SourceGuard& source,
                            const std::filesystem::path& htmPath,
                            std::span<const std::string_view> htm, size_t htmSize) {
    if (request.sourceAsLoaded && source.unchanged &&
        static_cast<uint64_t>(source.stamp.size) == htmSize)
        return true;
    return FileHolds(htmPath, htm);
}

// Some piece holds an article as IndexHeadings finds them: a start marker, and an end marker
// at or behind the first one. Asked before anything is written, since the .htm is written while
// the pieces are indexed and a build that finds no article writes neither file.
bool AnyArticle(std::span<const std::string_view> pieces, std::string_view startMarker,
                std::string_view endMarker) {
    for (std::string_view piece : pieces) {
        const size_t p = Find(piece, startMarker, Compare::Exact);
        if (p != std::string_view::npos &&
            Find(piece, endMarker, Compare::Exact, p) != std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

BuildResult BuildBibleDictionary(const BuildRequest& request, std::string viewText,
                                 const PieceStore& store, BuildProgress& progress) {
    BuildResult result;
    const std::string htmFile = InitialOutFile(request.srcName);
    const int pieces = request.Pieces();
    // The prepared source, whole, becomes the .htm; the index offsets point into it. With
    // several pieces it is written from the pieces one after another, never joined.
    std::string whole;
    std::vector<std::string> loaded;  // the piece files' texts, for a store of files
    std::vector<std::string_view> htm;
    if (!request.Split()) {
        whole = std::move(viewText);
        htm.emplace_back(whole);
    } else {
        store.KeepPiece(request.curPiece, std::move(viewText));
        progress.SetStatus("Обновляю исходный файл...");
        htm = store.Views(pieces, loaded);
        for (int i = 0; i < pieces; ++i)
            progress.ShowProgress(static_cast<double>(i) / (pieces - 1));
    }
    size_t htmSize = 0;
    for (std::string_view piece : htm) htmSize += piece.size();
    // Both outputs are looked at before either is written: the index points into the .htm, so
    // a build that may not write one writes neither (the index itself is written after review).
    result.outFile =
        htmFile.substr(0, htmFile.size() - 4) + std::string(OutputOf(BibleDictionary).extension);
    const std::filesystem::path htmPath = request.srcFolder / htmFile;
    const std::filesystem::path idxPath = request.srcFolder / result.outFile;
    // No article: neither file is written, nor the source kept; the pieces are still indexed,
    // for the check's look at each of them.
    result.noArticles = !AnyArticle(htm, request.startMarker, request.endMarker);
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    if (!result.noArticles) {
        CheckReplaceable(htmPath);
        CheckReplaceable(idxPath);
        source.Check(htmPath, progress);
        source.Check(idxPath, progress);
        if (source.IsSource(idxPath)) {
            // The index is written over the source after review: what the user agreed to here
            // holds.
            result.sourceStamp = StampOf(idxPath);
            result.sourceStamp->recent = false;
        }
    }
    result.stats.sourceSize = htmSize + 2;  // the file as read back, its CR LF included
    // The .htm is written on a thread of its own while the pieces are indexed, which needs only
    // their text; the index is kept for the save once the .htm is written, and goes when the
    // .htm failed.
    std::exception_ptr htmFailed;
    std::filesystem::path htmBackup;
    const auto writeHtm = [&] {
        try {
            if (!source.IsSource(htmPath)) {
                WriteTextParts(htmPath, htm);
            } else if (HoldsThePreparedSource(request, source, htmPath, htm, htmSize)) {
                // The prepared source is the source and its closing CR LF: the same bytes,
                // nothing to keep, and only the CR LF to write where it can be added in place.
                if (!AppendLineEndKept(htmPath, htmSize)) WriteKeptParts(htmPath, htm, true, false);
            } else {
                htmBackup = WriteKeptParts(htmPath, htm, true, true);
            }
        } catch (...) {
            htmFailed = std::current_exception();
        }
    };
    // On a worker of the builds, no thread of its own; with one worker, before the index, on
    // this thread.
    std::optional<BesideTask> htmWriter;
    if (!result.noArticles) {
        if (BuildWorkers(request.jobs) <= 1)
            writeHtm();
        else
            htmWriter.emplace(writeHtm);
    }

    // The index is put together here and written once; its bytes are those of the name line
    // followed by one appended block of entries per piece.
    std::string idx = request.name + "\r\n";
    std::vector<size_t> bases;  // each piece's offset in the joined text: the lengths before it
    size_t base = 0;
    for (int i = 0; i < pieces; ++i) {
        bases.push_back(base);
        base += htm[static_cast<size_t>(i)].size();
    }
    const auto pieceOf = [&](int i) { return htm[static_cast<size_t>(i)]; };
    if (BuildWorkers(request.jobs) <= 1 || pieces <= 1) {
        for (int i = 0; i < pieces; ++i) {
            progress.SetStatus("[" + request.pieceEntries[i] + "]: Индексирую заголовки...");
            if (request.onPiece) request.onPiece(i, 0, pieceOf(i), {});
            IndexedPiece indexed = IndexHeadings(pieceOf(i), request.startMarker, request.endMarker,
                                                 bases[i], progress);
            result.stats.articleCount += indexed.count;
            idx += indexed.entries;
            idx += "\r\n";
        }
    } else {
        // Each piece's entries need only its offset: the pieces are indexed on all workers, and
        // their entries and status texts taken in piece order.
        std::vector<IndexedPiece> indexed(static_cast<size_t>(pieces));
        RunPieces(
            pieces, request.jobs,
            [&](int i, int w) {
                if (request.onPiece) request.onPiece(i, w, pieceOf(i), {});
                QuietBuildProgress quiet;
                indexed[static_cast<size_t>(i)] = IndexHeadings(pieceOf(i), request.startMarker,
                                                                request.endMarker, bases[i], quiet);
            },
            [&](int i) {
                progress.SetStatus("[" + request.pieceEntries[i] + "]: Индексирую заголовки...");
                IndexedPiece& piece = indexed[static_cast<size_t>(i)];
                result.stats.articleCount += piece.count;
                idx += piece.entries;
                idx += "\r\n";
                std::string().swap(piece.entries);
                progress.ShowProgress(1);
            });
    }
    if (htmWriter) htmWriter->Wait();
    if (htmFailed) std::rethrow_exception(htmFailed);
    result.sourceBackup = htmBackup;
    // The index in this form is no file a Bible program should read: it goes under its name
    // only when the user asks for the files as the build wrote them (LeaveAsBuilt); the save
    // writes the final form over the old index. A build that found no article keeps none.
    if (!result.noArticles) result.builtIndex = std::move(idx);

    result.typeListEntries.assign(std::begin(kHeadingCaseCaptions), std::end(kHeadingCaseCaptions));
    result.typeListIndex = 0;
    result.typeListVisible = true;
    result.outputTypeCaption = "Выберите формат заголовков словарных статей";
    result.pieceListVisible = false;
    result.viewWidthTwips = 7095;
    return result;
}

}  // namespace dravik
