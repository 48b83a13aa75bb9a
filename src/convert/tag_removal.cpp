/*
 * Runs the shown text, or each stored piece of a split source in turn, through HtmlToText and
 * writes each converted piece back to the store.
 */
#include "convert/tag_removal.h"

#include "convert/html_to_text.h"

namespace dravik {

std::string RemoveTags(std::string viewText, const std::vector<std::string>& entries,
                       int16_t& curPiece, const PieceStore& store, Progress& progress) {
    const int n = static_cast<int>(entries.size());
    // Saved first because the loop loads each piece anew from the store, which would lose changes
    // in the view.
    if (n > 1) store.SavePiece(curPiece, viewText);
    for (int i = 0; i < n; ++i) {
        // An unsplit source has no fraction to show; its one pass fills the line.
        progress.ShowProgress(n > 1 ? static_cast<double>(i) / (n - 1) : 1.0);
        progress.SetStatus("HTML -> Текст");
        if (n > 1) {
            viewText = store.LoadPiece(i + 1);
            curPiece = static_cast<int16_t>(i + 1);
        }
        viewText = HtmlToText(std::move(viewText), store.ScratchPath());
        if (n > 1) store.SavePiece(i + 1, viewText);
    }
    return viewText;
}

}  // namespace dravik
