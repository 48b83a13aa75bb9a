// The special codes of both boxes and the replace command on fuzzed boxes, clipboard and view.
//
// Input: four bytes (mode, case, selection start, selection length), then the find box, the
// replace box, the clipboard and the view's text, cut at NUL bytes (the text takes the rest).
// The replacement in each mode's region is compared with a plain replace-all, one byte at a
// time; the mode "all pieces" walks the view's text cut into pieces of 64.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz_support.h"
#include "replace/replace_engine.h"
#include "workspace/piece_store.h"

namespace dravik {
namespace {

constexpr size_t kFuzzPieceSize = 64;

std::string PlainReplace(std::string_view text, const Replacement& r, int64_t& count) {
    const bool fold = r.cmp == Compare::Text;
    auto matchesAt = [&](size_t at) {
        if (r.findText.size() > text.size() - at) return false;
        for (size_t k = 0; k < r.findText.size(); ++k) {
            unsigned char a = static_cast<unsigned char>(text[at + k]);
            unsigned char b = static_cast<unsigned char>(r.findText[k]);
            if (fold ? ToLowerByte(a) != ToLowerByte(b) : a != b) return false;
        }
        return true;
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (!r.findText.empty() && matchesAt(i)) {
            out += r.replaceWith;
            i += r.findText.size();
            ++count;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

struct Sink : ReplaceSink {
    std::string clipboard;
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string ClipboardText() override { return clipboard; }
};

const fuzz::ProcessFolder& Folder() {
    static const fuzz::ProcessFolder folder("dravik-fuzz-replace-");
    return folder;
}

// What ReplaceInView must leave in the region of `mode`, the rest of the text untouched.
std::string Expected(const std::string& text, ReplaceMode mode, size_t s, size_t l,
                     const Replacement& r, int64_t& count) {
    const std::string_view t = text;
    switch (mode) {
        case ReplaceMode::Below:
            return std::string(t.substr(0, s)) + PlainReplace(t.substr(s), r, count);
        case ReplaceMode::Above:
            return PlainReplace(t.substr(0, s + l), r, count) + std::string(t.substr(s + l));
        case ReplaceMode::InSelection:
            return std::string(t.substr(0, s)) + PlainReplace(t.substr(s, l), r, count) +
                   std::string(t.substr(s + l));
        case ReplaceMode::OutsideSelection:
            return PlainReplace(t.substr(0, s), r, count) + std::string(t.substr(s, l)) +
                   PlainReplace(t.substr(s + l), r, count);
        default:
            return PlainReplace(t, r, count);
    }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    uint8_t head[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < size; ++i) head[i] = data[i];
    const size_t skip = size < 4 ? size : 4;
    const auto f = fuzz::Fields(fuzz::Bytes(data + skip, size - skip), 4);
    const std::string &findBox = f[0], &replaceBox = f[1], &clipboard = f[2], &text = f[3];

    // The codes themselves: the find box knows no "^&"; text without "^" has no codes.
    const std::string findText = ExpandCodes(findBox, kFindBox, replaceBox, clipboard);
    DRAVIK_FUZZ_CHECK(findText == ExpandCodes(findBox, kFindBox, "", clipboard));
    if (findBox.find('^') == std::string::npos) DRAVIK_FUZZ_CHECK(findText == findBox);
    (void)ExpandCodes(replaceBox, kReplaceBox, findText, clipboard);
    (void)ExpandCodes(text, kReplaceBox, replaceBox, clipboard);

    // The command, in the mode and over the selection of the input.
    const ReplaceMode mode = static_cast<ReplaceMode>(head[0] % 6);
    ReplaceOptions options{findBox, replaceBox, mode, (head[1] & 1) != 0};
    Sink sink;
    sink.clipboard = clipboard;

    if (mode == ReplaceMode::AllPieces) {
        const PieceStore store(Folder().Path(), kFuzzPieceSize);
        const int pieces = store.Split(text);
        AppState state;
        state.CurPiece = 1;
        MemoryView view(pieces ? store.LoadPiece(1) : text);
        std::vector<std::string> before;
        for (int k = 1; k <= pieces; ++k) before.push_back(store.LoadPiece(k));
        const PieceWalk walk{store, state, pieces};
        if (pieces < 2 || findBox.empty()) {
            bool refused = false;
            try {
                ReplaceResult result = ReplaceAll(options, view, sink, &walk);
                DRAVIK_FUZZ_CHECK(!result.ran);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
            DRAVIK_FUZZ_CHECK(refused == (pieces < 2 && !findBox.empty()));
        } else {
            ReplaceResult result = ReplaceAll(options, view, sink, &walk);
            int64_t count = 0;
            std::string last;
            for (int k = 1; k <= pieces; ++k) {
                last = PlainReplace(before[k - 1], result.replacement, count);
                DRAVIK_FUZZ_CHECK(store.LoadPiece(k) == last);
            }
            DRAVIK_FUZZ_CHECK(view.Str() == last && state.CurPiece == pieces);
            DRAVIK_FUZZ_CHECK(result.count == count);
        }
        Folder().Clear();
        return 0;
    }

    MemoryView view(text);
    view.SetSelStart(head[2]);
    view.SetSelLength(head[3]);
    const size_t s = view.SelStart(), l = view.SelLength();
    ReplaceResult result = ReplaceAll(options, view, sink);
    if (findBox.empty()) {
        DRAVIK_FUZZ_CHECK(!result.ran && view.Str() == text);
        return 0;
    }
    DRAVIK_FUZZ_CHECK(result.replacement.findText == findText);
    int64_t count = 0;
    DRAVIK_FUZZ_CHECK(view.Str() == Expected(text, mode, s, l, result.replacement, count));
    DRAVIK_FUZZ_CHECK(result.count == count);
    return 0;
}
