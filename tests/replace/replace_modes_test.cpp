/*
 * Checks the decisions made before a replace runs: which modes to offer for a selection and a
 * number of pieces, which one to preselect, and how to describe the region and the selection in
 * words. The functions work from plain numbers (start, length, text length), so no view is needed.
 * The offer cases sit on both sides of each limit, and the caption cases show how the same numbers
 * are written.
 */
#include "replace/replace_modes.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

using M = ReplaceMode;

// Above needs more than 256 characters before the selection's start, Below more than 256 after its
// end: with a caret at 1743 of 2000 there are 257 left, at 1744 only 256. The two selection modes
// need more than 512 selected characters, and AllPieces at least two pieces.
TEST(OfferedModes, FollowTheSelectionAndThePieces) {
    struct Case {
        const char* label;
        SelectionPlace place;
        int pieces;
        std::vector<M> modes;
        // An index into modes, not a mode. InSelection is at 3 when Below and Above are offered
        // too, but at 1 when the whole text is selected and both drop out.
        size_t chosen;
        // True up to 512 selected characters, an empty selection included; a longer one is taken
        // as a region to work in.
        bool findText;
    } cases[] = {
        {"at the start: only below", {0, 0, 2000}, 1, {M::Everywhere, M::Below}, 0, true},
        {"256 characters above are not enough",
         {256, 0, 2000},
         1,
         {M::Everywhere, M::Below},
         0,
         true},
        {"257 above: above too", {257, 0, 2000}, 1, {M::Everywhere, M::Below, M::Above}, 0, true},
        {"256 left after the caret: no below",
         {1744, 0, 2000},
         1,
         {M::Everywhere, M::Above},
         0,
         true},
        {"257 left after the caret",
         {1743, 0, 2000},
         1,
         {M::Everywhere, M::Below, M::Above},
         0,
         true},
        {"below counts from the selection's end", {0, 10, 266}, 1, {M::Everywhere}, 0, true},
        {"257 after the selection's end", {0, 10, 267}, 1, {M::Everywhere, M::Below}, 0, true},
        {"a short text: everywhere only", {3, 2, 10}, 1, {M::Everywhere}, 0, true},
        {"512 selected is a text to find",
         {300, 512, 2000},
         1,
         {M::Everywhere, M::Below, M::Above},
         0,
         true},
        {"513 selected is a region, in the selection chosen",
         {300, 513, 2000},
         1,
         {M::Everywhere, M::Below, M::Above, M::InSelection, M::OutsideSelection},
         3,
         false},
        {"the whole text selected",
         {0, 600, 600},
         1,
         {M::Everywhere, M::InSelection, M::OutsideSelection},
         1,
         false},
        {"one piece entry: no all pieces", {0, 0, 10}, 1, {M::Everywhere}, 0, true},
        {"no piece entry: no all pieces", {0, 0, 10}, 0, {M::Everywhere}, 0, true},
        {"a split source: all pieces last", {0, 0, 10}, 2, {M::Everywhere, M::AllPieces}, 0, true},
        {"a region in a split source: all pieces after it",
         {0, 600, 600},
         3,
         {M::Everywhere, M::InSelection, M::OutsideSelection, M::AllPieces},
         1,
         false},
    };
    for (const Case& c : cases) {
        const ModeOffer offer = OfferedModes(c.place, c.pieces);
        EXPECT_EQ(offer.modes, c.modes) << c.label;
        EXPECT_EQ(offer.chosen, c.chosen) << c.label;
        EXPECT_EQ(offer.selectionIsFindText, c.findText) << c.label;
    }
}

// The text's start is written as a fixed 1, while the other numbers are offsets taken as they are,
// so Above with the caret at 0 gives "1:0". Below starts at the selection's start and Above
// reaches its end, 300 + 20 = 320, so both include the selection.
TEST(RegionCaption, NamesTheRegionOfEachMode) {
    const SelectionPlace at300{300, 20, 5000};
    const SelectionPlace caret{0, 0, 7};
    struct Case {
        const char* label;
        M mode;
        SelectionPlace place;
        int pieces;
        std::string caption;
    } cases[] = {
        {"everywhere", M::Everywhere, at300, 1, "Весь текст"},
        {"below: selection start to the text's end", M::Below, at300, 1, "300:5000"},
        {"above: from 1 to the selection's end", M::Above, at300, 1, "1:320"},
        {"in the selection", M::InSelection, at300, 1, "300:320"},
        {"outside the selection: both sides", M::OutsideSelection, at300, 1, "1:300+320:5000"},
        {"all pieces: their number", M::AllPieces, at300, 7, "Из 7 частей"},
        {"the caret at 0, above", M::Above, caret, 1, "1:0"},
        {"the caret at 0, outside", M::OutsideSelection, caret, 1, "1:0+0:7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionCaption(c.mode, c.place, c.pieces), c.caption) << c.label;
}

// The second number is the offset just behind the selection: 40 and 2 characters give "40:42". It
// is left out for lengths 0 and 1.
TEST(SelectionCaption, StartAndTheEndOfALongerSelection) {
    struct Case {
        SelectionPlace place;
        std::string caption;
    } cases[] = {
        {{0, 0, 10}, "0"},
        {{40, 1, 100}, "40"},  // one character: its start only
        {{40, 2, 100}, "40:42"},
        {{300, 513, 2000}, "300:813"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionCaption(c.place), c.caption) << c.place.start << "+" << c.place.length;
}

}  // namespace
}  // namespace dravik
