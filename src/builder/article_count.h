// What a build would find, found without building: the articles of the chosen output over every
// piece, counted by the build's own steps on copies of the text. Nothing of the build is written;
// the text conversion of CSV and DSL goes through a scratch file of the caller's choosing.
//
// The count may run on a thread of its own: it reads the piece files as saved and touches no
// other state of the program.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "builder/cards.h"
#include "workspace/piece_store.h"

namespace dravik {

inline constexpr size_t kLongHeading = 100;  // a heading longer than this is counted as long
inline constexpr size_t kHeadingsShown = 3;

// The first and the last heading of one piece, as firstHeadings gives them.
struct PieceHeadings {
    long headings = 0;
    std::string first, last;
};

struct ArticleCount {
    long articles = 0;  // as the build's report gives it
    // The first headings as the build writes them (Windows-1251), at most kHeadingsShown.
    std::vector<std::string> firstHeadings;
    long longHeadings = 0;    // over kLongHeading characters
    long emptyHeadings = 0;   // nothing but blanks
    long unclosedStarts = 0;  // a start marker with no end marker before the next start
    bool cancelled = false;   // stopped early: the other fields are partial
    size_t headingsKept = kHeadingsShown;  // the most firstHeadings holds
    // The first articles as cards of the chosen output, as many as firstHeadings (filled only
    // by the count of a Unicode output), and how they are laid out.
    std::vector<Card> firstCards;
    CardLayout cardLayout = CardLayout::Article;
    std::string error;  // a piece file could not be read (UTF-8); empty when all went well
    // CountArticles: each piece's headings, in piece order, one entry a piece counted.
    std::vector<PieceHeadings> pieces;
};

// `request` as the build button would make it (name, markers, output type, piece entries and the
// piece in the view); `viewText` is the view's text, which stands for that piece. The other
// pieces are read from `store` and never written. `cancel` is looked at between pieces and
// inside the long loops; once it is set the count returns soon with `cancelled`. `headingsKept`
// is the most headings firstHeadings keeps.
ArticleCount CountArticles(const BuildRequest& request, const std::string& viewText,
                           const PieceStore& store, const std::filesystem::path& scratchFile,
                           const std::atomic<bool>& cancel, size_t headingsKept = kHeadingsShown);

// The count's two scans, for a stretch of text that the caller has made ready: the articles of
// `normalised` (a text road's text after NormaliseSource) as MarkArticles takes them, or those
// of `piece` as the Bible-program road indexes them. Both add to `count`.
void CountMarkedText(ArticleCount& count, std::string_view normalised, int outputType);
void CountIndexedText(ArticleCount& count, std::string_view piece, std::string_view startMarker,
                      std::string_view endMarker);

}  // namespace dravik
