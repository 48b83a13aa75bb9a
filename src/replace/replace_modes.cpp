/*
 * Works out from the selection's place and the number of pieces which replace modes to offer, and
 * writes the captions for a mode's region and for the selection.
 */
#include "replace/replace_modes.h"

namespace dravik {

ModeOffer OfferedModes(const SelectionPlace& place, int pieceEntries) {
    const size_t end = place.start + place.length;
    ModeOffer offer;
    offer.modes.push_back(ReplaceMode::Everywhere);
    // The first test keeps the unsigned subtraction from wrapping round when the selection ends at
    // or past the text's end.
    if (place.textLength > end && place.textLength - end > kShortestSideRegion)
        offer.modes.push_back(ReplaceMode::Below);
    if (place.start > kShortestSideRegion) offer.modes.push_back(ReplaceMode::Above);
    offer.selectionIsFindText = place.length <= kLongestFindSelection;
    if (!offer.selectionIsFindText) {
        // Taken before InSelection is added, so it is that mode's index: 3 when Below and Above
        // are both offered, 1 when neither is.
        offer.chosen = offer.modes.size();
        offer.modes.push_back(ReplaceMode::InSelection);
        offer.modes.push_back(ReplaceMode::OutsideSelection);
    }
    if (pieceEntries > 1) offer.modes.push_back(ReplaceMode::AllPieces);
    return offer;
}

std::string RegionCaption(ReplaceMode mode, const SelectionPlace& place, int pieceEntries) {
    const std::string s = std::to_string(place.start);
    const std::string e = std::to_string(place.start + place.length);
    const std::string n = std::to_string(place.textLength);
    switch (mode) {
        case ReplaceMode::Everywhere:
            return "Весь текст";
        case ReplaceMode::Below:
            return s + ":" + n;
        case ReplaceMode::Above:
            return "1:" + e;
        case ReplaceMode::InSelection:
            return s + ":" + e;
        case ReplaceMode::OutsideSelection:
            // With start 10, length 5 and a text of 100 this gives "1:10+15:100", the parts before
            // and after the selection.
            return "1:" + s + "+" + e + ":" + n;
        case ReplaceMode::AllPieces:
            return "Из " + std::to_string(pieceEntries) + " частей";
    }
    return {};
}

std::string SelectionCaption(const SelectionPlace& place) {
    std::string caption = std::to_string(place.start);
    // One selected character is shown like a bare caret: from start 10, length 1 gives "10" and
    // length 2 gives "10:12".
    if (place.length > 1) caption += ":" + std::to_string(place.start + place.length);
    return caption;
}

}  // namespace dravik
