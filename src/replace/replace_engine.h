// The replace command of the replace dialog: special codes, six regions, the count.
//
// Document texts (the boxes, the view, the clipboard) are Windows-1251; window texts (mode
// names, status and result texts) are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "replace/replace_view.h"
#include "text/compare.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik {

enum class ReplaceMode { Everywhere, Below, Above, InSelection, OutsideSelection, AllPieces };

// The mode list's text of a mode ("Везде", "Ниже", ...).
const char* ModeText(ReplaceMode mode);
// The mode a list text names; a text that names none is Everywhere.
ReplaceMode ModeOfText(std::string_view text);

// What the dialog holds when its button is pressed.
struct ReplaceOptions {
    std::string findBox;     // as typed, codes not expanded
    std::string replaceBox;  // as typed
    ReplaceMode mode = ReplaceMode::Everywhere;
    bool matchCase = false;  // caseCheck: case matters
};

// The box whose codes ExpandCodes expands: "^&" means nothing in the find box and the expanded
// find text in the replace box.
enum CodeBox : int { kFindBox = 0, kReplaceBox = 1 };

// The special codes of one box, in their fixed order. `find` is the expanded find text (used by
// the replace box), `clipboard` what "^c" stands for.
std::string ExpandCodes(std::string_view raw, CodeBox box, std::string_view find,
                        std::string_view clipboard);

// One command's FindText and ReplaceWith, after expansion, and its comparison.
struct Replacement {
    std::string findText;
    std::string replaceWith;
    Compare cmp = Compare::Text;
};

// Every occurrence of findText replaced by replaceWith; `count` grows by their number.
std::string ReplaceText(std::string_view text, const Replacement& r, int64_t& count);

// Replaces in the region that `mode` names, taken from the view's selection, and returns the
// number of replacements. An occurrence that crosses the region's edge is left alone. AllPieces
// here means the whole view, as for Everywhere.
int64_t ReplaceInView(ReplaceView& view, ReplaceMode mode, const Replacement& r);

// What the all-pieces walk needs of the main window besides the view.
struct PieceWalk {
    const PieceStore& store;
    AppState& state;     // CurPiece, the piece the view shows
    int entries;         // the piece list's number of entries
    int16_t button = 1;  // the Vorn/Button setting, for the status line at rest
};

// The view saved back into CurPiece, then every piece shown, replaced in and saved. The view ends
// showing the last piece, which is current. Only for a split source (at least two entries):
// anything else throws std::invalid_argument before anything has changed.
int64_t ReplaceInPieces(ReplaceView& view, const Replacement& r, ReplaceSink& sink,
                        const PieceWalk& walk);

// What the dialog shows after the command.
struct ReplaceResult {
    // False when the find box was empty: the button is to be disabled and nothing else changed.
    bool ran = false;
    Replacement replacement;  // FindText, ReplaceWith
    int64_t count = 0;        // ReplaceCount
    // resultCaption (UTF-8): "Всего замен:" and the count, or "Текст не найден".
    std::string resultText;
    // Replacements were made, so both boxes' texts as typed go to their histories
    // (ExtendHistory).
    bool extendHistories = false;
};

// The dialog's replace button. `walk` is needed for the mode AllPieces only; without it, or
// with fewer than two pieces, that mode throws std::invalid_argument before anything has
// changed.
ReplaceResult ReplaceAll(const ReplaceOptions& options, ReplaceView& view, ReplaceSink& sink,
                         const PieceWalk* walk = nullptr);

// The history rule of one box: a text as typed joins its box's drop-down list unless it is
// empty or equals an entry exactly. Works with any list of strings (std::vector, QStringList).
template <class Entries, class Text>
bool JoinsHistory(const Entries& entries, const Text& typed) {
    if (typed.empty()) return false;
    for (const auto& entry : entries)
        if (entry == typed) return false;
    return true;
}

template <class Entries, class Text>
void ExtendHistory(Entries& entries, const Text& typed) {
    if (JoinsHistory(entries, typed)) entries.push_back(typed);
}

}  // namespace dravik
