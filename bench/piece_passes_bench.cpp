// The text roads' work on each piece of a source, one worker, without the load and the save:
// normalisation, the articles and the finish of every piece of 524,288 characters, made either
// one whole-text replacement after another (plain) or in few scans (fused, as the roads make
// it). Prints the seconds of that work on standard error (bench/piece-passes.sh).
//
//   dravik-piece-passes-bench SOURCE table|csv|dsl plain|fused
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "builder/output_types.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "references.h"
#include "workspace/file_store.h"

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE table|csv|dsl plain|fused\n", argv[0]);
        return 2;
    }
    const std::string source = ReadText(argv[1]);
    const std::string_view road = argv[2];
    const bool fused = std::string_view(argv[3]) == "fused";
    BuildRequest request;
    request.name = "Glossary";
    request.startMarker = "<p><b>";
    request.endMarker = "</b>";
    request.outputType = road == "table" ? Table : road == "csv" ? Csv : Dsl;
    const std::filesystem::path folder = MakePrivateFolder("dravik-passes-");
    const std::filesystem::path scratch = folder / "tz00";
    constexpr size_t kPiece = 524288;
    const int pieces = static_cast<int>((source.size() + kPiece - 1) / kPiece);

    QuietBuildProgress quiet;
    size_t written = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const PiecePasses passes(request);
    for (int i = 0; i < pieces; ++i) {
        const std::string piece = source.substr(static_cast<size_t>(i) * kPiece, kPiece);
        std::string text = fused ? passes.Normalise(piece, scratch)
                                 : NormaliseSourcePlain(piece, request, scratch);
        MarkArticles(text, request.outputType, piece.size(), quiet);
        text = fused ? passes.Finish(std::move(text), i, i == pieces - 1)
                     : FinishOutput(std::move(text), request, i, i == pieces - 1);
        written += text.size();
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::fprintf(stderr, "%.4f\n", std::chrono::duration<double>(t1 - t0).count());
    std::printf("%zu\n", written);
    return 0;
}
