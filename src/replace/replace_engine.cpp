#include "replace/replace_engine.h"

#include <cmath>
#include <stdexcept>

#include "text/number.h"
#include "workspace/status_text.h"

namespace dravik {
namespace {

// The mode list's texts, in the order of ReplaceMode.
constexpr const char* kModeTexts[] = {
    "Везде", "Ниже", "Выше", "В выделенном", "Вне выделенного", "Во всех файлах",
};

// "^" and a number from 1 to 255 stand for the character of that code. The code ends at the
// next "\^"; without one the rest of the text is dropped.
std::string ExpandCharacterCodes(std::string_view text) {
    std::string r;
    r.reserve(text.size());
    size_t pos = 0;
    // Each turn moves on by at least one character, so the loop ends within as many turns as
    // the text has characters.
    while (pos < text.size()) {
        if (text[pos] == '^') {
            // Halves to the even number: the default rounding mode.
            const double code = std::nearbyint(ReadNumber(text.substr(pos + 1)));
            if (code >= 1 && code <= 255) {
                r.push_back(static_cast<char>(static_cast<unsigned char>(code)));
                const size_t end = text.find("\\^", pos + 1);
                if (end == std::string_view::npos) break;
                pos = end + 2;
                continue;
            }
        }
        r.push_back(text[pos]);
        ++pos;
    }
    return r;
}

// Count and replace the selected text: the view's replace leaves the caret after the new text.
int64_t ReplaceSelection(ReplaceView& view, const Replacement& r) {
    int64_t count = 0;
    const std::string replaced = ReplaceText(view.SelText(), r, count);
    view.ReplaceSel(replaced);
    return count;
}

void CheckWalk(const PieceWalk* walk) {
    if (!walk || walk->entries < 2)
        throw std::invalid_argument("replace in all pieces needs a source of several pieces");
}

}  // namespace

const char* ModeText(ReplaceMode mode) {
    return kModeTexts[static_cast<int>(mode)];
}

ReplaceMode ModeOfText(std::string_view text) {
    for (int m = 0; m < 6; ++m)
        if (text == kModeTexts[m]) return static_cast<ReplaceMode>(m);
    return ReplaceMode::Everywhere;
}

std::string ExpandCodes(std::string_view raw, CodeBox box, std::string_view find,
                        std::string_view clipboard) {
    std::string t(raw);
    // 1-4: "^P", "^L", "^T" and "^C" count too.
    ReplaceAllInPlace(t, "^p", "\r\n", Compare::Text);
    ReplaceAllInPlace(t, "^l", "\n", Compare::Text);
    ReplaceAllInPlace(t, "^t", "\t", Compare::Text);
    ReplaceAllInPlace(t, "^c", clipboard, Compare::Text);
    // 5
    t = ExpandCharacterCodes(t);
    // 6
    ReplaceAllInPlace(t, "^&", box == kFindBox ? std::string_view() : find, Compare::Exact);
    // 7
    ReplaceAllInPlace(t, "^^", "^", Compare::Exact);
    return t;
}

std::string ReplaceText(std::string_view text, const Replacement& r, int64_t& count) {
    std::string out(text);
    count += static_cast<int64_t>(ReplaceAllInPlace(out, r.findText, r.replaceWith, r.cmp));
    return out;
}

int64_t ReplaceInView(ReplaceView& view, ReplaceMode mode, const Replacement& r) {
    const size_t s = view.SelStart();
    const size_t l = view.SelLength();
    const size_t n = view.TextLength();
    auto rest = [n](size_t from) { return n > from ? n - from : 0; };
    switch (mode) {
        case ReplaceMode::Below:
            view.SetSelLength(rest(s));
            return ReplaceSelection(view, r);
        case ReplaceMode::Above:
            view.SetSelStart(0);
            view.SetSelLength(s + l);
            return ReplaceSelection(view, r);
        case ReplaceMode::InSelection:
            return ReplaceSelection(view, r);
        case ReplaceMode::OutsideSelection: {
            // After the selection first, so that the offsets before it still hold.
            view.SetSelStart(s + l);
            view.SetSelLength(rest(s + l));
            int64_t count = ReplaceSelection(view, r);
            view.SetSelStart(0);
            view.SetSelLength(s);
            return count + ReplaceSelection(view, r);
        }
        case ReplaceMode::Everywhere:
        case ReplaceMode::AllPieces:
            break;
    }
    int64_t count = 0;
    view.SetText(ReplaceText(view.Text(), r, count));
    return count;
}

int64_t ReplaceInPieces(ReplaceView& view, const Replacement& r, ReplaceSink& sink,
                        const PieceWalk& walk) {
    CheckWalk(&walk);
    // 1
    sink.SetStatus("Замена в файлах...");
    // 2
    walk.store.SavePiece(walk.state.CurPiece, view.Text());
    // 3: each piece is loaded, replaced in and saved as text; only the last one goes into the
    // view. Should a piece fail, the view still ends on the piece the walk stopped in, with what
    // was done to it, as when every piece passed through the view.
    int64_t total = 0;
    const int n = walk.entries;
    std::string text;
    bool loaded = false;
    try {
        for (int i = 0; i < n; ++i) {
            const int k = i + 1;
            text = walk.store.LoadPiece(k);
            loaded = true;
            walk.state.CurPiece = static_cast<int16_t>(k);
            sink.ShowProgress(static_cast<double>(i) / (n - 1));
            total +=
                static_cast<int64_t>(ReplaceAllInPlace(text, r.findText, r.replaceWith, r.cmp));
            walk.store.SavePiece(k, text);
        }
    } catch (...) {
        if (loaded) view.SetText(std::move(text));
        throw;
    }
    view.SetText(std::move(text));
    // 4
    sink.ShowProgress(1);
    sink.SetStatus(StatusText(walk.button));
    return total;
}

ReplaceResult ReplaceAll(const ReplaceOptions& options, ReplaceView& view, ReplaceSink& sink,
                         const PieceWalk* walk) {
    ReplaceResult result;
    // 1
    if (options.findBox.empty()) return result;
    if (options.mode == ReplaceMode::AllPieces) CheckWalk(walk);
    result.ran = true;
    // 2, 3: the clipboard is read for each box.
    Replacement& r = result.replacement;
    r.findText = ExpandCodes(options.findBox, kFindBox, "", sink.ClipboardText());
    r.replaceWith = ExpandCodes(options.replaceBox, kReplaceBox, r.findText, sink.ClipboardText());
    r.cmp = options.matchCase ? Compare::Exact : Compare::Text;
    // 4
    result.count = options.mode == ReplaceMode::AllPieces ? ReplaceInPieces(view, r, sink, *walk)
                                                          : ReplaceInView(view, options.mode, r);
    // 5, 6; step 7 is the dialog's, with ExtendHistory.
    if (result.count == 0) {
        result.resultText = "Текст не найден";
    } else {
        result.resultText = "Всего замен:" + std::to_string(result.count);
        result.extendHistories = true;
    }
    return result;
}

}  // namespace dravik
