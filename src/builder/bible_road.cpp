#include <vector>

#include "app/file_store.h"
#include "builder/build_driver.h"
#include "builder/roads.h"

namespace dravik {

BuildResult BuildBibleDictionary(const BuildRequest& request, std::string viewText,
                                 const PieceStore& store, BuildProgress& progress) {
    BuildResult result;
    const std::string htmFile = InitialOutFile(request.srcName);
    const int pieces = request.Pieces();
    // The prepared source, whole, becomes the .htm; the index offsets point into it.
    std::string htm;
    std::vector<size_t> lengths;  // an edited piece need not be a full piece long
    if (!request.Split()) {
        htm = std::move(viewText);
    } else {
        store.SavePiece(request.curPiece, viewText);
        progress.SetStatus("Обновляю исходный файл...");
        htm.reserve(store.TotalSize(pieces));
        for (int i = 0; i < pieces; ++i) {
            progress.ShowProgress(static_cast<double>(i) / (pieces - 1));
            std::string piece = store.LoadPiece(i + 1);
            lengths.push_back(piece.size());
            htm += piece;
        }
    }
    // Both outputs are looked at before either is written: the index points into the .htm, so
    // a build that may not write one writes neither.
    result.outFile =
        htmFile.substr(0, htmFile.size() - 4) + std::string(OutputOf(BibleDictionary).extension);
    const std::filesystem::path htmPath = request.srcFolder / htmFile;
    const std::filesystem::path idxPath = request.srcFolder / result.outFile;
    CheckReplaceable(htmPath);
    CheckReplaceable(idxPath);
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    source.Check(htmPath, progress);
    source.Check(idxPath, progress);
    if (!source.IsSource(htmPath)) {
        WriteText(htmPath, htm);
    } else if (FileHolds(htmPath, htm)) {
        // The prepared source is the source and its closing CR LF: the same bytes, nothing to keep.
        WriteKept(htmPath, htm, true, false);
    } else {
        result.sourceBackup = WriteKept(htmPath, htm, true, true);
    }
    result.stats.sourceSize = htm.size() + 2;  // the file as read back, its CR LF included

    // The index is put together here and written once; its bytes are those of the name line
    // followed by one appended block of entries per piece.
    std::string idx = request.name + "\r\n";
    size_t base = 0;
    for (int i = 0; i < pieces; ++i) {
        // With several pieces the joined text holds each piece exactly as its file does.
        std::string_view piece = request.Split() ? std::string_view(htm).substr(base, lengths[i])
                                                 : std::string_view(htm);
        progress.SetStatus("[" + request.pieceEntries[i] + "]: Индексирую заголовки...");
        IndexedPiece indexed =
            IndexHeadings(piece, request.startMarker, request.endMarker, base, progress);
        result.stats.articleCount += indexed.count;
        idx += indexed.entries;
        idx += "\r\n";
        base += piece.size();
    }
    // An .idx source is kept.
    if (std::filesystem::path kept = WriteOutput(idxPath, idx, false, source, progress);
        !kept.empty())
        result.sourceBackup = kept;

    result.typeListEntries.assign(std::begin(kHeadingCaseCaptions), std::end(kHeadingCaseCaptions));
    result.typeListIndex = 0;
    result.typeListVisible = true;
    result.outputTypeCaption = "Выберите формат заголовков словарных статей";
    result.pieceListVisible = false;
    result.viewWidthTwips = 7095;
    return result;
}

}  // namespace dravik
