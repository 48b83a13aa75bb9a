// Markers found from one example: the user selects one whole article (its heading and its text)
// and the program proposes start and heading-end markers, ranked by how many articles they find
// whose headings look like headings.
//
// The start markers tried are the beginnings of the selection up to the heading's first word,
// cut where the kind of character changes, and those with the line ends and blanks just before
// the selection in front; the end markers tried are the tags and the runs of signs that follow
// a word of the heading, within a heading's reach. Every pair is first tried on a sample of the
// articles of the selection's own piece; the best few are then counted over every piece, on
// threads of their own.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "builder/article_count.h"

namespace dravik {

inline constexpr size_t kProposalsShown = 5;
// The most characters before the selection the search looks at (SuggestSource::before).
inline constexpr size_t kLeadBefore = 64;

struct MarkerProposal {
    std::string startMarker;  // Windows-1251, as the boxes take it
    std::string endMarker;
    long goodHeadings = 0;  // distinct headings (letter case aside) that look like headings
    long badArticles = 0;   // articles whose heading does not, or that have no heading end near
    // What the article count while marking shows for these markers on the first output type:
    // the articles as the build counts them and the first headings as it writes them.
    ArticleCount count;
};

struct SuggestSource {
    std::vector<std::string_view> pieces;  // every piece's text, in order
    size_t piece = 0;                      // the piece the selection is in (from 0)
    std::string_view before;    // the text just before the selection (kLeadBefore of it do)
    std::string_view selected;  // the selected article, from its start on
};

// The proposals, best first, at most `most`; none when the selection holds no article that
// any pair finds again elsewhere. `cancel` is looked at between pairs and between pieces; once
// it is set the search returns soon with what it has (possibly nothing).
std::vector<MarkerProposal> SuggestMarkers(const SuggestSource& source,
                                           const std::atomic<bool>& cancel,
                                           size_t most = kProposalsShown);

// What a pair of markers finds over every piece, judged as the proposals are.
struct MarkerFinds {
    long articles = 0;
    long goodHeadings = 0;  // as in MarkerProposal
    long badArticles = 0;
};
MarkerFinds JudgeMarkers(const std::vector<std::string_view>& pieces, std::string_view start,
                         std::string_view end);

// A heading as it stands between the two markers, in the form two headings are compared in
// (markup out, blanks joined, lower case), or empty when it does not look like a heading: no
// word in it, longer than a short line, a sentence or more than a few words, a tag left open or
// closed without its opening, a blank line.
std::string HeadingKey(std::string_view heading);

}  // namespace dravik
