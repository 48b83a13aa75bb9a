// The markers proposed from one article, for any text and any selection of it: every proposal's
// start marker is what stands at the selection's start (or a little before it),
// both markers are there, and its count is the count of the first output type over the pieces.
//
// Input: 3 bytes (the selection's start and length as fractions of the text, the piece size),
// then the text.
#include <atomic>

#include "builder/suggest_markers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    if (size < 3) return 0;
    const std::string text(fuzz::Bytes(data + 3, size - 3));
    if (text.empty()) return 0;
    const size_t start = text.size() * data[0] / 256;
    const size_t length = std::max<size_t>(1, (text.size() - start) * data[1] / 255);
    const size_t pieceSize = 16 + data[2] * 4;

    SuggestSource source;
    for (size_t at = 0; at < text.size(); at += pieceSize)
        source.pieces.push_back(std::string_view(text).substr(at, pieceSize));
    source.piece = start / pieceSize;
    const size_t pieceStart = source.piece * pieceSize;
    source.before = std::string_view(text).substr(pieceStart, start - pieceStart);
    source.selected = std::string_view(text).substr(start, length);
    const std::atomic<bool> never{false};
    const std::vector<MarkerProposal> proposals = SuggestMarkers(source, never);
    DRAVIK_FUZZ_CHECK(proposals.size() <= kProposalsShown);
    const std::string around = std::string(source.before) + std::string(source.selected);
    for (const MarkerProposal& p : proposals) {
        DRAVIK_FUZZ_CHECK(!p.startMarker.empty() && !p.endMarker.empty());
        // The start marker stands at the selection's start, or begins a little before it.
        const size_t at = around.size() - source.selected.size();
        bool found = false;
        for (size_t lead = 0; lead <= at && lead <= kLeadBefore && !found; ++lead)
            found = std::string_view(around).substr(at - lead).starts_with(p.startMarker);
        DRAVIK_FUZZ_CHECK(found);
        DRAVIK_FUZZ_CHECK(source.selected.find(p.endMarker) != std::string_view::npos ||
                          around.find(p.endMarker) != std::string::npos);
        ArticleCount count;
        for (std::string_view piece : source.pieces)
            CountIndexedText(count, piece, p.startMarker, p.endMarker);
        DRAVIK_FUZZ_CHECK(count.articles == p.count.articles);
        DRAVIK_FUZZ_CHECK(count.firstHeadings == p.count.firstHeadings);
        DRAVIK_FUZZ_CHECK(p.goodHeadings >= 2);
    }
    return 0;
}
