#include "app/file_store.h"
#include "builder/roads.h"
#include "text/compare.h"

namespace dravik {
namespace {

std::string_view RowBreak(int outputType) {
    return outputType == Csv ? "\"\r\n\"" : "\r\n";
}

std::string_view Extension(int outputType) {
    switch (outputType) {
        case Csv:
            return ".csv";
        case Dsl:
            return ".dsl";
        default:
            return ".txt";
    }
}

// Readers of DSL want the name and both languages quoted on the header lines, and the code page
// named for an 8-bit file.
std::string DslHeader(const BuildRequest& request) {
    std::string name = request.name;
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return "#NAME \"" + name + "\"\r\n#INDEX_LANGUAGE \"" + request.indexLanguage +
           "\"\r\n#CONTENTS_LANGUAGE \"" + request.contentsLanguage +
           "\"\r\n#SOURCE_CODE_PAGE \"Cyrillic\"\r\n";
}

}  // namespace

std::string FinishOutput(std::string text, const BuildRequest& request, int piecePosition,
                         bool lastPiece) {
    const int type = request.outputType;
    ReplaceAllInPlace(text, "\r\n", " ");
    ReplaceAllInPlace(text, "\r", " ");
    ReplaceAllInPlace(text, "\n", " ");
    ReplaceAllInPlace(text, kStartPlaceholder, RowBreak(type));
    ReplaceAllInPlace(text, " \r\n", "\r\n");

    // An end placeholder that closed no heading gives the marker back, unless the marker is
    // markup.
    std::string leftover = " ";
    if (request.endMarker.find('<') == std::string::npos)
        leftover = ReplaceAll(request.endMarker, "\"", " ");
    ReplaceAllInPlace(text, kEndPlaceholder, leftover);

    if (type == Csv) {
        ReplaceAllInPlace(text, "<br>", "|");
        ReplaceAllInPlace(text, " \"\r\n", "\"\r\n");
        if (lastPiece) text.push_back('"');
        // The first piece opens a quote of its own for the preamble, so that it is a field of
        // its own and the first heading is not swallowed into it.
        if (piecePosition == 0) text.insert(text.begin(), '"');
    } else if (type == Dsl) {
        ReplaceAllInPlace(text, "<br>", "\r\n    ");
    }

    ReplaceAllInPlace(text, "  ", " ");

    if (piecePosition == 0) {
        if (type == Dsl) {
            text.insert(0, DslHeader(request));
        } else if (Find(text, request.name, Compare::Exact) == std::string::npos) {
            text.insert(0, request.name + "\r\n");
        }
    }
    return text;
}

namespace {

// The finished pieces wait beside the piece files until the last is done, so that a build that
// fails half-way leaves every piece file holding its source and can be started again.
std::filesystem::path FinishedPiecePath(const PieceStore& store, int k) {
    std::filesystem::path p = store.PiecePath(k);
    p += ".out";
    return p;
}

void RemoveFinishedPieces(const PieceStore& store, int count) {
    std::error_code ec;
    for (int k = 1; k <= count; ++k) std::filesystem::remove(FinishedPiecePath(store, k), ec);
}

// The walk over the pieces: one output file, or a finished file beside each piece file.
void BuildTextPieces(const BuildRequest& request, std::string& viewText, const PieceStore& store,
                     BuildProgress& progress, std::string& outFile, BuildResult& result);

}  // namespace

void BuildTextOutput(const BuildRequest& request, std::string& viewText, const PieceStore& store,
                     BuildProgress& progress, std::string& outFile, BuildResult& result) {
    const int pieces = request.Pieces();
    if (request.Split()) store.SavePiece(request.curPiece, viewText);
    try {
        BuildTextPieces(request, viewText, store, progress, outFile, result);
    } catch (...) {
        if (request.Split()) RemoveFinishedPieces(store, pieces);
        throw;
    }
    if (request.Split()) {
        for (int k = 1; k <= pieces; ++k)
            RenameFile(FinishedPiecePath(store, k), store.PiecePath(k));
    }

    result.startBoxText = "\r\n";
    result.endBoxText = request.outputType == Table ? "\t"
                        : request.outputType == Csv ? ","
                                                    : "\r\n ";
    result.typeListVisible = false;
    result.tagRemovalVisible = request.outputType == Table;
    result.typeListIndex = 0;
    result.outputTypeCaption = "";
}

namespace {

void BuildTextPieces(const BuildRequest& request, std::string& viewText, const PieceStore& store,
                     BuildProgress& progress, std::string& outFile, BuildResult& result) {
    const int pieces = request.Pieces();
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    for (int i = 0; i < pieces; ++i) {
        const std::string& entry = request.pieceEntries[i];
        // With several pieces the view is a working buffer holding the piece in hand; the piece
        // files receive the output.
        if (request.Split()) viewText = store.LoadPiece(i + 1);
        result.stats.sourceSize += viewText.size();

        progress.SetStatus("[" + entry + "]: Замена по тексту");
        std::string text = NormaliseSource(viewText, request, store.ScratchPath());

        progress.SetStatus("[" + entry + "]: Ищу заголовки статей...");
        result.stats.articleCount +=
            MarkArticles(text, request.outputType, viewText.size(), progress);
        progress.ShowProgress(1);

        progress.SetStatus("[" + entry + "]: Последние штрихи");
        text = FinishOutput(std::move(text), request, i, i == pieces - 1);
        outFile =
            outFile.substr(0, outFile.size() - 4) + std::string(Extension(request.outputType));

        if (request.Split())
            WritePrivate(FinishedPiecePath(store, i + 1), text);
        else
            result.sourceBackup =
                WriteOutput(request.srcFolder / outFile, text, true, source, progress);
    }
}

}  // namespace

}  // namespace dravik
