// The replace dialog's rules for its regions: which modes it offers for a selection and how it
// names the region a mode takes. Pure functions of where the selection stands and of the number
// of pieces; the dialog shows what they return.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "replace/replace_engine.h"

namespace dravik {

// Where the view's selection stands, in characters from 0.
struct SelectionPlace {
    size_t start = 0;
    size_t length = 0;
    size_t textLength = 0;
};

// A longer selection is a region to replace in, not a text to find.
inline constexpr size_t kLongestFindSelection = 512;
// "Ниже" and "Выше" are offered only when more characters than this lie there.
inline constexpr size_t kShortestSideRegion = 256;

// The mode list as the dialog opens.
struct ModeOffer {
    std::vector<ReplaceMode> modes;  // in the list's order
    size_t chosen = 0;               // the entry chosen at first
    // The selection is short enough to be the text to find and goes into the find box; else the
    // replace button waits for a find text.
    bool selectionIsFindText = true;
};

// Everywhere; Below and Above when enough text lies there; for a long selection InSelection
// (chosen) and OutsideSelection; AllPieces when the source has more than one piece entry.
ModeOffer OfferedModes(const SelectionPlace& place, int pieceEntries);

// The caption of the region `mode` takes (UTF-8): "Весь текст", "s:n", "1:e", "s:e", "1:s+e:n"
// or "Из N частей", where e is the selection's end.
std::string RegionCaption(ReplaceMode mode, const SelectionPlace& place, int pieceEntries);

// The region caption as the dialog opens: the selection's start, and its end when more than one
// character is selected.
std::string SelectionCaption(const SelectionPlace& place);

}  // namespace dravik
