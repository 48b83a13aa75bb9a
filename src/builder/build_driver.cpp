/*
 * Runs a build from request to saved output, around the road that does the conversion. StartBuild
 * calls the road of the output type, then fills in the report and the text for review; SaveAndExit
 * writes the reviewed text, while LeaveAsBuilt writes the index as it was built. Writes made here
 * go through WriteOutput, where a SourceGuard decides whether the target is the user's own source,
 * which is then checked for outside changes and kept before it is replaced. MakeSaveRequest
 * carries the source's state from the build to the save, so that the source is kept once per run.
 */
#include "builder/build_driver.h"

#include <cstdio>
#include <span>
#include <vector>

#include "builder/build_undo.h"
#include "builder/roads.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {

// The order matters: the Bible-program road offers these as list entries, and the position chosen
// comes back as the heading case that SaveAndExit switches on.
const char* const kHeadingCaseCaptions[4] = {
    "Как в файле",
    "ВСЕ ПРОПИСНЫЕ",
    "все строчные",
    "Первые Прописные",
};

std::string ReportText(const BuildResult& result) {
    std::string text;
    for (size_t i = 0; i < result.reportLines.size(); ++i) {
        if (i) text += "\r\n";
        text += result.reportLines[i];
    }
    return text;
}

std::string SourceKeptMessage(const std::filesystem::path& backup) {
    return "Конечный файл совпадает с исходным, поэтому исходный файл сохранён как " +
           backup.string() + ".";
}

SourceChangedError::SourceChangedError(const std::filesystem::path& path)
    : FileError(path, "Исходный файл " + path.string() +
                          " изменён другой программой после загрузки; он не перезаписан.") {}

// Compares the files themselves, not the spelling of their paths, so a link or another letter case
// is recognised too. A target that doesn't exist yet sets the error code and counts as not the
// source; an empty `source` switches the guard off.
bool SourceGuard::IsSource(const std::filesystem::path& target) const {
    std::error_code ec;
    return !source.empty() && std::filesystem::equivalent(source, target, ec);
}

void SourceGuard::Check(const std::filesystem::path& target, BuildProgress& progress) {
    // Once passed, the question isn't asked again for later targets. A refusal throws before
    // `checked` is set.
    if (checked || !IsSource(target)) return;
    // Finding no change proves something only when there was a known stamp to compare with. The
    // Bible-program road relies on `unchanged` to skip reading the source again.
    if (!ChangedSince(target, stamp))
        unchanged = stamp.known;
    else if (!progress.OverwriteChangedSource(target))
        throw SourceChangedError(target);
    checked = true;
}

std::filesystem::path WriteOutput(const std::filesystem::path& target, std::string_view text,
                                  bool lineEnd, SourceGuard& guard, BuildProgress& progress) {
    return WriteOutput(target, std::span(&text, 1), lineEnd, guard, progress);
}

std::filesystem::path WriteOutput(const std::filesystem::path& target,
                                  std::span<const std::string_view> parts, bool lineEnd,
                                  SourceGuard& guard, BuildProgress& progress) {
    if (!guard.IsSource(target)) {
        if (lineEnd)
            WriteTextParts(target, parts);
        else
            WriteExactParts(target, parts);
        // An empty path tells the caller that no source was kept.
        return {};
    }
    // Must come before the write: it throws when the user refuses, and the source is then still
    // untouched.
    guard.Check(target, progress);
    return WriteKeptParts(target, parts, lineEnd, true);
}

// Reads `namesShown` and both times, so StartBuild has to set these first. The size is rounded
// down to whole kilobytes: 2047 bytes show as 1.
std::vector<std::string> ReportLines(const BuildResult& result) {
    return {
        "Объём исходного файла: " + std::to_string(result.stats.sourceSize / 1024) + "Кб.",
        "Статей: " + std::to_string(result.stats.articleCount),
        "Обработка начата в " + result.stats.startTime,
        "Окончена в " + result.stats.endTime,
        result.noArticles ? std::string(kNoArticlesMessage) : "Конечный файл " + result.namesShown,
    };
}

std::string InitialOutFile(std::string_view srcName) {
    // Only the last ending is replaced: "a.b.txt" gives "a.b.htm". A name without a dot is kept
    // whole, since npos makes substr take everything. The result thus ends in four characters that
    // callers cut off by length.
    size_t dot = srcName.rfind('.');
    return std::string(srcName.substr(0, dot)) + ".htm";
}

