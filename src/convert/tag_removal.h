// The tag removal button: pieces of a table through HtmlToText.
#pragma once

#include <string>
#include <vector>

#include "workspace/piece_store.h"
#include "workspace/progress.h"

namespace dravik {

// The tag removal button after a table build: every piece of the table, or the view of an
// unsplit source, through HtmlToText. Returns the view's new text; a split source ends with its
// last piece shown and current.
std::string RemoveTags(std::string viewText, const std::vector<std::string>& entries,
                       int16_t& curPiece, const PieceStore& store, Progress& progress);

}  // namespace dravik