namespace {

// The files a build of `request` may write: its outputs in the source folder, and with several
// pieces the piece files (the view is saved into its piece; a text output converts them all),
// and the scratch file of the text conversion; of a store in memory, the outputs alone.
std::vector<std::filesystem::path> FilesWritten(const BuildRequest& request,
                                                const std::string& outFile,
                                                const PieceStore& store) {
    std::vector<std::filesystem::path> files;
    const std::string base = outFile.substr(0, outFile.size() - 4);
    const std::string ext(OutputOf(request.outputType).extension);
    if (request.outputType == BibleDictionary) {
        files.push_back(request.srcFolder / outFile);
        files.push_back(request.srcFolder / (base + ext));
    } else if (!request.Split()) {
        // A text output of several pieces isn't listed here: the build leaves it in the piece
        // files, and the joined file is written only by SaveAndExit.
        files.push_back(request.srcFolder / (base + ext));
    }
    if (store.InMemory()) return files;
    if (request.Split())
        for (int k = 1; k <= request.Pieces(); ++k) files.push_back(store.PiecePath(k));
    if (request.outputType != BibleDictionary) files.push_back(store.ScratchPath());
    return files;
}

}  // namespace

BuildRequest MakeBuildRequest(const AppState& state, const BuildInputs& inputs) {
    BuildRequest request;
    request.name = inputs.name;
    request.startMarker = inputs.startMarker;
    request.endMarker = inputs.endMarker;
    request.outputType = inputs.outputType;
    request.typeCaption = std::string(OutputOf(inputs.outputType).caption);
    request.srcName = state.SrcName;
    request.srcFolder = state.SrcFolder;
    request.pieceEntries = inputs.pieceEntries;
    request.curPiece = state.CurPiece;
    request.indexLanguage = inputs.indexLanguage;
    request.contentsLanguage = inputs.contentsLanguage;
    request.sourceStamp = state.SrcStamp;
    return request;
}

BuildResult StartBuild(const BuildRequest& request, std::string viewText, const PieceStore& store,
                       BuildProgress& progress) {
    const OutputForm& output = OutputOf(request.outputType);
    progress.Busy(true);
    progress.SetStatus("Создаётся " + request.typeCaption + "...");
    const std::string startTime = progress.TimeOfDay();

    BuildUndo undo;
    // Before the road runs, because the road may overwrite these very files.
    if (request.undo)
        undo = KeepForUndo(FilesWritten(request, InitialOutFile(request.srcName), store), store);
    BuildResult result;
    try {
        // The output type's own entry names the road, so no switch over the types is needed here.
        // The view's text is moved and can't be used afterwards.
        result = output.road(request, std::move(viewText), store, progress);
    } catch (...) {
        DropUndo(undo);
        throw;
    }
    result.stats.startTime = startTime;
    const std::string& outFile = result.outFile;
    if (request.undo) NoteWritten(undo, store);
    undo.source = request.srcFolder / request.srcName;
    undo.sourceBackup = result.sourceBackup;
    result.undo = std::move(undo);

    // Only the Bible-program road leaves the type list visible.
    result.namesShown = result.typeListVisible
                            ? outFile + " + " + outFile.substr(0, outFile.size() - 4) + ".htm"
                            : outFile;
    progress.Busy(false);
    // Taken before ReportLines is called, which prints it.
    result.stats.endTime = progress.TimeOfDay();

    result.reportTitle = Cp1251ToUtf8(request.name);
    result.reportLines = ReportLines(result);
    // Nothing was written: no output to name or to show.
    if (result.noArticles) {
        // The view's text stays empty in the result and the current piece is the one the user had.
        result.curPiece = request.curPiece;
        result.selectionStart = 0;
        return result;
    }
    result.titleCaption = result.namesShown + " в " + request.srcFolder.string();

    // The view for review: the output itself, or for a text output of several pieces the first
    // piece, which now holds output.
    if (result.builtIndex) {
        // A copy is tidied for review; `builtIndex` keeps its bytes for LeaveAsBuilt. The name
        // line ends in CR LF and each entry begins with one, so "N", blank line, "A" becomes "N",
        // "A".
        result.viewText = *result.builtIndex;
        ReplaceAllInPlace(result.viewText, "\r\n\r\n", "\r\n");
        result.curPiece = request.curPiece;
    } else if (result.typeListVisible || !request.Split()) {
        result.viewText = ReadText(request.srcFolder / outFile);
        if (outFile.ends_with(".idx")) ReplaceAllInPlace(result.viewText, "\r\n\r\n", "\r\n");
        result.curPiece = request.curPiece;
    } else {
        // Finished pieces given to `onFinished` are not in the store.
        if (!request.onFinished) result.viewText = store.LoadPiece(1);
        // Set even when the finished pieces went to `onFinished` and the view's text is left
        // empty.
        result.curPiece = 1;
    }
    result.selectionStart = 1;
    return result;
}

SaveRequest MakeSaveRequest(const BuildRequest& request, const BuildResult& result,
                            int headingCase) {
    SaveRequest save;
    save.outFile = result.outFile;
    save.srcFolder = request.srcFolder;
    // With the output's name this decides how SaveAndExit works: an index or a single piece is
    // saved from the view, several pieces are joined from the store.
    save.pieceCount = request.Pieces();
    // Only the Bible-program road offers the heading formats.
    save.typeListIndex = result.typeListVisible ? headingCase : AsInFile;
    save.srcName = request.srcName;
    // When the index will replace the source, the road has already taken a newer stamp after the
    // user's consent; using the older one would raise the same question again.
    save.sourceStamp = result.sourceStamp.value_or(request.sourceStamp);
    save.sourceKept = !result.sourceBackup.empty();
    save.noArticles = result.noArticles;
    return save;
}

namespace {

// Only the run's first write over the source keeps it; after that the file is the build's.
SourceGuard GuardOf(const SaveRequest& request) {
    SourceGuard source;
    // Otherwise the guard stays empty, recognises no target as the source, and WriteOutput writes
    // plainly without keeping a copy.
    if (!request.sourceKept && !request.srcName.empty()) {
        source.source = request.srcFolder / request.srcName;
        source.stamp = request.sourceStamp;
    }
    return source;
}

}  // namespace

SaveResult LeaveAsBuilt(const SaveRequest& request, const BuildResult& result,
                        BuildProgress& progress) {
    SaveResult saved;
    // Without a built index there is nothing left to write here, and the result names no backup.
    if (!result.builtIndex) return saved;
    SourceGuard source = GuardOf(request);
    // No line end is added: the index already closes with the CR LF that follows the last piece's
    // entries.
    saved.sourceBackup = WriteOutput(request.srcFolder / request.outFile, *result.builtIndex, false,
                                     source, progress);
    return saved;
}

SaveResult SaveAndExit(const SaveRequest& request, std::string viewText, int16_t viewPiece,
                       const PieceStore& store, BuildProgress& progress) {
    const std::filesystem::path target = request.srcFolder / request.outFile;
    SourceGuard source = GuardOf(request);
    SaveResult result;
    if (request.noArticles) return result;  // a build that found nothing replaces nothing
    if (request.outFile.ends_with(".idx") || request.pieceCount == 1) {
        std::string text = std::move(viewText);
        // Drops the blank that IndexHeadings puts behind each heading. It runs before the folding
        // below, because a line holding a single blank turns into an empty one here and can then
        // be folded away.
        ReplaceAllInPlace(text, " \r\n", "\r\n");
        // One pass turns two line ends into one, so a longer run needs several: eight in a row
        // become four, two and then one.
        for (int pass = 0; pass < 3; ++pass) ReplaceAllInPlace(text, "\r\n\r\n", "\r\n");
        // The change covers the whole text, the name line included; the offsets are digits and
        // stay as they are. Outputs other than the Bible-program one arrive with AsInFile and keep
        // their letters.
        switch (request.typeListIndex) {
            case AllUpper:
                text = UpperCase(std::move(text));
                break;
            case AllLower:
                text = LowerCase(std::move(text));
                break;
            case FirstUpper:
                text = WordCapitals(std::move(text));
                break;
            default:
                break;
        }
        result.sourceBackup = WriteOutput(target, text, true, source, progress);
        return result;
    }
    progress.SetStatus("Собираю куски в файл...");
    // Stored before the pieces are viewed, or the user's last edits would be missing from the
    // joined file.
    store.KeepPiece(viewPiece, std::move(viewText));
    // The pieces are written one after another: no joined copy of the output is made.
    std::vector<std::string> loaded;
    // The views may point into `loaded`, which therefore has to live until the write is done.
    const std::vector<std::string_view> pieces = store.Views(request.pieceCount, loaded);
    // The divisor can't be zero, as a single piece was handled above; three pieces give 0, 0.5 and
    // 1.
    for (int i = 0; i < request.pieceCount; ++i)
        progress.ShowProgress(static_cast<double>(i) / (request.pieceCount - 1));
    result.sourceBackup = WriteOutput(target, pieces, true, source, progress);
    return result;
}

}  // namespace dravik
